/*
 * Checks one frame of officer movement at a time: how keys and stick become a direction, which
 * factors scale the speed, and what stops, diverts or clamps the result. Each case builds a fresh
 * probe, sets state on it, runs update_player through step and compares the displacement.
 * Collision, blocking and rescue positions are replaced by small functions assigned to the probe,
 * and called() tells which hooks the frame reached. Setup has to come before step, because one
 * call does the whole frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "frame_probe.hpp"

namespace {

using frame_test::FrameProbe;
using plume::Key;
using plume::Vector2;

// Starts at (640, 400), far enough from the field limits that a 0.1 s step is never clamped. The
// numbers in these tests assume the plain speed of 230, so such a step covers 23 units.
struct MoveProbe : FrameProbe {
    MoveProbe() {
        screen = "game";
        fake_doors = true;
        player_pos = {640, 400};
    }
    Vector2 step(double delta = 0.1) {
        const Vector2 before = player_pos;
        update_player(delta);
        return player_pos - before;
    }
};

TEST(PlayerMovement, KeysGiveUnitDiagonalsAndOppositeKeysCancel) {
    {
        MoveProbe p;
        p.hold(Key::W);
        p.hold(Key::D);
        const Vector2 moved = p.step();
        EXPECT_NEAR(moved.length(), 23.0, 1e-3);  // 230 u/s for 0.1 s, not 32.5
        // Y grows downward, so W with D gives equal and opposite components, about 16.26 each.
        EXPECT_NEAR(moved.x, -moved.y, 1e-4);
    }
    {
        MoveProbe p;
        p.hold(Key::A);
        p.hold(Key::D);
        p.hold(Key::Down);
        const Vector2 moved = p.step();
        // A and D cancel before the direction is normalised, so Down alone still gets the full 23
        // units.
        EXPECT_FLOAT_EQ(moved.x, 0.0f);
        EXPECT_NEAR(moved.y, 23.0, 1e-3);
    }
    {
        MoveProbe p;  // a released key stops counting
        p.hold(Key::Left);
        p.hold(Key::Left, false);
        EXPECT_EQ(p.step(), Vector2());
    }
}

TEST(PlayerMovement, JoystickScalesSpeedAndAFullKeyBeatsAPartialStick) {
    {
        MoveProbe p;
        p.joystick_vector = {0.5, 0};
        // A stick shorter than one unit keeps its length as a speed scale: 0.5 * 23 = 11.5.
        EXPECT_NEAR(p.step().x, 11.5, 1e-3);
    }
    {
        MoveProbe p;
        p.joystick_vector = {0, 0.9f};
        // The key's length of 1 beats the stick's 0.9 and replaces it outright. If the two were
        // blended, y would not be zero.
        p.hold(Key::D);
        const Vector2 moved = p.step();
        EXPECT_NEAR(moved.x, 23.0, 1e-3);
        EXPECT_FLOAT_EQ(moved.y, 0.0f);
    }
}

TEST(PlayerMovement, SpeedFactorsMultiplyInTheirOrder) {
    struct Row {
        const char* name;
        std::function<void(MoveProbe&)> setup;
        double factor;
    } rows[] = {
        {"base", [](MoveProbe&) {}, 1.0},
        {"flee rank 2", [](MoveProbe& p) { p.flee_rank = 2; }, 1.06},
        {"trauma plates", [](MoveProbe& p) { p.special_equipment.insert("trauma_plates"); }, 0.94},
        {"coffee wins over the crash",
         [](MoveProbe& p) {
             // Both timers run, yet only the boost counts: 1.15, not 1.15 * 0.88 = 1.012.
             p.coffee_boost_timer = 1;
             p.coffee_crash_timer = 1;
         },
         1.15},
        {"caffeine crash", [](MoveProbe& p) { p.coffee_crash_timer = 1; }, 0.88},
        {"pink sugar, slushie, flow",
         [](MoveProbe& p) {
             // Three independent timers stack by multiplication to about 1.391, so the step is
             // close to 32 units.
             p.pink_sugar_timer = 1;
             p.slushie_timer = 1;
             p.flow_state_timer = 1;
         },
         1.12 * 1.08 * 1.15},
        {"driving to the car park",
         [](MoveProbe& p) {
             // Mode and task are both needed for the 1.35; a later row sets the task alone and
             // expects 1.
             p.selected_game_mode = "unarmed";
             p.active_service_task.set("id", "park_car");
         },
         1.35},
        {"car park task outside the job mode", [](MoveProbe& p) { p.active_service_task.set("id", "park_car"); }, 1.0},
        {"expedition terrain",
         [](MoveProbe& p) {
             p.expedition_run = true;
             p.expedition_local_move_mult = 0.5;
         },
         0.5},
        {"terrain ignored in the revive trial",
         [](MoveProbe& p) {
             p.expedition_run = true;
             p.expedition_local_move_mult = 0.5;
             // Same terrain multiplier as the row above, so only this flag accounts for the factor
             // going back to 1.
             p.revive_trial_active = true;
         },
         1.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MoveProbe p;
        r.setup(p);
        p.hold(Key::D);
        EXPECT_NEAR(p.step().x, 23.0 * r.factor, 1e-3);
    }
}

TEST(PlayerMovement, DazedOfficerStandsReleasesTheStickAndKeepsFacing) {
    MoveProbe p;
    p.player_facing = "left";
    p.player_dazed_timer = 0.5;
    p.joystick_vector = {0, 1};
    // Stick and key both ask for movement. The daze must clear the stick as well as ignore it, and
    // D must not turn the officer from left to right.
    p.hold(Key::D);
    EXPECT_EQ(p.step(), Vector2());
    EXPECT_EQ(p.joystick_vector, Vector2());
    EXPECT_EQ(p.player_facing, "left");
    EXPECT_DOUBLE_EQ(p.player_move_phase, 0.0);
}

TEST(PlayerMovement, CentreStaysInThePlayFieldShrunkBy22) {
    MoveProbe p;
    p.player_pos = {70, 140};
    p.hold(Key::A);
    p.hold(Key::W);
    // A full second moves about 162.6 units per axis, which would end near (-93, -23), so both
    // axes clamp to their lower limits.
    p.step(1.0);
    EXPECT_EQ(p.player_pos, Vector2(60, 127));
    // Opposite keys cancel, so A and W must be released before D and S can move the officer.
    p.hold(Key::A, false);
    p.hold(Key::W, false);
    p.hold(Key::D);
    p.hold(Key::S);
    // Crossing from x 60 to 1220 takes 1160 units, or eight steps of about 162.6; the remaining
    // steps show that the corner holds.
    for (int i = 0; i < 10; ++i) p.step(1.0);
    EXPECT_EQ(p.player_pos, Vector2(1220, 658));
}

TEST(PlayerMovement, FacingFollowsInputEvenAgainstAWall) {
    MoveProbe p;
    p.resolve = [](Vector2 old_pos, Vector2, double) { return old_pos; };  // stuck
    p.hold(Key::W);
    EXPECT_EQ(p.step(0.5), Vector2());
    EXPECT_EQ(p.player_facing, "back");
    // The walk phase follows input and time rather than distance covered: 0.5 s adds 5.5 although
    // the position did not change.
    EXPECT_DOUBLE_EQ(p.player_move_phase, 5.5);
    // Doors are still checked when collision cancels the whole step, so pushing against a wall can
    // reach one.
    EXPECT_TRUE(p.called("check_doors"));
}

TEST(PlayerMovement, HotelCarCrashesOnlyWhenNudgedIntoSomethingWithin27) {
    auto hotel = [](MoveProbe& p) {
        p.selected_game_mode = "unarmed";
        p.existing_tasks.insert("park_car");
        // A parked car 40 units to the right of the officer's centre.
        p.blocked = [](Vector2 pos, double radius) { return pos.x + radius >= 680.0f; };
    };
    {
        MoveProbe p;
        hotel(p);
        p.hold(Key::D);
        p.step(0.1);  // desired x 663: 663 + 27 reaches the car, 663 + 20 would not
        EXPECT_TRUE(p.called("fail_hotel_car_crash"));
        EXPECT_EQ(p.player_pos, Vector2(640, 400));
        // The crash also cuts the frame short: the officer keeps the old position and no door is
        // tried.
        EXPECT_FALSE(p.called("check_doors"));
    }
    {
        MoveProbe p;
        hotel(p);
        p.player_pos = {660, 400};  // standing against it
        // No key is held. Touching the car is not enough for a crash; there has to be a move
        // towards it.
        p.step(0.1);
        EXPECT_FALSE(p.called("fail_hotel_car_crash"));
    }
    {
        MoveProbe p;  // the renovation site's car is not the hotel car
        hotel(p);
        p.accordium_run = true;
        p.hold(Key::D);
        p.step(0.1);
        EXPECT_FALSE(p.called("fail_hotel_car_crash"));
    }
}

TEST(PlayerMovement, ReviveTrialPassesThroughEverythingAndTakesNoDoor) {
    MoveProbe p;
    p.revive_trial_active = true;
    // With every position blocked, a full step proves that the trial skips blocking altogether,
    // including the move out of an obstacle checked below.
    p.blocked = [](Vector2, double) { return true; };
    p.hold(Key::D);
    EXPECT_NEAR(p.step().x, 23.0, 1e-3);
    EXPECT_FALSE(p.called("resolve_map_collision"));
    EXPECT_FALSE(p.called("check_doors"));
    EXPECT_FALSE(p.called("find_safe_room_position(parking_lot)"));
}

TEST(PlayerMovement, AnOfficerInsideAnObstacleIsMovedOutFirst) {
    MoveProbe p;
    // Only the exact starting point is blocked, so the rescue runs once and its result counts as
    // free ground.
    p.blocked = [](Vector2 pos, double) { return pos == Vector2(640, 400); };
    p.safe_position = [](const std::string&, Vector2, double) { return Vector2(700, 400); };
    // No input is given, so the final position comes from the rescue alone.
    p.step();
    EXPECT_TRUE(p.called("find_safe_room_position(parking_lot)"));
    EXPECT_EQ(p.player_pos, Vector2(700, 400));
}

TEST(PlayerMovement, NonFiniteStickSpeedOrFrameTimeLeavesTheOfficerWhereItWas) {
    const float nan = NAN, inf = INFINITY;
    // Stick rows test bad input directly. The key rows supply a valid direction, so that only the
    // speed or frame time is non-finite.
    const struct {
        const char* what;
        Vector2 stick;
        bool diagonal_keys;
        double speed, delta;
    } cases[] = {
        {"NaN joystick", {nan, nan}, false, 230, 0.1},
        {"infinite joystick", {inf, inf}, false, 230, 0.1},
        {"NaN frame time", {}, true, 230, NAN},
        // Clamped into the play field, an infinite step would be a finite jump to its corner.
        {"infinite frame time", {}, true, 230, INFINITY},
        {"infinite speed", {}, true, INFINITY, 0.1},
    };
    for (const auto& c : cases) {
        MoveProbe p;
        // The real slide, in a room with nothing in it.
        p.resolve = [&p](Vector2 from, Vector2 to, double radius) {
            // The qualified name bypasses the probe's own override; an unqualified call could come
            // back into this function.
            return p.marrowby::RuntimeNavigation::resolve_map_collision(from, to, radius);
        };
        p.joystick_vector = c.stick;
        // Two keys put the bad value on both axes, pointing at the lower right corner.
        if (c.diagonal_keys) {
            p.hold(Key::D);
            p.hold(Key::S);
        }
        p.player_speed = c.speed;
        EXPECT_EQ(p.step(c.delta), Vector2()) << c.what;
    }
}

TEST(PlayerMovement, ModalStatesHoldTheOfficer) {
    {
        MoveProbe p;  // downed in a shared run
        p.mp_game_active = true;
        p.can_act = false;
        // Both inputs are active, so the zero step cannot come from a lack of input, and the stick
        // has a value to lose.
        p.joystick_vector = {1, 0};
        p.hold(Key::D);
        EXPECT_EQ(p.step(), Vector2());
        EXPECT_EQ(p.joystick_vector, Vector2());
    }
    {
        MoveProbe p;  // a renovation-site overlay is open
        p.accordium_run = true;
        p.accordium_overlay = "manager";
        p.joystick_vector = {1, 0};
        EXPECT_EQ(p.step(), Vector2());
        EXPECT_EQ(p.joystick_vector, Vector2());
    }
    {
        MoveProbe p;  // driving hands over to the car
        p.accordium_run = true;
        p.accordium_state.set("driving", true);
        p.hold(Key::D);
        EXPECT_EQ(p.step(), Vector2());
        // The officer stands still because the frame is passed to the driving update, not because
        // it is dropped.
        EXPECT_TRUE(p.called("update_accordium_driving"));
    }
    {
        MoveProbe p;  // the police stop holds the car
        p.accordium_run = true;
        p.accordium_state.set("driving", true);
        p.accordium_state.set("cop_stage", "talking");
        // Starts above zero so that the final 0 shows the stop itself brakes the car, even though
        // the driving update is skipped.
        p.accordium_state.set("car_speed", 80.0);
        p.accordium_overlay = "cop";
        p.step();
        EXPECT_FALSE(p.called("update_accordium_driving"));
        EXPECT_DOUBLE_EQ(p.accordium_state.get("car_speed").as_float(), 0.0);
    }
}

}  // namespace
