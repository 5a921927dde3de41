// The host contract on a real Java VM: the game's host calls reach the Java
// host classes with their arguments and bring their answers back, texts
// survive the crossing, a throwing or missing Java method is the default
// answer, native methods called from Java reach the callback table and do
// their work on the game's main thread, and the contract table, the Java
// classes, the JNI exports and the facades agree.

#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include "engine/base/MainQueue.h"
#include "game/ads/NativeInterface.h"
#include "game/launch/NativeCallbacks.h"
#include "game/shell/FBAN.h"
#include "game/shell/VEXOApplicationWrapper.h"
#include "game/shell/VEXOFirebase.h"
#include "host/bridge/HostContract.h"
#include "host/jni/NativeExports.h"
#include "tests/jni/JvmFixture.h"

namespace {

using host::Arg;
using host::contract::Kind;

// The class name without its package starts the keys used here, such as
// "FirebaseManager.initAdmob", which have to match the names the Java side records.
std::string simple(const char* cls) { return std::string(host::contract::simpleClassName(cls)); }

// What RecordingHost writes for a text: ASCII as is, every other UTF-16 unit escaped.
std::string escaped(const std::u16string& units) {
    std::string out;
    // An escape is a backslash, a u and four hex digits, 7 bytes with the closing NUL. A char16_t
    // needs no more than four digits, so 8 bytes are enough.
    char buf[8];
    for (char16_t u : units) {
        if (u >= 0x20 && u < 0x7f && u != '\\') {
            out += static_cast<char>(u);
        } else {
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(u));
            out += buf;
        }
    }
    return out;
}

// ---- host calls ------------------------------------------------------------------------

TEST_F(JniTest, EveryHostMethodReachesJavaWithItsArgumentsAndBringsItsAnswerBack) {
    // Each argument kind with a value that shows it crossed intact; answers
    // that differ from the defaults, so a lost answer shows.
    const std::string text = "x-Caf\xc3\xa9-\xf0\x9f\x8e\xae";  // "x-Café-🎮"
    // The emoji is U+1F3AE. Less 0x10000 that is 0xF3AE, whose upper ten bits (0x3C) give the unit
    // d83c and whose lower ten (0x3AE) give dfae, so Java sees two units for one character.
    const std::string textSeen = "T:x-Caf\\u00e9-\\ud83c\\udfae";
    const std::string answerText = "r-\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";  // "r-日本語"
    host::Bridge& bridge = host::Bridge::instance();
    // The loop builds two things side by side from the row's signature: the arguments to send and,
    // in `seen`, the line the Java side is expected to record for them.
    for (const host::contract::HostCall& c : host::contract::hostCalls()) {
        const std::string key = simple(c.cls) + "." + c.method;
        SCOPED_TRACE(key);
        std::vector<Arg> args;
        std::string seen = key + "(";
        int n = 0;
        for (Kind k : c.args()) {
            // `n` is counted up here, before the value is made, so the first argument sees n == 1.
            // An int in first place is -8 and one in second place -9; two ints that changed places
            // would show.
            if (n++) seen += ",";
            switch (k) {
                case Kind::Text:
                    args.emplace_back(text);
                    seen += textSeen;
                    break;
                case Kind::Int:
                    args.emplace_back(int32_t(-7 - n));
                    seen += "I:" + std::to_string(-7 - n);
                    break;
                case Kind::Long:
                    // 2^40 does not fit in 32 bits: a long cut down to an int on the way would
                    // arrive as 0.
                    args.emplace_back(int64_t(1) << 40);
                    seen += "J:1099511627776";
                    break;
                case Kind::Bool:
                    args.emplace_back(true);
                    seen += "Z:true";
                    break;
                case Kind::Double:
                    args.emplace_back(2.5);
                    seen += "D:2.5";
                    break;
                case Kind::Void:
                    break;
            }
        }
        seen += ")";
        // The answer has to be set before the call, since the Java method gives it back during the
        // call. Its text is written in the escaped form, while the bridge must return it as UTF-8.
        switch (c.answer()) {
            case Kind::Bool:
                answer(key, "Z", "true");
                EXPECT_TRUE(bridge.callBool(c.cls, c.method, c.signature, args));
                break;
            case Kind::Text:
                answer(key, "T", "r-\\u65e5\\u672c\\u8a9e");
                EXPECT_EQ(bridge.callString(c.cls, c.method, c.signature, args), answerText);
                break;
            default:
                bridge.callVoid(c.cls, c.method, c.signature, args);
                break;
        }
        // Comparing with a list of one demands exactly one call for the row. Taking the calls also
        // empties the record, so the next row starts from nothing.
        EXPECT_EQ(takeCalls(), std::vector<std::string>{seen});
        EXPECT_EQ(takeThreads(), std::vector<std::string>{"main"});
    }
    // Checked after the whole loop: not one row of the contract may have logged an error.
    EXPECT_TRUE(jniLog.empty());
}

