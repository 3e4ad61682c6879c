// The runtime's per-frame step: its guard, its order and the screen-dependent parts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "boot/boot_probe.hpp"
#include "support/harness.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby::testing {
namespace {

using ::testing::ElementsAre;

// Starts each test from a fully booted runtime on the menu, with the boot's own calls cleared
// away. The probe pointer is borrowed from the harness and is good only while the harness lives.
class FrameStep : public ::testing::Test {
protected:
    void SetUp() override {
        HarnessOptions o;
        o.make_runtime = [] { return std::make_shared<BootProbe>(); };
        h = std::make_unique<Harness>(o);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // booted runtime.
        ASSERT_TRUE(h->boot());
        p = &h->runtime_as<BootProbe>();
        p->calls.clear();
    }
    // The calls of exactly one frame.
    std::vector<std::string> one_frame() {
        p->calls.clear();
        h->step();
        // Returned by value, so the result stays as it was while later frames add to the probe's
        // list.
        return p->calls;
    }
    std::unique_ptr<Harness> h;
    BootProbe* p = nullptr;
};

TEST_F(FrameStep, RunsItsStepsInOrderOnTheMenu) {
    const double t0 = p->t;
    EXPECT_EQ(p->screen, "menu");
    EXPECT_EQ(p->previous_screen, "menu");
    EXPECT_THAT(one_frame(),
                ElementsAre("save_data_schema_is_complete", "update_multiplayer_network", "sync_multiplayer_join_input",
                            "update_main_menu_scene", "update_floaters", "update_achievement_popups"));
    EXPECT_DOUBLE_EQ(p->t, t0 + h->frame_delta());
    EXPECT_TRUE(h->tree().needs_redraw() || h->frames_drawn() > 0);
}

TEST_F(FrameStep, CooldownsFallToZeroAndNoFurther) {
    p->pickup_sound_cd = 0.02;
    p->door_cooldown = 1.0;
    h->step();
    // At 1/60 second a frame, 0.02 leaves about 0.0033 here. The next frame would take it below
    // zero, so the exact 0.0 further down shows the clamp.
    EXPECT_DOUBLE_EQ(p->pickup_sound_cd, 0.02 - h->frame_delta());
    h->step(5);
    EXPECT_EQ(p->pickup_sound_cd, 0.0);
    // Six frames in all: the single one and the five after it.
    EXPECT_DOUBLE_EQ(p->door_cooldown, 1.0 - 6 * h->frame_delta());
}

TEST_F(FrameStep, MenuRoomIsRebuiltOnceOnEachReturnToTheMenu) {
    // The screen is set by hand and previous_screen catches up within the frame; the difference
    // between the two is what marks a return to the menu.
    p->screen = "summary";
    auto frame = one_frame();
    EXPECT_EQ(std::count(frame.begin(), frame.end(), "setup_main_menu_scene"), 0);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), "update_main_menu_scene"), 0);
    EXPECT_EQ(p->previous_screen, "summary");

    p->screen = "menu";
    // The first two entries are the save check and the network update, so the slice below starts
    // at index 2.
    frame = one_frame();
    // Rebuilt before the join field is synced and the menu room moves.
    EXPECT_THAT(std::vector<std::string>(frame.begin() + 2, frame.begin() + 5),
                ElementsAre("setup_main_menu_scene", "sync_multiplayer_join_input", "update_main_menu_scene"));
    frame = one_frame();
    EXPECT_EQ(std::count(frame.begin(), frame.end(), "setup_main_menu_scene"), 0);
    EXPECT_EQ(p->previous_screen, "menu");
}

TEST_F(FrameStep, PauseOrUpgradeChoiceFreezesTheShiftOnly) {
    p->screen = "game";
    // Set along with screen, so that the frame does not count as a change of screen.
    p->previous_screen = "game";
    const auto running = one_frame();
    EXPECT_EQ(std::count(running.begin(), running.end(), "update_game"), 1);

    // Walks over pointers to the two flags and clears both before setting one, so each is shown to
    // stop the shift by itself.
    for (auto freeze : {&BootProbe::game_paused, &BootProbe::upgrade_open}) {
        p->game_paused = p->upgrade_open = false;
        p->*freeze = true;
        p->player_hurt_flash = 0.02;
        const auto frame = one_frame();
        EXPECT_EQ(std::count(frame.begin(), frame.end(), "update_game"), 0);
        EXPECT_THAT(frame, ::testing::IsSupersetOf(
                               {"update_multiplayer_network", "update_floaters", "update_achievement_popups"}));
        EXPECT_DOUBLE_EQ(p->player_hurt_flash, 0.02 - h->frame_delta());
        // The second frame uses up the remaining flash, so the hurt flash fades out even while the
        // shift stands still.
        h->step();
        EXPECT_EQ(p->player_hurt_flash, 0.0);
    }
}

