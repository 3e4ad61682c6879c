/*
 * Builds enemy records with enemy_template and checks their keys, their scaled numbers and the
 * rare variants rolled on top. A test sets up the state it depends on in a fresh EnemyProbe
 * (difficulty, elapsed time, uid counter), asks for a record and reads the returned dictionary.
 * That state has to be set before the call, because the record holds finished numbers. Where a
 * rare variant would disturb the expected values, rare_chance is forced to 0; where one is wanted,
 * to 1.
 */
#include <cmath>

#include "runtime/enemies/enemy_probe.hpp"

using enemies_test::EnemyProbe;
using enemies_test::QuietLog;

namespace {

// Multipliers of 1.0 leave the base numbers of a kind readable as they are, and a rare_chance of
// 0.0 keeps a variant from multiplying them again.
plume::Dictionary flat_difficulty() {
    return plume::Dictionary{{"id", "flat"},       {"enemy_hp", 1.0},     {"boss_hp", 1.0},
                             {"enemy_speed", 1.0}, {"enemy_damage", 1.0}, {"rare_chance", 0.0}};
}

// Keeps the dictionary's own key order and does not sort, so comparing the result checks order as
// well as presence.
std::vector<std::string> keys_of(const plume::Dictionary& d) {
    std::vector<std::string> out;
    for (const plume::Variant& k : d.keys()) out.push_back(k.as_string());
    return out;
}

}  // namespace

TEST(EnemyTemplate, CoreKeysInBuildOrderAndNotYetInTheList) {
    QuietLog quiet;
    EnemyProbe rt;
    rt.difficulty_override = flat_difficulty();
    const plume::Dictionary e = rt.enemy_template("rat");
    // All 23 core keys in order: one added, dropped or moved fails the comparison. "rare_variant"
    // belongs to the record even when nothing rare can be rolled.
    const std::vector<std::string> want = {
        "uid",        "type",          "room",         "pos",          "hp",           "max_hp",
        "speed",      "damage",        "radius",       "xp",           "touch_cd",     "flash",
        "dazed",      "lit_close",     "phase",        "boss",         "nav_timer",    "nav_point",
        "appearance", "projectile_cd", "rare_variant", "special_tint", "special_scale"};
    EXPECT_EQ(keys_of(e), want);
    EXPECT_TRUE(rt.enemies.empty());
    EXPECT_EQ(e.get("room").as_string(), "lobby");
    EXPECT_TRUE(e.get("xp").is_int());
    EXPECT_EQ(e.get("special_tint").as_color(), rt.rat_color_palette[0].as_color());
    const double scale = e.get("special_scale").as_float();
    EXPECT_GE(scale, 0.72);
    EXPECT_LE(scale, 0.92);
    const double phase = e.get("phase").as_float();
    EXPECT_GE(phase, 0.0);
    EXPECT_LE(phase, plume::TAU);

    // Kind keys follow the core keys, in their own order.
    const std::vector<std::string> fox = keys_of(rt.enemy_template("animatronic_fox"));
    // Counts back from the end, so the check holds however many core keys come first, provided the
    // record has at least seven keys.
    const std::vector<std::string> fox_tail(fox.end() - 7, fox.end());
    EXPECT_EQ(fox_tail, (std::vector<std::string>{"anim_trait", "rush_cd", "rush_windup", "rush_timer", "rush_fx",
                                                  "rush_active", "rush_dir"}));
    const plume::Dictionary ghost = rt.enemy_template("ghost");
    // Only presence is checked for the ghost; the last two names are core keys too.
    for (const char* k : {"phase_dash_cd", "phase_dash_fx", "phase_dash_windup", "phase_dash_charging",
                          "phase_dash_trigger", "special_tint", "special_scale"})
        EXPECT_TRUE(ghost.has(k)) << k;
    const double demon_cd = rt.enemy_template("demon").get("projectile_cd").as_float();
    EXPECT_GE(demon_cd, 1.15);
    EXPECT_LE(demon_cd, 1.85);
    EXPECT_EQ(rt.enemy_template("trespasser").get("appearance").as_dictionary().get("look_of").as_string(),
              "trespasser");
    EXPECT_EQ(rt.enemy_template("vampire").get("appearance").as_dictionary().get("look_of").as_string(), "vampire");
    EXPECT_TRUE(rt.enemy_template("skeleton").get("appearance").as_dictionary().empty());
}