TEST_F(JniTest, TextsRoundTripAsRealUtf8) {
    struct Case {
        std::string utf8;
        std::u16string java;
    };
    // JNI's own modified UTF-8 differs from the real one in two of these cases: it writes NUL as
    // c0 80 and the emoji as two three-byte surrogates. The case with the NUL passes its length,
    // 3, because a bare literal would end after the "a".
    const Case cases[] = {
        {"Caf\xc3\xa9", u"Caf\u00e9"},
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", u"\u65e5\u672c\u8a9e"},
        {"emoji \xf0\x9f\x8e\xae", u"emoji \U0001F3AE"},  // outside the BMP: a surrogate pair in Java
        {"", u""},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},  // NUL inside a text
    };
    host::Bridge& bridge = host::Bridge::instance();
    const char* cls = host::kFirebaseManager;
    const char* sig = "(Ljava/lang/String;)Ljava/lang/String;";
    for (const Case& c : cases) {
        SCOPED_TRACE(escaped(c.java));
        // The same text is both the answer and the argument, so one call checks both directions:
        // UTF-8 to Java in the recorded call, and Java to UTF-8 in the returned string.
        answer("FirebaseManager.getRemoteConfigValue", "T", escaped(c.java));
        EXPECT_EQ(bridge.callString(cls, "getRemoteConfigValue", sig, {c.utf8}), c.utf8);
        EXPECT_EQ(takeCalls(), std::vector<std::string>{
                                   "FirebaseManager.getRemoteConfigValue(T:" + escaped(c.java) + ")"});
        // The thread names are not checked here; they are taken only to drop them.
        takeThreads();
    }
    // A null answer is the empty text; bytes that are not UTF-8 reach Java as U+FFFD.
    answer("FirebaseManager.getRemoteConfigValue", "null", "");
    EXPECT_EQ(bridge.callString(cls, "getRemoteConfigValue", sig, {std::string("a\xff")}), "");
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"FirebaseManager.getRemoteConfigValue(T:a\\ufffd)"});
}

