#include "host/jni/JniBackend.h"

#include "engine/base/Log.h"
#include "engine/platform/JniHelper.h"

namespace host {

namespace {

constexpr const char* kTag = "jni";
constexpr const char* kString = "Ljava/lang/String;";

using engine::JniHelper;

std::string simpleName(const std::string& cls) { return cls.substr(cls.rfind('/') + 1); }

// Does the argument fit the signature's letter? Numbers fit as the host
// bridge's readers convert them; a text fits only a text.
bool fits(const Arg& arg, char kind) {
    switch (kind) {
        case 'T':
            return std::holds_alternative<std::string>(arg);
        case 'Z':
            return std::holds_alternative<bool>(arg);
        case 'I':
        case 'J':
            return std::holds_alternative<int32_t>(arg) || std::holds_alternative<int64_t>(arg);
        case 'D':
            return std::holds_alternative<double>(arg) || std::holds_alternative<int32_t>(arg) ||
                   std::holds_alternative<int64_t>(arg);
    }
    return false;
}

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

}  // namespace

bool parseSignature(const std::string& sig, std::string* params, char* result) {
    params->clear();
    if (sig.size() < 3 || sig[0] != '(') return false;
    size_t i = 1;
    while (i < sig.size() && sig[i] != ')') {
        char c = sig[i];
        if (c == 'I' || c == 'J' || c == 'Z' || c == 'D') {
            *params += c;
            ++i;
        } else if (sig.compare(i, std::char_traits<char>::length(kString), kString) == 0) {
            *params += 'T';
            i += std::char_traits<char>::length(kString);
        } else {
            return false;
        }
    }
    if (i >= sig.size()) return false;
    const std::string ret = sig.substr(i + 1);
    if (ret == "V" || ret == "Z") {
        *result = ret[0];
    } else if (ret == kString) {
        *result = 'T';
    } else {
        return false;
    }
    return true;
}

Answer JniBackend::call(const std::string& cls, const std::string& method, const std::string& sig,
                        const std::vector<Arg>& args) {
    std::string kinds;
    char result = 'V';
    if (!parseSignature(sig, &kinds, &result) || kinds.size() != args.size()) {
        engine::log::error(kTag, "%s.%s%s: %zu arguments that do not fit the signature",
                           simpleName(cls).c_str(), method.c_str(), sig.c_str(), args.size());
        return {};
    }
    for (size_t i = 0; i < args.size(); ++i) {
        if (!fits(args[i], kinds[i])) {
            engine::log::error(kTag, "%s.%s%s: argument %zu does not fit the signature",
                               simpleName(cls).c_str(), method.c_str(), sig.c_str(), i + 1);
            return {};
        }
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

    std::vector<jvalue> values(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        switch (kinds[i]) {
            case 'T':
                values[i].l = JniHelper::newString(env, std::get<std::string>(args[i]));
                if (!values[i].l) return {};
                break;
            case 'Z':
                values[i].z = std::get<bool>(args[i]) ? JNI_TRUE : JNI_FALSE;
                break;
            case 'I':
                values[i].i = static_cast<jint>(argInt(args, i));
                break;
            case 'J':
                values[i].j = static_cast<jlong>(argInt(args, i));
                break;
            case 'D':
                values[i].d = argDouble(args, i);
                break;
        }
    }

    Answer answer;
    answer.found = true;
    const std::string what = "host method " + simpleName(cls) + "." + method;
    switch (result) {
        case 'V':
            env->CallStaticVoidMethodA(c, m, values.data());
            break;
        case 'Z': {
            jboolean b = env->CallStaticBooleanMethodA(c, m, values.data());
            answer.value = b == JNI_TRUE;
            break;
        }
        case 'T': {
            auto s = static_cast<jstring>(env->CallStaticObjectMethodA(c, m, values.data()));
            // A null answer is the empty text.
            if (!env->ExceptionCheck()) answer.value = JniHelper::toUtf8(env, s);
            break;
        }
    }
    if (JniHelper::clearException(env, what)) return {};  // the default answer
    return answer;
}

}  // namespace host
