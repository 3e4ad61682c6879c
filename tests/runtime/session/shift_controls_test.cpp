// The in-shift buttons and overlays, tapped where the layout lists them on a booted program.
#include <gtest/gtest.h>

#include "runtime/session/run_probe.hpp"
#include "support/harness.hpp"

namespace session_test {
namespace {

using marrowby::testing::Harness;
using plume::Vector2;

// What the shift's neighbours answer here: the overlays and tasks of modes built elsewhere are
// noted; the run's end is noted and leaves for the summary.
class ShiftControlsProbe : public RunProbe {
public:
    // One entry per end_run call, holding its victory flag. Comparing the whole vector with
    // {false} therefore checks both that the shift ended once and that it ended as a failure.
    std::vector<bool> ended;
    // The MARROWBY_OP_ macros supply the signature, parameter names included, which is why
    // victory, pos, index and delta appear in these bodies undeclared.
    MARROWBY_OP_end_run {
        ended.push_back(victory);
        screen = "summary";
    }
    MARROWBY_OP_accordium_handle_overlay_pointer {
        note("accordium_handle_overlay_pointer");
        (void)pos;
        return true;
    }
    MARROWBY_OP_accordium_do_action { note("accordium_do_action"); }
    void resume_standard_checkpoint() override { note("resume_standard_checkpoint"); }
    void abandon_standard_checkpoint() override { note("abandon_standard_checkpoint"); }
    MARROWBY_OP_restore_revive_trial_world { note("restore_revive_trial_world"); }
    MARROWBY_OP_try_parkour_vault {
        (void)show_failure;
        note("try_parkour_vault");
        return true;
    }
    MARROWBY_OP_complete_service_task_by_index { note(plume::fmt("complete_service_task_by_index %d", index)); }
    // Each tap also steps the program. With this empty, the positions, health and flags a test
    // sets are not moved by the game update before they are checked.
    MARROWBY_OP_update_game { (void)delta; }  // the shift stands still between taps
};

// A booted program placed in a standard shift in the parking lot. Tests change the state through
// rt and then tap. The harness owns the runtime, so rt is good for as long as the Shift lives.
struct Shift {
    static marrowby::testing::HarnessOptions options() {
        marrowby::testing::HarnessOptions o;
        o.make_runtime = [] { return std::make_shared<ShiftControlsProbe>(); };
        return o;
    }
    Harness h{options()};
    ShiftControlsProbe* rt = nullptr;
    Shift() {
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(h.boot());
        rt = &h.runtime_as<ShiftControlsProbe>();
        rt->screen = "game";
        rt->selected_game_mode = "standard";
        rt->selected_map = "corvane_plaza";
        rt->current_room = "parking_lot";
    }
    // Releases at the centre of the control `name` lists for the current state.
    bool tap(const std::string& name) {
        // The list is asked for again on each tap, so a control is found where the present state
        // puts it. A missing name fails the test without stopping it, which means a tap also
        // checks that the control is listed.
        for (const plume::Variant& c : rt->screen_controls("game"))
            if (c.dict().get("name", "").as_string() == name) {
                h.click(c.dict().get("rect").as_rect2().get_center());
                h.step();
                return true;
            }
        ADD_FAILURE() << "no control " << name;
        return false;
    }
    void tap_at(Vector2 p) {
        h.click(p);
        h.step();
    }
};

TEST(ShiftControls, TheCheckpointPromptLeavesOnlyItsTwoButtonsLive) {
    Shift s;
    s.rt->checkpoint_resume_prompt = true;
    s.rt->game_paused = true;  // the prompt pauses the shift under it
    // Neither release may get through: the pause button and the pause menu both lie under the
    // prompt. Empty calls and an empty ended show that nothing reacted.
    s.tap_at(s.rt->pause_rect().get_center());
    s.tap_at(Vector2(640, 361));  // where RESUME PATROL would be
    EXPECT_TRUE(s.rt->calls.empty());
    EXPECT_TRUE(s.rt->ended.empty());
    s.tap("END SHIFT");
    // Comparing the full list proves that abandoning was the one noted call, with no resume beside
    // it.
    EXPECT_EQ(s.rt->calls, std::vector<std::string>{"abandon_standard_checkpoint"});
}

TEST(ShiftControls, WhilePausedThePauseMenuTakesTheReleaseBeforeTheAccordiumOverlay) {
    Shift s;
    s.rt->selected_game_mode = "unarmed";
    s.rt->selected_map = "the_accordium";
    s.rt->accordium_overlay = "police_stop";
    // The pause is opened by key here, as the overlay would take a pointer release.
    s.h.tap_key(plume::Key::Escape);
    s.h.step();
    ASSERT_TRUE(s.rt->game_paused);
    s.tap("RESUME PATROL");
    EXPECT_FALSE(s.rt->game_paused);
    EXPECT_FALSE(s.rt->called("accordium_handle_overlay_pointer"));
    // Unpaused, the overlay has the release again.
    s.tap_at(Vector2(640, 361));
    EXPECT_TRUE(s.rt->called("accordium_handle_overlay_pointer"));

    // The overlay is still set, so this also shows ABANDON SHIFT winning over it.
    s.rt->game_paused = true;
    s.tap("ABANDON SHIFT");
    EXPECT_EQ(s.rt->ended, std::vector<bool>{false});
}

TEST(ShiftControls, AbandonDuringTheReviveTrialPutsTheShiftBackAndFilesAFailure) {
    Shift s;
    // The restore stub just notes its call. The cleared flags and the zero health checked below
    // therefore come from the abandon path itself, and 40 is a start value that makes the drop
    // visible.
    s.rt->revive_trial_active = true;
    s.rt->revive_trial_failure_pending = true;
    s.rt->player_hp = 40.0;
    s.tap("II");
    ASSERT_TRUE(s.rt->game_paused);
    s.tap("ABANDON SHIFT");
    EXPECT_TRUE(s.rt->called("restore_revive_trial_world"));
    EXPECT_FALSE(s.rt->revive_trial_active);
    EXPECT_FALSE(s.rt->revive_trial_failure_pending);
    EXPECT_EQ(s.rt->player_hp, 0.0);
    EXPECT_EQ(s.rt->ended, std::vector<bool>{false});
}

TEST(ShiftControls, QuickSettingsSaveOnEveryReleaseAndBackClosesThem) {
    Shift s;
    s.rt->game_paused = true;
    s.tap("SETTINGS");
    ASSERT_TRUE(s.rt->pause_settings_open);
    // The fallback of true stands in when the key is absent, and the same fallback is used after
    // the tap, so the two reads can be compared.
    const bool shake = s.rt->save_data.get("settings").dict().get("shake", true).booleanize();
    const int saves = s.rt->saves, audio = s.rt->audio_applied;
    s.tap("SETTING 3");
    EXPECT_NE(s.rt->save_data.get("settings").dict().get("shake", true).booleanize(), shake);
    s.tap_at(Vector2(60, 700));  // empty space
    // Two releases, two saves and two audio updates: the switch counts once and so does the tap
    // that hit nothing. BACK adds the third save below.
    EXPECT_EQ(s.rt->saves, saves + 2);
    EXPECT_EQ(s.rt->audio_applied, audio + 2);
    EXPECT_TRUE(s.rt->pause_settings_open);
    s.tap("BACK TO PAUSE MENU");
    EXPECT_FALSE(s.rt->pause_settings_open);
    EXPECT_TRUE(s.rt->game_paused);
    EXPECT_EQ(s.rt->saves, saves + 3);
}

TEST(ShiftControls, TheVaultButtonActsOnlyOnceTheVaultIsLearnedAndNotForADownedCoOpOfficer) {
    Shift s;
    // The button is listed before the vault is learned, so the tap finds it and the refusal comes
    // from the handling of the release.
    s.tap("VAULT");
    EXPECT_FALSE(s.rt->called("try_parkour_vault"));
    s.rt->upgrade_levels["parkour"] = 1;
    s.tap("VAULT");
    EXPECT_EQ(s.rt->count("try_parkour_vault"), 1);

    // Downed in a shared run: the pause still works, the vault does not.
    s.rt->mp_game_active = true;
    s.rt->mp_local_life_state = "down";
    s.tap("VAULT");
    // The count stays at 1 from the earlier vault, although parkour is still learned.
    EXPECT_EQ(s.rt->count("try_parkour_vault"), 1);
    s.tap("II");
    EXPECT_TRUE(s.rt->game_paused);
}

TEST(ShiftControls, ParkVehicleCompletesTheTaskWithinReachOnly) {
    // The limit lies between 86 and 87 units. The third case is well within reach at 10 but names
    // a room other than the parking lot the officer stands in, so it must be refused.
    struct Case {
        float distance;
        const char* room;
        bool completes;
    } cases[] = {{86.0f, "parking_lot", true}, {87.0f, "parking_lot", false}, {10.0f, "lobby", false}};
    for (const Case& c : cases) {
        // A new program per case, since calls noted by the first case would otherwise make the
        // later ones look completed.
        Shift s;
        s.rt->selected_game_mode = "unarmed";
        s.rt->selected_map = "grand_hotel";
        s.rt->active_service_task_index = 2;
        s.rt->player_pos = Vector2(400, 400);
        s.rt->active_service_task =
            Dictionary{{"id", "park_car"}, {"room", c.room}, {"pos", Vector2(400 + c.distance, 400)}};
        s.tap("PARK VEHICLE");
        EXPECT_EQ(s.rt->called("complete_service_task_by_index 2"), c.completes) << c.distance << " " << c.room;
    }
}

}  // namespace
}  // namespace session_test
