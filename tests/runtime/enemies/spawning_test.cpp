#include <map>
#include <set>

#include "runtime/enemies/enemy_probe.hpp"

using enemies_test::EnemyProbe;
using enemies_test::pt;
using enemies_test::QuietLog;

namespace {

std::map<std::string, int> spawn_counts(EnemyProbe& rt, int n) {
    std::map<std::string, int> counts;
    for (int i = 0; i < n; ++i) {
        rt.enemies.clear();
        rt.spawn_enemy();
        counts[rt.enemy(0).get("type").as_string()] += 1;
    }
    return counts;
}

plume::Dictionary room_map(const plume::Dictionary& room) {
    return plume::Dictionary{{"start_room", "lobby"}, {"rooms", plume::Dictionary{{"lobby", room}}}};
}

}  // namespace

TEST(EnemyPools, PickersAndFallbacks) {
    QuietLog quiet;
    EnemyProbe rt;
    EXPECT_EQ(rt.pick_enemy_from_pool(plume::Array(), "zombie"), "zombie");
    EXPECT_EQ(rt.pick_enemy_from_pool(plume::Array{"rat"}), "rat");
    std::set<std::string> animatronics;
    for (int i = 0; i < 200; ++i) animatronics.insert(rt.random_animatronic_type());
    EXPECT_EQ(animatronics, (std::set<std::string>{"animatronic_bear", "animatronic_bunny", "animatronic_chicken",
                                                   "animatronic_fox"}));

    // Content maps by difficulty, and the pack's own pool (empty off its maps) otherwise.
    rt.selected_difficulty = "raid";
    EXPECT_EQ(rt.difficulty_content_enemy_pool("overtime_annex"),
              (plume::Array{"jester", "jester", "jester", "mime", "mime", "mime", "clown", "clown"}));
    rt.selected_difficulty = "weenie";
    EXPECT_EQ(rt.difficulty_content_enemy_pool("containment_annex"),
              (plume::Array{"rift_leech", "rift_leech", "ghost", "ghost", "ghost"}));
    EXPECT_TRUE(rt.difficulty_content_enemy_pool("corvane_plaza").empty());

    // "raid" has no bunny mascot; any unknown difficulty gets one of each and no outsiders.
    rt.selected_difficulty = "raid";
    std::set<std::string> raid;
    for (int i = 0; i < 400; ++i) raid.insert(rt.random_vavezira_enemy_type());
    EXPECT_FALSE(raid.count("animatronic_bunny"));
    EXPECT_TRUE(raid.count("animatronic_fox"));
    rt.selected_difficulty = "no_such_row";
    std::set<std::string> other;
    for (int i = 0; i < 400; ++i) other.insert(rt.random_vavezira_enemy_type());
    EXPECT_EQ(other.size(), 4u);
}

TEST(EnemyPools, UnsecuredNightDrawsNoOffThemeRollBefore180Seconds) {
    QuietLog quiet;
    EnemyProbe rt;
    rt.selected_game_mode = "unsecured";
    rt.selected_difficulty = "weenie";
    rt.elapsed = 179.0;
    // Only the pool pick draws: the stream moves exactly like a single pick.
    plume::RandomNumberGenerator twin;
    twin.set_state(rt.rng.get_state());
    const std::string kind = rt.random_unsecured_enemy_type();
    twin.randi_range(0, 8);
    EXPECT_EQ(rt.rng.get_state(), twin.get_state());
    EXPECT_TRUE(kind == "zombie" || kind == "child_zombie" || kind == "zombie_dog_bulldog") << kind;

    rt.selected_difficulty = "nightmare_raid";
    std::set<std::string> kinds;
    for (int i = 0; i < 300; ++i) kinds.insert(rt.random_unsecured_enemy_type());
    EXPECT_FALSE(kinds.count("zombie"));  // nightmare has no plain zombies
    EXPECT_TRUE(kinds.count("hazmat_zombie"));
}

