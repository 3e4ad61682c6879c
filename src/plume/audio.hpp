#pragma once
// Sound playback: WAV one-shots that overlap freely, one ambient track, and an end-of-track notice
// delivered on the main thread by poll(). Volumes are in decibels (0 dB = full, no gain above).
// Sounds are addressed by file path and decoded once per path; the SDL backend keeps at most
// sound_cache_bound() of them (missing ones included) and drops the least recently used.
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "plume/lru_cache.hpp"

struct Mix_Chunk;
struct SDL_Thread;

namespace plume {

// 10^(dB/20): 0 dB -> 1, -6 dB -> ~0.5.
double db_to_linear(double db);

class Audio {
public:
    virtual ~Audio() = default;

    virtual std::string backend_name() const = 0;  // "sdl" or "null" ("pending" while a device opens)
    // Decodes and caches the file; false when it is missing or not a sound.
    virtual bool load(const std::string& path) = 0;
    // Starts a one-shot (loading it on first use). False when the sound cannot be had.
    virtual bool play(const std::string& path, double volume_db = 0.0) = 0;
    // Replaces the ambient track and starts it from the beginning. With loop false the track plays
    // once and its end is announced through the ambient-finished callback.
    virtual bool play_ambient(const std::string& path, double volume_db, bool loop = true) = 0;
    virtual void set_ambient_volume_db(double volume_db) = 0;
    // Silences the ambient track; stopping is not an end, so no notice follows.
    virtual void stop_ambient() = 0;
    virtual bool ambient_playing() const = 0;

    void set_ambient_finished_callback(std::function<void()> callback) { ambient_finished_ = std::move(callback); }
    // Call once a frame on the main thread: delivers the notices gathered since the last call.
    virtual void poll() = 0;

protected:
    void notify_ambient_finished() {
        // A copy: the listener may restart the loop and set a new listener while it runs.
        const std::function<void()> listener = ambient_finished_;
        if (listener) listener();
    }

private:
    std::function<void()> ambient_finished_;
};

// Plays nothing and keeps a log of every request, for tests and for machines without a sound device.
class NullAudio final : public Audio {
public:
    enum class CallKind { Play, PlayAmbient, AmbientVolume, StopAmbient };
    struct Call {
        CallKind kind;
        std::string path;  // empty for volume changes and stops
        std::string name;  // the file's stem: "audio/click.wav" -> "click"
        double volume_db = 0.0;
        bool loop = false;
    };

    // With require_files false every path counts as a loadable sound (tests without WAV files).
    explicit NullAudio(bool require_files = true) : require_files_(require_files) {}

    std::string backend_name() const override { return "null"; }
    bool load(const std::string& path) override;
    bool play(const std::string& path, double volume_db = 0.0) override;
    bool play_ambient(const std::string& path, double volume_db, bool loop = true) override;
    void set_ambient_volume_db(double volume_db) override;
    void stop_ambient() override;
    bool ambient_playing() const override { return ambient_playing_; }
    void poll() override;

    // Pretends the ambient track reached its end (a non-looping one stops); poll() announces it.
    void finish_ambient();

    const std::vector<Call>& calls() const { return calls_; }
    // Only the one-shots, in order.
    std::vector<Call> plays() const;
    double ambient_volume_db() const { return ambient_db_; }
    void clear_calls() { calls_.clear(); }

private:
    bool require_files_;
    std::vector<Call> calls_;
    bool ambient_playing_ = false;
    bool ambient_loop_ = false;
    double ambient_db_ = 0.0;
    bool ambient_finished_pending_ = false;
};

// SDL_mixer playback. Only one may be open at a time (the mixer is process-wide).
class SdlAudio final : public Audio {
public:
    // nullptr (with the reason in *error) when no device opens.
    static std::unique_ptr<SdlAudio> open(std::string* error = nullptr);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    std::string backend_name() const override { return "sdl"; }
    bool load(const std::string& path) override;
    bool play(const std::string& path, double volume_db = 0.0) override;
    bool play_ambient(const std::string& path, double volume_db, bool loop = true) override;
    void set_ambient_volume_db(double volume_db) override;
    void stop_ambient() override;
    bool ambient_playing() const override;
    void poll() override;

