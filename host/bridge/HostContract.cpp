#include "host/bridge/HostContract.h"

#include <algorithm>
#include <initializer_list>

namespace host::contract {

namespace {

constexpr const char* kAM = kApplicationManager;
constexpr const char* kAA = kAppActivity;
constexpr const char* kFB = kFBAudienceNetworkManager;
constexpr const char* kFM = kFirebaseManager;
constexpr const char* kGA = kVEXOGoogleAnalytics;

constexpr const char* kS_V = "(Ljava/lang/String;)V";
constexpr const char* kEvent = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)V";

const HostCall kHostCalls[] = {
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

constexpr Thread C = Thread::Caller;
constexpr Thread M = Thread::Main;
constexpr Thread Q = Thread::Queued;

const NativeCallback kNativeCallbacks[] = {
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

bool readKind(std::string_view& s, Kind& kind) {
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

template <typename Row>
const Row* findRow(std::span<const Row> rows, std::string_view cls, std::string_view method) {
    auto it = std::find_if(rows.begin(), rows.end(),
                           [&](const Row& r) { return cls == r.cls && method == r.method; });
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

}  // namespace

Signature parseSignature(std::string_view s) {
    Signature sig;
    if (!s.starts_with('(')) return sig;
    s.remove_prefix(1);
    while (!s.empty() && s.front() != ')') {
        Kind k;
        if (!readKind(s, k) || k == Kind::Void) return {};
        sig.args.push_back(k);
    }
    if (s.empty()) return {};
    s.remove_prefix(1);
    if (!readKind(s, sig.answer) || !s.empty()) return {};
    // The host answers nothing, a bool or a text; the game reads no other kind.
    if (sig.answer != Kind::Void && sig.answer != Kind::Bool && sig.answer != Kind::Text) return {};
    sig.valid = true;
    return sig;
}

std::span<const HostCall> hostCalls() { return kHostCalls; }
std::span<const NativeCallback> nativeCallbacks() { return kNativeCallbacks; }

const HostCall* findHostCall(std::string_view cls, std::string_view method) {
    return findRow(hostCalls(), cls, method);
}

const NativeCallback* findNativeCallback(std::string_view cls, std::string_view method) {
    return findRow(nativeCallbacks(), cls, method);
}

Kind kindOf(const Arg& arg) {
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
    if (!signature.valid || signature.args.size() != args.size()) return false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (signature.args[i] != kindOf(args[i])) return false;
    }
    return true;
}

std::string checkHostCall(const std::string& cls, const std::string& method, const std::string& signature,
                          const std::vector<Arg>& args) {
    std::string why;
    auto say = [&why](std::initializer_list<std::string_view> parts) {
        for (std::string_view p : parts) why.append(p);
    };
    const HostCall* row = findHostCall(cls, method);
    if (!row) {
        say({cls, ".", method, " is not a host method"});
    } else if (signature != row->signature) {
        say({cls, ".", method, " is ", row->signature, ", not ", signature});
    } else if (!argsMatch(parseSignature(row->signature), args)) {
        say({cls, ".", method, " ", row->signature, " called with ", kindsText(args)});
    }
    return why;
}

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::Text:
            return "text";
        case Kind::Int:
            return "int";
        case Kind::Long:
            return "long";
        case Kind::Bool:
            return "bool";
        case Kind::Double:
            return "double";
        case Kind::Void:
            break;
    }
    return "void";
}

const char* javaTypeName(Kind kind) {
    switch (kind) {
        case Kind::Text:
            return "String";
        case Kind::Int:
            return "int";
        case Kind::Long:
            return "long";
        case Kind::Bool:
            return "boolean";
        case Kind::Double:
            return "double";
        case Kind::Void:
            break;
    }
    return "void";
}

std::string_view simpleClassName(std::string_view cls) {
    const size_t slash = cls.rfind('/');
    return slash == std::string_view::npos ? cls : cls.substr(slash + 1);
}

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
