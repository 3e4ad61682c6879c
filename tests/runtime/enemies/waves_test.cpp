/*
 * Drives patrol waves and boss spawns through an enemy probe and checks the state, floaters and
 * canvas calls that result. The wave tests share one cycle: a wave closes into an intermission or
 * a boss phase, and a dead boss leads to the next intermission or, when completion is armed, to
 * the end of the shift. The helpers push a probe through that cycle by writing its counters and
 * then asking for a progression update, so the counters must be set before the update. The boss
 * tests skip the cycle and spawn directly, reading back health, placement and announcements.
 * Probes are built inside the tests, so no state passes from one test to another.
 */
#include "runtime/enemies/enemy_probe.hpp"
#include "plume/canvas_recording.hpp"

using enemies_test::EnemyProbe;
using enemies_test::pt;
using enemies_test::QuietLog;

namespace {

// Closes the current wave: its goal counted and no ordinary enemy left.
void close_wave(EnemyProbe& rt) {
    // The kills are written before the update because the update is what compares them with the
    // goal.
    rt.patrol_wave_kills = rt.patrol_wave_goal;
    // A step of zero seconds lets the phase change without using up any of the intermission that
    // may open.
    rt.update_patrol_wave_progression(0.0);
}

// Finds the first enemy flagged as a boss but not as support. The second check matters for the
// property manager, whose assistant also carries the boss flag. Gives -1 when there is no such
// enemy.
int64_t primary_boss_index(EnemyProbe& rt) {
    for (size_t i = 0; i < rt.enemies.size(); ++i) {
        const plume::Dictionary e = rt.enemy(i);
        if (e.get("boss", false).as_bool() && !e.get("boss_support", false).as_bool()) return static_cast<int64_t>(i);
    }
    return -1;
}

// Plays waves until a boss phase opens, skipping intermissions; gives the wave that called it.
int64_t run_to_next_boss(EnemyProbe& rt) {
    // One pass can play a whole wave, since the phase is read again at each line: a closed wave
    // turns to intermission and the last line then skips it. The bound of 50 ends the loop with -1
    // if no boss ever comes.
    for (int guard = 0; guard < 50; ++guard) {
        if (rt.patrol_wave_phase == "wave") close_wave(rt);
        if (rt.patrol_wave_phase == "boss") return rt.patrol_wave_index;
        // Four seconds is the full length of an intermission, so one update is enough to open the
        // next wave.
        if (rt.patrol_wave_phase == "intermission") rt.update_patrol_wave_progression(4.0);
    }
    return -1;
}

void kill_boss(EnemyProbe& rt) {
    const int64_t i = primary_boss_index(rt);
    // A failed assertion leaves this helper only, not the calling test, but it keeps -1 from
    // reaching the kill.
    ASSERT_GE(i, 0);
    rt.kill_enemy(i);
}

}  // namespace

TEST(PatrolWaves, GoalTable) {
    QuietLog quiet;
    EnemyProbe rt;
    // An unknown difficulty is expected to use the standard row. The weenie row agrees with the
    // standard one times 0.6, rounded: 13 gives 7.8, so 8, and 19 gives 11.4, so 11.
    const std::pair<const char*, std::vector<int64_t>> table[] = {
        {"weenie", {6, 8, 10, 11, 13, 15}},           {"standard", {10, 13, 16, 19, 22, 25}},
        {"understaffed", {12, 15, 19, 22, 26, 29}},   {"crime", {13, 17, 21, 25, 29, 34}},
        {"mega", {15, 20, 24, 29, 33, 38}},           {"raid", {18, 23, 29, 34, 40, 45}},
        {"nightmare_raid", {21, 27, 34, 40, 46, 53}}, {"unknown_row", {10, 13, 16, 19, 22, 25}},
    };
    for (const auto& [difficulty, goals] : table) {
        rt.selected_difficulty = difficulty;
        // Waves count from 1 and the vector from 0, hence the shift by one.
        for (int64_t w = 1; w <= 6; ++w) EXPECT_EQ(rt.patrol_wave_goal_for(w), goals[w - 1]) << difficulty << " " << w;
    }
    rt.selected_difficulty = "weenie";
    EXPECT_EQ(rt.patrol_wave_goal_for(0), 6);  // wave numbers below 1 count as 1
    EXPECT_GE(rt.patrol_wave_goal_for(-3), 5);
}

