#include "engine/audio/Audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/Log.h"
#include "engine/storage/FileUtils.h"

namespace engine {

namespace {
constexpr const char* kTag = "audio";

// Only this pointer is cleared by destroyInstance; the backend choice and the observer below
// outlive the engine and apply to the next one.
std::unique_ptr<AudioEngine> g_instance;
bool g_useNull = false;
AudioObserver g_observer;
}  // namespace

// What actually makes (or does not make) sound. Paths are resolved.
class AudioBackend {
public:
    // The engine deletes its backend through this base type, so without a virtual destructor the
    // mixer's shutdown would not run.
    virtual ~AudioBackend() = default;
    virtual const char* name() const = 0;
    virtual void preload(const std::string& path) = 0;
    // Answers an effect id (> 0) or -1.
    virtual int play(const std::string& path, bool loop, float pan, float gain) = 0;
    virtual void stop(int id) = 0;
    virtual void stopAll() = 0;
    virtual void pauseAll() = 0;
    virtual void resumeAll() = 0;
    virtual bool playMusic(const std::string& path, bool loop, float volume) = 0;
    virtual void stopMusic() = 0;
    virtual void pauseMusic() = 0;
    virtual void resumeMusic() = 0;
    virtual void setMusicVolume(float volume) = 0;
    // Whether started music is still going (it may end by itself).
    virtual bool musicGoing() const = 0;
};

namespace {

// Answers as if everything had worked: ids count up from 1, so callers and the observer see
// effects start. Music counts as going until stopMusic, even when not looped, since nothing here
// plays to an end. Pausing needs no state because the engine tracks it.
class NullBackend final : public AudioBackend {
public:
    const char* name() const override { return "null"; }
    void preload(const std::string&) override {}
    int play(const std::string&, bool, float, float) override { return ++_lastId; }
    void stop(int) override {}
    void stopAll() override {}
    void pauseAll() override {}
    void resumeAll() override {}
    bool playMusic(const std::string&, bool, float) override { return _music = true; }
    void stopMusic() override { _music = false; }
    void pauseMusic() override {}
    void resumeMusic() override {}
    void setMusicVolume(float) override {}
    bool musicGoing() const override { return _music; }

private:
    int _lastId = 0;
    bool _music = false;
};

// False when the machine has no sound card at all (no /proc/asound/cards,
// or one that says so).
bool hasSoundCard() {
    std::FILE* f = std::fopen("/proc/asound/cards", "r");
    if (!f) return false;
    char line[256];
    bool any = false;
    // One line that is neither blank nor the "no soundcards" notice is enough; an empty file
    // leaves the answer false.
    while (std::fgets(line, sizeof line, f))
        if (std::strstr(line, "no soundcards") == nullptr && line[0] != '\n') any = true;
    std::fclose(f);
    return any;
}

class MixerBackend final : public AudioBackend {
public:
    // Opens the audio device; answers null (and why) when there is none.
    static std::unique_ptr<MixerBackend> open(std::string& why) {
        // Without a sound card only a sound server (PipeWire, PulseAudio,
        // perhaps over the network) can play; the drivers that go to the
        // hardware (ALSA, JACK, sndio, OSS) would each write lines of their
        // own to the terminal before failing. SDL_AUDIODRIVER still decides.
        const bool serversOnly = !hasSoundCard() && !std::getenv("SDL_AUDIODRIVER");
        if (serversOnly) {
            std::string drivers;
            // Builds a comma-separated list of the server drivers this SDL has, such as
            // "pipewire,pulseaudio", which SDL tries in turn.
            for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
                const std::string name = SDL_GetAudioDriver(i);
                if (name == "pipewire" || name == "pulseaudio")
                    drivers += (drivers.empty() ? "" : ",") + name;
            }
            if (drivers.empty()) {
                why = "no sound card and no sound server driver";
                return nullptr;
            }
            SDL_SetHint(SDL_HINT_AUDIODRIVER, drivers.c_str());
        }
        const bool up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        // Undone whether or not the start worked, and before the early return, so the restriction
        // doesn't linger for a later audio start in the same process.
        if (serversOnly) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (!up) {
            // (SDL's own error names whichever server it tried last.)
            why = serversOnly ? "no sound card, and no sound server answered" : SDL_GetError();
            return nullptr;
        }
        Mix_Init(MIX_INIT_MP3);
        // 44100 Hz stereo with a buffer of 1024 frames, about 23 ms of sound. A smaller buffer
        // reacts faster but is more likely to run dry.
        if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
            // The error text is copied first, as the clean-up calls could replace it. The steps
            // are then undone in reverse order.
            why = Mix_GetError();
            Mix_Quit();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return nullptr;
        }
        log::info(kTag, "SDL_mixer open on the %s audio driver", SDL_GetCurrentAudioDriver());
        // Plain new, because the constructor is private and make_unique couldn't reach it.
        std::unique_ptr<MixerBackend> b(new MixerBackend());
        b->allocate(kChannels);
        return b;
    }

