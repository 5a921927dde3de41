#include "host/jni/NativeExports.h"

#include "engine/platform/JniHelper.h"
#include "host/bridge/HostBridge.h"

namespace host {

namespace {

using engine::JniHelper;

std::vector<ExportedNative>& table() {
    static std::vector<ExportedNative> natives;
    return natives;
}

struct Registrar {
    Registrar(const char* cls, const char* method, const char* sig, void* function) {
        table().push_back({cls, method, sig, function});
    }
};

void dispatch(const char* cls, const char* method, std::vector<Arg> args) {
    Bridge::instance().dispatchNative(cls, method, args);
}

std::string text(JNIEnv* env, jstring s) { return JniHelper::toUtf8(env, s); }

}  // namespace

const std::vector<ExportedNative>& exportedNatives() { return table(); }

}  // namespace host

// One exported function per native method. CLASS is the simple class name;
// the parameter list, the arguments handed on and the JNI signature are
// written once each per kind of parameter list.
#define TRIHOP_NATIVE(CLASS, METHOD, SIG, PARAMS, ARGS)                                                     \
    extern "C" JNIEXPORT void JNICALL Java_com_vexo_trihop_##CLASS##_##METHOD(JNIEnv* env, jclass PARAMS) { \
        (void)env;                                                                                          \
        host::guarded(#CLASS "." #METHOD,                                                                   \
                      [&] { host::dispatch("com/vexo/trihop/" #CLASS, #METHOD, ARGS); });                   \
    }                                                                                                       \
    static const host::Registrar kRegistrar_##CLASS##_##METHOD(                                             \
        "com/vexo/trihop/" #CLASS, #METHOD, SIG,                                                            \
        reinterpret_cast<void*>(&Java_com_vexo_trihop_##CLASS##_##METHOD))

#define COMMA ,
#define NATIVE_NONE(C, M) TRIHOP_NATIVE(C, M, "()V", , {})
#define NATIVE_T(C, M) TRIHOP_NATIVE(C, M, "(Ljava/lang/String;)V", COMMA jstring a, {host::text(env, a)})
#define NATIVE_TT(C, M)                                                                             \
    TRIHOP_NATIVE(C, M, "(Ljava/lang/String;Ljava/lang/String;)V", COMMA jstring a COMMA jstring b, \
                  (std::vector<host::Arg>{host::text(env, a), host::text(env, b)}))
#define NATIVE_DT(C, M)                                                            \
    TRIHOP_NATIVE(C, M, "(DLjava/lang/String;)V", COMMA jdouble a COMMA jstring b, \
                  (std::vector<host::Arg>{static_cast<double>(a), host::text(env, b)}))
#define NATIVE_TTD(C, M)                                            \
    TRIHOP_NATIVE(C, M, "(Ljava/lang/String;Ljava/lang/String;D)V", \
                  COMMA jstring a COMMA jstring b COMMA jdouble d,  \
                  (std::vector<host::Arg>{host::text(env, a), host::text(env, b), static_cast<double>(d)}))
#define NATIVE_Z(C, M) TRIHOP_NATIVE(C, M, "(Z)V", COMMA jboolean a, {a == JNI_TRUE})
#define NATIVE_I(C, M) TRIHOP_NATIVE(C, M, "(I)V", COMMA jint a, {static_cast<int32_t>(a)})
#define NATIVE_IT(C, M)                                                         \
    TRIHOP_NATIVE(C, M, "(ILjava/lang/String;)V", COMMA jint a COMMA jstring b, \
                  (std::vector<host::Arg>{static_cast<int32_t>(a), host::text(env, b)}))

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
