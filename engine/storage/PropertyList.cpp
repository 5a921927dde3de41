/*
 * Turns XML or binary property-list bytes into a Value tree with libplist, and a Value tree back
 * into either form. Parsing is a pipeline: a size limit, a pre-check of the raw bytes chosen by
 * format, libplist itself, then a recursive copy of its nodes into Values. The order matters,
 * because libplist must not see input that the pre-check has refused. Writing runs the other way:
 * a node tree is built first, then handed to the library's XML or binary writer. No state is kept
 * between calls, and node trees and library buffers are freed before a call returns.
 */
#include "engine/storage/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/base/Log.h"

namespace engine {

namespace {

constexpr const char* kTag = "fileutils";
// Seconds between the Unix epoch and the property-list epoch (2001-01-01 UTC).
constexpr double kAppleEpochOffset = 978307200.0;

// --- XML pre-check ---------------------------------------------------------
// libplist parses XML recursively, so very deep nesting overflows the stack.
// This scan follows the same tokens the parser does (comments, CDATA,
// processing instructions, quoted attribute values) and measures element
// depth. As a second guard, independent of how any token is read, the number
// of "<array" and "<dict" openings anywhere in the text is capped too.

bool startsWith(const char* p, const char* end, const char* lit) {
    // The length is compared first, so memcmp cannot read past `end` when a token is cut off by
    // the end of the text.
    size_t n = std::strlen(lit);
    return static_cast<size_t>(end - p) >= n && std::memcmp(p, lit, n) == 0;
}

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':';
}

// Needs p <= end: a negative distance would become a huge size_t and the loop would run off the
// buffer. Callers keep to this by skipping only characters they have already matched.
const char* findLit(const char* p, const char* end, const char* lit) {
    size_t n = std::strlen(lit);
    for (; static_cast<size_t>(end - p) >= n; ++p)
        if (std::memcmp(p, lit, n) == 0) return p;
    return nullptr;
}

// Counts by prefix and ignores case, so "<DICT" and "<arrays" count too, even inside comments; the
// result can be too high but not too low. "</array>" does not count, since '/' follows the '<'.
// For example, "<dict><array/></dict>" gives 2.
size_t countContainerOpenings(const char* p, const char* end) {
    size_t count = 0;
    for (; p < end; ++p) {
        if (*p != '<') continue;
        const char* q = p + 1;
        auto lower = [&](const char* lit) {
            size_t n = std::strlen(lit);
            if (static_cast<size_t>(end - q) < n) return false;
            // Setting bit 0x20 turns an ASCII capital into its small letter ('A' 0x41 becomes 'a'
            // 0x61), so one comparison covers both cases.
            for (size_t i = 0; i < n; ++i)
                if ((q[i] | 0x20) != lit[i]) return false;
            return true;
        };
        if (lower("array") || lower("dict")) ++count;
    }
    return count;
}

// libplist aborts (an assertion) on a string or key holding a NUL
// character, so lists that would make one are refused: a raw NUL byte, or a
// character reference to code point 0 (&#0; &#x0; ...).
bool hasNulCharacter(const char* begin, const char* end) {
    if (std::memchr(begin, '\0', static_cast<size_t>(end - begin))) return true;
    for (const char* p = begin; (p = findLit(p, end, "&#")) != nullptr; p += 2) {
        const char* q = p + 2;
        bool hex = q < end && (*q == 'x' || *q == 'X');
        if (hex) ++q;
        // A reference is a NUL only if it has digits and all of them are zero: "&#000;" is
        // refused, "&#10;" passes because of its '1', and "&#;" passes because it has no digits.
        // The closing ';' is not required.
        bool digits = false, nonZero = false;
        for (; q < end && (hex ? std::isxdigit(static_cast<unsigned char>(*q))
                               : std::isdigit(static_cast<unsigned char>(*q)));
             ++q) {
            digits = true;
            nonZero = nonZero || *q != '0';
        }
        if (digits && !nonZero) return true;
    }
    return false;
}

// Answers false with the reason in `why` to refuse the text; true only means that this scan found
// no ground for refusal, and malformed XML is left for the parser to reject. The two whole-text
// scans come first, as they do not depend on how tokens are split.
bool checkXml(const char* begin, const char* end, std::string& why) {
    if (hasNulCharacter(begin, end)) {
        why = "a NUL character";
        return false;
    }
    if (countContainerOpenings(begin, end) > PropertyList::kMaxContainers) {
        why = "more than " + std::to_string(PropertyList::kMaxContainers) + " arrays and dictionaries";
        return false;
    }
    // Names of the open elements; a closing tag only counts when it matches
    // the innermost one, so a stray one cannot hide depth.
    std::vector<std::string_view> open;
    const char* p = begin;
    while (p < end) {
        if (*p != '<') {
            ++p;
            continue;
        }
        if (startsWith(p, end, "<!--")) {
            const char* q = findLit(p + 4, end, "-->");
            if (!q) return true;  // unterminated: the parser refuses it
            p = q + 3;
        } else if (startsWith(p, end, "<![CDATA[")) {
            const char* q = findLit(p + 9, end, "]]>");
            if (!q) return true;
            p = q + 3;
        } else if (startsWith(p, end, "<?")) {
            const char* q = findLit(p + 2, end, "?>");
            if (!q) return true;
            p = q + 2;
        } else if (startsWith(p, end, "<!")) {
            const char* q = static_cast<const char*>(std::memchr(p, '>', end - p));
            if (!q) return true;
            p = q + 1;
        } else {
            // The name starts one character after '<', or two for a closing tag. `closing` is true
            // only if the '/' lies inside the text, so `name` is at most `end`.
            bool closing = p + 1 < end && p[1] == '/';
            const char* name = p + (closing ? 2 : 1);
            const char* q = name;
            while (q < end && isNameChar(*q)) ++q;
            // A view into the input, not a copy: the entries of `open` stay valid because the text
            // outlives this call.
            std::string_view tag(name, static_cast<size_t>(q - name));
            // Attributes up to '>', honouring quoted values.
            char quote = 0;
            bool selfClosing = false;
            for (; q < end; ++q) {
                // Inside quotes only the matching quote character counts, so the '>' in <a b=">">
                // does not end the tag, and an apostrophe inside double quotes does not close
                // them.
                if (quote) {
                    if (*q == quote) quote = 0;
                } else if (*q == '"' || *q == '\'') {
                    quote = *q;
                } else if (*q == '>') {
                    // A self-closing element such as <array/> can hold nothing, so it is not
                    // pushed and adds no depth.
                    selfClosing = q > p && q[-1] == '/';
                    break;
                }
            }
            if (q >= end) return true;
            if (closing) {
                if (!open.empty() && open.back() == tag) open.pop_back();
            } else if (!selfClosing) {
                open.push_back(tag);
                // With kMaxDepth at 512, 514 open elements pass and the 515th is refused.
                if (open.size() > PropertyList::kMaxDepth + 2) {  // + <plist> and a leaf element
                    why = "nested deeper than " + std::to_string(PropertyList::kMaxDepth) + " levels";
                    return false;
                }
            }
            p = q + 1;
        }
    }
    return true;
}

// --- binary pre-check ------------------------------------------------------
// libplist builds one node per reference, recursively: a list whose objects
// refer to each other repeatedly expands exponentially, and deep chains
// overflow the stack. This walk reads the object table (without recursion),
// refuses markers it does not know, out-of-range sizes and references, and
// cycles, and bounds the expanded tree's depth and size.

class BinaryCheck {
public:
    // Borrows the buffer without copying it; the data must outlive the object.
    BinaryCheck(const uint8_t* data, size_t size) : _d(data), _size(size) {}

