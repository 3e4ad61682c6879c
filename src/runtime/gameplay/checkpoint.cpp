// The standard checkpoint: each non-final patrol boss defeat secures one return point, used once.
#include <algorithm>

#include "runtime/gameplay/runtime_gameplay.hpp"
#include "plume/format.hpp"
#include "game/map_library.hpp"

namespace marrowby {

// Keeps one snapshot of the run and rewinds to it after a defeat. Securing fills
// standard_checkpoint, and a later one replaces it whole. An offer needs a stored snapshot: it
// raises checkpoint_resume_prompt and pauses the game. Resume and abandon both do nothing until
// that flag is up, and both drop the flag and empty the snapshot, so an offer is answered once.
// Resume rebuilds the run from the snapshot, while abandon ends it as a failure.
bool RuntimeGameplay::standard_checkpoint_enabled() { return !mp_game_active && selected_game_mode == "standard"; }

void RuntimeGameplay::secure_standard_checkpoint() {
    // With patrol_wave_completion_armed set nothing is secured, and a checkpoint stored earlier
    // stays as it was.
    if (!standard_checkpoint_enabled() || patrol_wave_completion_armed) return;
    plume::Dictionary cp;
    // The wave to come is stored, not the one just fought: secured at index 4, the snapshot holds
    // 5, and the return starts wave 5 from its beginning.
    cp["wave"] = patrol_wave_index + 1;
    cp["boss_cycle"] = patrol_wave_boss_cycle;
    cp["elapsed"] = elapsed;
    cp["room"] = current_room;
    cp["player_pos"] = player_pos;
    cp["player_max_hp"] = player_max_hp;
    cp["level"] = level;
    cp["xp"] = xp;
    cp["xp_next"] = xp_next;
    // Containers are duplicated deeply, so what the run does to them after this moment cannot
    // change the snapshot.
    cp["upgrade_levels"] = upgrade_levels.duplicate(true);
    cp["kills"] = kills;
    cp["run_damage_taken"] = run_damage_taken;
    cp["run_kill_types"] = run_kill_types.duplicate(true);
    cp["run_boss_kills"] = run_boss_kills;
    cp["run_rare_kills"] = run_rare_kills;
    // The balance comes from save_data, not from a run counter, so the return can set the saved
    // balance itself back.
    cp["credits"] = save_data.get("credits", 0).as_int(0);
    cp["run_crate_credits"] = run_crate_credits;
    cp["run_incident_credits"] = run_incident_credits;
    cp["run_incidents_fixed"] = run_incidents_fixed;
    cp["room_crates"] = room_crates.duplicate(true);
    cp["room_incidents"] = room_incidents.duplicate(true);
    cp["reports"] = reports.duplicate(true);
    cp["pickups"] = pickups.duplicate(true);
    standard_checkpoint = cp;
    add_floater(plume::fmt("CHECKPOINT SECURED // WAVE %d", cp.get("wave").as_int()), plume::Vector2(640, 218),
                plume::Color::from_hex("#80d9c7"), 2.1, true);
    play_sfx("radio", -14.0);
}

// False leaves all state as it was. True means the prompt is up and the game paused with the
// officer at zero health; the checkpoint is still stored, and resume or abandon decides what
// becomes of it.
bool RuntimeGameplay::offer_standard_checkpoint_return() {
    if (!standard_checkpoint_enabled() || standard_checkpoint.empty()) return false;
    checkpoint_resume_prompt = true;
    game_paused = true;
    upgrade_open = false;
    joystick_vector = plume::Vector2();
    player_hp = 0.0;
    return true;
}

// Works in a fixed order: take the snapshot, clear what was live, restore progress, place the
// officer, restart the wave, then refresh what is derived from those values and save.
void RuntimeGameplay::resume_standard_checkpoint() {
    if (!checkpoint_resume_prompt || standard_checkpoint.empty()) return;
    // Consumed: a second death before the next boss falls ends the run.
    const plume::Dictionary cp = standard_checkpoint.duplicate(true);
    // Emptied only after cp has its own deep copy, which the rest of the method reads.
    standard_checkpoint = plume::Dictionary();
    checkpoint_resume_prompt = false;
    game_paused = false;
    pause_settings_open = false;
    upgrade_open = false;
    upgrade_choices = plume::Array();

    // The list holds pointers, so the assignment empties the members themselves. reports and
    // pickups are among them and are refilled from the snapshot further down; that must stay after
    // this loop. The floaters announcing the return are likewise added later.
    for (plume::Array* list : {&enemies, &reports, &bullets, &dynamites, &dynamite_explosions, &grenades,
                               &grenade_explosions, &launcher_rounds, &launcher_explosions, &spell_effects,
                               &enemy_projectiles, &pickups, &floaters, &door_enemy_transfers, &mime_walls}) {
        *list = plume::Array();
    }
    property_manager_q_uid = -1;
    property_manager_assistant_uid = -1;
    property_manager_shared_max = 0.0;

    // Each numeric read falls back to the field's present value, so a key absent from the snapshot
    // leaves that field unchanged. run_kill_types and upgrade_levels fall back to empty
    // dictionaries instead.
    elapsed = cp.get("elapsed", elapsed).as_float(elapsed);
    kills = cp.get("kills", kills).as_int(kills);
    run_damage_taken = cp.get("run_damage_taken", run_damage_taken).as_float(run_damage_taken);
    run_kill_types = cp.get("run_kill_types", plume::Dictionary()).as_dictionary().duplicate(true);
    run_boss_kills = cp.get("run_boss_kills", run_boss_kills).as_int(run_boss_kills);
    run_rare_kills = cp.get("run_rare_kills", run_rare_kills).as_int(run_rare_kills);
    level = cp.get("level", level).as_int(level);
    xp = cp.get("xp", xp).as_float(xp);
    xp_next = cp.get("xp_next", xp_next).as_float(xp_next);
    upgrade_levels = cp.get("upgrade_levels", plume::Dictionary()).as_dictionary().duplicate(true);
    player_max_hp = cp.get("player_max_hp", player_max_hp).as_float(player_max_hp);
    // Health is worked out from the maximum restored just above: 100 gives 72, and a maximum of 1
    // gives 1 rather than 0.72. The floor keeps the officer from returning at zero.
    player_hp = std::max(1.0, player_max_hp * 0.72);
    invuln = 2.0;

    // The room comes first, because both the spawn lookup and the search for a free spot use it.
    current_room = cp.get("room", current_room).as_string();
    const plume::Vector2 room_spawn = map_lib->get_room_spawn(selected_map, current_room);
    const plume::Vector2 saved = cp.get("player_pos", room_spawn).as_vector2(room_spawn);
    // The saved spot is where the search begins, not a promise: the officer may come back beside
    // it. The room's spawn stands in when no position was stored.
    player_pos = find_safe_room_position(current_room, saved, 16.0);

    patrol_wave_index = std::max<int64_t>(1, cp.get("wave", 1).as_int(1));
    patrol_wave_kills = 0;
    // The goal is computed from the restored index, so it has to follow it. The kill count starts
    // at 0, as the wave is played from the start.
    patrol_wave_goal = patrol_wave_goal_for(patrol_wave_index);
    patrol_wave_boss_cycle = std::max<int64_t>(0, cp.get("boss_cycle", 0).as_int(0));
    patrol_wave_boss_name.clear();
    patrol_wave_intermission = 0.0;
    patrol_wave_phase = "wave";
    patrol_wave_completion_armed = false;
    patrol_wave_finish_pending = false;
    spawn_timer = 0.9;

    // Credits won since the checkpoint are lost with it.
    if (cp.has("credits")) save_data["credits"] = cp.get("credits").as_int(0);
    // These run counters go back together with the balance in save_data, so totals and credits
    // describe the same moment.
    run_crate_credits = cp.get("run_crate_credits", run_crate_credits).as_int(run_crate_credits);
    run_incident_credits = cp.get("run_incident_credits", run_incident_credits).as_int(run_incident_credits);
    run_incidents_fixed = cp.get("run_incidents_fixed", run_incidents_fixed).as_int(run_incidents_fixed);
    if (cp.has("room_crates")) room_crates = cp.get("room_crates").as_dictionary().duplicate(true);
    if (cp.has("room_incidents")) room_incidents = cp.get("room_incidents").as_dictionary().duplicate(true);
    reports = cp.get("reports", plume::Array()).as_array().duplicate(true);
    pickups = cp.get("pickups", plume::Array()).as_array().duplicate(true);

    // Temporary effects do not come back.
    coffee_boost_timer = 0.0;
    coffee_crash_timer = 0.0;
    creatine_boost_timer = 0.0;
    pink_sugar_timer = 0.0;
    slushie_timer = 0.0;
    steroid_timer = 0.0;
    flow_state_timer = 0.0;
    shift_chew_timer = 0.0;
    shift_chew_heal_tick = 0.0;
    shift_chew_effect.clear();
    player_status_effects = plume::Dictionary();
    serial_kill_count = 0;
    serial_kill_timer = 0.0;
    trainee_recovery_delay = 0.0;
    trainee_recovery_active = false;
    hit_chain_timer = 0.0;
    hit_chain_count = 0;
    player_dazed_timer = 0.0;

    // The clock text is derived from elapsed and must be rebuilt after it is restored.
    shift_clock_text = get_shift_time(elapsed);
    navigation_grid_cache.clear();
    navigation_step_cache.clear();
    // Saving comes after the credits are set back, so the balance in save_data is already the
    // checkpoint's.
    save_game();

    add_floater(plume::fmt("CHECKPOINT RETURN // WAVE %d", patrol_wave_index), plume::Vector2(640, 180),
                plume::Color::from_hex("#80d9c7"), 2.3, true);
    add_floater("72% HP // CHECKPOINT CONSUMED", plume::Vector2(640, 214), plume::Color::from_hex("#dfe970"), 2.0,
                true);
    play_sfx("radio", -10.0);
}

// Declining empties the checkpoint and sets the failure reason before end_run, so both are in
// place while the run is being ended.
void RuntimeGameplay::abandon_standard_checkpoint() {
    if (!checkpoint_resume_prompt) return;
    checkpoint_resume_prompt = false;
    standard_checkpoint = plume::Dictionary();
    game_paused = false;
    run_failure_reason = "CHECKPOINT DECLINED // SHIFT ENDED";
    end_run(false);
}

}  // namespace marrowby
