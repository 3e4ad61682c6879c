// Sound effects by name and the ambient track, through the engine's audio service.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "runtime/networking/runtime_networking.hpp"
#include "plume/resources.hpp"
#include "game/ambient_player.hpp"
#include "plume/audio.hpp"

namespace marrowby {

namespace {

constexpr std::array<std::string_view, 10> SFX_NAMES{"click",   "hit",    "pickup", "levelup", "radio",
                                                     "victory", "defeat", "cart",   "melee",   "story_intro_riff"};
constexpr std::string_view AMBIENT_TRACK = "audio/ambient.wav";

// A settings slider (0..1) in decibels; silence is held at -60 dB rather than -inf.
double setting_db(const plume::Dictionary& save_data, const char* key, double fallback) {
    const plume::Dictionary settings = save_data.get("settings", plume::Dictionary()).as_dictionary();
    const double linear = std::max(settings.get(key, fallback).as_float(fallback), 0.001);
    return 20.0 * std::log10(linear);
}

}  // namespace

void RuntimeNetworking::setup_audio() {
    for (std::string_view name : SFX_NAMES) {
        const std::string rel = "audio/" + std::string(name) + ".wav";
        // Builds may ship without some sounds: those are skipped quietly.
        if (!plume::resource_exists(rel)) continue;
        const std::string path = plume::resource_path(rel);
        if (audio && audio->load(path)) sfx[std::string(name)] = path;
    }

    if (!plume::resource_exists(AMBIENT_TRACK)) return;
    if (ambient_player) {
        remove_child(ambient_player);
        ambient_player.reset();
    }
    ambient_player = std::make_shared<MarrowbyAmbientPlayer>(audio, plume::resource_path(AMBIENT_TRACK));
    add_child(ambient_player);
    ambient_player->connect(
        "finished", plume::Callable(this, "_restart_ambient", [this](const plume::Array&) { _restart_ambient(); }));
    apply_audio_settings();
}

void RuntimeNetworking::play_sfx(const std::string& name, double volume_db) {
    const plume::Variant* path = sfx.find(name);
    if (path == nullptr || !audio) return;
    // The engine mixes one-shots itself and lets each go when it ends, so effects overlap freely.
    audio->play(path->as_string(), volume_db + setting_db(save_data, "sfx_volume", 0.8));
}

void RuntimeNetworking::apply_audio_settings() {
    if (!ambient_player) return;
    ambient_player->set_volume_db(-10.0 + setting_db(save_data, "music_volume", 0.55));
}

void RuntimeNetworking::_restart_ambient() {
    // A track that ends in a pause or on another screen waits for the next shift start.
    if (!ambient_player || screen != "game" || game_paused) return;
    ambient_player->play();
}

bool RuntimeNetworking::play_pickup_sfx(double volume_db, double cooldown) {
    if (pickup_sound_cd > 0.0) return false;
    play_sfx("pickup", volume_db);
    pickup_sound_cd = cooldown;
    return true;
}

}  // namespace marrowby
