#pragma once
// Value: the variant that property lists load into (null, bool, int, double,
// text, array, map). Conversions between scalar kinds follow what a plist
// reader expects: numbers read as text and text as numbers where sensible.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Value;
using ValueVector = std::vector<Value>;
using ValueMap = std::map<std::string, Value>;

class Value {
public:
    enum class Type { Null, Bool, Int, Double, String, Vector, Map };

    Value() = default;
    Value(bool v) : _type(Type::Bool), _b(v) {}
    Value(int v) : _type(Type::Int), _i(v) {}
    Value(int64_t v) : _type(Type::Int), _i(v) {}
    Value(double v) : _type(Type::Double), _d(v) {}
    Value(float v) : _type(Type::Double), _d(v) {}
    Value(const char* v) : _type(Type::String), _s(std::make_shared<std::string>(v ? v : "")) {}
    Value(std::string v) : _type(Type::String), _s(std::make_shared<std::string>(std::move(v))) {}
    Value(ValueVector v) : _type(Type::Vector), _v(std::make_shared<ValueVector>(std::move(v))) {}
    Value(ValueMap v) : _type(Type::Map), _m(std::make_shared<ValueMap>(std::move(v))) {}

    Value(const Value& o) { copyFrom(o); }
    Value(Value&&) noexcept = default;
    Value& operator=(const Value& o) {
        if (this != &o) copyFrom(o);
        return *this;
    }
    Value& operator=(Value&&) noexcept = default;

    Type getType() const { return _type; }
    bool isNull() const { return _type == Type::Null; }

    bool asBool() const;
    int asInt() const;
    int64_t asInt64() const;
    double asDouble() const;
    float asFloat() const { return static_cast<float>(asDouble()); }
    std::string asString() const;

    // Container access; a value of another type answers a shared empty container.
    const ValueVector& asValueVector() const;
    const ValueMap& asValueMap() const;
    ValueVector& asValueVector();  // converts this value to an array when it is not one
    ValueMap& asValueMap();        // converts this value to a map when it is not one

    // Map lookup; answers a null Value when absent or when this is not a map.
    const Value& operator[](const std::string& key) const;
    bool has(const std::string& key) const;

    bool operator==(const Value& o) const;
    bool operator!=(const Value& o) const { return !(*this == o); }

    // A short readable form, for logs and tests.
    std::string describe() const;

private:
    void copyFrom(const Value& o);

    Type _type = Type::Null;
    bool _b = false;
    int64_t _i = 0;
    double _d = 0;
    // Text and containers are shared between copies; the mutable accessors
    // copy a shared container before handing it out (copy on write).
    std::shared_ptr<std::string> _s;
    std::shared_ptr<ValueVector> _v;
    std::shared_ptr<ValueMap> _m;
};

}  // namespace engine