// The converters are called directly, without the fixture, so a failure here lies in the
// conversion itself and not in the crossing to Java.
TEST(JniHelperText, MalformedInputBecomesReplacementCharacters) {
    struct Case {
        const char* why;
        std::string utf8;
        std::u16string units;
    };
    // A malformed sequence gives one U+FFFD as a whole, not one for each byte, and the next good
    // character is kept: e6 97 lacks its third byte, so it becomes one U+FFFD and the "z" stays.
    // ed a0 80 would decode to the surrogate U+D800, and f4 90 80 80 to 0x110000, one past the
    // last code point.
    const Case cases[] = {
        {"overlong slash", "\xc0\xaf", u"\uFFFD"},
        {"encoded surrogate", "\xed\xa0\x80z", u"\uFFFDz"},
        {"truncated at the end", "a\xe6\x97", u"a\uFFFD"},
        {"truncated before ASCII", "\xe6\x97z", u"\uFFFDz"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", u"\uFFFD"},
        {"stray continuation", "\x80", u"\uFFFD"},
        {"four bytes", "\xf0\x9f\x8e\xae", u"\U0001F3AE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(engine::JniHelper::utf8ToUtf16(c.utf8), c.units);
    }
    // A high surrogate followed by "b" and a low one with nothing before it: neither makes a pair,
    // so each becomes U+FFFD. The array has no closing NUL, hence the explicit length of 4.
    const char16_t lone[] = {u'a', 0xD83C, u'b', 0xDFAE};
    // U+FFFD is ef bf bd in UTF-8. The literal is split before the "b" because b is a hex digit,
    // and "\xbdb" would be read as a single escape.
    EXPECT_EQ(engine::JniHelper::utf16ToUtf8(lone, 4),
              "a\xef\xbf\xbd"
              "b\xef\xbf\xbd");
}

TEST_F(JniTest, AThrowingHostMethodAnswersTheDefaultWithOneLogLine) {
    host::Bridge& bridge = host::Bridge::instance();
    struct Case {
        const char* method;
        const char* sig;
        std::vector<Arg> args;
    };
    // One method for each kind of answer: a bool, a text and nothing at all.
    const Case cases[] = {
        {"isAdsAvailable", "()Z", {}},
        {"getRemoteConfigValue", "(Ljava/lang/String;)Ljava/lang/String;", {std::string("k")}},
        {"initAdmob", "()V", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // Each case counts its own log lines; without this the second case would find the first
        // one's two lines as well.
        jniLog.clear();
        const std::string key = std::string("FirebaseManager.") + c.method;
        // The last character of a signature such as "()Z" is its return type. The method gets an
        // answer other than the default, so the false and the empty text below can come only from
        // the exception.
        if (c.sig[std::string(c.sig).size() - 1] == 'Z') answer(key, "Z", "true");
        if (std::string(c.sig).ends_with("String;")) answer(key, "T", "remote");
        throwFrom(key);
        // Both typed calls are made whatever the signature returns. The method throws each time,
        // so each call has to fall back to the default of its own type.
        EXPECT_FALSE(bridge.callBool(host::kFirebaseManager, c.method, c.sig, c.args));
        EXPECT_EQ(bridge.callString(host::kFirebaseManager, c.method, c.sig, c.args), "");
        ASSERT_EQ(jniLog.size(), 2u);  // one line per call
        EXPECT_NE(jniLog[0].find(key), std::string::npos) << jniLog[0];
        EXPECT_NE(jniLog[0].find("java.lang.IllegalStateException: no " + key + " today"), std::string::npos)
            << jniLog[0];
    }
    // The exception did not stay pending: the next call works (and -Xcheck:jni is quiet).
    answer("FirebaseManager.isInterstitialAdsAvailable", "Z", "true");
    EXPECT_TRUE(VEXOFirebase::isInterstitialAdsAvailable());
}

TEST_F(JniTest, EveryLocalReferenceACallMakesIsReleased) {
    // -Xcheck:jni warns (and the fixture fails the test) as soon as more
    // local references are alive than the frame was given room for.
    answer("FirebaseManager.getRemoteConfigValue", "T", "v");
    answer("ApplicationManager.isGameInstalledWithPackageName", "Z", "true");
    JNIEnv* e = jvm::env();
    // The frame asks for room for 8 references while the loop makes 500 calls. Even one reference
    // left behind per round would pass 8 in the ninth round.
    ASSERT_EQ(e->PushLocalFrame(8), 0);
    // The backend is called directly for the failed lookups; the other calls go the usual way
    // through the facades.
    host::JniBackend backend;
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(VEXOFirebase::getRemoteConfigValue("k"), "v");
        EXPECT_TRUE(VEXOApplicationWrapper::sharedManager()->isGameInstalledWithPackageName("p"));
        VEXOFirebase::sendAnalyticsEvent("e", "a", "b", i);
        backend.call("com/vexo/trihop/AdColonyManager", "isReady", "()Z", {});  // a failed lookup too
        // Here the class is one that exists, so its reference has been made by the time the method
        // is looked up and has to be released on that path too.
        backend.call(host::kFirebaseManager, "isReady", "()Z", {});
    }
    // The null means that no reference is carried over to the outer frame.
    e->PopLocalFrame(nullptr);
    takeCalls();
    takeThreads();
}

TEST_F(JniTest, AClassOrMethodMissingFromTheVmIsANoOp) {
    // The backend is asked directly because its answer says whether the method was found. Through
    // the bridge a missing bool method and one that answers false would both be just false.
    host::JniBackend backend;
    struct Case {
        const char* why;
        std::string cls, method, sig;
    };
    const Case cases[] = {
        {"class not in the app", "com/vexo/trihop/AdColonyManager", "isReady", "()Z"},
        {"class of another package", "com/example/FirebaseManager", "isAdsAvailable", "()Z"},
        {"method not in the class", host::kFirebaseManager, "isAdsAvailable3", "()Z"},
        {"method with another signature", host::kFirebaseManager, "isAdsAvailable", "(I)Z"},
        {"text method not there", host::kFBAudienceNetworkManager, "getPlacement", "()Ljava/lang/String;"},
        {"void method not there", host::kAppActivity, "vibrate", "()V"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<Arg> args;
        // This is the one signature in the list with a parameter, so it is the one that needs an
        // argument to match it.
        if (c.sig == "(I)Z") args.emplace_back(int32_t(1));
        // A method is looked up by name and signature together, so isAdsAvailable with "(I)Z" is
        // missing although "()Z" exists. The answer then holds no value of any type.
        host::Answer a = backend.call(c.cls, c.method, c.sig, args);
        EXPECT_FALSE(a.found);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(a.value));
    }
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_TRUE(jniLog.empty());  // missing is normal: no warning
}

TEST_F(JniTest, AThreadOfItsOwnIsAttachedOnceFindsTheAppClassesAndIsDetachedAtItsEnd) {
    answer("FirebaseManager.isAdsAvailable", "Z", "true");
    // -1 means the worker did not get as far as counting and -2 that the count threw; the check
    // below wants 1, so both fail it and can be told apart.
    int during = -1;
    bool answers[3] = {};
    JNIEnv* envs[3] = {};
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            // The bridge call comes before getEnv(), so it is the call itself that has to attach
            // the new thread. The later rounds have to find it already attached.
            answers[i] = host::Bridge::instance().callBool(host::kFirebaseManager, "isAdsAvailable", "()Z");
            envs[i] = engine::JniHelper::getEnv();
        }
        JNIEnv* e = engine::JniHelper::getEnv();
        jclass calls = jvm::appClass("com.vexo.trihop.test.NativeCalls");
        jmethodID count = e->GetStaticMethodID(calls, "threadsNamed", "(Ljava/lang/String;)I");
        jstring name = e->NewStringUTF("trihop-native");
        // Counted from inside the worker, while it is still attached: Java must see exactly one
        // thread of that name after three calls.
        during = e->CallStaticIntMethod(calls, count, name);
        if (e->ExceptionCheck()) e->ExceptionDescribe(), during = -2;
        // A native thread has no Java frame whose return would free its local references; they
        // would stay until it detaches, so they are deleted by hand.
        e->DeleteLocalRef(name);
        e->DeleteLocalRef(calls);
    });
    // The join orders the worker's writes to `answers`, `envs` and `during` before the reads
    // below, so no lock is needed. It also waits for the thread's clean-up, without which the last
    // count could still see it attached.
    worker.join();
    // The host classes are only in the app's class loader: found from this thread too.
    EXPECT_TRUE(answers[0] && answers[1] && answers[2]);
    // A JNIEnv belongs to one thread's attachment, so the same pointer in all three rounds fits a
    // thread that stayed attached between them.
    EXPECT_EQ(envs[0], envs[1]);
    EXPECT_EQ(envs[1], envs[2]);
    EXPECT_EQ(during, 1);
    EXPECT_EQ(takeThreads(), (std::vector<std::string>(3, "trihop-native")));
    takeCalls();
    JNIEnv* e = jvm::env();
    jstring name = e->NewStringUTF("trihop-native");
    // The class is looked up again because a local reference is valid only on the thread that made
    // it.
    jclass calls = jvm::appClass("com.vexo.trihop.test.NativeCalls");
    jmethodID count = e->GetStaticMethodID(calls, "threadsNamed", "(Ljava/lang/String;)I");
    EXPECT_EQ(e->CallStaticIntMethod(calls, count, name), 0);  // detached when it ended
    EXPECT_FALSE(e->ExceptionCheck());
    e->DeleteLocalRef(name);
    e->DeleteLocalRef(calls);
}

