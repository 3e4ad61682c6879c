// One frame of a running shift: the only place that orders what a shift does in a frame.
#include <algorithm>
#include <cmath>

#include "runtime/gameplay/runtime_gameplay.hpp"
#include "plume/format.hpp"

namespace marrowby {

namespace {

// Every short timer stops at 0, never below.
void tick(double& timer, double delta) {
    timer = std::max(0.0, timer - delta);
}

bool is_patrol_mode_id(const std::string& mode) {
    return mode == "standard" || mode == "endless" || mode == "unsecured" || mode == "postal";
}

}  // namespace

void RuntimeGameplay::update_game(double delta) {
    // 1.
    crate_status_text = "";

    // 2. The revive trial runs its own frame; nothing of the shift moves meanwhile.
    if (revive_trial_pending && !revive_trial_active) begin_employee_month_revive_trial();
    if (revive_trial_active) {
        update_revive_trial(delta);
        return;
    }

    // 3. The open exit choice freezes the shift, the clock included.
    if (backrooms_exit_choice_open) {
        joystick_vector = plume::Vector2();
        return;
    }

    auto advance_clock = [&] {
        elapsed += delta;
        if (!is_endless_game_mode() && selected_game_mode != "story")
            elapsed = std::min(elapsed, shift_length + 120.0);
        shift_clock_text = get_shift_time(elapsed);
        shift_end_clock_text = get_shift_end_time();
    };

    // 4. A downed officer in a shared run sees the clock and nothing else.
    if (mp_game_active && !mp_local_player_can_act()) {
        joystick_vector = plume::Vector2();
        advance_clock();
        return;
    }

    // 5, 6.
    advance_clock();
    // 7.
    run_statuses = build_run_statuses();

    // 8.
    for (double* timer :
         {&invuln, &player_hurt_flash, &flashlight_fx, &radio_fx, &incident_capacitor_fx,
          &incident_capacitor_cooldown, &pickup_sound_cd, &buff_notice_timer, &hit_chain_timer,
          &player_dazed_timer, &player_daze_resist_timer, &parkour_cooldown, &parkour_fx_timer})
        tick(*timer, delta);

    // 9. Boosts and the caffeine crash; which ran is noted before anything ticks.
    const bool coffee_was_running = coffee_boost_timer > 0.0;
    const bool crash_was_running = coffee_crash_timer > 0.0;
    const bool creatine_was_running = creatine_boost_timer > 0.0;
    tick(coffee_boost_timer, delta);
    if (coffee_was_running && coffee_boost_timer <= 0.0) {
        coffee_crash_timer = std::max(coffee_crash_timer, COFFEE_CRASH_DURATION);
        const plume::Color crash_color = plume::Color::from_hex("#b68a7c");
        add_floater("CAFFEINE CRASH // -12% MOVE // -14% ATTACK SPEED", plume::Vector2(640, 185), crash_color,
                    0.9, true);
        set_buff_notice("CAFFEINE CRASH",
                        plume::format("-12%% MOVE // -14%% ATTACK SPEED // %.0fs", {COFFEE_CRASH_DURATION}),
                        2.1, crash_color, true);
    }
    tick(coffee_crash_timer, delta);
    if (crash_was_running && coffee_crash_timer <= 0.0 && !coffee_was_running)
        set_buff_notice("CAFFEINE CRASH OVER", "Movement and weapon speed restored.", 1.35,
                        plume::Color::from_hex("#94a7a8"));
    tick(creatine_boost_timer, delta);
    if (creatine_was_running && creatine_boost_timer <= 0.0)
        set_buff_notice("CREATINE ENDED", "Melee damage and reach returned to normal.", 1.25,
                        plume::Color::from_hex("#94a7a8"));

    // 10.
    tick(melee_swing_timer, delta);
    tick(serial_kill_timer, delta);
    if (serial_kill_timer <= 0.0) serial_kill_count = 0;

    // 11, 12. A status tick may kill the officer into the revive trial: it begins next frame.
    update_player_status_effects(delta);
    update_trainee_recovery(delta);
    update_onboarding(delta);
    if (revive_trial_pending) return;

    // 13.
    update_chaos_systems(delta);
    update_bloodlust(delta);
    if (revive_trial_pending) return;

    // 14.
    update_door_dash_perk(delta);
    update_mime_walls(delta);
    update_content_equipment(delta);

    // 15. Hit chain and screen shake.
    if (hit_chain_timer <= 0.0) {
        hit_chain_count = 0;
        shake_trauma = 0.0;
        shake_target_strength = 0.0;
    }
    shake_phase += delta * 5.8;
    shake_strength += (shake_target_strength - shake_strength) * std::min(1.0, delta * 5.0);
    incident_status_text = "";
    story_objective_status_text = "";
    expedition_status_text = "";
    {
        const float follow = static_cast<float>(std::min(1.0, delta * 7.0));
        const bool shake_on =
            save_data.get("settings", plume::Dictionary()).as_dictionary().get("shake", true).booleanize();
        if (shake_on && shake_strength > 0.03) {
            const plume::Vector2 target(std::sin(shake_phase) * shake_strength,
                                        std::cos(shake_phase * 0.73) * shake_strength * 0.58);
            screen_shake = screen_shake.lerp(target, follow);
        } else if (screen_shake.length() > 0.05f) {
            screen_shake = screen_shake.lerp(plume::Vector2(), follow);
        } else {
            screen_shake = plume::Vector2();
        }
    }

    // 16.
    update_player(delta);
    if (revive_trial_pending) return;

    // 17.
    if (is_expedition_run()) expedition_update_local_environment(delta);

    // 18. Followers through doors are the server's business in a shared run.
    if (!mp_game_active) update_door_enemy_transfers(delta);

    // 19. A shared run runs only the local officer's side; the server owns the world and the end.
    // The weapons and everything in flight, in both a shared run and the common tail.
    auto update_combat_objects = [&] {
        update_weapons(delta);
        update_bullets(delta);
        update_dynamites(delta);
        update_grenades(delta);
        update_launcher_rounds(delta);
        update_spell_effects(delta);
        update_enemy_projectiles(delta);
    };
    if (mp_game_active) {
        update_crates(delta);
        update_combat_objects();
        return;
    }

    // 20. The mode's world step.
    const std::string mode = selected_game_mode;
    bool accordium = false;
    bool patrol = false;
    if (mode == "story") {
        update_story_level_1(delta);
        update_enemies(delta);
    } else if (mode == "expedition") {
        expedition_update_world(delta);
        if (screen != "game") return;  // the expedition failed and the run is over
        update_enemies(delta);
    } else if (mode == "unarmed") {
        accordium = is_accordium_run();
        if (accordium)
            update_accordium_level(delta);
        else
            update_hotel_population(delta);
        update_service_tasks(delta);
        update_enemies(delta);
    } else if (mode == "backrooms") {
        update_spawning(delta);
        update_enemies(delta);
    } else if (is_patrol_mode_id(mode) && patrol_wave_mode_enabled()) {
        patrol = true;
        update_patrol_wave_progression(delta);
        if (patrol_wave_phase == "wave") update_spawning(delta);
        update_enemies(delta);
        // Again at once, so the wave whose last enemy died this frame also ends this frame.
        update_patrol_wave_progression(0.0);
    }

    // 21. The common tail.
    update_reports(delta);
    update_pickups(delta);
    update_crates(delta);
    update_map_incidents(delta);
    update_combat_objects();
    update_carts(delta);

    // 22. Only a standard shift's final boss and a finished hotel shift win a run here.
    if (patrol) {
        if (patrol_wave_finish_pending) {
            patrol_wave_finish_pending = false;
            end_run(true);
        }
    } else if (mode == "unarmed" && !accordium) {
        if (elapsed >= shift_length && service_tasks.empty() &&
            scheduled_service_cursor >= static_cast<int64_t>(scheduled_service_defs.size()))
            end_run(true);
    }
}

}  // namespace marrowby
