/*
 * Pauses and resumes animation and sound as the application leaves and returns, derives a device
 * class and a scale from the screen size, and offers small file, text, node and profile helpers.
 * One shared instance is built on first use. The device class goes to Universal::DEVICE while the
 * scale and the parsed version stay in the instance, so they are current only after classifyDevice
 * and setDeviceScale have run.
 */
#include "game/shell/GameApplication.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "engine/audio/Audio.h"
#include "engine/base/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Node.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"
#include "game/shell/ResourcePaths.h"
#include "game/shell/Universal.h"

namespace {
GameApplication* gApplication = nullptr;
}

GameApplication* GameApplication::sharedApplication() {
    if (!gApplication) gApplication = new GameApplication();
    return gApplication;
}

// Pointers handed out earlier become invalid; the next sharedApplication call builds a fresh
// object.
void GameApplication::destroyInstance() {
    delete gApplication;
    gApplication = nullptr;
}

const std::vector<std::string>& GameApplication::preloadedSounds() {
    static const std::vector<std::string> kSounds = {
        "background-music.mp3",
        "jump.mp3",
        "jump2.mp3",
        "jump3.mp3",
        "click.mp3",
        "land.mp3",
        "start.mp3",
        "pop.mp3",
    };
    return kSounds;
}

const std::vector<std::string>& GameApplication::preloadedPictures() {
    static const std::vector<std::string> kPictures = {
        "menuKey.png",  "shadow.png", "small.png",  "medium.png",
        "medsmall.png", "large.png",  "ball.png",   "ball-invisible.png",
        "tap.png",      "234.png",    "ring.png",   "ringback.png",
        "23.png",       "121.png",    "122222.png", "322.png",
        "2223.png",     "34.png",     "22.png",     "33.png",
    };
    return kPictures;
}

// ---- engine hooks ----------------------------------------------------------------

void GameApplication::applicationDidEnterBackground() {
    engine::Director::getInstance()->stopAnimation();
    engine::AudioEngine* audio = engine::AudioEngine::getInstance();
    audio->pauseBackgroundMusic();
    audio->pauseAllEffects();
}

void GameApplication::applicationWillEnterForeground() {
    engine::Director::getInstance()->startAnimation();
    engine::AudioEngine* audio = engine::AudioEngine::getInstance();
    audio->resumeBackgroundMusic();
    audio->resumeAllEffects();
}

// ---- device profile ------------------------------------------------------------

int GameApplication::deviceClassForWidth(float w, int current) {
    if (w >= 600 && w <= 800) return 0;
    if (w >= 950 && w <= 1100) return 1;
    if (w >= 825 && w <= 925) return 2;
    // The ranges leave gaps: 810 or 940 matches none and keeps the class passed in, as does a
    // width under 600 or over 1100.
    return current;
}

void GameApplication::classifyDevice() {
    const float w = engine::Director::getInstance()->getVisibleSize().width;
    Universal::DEVICE = deviceClassForWidth(w, Universal::DEVICE);
}

float GameApplication::deviceScaleFor(float h, float w) {
    struct Row {
        float h, w, scale;
    };
    static constexpr Row kRows[] = {
        {2048, 1280, 2.0f}, {1792, 1120, 1.75f}, {1536, 960, 1.5f}, {1280, 800, 1.25f}, {1152, 720, 1.125f},
        {960, 640, 1.0f},   {840, 560, 0.875f},  {720, 480, 0.75f}, {480, 320, 0.5f},
    };
    // Rows run from largest to smallest and the first that fits on both axes wins, so their order
    // matters: 2208 high by 1242 wide misses the first row on width and takes 1.75.
    for (const Row& row : kRows) {
        if (h >= row.h && w >= row.w) return row.scale;
    }
    return 0.4f;
}

void GameApplication::setDeviceScale() {
    const engine::Size size = engine::Director::getInstance()->getWinSize();
    // strtof stops at the first character it cannot use: "1.2.3" gives 1.2, and text without a
    // leading number gives 0.
    appVersion = std::strtof(versionText.c_str(), nullptr);
    deviceScale = deviceScaleFor(size.height, size.width);
}

// ---- helpers ----------------------------------------------------------------------

int64_t GameApplication::getTime() const {
    return static_cast<int64_t>(engine::Clock::instance().wallSeconds());
}

bool GameApplication::isFileExists(const std::string& path) const {
    return engine::FileUtils::getInstance()->isFileExist(path);
}

std::string GameApplication::toLowerString(std::string text) const {
    // The lambda takes unsigned char because tolower is undefined for the negative values a plain
    // char may hold. Bytes are mapped one at a time, so multi-byte letters are not treated as
    // units.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

void GameApplication::find_and_replace(std::string& text, const std::string& from,
                                       const std::string& to) const {
    if (from.empty()) return;  // nothing to find (and no endless loop)
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Going on after the inserted text keeps the loop finite when the replacement contains the
        // search text: "a" to "aa" in "aba" gives "aabaa".
        pos += to.size();
    }
}

std::vector<std::string> GameApplication::componentsSeparatedByString(
    const std::string& text, const std::string& separatorChars) const {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        // Each character of the set splits on its own: "a,,b;c" with ",;" gives "a", "", "b" and
        // "c".
        if (separatorChars.find(c) != std::string::npos) {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    // A trailing separator adds no empty piece, so "a,b," gives two pieces and empty text gives
    // none.
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

std::vector<std::string> GameApplication::componentsSeparatedByWord(const std::string& text,
                                                                    const std::string& word) const {
    std::vector<std::string> pieces;
    if (word.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    size_t start = 0, pos;
    while ((pos = text.find(word, start)) != std::string::npos) {
        pieces.push_back(text.substr(start, pos - start));
        start = pos + word.size();
    }
    // The rest is added even when empty, unlike in the character splitter: "a--" split by "--"
    // gives "a" and "", and empty text gives one empty piece.
    pieces.push_back(text.substr(start));
    return pieces;
}

bool GameApplication::isContainObject(engine::Node* parent, engine::Node* child) const {
    if (!parent || !child) return false;
    // Looks at direct children only and compares addresses, so a grandchild is not found.
    for (const auto& c : parent->getChildren()) {
        if (c.get() == child) return true;
    }
    return false;
}

bool GameApplication::isTestMode() const {
    const std::string profile = engine::UserDefault::getInstance()->getStringForKey(res::kProfileName, "");
    // Only the stored name is lowered, so the constant has to be in lower case to match.
    return toLowerString(profile) == gameconfig::kTestProfileName;
}
