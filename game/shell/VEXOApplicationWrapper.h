#pragma once
// Facade over host class ApplicationManager: app and device information,
// installed apps, the store, connectivity. No state.

#include <string>

class VEXOApplicationWrapper {
public:
    static VEXOApplicationWrapper* sharedManager();
    static void destroyInstance();  // tests

    std::string getBundleId();
    std::string getDeviceOSVersion();
    bool isGameInstalledWithPackageName(const std::string& packageId);
    void startInstalledGameWithPackageName(const std::string& packageId);
    void startGameFromPlayStoreWithPackageName(const std::string& packageId, const std::string& referrer);
    bool isConnectedToInternet();

private:
    VEXOApplicationWrapper() = default;
};
