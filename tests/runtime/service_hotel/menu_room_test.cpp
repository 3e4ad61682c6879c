// The walkable main-menu room: set-up, its own collision, the found rewards, the hidden door and
// the menu doors.
#include <filesystem>

#include "roomlife_probe.hpp"
#include "game/map_library.hpp"

namespace roomlife_test {
namespace {

// One map with a crate block in the lobby, a door to the back room and a door without a target.
const char* kMenuMap = R"({
  "start_room": "lobby",
  "rooms": {
    "lobby": {
      "spawn": [400, 400],
      "colliders": [{"shape": "rect", "rect": [380, 380, 40, 40]}, {"shape": "rect", "rect": [1090, 290, 80, 100]}],
      "doors": [{"rect": [1100, 300, 60, 80], "to_room": "back", "to_pos": [200, 400]},
                {"rect": [600, 600, 60, 60]}]
    },
    "back": {"collisions": [[700, 200, 100, 300], "junk"]}
  }
})";

// The officer starts at (200, 300), clear of the lobby's crate block and 700 units from the hidden
// door at (900, 300). Tests that never move the officer rely on that distance, since nothing is
// collected, blocked or held open by accident.
class MenuRoom : public RoomLife {
protected:
    void SetUp() override {
        RoomLife::SetUp();
        add_map("corvane_plaza", kMenuMap);
        rt->screen = "menu";
        rt->menu_map_id = "corvane_plaza";
        rt->menu_room_id = "lobby";
        rt->menu_player_pos = Vector2(200, 300);
        rt->menu_hidden_door_pos = Vector2(900, 300);
    }
};

TEST_F(MenuRoom, SetUpFallsBackAndPlacesTheOfficerOnTheFirstFreeRingPoint) {
    // Only corvane_plaza has a document, so any other draw falls back to its start room.
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        // Reseeding makes each pass repeatable, so a failing seed can be run again by itself.
        rt->rng.set_seed(seed);
        // The stick, the touch and the mouse flag are dirtied on each pass, so the checks below
        // prove that set-up clears leftover input and does not just find it clean.
        rt->joystick_vector = Vector2(1, 0);
        rt->touch_id = 3;
        rt->mouse_joystick = true;
        rt->setup_main_menu_scene();
        ASSERT_EQ(rt->menu_map_id, "corvane_plaza");
        ASSERT_TRUE(rt->menu_room_id == "lobby" || rt->menu_room_id == "back");
        const double hour = rt->menu_scene_hour;
        ASSERT_TRUE(hour == 0 || hour == 6 || hour == 10 || hour == 14 || hour == 18 || hour == 22) << hour;
        ASSERT_EQ(rt->joystick_vector, Vector2());
        ASSERT_EQ(rt->touch_id, -1);
        ASSERT_FALSE(rt->mouse_joystick);
        ASSERT_EQ(rt->menu_player_facing, "front");
        // The room drawn can differ from seed to seed, yet only one entry is allowed here. Set-up
        // must therefore empty the record of the last visit before it enters the new room.
        ASSERT_EQ(rt->menu_rewarded_rooms.size(), 1u);
        // The block ends at x = 420, so with the 19.15 radius a point is free beyond x = 439.15:
        // 430 fails and 455 passes. The ring's points to the left and below are free too, so the
        // expected value also pins +x as the first direction tried.
        if (rt->menu_room_id == "lobby") {
            // The spawn (400, 400) is inside the block: the first ring (30) is still inside it
            // after the 19.15 test radius, the second ring's +x point (455, 400) is free.
            ASSERT_EQ(rt->menu_player_pos, Vector2(455, 400));
        } else {
            // The back room has no spawn, so the default (640, 430) is used. It is free as it
            // stands, because that room's block only reaches the officer from x = 680.85 on.
            ASSERT_EQ(rt->menu_player_pos, Vector2(640, 430));
        }
    }
}

