#pragma once
// The host contract: every static host method the game calls and every native
// method the host calls back, in one table. Everything that speaks to the host
// is checked against it: the game's facades and its native-callback handlers,
// the bridge itself (a call outside the contract never reaches a backend), the
// desktop host, the JNI exports and the Java host classes.
//
// Iterating it:
//
//     for (const host::contract::HostCall& c : host::contract::hostCalls()) {
//         c.cls          // "com/vexo/trihop/FirebaseManager" (JNI class path)
//         c.method       // "logAnalyticEvent"
//         c.signature    // "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)V"
//         c.facade       // "VEXOFirebase::sendAnalyticsEvent", or nullptr: not called by the game
//         c.args()       // {Kind::Text, Kind::Text, Kind::Text, Kind::Int}
//         c.answer()     // Kind::Void
//     }
//     for (const host::contract::NativeCallback& n : host::contract::nativeCallbacks()) {
//         n.cls, n.method, n.signature   // as above; every native method returns void
//         n.thread                       // Caller, Main or Queued (below)
//         n.args()                       // the Java parameters' kinds
//         jniExportName(n)               // "Java_com_vexo_trihop_FirebaseManager_onRemoteFetchComplete"
//     }
//
// Both tables are sorted by class, then in the order the host's documentation
// lists them; (class, method) is unique within each.
//
// The tables are the one spelling of names and signatures: everything else
// takes its row from them, checked when it compiles.
//
//     host::Bridge::instance().callVoid(host::contract::facadeRow("FBAN::showRewardedAd"));
//     constexpr const NativeCallback& closed =
//         host::contract::nativeCallback(host::kFirebaseManager, "onFireAdmobRewardedVideoAdClosed");
//
// A name that is not in the table does not compile. Native callbacks are
// checked when they arrive too: the bridge refuses one whose arguments are
// not its row's kinds (checkNativeCallback), as it refuses such host calls.
//
// Kinds map to host::Arg alternatives and Java types one to one:
//   Text   std::string   "Ljava/lang/String;"  String
//   Int    int32_t       "I"                   int
//   Long   int64_t       "J"                   long
//   Bool   bool          "Z"                   boolean
//   Double double        "D"                   double
//   Void   (answers only) "V"                  void

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/bridge/HostBridge.h"