// ---- native methods ----------------------------------------------------------------------

struct Arrival {
    // The name comes without its class. Which row it belongs to is decided by its position in the
    // list of arrivals.
    std::string method;
    std::vector<Arg> args;
    // The thread that called the native method, which need not be the one that later does the
    // work.
    std::thread::id thread;
};

// The arguments NativeCalls gives the n-th native method of its list.
std::vector<Arg> nativeArgs(const host::contract::NativeCallback& n, int index) {
    // The values carry the row's position, so a call that arrives in the wrong place shows in its
    // arguments: for index 3 a text is "3-Café-🎮", an int 3 and a double 3.5. NativeCalls has to
    // build the same values on the Java side.
    std::vector<Arg> out;
    for (Kind k : n.args()) {
        switch (k) {
            case Kind::Text:
                out.emplace_back(std::to_string(index) + "-Caf\xc3\xa9-\xf0\x9f\x8e\xae");
                break;
            case Kind::Int:
                out.emplace_back(int32_t(index));
                break;
            case Kind::Long:
                out.emplace_back(int64_t(index));
                break;
            case Kind::Double:
                out.emplace_back(index + 0.5);
                break;
            case Kind::Bool:
                out.emplace_back(true);
                break;
            case Kind::Void:
                break;
        }
    }
    return out;
}

