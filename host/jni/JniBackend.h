#pragma once
// The host contract on a Java VM: every host call looks its class and static
// method up by name and JNI signature (on every call, through the
// application's class loader), converts the arguments (texts as real UTF-8),
// calls, converts the answer, and releases every local reference it made.
//
// A missing class or method is the `none` answer (found=false): a void call
// does nothing, a boolean answers false, a text the empty text. A Java
// exception thrown by the host method is cleared and logged as one line (tag
// "jni"), and the call answers the same default. So is a call whose
// arguments do not fit its signature, read by the contract's own parser
// (host::contract::parseSignature, argsMatch: a programmer's error, logged).
//
// The VM is engine::JniHelper's; without one every class is missing.

#include "host/bridge/HostBridge.h"

namespace host {

class JniBackend : public Backend {
public:
    Answer call(const std::string& cls, const std::string& method, const std::string& sig,
                const std::vector<Arg>& args) override;
    const char* name() const override { return "jni"; }
};

}  // namespace host
