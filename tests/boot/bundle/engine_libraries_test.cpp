// A program on the engine alone (as marrowby is) loads no sound library at start: the SDL_mixer
// backend and the codecs it pulls in load with the device, on the audio thread.
#include <gtest/gtest.h>
#include <link.h>

#include <cstdlib>
#include <string>

#include "plume/audio.hpp"

namespace {

bool loaded(const std::string& name) {
    struct Look {
        const std::string* name;
        bool found;
    } look{&name, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* l = static_cast<Look*>(data);
            if (info->dlpi_name && std::string(info->dlpi_name).find(*l->name) != std::string::npos) l->found = true;
            return 0;
        },
        &look);
    return look.found;
}

TEST(EngineLibraries, TheSoundBackendLoadsWithTheDeviceNotWithTheEngine) {
    EXPECT_FALSE(loaded("libSDL2_mixer"));
    EXPECT_FALSE(loaded(plume::SDL_AUDIO_MODULE_FILE));
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    {
        plume::DeferredAudio audio;
        EXPECT_EQ(audio.wait_open().backend_name(), "sdl");
    }
    EXPECT_TRUE(loaded(plume::SDL_AUDIO_MODULE_FILE));
    EXPECT_TRUE(loaded("libSDL2_mixer"));
}

}  // namespace
