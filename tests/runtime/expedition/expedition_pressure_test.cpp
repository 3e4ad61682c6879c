// The pressure and the ends of an expedition on small maps of their own: the local officer's
// environment, the beacon clock and ambient threats, the bosses' forms and summons, the kill hook,
// and completion and failure with what the lobby host tells its peers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/expedition/expedition_probe.hpp"
#include "support/protocol_check.hpp"

namespace {

using expedition_test::open_room;
using expedition_test::pt;
using plume::Array;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

// Holds the arguments of one hurt request. The hook below fills it by position, so the field order
// must match the order of its braces.
struct Hurt {
    double amount;
    std::string source;
    bool dodge;
    bool chain;
};

// Hurts, dazes and statuses are noted, not dealt, so each rule shows what it asked for.
class PressureProbe : public marrowby::probe::RecordingRuntime {
public:
    // Each list grows in call order and is not emptied by use_map, so a test that starts a second
    // map on the same probe still sees the entries of the first.
    std::vector<Hurt> hurts;
    std::vector<std::string> dazes, statuses;
    std::vector<Dictionary> sent;

    // The request is noted first and then, during an expedition run, passed on to
    // expedition_on_player_hurt, so the run still reacts to damage although this hook takes no
    // health away. Returning true reports the hurt as accepted.
    MARROWBY_OP_hurt_player {
        hurts.push_back({amount, source, allow_dodge, contributes_to_hit_chain});
        if (is_expedition_run()) expedition_on_player_hurt(amount);
        return true;
    }
    // Stored as reason@duration with two decimals, so 0.45 seconds reads "@0.45". Expected strings
    // in the tests must use the same rounding.
    MARROWBY_OP_try_apply_player_daze {
        dazes.push_back(plume::format("%s@%.2f", {reason, base_duration}));
        return true;
    }
    MARROWBY_OP_apply_player_status {
        statuses.push_back(plume::format("%s@%.2f/%.2f", {effect_id, duration, potency}));
    }
    // The message is copied deeply because its payload carries the run state. A test can go on
    // changing that state and still check what was in it at the moment of sending.
    MARROWBY_OP_mp_send { sent.push_back(message.duplicate(true)); }
    // The network value encoding belongs to the online layer; records pass through it as copies.
    MARROWBY_OP_mp_encode_variant {
        return value.is_dictionary() ? Variant(value.as_dictionary().duplicate(true)) : value;
    }

