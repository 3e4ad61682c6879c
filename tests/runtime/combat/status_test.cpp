/*
 * Checks the officer's timed status effects, the bloodlust meter and the doughnut deliveries by
 * calling each update step directly on a bare probe with hand-picked deltas. An effect is a
 * dictionary of remaining time, potency and time to the next tick; a tick that lands shows as lost
 * health and one hit@-12 sound. The two tests that run over many frames call pass before each
 * update, so the probe's own time moves along with the effect's.
 */
#include <gtest/gtest.h>

#include "runtime/combat/harm_probe.hpp"

namespace {

using harm_test::HarmProbe;
using harm_test::Quiet;
using plume::Dictionary;

// An effect that has ended or was never applied reads as an empty dictionary.
Dictionary effect(HarmProbe& rt, const char* id) {
    return rt.player_status_effects.get(id, Dictionary()).as_dictionary();
}

TEST(PlayerStatus, ARefreshKeepsTheLongerTimeAndHigherPotencyAndNeverDelaysTheTick) {
    Quiet quiet;
    HarmProbe rt;
    rt.apply_player_status("burn", 2.6, 1.35);
    EXPECT_NE(rt.floater("STATUS // BURN"), nullptr);
    EXPECT_DOUBLE_EQ(effect(rt, "burn").get("tick").as_float(), 0.65);
    rt.update_player_status_effects(0.5);
    // The weaker refresh comes with 2.1 s left, so 2.1 beats 1.0, potency 2.0 beats 1.35, and the
    // tick keeps its 0.65 - 0.5 = 0.15 s.
    rt.apply_player_status("burn", 1.0, 2.0);
    const Dictionary burn = effect(rt, "burn");
    EXPECT_NEAR(burn.get("remaining").as_float(), 2.1, 1e-9);
    EXPECT_DOUBLE_EQ(burn.get("potency").as_float(), 2.0);
    EXPECT_NEAR(burn.get("tick").as_float(), 0.15, 1e-9);

    rt.status_mult = 0.62;  // the rift marshal
    // The multiplier shortens the time at application: 6.0 * 0.62 = 3.72 s.
    rt.apply_player_status("poison", 6.0, 2.0);
    EXPECT_NEAR(effect(rt, "poison").get("remaining").as_float(), 3.72, 1e-9);
}

// One step of `delta` on an effect with `remaining` and `tick` left.
TEST(PlayerStatus, ATickDueInTheFrameTheEffectEndsStillHits) {
    struct Case {
        const char* id;
        double remaining, tick, delta;
        int hits;
        bool kept;
    };
    const Case cases[] = {
        {"poison", 0.65, 0.65, 0.65, 1, false},  // due and ending together: hits, then gone
        {"poison", 0.64, 0.65, 0.64, 0, false},  // ends a moment before its tick
        {"burn", 2.0, 0.3, 0.3, 1, true},       {"burn", 2.0, 0.3, 0.29, 0, true},
        {"chilled", 1.0, 0.1, 0.5, 0, true},  // an id without ticks only counts down
        {"chilled", 0.5, 0.1, 0.5, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plume::fmt("%s remaining %.2f tick %.2f delta %.2f", c.id, c.remaining, c.tick, c.delta));
        Quiet quiet;
        HarmProbe rt;
        rt.player_status_effects[c.id] = Dictionary{{"remaining", c.remaining}, {"potency", 2.0}, {"tick", c.tick}};
        rt.update_player_status_effects(c.delta);
        // Potency is 2.0 in each row, so a landed tick leaves exactly 98 health.
        EXPECT_EQ(rt.sound_count("hit@-12"), c.hits);
        EXPECT_DOUBLE_EQ(rt.player_hp, 100.0 - 2.0 * c.hits);
        EXPECT_EQ(rt.player_status_effects.has(c.id), c.kept);
        EXPECT_EQ(rt.hit_chain_count, 0);  // ticks never count in the chain
    }
}

TEST(PlayerStatus, ADemonsBurnTicksFourTimesOverItsLife) {
    Quiet quiet;
    HarmProbe rt;
    rt.apply_player_status("burn", 2.6, 1.35);
    const double dt = 1.0 / 60.0;
    // Four seconds outlast the 2.6 s burn; after 2.3 s the next tick would fall at 2.85 s, when
    // the effect is gone.
    for (int frame = 0; frame < 4 * 60; ++frame) {
        rt.pass(dt);
        rt.update_player_status_effects(dt);
    }
    EXPECT_EQ(rt.sound_count("hit@-12"), 4);  // at 0.65, 1.2, 1.75 and 2.3 s
    EXPECT_NEAR(rt.player_hp, 100.0 - 4 * 1.35, 1e-9);
    EXPECT_TRUE(rt.player_status_effects.empty());
}

TEST(PlayerStatus, ATickInsideTheOtherEffectsWindowIsLostButItsTimerRestarts) {
    Quiet quiet;
    HarmProbe rt;
    rt.player_status_effects["poison"] = Dictionary{{"remaining", 5.0}, {"potency", 2.0}, {"tick", 0.1}};
    rt.player_status_effects["burn"] = Dictionary{{"remaining", 5.0}, {"potency", 1.0}, {"tick", 0.1}};
    rt.update_player_status_effects(0.1);
    // Both ticks are due at once. Poison was inserted first and takes its 2 points; burn's 1 point
    // is lost, yet both timers restart at their own intervals.
    EXPECT_DOUBLE_EQ(rt.player_hp, 98.0);
    EXPECT_DOUBLE_EQ(effect(rt, "burn").get("tick").as_float(), 0.55);
    EXPECT_DOUBLE_EQ(effect(rt, "poison").get("tick").as_float(), 0.75);
}

TEST(PlayerStatus, ATickThatKillsIntoTheReviveSkipsTheRestOfTheStep) {
    Quiet quiet;
    HarmProbe rt;
    rt.upgrade_levels["employee_month"] = 1;
    // Poison's 2.0 is more than the 1.5 health left. The fall empties the effects in the middle of
    // the step, so burn, also due, must not hit afterwards.
    rt.player_hp = 1.5;
    rt.player_status_effects["poison"] = Dictionary{{"remaining", 5.0}, {"potency", 2.0}, {"tick", 0.1}};
    rt.player_status_effects["burn"] = Dictionary{{"remaining", 5.0}, {"potency", 1.0}, {"tick", 0.1}};
    rt.invuln = 0.0;
    rt.update_player_status_effects(0.2);
    EXPECT_TRUE(rt.revive_trial_pending);
    EXPECT_TRUE(rt.player_status_effects.empty());
    EXPECT_EQ(rt.player_hp, 1.0);
    EXPECT_EQ(rt.sound_count("hit@-12"), 1);
}

TEST(Bloodlust, DrainsInGoingPostalAndStarvesTheOfficerBelowTheDangerLine) {
    Quiet quiet;
    HarmProbe rt;
    rt.update_bloodlust(10.0);
    EXPECT_EQ(rt.bloodlust, 100.0);  // other modes keep no meter

    rt.selected_game_mode = "postal";
    const double dt = 0.05;
    int frames = 0;
    // The small slack absorbs rounding from repeated subtraction, and the frame cap ends the loop
    // if the meter stops draining.
    while (rt.bloodlust > 24.0 + 1e-9 && frames < 10000) {
        rt.update_bloodlust(dt);
        ++frames;
    }
    // 76 points in 33.8 s is about 2.25 a second; the tolerance allows one 0.05 s step.
    EXPECT_NEAR(frames * dt, 33.8, 0.051);
    // From the line on: a 4-point hit every 0.85 s, announced whether it lands or not.
    for (int i = 0; i < 40; ++i) {  // 2.0 s
        rt.pass(dt);
        rt.update_bloodlust(dt);
    }
    int starving = 0;
    for (const auto& f : rt.floaters) starving += f.text == "BLOODLUST STARVING // FILE INCIDENT REPORTS";
    // The first hit comes at the line itself, then at about 0.85 and 1.7 s; a fourth would need
    // 2.55 s.
    EXPECT_EQ(starving, 3);
    EXPECT_NEAR(rt.player_hp, 100.0 - 3 * 4.0, 1e-9);
}

TEST(DoorDash, DeliversADoughnutWhenItsTimerRunsOut) {
    Quiet quiet;
    HarmProbe rt;
    rt.door_dash_timer = 1.0;
    rt.update_door_dash_perk(2.0);
    EXPECT_TRUE(rt.pickups.empty());  // no perk, no deliveries
    EXPECT_EQ(rt.door_dash_timer, 1.0);

    rt.upgrade_levels["door_dash"] = 1;
    rt.door_dash_timer = 16.0;
    rt.update_door_dash_perk(15.9);
    EXPECT_TRUE(rt.pickups.empty());
    rt.update_door_dash_perk(0.1);
    ASSERT_EQ(rt.pickups.size(), 1u);
    const Dictionary donut = rt.pickups[0].as_dictionary();
    EXPECT_EQ(donut.get("type").as_string(), "donut");
    const plume::Vector2 at = donut.get("pos").as_vector2();
    // The drop point and the next wait vary, so they are checked as ranges: a box around the
    // officer and 32 to 46 s.
    EXPECT_LE(std::abs(at.x - rt.player_pos.x), 110.0f);
    EXPECT_LE(std::abs(at.y - rt.player_pos.y), 90.0f);
    EXPECT_GE(rt.door_dash_timer, 32.0);
    EXPECT_LE(rt.door_dash_timer, 46.0);
    EXPECT_NE(rt.floater("DOOR DASH // HEALING DELIVERY ARRIVED"), nullptr);
}

}  // namespace
