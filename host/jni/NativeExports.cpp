#include "host/jni/NativeExports.h"

#include "engine/platform/JniHelper.h"
#include "host/bridge/HostBridge.h"
#include "host/bridge/HostContract.h"

namespace host {

namespace {

using contract::Kind;
using engine::JniHelper;

std::vector<ExportedNative>& table() {
    static std::vector<ExportedNative> natives;
    return natives;
}

struct Registrar {
    Registrar(size_t row, void* function) {
        const contract::NativeCallback& n = contract::kNativeCallbacks[row];
        table().push_back({n.cls, n.method, n.signature, function});
    }
};

// A JNI parameter type: its kind in the contract, and its value as it crosses the bridge.
template <class T>
struct Param;
template <>
struct Param<jstring> {
    static constexpr Kind kind = Kind::Text;
    static Arg read(JNIEnv* env, jstring s) { return JniHelper::toUtf8(env, s); }
};
template <>
struct Param<jint> {
    static constexpr Kind kind = Kind::Int;
    static Arg read(JNIEnv*, jint v) { return static_cast<int32_t>(v); }
};
template <>
struct Param<jlong> {
    static constexpr Kind kind = Kind::Long;
    static Arg read(JNIEnv*, jlong v) { return static_cast<int64_t>(v); }
};
template <>
struct Param<jboolean> {
    static constexpr Kind kind = Kind::Bool;
    static Arg read(JNIEnv*, jboolean v) { return v == JNI_TRUE; }
};
template <>
struct Param<jdouble> {
    static constexpr Kind kind = Kind::Double;
    static Arg read(JNIEnv*, jdouble v) { return static_cast<double>(v); }
};

// True when the parameter types are the row's signature, read by the contract's own parser.
template <class... P>
constexpr bool paramsFit(size_t row) {
    const contract::Signature s = contract::parseSignature(contract::kNativeCallbacks[row].signature);
    const Kind kinds[] = {Param<P>::kind..., Kind::Void};
    if (!s.valid || s.args.size() != sizeof...(P)) return false;
    for (size_t i = 0; i < sizeof...(P); ++i) {
        if (s.args[i] != kinds[i]) return false;
    }
    return true;
}

// An export's body: its Java arguments copied and handed to the native-callback table.
template <size_t Row, class... P>
void forward(const char* what, JNIEnv* env, P... params) {
    static_assert(paramsFit<P...>(Row), "the exported function's parameters are not its row's signature");
    const contract::NativeCallback& n = contract::kNativeCallbacks[Row];
    guarded(what,
            [&] { Bridge::instance().dispatchNative(n.cls, n.method, {Param<P>::read(env, params)...}); });
}

}  // namespace

const std::vector<ExportedNative>& exportedNatives() { return table(); }

}  // namespace host

