/*
 * Creates the one text lookup object on first use and deletes it on request; both lookups return
 * the key itself and do not consult the string map.
 */
#include "game/shell/LocalizationManager.h"

namespace {
LocalizationManager* gInstance = nullptr;
}

LocalizationManager* LocalizationManager::sharedManager() {
    if (!gInstance) gInstance = new LocalizationManager();
    return gInstance;
}

void LocalizationManager::destroyInstance() {
    delete gInstance;
    gInstance = nullptr;
}

std::string LocalizationManager::getLocalizedString(const std::string& key) const { return key; }
std::string LocalizationManager::getLocalizedStringForNumber(const std::string& key) const { return key; }