    // The trailer has to be read first: it sets the field sizes, object count and table position
    // that the walk relies on for its bounds.
    bool run(std::string& why) {
        if (!readTrailer(why)) return false;
        return walk(why);
    }

private:
    // Holds the indexes of the objects referred to, repeats included; it stays empty for numbers,
    // texts and other leaves.
    struct Object {
        std::vector<uint64_t> children;
    };

    // Reads a big-endian number of up to 8 bytes, so 01 02 gives 258. It does no bounds check:
    // each caller has to prove the range first.
    uint64_t readBE(size_t at, unsigned bytes) const {
        uint64_t v = 0;
        for (unsigned i = 0; i < bytes; ++i) v = (v << 8) | _d[at + i];
        return v;
    }

    bool readTrailer(std::string& why) {
        // 8 bytes of header and 32 of trailer are the least a list can have; this also keeps the
        // subtraction below from wrapping.
        if (_size < 8 + 32) return fail(why, "too short");
        size_t t = _size - 32;
        _offsetSize = _d[t + 6];
        _refSize = _d[t + 7];
        _count = readBE(t + 8, 8);
        _root = readBE(t + 16, 8);
        _tableAt = readBE(t + 24, 8);
        if (_offsetSize < 1 || _offsetSize > 8 || _refSize < 1 || _refSize > 8)
            return fail(why, "bad trailer sizes");
        if (_count == 0 || _root >= _count) return fail(why, "bad object count");
        if (_tableAt < 8 || _tableAt >= t) return fail(why, "bad offset table");
        // Dividing the room avoids the overflow that _count * _offsetSize could have. With 10
        // bytes between table and trailer and 2-byte offsets, 5 objects fit and a count of 6 is
        // refused.
        if (_count > (t - _tableAt) / _offsetSize) return fail(why, "offset table overruns");
        return true;
    }

