/*
 * Implements conversion, container access, comparison and printing for a variant whose type tag
 * says which member counts. Scalar reads leave the value unchanged and fall back to zero, false or
 * empty text where a kind has no conversion. Copies share text and containers, and the mutable
 * accessors detach a shared container before it is written.
 */
#include "engine/base/Value.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace engine {

namespace {
// These let lookups of the wrong kind or a missing key still return a reference.
const ValueVector kEmptyVector;
const ValueMap kEmptyMap;
const Value kNullValue;
}  // namespace

// Copies the pointers and not what they point to, so even a large map is cheap to copy.
void Value::copyFrom(const Value& o) {
    _type = o._type;
    _b = o._b;
    _i = o._i;
    _d = o._d;
    _s = o._s;
    _v = o._v;
    _m = o._m;
}

bool Value::asBool() const {
    switch (_type) {
        case Type::Bool:
            return _b;
        case Type::Int:
            return _i != 0;
        case Type::Double:
            return _d != 0;
        case Type::String:
            // Only these exact spellings are true; "yes", "TRUE" and "2" read as false.
            return *_s == "true" || *_s == "YES" || *_s == "1";
        default:
            return false;
    }
}

int64_t Value::asInt64() const {
    switch (_type) {
        case Type::Bool:
            return _b ? 1 : 0;
        case Type::Int:
            return _i;
        case Type::Double:
            // Converting NaN or infinity to an integer is undefined, so both read as 0. The
            // fraction is cut off: -2.9 gives -2.
            return std::isfinite(_d) ? static_cast<int64_t>(_d) : 0;
        case Type::String:
            // Parsing stops at the first character that does not fit: "12px" gives 12 and "px"
            // gives 0.
            return std::strtoll(_s->c_str(), nullptr, 10);
        default:
            return 0;
    }
}

int Value::asInt() const { return static_cast<int>(asInt64()); }

double Value::asDouble() const {
    switch (_type) {
        case Type::Bool:
            return _b ? 1 : 0;
        case Type::Int:
            return static_cast<double>(_i);
        case Type::Double:
            return _d;
        case Type::String:
            return std::strtod(_s->c_str(), nullptr);
        default:
            return 0;
    }
}

std::string Value::asString() const {
    switch (_type) {
        case Type::Bool:
            return _b ? "true" : "false";
        case Type::Int:
            return std::to_string(_i);
        case Type::Double: {
            std::ostringstream os;
            // Fifteen significant digits print 0.1 as 0.1, where seventeen would show rounding
            // noise.
            os.precision(15);
            os << _d;
            return os.str();
        }
        case Type::String:
            return *_s;
        default:
            return {};
    }
}

const ValueVector& Value::asValueVector() const { return _type == Type::Vector ? *_v : kEmptyVector; }
const ValueMap& Value::asValueMap() const { return _type == Type::Map ? *_m : kEmptyMap; }

ValueVector& Value::asValueVector() {
    // The earlier content is dropped: an Int 5 becomes an empty array, not an array holding 5.
    if (_type != Type::Vector) *this = Value(ValueVector{});
    // Detaches from other copies. Take a fresh reference after copying a Value, since writes
    // through an older one would reach both copies.
    if (_v.use_count() > 1) _v = std::make_shared<ValueVector>(*_v);
    return *_v;
}

ValueMap& Value::asValueMap() {
    if (_type != Type::Map) *this = Value(ValueMap{});
    if (_m.use_count() > 1) _m = std::make_shared<ValueMap>(*_m);
    return *_m;
}

const Value& Value::operator[](const std::string& key) const {
    if (_type != Type::Map) return kNullValue;
    auto it = _m->find(key);
    return it == _m->end() ? kNullValue : it->second;
}

bool Value::has(const std::string& key) const { return _type == Type::Map && _m->count(key) > 0; }

bool Value::operator==(const Value& o) const {
    // Kinds are not converted for comparison, so Int 1 and Double 1.0 differ.
    if (_type != o._type) return false;
    switch (_type) {
        case Type::Null:
            return true;
        case Type::Bool:
            return _b == o._b;
        case Type::Int:
            return _i == o._i;
        case Type::Double:
            return _d == o._d;
        case Type::String:
            return *_s == *o._s;
        case Type::Vector:
            return *_v == *o._v;
        case Type::Map:
            return *_m == *o._m;
    }
    return false;
}

std::string Value::describe() const {
    switch (_type) {
        case Type::Null:
            return "null";
        case Type::String:
            return "\"" + *_s + "\"";
        case Type::Vector: {
            std::string out = "[";
            for (size_t i = 0; i < _v->size(); ++i) out += (i ? ", " : "") + (*_v)[i].describe();
            return out + "]";
        }
        case Type::Map: {
            std::string out = "{";
            bool first = true;
            // The map is sorted by key, so equal maps print alike.
            for (auto& [k, v] : *_m) {
                out += (first ? "" : ", ") + k + ": " + v.describe();
                first = false;
            }
            return out + "}";
        }
        default:
            return asString();
    }
}

}  // namespace engine
