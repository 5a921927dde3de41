/*
 * Creates the one notification manager on first use and deletes it on request; both notification
 * handlers have empty bodies, so neither event changes any state.
 */
#include "game/shell/LocalNotificationManager.h"

namespace {
LocalNotificationManager* gInstance = nullptr;
}

LocalNotificationManager* LocalNotificationManager::sharedManager() {
    if (!gInstance) gInstance = new LocalNotificationManager();
    return gInstance;
}

void LocalNotificationManager::destroyInstance() {
    delete gInstance;
    gInstance = nullptr;
}

void LocalNotificationManager::onNotificationClicked(int) {}
void LocalNotificationManager::onNotificationReceived(const std::string&) {}
