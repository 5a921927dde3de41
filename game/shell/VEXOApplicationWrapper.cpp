#include "game/shell/VEXOApplicationWrapper.h"

#include "host/bridge/HostBridge.h"

namespace {
VEXOApplicationWrapper* gInstance = nullptr;
host::Bridge& bridge() { return host::Bridge::instance(); }
constexpr const char* kClass = host::kApplicationManager;
}  // namespace

VEXOApplicationWrapper* VEXOApplicationWrapper::sharedManager() {
    if (!gInstance) gInstance = new VEXOApplicationWrapper();
    return gInstance;
}

void VEXOApplicationWrapper::destroyInstance() {
    delete gInstance;
    gInstance = nullptr;
}

std::string VEXOApplicationWrapper::getBundleId() {
    return bridge().callString(kClass, "getApplicationPackageName", "()Ljava/lang/String;");
}

std::string VEXOApplicationWrapper::getDeviceOSVersion() {
    return bridge().callString(kClass, "getDeviceOSVersion", "()Ljava/lang/String;");
}

bool VEXOApplicationWrapper::isGameInstalledWithPackageName(const std::string& packageId) {
    return bridge().callBool(kClass, "isGameInstalledWithPackageName", "(Ljava/lang/String;)Z", {packageId});
}

void VEXOApplicationWrapper::startInstalledGameWithPackageName(const std::string& packageId) {
    bridge().callVoid(kClass, "startInstalledGameWithPackageName", "(Ljava/lang/String;)V", {packageId});
}

void VEXOApplicationWrapper::startGameFromPlayStoreWithPackageName(const std::string& packageId,
                                                                   const std::string& referrer) {
    bridge().callVoid(kClass, "startGameFromPlayStoreWithPackageName",
                      "(Ljava/lang/String;Ljava/lang/String;)V", {packageId, referrer});
}

bool VEXOApplicationWrapper::isConnectedToInternet() {
    return bridge().callBool(kClass, "isConnectedToInternet", "()Z");
}
