/*
 * Looks host calls and native callbacks up in the contract's tables and judges whether they fit. A
 * check finds the row by class and method, then compares the passed arguments with the kinds
 * parsed from the row's signature; a host call must first repeat that signature's text. An empty
 * result means a fit, anything else is the message to report. The remaining functions turn kinds
 * and rows into type names and JNI symbols.
 */
#include "host/bridge/HostContract.h"

#include <algorithm>

namespace host::contract {

namespace {

template <typename Row>
const Row* findRow(std::span<const Row> rows, std::string_view cls, std::string_view method) {
    auto it = std::find_if(rows.begin(), rows.end(),
                           [&](const Row& r) { return cls == r.cls && method == r.method; });
    // Points into the constexpr table itself, so the row never expires and two lookups of one
    // method give the same address.
    return it == rows.end() ? nullptr : &*it;
}

std::string kindsText(const std::vector<Arg>& args) {
    std::string out = "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) out += ", ";
        out += kindName(kindOf(args[i]));
    }
    return out + ")";
}

// "" when the arguments are the row's kinds, else what was passed instead.
std::string checkArgs(const std::string& cls, const std::string& method, const char* signature,
                      const std::vector<Arg>& args) {
    if (argsMatch(parseSignature(signature), args)) return {};
    return cls + "." + method + " " + signature + " called with " + kindsText(args);
}

}  // namespace

std::span<const HostCall> hostCalls() { return kHostCalls; }
std::span<const NativeCallback> nativeCallbacks() { return kNativeCallbacks; }

const HostCall* findHostCall(std::string_view cls, std::string_view method) {
    return findRow(hostCalls(), cls, method);
}

const NativeCallback* findNativeCallback(std::string_view cls, std::string_view method) {
    return findRow(nativeCallbacks(), cls, method);
}

Kind kindOf(const Arg& arg) {
    // The case numbers are the positions of Arg's alternatives: reordering those without these
    // cases would mislabel arguments.
    switch (arg.index()) {
        case 0:
            return Kind::Text;
        case 1:
            return Kind::Int;
        case 2:
            return Kind::Long;
        case 3:
            return Kind::Bool;
        default:
            return Kind::Double;
    }
}

bool argsMatch(const Signature& signature, const std::vector<Arg>& args) {
    // An invalid signature matches nothing, not even an empty list. Equal sizes are settled here
    // because the loop indexes both vectors.
    if (!signature.valid || signature.args.size() != args.size()) return false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (signature.args[i] != kindOf(args[i])) return false;
    }
    return true;
}

std::string checkHostCall(const std::string& cls, const std::string& method, const std::string& signature,
                          const std::vector<Arg>& args) {
    const HostCall* row = findHostCall(cls, method);
    if (!row) return cls + "." + method + " is not a host method";
    // Compared as text, before the arguments, so a wrong signature is reported even when the
    // arguments would fit the row.
    if (signature != row->signature)
        return cls + "." + method + " is " + row->signature + ", not " + signature;
    return checkArgs(cls, method, row->signature, args);
}

std::string checkNativeCallback(const std::string& cls, const std::string& method,
                                const std::vector<Arg>& args) {
    const NativeCallback* row = findNativeCallback(cls, method);
    if (!row) return cls + "." + method + " is not a native callback";
    return checkArgs(cls, method, row->signature, args);
}

namespace {
// Each kind's two names, in the order of Kind: in messages, and as a Java type.
struct KindNames {
    const char* name;
    const char* java;
};
constexpr KindNames kKindNames[] = {
    {"void", "void"}, {"text", "String"},  {"int", "int"},
    {"long", "long"}, {"bool", "boolean"}, {"double", "double"},
};
// Relies on Double being the last Kind; it catches a missing entry, not two entries in the wrong
// order.
static_assert(std::size(kKindNames) == static_cast<size_t>(Kind::Double) + 1);

const KindNames& namesOf(Kind kind) {
    const auto i = static_cast<size_t>(kind);
    // A value outside the enum reads as "void" instead of indexing past the table.
    return kKindNames[i < std::size(kKindNames) ? i : 0];
}
}  // namespace

const char* kindName(Kind kind) { return namesOf(kind).name; }
const char* javaTypeName(Kind kind) { return namesOf(kind).java; }

// The result is a view into cls, so it lasts no longer than the caller's characters.
std::string_view simpleClassName(std::string_view cls) {
    const size_t slash = cls.rfind('/');
    return slash == std::string_view::npos ? cls : cls.substr(slash + 1);
}

// Escaping "_" keeps it distinct from the separators: class "a/b_c" with method "d" gives
// "Java_a_b_1c_d".
std::string jniExportName(const NativeCallback& callback) {
    auto mangle = [](std::string_view in, std::string& out) {
        for (char c : in) {
            if (c == '/')
                out += '_';
            else if (c == '_')
                out += "_1";
            else
                out += c;
        }
    };
    std::string out = "Java_";
    mangle(callback.cls, out);
    out += '_';
    mangle(callback.method, out);
    return out;
}

}  // namespace host::contract