TEST_F(MenuRoom, CollisionUsesLegacyRectsDoorOpeningsAndThePlayField) {
    EXPECT_TRUE(rt->menu_position_blocked(Vector2(400, 400), 20));
    EXPECT_FALSE(rt->menu_position_blocked(Vector2(500, 400), 20));
    // No collider is near x = 50, so it is the edge of the play field that blocks here.
    EXPECT_TRUE(rt->menu_position_blocked(Vector2(50, 400), 20));
    // Inside a collider, but a door opening (grown by 6) is never blocked.
    EXPECT_FALSE(rt->menu_position_blocked(Vector2(1130, 340), 20));
    // The opening spans x = 1100 to 1160 and grows to 1166, while the collider behind it runs on
    // to 1170. So 1165 is still open and 1167, two units further, is solid again.
    EXPECT_FALSE(rt->menu_position_blocked(Vector2(1165, 340), 20));
    EXPECT_TRUE(rt->menu_position_blocked(Vector2(1167, 340), 20));

    rt->menu_room_id = "back";
    // The back room lists its walls under "collisions" as bare arrays. The array becomes a
    // dictionary named "legacy" and the "junk" string is dropped, which leaves one collider out of
    // two entries.
    const Array colliders = rt->menu_room_colliders();
    ASSERT_EQ(colliders.size(), 1u);
    EXPECT_EQ(colliders[0].dict().get("name").as_string(), "legacy");
    EXPECT_TRUE(rt->menu_position_blocked(Vector2(750, 300), 20));
}

TEST_F(MenuRoom, WallsStopOrSlideTheOfficer) {
    // Straight into the block's left face: stops at the last free sub-step.
    const Vector2 stopped = rt->menu_resolve_collision(Vector2(300, 400), Vector2(400, 400), 20);
    // The face is at x = 380, so the officer's centre can't pass 360.85. The lower bound allows a
    // stop about one sub-step of 5 units short of that, because the last free sub-step is kept
    // rather than the exact contact point.
    EXPECT_LT(stopped.x, 380 - 19.15 + 0.01);
    EXPECT_GT(stopped.x, 380 - 19.15 - 5.01);
    // A head-on hit has no sideways part to slide along, so y must stay exactly as it was.
    EXPECT_EQ(stopped.y, 400);
    // At an angle it slides down the face, then goes on diagonally past the corner.
    const Vector2 slide = rt->menu_resolve_collision(Vector2(340, 400), Vector2(400, 460), 20);
    // The full 60 units of y are covered, since only the x part is blocked. x is held near 360
    // until y passes 439.15 (420 plus the radius), and the remaining 21 units or so of the
    // diagonal then carry it to about 381, inside the bounds below.
    EXPECT_NEAR(slide.y, 460.0, 1e-3);
    EXPECT_GT(slide.x, 361.0);
    EXPECT_LT(slide.x, 390.0);
}

TEST_F(MenuRoom, KeyboardDiagonalMovesAt190AndAStrongerJoystickWins) {
    rt->menu_player_pos = Vector2(600, 300);
    rt->hold(plume::Key::D);
    rt->hold(plume::Key::S);
    rt->update_main_menu_scene(0.1);
    // 190 units per second for 0.1 s is 19 units along the diagonal. If the two key directions
    // were added without normalising, the step would be about 26.9.
    EXPECT_NEAR(rt->menu_player_pos.distance_to(Vector2(600, 300)), 19.0, 1e-3);
    // Right and down are held equally, and the vertical part decides the facing. The same holds
    // for up and left further down, which gives "back".
    EXPECT_EQ(rt->menu_player_facing, "front");
    EXPECT_NEAR(rt->menu_player_phase, 1.0, 1e-9);

    rt->hold(plume::Key::S, false);
    rt->hold(plume::Key::D, false);
    rt->hold(plume::Key::W);
    rt->hold(plume::Key::A);
    rt->update_main_menu_scene(0.1);
    EXPECT_EQ(rt->menu_player_facing, "back");

    // A shorter joystick is ignored while keys are held...
    const Vector2 before = rt->menu_player_pos;
    // The stick points right while W and A pull up and left. Its length of 0.5 loses to the
    // keyboard's 1, so x must still fall; the two inputs are not summed.
    rt->joystick_vector = Vector2(0.5, 0);
    rt->update_main_menu_scene(0.1);
    EXPECT_LT(rt->menu_player_pos.x, before.x);
    // ...a joystick alone moves the officer by its own length.
    rt->hold(plume::Key::W, false);
    rt->hold(plume::Key::A, false);
    const Vector2 from = rt->menu_player_pos;
    rt->update_main_menu_scene(0.1);
    // The stick's length scales the speed: 190 * 0.5 * 0.1 = 9.5 units. It is still at (0.5, 0)
    // from the step above, so releasing the keys is enough to hand control to it.
    EXPECT_NEAR(rt->menu_player_pos.x - from.x, 9.5, 1e-3);
    EXPECT_EQ(rt->menu_player_facing, "right");
}

