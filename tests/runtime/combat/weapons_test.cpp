// Hand items: every item of the dispatch table held against a scripted threat in an authored room,
// the two hands' timers and the paired recovery, the unarmed mode's fists, the speed cap, the rail
// gun's charge mark and the nearest-threat search.
#include <gtest/gtest.h>

#include <cmath>

#include "plume/log.hpp"
#include "plume/resources.hpp"
#include "game/map_library.hpp"
#include "runtime/combat/hand_items_probe.hpp"

namespace {

using combat_test::Dictionary;
using combat_test::HandProbe;
using combat_test::Vector2;

constexpr double kDt = 1.0 / 60.0;

// Rounds up to the number of whole frames that cover a time: 0.26 s is 15.6 frames, so 16. The
// 1e-9 keeps a quotient that lands a hair above a whole number from costing an extra frame.
int frames_for(double seconds) { return int(std::ceil(seconds / kDt - 1e-9)); }

struct ItemRow {
    const char* item;
    double distance;   // where the scripted threat stands
    double first_hit;  // the raw damage of the first hit at damage_mult 1.5, 0: none
    double recovery;   // the recovery after the first action
};

TEST(HandItems, EveryItemActsOnItsTimerAndDealsItsDamageInAnAuthoredRoom) {
    plume::LogCapture quiet;
    plume::set_resources_dir(MARROWBY_SOURCE_DIR);
    const ItemRow rows[] = {
        {"flashlight", 100, 0, 0.68},     {"bolt_cutters", 100, 0, 0.65}, {"pepper_spray", 100, 10.5, 0.88},
        {"radio", 100, 54, 10.9},         {"baton", 60, 39, 0.58},        {"knife", 50, 30, 0.34},
        {"medieval_sword", 70, 57, 0.72}, {"scythe", 90, 84, 1.08},       {"taser", 100, 27, 1.05},
        {"pistol", 100, 48, 0.52},        {"uzi", 100, 18, 0.2},          {"rubber_pistol", 100, 15, 0.68},
        {"alien_blaster", 100, 69, 0.36}, {"shotgun", 100, 25.5, 1.28},   {"rail_gun", 100, 177, 1.45},
        {"dynamite", 100, 183, 3.65},     {"grenade", 100, 129, 1.95},    {"grenade_launcher", 100, -1, 1.65},
        {"wizard_focus", 100, 57, 1.02},  {"", 50, 16.5, 0.52},
    };
    for (const ItemRow& row : rows) {
        SCOPED_TRACE(row.item[0] ? row.item : "fists");
        HandProbe rt;
        rt.selected_map = "corvane_plaza";
        rt.current_room = "parking_lot";
        rt.player_pos = rt.map_lib->get_room_spawn("corvane_plaza", "parking_lot");
        rt.damage_mult = 1.5;
        // Only the right hand holds the item, so each logged action and hit belongs to the row
        // under test.
        rt.set_loadout("", row.item);
        if (std::string(row.item) == "flashlight") rt.flashlight_level = 1;
        if (std::string(row.item) == "radio") rt.radio_level = 1;
        const int64_t target = rt.enemy_at(row.distance, 0.0);
        // Guards the setup: a threat standing inside the room's scenery would make a missing hit
        // say nothing about the item.
        ASSERT_FALSE(rt.is_position_blocked(rt.enemy(target).get("pos").as_vector2(), 18.0));

        // Fists run on their own timer, so their start value is read from the probe, while a held
        // item in the right hand starts at 0.26.
        const double start = std::string(row.item).empty() ? rt.fist_timer : 0.26;
        // Stops at the first hit. The extra 3.0 s leaves room for damage that comes after the
        // first action: the rail gun's first action only starts its charge, and the shot follows
        // 1.45 s later. The flashlight never hits, so its row runs to the limit.
        for (int i = 0; i < frames_for(start + row.recovery + 3.0) && rt.hits.size() < 1; ++i) rt.combat_frame();
        // Runs one more recovery, with two frames to spare, so that the second action is logged
        // even when the hit came straight from the first.
        for (int i = 0; i < frames_for(row.recovery) + 2; ++i) rt.combat_frame();

        if (row.item[0]) {
            // The hand acts when its start value runs out, then again one recovery later.
            const auto acts = rt.actions_of(row.item);
            ASSERT_GE(acts.size(), 2u);
            EXPECT_NEAR(acts[0].frame, frames_for(0.26), 1);
            EXPECT_NEAR(acts[0].recovery, row.recovery, 1e-9);
            EXPECT_NEAR(acts[1].frame - acts[0].frame, frames_for(row.recovery), 1);
        }
        if (row.first_hit == 0.0) {
            EXPECT_TRUE(rt.hits.empty());
            continue;
        }
        ASSERT_FALSE(rt.hits.empty());
        const auto& first = rt.hits.front();
        double expected = row.first_hit;
        if (expected < 0) {  // the launcher's blast falls off from where the round met the threat
            ASSERT_FALSE(rt.launcher_explosions.empty());
            const double d = rt.launcher_explosions[0].as_dictionary().get("pos").as_vector2().distance_to(
                rt.enemy(target).get("pos").as_vector2());
            // Linear falloff from 112 at the centre to 42 at 150 units, then the 1.5 multiplier.
            // At d = 15 that is (112 - 7) * 1.5 = 157.5.
            expected = (112.0 + (42.0 - 112.0) * d / 150.0) * 1.5;
        }
        EXPECT_NEAR(first.raw, expected, 1e-3);
        EXPECT_NEAR(first.hp_lost, first.raw, 1e-9);  // no critical, every hit-time factor 1
    }
    plume::set_resources_dir("");
}

TEST(HandItems, FlashlightDazesWithoutDamage) {
    HandProbe rt;
    rt.flashlight_level = 1;
    rt.set_loadout("flashlight", "");
    const int64_t i = rt.enemy_at(100);
    // The left hand starts at 0.12 s, about 8 frames, so ten frames hold one action and end well
    // before the 0.68 s recovery allows another.
    for (int f = 0; f < 10; ++f) rt.combat_frame();
    EXPECT_NEAR(rt.enemy(i).get("dazed").as_float(), 0.78, 1e-9);
    EXPECT_DOUBLE_EQ(rt.hp(i), 1e6);
}

TEST(HandTimers, BothHandsFireInOneFrameAndAnEmptySlotOnlyCountsDown) {
    HandProbe rt;
    rt.set_loadout("pistol", "taser");
    // Both timers are set to run out together, because the hands otherwise start at different
    // values and would act in different frames.
    rt.hand_timers = Dictionary{{"left", 0.0}, {"right", 0.0}};
    rt.enemy_at(300);
    rt.combat_frame();
    EXPECT_EQ(rt.actions.size(), 2u);
    EXPECT_EQ(rt.bullets.size(), 2u);

    HandProbe empty;
    empty.set_loadout("", "pistol");
    empty.enemy_at(300);
    // Half a second is far longer than the left hand's start value, so a timer that kept running
    // past zero would end up negative here.
    for (int f = 0; f < 30; ++f) empty.combat_frame();
    EXPECT_DOUBLE_EQ(empty.hand_timers.get("left").as_float(), 0.0);
    for (const auto& a : empty.actions) EXPECT_EQ(a.side, "right");
}

// The factor depends on the pair, not on one item: two melee weapons give 1.08, or 1.28 once
// either is a sword or scythe, and two explosives give 1.45. A melee weapon beside a pistol or an
// explosive keeps its base. Baton and knife: 0.58 * 1.08 = 0.6264.
TEST(HandTimers, PairedRecoveryHoldsTheOtherHand) {
    struct Row {
        const char* left;
        const char* right;
        double base;
        double other_at_least;  // 0: the other hand is left alone
        double recovery;
    };
    const Row rows[] = {
        {"baton", "knife", 0.58, 0.08, 0.58 * 1.08},
        {"baton", "baton", 0.58, 0.08, 0.58 * 1.08},
        {"baton", "medieval_sword", 0.58, 0.25, 0.58 * 1.28},
        {"scythe", "knife", 1.08, 0.25, 1.08 * 1.28},
        {"dynamite", "grenade", 3.65, 0.7, 3.65 * 1.45},
        {"grenade_launcher", "grenade", 1.65, 0.7, 1.65 * 1.45},
        {"baton", "pistol", 0.58, 0.0, 0.58},
        {"dynamite", "baton", 3.65, 0.0, 3.65},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.left) + "+" + r.right);
        HandProbe rt;
        rt.set_loadout(r.left, r.right);
        rt.hand_timers = Dictionary{{"left", 0.0}, {"right", 0.0}};
        EXPECT_NEAR(rt.apply_paired_heavy_weapon_recovery(r.left, "left", r.base), r.recovery, 1e-12);
        // The other hand starts at 0, so its timer now shows exactly the minimum wait that the
        // pair imposes.
        EXPECT_DOUBLE_EQ(rt.hand_timers.get("right").as_float(), r.other_at_least);
        // A longer wait is never shortened.
        rt.hand_timers["right"] = 5.0;
        rt.apply_paired_heavy_weapon_recovery(r.left, "left", r.base);
        EXPECT_DOUBLE_EQ(rt.hand_timers.get("right").as_float(), 5.0);
    }

    // Explosives pay the rule only when something was thrown.
    HandProbe rt;
    rt.set_loadout("dynamite", "grenade");
    // No threat exists in this probe, so nothing is thrown and each call returns a short retry
    // wait instead of the full 3.65 or 1.95. The right hand keeps its start value of 0.26; the
    // paired rule would have lifted it to 0.7.
    EXPECT_DOUBLE_EQ(rt.fire_hand_item("dynamite", "left"), 0.25);
    EXPECT_DOUBLE_EQ(rt.fire_hand_item("grenade", "right"), 0.2);
    EXPECT_DOUBLE_EQ(rt.hand_timers.get("right").as_float(), 0.26);
}