    // Needs index < _count, which then keeps the read inside the offset table. The root is checked
    // in readTrailer and each reference in parseObject.
    uint64_t offsetOf(uint64_t index) const { return readBE(_tableAt + index * _offsetSize, _offsetSize); }

    // Reads the length that follows a marker whose low nibble is 0xF.
    bool readLength(uint64_t& at, uint64_t& length) const {
        // The length is itself an integer object, marker included. From 11 01 00 the low nibble
        // gives 1 << 1 = 2 bytes, the length is 256, and `at` moves on by 3 to the contents.
        if (at >= _tableAt) return false;
        uint8_t m = _d[at];
        if ((m >> 4) != 0x1) return false;
        unsigned bytes = 1u << (m & 0x0F);
        if (bytes > 8 || at + 1 + bytes > _tableAt) return false;
        length = readBE(at + 1, bytes);
        at += 1 + bytes;
        return true;
    }

    // Parses the object at `index`: checks that its bytes fit and collects
    // the objects it refers to.
    bool parseObject(uint64_t index, Object& out, std::string& why) const {
        uint64_t at = offsetOf(index);
        // Objects must lie between the header and the offset table. This also makes pos <=
        // _tableAt below, without which the subtraction in `fits` would wrap.
        if (at < 8 || at >= _tableAt) return fail(why, "object offset out of range");
        uint8_t marker = _d[at];
        unsigned type = marker >> 4, info = marker & 0x0F;
        uint64_t pos = at + 1;
        uint64_t length = info;
        // Marker 0x53 carries its length, 3, in the low nibble and leaves `pos` alone; 0x5F has
        // the length after it, and `pos` moves past that. It must therefore run before `fits`,
        // which measures from `pos`.
        auto needLength = [&]() {
            if (info != 0x0F) return true;
            return readLength(pos, length);
        };
        // Divides the remaining bytes instead of multiplying the units, so a huge length from the
        // file cannot overflow into a small one. With 100 bytes left and 2-byte units, up to 50
        // fit.
        auto fits = [&](uint64_t units, uint64_t unitSize) { return units <= (_tableAt - pos) / unitSize; };
        switch (type) {
            case 0x0:  // null, false, true, fill
                return true;
            case 0x1:
            case 0x2:  // integer, real: 2^info bytes
                if (info > 4 || !fits(1, uint64_t(1) << info)) return fail(why, "number overruns");
                return true;
            case 0x3:  // date: 8-byte real
                if (!fits(1, 8)) return fail(why, "date overruns");
                return true;
            case 0x4:  // data
                if (!needLength() || !fits(length, 1)) return fail(why, "data overruns");
                return true;
            case 0x5:
            case 0x7:  // ASCII text, UTF-8 text
                if (!needLength() || !fits(length, 1)) return fail(why, "text overruns");
                if (std::memchr(_d + pos, '\0', length)) return fail(why, "a NUL character in a text");
                return true;
            case 0x6:  // UTF-16 text
                if (!needLength() || !fits(length, 2)) return fail(why, "text overruns");
                // Compares whole two-byte units: 01 00 00 02 has two zero bytes side by side but
                // no NUL character, so it passes.
                for (uint64_t i = 0; i < length; ++i)
                    if (_d[pos + 2 * i] == 0 && _d[pos + 2 * i + 1] == 0)
                        return fail(why, "a NUL character in a text");
                return true;
            case 0x8:  // uid: info + 1 bytes
                if (!fits(1, info + 1)) return fail(why, "uid overruns");
                return true;
            case 0xA:
            case 0xC:
            case 0xD: {  // array, set, dict (keys then values)
                if (!needLength()) return fail(why, "container length overruns");
                uint64_t refs = length;
                if (type == 0xD) {
                    // A dictionary has a key and a value reference per entry. An 8-byte length may
                    // be near 2^64, where doubling would wrap to a small number and pass the
                    // checks below.
                    if (refs > UINT64_MAX / 2) return fail(why, "container too large");
                    refs *= 2;
                }
                if (!fits(refs, _refSize)) return fail(why, "container overruns");
                // Checked before the reserve, so that a single container cannot ask for more than
                // kMaxNodes entries of memory.
                if (refs > PropertyList::kMaxNodes) return fail(why, "container too large");
                out.children.reserve(refs);
                for (uint64_t i = 0; i < refs; ++i) {
                    uint64_t r = readBE(pos + i * _refSize, _refSize);
                    if (r >= _count) return fail(why, "reference out of range");
                    out.children.push_back(r);
                }
                return true;
            }
            default:
                return fail(why, "unknown object marker");
        }
    }

