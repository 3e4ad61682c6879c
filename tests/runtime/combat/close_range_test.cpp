// Close range: the flashlight's cone, daze and close lighting, the pepper spray's cone and text,
// the baton's strict reach, the sword's cleave of two, the fists' jab, and the swing drawing.
#include <gtest/gtest.h>

#include "plume/canvas_recording.hpp"
#include "runtime/combat/hand_items_probe.hpp"
#include "support/protocol_check.hpp"

namespace {

using combat_test::Dictionary;
using combat_test::HandProbe;
using combat_test::Vector2;

// Fires each close-range tool at threats placed by distance, angle in degrees and hit points, then
// reads back damage, daze, floating text and messages. Distances sit just inside or outside each
// limit, so a changed reach or cone shows up as a threat wrongly hit or missed. Most threats have
// a million hit points, so they survive and the exact damage can be read off. The last test draws
// swings onto a recording canvas instead of attacking.
TEST(Flashlight, ConeDazesLightsCloseThreatsAndScalesBosses) {
    HandProbe rt;
    rt.flashlight_level = 1;
    const int64_t close = rt.enemy_at(90, 0, 1e6, Dictionary{{"radius", 17.0}});
    const int64_t farther = rt.enemy_at(120, 5, 1e6, Dictionary{{"radius", 17.0}});
    const int64_t boss = rt.enemy_at(200, -10, 1e6, Dictionary{{"boss", true}});
    const int64_t outside = rt.enemy_at(150, 60);
    rt.fire_flashlight();
    EXPECT_DOUBLE_EQ(rt.flashlight_fx, 0.13);
    EXPECT_NEAR(rt.enemy(close).get("dazed").as_float(), 0.78, 1e-12);
    EXPECT_DOUBLE_EQ(rt.enemy(close).get("lit_close").as_float(), 0.7);
    EXPECT_FALSE(rt.enemy(farther).has("lit_close"));
    EXPECT_NEAR(rt.enemy(boss).get("dazed").as_float(), 0.312, 1e-12);
    EXPECT_FALSE(rt.enemy(outside).has("dazed"));
    EXPECT_DOUBLE_EQ(rt.hp(close), 1e6);
    EXPECT_EQ(rt.player_facing, "right");
}

// An idle beam is shorter-lived than one with a target, 0.075 against 0.13, and points up because
// screen y grows downward. The unarmed shot must also clear the glow left by the first one.
TEST(Flashlight, WithNothingNearTheBeamSweepsUpOrStaysOffUnarmed) {
    HandProbe rt;
    rt.t = 0.0;
    rt.fire_flashlight();
    EXPECT_DOUBLE_EQ(rt.flashlight_fx, 0.075);
    EXPECT_NEAR(rt.flashlight_angle, -plume::PI / 2, 1e-12);
    rt.selected_game_mode = "unarmed";
    rt.fire_flashlight();
    EXPECT_DOUBLE_EQ(rt.flashlight_fx, 0.0);
}

TEST(Flashlight, SharedRunSendsTheScaledDazeAndCloseLight) {
    HandProbe rt;
    rt.mp_game_active = true;
    rt.flashlight_level = 2;
    rt.enemy_at(60, 0, 100, Dictionary{{"rare", true}});
    rt.fire_flashlight();
    ASSERT_EQ(rt.sent.size(), 1u);
    const Dictionary p = rt.sent[0].get("payload").as_dictionary();
    EXPECT_EQ(p.get("kind").as_string(), "enemy_effect");
    // Level 2 gives 0.91, and the rare factor brings the value sent to 0.5915: the message carries
    // the scaled daze, not the base one.
    EXPECT_NEAR(p.get("dazed").as_float(), 0.91 * 0.65, 1e-12);
    EXPECT_DOUBLE_EQ(p.get("lit_close").as_float(), 0.7);
    EXPECT_EQ(protocol_check::bridge_refusal(rt.sent[0]), "");
    // The comparison is on an ordered list, so an extra, missing or reordered key fails.
    EXPECT_EQ(protocol_check::keys(p), (std::vector<std::string>{"kind", "uid", "dazed", "lit_close"}));
}

TEST(PepperSpray, StingsTheConeAndSpeaksWheneverAThreatWasNear) {
    HandProbe rt;
    const int64_t in_cone = rt.enemy_at(100);
    // At 120 this threat is within the spray's 145, so only its 50 degree angle keeps it unharmed.
    const int64_t beside = rt.enemy_at(120, 50);
    rt.fire_pepper_spray();
    EXPECT_DOUBLE_EQ(rt.hp(in_cone), 1e6 - 7.0);
    EXPECT_DOUBLE_EQ(rt.enemy(in_cone).get("dazed").as_float(), 1.1);
    EXPECT_DOUBLE_EQ(rt.hp(beside), 1e6);
    EXPECT_TRUE(rt.floater("OC SPRAY DEPLOYED"));

    // Within 180 but past the cone's 145: nobody is stung, the text still shows.
    HandProbe far;
    const int64_t i = far.enemy_at(170);
    far.fire_pepper_spray();
    EXPECT_DOUBLE_EQ(far.hp(i), 1e6);
    EXPECT_TRUE(far.floater("OC SPRAY DEPLOYED"));
    // Nothing within 180: nothing at all.
    HandProbe none;
    none.enemy_at(190);
    none.fire_pepper_spray();
    EXPECT_TRUE(none.floaters.empty());
}

TEST(Melee, BatonReachIsStrictAndHitsOnlyItsTarget) {
    HandProbe rt;
    // A threat exactly at the reach of 82 is missed, while one at 81.5 is hit.
    const int64_t at_limit = rt.enemy_at(82);
    rt.fire_melee_weapon(26, 82, "BATON");
    EXPECT_DOUBLE_EQ(rt.hp(at_limit), 1e6);
    EXPECT_DOUBLE_EQ(rt.melee_swing_timer, 0.0);  // no target, no swing

    // This one stands to the left, at 180 degrees, so the facing checked below has to turn; the
    // missed threat is still on the right.
    const int64_t inside = rt.enemy_at(81.5, 180);
    const int64_t beside = rt.enemy_at(90, 180);
    rt.fire_melee_weapon(26, 82, "BATON", "left", "baton");
    EXPECT_DOUBLE_EQ(rt.hp(inside), 1e6 - 26);
    EXPECT_DOUBLE_EQ(rt.hp(beside), 1e6);
    EXPECT_DOUBLE_EQ(rt.enemy(inside).get("flash").as_float(), 0.1);
    EXPECT_EQ(rt.player_facing, "left");
    EXPECT_EQ(rt.melee_swing_side, "left");
    EXPECT_DOUBLE_EQ(rt.melee_swing_duration, 0.2);
}

TEST(Melee, SwordCleavesTheTwoNearestAndNamesIt) {
    HandProbe one;
    one.enemy_at(60);
    one.fire_medieval_sword();
    // With a single target the cleave text must stay away, since it announces a second hit.
    EXPECT_EQ(one.hits.size(), 1u);
    EXPECT_FALSE(one.floater("CLEAVE x2"));
    EXPECT_EQ(one.discovered, std::vector<std::string>{"medieval_sword"});

    HandProbe rt;
    const int64_t a = rt.enemy_at(90, 10);
    const int64_t b = rt.enemy_at(60, -20);
    // Past the reach, but its body is within reach + radius: a third candidate, third nearest.
    const int64_t c = rt.enemy_at(100, 0);
    // At 70 it is nearer than the threat at 90, yet it must not use up one of the two cleave
    // places, so the angle has to be tested before the two nearest are taken.
    const int64_t wide = rt.enemy_at(70, 60);  // 80 degrees off the attack toward the nearest
    rt.fire_medieval_sword();
    // Both targets take the full 38; the damage is not split between them.
    EXPECT_DOUBLE_EQ(rt.hp(b), 1e6 - 38);
    EXPECT_DOUBLE_EQ(rt.hp(a), 1e6 - 38);
    EXPECT_DOUBLE_EQ(rt.hp(c), 1e6);
    EXPECT_DOUBLE_EQ(rt.hp(wide), 1e6);
    EXPECT_DOUBLE_EQ(rt.enemy(a).get("flash").as_float(), 0.12);
    EXPECT_TRUE(rt.floater("CLEAVE x2"));
}

TEST(MeleeSwing, DrawsFadingShapesAboutTheOfficerOnlyWhileItRuns) {
    plume::RecordingCanvas canvas;
    HandProbe rt;
    rt.draw_canvas = &canvas;
    rt.draw_melee_swing_effect();
    // Without a started swing the timer is at rest and nothing may be drawn.
    EXPECT_TRUE(canvas.calls().empty());
    for (const char* style : {"fist", "knife", "sword", "scythe", "baton"}) {
        // Clearing first makes the count below belong to this style alone.
        canvas.clear_calls();
        rt.start_melee_swing_fx(style, 0.0, 100.0, "left");
        // The duration is read after the swing has started, so the midpoint fits whatever length
        // that style uses.
        rt.melee_swing_timer = rt.melee_swing_duration / 2;  // mid-swing: full opacity
        rt.draw_melee_swing_effect();
        EXPECT_GE(canvas.calls().size(), 2u) << style;
        for (const auto& call : canvas.calls()) EXPECT_GT(call.color.a, 0.2f) << style;
    }
    // The runtime was handed a plain pointer to a local canvas, so it is detached before both go
    // out of scope.
    rt.draw_canvas = nullptr;
}

}  // namespace