TEST_F(MenuRoom, RewardsRollOncePerRoomAndTheHiddenDoorMovesEveryTime) {
    int only_eap = 0, two_credits = 0;
    for (uint64_t seed = 1; seed <= 4000; ++seed) {
        rt->rng.set_seed(seed);
        // A room rolls its rewards only while it is absent from this record, so without the reset
        // every seed after the first would find nothing.
        rt->menu_rewarded_rooms = Dictionary();
        rt->setup_menu_room_secrets();
        const Array r = rt->menu_reward_pickups;
        int credits = 0, eap = 0;
        for (const Variant& p : r) {
            const Dictionary d = p.dict();
            const int64_t value = d.get("value").as_int();
            if (d.get("type").as_string() == "eap") {
                ++eap;
                ASSERT_TRUE(value == 1 || value == 2);
            } else {
                ++credits;
                ASSERT_GE(value, 1);
                // The counter is raised before this check, so it tells the two rolls apart: the
                // first credit pickup may be worth 1 to 6, the second only 1 to 4.
                ASSERT_LE(value, credits == 1 ? 6 : 4);
            }
            // Rewards have to lie more than 100 units from the officer, so that entering a room
            // never collects them at once.
            ASSERT_GT(d.get("pos").as_vector2().distance_to(rt->menu_player_pos), 100.0f);
        }
        ASSERT_LE(credits, 2);
        ASSERT_LE(eap, 1);
        // The first pickup, when there are credits, is the larger roll.
        if (credits > 0) {
            ASSERT_EQ(r[0].dict().get("type").as_string(), "credits");
        }
        // Counts rooms that hold EAP and no credits, which shows that the EAP roll does not depend
        // on the credit roll having succeeded.
        only_eap += (eap == 1 && credits == 0) ? 1 : 0;
        two_credits += credits == 2 ? 1 : 0;
    }
    EXPECT_GT(only_eap, 0);
    // A second credit needs both chances to succeed: 0.7 * 0.18 = 0.126, or about 504 of the 4000
    // seeds. The tolerance is nearly five standard errors wide, and the fixed seeds give the same
    // count on each run.
    EXPECT_NEAR(two_credits / 4000.0, 0.7 * 0.18, 0.025);

    // Entering the room again this visit: no rewards, but a new hidden door and a reset hold.
    rt->menu_hidden_door_progress = 1.2;
    // The record is deliberately not cleared this time. The last pass of the loop left the room in
    // it, so this call counts as a return visit.
    rt->setup_menu_room_secrets();
    EXPECT_TRUE(rt->menu_reward_pickups.empty());
    EXPECT_EQ(rt->menu_hidden_door_progress, 0.0);
}

