/*
 * Keeps a list of named reset functions and runs it after a fixed series of resets for the shell
 * and ad classes. Other classes add an entry through registerGameReset, usually while static
 * variables are initialised, and resetGameState calls the entries in the order they were added
 * before it wires the native callbacks again.
 */
#include "game/shell/GameReset.h"

#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "game/ads/AdMobController.h"
#include "game/ads/Config.h"
#include "game/ads/FBANManager.h"
#include "game/ads/VEXOFirebaseManager.h"
#include "game/ads/VideoAdsManager.h"
#include "game/shell/GameApplication.h"
#include "game/shell/LocalNotificationManager.h"
#include "game/shell/LocalizationManager.h"
#include "game/shell/NativeCallbacks.h"
#include "game/shell/Universal.h"
#include "game/shell/VEXOApplicationWrapper.h"
#include "game/shell/VEXOFirebase.h"
#include "game/telemetry/VEXONetworking.h"

namespace {

// The list is a local static, built on first use, so a static initialiser in another source file
// can register whatever order the files are initialised in.
std::vector<std::pair<const char*, void (*)()>>& registry() {
    static std::vector<std::pair<const char*, void (*)()>> resets;
    return resets;
}

}  // namespace

bool registerGameReset(const char* name, void (*reset)()) {
    for (const auto& entry : registry()) {
        // Names are compared as text because equal literals in two files may have different
        // addresses.
        if (std::strcmp(entry.first, name) == 0) return true;
    }
    registry().emplace_back(name, reset);
    return true;
}

void resetGameState() {
    // Shell, ads and catalogue.
    Universal::resetStatics();
    VEXOFirebase::resetStatics();
    GameApplication::destroyInstance();
    LocalizationManager::destroyInstance();
    LocalNotificationManager::destroyInstance();
    VEXOApplicationWrapper::destroyInstance();
    VEXOFirebaseManager::destroyInstance();
    FBANManager::destroyInstance();
    VideoAdsManager::destroyInstance();
    AdMobController::destroyInstance();
    VEXONetworking::destroyInstance();
    Config::destroyInstance();

    // Every other game class that registered a reset.
    for (const auto& entry : registry()) {
        // A null function may be registered: it holds its name and is skipped here.
        if (entry.second) entry.second();
    }

    // The bridge's table is dropped by host::Bridge::reset; the game's
    // handlers go back in, with this thread as the main one.
    nativecallbacks::setMainThread(std::this_thread::get_id());
    nativecallbacks::installNativeHandlers();
}
