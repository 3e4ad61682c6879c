// SDL_mixer backend, built as libplume_sdl_audio.so (see make_audio). Channel 0 is the ambient track; one-shots take
// any other free channel, and the channel count doubles whenever all are busy, so effects never cut each other off.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "plume/audio.hpp"

namespace plume {

namespace {

constexpr int AMBIENT_CHANNEL = 0;
constexpr int INITIAL_CHANNELS = 16;

std::atomic<bool> g_open{false};
// Set on the audio thread when the ambient channel ends; taken by poll() on the main thread.
std::atomic<bool> g_ambient_finished{false};

void on_channel_finished(int channel) {
    if (channel == AMBIENT_CHANNEL) g_ambient_finished.store(true, std::memory_order_release);
}

int mix_volume(double volume_db) {
    if (!std::isfinite(volume_db)) return volume_db > 0 ? MIX_MAX_VOLUME : 0;
    const double v = std::round(std::min(1.0, db_to_linear(volume_db)) * MIX_MAX_VOLUME);
    return std::clamp(static_cast<int>(v), 0, MIX_MAX_VOLUME);
}

}  // namespace

std::unique_ptr<SdlAudio> SdlAudio::open(std::string* error) {
    auto fail = [error](const std::string& why) -> std::unique_ptr<SdlAudio> {
        if (error) *error = why;
        return nullptr;
    };
    if (g_open.exchange(true)) return fail("the mixer is already open");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        g_open = false;
        return fail(SDL_GetError());
    }
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        const std::string why = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_open = false;
        return fail(why);
    }
    std::unique_ptr<SdlAudio> audio(new SdlAudio());
    SdlAudio* raw = audio.get();
    audio->cache_.set_on_evict([](const std::string&, Mix_Chunk*& c) {
        if (c) Mix_FreeChunk(c);
        c = nullptr;
    });
    audio->cache_.set_evictable([raw](const std::string&, Mix_Chunk* const& c) { return !raw->chunk_playing(c); });
    audio->channels_ = Mix_AllocateChannels(INITIAL_CHANNELS);
    Mix_ReserveChannels(1);
    g_ambient_finished = false;
    Mix_ChannelFinished(on_channel_finished);
    return audio;
}

SdlAudio::~SdlAudio() {
    Mix_ChannelFinished(nullptr);
    Mix_HaltChannel(-1);  // no channel may still read a chunk freed below
    cache_.set_evictable(nullptr);
    cache_.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_ambient_finished = false;
    g_open = false;
}

Mix_Chunk* SdlAudio::chunk(const std::string& path) {
    if (Mix_Chunk** cached = cache_.get(path)) return *cached;
    // A failure is remembered too; resource packs bring their sounds under paths of their own.
    Mix_Chunk* c = Mix_LoadWAV(path.c_str());
    cache_.put(path, c);
    return c;
}

bool SdlAudio::chunk_playing(const Mix_Chunk* c) const {
    if (c == nullptr) return false;
    for (int ch = AMBIENT_CHANNEL; ch < channels_; ++ch)
        if (Mix_Playing(ch) && Mix_GetChunk(ch) == c) return true;
    return false;
}

bool SdlAudio::load(const std::string& path) { return chunk(path) != nullptr; }

int SdlAudio::free_channel() {
    for (int ch = AMBIENT_CHANNEL + 1; ch < channels_; ++ch)
        if (!Mix_Playing(ch)) return ch;
    const int first_new = channels_;
    channels_ = Mix_AllocateChannels(channels_ * 2);
    return first_new < channels_ ? first_new : -1;
}

bool SdlAudio::play(const std::string& path, double volume_db) {
    Mix_Chunk* c = chunk(path);
    if (!c) return false;
    const int ch = free_channel();
    if (ch < 0) return false;
    Mix_Volume(ch, mix_volume(volume_db));
    return Mix_PlayChannel(ch, c, 0) == ch;
}

bool SdlAudio::play_ambient(const std::string& path, double volume_db, bool loop) {
    Mix_Chunk* c = chunk(path);
    if (!c) return false;
    // Halting runs the finished hook at once, on this thread; drop that notice, then start afresh.
    Mix_HaltChannel(AMBIENT_CHANNEL);
    g_ambient_finished = false;
    Mix_Volume(AMBIENT_CHANNEL, mix_volume(volume_db));
    return Mix_PlayChannel(AMBIENT_CHANNEL, c, loop ? -1 : 0) == AMBIENT_CHANNEL;
}

void SdlAudio::set_ambient_volume_db(double volume_db) { Mix_Volume(AMBIENT_CHANNEL, mix_volume(volume_db)); }

void SdlAudio::stop_ambient() {
    Mix_HaltChannel(AMBIENT_CHANNEL);
    g_ambient_finished = false;
}

bool SdlAudio::ambient_playing() const { return Mix_Playing(AMBIENT_CHANNEL) != 0; }

void SdlAudio::poll() {
    if (g_ambient_finished.exchange(false, std::memory_order_acq_rel)) notify_ambient_finished();
}

int SdlAudio::active_one_shots() const {
    int n = 0;
    for (int ch = AMBIENT_CHANNEL + 1; ch < channels_; ++ch)
        if (Mix_Playing(ch)) ++n;
    return n;
}

}  // namespace plume

namespace {
const plume::SdlAudioModule MODULE{plume::SDL_AUDIO_MODULE_VERSION, [](std::string* error) -> plume::Audio* {
                                       return plume::SdlAudio::open(error).release();
                                   }};
}  // namespace

extern "C" const plume::SdlAudioModule* plume_sdl_audio_module() { return &MODULE; }