// Records every native call through the bridge's observer and compares the record, position by
// position, with the order in which NativeCalls says it makes the calls. The tests differ in the
// Java thread that makes them, and so in how much work has to wait in the main queue.
class JniNatives : public JniTest {
protected:
    void SetUp() override {
        JniTest::SetUp();
        host::Bridge::instance().setNativeObserver(
            [this](const std::string& method, const std::vector<Arg>& a) {
                // The observer runs on whichever thread called the native method, which in one
                // test is a Java thread, so the list is changed under the lock.
                std::lock_guard<std::mutex> lock(mutex);
                arrivals.push_back({method, a, std::this_thread::get_id()});
            });
        // NativeCalls' order: the classes in its order, methods by name.
        const std::vector<std::string> order =
            jvm::callStrings("com.vexo.trihop.test.NativeCalls", "describeNatives");
        // In "AppActivity.onNotificationClicked(I)V" the dot is at 11 and the bracket at 33, so
        // the method name starts at 12 and is 33 - 11 - 1 = 21 characters long. The package is put
        // back in front of the class, as the table names classes in full.
        for (const std::string& d : order) {
            const std::string cls = std::string(host::kHostPackage) + "/" + d.substr(0, d.find('.'));
            const std::string method = d.substr(d.find('.') + 1, d.find('(') - d.find('.') - 1);
            const host::contract::NativeCallback* n = host::contract::findNativeCallback(cls, method);
            // The rows are dereferenced later, so an unknown method ends the set-up here; gtest
            // then skips the test body.
            ASSERT_NE(n, nullptr) << d;
            calledInOrder.push_back(n);
        }
        // Every method Java lists has a row by now; equal counts catch the opposite case, a row
        // that Java does not list and the tests would otherwise pass over.
        ASSERT_EQ(calledInOrder.size(), host::contract::nativeCallbacks().size());
    }

    // Every native method arrived once, in order, with its arguments, on `thread`.
    void expectArrivals(std::thread::id thread) {
        std::lock_guard<std::mutex> lock(mutex);
        // The sizes have to agree before the loop, which uses one index for both lists. A failure
        // leaves only this helper, not the test that called it.
        ASSERT_EQ(arrivals.size(), calledInOrder.size());
        for (size_t i = 0; i < arrivals.size(); ++i) {
            SCOPED_TRACE(calledInOrder[i]->method);
            EXPECT_EQ(arrivals[i].method, calledInOrder[i]->method);
            EXPECT_EQ(arrivals[i].args, nativeArgs(*calledInOrder[i], int(i)));
            EXPECT_EQ(arrivals[i].thread, thread);
        }
        arrivals.clear();
    }

    // Counts the table rows whose thread rule is one of `rules`. The tests use it as the number of
    // tasks that must be waiting, one for each such row.
    size_t rowsWith(std::initializer_list<host::contract::Thread> rules) const {
        size_t n = 0;
        for (const auto& row : host::contract::nativeCallbacks())
            n += std::find(rules.begin(), rules.end(), row.thread) != rules.end();
        return n;
    }

