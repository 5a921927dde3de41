// The native methods of com.vexo.trihop.GameActivityNative (host/java),
// exported under their standard JNI names so that the VM binds them when the
// activity's process loads libtrihop.so. Each is a C++ exception barrier
// around one call of the phone driver (PhoneDriver.h): an exception is
// logged as one line and the method answers its default (false).
#include <jni.h>

#include <memory>
#include <string>

#include "engine/base/Log.h"
#include "engine/platform/JniHelper.h"
#include "host/jni/JniBackend.h"
#include "host/jni/NativeExports.h"
#include "phone/PhoneDriver.h"

namespace {

phone::Driver& driver() { return phone::Driver::instance(); }

// The host classes' loader, when the library was loaded where none was
// visible: the activity's own class has it.
void rememberLoader(JNIEnv* env, jclass cls) {
    if (!engine::JniHelper::hasClassLoader()) engine::JniHelper::rememberClassLoaderOf(env, cls);
}

}  // namespace

#define PHONE_EXPORT(RET, METHOD, ...)                                                 \
    extern "C" JNIEXPORT RET JNICALL Java_com_vexo_trihop_GameActivityNative_##METHOD( \
        JNIEnv* env, jclass cls, ##__VA_ARGS__)

PHONE_EXPORT(jboolean, configure, jstring resourceRoot, jstring dataDir, jstring settings) {
    return host::guarded("GameActivityNative.configure", jboolean(JNI_FALSE), [&]() -> jboolean {
        rememberLoader(env, cls);
        phone::Settings s;
        s.resourceRoot = engine::JniHelper::toUtf8(env, resourceRoot);
        s.dataDir = engine::JniHelper::toUtf8(env, dataDir);
        std::string why;
        if (!phone::parseSettings(engine::JniHelper::toUtf8(env, settings), &s, &why)) {
            engine::log::error("phone", "configure: %s", why.c_str());
            return JNI_FALSE;
        }
        driver().configure(s);
        // The host calls go to the Java host classes.
        driver().setBackendFactory([] { return std::make_unique<host::JniBackend>(); });
        return JNI_TRUE;
    });
}

PHONE_EXPORT(jboolean, onSurfaceCreated, jint width, jint height) {
    return host::guarded("GameActivityNative.onSurfaceCreated", jboolean(JNI_FALSE), [&]() -> jboolean {
        rememberLoader(env, cls);
        return driver().surfaceCreated(width, height) ? JNI_TRUE : JNI_FALSE;
    });
}

PHONE_EXPORT(void, onSurfaceChanged, jint width, jint height) {
    (void)env, (void)cls;
    host::guarded("GameActivityNative.onSurfaceChanged", [&] { driver().surfaceChanged(width, height); });
}

PHONE_EXPORT(jboolean, onDrawFrame) {
    (void)env, (void)cls;
    return host::guarded("GameActivityNative.onDrawFrame", jboolean(JNI_FALSE),
                         [&]() -> jboolean { return driver().drawFrame() ? JNI_TRUE : JNI_FALSE; });
}

PHONE_EXPORT(void, onTouchDown, jint id, jfloat x, jfloat y) {
    (void)env, (void)cls;
    host::guarded("GameActivityNative.onTouchDown", [&] { driver().touchDown(id, x, y); });
}

PHONE_EXPORT(void, onTouchMove, jint id, jfloat x, jfloat y) {
    (void)env, (void)cls;
    host::guarded("GameActivityNative.onTouchMove", [&] { driver().touchMove(id, x, y); });
}

PHONE_EXPORT(void, onTouchUp, jint id, jfloat x, jfloat y) {
    (void)env, (void)cls;
    host::guarded("GameActivityNative.onTouchUp", [&] { driver().touchUp(id, x, y); });
}

PHONE_EXPORT(void, onBackPressed) {
    (void)env, (void)cls;
    host::guarded("GameActivityNative.onBackPressed", [&] { driver().backKey(); });
}

PHONE_EXPORT(void, onPause) {
    (void)env, (void)cls;
    host::guarded("GameActivityNative.onPause", [&] { driver().pause(); });
}

PHONE_EXPORT(void, onResume) {
    (void)env, (void)cls;
    host::guarded("GameActivityNative.onResume", [&] { driver().resume(); });
}

PHONE_EXPORT(void, onDestroy) {
    (void)env, (void)cls;
    host::guarded("GameActivityNative.onDestroy", [&] { driver().destroy(); });
}