namespace host::contract {

enum class Kind : uint8_t { Void, Text, Int, Long, Bool, Double };

// Where a native callback's handler runs:
//   Caller: at once, on the thread the host called from (handlers without
//           effect, and ones whose state is safe from any thread);
//   Main:   at once when called on the game's main thread, otherwise posted to
//           the main-thread queue (every handler that changes ad or config state);
//   Queued: always posted to the main-thread queue, even from the main thread
//           (the three close callbacks, so the closing ad has gone first).
enum class Thread : uint8_t { Caller, Main, Queued };

// A JNI method signature read into kinds. `valid` is false for anything this
// contract does not use (arrays, other objects, a missing ")").
struct Signature {
    bool valid = false;
    std::vector<Kind> args;
    Kind answer = Kind::Void;
};
constexpr Signature parseSignature(std::string_view signature);

struct HostCall {
    const char* cls;        // JNI class path
    const char* method;     // static Java method
    const char* signature;  // JNI signature
    const char* facade;     // the game's facade operation, or nullptr when the game never calls it
    std::vector<Kind> args() const { return parseSignature(signature).args; }
    Kind answer() const { return parseSignature(signature).answer; }
};

struct NativeCallback {
    const char* cls;
    const char* method;
    const char* signature;  // always returns void
    Thread thread;
    std::vector<Kind> args() const { return parseSignature(signature).args; }
};

std::span<const HostCall> hostCalls();
std::span<const NativeCallback> nativeCallbacks();

// Null when (class, method) is not in the contract.
const HostCall* findHostCall(std::string_view cls, std::string_view method);
const NativeCallback* findNativeCallback(std::string_view cls, std::string_view method);

// The row of a facade operation ("FBAN::loadRewardedAd"), of a host method
// or of a native callback, looked up while compiling: a name outside the
// table is a compile error.
consteval const HostCall& facadeRow(std::string_view facade);
consteval const HostCall& hostCall(std::string_view cls, std::string_view method);
consteval const NativeCallback& nativeCallback(std::string_view cls, std::string_view method);
// The native callback's position in nativeCallbacks().
consteval size_t nativeCallbackIndex(std::string_view cls, std::string_view method);

// The kind of an argument as it crosses the bridge.
Kind kindOf(const Arg& arg);
// True when the arguments are exactly the signature's kinds, in order.
bool argsMatch(const Signature& signature, const std::vector<Arg>& args);
// Why a call does not fit the contract ("" when it does): unknown method,
// another signature, or arguments of other kinds.
std::string checkHostCall(const std::string& cls, const std::string& method, const std::string& signature,
                          const std::vector<Arg>& args);
// Why a native callback arriving from the host does not fit the contract (""
// when it does): unknown method, or arguments of other kinds than its row's.
std::string checkNativeCallback(const std::string& cls, const std::string& method,
                                const std::vector<Arg>& args);

// "text", "int", "long", "bool", "double", "void".
const char* kindName(Kind kind);
// "String", "int", "long", "boolean", "double", "void".
const char* javaTypeName(Kind kind);
// "FirebaseManager" for "com/vexo/trihop/FirebaseManager".
std::string_view simpleClassName(std::string_view cls);
// The standard JNI symbol of a native method ("_" in a name becomes "_1").
std::string jniExportName(const NativeCallback& callback);

// ---- the tables and what is read from them while compiling ----------------------

namespace rows {

inline constexpr const char* kAM = kApplicationManager;
inline constexpr const char* kAA = kAppActivity;
inline constexpr const char* kFB = kFBAudienceNetworkManager;
inline constexpr const char* kFM = kFirebaseManager;
inline constexpr const char* kGA = kVEXOGoogleAnalytics;

inline constexpr const char* kS_V = "(Ljava/lang/String;)V";
inline constexpr const char* kEvent = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)V";

inline constexpr HostCall kHostCalls[] = {
    // ---- ApplicationManager ----
    {kAM, "getApplicationPackageName", "()Ljava/lang/String;", "VEXOApplicationWrapper::getBundleId"},
    {kAM, "getDeviceOSVersion", "()Ljava/lang/String;", "VEXOApplicationWrapper::getDeviceOSVersion"},
    {kAM, "isGameInstalledWithPackageName", "(Ljava/lang/String;)Z",
     "VEXOApplicationWrapper::isGameInstalledWithPackageName"},
    {kAM, "startInstalledGameWithPackageName", kS_V,
     "VEXOApplicationWrapper::startInstalledGameWithPackageName"},
    {kAM, "startGameFromPlayStoreWithPackageName", "(Ljava/lang/String;Ljava/lang/String;)V",
     "VEXOApplicationWrapper::startGameFromPlayStoreWithPackageName"},
    {kAM, "isConnectedToInternet", "()Z", "VEXOApplicationWrapper::isConnectedToInternet"},
    // ---- AppActivity ----
    {kAA, "OpenShareActivityWithScore", "(J)V", "NativeInterface::OpenShareActivityWithScore"},
    // The notification scheduling calls: in the host's interface, never made by the game.
    {kAA, "showLocalNotification",
     "(Ljava/lang/String;Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;)V", nullptr},
    {kAA, "cancelLocalNotification", "(I)V", nullptr},
    // ---- FBAudienceNetworkManager ----
    {kFB, "initRewardedAd", "()V", "FBAN::initRewardedAd"},
    {kFB, "loadRewardedAd", kS_V, "FBAN::loadRewardedAd"},
    {kFB, "isRewardedAdLoaded", "()Z", "FBAN::isRewardedAdLoaded"},
    {kFB, "showRewardedAd", "()V", "FBAN::showRewardedAd"},
    {kFB, "initInterstitialAd", kS_V, "FBAN::initInterstitialAd"},
    {kFB, "isInterstitialAdLoaded", "()Z", "FBAN::isInterstitialAdLoaded"},
    {kFB, "showInterstitialAd", "()V", "FBAN::showInterstitialAd"},
    {kFB, "initInterstitialAd2", kS_V, "FBAN::initInterstitialAd2"},
    {kFB, "isInterstitialAdLoaded2", "()Z", "FBAN::isInterstitialAdLoaded2"},
    {kFB, "showInterstitialAd2", "()V", "FBAN::showInterstitialAd2"},
    // ---- FirebaseManager ----
    {kFM, "initFireAnalytics", "()V", "VEXOFirebase::initFireAnalytics"},
    {kFM, "initRemoteConfig", "()V", "VEXOFirebase::initRemoteConfig"},
    {kFM, "initAdmob", "()V", "VEXOFirebase::initAdmob"},
    {kFM, "loadRewardedVideoAd", kS_V, "VEXOFirebase::loadRewardedVideoAd"},
    {kFM, "isAdsAvailable", "()Z", "VEXOFirebase::isAdsAvailable"},
    {kFM, "showRewardedAd", "()V", "VEXOFirebase::showRewardedAd"},
    {kFM, "initInterstitialAd", "()V", "VEXOFirebase::initInterstitialAd"},
    {kFM, "loadInterstitialAd", kS_V, "VEXOFirebase::loadInterstitialAd"},
    {kFM, "isInterstitialAdsAvailable", "()Z", "VEXOFirebase::isInterstitialAdsAvailable"},
    {kFM, "showInterstitialAd", "()V", "VEXOFirebase::showInterstitialAd"},
    {kFM, "initInterstitialAd2", "()V", "VEXOFirebase::initInterstitialAd2"},
    {kFM, "loadInterstitialAd2", kS_V, "VEXOFirebase::loadInterstitialAd2"},
    {kFM, "isInterstitialAdsAvailable2", "()Z", "VEXOFirebase::isInterstitialAdsAvailable2"},
    {kFM, "showInterstitialAd2", "()V", "VEXOFirebase::showInterstitialAd2"},
    {kFM, "initInterstitialAd3", "()V", "VEXOFirebase::initInterstitialAd3"},
    {kFM, "loadInterstitialAd3", kS_V, "VEXOFirebase::loadInterstitialAd3"},
    {kFM, "getRemoteConfigValue", "(Ljava/lang/String;)Ljava/lang/String;",
     "VEXOFirebase::getRemoteConfigValue"},
    {kFM, "logAnalyticEvent", kEvent, "VEXOFirebase::sendAnalyticsEvent"},
    // ---- VEXOGoogleAnalytics ----
    {kGA, "initGoogleAnalytics", "()V", "VEXOFirebase::initGoogleAnalytics"},
    {kGA, "sendGoogleAnalyticsEvent", kEvent, "VEXOFirebase::sendGoogleAnalyticsEvent"},
};

inline constexpr Thread C = Thread::Caller;
inline constexpr Thread M = Thread::Main;
inline constexpr Thread Q = Thread::Queued;

inline constexpr NativeCallback kNativeCallbacks[] = {
    // ---- FBAudienceNetworkManager ----
    {kFB, "onRewardedAdLoaded", kS_V, M},
    {kFB, "onRewardedError", "(Ljava/lang/String;Ljava/lang/String;)V", M},
    {kFB, "onRewardedVideoCompleted", "(DLjava/lang/String;)V", M},
    {kFB, "onRewardedVideoClosed", kS_V, Q},
    {kFB, "onRewardedAdClicked", kS_V, C},
    {kFB, "onRewardedLoggingImpression", kS_V, C},
    {kFB, "onInterstitialDismissed", "()V", Q},
    {kFB, "onInterstitialDisplayed", "()V", C},
    {kFB, "onError", "()V", C},
    {kFB, "onAdLoaded", "()V", C},
    {kFB, "onAdClicked", "()V", C},
    {kFB, "onLoggingImpression", "()V", C},
    {kFB, "onInterstitialDismissed2", "()V", M},
    {kFB, "onError2", "()V", C},
    {kFB, "onAdLoaded2", "()V", C},
    // ---- FirebaseManager ----
    {kFM, "onRemoteFetchComplete", "(Z)V", M},
    {kFM, "onFireAdMobRewarded", "(Ljava/lang/String;Ljava/lang/String;D)V", M},
    {kFM, "onFireAdmobRewardedVideoAdLoaded", kS_V, M},
    {kFM, "onFireAdmobRewardedVideoAdFailedToLoad", kS_V, M},
    {kFM, "onFireAdmobRewardedVideoAdClosed", kS_V, Q},
    // Its parameters are ignored; the host passes none.
    {kFM, "onFireAdmobRewardedVideoAdOpened", "()V", C},
    {kFM, "onFireAdmobRewardedVideoStarted", kS_V, C},
    {kFM, "onFireAdmobRewardedVideoCompleted", kS_V, C},
    {kFM, "onFireAdmobRewardedVideoAdLeftApplication", kS_V, C},
    {kFM, "onFireAdmobInterstitial2AdClosed", kS_V, M},
    {kFM, "onFireAdmobInterstitial2AdLoaded", kS_V, C},
    {kFM, "onFireAdmobInterstitial2AdFailedToLoad", kS_V, C},
    {kFM, "onFireAdmobInterstitial3AdClosed", kS_V, M},
    {kFM, "onFireAdmobInterstitial3AdLoaded", kS_V, C},
    {kFM, "onFireAdmobInterstitial3AdFailedToLoad", kS_V, C},
    {kFM, "onFirebaseMessagingParamsReceived", kS_V, C},
    {kFM, "onFirebaseInAppMessagingParamsReceived", kS_V, C},
    // ---- AppActivity ----
    {kAA, "onNotificationClicked", "(I)V", C},
    {kAA, "onNotificationReceived", "(ILjava/lang/String;)V", C},
    {kAA, "nativeImageDownloaded", "(Z)V", C},
};

}  // namespace rows