TEST(HandTimers, UnarmedModeWeaponsWaitAndFistsPunchWithinNinetyTwo) {
    HandProbe rt;
    rt.selected_game_mode = "unarmed";
    rt.set_loadout("pistol", "flashlight");
    rt.flashlight_level = 1;
    const int64_t far = rt.enemy_at(80);  // inside the lookout, beyond the 68-unit punch
    // In this mode the pistol's turn is spent on a flat 1.0 s wait and no bullet is made.
    EXPECT_DOUBLE_EQ(rt.fire_hand_item("pistol", "left"), 1.0);
    EXPECT_TRUE(rt.bullets.empty());
    rt.fist_timer = 0.0;
    rt.hand_timers["right"] = 0.0;
    rt.combat_frame();
    // Two distances matter: 92 decides whether the fist timer restarts, 68 whether the punch
    // lands. At 80 only the first is met.
    EXPECT_DOUBLE_EQ(rt.fist_timer, 0.52);  // restarted, yet nothing was punched
    EXPECT_DOUBLE_EQ(rt.hp(far), 1e6);
    // The tool acts as always.
    EXPECT_GT(rt.enemy(far).get("dazed", 0.0).as_float(), 0.0);

    rt.enemies.clear();
    const int64_t near = rt.enemy_at(50);
    rt.fist_timer = 0.0;
    rt.combat_frame();
    // A punch takes 11 at the default multiplier, which agrees with the 16.5 in the item table at
    // 1.5.
    EXPECT_DOUBLE_EQ(rt.hp(near), 1e6 - 11.0);
    EXPECT_EQ(rt.melee_swing_style, "fist");
    EXPECT_EQ(rt.melee_swing_side, "right");

    // Nothing within 92: the fist timer stays run out.
    rt.enemies.clear();
    rt.enemy_at(200);
    rt.fist_timer = 0.0;
    rt.combat_frame();
    // A timer left at 0 means the punch is due as soon as a threat comes within the lookout, with
    // no new 0.52 s wait.
    EXPECT_DOUBLE_EQ(rt.fist_timer, 0.0);

    // Empty hands outside the mode: a punch every 0.52 s whether or not anything is near.
    HandProbe armed;
    armed.fist_timer = 0.0;
    armed.combat_frame();
    EXPECT_DOUBLE_EQ(armed.fist_timer, 0.52);
}