TEST(SpawnEnemy, MiddleBandSharesOnANonHoodMap) {
    QuietLog quiet;
    EnemyProbe rt;
    rt.put_map("test_map", room_map(plume::Dictionary{}));
    rt.elapsed = 80.0;  // pool time 80, by day: no special kind can fire
    const int n = 6000;
    const auto counts = spawn_counts(rt, n);
    EXPECT_EQ(counts.size(), 4u);
    EXPECT_NEAR(counts.at("trespasser") / double(n), 0.28, 0.025);
    EXPECT_NEAR(counts.at("shoplifter") / double(n), 0.22, 0.025);
    EXPECT_NEAR(counts.at("rat") / double(n), 0.37, 0.025);
    EXPECT_NEAR(counts.at("cart") / double(n), 0.13, 0.02);
    // Each spawn is placed, in the current room, and discovered.
    EXPECT_EQ(rt.enemy(0).get("room").as_string(), "lobby");
    EXPECT_EQ(rt.discovered.size(), static_cast<size_t>(n));
}

TEST(SpawnEnemy, PoolTimeGatesByDifficultyThreatAndMode) {
    QuietLog quiet;
    {
        // "weenie" holds the pool time at 0 long enough: trespassers and rats only, even at night.
        EnemyProbe rt;
        rt.selected_difficulty = "weenie";
        rt.night = true;
        rt.elapsed = 150.0;
        const auto counts = spawn_counts(rt, 800);
        for (const auto& [kind, n] : counts) EXPECT_TRUE(kind == "trespasser" || kind == "rat") << kind;
    }
    {
        // Threat 4 adds 36 s: elapsed 20 is already in the 55..120 band.
        EnemyProbe rt;
        rt.put_map("test_map", plume::Dictionary{{"threat", 4}, {"rooms", plume::Dictionary{}}});
        rt.elapsed = 20.0;
        EXPECT_TRUE(spawn_counts(rt, 800).count("shoplifter"));
        rt.put_map("calm_map", plume::Dictionary{{"threat", 2}});
        rt.selected_map = "calm_map";
        EXPECT_FALSE(spawn_counts(rt, 800).count("shoplifter"));
    }
    {
        // By day, outside the special maps, no vampire, animatronic, ghost or demon.
        EnemyProbe rt;
        rt.selected_difficulty = "nightmare_raid";
        rt.elapsed = 400.0;
        const auto counts = spawn_counts(rt, 1500);
        for (const char* night_only :
             {"vampire", "ghost", "demon", "animatronic_bear", "animatronic_bunny", "animatronic_fox"})
            EXPECT_FALSE(counts.count(night_only)) << night_only;
        EXPECT_TRUE(counts.count("skeleton"));
        EXPECT_TRUE(counts.count("xeno_stalker"));
    }
    {
        // The backrooms' deep kinds come from the room count, not the run time.
        EnemyProbe rt;
        rt.selected_game_mode = "backrooms";
        rt.elapsed = 0.0;
        rt.backrooms_room_count = 17;
        auto counts = spawn_counts(rt, 800);
        EXPECT_FALSE(counts.count("hazmat_zombie"));
        rt.backrooms_room_count = 18;
        counts = spawn_counts(rt, 800);
        EXPECT_TRUE(counts.count("hazmat_zombie"));
        EXPECT_FALSE(counts.count("xeno_stalker"));
        rt.backrooms_room_count = 45;
        EXPECT_TRUE(spawn_counts(rt, 800).count("xeno_stalker"));
    }
}

