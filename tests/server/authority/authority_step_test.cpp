// The authority step on the yard map: contact damage and wind-ups, elimination and the all-down
// end, kills with their credit, drops, spawning, and the waves and bosses of the encounter.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "authority_fixture.hpp"
#include "plume/json.hpp"

namespace marrowby::authority::testing {
namespace {

using plume::Array;
using plume::Dictionary;
using plume::Vector2;

// Drives the authority world through its step and its single rules, and checks the events they
// return along with the state they leave behind. start() swaps in a new seeded world on the yard's
// rooms, officer() and spawn_enemy() place the two sides, and steps() collects the events of
// several steps. Tests that need an exact moment set fields directly or call one rule, such as
// _start_boss, instead of playing up to it. Later fixtures add shortcuts through the waves and a
// scripted player for whole shifts. Each start() discards the world before it, so references taken
// earlier must not be used afterwards.
constexpr double DT = 1.0 / 60.0;

// Reaches the clock of the shift, which only steps move otherwise.
class ShiftWorld : public AuthorityRuntime {
public:
    using AuthorityRuntime::elapsed_;
};

// Owns a ShiftWorld once start() has run, and supplies the helpers that place officers and enemies
// and read the events of a step.
class AuthorityStepTest : public AuthorityWorldTest {
protected:
    // A new match on the yard's rooms, whatever the map is called.
    void start(const std::string& mode, const std::string& difficulty, const std::string& map = YARD_MAP) {
        auto fresh = std::make_unique<ShiftWorld>();
        // The new world shares the fixture's clock, so advance_ms and now_ms keep matching what it
        // sees. It is set before configure starts the match.
        fresh->set_clock(clock_);
        // The yard's rooms are stored under the requested name, so a test can have the rules of
        // another map, such as its bosses, on a layout it knows.
        fresh->map_library().inject_map_for_tests(map, yard_document());
        fresh->configure("lobby-1", Dictionary{{"game_mode", mode}, {"map", map}, {"difficulty", difficulty}}, 1234);
        // This destroys the previous world, and with it each Player and Enemy that a test still
        // refers to.
        world_ = std::move(fresh);
    }
    // The cast holds only after start(), which is what puts a ShiftWorld here.
    ShiftWorld& shift() { return static_cast<ShiftWorld&>(*world_); }

    // A joined officer ready to be hurt at once.
    Player& officer(int64_t account, Vector2 pos, const std::string& left = "") {
        Player& p = join(account, pos, left);
        // Contact recovery holds off hits for a while. Left as join sets it, it could swallow the
        // first hit and shift the step counts that the tests rely on.
        p.contact_recovery = 0.0;
        return p;
    }
    // Looks the enemy up anew on each call, so no reference is kept across a step that changes the
    // list. The result is dereferenced at once, so the key must name an enemy that is still there.
    Enemy& enemy(const std::string& key) { return *world().enemy(std::stoll(key)); }