    // Builds a whole map from the rooms given and starts a run on it. The map, mode, difficulty,
    // room and position are set before init_expedition_mode, which starts the run from them. A
    // test that needs another stage or timer must set it after this call.
    void use_map(const std::string& map_id, const Dictionary& rooms, const std::string& start,
                 const std::string& difficulty = "standard") {
        map_lib->inject_map_for_tests(map_id, Dictionary{{"name", "TEST"}, {"start_room", start}, {"rooms", rooms}});
        selected_game_mode = "expedition";
        selected_map = map_id;
        selected_difficulty = difficulty;
        current_room = start;
        player_pos = Vector2(640, 430);
        // Emptied before the run is started, so anything that init_expedition_mode places stays in
        // the list.
        enemies.clear();
        init_expedition_mode();
        screen = "game";
        // Dropped after the start so that texts and sounds from the start-up do not count in a
        // test's checks.
        floaters.clear();
        sounds.clear();
    }
    // Runs only the local player's side: hazards, oxygen, currents and prompts. The clock t moves
    // forward before each update, because the strength of a current depends on it. Enemies and the
    // beacon do not advance here.
    void frames(int n, double delta = 1.0 / 60.0) {
        for (int i = 0; i < n; ++i) {
            t += delta;
            expedition_update_local_environment(delta);
        }
    }
    // Runs only the shared side: beacon, waves and ambient threats. It stops as soon as the screen
    // leaves "game", so a run that ends early is not updated on its summary screen. Unlike frames,
    // it does not move t.
    void world_frames(int n, double delta = 1.0 / 60.0) {
        for (int i = 0; i < n && screen == "game"; ++i) expedition_update_world(delta);
    }
    // Adds an enemy straight to the list, past the spawn rules and caps. The extra fields are
    // written last, so they win over the template and over room, pos and expedition.
    Dictionary place(const std::string& kind, const std::string& room, Vector2 at, Dictionary extra = {}) {
        Dictionary e = enemy_template(kind);
        e.set("room", room);
        e.set("pos", at);
        e.set("expedition", true);
        for (size_t i = 0; i < extra.size(); ++i) e.set(extra.key_at(i), extra.value_at(i));
        enemies.append(e);
        return e;
    }
    int64_t stage() { return expedition_stage(); }
    // A missing stats table or a missing key reads as 0, so a counter can be checked before it was
    // first raised.
    int64_t stat(const char* key) { return save_data.get("stats", Dictionary()).as_dictionary().get(key, 0).as_int(); }
};

// The direction key is left out altogether when no direction is given, so hazards without a push
// look like map data that does not mention one.
Dictionary hazard(const char* type, double x, double y, double radius = 50, Array direction = {}) {
    Dictionary h{{"type", type}, {"pos", pt(x, y)}, {"radius", radius}};
    if (!direction.empty()) h.set("direction", direction);
    return h;
}

Dictionary room_with_hazards(Array hazards, bool interior = true) {
    Dictionary r = open_room("Hazards");
    r.set("expedition_hazards", hazards);
    r.set("interior", interior);
    return r;
}

// The player stands at (640, 430) and both pits have radius 50, with centres 0 and 20 units away,
// so both cover the player. Each slows by 0.63, giving 0.63 * 0.63 = 0.3969, yet the pair asks for
// a single hurt of 4.
TEST(ExpeditionEnvironment, OverlappingSlowsMultiplyButHurtOncePerCooldown) {
    plume::LogCapture quiet;
    PressureProbe rt;
    rt.use_map(
        "egyptian_tomb",
        Dictionary{{"pit", room_with_hazards(Array{hazard("quicksand", 640, 430), hazard("quicksand", 660, 430)})}},
        "pit");
    rt.frames(1);
    EXPECT_NEAR(rt.expedition_local_move_mult, 0.63 * 0.63, 1e-9);
    ASSERT_EQ(rt.hurts.size(), 1u);
    EXPECT_EQ(rt.hurts[0].amount, 4.0);
    EXPECT_EQ(rt.hurts[0].source, "QUICKSAND");
    EXPECT_TRUE(rt.hurts[0].dodge);
    EXPECT_FALSE(rt.hurts[0].chain);
    rt.frames(60);  // 1.0 s more: the 1.1 s cool-down has not run out
    EXPECT_EQ(rt.hurts.size(), 1u);
    // This makes 67 frames since the first hurt, about 1.117 s. Exactly 1.1 s would be 66 frames,
    // where rounding in the summed steps could tip the result either way.
    rt.frames(7);
    EXPECT_EQ(rt.hurts.size(), 2u);
}

// Runs each hazard type alone on a fresh probe, so no cool-down or note carries over from one case
// to the next. An empty daze or status in the table means that the hazard must ask for none.
TEST(ExpeditionEnvironment, EachDamagingHazardDazesOrBurnsFirstThenHurts) {
    struct Case {
        const char* type;
        double damage;
        const char* daze;
        const char* status;
    };
    const Case cases[] = {
        {"curse", 8, "EXPEDITION HAZARD@0.45", ""},
        {"radiation", 8, "EXPEDITION HAZARD@0.45", ""},
        {"fire_jet", 7, "", "burn@3.00/1.25"},
        {"thermal", 7, "", "burn@3.00/1.25"},
        {"acid", 7, "", "poison@3.00/1.25"},
        {"electric", 7, "ELECTRICAL ARC@0.65", ""},
        {"steam_leak", 7, "", ""},
    };
    plume::LogCapture quiet;
    for (const Case& c : cases) {
        PressureProbe rt;
        rt.use_map("lunar_outpost", Dictionary{{"lab", room_with_hazards(Array{hazard(c.type, 640, 430)})}}, "lab");
        rt.frames(1);
        ASSERT_EQ(rt.hurts.size(), 1u) << c.type;
        EXPECT_EQ(rt.hurts[0].amount, c.damage) << c.type;
        EXPECT_EQ(rt.dazes, *c.daze ? std::vector<std::string>{c.daze} : std::vector<std::string>{}) << c.type;
        EXPECT_EQ(rt.statuses, *c.status ? std::vector<std::string>{c.status} : std::vector<std::string>{}) << c.type;
        // Frame 56 after the hurt is at about 0.933 s, still inside the cool-down. Two more reach
        // 0.967 s, just past it, so exactly one further hurt is due.
        rt.frames(56);  // the 0.95 s cool-down is shared
        EXPECT_EQ(rt.hurts.size(), 1u) << c.type;
        rt.frames(2);
        EXPECT_EQ(rt.hurts.size(), 2u) << c.type;
    }
}

TEST(ExpeditionEnvironment, MapFeelAndCarrying) {
    struct Case {
        const char* map;
        bool carried;
        const char* carrier;
        double mult;
    };
    const Case cases[] = {
        {"egyptian_tomb", true, "local", 0.9}, {"egyptian_tomb", true, "acct:someone", 1.0},
        {"egyptian_tomb", false, "", 1.0},     {"sunken_ship", true, "local", 0.92},
        {"lunar_outpost", false, "", 1.08},    {"paranormal_archive", false, "", 1.0},
    };
    plume::LogCapture quiet;
    for (const Case& c : cases) {
        PressureProbe rt;
        rt.use_map(c.map, Dictionary{{"room", open_room("Room")}}, "room");
        rt.expedition_state.set("objective_carried", c.carried);
        rt.expedition_state.set("carrier_id", c.carrier);
        rt.frames(1);
        EXPECT_NEAR(rt.expedition_local_move_mult, c.mult, 1e-9) << c.map << " " << c.carrier;
    }
}

// One second of frames drains 0.2 on the outpost and 0.34 on the ship, from a full tank of 100.
// The other maps must stay at 100 and must not hurt even when the value is forced to 0.
TEST(ExpeditionEnvironment, OxygenRunsOutOnlyWhereTheMapBreathesFromATank) {
    plume::LogCapture quiet;
    for (const char* map :
         {"lunar_outpost", "sunken_ship", "egyptian_tomb", "paranormal_archive", "expedition_gauntlet"}) {
        PressureProbe rt;
        rt.use_map(map, Dictionary{{"room", open_room("Room")}}, "room");
        const bool tank = std::string(map) == "lunar_outpost" || std::string(map) == "sunken_ship";
        rt.frames(60);
        EXPECT_NEAR(rt.expedition_local_oxygen, tank ? 100.0 - (std::string(map) == "sunken_ship" ? 0.34 : 0.2) : 100.0,
                    1e-6)
            << map;
        // Set by hand because draining a full tank at 0.2 a second would take 500 seconds, or
        // 30000 frames.
        rt.expedition_local_oxygen = 0.0;
        rt.frames(180);  // three seconds at empty
        EXPECT_EQ(rt.hurts.size(), tank ? 3u : 0u) << map;
        // Maps without a tank have no hurts, so the checks on the first entry below must be
        // skipped for them.
        if (!tank) continue;
        EXPECT_EQ(rt.hurts[0].amount, 5.0);
        EXPECT_EQ(rt.hurts[0].source, "OXYGEN DEPLETED");
        EXPECT_FALSE(rt.hurts[0].dodge);
        EXPECT_NE(rt.floater("OXYGEN DEPLETED // FIND A REFILL"), nullptr);
    }
}

// The direction (0, -3) is deliberately not of length one. Half a second at 45 to 65 units a
// second moves the player 22.5 to 32.5 units up, to a y between 397.4 and 407.6. If the length of
// 3 counted, the push would be at least 67.5 units and fail the lower bound.
TEST(ExpeditionEnvironment, ACurrentPushesAlongItsDirectionAndShowsThePrompt) {
    plume::LogCapture quiet;
    PressureProbe rt;
    Dictionary room = room_with_hazards(Array{hazard("current", 640, 430, 200, pt(0, -3))});
    room.set("expedition_objects", Array{Dictionary{{"type", "oxygen"}, {"id", "o2"}, {"pos", pt(640, 380)}}});
    rt.use_map("sunken_ship", Dictionary{{"deck", room}}, "deck");
    rt.t = 0.0;                         // sin(2.2 t) starts at 0: the push starts at 45 units a second
    rt.expedition_local_oxygen = 50.0;  // a station is offered only to a tank that is not full
    rt.frames(30);
    EXPECT_NEAR(rt.player_pos.x, 640.0, 1e-3);
    EXPECT_LT(rt.player_pos.y, 430.0 - 45.0 * 0.5 + 0.1);
    EXPECT_GT(rt.player_pos.y, 430.0 - 65.0 * 0.5 - 0.1);
    // The ship's 0.92 is multiplied by a 0.86 slow for standing in the current.
    EXPECT_NEAR(rt.expedition_local_move_mult, 0.92 * 0.86, 1e-9);
    EXPECT_TRUE(rt.hurts.empty());
    // The station sits 50 units above the starting point, and the push carries the player towards
    // it, not away.
    EXPECT_EQ(rt.expedition_action_text, "REFILL OXYGEN");
}

// The defence takes place in damaged_station. The crater is there so that a test can leave the
// beacon room for another room of the same map.
Dictionary station_map() {
    return Dictionary{{"damaged_station", open_room("Station", Array{pt(200, 200)})},
                      {"crater_field", open_room("Crater", Array{pt(200, 200)})}};
}

// Stage 2 is the outpost's beacon defence. Both timers are set to 100 seconds so that, within the
// one second measured, the clock cannot run out and no wave can add attackers. The two enemies in
// reach then take 3.3 of the 100 integrity together.
TEST(ExpeditionBeacon, TwoAttackersDrainItAndItBreaksBeforeTheClockWins) {
    plume::LogCapture quiet;
    PressureProbe rt;
    rt.use_map("lunar_outpost", station_map(), "damaged_station");
    rt.expedition_state.set("stage", int64_t(2));
    rt.expedition_state.set("defense_timer", 100.0);
    rt.expedition_state.set("defense_wave_timer", 100.0);
    rt.place("moon_alien", "damaged_station", {650, 300});
    rt.place("large_alien_boss", "damaged_station", {700, 350}, Dictionary{{"boss", true}});
    rt.place("moon_alien", "damaged_station", {650, 600});  // out of reach
    rt.world_frames(60);
    EXPECT_NEAR(rt.expedition_state.get("beacon_integrity").as_float(), 100.0 - 3.3, 1e-6);

    // The frame the clock runs out, the beacon breaks too: the run fails.
    rt.expedition_state.set("beacon_integrity", 0.01);
    // One frame lasts about 0.0167 s, longer than the 0.01 left on the clock, and drains 3.3 / 60
    // = 0.055, more than the 0.01 of integrity left. Both limits are therefore crossed in the same
    // update, which shows that the failure is decided ahead of the win.
    rt.expedition_state.set("defense_timer", 0.01);
    rt.world_frames(1);
    EXPECT_EQ(rt.screen, "summary");
    EXPECT_FALSE(rt.last_summary.get("victory", true).booleanize());
    EXPECT_EQ(rt.run_failure_reason,
              "THE DISTRESS BEACON WAS DESTROYED. RESCUE HAS REMOVED YOUR NUMBER FROM THE CALLBACK QUEUE.");
    // The stage must not have moved on to 3, as it does when the defence is won.
    EXPECT_EQ(rt.stage(), 2);
}

// The defence clock starts at 45 seconds, so one second in the room leaves 44. Each absence lasts
// 1.5 s and must cost nothing.
TEST(ExpeditionBeacon, TheClockPausesAwayAndSaysSoOncePerAbsence) {
    plume::LogCapture quiet;
    PressureProbe rt;
    rt.use_map("lunar_outpost", station_map(), "damaged_station");
    rt.expedition_state.set("stage", int64_t(2));
    rt.expedition_state.set("defense_wave_timer", 100.0);
    rt.world_frames(60);
    EXPECT_NEAR(rt.expedition_state.get("defense_timer").as_float(), 44.0, 1e-6);
    const char* paused = "BEACON DEFENSE PAUSED // RETURN TO DAMAGED STATION";
    for (int absence = 1; absence <= 2; ++absence) {
        rt.current_room = "crater_field";
        rt.world_frames(90);
        rt.current_room = "damaged_station";
        // The single frame back in the room lets the update see the return, so the next absence is
        // announced again. It also costs 1/60 s of the clock, hence the 2/60 in the check after
        // the loop.
        rt.world_frames(1);
        int shown = 0;
        for (const auto& f : rt.floaters) shown += f.text == paused ? 1 : 0;
        // Floaters pile up over both rounds, so the total must equal the number of absences: 1
        // after the first, 2 after the second.
        EXPECT_EQ(shown, absence);
    }
    EXPECT_NEAR(rt.expedition_state.get("defense_timer").as_float(), 44.0 - 2.0 / 60.0, 1e-6);

    // Less than one frame is left, so the next update wins the defence. The spawn timer is made
    // overdue at the same time, which means that an unchanged enemy count shows the winning frame
    // ending before ambient spawns.
    rt.expedition_state.set("defense_timer", 0.005);
    rt.expedition_spawn_timer = -1.0;
    const size_t before = rt.enemies.size();
    rt.world_frames(1);
    EXPECT_EQ(rt.stage(), 3);
    EXPECT_NE(rt.floater("BEACON LOCKED // DESTROY THE NEST PRESSURE NODES"), nullptr);
    EXPECT_EQ(rt.sound_count("levelup@-6"), 1);
    EXPECT_EQ(rt.enemies.size(), before);  // no ambient spawn in that frame
}

// The cap depends on map, difficulty and stage: the tomb at stage 0 holds 5, 6 or 12 across three
// difficulties, and the outpost rises from 7 to 9 at stage 2. The gauntlet's 0 at stage 0 means
// that no ambient threat comes at all.
TEST(ExpeditionAmbient, EachRoomFillsToItsCapAndNoFurther) {
    struct Case {
        const char* map;
        const char* difficulty;
        int64_t stage;
        size_t cap;
    };
    const Case cases[] = {
        {"egyptian_tomb", "standard", 0, 6},        {"egyptian_tomb", "weenie", 0, 5},
        {"egyptian_tomb", "nightmare_raid", 0, 12}, {"lunar_outpost", "standard", 2, 9},
        {"lunar_outpost", "standard", 0, 7},        {"expedition_gauntlet", "standard", 2, 9},
        {"expedition_gauntlet", "standard", 0, 0},
    };
    plume::LogCapture quiet;
    for (const Case& c : cases) {
        PressureProbe rt;
        rt.use_map(c.map, Dictionary{{"room", open_room("Room", Array{pt(200, 200)})}}, "room", c.difficulty);
        rt.expedition_state.set("stage", c.stage);
        // Standing in the beacon room is what runs the defence; elsewhere only ambient threats come.
        for (int i = 0; i < 40; ++i) {
            // Makes a spawn due in every frame. Forty tries are far more than the largest cap of
            // 12, so a count that stops short was stopped by the cap and not by the delay.
            rt.expedition_spawn_timer = 0.0;
            rt.world_frames(1);
        }
        EXPECT_EQ(rt.enemies.size(), c.cap) << c.map << " " << c.difficulty << " stage " << c.stage;
    }
}

// While one guardian of the wave remains, ten seconds pass without a spawn although the timer is
// already due. Once none remains, the very next frame brings one enemy.
TEST(ExpeditionAmbient, TheGalleryWaveHoldsThreatsBackAndTheDelayFollowsTheDifficulty) {
    plume::LogCapture quiet;
    PressureProbe rt;
    rt.use_map("egyptian_tomb", Dictionary{{"grand_gallery", open_room("Gallery", Array{pt(200, 200)})}},
               "grand_gallery");
    // The start of the run comes after use_map's own clearing, so the list is emptied again to
    // count from zero.
    rt.enemies.clear();
    rt.expedition_state.set("wave_remaining", int64_t(1));
    rt.expedition_spawn_timer = 0.0;
    rt.world_frames(600);
    EXPECT_TRUE(rt.enemies.empty());
    rt.expedition_state.set("wave_remaining", int64_t(0));
    rt.world_frames(1);
    EXPECT_EQ(rt.enemies.size(), 1u);
    // The new delay is the base of 3.4 s divided by the standard difficulty's 0.95, about 3.579 s.
    // It is checked right after the spawn, before any frame has shortened it.
    EXPECT_NEAR(rt.expedition_spawn_timer, 3.4 / 0.95, 1e-9);
}

// At 20% health the boss passes both thresholds in one update. It must go straight to form 3 and
// announce only that one, and its waiting ability is pulled in from 6.0 s to 0.12 s.
TEST(ExpeditionAbilities, ABossDroppingTwoFormsAtOnceChangesFormOnceAndActsSoonAfter) {
    plume::LogCapture quiet;
    PressureProbe rt;
    rt.use_map("egyptian_tomb", Dictionary{{"pharaoh_chamber", open_room("Chamber")}}, "pharaoh_chamber");
    Dictionary boss = rt.place("pharaoh_boss", "pharaoh_chamber", {900, 360}, Dictionary{{"ability_cd", 6.0}});
    boss.set("hp", boss.get("max_hp").as_float() * 0.2);
    // The update hands back the enemy record, and the result must be kept for the next call, since
    // form, cool-down and charge are carried in it.
    boss = rt.expedition_update_enemy_abilities(boss, 1.0 / 60.0, rt.player_pos);
    EXPECT_EQ(boss.get("expedition_boss_phase").as_int(), 3);
    EXPECT_NEAR(boss.get("ability_cd").as_float(), 0.12, 1e-9);
    EXPECT_NE(rt.floater("PHARAOH TUMA-KA // FORM 3"), nullptr);
    EXPECT_EQ(rt.floater("PHARAOH TUMA-KA // FORM 2"), nullptr);

    // Five guards around: below the cap of 9, all four support threats come together.
    for (int i = 0; i < 5; ++i) rt.place("mummy", "pharaoh_chamber", {300.0f + 40.0f * float(i), 300});
    // The 0.12 s cool-down lasts a little over seven frames, so eight frames are enough for the
    // summons to fire once.
    for (int i = 0; i < 8; ++i) boss = rt.expedition_update_enemy_abilities(boss, 1.0 / 60.0, rt.player_pos);
    // Five guards and four support threats make the 9. The boss stands in the same room but is not
    // part of this count.
    EXPECT_EQ(rt.expedition_room_enemy_count(std::string("pharaoh_chamber"), false), 9);
    EXPECT_EQ(rt.expedition_wave_enemy_count("boss_support", std::string("pharaoh_chamber")), 4);
    EXPECT_NE(rt.floater("PHARAOH COMMAND // FORM 3 CURSED GUARD"), nullptr);
    // The next wait in form 3 is 7.0 / 1.44, about 4.86 s. The margin of 0.2 s allows for frames
    // that ran after the summons.
    EXPECT_GT(boss.get("ability_cd").as_float(), 7.0 / 1.44 - 0.2);

    // Healing back to full keeps the form it reached.
    boss.set("hp", boss.get("max_hp"));
    boss = rt.expedition_update_enemy_abilities(boss, 1.0 / 60.0, rt.player_pos);
    EXPECT_EQ(boss.get("expedition_boss_phase").as_int(), 3);
}

// With its cool-down at 0, the whale charges in the first update: 2.25 times the speed for 1.15 s.
TEST(ExpeditionAbilities, ChargesSpeedTheBossUp) {
    plume::LogCapture quiet;
    PressureProbe rt;
    rt.use_map("sunken_ship", Dictionary{{"whale_trench", open_room("Trench")}}, "whale_trench");
    Dictionary whale = rt.place("whale_boss", "whale_trench", {900, 360}, Dictionary{{"ability_cd", 0.0}});
    whale = rt.expedition_update_enemy_abilities(whale, 1.0 / 60.0, rt.player_pos);
    EXPECT_NEAR(whale.get("charge_timer").as_float(), 1.15, 1e-9);
    EXPECT_NEAR(whale.get("expedition_speed_mult").as_float(), 2.25, 1e-9);
    EXPECT_NE(rt.floater("TRENCH SURGE // FORM 1 CHARGE"), nullptr);
    // Eighty frames are about 1.33 s, past the end of the charge, so the multiplier must be back
    // at exactly 1.
    for (int i = 0; i < 80; ++i) whale = rt.expedition_update_enemy_abilities(whale, 1.0 / 60.0, rt.player_pos);
    EXPECT_EQ(whale.get("expedition_speed_mult").as_float(), 1.0);
    // A kind that is none of the expedition's passes through untouched.
    const Dictionary ghost{{"type", "ghost"}, {"ability_cd", 0.0}};
    EXPECT_EQ(rt.expedition_update_enemy_abilities(ghost, 1.0, Vector2()).get("ability_cd").as_float(), 0.0);
}

// A boss's form shortens its interval: the pharaoh's 1.35 s becomes 1.35 * 0.78 = 1.053 s in form
// 2. A common enemy ignores the form passed in. Having an interval does not make a kind a shooter:
// the shark gets 1.7 s and is still not ready to fire.
TEST(ExpeditionAbilities, ShotIntervalsAndContactStings) {
    plume::LogCapture quiet;
    PressureProbe rt;
    rt.use_map("lunar_outpost", Dictionary{{"room", open_room("Room")}}, "room");
    EXPECT_NEAR(rt.expedition_enemy_projectile_interval("large_alien_boss", 3), 0.612, 1e-9);
    EXPECT_NEAR(rt.expedition_enemy_projectile_interval("pharaoh_boss", 2), 1.35 * 0.78, 1e-9);
    EXPECT_NEAR(rt.expedition_enemy_projectile_interval("mermaid", 3), 1.55, 1e-9);  // not a boss
    EXPECT_NEAR(rt.expedition_enemy_projectile_interval("shark", 1), 1.7, 1e-9);
    EXPECT_TRUE(rt.expedition_enemy_projectile_ready("squid_alien"));
    EXPECT_FALSE(rt.expedition_enemy_projectile_ready("shark"));

    // Five kinds leave four notes, two statuses and two dazes. Within each list the order follows
    // these calls, so reordering the kinds can break the comparisons.
    for (const char* kind : {"scarab_swarm", "mummy", "whale_boss", "large_alien_boss", "shark"})
        rt.expedition_apply_contact_effect(kind);
    EXPECT_EQ(rt.statuses, (std::vector<std::string>{"poison@4.00/1.00", "poison@4.50/1.20"}));
    EXPECT_EQ(rt.dazes, (std::vector<std::string>{"ANCIENT CURSE@0.45", "HEAVY IMPACT@0.70"}));
}

// Kill records go straight to the hook, without any enemy in the room. Two guardians are
// outstanding, so the first kill leaves the stage at 0 and the second opens stage 1.
TEST(ExpeditionKills, TheGalleryOpensOnTheLastGuardianAndBossesMoveStagesOn) {
    plume::LogCapture quiet;
    PressureProbe rt;
    rt.use_map("egyptian_tomb", Dictionary{{"grand_gallery", open_room("Gallery")}}, "grand_gallery");
    rt.expedition_state.set("wave_remaining", int64_t(2));
    const Dictionary guardian{{"type", "mummy"}, {"expedition_wave", "egypt_gallery"}};
    rt.expedition_on_enemy_killed(guardian);
    EXPECT_EQ(rt.stage(), 0);
    rt.expedition_on_enemy_killed(guardian);
    EXPECT_EQ(rt.stage(), 1);
    EXPECT_EQ(rt.sound_count("levelup@-7"), 1);
    // A surplus kill must leave the counter at 0, not -1, and must not open the gallery or play
    // its sound again.
    rt.expedition_on_enemy_killed(guardian);
    EXPECT_EQ(rt.expedition_state.get("wave_remaining").as_int(), 0);
    EXPECT_EQ(rt.sound_count("levelup@-7"), 1);

    // The pharaoh's death takes the stage from 1 directly to 3.
    rt.expedition_on_enemy_killed(Dictionary{{"type", "pharaoh_boss"}, {"boss", true}});
    EXPECT_EQ(rt.stage(), 3);
    EXPECT_NE(rt.floater("PHARAOH DEFEATED // ANUBIS SANCTUM OPEN"), nullptr);
    EXPECT_EQ(rt.stat("expedition_bosses"), 1);
    rt.expedition_on_enemy_killed(Dictionary{{"type", "pharaoh_boss"}, {"boss", true}});
    EXPECT_EQ(rt.stat("expedition_bosses"), 1);  // one count per kind a run
}

// The boss statistic and the route are separate: Anubis raises the count but leaves the stage at
// 1, while the pharaoh clears the tomb trial and moves it to 2.
TEST(ExpeditionKills, OnTheGauntletOnlyTheFourTrialBossesOpenRoutes) {
    plume::LogCapture quiet;
    PressureProbe rt;
    rt.use_map("expedition_gauntlet", Dictionary{{"tomb_trial", open_room("Trial")}}, "tomb_trial");
    rt.expedition_state.set("stage", int64_t(1));
    rt.expedition_on_enemy_killed(Dictionary{{"type", "anubis_boss"}, {"boss", true}});
    EXPECT_EQ(rt.stage(), 1);
    EXPECT_EQ(rt.stat("expedition_bosses"), 1);
    rt.expedition_on_enemy_killed(Dictionary{{"type", "pharaoh_boss"}, {"boss", true}});
    EXPECT_EQ(rt.stage(), 2);
    EXPECT_EQ(rt.expedition_state.get("gauntlet_trials_cleared"), Variant(Array{"tomb"}));
    EXPECT_NE(rt.floater("TOMB TRIAL CLEARED // NEXT ROUTE OPEN"), nullptr);
    EXPECT_EQ(rt.sound_count("levelup@-6"), 1);
}

// The bonus is a base of 700 plus the secrets found: 700 + 500 = 1200 here, and 700 for the
// gauntlet run further down, which has none.
TEST(ExpeditionEnd, CompletionPaysTheSecretsOnceAndASoloRunSendsNothing) {
    plume::LogCapture quiet;
    PressureProbe rt;
    rt.use_map("lunar_outpost", Dictionary{{"landing_pad", open_room("Pad")}}, "landing_pad");
    rt.expedition_state.set("secret_bonus", int64_t(125 + 125 + 250));
    rt.expedition_complete();
    EXPECT_EQ(rt.expedition_state.get("completion_bonus").as_int(), 1200);
    EXPECT_EQ(rt.screen, "summary");
    EXPECT_TRUE(rt.last_summary.get("victory", false).booleanize());
    EXPECT_EQ(rt.last_summary.get("failure_reason").as_string(),
              "MOONSHIFT OUTPOST COMPLETE // RESCUE SIGNAL CONFIRMED // TEAM EXTRACTED.");
    EXPECT_EQ(rt.stat("expedition_wins"), 1);
    EXPECT_EQ(rt.stat("space_expeditions_completed"), 1);
    EXPECT_TRUE(rt.sent.empty());

    // A second completion of the same run, and a late failure, change nothing.
    rt.screen = "game";
    rt.expedition_complete();
    rt.screen = "summary";
    rt.expedition_fail("LATE");
    EXPECT_EQ(rt.stat("expedition_wins"), 1);
    EXPECT_NE(rt.run_failure_reason, "LATE");

    // A new run on the same probe starts with fresh run state, so it can be completed and paid
    // again, while the saved statistics carry on and the wins reach 2.
    rt.use_map("expedition_gauntlet", Dictionary{{"gauntlet_lobby", open_room("Lobby")}}, "gauntlet_lobby");
    rt.expedition_complete();
    EXPECT_EQ(rt.expedition_state.get("completion_bonus").as_int(), 700);
    EXPECT_EQ(rt.stat("gauntlet_expeditions_completed"), 1);
    EXPECT_EQ(rt.stat("expedition_wins"), 2);
}

// The lobby flags are raised only after the run has started, so the message list holds nothing but
// what the end of the run sends.
TEST(ExpeditionEnd, TheLobbyHostTellsItsPeersHowTheRunEnded) {
    plume::LogCapture quiet;
    PressureProbe rt;
    rt.use_map("sunken_ship", Dictionary{{"dive_bell_bay", open_room("Bay")}}, "dive_bell_bay");
    rt.mp_game_active = true;
    rt.mp_is_host = true;
    rt.expedition_state.set("stage", int64_t(2));
    rt.expedition_fail("THE DIVE BELL FLOODED.");
    ASSERT_EQ(rt.sent.size(), 1u);
    EXPECT_EQ(rt.sent[0].get("type").as_string(), "game");
    const Dictionary payload = rt.sent[0].get("payload").as_dictionary();
    EXPECT_EQ(payload.get("kind").as_string(), "expedition_failed");
    EXPECT_EQ(payload.get("reason").as_string(), "THE DIVE BELL FLOODED.");
    EXPECT_EQ(payload.get("state").as_dictionary().get("stage").as_int(), 2);
    // The exact key list is checked, so a field added to the payload makes this test fail until
    // the list is updated with it.
    EXPECT_EQ(protocol_check::keys(payload), (std::vector<std::string>{"kind", "reason", "state"}));
    EXPECT_EQ(protocol_check::bridge_refusal(rt.sent[0]), "");
    EXPECT_EQ(rt.stat("expedition_wins"), 0);
    EXPECT_FALSE(rt.expedition_state.get("completed", false).booleanize());

    // The failure has ended the run, so the screen is reset before the same run is ended in
    // another way.
    rt.screen = "game";
    rt.mp_is_host = false;  // a plain member of the lobby never sends the end
    rt.expedition_complete();
    EXPECT_EQ(rt.sent.size(), 1u);
    rt.screen = "game";
    // The member's completion has marked the run as completed. Without clearing that mark, the
    // host's call below would be taken as a repeat and send nothing.
    rt.expedition_state.set("completed", false);
    rt.mp_is_host = true;
    rt.expedition_complete();
    ASSERT_EQ(rt.sent.size(), 2u);
    const Dictionary done = rt.sent[1].get("payload").as_dictionary();
    EXPECT_EQ(done.get("kind").as_string(), "expedition_complete");
    // The state in the message already says completed, so the mark has to be set before the state
    // is copied for sending.
    EXPECT_TRUE(done.get("state").as_dictionary().get("completed").booleanize());
    EXPECT_EQ(rt.stat("expedition_wins"), 1);  // counted once although completed twice
}

}  // namespace
