#pragma once
// The trace: one JSON object a line, written as things happen, each with the
// virtual time `t` (seconds since start, 4 decimals) and its `kind`:
//
//   {"t":0.0,"kind":"scene","op":"run","name":"MenuLayer","depth":1}
//   {"t":1.2,"kind":"sound","file":"click.mp3","music":false}
//   {"t":1.2,"kind":"volume","music":0.5}
//   {"t":1.2,"kind":"store","key":"coins","value":12}
//   (with "stored":false when the settings file refused the write)
//   {"t":2.0,"kind":"host","class":"C","method":"m","sig":"()Z","args":[],"found":false,"answer":false}
//   {"t":2.0,"kind":"native","method":"onVideoEnded","args":[1]}
//   {"t":3.5,"kind":"http","url":"https://..."}
//
// Keys come in that order; nothing real-time or address-like is written, so
// the same seed, clock, scenario and data folder give the same bytes.
// Every call is a no-op while no trace is open. Main thread, except where a
// hook says otherwise (those lines are handed to the main thread first).

#include <string>
#include <vector>

#include "engine/base/Value.h"

namespace engine {
class Node;
enum class SceneOp;
}  // namespace engine

namespace app {

class Trace {
public:
    // Opens (truncates) the file; false and a log line when it cannot.
    static bool open(const std::string& path);
    static void close();
    static bool isOpen();

    static void scene(engine::SceneOp op, const std::string& name, size_t depth);
    static void sound(const std::string& file, bool music);
    static void musicVolume(float volume);
    static void store(const std::string& key, const engine::Value& value, bool stored = true);
    // A call from the game to the host, with the host's answer.
    static void hostCall(const std::string& hostClass, const std::string& method,
                         const std::string& signature, const std::vector<engine::Value>& args, bool found,
                         const engine::Value& answer);
    // A callback from the host into the game.
    static void nativeCall(const std::string& method, const std::vector<engine::Value>& args);
    static void http(const std::string& url);
    // The engine's modal message box, and an address handed to open-URL.
    static void messageBox(const std::string& message, const std::string& title);
    static void openURL(const std::string& url);

    // Wires the engine's observers (scene stack, stored settings, audio,
    // HTTP, message boxes) to the trace. Safe to call when no trace is open.
    static void installHooks();
    static void removeHooks();

    // The name a scene is traced by: the name it was given when it was made
    // (the class name of its main layer, by convention), "Scene" without one.
    static std::string sceneName(const engine::Node* scene);
};

}  // namespace app
