#pragma once
// Sound effects and background music.
//
// Two backends: SDL_mixer (MP3, WAV...) on a real or dummy audio device, and
// a null backend that plays nothing. The null one is used when there is no
// audio device (headless runs, CI) or when useNullBackend(true) is called
// before the first getInstance. Both keep the same state (music playing or
// paused, volume) and record every request, so tests and traces can see what
// was asked. Files are resolved through FileUtils; a missing file plays
// nothing, answers -1 and logs a line with the tag "audio". Main thread only.
//
// SDL_mixer has no pitch control: the pitch of an effect is recorded but not
// applied.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace engine {

// One call made to the AudioEngine.
struct AudioRequest {
    enum class Kind {
        PreloadEffect,
        PlayEffect,
        StopEffect,
        StopAllEffects,
        PauseAllEffects,
        ResumeAllEffects,
        PlayMusic,
        StopMusic,
        PauseMusic,
        ResumeMusic,
        MusicVolume,
    };
    Kind kind = Kind::PlayEffect;
    std::string file;  // as the caller named it
    bool music = false;
    bool loop = false;
    float pitch = 1, pan = 0, gain = 1;
    float volume = 1;  // MusicVolume
    int id = -1;       // PlayEffect (the id answered, -1 when nothing played), StopEffect
};

struct AudioObserver {
    // A sound starts (an effect, or music when `music`).
    std::function<void(const std::string& file, bool music)> onPlay;
    std::function<void(float volume)> onMusicVolume;
};

class AudioBackend;

class AudioEngine {
public:
    static AudioEngine* getInstance();
    static void destroyInstance();
    // Takes effect at the next getInstance (after destroyInstance).
    static void useNullBackend(bool useNull);
    static void setObserver(AudioObserver observer);

    void preloadEffect(const std::string& file);
    // Answers an id for stopEffect, or -1 when nothing plays.
    int playEffect(const std::string& file, bool loop = false, float pitch = 1, float pan = 0,
                   float gain = 1);
    void stopEffect(int id);
    void stopAllEffects();
    void pauseAllEffects();
    void resumeAllEffects();

    void playBackgroundMusic(const std::string& file, bool loop = true);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    // 0..1 (clamped); kept across tunes.
    void setBackgroundMusicVolume(float volume);
    float getBackgroundMusicVolume() const { return _musicVolume; }
    // True while music is started and neither paused, stopped nor finished.
    bool isBackgroundMusicPlaying() const;

    // "sdl" or "null".
    const char* backendName() const;
    // The most recent requests (the oldest are dropped past kMaxRequests).
    static constexpr size_t kMaxRequests = 10000;
    const std::deque<AudioRequest>& requests() const { return _requests; }
    void clearRequests() { _requests.clear(); }

    ~AudioEngine();

private:
    AudioEngine();
    void record(AudioRequest request);
    std::string resolve(const std::string& file) const;

    std::unique_ptr<AudioBackend> _backend;
    std::deque<AudioRequest> _requests;
    float _musicVolume = 1;
    bool _musicStarted = false;
    bool _musicPaused = false;
};

}  // namespace engine
