// The UFO boss and Property Manager Q with his assistant.
#include <cmath>

#include "enemies2_probe.hpp"

namespace enemies2_test {
namespace {

// Adds a saucer whose beam, summons and shots are all 99 seconds away, so that a test only sees
// the ability it makes ready itself. The damage of 21 is the base for the amounts expected below.
Dictionary ufo(Probe& p, Vector2 pos, Dictionary extra = {}) {
    Dictionary base{{"boss", true},          {"radius", 58.0},    {"speed", 118.0},  {"damage", 21.0},
                    {"beam_state", "idle"},  {"beam_timer", 0.0}, {"beam_cd", 99.0}, {"summon_cd", 99.0},
                    {"projectile_cd", 99.0}, {"orbit_dir", 1}};
    // Written after the base values, so a test's own entry replaces the default of the same key.
    for (const auto& [k, v] : extra) base[k] = v;
    return p.add_enemy("ufo_boss", pos, base);
}

TEST(UfoBoss, BeamLocksStrikesTheSpotAndMissesBeyond76) {
    Quiet quiet;
    // The reach of the strike includes its edge: 76 from the locked spot is still hit, 77 is a
    // miss.
    for (double moved : {76.0, 77.0}) {
        Probe p;
        p.player_pos = Vector2(640, 450);
        ufo(p, Vector2(640, 250), {{"beam_cd", 0.0}});
        p.update_enemies(0.05);  // lock
        Dictionary u = p.enemy(0);
        ASSERT_EQ(u.get("beam_state").as_string(), "charging");
        // The beam remembers where the officer stood at the lock; moving afterwards does not move
        // the target, which is what makes it possible to dodge.
        EXPECT_EQ(u.get("beam_target").as_vector2(), Vector2(640, 450));
        const Floater* lock = p.floater("TRACTOR BEAM LOCK // MOVE");
        ASSERT_NE(lock, nullptr);
        EXPECT_EQ(lock->pos, Vector2(640, 396));
        const Vector2 hover = u.get("pos").as_vector2();

        // The officer steps sideways only after the lock, so the distance moved is also the
        // distance from the locked spot.
        p.player_pos = Vector2(640 + moved, 450);
        for (int i = 0; i < 26; ++i) p.update_enemies(0.05);  // 1.3 s: still charging, holding still
        EXPECT_EQ(p.enemy(0).get("pos").as_vector2(), hover);
        EXPECT_TRUE(p.hurts.empty());
        EXPECT_TRUE(p.enemy_projectiles.empty());
        // Measured before the strike because the pull depends on it. At 76 to the side the
        // distance is about 214 and the pull about 51; the limit of 62 would only take over beyond
        // about 258.
        const double before = dist(p.player_pos, hover);
        p.update_enemies(0.06);  // past 1.35 s: the strike
        u = p.enemy(0);
        EXPECT_EQ(u.get("beam_state").as_string(), "firing");
        // The strike itself starts the next cooldown, whether or not it hits.
        EXPECT_GE(u.get("beam_cd").as_float(), 6.0);
        if (moved > 76.0) {
            EXPECT_TRUE(p.hurts.empty());
            EXPECT_TRUE(p.saw("TRACTOR BEAM MISSED"));
            continue;
        }
        ASSERT_EQ(p.hurts.size(), 1u);
        // 1.08 * 21 = 22.68.
        EXPECT_NEAR(p.hurts[0].amount, 1.08 * 21.0, 1e-9);
        EXPECT_EQ(p.hurts[0].source, "TRACTOR BEAM");
        // Pulled towards the saucer by min(62, 0.24 x the distance).
        EXPECT_NEAR(dist(p.player_pos, hover), before - std::min(62.0, 0.24 * before), 1e-2);
        EXPECT_TRUE(p.saw("TRACTOR BEAM // MOVE!"));
        // Firing 0.42 s, then idle again.
        for (int i = 0; i < 9; ++i) p.update_enemies(0.05);
        EXPECT_EQ(p.enemy(0).get("beam_state").as_string(), "idle");
    }
}

TEST(UfoBoss, RefusedBeamNeitherPullsNorShowsTheHitText) {
    Quiet quiet;
    Probe p;
    // The probe still records the attempt but reports the hit as refused, the way a dodge would.
    p.hits_land = false;
    p.player_pos = Vector2(640, 450);
    const Dictionary u = ufo(p, Vector2(640, 250));
    // Calls the resolution directly with the officer on the target, skipping the charge. A refused
    // hit is a third outcome: the attempt is recorded, but there is no pull, no hit text and no
    // miss text either.
    p.resolve_ufo_beam_hit(u, Vector2(640, 450));
    EXPECT_EQ(p.hurts.size(), 1u);
    EXPECT_EQ(p.player_pos, Vector2(640, 450));
    EXPECT_FALSE(p.saw("TRACTOR BEAM // MOVE!"));
    EXPECT_FALSE(p.saw("TRACTOR BEAM MISSED"));
}

TEST(UfoBoss, PlasmaFanSizeFollowsTheDifficulty) {
    Quiet quiet;
    struct Case {
        std::string difficulty;
        size_t shots;
    };
    for (const Case& c :
         {Case{"weenie", 2}, Case{"standard", 2}, Case{"crime", 3}, Case{"raid", 4}, Case{"nightmare_raid", 5}}) {
        Probe p;
        p.selected_difficulty = c.difficulty;
        const Dictionary u = ufo(p, Vector2(400, 300));
        p.fire_ufo_plasma(u, Vector2(800, 300));
        ASSERT_EQ(p.enemy_projectiles.size(), c.shots) << c.difficulty;
        // Compares neighbours, so the loop stops one short of the last shot. The saucer aims along
        // the positive x axis, which keeps the angles close to 0 and away from the jump at half a
        // turn. Five shots cover 4 * 0.115 = 0.46 radians.
        for (size_t i = 0; i + 1 < c.shots; ++i) {
            const double a = p.projectile(i).get("vel").as_vector2().angle();
            const double b = p.projectile(i + 1).get("vel").as_vector2().angle();
            EXPECT_NEAR(b - a, 0.115, 1e-4);
        }
        const Dictionary s = p.projectile(0);
        EXPECT_NEAR(s.get("vel").as_vector2().length(), 430.0, 1e-2);
        // Shots start 30 out from the saucer's centre towards their target.
        EXPECT_NEAR(dist(s.get("pos").as_vector2(), Vector2(400, 300)), 30.0, 1e-3);
        EXPECT_NEAR(s.get("damage").as_float(), 0.62 * 21.0, 1e-9);
        EXPECT_DOUBLE_EQ(s.get("life").as_float(), 1.65);
        EXPECT_EQ(s.get("status").as_string(), "");
    }
    Probe p;
    const Dictionary u = ufo(p, Vector2(400, 300));
    // With the target on the saucer's own position there is no direction to fire in, so nothing is
    // fired.
    p.fire_ufo_plasma(u, Vector2(400, 300));
    EXPECT_TRUE(p.enemy_projectiles.empty());
}

TEST(UfoBoss, ReinforcementsAreCappedAtFourPlainAliens) {
    Quiet quiet;
    struct Case {
        std::string difficulty;
        int alive;
        int added;
    };
    // The number added is not simply four minus those alive: with two standing, nightmare_raid
    // adds one although two places are free, and raid adds two. Four standing means none, whatever
    // the difficulty would otherwise bring.
    const Case cases[] = {{"nightmare_raid", 0, 4}, {"nightmare_raid", 2, 1}, {"nightmare_raid", 3, 1},
                          {"raid", 2, 2},           {"raid", 0, 3},           {"crime", 1, 2},
                          {"weenie", 0, 1},         {"standard", 4, 0}};
    for (const Case& c : cases) {
        Probe p;
        p.selected_difficulty = c.difficulty;
        const Dictionary u = ufo(p, Vector2(640, 300));
        for (int i = 0; i < c.alive; ++i) p.add_enemy("alien", Vector2(100, 600), {{"ufo_minion", true}});
        p.add_enemy("alien", Vector2(100, 600), {{"ufo_minion", true}, {"hp", 0.0}});  // dead: not counted
        // A minion in another room does not use up a place in the lobby either.
        p.add_enemy("alien", Vector2(100, 600), {{"ufo_minion", true}, {"room", "office"}});
        // Taken after the dead and the distant alien are placed, so the difference counts only the
        // reinforcements.
        const size_t before = p.enemies.size();
        p.spawn_ufo_reinforcement(u);
        EXPECT_EQ(static_cast<int>(p.enemies.size() - before), c.added) << c.difficulty << " " << c.alive;
        EXPECT_LE(p.count_active_ufo_minions("lobby"), 4);
        // The text belongs to aliens that really came: at the cap, as in the standard case, the
        // call stays silent.
        EXPECT_EQ(p.saw("ALIEN BACKUP BEAMED DOWN"), c.added > 0);
    }

    // Whatever the rare chance, a reinforcement is a plain alien.
    Probe p;
    // At 1.0 an ordinary enemy is certain to be rare, as the trespasser at the end shows, so a
    // plain alien here cannot be luck.
    p.difficulty_defs[1].as_dictionary()["rare_chance"] = 1.0;
    const Dictionary u = ufo(p, Vector2(640, 300));
    p.spawn_ufo_reinforcement(u);
    // Index 0 is the saucer and 1 the alien it just brought.
    const Dictionary a = p.enemy(1);
    EXPECT_FALSE(a.get("rare", false).as_bool());
    EXPECT_EQ(a.get("rare_variant").as_string(), "");
    EXPECT_DOUBLE_EQ(a.get("radius").as_float(), 19.0);
    EXPECT_EQ(a.get("xp").as_int(), 8);
    const double d = dist(a.get("pos").as_vector2(), Vector2(640, 300));
    // Reinforcements land in a ring 78 to 112 around the saucer; the small margin is for rounding
    // in the coordinates.
    EXPECT_GE(d, 78.0 - 1e-3);
    EXPECT_LE(d, 112.0 + 1e-3);
    EXPECT_EQ(p.discovered, std::vector<std::string>{"alien"});
    // The switch that forces a plain template has to be off again after the spawn, or later
    // enemies would lose their rare roll as well.
    EXPECT_FALSE(p.enemy_template_plain);
    // The next ordinary enemy rolls again.
    EXPECT_TRUE(p.enemy_template("trespasser").get("rare", false).as_bool());
}

TEST(UfoBoss, OrbitsInsideTheFlightBoundsAndNeverTouches) {
    Quiet quiet;
    Probe p;
    p.player_pos = Vector2(60, 120);  // the officer in a corner
    // The speed of 800 instead of 118 makes large steps, and the officer at (60, 120) stands
    // outside the flight bounds. Both push the saucer towards the edge, where only the limit on
    // its position keeps it inside.
    ufo(p, Vector2(150, 200), {{"speed", 800.0}, {"dazed", 0.0}});
    for (int i = 0; i < 200; ++i) {
        p.update_enemies(1.0 / 30.0);
        const Vector2 pos = p.enemy(0).get("pos").as_vector2();
        ASSERT_GE(pos.x, 110.0f);
        ASSERT_LE(pos.x, 1170.0f);
        ASSERT_GE(pos.y, 183.0f);
        ASSERT_LE(pos.y, 608.0f);
    }
    // Beam and shots are 99 seconds away and the run lasts under 7, so a recorded hit could only
    // come from contact.
    EXPECT_TRUE(p.hurts.empty());
    // Dazed it flies at 0.42 of its speed (the officer between 175 and 310 away).
    Probe q;
    // The officer is 600 - 360 = 240 away, inside that band. The expected step is 118 * 0.42 * 0.1
    // = 4.956.
    q.player_pos = Vector2(640, 600);
    ufo(q, Vector2(640, 360), {{"dazed", 5.0}});
    q.update_enemies(0.1);
    EXPECT_NEAR(dist(q.enemy(0).get("pos").as_vector2(), Vector2(640, 360)), 118.0 * 0.42 * 0.1, 1e-3);
}

// ---- Property Manager Q ----

Dictionary manager(Probe& p, Vector2 pos, Dictionary extra = {}) {
    // Works like the saucer's helper: both special moves wait 99 seconds unless a test's own
    // entries, written last, make one ready.
    Dictionary base{{"boss", true},
                    {"radius", 52.0},
                    {"speed", 74.0},
                    {"damage", 14.0},
                    {"max_hp", 800.0},
                    {"hp", 800.0},
                    {"ability_state", "normal"},
                    {"state_timer", 0.0},
                    {"call_cd", 99.0},
                    {"insult_cd", 99.0}};
    for (const auto& [k, v] : extra) base[k] = v;
    return p.add_enemy("property_manager_q", pos, base);
}

TEST(PropertyManager, AnUninterruptedCallHitsAnywhereInTheRoom) {
    Quiet quiet;
    Probe p;
    p.hits_land = false;  // the text shows even when the hit is refused
    // Near opposite corners of the room, about 1200 apart, so a call with a limited reach would
    // miss.
    p.player_pos = Vector2(1200, 650);
    manager(p, Vector2(100, 150), {{"call_cd", 0.0}});
    p.update_enemies(0.1);
    EXPECT_EQ(p.enemy(0).get("ability_state").as_string(), "calling");
    EXPECT_TRUE(p.saw("CALLING MANAGER // INTERRUPT HIM"));
    const Vector2 standing = p.enemy(0).get("pos").as_vector2();
    // 31 steps make 3.1 s of the 3.2 s call. The next step brings it to 3.25 s, so the hit has to
    // fall in that one step.
    for (int i = 0; i < 31; ++i) p.update_enemies(0.1);
    EXPECT_TRUE(p.hurts.empty());
    p.update_enemies(0.15);  // past 3.2 s
    ASSERT_EQ(p.hurts.size(), 1u);
    EXPECT_NEAR(p.hurts[0].amount, 1.25 * 14.0, 1e-9);
    const Dictionary q = p.enemy(0);
    // He has not moved since the call began, which is what gives the officer time to interrupt
    // him.
    EXPECT_EQ(q.get("pos").as_vector2(), standing);
    EXPECT_EQ(q.get("ability_state").as_string(), "laugh");
    EXPECT_GE(q.get("call_cd").as_float(), 14.0);
    EXPECT_GE(q.get("insult_cd").as_float(), 5.0);
    EXPECT_TRUE(p.saw("MANAGER CALL COMPLETED // ACCESS PENALTY"));

    // An interrupted call (the damage operation puts him back to "normal") never lands.
    Probe r;
    r.player_pos = Vector2(1200, 650);
    manager(r, Vector2(100, 150), {{"call_cd", 0.0}});
    r.update_enemies(0.1);
    // Writes the state an interruption leaves. The cooldown has to be set too: the 40 steps last 4
    // s, and with a ready call he could start again and finish within them.
    r.enemies[0].as_dictionary()["ability_state"] = "normal";
    r.enemies[0].as_dictionary()["call_cd"] = 12.0;
    for (int i = 0; i < 40; ++i) r.update_enemies(0.1);
    EXPECT_TRUE(r.hurts.empty());
}

TEST(PropertyManager, CallAndInsultRangesAndTheDeliveredInsult) {
    Quiet quiet;
    struct Case {
        double gap;
        std::string state;
    };
    // Both ready: a call needs more than 150, an insult at most 235.
    for (const Case& c : {Case{150, "insult"}, Case{151, "calling"}}) {
        Probe p;
        p.player_pos = Vector2(300 + c.gap, 400);
        manager(p, Vector2(300, 400), {{"call_cd", 0.0}, {"insult_cd", 0.0}});
        // At 151 both moves are in range and the call is the one chosen; at 150 the call is ruled
        // out and the insult takes its place.
        p.update_enemies(0.01);
        EXPECT_EQ(p.enemy(0).get("ability_state").as_string(), c.state) << c.gap;
    }
    Probe far;
    far.player_pos = Vector2(536, 400);
    manager(far, Vector2(300, 400), {{"insult_cd", 0.0}});
    // The gap is 236, one beyond the insult's reach. A step of length zero lets him decide without
    // first walking closer.
    far.update_enemies(0.0);
    EXPECT_EQ(far.enemy(0).get("ability_state").as_string(), "normal");

    // Started at 235, delivered at 249: a hit, even a dodged one, then a laugh.
    for (double delivered : {249.0, 251.0}) {
        Probe p;
        p.hits_land = false;
        p.player_pos = Vector2(535, 400);
        manager(p, Vector2(300, 400), {{"insult_cd", 0.0}});
        p.update_enemies(0.0);
        const Dictionary q = p.enemy(0);
        ASSERT_EQ(q.get("ability_state").as_string(), "insult");
        const std::string insult = q.get("insult_text").as_string();
        // The line is one of three, so the test keeps whichever was stored and expects the same
        // words again when the insult is delivered.
        EXPECT_TRUE(insult == "I HAVE A LOT OF MONEY!" || insult == "DO YOU KNOW HOW MUCH I SPENT ON THIS PLACE!" ||
                    insult == "KEYCARD REVOKED!");
        // Delivery reaches further than the start, to 250 instead of 235, so a small step back
        // does not save the officer: 249 is hit and 251 is missed.
        p.player_pos = Vector2(300 + delivered, 400);
        p.update_enemies(1.25);
        const Dictionary after = p.enemy(0);
        if (delivered < 250) {
            ASSERT_EQ(p.hurts.size(), 1u);
            // 0.68 * 14 = 9.52. The attempt is recorded although the probe refuses it, and he
            // still goes on to laugh.
            EXPECT_NEAR(p.hurts[0].amount, 0.68 * 14.0, 1e-9);
            EXPECT_TRUE(p.saw(insult + " // HIT"));
            EXPECT_EQ(after.get("ability_state").as_string(), "laugh");
        } else {
            EXPECT_TRUE(p.hurts.empty());
            EXPECT_TRUE(p.saw(insult + " // MISSED"));
            EXPECT_EQ(after.get("ability_state").as_string(), "normal");
        }
        // A missed insult uses up the cooldown as well.
        EXPECT_GE(after.get("insult_cd").as_float(), 10.0);
        EXPECT_GE(after.get("call_cd").as_float(), 4.0);
    }
}

TEST(PropertyManager, ChasesAtTheDazedSpeedAndTouchesEvery105Seconds) {
    Quiet quiet;
    Probe p;
    p.player_pos = Vector2(900, 400);
    manager(p, Vector2(300, 400), {{"dazed", 1.0}});
    p.update_enemies(0.1);
    // Dazed he moves at 0.46 of his speed: 74 * 0.46 * 0.1 = 3.404 towards the officer.
    EXPECT_NEAR(p.enemy(0).get("pos").as_vector2().x, 300 + 74 * 0.46 * 0.1, 1e-3);
    Probe q;
    q.hits_land = false;
    q.player_pos = Vector2(360, 400);
    manager(q, Vector2(300, 400));
    q.update_enemies(0.01);
    ASSERT_EQ(q.hurts.size(), 1u);
    // The touch cooldown starts even though the hit was refused, so a dodge does not bring another
    // touch on the next frame.
    EXPECT_DOUBLE_EQ(q.enemy(0).get("touch_cd").as_float(), 1.05);
}

TEST(PropertyManager, AssistantKeepsItsSideAndHealsOnlyAtTheHugSpot) {
    Quiet quiet;
    for (bool even : {true, false}) {
        Probe p;
        // Fixes the uids, since the assistant's side follows from whether its own is even. The
        // manager takes 10 and the assistant would get 11; the even case moves the counter on to
        // 12 first.
        p.next_enemy_uid = 10;
        p.player_pos = Vector2(1100, 600);
        const Dictionary q = manager(p, Vector2(600, 400), {{"hp", 500.0}});
        if (even) p.next_enemy_uid = 12;
        p.add_enemy("qs_assistant", Vector2(600, 300),
                    {{"boss_uid", q.get("uid")}, {"speed", 106.0}, {"heal_cd", 99.0}, {"radius", 23.0}});
        // Four seconds, long enough for the assistant to settle beside a manager who is walking
        // himself.
        for (int i = 0; i < 240; ++i) p.update_enemies(1.0 / 60.0);
        const Vector2 pos = p.enemy(1).get("pos").as_vector2();
        const Vector2 mpos = p.enemy(0).get("pos").as_vector2();
        if (even) {
            EXPECT_LT(pos.x, mpos.x - 40) << "even uid: the manager's left";
        } else {
            EXPECT_GT(pos.x, mpos.x + 40) << "odd uid: the manager's right";
        }
        // The heal cooldown of 99 keeps the assistant from hugging, and just standing next to the
        // manager heals nothing.
        EXPECT_DOUBLE_EQ(p.enemy(0).get("hp").as_float(), 500.0);
    }

    // A hug far from the manager heals nothing until it arrives, then 0.026 x max per second.
    Probe p;
    p.player_pos = Vector2(600, 420);
    // A manager with speed 0 keeps the hug spot in one place, at (576, 422). The assistant starts
    // at the same height, so its way there is purely along x.
    const Dictionary q = manager(p, Vector2(600, 400), {{"hp", 500.0}, {"speed", 0.0}});
    p.add_enemy("qs_assistant", Vector2(300, 422), {{"boss_uid", q.get("uid")}, {"speed", 106.0}, {"heal_cd", 0.0}});
    p.update_enemies(0.1);
    EXPECT_TRUE(p.enemy(1).get("hugging").as_bool());
    EXPECT_TRUE(p.saw("EMERGENCY MANAGEMENT SUPPORT"));
    EXPECT_DOUBLE_EQ(p.enemy(0).get("hp").as_float(), 500.0);
    // Hurrying to a hug takes 1.45 times the usual speed: 106 * 1.45 * 0.1 = 15.37.
    EXPECT_NEAR(p.enemy(1).get("pos").as_vector2().x, 300 + 106 * 1.45 * 0.1, 1e-3);
    // At the spot (manager + (24 x side, 22); uid 2 is even: side -1).
    p.enemies[1].as_dictionary()["pos"] = Vector2(576, 422);
    p.update_enemies(0.5);
    // Half a second gives 0.026 * 800 * 0.5 = 10.4, so he stands at 510.4.
    EXPECT_NEAR(p.enemy(0).get("hp").as_float(), 500.0 + 0.026 * 800.0 * 0.5, 1e-9);
    // Never above his maximum, and never back from 0.
    p.enemies[0].as_dictionary()["hp"] = 799.9;
    p.update_enemies(0.5);
    // The same half second would bring him to 810.3; the heal stops at his maximum.
    EXPECT_DOUBLE_EQ(p.enemy(0).get("hp").as_float(), 800.0);
}

TEST(PropertyManager, AHugNeverRevivesAManagerAlreadyAtZero) {
    Quiet quiet;
    Probe p;
    p.player_pos = Vector2(1100, 600);
    const Dictionary q = manager(p, Vector2(600, 400), {{"hp", 0.0}});
    // Placed on the hug spot with the hug already running, so a heal is due in the very step that
    // should remove him. 0.1 s would give him 2.08 and keep him alive if the heal ignored that he
    // is at 0.
    p.add_enemy("qs_assistant", Vector2(576, 422),
                {{"boss_uid", q.get("uid")}, {"hugging", true}, {"hug_timer", 2.0}, {"heal_cd", 9.0}});
    p.update_enemies(0.1);
    ASSERT_EQ(p.killed.size(), 1u);
    EXPECT_EQ(p.killed[0].get("type").as_string(), "property_manager_q");
}

TEST(PropertyManager, AssistantWithoutItsManagerHeadsForTheOfficer) {
    Quiet quiet;
    struct Case {
        bool manager_away;
        double speed_factor;
    };
    for (const Case& c : {Case{true, 0.55}, Case{false, 1.0}}) {
        Probe p;
        p.player_pos = Vector2(900, 400);
        // No enemy has the uid 99, so in the second case the manager is gone altogether, not just
        // in another room.
        int64_t boss_uid = 99;
        if (c.manager_away) boss_uid = manager(p, Vector2(100, 100), {{"room", "office"}}).get("uid").as_int();
        p.add_enemy("qs_assistant", Vector2(300, 400), {{"boss_uid", boss_uid}, {"speed", 100.0}, {"dazed", 3.0}});
        p.update_enemies(0.1);
        // The assistant was added last; its index is 1 with the manager in the office and 0
        // without him.
        const Dictionary a = p.enemy(p.enemies.size() - 1);
        // With the manager away it covers 5.5 and without one 10.0. The daze does not slow the
        // second case: the full 100 * 0.1 is expected although dazed is 3.0.
        EXPECT_NEAR(a.get("pos").as_vector2().x, 300 + 100 * c.speed_factor * 0.1, 1e-3);
        EXPECT_DOUBLE_EQ(a.get("stuck_timer").as_float(), 0.0);
    }
}

}  // namespace
}  // namespace enemies2_test