TEST_F(FrameStep, AccountLinkReturnWaitsWithoutALink) {
    p->mp_account_link_return_pending = true;
    p->screen = p->previous_screen = "account";
    const auto frame = one_frame();
    EXPECT_EQ(std::count(frame.begin(), frame.end(), "begin_multiplayer_flow"), 0);
    // The flag must survive the frame, or a link completed later would no longer lead into
    // multiplayer.
    EXPECT_TRUE(p->mp_account_link_return_pending);
}

TEST_F(FrameStep, ALinkCompletedOnTheAccountScreenLeadsIntoMultiplayerThatFrame) {
    struct Linked final : GameAccountBridge {
        bool is_linked() const override { return true; }
    };
    p->account_bridge = std::make_shared<Linked>();
    p->mp_account_link_return_pending = true;
    p->screen = p->previous_screen = "settings";  // linked elsewhere: the flag waits
    h->step(2);
    EXPECT_EQ(p->count("begin_multiplayer_flow"), 0u);
    EXPECT_TRUE(p->mp_account_link_return_pending);

    p->screen = "account";
    const auto frame = one_frame();
    EXPECT_EQ(std::count(frame.begin(), frame.end(), "begin_multiplayer_flow"), 1);
    // If the sync call were missing, find would return end(), which is not less than the other
    // position, so the check fails then as well.
    EXPECT_LT(std::find(frame.begin(), frame.end(), "sync_multiplayer_join_input"),
              std::find(frame.begin(), frame.end(), "begin_multiplayer_flow"));
    EXPECT_FALSE(p->mp_account_link_return_pending);
    h->step();
    // The list was last cleared before the previous frame, so this count spans both frames:
    // clearing the flag kept the flow from starting twice.
    EXPECT_EQ(p->count("begin_multiplayer_flow"), 1u);
}

TEST_F(FrameStep, HeldCloudRestoreWaitsForTheMenuAndIsAppliedOnce) {
    p->screen = p->previous_screen = "summary";
    plume::Dictionary held{{"credits", 50}, {"stats", plume::Dictionary{{"runs", 3}}}};
    p->pending_cloud_restore = held;
    p->pending_cloud_restore_conflict = true;
    // Several frames pass on another screen to show that the restore waits for the menu and not
    // for a number of frames.
    h->step(3);
    EXPECT_EQ(p->count("_apply_cloud_save"), 0u);

    p->screen = "menu";
    h->step();
    EXPECT_EQ(p->count("_apply_cloud_save"), 1u);
    EXPECT_EQ(p->applied_cloud_save, held);
    EXPECT_FALSE(p->applied_cloud_save.same_as(held));  // a copy, not the held record
    EXPECT_TRUE(p->applied_cloud_conflict);
    EXPECT_TRUE(p->pending_cloud_restore.empty());
    EXPECT_FALSE(p->pending_cloud_restore_conflict);
    EXPECT_FALSE(held.empty());  // clearing the slot leaves the caller's record alone
    // The slot is empty now, so further menu frames find nothing to apply.
    h->step(3);
    EXPECT_EQ(p->count("_apply_cloud_save"), 1u);
}

TEST_F(FrameStep, LostSaveKeyIsRepairedSilently) {
    // The defaults still hold this key, so the repair can put it back and the second check passes
    // within the same frame.
    p->save_data.erase("stats");
    h->step();
    EXPECT_TRUE(p->save_data.has("stats"));
    EXPECT_TRUE(p->is_processing());
    EXPECT_FALSE(h->has_stderr("Marrowby runtime state became incomplete during frame processing."));
}

TEST_F(FrameStep, SaveThatStaysIncompleteStopsTheStepForGood) {
    const double t0 = p->t;
    p->schema_complete_override = [] { return false; };
    // The forced answer stays false after the repair, which shows the full sequence: check,
    // repair, check again, then give up before any other step runs or the clock moves.
    EXPECT_THAT(one_frame(),
                ElementsAre("save_data_schema_is_complete", "ensure_save_data_schema", "save_data_schema_is_complete"));
    EXPECT_TRUE(h->has_stderr("Marrowby runtime state became incomplete during frame processing."));
    EXPECT_FALSE(p->is_processing());
    EXPECT_EQ(p->t, t0);
    // The save would pass again from here, yet the next frame records no call: once processing is
    // off, the step does not start again by itself.
    p->schema_complete_override = nullptr;
    EXPECT_TRUE(one_frame().empty());
}

}  // namespace
}  // namespace marrowby::testing
