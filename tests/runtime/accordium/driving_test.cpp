// The patrol car's handling on the authored route rooms, its curbs and the turn island, the
// parking test and the park itself.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/accordium/site_probe.hpp"

namespace {

using accordium_test::SiteFixture;
using plume::Key;
using plume::Rect2;
using plume::Vector2;

// Drives the car by holding keys and stepping update_accordium_driving, then reads speed, heading
// and position back from the runtime. The car lives in rt.state() (car_heading, car_speed,
// car_steer) and in rt.player_pos, which stands for the car while driving. A test places the car,
// holds keys and runs frames; place() leaves held keys and car_steer as they were, so tests that
// place the car several times release or set these themselves. The parking test needs no frames:
// it asks for the action label and performs the action directly.
class driving : public SiteFixture {
protected:
    void SetUp() override {
        SiteFixture::SetUp();
        rt.init_accordium_level();
        rt.init_accordium_service_tasks();
        rt.state()["traffic_red"] = false;
        place("accordium_road", Vector2(900, 440), M_PI, 0.0);
    }
    void place(const std::string& room, Vector2 p, double heading, double speed) {
        rt.current_room = room;
        rt.player_pos = p;
        rt.state()["car_heading"] = heading;
        rt.state()["car_speed"] = speed;
        rt.door_cooldown = 1e9;  // the handling alone, no room changes
    }
    // The key stays down over later frames and later place() calls until the same key is injected
    // with down = false.
    void hold(Key k, bool down = true) {
        plume::KeyEvent e;
        e.key = k;
        e.pressed = down;
        rt.held_input.inject(plume::InputEvent(e));
    }
    // Returns the speed after the last frame. The 1e-9 slack keeps the rounding in the summed t
    // from adding a frame: 1.0 s at 1/120 gives 120 steps, not 121.
    double run(double seconds, double dt = 1.0 / 120.0) {
        for (double t = 0; t < seconds - 1e-9; t += dt) rt.update_accordium_driving(dt);
        return speed();
    }
    double speed() { return rt.state().get("car_speed").as_float(); }
    double heading() { return rt.state().get("car_heading").as_float(); }
};

TEST_F(driving, ThrottleBrakeReverseAndCoastFollowTheirRates) {
    hold(Key::W);
    EXPECT_NEAR(run(1.0), 165.0, 0.5);
    // 1.5 s at 165 per s would give 247.5, so the limit of 245 is what is seen here.
    EXPECT_NEAR(run(0.5), 245.0, 0.5) << "tops out at 245 after about 1.48 s";
    hold(Key::W, false);
    // Coasting loses 58 per s: 245 - 121.8 leaves 123.2 after 2.1 s.
    EXPECT_NEAR(run(2.1), 245.0 - 58.0 * 2.1, 0.5);
    place("accordium_road", Vector2(900, 440), M_PI, 245.0);
    hold(Key::S);
    EXPECT_NEAR(run(0.5), 245.0 - 165.0, 0.5) << "brakes at 330 per s";
    // From 80 the car needs about 0.24 s at 330 per s to stop, so 0.3 s of the same held key takes
    // it past zero.
    run(0.3);
    EXPECT_LE(speed(), 0.0) << "then reverses";
    // The reverse speed settles at -92, which two seconds are enough to reach.
    EXPECT_NEAR(run(2.0), -92.0, 0.5);
    hold(Key::S, false);
    hold(Key::W);
    EXPECT_NEAR(run(0.1), -92.0 + 31.0, 0.5) << "forward out of reverse brakes at 310 per s";
    place("accordium_road", Vector2(900, 440), M_PI, -8.0);
    // One frame at 165 per s adds 1.375 and gives -6.625, just over the bound of -6.7. Coasting at
    // 58 per s would add only 0.48 and fail. W is still held from above.
    EXPECT_GT(run(1.0 / 120.0), -8.0 + 1.3) << "at -8 the car accelerates forward at once";
}

TEST_F(driving, SteeringTurnsOnlyWhileRollingAndHarderWithSpeed) {
    struct Case {
        double speed, rate;
    };
    // The rate more than doubles from speed 21 to 42 and is flat between 190 and 245, so the last
    // two cases pin the upper limit.
    for (const Case c : {Case{0.0, 0.0}, Case{21.0, 0.415}, Case{42.0, 0.941}, Case{190.0, 1.72}, Case{245.0, 1.72}}) {
        SCOPED_TRACE(c.speed);
        place("accordium_road", Vector2(640, 440), 0.0, c.speed);
        // Steering starts at its full value with D held, so the rate measured is the one for full
        // steering at this speed.
        rt.state()["car_steer"] = 1.0;
        hold(Key::D);
        hold(Key::W);
        hold(Key::S);  // throttle 0: W and S cancel
        const double before = heading();
        // A step of a millisecond keeps the speed nearly unchanged (coasting takes 0.058), so the
        // rate belongs to the speed in the table.
        rt.update_accordium_driving(0.001);
        EXPECT_NEAR((heading() - before) / 0.001, c.rate, 0.01);
    }
    // Reversing turns the other way.
    place("accordium_road", Vector2(640, 440), 0.0, -60.0);
    rt.state()["car_steer"] = 1.0;
    rt.update_accordium_driving(0.01);
    // The heading started at 0 with the same positive steering that raised it in the loop, so a
    // negative value shows the reversal.
    EXPECT_LT(heading(), 0.0);
}

TEST_F(driving, KeysOutweighTheJoystick) {
    rt.joystick_vector = Vector2(0.9f, 0.4f);
    hold(Key::W);
    hold(Key::A);
    // The result is exactly the keys' vector: the stick is not added to it, and the diagonal is
    // not scaled down to length 1.
    EXPECT_EQ(rt.accordium_input_vector(), Vector2(-1, -1));
}

TEST_F(driving, CurbsBounceAndTheTurnIslandCrashesOnlyFromSeventyTwo) {
    // Nose against the road's north verge (the sidewalk wall ends at y 250).
    place("accordium_road", Vector2(640, 278), -M_PI / 2, 60.0);
    rt.update_accordium_driving(1.0 / 60.0);
    EXPECT_EQ(rt.player_pos, Vector2(640, 278));
    // The frame coasts first and bounces after: 60 - 0.967 = 59.033, and a tenth of that backwards
    // is -5.903.
    EXPECT_NEAR(speed(), -0.1 * (60.0 - 58.0 / 60.0), 1e-6);
    EXPECT_EQ(rt.floaters.size(), 1u);
    EXPECT_EQ(rt.floaters[0].text, "CURB / OBSTACLE // BACK UP AND REALIGN");
    // The car has not moved, so restoring the speed makes it hit the same curb again in the next
    // frame. The bounce repeats while the warning does not.
    rt.state()["car_speed"] = 60.0;
    rt.update_accordium_driving(1.0 / 60.0);
    EXPECT_EQ(rt.floaters.size(), 1u) << "no second warning within 0.45 s";
    EXPECT_LT(speed(), 0.0);

    // At the island's east face, coasting (-58/60 in the frame): a hit at 71.9 is a bump, at 72
    // the run ends once. A hit elsewhere in the turn, at any speed, is a bump.
    struct Case {
        Vector2 at;
        double heading, speed;
        bool crash;
    };
    const Case cases[] = {{{774.0f, 320}, M_PI, 71.9 + 58.0 / 60.0, false},
                          {{1000, 479.5f}, -M_PI / 2, 240.0, false},
                          {{774.0f, 320}, M_PI, 72.01 + 58.0 / 60.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        place("accordium_turn", c.at, c.heading, c.speed);
        // A single frame decides the case. A bump puts the car back where it was, which the check
        // of player_pos below relies on.
        rt.update_accordium_driving(1.0 / 60.0);
        EXPECT_EQ(rt.state().get("route_crashed").as_bool(), c.crash);
        if (!c.crash) {
            EXPECT_EQ(rt.player_pos, c.at);
        }
    }
    EXPECT_EQ(rt.run_ends, 1);
    EXPECT_EQ(rt.stat("accordium_turn_crashes"), 1);
    EXPECT_EQ(rt.run_failure_reason, "TOO FAST..... // THE CENTER ISLAND HAS FILED A PROPERTY-DAMAGE REPORT.");
    // The run has already ended, so calling the failure again must not count a second end.
    rt.accordium_fail_turn_crash();
    EXPECT_EQ(rt.run_ends, 1);
}

TEST_F(driving, ParkingReadsItsGuidanceAndScoresTheAlignment) {
    struct Case {
        Vector2 pos;
        double heading, speed;
        const char* label;
    };
    const double up = -M_PI / 2;
    // The space is centred on (640, 566) with the nose up. The pairs bracket the limits: speed
    // 34.0 passes and 34.5 does not, 0.58 rad off passes and 0.6 does not. The last case is
    // straight and still, but 92 to the side.
    const Case cases[] = {
        {{640, 300}, up, 0, ""},  // too far for the action label
        {{640, 566}, up, 34.0, "PARK VEHICLE"},
        {{640, 566}, up, 34.5, "SLOW DOWN TO PARK"},
        {{640, 566}, up + 0.58, 0, "PARK VEHICLE"},
        {{640, 566}, up + 0.6, 0, "ALIGN VEHICLE WITH SPACE"},
        {{548, 566}, up, 0, "CENTER VEHICLE IN SPACE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        place("accordium_front", c.pos, c.heading, c.speed);
        EXPECT_EQ(rt.accordium_action_label(), c.label);
        // Readiness and label must agree in each case, including the first, where the empty label
        // also means not ready.
        EXPECT_EQ(rt.accordium_parking_ready(), std::string(c.label) == "PARK VEHICLE");
    }
    place("accordium_road", Vector2(640, 440), M_PI, 0.0);
    EXPECT_EQ(rt.accordium_route_instruction(), "OBEY THE LIGHT // CONTINUE LEFT");
    EXPECT_EQ(rt.accordium_parking_guidance(), "FOLLOW ROUTE TO EMPLOYEE PARKING");

    // A refused label only sounds; a park 10 off the centre and 0.1 rad off at speed 10 scores 100 - 15.
    place("accordium_front", Vector2(640, 566), up + 0.7, 0.0);
    rt.accordium_do_action();
    EXPECT_TRUE(rt.state().get("driving").as_bool());
    EXPECT_EQ(rt.sound_count("hit@-18"), 1);
    place("accordium_front", Vector2(650, 566), up + 0.1, 10.0);
    rt.accordium_do_action();
    EXPECT_FALSE(rt.state().get("driving").as_bool());
    EXPECT_EQ(rt.state().get("parking_quality").as_int(), 100 - 15);
    // The car snaps to the centre of the space although it was parked at x 650, and the officer
    // gets out 92 to the right of it.
    EXPECT_EQ(rt.state().get("parked_car_pos").as_vector2(), Vector2(640, 566));
    EXPECT_EQ(rt.player_pos, Vector2(732, 566));
    EXPECT_EQ(rt.completed, std::vector<std::string>{"accordium_arrive"});
    // Parking finishes the arrival task and also brings the lockbox task into the list.
    EXPECT_GE(rt.task_index("accordium_lockbox"), 0);
    EXPECT_NE(rt.floater("PARKED // ALIGNMENT 85% // EXIT VEHICLE"), nullptr);
}

}  // namespace
