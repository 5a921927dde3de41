#pragma once
// The application object: launch, background and foreground hooks, the start-up
// sequence, the device profile and a few small helpers other screens use.

#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "game/shell/GameConfig.h"

namespace engine {
class Node;
class Scene;
}  // namespace engine

// The first scene run by loadGame: the main menu, HelloWorldScene::createScene().
// Defined beside it (game/gameplay/HelloWorldScene.cpp), so the shell needs
// no gameplay header. A null answer runs no scene and logs it.
engine::RefPtr<engine::Scene> createFirstScene();

class GameApplication {
public:
    static GameApplication* sharedApplication();  // the instance recorded at launch (created on first use)
    static void destroyInstance();                // tests
    bool applicationDidFinishLaunching();         // launch hook: frame interval 1/60, loadGame()
    void applicationDidEnterBackground();         // stop frame loop, pause music and effects
    void applicationWillEnterForeground();        // restart frame loop, resume music and effects
    bool loadGame();
    void setDeviceScale();
    void initializeOthers();
    long getTime() const;
    bool isFileExists(const std::string& path) const;
    std::string toLowerString(std::string text) const;
    void find_and_replace(std::string& text, const std::string& from, const std::string& to) const;
    std::vector<std::string> componentsSeparatedByString(const std::string& text,
                                                         const std::string& separatorChars) const;
    std::vector<std::string> componentsSeparatedByWord(const std::string& text,
                                                       const std::string& word) const;
    bool isContainObject(engine::Node* parent, engine::Node* child) const;
    bool isTestMode() const;

    // ---- loadGame's steps, callable one by one (tests) ----------------------
    // Step 10: Universal::DEVICE from the visible width (unchanged outside the bands).
    void classifyDevice();
    static int deviceClassForWidth(float width, int current);
    static float deviceScaleFor(float height, float width);
    void preloadResources();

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
