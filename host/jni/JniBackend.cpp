#include "host/jni/JniBackend.h"

#include "engine/base/Log.h"
#include "engine/platform/JniHelper.h"
#include "host/bridge/HostContract.h"

namespace host {

namespace {

constexpr const char* kTag = "jni";

using contract::Kind;
using engine::JniHelper;

std::string simpleName(const std::string& cls) { return std::string(contract::simpleClassName(cls)); }

// Pops the frame on every way out: every local reference of the call goes with it.
struct LocalFrame {
    JNIEnv* env;
    bool pushed;
    LocalFrame(JNIEnv* e, jint capacity) : env(e), pushed(e->PushLocalFrame(capacity) == 0) {
        if (!pushed) e->ExceptionClear();
    }
    ~LocalFrame() {
        if (pushed) env->PopLocalFrame(nullptr);
    }
};

// The arguments as JNI values, by the signature's kinds (already checked to
// fit); false when a text cannot be made.
bool toValues(JNIEnv* env, const contract::Signature& signature, const std::vector<Arg>& args,
              std::vector<jvalue>* values) {
    values->assign(args.size(), jvalue{});
    for (size_t i = 0; i < args.size(); ++i) {
        jvalue& v = (*values)[i];
        switch (signature.args[i]) {
            case Kind::Text:
                v.l = JniHelper::newString(env, std::get<std::string>(args[i]));
                if (!v.l) return false;
                break;
            case Kind::Bool:
                v.z = std::get<bool>(args[i]) ? JNI_TRUE : JNI_FALSE;
                break;
            case Kind::Int:
                v.i = static_cast<jint>(std::get<int32_t>(args[i]));
                break;
            case Kind::Long:
                v.j = static_cast<jlong>(std::get<int64_t>(args[i]));
                break;
            case Kind::Double:
                v.d = std::get<double>(args[i]);
                break;
            case Kind::Void:
                break;
        }
    }
    return true;
}

// Calls the static method for the signature's kind of answer.
Answer callStatic(JNIEnv* env, jclass c, jmethodID m, Kind answerKind, const std::vector<jvalue>& values) {
    Answer answer;
    answer.found = true;
    switch (answerKind) {
        case Kind::Bool:
            answer.value = env->CallStaticBooleanMethodA(c, m, values.data()) == JNI_TRUE;
            break;
        case Kind::Text: {
            auto s = static_cast<jstring>(env->CallStaticObjectMethodA(c, m, values.data()));
            // A null answer is the empty text.
            if (!env->ExceptionCheck()) answer.value = JniHelper::toUtf8(env, s);
            break;
        }
        default:  // void: the contract's parser admits no other answer
            env->CallStaticVoidMethodA(c, m, values.data());
            break;
    }
    return answer;
}

}  // namespace

Answer JniBackend::call(const std::string& cls, const std::string& method, const std::string& sig,
                        const std::vector<Arg>& args) {
    // The contract's own reading of the signature, and its own test of the arguments.
    const contract::Signature signature = contract::parseSignature(sig);
    if (!contract::argsMatch(signature, args)) {
        engine::log::error(kTag, "%s.%s%s: %zu arguments that do not fit the signature",
                           simpleName(cls).c_str(), method.c_str(), sig.c_str(), args.size());
        return {};
    }
    JNIEnv* env = JniHelper::getEnv();
    if (!env) return {};
    LocalFrame frame(env, static_cast<jint>(args.size() + 4));
    if (!frame.pushed) return {};

    jclass c = JniHelper::findClass(env, cls.c_str());
    if (!c) {
        engine::log::debug(kTag, "no host class %s", cls.c_str());
        return {};
    }
    jmethodID m = env->GetStaticMethodID(c, method.c_str(), sig.c_str());
    if (!m) {
        env->ExceptionClear();  // NoSuchMethodError: the method is missing
        engine::log::debug(kTag, "no host method %s.%s%s", simpleName(cls).c_str(), method.c_str(),
                           sig.c_str());
        return {};
    }

    std::vector<jvalue> values;
    if (!toValues(env, signature, args, &values)) return {};
    const Answer answer = callStatic(env, c, m, signature.answer, values);
    const std::string what = "host method " + simpleName(cls) + "." + method;
    if (JniHelper::clearException(env, what)) return {};  // the default answer
    return answer;
}

}  // namespace host
