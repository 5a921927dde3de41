/*
 * Passes questions and commands about the app and device to the host through the bridge. Each
 * method looks up its contract row by its own qualified name and picks callString, callBool or
 * callVoid by the kind of answer it needs. The object holds no data, so destroying it and letting
 * sharedManager build another loses nothing.
 */
#include "game/shell/VEXOApplicationWrapper.h"

#include "host/bridge/HostBridge.h"
#include "host/bridge/HostContract.h"

namespace {
VEXOApplicationWrapper* gInstance = nullptr;
host::Bridge& bridge() { return host::Bridge::instance(); }
// Each facade operation makes its own row's call of the host contract.
using host::contract::facadeRow;
}  // namespace

VEXOApplicationWrapper* VEXOApplicationWrapper::sharedManager() {
    if (!gInstance) gInstance = new VEXOApplicationWrapper();
    return gInstance;
}

// Deleting null does nothing, so this may run before first use. Clearing the pointer makes the
// next sharedManager call build a new object; pointers obtained earlier must not be used again.
void VEXOApplicationWrapper::destroyInstance() {
    delete gInstance;
    gInstance = nullptr;
}

std::string VEXOApplicationWrapper::getBundleId() {
    return bridge().callString(facadeRow("VEXOApplicationWrapper::getBundleId"));
}

std::string VEXOApplicationWrapper::getDeviceOSVersion() {
    return bridge().callString(facadeRow("VEXOApplicationWrapper::getDeviceOSVersion"));
}

bool VEXOApplicationWrapper::isGameInstalledWithPackageName(const std::string& packageId) {
    return bridge().callBool(facadeRow("VEXOApplicationWrapper::isGameInstalledWithPackageName"),
                             {packageId});
}

void VEXOApplicationWrapper::startInstalledGameWithPackageName(const std::string& packageId) {
    bridge().callVoid(facadeRow("VEXOApplicationWrapper::startInstalledGameWithPackageName"), {packageId});
}

void VEXOApplicationWrapper::startGameFromPlayStoreWithPackageName(const std::string& packageId,
                                                                   const std::string& referrer) {
    // Arguments travel as an ordered list, package id first and referrer second.
    bridge().callVoid(facadeRow("VEXOApplicationWrapper::startGameFromPlayStoreWithPackageName"),
                      {packageId, referrer});
}

bool VEXOApplicationWrapper::isConnectedToInternet() {
    return bridge().callBool(facadeRow("VEXOApplicationWrapper::isConnectedToInternet"));
}