TEST(PatrolWaves, BossCadenceByDifficulty) {
    QuietLog quiet;
    // The boss waves are multiples of one interval per difficulty: 3 on standard, 1 on raid, 4 on
    // weenie and 2 on crime.
    const std::pair<const char*, std::vector<int64_t>> cases[] = {
        {"standard", {3, 6, 9}}, {"raid", {1, 2, 3}}, {"weenie", {4, 8, 12}}, {"crime", {2, 4, 6}}};
    for (const auto& [difficulty, boss_waves] : cases) {
        // A new probe for each row, because the wave index carries on from boss to boss within a
        // row and must start over for the next.
        EnemyProbe rt;
        rt.selected_game_mode = "endless";
        rt.selected_difficulty = difficulty;
        // The difficulty is chosen after the probe is built, so the first wave's goal is set here
        // to match it.
        rt.patrol_wave_goal = rt.patrol_wave_goal_for(1);
        for (int64_t want : boss_waves) {
            // Each call goes on from where the last one stopped. On standard the first ends at
            // wave 3; the second starts in the intermission after that boss, plays 4 and 5 and
            // ends at 6.
            EXPECT_EQ(run_to_next_boss(rt), want) << difficulty;
            kill_boss(rt);
            EXPECT_EQ(rt.patrol_wave_phase, "intermission");
        }
        // Endless never arms the completion and holds no checkpoint.
        EXPECT_FALSE(rt.patrol_wave_completion_armed);
        EXPECT_TRUE(rt.standard_checkpoint.empty());
    }
}

TEST(PatrolWaves, IntermissionOpensTheNextWave) {
    QuietLog quiet;
    EnemyProbe rt;
    rt.patrol_wave_goal = 10;
    close_wave(rt);
    EXPECT_EQ(rt.patrol_wave_phase, "intermission");
    EXPECT_TRUE(rt.saw_floater("AREA CLEAR // NEXT WAVE IN 4"));
    // A value far from 0.2, so that the check below proves the new wave resets the timer.
    rt.spawn_timer = 5.0;
    rt.update_patrol_wave_progression(3.9);
    EXPECT_EQ(rt.patrol_wave_phase, "intermission");
    // 4 less 3.9 leaves 0.1, which the next step of 0.2 runs past.
    EXPECT_NEAR(rt.patrol_wave_intermission, 0.1, 1e-9);
    rt.update_patrol_wave_progression(0.2);
    EXPECT_EQ(rt.patrol_wave_phase, "wave");
    EXPECT_EQ(rt.patrol_wave_index, 2);
    EXPECT_EQ(rt.patrol_wave_kills, 0);
    // The second goal in the standard row of the goal table.
    EXPECT_EQ(rt.patrol_wave_goal, 13);
    EXPECT_DOUBLE_EQ(rt.spawn_timer, 0.2);
    const auto& f = rt.seen_floaters.back();
    EXPECT_EQ(f.text, "WAVE 2 // 13 INCIDENTS");
    EXPECT_EQ(f.pos, plume::Vector2(640, 185));
    EXPECT_DOUBLE_EQ(f.life, 1.7);
    EXPECT_TRUE(f.center);
}

TEST(PatrolWaves, OrdinaryEnemyInAnotherRoomHoldsTheWaveOpen) {
    QuietLog quiet;
    EnemyProbe rt;
    rt.patrol_wave_goal = 10;
    // The count is already past the goal, so only the enemy still alive can keep the wave open.
    rt.patrol_wave_kills = 12;
    rt.enemies.push_back(plume::Dictionary{{"type", "rat"}, {"room", "far_away"}, {"boss", false}});
    rt.enemies.push_back(plume::Dictionary{{"type", "supervisor"}, {"room", "lobby"}, {"boss", true}});
    // The rat counts although its room is far away; the supervisor does not, because of its boss
    // flag.
    EXPECT_EQ(rt.patrol_remaining_non_boss_enemies(), 1);
    rt.update_patrol_wave_progression(0.0);
    EXPECT_EQ(rt.patrol_wave_phase, "wave");
    // Index 0 is the rat. The supervisor is left alone, and the wave closes all the same.
    rt.kill_enemy(0);
    rt.update_patrol_wave_progression(0.0);
    EXPECT_EQ(rt.patrol_wave_phase, "intermission");
}

