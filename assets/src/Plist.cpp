/*
 * Turns a libplist tree into XML text, hangs new containers on a parent dictionary, and formats
 * points as short decimal text.
 */
#include "assets/src/Plist.h"

#include <cmath>
#include <cstdio>

namespace assetgen::plist {

std::string Tree::xml() const {
    char* text = nullptr;
    uint32_t length = 0;
    plist_to_xml(root_, &text, &length);
    std::string out(text, length);
    plist_to_xml_free(text);
    return out;
}

plist_t addDict(plist_t dict, const char* key) {
    plist_t d = plist_new_dict();
    // The parent takes ownership of the new node, so the handle returned is borrowed and must not
    // be freed by the caller.
    plist_dict_set_item(dict, key, d);
    return d;
}

plist_t addArray(plist_t dict, const char* key) {
    plist_t a = plist_new_array();
    plist_dict_set_item(dict, key, a);
    return a;
}

namespace {
std::string number(double v) {
    v = std::round(v * 1000) / 1000;
    if (v == 0) v = 0;  // no "-0"
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    // 100 prints as "100.000"; the point stops the zero stripping at "100.", leaving "100".
    if (s.back() == '.') s.pop_back();
    return s;
}
}  // namespace

std::string pointText(Vec p) { return "{" + number(p.x) + "," + number(p.y) + "}"; }

}  // namespace assetgen::plist
