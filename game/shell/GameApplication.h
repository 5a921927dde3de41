#pragma once
// The application object: the per-launch values other screens read, the
// device profile, the background and foreground hooks and a few small
// helpers. The start-up sequence that fills it is GameLaunch
// (game/launch/GameLaunch.h), the one game file that sees every other folder.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "game/shell/GameConfig.h"

namespace engine {
class Node;
}  // namespace engine

class GameApplication {
public:
    static GameApplication* sharedApplication();  // the one instance (created on first use)
    static void destroyInstance();                // tests
    void applicationDidEnterBackground();         // stop frame loop, pause music and effects
    void applicationWillEnterForeground();        // restart frame loop, resume music and effects
    void setDeviceScale();
    int64_t getTime() const;
    bool isFileExists(const std::string& path) const;
    std::string toLowerString(std::string text) const;
    void find_and_replace(std::string& text, const std::string& from, const std::string& to) const;
    std::vector<std::string> componentsSeparatedByString(const std::string& text,
                                                         const std::string& separatorChars) const;
    std::vector<std::string> componentsSeparatedByWord(const std::string& text,
                                                       const std::string& word) const;
    bool isContainObject(engine::Node* parent, engine::Node* child) const;
    bool isTestMode() const;

    // ---- the device profile (start-up steps) ---------------------------------
    // Universal::DEVICE from the visible width (unchanged outside the bands).
    void classifyDevice();
    static int deviceClassForWidth(float width, int current);
    static float deviceScaleFor(float height, float width);

    float deviceScale = 1.0f;
    float appVersion = 0;
    std::string deviceOsVersion, deviceName, deviceUuid;
    bool adsReady = false;
    int videosWatched = 0;
    std::string videoAdSource = "0";
    std::string ownPackageId;
    // The host app's version text, read by setDeviceScale into appVersion. The
    // engine has no application-version facility: the program sets it before launch.
    std::string versionText = gameconfig::kDefaultVersionText;

    // The sounds and pictures loaded at start-up, in order.
    static const std::vector<std::string>& preloadedSounds();
    static const std::vector<std::string>& preloadedPictures();

private:
    GameApplication() = default;
};