    // Order matters: playback halts before its data is freed, and the data is freed while the
    // mixer is still open. Only a backend whose open() succeeded gets here, so the closing calls
    // match the opening ones.
    ~MixerBackend() override {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        if (_music) Mix_FreeMusic(_music);
        for (auto& [path, chunk] : _chunks) Mix_FreeChunk(chunk);
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    const char* name() const override { return "sdl"; }

    void preload(const std::string& path) override { chunk(path); }

    int play(const std::string& path, bool loop, float pan, float gain) override {
        Mix_Chunk* c = chunk(path);
        if (!c) return -1;
        // Channel -1 asks for any free one. The last argument counts extra rounds, so 0 plays once
        // and -1 loops without end.
        int channel = Mix_PlayChannel(-1, c, loop ? -1 : 0);
        // When the channels are all busy their number doubles, from 32 to 64 to 128, and the play
        // is tried once more. At 128 the effect is dropped and the caller gets -1.
        if (channel < 0 && _channelIds.size() < kMaxChannels) {
            allocate(std::min(kMaxChannels, _channelIds.size() * 2));
            channel = Mix_PlayChannel(-1, c, loop ? -1 : 0);
        }
        if (channel < 0) {
            log::debug(kTag, "no free channel for %s", path.c_str());
            return -1;
        }
        // Set on each play, because a channel keeps the volume of the effect that used it before.
        // A gain of 0.5 gives 64 of 128.
        Mix_Volume(channel, static_cast<int>(std::clamp(gain, 0.0f, 1.0f) * MIX_MAX_VOLUME));
        pan = std::clamp(pan, -1.0f, 1.0f);
        // Panning only turns down the far side: pan 0.5 gives left 127 and right 255, pan -1 gives
        // left 255 and right 0, and the centre leaves both at 255.
        Mix_SetPanning(channel, static_cast<Uint8>(255 * std::min(1.0f, 1.0f - pan)),
                       static_cast<Uint8>(255 * std::min(1.0f, 1.0f + pan)));
        // Ids are separate from channel numbers because channels are reused. If effect 7 ends and
        // effect 8 takes over its channel, a late stop(7) finds no match and leaves 8 playing.
        int id = ++_lastId;
        _channelIds[static_cast<size_t>(channel)] = id;
        return id;
    }

    void stop(int id) override {
        for (size_t ch = 0; ch < _channelIds.size(); ++ch)
            if (_channelIds[ch] == id) {
                Mix_HaltChannel(static_cast<int>(ch));
                _channelIds[ch] = 0;
            }
    }
    void stopAll() override {
        Mix_HaltChannel(-1);
        std::fill(_channelIds.begin(), _channelIds.end(), 0);
    }
    // Covers the effect channels only; music has its own pause call in SDL_mixer.
    void pauseAll() override { Mix_Pause(-1); }
    void resumeAll() override { Mix_Resume(-1); }

    bool playMusic(const std::string& path, bool loop, float volume) override {
        // Releases the previous tune first, since _music holds just one; a tune that then fails to
        // load leaves silence.
        stopMusic();
        _music = Mix_LoadMUS(path.c_str());
        if (!_music) {
            log::warn(kTag, "cannot load music %s: %s", path.c_str(), Mix_GetError());
            return false;
        }
        // Comes before the start so that the first samples already have the right level.
        setMusicVolume(volume);
        // Here the number counts plays, not extra rounds as for effects, so 1 means once.
        if (Mix_PlayMusic(_music, loop ? -1 : 1) != 0) {
            log::warn(kTag, "cannot play music %s: %s", path.c_str(), Mix_GetError());
            // The loaded tune stays in _music; the next stopMusic or the destructor frees it.
            return false;
        }
        return true;
    }
    void stopMusic() override {
        Mix_HaltMusic();
        if (_music) Mix_FreeMusic(_music);
        _music = nullptr;
    }
    void pauseMusic() override { Mix_PauseMusic(); }
    void resumeMusic() override { Mix_ResumeMusic(); }
    void setMusicVolume(float volume) override {
        Mix_VolumeMusic(static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
    }
    // SDL_mixer also reports paused music as playing, so the engine has to check its own paused
    // flag as well.
    bool musicGoing() const override { return _music && Mix_PlayingMusic(); }

private:
    static constexpr size_t kChannels = 32;
    static constexpr size_t kMaxChannels = 128;

    MixerBackend() = default;

    // Keeps the mixer's channel count and _channelIds the same size; play() uses the channel
    // number as an index without a further check. New entries start at 0, and existing ids are
    // kept when growing.
    void allocate(size_t channels) {
        Mix_AllocateChannels(static_cast<int>(channels));
        _channelIds.resize(channels, 0);
    }

    // Loads a file on first use and then answers the cached chunk. Chunks stay until the
    // destructor, so one is not freed while a channel still plays it. A failed load is not cached,
    // so the next request tries the file again.
    Mix_Chunk* chunk(const std::string& path) {
        auto it = _chunks.find(path);
        if (it != _chunks.end()) return it->second;
        Mix_Chunk* c = Mix_LoadWAV(path.c_str());
        if (!c) {
            log::warn(kTag, "cannot load effect %s: %s", path.c_str(), Mix_GetError());
            return nullptr;
        }
        _chunks.emplace(path, c);
        return c;
    }

    std::unordered_map<std::string, Mix_Chunk*> _chunks;
    std::vector<int> _channelIds;  // effect id playing on each channel (0: none)
    Mix_Music* _music = nullptr;
    int _lastId = 0;
};

}  // namespace

namespace {
AudioRequest request(AudioRequest::Kind kind, const std::string& file = {}) {
    AudioRequest r;
    r.kind = kind;
    r.file = file;
    return r;
}
}  // namespace

AudioEngine* AudioEngine::getInstance() {
    if (!g_instance) g_instance.reset(new AudioEngine());
    return g_instance.get();
}

void AudioEngine::destroyInstance() { g_instance.reset(); }

void AudioEngine::useNullBackend(bool useNull) { g_useNull = useNull; }

void AudioEngine::setObserver(AudioObserver observer) { g_observer = std::move(observer); }

AudioEngine::AudioEngine() {
    if (!g_useNull) {
        std::string why;
        _backend = MixerBackend::open(why);
        if (!_backend) log::info(kTag, "no audio device (%s); sounds are recorded, not played", why.c_str());
    }
    // Also the fallback when the mixer could not open. After this _backend is not null, which is
    // why the other methods use it unchecked.
    if (!_backend) _backend = std::make_unique<NullBackend>();
}

// Defined here because the header only forward-declares AudioBackend, and unique_ptr needs the
// full type to delete it.
AudioEngine::~AudioEngine() = default;

const char* AudioEngine::backendName() const { return _backend->name(); }

void AudioEngine::record(AudioRequest request) {
    // Drops the oldest entry before adding, so the queue does not grow past kMaxRequests.
    if (_requests.size() >= kMaxRequests) _requests.pop_front();
    _requests.push_back(std::move(request));
}

// An empty answer means the file was not found; it is logged here, and callers only have to skip
// the backend.
std::string AudioEngine::resolve(const std::string& file) const {
    std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    if (path.empty()) log::warn(kTag, "no sound file %s", file.c_str());
    return path;
}

void AudioEngine::preloadEffect(const std::string& file) {
    record(request(AudioRequest::Kind::PreloadEffect, file));
    if (std::string path = resolve(file); !path.empty()) _backend->preload(path);
}

int AudioEngine::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) {
    AudioRequest r = request(AudioRequest::Kind::PlayEffect, file);
    r.loop = loop;
    r.pitch = pitch;
    r.pan = pan;
    r.gain = gain;
    std::string path = resolve(file);
    r.id = path.empty() ? -1 : _backend->play(path, loop, pan, gain);
    // Recorded once the id is known but before the observer runs, so an observer that reads
    // requests() finds this effect there. A missing file is recorded too, with id -1.
    record(r);
    if (r.id > 0 && g_observer.onPlay) g_observer.onPlay(file, false);
    return r.id;
}

