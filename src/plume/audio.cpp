// The backend-independent part of audio: dB conversion, the null backend and the factory.
#include <cmath>
#include <filesystem>

#include "plume/audio.hpp"
#include "plume/files.hpp"
#include "plume/log.hpp"

namespace plume {

namespace {
std::shared_ptr<Audio>& app_audio_slot() {
    static std::shared_ptr<Audio> slot;
    return slot;
}
}  // namespace

std::shared_ptr<Audio> app_audio() { return app_audio_slot(); }
void set_app_audio(std::shared_ptr<Audio> audio) { app_audio_slot() = std::move(audio); }

double db_to_linear(double db) { return std::pow(10.0, db / 20.0); }

bool NullAudio::load(const std::string& path) { return !require_files_ || file_exists(path); }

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

void NullAudio::finish_ambient() {
    if (!ambient_playing_) return;
    if (!ambient_loop_) {
        ambient_playing_ = false;
        ambient_finished_pending_ = true;
    }
}

void NullAudio::poll() {
    if (ambient_finished_pending_) {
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

std::unique_ptr<Audio> make_audio() {
    std::string error;
    if (auto sdl = SdlAudio::open(&error)) return sdl;
    print_error("Plume audio: no sound device (" + error + "); continuing without sound");
    return std::make_unique<NullAudio>();
}

}  // namespace plume