TEST_F(MenuRoom, TwoRewardsUnderTheOfficerAreBothCreditedAndSavedAndEapIsExplainedOnce) {
    // Measured from the officer at (200, 300), the pickups are 10, 28 and 60 units away. The first
    // two are in reach and the third has to stay, so removing entries during the pass must neither
    // skip nor drop a neighbour.
    rt->menu_reward_pickups = Array{
        Dictionary{{"type", "credits"}, {"value", 4}, {"pos", Vector2(210, 300)}, {"phase", 0.0}},
        Dictionary{{"type", "eap"}, {"value", 1}, {"pos", Vector2(200, 328)}, {"phase", 0.0}},
        Dictionary{{"type", "credits"}, {"value", 2}, {"pos", Vector2(260, 300)}, {"phase", 0.0}},
    };
    rt->update_menu_rewards();
    EXPECT_EQ(rt->menu_reward_pickups.size(), 1u);
    EXPECT_EQ(rt->save_int("credits"), 4);
    EXPECT_EQ(rt->save_int("menu_credits_found"), 4);
    EXPECT_EQ(rt->save_int("employee_appreciation_points"), 1);
    EXPECT_EQ(rt->save_int("menu_eap_found"), 1);
    // Each pickup is saved and sounded separately, even when two are taken in the same call.
    EXPECT_EQ(rt->saves, 2);
    EXPECT_EQ(rt->sound_count("pickup@-12"), 2);
    ASSERT_NE(rt->floater("LOOSE SHIFT CREDITS +4"), nullptr);
    // The text appears 45 units above the officer, not at the pickup's own position.
    EXPECT_EQ(rt->floater("LOOSE SHIFT CREDITS +4")->pos, Vector2(200, 255));
    const char* explain = "EAP // RARE COMPANY CURRENCY FOR SPECIAL PURCHASES";
    ASSERT_NE(rt->floater(explain), nullptr);
    EXPECT_TRUE(rt->floater(explain)->center);
    EXPECT_TRUE(rt->save_data.get("eap_explained").as_bool());

    // The first explanation has to go, or the lookup at the end would find the old floater instead
    // of proving that no new one was made. The new record also leaves out "phase", which
    // collecting must tolerate.
    rt->floaters.clear();
    rt->menu_reward_pickups = Array{Dictionary{{"type", "eap"}, {"value", 2}, {"pos", Vector2(200, 300)}}};
    rt->update_menu_rewards();
    EXPECT_EQ(rt->save_int("employee_appreciation_points"), 3);
    // The eap_explained flag in the save suppresses the text, so the explanation stays away
    // although the points still rise from 1 to 3.
    EXPECT_EQ(rt->floater(explain), nullptr);
}

TEST_F(MenuRoom, TheHiddenDoorHoldDecaysSlowlyAndCompletesAt18Seconds) {
    // Starting from another difficulty makes the switch to "standard" at the end visible.
    rt->selected_difficulty = "weenie";
    rt->menu_player_pos = Vector2(880, 300);
    rt->update_menu_hidden_door(1.0);
    rt->menu_player_pos = Vector2(700, 300);
    rt->update_menu_hidden_door(1.0);
    // One second at the door, 20 units from it, gives 1.0. One second away takes off 0.65 instead
    // of clearing the hold, which leaves 0.35.
    EXPECT_NEAR(rt->menu_hidden_door_progress, 0.35, 1e-9);
    rt->menu_player_pos = Vector2(880, 300);
    rt->update_menu_hidden_door(1.0);
    EXPECT_EQ(rt->count("start_game"), 0);
    // The hold stood at 0.35 + 1.0 = 1.35 after the last step, short of 1.8. Another 0.45 reaches
    // the limit exactly, so the limit itself must count as complete.
    rt->update_menu_hidden_door(0.45);
    EXPECT_EQ(rt->count("start_game"), 1);
    // Through the door into the backrooms, at the standard difficulty, the mode unlocked and saved.
    EXPECT_EQ(rt->selected_game_mode, "backrooms");
    EXPECT_EQ(rt->selected_difficulty, "standard");
    EXPECT_TRUE(rt->save_data.get("backrooms_unlocked").as_bool());
    EXPECT_EQ(rt->count("sync_achievements(true)"), 1);
    EXPECT_GE(rt->saves, 1);
}

