// Crates, pursuit across rooms, the waypoint cache and bloodlust, driven through the step on the
// yard map with crates added to it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "authority_fixture.hpp"

namespace marrowby::authority::testing {
namespace {

using plume::Array;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

// Runs the world through its step, a sixtieth of a second at a time, and checks the events
// returned and the state left behind. The crate fixture builds a yard map with crates and
// doorways, configures a fresh world from it and steps it while removing the enemies that spawn,
// so that timings depend on the rule under test. The pursuit tests step the world directly,
// because they need their enemy to stay. A soak at the end drives four officers through a long
// raid and checks packets and table sizes on the way. Times turn into step counts: 2.5 seconds are
// 150 steps.
constexpr double DT = 1.0 / 60.0;
// Must match the good crate entry in crated_yard; the tests place officers relative to it.
const Vector2 CRATE_POS(700, 400);

// The walls of the hall and the vault with a gap at every door (y 360..440), as authored maps have.
Array walls_with_doorways(bool left, bool right) {
    // Each side becomes two pieces around its door: 105 + 255 = 360 above the gap, and 440 + 240 =
    // 680 below it.
    Array colliders;
    for (const double x : {38.0, 1222.0}) {
        // A side without a door gets no collider at all; there the edge of the play field does the
        // blocking.
        if ((x < 600 && !left) || (x > 600 && !right)) continue;
        colliders.push_back(Dictionary{{"rect", Array{x, 105.0, 20.0, 255.0}}});
        colliders.push_back(Dictionary{{"rect", Array{x, 440.0, 20.0, 240.0}}});
    }
    return colliders;
}

// The yard with a malformed crate entry first and a good one second, one crate in the hall, and
// doorways through the walls of the hall and the vault.
Dictionary crated_yard() {
    Dictionary doc = yard_document();
    // Nothing is written back into doc below, so the edits count on copies of a Dictionary sharing
    // their contents. With deep copies the function would return the yard unchanged.
    Dictionary rooms = doc.get("rooms").dict();
    Dictionary(rooms.get("hall").dict())["colliders"] = walls_with_doorways(true, true);
    Dictionary(rooms.get("vault").dict())["colliders"] = walls_with_doorways(true, false);
    // Entry 0 has words for coordinates and entry 2 has a single number, so just entry 1 becomes a
    // crate.
    Dictionary(rooms.get("yard").dict())["crates"] =
        Array{Array{"left", "of the door"}, Array{700.0, 400.0}, Array{5.0}};
    Dictionary(rooms.get("hall").dict())["crates"] = Array{Array{300.0, 500.0}};
    return doc;
}

// Every test starts on a standard shift with the crated map. A test that wants another mode, or a
// clean world for each case, calls start again.
class AuthorityCrates : public AuthorityWorldTest {
protected:
    // Replaces the whole world, so references to players or enemies taken before the call are dead
    // afterwards. The map has to be injected before configure, which asks for it by name. The
    // fixed seed makes runs repeat.
    void start(const std::string& mode = "standard") {
        world_ = std::make_unique<AuthorityRuntime>();
        world_->set_clock(clock_);
        world_->map_library().inject_map_for_tests(YARD_MAP, crated_yard());
        world_->configure("lobby-1", Dictionary{{"map", YARD_MAP}, {"game_mode", mode}}, 1234);
    }
    // The base set-up comes first; start then puts its own world in the place of the fixture's.
    void SetUp() override {
        AuthorityWorldTest::SetUp();
        start();
    }

    // Reads the list anew on each call and needs at least one crate in the yard.
    Dictionary yard_crate() { return world().room_crates().get("yard").arr()[0].dict(); }

