/*
 * Runs the revive trial from the moment a lethal fall is spent on a revive to the return to the
 * shift or the end of the run. A revive first becomes pending, then
 * begin_employee_month_revive_trial sets the shift's world aside and opens the arena, and
 * update_revive_trial steps it until the waves are cleared or the officer falls. The tests set the
 * probe's fields directly, call one step at a time and read back its lists, floaters, sounds and
 * ended_runs. The saved world ties the steps together: it gives the age that sizes the waves and
 * it is what both endings put back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/combat/harm_probe.hpp"

namespace {

using harm_test::HarmProbe;
using harm_test::Quiet;
using plume::Array;
using plume::Dictionary;
using plume::Vector2;

// The argument is a wave's base size, 3 to 5, and the table holds the total expected after the
// additions. Crime at 200 s adds 3 to each wave, so 3, 4, 5 becomes 6, 7, 8, while weenie at 0 s
// adds nothing.
TEST(ReviveTrial, WaveSizesGrowWithDifficultyAndTheShiftsAge) {
    struct Case {
        const char* difficulty;
        double elapsed;
        int64_t waves[3];
    };
    const Case cases[] = {
        {"weenie", 0.0, {3, 4, 5}},     {"standard", 179.9, {3, 4, 5}},
        {"crime", 200.0, {6, 7, 8}},    {"nightmare_raid", 360.0, {12, 13, 14}},
        {"raid", 5000.0, {10, 11, 12}}, {"understaffed", 400.0, {6, 7, 8}},
    };
    for (const Case& c : cases) {
        Quiet quiet;
        HarmProbe rt;
        rt.selected_difficulty = c.difficulty;
        // The age goes into the saved world and rt.elapsed is left alone, because during a trial
        // the shift's own clock is in the snapshot.
        rt.revive_trial_saved_world = Dictionary{{"elapsed", c.elapsed}};
        for (int w = 0; w < 3; ++w)
            EXPECT_EQ(rt.revive_trial_enemy_count(3 + w), c.waves[w]) << c.difficulty << " at " << c.elapsed;
    }
}

// Each refusal is set up with one flag at a time, so a guard that stopped working could not hide
// behind another.
TEST(ReviveTrial, ASecondReviveCannotStartWhilePendingActiveOrSpent) {
    Quiet quiet;
    HarmProbe rt;
    EXPECT_FALSE(rt.try_consume_employee_month_revive());  // not owned
    rt.upgrade_levels["employee_month"] = 1;
    rt.revive_trial_active = true;
    EXPECT_FALSE(rt.try_consume_employee_month_revive());
    rt.revive_trial_active = false;
    rt.revive_trial_pending = true;
    EXPECT_FALSE(rt.try_consume_employee_month_revive());
    // The refused calls above must not use up the revive, or the owner would lose it without a
    // trial.
    EXPECT_FALSE(rt.employee_month_revive_used);

    rt.revive_trial_pending = false;
    // Planted so that the clearing of effects and of the hit chain has something to clear.
    rt.player_status_effects["burn"] = Dictionary{{"remaining", 2.0}};
    rt.hit_chain_count = 3;
    ASSERT_TRUE(rt.try_consume_employee_month_revive());
    EXPECT_TRUE(rt.revive_trial_pending);
    // These are holding values for the wait between the fall and the arena: 1 health keeps the
    // officer alive and the 99 s windows outlast the wait. Beginning the trial replaces them with
    // 2.0 and 5.0.
    EXPECT_EQ(rt.player_hp, 1.0);
    EXPECT_EQ(rt.invuln, 99.0);
    EXPECT_EQ(rt.player_daze_resist_timer, 99.0);
    EXPECT_TRUE(rt.player_status_effects.empty());
    EXPECT_EQ(rt.hit_chain_count, 0);
    EXPECT_NE(rt.floater("EMPLOYEE OF THE MONTH // REPORT TO HELL"), nullptr);
    EXPECT_EQ(rt.sound_count("defeat@-7"), 1);
    EXPECT_FALSE(rt.try_consume_employee_month_revive());  // pending now

    rt.begin_employee_month_revive_trial();
    EXPECT_FALSE(rt.try_consume_employee_month_revive());  // active now
    // Completing the trial ends both the pending and the active state, so the refusal after it has
    // to come from the spent revive.
    rt.complete_revive_trial();
    EXPECT_FALSE(rt.try_consume_employee_month_revive());  // spent for the shift
}

// A shift with something in every list, a clock and a uid counter.
void fill_shift(HarmProbe& rt) {
    // Map, room, position and facing all differ from those the arena sets, so a value that was not
    // put back shows up in the comparisons.
    rt.selected_map = "southside_quickmart";
    rt.current_room = "market";
    rt.player_pos = Vector2(300, 500);
    rt.player_facing = "left";
    rt.elapsed = 900.0;
    rt.next_enemy_uid = 40;
    rt.spawn_timer = 1.7;
    rt.door_cooldown = 0.3;
    // A maximum of 120 gives the health figures checked later: 84 on entering the arena is 70%, 42
    // on returning is 35%.
    rt.player_max_hp = 120.0;
    for (Array* list : {&rt.enemies, &rt.reports, &rt.bullets, &rt.dynamites, &rt.dynamite_explosions, &rt.grenades,
                        &rt.grenade_explosions, &rt.launcher_rounds, &rt.launcher_explosions, &rt.spell_effects,
                        &rt.enemy_projectiles, &rt.carts, &rt.pickups, &rt.door_enemy_transfers, &rt.mime_walls})
        list->push_back(Dictionary{{"uid", 7}, {"room", "market"}, {"pos", Vector2(100, 200)}, {"hp", 20.0}});
}

// Counts exact matches, each comparison adding 0 or 1. The probe's floater lookup shows that a
// text appeared, but not that it appeared once or once per kill.
int count_floaters(const HarmProbe& rt, const std::string& text) {
    int n = 0;
    for (const auto& f : rt.floaters) n += f.text == text;
    return n;
}

TEST(ReviveTrial, ThreeWavesInTheArenaThenBackToTheVerySameShift) {
    Quiet quiet;
    HarmProbe rt;
    fill_shift(rt);
    // Copied before the trial starts, because beginning it empties the live lists and the equality
    // checks at the end need the old contents.
    const Dictionary save_before = rt.save_data.duplicate(true);
    const Array enemies_before = rt.enemies.duplicate(true);
    const Array reports_before = rt.reports.duplicate(true);
    const Array pickups_before = rt.pickups.duplicate(true);
    const Array walls_before = rt.mime_walls.duplicate(true);

    rt.upgrade_levels["employee_month"] = 1;
    // The state after a consumed revive is set by hand, which keeps this test on the trial itself.
    // The used flag matters again at the very end, where a second fall must not be revived.
    rt.revive_trial_pending = true;
    rt.employee_month_revive_used = true;
    // Raised so that the check after the start can show that both are lowered; a paused arena
    // would not run.
    rt.game_paused = true;
    rt.upgrade_open = true;
    rt.begin_employee_month_revive_trial();

    // The arena, with the shift's lists emptied.
    EXPECT_TRUE(rt.revive_trial_active);
    EXPECT_FALSE(rt.revive_trial_pending);
    EXPECT_EQ(rt.selected_map, "expedition_gauntlet");
    EXPECT_EQ(rt.current_room, "paranormal_trial");
    EXPECT_EQ(rt.player_pos, Vector2(640, 430));
    EXPECT_EQ(rt.player_facing, "front");
    EXPECT_TRUE(rt.enemies.empty() && rt.reports.empty() && rt.pickups.empty() && rt.mime_walls.empty());
    EXPECT_DOUBLE_EQ(rt.player_hp, 84.0);
    EXPECT_EQ(rt.invuln, 2.0);
    EXPECT_EQ(rt.player_daze_resist_timer, 5.0);
    EXPECT_FALSE(rt.game_paused || rt.upgrade_open);
    EXPECT_NE(rt.floater("HELL REINSTATEMENT // CLEAR THREE WAVES"), nullptr);

    // The template of the shift's 900 s would double health; the arena holds it at x1.6.
    HarmProbe reference;
    // Both figures in the comment above fit 1 + elapsed / 900: 900 s gives 2.0 and 540 s gives
    // 1.6. A second probe supplies the templates so that rt's own clock is not touched.
    reference.elapsed = 540.0;
    const double skeleton_hp = reference.enemy_template("skeleton").get("hp").as_float();
    const double demon_hp = reference.enemy_template("demon").get("hp").as_float();
    const double vampire_hp = reference.enemy_template("vampire").get("hp").as_float();
    const double ghost_hp = reference.enemy_template("ghost").get("hp").as_float();
    // Ghost is the last branch, so a kind outside these four would be measured against ghost
    // health.
    auto template_hp = [&](const std::string& kind) {
        return kind == "skeleton"  ? skeleton_hp
               : kind == "demon"   ? demon_hp
               : kind == "vampire" ? vampire_hp
                                   : ghost_hp;
    };

    const double dt = 1.0 / 60.0;
    double t = 0.0;
    std::vector<double> wave_times;
    int trial_enemies = 0;
    // At most 1800 frames, or 30 s, where the trial needs under 5 s. A trial that never closes
    // then fails the assertion after the loop and does not hang the run.
    for (int frame = 0; frame < 60 * 30 && rt.revive_trial_active; ++frame) {
        // Read before the update, so a changed number marks the very frame in which a wave
        // spawned.
        const int64_t wave_before = rt.revive_trial_wave;
        rt.update_revive_trial(dt);
        t += dt;
        if (rt.revive_trial_wave != wave_before) {
            wave_times.push_back(t);
            const int64_t wave = rt.revive_trial_wave;
            // Health factors are 0.90, 0.98 and 1.06 for waves 1 to 3. The champion, first in wave
            // 3, takes 1.85 in place of 1.06.
            const double hp_factor = 0.9 + 0.08 * double(wave - 1);
            ASSERT_EQ(static_cast<int64_t>(rt.enemies.size()), rt.revive_trial_enemy_count(2 + wave));
            for (size_t i = 0; i < rt.enemies.size(); ++i) {
                const Dictionary e = rt.enemies[i].as_dictionary();
                SCOPED_TRACE(plume::fmt("wave %d enemy %d", wave, int64_t(i)));
                const std::string kind = e.get("type").as_string();
                EXPECT_TRUE(e.get("revive_trial").as_bool());
                EXPECT_FALSE(e.get("rare").as_bool());
                EXPECT_FALSE(e.get("boss").as_bool());
                EXPECT_EQ(e.get("room").as_string(), "paranormal_trial");
                const bool champion = wave == 3 && i == 0;
                EXPECT_EQ(e.get("revive_champion", false).as_bool(), champion);
                const double want = template_hp(kind) * (champion ? 1.85 : hp_factor);
                EXPECT_NEAR(e.get("hp").as_float(), want, 1e-9) << kind;
                EXPECT_NEAR(e.get("max_hp").as_float(), want, 1e-9);
                if (champion) {
                    const Dictionary base = reference.enemy_template(kind);
                    EXPECT_NEAR(e.get("damage").as_float(), base.get("damage").as_float() * 1.18, 1e-9);
                    EXPECT_NEAR(e.get("radius").as_float(), base.get("radius").as_float() * 1.15, 1e-9);
                }
                // On the ring around (640, 420), odd slots further out, inside the arena's margins.
                const Vector2 p = e.get("pos").as_vector2();
                // Slots are spread evenly from -27 degrees: slot 0 stands at about (867, 304). The
                // sideways limits are 554 from the centre and out of reach, but downwards the
                // limit is 212, so an enemy straight below would be held at y 632.
                const double angle = -0.15 * plume::PI + plume::TAU * double(i) / double(rt.enemies.size());
                const double r = 255.0 + (i % 2 ? 42.0 : 0.0);
                EXPECT_NEAR(p.x, std::clamp(640.0 + std::cos(angle) * r, 86.0, 1194.0), 1e-3);
                EXPECT_NEAR(p.y, std::clamp(420.0 + std::sin(angle) * r, 163.0, 632.0), 1e-3);
            }
            // Added up before the kills empty the list; the sum is matched later with the trial's
            // kill count and its closing floaters.
            trial_enemies += static_cast<int>(rt.enemies.size());
            // Cleared at once, as the officer's weapons would.
            while (!rt.enemies.empty()) rt.kill_enemy(0);
        }
    }
    ASSERT_FALSE(rt.revive_trial_active);
    ASSERT_EQ(wave_times.size(), 3u);
    // The later gaps have one dt more because the kills fall between two updates, so the pause
    // starts a frame after the wave appeared. The tolerance is two frames, about 0.033 s.
    EXPECT_NEAR(wave_times[0], 1.35, 2 * dt);
    EXPECT_NEAR(wave_times[1] - wave_times[0], 1.1 + dt, 2 * dt);
    EXPECT_NEAR(t - wave_times[2], 1.05 + dt, 2 * dt);
    EXPECT_EQ(count_floaters(rt, "HELL WAVE 3 / 3"), 1);
    EXPECT_EQ(rt.revive_trial_kills, trial_enemies);
    EXPECT_EQ(count_floaters(rt, "HELL INCIDENT CLOSED"), trial_enemies);

    // The shift as it was: lists, place, clock and uids; nothing from the arena.
    EXPECT_EQ(rt.selected_map, "southside_quickmart");
    EXPECT_EQ(rt.current_room, "market");
    EXPECT_EQ(rt.player_pos, Vector2(300, 500));
    EXPECT_EQ(rt.player_facing, "left");
    EXPECT_EQ(rt.enemies, enemies_before);
    EXPECT_EQ(rt.reports, reports_before);
    EXPECT_EQ(rt.pickups, pickups_before);
    EXPECT_EQ(rt.mime_walls, walls_before);
    // The uid counter returns to its old value although the arena spawned enemies of its own.
    EXPECT_EQ(rt.next_enemy_uid, 40);
    EXPECT_EQ(rt.elapsed, 900.0);
    EXPECT_EQ(rt.spawn_timer, 1.7);
    // Arena kills go to revive_trial_kills and must not leak into the shift's totals.
    EXPECT_EQ(rt.kills, 0);
    EXPECT_TRUE(rt.run_kill_types.empty());
    EXPECT_EQ(rt.save_data, save_before);  // no credits from the arena
    EXPECT_TRUE(rt.revive_trial_saved_world.empty());
    // Back at 35% with the grace windows.
    EXPECT_DOUBLE_EQ(rt.player_hp, 42.0);
    EXPECT_EQ(rt.invuln, 4.0);
    EXPECT_EQ(rt.player_daze_resist_timer, 7.0);
    EXPECT_GE(rt.bloodlust_damage_timer, 1.5);
    EXPECT_NE(rt.floater("REINSTATED // 35% HEALTH // GET BACK TO WORK"), nullptr);
    EXPECT_EQ(rt.sound_count("levelup@-4"), 1);

    // A second fall goes on to the end of the run: the revive is spent.
    rt.invuln = 0.0;
    // With the 4 s of invulnerability and any dodge out of the way, 500 damage is sure to exceed
    // the 42 health left.
    rt.dodge_override = 0.0;
    rt.hurt_player(500.0);
    EXPECT_FALSE(rt.revive_trial_pending);
    EXPECT_EQ(rt.ended_runs, std::vector<bool>{false});
}

TEST(ReviveTrial, ATickThatFellsTheOfficerInTheArenaFailsTheTrialAndTheRun) {
    Quiet quiet;
    HarmProbe rt;
    fill_shift(rt);
    const Array enemies_before = rt.enemies.duplicate(true);
    // The pending flag alone is enough to begin; no employee_month level is set here.
    rt.revive_trial_pending = true;
    rt.begin_employee_month_revive_trial();
    // One long step is enough to get past the 1.35 s pause before the first wave.
    rt.update_revive_trial(1.4);
    ASSERT_FALSE(rt.enemies.empty());

    rt.invuln = 0.0;
    rt.player_hp = 1.0;
    // The next poison tick is due in 0.01 s, so the 0.02 s step below sets it off while the
    // officer has 1 health left.
    rt.player_status_effects["poison"] = Dictionary{{"remaining", 3.0}, {"potency", 2.0}, {"tick", 0.01}};
    rt.update_revive_trial(0.02);
    EXPECT_FALSE(rt.revive_trial_active);
    // The failure is carried out within the same update, so no failure is left waiting for a later
    // frame.
    EXPECT_FALSE(rt.revive_trial_failure_pending);
    EXPECT_EQ(rt.player_hp, 0.0);
    EXPECT_EQ(rt.run_failure_reason, "EMPLOYEE OF THE MONTH REINSTATEMENT DENIED // YOU CLOCKED OUT IN HELL.");
    EXPECT_EQ(rt.ended_runs, std::vector<bool>{false});
    // A failed trial also puts the shift's world back, and the run then ends as lost.
    EXPECT_EQ(rt.enemies, enemies_before);
    EXPECT_EQ(rt.current_room, "market");

    // The endings do nothing once the trial is over.
    rt.fail_revive_trial();
    rt.complete_revive_trial();
    // Still one ended run, and health stays at 0: a late completion must not hand back the 35%.
    EXPECT_EQ(rt.ended_runs.size(), 1u);
    EXPECT_EQ(rt.player_hp, 0.0);
}

}  // namespace
