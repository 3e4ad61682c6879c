// One frame of a running shift: the only place that orders what a shift does in a frame.
#include <algorithm>
#include <cmath>

#include "runtime/gameplay/runtime_gameplay.hpp"
#include "plume/format.hpp"

namespace marrowby {

namespace {

// Every short timer stops at 0, never below.
void tick(double& timer, double delta) { timer = std::max(0.0, timer - delta); }

bool is_patrol_mode_id(const std::string& mode) {
    return mode == "standard" || mode == "endless" || mode == "unsecured" || mode == "postal";
}

// The revive trial runs its own frame; nothing of the shift moves meanwhile. True while it runs.
bool revive_trial_frame(RuntimeGameplay& rt, double delta) {
    if (rt.revive_trial_pending && !rt.revive_trial_active) rt.begin_employee_month_revive_trial();
    if (!rt.revive_trial_active) return false;
    rt.update_revive_trial(delta);
    return true;
}

// The open exit choice freezes the shift, the clock included.
bool exit_choice_holds_shift(RuntimeGameplay& rt) {
    if (!rt.backrooms_exit_choice_open) return false;
    rt.joystick_vector = plume::Vector2();
    return true;
}

void advance_run_clock(RuntimeGameplay& rt, double delta) {
    rt.elapsed += delta;
    if (!rt.is_endless_game_mode() && rt.selected_game_mode != "story")
        rt.elapsed = std::min(rt.elapsed, rt.shift_length + 120.0);
    rt.shift_clock_text = rt.get_shift_time(rt.elapsed);
    rt.shift_end_clock_text = rt.get_shift_end_time();
}

// A downed officer in a shared run sees the clock and nothing else.
bool downed_in_shared_run(RuntimeGameplay& rt, double delta) {
    if (!rt.mp_game_active || rt.mp_local_player_can_act()) return false;
    rt.joystick_vector = plume::Vector2();
    advance_run_clock(rt, delta);
    return true;
}

void tick_short_timers(RuntimeGameplay& rt, double delta) {
    for (double* timer :
         {&rt.invuln, &rt.player_hurt_flash, &rt.flashlight_fx, &rt.radio_fx, &rt.incident_capacitor_fx,
          &rt.incident_capacitor_cooldown, &rt.pickup_sound_cd, &rt.buff_notice_timer, &rt.hit_chain_timer,
          &rt.player_dazed_timer, &rt.player_daze_resist_timer, &rt.parkour_cooldown, &rt.parkour_fx_timer})
        tick(*timer, delta);
}

// Boosts and the caffeine crash; which ran is noted before anything ticks.
void tick_boosts(RuntimeGameplay& rt, double delta) {
    const bool coffee_was_running = rt.coffee_boost_timer > 0.0;
    const bool crash_was_running = rt.coffee_crash_timer > 0.0;
    const bool creatine_was_running = rt.creatine_boost_timer > 0.0;
    tick(rt.coffee_boost_timer, delta);
    if (coffee_was_running && rt.coffee_boost_timer <= 0.0) {
        rt.coffee_crash_timer = std::max(rt.coffee_crash_timer, RuntimeState::COFFEE_CRASH_DURATION);
        const plume::Color crash_color = plume::Color::from_hex("#b68a7c");
        rt.add_floater("CAFFEINE CRASH // -12% MOVE // -14% ATTACK SPEED", plume::Vector2(640, 185), crash_color, 0.9,
                       true);
        rt.set_buff_notice(
            "CAFFEINE CRASH",
            plume::format("-12%% MOVE // -14%% ATTACK SPEED // %.0fs", {RuntimeState::COFFEE_CRASH_DURATION}), 2.1,
            crash_color, true);
    }
    tick(rt.coffee_crash_timer, delta);
    if (crash_was_running && rt.coffee_crash_timer <= 0.0 && !coffee_was_running)
        rt.set_buff_notice("CAFFEINE CRASH OVER", "Movement and weapon speed restored.", 1.35,
                           plume::Color::from_hex("#94a7a8"));
    tick(rt.creatine_boost_timer, delta);
    if (creatine_was_running && rt.creatine_boost_timer <= 0.0)
        rt.set_buff_notice("CREATINE ENDED", "Melee damage and reach returned to normal.", 1.25,
                           plume::Color::from_hex("#94a7a8"));
}

void tick_melee_and_kill_streak(RuntimeGameplay& rt, double delta) {
    tick(rt.melee_swing_timer, delta);
    tick(rt.serial_kill_timer, delta);
    if (rt.serial_kill_timer <= 0.0) rt.serial_kill_count = 0;
}

// The hit chain lapses with its timer; the shake eases toward its target, or off when the player
// turned it off. The per-frame status lines are cleared for their systems to set again.
void settle_hit_chain_and_shake(RuntimeGameplay& rt, double delta) {
    if (rt.hit_chain_timer <= 0.0) {
        rt.hit_chain_count = 0;
        rt.shake_trauma = 0.0;
        rt.shake_target_strength = 0.0;
    }
    rt.shake_phase += delta * 5.8;
    rt.shake_strength += (rt.shake_target_strength - rt.shake_strength) * std::min(1.0, delta * 5.0);
    rt.incident_status_text = "";
    rt.story_objective_status_text = "";
    rt.expedition_status_text = "";
    const float follow = static_cast<float>(std::min(1.0, delta * 7.0));
    const bool shake_on =
        rt.save_data.get("settings", plume::Dictionary()).as_dictionary().get("shake", true).booleanize();
    if (shake_on && rt.shake_strength > 0.03) {
        const plume::Vector2 target(std::sin(rt.shake_phase) * rt.shake_strength,
                                    std::cos(rt.shake_phase * 0.73) * rt.shake_strength * 0.58);
        rt.screen_shake = rt.screen_shake.lerp(target, follow);
    } else if (rt.screen_shake.length() > 0.05f) {
        rt.screen_shake = rt.screen_shake.lerp(plume::Vector2(), follow);
    } else {
        rt.screen_shake = plume::Vector2();
    }
}

// The weapons and everything in flight, in both a shared run and the common tail.
void update_combat_objects(RuntimeGameplay& rt, double delta) {
    rt.update_weapons(delta);
    rt.update_bullets(delta);
    rt.update_dynamites(delta);
    rt.update_grenades(delta);
    rt.update_launcher_rounds(delta);
    rt.update_spell_effects(delta);
    rt.update_enemy_projectiles(delta);
}

// What the mode's world step found out for the end of the frame.
struct WorldStep {
    bool run_over = false;
    bool patrol = false;
    bool accordium = false;
};

WorldStep mode_world_step(RuntimeGameplay& rt, const std::string& mode, double delta) {
    WorldStep step;
    if (mode == "story") {
        rt.update_story_level_1(delta);
        rt.update_enemies(delta);
    } else if (mode == "expedition") {
        rt.expedition_update_world(delta);
        if (rt.screen != "game") {  // the expedition failed and the run is over
            step.run_over = true;
            return step;
        }
        rt.update_enemies(delta);
    } else if (mode == "unarmed") {
        step.accordium = rt.is_accordium_run();
        if (step.accordium) rt.update_accordium_level(delta);
        else rt.update_hotel_population(delta);
        rt.update_service_tasks(delta);
        rt.update_enemies(delta);
    } else if (mode == "backrooms") {
        rt.update_spawning(delta);
        rt.update_enemies(delta);
    } else if (is_patrol_mode_id(mode) && rt.patrol_wave_mode_enabled()) {
        step.patrol = true;
        rt.update_patrol_wave_progression(delta);
        if (rt.patrol_wave_phase == "wave") rt.update_spawning(delta);
        rt.update_enemies(delta);
        // Again at once, so the wave whose last enemy died this frame also ends this frame.
        rt.update_patrol_wave_progression(0.0);
    }
    return step;
}

// What every mode runs after its world step.
void common_tail(RuntimeGameplay& rt, double delta) {
    rt.update_reports(delta);
    rt.update_pickups(delta);
    rt.update_crates(delta);
    rt.update_map_incidents(delta);
    update_combat_objects(rt, delta);
    rt.update_carts(delta);
}

// Only a standard shift's final boss and a finished hotel shift win a run here.
void decide_run_won(RuntimeGameplay& rt, const std::string& mode, const WorldStep& step) {
    if (step.patrol) {
        if (rt.patrol_wave_finish_pending) {
            rt.patrol_wave_finish_pending = false;
            rt.end_run(true);
        }
    } else if (mode == "unarmed" && !step.accordium) {
        if (rt.elapsed >= rt.shift_length && rt.service_tasks.empty() &&
            rt.scheduled_service_cursor >= static_cast<int64_t>(rt.scheduled_service_defs.size()))
            rt.end_run(true);
    }
}

}  // namespace

void RuntimeGameplay::update_game(double delta) {
    crate_status_text = "";
    if (revive_trial_frame(*this, delta)) return;
    if (exit_choice_holds_shift(*this)) return;
    if (downed_in_shared_run(*this, delta)) return;

    advance_run_clock(*this, delta);
    run_statuses = build_run_statuses();
    tick_short_timers(*this, delta);
    tick_boosts(*this, delta);
    tick_melee_and_kill_streak(*this, delta);

    // A status tick or a chaos system may kill the officer into the revive trial: it begins next
    // frame, and nothing after the killing phase runs in this one.
    update_player_status_effects(delta);
    update_trainee_recovery(delta);
    update_onboarding(delta);
    if (revive_trial_pending) return;
    update_chaos_systems(delta);
    update_bloodlust(delta);
    if (revive_trial_pending) return;

    update_door_dash_perk(delta);
    update_mime_walls(delta);
    update_content_equipment(delta);
    settle_hit_chain_and_shake(*this, delta);

    update_player(delta);
    if (revive_trial_pending) return;
    if (is_expedition_run()) expedition_update_local_environment(delta);

    // Followers through doors are the server's business in a shared run.
    if (!mp_game_active) update_door_enemy_transfers(delta);
    // A shared run runs only the local officer's side; the server owns the world and the end.
    if (mp_game_active) {
        update_crates(delta);
        update_combat_objects(*this, delta);
        return;
    }

    const std::string mode = selected_game_mode;
    const WorldStep step = mode_world_step(*this, mode, delta);
    if (step.run_over) return;
    common_tail(*this, delta);
    decide_run_won(*this, mode, step);
}

}  // namespace marrowby