    // The host calls the handlers made (reloads, remote reads): all on the
    // game's main thread, and the reload of every interstitial among them.
    void expectHandlerWorkOnMain() {
        const std::vector<std::string> calls = takeCalls();
        const std::vector<std::string> threads = takeThreads();
        ASSERT_EQ(calls.size(), threads.size());
        // The two lists run in step: the i-th thread is the one on which the i-th call reached
        // Java.
        for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(threads[i], "main") << calls[i];
        // The bracket at the end closes the method name, so a longer name with the same beginning
        // does not count. The arguments are left open.
        for (const char* reload :
             {"FBAudienceNetworkManager.initInterstitialAd2(", "FirebaseManager.loadInterstitialAd2(",
              "FirebaseManager.loadInterstitialAd3(", "FirebaseManager.getRemoteConfigValue("}) {
            EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const std::string& c) {
                return c.starts_with(reload);
            })) << reload;
        }
    }

    // Guards `arrivals`, which can be filled from a Java thread and read from the test's.
    std::mutex mutex;
    std::vector<Arrival> arrivals;
    // Pointers to the contract's rows; the position of a row is also the index from which its
    // arguments are made.
    std::vector<const host::contract::NativeCallback*> calledInOrder;
};

TEST_F(JniNatives, FromTheJavaMainThreadMainWorkRunsAtOnceAndClosesAreQueued) {
    jvm::callStatic("com.vexo.trihop.test.NativeCalls", "callAll", "()V");
    expectArrivals(std::this_thread::get_id());
    // Counted before the queue is drained. On the main thread the rows with the Main rule have
    // done their work inside the call, so only the Queued ones may be waiting.
    EXPECT_EQ(engine::MainQueue::instance().pending(), rowsWith({host::contract::Thread::Queued}));
    drainMain();
    expectHandlerWorkOnMain();
}

TEST_F(JniNatives, FromAJavaThreadOfItsOwnEveryStateChangeIsHandedToTheMainThread) {
    // The arrivals are checked as soon as this returns, so the Java method has to wait for its
    // thread to finish.
    jvm::callStatic("com.vexo.trihop.test.NativeCalls", "callAllOnOwnThread", "()V");
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_FALSE(arrivals.empty());
        EXPECT_NE(arrivals.front().thread, std::this_thread::get_id());
    }
    std::thread::id javaThread;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The first arrival names the Java thread, already shown not to be this one;
        // expectArrivals then demands that all the others came on that same thread.
        javaThread = arrivals.front().thread;
    }
    expectArrivals(javaThread);
    // Nothing reached the host from the Java thread: the work waits for the main thread.
    EXPECT_TRUE(takeCalls().empty());
    takeThreads();
    // Off the main thread the Main rows cannot run at once, so they wait together with the Queued
    // ones, and the count is larger than in the test before.
    EXPECT_EQ(engine::MainQueue::instance().pending(),
              rowsWith({host::contract::Thread::Main, host::contract::Thread::Queued}));
    drainMain();
    expectHandlerWorkOnMain();
}

// A C++ exception thrown under a native method stops at the export: one log
// line, and Java sees the call return normally.
TEST_F(JniTest, AnExceptionUnderANativeMethodNeverReachesJava) {
    // The handler is swapped for one that throws, in place of the game's own for this method.
    host::Bridge::instance().setNativeHandler(
        host::kAppActivity, "onNotificationClicked",
        [](const std::vector<Arg>&) { throw std::runtime_error("boom"); });
    JNIEnv* e = jvm::env();
    jclass cls = jvm::appClass("com.vexo.trihop.AppActivity");
    ASSERT_NE(cls, nullptr);
    jmethodID m = e->GetStaticMethodID(cls, "onNotificationClicked", "(I)V");
    ASSERT_NE(m, nullptr);
    // The call goes through the Java declaration, so the VM enters the exported function as it
    // would in the app. A C++ exception must not unwind through the VM's frames, so it has to be
    // caught before the export returns.
    e->CallStaticVoidMethod(cls, m, jint(3));
    EXPECT_FALSE(e->ExceptionCheck());
    e->DeleteLocalRef(cls);
    EXPECT_EQ(jniLog,
              (std::vector<std::string>{"AppActivity.onNotificationClicked stopped by an error: boom"}));
}

// ---- one contract ------------------------------------------------------------------------

std::string described(const char* cls, const char* method, const char* sig) {
    // Gives, for example, "FirebaseManager.initAdmob()V", the same form in which the Java side
    // describes its methods, so that the sets can be compared as plain strings.
    return simple(cls) + "." + method + sig;
}

