/*
 * Keeps one manager, made on first use under a lock so that host threads arriving together get the
 * same object, and accepts notification callbacks without acting on them.
 */
#include "game/notifications/LocalNotificationManager.h"

#include <mutex>

namespace {
// The host calls the notification callbacks from its own threads.
std::mutex gMutex;
LocalNotificationManager* gInstance = nullptr;
}  // namespace

LocalNotificationManager* LocalNotificationManager::sharedManager() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gInstance) gInstance = new LocalNotificationManager();
    return gInstance;
}

void LocalNotificationManager::destroyInstance() {
    std::lock_guard<std::mutex> lock(gMutex);
    // Deleting null does nothing, so a repeated call is harmless.
    delete gInstance;
    gInstance = nullptr;
}

void LocalNotificationManager::onNotificationClicked(int) {}
void LocalNotificationManager::onNotificationReceived(const std::string&) {}