TEST(EdgePosition, AuthoredPointsSkipCrowdedOnesAndPreferFarOnes) {
    QuietLog quiet;
    EnemyProbe rt;
    rt.put_map("test_map",
               room_map(plume::Dictionary{{"enemy_spawns", plume::Array{pt(100, 200), pt(1100, 600), pt(700, 300)}}}));
    rt.player_pos = plume::Vector2(700, 320);  // near the third point
    // An enemy of this room 71 units from the first point, another room's enemy on the second.
    rt.enemies.push_back(plume::Dictionary{{"room", "lobby"}, {"pos", plume::Vector2(171, 200)}, {"radius", 10.0}});
    rt.enemies.push_back(plume::Dictionary{{"room", "elsewhere"}, {"pos", plume::Vector2(1100, 600)}});
    for (int i = 0; i < 20; ++i) EXPECT_EQ(rt.random_edge_position(), plume::Vector2(1100, 600));

    // Every authored point near the officer: one of them is still used.
    rt.enemies.clear();
    rt.put_map("test_map", room_map(plume::Dictionary{{"enemy_spawns", plume::Array{pt(650, 350), pt(700, 300)}}}));
    std::set<std::pair<float, float>> used;
    for (int i = 0; i < 40; ++i) {
        const plume::Vector2 p = rt.random_edge_position();
        used.insert({p.x, p.y});
    }
    EXPECT_EQ(used, (std::set<std::pair<float, float>>{{650, 350}, {700, 300}}));
}

TEST(EdgePosition, DoorsThenTheFieldEdgeThenTheSpawn) {
    QuietLog quiet;
    EnemyProbe rt;
    // A door on the left wall: the entry lies 54 inward toward the field's centre.
    rt.put_map("test_map",
               room_map(plume::Dictionary{
                   {"doors", plume::Array{plume::Dictionary{{"rect", plume::Array{38, 372.5, 20, 40}}},
                                          plume::Dictionary{{"rect", plume::Array{0, 0, 0, 5}}}, "not a door"}}}));
    rt.player_pos = plume::Vector2(1000, 400);
    const plume::Vector2 door = rt.random_edge_position();
    EXPECT_NEAR(door.x, 48 + 54, 1e-3);
    EXPECT_NEAR(door.y, 392.5, 1e-3);

    // The officer next to the door: the field edge instead, exactly on a margin line of 34.
    rt.player_pos = plume::Vector2(120, 392);
    for (int i = 0; i < 30; ++i) {
        const plume::Vector2 p = rt.random_edge_position();
        const bool on_line = std::abs(p.y - 139.0f) < 1e-3 || std::abs(p.x - 1208.0f) < 1e-3 ||
                             std::abs(p.y - 646.0f) < 1e-3 || std::abs(p.x - 72.0f) < 1e-3;
        EXPECT_TRUE(on_line) << p.x << "," << p.y;
    }

    // Everything blocked but the room's spawn point.
    rt.put_map("test_map", room_map(plume::Dictionary{{"spawn", pt(300, 300)}}));
    rt.blocked = {plume::Rect2(0, 0, 1280, 290)};
    rt.blocked.push_back(plume::Rect2(0, 310, 1280, 500));
    rt.blocked.push_back(plume::Rect2(0, 280, 290, 40));
    rt.blocked.push_back(plume::Rect2(310, 280, 1000, 40));
    EXPECT_EQ(rt.random_edge_position(), plume::Vector2(300, 300));
    rt.blocked = {plume::Rect2(0, 0, 1280, 720)};
    EXPECT_EQ(rt.random_edge_position(), plume::Vector2(640, 430));  // the safe search's answer (faked: its base)
}

TEST(UpdateSpawning, PlainIntervalsFollowTheWorkedValues) {
    QuietLog quiet;
    EnemyProbe rt;                        // standard: spawn 0.95, threat 2
    rt.selected_game_mode = "backrooms";  // no waves in the way
    for (const auto& [at, base] : {std::pair{0.0, 1.42 / 0.95}, std::pair{400.0, 0.38 / 0.95}}) {
        double lo = 1e9, hi = 0;
        for (int i = 0; i < 400; ++i) {
            rt.elapsed = at;
            rt.enemies.clear();
            rt.spawn_timer = 0.0;
            rt.update_spawning(0.016);
            lo = std::min(lo, rt.spawn_timer);
            hi = std::max(hi, rt.spawn_timer);
        }
        EXPECT_GE(lo, base * 0.78 - 1e-9) << at;
        EXPECT_LE(hi, base * 1.28 + 1e-9) << at;
        EXPECT_LT(lo, base * 0.85) << at;
        EXPECT_GT(hi, base * 1.2) << at;
    }
    // Batches: 1 at the start (with a 5% extra), never more than 5.
    rt.elapsed = 0.0;
    size_t most = 0;
    for (int i = 0; i < 300; ++i) {
        rt.enemies.clear();
        rt.spawn_timer = 0.0;
        rt.update_spawning(0.016);
        most = std::max(most, rt.enemies.size());
        ASSERT_GE(rt.enemies.size(), 1u);
    }
    EXPECT_LE(most, 2u);
}