TEST_F(JniTest, TheContractTheJavaClassesTheExportsAndTheFacadesAgree) {
    // The Java classes: their public static methods and their natives.
    std::set<std::string> tableHost, tableNative;
    // Sets make the comparison independent of order, and it works both ways: a method missing from
    // Java fails it, and so does one the table does not know.
    for (const auto& c : host::contract::hostCalls())
        tableHost.insert(described(c.cls, c.method, c.signature));
    for (const auto& n : host::contract::nativeCallbacks())
        tableNative.insert(described(n.cls, n.method, n.signature));
    const auto javaHost = jvm::callStrings("com.vexo.trihop.test.NativeCalls", "describeHostMethods");
    const auto javaNative = jvm::callStrings("com.vexo.trihop.test.NativeCalls", "describeNatives");
    EXPECT_EQ(std::set<std::string>(javaHost.begin(), javaHost.end()), tableHost);
    EXPECT_EQ(std::set<std::string>(javaNative.begin(), javaNative.end()), tableNative);

    // The exports: one per native method, with the table's parameter list,
    // under its standard name, and the VM binds it to the Java declaration.
    std::set<std::string> exported;
    JNIEnv* e = jvm::env();
    for (const host::ExportedNative& x : host::exportedNatives()) {
        exported.insert(described(x.cls, x.method, x.sig));
        const host::contract::NativeCallback* n = host::contract::findNativeCallback(x.cls, x.method);
        if (!n) continue;  // reported by the set comparison below
        // The VM finds a native method by its exported name. Looking that name up must give the
        // very function in the list, so a misspelt or hidden export fails here.
        void* symbol = dlsym(RTLD_DEFAULT, host::contract::jniExportName(*n).c_str());
        EXPECT_EQ(symbol, x.function) << host::contract::jniExportName(*n);
        // The table writes com/vexo/trihop/AppActivity, while class loaders expect dots.
        std::string dotted = x.cls;
        std::replace(dotted.begin(), dotted.end(), '/', '.');
        jclass cls = jvm::appClass(dotted.c_str());
        JNINativeMethod m{const_cast<char*>(x.method), const_cast<char*>(n->signature), x.function};
        // Registering succeeds only if the Java class declares a native method with this name and
        // signature. The signature is the table's, so the table and the Java declaration are
        // checked against each other.
        EXPECT_EQ(e->RegisterNatives(cls, &m, 1), 0) << x.method << n->signature;
        // A refused registration leaves a Java exception pending, and most JNI calls are not
        // allowed until it is cleared; the loop has to go on to the next export.
        if (e->ExceptionCheck()) e->ExceptionClear();
        e->DeleteLocalRef(cls);
    }
    EXPECT_EQ(exported, tableNative);

    // The facades: every one the table names, called, makes exactly its row's call.
    testing_support::FakeHost& fake = useFakeHost();
    auto* app = VEXOApplicationWrapper::sharedManager();
    // The keys have to be spelled exactly as the table names its facades. The arguments are
    // arbitrary, since only the class, method and signature of the resulting call are compared.
    const std::map<std::string, std::function<void()>> facades = {
        {"VEXOApplicationWrapper::getBundleId", [&] { app->getBundleId(); }},
        {"VEXOApplicationWrapper::getDeviceOSVersion", [&] { app->getDeviceOSVersion(); }},
        {"VEXOApplicationWrapper::isGameInstalledWithPackageName",
         [&] { app->isGameInstalledWithPackageName("p"); }},
        {"VEXOApplicationWrapper::startInstalledGameWithPackageName",
         [&] { app->startInstalledGameWithPackageName("p"); }},
        {"VEXOApplicationWrapper::startGameFromPlayStoreWithPackageName",
         [&] { app->startGameFromPlayStoreWithPackageName("p", "r"); }},
        {"VEXOApplicationWrapper::isConnectedToInternet", [&] { app->isConnectedToInternet(); }},
        {"NativeInterface::OpenShareActivityWithScore",
         [] { NativeInterface::OpenShareActivityWithScore(3.5f); }},
        {"FBAN::initRewardedAd", [] { FBAN::initRewardedAd(); }},
        {"FBAN::loadRewardedAd", [] { FBAN::loadRewardedAd("p"); }},
        {"FBAN::isRewardedAdLoaded", [] { FBAN::isRewardedAdLoaded(); }},
        {"FBAN::showRewardedAd", [] { FBAN::showRewardedAd(); }},
        {"FBAN::initInterstitialAd", [] { FBAN::initInterstitialAd("p"); }},
        {"FBAN::isInterstitialAdLoaded", [] { FBAN::isInterstitialAdLoaded(); }},
        {"FBAN::showInterstitialAd", [] { FBAN::showInterstitialAd(); }},
        {"FBAN::initInterstitialAd2", [] { FBAN::initInterstitialAd2("p"); }},
        {"FBAN::isInterstitialAdLoaded2", [] { FBAN::isInterstitialAdLoaded2(); }},
        {"FBAN::showInterstitialAd2", [] { FBAN::showInterstitialAd2(); }},
        {"VEXOFirebase::initFireAnalytics", [] { VEXOFirebase::initFireAnalytics(); }},
        {"VEXOFirebase::initRemoteConfig", [] { VEXOFirebase::initRemoteConfig(); }},
        {"VEXOFirebase::initAdmob", [] { VEXOFirebase::initAdmob(); }},
        {"VEXOFirebase::loadRewardedVideoAd", [] { VEXOFirebase::loadRewardedVideoAd("u"); }},
        {"VEXOFirebase::isAdsAvailable", [] { VEXOFirebase::isAdsAvailable(); }},
        {"VEXOFirebase::showRewardedAd", [] { VEXOFirebase::showRewardedAd(); }},
        {"VEXOFirebase::initInterstitialAd", [] { VEXOFirebase::initInterstitialAd(); }},
        {"VEXOFirebase::loadInterstitialAd", [] { VEXOFirebase::loadInterstitialAd("u"); }},
        {"VEXOFirebase::isInterstitialAdsAvailable", [] { VEXOFirebase::isInterstitialAdsAvailable(); }},
        {"VEXOFirebase::showInterstitialAd", [] { VEXOFirebase::showInterstitialAd(); }},
        {"VEXOFirebase::initInterstitialAd2", [] { VEXOFirebase::initInterstitialAd2(); }},
        {"VEXOFirebase::loadInterstitialAd2", [] { VEXOFirebase::loadInterstitialAd2("u"); }},
        {"VEXOFirebase::isInterstitialAdsAvailable2", [] { VEXOFirebase::isInterstitialAdsAvailable2(); }},
        {"VEXOFirebase::showInterstitialAd2", [] { VEXOFirebase::showInterstitialAd2(); }},
        {"VEXOFirebase::initInterstitialAd3", [] { VEXOFirebase::initInterstitialAd3(); }},
        {"VEXOFirebase::loadInterstitialAd3", [] { VEXOFirebase::loadInterstitialAd3("u"); }},
        {"VEXOFirebase::getRemoteConfigValue", [] { VEXOFirebase::getRemoteConfigValue("k"); }},
        {"VEXOFirebase::sendAnalyticsEvent", [] { VEXOFirebase::sendAnalyticsEvent("e", "a", "b", 1); }},
        {"VEXOFirebase::initGoogleAnalytics", [] { VEXOFirebase::initGoogleAnalytics(); }},
        {"VEXOFirebase::sendGoogleAnalyticsEvent",
         [] { VEXOFirebase::sendGoogleAnalyticsEvent("e", "a", "b", 1); }},
    };
    std::set<std::string> named;
    for (const auto& c : host::contract::hostCalls()) {
        // A row without a facade has nothing to call here.
        if (!c.facade) continue;
        named.insert(c.facade);
        SCOPED_TRACE(c.facade);
        auto it = facades.find(c.facade);
        if (it == facades.end()) {
            // Reported without ending the test, so that one run lists every facade this map lacks.
            ADD_FAILURE() << "no call of the facade " << c.facade << " in this test";
            continue;
        }
        fake.calls.clear();
        it->second();
        // Fatal, because the lines below read the first call. Two calls fail as well: a facade has
        // to make its row's call and no other.
        ASSERT_EQ(fake.calls.size(), 1u);
        EXPECT_EQ(fake.calls[0].cls, c.cls);
        EXPECT_EQ(fake.calls[0].method, c.method);
        EXPECT_EQ(fake.calls[0].sig, c.signature);
    }
    // The opposite direction: a facade called in this test that no row of the table names.
    for (const auto& [facade, call] : facades) {
        EXPECT_TRUE(named.count(facade)) << facade << " is not in the contract table";
    }
}

}  // namespace
