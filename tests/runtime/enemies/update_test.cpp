// The enemy step: death finding, the crowd delay and paths, the ghost, the fox, contact, bosses.
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "enemies2_probe.hpp"
#include "runtime/state/enemy_keys.hpp"

namespace enemies2_test {
namespace {

// One frame at 60 per second. Tests that work out distances by hand use rounder steps such as 0.1.
constexpr double DT = 1.0 / 60.0;

// Pins the order inside one pass: enemies of the current room move and touch first, and only then
// are those without health taken out.
TEST(EnemyUpdate, AnEnemyAtZeroStillTakesItsStepInTheRoomAndIsKilledAtItsEnd) {
    Quiet quiet;
    Probe p;
    p.player_pos = Vector2(300, 300);
    p.add_enemy("trespasser", Vector2(310, 300), {{"hp", 0.0}});                       // touching the officer
    p.add_enemy("trespasser", Vector2(900, 300), {{"hp", -3.0}, {"room", "office"}});  // elsewhere
    p.add_enemy("trespasser", Vector2(600, 300), {{"hp", 20.0}});
    p.enemies[2].as_dictionary().erase("room");  // no room: the current room

    p.update_enemies(DT);

    ASSERT_EQ(p.killed.size(), 1u);
    // It still touched the officer in its last step.
    ASSERT_EQ(p.hurts.size(), 1u);
    EXPECT_DOUBLE_EQ(p.hurts[0].amount, 10.0);
    EXPECT_EQ(p.killed[0].get("uid").as_int(), 1);
    // The dead one elsewhere is neither stepped nor found dead.
    ASSERT_EQ(p.enemies.size(), 2u);
    // The kill has shifted the slots: index 0 is now the enemy in the office and index 1 the
    // roomless one.
    EXPECT_EQ(p.enemy(0).get("pos").as_vector2(), Vector2(900, 300));
    EXPECT_DOUBLE_EQ(p.enemy(0).get("hp").as_float(), -3.0);
    // The roomless record moved towards the officer.
    EXPECT_LT(p.enemy(1).get("pos").as_vector2().x, 600.0f);
    // The current room is assumed for the step only and is not written into the record.
    EXPECT_FALSE(p.enemy(1).has("room"));

    // Entering that room finds it dead at the end of its step there.
    p.current_room = "office";
    p.update_enemies(DT);
    // killed keeps growing across passes, so 2 means one more death than before.
    EXPECT_EQ(p.killed.size(), 2u);
}

TEST(EnemyUpdate, OtherRoomsStayFrozenWithTheirTimers) {
    Quiet quiet;
    Probe p;
    p.add_enemy("animatronic_fox", Vector2(500, 500),
                {{"room", "office"}, {"touch_cd", 0.5}, {"rush_cd", 1.0}, {"flash", 0.1}});
    // A deep copy, because the step writes into the record itself and a shared one would change
    // along with it.
    const Dictionary before = p.enemy(0).duplicate(true);
    // Thirty frames make half a second, well past the 0.1 of "flash", so a timer that still ran
    // would show up in the comparison of the whole record.
    for (int i = 0; i < 30; ++i) p.update_enemies(DT);
    EXPECT_EQ(p.enemy(0), before);
}

// lo and hi bound the nav_timer that a first path search leaves behind.
struct CrowdCase {
    int living;
    std::string mode;
    double lo, hi;
};

TEST(EnemyUpdate, RepathIntervalGrowsWithTheCrowdAndInTheUnsecuredMode) {
    Quiet quiet;
    // Each living enemy beyond 16 adds 0.012 to both ends: 17 gives 0.332 to 0.552, and 41 gives
    // 25 x 0.012 = 0.30 more. Sixty give the same as 41, so the growth is capped there. The
    // unsecured mode adds 0.2 even for a single enemy.
    const CrowdCase cases[] = {
        {16, "standard", 0.32, 0.54}, {17, "standard", 0.332, 0.552}, {41, "standard", 0.62, 0.84},
        {60, "standard", 0.62, 0.84}, {1, "unsecured", 0.52, 0.74},
    };
    for (const CrowdCase& c : cases) {
        Probe p;
        p.selected_game_mode = c.mode;
        p.player_pos = Vector2(640, 600);
        // Rows of fifty, 20 apart, the next row 60 further down: number 50 starts again at (60,
        // 210).
        for (int i = 0; i < c.living; ++i) p.add_enemy("trespasser", Vector2(60 + 20 * (i % 50), 150 + 60 * (i / 50)));
        p.add_enemy("trespasser", Vector2(600, 200), {{"hp", 0.0}, {"room", "office"}});  // not counted
        // Next to no time passes, so the timers read below are the intervals as they were drawn.
        p.update_enemies(1e-6);
        for (int i = 0; i < c.living; ++i) {
            const double nav = p.enemy(i).get("nav_timer").as_float();
            EXPECT_GE(nav, c.lo - 1e-9) << c.living << " " << c.mode;
            EXPECT_LE(nav, c.hi + 1e-9) << c.living << " " << c.mode;
        }
    }
}

TEST(EnemyUpdate, PathsAreSearchedOncePerIntervalOrOnReachingTheSteeringPoint) {
    Quiet quiet;
    Probe p;
    p.player_pos = Vector2(900, 400);
    // The steering point lies 100 ahead of whoever asks, too far to be reached in these six
    // frames. They last 0.1 s together, less than the shortest interval of 0.32.
    p.waypoint = [](Vector2 from, Vector2) { return from + Vector2(100, 0); };
    p.add_enemy("trespasser", Vector2(300, 400));
    p.update_enemies(DT);
    EXPECT_EQ(p.waypoint_calls, 1);
    for (int i = 0; i < 5; ++i) p.update_enemies(DT);
    EXPECT_EQ(p.waypoint_calls, 1);  // still inside the interval

    // A steering point less than 20 away asks again at once.
    p.enemies[0].as_dictionary()["nav_point"] = p.enemy(0).get("pos").as_vector2() + Vector2(19, 0);
    // Time is left on the timer, so only the nearness of the point, 19 against a limit of 20, can
    // cause the second search.
    p.enemies[0].as_dictionary()["nav_timer"] = 0.3;
    p.update_enemies(DT);
    EXPECT_EQ(p.waypoint_calls, 2);
}

TEST(EnemyUpdate, GhostPassesWallsButKeepsItsMarginsToTheField) {
    Quiet quiet;
    Probe p;
    // Refuses every move that asks for it, so an enemy that still gets ahead has not consulted the
    // walls.
    p.resolve = [](Vector2 old, Vector2, double) { return old; };  // walls everywhere
    struct Case {
        Vector2 officer, ghost, expect;
    };
    // Each ghost would travel 600 x 0.1 = 60 and end beyond the margin: on the left, 60 - 60 = 0
    // is held at 56, and at the top, 130 - 60 = 70 is held at 127.
    const Case cases[] = {
        {Vector2(0, 400), Vector2(60, 400), Vector2(56, 400)},         // left: 38 + 18
        {Vector2(1280, 400), Vector2(1220, 400), Vector2(1224, 400)},  // right: 1242 - 18
        {Vector2(640, 0), Vector2(640, 130), Vector2(640, 127)},       // top: 105 + 22
        {Vector2(640, 720), Vector2(640, 658), Vector2(640, 662)},     // bottom: 680 - 18
    };
    for (const Case& c : cases) {
        p.enemies.clear();
        p.player_pos = c.officer;
        // The long dash cool-down keeps the leap out of the measured distance.
        p.add_enemy("ghost", c.ghost, {{"speed", 600.0}, {"phase_dash_cd", 99.0}});
        p.update_enemies(0.1);
        EXPECT_EQ(p.enemy(0).get("pos").as_vector2(), c.expect);
    }
    p.enemies.clear();
    // The counter is cleared so that the final 0 speaks for this one crossing.
    p.resolve_calls = 0;
    p.player_pos = Vector2(900, 400);
    p.add_enemy("ghost", Vector2(300, 400), {{"phase_dash_cd", 99.0}});
    p.update_enemies(0.1);
    EXPECT_NEAR(p.enemy(0).get("pos").as_vector2().x, 309.0, 1e-3);  // straight through
    EXPECT_EQ(p.resolve_calls, 0);
}

TEST(EnemyUpdate, AGhostWithABrokenSpeedStaysWhereItWas) {
    Quiet quiet;
    // An infinite or NaN speed leads to a position that is not finite, and once NaN is stored, no
    // later addition brings it back. The step therefore has to leave the old position in place.
    for (const double speed : {double(INFINITY), double(NAN), -double(INFINITY)}) {
        Probe p;
        p.player_pos = Vector2(900, 400);
        p.add_enemy("ghost", Vector2(300, 400), {{"speed", speed}, {"phase_dash_cd", 99.0}});
        p.update_enemies(0.1);
        EXPECT_EQ(p.enemy(0).get("pos").as_vector2(), Vector2(300, 400)) << speed;
    }
}

TEST(EnemyUpdate, GhostDashChargesSlowlyThenLeapsTowardsTheTarget) {
    Quiet quiet;
    Probe p;
    p.player_pos = Vector2(900, 400);
    // The cool-down of 0.05 is shorter than the step of 0.1, so it runs out within the first
    // update.
    p.add_enemy("ghost", Vector2(300, 400), {{"phase_dash_cd", 0.05}, {"speed", 100.0}});
    p.update_enemies(0.1);  // the cool-down runs out: charging starts, at 0.38 of its speed
    Dictionary g = p.enemy(0);
    EXPECT_TRUE(g.get("phase_dash_charging").as_bool());
    EXPECT_DOUBLE_EQ(g.get("phase_dash_windup").as_float(), 0.32);
    EXPECT_NEAR(g.get("pos").as_vector2().x, 300 + 100 * 0.38 * 0.1, 1e-3);
    for (int i = 0; i < 3; ++i) p.update_enemies(0.1);  // 0.3 of the 0.32 wind-up
    const float before = p.enemy(0).get("pos").as_vector2().x;
    p.update_enemies(0.1);  // the trigger step: a full-speed move plus the leap
    g = p.enemy(0);
    const double gap = 900.0 - before;
    // The ordinary move is 100 x 0.1 = 10. The leap is a fifth of the gap, at most 58, a limit
    // reached from a gap of 290 on. Here the gap is still over 500, so the limit applies.
    EXPECT_NEAR(g.get("pos").as_vector2().x, before + 10.0 + std::min(58.0, 0.2 * gap), 1e-2);
    EXPECT_FALSE(g.get("phase_dash_trigger").as_bool());
    EXPECT_FALSE(g.get("phase_dash_charging").as_bool());
    EXPECT_GE(g.get("phase_dash_cd").as_float(), 3.0);
    EXPECT_LE(g.get("phase_dash_cd").as_float(), 4.8);
    EXPECT_DOUBLE_EQ(g.get("phase_dash_fx").as_float(), 0.24);

    // Never within 120 of the target.
    p.enemies.clear();
    // The cool-down is already over, so the distance of 100 is the only thing that holds the dash
    // back.
    p.add_enemy("ghost", Vector2(800, 400), {{"phase_dash_cd", 0.0}});
    p.update_enemies(DT);
    EXPECT_FALSE(p.enemy(0).get("phase_dash_charging").as_bool());
}

TEST(EnemyUpdate, FoxRushStartsOnlyBetween120And650) {
    Quiet quiet;
    // One value outside and one just inside each limit. The cool-down starts at 0, which leaves
    // the distance to decide.
    for (double gap : {100.0, 121.0, 649.0, 700.0}) {
        Probe p;
        p.player_pos = Vector2(100 + gap, 400);
        p.add_enemy("animatronic_fox", Vector2(100, 400), {{"rush_cd", 0.0}, {"anim_trait", "rush"}});
        p.update_enemies(DT);
        // The default covers a record in which no wind-up has been written.
        const bool winding = p.enemy(0).get("rush_windup", 0.0).as_float() > 0.0;
        EXPECT_EQ(winding, gap > 120 && gap < 650) << gap;
    }
}

TEST(EnemyUpdate, FoxRushLocksItsDirectionAndHitsHarderThenStopsAtAWall) {
    Quiet quiet;
    Probe p;
    p.player_pos = Vector2(600, 400);
    p.add_enemy("animatronic_fox", Vector2(300, 400), {{"rush_cd", 0.0}, {"speed", 100.0}});
    p.update_enemies(0.1);  // wind-up begins: 0.12 of its speed
    EXPECT_NEAR(p.enemy(0).get("pos").as_vector2().x, 300 + 100 * 0.12 * 0.1, 1e-3);
    // Five more steps stay within the wind-up; the one after them ends it and already moves at
    // rush speed, 100 x 2.85 x 0.1 = 28.5.
    for (int i = 0; i < 5; ++i) p.update_enemies(0.1);
    const float x0 = p.enemy(0).get("pos").as_vector2().x;
    p.update_enemies(0.1);  // the wind-up ends: rushing in this same step at 2.85
    Dictionary f = p.enemy(0);
    EXPECT_TRUE(f.get("rush_active").as_bool());
    EXPECT_NEAR(f.get("pos").as_vector2().x, x0 + 100 * 2.85 * 0.1, 1e-2);
    // The officer side-steps; the rush keeps its locked direction.
    p.player_pos = Vector2(600, 200);
    p.update_enemies(0.1);
    // A rush that followed the officer would have turned up the screen, to a y below 400.
    EXPECT_NEAR(p.enemy(0).get("pos").as_vector2().y, 400.0, 1e-3);

    // Touching while rushing: 1.35 times the damage.
    p.player_pos = p.enemy(0).get("pos").as_vector2() + Vector2(40, 0);
    // The officer stands 40 ahead in the direction of the rush, and this short step covers 2.85 of
    // it, so the gap closes to 37.15 and the two touch.
    p.update_enemies(0.01);
    ASSERT_EQ(p.hurts.size(), 1u);
    EXPECT_NEAR(p.hurts[0].amount, 13.5, 1e-9);

    // A wall ends the rush at once with a 3.5 to 5.5 s cool-down.
    p.player_pos = Vector2(1100, 400);
    p.resolve = [](Vector2 old, Vector2, double) { return old; };
    // With every move refused, the rush cannot go on. Its timer drops to 0 instead of running out
    // against the wall.
    p.update_enemies(0.05);
    f = p.enemy(0);
    EXPECT_FALSE(f.get("rush_active").as_bool());
    EXPECT_DOUBLE_EQ(f.get("rush_timer").as_float(), 0.0);
    EXPECT_GE(f.get("rush_cd").as_float(), 3.5);
    EXPECT_LE(f.get("rush_cd").as_float(), 5.5);
}

// The cool-down belongs to the attempt, not to its success; otherwise an enemy whose hit is turned
// away would try again in every frame.
TEST(EnemyUpdate, TouchCooldownRestartsWhetherOrNotTheHitLands) {
    Quiet quiet;
    struct Case {
        std::string kind;
        bool night;
        bool lands;
        double cd;
    };
    // By night both zombie kinds touch again sooner, 0.58 against 0.88 by day for the plain one.
    // Landed and failed hits are mixed in to show that the interval does not depend on them.
    const Case cases[] = {{"trespasser", false, false, 0.72},
                          {"zombie", true, true, 0.58},
                          {"zombie", false, false, 0.88},
                          {"hazmat_zombie", true, false, 0.58}};
    for (const Case& c : cases) {
        Probe p;
        p.night = c.night;
        p.hits_land = c.lands;
        p.player_pos = Vector2(400, 400);
        p.add_enemy(c.kind, Vector2(430, 400));
        p.update_enemies(DT);
        // hurts lists attempts: the count is 1 even in the cases where hits_land is false.
        EXPECT_EQ(p.hurts.size(), 1u) << c.kind;
        EXPECT_DOUBLE_EQ(p.enemy(0).get("touch_cd").as_float(), c.cd) << c.kind;
        p.update_enemies(DT);
        EXPECT_EQ(p.hurts.size(), 1u) << "no second touch inside the cool-down";
    }
    // Contact needs strictly less than the two radii.
    Probe p;
    p.player_pos = Vector2(400, 400);
    // A distance of 38 is exactly the sum of the two radii, and a speed of 0 keeps it so. One unit
    // closer would count as a touch.
    p.add_enemy("trespasser", Vector2(438, 400), {{"speed", 0.0}});
    p.update_enemies(DT);
    EXPECT_TRUE(p.hurts.empty());
}

TEST(EnemyUpdate, LandedTouchesCarryTheKindsAndTheToxicEffects) {
    Quiet quiet;
    struct Case {
        std::string kind;
        std::string variant;
        bool lands;
        std::vector<std::string> statuses, dazes;
    };
    // Effects add up and their order counts: a toxic demon first burns, then poisons. The last
    // case shows that a touch which does not land brings no effect at all.
    const Case cases[] = {
        {"ghost", "", true, {}, {"PARANORMAL SHOCK 0.55"}},
        {"demon", "", true, {"burn 2.60 1.35"}, {}},
        {"trespasser", "toxic", true, {"poison 6.00 2.00"}, {}},
        {"demon", "toxic", true, {"burn 2.60 1.35", "poison 6.00 2.00"}, {}},
        {"trespasser", "toxic", false, {}, {}},
    };
    for (const Case& c : cases) {
        Probe p;
        p.hits_land = c.lands;
        p.player_pos = Vector2(400, 400);
        p.add_enemy(c.kind, Vector2(420, 400), {{"rare_variant", c.variant}, {"phase_dash_cd", 99.0}});
        p.update_enemies(DT);
        EXPECT_EQ(p.statuses, c.statuses) << c.kind << c.variant;
        EXPECT_EQ(p.dazes, c.dazes) << c.kind << c.variant;
    }
}

TEST(EnemyUpdate, WedgedBossRelocatesAfter085SecondsAheadOfItself) {
    Quiet quiet;
    Probe p;
    p.player_pos = Vector2(900, 400);
    p.resolve = [](Vector2 old, Vector2, double) { return old; };
    std::vector<Vector2> asked;
    // Notes the point asked for and answers with one 5 lower, so the test can tell the answer from
    // the request and see that the boss is put at the answer.
    p.safe = [&](const std::string&, Vector2 b, double) {
        asked.push_back(b);
        return b + Vector2(0, 5);
    };
    p.add_enemy("supervisor", Vector2(300, 400), {{"boss", true}});
    // Eight blocked steps bring the timer to 0.8, just short of the 0.85 that triggers a
    // relocation.
    for (int i = 0; i < 8; ++i) p.update_enemies(0.1);
    EXPECT_NEAR(p.enemy(0).get("stuck_timer").as_float(), 0.8, 1e-9);
    EXPECT_TRUE(asked.empty());
    // A step that moves takes twice its time off.
    p.resolve = [](Vector2, Vector2 d, double) { return d; };
    // 0.8 - 2 x 0.1 = 0.6, so a boss that gets free now and then works off its time without losing
    // it at once.
    p.update_enemies(0.1);
    EXPECT_NEAR(p.enemy(0).get("stuck_timer").as_float(), 0.6, 1e-9);
    p.resolve = [](Vector2 old, Vector2, double) { return old; };
    const Vector2 wedged = p.enemy(0).get("pos").as_vector2();
    // These two blocked steps lead from 0.6 back to 0.8, still under the limit.
    p.update_enemies(0.1);
    p.update_enemies(0.1);
    EXPECT_TRUE(asked.empty());
    p.update_enemies(0.1);  // 0.9 >= 0.85
    ASSERT_EQ(asked.size(), 1u);
    // The search starts 34 ahead in the direction of the officer, not at the wedged spot itself.
    EXPECT_NEAR(asked[0].x, wedged.x + 34.0, 1e-3);
    EXPECT_EQ(p.enemy(0).get("pos").as_vector2(), asked[0] + Vector2(0, 5));
    // The old steering point was meant for the old place. A timer at 0 has a new path searched in
    // the next step, and the stuck time begins afresh.
    EXPECT_DOUBLE_EQ(p.enemy(0).get("nav_timer").as_float(), 0.0);
    EXPECT_DOUBLE_EQ(p.enemy(0).get("stuck_timer").as_float(), 0.0);
}

TEST(EnemyUpdate, WedgedEnemySideStepsToTheBestScoringFreeMove) {
    Quiet quiet;
    struct Case {
        Vector2 officer, expect;
    };
    // The wall ahead stops any move that gains more than 2 in x. Left of (1, 0) is (0, 1), i.e.
    // down the screen.
    const Case cases[] = {
        {Vector2(900, 400), Vector2(300, 406)},            // only the sideways moves pass; equal: the left one
        {Vector2(700, 300), Vector2(301.908f, 394.311f)},  // the right diagonal passes and scores best
    };
    for (const Case& c : cases) {
        Probe p;
        p.player_pos = c.officer;
        // Stands in for a wall to the right: a move that gains more than 2 in x returns the
        // starting point, which the step takes as blocked.
        p.resolve = [](Vector2 old, Vector2 d, double) { return d.x > old.x + 2.0f ? old : d; };
        p.add_enemy("trespasser", Vector2(300, 400), {{"speed", 60.0}});
        p.update_enemies(0.1);
        const Vector2 pos = p.enemy(0).get("pos").as_vector2();
        EXPECT_NEAR(pos.x, c.expect.x, 0.05);
        EXPECT_NEAR(pos.y, c.expect.y, 0.05);
    }
}

TEST(EnemyUpdate, EnemiesAddedDuringThePassActFromTheNextFrame) {
    Quiet quiet;
    Probe p;
    p.player_pos = Vector2(640, 420);
    // The summon is due at once, while the long cool-downs keep the other attacks out of this
    // pass.
    p.add_enemy("ufo_boss", Vector2(640, 300),
                {{"boss", true}, {"summon_cd", 0.0}, {"beam_cd", 99.0}, {"projectile_cd", 99.0}, {"radius", 58.0}});
    p.update_enemies(DT);
    ASSERT_EQ(p.enemies.size(), 2u);  // "standard": one alien
    const Dictionary alien = p.enemy(1);
    EXPECT_TRUE(alien.get("ufo_minion").as_bool());
    EXPECT_EQ(alien.get("room").as_string(), "lobby");
    EXPECT_EQ(p.waypoint_calls, 0);  // it has not searched a path yet
    EXPECT_DOUBLE_EQ(alien.get("nav_timer").as_float(), 0.0);
    p.update_enemies(DT);
    // The boss alone caused no search in the first pass, so this one is the alien's.
    EXPECT_EQ(p.waypoint_calls, 1);
    EXPECT_GT(p.enemy(1).get("nav_timer").as_float(), 0.3);
}

}  // namespace
}  // namespace enemies2_test

