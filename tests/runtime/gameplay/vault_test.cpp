/*
 * Checks the parkour vault: where it lands, why it refuses, which direction it takes and when its
 * button is ready. The probe replaces collision with a list of boxes, so each landing can be
 * worked out by hand from (400, 400). A vault looks ahead for an obstacle, rejects wall-like or
 * wide ones, scans for clear ground behind it, then moves the player and sets the cooldowns.
 * Refusals leave the player in place and either show one floater or stay silent, depending on the
 * cause.
 */
#include <gtest/gtest.h>

#include <functional>

#include "frame_probe.hpp"

namespace {

using frame_test::FrameProbe;
using plume::Key;
using plume::Rect2;
using plume::Vector2;

// A room of plain boxes: a point is blocked inside a box or off the play field. The body radius
// is left out so the probe distances of a case can be read straight off the boxes.
struct VaultProbe : FrameProbe {
    // Read at each blocked query, so boxes added after construction count at once.
    std::vector<Rect2> boxes;
    VaultProbe() {
        screen = "game";
        upgrade_levels.set("parkour", 1);
        player_pos = {400, 400};
        player_facing = "right";
        // Captures this, so a probe must stay where it was built; a copy would go on reading the
        // boxes of the original.
        blocked = [this](Vector2 pos, double) {
            if (!GAME_RECT.has_point(pos)) return true;
            for (const Rect2& b : boxes)
                if (b.has_point(pos)) return true;
            return false;
        };
    }
    // Adds the box twice: boxes makes it solid, colliders gives it a name for the wall check. A
    // box pushed straight into boxes is solid but nameless.
    void add_named(const Rect2& box, const std::string& name) {
        boxes.push_back(box);
        plume::Dictionary collider;
        collider.set("rect", box);
        collider.set("name", name);
        colliders.push_back(collider);
    }
    std::string last_floater() const { return floaters.empty() ? "" : floaters.back().text; }
};

TEST(ParkourVault, LandsAtTheNearestClearPointPastAShortObstacle) {
    struct Row {
        const char* name;
        Rect2 box;
        // The first blocked probe is at x 440 and the landing scan tries 454, 458 and so on up to
        // 494. A box's far edge is outside it, so the one ending at 470 gives 470, after 454 to
        // 466 are found blocked.
        Vector2 landing;
    } rows[] = {
        {"thin: 14 beyond the first blocked probe", Rect2(440, 380, 10, 40), {454, 400}},
        {"30 deep", Rect2(440, 380, 30, 40), {470, 400}},
        // The scan steps by 4 from 4 past the obstacle, so 44 past it is its last point.
        {"54 deep: the farthest landing", Rect2(440, 380, 54, 40), {494, 400}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        VaultProbe p;
        p.add_named(r.box, "planter");  // named, but not wall-like
        // Starting from zero shows that the vault itself sets the 0.22.
        p.door_cooldown = 0.0;
        // Not zero, so that the check further down can see the vault clear the stick.
        p.joystick_vector = {0.05f, 0};
        EXPECT_TRUE(p.try_parkour_vault());
        EXPECT_EQ(p.player_pos, r.landing);
        EXPECT_EQ(p.parkour_fx_start, Vector2(400, 400));
        EXPECT_EQ(p.parkour_fx_end, r.landing);
        EXPECT_DOUBLE_EQ(p.parkour_fx_timer, 0.42);
        EXPECT_DOUBLE_EQ(p.parkour_cooldown, 12.0);
        EXPECT_DOUBLE_EQ(p.door_cooldown, 0.22);
        EXPECT_DOUBLE_EQ(p.player_move_phase, 2.4);
        EXPECT_EQ(p.player_facing, "right");
        EXPECT_EQ(p.joystick_vector, Vector2());
        // Must stop the test on failure, because the next line indexes the first floater.
        ASSERT_EQ(p.floater_texts(), std::vector<std::string>{"VAULT // UNPAID PARKOUR"});
        EXPECT_EQ(p.floaters[0].pos, r.landing + Vector2(0, -52));
        EXPECT_EQ(p.sounds, std::vector<std::string>{"cart@-18"});
    }
}

// Each row breaks one condition and expects its own text. For width, the points 54 to either side
// of the path are tested: at y 346 and 454 a box from 300 to 500 covers both, while the usual one
// from 380 to 420 covers neither.
TEST(ParkourVault, RefusesWhatItCannotCross) {
    struct Row {
        const char* name;
        std::function<void(VaultProbe&)> setup;
        const char* text;
    } rows[] = {
        {"nothing within 48, a wall at 50", [](VaultProbe& p) { p.boxes.push_back(Rect2(450, 105, 40, 575)); },
         "VAULT // NO SHORT OBSTACLE"},
        {"deeper than 46", [](VaultProbe& p) { p.boxes.push_back(Rect2(440, 380, 55, 40)); },
         "VAULT REJECTED // NO CLEAR LANDING"},
        {"wall-like name", [](VaultProbe& p) { p.add_named(Rect2(440, 380, 10, 40), "Perimeter_Fence"); },
         "VAULT REJECTED // WALL-LIKE BARRIER"},
        {"both sides 54 away blocked", [](VaultProbe& p) { p.boxes.push_back(Rect2(440, 300, 10, 200)); },
         "VAULT REJECTED // BARRIER TOO WIDE"},
        {"landing clamped into a box",
         [](VaultProbe& p) {
             p.player_pos = {1180, 400};
             // The box ends at 1221.5, short of the field's right edge, so clear ground exists
             // behind it. Clamping pulls the landing back into the box, which is reported
             // differently from finding no clear point at all.
             p.boxes.push_back(Rect2(1200, 380, 21.5, 40));
         },
         "VAULT REJECTED // LANDING BLOCKED"},
        {"cooling down", [](VaultProbe& p) { p.parkour_cooldown = 3.46; }, "VAULT COOLDOWN // 3.5s"},
        {"dazed", [](VaultProbe& p) { p.player_dazed_timer = 0.2; }, "VAULT DISABLED // DAZED"},
        {"parking the hotel car",
         [](VaultProbe& p) {
             // Mode and task together mean the hotel car is being parked; the next row reaches the
             // same text through the driving state.
             p.selected_game_mode = "unarmed";
             p.existing_tasks.insert("park_car");
         },
         "VAULT DISABLED // VEHICLE TASK"},
        {"driving on the renovation site",
         [](VaultProbe& p) {
             p.selected_game_mode = "unarmed";
             p.accordium_run = true;
             p.accordium_state.set("driving", true);
         },
         "VAULT DISABLED // VEHICLE TASK"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        VaultProbe p;
        r.setup(p);
        // Taken after setup because one row moves the player.
        const Vector2 start = p.player_pos;
        EXPECT_FALSE(p.try_parkour_vault());
        EXPECT_EQ(p.player_pos, start);
        ASSERT_EQ(p.floater_texts(), std::vector<std::string>{r.text});
        EXPECT_FALSE(p.floaters[0].center);
        EXPECT_EQ(p.floaters[0].pos, start + Vector2(0, -46));
        // The same refusal again with messages off: still false, and the floater count stays at
        // one.
        EXPECT_FALSE(p.try_parkour_vault(false));
        EXPECT_EQ(p.floaters.size(), 1u);  // silent when asked to be
    }
}

// These states refuse without a floater even though messages are on, unlike the refusals above,
// which explain themselves.
TEST(ParkourVault, SilentRefusals) {
    struct Row {
        const char* name;
        std::function<void(VaultProbe&)> setup;
    } rows[] = {
        {"not unlocked", [](VaultProbe& p) { p.upgrade_levels.clear(); }},
        {"paused", [](VaultProbe& p) { p.game_paused = true; }},
        {"upgrade choice", [](VaultProbe& p) { p.upgrade_open = true; }},
        {"exit choice", [](VaultProbe& p) { p.backrooms_exit_choice_open = true; }},
        {"not in a shift", [](VaultProbe& p) { p.screen = "menu"; }},
        {"downed in a shared run",
         [](VaultProbe& p) {
             p.mp_game_active = true;
             p.can_act = false;
         }},
        {"renovation-site overlay",
         [](VaultProbe& p) {
             p.accordium_run = true;
             p.accordium_overlay = "manager";
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        VaultProbe p;
        // This box can be vaulted, as the landing test shows, so only the state set by the row can
        // cause the refusal.
        p.boxes.push_back(Rect2(440, 380, 10, 40));
        r.setup(p);
        EXPECT_FALSE(p.try_parkour_vault());
        EXPECT_TRUE(p.floaters.empty());
        EXPECT_EQ(p.player_pos, Vector2(400, 400));
    }
}

TEST(ParkourVault, DirectionFromKeysThenStickThenFacing) {
    {
        VaultProbe p;  // facing "back", nothing held: straight up
        p.player_facing = "back";
        p.boxes.push_back(Rect2(380, 350, 40, 10));
        EXPECT_TRUE(p.try_parkour_vault());
        // The box covers y 350 up to but not including 360, so the first blocked probe is 356, and
        // 14 beyond it is 342.
        EXPECT_EQ(p.player_pos, Vector2(400, 342));
        EXPECT_EQ(p.player_facing, "back");
    }
    VaultProbe p;
    p.hold(Key::W);
    p.hold(Key::D);
    const Vector2 keys = p.parkour_input_direction();
    EXPECT_NEAR(keys.x, 0.7071, 1e-3);
    EXPECT_NEAR(keys.y, -0.7071, 1e-3);
    // Keys come first, so both are released before the stick is tested.
    p.hold(Key::W, false);
    p.hold(Key::D, false);
    p.joystick_vector = {0, 0.5f};
    // A half-pushed stick still gives a unit vector, so the reach of a vault does not depend on
    // how far the stick is pushed.
    EXPECT_EQ(p.parkour_input_direction(), Vector2(0, 1));
    // Too small to count as input. If it did count, the result would point right instead of
    // following the left facing.
    p.joystick_vector = {0.05f, 0};
    p.player_facing = "left";
    EXPECT_EQ(p.parkour_input_direction(), Vector2(-1, 0));
}

TEST(ParkourVault, LandingInADoorWaitsForTheLongerCooldown) {
    VaultProbe p;
    p.boxes.push_back(Rect2(440, 380, 10, 40));
    // Longer than the 0.22 a vault sets. The larger value is kept, so vaulting cannot shorten a
    // wait that is already running.
    p.door_cooldown = 0.5;
    EXPECT_TRUE(p.try_parkour_vault());
    EXPECT_DOUBLE_EQ(p.door_cooldown, 0.5);
}

// Readiness looks at the player's state and not at the surroundings: no row adds a box, yet the
// first one expects true. An unlock level of 0 counts as locked.
TEST(ParkourVault, ButtonReadiness) {
    struct Row {
        const char* name;
        std::function<void(VaultProbe&)> setup;
        bool ready;
    } rows[] = {
        {"ready", [](VaultProbe&) {}, true},
        {"locked", [](VaultProbe& p) { p.upgrade_levels.set("parkour", 0); }, false},
        {"cooling", [](VaultProbe& p) { p.parkour_cooldown = 0.1; }, false},
        {"dazed", [](VaultProbe& p) { p.player_dazed_timer = 0.1; }, false},
        {"paused", [](VaultProbe& p) { p.game_paused = true; }, false},
        {"exit choice", [](VaultProbe& p) { p.backrooms_exit_choice_open = true; }, false},
        {"parking",
         [](VaultProbe& p) {
             p.selected_game_mode = "unarmed";
             p.existing_tasks.insert("park_car");
         },
         false},
        {"overlay",
         [](VaultProbe& p) {
             p.accordium_run = true;
             p.accordium_overlay = "cop";
         },
         false},
        {"summary screen", [](VaultProbe& p) { p.screen = "summary"; }, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        VaultProbe p;
        r.setup(p);
        EXPECT_EQ(p.parkour_action_available(), r.ready);
    }
}

TEST(ParkourVault, WallLikeWordsAnywhereInTheName) {
    // The words match anywhere in the name and in either case, as in stair_railing and PERIMETER.
    for (const char* name : {"wall", "north_boundary", "PERIMETER", "chain_fence", "stair_railing", "doorframe_l"}) {
        SCOPED_TRACE(name);
        VaultProbe p;
        p.add_named(Rect2(440, 380, 10, 40), name);
        // The point lies on the box's left edge, which counts as touching the collider; the one
        // below is 40 units short of it.
        EXPECT_TRUE(p.parkour_named_wall_at(Vector2(440, 400)));
        EXPECT_FALSE(p.parkour_named_wall_at(Vector2(400, 400)));  // out of the collider's reach
    }
}

}  // namespace
