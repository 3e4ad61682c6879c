// A program on the engine alone (as marrowby is) loads no sound library at start: the SDL_mixer
// backend and the codecs it pulls in load with the device, on the audio thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "plume/audio.hpp"
#include "support/loaded_library.hpp"

namespace {

using marrowby::testing::library_loaded;

TEST(EngineLibraries, TheSoundBackendLoadsWithTheDeviceNotWithTheEngine) {
    EXPECT_FALSE(library_loaded("libSDL2_mixer"));
    EXPECT_FALSE(library_loaded(plume::SDL_AUDIO_MODULE_FILE));
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    {
        plume::DeferredAudio audio;
        EXPECT_EQ(audio.wait_open().backend_name(), "sdl");
    }
    EXPECT_TRUE(library_loaded(plume::SDL_AUDIO_MODULE_FILE));
    EXPECT_TRUE(library_loaded("libSDL2_mixer"));
}

}  // namespace