    // Joins the events of all the steps into one list. Call it with 1 when it matters which step
    // an event came from.
    Array steps(int count, double dt = DT) {
        Array all;
        for (int i = 0; i < count; ++i)
            for (const plume::Variant& e : world().step(dt)) all.push_back(e);
        return all;
    }
    static std::vector<std::string> kinds(const Array& events) {
        std::vector<std::string> out;
        for (const plume::Variant& e : events) out.push_back(e.dict().get("payload").dict().get_string("kind"));
        return out;
    }
    static Dictionary payload(const plume::Variant& event) { return event.dict().get("payload").dict(); }
    // Every event decodes as its declared payload.
    static void expect_declared(const Array& events) {
        for (const plume::Variant& e : events)
            EXPECT_TRUE(protocol::WorldEvent::decode(e.dict().get("payload")).ok()) << plume::json_write(e);
    }
};

// ---- contact damage and wind-ups ----

TEST_F(AuthorityStepTest, AWindupLandsOneHitAfterItsDurationAndSpendsTheCooldown) {
    start("story", "standard");
    Player& p = officer(1, Vector2(300, 640));
    const std::string key = spawn_enemy(101, Vector2(330, 640));
    // The fixture's record deals 8 by default; 9 makes the amount in the event traceable to this
    // enemy.
    enemy(key).damage = 9.0;
    steps(1);
    // The first step only starts the wind-up, since the officer 30 units away is already in reach.
    // The full 0.3 s is left, and nothing has been subtracted yet.
    EXPECT_NEAR(enemy(key).windup_remaining(), 0.3, 1e-9);
    EXPECT_EQ(enemy(key).attack_target(), 1);
    Array events;
    int landed_after = 0;
    // The loop ends at the first step that returns an event; the bound of 60 keeps a hit that
    // never lands from hanging the test.
    while (events.empty() && landed_after < 60) {
        events = steps(1);
        ++landed_after;
    }
    ASSERT_EQ(kinds(events), std::vector<std::string>{"player_damage"});
    EXPECT_NEAR(landed_after, 18, 1);  // 0.3 s at 60 steps a second
    const Dictionary hit = payload(events[0]);
    EXPECT_EQ(hit.get_string("target"), "acct:1");
    EXPECT_EQ(hit.get_float("amount"), 9.0);
    EXPECT_EQ(hit.get_int("source_uid"), 101);
    EXPECT_EQ(hit.get_float("hp"), 101.0);
    // The event's x is the enemy's, not the officer's 300. It also shows that the enemy stood
    // still while winding up.
    EXPECT_EQ(hit.get_float("x"), 330.0);
    // Officers start with 110 hp, so a hit of 9 leaves 101.
    EXPECT_EQ(p.hp, 101.0);
    EXPECT_NEAR(p.contact_recovery, 0.55, 1e-9);
    EXPECT_NEAR(enemy(key).touch_cd, 0.8, 1e-9);
    expect_declared(events);
}

TEST_F(AuthorityStepTest, AnOfficerWhoStepsAwayCancelsTheWindupForAtLeast018Seconds) {
    start("story", "standard");
    Player& p = officer(1, Vector2(300, 640));
    const std::string key = spawn_enemy(101, Vector2(330, 640));
    steps(2);
    ASSERT_GT(enemy(key).windup_remaining(), 0.0);
    // 200 units away is out of reach, so the next step finds the target gone while the wind-up is
    // still running.
    p.pos = Vector2(500, 640);
    EXPECT_TRUE(steps(1).empty());
    EXPECT_EQ(enemy(key).windup_remaining(), 0.0);
    EXPECT_NEAR(enemy(key).touch_cd, 0.18, 1e-9);
    // Back in reach at once: the next wind-up waits out the 0.18 s.
    p.pos = Vector2(300, 640);
    // The enemy walks when it has nobody in reach, so it is put back here and after each step
    // below. The wait then measures the cooldown and not the distance.
    enemy(key).pos = Vector2(330, 640);
    int waited = 0;
    while (enemy(key).windup_remaining() <= 0.0 && waited < 60) {
        EXPECT_TRUE(steps(1).empty());
        enemy(key).pos = Vector2(330, 640);
        ++waited;
    }
    // 0.18 s is 10.8 steps, so the wind-up can start after 11 steps at the earliest. The upper
    // bound allows 12.
    EXPECT_GE(waited * DT, 0.18 - 1e-9);
    EXPECT_LT(waited * DT, 0.18 + 2 * DT);
    EXPECT_EQ(p.hp, DEFAULT_PLAYER_HP);
}

// The first hit starts the officer's 0.55 s of recovery, and the second wind-up, ending in the
// same step, runs into it.
TEST_F(AuthorityStepTest, TwoWindupsEndingInOneStepDealOneHit) {
    start("story", "standard");
    Player& p = officer(1, Vector2(300, 640));
    spawn_enemy(101, Vector2(330, 640));
    spawn_enemy(102, Vector2(270, 640));
    // The hit comes at about step 19. The 6 steps that remain are too few for either enemy to
    // finish another wind-up.
    const Array events = steps(25);
    ASSERT_EQ(kinds(events), std::vector<std::string>{"player_damage"});
    EXPECT_EQ(p.hp, DEFAULT_PLAYER_HP - 8.0);  // the damage of a record without one
    // Both enemies pay the 0.8 s cooldown, also the one whose hit was blocked. About 0.1 s of it
    // has passed by now, so more than 0.5 is left.
    for (const char* key : {"101", "102"}) EXPECT_GT(enemy(key).touch_cd, 0.5) << key;
}

TEST_F(AuthorityStepTest, DuringASteroidNoHitLandsButWindupsGoOn) {
    start("story", "standard");
    Player& p = officer(1, Vector2(300, 640));
    const std::string key = spawn_enemy(101, Vector2(330, 640));
    p.steroid_seconds = 8.0;
    int windups = 0;
    double before = 0.0;
    // Seven seconds stay inside the steroid's eight, so an event in this loop would mean that a
    // hit got through.
    for (int i = 0; i < 7 * 60; ++i) {
        EXPECT_TRUE(world().step(DT).empty());
        const double now = enemy(key).windup_remaining();
        // The remaining time falls during a wind-up and rises only when a new one starts, so each
        // rise counts one.
        if (now > before) ++windups;
        before = now;
    }
    EXPECT_EQ(p.hp, DEFAULT_PLAYER_HP);
    EXPECT_GE(windups, 5);  // one every 0.3 s wind-up and 0.8 s cool-down
    // Once it runs out hits land again.
    EXPECT_GE(kinds(steps(120)).size(), 1u);
}

// ---- elimination and the all-down end ----

struct AllDownCase {
    const char* name;
    bool second_officer;
    bool second_connected;
    // Whether the first officer's fall leaves nobody connected who can still act.
    bool ends;
};

// A disconnected partner does not keep the match going, while a connected one who is still up
// does. The check runs after the hits of a step, so the end comes in the same step as the fall.
TEST_F(AuthorityStepTest, TheLastConnectedOfficerFallingEndsTheMatchInTheSameStep) {
    for (const AllDownCase c :
         {AllDownCase{"alone", false, false, true}, AllDownCase{"partner disconnected", true, false, true},
          AllDownCase{"partner still up", true, true, false}}) {
        SCOPED_TRACE(c.name);
        start("standard", "standard");
        Player& p = officer(1, Vector2(300, 640));
        p.hp = 5.0;
        if (c.second_officer) {
            officer(2, Vector2(1000, 400));
            if (!c.second_connected) world().set_player_connected(2, false);
        }
        const std::string key = spawn_enemy(101, Vector2(330, 640));
        enemy(key).type = "officer_zombie";
        enemy(key).damage = 12.0;
        Array events;
        // events is overwritten on each pass, so after the loop it holds only the step in which
        // the officer fell. The 40 steps leave ample room for one wind-up.
        for (int i = 0; i < 40 && !p.life_state.starts_with("elim"); ++i) events = world().step(DT);
        ASSERT_EQ(p.life_state, PLAYER_LIFE_ELIMINATED);
        // The order is part of what is checked: the change of life state comes before the hit that
        // caused it, and the end of the match comes last.
        std::vector<std::string> expected{"authoritative_player_life_state", "player_damage"};
        if (c.ends) expected.push_back("authoritative_match_complete");
        EXPECT_EQ(kinds(events), expected);
        expect_declared(events);
        const Dictionary life = payload(events[0]);
        // The reason is made from the enemy's type, in capitals and with the underscore turned
        // into a space.
        EXPECT_EQ(life.get_string("reason"), "DEFEATED BY OFFICER ZOMBIE");
        EXPECT_EQ(life.get_float("hp"), 0.0);
        EXPECT_EQ(payload(events[1]).get_string("life_state"), "eliminated");
        // The event reports the full damage of 12, though the officer had only 5 hp left; hp
        // itself stops at 0.
        EXPECT_EQ(payload(events[1]).get_float("amount"), 12.0);
        EXPECT_EQ(p.elimination_reason, "DEFEATED BY OFFICER ZOMBIE");
        EXPECT_EQ(p.eliminated_at_ms, now_ms());
        EXPECT_EQ(world().is_finished(), c.ends);
        if (c.ends) {
            const Dictionary end = payload(events.back());
            EXPECT_FALSE(end.get_bool("success"));
            EXPECT_EQ(end.get_string("reason"), "ALL GUARDS ELIMINATED");
            EXPECT_EQ(end.get("encounter").dict().get_string("phase"), "failed");
            EXPECT_FALSE(world().was_successful());
            // A finished match still accepts step() but no longer produces events.
            EXPECT_TRUE(world().step(DT).empty());
        }
    }
}

// With nobody connected there is nobody to be down, so the match runs on. It ends once a connected
// officer exists and none of the connected ones can act.
TEST_F(AuthorityStepTest, OfficersDownBeforeTheStepEndItAsDownAndAllDisconnectedKeepsRunning) {
    start("endless", "standard");
    officer(1, Vector2(300, 640));
    officer(2, Vector2(400, 640));
    world().set_player_connected(1, false);
    world().set_player_connected(2, false);
    steps(30);
    EXPECT_FALSE(world().is_finished());

    // Adding an account that is already known connects it again. Account 1 stays away, and
    // although it is still alive it does not prevent the end below.
    world().add_player(2, "Back", "player", {}, 9);
    Array none;
    world()._eliminate_player(2, "SENT HOME", none);
    world()._eliminate_player(2, "TWICE", none);
    // Eliminating an officer who is already down adds no second event.
    EXPECT_EQ(none.size(), 1u);
    const Array events = world().step(DT);
    ASSERT_EQ(kinds(events), std::vector<std::string>{"authoritative_match_complete"});
    // The officer was down before the step began, so the reason is "DOWN". A fall during the step
    // itself gives "ALL GUARDS ELIMINATED".
    EXPECT_EQ(payload(events[0]).get_string("reason"), "ALL GUARDS DOWN");
    EXPECT_EQ(world().completion_reason(), "ALL GUARDS DOWN");
}

// ---- kills, credit and drops ----

struct RewardCase {
    const char* difficulty;
    double xp;
    bool boss;
    // How many reports the enemy drops. A boss splits its xp over 8, so 90 xp gives 90 / 8 =
    // 11.25, carried as 11 each.
    size_t reports;
    int64_t report_value;
    // In the first four cases the assist is worth half the kill. With 0.2 xp both rewards, and the
    // report's value, stop at a minimum of 1.
    int64_t kill_reward;
    int64_t assist_reward;
};

// Credit goes by damage contributed, not by the last hit. The cases with 3 xp show that the
// difficulty scales the rewards (4, 6 and 42) but not the report's value, which stays 3.
TEST_F(AuthorityStepTest, TheLargestContributorTakesTheKillAndTheRewardsFollowTheDifficulty) {
    for (const RewardCase c :
         {RewardCase{"standard", 90, true, 8, 11, 180, 90}, RewardCase{"standard", 3, false, 1, 3, 6, 3},
          RewardCase{"weenie", 3, false, 1, 3, 4, 2}, RewardCase{"nightmare_raid", 3, false, 1, 3, 42, 21},
          RewardCase{"weenie", 0.2, false, 1, 1, 1, 1}}) {
        SCOPED_TRACE(std::string(c.difficulty) + " xp " + std::to_string(c.xp));
        start("story", c.difficulty);
        Player& finisher = officer(1, Vector2(700, 600), "rail_gun");
        Player& heavy = officer(2, Vector2(750, 600));
        const std::string key = spawn_enemy(7, Vector2(700, 400), 100.0);
        enemy(key).xp = c.xp;
        enemy(key).boss = c.boss;
        // Officer 2 is given 400 of earlier damage, which must outweigh what the finishing hit
        // adds for officer 1.
        enemy(key).contributions = {{2, 400.0}};
        // The claim names no amount, so the damage is the server's own figure for the weapon, and
        // it has to take the enemy's 100 hp in one hit.
        const Array events = act(1, Dictionary{{"kind", "enemy_damage"}, {"uid", int64_t(7)}});
        ASSERT_EQ(kinds(events), (std::vector<std::string>{"authoritative_damage", "authoritative_kill"}));
        EXPECT_EQ(payload(events[1]).get_string("killer_id"), "acct:2");
        EXPECT_EQ(heavy.kills, 1);
        EXPECT_EQ(heavy.reward_points, c.kill_reward);
        EXPECT_EQ(finisher.kills, 0);
        EXPECT_EQ(finisher.assists, 1);
        EXPECT_EQ(finisher.reward_points, c.assist_reward);
        EXPECT_FALSE(world().enemies().has(key));
        ASSERT_EQ(world().reports().size(), c.reports);
        for (const auto& [uid, report] : world().reports()) {
            EXPECT_EQ(report.dict().get_int("value"), c.report_value);
            EXPECT_EQ(report.dict().get_float("life"), 15.0);
            // Reports scatter by up to 16 units on each axis, so the farthest corner is about 22.6
            // units away; one unit is added as slack.
            EXPECT_LE(report.dict().get_point("pos").distance_to(Vector2(700, 400)), 16 * std::sqrt(2.0) + 1);
        }
        // A pickup may or may not drop, so only the upper bound can be checked.
        EXPECT_LE(world().pickups().size(), 1u);
    }
}

// The drops lie in the hall and the officer stays in the yard, so they can go only by running out
// of time, and that must not produce an event.
TEST_F(AuthorityStepTest, DropsNobodyReachesVanishSilently) {
    start("story", "weenie");
    Player& p = officer(1, Vector2(300, 640));
    world().pickups()["1"] = Dictionary{{"uid", int64_t(1)},        {"type", "donut"}, {"room", "hall"},
                                        {"pos", Vector2(300, 300)}, {"life", 18.0},    {"phase", 0.0}};
    world().reports()["1"] = Dictionary{{"uid", int64_t(1)},   {"room", "hall"}, {"pos", Vector2(400, 300)},
                                        {"value", int64_t(3)}, {"life", 15.0},   {"phase", 0.0}};
    // Zero stands for "still there". The loop counts from 1, so a recorded time is never zero.
    double report_gone = 0.0, pickup_gone = 0.0;
    for (int i = 1; i <= 19 * 60; ++i) {
        p.steroid_seconds = 10.0;  // the yard's enemies hold no hit against the test
        EXPECT_TRUE(world().step(DT).empty());
        if (report_gone == 0.0 && world().reports().empty()) report_gone = i * DT;
        if (pickup_gone == 0.0 && world().pickups().empty()) pickup_gone = i * DT;
    }
    // Subtracting the step length many times builds up rounding error, so the drop may vanish one
    // step to either side of its lifetime.
    EXPECT_NEAR(report_gone, 15.0, 1.5 * DT);
    EXPECT_NEAR(pickup_gone, 18.0, 1.5 * DT);
}

TEST_F(AuthorityStepTest, OfficersCollectDropsByProximity) {
    start("postal", "weenie");
    // The rule is called directly further down, so neither spawns nor fights can change the
    // officers between setup and check.
    Player& near = officer(1, Vector2(300, 640));
    Player& later = officer(2, Vector2(320, 640));
    near.hp = 100.0;
    later.hp = 50.0;
    later.bloodlust = 99.5;
    // Both 10 units away: the later-joined officer takes it.
    world().pickups()["1"] = Dictionary{{"uid", int64_t(1)},        {"type", "donut"}, {"room", "yard"},
                                        {"pos", Vector2(310, 640)}, {"life", 0.001},   {"phase", 0.0}};
    world().reports()["1"] = Dictionary{{"uid", int64_t(1)},   {"room", "yard"}, {"pos", Vector2(330, 640)},
                                        {"value", int64_t(4)}, {"life", 15.0},   {"phase", 0.0}};
    // This report lies exactly on the first officer's coordinates but in another room, so only the
    // comparison of rooms keeps it from being taken.
    world().reports()["2"] = Dictionary{{"uid", int64_t(2)},   {"room", "hall"}, {"pos", Vector2(300, 640)},
                                        {"value", int64_t(4)}, {"life", 15.0},   {"phase", 0.0}};
    Array events;
    world()._update_pickups_and_reports(DT, events);
    ASSERT_EQ(kinds(events), (std::vector<std::string>{"authoritative_pickup", "authoritative_report"}));
    expect_declared(events);
    for (const plume::Variant& e : events) EXPECT_EQ(e.dict().get_int("target"), 2);
    EXPECT_EQ(later.hp, 65.0);
    EXPECT_EQ(payload(events[0]).get_float("hp"), 65.0);
    EXPECT_EQ(later.pickups, 1);
    EXPECT_EQ(later.objectives, 1);
    EXPECT_EQ(later.reward_points, 5);
    // Bloodlust started at 99.5, so the report's gain is cut off at 100, and the event carries the
    // capped value.
    EXPECT_EQ(later.bloodlust, 100.0);
    EXPECT_EQ(payload(events[1]).get_float("bloodlust"), 100.0);
    EXPECT_TRUE(world().pickups().empty());
    EXPECT_EQ(world().reports().size(), 1u);  // the hall's
    EXPECT_EQ(near.pickups, 0);
}

// A donut heals 15 and a slushie 12. A pink doughnut at 100 hp stops at the maximum of 110, a
// steroid sets 8 s without healing, and coffee changes neither value.
TEST_F(AuthorityStepTest, PickupEffectsOnTheServer) {
    start("story", "weenie");
    Player& p = officer(1, Vector2(300, 640));
    struct Effect {
        const char* type;
        double hp_before, hp_after, steroid_after;
    };
    for (const Effect e : {Effect{"donut", 50, 65, 0}, Effect{"pink_doughnut", 100, 110, 0},
                           Effect{"slushie", 10, 22, 0}, Effect{"steroid", 50, 50, 8}, Effect{"coffee", 50, 50, 0}}) {
        p.hp = e.hp_before;
        p.steroid_seconds = 0.0;
        world()._apply_pickup_to_player(p, e.type);
        EXPECT_EQ(p.hp, e.hp_after) << e.type;
        EXPECT_EQ(p.steroid_seconds, e.steroid_after) << e.type;
    }
}

// ---- spawning ----

TEST_F(AuthorityStepTest, OutsideWavesNightmareRaidSpawnsOneEvery034SecondsUpTo22) {
    start("story", "nightmare_raid");
    Player& p = officer(1, Vector2(300, 640));
    std::vector<int> spawn_steps;
    size_t count = 0;
    for (int i = 1; i <= 12 * 60; ++i) {
        // Renewing the steroid in each step keeps the officer alive among 22 enemies, so spawning
        // never stops for want of an officer.
        p.steroid_seconds = 10.0;
        world().step(DT);
        if (world().enemies().size() > count) {
            // Growth by exactly one rules out two spawns in a single step, which the list of spawn
            // steps could not show.
            EXPECT_EQ(world().enemies().size(), count + 1);
            spawn_steps.push_back(i);
            count = world().enemies().size();
        }
    }
    EXPECT_EQ(count, 22u);
    ASSERT_EQ(spawn_steps.size(), 22u);
    EXPECT_NEAR(spawn_steps[0], 21, 1);  // the first timer is 0.35 s
    // 0.34 s is 20.4 steps, so a spawn falls on every 21st step. The last comes near step 462 of
    // 720, which leaves over 4 s in which a 23rd would show.
    for (size_t i = 1; i < spawn_steps.size(); ++i)
        EXPECT_EQ(spawn_steps[i] - spawn_steps[i - 1], 21) << "the first step at or past 0.34 s";
    for (const auto& [key, value] : world().enemies()) {
        const Dictionary e = value.dict();
        EXPECT_EQ(e.get_string("room"), "yard");
        EXPECT_TRUE(e.has("contributions"));
    }
}

TEST_F(AuthorityStepTest, OnePassSpawnsAtMostOnePerOfficerWithinTheRoomLimit) {
    start("story", "weenie");  // room limit 4
    for (int64_t id = 1; id <= 3; ++id) officer(id, Vector2(200 + 100 * float(id), 640));
    world()._spawn_for_each_active_area();
    // Three officers share the yard, yet one pass adds two enemies, so the number of officers is a
    // ceiling and not the count itself.
    EXPECT_EQ(world().enemies().size(), 2u);

    // In a wave the pass stops once the goal is covered by enemies alive.
    start("standard", "weenie");
    for (int64_t id = 1; id <= 3; ++id) officer(id, Vector2(200 + 100 * float(id), 640));
    // The goal is set by hand to 1, below what the room and the officers would allow, so it alone
    // stops the pass after one spawn.
    world().encounter().wave_goal = 1;
    world()._spawn_for_each_active_area();
    EXPECT_EQ(world().enemies().size(), 1u);
}

struct StatCase {
    const char* difficulty;
    const char* kind;
    double hp, speed, damage, radius;
};

TEST_F(AuthorityStepTest, SpawnedEnemiesTakeTheirKindsStatsTimesTheDifficulty) {
    for (const StatCase c :
         {StatCase{"standard", "rat", 20, 125, 4, 13}, StatCase{"weenie", "trespasser", 33.75, 71.76, 5.04, 18},
          StatCase{"nightmare_raid", "alien", 613.6, 114.4, 53.2, 18}}) {
        start("story", c.difficulty);
        officer(1, Vector2(300, 640));
        Dictionary e;
        // The kind is drawn at random, so enemies are spawned until the wanted one appears. The
        // seed is fixed, so the number of tries does not vary between runs.
        for (int tries = 0; tries < 200 && e.get_string("type") != c.kind; ++tries) {
            // Emptying the list keeps the tries from piling up. The record kept in e is not tied
            // to the list's entry.
            world().enemy_list().clear();
            // The clock of the shift is moved on before the draw so that an alien can come up;
            // steps would take over two minutes of game time to get there.
            if (c.kind == std::string("alien")) shift().elapsed_ = 130.0;
            e = world()._spawn_enemy_near("yard", Vector2(300, 640)).record();
        }
        ASSERT_EQ(e.get_string("type"), c.kind) << c.difficulty;
        EXPECT_NEAR(e.get_float("hp"), c.hp, 1e-9) << c.kind;
        EXPECT_NEAR(e.get_float("max_hp"), c.hp, 1e-9) << c.kind;
        EXPECT_NEAR(e.get_float("speed"), c.speed, 1e-9) << c.kind;
        EXPECT_NEAR(e.get_float("damage"), c.damage, 1e-9) << c.kind;
        EXPECT_EQ(e.get_float("radius"), c.radius) << c.kind;
        // The starting cooldown is the same for all three kinds and difficulties.
        EXPECT_EQ(e.get_float("touch_cd"), 0.35);
    }
}

// ---- waves, bosses and the end ----

class AuthorityWaves : public AuthorityStepTest {
protected:
    // Clears the wave at hand: its kills reach the goal and no ordinary enemy is left.
    Array clear_wave() {
        Array events;
        // The first update lets a wave that has not begun yet fix its goal; copying the goal
        // before that would use a stale number. The zero duration keeps timers still.
        world()._update_encounter(0.0, events);
        world().encounter().wave_kills = world().encounter().wave_goal;
        // Reaching the goal is not enough while ordinary enemies live, so they are removed without
        // the kill rule, which would add kills, drops and events. Bosses are left in place.
        std::erase_if(world().enemy_list(), [](const Enemy& e) { return !e.boss; });
        world()._update_encounter(0.0, events);
        return events;
    }
    // Kills the running boss through the kill rule; its events.
    Array kill_boss() { return world()._kill_enemy(world().encounter().active_boss_uid, 1); }
    void finish_intermission() {
        Array events;
        // The whole pause is passed as one duration, so a single update ends it. The shift's own
        // clock does not move, because only step() advances that.
        world()._update_encounter(WAVE_INTERMISSION_SECONDS, events);
        // An ASSERT in a helper leaves the helper only; the calling test goes on, and its own
        // checks have to notice the wrong phase.
        ASSERT_EQ(world().encounter().phase, "wave");
    }
};

struct GoalCase {
    const char* difficulty;
    int officers;
    int64_t wave;
    int64_t goal;
};

// On "standard" the goal is 11 for one officer and 20 for four. On "weenie" no officer at all
// gives the same 8 as one, so the count never falls below one.
TEST_F(AuthorityWaves, WaveGoalsFollowTheOfficersWhoCanActAndTheDifficulty) {
    for (const GoalCase c :
         {GoalCase{"standard", 1, 1, 11}, GoalCase{"standard", 4, 1, 20}, GoalCase{"weenie", 1, 1, 8},
          GoalCase{"weenie", 0, 0, 8}, GoalCase{"nightmare_raid", 2, 3, 46}}) {
        start("standard", c.difficulty);
        for (int i = 1; i <= c.officers; ++i) officer(i, Vector2(200 + 50 * float(i), 640));
        EXPECT_EQ(world()._wave_goal_for(c.wave), c.goal) << c.difficulty << " " << c.officers;
    }
    for (const char* difficulty : {"weenie", "standard", "raid"})
        for (int64_t wave = -3; wave <= 3; ++wave) {
            // Wave numbers of zero and below, with no officers, are the smallest input the formula
            // can get, and the goal must still be at least 5.
            start("standard", difficulty);
            EXPECT_GE(world()._wave_goal_for(wave), 5);
        }

    // Fixed when the wave begins: officers going down later leave it as it is.
    start("standard", "standard");
    for (int i = 1; i <= 4; ++i) officer(i, Vector2(200 + 50 * float(i), 640));
    // One step begins the first wave and fixes its goal from the four officers present.
    steps(1);
    EXPECT_EQ(world().encounter().wave_goal, 20);
    Array events;
    world()._eliminate_player(3, "X", events);
    world()._eliminate_player(4, "X", events);
    steps(1);
    // One officer alone would have 11 here, so a goal worked out again for the two left would show
    // up as a change.
    EXPECT_EQ(world().encounter().wave_goal, 20);
}

TEST_F(AuthorityWaves, BossesComeEveryFewWavesByDifficulty) {
    struct Cadence {
        const char* difficulty;
        std::vector<int64_t> boss_waves;
    };
    // A boss comes every third wave on "standard" and after each wave on "raid". Nine waves show
    // the rhythm three times.
    for (const Cadence& c : {Cadence{"standard", {3, 6, 9}}, Cadence{"raid", {1, 2, 3, 4, 5, 6, 7, 8, 9}}}) {
        start("endless", c.difficulty);
        officer(1, Vector2(300, 640));
        std::vector<int64_t> seen;
        for (int64_t wave = 1; wave <= 9; ++wave) {
            ASSERT_EQ(world().encounter().wave_index, wave);
            const Array events = clear_wave();
            // Clearing a wave yields a single encounter event, whose phase says whether a boss or
            // a pause follows.
            ASSERT_EQ(events.size(), 1u);
            const Dictionary e = payload(events[0]);
            if (e.get_string("phase") == "boss") {
                seen.push_back(wave);
                EXPECT_EQ(e.get_int("boss_uid"), world().encounter().active_boss_uid);
                const Array after = kill_boss();
                EXPECT_EQ(kinds(after).back(), "authoritative_encounter");
            } else {
                EXPECT_EQ(e.get_string("phase"), "intermission");
                EXPECT_EQ(e.get_int("next_wave"), wave + 1);
                EXPECT_EQ(e.get_float("seconds"), 4.0);
            }
            // Both branches have to end in a pause: an ordinary wave at once, a boss wave only
            // after the boss is dead.
            ASSERT_EQ(world().encounter().phase, "intermission");
            finish_intermission();
        }
        EXPECT_EQ(seen, c.boss_waves) << c.difficulty;
        EXPECT_EQ(world().encounter().bosses_defeated, int64_t(c.boss_waves.size()));
    }
}

TEST_F(AuthorityWaves, BossKindsNamesAndHealthByMapAndCycle) {
    struct Boss {
        std::string kind, name;
        double hp;
    };
    auto boss_at = [&](int64_t cycle, bool armed) {
        // _start_boss counts the cycle up before it picks the boss, so the value is set one lower
        // than the cycle wanted.
        world().encounter().boss_cycle = cycle - 1;
        world().encounter().completion_armed = armed;
        Array events;
        world()._start_boss(events);
        const Dictionary e = payload(events[0]);
        // Earlier bosses are never killed here and stay in the table, so the new one is found by
        // the uid in its own event.
        const Dictionary record = world().enemies().get(std::to_string(e.get_int("boss_uid"))).dict();
        EXPECT_TRUE(record.get_bool("boss"));
        // A boss starts with a longer cooldown than the 0.35 s of an ordinary spawn.
        EXPECT_EQ(record.get_float("touch_cd"), 0.55);
        EXPECT_EQ(e.get_int("boss_cycle"), cycle);
        return Boss{e.get_string("boss_kind"), e.get_string("boss_name"), record.get_float("hp")};
    };

    start("standard", "standard", "corvane_plaza");
    officer(1, Vector2(300, 640));
    Boss first = boss_at(1, false);
    EXPECT_EQ(first.kind, "property_manager_q");
    EXPECT_EQ(first.name, "PROPERTY MANAGER Q");
    EXPECT_NEAR(first.hp, 950.0, 1e-9);
    Boss second = boss_at(2, false);
    EXPECT_EQ(second.kind, "ufo_boss");
    // The name is looked up and not built from the kind, which would have given a different text
    // here.
    EXPECT_EQ(second.name, "UNAUTHORIZED UFO");
    EXPECT_NEAR(second.hp, 2128.0, 1e-9);
    EXPECT_EQ(world()._public_encounter().get_string("boss_name"), "UNAUTHORIZED UFO");

    start("standard", "standard");
    officer(1, Vector2(300, 640));
    // The yard map answers the same cycle with another boss than the plaza, although both have the
    // same rooms.
    EXPECT_EQ(boss_at(2, false).kind, "supervisor");

    start("standard", "standard", "egyptian_tomb");
    officer(1, Vector2(300, 640));
    MarrowbyExpeditionContent expedition;
    // In the tomb odd cycles bring the pharaoh and even ones Anubis. An armed completion overrides
    // that, so cycle 3 brings Anubis as the final boss.
    for (const auto& [cycle, armed, kind] :
         {std::tuple{1, false, "pharaoh_boss"}, std::tuple{2, false, "anubis_boss"},
          std::tuple{3, false, "pharaoh_boss"}, std::tuple{3, true, "anubis_boss"}}) {
        const Boss b = boss_at(cycle, armed);
        EXPECT_EQ(b.kind, kind) << cycle;
        EXPECT_EQ(b.name, expedition.enemy_definition(kind).get_string("name"));
    }
}

// Whether a boss is the final one is decided when it starts, not when it dies. A boss that
// outlives the end of the shift therefore does not finish it; the next wave's boss does.
TEST_F(AuthorityWaves, TheStandardShiftEndsWhenTheArmedFinalBossFalls) {
    start("standard", "standard");
    officer(1, Vector2(300, 640));
    clear_wave();
    finish_intermission();
    clear_wave();
    finish_intermission();
    // Wave 3's boss starts before the shift's time is up and dies after it.
    shift().elapsed_ = 170.0;
    ASSERT_EQ(payload(clear_wave()[0]).get_string("phase"), "boss");
    // The boss started at 170 s, so it stays an ordinary one even though the clock passes the end
    // of the shift before it dies.
    EXPECT_FALSE(world().encounter().completion_armed);
    shift().elapsed_ = 185.0;
    EXPECT_EQ(kinds(kill_boss()).back(), "authoritative_encounter");
    EXPECT_FALSE(world().is_finished());
    finish_intermission();
    EXPECT_EQ(world().encounter().wave_index, 4);
    // Wave 4 is no boss wave by the cadence, but the shift is over: its boss is the final one.
    ASSERT_EQ(payload(clear_wave()[0]).get_string("phase"), "boss");
    // The flag is set as this boss starts, and the kill below reads it to finish the match instead
    // of opening a pause.
    EXPECT_TRUE(world().encounter().completion_armed);
    const Array end = kill_boss();
    ASSERT_EQ(kinds(end).back(), "authoritative_match_complete");
    expect_declared(end);
    const Dictionary complete = payload(end.back());
    EXPECT_TRUE(complete.get_bool("success"));
    EXPECT_EQ(complete.get_string("reason"), "SHIFT COMPLETE // FINAL BOSS CLEARED");
    EXPECT_EQ(complete.get_int("bosses_defeated"), 2);
    // The updates in clear_wave and finish_intermission leave the shift's clock alone, so the
    // duration is exactly the 185 s set above.
    EXPECT_EQ(complete.get_float("duration_seconds"), 185.0);
    const Dictionary encounter = complete.get("encounter").dict();
    EXPECT_EQ(encounter.get_string("phase"), "complete");
    EXPECT_TRUE(encounter.get_bool("finished"));
    EXPECT_EQ(encounter.get_int("boss_every"), 3);
    EXPECT_TRUE(world().is_finished() && world().was_successful());
    // Only the first end counts.
    Array later;
    // A second finish with the opposite result must change nothing, or a late defeat in the same
    // match could overwrite the victory.
    world()._finish_match(false, "ALL GUARDS DOWN", later);
    EXPECT_TRUE(later.empty());
    EXPECT_TRUE(world().was_successful());
}

TEST_F(AuthorityWaves, EndlessUnsecuredAndPostalNeverEndSuccessfully) {
    for (const char* mode : {"endless", "unsecured", "postal"}) {
        start(mode, "raid");
        officer(1, Vector2(300, 640));
        // 400 s is past the end of a standard shift, where the boss of a cleared wave would be
        // armed. "raid" gives each wave a boss, so three passes test that three times.
        shift().elapsed_ = 400.0;
        for (int wave = 0; wave < 3; ++wave) {
            ASSERT_EQ(payload(clear_wave()[0]).get_string("phase"), "boss") << mode;
            EXPECT_FALSE(world().encounter().completion_armed);
            kill_boss();
            EXPECT_FALSE(world().is_finished()) << mode;
            finish_intermission();
        }
    }
    // Without waves there is no encounter at all.
    start("story", "raid");
    // A mode without waves still reports an encounter record, with the phase "authored" and a boss
    // rhythm of 0.
    EXPECT_EQ(world()._public_encounter().get_string("phase"), "authored");
    EXPECT_EQ(world()._public_encounter().get_int("boss_every"), 0);
}

// ---- whole shifts, seeded ----

class AuthorityShift : public AuthorityStepTest {
protected:
    // Each officer claims a hit on the nearest enemy it sees, or walks toward the nearest one.
    Array play_scripted_step() {
        Array events;
        for (const Player& p : world().players()) {
            // Officers who cannot act are skipped, so the script goes on with those still
            // standing.
            if (!p.can_act()) continue;
            std::string seen, nearest;
            // Two minima are kept: the nearest enemy the officer could hit, and the nearest one
            // regardless of sight, which gives a direction to walk in when there is no target.
            double seen_distance = 1e18, nearest_distance = 1e18;
            Vector2 nearest_pos;
            for (const auto& [key, value] : world().enemies()) {
                const Dictionary e = value.dict();
                if (e.get_string("room") != p.room) continue;
                const Vector2 pos = e.get_point("pos");
                const double d = p.pos.distance_to(pos);
                if (d < nearest_distance) {
                    nearest_distance = d;
                    nearest = key.str();
                    nearest_pos = pos;
                }
                // The distance tests come first, so the line of sight is worked out only for an
                // enemy that would become the new best target within 600 units.
                if (d < seen_distance && d <= 600.0 && world()._segment_clear(p.room, p.pos, pos, 2.0)) {
                    seen_distance = d;
                    seen = key.str();
                }
            }
            // Acting waits until the search is over, because a kill removes an enemy from the
            // table the loop reads.
            if (!seen.empty()) {
                for (const plume::Variant& e :
                     act(p.account_id, Dictionary{{"kind", "enemy_damage"}, {"uid", int64_t(std::stoll(seen))}}))
                    events.push_back(e);
            } else if (!nearest.empty()) {
                // Walks 3 units per step in a straight line. The sequence continues from the last
                // one taken, so the world sees the input as new.
                const Vector2 to = p.pos + (nearest_pos - p.pos).normalized() * 3.0f;
                move(p.account_id, p.last_sequence + 1,
                     Dictionary{{"room", p.room}, {"x", double(to.x)}, {"y", double(to.y)}});
            }
        }
        return events;
    }