namespace enemies2_test {
namespace {

// The force handed a copy of the buckets reads every neighbour from its record: the reference.
class RecordReadingProbe : public Probe {
public:
    // The duplicate holds the same buckets but is another dictionary, so the force does not take
    // it for the one its copy was made from. This override is all that sets the two probes apart,
    // and any difference in movement must come from the copy.
    MARROWBY_OP_enemy_separation_force { return Probe::enemy_separation_force(self_index, e, buckets.duplicate()); }
};

// With `shared_last` the record standing in two slots comes last, where no boss step re-reads the
// copy right after its second slot has stepped.
template <class P>
void crowd_scene(P& p, bool shared_last) {
    // Everything here is computed from the index and nothing is drawn, so two probes receive
    // identical scenes.
    p.player_pos = Vector2(640, 400);
    p.night = true;
    p.hits_land = false;
    const char* kinds[] = {"trespasser", "zombie", "shoplifter", "rat", "cart", "skeleton", "fox"};
    for (int i = 0; i < 48; ++i)
        p.add_enemy(kinds[i % 7], Vector2(380 + (i * 37) % 520, 180 + (i * 53) % 420),
                    {{"radius", 14.0 + i % 9}, {"speed", 80.0 + i % 5 * 10}});
    // Kept as a lambda so that the boss can be left out. Its summon falls due after half a second
    // and adds enemies in the middle of a pass.
    const auto boss = [&] {
        p.add_enemy("ufo_boss", Vector2(640, 200),
                    {{"boss", true}, {"summon_cd", 0.5}, {"beam_cd", 99.0}, {"projectile_cd", 99.0}, {"radius", 58.0}});
    };
    if (!shared_last) boss();
    // One record in two slots, and one whose "pos" is not a point.
    p.enemies.push_back(p.enemies[3]);
    // The extra fields replace the point passed as an argument, so this record holds an array
    // where a neighbour expects a position.
    p.add_enemy("rat", Vector2(500, 300), {{"pos", plume::Array{500, 300}}});
    if (shared_last) p.enemies.push_back(p.enemies[7]);
}

TEST(EnemyUpdate, SeparationCopyMovesTheCrowdExactlyAsReadingEveryRecord) {
    Quiet quiet;
    for (bool shared_last : {false, true}) {
        SCOPED_TRACE(shared_last ? "shared record last" : "boss after the shared record");
        Probe fast;
        RecordReadingProbe plain;
        crowd_scene(fast, shared_last);
        crowd_scene(plain, shared_last);
        for (int frame = 0; frame < 160; ++frame) {
            // Deaths and newcomers between and during passes shift the slots.
            if (frame % 37 == 5) {
                // Runs in frames 5, 42, 79, 116 and 153 and empties the health of the same slot in
                // both probes; frame 5 picks slot 5.
                for (Probe* p : {static_cast<Probe*>(&fast), static_cast<Probe*>(&plain)})
                    p->enemies[static_cast<size_t>(frame % static_cast<int>(p->enemies.size()))].as_dictionary()["hp"] =
                        0.0;
            }
            if (frame % 50 == 20) {
                fast.add_enemy("zombie", Vector2(400, 500));
                plain.add_enemy("zombie", Vector2(400, 500));
            }
            // Both probes get the same clock, or behaviour that depends on time would drift apart.
            fast.t = plain.t = fast.t + DT;
            fast.update_enemies(DT);
            plain.update_enemies(DT);
            // Stops before the loop, which uses one index for both lists.
            ASSERT_EQ(fast.enemies.size(), plain.enemies.size()) << "frame " << frame;
            // Compared exactly, without a tolerance: a tiny deviation would grow over the 160
            // frames.
            for (size_t i = 0; i < fast.enemies.size(); ++i)
                ASSERT_TRUE(fast.enemy(i).get("pos") == plain.enemy(i).get("pos"))
                    << "frame " << frame << " enemy " << i << ": " << fast.enemy(i).get("pos").to_string() << " vs "
                    << plain.enemy(i).get("pos").to_string();
        }
        // Guards against a run in which nobody dies and the slots never shift.
        EXPECT_GT(fast.killed.size(), 3u);
    }
}

// The step finds its fields in each record once and keeps where they sit; whatever else changes a
// record between frames (a key added or taken out, the record cleared or replaced) is read anew.
TEST(EnemyUpdate, HotFieldsFollowRecordsChangedBetweenReads) {
    using marrowby::enemy_keys::FieldSlots;
    using marrowby::enemy_keys::HotRecord;
    using marrowby::enemy_keys::num;
    using marrowby::enemy_keys::point;
    namespace hot = marrowby::enemy_keys::hot;
    // Each change keeps, moves or removes the places at which the fields were first found.
    const std::vector<std::pair<const char*, std::function<void(Dictionary&)>>> changes = {
        {"a value written", [](Dictionary& e) { e.set("hp", 4.0); }},
        {"a key added", [](Dictionary& e) { e.set("dazed", 0.5); }},
        {"an earlier key taken out", [](Dictionary& e) { e.erase("uid"); }},
        {"the record cleared", [](Dictionary& e) { e.clear(); }},
        {"the record rebuilt", [](Dictionary& e) { e.clear(), e.set("speed", 3.0), e.set("hp", 9.0); }},
        {"another record",
         [](Dictionary& e) {
             // Here "pos" comes first and "speed" is missing, so every remembered place is wrong
             // or empty.
             e = Dictionary{{"pos", Vector2(5, 6)}, {"uid", 8}, {"hp", 1.0}};
         }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        Dictionary e{{"uid", 3}, {"hp", 20.0}, {"pos", Vector2(1, 2)}, {"speed", 60.0}};
        FieldSlots slots;
        HotRecord h(e, slots);
        // These reads must come before the change: they make the slots remember where the fields
        // sit, and without them nothing could go stale. "dazed" is looked up as well, so that its
        // absence is known too.
        EXPECT_DOUBLE_EQ(num(h, hot::kHp, -1.0), 20.0);
        EXPECT_EQ(point(h, hot::kPos, Vector2()), Vector2(1, 2));
        EXPECT_EQ(h.find(hot::kDazed), nullptr);
        change(e);
        for (const marrowby::enemy_keys::Field* f : {&hot::kUid, &hot::kHp, &hot::kPos, &hot::kSpeed, &hot::kDazed}) {
            // The plain lookup by key is the reference for what the remembered places must return.
            const plume::Variant* want = e.find(f->key);
            const plume::Variant* got = h.find(*f);
            // Both have to agree on absence first, which also keeps the null pointer from being
            // read below.
            ASSERT_EQ(got == nullptr, want == nullptr) << f->key.variant().to_string();
            if (want) {
                EXPECT_EQ(*got, *want) << f->key.variant().to_string();
            }
        }
        // A write lands in the record.
        h[hot::kFlash] = 0.25;
        EXPECT_DOUBLE_EQ(e.get("flash").as_float(), 0.25);
    }
}

TEST(EnemyUpdate, ARecordReplacedOrReshapedBetweenFramesIsSteppedAsItIsNow) {
    Quiet quiet;
    Probe p;
    p.player_pos = Vector2(300, 300);
    p.add_enemy("trespasser", Vector2(900, 600), {{"hp", 20.0}});
    p.add_enemy("trespasser", Vector2(100, 600), {{"hp", 20.0}});
    // The first pass gives the step a chance to remember the layout of both records before they
    // change.
    p.update_enemies(DT);
    ASSERT_TRUE(p.killed.empty());

    // One loses a key ahead of its health and is brought to 0; the other slot gets a new record.
    Dictionary first = p.enemy(0);
    // first shares the record in the list, so these edits reach the slot directly. Taking out
    // "uid" moves the later keys forward.
    first.erase("uid");
    first.set("hp", 0.0);
    // The deep copy is a separate record, so slot 1 really receives another one.
    Dictionary other = p.enemy(1).duplicate(true);
    other.set("hp", -1.0);
    other.set("uid", 77);
    p.enemies[1] = other;
    p.update_enemies(DT);
    ASSERT_EQ(p.killed.size(), 2u);
    // The second slot's record is listed first, so the dead are collected from the end of the list
    // towards its start.
    EXPECT_EQ(p.killed[0].get("uid").as_int(), 77);
    EXPECT_FALSE(p.killed[1].has("uid"));
}

}  // namespace
}  // namespace enemies2_test