using rows::kHostCalls;
using rows::kNativeCallbacks;

namespace detail {

constexpr bool readKind(std::string_view& s, Kind& kind) {
    if (s.empty()) return false;
    const char c = s.front();
    s.remove_prefix(1);
    switch (c) {
        case 'I':
            kind = Kind::Int;
            return true;
        case 'J':
            kind = Kind::Long;
            return true;
        case 'Z':
            kind = Kind::Bool;
            return true;
        case 'D':
            kind = Kind::Double;
            return true;
        case 'V':
            kind = Kind::Void;
            return true;
        case 'L': {
            constexpr std::string_view kString = "java/lang/String;";
            if (!s.starts_with(kString)) return false;
            s.remove_prefix(kString.size());
            kind = Kind::Text;
            return true;
        }
        default:
            return false;
    }
}

// Reached only while compiling, for a name the table does not hold: not a
// constant expression, so the lookup fails to compile.
inline void notInTheContract() {}

}  // namespace detail

constexpr Signature parseSignature(std::string_view s) {
    Signature sig;
    if (!s.starts_with('(')) return sig;
    s.remove_prefix(1);
    while (!s.empty() && s.front() != ')') {
        Kind k{};
        if (!detail::readKind(s, k) || k == Kind::Void) return {};
        sig.args.push_back(k);
    }
    if (s.empty()) return {};
    s.remove_prefix(1);
    if (!detail::readKind(s, sig.answer) || !s.empty()) return {};
    // The host answers nothing, a bool or a text; the game reads no other kind.
    if (sig.answer != Kind::Void && sig.answer != Kind::Bool && sig.answer != Kind::Text) return {};
    sig.valid = true;
    return sig;
}

consteval const HostCall& facadeRow(std::string_view facade) {
    for (const HostCall& c : kHostCalls) {
        if (c.facade && facade == c.facade) return c;
    }
    detail::notInTheContract();
    return kHostCalls[0];
}

consteval const HostCall& hostCall(std::string_view cls, std::string_view method) {
    for (const HostCall& c : kHostCalls) {
        if (cls == c.cls && method == c.method) return c;
    }
    detail::notInTheContract();
    return kHostCalls[0];
}

consteval size_t nativeCallbackIndex(std::string_view cls, std::string_view method) {
    for (size_t i = 0; i < std::size(kNativeCallbacks); ++i) {
        if (cls == kNativeCallbacks[i].cls && method == kNativeCallbacks[i].method) return i;
    }
    detail::notInTheContract();
    return 0;
}

consteval const NativeCallback& nativeCallback(std::string_view cls, std::string_view method) {
    return kNativeCallbacks[nativeCallbackIndex(cls, method)];
}

}  // namespace host::contract
