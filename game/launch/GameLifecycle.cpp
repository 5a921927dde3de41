#include "game/launch/GameLifecycle.h"

#include <thread>

#include "engine/base/Log.h"
#include "engine/base/MainQueue.h"
#include "game/launch/GameLaunch.h"
#include "game/launch/GameReset.h"
#include "game/launch/NativeCallbacks.h"

namespace {
bool gRunning = false;
}  // namespace

bool GameLifecycle::start(Launch launch) {
    if (gRunning) stop();
    gRunning = true;
    nativecallbacks::setMainThread(std::this_thread::get_id());
    if (!nativecallbacks::installNativeHandlers())
        engine::log::error("game", "the native-callback handlers and the host contract disagree");
    if (launch == Launch::Later) return true;
    return GameLaunch::applicationDidFinishLaunching();
}

void GameLifecycle::stop() {
    // Out of the table first, so that no callback lands in a game being taken apart.
    nativecallbacks::removeNativeHandlers();
    nativecallbacks::setMainThread(std::thread::id());
    // The list cancels the downloads and gives their unpacking threads a
    // bounded wait (ResourceDownloader::destroyAll).
    resetGameState();
    engine::MainQueue::instance().clear();
    gRunning = false;
}

bool GameLifecycle::isRunning() { return gRunning; }