    // Steps for the given shift time with no enemies about (the step keeps spawning them), so
    // nothing but the rule under test touches the officers.
    Array quiet_steps(double seconds, const std::function<bool(const Array&)>& stop = {}) {
        // Collects the events of all steps in order. If stop is given, it sees the events of the
        // latest step alone, and these are already in the result when it ends the run.
        Array all;
        // Rounding matters because DT is not exact in binary: 2.45 / DT may come out just under
        // 147, and cutting it off would lose a step.
        const int count = int(std::lround(seconds / DT));
        for (int i = 0; i < count; ++i) {
            const Array events = world().step(DT);
            world().enemy_list().clear();
            for (const Variant& e : events) all.push_back(e);
            if (stop && stop(events)) break;
        }
        return all;
    }
    static Dictionary payload(const Variant& event) { return event.dict().get("payload").dict(); }
    // Keeps the order of the events, so index 0 is the earliest of its kind.
    static std::vector<Dictionary> of_kind(const Array& events, const std::string& kind) {
        std::vector<Dictionary> out;
        for (const Variant& e : events)
            if (payload(e).get_string("kind") == kind) out.push_back(payload(e));
        return out;
    }
};

TEST_F(AuthorityCrates, CratesComeFromTheMapWithMalformedEntriesKeepingTheirIndex) {
    const Array yard = world().room_crates().get("yard").arr();
    ASSERT_EQ(yard.size(), 1u);
    const Dictionary crate = yard[0].dict();
    // The uid is map, room and index in the authored list. The bad entry before it still uses up
    // index 0, so mending that entry would not rename this crate.
    EXPECT_EQ(crate.get_string("uid"), "authority_yard:yard:1");
    // Comparing the keys as an array pins their order as well as their names.
    EXPECT_EQ(crate.keys(), (Array{"uid", "pos", "opened", "progress", "opener_id", "claimed_by"}));
    EXPECT_FALSE(crate.get_bool("opened"));
    EXPECT_LT(crate.get_point("pos").distance_to(CRATE_POS), 1.0f);
    EXPECT_EQ(world().room_crates().get("hall").arr()[0].dict().get_string("uid"), "authority_yard:hall:0");
    // Every room has its list, empty without crates.
    for (const char* room : {"vault", "office", "bunker", "sealed"})
        EXPECT_TRUE(world().room_crates().get(room).is_array() && world().room_crates().get(room).arr().empty())
            << room;
}

TEST_F(AuthorityCrates, AnOfficerBesideACrateOpensItAfterTwoAndAHalfSeconds) {
    // Left of the crate, out of reach of the pickup it drops on its right.
    join(1, CRATE_POS - Vector2(40, 0));
    // A bystander far from the crate, there to show that the reward goes to the opener alone.
    join(2, Vector2(200, 600));
    // 2.45 seconds are 147 steps, three short of the 150 needed. The next 0.1 seconds add six and
    // carry the progress past 2.5.
    EXPECT_TRUE(of_kind(quiet_steps(2.45), "authoritative_crate").empty());
    EXPECT_FALSE(yard_crate().get_bool("opened"));
    const auto opened = of_kind(quiet_steps(0.1), "authoritative_crate");
    ASSERT_EQ(opened.size(), 1u);

    const Dictionary receipt = opened[0];
    EXPECT_EQ(receipt.keys(), (Array{"kind", "match_id", "crate_uid", "room", "x", "y", "credits", "reward_points",
                                     "opener_id", "server_tick"}));
    EXPECT_EQ(receipt.get_string("match_id"), world().match_id());
    EXPECT_EQ(receipt.get_string("crate_uid"), "authority_yard:yard:1");
    EXPECT_EQ(receipt.get_string("opener_id"), "acct:1");
    EXPECT_EQ(receipt.get_int("reward_points"), 4);
    EXPECT_GE(receipt.get_float("credits"), 35.0);
    EXPECT_LE(receipt.get_float("credits"), 110.0);
    // The receipt must also pass the protocol's own decoder, or clients could not read it.
    EXPECT_TRUE(protocol::WorldEvent::decode(Variant(receipt)).ok());

    EXPECT_TRUE(yard_crate().get_bool("opened"));
    EXPECT_EQ(yard_crate().get_string("claimed_by"), "acct:1");
    const Player& opener = *world().player(1);
    EXPECT_EQ(opener.objectives, 1);
    EXPECT_EQ(opener.reward_points, 4);
    ASSERT_EQ(opener.crate_rewards.size(), 1u);
    // The player keeps the very receipt that was sent out, so the two can be matched later.
    EXPECT_EQ(opener.crate_rewards[0].dict(), receipt);
    EXPECT_EQ(world().player(2)->reward_points, 0);
    EXPECT_TRUE(world().player(2)->crate_rewards.empty());

    // A crate pickup lies just right of the crate, and the crate never opens twice.
    bool dropped = false;
    for (const auto& [key, pickup] : world().pickups())
        if (pickup.dict().get_point("pos").distance_to(yard_crate().get_point("pos") + Vector2(26, 0)) < 1.0f)
            dropped = true;
    EXPECT_TRUE(dropped);
    // Three seconds is longer than a full opening, so a crate that could start over would show up
    // here.
    EXPECT_TRUE(of_kind(quiet_steps(3.0), "authoritative_crate").empty());
}

TEST_F(AuthorityCrates, ProgressDecaysWhileNobodyStaysAndIsKept) {
    Player& p = join(1, CRATE_POS + Vector2(40, 0));
    quiet_steps(2.0);
    p.pos = Vector2(200, 600);
    quiet_steps(2.0);
    // Two seconds of absence cost 0.5, a quarter of the speed at which progress is gained.
    EXPECT_NEAR(yard_crate().get_float("progress"), 1.5, 0.02);
    EXPECT_EQ(yard_crate().get_string("opener_id"), "");
    p.pos = CRATE_POS + Vector2(40, 0);
    // 1.5 + 0.95 = 2.45 is not enough, and 0.1 more makes 2.55. Had the progress been lost, the
    // crate would stay shut here.
    EXPECT_TRUE(of_kind(quiet_steps(0.95), "authoritative_crate").empty());
    EXPECT_EQ(of_kind(quiet_steps(0.1), "authoritative_crate").size(), 1u);
}

TEST_F(AuthorityCrates, TheOpenerKeepsTheCrateUntilItCannotAndTheNextOneContinues) {
    const std::vector<std::pair<std::string, std::function<void(Player&)>>> ways_to_stop = {
        {"leaves the range", [](Player& p) { p.pos = Vector2(200, 600); }},
        {"disconnects", [](Player& p) { p.connected = false; }},
        {"is downed", [](Player& p) { p.life_state = PLAYER_LIFE_DOWNED; }},
    };
    // Each way of stopping needs a fresh world, since the crate ends up opened and officer 1 out
    // of action or out of place.
    for (const auto& [how, stop] : ways_to_stop) {
        SCOPED_TRACE(how);
        start();
        Player& first = join(1, CRATE_POS + Vector2(0, 60));
        quiet_steps(1.0);
        // Nearer than the first, but not so near the dropped pickup that it takes it.
        Player& second = join(2, CRATE_POS - Vector2(10, 0));
        quiet_steps(0.5);
        // The second officer is 10 units from the crate and the first 60, yet the first keeps it:
        // being nearer does not take a crate over.
        EXPECT_EQ(yard_crate().get_string("opener_id"), "acct:1");
        stop(first);
        quiet_steps(0.5);
        EXPECT_EQ(yard_crate().get_string("opener_id"), "acct:2");
        // 1.0 + 0.5 by the first officer and 0.5 by the second. The handover costs no progress,
        // and 0.6 more passes 2.5.
        EXPECT_NEAR(yard_crate().get_float("progress"), 2.0, 0.02);
        const auto opened = of_kind(quiet_steps(0.6), "authoritative_crate");
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].get_string("opener_id"), "acct:2");
        EXPECT_EQ(second.reward_points, 4);
        // The whole reward goes to whoever finishes; the first officer's 1.5 seconds earn nothing.
        EXPECT_EQ(world().player(1)->reward_points, 0);
    }
}