// One exported function per native method of the contract, under its
// standard JNI name. CLASS is the simple class name; the row (its signature
// and thread rule) comes from the contract table, and the parameter types
// are checked against it when this compiles.
#define TRIHOP_ROW(CLASS, METHOD) host::contract::nativeCallbackIndex("com/vexo/trihop/" #CLASS, #METHOD)
#define TRIHOP_NATIVE(CLASS, METHOD, PARAMS, ...)                                                           \
    extern "C" JNIEXPORT void JNICALL Java_com_vexo_trihop_##CLASS##_##METHOD(JNIEnv* env, jclass PARAMS) { \
        host::forward<TRIHOP_ROW(CLASS, METHOD)>(#CLASS "." #METHOD, env __VA_OPT__(, ) __VA_ARGS__);       \
    }                                                                                                       \
    static const host::Registrar kRegistrar_##CLASS##_##METHOD(                                             \
        TRIHOP_ROW(CLASS, METHOD), reinterpret_cast<void*>(&Java_com_vexo_trihop_##CLASS##_##METHOD))

#define COMMA ,
#define NATIVE_NONE(C, M) TRIHOP_NATIVE(C, M, )
#define NATIVE_T(C, M) TRIHOP_NATIVE(C, M, COMMA jstring a, a)
#define NATIVE_TT(C, M) TRIHOP_NATIVE(C, M, COMMA jstring a COMMA jstring b, a, b)
#define NATIVE_DT(C, M) TRIHOP_NATIVE(C, M, COMMA jdouble a COMMA jstring b, a, b)
#define NATIVE_TTD(C, M) TRIHOP_NATIVE(C, M, COMMA jstring a COMMA jstring b COMMA jdouble d, a, b, d)
#define NATIVE_Z(C, M) TRIHOP_NATIVE(C, M, COMMA jboolean a, a)
#define NATIVE_I(C, M) TRIHOP_NATIVE(C, M, COMMA jint a, a)
#define NATIVE_IT(C, M) TRIHOP_NATIVE(C, M, COMMA jint a COMMA jstring b, a, b)

// ---- FBAudienceNetworkManager ----------------------------------------------------------
NATIVE_T(FBAudienceNetworkManager, onRewardedAdLoaded);
NATIVE_TT(FBAudienceNetworkManager, onRewardedError);
NATIVE_DT(FBAudienceNetworkManager, onRewardedVideoCompleted);
NATIVE_T(FBAudienceNetworkManager, onRewardedVideoClosed);
NATIVE_T(FBAudienceNetworkManager, onRewardedAdClicked);
NATIVE_T(FBAudienceNetworkManager, onRewardedLoggingImpression);
NATIVE_NONE(FBAudienceNetworkManager, onInterstitialDismissed);
NATIVE_NONE(FBAudienceNetworkManager, onInterstitialDisplayed);
NATIVE_NONE(FBAudienceNetworkManager, onError);
NATIVE_NONE(FBAudienceNetworkManager, onAdLoaded);
NATIVE_NONE(FBAudienceNetworkManager, onAdClicked);
NATIVE_NONE(FBAudienceNetworkManager, onLoggingImpression);
NATIVE_NONE(FBAudienceNetworkManager, onInterstitialDismissed2);
NATIVE_NONE(FBAudienceNetworkManager, onError2);
NATIVE_NONE(FBAudienceNetworkManager, onAdLoaded2);

// ---- FirebaseManager -------------------------------------------------------------------
NATIVE_Z(FirebaseManager, onRemoteFetchComplete);
NATIVE_TTD(FirebaseManager, onFireAdMobRewarded);
NATIVE_T(FirebaseManager, onFireAdmobRewardedVideoAdLoaded);
NATIVE_T(FirebaseManager, onFireAdmobRewardedVideoAdFailedToLoad);
NATIVE_T(FirebaseManager, onFireAdmobRewardedVideoAdClosed);
NATIVE_NONE(FirebaseManager, onFireAdmobRewardedVideoAdOpened);
NATIVE_T(FirebaseManager, onFireAdmobRewardedVideoStarted);
NATIVE_T(FirebaseManager, onFireAdmobRewardedVideoCompleted);
NATIVE_T(FirebaseManager, onFireAdmobRewardedVideoAdLeftApplication);
NATIVE_T(FirebaseManager, onFireAdmobInterstitial2AdClosed);
NATIVE_T(FirebaseManager, onFireAdmobInterstitial2AdLoaded);
NATIVE_T(FirebaseManager, onFireAdmobInterstitial2AdFailedToLoad);
NATIVE_T(FirebaseManager, onFireAdmobInterstitial3AdClosed);
NATIVE_T(FirebaseManager, onFireAdmobInterstitial3AdLoaded);
NATIVE_T(FirebaseManager, onFireAdmobInterstitial3AdFailedToLoad);
NATIVE_T(FirebaseManager, onFirebaseMessagingParamsReceived);
NATIVE_T(FirebaseManager, onFirebaseInAppMessagingParamsReceived);

// ---- AppActivity -----------------------------------------------------------------------
NATIVE_I(AppActivity, onNotificationClicked);
NATIVE_IT(AppActivity, onNotificationReceived);
NATIVE_Z(AppActivity, nativeImageDownloaded);

// The VM loads the library: keep the VM, and the class loader of the host
// classes, so lookups work from every thread later. This runs on the thread
// of the class that loads the library, and FindClass here looks through that
// class's loader: whichever host class it is (the activity's native class, a
// host class, or a launcher beside them), the first one found gives the
// loader. Without one, the first call of the activity's natives gives it.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    return host::guarded("JNI_OnLoad", jint(JNI_ERR), [vm]() -> jint {
        engine::JniHelper::setJavaVM(vm);
        JNIEnv* env = nullptr;
        if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK || !env) return JNI_ERR;
        engine::JniHelper::setClassLoaderFromAny(
            env, {host::kGameActivityNative, host::kAppActivity, host::kApplicationManager,
                  host::kFirebaseManager, host::kFBAudienceNetworkManager, host::kVEXOGoogleAnalytics});
        return JNI_VERSION_1_6;
    });
}
