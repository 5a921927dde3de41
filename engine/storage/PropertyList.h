#pragma once
// Property lists (XML and binary) to and from Value trees.
//
// Types map as follows:
//   dict -> ValueMap, array -> ValueVector, string and key -> text,
//   integer -> Int (signed 64-bit), real -> Double, true/false -> Bool,
//   date -> Double, seconds since the Unix epoch (1970-01-01 UTC),
//   data -> text holding the raw bytes (not base64), uid -> Int.
// Writing maps back: Bool -> true/false, Int -> integer, Double -> real,
// text -> string, arrays and maps -> array and dict; Null entries are left out.
//
// Outside input is checked before it reaches the parser: at most kMaxBytes,
// at most kMaxDepth levels of nesting, at most kMaxContainers arrays and
// dictionaries in an XML list, at most kMaxNodes values in a binary list
// (shared objects counted once per use), no reference cycles, and no NUL
// character in a text or key (libplist aborts on one). Anything else
// is refused with a log line (tag "fileutils") and answers a null Value.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/Value.h"

namespace engine {

class PropertyList {
public:
    static constexpr size_t kMaxBytes = 8u << 20;
    static constexpr int kMaxDepth = 512;
    static constexpr size_t kMaxContainers = 20000;
    static constexpr size_t kMaxNodes = 500000;

    // Parses an XML or binary property list. A malformed or refused list
    // answers a null Value (and a log line); otherwise the root value.
    static Value parse(const uint8_t* data, size_t size);

    // XML text of a property list whose root is `root` (a map, an array or a
    // scalar). Answers "" when the value cannot be written (too deep).
    static std::string toXml(const Value& root);
    // The same as a binary property list.
    static std::string toBinary(const Value& root);
};

}  // namespace engine