TEST(HandTimers, WeaponSpeedIsCappedAndFistsAreNot) {
    HandProbe rt;
    rt.set_loadout("", "pistol");
    rt.coffee_boost_timer = 5.0;
    rt.flow_state_timer = 5.0;
    rt.shift_chew_effect = "rapid_response";
    rt.shift_chew_timer = 5.0;
    rt.skill_ranks["pistol_tolland"] = 5;
    rt.skill_ranks["fitness_test"] = 10;
    // Starts at 10.0 so that a whole second of boosted countdown cannot reach zero and trigger an
    // action, which would replace the value being measured.
    rt.hand_timers["right"] = 10.0;
    rt.fist_timer = 10.0;
    // With a step of exactly 1 s, the amount each timer drops is its speed factor.
    rt.update_weapons(1.0);
    EXPECT_NEAR(rt.hand_timers.get("right").as_float(), 10.0 - 2.2, 1e-9);
    // The product is about 2.332, already above the 2.2 limit that holds the pistol, so the fist
    // timer ends near 7.668 and the pistol's at 7.8.
    EXPECT_NEAR(rt.fist_timer, 10.0 - 1.2 * 1.18 * 1.22 * 1.35, 1e-9);

    // A tool takes only the officer's action factors.
    rt.set_loadout("", "flashlight");
    rt.hand_timers["right"] = 10.0;
    rt.update_weapons(1.0);
    // Only the 1.2 factor counts here: 10.0 - 1.2 = 8.8. The other boosts are still running but do
    // not reach a tool.
    EXPECT_NEAR(rt.hand_timers.get("right").as_float(), 8.8, 1e-9);
}