    // One-shots sounding right now (the ambient track not counted).
    int active_one_shots() const;
    int channel_count() const { return channels_; }

    // The game has a few dozen sounds: all of them fit, with room for a resource pack's own.
    static constexpr size_t DEFAULT_SOUND_BOUND = 128;
    // A sound still playing is never freed, so the count may stand above the bound meanwhile.
    void set_sound_cache_bound(size_t bound) { cache_.set_capacity(bound); }
    size_t sound_cache_bound() const { return cache_.capacity(); }
    size_t sound_cache_size() const { return cache_.size(); }

private:
    SdlAudio() = default;
    Mix_Chunk* chunk(const std::string& path);
    int free_channel();
    bool chunk_playing(const Mix_Chunk* c) const;

    // Path -> decoded sound, or nullptr when it is missing or not a sound.
    StringLruCache<Mix_Chunk*> cache_{DEFAULT_SOUND_BOUND};
    int channels_ = 0;
};

// The SDL backend lives in a library of its own beside the engine's, libplume_sdl_audio.so, opened
// at the first make_audio(): SDL_mixer and its codecs then load on the audio thread, off the way
// to the first frame.
constexpr uint32_t SDL_AUDIO_MODULE_VERSION = 1;
constexpr const char* SDL_AUDIO_MODULE_ENTRY = "plume_sdl_audio_module";
constexpr const char* SDL_AUDIO_MODULE_FILE = "libplume_sdl_audio.so";
struct SdlAudioModule {
    uint32_t interface_version;
    Audio* (*open)(std::string* error);  // SdlAudio::open, owned by the caller
};

// The SDL backend, or — when no device opens — a silent NullAudio after one "Plume" line on stderr.
std::unique_ptr<Audio> make_audio();

// The sound service while its device opens on a thread of its own, so a window's first frames never
// wait for the device probe (longest on a machine without one) nor for decoding sounds. Until the
// thread hands over, sounds asked to load are decoded there, one-shots are dropped and the ambient
// track's last request is kept, to start when the device arrives. The first poll() asks for the
// hand-over; the thread makes it once the sounds asked for by then are decoded. Main thread only.
class DeferredAudio final : public Audio {
public:
    using Opener = std::function<std::unique_ptr<Audio>()>;
    explicit DeferredAudio(Opener open = make_audio);
    // Waits for the thread.
    ~DeferredAudio() override;
    DeferredAudio(const DeferredAudio&) = delete;
    DeferredAudio& operator=(const DeferredAudio&) = delete;

    // The opened backend's name; "pending" until the hand-over.
    std::string backend_name() const override;
    // Before the hand-over: true when the file exists (the thread decodes it).
    bool load(const std::string& path) override;
    // Before the hand-over: false, nothing plays.
    bool play(const std::string& path, double volume_db = 0.0) override;
    bool play_ambient(const std::string& path, double volume_db, bool loop = true) override;
    void set_ambient_volume_db(double volume_db) override;
    void stop_ambient() override;
    bool ambient_playing() const override;
    void poll() override;

    // Blocks until the device is open (or known missing), the sounds asked for are decoded and the
    // backend is handed over.
    Audio& wait_open();

private:
    void open_on_thread();
    void join();
    void ask_handover();
    // The backend when the thread has handed it over (starting the ambient track asked for), else nullptr.
    Audio* take_arrived();

    struct AmbientRequest {
        std::string path;
        double volume_db = 0.0;
        bool loop = true;
        bool playing = false;
    };

    Opener open_;
    // Shared with the thread.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::string> loads_;
    bool handover_asked_ = false;
    bool stopping_ = false;
    std::unique_ptr<Audio> arrived_;
    // Main thread only.
    bool poll_asked_ = false;
    std::unique_ptr<Audio> backend_;
    AmbientRequest ambient_;
    // An SDL thread: SDL frees what it keeps per thread (its error text) only for its own threads.
    SDL_Thread* thread_ = nullptr;
};

// The running program's sound service (set by App once its device is open), so code loaded at run
// time plays through it; nullptr outside a windowed program.
std::shared_ptr<Audio> app_audio();
void set_app_audio(std::shared_ptr<Audio> audio);

}  // namespace plume
