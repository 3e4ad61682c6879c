// The backend-independent part of audio: dB conversion, the null backend and the factory.
#include <SDL.h>
#include <dlfcn.h>

#include <cmath>
#include <filesystem>
#include <mutex>

#include "plume/audio.hpp"
#include "plume/files.hpp"
#include "plume/log.hpp"
#include "plume/versioned_library.hpp"

namespace plume {

namespace {
// The static is built on the first call, so the slot is ready even when other static initialisers
// use it. Returning a reference lets the setter and the getter share one pointer.
std::shared_ptr<Audio>& app_audio_slot() {
    static std::shared_ptr<Audio> slot;
    return slot;
}
}  // namespace

std::shared_ptr<Audio> app_audio() { return app_audio_slot(); }
void set_app_audio(std::shared_ptr<Audio> audio) { app_audio_slot() = std::move(audio); }

// Dividing by 20 gives an amplitude ratio: -20 dB -> 10^-1 = 0.1. Values above 0 dB come out above
// 1; a caller that allows no gain must cap them.
double db_to_linear(double db) { return std::pow(10.0, db / 20.0); }

bool NullAudio::load(const std::string& path) { return !require_files_ || file_exists(path); }

// A sound that load() refuses leaves no entry in the log.
bool NullAudio::play(const std::string& path, double volume_db) {
    if (!load(path)) return false;
    calls_.push_back({CallKind::Play, path, std::filesystem::path(path).stem().string(), volume_db, false});
    return true;
}

bool NullAudio::play_ambient(const std::string& path, double volume_db, bool loop) {
    if (!load(path)) return false;
    calls_.push_back({CallKind::PlayAmbient, path, std::filesystem::path(path).stem().string(), volume_db, loop});
    ambient_playing_ = true;
    ambient_loop_ = loop;
    ambient_db_ = volume_db;
    // An end not yet announced belonged to the replaced track; left set, the next poll() would
    // report it against the new one.
    ambient_finished_pending_ = false;
    return true;
}

void NullAudio::set_ambient_volume_db(double volume_db) {
    calls_.push_back({CallKind::AmbientVolume, {}, {}, volume_db, false});
    ambient_db_ = volume_db;
}

void NullAudio::stop_ambient() {
    calls_.push_back({CallKind::StopAmbient, {}, {}, 0.0, false});
    ambient_playing_ = false;
    ambient_finished_pending_ = false;
}

// A looping track has no end, so it keeps playing and raises no notice.
void NullAudio::finish_ambient() {
    if (!ambient_playing_) return;
    if (!ambient_loop_) {
        ambient_playing_ = false;
        ambient_finished_pending_ = true;
    }
}

void NullAudio::poll() {
    if (ambient_finished_pending_) {
        // Cleared before the call: the listener may start and finish another track, and clearing
        // afterwards would lose that new notice.
        ambient_finished_pending_ = false;
        notify_ambient_finished();
    }
}

std::vector<NullAudio::Call> NullAudio::plays() const {
    std::vector<Call> out;
    for (const Call& c : calls_)
        if (c.kind == CallKind::Play) out.push_back(c);
    return out;
}

namespace {

std::unique_ptr<Audio> open_sdl_audio(std::string* error) {
    // Beside this engine library, whichever folder it was loaded from.
    Dl_info self{};
    if (!dladdr(reinterpret_cast<const void*>(&make_audio), &self) || !self.dli_fname) {
        *error = "the engine library's folder is unknown";
        return nullptr;
    }
    // The loader may report a relative name, so it is made absolute before its folder is taken:
    // /opt/game/engine.so gives /opt/game/libplume_sdl_audio.so.
    const std::string path = (std::filesystem::absolute(self.dli_fname).parent_path() / SDL_AUDIO_MODULE_FILE).string();
    // Opened once for the process; its code must outlive every backend it made.
    static VersionedLibrary library(path);
    static std::mutex opening;
    // Held to the end of the function, since make_audio() may run on several threads and they all
    // share `library`.
    std::lock_guard<std::mutex> lock(opening);
    if (library.open<SdlAudioModule>(SDL_AUDIO_MODULE_ENTRY, SDL_AUDIO_MODULE_VERSION) !=
        VersionedLibrary::Status::Loaded) {
        *error = "the sound library could not be opened: " + (library.error().empty() ? path : library.error());
        return nullptr;
    }
    // The module hands over a raw pointer, owned from here on. Null stays null, and make_audio()
    // then falls back to silence.
    return std::unique_ptr<Audio>(library.record<SdlAudioModule>()->open(error));
}

}  // namespace

std::unique_ptr<Audio> make_audio() {
    std::string error;
    if (auto sdl = open_sdl_audio(&error)) return sdl;
    print_error("Plume audio: no sound device (" + error + "); continuing without sound");
    return std::make_unique<NullAudio>();
}

DeferredAudio::DeferredAudio(Opener open) : open_(std::move(open)) {
    auto run = [](void* self) {
        static_cast<DeferredAudio*>(self)->open_on_thread();
        return 0;
    };
    // Started in the body, when every member is already initialised, because the thread uses them
    // at once through `this`.
    thread_ = SDL_CreateThread(run, "plume-audio", this);
    if (thread_) return;
    // No thread to be had: the device opens here, as it would without this class.
    std::unique_ptr<Audio> audio = open_ ? open_() : nullptr;
    arrived_ = audio ? std::move(audio) : std::make_unique<NullAudio>();
}

// SDL_WaitThread also frees the handle, so it is cleared and a second join() does nothing.
void DeferredAudio::join() {
    if (thread_) SDL_WaitThread(thread_, nullptr);
    thread_ = nullptr;
}

DeferredAudio::~DeferredAudio() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so the thread cannot test its condition, miss the change and then
        // sleep through the wake-up.
        stopping_ = true;
    }
    wake_.notify_all();
    join();
    // The backend's listener points here; it may still run while the backend closes.
    if (backend_) backend_->set_ambient_finished_callback(nullptr);
}