TEST(EnemyTemplate, ConsecutiveUids) {
    QuietLog quiet;
    EnemyProbe rt;
    // Both kinds draw from one counter, which is read and then advanced: 41, 42, and 43 is left
    // for the next record.
    rt.next_enemy_uid = 41;
    const int64_t a = rt.enemy_template("rat").get("uid").as_int();
    const int64_t b = rt.enemy_template("zombie").get("uid").as_int();
    EXPECT_EQ(a, 41);
    EXPECT_EQ(b, 42);
    EXPECT_EQ(rt.next_enemy_uid, 43);
}

TEST(EnemyTemplate, TimeScaleAndUnknownKinds) {
    QuietLog quiet;
    EnemyProbe rt;
    rt.difficulty_override = flat_difficulty();
    rt.elapsed = 0.0;
    plume::Dictionary t = rt.enemy_template("trespasser");
    EXPECT_DOUBLE_EQ(t.get("hp").as_float(), 30.0);
    EXPECT_DOUBLE_EQ(t.get("max_hp").as_float(), 30.0);
    // At 900 the time scale has doubled health, 30 to 60, and max_hp must follow or the enemy
    // would start wounded.
    rt.elapsed = 900.0;
    t = rt.enemy_template("trespasser");
    EXPECT_DOUBLE_EQ(t.get("hp").as_float(), 60.0);
    EXPECT_DOUBLE_EQ(t.get("max_hp").as_float(), 60.0);

    // An unknown kind keeps the starting values, without the time scale, and its own type.
    rt.difficulty_override =
        plume::Dictionary{{"enemy_hp", 2.0}, {"enemy_speed", 0.5}, {"enemy_damage", 3.0}, {"rare_chance", 0.0}};
    // elapsed is still 900 here, so a time scale would give 120 health. The expected 60 is 30 x
    // 2.0 from the difficulty alone; likewise speed is 90 x 0.5 and damage 7 x 3.0.
    const plume::Dictionary u = rt.enemy_template("mystery_thing");
    EXPECT_EQ(u.get("type").as_string(), "mystery_thing");
    EXPECT_DOUBLE_EQ(u.get("hp").as_float(), 60.0);
    EXPECT_DOUBLE_EQ(u.get("speed").as_float(), 45.0);
    EXPECT_DOUBLE_EQ(u.get("damage").as_float(), 21.0);
    EXPECT_DOUBLE_EQ(u.get("radius").as_float(), 17.0);
    EXPECT_EQ(u.get("xp").as_int(), 3);
}

TEST(EnemyTemplate, DifficultyScalesHealthSpeedAndDamageOnly) {
    QuietLog quiet;
    EnemyProbe rt;  // the table's "standard" row: hp 1.25, speed 0.98, damage 0.9
    // Edits the probe's own table row instead of setting an override, so the row's other
    // multipliers stay in force. A variant would multiply health, speed and damage a second time.
    rt.difficulty_defs[1].as_dictionary()["rare_chance"] = 0.0;
    const plume::Dictionary z = rt.enemy_template("zombie");
    EXPECT_DOUBLE_EQ(z.get("hp").as_float(), 82.0 * 1.25);
    EXPECT_DOUBLE_EQ(z.get("speed").as_float(), 73.0 * 0.98);
    EXPECT_DOUBLE_EQ(z.get("damage").as_float(), 13.0 * 0.9);
    EXPECT_DOUBLE_EQ(z.get("radius").as_float(), 20.0);
    EXPECT_EQ(z.get("xp").as_int(), 6);

    // The gangs share one row and keep their own type.
    for (const char* gang : {"gang_red", "gang_blue", "gang_green"}) {
        const plume::Dictionary g = rt.enemy_template(gang);
        EXPECT_EQ(g.get("type").as_string(), gang);
        EXPECT_DOUBLE_EQ(g.get("hp").as_float(), 58.0 * 1.25);
        EXPECT_DOUBLE_EQ(g.get("speed").as_float(), 108.0 * 0.98);
    }
}

TEST(RareVariants, BossesAndBossKindsNeverRollAndDrawNothing) {
    QuietLog quiet;
    EnemyProbe rt;
    rt.difficulty_override = plume::Dictionary{{"rare_chance", 1.0}};
    for (const char* kind : {"property_manager_q", "qs_assistant", "supervisor"}) {
        // With rare_chance at 1.0 a missing "rare" cannot be luck. The unchanged generator state
        // shows that the kind is ruled out before any draw, so later draws keep their sequence.
        const uint64_t before = rt.rng.get_state();
        const plume::Dictionary e = rt.apply_rare_enemy_variant(plume::Dictionary{{"type", kind}, {"hp", 10.0}});
        EXPECT_FALSE(e.has("rare")) << kind;
        EXPECT_EQ(rt.rng.get_state(), before) << kind;
    }
    // The three kinds above carry no "boss" flag and are excluded by type; this record is excluded
    // by its flag.
    const plume::Dictionary b =
        rt.apply_rare_enemy_variant(plume::Dictionary{{"type", "rift_leech_prime"}, {"boss", true}, {"hp", 10.0}});
    EXPECT_FALSE(b.has("rare"));
}