TEST(HandTimers, ADownedOfficerHoldsEveryTimer) {
    HandProbe rt;
    rt.mp_game_active = true;
    rt.can_act = false;
    rt.set_loadout("pistol", "");
    rt.camera_level = 1;
    rt.camera_timer = 0.5;
    rt.enemy_at(100);
    // One full second outlasts both the 0.12 s hand timer and the 0.5 s camera timer, so any
    // countdown would show up as a changed value or a logged action.
    for (int f = 0; f < 60; ++f) rt.combat_frame();
    EXPECT_DOUBLE_EQ(rt.hand_timers.get("left").as_float(), 0.12);
    EXPECT_DOUBLE_EQ(rt.camera_timer, 0.5);
    EXPECT_TRUE(rt.actions.empty());
}

TEST(RailGun, ChargesThenFiresAlongTheLockedLineAndASwapClearsTheMark) {
    HandProbe rt;
    rt.set_loadout("", "rail_gun");
    rt.hand_timers["right"] = 0.0;
    const int64_t first = rt.enemy_at(0, 0, 1e6, Dictionary{{"pos", Vector2(640, 700)}});
    rt.combat_frame();
    EXPECT_TRUE(rt.railgun_charging.get("right").as_bool());
    // The first action fires nothing: it locks the aim, sets the mark and makes the hand wait out
    // the 1.45 s charge. The longer 2.6 s recovery comes only after the shot.
    EXPECT_NEAR(rt.hand_timers.get("right").as_float(), 1.45, 1e-9);
    EXPECT_TRUE(rt.floater("RAIL GUN // CHARGING"));
    // The threat leaves; the shot still goes down the locked line.
    rt.enemies.remove_at(size_t(first));
    rt.hand_timers["right"] = 0.0;
    // A zero step lets the due hand act without moving any timer, so the 2.6 below can be compared
    // exactly.
    rt.update_weapons(0.0);
    ASSERT_EQ(rt.bullets.size(), 1u);
    const Dictionary shot = rt.bullets[0].as_dictionary();
    EXPECT_EQ(shot.get("vel").as_vector2(), Vector2(0, 1480));
    EXPECT_FALSE(rt.railgun_charging.get("right").as_bool());
    EXPECT_DOUBLE_EQ(rt.hand_timers.get("right").as_float(), 2.6);

    // Swapping a charging rail gun clears the mark before that hand acts again.
    HandProbe swap;
    swap.set_loadout("", "rail_gun");
    swap.enemy_at(300);
    swap.hand_timers["right"] = 0.0;
    swap.combat_frame();
    ASSERT_TRUE(swap.railgun_charging.get("right").as_bool());
    swap.set_loadout("", "pistol");
    swap.combat_frame();
    EXPECT_FALSE(swap.railgun_charging.get("right").as_bool());
}