TEST(PatrolWaves, ShiftRunningOutMidWaveCallsTheFinalBoss) {
    QuietLog quiet;
    EnemyProbe rt;
    rt.patrol_wave_index = 4;  // the cadence would not call a boss here
    rt.patrol_wave_goal = rt.patrol_wave_goal_for(4);
    rt.elapsed = 181.0;
    close_wave(rt);
    EXPECT_EQ(rt.patrol_wave_phase, "boss");
    // Armed completion is what makes this boss's death end the shift instead of opening an
    // intermission.
    EXPECT_TRUE(rt.patrol_wave_completion_armed);
    EXPECT_EQ(rt.patrol_wave_boss_cycle, 1);
    EXPECT_EQ(rt.patrol_wave_boss_name, "PROPERTY MANAGER Q");
    EXPECT_TRUE(rt.saw_floater("BOSS 1 // PROPERTY MANAGER Q"));

    // Killing the assistant first does not end the boss phase; the manager does.
    for (size_t i = 0; i < rt.enemies.size(); ++i)
        if (rt.enemy(i).get("type").as_string() == "qs_assistant") rt.kill_enemy(static_cast<int64_t>(i));
    // The assistant is boss support, so the phase waits for the primary boss.
    EXPECT_EQ(rt.patrol_wave_phase, "boss");
    kill_boss(rt);
    EXPECT_EQ(rt.patrol_wave_phase, "complete");
    EXPECT_TRUE(rt.patrol_wave_finish_pending);
    // The final boss secures no checkpoint.
    EXPECT_TRUE(rt.standard_checkpoint.empty());
    // Nothing moves once the finish is pending.
    rt.update_patrol_wave_progression(1.0);
    EXPECT_EQ(rt.patrol_wave_phase, "complete");
}

TEST(PatrolWaves, BossChoiceAndDisplayNames) {
    QuietLog quiet;
    EnemyProbe rt;
    rt.selected_map = "corvane_plaza";
    EXPECT_EQ(rt.patrol_final_boss_kind(), "ufo_boss");
    rt.selected_map = "southside_quickmart";
    EXPECT_EQ(rt.patrol_final_boss_kind(), "ufo_boss");
    rt.selected_map = "sunken_ship";
    EXPECT_EQ(rt.patrol_final_boss_kind(), "supervisor");
    rt.selected_map = "grand_hotel";
    EXPECT_EQ(rt.patrol_final_boss_kind(), "supervisor");

    // Odd cycles bring the manager, even ones the map's closing boss.
    rt.selected_map = "corvane_plaza";
    // Starting a boss directly advances the boss cycle without any wave being played: this call is
    // cycle 1, the next one cycle 2.
    rt.patrol_wave_start_boss();
    EXPECT_EQ(rt.enemy(0).get("type").as_string(), "property_manager_q");
    // Emptied so that index 0 is the boss of the next cycle.
    rt.enemies.clear();
    rt.patrol_wave_start_boss();
    EXPECT_EQ(rt.enemy(0).get("type").as_string(), "ufo_boss");
    EXPECT_EQ(rt.patrol_wave_boss_name, "UNAUTHORIZED UFO");
    EXPECT_EQ(rt.seen_floaters.back().text, "BOSS 2 // UNAUTHORIZED UFO");

    EXPECT_EQ(rt.difficulty_boss_display_name("supervisor"), "NIGHT SUPERVISOR");
    EXPECT_EQ(rt.difficulty_boss_display_name("jolly_roger"), "JOLLY ROGER");
}