void AudioEngine::stopEffect(int id) {
    AudioRequest r = request(AudioRequest::Kind::StopEffect);
    r.id = id;
    record(r);
    // Keeps out the -1 of a failed play, and 0, which marks a free channel in the mixer's table
    // and would match all such entries.
    if (id > 0) _backend->stop(id);
}

void AudioEngine::stopAllEffects() {
    record(request(AudioRequest::Kind::StopAllEffects));
    _backend->stopAll();
}

void AudioEngine::pauseAllEffects() {
    record(request(AudioRequest::Kind::PauseAllEffects));
    _backend->pauseAll();
}

void AudioEngine::resumeAllEffects() {
    record(request(AudioRequest::Kind::ResumeAllEffects));
    _backend->resumeAll();
}

void AudioEngine::playBackgroundMusic(const std::string& file, bool loop) {
    AudioRequest r = request(AudioRequest::Kind::PlayMusic, file);
    r.music = true;
    r.loop = loop;
    r.volume = _musicVolume;
    // Recorded before the file is looked up, so the entry shows what was asked and not whether it
    // played.
    record(r);
    std::string path = resolve(file);
    _musicStarted = !path.empty() && _backend->playMusic(path, loop, _musicVolume);
    // A new tune starts unpaused even if the previous one was paused.
    _musicPaused = false;
    if (_musicStarted && g_observer.onPlay) g_observer.onPlay(file, true);
}

