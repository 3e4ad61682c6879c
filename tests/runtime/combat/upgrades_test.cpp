// Level-up upgrades: which are offered, what a choice does, the backlog of levels, the kill
// streak, the weapon combo and the training multipliers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "runtime/combat/combat_probe.hpp"

namespace {

using combat_test::Array;
using combat_test::CombatProbe;
using combat_test::Dictionary;

// Collects the distinct keys seen over many rolls of three. One roll shows only a few cards, so a
// key's presence or absence means something only over a large number of rolls.
std::set<std::string> offered_over(CombatProbe& rt, int rolls) {
    std::set<std::string> seen;
    for (int i = 0; i < rolls; ++i)
        for (const plume::Variant& key : rt.roll_upgrades(3)) seen.insert(key.as_string());
    return seen;
}

TEST(UpgradeOffers, OnlyUpgradesOfWhatTheOfficerCarries) {
    // These upgrades belong to carried gear, and neither the baton, the pistol nor the vest below
    // brings one of them in. Overtime is offered without matching gear.
    const std::set<std::string> equipment_keys = {"flashlight", "beam", "range", "rate", "radio", "camera", "golf"};
    {
        CombatProbe rt;
        rt.set_loadout("baton", "pistol", "ballistic_vest");
        const std::set<std::string> seen = offered_over(rt, 300);
        for (const std::string& key : equipment_keys) EXPECT_FALSE(seen.contains(key)) << key;
        EXPECT_TRUE(seen.contains("vest"));
        EXPECT_TRUE(seen.contains("overtime"));
    }
    {
        // A drone in a prestige slot counts for the weapons, not for the upgrade offers.
        CombatProbe rt;
        rt.set_loadout("flashlight", "radio", "golf_keys");
        rt.special_equipment = {"golf_keys", "cctv_drone"};
        const std::set<std::string> seen = offered_over(rt, 300);
        for (const char* key : {"flashlight", "beam", "range", "rate", "radio", "golf"})
            EXPECT_TRUE(seen.contains(key)) << key;
        EXPECT_FALSE(seen.contains("camera"));
    }
    {
        CombatProbe rt;
        // Here the drone sits in the loadout's own third slot, which does bring the camera
        // upgrade. The vest upgrade stays out: the run is shared and no vest is carried.
        rt.set_loadout("pistol", "", "cctv_drone");
        rt.mp_game_active = true;
        const std::set<std::string> seen = offered_over(rt, 300);
        EXPECT_TRUE(seen.contains("camera"));
        EXPECT_FALSE(seen.contains("vest"));
    }
}

TEST(UpgradeOffers, ThreeDistinctCardsFromThePoolThenCoffeeFillsTheRest) {
    CombatProbe rt;
    rt.set_loadout("pistol", "baton");
    const Array three = rt.roll_upgrades(3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_NE(three[0], three[1]);
    EXPECT_NE(three[1], three[2]);
    EXPECT_NE(three[0], three[2]);

    // Every eligible upgrade at its maximum: three coffees, and coffee passes its own maximum.
    for (const plume::Variant& row : rt.upgrade_defs)
        rt.upgrade_levels[row.as_dictionary().get("key")] = row.as_dictionary().get("max");
    // Coffee repeats here, unlike the cards above, so the choice still has three entries when
    // nothing else is eligible.
    EXPECT_EQ(rt.roll_upgrades(3), (Array{"coffee", "coffee", "coffee"}));
    // Coffee's maximum is 4, so this pick makes rank 5 and the boost lasts 8 + 2 * 5 = 18 s. The
    // next pick makes rank 6 and 20 s.
    rt.choose_upgrade("coffee");
    EXPECT_EQ(rt.upgrade_levels.get("coffee").as_int(), 5);
    EXPECT_DOUBLE_EQ(rt.coffee_boost_timer, 8.0 + 2.0 * 5);
    // Cleared so that the second reading shows what rank 6 grants by itself, with no time left
    // over from the first boost.
    rt.coffee_boost_timer = 0.0;
    rt.choose_upgrade("coffee");
    EXPECT_DOUBLE_EQ(rt.coffee_boost_timer, 8.0 + 2.0 * 6);
    EXPECT_TRUE(rt.roll_upgrades(0).empty());
}

TEST(UpgradeChoice, EachKeyAppliesItsRank) {
    // One upgrade key, a reader that reduces its effect to a single number, and that number before
    // and after the first rank.
    struct Case {
        std::string key;
        std::function<double(const CombatProbe&)> read;
        double before, after;
    };
    // Two rows pack two values into one number. Vest reads maximum health * 1000 + health, so
    // 110050 to 130070 means 110 to 130 maximum and 50 to 70 health. Paperwork adds the pickup
    // radius to the experience multiplier, so a change in either moves the sum. Beam is stored in
    // radians and compared in degrees, 22 to 27.
    const std::vector<Case> cases = {
        {"flashlight", [](const CombatProbe& r) { return double(r.flashlight_level); }, 1, 2},
        {"beam", [](const CombatProbe& r) { return r.flashlight_half_angle * 180.0 / plume::PI; }, 22, 27},
        {"range", [](const CombatProbe& r) { return r.flashlight_range; }, 320, 368},
        {"rate", [](const CombatProbe& r) { return r.flashlight_rate_mult; }, 1, 0.86},
        {"radio", [](const CombatProbe& r) { return double(r.radio_level); }, 0, 1},
        {"camera", [](const CombatProbe& r) { return r.camera_timer; }, 3.0, 0.5},
        {"golf", [](const CombatProbe& r) { return r.golf_timer; }, 9.0, 4.0},
        {"boots", [](const CombatProbe& r) { return r.player_speed; }, 230, 248},
        {"vest", [](const CombatProbe& r) { return r.player_max_hp * 1000 + r.player_hp; }, 110050, 130070},
        {"paperwork", [](const CombatProbe& r) { return r.pickup_radius + r.xp_mult; }, 91, 121.12},
        {"overtime", [](const CombatProbe& r) { return r.damage_mult; }, 1, 1.18},
        {"door_dash", [](const CombatProbe& r) { return r.door_dash_timer; }, 3, 16},
        {"parkour", [](const CombatProbe& r) { return r.parkour_cooldown; }, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A fresh probe for each key keeps ranks from adding up across rows. The seeded timers and
        // health differ from the expected results, so a choice that did nothing would fail the
        // second reading.
        CombatProbe rt;
        rt.camera_timer = 3.0;
        rt.golf_timer = 9.0;
        rt.player_max_hp = 110;
        rt.player_hp = 50;
        rt.door_dash_timer = 3;
        rt.parkour_cooldown = 5;
        // Set by hand because open_upgrade is not called here; without it the check that the
        // choice closes the screen would prove nothing.
        rt.upgrade_open = true;
        EXPECT_NEAR(c.read(rt), c.before, 1e-9);
        rt.choose_upgrade(c.key);
        EXPECT_NEAR(c.read(rt), c.after, 1e-9);
        EXPECT_EQ(rt.upgrade_levels.get(c.key).as_int(), 1);
        EXPECT_FALSE(rt.upgrade_open);
        EXPECT_EQ(rt.sound_count("levelup@-10"), 1);
    }
}

TEST(UpgradeChoice, TellsTheShiftBuffAndThePerksAnnounceThemselves) {
    CombatProbe rt;
    rt.choose_upgrade("overtime");
    rt.choose_upgrade("overtime");
    // R2 is the rank reached by the second pick, while the detail line keeps the row's 18% per
    // rank. Overtime speaks through this notice alone and leaves no floater.
    EXPECT_EQ(rt.buff_notice_title, "SHIFT BUFF ACTIVE // UNAPPROVED OVERTIME R2");
    EXPECT_EQ(rt.buff_notice_detail, "Increase all damage by 18%. // ACTIVE FOR THIS SHIFT");
    EXPECT_DOUBLE_EQ(rt.buff_notice_duration, 2.8);
    EXPECT_TRUE(rt.floaters.empty());

    rt.choose_upgrade("serial_killer");
    rt.choose_upgrade("employee_month");
    rt.choose_upgrade("parkour");
    // The whole list is compared in order, so the indices used below follow the picks: 1 is
    // employee_month and 2 is parkour.
    EXPECT_EQ(rt.floater_texts(), (std::vector<std::string>{"SERIAL KILLER // KILL-STREAK SPEED ENABLED",
                                                            "EMPLOYEE OF THE MONTH // HELL REINSTATEMENT READY",
                                                            "UNPAID PARKOUR TRAINING // VAULT UNLOCKED"}));
    EXPECT_DOUBLE_EQ(rt.floaters[1].life, 1.0);
    EXPECT_DOUBLE_EQ(rt.floaters[2].life, 1.25);

    // A vest in a shared run leaves the server's health alone.
    rt.mp_game_active = true;
    // Health is set again because the earlier picks ran on the probe's own values. In a run that
    // is not shared the same pick adds 20 to both numbers.
    rt.player_max_hp = 110;
    rt.player_hp = 40;
    rt.choose_upgrade("vest");
    EXPECT_DOUBLE_EQ(rt.player_max_hp, 110);
    EXPECT_DOUBLE_EQ(rt.player_hp, 40);
}

TEST(UpgradeChoice, ExperienceLeftOverForAnotherLevelOpensAFreshChoiceAtOnce) {
    CombatProbe rt;
    rt.set_loadout("pistol", "baton");
    rt.player_max_hp = 110;
    rt.player_hp = 30;
    // Enough for two levels but not three: 40 - 14 = 26, then 26 - 22 = 4, which is short of the
    // next threshold of 32.
    rt.xp = 40;
    rt.xp_next = 14;
    rt.open_upgrade();
    EXPECT_TRUE(rt.upgrade_open);
    EXPECT_EQ(rt.upgrade_choices.size(), 3u);
    EXPECT_EQ(rt.sound_count("levelup@-4"), 1);

    // The level is paid for when the card is chosen, not when the screen opens. Each threshold
    // grows as floor(previous * 1.24 + 5): 14 gives 22, and 22 gives 32.
    rt.choose_upgrade(rt.upgrade_choices[0].as_string());
    EXPECT_TRUE(rt.upgrade_open);
    EXPECT_EQ(rt.upgrade_choices.size(), 3u);
    EXPECT_EQ(rt.level, 2);
    EXPECT_DOUBLE_EQ(rt.xp, 26);
    EXPECT_DOUBLE_EQ(rt.xp_next, 22);
    // The level raises maximum health by 1 and then fills it, so 30 of 110 becomes 111 of 111.
    EXPECT_DOUBLE_EQ(rt.player_max_hp, 111);
    EXPECT_DOUBLE_EQ(rt.player_hp, 111);
    EXPECT_TRUE(rt.floater("LEVEL UP // FULL HEALTH // +1 MAX HP"));

    rt.choose_upgrade(rt.upgrade_choices[0].as_string());
    EXPECT_EQ(rt.level, 3);
    EXPECT_DOUBLE_EQ(rt.xp, 4);
    EXPECT_DOUBLE_EQ(rt.xp_next, 32);
    // The third card was already on screen after the second level. Choosing it finds only 4 of 32
    // experience, so the screen closes and the level stays at 3.
    rt.choose_upgrade(rt.upgrade_choices[0].as_string());
    EXPECT_FALSE(rt.upgrade_open);
    EXPECT_EQ(rt.level, 3);
}

TEST(KillStreak, AttackSpeedGrowsWithTheStreakUpToTheTenthKill) {
    CombatProbe rt;
    rt.advance_serial_kill_streak();
    EXPECT_EQ(rt.serial_kill_count, 0);  // nothing without the upgrade
    rt.upgrade_levels["serial_killer"] = 1;

    std::vector<std::string> notices;
    for (int kill = 1; kill <= 12; ++kill) {
        rt.advance_serial_kill_streak();
        EXPECT_DOUBLE_EQ(rt.serial_kill_timer, 4.0);
        // Each kill adds 3% up to ten kills. Kills 11 and 12 still restart the 4 s window and
        // raise the count, but the multiplier stays at 1.30.
        EXPECT_NEAR(rt.get_serial_killer_attack_speed_mult(), 1.0 + 0.03 * std::min(kill, 10), 1e-12) << kill;
        // The notice fields hold only the latest text, so it is copied right after the kill that
        // should have set it.
        if (kill == 2 || kill == 5 || kill == 10) notices.push_back(rt.buff_notice_title + " " + rt.buff_notice_detail);
    }
    EXPECT_EQ(rt.serial_kill_count, 12);
    EXPECT_EQ(notices, (std::vector<std::string>{"INCIDENT STREAK x2 +6% ATTACK SPEED // KEEP RESOLVING INCIDENTS",
                                                 "INCIDENT STREAK x5 +15% ATTACK SPEED // KEEP RESOLVING INCIDENTS",
                                                 "INCIDENT STREAK x10 +30% ATTACK SPEED // KEEP RESOLVING INCIDENTS"}));

    // The window runs out: the frame step drops the streak and the bonus goes.
    rt.serial_kill_timer = 0.0;
    // The count is still 12 at this point, so the bonus must depend on the timer as well as on the
    // count.
    EXPECT_DOUBLE_EQ(rt.get_serial_killer_attack_speed_mult(), 1.0);
}

TEST(WeaponCombo, TwoDifferentItemsOfTheComboInEitherHand) {
    struct Case {
        std::string left, right;
        bool combo;
    };
    // The order of the hands does not matter. Two of the same weapon, an empty hand or an item
    // outside the combo give no bonus.
    for (const Case& c : std::vector<Case>{{"pistol", "shotgun", true},
                                           {"shotgun", "pistol", true},
                                           {"pistol", "pistol", false},
                                           {"pistol", "", false},
                                           {"shotgun", "baton", false}}) {
        SCOPED_TRACE(c.left + "+" + c.right);
        CombatProbe rt;
        rt.set_loadout(c.left, c.right);
        // Without a combo the name falls back to the empty default, so both outcomes can be
        // compared as text.
        EXPECT_EQ(rt.get_active_weapon_combo().get("name", "").as_string(), c.combo ? "FULLY LOADED" : "");
        EXPECT_DOUBLE_EQ(rt.get_ranged_damage_multiplier(), c.combo ? 1.1 : 1.0);
        rt.skill_ranks["trigger_discipline"] = 5;
        // The skill's 15% multiplies the combo's 10% instead of adding to it: 1.1 * 1.15 = 1.265,
        // not 1.25.
        EXPECT_NEAR(rt.get_ranged_damage_multiplier(), (c.combo ? 1.1 : 1.0) * 1.15, 1e-12);
    }
}

TEST(TrainingMultipliers, SkillsUpgradesAndBoosts) {
    CombatProbe rt;
    // The baseline with no ranks or boosts: neutral multipliers, but a critical chance that
    // already starts at 3%.
    EXPECT_DOUBLE_EQ(rt.get_melee_range_multiplier(), 1.0);
    EXPECT_DOUBLE_EQ(rt.get_melee_damage_multiplier(), 1.0);
    EXPECT_DOUBLE_EQ(rt.fitness_action_speed_multiplier(), 1.0);
    EXPECT_DOUBLE_EQ(rt.training_critical_chance(), 0.03);

    rt.upgrade_levels["reach"] = 2;
    rt.skill_ranks = {{"long_arms", 5}, {"heavy_lifting", 4}, {"fitness_test", 3}, {"critical_incident", 5}};
    rt.creatine_boost_timer = 1.0;
    rt.steroid_timer = 1.0;
    // Bonuses compound instead of adding up: the four range factors come to about 2.02, and the
    // two damage factors to 1.56.
    EXPECT_NEAR(rt.get_melee_range_multiplier(), 1.24 * 1.2 * 1.15 * 1.18, 1e-12);
    EXPECT_NEAR(rt.get_melee_damage_multiplier(), 1.3 * 1.2, 1e-12);
    EXPECT_NEAR(rt.fitness_action_speed_multiplier(), 1.06, 1e-12);
    // Five ranks add 0.10 to the base 0.03, or 0.02 a rank.
    EXPECT_NEAR(rt.training_critical_chance(), 0.13, 1e-12);
    // Forty ranks at that rate would give 0.83, so this reaches the cap of 0.35.
    rt.skill_ranks["critical_incident"] = 40;
    EXPECT_DOUBLE_EQ(rt.training_critical_chance(), 0.35);
}

TEST(TrainingMultipliers, LastWarningPaysBelowHalfHealthUpToItsFullRankAtZero) {
    struct Case {
        double hp, max_hp;
        int64_t rank;
        double mult;
    };
    // The bonus grows linearly from half health down to zero. At 25 of 100 it is halfway, so rank
    // 5 pays half of its 25%, or 1.125. Health below zero counts as zero. Rank 0, a zero maximum
    // and a health that is not a number all give the neutral 1.0, so none of them can spread into
    // the damage.
    const std::vector<Case> cases = {
        {100, 100, 5, 1.0},  {50, 100, 5, 1.0}, {25, 100, 5, 1.125}, {0, 100, 5, 1.25},
        {-20, 100, 5, 1.25}, {0, 100, 0, 1.0},  {0, 0, 5, 1.0},      {std::nan(""), 100, 5, 1.0},
    };
    for (const Case& c : cases) {
        CombatProbe rt;
        rt.player_hp = c.hp;
        rt.player_max_hp = c.max_hp;
        rt.skill_ranks["last_warning"] = c.rank;
        EXPECT_NEAR(rt.low_health_training_damage_multiplier(), c.mult, 1e-12) << c.hp << "/" << c.max_hp;
    }
}

TEST(UpgradeCards, RowByKeyOrTheFirstRow) {
    CombatProbe rt;
    EXPECT_EQ(rt.get_upgrade_def("parkour").get("name").as_string(), "UNPAID PARKOUR TRAINING");
    // An unknown key gives the first row, not an empty dictionary, so a caller can detect a miss
    // only by comparing the returned key with the one it asked for.
    EXPECT_EQ(rt.get_upgrade_def("no_such_key").get("key").as_string(), "flashlight");
}

}  // namespace