TEST(PatrolWaves, BannerTextsByPhase) {
    QuietLog quiet;
    EnemyProbe rt;
    plume::RecordingCanvas canvas;
    // Draws one frame and gives its first text. Beginning a frame drops the earlier calls, so a
    // banner from a previous phase cannot be read by mistake, and the marker tells a frame without
    // text from one with an empty text.
    auto banner = [&]() -> std::string {
        canvas.begin_frame();
        rt.draw_canvas = &canvas;
        rt.draw_wave_progression_overlay();
        rt.draw_canvas = nullptr;
        const auto texts = canvas.find(plume::CanvasOp::TEXT);
        return texts.empty() ? std::string("<none>") : texts.front()->text;
    };
    rt.patrol_wave_index = 2;
    rt.patrol_wave_kills = 3;
    rt.patrol_wave_goal = 13;
    EXPECT_EQ(banner(), "WAVE 2  //  3 / 13");
    // These are still the calls of the last banner drawn: the filled panel first, then its
    // outline.
    const auto rects = canvas.find(plume::CanvasOp::RECT);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0]->rect, plume::Rect2(430, 108, 420, 28));
    EXPECT_TRUE(rects[0]->filled);
    EXPECT_FALSE(rects[1]->filled);
    EXPECT_EQ(rects[1]->color, plume::Color::from_hex("#e8ee79"));
    const auto text = canvas.find(plume::CanvasOp::TEXT).front();
    EXPECT_EQ(text->font_size, 11);
    EXPECT_EQ(text->align, plume::TextAlign::CENTER);
    EXPECT_FLOAT_EQ(text->width, 400.0f);

    rt.patrol_wave_phase = "boss";
    rt.patrol_wave_boss_cycle = 0;
    // Cycle 0 is shown as 1, and with no boss name set in this test the banner falls back to a
    // general wording.
    EXPECT_EQ(banner(), "BOSS 1  //  INCIDENT ESCALATION");
    rt.patrol_wave_phase = "intermission";
    rt.patrol_wave_intermission = 2.345;
    // The time left is shown to one decimal, so 2.345 reads 2.3.
    EXPECT_EQ(banner(), "AREA CLEAR  //  NEXT WAVE 2.3");
    EXPECT_EQ(canvas.find(plume::CanvasOp::TEXT).front()->color, plume::Color::from_hex("#80d9c7"));
    rt.patrol_wave_phase = "complete";
    EXPECT_EQ(banner(), "SHIFT COMPLETE");

    // A shared run shows the server's values; "authored" draws nothing.
    rt.mp_game_active = true;
    rt.mp_wave_phase = "failed";
    // The local phase is still "complete", so this text can only come from the shared run's phase.
    EXPECT_EQ(banner(), "SHIFT FAILED");
    rt.mp_wave_phase = "authored";
    EXPECT_EQ(banner(), "<none>");
    rt.mp_wave_phase = "";
    EXPECT_EQ(banner(), "<none>");
    rt.mp_game_active = false;
    rt.selected_game_mode = "story";
    // The local phase would still give a banner here; the story mode alone keeps it away. The menu
    // screen does the same below.
    EXPECT_EQ(banner(), "<none>");
    rt.selected_game_mode = "standard";
    rt.screen = "menu";
    EXPECT_EQ(banner(), "<none>");
}

