// The host contract table against everything that speaks to the host: every
// facade operation makes exactly its row's call and hands the answer back
// unchanged; every native method has the game's handler, with the row's
// thread rule; the bridge refuses calls outside the table and keeps a backend
// alive while a call is inside it.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "engine/base/MainQueue.h"
#include "game/ads/NativeInterface.h"
#include "game/ads/VEXOFirebaseManager.h"
#include "game/launch/GameLaunch.h"
#include "game/launch/NativeCallbacks.h"
#include "game/notifications/LocalNotificationManager.h"
#include "game/shell/FBAN.h"
#include "game/shell/VEXOApplicationWrapper.h"
#include "game/shell/VEXOFirebase.h"
#include "host/bridge/HostContract.h"
#include "tests/support/GameFixture.h"

using testing_support::FakeHost;
using testing_support::GameTest;
namespace contract = host::contract;

namespace {

// Checks the contract tables first on their own, then through the live bridge. The facade test
// installs a backend that records calls, walks the rows, finds each row's case by the facade name
// and compares the recorded call with the row. The native tests go the other way, dispatching into
// the handlers and reading the main-thread queue to see whether the work ran at once or waits. The
// bridge and the queue are process-wide singletons shared by the tests, so each test installs its
// own backend before it calls out, and the queue is cleared before its length is judged.
class HostContractTest : public GameTest {};
// Fixture for the tests that start a second thread; it adds nothing to GameTest but a suite name
// they can be selected by.
class HostContractThreaded : public GameTest {};

// Answers every call found: true to bool methods, a marked text to text ones.
struct AnsweringHost : host::Backend {
    // The calls in the order they arrived. There is no lock, so this backend suits only tests that
    // call the bridge from one thread at a time.
    std::vector<testing_support::HostCall> calls;
    host::Answer call(const std::string& cls, const std::string& method, const std::string& sig,
                      const std::vector<host::Arg>& args) override {
        calls.push_back({cls, method, sig, args});
        host::Answer a;
        a.found = true;
        // The answer's kind is read off the end of the JNI signature: "(Ljava/lang/String;)Z" ends
        // in ")Z" and gets true. A void signature matches neither test and leaves the value as it
        // was built.
        if (sig.ends_with(")Z")) a.value = true;
        if (sig.ends_with(")Ljava/lang/String;")) a.value = std::string("answer:" + method);
        return a;
    }
};

using Args = std::vector<host::Arg>;
// Three different texts, so a facade that swaps or repeats its arguments fails the comparison.
const std::string s1 = "one", s2 = "two", s3 = "three";

// Each facade operation of the game, called with known arguments; `call`
// answers what the facade returned as text ("" for void).
struct FacadeCase {
    // What the backend must receive, which need not be what the facade was given: the share case
    // passes 12.9f and expects int64_t(12), so the fraction is cut off, not rounded.
    Args args;
    std::function<std::string()> call;
};

// Turns a bool into text, so that facades answering bool, text or nothing all fit the one `call`
// type.
std::string yes(bool b) { return b ? "true" : "false"; }

// The keys must match the contract rows' facade texts letter for letter, since the test looks
// cases up by them. A void facade is written as `f(), ""`: the comma runs the call, then gives the
// empty text. A new facade row needs a case here, or the test stops at it.
const std::map<std::string, FacadeCase>& facadeCases() {
    static const std::map<std::string, FacadeCase> cases = {
        // ---- VEXOApplicationWrapper ----
        {"VEXOApplicationWrapper::getBundleId",
         {{}, [] { return VEXOApplicationWrapper::sharedManager()->getBundleId(); }}},
        {"VEXOApplicationWrapper::getDeviceOSVersion",
         {{}, [] { return VEXOApplicationWrapper::sharedManager()->getDeviceOSVersion(); }}},
        {"VEXOApplicationWrapper::isGameInstalledWithPackageName",
         {{s1},
          [] { return yes(VEXOApplicationWrapper::sharedManager()->isGameInstalledWithPackageName(s1)); }}},
        {"VEXOApplicationWrapper::startInstalledGameWithPackageName",
         {{s1},
          [] { return VEXOApplicationWrapper::sharedManager()->startInstalledGameWithPackageName(s1), ""; }}},
        {"VEXOApplicationWrapper::startGameFromPlayStoreWithPackageName",
         {{s1, s2},
          [] {
              return VEXOApplicationWrapper::sharedManager()->startGameFromPlayStoreWithPackageName(s1, s2),
                     "";
          }}},
        {"VEXOApplicationWrapper::isConnectedToInternet",
         {{}, [] { return yes(VEXOApplicationWrapper::sharedManager()->isConnectedToInternet()); }}},
        // ---- NativeInterface ----
        {"NativeInterface::OpenShareActivityWithScore",
         {{int64_t(12)}, [] { return NativeInterface::OpenShareActivityWithScore(12.9f), ""; }}},
        // ---- FBAN ----
        {"FBAN::initRewardedAd", {{}, [] { return FBAN::initRewardedAd(), ""; }}},
        {"FBAN::loadRewardedAd", {{s1}, [] { return FBAN::loadRewardedAd(s1), ""; }}},
        {"FBAN::isRewardedAdLoaded", {{}, [] { return yes(FBAN::isRewardedAdLoaded()); }}},
        {"FBAN::showRewardedAd", {{}, [] { return FBAN::showRewardedAd(), ""; }}},
        {"FBAN::initInterstitialAd", {{s1}, [] { return FBAN::initInterstitialAd(s1), ""; }}},
        {"FBAN::isInterstitialAdLoaded", {{}, [] { return yes(FBAN::isInterstitialAdLoaded()); }}},
        {"FBAN::showInterstitialAd", {{}, [] { return FBAN::showInterstitialAd(), ""; }}},
        {"FBAN::initInterstitialAd2", {{s1}, [] { return FBAN::initInterstitialAd2(s1), ""; }}},
        {"FBAN::isInterstitialAdLoaded2", {{}, [] { return yes(FBAN::isInterstitialAdLoaded2()); }}},
        {"FBAN::showInterstitialAd2", {{}, [] { return FBAN::showInterstitialAd2(), ""; }}},
        // ---- VEXOFirebase ----
        {"VEXOFirebase::initFireAnalytics", {{}, [] { return VEXOFirebase::initFireAnalytics(), ""; }}},
        {"VEXOFirebase::initRemoteConfig", {{}, [] { return VEXOFirebase::initRemoteConfig(), ""; }}},
        {"VEXOFirebase::initAdmob", {{}, [] { return VEXOFirebase::initAdmob(), ""; }}},
        {"VEXOFirebase::loadRewardedVideoAd",
         {{s1}, [] { return VEXOFirebase::loadRewardedVideoAd(s1), ""; }}},
        {"VEXOFirebase::isAdsAvailable", {{}, [] { return yes(VEXOFirebase::isAdsAvailable()); }}},
        {"VEXOFirebase::showRewardedAd", {{}, [] { return VEXOFirebase::showRewardedAd(), ""; }}},
        {"VEXOFirebase::initInterstitialAd", {{}, [] { return VEXOFirebase::initInterstitialAd(), ""; }}},
        {"VEXOFirebase::loadInterstitialAd", {{s1}, [] { return VEXOFirebase::loadInterstitialAd(s1), ""; }}},
        {"VEXOFirebase::isInterstitialAdsAvailable",
         {{}, [] { return yes(VEXOFirebase::isInterstitialAdsAvailable()); }}},
        {"VEXOFirebase::showInterstitialAd", {{}, [] { return VEXOFirebase::showInterstitialAd(), ""; }}},
        {"VEXOFirebase::initInterstitialAd2", {{}, [] { return VEXOFirebase::initInterstitialAd2(), ""; }}},
        {"VEXOFirebase::loadInterstitialAd2",
         {{s1}, [] { return VEXOFirebase::loadInterstitialAd2(s1), ""; }}},
        {"VEXOFirebase::isInterstitialAdsAvailable2",
         {{}, [] { return yes(VEXOFirebase::isInterstitialAdsAvailable2()); }}},
        {"VEXOFirebase::showInterstitialAd2", {{}, [] { return VEXOFirebase::showInterstitialAd2(), ""; }}},
        {"VEXOFirebase::initInterstitialAd3", {{}, [] { return VEXOFirebase::initInterstitialAd3(), ""; }}},
        {"VEXOFirebase::loadInterstitialAd3",
         {{s1}, [] { return VEXOFirebase::loadInterstitialAd3(s1), ""; }}},
        {"VEXOFirebase::getRemoteConfigValue", {{s1}, [] { return VEXOFirebase::getRemoteConfigValue(s1); }}},
        {"VEXOFirebase::sendAnalyticsEvent",
         {{s1, s2, s3, int32_t(1)}, [] { return VEXOFirebase::sendAnalyticsEvent(s1, s2, s3, 1), ""; }}},
        {"VEXOFirebase::initGoogleAnalytics", {{}, [] { return VEXOFirebase::initGoogleAnalytics(), ""; }}},
        {"VEXOFirebase::sendGoogleAnalyticsEvent",
         {{s1, s2, s3, int32_t(0)},
          [] { return VEXOFirebase::sendGoogleAnalyticsEvent(s1, s2, s3, 0), ""; }}},
    };
    return cases;
}

// Arguments of the signature's kinds (what a host would pass).
Args argsFor(const std::vector<contract::Kind>& kinds) {
    Args args;
    // Values are added in signature order, each built with the exact type of its kind. Int and
    // Long differ only in width, so (int32_t) and (int64_t) are spelt out. For example {Text, Int}
    // gives {"x", 1}.
    for (contract::Kind k : kinds) {
        switch (k) {
            case contract::Kind::Text:
                args.emplace_back(std::string("x"));
                break;
            case contract::Kind::Int:
                args.emplace_back(int32_t(1));
                break;
            case contract::Kind::Long:
                args.emplace_back(int64_t(1));
                break;
            case contract::Kind::Bool:
                args.emplace_back(true);
                break;
            case contract::Kind::Double:
                args.emplace_back(1.0);
                break;
            // Void is only ever an answer; the parser refuses "(V)V", so a valid signature never
            // brings it here.
            case contract::Kind::Void:
                break;
        }
    }
    return args;
}

TEST(HostContract, TablesAreWellFormedAndUnique) {
    // Keyed by class and method without the signature, so two overloads of one name count as a
    // duplicate.
    std::set<std::pair<std::string, std::string>> keys;
    size_t made = 0;
    for (const contract::HostCall& c : contract::hostCalls()) {
        SCOPED_TRACE(std::string(c.cls) + "." + c.method);
        // The slash is part of the prefix, so a package whose name merely begins with the same
        // letters does not pass.
        EXPECT_TRUE(std::string_view(c.cls).starts_with(std::string(host::kHostPackage) + "/"));
        EXPECT_TRUE(contract::parseSignature(c.signature).valid);
        EXPECT_TRUE(keys.emplace(c.cls, c.method).second) << "listed twice";
        // Adds 1 for a row with a facade and 0 for one whose facade is null.
        made += c.facade != nullptr;
    }
    // The sizes are fixed on purpose: adding or removing a row means changing these numbers too,
    // here and for the native table below.
    EXPECT_EQ(contract::hostCalls().size(), 39u);
    EXPECT_EQ(made, 37u);  // the two notification scheduling calls are never made
    // Emptied so that the native table is judged alone; the same class and method may stand once
    // in each table.
    keys.clear();
    for (const contract::NativeCallback& n : contract::nativeCallbacks()) {
        SCOPED_TRACE(std::string(n.cls) + "." + n.method);
        const contract::Signature sig = contract::parseSignature(n.signature);
        EXPECT_TRUE(sig.valid);
        // A native method must be void, as dispatchNative tells its caller only whether the call
        // was handled.
        EXPECT_EQ(sig.answer, contract::Kind::Void);
        EXPECT_TRUE(keys.emplace(n.cls, n.method).second) << "listed twice";
    }
    EXPECT_EQ(contract::nativeCallbacks().size(), 35u);
}

// Letters are read one by one and an object type up to its semicolon: "(JZD)Z" gives Long, Bool,
// Double, then Bool after the bracket. The bad cases cover unknown types, a missing bracket at
// either end, text left over after the answer and an empty signature.
TEST(HostContract, SignaturesReadIntoKindsAndExportNamesFollowJni) {
    using K = contract::Kind;
    struct Case {
        const char* sig;
        bool valid;
        std::vector<K> args;
        K answer;
    };
    for (const Case& c : {
             Case{"()V", true, {}, K::Void},
             Case{"(Ljava/lang/String;Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;)V",
                  true,
                  {K::Text, K::Text, K::Int, K::Int, K::Text, K::Text},
                  K::Void},
             Case{"(JZD)Z", true, {K::Long, K::Bool, K::Double}, K::Bool},
             Case{"(Ljava/lang/String;)Ljava/lang/String;", true, {K::Text}, K::Text},
             Case{"(Ljava/lang/Object;)V", false, {}, K::Void},  // not a kind of the bridge
             Case{"([I)V", false, {}, K::Void},
             Case{"(I)I", false, {}, K::Void},  // the host answers no number
             Case{"(V)V", false, {}, K::Void},
             Case{"(I", false, {}, K::Void},
             Case{"I)V", false, {}, K::Void},
             Case{"()VV", false, {}, K::Void},
             Case{"", false, {}, K::Void},
         }) {
        SCOPED_TRACE(c.sig);
        const contract::Signature s = contract::parseSignature(c.sig);
        EXPECT_EQ(s.valid, c.valid);
        // For a refused signature only `valid` counts; the kinds listed in those cases are
        // fillers.
        if (!c.valid) continue;
        EXPECT_EQ(s.args, c.args);
        EXPECT_EQ(s.answer, c.answer);
    }
    const contract::NativeCallback* n =
        contract::findNativeCallback(host::kFirebaseManager, "onRemoteFetchComplete");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(contract::jniExportName(*n), "Java_com_vexo_trihop_FirebaseManager_onRemoteFetchComplete");
    // A row made by hand, to bring underscores into both names. JNI writes "/" as "_", so a real
    // underscore must become "_1": My_Class turns into My_1Class and on_it into on_1it.
    const contract::NativeCallback odd{"com/vexo/trihop/My_Class", "on_it", "()V", contract::Thread::Caller};
    EXPECT_EQ(contract::jniExportName(odd), "Java_com_vexo_trihop_My_1Class_on_1it");
    EXPECT_EQ(contract::simpleClassName(host::kAppActivity), "AppActivity");
    // An unknown method is answered with null, so callers must test the result before using it.
    EXPECT_EQ(contract::findHostCall(host::kAppActivity, "nope"), nullptr);
}

// All 37 calls the game makes: each facade operation makes exactly its row's
// call (class, method, signature, arguments unchanged and of the row's kinds)
// and returns the host's answer unchanged.
TEST_F(HostContractTest, EveryFacadeMakesItsRowsCallAndReturnsTheAnswer) {
    // The test keeps its own share of the backend, to read the recorded calls after the bridge has
    // taken it.
    auto host = std::make_shared<AnsweringHost>();
    host::Bridge::instance().setBackend(host);
    std::set<std::string> covered;
    for (const contract::HostCall& row : contract::hostCalls()) {
        // Must stay ahead of the trace and the lookup, which both build a text from the facade
        // name and cannot take null.
        if (!row.facade) continue;
        SCOPED_TRACE(row.facade);
        auto it = facadeCases().find(row.facade);
        ASSERT_NE(it, facadeCases().end()) << "no case for this facade operation";
        // Emptied for each row, so the size check below counts this facade's calls alone and
        // calls[0] is its call.
        host->calls.clear();
        const std::string answer = it->second.call();
        ASSERT_EQ(host->calls.size(), 1u);
        const auto& made = host->calls[0];
        EXPECT_EQ(made.cls, row.cls);
        EXPECT_EQ(made.method, row.method);
        EXPECT_EQ(made.sig, row.signature);
        EXPECT_EQ(made.args, it->second.args);
        // An empty text means the contract accepts the call. This checks the argument kinds
        // against the row itself, where the line above compares only with this test's own list.
        EXPECT_EQ(contract::checkHostCall(made.cls, made.method, made.sig, made.args), "");
        switch (row.answer()) {
            case contract::Kind::Bool:
                EXPECT_EQ(answer, "true");
                break;
            case contract::Kind::Text:
                // The marked text carries the host method's name from the row, not the facade's,
                // so an answer taken from another call would show.
                EXPECT_EQ(answer, std::string("answer:") + row.method);
                break;
            default:
                EXPECT_EQ(answer, "");
        }
        covered.insert(row.facade);
    }
    // The loop proves that each row has a case; equal sizes prove the reverse, because every
    // covered name was found in the map.
    EXPECT_EQ(covered.size(), facadeCases().size()) << "a facade case names no row of the contract";
}

// All 35 native methods: the game's handler is there (and nothing else is),
// and it runs where the row's thread rule says, from the main thread and from
// a host thread.
TEST_F(HostContractThreaded, EveryNativeMethodHasAHandlerWithItsThreadRule) {
    useFakeHost();
    host::Bridge& bridge = host::Bridge::instance();
    // Equal counts, together with the check in the loop that each row has a handler, rule out a
    // handler for a method the table does not list.
    EXPECT_EQ(bridge.nativeHandlerKeys().size(), contract::nativeCallbacks().size());
    engine::MainQueue& queue = engine::MainQueue::instance();
    for (const contract::NativeCallback& n : contract::nativeCallbacks()) {
        SCOPED_TRACE(std::string(n.cls) + "." + n.method);
        ASSERT_TRUE(bridge.hasNativeHandler(n.cls, n.method));
        const Args args = argsFor(n.args());

        // Drops whatever is still waiting, so the count after the dispatch belongs to this
        // callback alone.
        queue.clear();
        EXPECT_TRUE(bridge.dispatchNative(n.cls, n.method, args));
        // On the main thread only Queued waits; the other rules run at once. From a host thread
        // only Caller runs at once. So the two counts are 0 and 0 for Caller, 1 and 1 for Queued,
        // and 0 and 1 for a rule that is neither.
        EXPECT_EQ(queue.pending(), n.thread == contract::Thread::Queued ? 1u : 0u) << "from the main thread";

        queue.clear();
        std::thread hostThread([&] { EXPECT_TRUE(bridge.dispatchNative(n.cls, n.method, args)); });
        // Joined before the queue is read, so the dispatch has finished and its count is final.
        hostThread.join();
        EXPECT_EQ(queue.pending(), n.thread == contract::Thread::Caller ? 0u : 1u) << "from a host thread";
        // Runs the waiting handler here on the main thread, so its body is exercised too and not
        // merely queued.
        queue.drain();
    }
}

TEST_F(HostContractTest, CallsOutsideTheContractNeverReachTheBackend) {
    auto host = std::make_shared<AnsweringHost>();
    host::Bridge::instance().setBackend(host);
    host::Bridge& b = host::Bridge::instance();
    // This backend answers true to every bool method, so a false can only come from the bridge's
    // refusal.
    EXPECT_FALSE(b.callBool(host::kFirebaseManager, "isAdsAvailable", "()I"));     // other signature
    EXPECT_FALSE(b.callBool(host::kFirebaseManager, "isAdsAvailableNow", "()Z"));  // unknown method
    EXPECT_EQ(b.callString(host::kAppActivity, "getRemoteConfigValue",
                           "(Ljava/lang/String;)Ljava/lang/String;", {std::string("k")}),
              "");  // wrong class
    b.callVoid(host::kFBAudienceNetworkManager, "loadRewardedAd", "(Ljava/lang/String;)V",
               {int32_t(3)});                                                                    // kinds
    b.callVoid(host::kFBAudienceNetworkManager, "loadRewardedAd", "(Ljava/lang/String;)V", {});  // count
    // The void calls return nothing, so their refusal shows only in this empty list.
    EXPECT_TRUE(host->calls.empty());
    // The same method with its right signature gets through, which shows that the refusals above
    // were not caused by a bridge that passes nothing on.
    EXPECT_TRUE(b.callBool(host::kFirebaseManager, "isAdsAvailable", "()Z"));
    EXPECT_EQ(host->calls.size(), 1u);
}

// A callback that comes once the handlers are in but before the launch has
// recorded the main thread is handled, not dropped: one without a
// main-thread rule creates its singleton on the spot; one that changes ad
// state waits in the main-thread queue and runs on the first frame.
TEST_F(HostContractTest, CallbacksBeforeLaunchAreHandled) {
    FakeHost& fake = useFakeHost();
    // The value the fetch handler will read: once it has run, the search order is the single
    // number 101.
    fake.remote["adSearchOrder2"] = "101";
    // A default thread id equals that of no running thread, so even this thread counts as a host
    // thread until the launch records it.
    nativecallbacks::setMainThread(std::thread::id());  // not launched yet
    host::Bridge& b = host::Bridge::instance();
    EXPECT_TRUE(b.dispatchNative(host::kAppActivity, "onNotificationClicked", {int32_t(7)}));
    EXPECT_TRUE(b.dispatchNative(host::kFirebaseManager, "onRemoteFetchComplete", {true}));
    // Two callbacks were dispatched and one is waiting: the click ran on the spot, the fetch
    // result did not.
    EXPECT_EQ(engine::MainQueue::instance().pending(), 1u);

    ASSERT_TRUE(GameLaunch::applicationDidFinishLaunching());
    // Launching must not run the queue itself; the fetched order appears only after the first
    // frame below.
    EXPECT_NE(VEXOFirebaseManager::sharedManager()->adSearchOrder, (std::vector<int>{101}));
    frames(1);
    EXPECT_EQ(VEXOFirebaseManager::sharedManager()->adSearchOrder, (std::vector<int>{101}));
}

// A backend swapped out while a call is inside it lives until that call ends.
TEST_F(HostContractThreaded, BackendOutlivesTheCallInsideIt) {
    // One mutex and one condition variable serve both directions: the call reports that it is
    // inside, then sleeps until the test releases it.
    struct SlowHost : host::Backend {
        std::mutex m;
        std::condition_variable cv;
        bool inside = false, release = false;
        // Points to a flag outside the object, since it has to be read after the object is gone.
        std::atomic<bool>* destroyed;
        explicit SlowHost(std::atomic<bool>* d) : destroyed(d) {}
        ~SlowHost() override { *destroyed = true; }
        host::Answer call(const std::string&, const std::string&, const std::string&, const Args&) override {
            std::unique_lock<std::mutex> lock(m);
            inside = true;
            cv.notify_all();
            // Waiting lets go of the mutex, so the test can take it to set `release`; the
            // condition guards against waking without cause.
            cv.wait(lock, [&] { return release; });
            host::Answer a;
            a.found = true;
            a.value = true;
            return a;
        }
    };
    std::atomic<bool> destroyed{false};
    auto slow = std::make_shared<SlowHost>(&destroyed);
    // A plain pointer, because a second shared_ptr here would keep the backend alive and the test
    // would prove nothing. It is valid only until the call is released.
    SlowHost* raw = slow.get();
    // Moved, not copied, so the bridge becomes the only owner until the call begins.
    host::Bridge::instance().setBackend(std::move(slow));

    bool answer = false;
    std::thread caller(
        [&] { answer = host::Bridge::instance().callBool(host::kFirebaseManager, "isAdsAvailable", "()Z"); });
    {
        std::unique_lock<std::mutex> lock(raw->m);
        // Without this wait the backend could be taken away before the call reached it, leaving
        // `raw` pointing at a destroyed object.
        raw->cv.wait(lock, [&] { return raw->inside; });
    }
    host::Bridge::instance().setBackend(nullptr);  // the bridge lets go while the call is inside
    host::Bridge::reset();
    // The swap and the reset are both behind us, so only the running call can still be holding the
    // backend.
    EXPECT_FALSE(destroyed.load());
    {
        // Notified under the lock: once it is let go, the backend may be gone.
        std::lock_guard<std::mutex> lock(raw->m);
        raw->release = true;
        raw->cv.notify_all();
    }
    // Joining comes before both checks: `answer` is a plain bool written by the other thread, and
    // the last share of the backend is let go there as the call ends.
    caller.join();
    EXPECT_TRUE(answer);
    // The call's hold must end with it; a backend still alive here would mean that something kept
    // a share.
    EXPECT_TRUE(destroyed.load());
}

}  // namespace
