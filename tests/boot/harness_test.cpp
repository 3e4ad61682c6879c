// The harness itself: the sound service as later tests meet it through a booted runtime.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "support/harness.hpp"
#include "game/ambient_player.hpp"
#include "plume/audio.hpp"

namespace marrowby::testing {
namespace {

// The shift's own update stays out of the way; the audio is the runtime's own.
class StillShift : public RuntimeChaos {
public:
    void update_game(double) override {}
};

HarnessOptions still_shift() {
    HarnessOptions o;
    o.make_runtime = [] { return std::make_shared<StillShift>(); };
    return o;
}

int ambient_starts(const plume::NullAudio& audio) {
    int n = 0;
    for (const auto& c : audio.calls()) n += c.kind == plume::NullAudio::CallKind::PlayAmbient;
    return n;
}

TEST(Harness, TheBootedRuntimesSoundsReachItsAudio) {
    Harness h;
    h.boot(3);
    EXPECT_EQ(h.runtime().sfx.size(), 10u);
    ASSERT_NE(h.runtime().ambient_player, nullptr);
    h.runtime().play_sfx("click", -14.0);
    h.runtime().play_sfx("siren");  // no such sound: nothing plays
    h.runtime().play_sfx("melee");
    const auto plays = h.audio().plays();
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].name, "click");
    EXPECT_EQ(plays[1].name, "melee");
    EXPECT_NEAR(plays[0].volume_db, -14.0 + 20.0 * std::log10(0.8), 1e-9);
}

TEST(Harness, AnAmbientEndIsHeardInTheNextFrame) {
    Harness h(still_shift());
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime();
    ASSERT_NE(rt.ambient_player, nullptr);
    rt.screen = rt.previous_screen = "game";
    ASSERT_TRUE(rt.ambient_player->play());

    h.audio().finish_ambient();
    h.step();
    EXPECT_EQ(ambient_starts(h.audio()), 2);  // started again from the frame loop
    EXPECT_TRUE(rt.ambient_player->is_playing());

    rt.game_paused = true;
    h.audio().finish_ambient();
    h.step();
    rt.game_paused = false;
    h.step(3);
    EXPECT_EQ(ambient_starts(h.audio()), 2);  // ended in a pause: silent until the next shift
    EXPECT_FALSE(rt.ambient_player->is_playing());
}

}  // namespace
}  // namespace marrowby::testing