void DeferredAudio::open_on_thread() {
    // The device opens without the lock, so load() on the main thread can queue paths meanwhile.
    std::unique_ptr<Audio> audio = open_ ? open_() : nullptr;
    if (!audio) audio = std::make_unique<NullAudio>();
    std::unique_lock lock(mutex_);
    // Sounds asked for until the hand-over are decoded here, not on the frames that ask for them.
    for (;;) {
        wake_.wait(lock, [this] { return !loads_.empty() || handover_asked_ || stopping_; });
        if (stopping_) return;
        // The queue goes before the hand-over: with two paths waiting and the hand-over asked for,
        // one pass decodes both and the next finds nothing and leaves the loop.
        if (loads_.empty()) break;
        std::vector<std::string> batch;
        // Takes the whole queue at once, so decoding runs unlocked while new paths gather for
        // another pass.
        batch.swap(loads_);
        lock.unlock();
        for (const std::string& path : batch) audio->load(path);
        lock.lock();
    }
    arrived_ = std::move(audio);
    wake_.notify_all();
}

Audio* DeferredAudio::take_arrived() {
    {
        std::lock_guard lock(mutex_);
        if (!arrived_) return nullptr;
        backend_ = std::move(arrived_);
    }
    // Forwards to this object's listener, looked up when the notice comes, so one set before or
    // after the hand-over works.
    backend_->set_ambient_finished_callback([this] { notify_ambient_finished(); });
    if (ambient_.playing) backend_->play_ambient(ambient_.path, ambient_.volume_db, ambient_.loop);
    // The backend appears in arrived_ only as the thread finishes, so this wait is short.
    join();
    return backend_.get();
}

void DeferredAudio::ask_handover() {
    {
        std::lock_guard lock(mutex_);
        handover_asked_ = true;
    }
    wake_.notify_all();
}

Audio& DeferredAudio::wait_open() {
    if (backend_) return *backend_;
    // Without this request the thread would sleep on an empty queue and the wait below would not
    // end.
    ask_handover();
    {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return arrived_ != nullptr; });
    }
    return *take_arrived();
}

std::string DeferredAudio::backend_name() const { return backend_ ? backend_->backend_name() : "pending"; }

bool DeferredAudio::load(const std::string& path) {
    if (backend_) return backend_->load(path);
    if (!file_exists(path)) return false;
    {
        std::lock_guard lock(mutex_);
        loads_.push_back(path);
    }
    wake_.notify_all();
    return true;
}

bool DeferredAudio::play(const std::string& path, double volume_db) {
    return backend_ && backend_->play(path, volume_db);
}

bool DeferredAudio::play_ambient(const std::string& path, double volume_db, bool loop) {
    if (backend_) return backend_->play_ambient(path, volume_db, loop);
    if (!file_exists(path)) return false;
    ambient_ = {path, volume_db, loop, true};
    return true;
}

void DeferredAudio::set_ambient_volume_db(double volume_db) {
    if (backend_) return backend_->set_ambient_volume_db(volume_db);
    // Changes the kept request: a track asked for at -6 dB and then set to -12 starts at -12.
    ambient_.volume_db = volume_db;
}

void DeferredAudio::stop_ambient() {
    if (backend_) return backend_->stop_ambient();
    ambient_.playing = false;
}

bool DeferredAudio::ambient_playing() const { return backend_ ? backend_->ambient_playing() : ambient_.playing; }

void DeferredAudio::poll() {
    if (!backend_) {
        // Once a frame: the thread hands over when the sounds asked for so far are decoded.
        if (!poll_asked_) {
            poll_asked_ = true;
            ask_handover();
        }
        if (!take_arrived()) return;
    }
    backend_->poll();
}

}  // namespace plume