TEST_F(MenuRoom, NoMenuDoorActsInTheFrameTheHiddenDoorStartsARun) {
    // Officer on both the hidden door and the lobby's target-less door.
    rt->menu_player_pos = Vector2(630, 630);
    rt->menu_hidden_door_pos = Vector2(630, 630);
    // 1.79 plus the 0.02 frame passes 1.8, so the run starts inside this very update, while the
    // officer also stands in the target-less door's rectangle.
    rt->menu_hidden_door_progress = 1.79;
    rt->update_main_menu_scene(0.02);
    EXPECT_EQ(rt->count("start_game"), 1);
    // A cooldown still at zero is the sign that no menu door was used after the run had started.
    EXPECT_EQ(rt->door_cooldown, 0.0);
}

TEST_F(MenuRoom, MenuDoorsChangeRoomWithCooldownAndATargetlessDoorRerollsTheHiddenDoor) {
    rt->menu_player_pos = Vector2(1130, 340);
    rt->menu_check_doors();
    EXPECT_EQ(rt->menu_room_id, "back");
    EXPECT_EQ(rt->menu_player_pos, Vector2(200, 400));
    EXPECT_DOUBLE_EQ(rt->door_cooldown, 0.65);
    // Going through a door also runs the new room's reward set-up, which records the visit under a
    // "map/room" key.
    EXPECT_TRUE(rt->menu_rewarded_rooms.has("corvane_plaza/back"));

    rt->menu_room_id = "lobby";
    rt->menu_player_pos = Vector2(630, 630);
    rt->menu_check_doors();
    EXPECT_EQ(rt->menu_room_id, "lobby");
    // Only the door check is called here, with no frames to run the cooldown down, so the 0.65
    // left by the first door is cleared by hand.
    rt->door_cooldown = 0.0;
    rt->joystick_vector = Vector2(0.3, 0.3);
    rt->menu_hidden_door_progress = 1.0;
    rt->menu_player_pos = Vector2(630, 630);
    rt->menu_check_doors();
    EXPECT_EQ(rt->menu_room_id, "lobby");
    // The target-less door keeps the room but puts the officer on the default point (640, 430),
    // away from the door. The lobby's own spawn at (400, 400) is not used.
    EXPECT_EQ(rt->menu_player_pos, Vector2(640, 430));
    EXPECT_EQ(rt->menu_hidden_door_progress, 0.0);
    EXPECT_EQ(rt->joystick_vector, Vector2());
}

TEST_F(MenuRoom, NonFiniteInputLeavesTheOfficerWhereItWasAndCollectsNothing) {
    const float nan = NAN, inf = INFINITY;
    // Each row spoils one input of the frame: the stick, the frame time or the position. The
    // others stay finite, so a failure names its cause.
    const struct {
        const char* what;
        Vector2 pos, stick;
        double delta;
    } cases[] = {
        {"NaN joystick", {200, 300}, {nan, 0}, 0.1}, {"infinite joystick", {200, 300}, {inf, -inf}, 0.1},
        {"NaN frame time", {200, 300}, {1, 0}, NAN}, {"infinite frame time", {200, 300}, {0.6f, 0.8f}, INFINITY},
        {"NaN position", {nan, nan}, {1, 0}, 0.1},   {"infinite position", {inf, 300}, {0, 0}, 0.1},
    };
    for (const auto& c : cases) {
        rt->menu_player_pos = c.pos;
        rt->joystick_vector = c.stick;
        // The pickup is far from every finite starting point. It guards against a NaN distance
        // passing the reach test, since comparisons with NaN are false and a negated test would
        // then count as near.
        rt->menu_reward_pickups =
            Array{Dictionary{{"type", "credits"}, {"value", 3}, {"pos", Vector2(700, 600)}, {"phase", 0.0}}};
        rt->update_main_menu_scene(c.delta);
        const Vector2 at = rt->menu_player_pos;
        // NaN never equals itself, so a NaN coordinate is matched with isnan, while infinities
        // compare equal as usual. A coordinate that turns from NaN into a number, or the other way
        // round, fails as well.
        EXPECT_TRUE((std::isnan(at.x) ? std::isnan(c.pos.x) : at.x == c.pos.x) &&
                    (std::isnan(at.y) ? std::isnan(c.pos.y) : at.y == c.pos.y))
            << c.what;
        EXPECT_EQ(rt->menu_reward_pickups.size(), 1u) << c.what;
    }
    EXPECT_EQ(rt->saves, 0);
}

