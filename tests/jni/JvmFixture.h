#pragma once
// A real Java VM in the test process (OpenJDK's libjvm), started once per
// process with -Xcheck:jni, its output captured. The host classes and the
// test's Java classes are NOT on the VM's class path: they come from their
// own class loader (as an app's classes do), so a lookup that ignores the
// app's loader finds nothing. libtrihop.so is loaded by a class of that
// loader (System.load), which runs its JNI_OnLoad and binds the natives.
//
// JniTest: a clean game (GameTest) on the JNI backend, with the recording
// host in place of the desktop bodies and the "jni" log lines collected.
//
// Any JNI warning fails: a test fixture counts what the VM printed from the
// very start of its SetUp (the VM's start and the library's JNI_OnLoad
// included) to the very end of its TearDown (expectNoWarningSince), and the
// program fails at its end when the VM printed one anywhere, outside every
// test as well.

#include <jni.h>

#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/platform/JniHelper.h"
#include "host/jni/JniBackend.h"
#include "tests/support/GameFixture.h"

namespace jvm {

// Started by the first call; the main thread's env.
JNIEnv* env();
// Everything the VM printed so far.
std::string output();
// Fails the running test when the VM printed a warning after output()'s
// first `offset` characters.
void expectNoWarningSince(size_t offset);
// A class of the app's loader (on the calling thread, attached when needed),
// "com.vexo.trihop.test.RecordingHost" (a local reference).
jclass appClass(const char* dottedName);
// Calls a static method of an app class; fails the test when it throws (the
// exception is cleared). Answers the object (local) for object answers.
jobject callStatic(const char* dottedClass, const char* method, const char* sig, ...);
// A static method answering String[].
std::vector<std::string> callStrings(const char* dottedClass, const char* method);
// A new Java string from ASCII text.
jstring ascii(const std::string& text);

}  // namespace jvm

class JniTest : public testing_support::GameTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // RecordingHost.answer(key, kind, value): see RecordingHost.java.
    void answer(const std::string& key, const std::string& kind, const std::string& value);
    void throwFrom(const std::string& key);
    // The host calls Java saw since the last take, and their threads.
    std::vector<std::string> takeCalls();
    std::vector<std::string> takeThreads();

    std::vector<std::string> jniLog;  // "jni" lines, warnings and worse

private:
    size_t _outputBefore = 0;
};