TEST_F(AuthorityCrates, CratePickupsFollowTheirShares) {
    // With a fixed seed the counts are the same on every run. For 100000 draws the standard error
    // of a 16 percent share is about 0.12 points, so a tolerance of 0.5 leaves wide room.
    world().rng().set_seed(777);
    std::map<std::string, int> counts;
    constexpr int OPENINGS = 100000;
    for (int i = 0; i < OPENINGS; ++i) {
        world()._spawn_crate_pickup("yard", CRATE_POS);
        for (const auto& [key, pickup] : world().pickups()) counts[pickup.dict().get_string("type")] += 1;
        // Emptied after each opening so that no pickup is counted twice and the table stays small.
        world().pickups().clear();
    }
    EXPECT_NEAR(100.0 * counts["steroid"] / OPENINGS, 6.0, 0.5);
    EXPECT_NEAR(100.0 * counts["handcuffs"] / OPENINGS, 7.0, 0.5);
    EXPECT_NEAR(100.0 * counts["coffee"] / OPENINGS, 16.0, 0.5);
    EXPECT_EQ(counts.size(), 9u);
}

// ---- the waypoint cache and pursuit ----

TEST_F(AuthorityCrates, TheWaypointIsKeptUntilItsTimeRunsOutTheGoalMovesOrItIsReached) {
    // Behind the inner wall, so the waypoint is a grid step and not the goal itself.
    const Vector2 start_pos(400, 400), goal(800, 400);
    Enemy& enemy = *world().enemy(std::stoll(spawn_enemy(500, start_pos)));
    const Vector2 first = world()._enemy_waypoint(enemy, goal, DT);
    EXPECT_NE(first, goal);
    EXPECT_EQ(enemy.nav_goal, goal);
    EXPECT_EQ(enemy.nav_room, "yard");

    struct Case {
        const char* what;
        Vector2 goal;
        double delta;
        bool at_waypoint;
        bool recomputed;
    };
    // The goal may shift by 40 without a new search but not by 60, and 3 units from the waypoint
    // counts as reached. The 0.1 second deltas leave 0.25 of the 0.35 seconds, so the timer plays
    // no part in those cases; 0.36 uses it up.
    const Case cases[] = {
        {"goal moved 40", goal + Vector2(0, 40), 0.1, false, false},
        {"goal moved 60", goal + Vector2(0, 60), 0.1, false, true},
        {"time ran out", goal, 0.36, false, true},
        {"waypoint reached", goal, 0.1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enemy.pos = start_pos;
        // No time left forces a fresh waypoint for the original goal, so each case starts from a
        // full 0.35 seconds.
        enemy.nav_seconds = 0.0;
        world()._enemy_waypoint(enemy, goal, 0.0);
        if (c.at_waypoint) enemy.pos = *enemy.nav_waypoint + Vector2(3, 0);
        world()._enemy_waypoint(enemy, c.goal, c.delta);
        // A fresh waypoint starts its 0.35 seconds again.
        EXPECT_EQ(enemy.nav_seconds == 0.35, c.recomputed);
        // The stored goal is the one last searched for, not the one last asked about. It stays put
        // when the cached waypoint is used.
        EXPECT_EQ(enemy.nav_goal, c.recomputed ? c.goal : goal);
    }
    // Another room always asks again.
    enemy.nav_seconds = 0.3;
    enemy.room = "hall";
    world()._enemy_waypoint(enemy, goal, 0.0);
    EXPECT_EQ(enemy.nav_room, "hall");
}

TEST_F(AuthorityCrates, AnEnemyTwoDoorsAwayFollowsThroughEachDoor) {
    Player& p = join(1, Vector2(640, 430));
    p.steroid_seconds = 1e6;  // Spawns in the yard never hurt, so the officer stays able to act.
    const std::string key = spawn_enemy(500, Vector2(640, 430), 1000.0, "vault");
    RouteExit chosen_exit;
    Vector2 before_door;
    int step = 0;
    // Looks the enemy up on every use, so that no reference is held across a step, which adds
    // enemies to the same table.
    auto enemy = [&]() -> Enemy& { return *world().enemy(std::stoll(key)); };
    for (; step < 60 * 30 && enemy().room == "vault"; ++step) {
        // Taken before the step, so when the loop ends it holds the last position inside the
        // vault.
        before_door = enemy().pos;
        world().step(DT);
        if (!chosen_exit.found) chosen_exit = enemy().route_exit;
    }
    ASSERT_EQ(enemy().room, "hall");
    EXPECT_EQ(chosen_exit.to_room, "hall");
    // It passed within 34 units of the door's free point and landed on the door's landing point.
    const double radius = world()._enemy_navigation_radius(enemy());
    // The door point is moved to where a body of this radius can stand, since the centre of the
    // opening lies too close to the edge of the field.
    EXPECT_LE(before_door.distance_to(world()._safe_map_position("vault", Vector2(48, 400), radius)), 34.0f);
    EXPECT_LT(enemy().pos.distance_to(Vector2(1180, 400)), 1.0f);
    // Read right after the step that crossed the door. The cooldown starts at a full second and
    // any attack under way is dropped, so the enemy cannot hit at the moment it arrives.
    EXPECT_DOUBLE_EQ(enemy().touch_cd, 1.0);
    EXPECT_EQ(enemy().windup_remaining(), 0.0);
    EXPECT_EQ(enemy().attack_target(), 0);

    // The counter runs on from the first loop, so both rooms together have 60 seconds.
    for (; step < 60 * 60 && enemy().room == "hall"; ++step) world().step(DT);
    EXPECT_EQ(enemy().room, "yard");
    EXPECT_LT(enemy().pos.distance_to(Vector2(1180, 400)), 20.0f);
    expect_world_sound();
}

TEST_F(AuthorityCrates, EnemiesWithNoOfficerWithinReachStandStill) {
    struct Case {
        const char* what;
        std::string enemy_room;
        bool officer_can_act;
    };
    // The first case lacks a way to the officer. In the second the way from the vault exists, and
    // the officer's lost connection alone keeps the enemy in place.
    const Case cases[] = {
        {"officer behind no door", "sealed", true},
        {"no officer who can act", "vault", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        Player& p = join(1, Vector2(640, 430));
        p.steroid_seconds = 1e6;
        if (!c.officer_can_act) p.connected = false;
        const std::string key = spawn_enemy(500, Vector2(640, 430), 1000.0, c.enemy_room);
        // Two seconds would be ample for a visible move, and the position is then compared
        // exactly.
        for (int i = 0; i < 120; ++i) world().step(DT);
        const Dictionary e = world().enemies().get(key).dict();
        EXPECT_EQ(e.get_string("room"), c.enemy_room);
        EXPECT_EQ(e.get_point("pos"), Vector2(640, 430));
    }
}

// ---- bloodlust ----

TEST_F(AuthorityCrates, PostalOfficersStarveAfterAboutThirtyFourSecondsThenOnABeat) {
    start("postal");
    Player& p = join(1, Vector2(640, 430));
    // Each loss takes 4, so this much health outlasts all the beats in the 40 seconds.
    p.hp = p.max_hp = 1000.0;
    double t = 0.0;
    std::vector<double> losses;
    std::vector<Dictionary> hits;
    bool steroid_taken = false;
    for (int i = 0; i < 60 * 40; ++i) {
        // Exactly one step per call, so t is the time of the events it returns.
        const Array events = quiet_steps(DT);
        t += DT;
        for (const Dictionary& hit : of_kind(events, "player_damage")) {
            losses.push_back(t);
            hits.push_back(hit);
        }
        // A steroid picked up after the third loss spares the next beats, which keep their time.
        if (losses.size() == 3 && !steroid_taken) {
            // One second covers the beat 0.85 seconds later and has run out before the one at 1.7.
            p.steroid_seconds = 1.0;
            steroid_taken = true;
        }
    }
    // Must stop the test on failure, because losses[3] is read below.
    ASSERT_GE(losses.size(), 4u);
    // Bloodlust starts at 100, drains 2.25 a second and hurts from 24 down: 76 / 2.25 is about
    // 33.8 seconds.
    EXPECT_NEAR(losses[0], 76.0 / 2.25, 0.05);
    EXPECT_NEAR(losses[1] - losses[0], 0.85, 0.02);
    EXPECT_NEAR(losses[2] - losses[1], 0.85, 0.02);
    // The steroid second swallows one beat; the next loss comes on the following one.
    EXPECT_NEAR(losses[3] - losses[2], 2 * 0.85, 0.02);

    const Dictionary hit = hits[0];
    EXPECT_EQ(hit.keys(), (Array{"kind", "target", "amount", "authoritative", "source_uid", "source_type", "room", "x",
                                 "y", "hp", "max_hp", "life_state", "server_tick", "bloodlust"}));
    EXPECT_EQ(hit.get_string("target"), "acct:1");
    EXPECT_DOUBLE_EQ(hit.get_float("amount"), 4.0);
    // No enemy is behind this damage, so the source uid is -1.
    EXPECT_EQ(hit.get_int("source_uid"), -1);
    EXPECT_EQ(hit.get_string("source_type"), "bloodlust");
    EXPECT_DOUBLE_EQ(hit.get_float("hp"), 996.0);
    EXPECT_LE(hit.get_float("bloodlust"), 24.0);
}

TEST_F(AuthorityCrates, StarvationEliminatesWithTheLifeStateEventFirst) {
    start("postal");
    join(2, Vector2(300, 200));
    Player& p = join(1, Vector2(640, 430));
    p.bloodlust = 10.0;
    // Exactly one loss of 4, which brings the health to zero; bloodlust at 10 is already under the
    // threshold of 24.
    p.hp = 4.0;
    p.contact_recovery = 0.0;
    // Stops at the first step that returns events, so the comparison below covers that one step
    // and the order within it.
    const Array events = quiet_steps(0.5, [](const Array& e) { return !e.empty(); });
    std::vector<std::string> kinds;
    for (const Variant& e : events) kinds.push_back(payload(e).get_string("kind"));
    ASSERT_EQ(kinds, (std::vector<std::string>{"authoritative_player_life_state", "player_damage"}));
    EXPECT_EQ(payload(events[0]).get_string("reason"), "BLOODLUST STARVATION");
    // Starvation eliminates outright and does not leave the officer downed, even with a second
    // officer in the raid.
    EXPECT_EQ(payload(events[1]).get_string("life_state"), "eliminated");
    EXPECT_EQ(world().player(1)->elimination_reason, "BLOODLUST STARVATION");
}

TEST_F(AuthorityCrates, BloodlustDrainsOnlyInPostal) {
    start("standard");
    Player& p = join(1, Vector2(640, 430));
    // Longer than the 33.8 seconds after which a postal officer starts to starve.
    const Array events = quiet_steps(40.0);
    EXPECT_TRUE(of_kind(events, "player_damage").empty());
    EXPECT_DOUBLE_EQ(p.bloodlust, 100.0);
}

}  // namespace
}  // namespace marrowby::authority::testing