TEST(RareVariants, VariantValuesAndExperience) {
    QuietLog quiet;
    EnemyProbe rt;
    rt.difficulty_override = plume::Dictionary{{"enemy_hp", 1.25}, {"rare_chance", 1.0}};
    // Which variant comes up is drawn, so the loop notes those it meets and the test finally asks
    // for all three.
    bool seen[3] = {false, false, false};
    for (int i = 0; i < 60; ++i) {
        const plume::Dictionary e = rt.enemy_template("trespasser");
        ASSERT_TRUE(e.get("rare").as_bool());
        const std::string v = e.get("rare_variant").as_string();
        double hp = 0, radius = 0, damage = 0, speed = 0;
        // These are factors on the base values, not results: an elite has 30 x 1.25 x 1.9 = 71.25
        // health and a radius of 17 x 1.24 = 21.08.
        if (v == "elite") {
            hp = 1.9;
            radius = 1.24;
            damage = 1.27;
            speed = 1.06;
            seen[0] = true;
        } else if (v == "toxic") {
            hp = 1.62;
            radius = 1.15;
            damage = 1.24;
            speed = 1.1;
            seen[1] = true;
        } else if (v == "frenzied") {
            hp = 1.5;
            radius = 1.11;
            damage = 1.38;
            speed = 1.22;
            seen[2] = true;
        } else FAIL() << v;
        // Both the difficulty and the variant, and it starts at full health.
        EXPECT_NEAR(e.get("hp").as_float(), 30.0 * 1.25 * hp, 1e-9);
        EXPECT_DOUBLE_EQ(e.get("max_hp").as_float(), e.get("hp").as_float());
        EXPECT_NEAR(e.get("radius").as_float(), 17.0 * radius, 1e-9);
        // The override names neither enemy_damage nor enemy_speed, so a missing multiplier has to
        // count as 1 and only the variant's factor shows.
        EXPECT_NEAR(e.get("damage").as_float(), 7.0 * damage, 1e-9);
        EXPECT_NEAR(e.get("speed").as_float(), 92.0 * speed, 1e-9);
        EXPECT_DOUBLE_EQ(e.get("visual_scale").as_float(), radius);
        EXPECT_EQ(e.get("rare_label").as_string(), plume::to_upper(v));
        EXPECT_EQ(e.get("xp").as_int(), 7);  // ceil(2.25 x 3)
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
    // Rounding up 2.25 x 0 gives 0, so the expected 2 is a lower bound on the experience of a rare
    // enemy.
    const plume::Dictionary zero = rt.apply_rare_enemy_variant(plume::Dictionary{{"type", "x"}, {"xp", 0}});
    EXPECT_EQ(zero.get("xp").as_int(), 2);
    // Any of the three variants may be drawn. The largest, 18 x 1.24 = 22.32, still lies within
    // 4.5 of 18.
    EXPECT_NEAR(zero.get("radius").as_float(), 18.0 * 1.0, 18.0 * 0.25);  // 18 when missing, then scaled
}

TEST(RareVariants, ChanceFollowsTheDifficulty) {
    QuietLog quiet;
    // The tolerances leave room for chance: over 4000 draws at 0.42 the standard deviation is
    // about 0.008, so 0.03 is nearly four of them.
    struct Case {
        const char* difficulty;
        double expected;
        double tolerance;
    } cases[] = {{"nightmare_raid", 0.42, 0.03}, {"weenie", 0.015, 0.008}, {"standard", 0.055, 0.012}};
    for (const Case& c : cases) {
        EnemyProbe rt;
        rt.selected_difficulty = c.difficulty;
        int rare = 0;
        const int n = 4000;
        // An ordinary record may lack the "rare" key, hence the default of false.
        for (int i = 0; i < n; ++i) rare += rt.enemy_template("shoplifter").get("rare", false).as_bool() ? 1 : 0;
        EXPECT_NEAR(static_cast<double>(rare) / n, c.expected, c.tolerance) << c.difficulty;
    }
}