    // Every event of a seeded standard shift on "weenie" with two scripted officers.
    std::vector<std::string> play_standard_shift() {
        start("standard", "weenie");
        join(1, Vector2(300, 640), "pistol");
        join(2, Vector2(340, 600), "pistol");
        std::vector<std::string> log;
        // The bound of 400 s only stops a shift that never finishes.
        for (int i = 0; i < 400 * 60 && !world().is_finished(); ++i) {
            // The clock has to be moved by hand beside the steps. 16 ms is slightly less than the
            // 16.67 ms of a step, so it runs a little behind the shift's own time.
            advance_ms(16);
            // Claims are made before the step and logged in that order, so the log gives the exact
            // sequence of events.
            for (const plume::Variant& e : play_scripted_step()) log.push_back(plume::json_write(e));
            for (const plume::Variant& e : world().step(DT)) log.push_back(plume::json_write(e));
        }
        return log;
    }
};

TEST_F(AuthorityShift, StandardShiftEndsWhenTheFinalBossFalls) {
    const std::vector<std::string> first = play_standard_shift();
    ASSERT_TRUE(world().is_finished()) << world().completion_reason();
    EXPECT_TRUE(world().was_successful()) << world().completion_reason();
    EXPECT_EQ(world().completion_reason(), "SHIFT COMPLETE // FINAL BOSS CLEARED");
    EXPECT_GE(world().elapsed(), STANDARD_SHIFT_SECONDS);
    EXPECT_TRUE(world().encounter().completion_armed);
    EXPECT_GE(world().encounter().bosses_defeated, 1);
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first.back().find("authoritative_match_complete"), std::string::npos);
    // The second run starts with a fresh world and the same seed, but with a clock already moved
    // on by the first. Equal logs show that the events depend on the seed and the inputs, not on
    // the clock's absolute time.
    EXPECT_EQ(play_standard_shift(), first);
}

// Nobody moves or shoots, so the enemies alone must bring the officers down within two minutes of
// game time.
TEST_F(AuthorityShift, IdleOfficersOnNightmareRaidAreEliminated) {
    start("standard", "nightmare_raid");
    join(1, Vector2(300, 640), "pistol");
    join(2, Vector2(340, 600), "pistol");
    Array last;
    // Only the events of the latest step are kept, so the last of them can be checked as the end
    // of the match.
    for (int i = 0; i < 120 * 60 && !world().is_finished(); ++i) last = world().step(DT);
    ASSERT_TRUE(world().is_finished());
    EXPECT_FALSE(world().was_successful());
    EXPECT_EQ(world().completion_reason(), "ALL GUARDS ELIMINATED");
    EXPECT_EQ(kinds(last).back(), "authoritative_match_complete");
    for (const Player& p : world().players()) EXPECT_EQ(p.life_state, PLAYER_LIFE_ELIMINATED);
}

}  // namespace
}  // namespace marrowby::authority::testing