    // Depth-first walk with its own stack. An object is Open while it is on the stack and Done
    // once the size and height of its subtree are known; later references to a Done object reuse
    // those figures, so each object is parsed only once.
    bool walk(std::string& why) {
        enum : uint8_t { Unseen, Open, Done };
        // Only objects reachable from the root are looked at; their number is
        // bounded by kMaxNodes through the size check below.
        std::vector<uint8_t> state;
        std::vector<uint64_t> nodes, depth;
        // Grows the three tables together, at least doubling them but never beyond _count. Index i
        // is still covered after the cap, because only indexes below _count get here.
        auto ensure = [&](uint64_t i) {
            if (i >= state.size()) {
                size_t n = static_cast<size_t>(
                    std::min<uint64_t>(_count, std::max<uint64_t>(i + 1, state.size() * 2 + 16)));
                state.resize(n, Unseen);
                nodes.resize(n, 0);
                depth.resize(n, 0);
            }
        };
        struct Frame {
            uint64_t index;
            Object object;
            size_t next = 0;
        };
        std::vector<Frame> stack;
        auto open = [&](uint64_t i) {
            ensure(i);
            Frame f{i, {}, 0};
            if (!parseObject(i, f.object, why)) return false;
            state[i] = Open;
            stack.push_back(std::move(f));
            if (stack.size() > static_cast<size_t>(PropertyList::kMaxDepth))
                return fail(why, "nested deeper than " + std::to_string(PropertyList::kMaxDepth) + " levels");
            return true;
        };
        if (!open(_root)) return false;
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next < f.object.children.size()) {
                uint64_t c = f.object.children[f.next++];
                ensure(c);
                // An Open object is an ancestor on the current path, so reaching it again closes a
                // loop. A Done one is merely shared, which is allowed.
                if (state[c] == Open) return fail(why, "reference cycle");
                // `open` pushes onto the stack and may move its frames, so `f` must not be used
                // after this call; the `continue` fetches it afresh.
                if (state[c] == Unseen && !open(c)) return false;
                continue;
            }
            // All children are Done here, so their totals are final. Shared children are added
            // once per reference: in a chain of arrays that each refer twice to the next, the
            // totals run 1, 3, 7 and so on, and the 19th reaches 524287 and is refused.
            uint64_t n = 1, d = 1;
            for (uint64_t c : f.object.children) {
                n += nodes[c];
                d = std::max(d, depth[c] + 1);
                if (n > PropertyList::kMaxNodes) return fail(why, "expands to too many values");
            }
            // The stack limit alone misses shared objects. A chain of 300 first met near the root
            // is not walked again when an object at level 300 refers to it, yet the expanded tree
            // is about 600 deep; the heights added up here show that.
            if (d > static_cast<uint64_t>(PropertyList::kMaxDepth))
                return fail(why, "nested deeper than " + std::to_string(PropertyList::kMaxDepth) + " levels");
            // Results are stored before the pop, which destroys the frame `f` refers to.
            nodes[f.index] = n;
            depth[f.index] = d;
            state[f.index] = Done;
            stack.pop_back();
        }
        return true;
    }

    static bool fail(std::string& why, const std::string& text) {
        why = text;
        return false;
    }

    const uint8_t* _d;
    size_t _size;
    unsigned _offsetSize = 0, _refSize = 0;
    uint64_t _count = 0, _root = 0, _tableAt = 0;
};