// The authored maps, walked with held keys: the officer heads for a found credit and picks it up.
TEST(MenuRoomAuthored, WalkingOntoAFoundCreditCreditsTheSave) {
    const std::filesystem::path source(MARROWBY_SOURCE_DIR);
    // Checked before the resource folder is changed, because a failed ASSERT leaves the test at
    // once and would skip the call at the end that sets it again.
    ASSERT_TRUE(std::filesystem::exists(source / "assets/maps/corvane_plaza/map.json"));
    plume::set_resources_dir(source.string());
    bool collected = false;
    // One finished walk is enough. A seed may put no credits in the room, or the straight walk may
    // get stuck or leave through a door, so further seeds are tried.
    for (uint64_t seed = 1; seed <= 40 && !collected; ++seed) {
        // A new probe per seed keeps credits and saves of an abandoned walk out of the next one.
        auto rt = std::make_shared<RoomLifeProbe>();
        rt->map_lib = std::make_shared<marrowby::MarrowbyMapLibrary>();
        rt->rng.set_seed(seed);
        rt->screen = "menu";
        rt->setup_main_menu_scene();
        // Whatever lies in the room in credits; the save must gain exactly what was picked up.
        auto credits_lying = [&] {
            int64_t sum = 0;
            for (const Variant& p : rt->menu_reward_pickups)
                if (p.dict().get("type").as_string() == "credits") sum += p.dict().get("value").as_int();
            return sum;
        };
        Vector2 target;
        bool found = false;
        for (const Variant& p : rt->menu_reward_pickups) {
            if (p.dict().get("type").as_string() != "credits") continue;
            target = p.dict().get("pos").as_vector2();
            found = true;
            break;
        }
        if (!found) continue;
        const int64_t lying_before = credits_lying();
        const std::string room = rt->menu_room_id;
        // 900 frames of 1/60 s are 15 seconds, enough for about 2850 units at walking speed. An
        // officer stuck behind furniture therefore gives up instead of looping forever.
        for (int frame = 0; frame < 900 && rt->save_int("menu_credits_found") == 0; ++frame) {
            const Vector2 d = target - rt->menu_player_pos;
            // The 4-unit dead band stops the keys from flipping around the target: a frame moves
            // the officer at most about 3.2 units, less than the band's full width of 8.
            rt->hold(plume::Key::D, d.x > 4);
            rt->hold(plume::Key::A, d.x < -4);
            rt->hold(plume::Key::S, d.y > 4);
            rt->hold(plume::Key::W, d.y < -4);
            rt->update_main_menu_scene(1.0 / 60.0);
            // Another room rolls its own pickups: this walk no longer says anything.
            if (rt->screen != "menu" || rt->menu_room_id != room) break;
        }
        if (rt->save_int("menu_credits_found") > 0 && rt->menu_room_id == room) {
            collected = true;
            // The difference is used instead of the target's own value, because a second credit
            // may be collected in the same frame.
            const int64_t picked_up = lying_before - credits_lying();
            EXPECT_GE(picked_up, 1);
            EXPECT_EQ(rt->save_int("credits"), picked_up);
            EXPECT_EQ(rt->save_int("menu_credits_found"), picked_up);
            EXPECT_GE(rt->saves, 1);
        }
    }
    plume::set_resources_dir("");
    // Without this check the test would pass even if no seed ever reached a credit, since the
    // checks in the loop would never run.
    EXPECT_TRUE(collected);
}

}  // namespace
}  // namespace roomlife_test
