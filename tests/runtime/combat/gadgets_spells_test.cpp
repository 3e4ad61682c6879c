// The radio, the drone, the capacitor and the golf cart; the scythe's reap and the wizard focus's
// three spells, and spell effects that age in rooms the officer has left.
#include <gtest/gtest.h>

#include "runtime/combat/hand_items_probe.hpp"

namespace {

using combat_test::Dictionary;
using combat_test::HandProbe;
using combat_test::Vector2;

constexpr double kDt = 1.0 / 60.0;

// The first pulse finds nobody and still shows its ring, floater and sound, so a pulse needs no
// target. The second meets a boss.
TEST(Radio, PulsesInAnEmptyRoomAndDazesABossBriefly) {
    HandProbe rt;
    rt.radio_level = 1;
    rt.fire_radio();
    EXPECT_DOUBLE_EQ(rt.radio_fx, 0.42);
    EXPECT_DOUBLE_EQ(rt.radio_fx_radius, 335);
    EXPECT_TRUE(rt.floater("BACKUP ACKNOWLEDGED... EVENTUALLY"));
    EXPECT_EQ(rt.sound_count("radio@-7"), 1);

    // The pulse reaches 335 and the boss stands at 340, so a test on its centre would miss. Its
    // body has radius 18 and starts at 322, which lies inside the ring.
    const int64_t boss = rt.enemy_at(340, 0, 1e6, Dictionary{{"boss", true}});  // its body reaches the ring
    rt.fire_radio();
    EXPECT_DOUBLE_EQ(rt.hp(boss), 1e6 - 36);
    EXPECT_NEAR(rt.enemy(boss).get("dazed").as_float(), 0.18, 1e-12);
}

TEST(Drone, ShootsTheThreatNearestToItselfNotToTheOfficer) {
    HandProbe rt;
    rt.camera_level = 1;
    rt.t = 0.0;                             // the drone sits 58 units right of the officer
    rt.enemy_at(100, 180);                  // 100 from the officer, 158 from the drone
    const int64_t b = rt.enemy_at(120, 0);  // 120 from the officer, 62 from the drone
    rt.fire_camera();
    ASSERT_EQ(rt.bullets.size(), 1u);
    const Dictionary shot = rt.bullets[0].as_dictionary();
    EXPECT_EQ(shot.get("pos").as_vector2(), Vector2(698, 400));
    EXPECT_EQ(shot.get("vel").as_vector2(), Vector2(560, 0));
    EXPECT_DOUBLE_EQ(shot.get("damage").as_float(), 16);
    // Ten frames at 560 units a second carry the bullet about 93 units, enough to cover the 62 to
    // the target. One frame gives about 9 and would not reach it.
    for (int f = 0; f < 10; ++f) rt.update_bullets(kDt);
    EXPECT_DOUBLE_EQ(rt.hp(b), 1e6 - 16);
}

TEST(Capacitor, DischargesFromFortyKeepsTheRestAndPushesByDistance) {
    HandProbe rt;
    // One below the threshold of 40: nothing is released, so the effect timer stays at zero.
    rt.incident_capacitor_charge = 39;
    rt.release_incident_capacitor();
    EXPECT_DOUBLE_EQ(rt.incident_capacitor_fx, 0.0);

    rt.incident_capacitor_charge = 80;
    // Standing exactly on the officer, this threat has no direction to be pushed in, yet it must
    // still end up 92 units away.
    const int64_t on = rt.enemy_at(0);
    const int64_t mid = rt.enemy_at(150, 90);
    const int64_t boss = rt.enemy_at(100, 180, 1e6, Dictionary{{"boss", true}});
    rt.release_incident_capacitor();
    EXPECT_DOUBLE_EQ(rt.incident_capacitor_charge, 40);
    EXPECT_DOUBLE_EQ(rt.incident_capacitor_cooldown, 1.0);
    EXPECT_NEAR(rt.enemy(on).get("pos").as_vector2().distance_to(rt.player_pos), 92, 0.01);
    // The push weakens with distance: 92 units for the threat at 0, but only 23 for the one at
    // 150, which ends at 173.
    EXPECT_NEAR(rt.enemy(mid).get("pos").as_vector2().distance_to(rt.player_pos), 150 + 23, 0.01);
    EXPECT_DOUBLE_EQ(rt.hp(mid), 1e6 - 72);
    EXPECT_DOUBLE_EQ(rt.enemy(mid).get("flash").as_float(), 0.18);
    EXPECT_NEAR(rt.enemy(boss).get("dazed").as_float(), 0.5, 1e-12);
    // The count is of threats struck, here the three placed above, the boss included.
    ASSERT_TRUE(rt.floater("INCIDENT CAPACITOR // DISCHARGE x3"));
    EXPECT_TRUE(rt.floater("INCIDENT CAPACITOR // DISCHARGE x3")->center);

    // Held by its cool-down, then free again a second later.
    rt.release_incident_capacitor();
    EXPECT_DOUBLE_EQ(rt.incident_capacitor_charge, 40);
    rt.incident_capacitor_cooldown = 0.0;
    // The charge is now exactly 40, which is still enough, and the release spends it down to zero.
    // The cool-down is cleared by hand because no frame step runs here.
    rt.release_incident_capacitor();
    EXPECT_DOUBLE_EQ(rt.incident_capacitor_charge, 0);
}

TEST(GolfCart, CrossesTheFieldHittingEachThreatInItsBoxOnce) {
    HandProbe rt;
    rt.golf_level = 1;
    rt.spawn_golf_cart();
    ASSERT_EQ(rt.carts.size(), 1u);
    Dictionary cart = rt.carts[0].as_dictionary();
    const Vector2 start = cart.get("pos").as_vector2();
    const float y = start.y;
    // The cart enters from either side, 80 units beyond the field's edges at 38 and 1242, so x is
    // -42 or 1322. Which side and which y are left open, so the threats below are placed relative
    // to the y it got.
    EXPECT_TRUE(start.x == 38 - 80 || start.x == 1242 + 80);
    EXPECT_EQ(rt.discovered, std::vector<std::string>{"golf_cart"});
    EXPECT_EQ(rt.sound_count("cart@-7"), 1);
    // One threat on its line, one whose body overlaps the box but whose centre does not.
    const int64_t hit = rt.enemy_at(0, 0, 1e6, Dictionary{{"pos", Vector2(640, y + 10)}});
    // The centre is 21 off the cart's line and the body of radius 18 comes within 3 of it. The hit
    // is decided by the centre, so this threat keeps its health.
    const int64_t missed = rt.enemy_at(0, 0, 1e6, Dictionary{{"pos", Vector2(700, y + 21)}, {"radius", 18.0}});

    // Frozen while the officer is elsewhere.
    rt.current_room = "hall";
    for (int f = 0; f < 60; ++f) rt.update_carts(kDt);
    EXPECT_EQ(cart.get("pos").as_vector2(), start);
    rt.current_room = "lobby";
    // The 200 frames, about 3.3 seconds, are only a limit, so that a cart that fails to leave ends
    // in a failed check and not in an endless loop.
    for (int f = 0; f < 200 && !rt.carts.empty(); ++f) rt.update_carts(kDt);
    EXPECT_TRUE(rt.carts.empty());
    EXPECT_DOUBLE_EQ(rt.hp(hit), 1e6 - 115);
    EXPECT_DOUBLE_EQ(rt.hp(missed), 1e6);
    // The cart overlaps its target for several frames, so a single recorded hit shows that it
    // remembers whom it has struck.
    EXPECT_EQ(rt.hits.size(), 1u);
}

TEST(Scythe, ReapsTheFiveNearestAndNamesAWideReap) {
    HandProbe one;
    one.enemy_at(100);
    one.fire_scythe();
    EXPECT_EQ(one.hits.size(), 1u);
    EXPECT_TRUE(one.floaters.size() == 1u);  // the damage number only
    EXPECT_DOUBLE_EQ(one.melee_swing_duration, 0.3);

    HandProbe rt;
    std::vector<int64_t> ids;
    // Distances run 40, 52, 64, 76, 88, 100, 112, alternating 20 degrees to either side. The list
    // order is also the order of distance, so the five nearest are k = 0 to 4 and the last two
    // stay whole.
    for (int k = 0; k < 7; ++k) ids.push_back(rt.enemy_at(40 + 12 * k, k % 2 ? 20 : -20));
    rt.fire_scythe("left");
    for (int k = 0; k < 7; ++k) EXPECT_DOUBLE_EQ(rt.hp(ids[k]), k < 5 ? 1e6 - 56 : 1e6) << k;
    ASSERT_TRUE(rt.floater("WIDE REAP x5"));
    EXPECT_EQ(rt.melee_swing_side, "left");
}

TEST(WizardFocus, CyclesArcFrostFireAndKeepsTheNextSpellWhenNothingIsNear) {
    HandProbe rt;
    // A cast without a target returns false and must leave the index alone, otherwise the officer
    // would lose a turn of the cycle.
    EXPECT_FALSE(rt.cast_wizard_spell());
    EXPECT_EQ(rt.wizard_spell_index, 0);
    rt.enemy_at(300);
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(rt.cast_wizard_spell());
    ASSERT_EQ(rt.spell_effects.size(), 3u);
    const char* kinds[] = {"arc", "frost", "fire"};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(rt.spell_effects[k].as_dictionary().get("type").as_string(), kinds[k]);
    // Three successful casts move the index 0, 1, 2 and back to 0.
    EXPECT_EQ(rt.wizard_spell_index, 0);
}

TEST(WizardFocus, ArcCitationChainsThreeLinksOfFallingDamage) {
    HandProbe lone;
    const int64_t only = lone.enemy_at(300);
    lone.cast_arc_citation(lone.enemy(only).get("pos").as_vector2());
    EXPECT_DOUBLE_EQ(lone.hp(only), 1e6 - 38);
    // With no second threat to jump to, the chain stops after one link and does not strike the
    // same threat again.
    EXPECT_EQ(lone.spell_effects.size(), 1u);

    HandProbe rt;
    std::vector<int64_t> line;
    // The threats stand 100 apart at 300, 400, 500 and 600. Each link loses 7 damage, giving 38,
    // 31 and 24, and the fourth threat is beyond the last link.
    for (int k = 0; k < 4; ++k) line.push_back(rt.enemy_at(300 + 100 * k));
    rt.cast_arc_citation(rt.enemy(line[0]).get("pos").as_vector2());
    EXPECT_DOUBLE_EQ(rt.hp(line[0]), 1e6 - 38);
    EXPECT_DOUBLE_EQ(rt.hp(line[1]), 1e6 - 31);
    EXPECT_DOUBLE_EQ(rt.hp(line[2]), 1e6 - 24);
    EXPECT_DOUBLE_EQ(rt.hp(line[3]), 1e6);
    // The label hangs 42 above the last threat struck, not above the aimed point, and the sound
    // plays once for the whole chain.
    EXPECT_EQ(rt.floater("ARC CITATION")->pos, rt.enemy(line[2]).get("pos").as_vector2() - Vector2(0, 42));
    EXPECT_EQ(rt.sound_count("click@-5"), 1);
}

TEST(WizardFocus, FrostCountsCentresOnlyAndFireFallsOff) {
    HandProbe rt;
    const Vector2 at(700, 400);
    // The centre is 135 from the point while the body of radius 17 reaches in to 118.
    const int64_t edge = rt.enemy_at(0, 0, 1e6, Dictionary{{"pos", at + Vector2(135, 0)}, {"radius", 17.0}});
    const int64_t boss = rt.enemy_at(0, 0, 1e6, Dictionary{{"pos", at + Vector2(0, 50)}, {"boss", true}});
    rt.cast_frost_order(at);
    EXPECT_DOUBLE_EQ(rt.hp(edge), 1e6);
    EXPECT_FALSE(rt.enemy(edge).has("dazed"));
    EXPECT_DOUBLE_EQ(rt.hp(boss), 1e6 - 22);
    EXPECT_NEAR(rt.enemy(boss).get("dazed").as_float(), 0.88, 1e-12);
    EXPECT_TRUE(rt.floater("FROST ORDER x1"));

    rt.cast_fire_code(at);
    // Damage falls in a straight line from 62 at the centre to 28 at 112 units. At 50 units that
    // is 62 - 34 * 50 / 112, about 46.8, on top of the 22 already dealt by the frost.
    EXPECT_DOUBLE_EQ(rt.hp(boss), 1e6 - 22 - (62 + (28 - 62) * 50.0 / 112));
    EXPECT_TRUE(rt.floater("FIRE CODE x1"));
}

TEST(SpellEffects, AgeInEveryRoomWithTheLauncherBlasts) {
    HandProbe rt;
    rt.cast_frost_order(Vector2(600, 400));
    rt.launcher_explosions.append(
        Dictionary{{"room", "lobby"}, {"pos", Vector2()}, {"life", 0.38}, {"max_life", 0.38}});
    rt.current_room = "hall";
    for (int f = 0; f < 30; ++f) rt.update_spell_effects(kDt);
    // After 30 frames, half a second, the blast with 0.38 seconds of life is gone and the frost
    // effect remains. Ten more frames bring the total to about 0.67 seconds, which outlasts the
    // frost too.
    EXPECT_EQ(rt.spell_effects.size(), 1u);
    EXPECT_TRUE(rt.launcher_explosions.empty());
    for (int f = 0; f < 10; ++f) rt.update_spell_effects(kDt);
    rt.current_room = "lobby";
    EXPECT_TRUE(rt.spell_effects.empty());
}

}  // namespace