// --- conversion ------------------------------------------------------------

bool toValue(plist_t node, int depth, Value& out) {
    // The root is at depth 0, and each array or dictionary passes depth + 1 to its items. False
    // stops the whole conversion, and `out` is then not to be used.
    if (depth > PropertyList::kMaxDepth) return false;
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            out = Value(b != 0);
            return true;
        }
        case PLIST_UINT: {
            uint64_t v = 0;
            plist_get_uint_val(node, &v);
            // Values above the signed range wrap around: 2^64 - 1 becomes -1.
            out = Value(static_cast<int64_t>(v));
            return true;
        }
        case PLIST_UID: {
            uint64_t v = 0;
            plist_get_uid_val(node, &v);
            out = Value(static_cast<int64_t>(v));
            return true;
        }
        case PLIST_REAL: {
            double v = 0;
            plist_get_real_val(node, &v);
            out = Value(v);
            return true;
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // The library counts from 2001, so 0 seconds and 500000 microseconds give 978307200.5.
            out = Value(kAppleEpochOffset + sec + usec / 1e6);
            return true;
        }
        case PLIST_STRING: {
            uint64_t length = 0;
            // The pointer belongs to the node, so the text is copied and not freed. Keys, below,
            // come as an allocated copy that has to be freed.
            const char* s = plist_get_string_ptr(node, &length);
            out = Value(std::string(s ? s : "", s ? length : 0));
            return true;
        }
        case PLIST_KEY: {
            char* s = nullptr;
            plist_get_key_val(node, &s);
            out = Value(std::string(s ? s : ""));
            std::free(s);
            return true;
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(node, &length);
            out = Value(std::string(bytes ? bytes : "", bytes ? length : 0));
            return true;
        }
        case PLIST_ARRAY: {
            ValueVector items;
            uint32_t n = plist_array_get_size(node);
            items.reserve(n);
            for (uint32_t i = 0; i < n; ++i) {
                Value v;
                plist_t item = plist_array_get_item(node, i);
                if (!item || !toValue(item, depth + 1, v)) return false;
                items.push_back(std::move(v));
            }
            out = Value(std::move(items));
            return true;
        }
        case PLIST_DICT: {
            ValueMap map;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            bool ok = true;
            while (it) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                // No item marks the end of the dictionary.
                if (!item) {
                    std::free(key);
                    break;
                }
                Value v;
                if (!toValue(item, depth + 1, v)) ok = false;
                // Assigning by key means that the last of several equal keys wins.
                if (ok) map[key ? key : ""] = std::move(v);
                std::free(key);
                // Leaves the loop instead of returning, so that the iterator is freed on failure
                // too.
                if (!ok) break;
            }
            std::free(it);
            if (!ok) return false;
            out = Value(std::move(map));
            return true;
        }
        // Other node types become a null Value without failing the list around them.
        default:
            out = Value();
            return true;
    }
}

