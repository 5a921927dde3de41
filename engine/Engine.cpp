#include "engine/Engine.h"

#include <functional>
#include <memory>

#include "engine/audio/Audio.h"
#include "engine/base/MainQueue.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/network/HttpClient.h"
#include "engine/render/GLProgram.h"
#include "engine/render/Texture.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"
#include "engine/ui/Label.h"

namespace engine {

namespace {
std::unique_ptr<Display> gDisplay;
bool gRunning = false;
bool gInBackground = false;
bool gMusicWasPlaying = false;  // by the default pause, for its resume
}  // namespace

bool Engine::start(const EngineOptions& o, std::string* why) {
    stop();

    // Time and chance.
    Clock::reset();
    Clock& clock = Clock::instance();
    clock.setMode(o.clockMode);
    if (o.clockEpoch) clock.setEpoch(*o.clockEpoch);
    Random::reset();
    if (o.seed)
        Random::instance().seed(*o.seed);
    else
        Random::instance().seedFromDevice();
    MainQueue::instance().clear();

    // Files.
    FileUtils* files = FileUtils::getInstance();
    if (!o.resourceRoot.empty()) files->setResourceRoot(o.resourceRoot);
    if (!o.writablePath.empty()) files->setWritablePath(o.writablePath);
    // Downloads and whole-file writes cut short by a kill leave temporary
    // files behind; nothing of this process writes yet.
    FileUtils::removeOrphanPartFiles(files->getWritablePath());

    // Display, renderer and director.
    std::string error;
    gDisplay = Display::create(o.display, &error);
    if (!gDisplay) {
        if (why) *why = error;
        FileUtils::destroyInstance();
        return false;
    }
    Director* director = Director::getInstance();
    const int pw = gDisplay->pixelWidth() > 0 ? gDisplay->pixelWidth() : o.display.width;
    const int ph = gDisplay->pixelHeight() > 0 ? gDisplay->pixelHeight() : o.display.height;
    director->setFrameSize(static_cast<float>(pw), static_cast<float>(ph));
    if (o.designSize.width > 0 && o.designSize.height > 0)
        director->setDesignResolutionSize(o.designSize.width, o.designSize.height);
    else
        director->setDesignResolutionSize(static_cast<float>(pw), static_cast<float>(ph));
    director->setAnimationInterval(o.frameInterval);
    // A display still opening gets to the director in finishDisplay().
    if (!gDisplay->isOpening()) director->setRenderer(gDisplay->renderer());

    // Caches. Headless, pictures are read to their size and decoded only
    // when something asks for their pixels: never in `none` mode, at the
    // first draw offscreen (so screenshots see them). The window decodes at
    // load, so that a picture first shown mid-run costs nothing then.
    // Offscreen, the pictures the scenes ask for decode on a background
    // thread until their first draw. A display that draws takes the dense
    // pictures where its pixels are finer than the design units.
    TextureCache* textures = TextureCache::getInstance();
    textures->setDecodeOnFirstUse(o.display.mode != RenderMode::Window);
    textures->setDecodeAhead(o.display.mode == RenderMode::Offscreen);
    textures->setDenseSetAllowed(o.display.mode != RenderMode::None);

    // Audio.
    AudioEngine::useNullBackend(o.recordOnlyAudio);
    AudioEngine::getInstance();

    // Network: the client and its thread start with the first request.

    // Stored settings: opened on first use.
    UserDefault::setStoragePath(o.settingsFile);

    gRunning = true;
    return true;
}

bool Engine::finishDisplay(std::string* why) {
    if (!gDisplay || !gDisplay->isOpening()) return true;
    std::string error;
    if (!gDisplay->finishOpening(&error)) {
        if (why) *why = error;
        return false;
    }
    Director::getInstance()->setRenderer(gDisplay->renderer());
    return true;
}

void Engine::stop() {
    // A display still opening owns its context (and compiles the default
    // program) on its own thread until it is joined.
    if (gDisplay) gDisplay->finishOpening();
    // Scenes first: they hold textures, sounds and timers.
    if (Director* director = Director::peek()) director->setRenderer(nullptr);
    Director::destroyInstance();
    MainQueue::instance().clear();

    UserDefault::destroyInstance();
    UserDefault::setStoragePath("");
    HttpClient::destroyInstance();
    AudioEngine::destroyInstance();
    Label::destroyFontCache();
    TextureCache::destroyInstance();
    GLProgram::destroyDefaults();  // GL objects: before the display goes
    gDisplay.reset();
    FileUtils::destroyInstance();
    gRunning = false;
    gInBackground = false;
    gMusicWasPlaying = false;
}

bool Engine::enterBackground(const std::function<void()>& pause) {
    Director* director = Director::peek();
    if (!gRunning || gInBackground || !director) return false;
    gInBackground = true;
    // The process may be killed in the background: committed values to the disk now.
    UserDefault::getInstance()->sync();
    director->getEventDispatcher()->cancelAllTouches();
    if (pause) {
        pause();
        return true;
    }
    director->stopAnimation();
    AudioEngine* audio = AudioEngine::getInstance();
    gMusicWasPlaying = audio->isBackgroundMusicPlaying();
    if (gMusicWasPlaying) audio->pauseBackgroundMusic();
    audio->pauseAllEffects();
    return true;
}

bool Engine::enterForeground(const std::function<void()>& resume) {
    Director* director = Director::peek();
    if (!gRunning || !gInBackground || !director) return false;
    gInBackground = false;
    if (resume) {
        resume();
        return true;
    }
    director->startAnimation();
    AudioEngine* audio = AudioEngine::getInstance();
    if (gMusicWasPlaying) audio->resumeBackgroundMusic();
    audio->resumeAllEffects();
    gMusicWasPlaying = false;
    return true;
}

bool Engine::isInBackground() { return gInBackground; }

bool Engine::isRunning() { return gRunning; }

Display* Engine::display() { return gDisplay.get(); }

}  // namespace engine
