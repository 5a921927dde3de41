/*
 * Turns engine and host events into lines of JSON in a single file shared by the whole process. An
 * observer put in by installHooks calls a static Trace method, which packs its arguments into an
 * ordered JSON object and passes it to emit, where it gets its time and kind and is written. The
 * open file, its start time and the thread that opened it sit in one State behind state(). Call
 * open before installHooks, and on the thread that runs the main queue, since emit posts other
 * threads' lines there.
 */
#include "app/Trace.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/audio/Audio.h"
#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/base/MainQueue.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/network/HttpClient.h"
#include "engine/storage/UserDefault.h"
#include "engine/ui/MessageBox.h"

namespace app {

namespace {

using Json = nlohmann::ordered_json;

struct State {
    std::mutex mutex;
    std::FILE* file = nullptr;
    // Clock reading at open, subtracted from each line's time: opened at 2.5 s, an event at 4.0 s
    // is written as 1.5.
    double start = 0;
    std::thread::id mainThread;
};

State& state() {
    static State s;
    return s;
}

// Rounds to steps of 1/scale, halves away from zero: 1.23456 at the default scale goes to 12345.6,
// 12346, then 1.2346.
double rounded(double v, double scale = 1e4) { return std::round(v * scale) / scale; }

// Converts nested vectors and maps by calling itself on each element. A null value, or a type
// outside the cases, becomes JSON null.
Json toJson(const engine::Value& v) {
    using T = engine::Value::Type;
    switch (v.getType()) {
        case T::Null:
            return nullptr;
        case T::Bool:
            return v.asBool();
        case T::Int:
            return v.asInt64();
        case T::Double:
            return rounded(v.asDouble(), 1e6);
        case T::String:
            return v.asString();
        case T::Vector: {
            Json a = Json::array();
            for (const auto& e : v.asValueVector()) a.push_back(toJson(e));
            return a;
        }
        case T::Map: {
            Json m = Json::object();  // std::map order: sorted keys
            for (const auto& [k, e] : v.asValueMap()) m[k] = toJson(e);
            return m;
        }
    }
    return nullptr;
}

Json toJson(const std::vector<engine::Value>& values) {
    // Made an array explicitly, because a default Json is null: an empty list must print as [] and
    // not as null.
    Json a = Json::array();
    for (const auto& v : values) a.push_back(toJson(v));
    return a;
}

// Writes one line now (main thread) or hands it to the main thread, so that
// its time is a frame time and the order follows the frame loop.
void emit(const char* kind, Json fields) {
    State& s = state();
    {
        // Held for this check only: the same thread locks again further down, and std::mutex
        // cannot be taken twice by one thread.
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.file) return;
    }
    if (std::this_thread::get_id() != s.mainThread) {
        // Only the pointer `kind` is captured, so callers must pass a string that outlives the
        // queue, as the literals in this file do. The fields are moved in and owned by the queued
        // call.
        engine::MainQueue::instance().post(
            [kind, fields = std::move(fields)]() mutable { emit(kind, std::move(fields)); });
        return;
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    // Checked again because the trace may have been closed while the lock was free.
    if (!s.file) return;
    Json line;
    line["t"] = rounded(engine::Clock::instance().elapsed() - s.start);
    line["kind"] = kind;
    // ordered_json keeps insertion order, so `t` and `kind` lead and the fields follow in the
    // order the caller listed them.
    for (auto& [k, v] : fields.items()) line[k] = std::move(v);
    std::string text;
    try {
        // Indent -1 keeps the object on one line, and line breaks inside strings are escaped.
        // Invalid UTF-8 is replaced; the default handler would throw and the line would be lost.
        text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception& e) {
        engine::log::warn("trace", "line not written: %s", e.what());
        return;
    }
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), s.file);
    // Flushed line by line, so what was traced before a crash has already left the process's
    // buffer.
    std::fflush(s.file);
}

const char* opName(engine::SceneOp op) {
    switch (op) {
        case engine::SceneOp::Run:
            return "run";
        case engine::SceneOp::Push:
            return "push";
        case engine::SceneOp::Pop:
            return "pop";
        case engine::SceneOp::Replace:
            return "replace";
    }
    return "run";
}

}  // namespace

