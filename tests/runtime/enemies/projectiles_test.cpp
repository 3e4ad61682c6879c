// Enemy projectiles: the shot kinds, hits at the edge and in the last step, walls, frozen rooms.
#include "enemies2_probe.hpp"

namespace enemies2_test {
namespace {

// Builds a projectile record by hand, so the tests of the step don't depend on what firing
// produces. The defaults describe a plain lobby shot with no status, whose damage counts toward
// the hit chain.
Dictionary shot(Vector2 pos, Vector2 vel, Dictionary extra = {}) {
    Dictionary p{{"room", "lobby"}, {"pos", pos},    {"vel", vel},   {"damage", 6.0},
                 {"life", 1.0},     {"radius", 5.0}, {"status", ""}, {"daze_from_damage", true}};
    // Runs after the defaults so that a key in `extra` replaces them: {"life", 0.05} turns the
    // life of 1.0 into 0.05, and a new key such as "daze" is simply added.
    for (const auto& [k, v] : extra) p[k] = v;
    return p;
}

TEST(EnemyProjectiles, ShotKindsFollowTheShooterAndTheToxicRule) {
    Quiet quiet;
    struct Case {
        std::string kind, variant;
        double speed, damage, radius;
        std::string status;
        double duration, potency, daze;
        bool hit_chain;
    };
    // With a shooter damage of 10, the damage column is ten times the kind's factor: 7.0 means
    // 0.7. The "toxic" variant adds poison to the skeleton only; the demon keeps its burn and the
    // astronaut stays without a status. Duration and potency are filled in even when the status is
    // empty, and the hit chain is off exactly in the rows that have a status.
    const Case cases[] = {
        {"skeleton", "", 330, 7.0, 5, "", 5.0, 1.5, 0, true},
        {"skeleton", "toxic", 330, 7.0, 5, "poison", 5.0, 1.5, 0, false},
        {"demon", "toxic", 305, 6.4, 8, "burn", 3.4, 1.25, 0, false},
        {"hostile_astronaut", "toxic", 405, 7.2, 6, "", 5.0, 1.5, 0, true},
        {"anubis_boss", "", 350, 7.2, 8, "", 5.0, 1.5, 0.45, true},
        {"rift_leech_prime", "", 390, 7.8, 11, "poison", 5.8, 1.65, 0, false},
    };
    for (const Case& c : cases) {
        Probe p;
        // The target lies straight along +y, 300 units away, so the direction is (0, 1) and vel.y
        // alone holds the full speed.
        p.fire_enemy_projectile(Dictionary{{"type", c.kind},
                                           {"rare_variant", c.variant},
                                           {"pos", Vector2(100, 100)},
                                           {"damage", 10.0},
                                           {"room", "office"}},
                                Vector2(100, 400));
        ASSERT_EQ(p.enemy_projectiles.size(), 1u) << c.kind;
        const Dictionary s = p.projectile(0);
        EXPECT_EQ(s.get("room").as_string(), "office");
        EXPECT_NEAR(s.get("vel").as_vector2().y, c.speed, 1e-3) << c.kind;
        EXPECT_NEAR(s.get("damage").as_float(), c.damage, 1e-9) << c.kind;
        EXPECT_DOUBLE_EQ(s.get("radius").as_float(), c.radius) << c.kind;
        EXPECT_EQ(s.get("status").as_string(), c.status) << c.kind;
        EXPECT_DOUBLE_EQ(s.get("status_duration").as_float(), c.duration) << c.kind;
        EXPECT_DOUBLE_EQ(s.get("status_potency").as_float(), c.potency) << c.kind;
        EXPECT_DOUBLE_EQ(s.get("daze").as_float(), c.daze) << c.kind;
        // The content pack's shooters name their own daze.
        EXPECT_EQ(s.get("daze_reason").as_string(),
                  c.kind == "rift_leech_prime" ? "CONTENT PROJECTILE" : "EXPEDITION PROJECTILE");
        EXPECT_EQ(s.get("daze_from_damage").as_bool(), c.hit_chain) << c.kind;
        EXPECT_DOUBLE_EQ(s.get("life").as_float(), 1.8);
    }
    // A shot at its own position is dropped; a shooter without damage hits for 8 x the factor.
    Probe p;
    // Shooter and target coincide, which leaves no direction to fly in.
    p.fire_enemy_projectile(Dictionary{{"type", "skeleton"}, {"pos", Vector2(5, 5)}}, Vector2(5, 5));
    EXPECT_TRUE(p.enemy_projectiles.empty());
    // The record carries neither damage nor room. The skeleton's factor of 0.7 gives 8 x 0.7 =
    // 5.6, and the shot must still get a room, or the step could not tell where it flies.
    p.fire_enemy_projectile(Dictionary{{"type", "skeleton"}, {"pos", Vector2(5, 5)}}, Vector2(50, 5));
    EXPECT_NEAR(p.projectile(0).get("damage").as_float(), 5.6, 1e-9);
    EXPECT_EQ(p.projectile(0).get("room").as_string(), "lobby");
}

TEST(EnemyProjectiles, HitsAtExactlyTheRadiusSumAndInItsLastStep) {
    Quiet quiet;
    Probe p;
    p.player_pos = Vector2(400, 400);
    // Lands exactly 25 (20 + 5) from the officer, with its life running out in this very step.
    p.enemy_projectiles.push_back(shot(Vector2(365, 400), Vector2(100, 0), {{"life", 0.05}}));
    // Far from the officer: it only flies and ages.
    p.enemy_projectiles.push_back(shot(Vector2(300, 400), Vector2(100, 0)));
    // The first shot moves from 365 to 375, a gap of exactly 25, while its life drops to -0.05. It
    // counts only if the distance test includes equality and runs before the expired shot is
    // dropped.
    p.update_enemy_projectiles(0.1);
    ASSERT_EQ(p.hurts.size(), 1u);
    EXPECT_EQ(p.hurts[0].source, "PROJECTILE");
    EXPECT_TRUE(p.hurts[0].allow_dodge);
    EXPECT_TRUE(p.hurts[0].hit_chain);
    // The survivor is the second shot: 300 + 100 x 0.1 = 310, still 90 units away, with 0.9 of its
    // life left.
    ASSERT_EQ(p.enemy_projectiles.size(), 1u);
    EXPECT_NEAR(p.projectile(0).get("pos").as_vector2().x, 310.0, 1e-3);
    EXPECT_NEAR(p.projectile(0).get("life").as_float(), 0.9, 1e-9);
}

TEST(EnemyProjectiles, RefusedHitsStillRemoveTheShotAndOnlyLandedOnesCarryEffects) {
    Quiet quiet;
    for (bool lands : {true, false}) {
        Probe p;
        p.hits_land = lands;
        p.player_pos = Vector2(400, 400);
        // The shot rests on the officer, so it hits in the first step. It carries both a status
        // and a daze, so either one leaking through a refused hit would show up.
        p.enemy_projectiles.push_back(shot(Vector2(400, 400), Vector2(),
                                           {{"status", "poison"},
                                            {"status_duration", 5.0},
                                            {"status_potency", 1.5},
                                            {"daze", 0.32},
                                            {"daze_reason", "CONTENT PROJECTILE"},
                                            {"daze_from_damage", false}}));
        p.update_enemy_projectiles(0.01);
        // Checked in both passes: a refused shot that stayed in the list would hit again on the
        // next step.
        EXPECT_TRUE(p.enemy_projectiles.empty());
        ASSERT_EQ(p.hurts.size(), 1u);
        EXPECT_FALSE(p.hurts[0].hit_chain);  // a status hit is no part of the hit chain
        EXPECT_EQ(p.statuses, lands ? std::vector<std::string>{"poison 5.00 1.50"} : std::vector<std::string>{});
        EXPECT_EQ(p.dazes, lands ? std::vector<std::string>{"CONTENT PROJECTILE 0.32"} : std::vector<std::string>{});
    }
}

TEST(EnemyProjectiles, WallsStopShotsAndOtherRoomsFreezeThemWhileTheyAge) {
    Quiet quiet;
    Probe p;
    p.player_pos = Vector2(1000, 600);
    // The wall starts at x = 500, and the first shot steps from 495 to 505, so it is the new
    // position that gets blocked.
    p.blocked = [](Vector2 pos, double) { return pos.x >= 500; };
    p.enemy_projectiles.push_back(shot(Vector2(495, 200), Vector2(100, 0)));  // into the wall
    p.enemy_projectiles.push_back(shot(Vector2(200, 200), Vector2(100, 0), {{"room", "office"}, {"life", 0.25}}));
    p.enemy_projectiles.push_back(shot(Vector2(200, 300), Vector2(100, 0), {{"room", "office"}, {"life", 1.0}}));
    p.update_enemy_projectiles(0.1);
    // With the wall shot gone, index 0 is the office shot of life 0.25. It kept its position but
    // aged to 0.15.
    ASSERT_EQ(p.enemy_projectiles.size(), 2u);
    EXPECT_EQ(p.projectile(0).get("pos").as_vector2(), Vector2(200, 200));
    EXPECT_NEAR(p.projectile(0).get("life").as_float(), 0.15, 1e-9);
    p.update_enemy_projectiles(0.1);
    // After three steps the shorter life is 0.25 - 0.3, below zero, while the other shot still has
    // 0.7 and moves up to index 0.
    p.update_enemy_projectiles(0.1);  // the shorter one's life runs out away from the officer
    ASSERT_EQ(p.enemy_projectiles.size(), 1u);
    EXPECT_EQ(p.projectile(0).get("pos").as_vector2(), Vector2(200, 300));
    // Back in its room it flies on.
    p.current_room = "office";
    p.update_enemy_projectiles(0.1);
    EXPECT_NEAR(p.projectile(0).get("pos").as_vector2().x, 210.0, 1e-3);
    EXPECT_TRUE(p.hurts.empty());
}

TEST(EnemyProjectiles, ARunEndingHitClearingTheListIsSafe) {
    Quiet quiet;
    struct Clearing : Probe {
        // Records the hit through the base version first, then empties the list while the
        // projectile step is still walking it. Returning true reports a landed hit, so the step
        // also goes through its follow-up with the list already empty.
        MARROWBY_OP_hurt_player {
            Probe::hurt_player(amount, source, allow_dodge, contributes_to_hit_chain);
            enemy_projectiles.clear();
            return true;
        }
    } p;
    p.player_pos = Vector2(400, 400);
    // Three overlapping shots would all hit in one step. Only one hurt may be recorded, because
    // the step must not use an old index or count once the list has been emptied.
    for (int i = 0; i < 3; ++i) p.enemy_projectiles.push_back(shot(Vector2(400, 400), Vector2()));
    p.update_enemy_projectiles(0.01);
    EXPECT_EQ(p.hurts.size(), 1u);
    EXPECT_TRUE(p.enemy_projectiles.empty());
}

TEST(EnemyProjectiles, RangedKindsFireFromTheEnemyStepWithinTheirRange) {
    Quiet quiet;
    struct Case {
        std::string kind;
        double gap;
        bool fires;
        double lo, hi;
    };
    // The two skeleton rows bracket its range, which ends somewhere from 519 up to 530. The
    // trespasser has no shot at all, even at 100. `lo` and `hi` bound the cooldown set after
    // firing and go unused in rows that don't fire.
    const Case cases[] = {{"skeleton", 519, true, 1.35, 2.15},
                          {"skeleton", 530, false, 0, 0},
                          {"demon", 539, true, 1.55, 2.25},
                          {"jolly_roger", 600, true, 1.05, 1.65},
                          {"trespasser", 100, false, 0, 0}};
    for (const Case& c : cases) {
        Probe p;
        p.player_pos = Vector2(100 + c.gap, 400);
        // A cooldown of 0 makes the enemy ready at once, and a speed of 0 keeps the gap at the
        // row's value during the step.
        p.add_enemy(c.kind, Vector2(100, 400), {{"projectile_cd", 0.0}, {"speed", 0.0}});
        p.update_enemies(1.0 / 60.0);
        EXPECT_EQ(p.enemy_projectiles.size(), c.fires ? 1u : 0u) << c.kind << " " << c.gap;
        if (!c.fires) continue;
        // Starting from 0, a cooldown inside the bounds shows that firing set a new one; without
        // it the enemy would shoot on every frame.
        const double cd = p.enemy(0).get("projectile_cd").as_float();
        EXPECT_GE(cd, c.lo);
        EXPECT_LE(cd, c.hi);
    }
}

}  // namespace
}  // namespace enemies2_test