TEST(NearestEnemy, StrictlyCloserWinsAndOnlyTheCurrentRoomCounts) {
    HandProbe rt;
    rt.enemy_at(100, 0, 1e6, Dictionary{{"room", "elsewhere"}});
    const int64_t a = rt.enemy_at(120, 0);
    rt.enemy_at(120, 90);  // the same distance, later in the list
    rt.enemy_at(150, 0, 0.0);
    // The threat at 100 is closer but in another room. Of the two at 120 the earlier one wins,
    // because a later one must be strictly closer to replace it.
    EXPECT_EQ(rt.get_nearest_enemy(rt.player_pos, 500).get("uid"), rt.enemy(a).get("uid"));
    EXPECT_TRUE(rt.get_nearest_enemy(rt.player_pos, 120).empty());  // exactly at the limit
    EXPECT_TRUE(rt.get_nearest_enemy(rt.player_pos, 0).empty());
    // A record already at 0 health but not removed is found too.
    rt.enemies.remove_at(size_t(a));
    // The same index is removed twice on purpose: after the first removal the other threat at 120
    // slides into its place. What stays is the one in another room and the one at 0 health.
    rt.enemies.remove_at(size_t(a));
    EXPECT_EQ(rt.get_nearest_enemy(rt.player_pos, 500).get("hp").as_float(), 0.0);
    EXPECT_TRUE(rt.has_enemy_type("trespasser"));
    EXPECT_FALSE(rt.has_enemy_type("ghost"));
}

TEST(MeleeIndicator, LargestHeldReachWithFistsForEmptyHands) {
    struct Row {
        const char* left;
        const char* right;
        const char* mode;
        double reach;
    };
    // The larger of the two reaches counts, and ranged items add 0. Fists supply 68 when both
    // hands are empty, and also in unarmed mode beside a pistol that cannot fire, while a sword
    // keeps its own 96 there.
    const Row rows[] = {{"baton", "scythe", "standard", 126}, {"knife", "pistol", "standard", 68},
                        {"pistol", "taser", "standard", 0},   {"", "", "standard", 68},
                        {"pistol", "", "unarmed", 68},        {"medieval_sword", "", "unarmed", 96}};
    for (const Row& r : rows) {
        HandProbe rt;
        rt.selected_game_mode = r.mode;
        rt.set_loadout(r.left, r.right);
        EXPECT_DOUBLE_EQ(rt.get_active_melee_indicator_range(), r.reach) << r.left << "+" << r.right;
    }
    HandProbe rt;
    rt.creatine_boost_timer = 1.0;
    rt.set_loadout("baton", "");
    EXPECT_NEAR(rt.get_active_melee_indicator_range(), 82 * 1.15, 1e-9);
}

}  // namespace