plist_t fromValue(const Value& v, int depth) {
    // The caller owns the node returned. nullptr stands for a Null value or too deep a nesting,
    // and serialise treats both as failure.
    if (depth > PropertyList::kMaxDepth) return nullptr;
    switch (v.getType()) {
        case Value::Type::Bool:
            return plist_new_bool(v.asBool() ? 1 : 0);
        case Value::Type::Int:
            return plist_new_uint(static_cast<uint64_t>(v.asInt64()));
        case Value::Type::Double:
            return plist_new_real(v.asDouble());
        case Value::Type::String:
            return plist_new_string(v.asString().c_str());
        case Value::Type::Vector: {
            plist_t a = plist_new_array();
            for (const Value& item : v.asValueVector()) {
                // Nulls are skipped before the recursive call: its nullptr for them would look
                // like a failure and discard the whole array.
                if (item.isNull()) continue;
                plist_t child = fromValue(item, depth + 1);
                if (!child) {
                    plist_free(a);
                    return nullptr;
                }
                // The array now owns the child, so freeing `a` on a later failure frees the items
                // already added.
                plist_array_append_item(a, child);
            }
            return a;
        }
        case Value::Type::Map: {
            plist_t d = plist_new_dict();
            for (const auto& [key, item] : v.asValueMap()) {
                if (item.isNull()) continue;
                plist_t child = fromValue(item, depth + 1);
                if (!child) {
                    plist_free(d);
                    return nullptr;
                }
                plist_dict_set_item(d, key.c_str(), child);
            }
            return d;
        }
        case Value::Type::Null:
            break;
    }
    return nullptr;
}

}  // namespace

Value PropertyList::parse(const uint8_t* data, size_t size) {
    if (!data || size == 0) {
        log::warn(kTag, "empty property list");
        return {};
    }
    // Also what makes the casts of `size` to 32 bits below lossless.
    if (size > kMaxBytes) {
        log::warn(kTag, "property list of %zu bytes refused (limit %zu)", size, kMaxBytes);
        return {};
    }
    const char* text = reinterpret_cast<const char*>(data);
    bool binary = plist_is_binary(text, static_cast<uint32_t>(size)) != 0;
    std::string why;
    bool safe = binary ? BinaryCheck(data, size).run(why) : checkXml(text, text + size, why);
    if (!safe) {
        log::warn(kTag, "%s property list refused: %s", binary ? "binary" : "XML", why.c_str());
        return {};
    }
    plist_t root = nullptr;
    if (binary)
        plist_from_bin(text, static_cast<uint32_t>(size), &root);
    else
        plist_from_xml(text, static_cast<uint32_t>(size), &root);
    // `root` is still null if libplist could not parse the bytes, which the pre-check does not
    // rule out.
    if (!root) {
        log::warn(kTag, "malformed %s property list (%zu bytes)", binary ? "binary" : "XML", size);
        return {};
    }
    Value out;
    bool ok = toValue(root, 0, out);
    // Freed before the result is looked at, so both outcomes release the tree; `out` holds its own
    // copies.
    plist_free(root);
    if (!ok) {
        log::warn(kTag, "property list nested deeper than %d levels", kMaxDepth);
        return {};
    }
    return out;
}

namespace {
// `write` and `release` must be a matching pair from libplist, since the buffer one allocates is
// freed by the other.
template <class Writer, class Freer>
std::string serialise(const Value& root, Writer write, Freer release) {
    plist_t node = fromValue(root, 0);
    if (!node) {
        log::warn(kTag, "value cannot be written as a property list (null or nested deeper than %d levels)",
                  PropertyList::kMaxDepth);
        return {};
    }
    char* out = nullptr;
    uint32_t length = 0;
    write(node, &out, &length);
    plist_free(node);
    // Built with the explicit length, because binary output contains zero bytes that would cut a C
    // string short. If the writer gave no buffer, the answer is "".
    std::string result(out ? out : "", out ? length : 0);
    if (out) release(out);
    return result;
}
}  // namespace

std::string PropertyList::toXml(const Value& root) {
    return serialise(root, plist_to_xml, plist_to_xml_free);
}

std::string PropertyList::toBinary(const Value& root) {
    return serialise(root, plist_to_bin, plist_to_bin_free);
}

}  // namespace engine