TEST(Bosses, StatsAtLevelOneOnStandard) {
    QuietLog quiet;
    EnemyProbe rt;
    rt.force_rare = true;  // the templates roll rare; the bosses must not keep it
    // A single spawn point, so the boss's position is known exactly.
    rt.put_map(
        "test_map",
        plume::Dictionary{
            {"rooms", plume::Dictionary{{"lobby", plume::Dictionary{{"enemy_spawns", plume::Array{pt(200, 200)}}}}}}});
    // Well away from the spawn point at (200, 200).
    rt.player_pos = plume::Vector2(1000, 600);
    rt.spawn_boss("property_manager_q");
    ASSERT_EQ(rt.enemies.size(), 2u);
    const plume::Dictionary q = rt.enemy(0), a = rt.enemy(1);
    // 810 times 0.88, the same factor that the level 5 check below writes out.
    EXPECT_NEAR(q.get("hp").as_float(), 712.8, 1e-9);
    EXPECT_NEAR(q.get("max_hp").as_float(), 712.8, 1e-9);
    EXPECT_NEAR(a.get("hp").as_float(), 220.0, 1e-9);
    // 77 above the manager's own health, not the 932.8 that both healths add up to.
    EXPECT_NEAR(rt.property_manager_shared_max, 789.8, 1e-9);
    EXPECT_EQ(q.get("pos").as_vector2(), plume::Vector2(200, 200));
    // The assistant stands 70 to the right of the manager and 18 below.
    EXPECT_EQ(a.get("pos").as_vector2(), plume::Vector2(270, 218));
    EXPECT_LT(q.get("uid").as_int(), a.get("uid").as_int());
    EXPECT_EQ(rt.property_manager_q_uid, q.get("uid").as_int());
    EXPECT_EQ(rt.property_manager_assistant_uid, a.get("uid").as_int());
    // The link from the assistant back to its manager goes by uid, not by position in the enemy
    // list.
    EXPECT_EQ(a.get("boss_uid").as_int(), q.get("uid").as_int());
    EXPECT_TRUE(a.get("boss_support").as_bool());
    for (const plume::Dictionary& b : {q, a}) {
        EXPECT_TRUE(b.get("boss").as_bool());
        EXPECT_FALSE(b.get("rare").as_bool());
        EXPECT_EQ(b.get("rare_variant").as_string(), "");
        // The rare keys must be absent, not merely empty.
        EXPECT_FALSE(b.has("rare_label"));
        EXPECT_FALSE(b.has("rare_tint"));
        EXPECT_FALSE(b.has("visual_scale"));
    }
    EXPECT_EQ(q.get("ability_state").as_string(), "normal");
    EXPECT_DOUBLE_EQ(q.get("radius").as_float(), 52.0);
    EXPECT_EQ(q.get("xp").as_int(), 78);
    EXPECT_EQ(rt.seen_floaters.back().text, "PROPERTY MANAGER Q + ASSISTANT ON SITE");
    EXPECT_EQ(rt.seen_floaters.back().pos, plume::Vector2(640, 160));
    EXPECT_EQ(rt.discovered, (std::vector<std::string>{"property_manager_q", "qs_assistant"}));
    EXPECT_EQ(rt.sounds.back(), "radio -3");

    rt.enemies.clear();
    rt.spawn_boss("supervisor");
    EXPECT_NEAR(rt.enemy(0).get("hp").as_float(), 1500.4, 1e-9);
    EXPECT_EQ(rt.enemy(0).get("type").as_string(), "supervisor");
    EXPECT_EQ(rt.seen_floaters.back().text, "RELIEF OFFICER CANCELLED — SUPERVISOR ARRIVED");

    // Health grows with the officer's level, not the run time.
    rt.enemies.clear();
    rt.level = 5;
    rt.elapsed = 900.0;
    rt.spawn_boss("jolly_roger");
    // At level 5 this is 2800 times 0.88, or 2464; the 900 seconds of run time add nothing.
    EXPECT_NEAR(rt.enemy(0).get("hp").as_float(), (2400.0 + 80.0 * 5) * 0.88, 1e-9);
    EXPECT_DOUBLE_EQ(rt.enemy(0).get("projectile_cd").as_float(), 1.0);
}

TEST(Bosses, UfoLandsInTheMapsEncounterRoom) {
    QuietLog quiet;
    EnemyProbe rt;
    rt.put_map("corvane_plaza",
               plume::Dictionary{
                   {"start_room", "parking_lot"},
                   {"rooms", plume::Dictionary{
                                 {"parking_lot", plume::Dictionary{{"name", "Parking Lot"}, {"spawn", pt(500, 500)}}},
                                 {"office", plume::Dictionary{}}}}});
    rt.selected_map = "corvane_plaza";
    // The officer is elsewhere, so the boss's room must come from the map and not from the
    // officer.
    rt.current_room = "office";
    EXPECT_EQ(rt.ufo_boss_encounter_room(), "parking_lot");
    rt.spawn_boss("ufo_boss");
    const plume::Dictionary u = rt.enemy(0);
    EXPECT_EQ(u.get("room").as_string(), "parking_lot");
    EXPECT_EQ(u.get("pos").as_vector2(), plume::Vector2(800, 375));
    // The beam starts out aimed 120 below the craft.
    EXPECT_EQ(u.get("beam_target").as_vector2(), plume::Vector2(800, 495));
    // 2115 times 0.88, or 1861.2, at level 1.
    EXPECT_NEAR(u.get("hp").as_float(), (2050.0 + 65.0) * 0.88, 1e-9);
    EXPECT_EQ(rt.seen_floaters.back().text, "UNAUTHORIZED UFO // PARKING LOT");
    const int64_t orbit = u.get("orbit_dir").as_int();
    // Either direction will do, but zero would leave the craft without an orbit.
    EXPECT_TRUE(orbit == -1 || orbit == 1);

    rt.selected_map = "southside_quickmart";
    EXPECT_EQ(rt.ufo_boss_encounter_room(), "street");
    rt.selected_map = "grand_hotel";
    // This map names no encounter room of its own, so the answer is the room the officer is in.
    EXPECT_EQ(rt.ufo_boss_encounter_room(), "office");
}