namespace marrowby::authority::testing {
namespace {

// Four officers on the endless nightmare raid, kept alive by the test: every table and cache stays
// bounded, every packet survives its encoding. Five minutes of shift time by default (several waves
// and bosses); MARROWBY_SOAK_MINUTES=30 runs the long soak by hand.
class AuthoritySoak : public AuthorityWorldTest {};

TEST_F(AuthoritySoak, EndlessNightmareRaidStaysBounded) {
    world_ = std::make_unique<AuthorityRuntime>();
    world_->set_clock(clock_);
    world_->map_library().inject_map_for_tests(YARD_MAP, crated_yard());
    world_->configure("soak", Dictionary{{"map", YARD_MAP}, {"game_mode", "endless"}, {"difficulty", "nightmare_raid"}},
                      99);
    const Vector2 centres[] = {{400, 400}, {900, 430}, {640, 300}, {300, 200}};
    for (int64_t a = 1; a <= 4; ++a) join(a, centres[a - 1], "pistol");
    world().player(3)->room = "hall";

    const char* minutes_text = std::getenv("MARROWBY_SOAK_MINUTES");
    // atoi gives 0 for text that is not a number, so such text, zero and negative values all fall
    // back to five minutes.
    const int minutes = minutes_text != nullptr && std::atoi(minutes_text) > 0 ? std::atoi(minutes_text) : 5;
    const int STEPS = 60 * 60 * minutes;
    int64_t sequence = 0;
    size_t largest_full = 0, largest_delta = 0;
    for (int step = 1; step <= STEPS; ++step) {
        // The clock counts whole milliseconds: 17 + 17 + 16 = 50 for three steps, which keeps it
        // level with the shift time.
        advance_ms(step % 3 == 0 ? 16 : 17);
        world().step(DT);
        // Restored after every step, so an officer downed in one step is up again before the next
        // and the raid cannot end.
        for (int64_t a = 1; a <= 4; ++a) {
            Player& p = *world().player(a);
            p.hp = p.max_hp;
            p.life_state = PLAYER_LIFE_ALIVE;
        }
        if (step % 3 == 0) {
            // Each officer walks its own circle; the fourth goes back and forth to the office.
            const double t = step * DT;
            for (int64_t a = 1; a <= 3; ++a) {
                const Vector2 c = centres[a - 1];
                const Player& p = *world().player(a);
                // All four officers share one counter, so the sequence numbers of each one rise
                // but have gaps.
                move(a, ++sequence,
                     Dictionary{{"room", p.room},
                                {"x", c.x + 120.0 * std::cos(t * 0.7 + double(a))},
                                {"y", c.y + 90.0 * std::sin(t * 0.7 + double(a))}});
            }
            const Player& fourth = *world().player(4);
            // Changes every 2700 steps, or 45 seconds: steps below 2700 are in the yard, 2700 to
            // 5399 in the office.
            const bool in_office = (step / (60 * 45)) % 2 == 1;
            const std::string room = in_office ? "office" : "yard";
            // Sent as long as the rooms differ, so a transition that does not take effect is tried
            // again three steps later.
            if (fourth.room != room)
                move(4, ++sequence,
                     Dictionary{{"room", room},
                                {"x", 640.0},
                                {"y", in_office ? 600.0 : 170.0},
                                {"room_transition", true},
                                {"transition_serial", int64_t(step)}});
            // Each officer shoots at the nearest enemy of its room, so waves end and drops fall.
            for (int64_t a = 1; a <= 4; ++a) {
                const Player& p = *world().player(a);
                int64_t nearest = -1;
                float best = 0.0f;
                for (const auto& [key, value] : world().enemies()) {
                    const Dictionary e = value.dict();
                    if (e.get_string("room") != p.room) continue;
                    // The squared distance gives the same order and saves a root for every enemy.
                    const float d = e.get_point("pos").distance_squared_to(p.pos);
                    if (nearest < 0 || d < best) {
                        nearest = e.get_int("uid");
                        best = d;
                    }
                }
                if (nearest >= 0)
                    act(a,
                        Dictionary{{"kind", "enemy_damage"}, {"uid", nearest}, {"amount", 32.0}, {"critical", false}});
            }
            // Takes the officers in turn: step 3 gives 2, step 6 gives 3, step 9 gives 4 and step
            // 12 gives 1.
            const int64_t member = 1 + (step / 3) % 4;
            const protocol::StatePacket delta = world().snapshot_for(member, false);
            const plume::BytesEncodeResult bytes = protocol::to_bytes(delta);
            ASSERT_TRUE(bytes.ok()) << bytes.error;
            // Decoding runs with a limit of 65536 bytes, so a packet that grows past it fails here
            // as well as one that is malformed.
            ASSERT_TRUE(protocol::from_bytes(bytes.bytes, 65536, protocol::StatePacket::decode).ok());
            largest_delta = std::max(largest_delta, bytes.bytes.size());
        }
        if (step % 20 == 0) {
            const protocol::StatePacket full = world().snapshot_for(1 + (step / 20) % 4, true);
            const plume::BytesEncodeResult bytes = protocol::to_bytes(full);
            ASSERT_TRUE(bytes.ok()) << bytes.error;
            const auto back = protocol::from_bytes(bytes.bytes, 65536, protocol::StatePacket::decode);
            ASSERT_TRUE(back.ok()) << step;
            largest_full = std::max(largest_full, bytes.bytes.size());
        }
        if (step % 600 == 0) {
            SCOPED_TRACE(step);
            // The map has six rooms, so the bound is 6 * 22 + 4 = 136 enemies.
            EXPECT_LE(world().enemies().size(), 6u * 22u + 4u);
            EXPECT_LE(world().pickups().size(), 400u);
            EXPECT_LE(world().reports().size(), 800u);
            EXPECT_LE(world().navigation_grid_count(), 6u * 8u);
            EXPECT_LE(world().navigation_step_count(), STEP_CACHE_LIMIT);
            expect_world_sound();
            for (const auto& [key, table] : {std::pair{"pickups", world().pickups()}, {"reports", world().reports()}})
                for (const auto& [uid, drop] : table) EXPECT_TRUE(drop.dict().get_point("pos").is_finite()) << key;
            // The checks above let the test go on after a failure. This ends the soak at the first
            // bad sample, so a long run does not repeat the same message.
            ASSERT_FALSE(HasFailure());
        }
    }
    EXPECT_FALSE(world().is_finished());
    // The shift went on: waves were fought through.
    EXPECT_GT(world().encounter().wave_index, 2);
    // Written to the test report for reading by hand; nothing is compared with it.
    RecordProperty("largest_full_bytes", int(largest_full));
    RecordProperty("largest_delta_bytes", int(largest_delta));
}

}  // namespace
}  // namespace marrowby::authority::testing