void AudioEngine::stopBackgroundMusic() {
    AudioRequest r = request(AudioRequest::Kind::StopMusic);
    r.music = true;
    record(r);
    _backend->stopMusic();
    _musicStarted = _musicPaused = false;
}

void AudioEngine::pauseBackgroundMusic() {
    AudioRequest r = request(AudioRequest::Kind::PauseMusic);
    r.music = true;
    record(r);
    // The request is recorded in any case, but without started music the paused flag stays as it
    // is, so a stray pause can't mark a later tune as paused.
    if (!_musicStarted) return;
    _backend->pauseMusic();
    _musicPaused = true;
}

void AudioEngine::resumeBackgroundMusic() {
    AudioRequest r = request(AudioRequest::Kind::ResumeMusic);
    r.music = true;
    record(r);
    if (!_musicStarted) return;
    _backend->resumeMusic();
    _musicPaused = false;
}

void AudioEngine::setBackgroundMusicVolume(float volume) {
    // The comparison comes first because it is false for NaN, which std::clamp would let through.
    // 1.7 becomes 1 and -0.2 becomes 0.
    _musicVolume = volume >= 0 ? std::min(volume, 1.0f) : 0.0f;  // NaN -> 0
    AudioRequest r = request(AudioRequest::Kind::MusicVolume);
    r.music = true;
    r.volume = _musicVolume;
    record(r);
    _backend->setMusicVolume(_musicVolume);
    // Gets the clamped value, and is called even when the volume has not changed.
    if (g_observer.onMusicVolume) g_observer.onMusicVolume(_musicVolume);
}

bool AudioEngine::isBackgroundMusicPlaying() const {
    // _musicStarted stays true when a tune ends by itself, so the backend is asked as well.
    return _musicStarted && !_musicPaused && _backend->musicGoing();
}

}  // namespace engine