// An earlier trace is closed first, even if the new file then cannot be opened; after such a
// failure no trace is open.
bool Trace::open(const std::string& path) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = std::fopen(path.c_str(), "wb");
    if (!s.file) {
        engine::log::error("trace", "cannot write the trace file %s", path.c_str());
        return false;
    }
    s.start = engine::Clock::instance().elapsed();
    // The calling thread becomes the one that writes; emit compares every caller with it.
    s.mainThread = std::this_thread::get_id();
    return true;
}

void Trace::close() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.file) std::fclose(s.file);
    // emit and isOpen take null as closed. A line still queued now is dropped when it runs, unless
    // another trace is open by then.
    s.file = nullptr;
}

bool Trace::isOpen() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.file != nullptr;
}

void Trace::scene(engine::SceneOp op, const std::string& name, size_t depth) {
    emit("scene", Json{{"op", opName(op)}, {"name", name}, {"depth", depth}});
}

void Trace::sound(const std::string& file, bool music) {
    emit("sound", Json{{"file", file}, {"music", music}});
}

// A float widened to double shows its noise, 0.7f being about 0.69999999; rounding writes 0.7.
void Trace::musicVolume(float volume) { emit("volume", Json{{"music", rounded(volume)}}); }

void Trace::store(const std::string& key, const engine::Value& value, bool stored) {
    Json fields{{"key", key}, {"value", toJson(value)}};
    if (!stored) fields["stored"] = false;  // held in memory only
    emit("store", std::move(fields));
}

void Trace::hostCall(const std::string& hostClass, const std::string& method, const std::string& signature,
                     const std::vector<engine::Value>& args, bool found, const engine::Value& answer) {
    // Arguments and answer are converted on the calling thread, so a line that has to be queued
    // keeps no reference to the caller's values.
    emit("host", Json{{"class", hostClass},
                      {"method", method},
                      {"sig", signature},
                      {"args", toJson(args)},
                      {"found", found},
                      {"answer", toJson(answer)}});
}

void Trace::nativeCall(const std::string& method, const std::vector<engine::Value>& args) {
    emit("native", Json{{"method", method}, {"args", toJson(args)}});
}

// The inner braces matter: a list of pairs that start with a string becomes an object, and emit
// needs one for its named fields.
void Trace::http(const std::string& url) { emit("http", Json{{"url", url}}); }

void Trace::messageBox(const std::string& message, const std::string& title) {
    emit("message", Json{{"title", title}, {"message", message}});
}

void Trace::openURL(const std::string& url) { emit("openurl", Json{{"url", url}}); }

std::string Trace::sceneName(const engine::Node* scene) {
    // No scene gives an empty name, which stays distinct from the "Scene" of an unnamed one.
    if (!scene) return "";
    // The name the scene was given when it was made, so that renaming a class
    // changes no trace.
    return scene->getName().empty() ? std::string("Scene") : scene->getName();
}

// The hooks exist to write the trace: with none open they are not put in,
// so the engine's sounds and stores, many a run, call nothing. (A trace is
// opened before the hooks; see app/Runner.cpp.)
void Trace::installHooks() {
    if (!isOpen()) return;
    if (auto* director = engine::Director::getInstance())
        director->setSceneObserver([](engine::SceneOp op, engine::Scene* scene, size_t depth) {
            Trace::scene(op, sceneName(scene), depth);
        });
    engine::UserDefault::setWriteObserver([](const std::string& key, const engine::Value& value,
                                             bool stored) { Trace::store(key, value, stored); });
    engine::AudioEngine::setObserver(engine::AudioObserver{
        [](const std::string& file, bool music) { Trace::sound(file, music); },
        [](float volume) { Trace::musicVolume(volume); },
    });
    engine::HttpClient::setRequestObserver([](const std::string& url) { Trace::http(url); });
    engine::MessageBox::setObserver(
        [](const std::string& message, const std::string& title) { Trace::messageBox(message, title); });
    // Host calls and native callbacks: the host bridge reports them through
    // hostCall / nativeCall once a host exists (see app/Host.cpp).
}

// Does not ask whether a trace is open, so it can run before or after close().
void Trace::removeHooks() {
    if (auto* director = engine::Director::peek()) director->setSceneObserver(nullptr);
    engine::UserDefault::setWriteObserver(nullptr);
    engine::AudioEngine::setObserver({});
    engine::HttpClient::setRequestObserver(nullptr);
    engine::MessageBox::setObserver(nullptr);
}

}  // namespace app
