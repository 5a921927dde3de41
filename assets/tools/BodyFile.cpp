/*
 * Turns an XML property list into a BodyFile, checking each value it takes. readBodyFile loads and
 * parses the file, then readTree walks the bodies and readFixture their fixtures. A failed check
 * throws Bad with a `where` text naming the place, and readBodyFile turns it into the error
 * string. The plist nodes belong to the root, which is freed once the values have been copied out
 * or a check has failed.
 */
#include "assets/tools/BodyFile.h"

#include <plist/plist.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace assetkit {
namespace {

// Carries the reason without the file's path, which readBodyFile puts in front when it catches
// this.
struct Bad : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The helpers below ignore the getters' outcome, so presence and type have to be settled here. The
// match is exact: a mass stored as an integer node is refused, because real asks for PLIST_REAL.
// The node returned still belongs to the dictionary and must not be freed.
plist_t item(plist_t dict, const char* key, plist_type type, const std::string& where) {
    plist_t v = plist_dict_get_item(dict, key);
    if (!v) throw Bad(where + ": missing \"" + key + "\"");
    if (plist_get_node_type(v) != type) throw Bad(where + ": \"" + key + "\" has the wrong type");
    return v;
}

// libplist hands out an allocated copy of the string, which has to be freed once it is in the
// std::string.
std::string text(plist_t node) {
    char* s = nullptr;
    plist_get_string_val(node, &s);
    std::string out = s ? s : "";
    std::free(s);
    return out;
}

double real(plist_t dict, const char* key, const std::string& where) {
    double v = 0;
    plist_get_real_val(item(dict, key, PLIST_REAL, where), &v);
    return v;
}

// The value arrives as unsigned 64-bit and is cast, so where long has 64 bits a value with every
// bit set becomes -1.
long integer(plist_t dict, const char* key, const std::string& where) {
    uint64_t v = 0;
    plist_get_uint_val(item(dict, key, PLIST_UINT, where), &v);
    return long(v);
}

// Expects a node already known to be a string; callers check that through item or by hand.
Point point(plist_t node, const std::string& where) {
    auto p = parsePoint(text(node));
    if (!p) throw Bad(where + ": bad point \"" + text(node) + "\"");
    return *p;
}

// The common keys are required for both shapes. Only the fields of the fixture's own shape are
// filled, so a circle keeps an empty polygon list and a polygon keeps radius 0.
Fixture readFixture(plist_t f, const std::string& where) {
    Fixture fx;
    fx.friction = real(f, "friction", where);
    fx.elasticity = real(f, "elasticity", where);
    fx.mass = real(f, "mass", where);
    fx.surfaceVelocity = point(item(f, "surface_velocity", PLIST_STRING, where), where);
    fx.layers = integer(f, "layers", where);
    fx.group = integer(f, "group", where);
    fx.collisionType = integer(f, "collision_type", where);
    uint8_t sensor = 0;
    plist_get_bool_val(item(f, "isSensor", PLIST_BOOLEAN, where), &sensor);
    fx.isSensor = sensor;
    fx.type = text(item(f, "fixture_type", PLIST_STRING, where));
    if (fx.type == "POLYGON") {
        plist_t polys = item(f, "polygons", PLIST_ARRAY, where);
        for (uint32_t i = 0; i < plist_array_get_size(polys); ++i) {
            // Array elements do not pass through item, so their types are tested here.
            plist_t poly = plist_array_get_item(polys, i);
            if (plist_get_node_type(poly) != PLIST_ARRAY) throw Bad(where + ": a polygon is not an array");
            std::vector<Point> pts;
            for (uint32_t k = 0; k < plist_array_get_size(poly); ++k) {
                plist_t v = plist_array_get_item(poly, k);
                if (plist_get_node_type(v) != PLIST_STRING) throw Bad(where + ": a vertex is not a string");
                pts.push_back(point(v, where));
            }
            fx.polygons.push_back(pts);
        }
    } else if (fx.type == "CIRCLE") {
        plist_t c = item(f, "circle", PLIST_DICT, where);
        fx.radius = real(c, "radius", where);
        fx.position = point(item(c, "position", PLIST_STRING, where), where);
    } else {
        throw Bad(where + ": unknown fixture_type \"" + fx.type + "\"");
    }
    return fx;
}

// The format number is recorded but not compared with anything.
BodyFile readTree(plist_t root) {
    if (plist_get_node_type(root) != PLIST_DICT) throw Bad("the root is not a dictionary");
    BodyFile file;
    file.format = integer(item(root, "metadata", PLIST_DICT, "metadata"), "format", "metadata");
    plist_t bodies = item(root, "bodies", PLIST_DICT, "bodies");
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(bodies, &it);
    // The reader throws on a bad body; the iterator must go either way.
    std::unique_ptr<void, decltype(&std::free)> itGuard(it, &std::free);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(bodies, it, &key, &value);
        // A null value marks the end of the dictionary.
        if (!value) break;
        const std::string name = key;
        // The key is an allocated copy, freed before the checks below can throw.
        std::free(key);
        if (plist_get_node_type(value) != PLIST_DICT) throw Bad(name + ": not a dictionary");
        Body body;
        body.anchor = point(item(value, "anchorpoint", PLIST_STRING, name), name);
        plist_t fixtures = item(value, "fixtures", PLIST_ARRAY, name);
        for (uint32_t i = 0; i < plist_array_get_size(fixtures); ++i) {
            plist_t f = plist_array_get_item(fixtures, i);
            const std::string where = name + " fixture " + std::to_string(i);
            if (plist_get_node_type(f) != PLIST_DICT) throw Bad(where + ": not a dictionary");
            body.fixtures.push_back(readFixture(f, where));
        }
        file.bodies[name] = body;
    }
    return file;
}

}  // namespace

// Takes the text between the brace and the first comma as x and the rest as y. For "{3,-4.5}" the
// comma is at 2, so xs is "3" and ys is the 4 characters from index 3. Five characters is the
// shortest form, as in "{1,2}".
std::optional<Point> parsePoint(const std::string& s) {
    if (s.size() < 5 || s.front() != '{' || s.back() != '}') return std::nullopt;
    const auto comma = s.find(',');
    if (comma == std::string::npos) return std::nullopt;
    const std::string xs = s.substr(1, comma - 1), ys = s.substr(comma + 1, s.size() - comma - 2);
    char* end = nullptr;
    Point p;
    p.x = std::strtod(xs.c_str(), &end);
    // strtod must consume the whole piece, so "{1,2,3}" fails at the second comma. An empty piece
    // also ends at a terminator, hence its own test.
    if (xs.empty() || *end) return std::nullopt;
    p.y = std::strtod(ys.c_str(), &end);
    if (ys.empty() || *end) return std::nullopt;
    return p;
}

// `error` is written only on failure. The result holds copies, so the tree can be freed before it
// is returned.
std::optional<BodyFile> readBodyFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    plist_t root = nullptr;
    plist_from_xml(xml.data(), uint32_t(xml.size()), &root);
    if (!root) {
        error = path + ": not an XML property list";
        return std::nullopt;
    }
    try {
        BodyFile file = readTree(root);
        plist_free(root);
        return file;
    } catch (const Bad& e) {
        plist_free(root);
        error = path + ": " + e.what();
        return std::nullopt;
    }
}

}  // namespace assetkit