TEST(UpdateSpawning, WaveGoalReachedHoldsTheTimerAtMostAtAFifth) {
    QuietLog quiet;
    EnemyProbe rt;
    rt.patrol_wave_goal = 10;
    rt.patrol_wave_kills = 10;
    rt.spawn_timer = 3.0;
    rt.update_spawning(0.5);
    EXPECT_TRUE(rt.enemies.empty());
    EXPECT_DOUBLE_EQ(rt.spawn_timer, 0.2);
    rt.patrol_wave_kills = 0;
    rt.patrol_wave_phase = "intermission";
    rt.update_spawning(0.5);
    EXPECT_TRUE(rt.enemies.empty());
    rt.patrol_wave_phase = "wave";
    rt.update_spawning(0.2);
    EXPECT_FALSE(rt.enemies.empty());
}

TEST(UpdateSpawning, UnsecuredCapIsCheckedEveryFifthOfASecond) {
    QuietLog quiet;
    EnemyProbe rt;
    rt.selected_game_mode = "unsecured";
    rt.patrol_wave_goal = 1000;
    rt.elapsed = 300.0;
    for (int i = 0; i < 84; ++i) rt.enemies.push_back(plume::Dictionary{{"room", "lobby"}});
    rt.spawn_timer = 0.0;
    rt.update_spawning(0.01);
    EXPECT_EQ(rt.enemies.size(), 84u);
    EXPECT_DOUBLE_EQ(rt.spawn_timer, 0.2);
    rt.update_spawning(0.1);
    EXPECT_EQ(rt.enemies.size(), 84u);
    rt.enemies.pop_back();  // one below the cap: the next check spawns a whole batch
    rt.update_spawning(0.1);
    EXPECT_GE(rt.enemies.size(), 83u + 4u);  // 1 + int(300 / 95) = 4, maybe 5

    // On "weenie" (offset -1) a batch is 1 until 190 s.
    rt.selected_difficulty = "weenie";
    rt.elapsed = 189.0;
    for (int i = 0; i < 50; ++i) {
        rt.enemies.clear();
        rt.spawn_timer = 0.0;
        rt.update_spawning(0.01);
        EXPECT_LE(rt.enemies.size(), 2u);  // 1, plus the extra draw
    }
}

TEST(UpdateSpawning, UnsecuredIntervalsAndBatchesFollowTheWorkedValues) {
    QuietLog quiet;
    EnemyProbe rt;  // standard: spawn 0.95, no batch offset
    rt.selected_game_mode = "unsecured";
    rt.patrol_wave_goal = 1000;
    struct Case {
        double at, base;
        size_t fewest, most;
    } cases[] = {{0.0, 1.45 / 0.95, 1, 1}, {702.0, 0.14 / 0.95, 8, 9}};
    for (const Case& c : cases) {
        double lo = 1e9, hi = 0;
        for (int i = 0; i < 300; ++i) {
            rt.elapsed = c.at;
            rt.enemies.clear();
            rt.spawn_timer = 0.0;
            rt.update_spawning(0.016);
            EXPECT_GE(rt.enemies.size(), c.fewest) << c.at;
            EXPECT_LE(rt.enemies.size(), c.most) << c.at;
            lo = std::min(lo, rt.spawn_timer);
            hi = std::max(hi, rt.spawn_timer);
        }
        EXPECT_GE(lo, c.base * 0.78 - 1e-9) << c.at;
        EXPECT_LE(hi, c.base * 1.14 + 1e-9) << c.at;
        EXPECT_LT(lo, c.base * 0.82) << c.at;
        EXPECT_GT(hi, c.base * 1.1) << c.at;
    }
}
