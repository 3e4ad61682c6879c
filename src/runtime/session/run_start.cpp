// The start of a shift in every mode: the selection fixed to what the mode imposes, every run value
// back to its start, the officer's health and reach from training, gear and difficulty, the mode's
// own set-up, the run counted and saved before play begins, and the shift announced.
#include <cmath>

#include "game/ambient_player.hpp"
#include "game/map_library.hpp"
#include "plume/format.hpp"
#include "runtime/session/runtime_session.hpp"
#include "runtime/session/save_values.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

namespace {

constexpr const char* EM_DASH = "\u2014";
// The value a shared shift starts with as it is, and the one solo bonuses are added to.
constexpr double BASE_PLAYER_HP = 110.0;
constexpr double BASE_PICKUP_RADIUS = 90.0;
// Used when the drawn backrooms source names no map.
constexpr const char* BACKROOMS_FALLBACK_MAP = "corvane_plaza";

// One line shown at the start of a shift; the life is handed on to add_floater with the text and
// colour.
struct Announcement {
    std::string text;
    Color color;
    double life;
};

// Gives an empty string for a missing loadout, a missing hand or an item that is not a string, so
// callers can compare names without checking types.
std::string loadout_hand(const Dictionary& save, const char* hand) {
    const Variant loadout = save.get("loadout", Variant());
    if (!loadout.is_dictionary()) return {};
    const Variant item = loadout.dict().get(hand, "");
    return item.is_string() ? item.str() : std::string();
}

// Takes the dictionary by value and returns nothing, so it relies on copies of a Dictionary
// sharing their contents. A missing counter starts from 0.
void add_to_stat(Dictionary stats, const char* key, int64_t amount) {
    stats.set(key, stats.get(key, 0).as_int() + amount);
}

// The map and start hour a mode imposes on the selection.
void impose_mode_map_and_hour(RuntimeSession& rt) {
    // Modes not named below keep the map and hour chosen on the set-up screens.
    const std::string& mode = rt.selected_game_mode;
    if (mode == "story") {
        // Any other level id plays as the first level, so the map and hour agree with the choice
        // run_mode_set_up makes.
        const bool second = rt.story_level_id == "story_level_2";
        rt.selected_map = second ? "vavezira_corvane" : "story_city_01";
        rt.selected_shift_start_hour = second ? 23 : 18;
    } else if (mode == "unarmed") {
        rt.selected_shift_start_hour = rt.selected_map == "the_accordium" ? 18 : 14;
    } else if (mode == "unsecured") {
        rt.selected_shift_start_hour = 8;
    } else if (mode == "backrooms") {
        rt.selected_shift_start_hour = 22;
    } else if (mode == "expedition") {
        // The definition may hold a fractional hour, which is rounded to the nearest whole one;
        // without a value the shift starts at 20.
        rt.selected_shift_start_hour =
            int64_t(std::lround(save_values::real_or(rt.expedition_map_definition(), "start_hour", 20.0)));
    }
}

// Removes what the previous run left in the world. A new list of world objects has to be added
// here, or its contents carry over into the next shift.
void empty_world(RuntimeSession& rt) {
    for (Array* list :
         {&rt.enemies, &rt.reports, &rt.bullets, &rt.dynamites, &rt.dynamite_explosions, &rt.grenades,
          &rt.grenade_explosions, &rt.launcher_rounds, &rt.launcher_explosions, &rt.spell_effects,
          &rt.enemy_projectiles, &rt.carts, &rt.pickups, &rt.floaters, &rt.door_enemy_transfers, &rt.mime_walls})
        *list = Array();
    // Numbering can begin again because the enemies and door transfers have just been emptied. The
    // -1 used elsewhere for "no enemy" lies below this first number.
    rt.next_enemy_uid = 1;
    rt.content_equipment_cooldown = 1.2;
    rt.content_equipment_active_timer = 0.0;
    rt.content_equipment_fx = 0.0;
    rt.navigation_grid_cache.clear();
    rt.navigation_step_cache.clear();
}

// These are the figures end_run pays and records from, so a value left over here would be credited
// to the next run.
void reset_run_counters(RuntimeSession& rt) {
    rt.elapsed = 0.0;
    rt.kills = 0;
    rt.level = 1;
    rt.xp = 0.0;
    rt.xp_next = 14.0;
    rt.run_damage_taken = 0.0;
    rt.run_kill_types = Dictionary();
    rt.run_boss_kills = 0;
    rt.run_rare_kills = 0;
}

// Fixes the length that get_shift_time divides by and end_run caps the time with, and the
// multiplier compute_pay uses.
void set_length_and_pay(RuntimeSession& rt) {
    const Dictionary mode = rt.get_game_mode_def();
    // Unarmed shifts work out their own duration; the other modes take it from their definition or
    // use the default.
    rt.shift_length = rt.selected_game_mode == "unarmed"
                          ? rt.get_unarmed_shift_duration()
                          : save_values::real_or(mode, "duration", RuntimeState::DEFAULT_SHIFT_LENGTH);
    // The factors multiply each other. A mode at 1.2 and a difficulty at 1.5 give 1.8; the night
    // auditor raises that to 2.07 and a body camera to 2.484.
    rt.run_credit_mult =
        save_values::real_or(mode, "credit_mult", 1.0) * save_values::real_or(rt.get_difficulty_def(), "credits", 1.0);
    if (rt.content_current_officer_id() == "night_auditor") rt.run_credit_mult *= 1.15;
    if (rt.has_special_equipment("body_camera")) rt.run_credit_mult *= 1.2;
}

// Settles map, room and position in that order, since each depends on the one before. The map
// library has to exist by the time this runs.
void place_officer(RuntimeSession& rt) {
    if (rt.selected_game_mode == "backrooms") {
        const Dictionary source = rt.random_backrooms_source();
        const Variant map = source.get("map", "");
        // In the backrooms the drawn source replaces the selected map. Its room is used if it has
        // one, otherwise the start room of the map just set.
        rt.selected_map = map.is_string() && !map.str().empty() ? map.str() : BACKROOMS_FALLBACK_MAP;
        const Variant room = source.get("room", "");
        rt.current_room =
            room.is_string() && !room.str().empty() ? room.str() : rt.map_lib->get_start_room(rt.selected_map);
        // The room the officer starts in counts as the first, so the total grows by 1 and the best
        // is at least 1 even if no door is ever used.
        rt.backrooms_room_count = 1;
        Dictionary stats = save_values::stats_record(rt.save_data);
        add_to_stat(stats, "backrooms_total_rooms", 1);
        stats.set("backrooms_best_rooms", std::max<int64_t>(stats.get("backrooms_best_rooms", 0).as_int(), 1));
    } else {
        rt.current_room = rt.map_lib->get_start_room(rt.selected_map);
    }
    // Done after both branches, as the spawn point is looked up by the final map and room.
    rt.player_pos = rt.map_lib->get_room_spawn(rt.selected_map, rt.current_room);
}

// Health and reach: a shared shift starts at the flat base, the server sends its own value later.
void set_officer_statistics(RuntimeSession& rt) {
    const bool solo = !rt.mp_game_active;
    const bool easy_outside_story = rt.selected_difficulty == "weenie" && rt.selected_game_mode != "story";
    rt.player_max_hp = BASE_PLAYER_HP;
    if (solo) {
        // Solo bonuses add up: rank 3 gives 24, the vest 25 and the easy difficulty outside story
        // 20, so 110 becomes 179.
        rt.player_max_hp += 8.0 * double(rt.get_active_skill_rank("hard_head"));
        if (rt.has_special_equipment("ballistic_vest")) rt.player_max_hp += 25.0;
        if (easy_outside_story) rt.player_max_hp += 20.0;
    }
    // Set after the bonuses, so the officer starts at full health.
    rt.player_hp = rt.player_max_hp;
    rt.player_speed = 230.0;
    rt.damage_mult = 1.0;
    rt.xp_mult = 1.0;
    // The skill and the officer's factor count in shared shifts as well. The flat 20 comes after
    // the factor and is not scaled by it: rank 2 gives 110 * 1.18 = 129.8, then 149.8 with the
    // solo bonus.
    rt.pickup_radius = BASE_PICKUP_RADIUS + 10.0 * double(rt.get_active_skill_rank("paper_pusher"));
    if (rt.content_current_officer_id() == "night_auditor") rt.pickup_radius *= 1.18;
    if (solo && easy_outside_story) rt.pickup_radius += 20.0;
}

// Resets the local patrol waves and the server's waves side by side, along with the figures the
// server reports for the player.
void reset_spawning_and_waves(RuntimeSession& rt) {
    rt.spawn_timer = 0.8;
    rt.patrol_wave_phase = "wave";
    rt.patrol_wave_index = 1;
    rt.patrol_wave_kills = 0;
    // The goal has to belong to the wave number set above, so the two change together.
    rt.patrol_wave_goal = rt.patrol_wave_goal_for(1);
    rt.patrol_wave_boss_cycle = 0;
    rt.patrol_wave_boss_name = "";
    rt.patrol_wave_intermission = 0.0;
    rt.patrol_wave_completion_armed = false;
    rt.patrol_wave_finish_pending = false;
    // A new shift drops the checkpoint of the last one and the prompt that offers it.
    rt.standard_checkpoint = Dictionary();
    rt.checkpoint_resume_prompt = false;

    // The shared wave starts blank with number 0, unlike the local one, which begins at wave 1.
    rt.mp_wave_phase = "";
    rt.mp_wave_index = 0;
    rt.mp_wave_kills = 0;
    rt.mp_wave_goal = 0;
    rt.mp_wave_boss_cycle = 0;
    rt.mp_wave_boss_name = "";
    rt.mp_wave_intermission = 0.0;
    rt.mp_authoritative_damage = 0;
    rt.mp_authoritative_kills = 0;
    rt.mp_crew_kills = 0;
    rt.pause_abandon_armed = false;
    rt.mp_authoritative_assists = 0;
    rt.mp_authoritative_pickups = 0;
    rt.mp_authoritative_objectives = 0;
    // compute_pay adds this figure to a shared run's pay, so a value from the last shift would be
    // paid a second time.
    rt.mp_authoritative_reward_points = 0;

    rt.backrooms_secret_exit_ready = false;
    rt.property_manager_q_uid = -1;
    rt.property_manager_assistant_uid = -1;
    rt.property_manager_shared_max = 0.0;
}

// Builds state kept by hand, under the same "left" and "right" keys the saved loadout uses.
Dictionary per_hand(const Variant& left, const Variant& right) { return Dictionary{{"left", left}, {"right", right}}; }

// Turns the carried gear into starting levels, 1 when owned for this run and 0 when not. Hand
// items come from the loadout in the save data, so that must be up to date first.
void set_equipment_levels(RuntimeSession& rt) {
    const std::string left = loadout_hand(rt.save_data, "left");
    const std::string right = loadout_hand(rt.save_data, "right");
    // Looks in both hands but yields a yes or no: a flashlight in each still means level 1.
    auto in_hand = [&](const char* item) { return left == item || right == item; };
    rt.flashlight_level = in_hand("flashlight") ? 1 : 0;
    rt.flashlight_range = 320.0;
    // Converts 22 degrees to radians, about 0.384. It is half the angle, so the full cone is 44
    // degrees wide.
    rt.flashlight_half_angle = 22.0 * plume::PI / 180.0;
    rt.flashlight_rate_mult = 1.0;
    rt.radio_level = in_hand("radio") ? 1 : 0;
    rt.radio_timer = 2.0;
    rt.radio_fx = 0.0;
    rt.camera_level = rt.has_special_equipment("cctv_drone") ? 1 : 0;
    rt.camera_timer = 0.7;
    rt.golf_level = rt.has_special_equipment("golf_keys") ? 1 : 0;
    rt.golf_timer = 5.0;
    // The hands start 0.14 seconds apart, so their first actions do not fall together.
    rt.hand_timers = per_hand(0.12, 0.26);
    rt.railgun_charging = per_hand(false, false);
    // Both directions start as a unit vector to the right, which gives a usable direction before
    // any aiming.
    rt.railgun_charge_dirs = per_hand(Vector2(1, 0), Vector2(1, 0));
    rt.fist_timer = 0.15;
    rt.upgrade_levels = Dictionary();
}

void reset_timers_and_buffs(RuntimeSession& rt) {
    // These cycles begin with time on them, so they are set one by one and kept out of the list of
    // zeroed timers below.
    rt.door_dash_timer = 18.0;
    rt.headphones_cycle_timer = 18.0;
    rt.ufo_cycle_timer = 32.0;
    rt.bloodlust = 100.0;

    // Timers that begin at 0 are cleared through one list of pointers. A new timer of that kind
    // belongs here, or a boost or cooldown would last into the next run.
    for (double* timer : {&rt.parkour_cooldown,
                          &rt.parkour_fx_timer,
                          &rt.hit_chain_timer,
                          &rt.shake_trauma,
                          &rt.shake_phase,
                          &rt.shake_strength,
                          &rt.shake_target_strength,
                          &rt.player_dazed_timer,
                          &rt.player_daze_resist_timer,
                          &rt.incident_capacitor_charge,
                          &rt.incident_capacitor_fx,
                          &rt.incident_capacitor_cooldown,
                          &rt.coffee_boost_timer,
                          &rt.coffee_crash_timer,
                          &rt.creatine_boost_timer,
                          &rt.melee_swing_timer,
                          &rt.buff_notice_timer,
                          &rt.buff_notice_duration,
                          &rt.trainee_recovery_delay,
                          &rt.trainee_recovery_notice_cooldown,
                          &rt.pink_sugar_timer,
                          &rt.slushie_timer,
                          &rt.steroid_timer,
                          &rt.flow_state_timer,
                          &rt.ufo_abduction_fx,
                          &rt.shift_chew_timer,
                          &rt.shift_chew_heal_tick,
                          &rt.bloodlust_damage_timer,
                          &rt.serial_kill_timer,
                          &rt.revive_trial_intermission,
                          &rt.revive_trial_clear_timer,
                          &rt.invuln,
                          &rt.player_hurt_flash})
        *timer = 0.0;
    rt.parkour_fx_start = Vector2();
    rt.parkour_fx_end = Vector2();
    rt.backrooms_exit_choice_open = false;
    // An index of -1 means no purchase is waiting for an answer; one left open on a menu screen is
    // dropped by starting a shift.
    rt.pending_officer_purchase_index = -1;
    rt.pending_officer_purchase_return_screen = "officers";
    rt.pending_shop_purchase_index = -1;
    // Stick, touch and mouse state go together, so a finger still down from the menu does not
    // steer the officer.
    rt.joystick_vector = Vector2();
    rt.touch_id = -1;
    rt.mouse_joystick = false;
    rt.hit_chain_count = 0;
    rt.screen_shake = Vector2();
    rt.buff_notice_title = "";
    rt.buff_notice_detail = "";
    rt.buff_notice_negative = false;
    rt.trainee_recovery_active = false;
    rt.ufo_abduction_target_room = "";
    rt.ufo_abduction_moved = false;
    rt.shift_chew_effect = "";
    rt.wizard_spell_index = 0;
    rt.run_police_calls = 0;
    rt.run_shift_chews = 0;
    rt.player_status_effects = Dictionary();
    rt.serial_kill_count = 0;
    rt.employee_month_revive_used = false;
    rt.revive_trial_pending = false;
    rt.revive_trial_active = false;
    rt.revive_trial_failure_pending = false;
    rt.revive_trial_wave = 0;
    rt.revive_trial_kills = 0;
    rt.revive_trial_saved_world = Dictionary();
}

// Has to run before init_room_crates and init_room_incidents, so that whatever those add to the
// counts survives.
void reset_run_credits(RuntimeSession& rt) {
    rt.run_crate_credits = 0;
    rt.mp_claimed_crate_rewards = Dictionary();
    rt.run_incident_credits = 0;
    rt.run_incidents_fixed = 0;
}

// Runs after place_officer, which has already set the room count to 1 for the backrooms. The other
// modes clear whatever an earlier backrooms run left behind.
void set_up_backrooms_room(RuntimeSession& rt) {
    if (rt.selected_game_mode == "backrooms") {
        rt.generate_backrooms_room_corruption();
        return;
    }
    rt.backrooms_room_count = 0;
    rt.backrooms_corruption = 0.0;
    rt.backrooms_player_corruption = Dictionary();
    rt.backrooms_corruption_props = Array();
}

// Empties tasks and hotel guests before run_mode_set_up fills them for the modes that use them; in
// the other order the new shift would lose its jobs.
void reset_job_state(RuntimeSession& rt) {
    rt.service_tasks = Array();
    rt.active_service_task_index = -1;
    rt.service_task_status_text = "";
    rt.scheduled_service_defs = Array();
    rt.scheduled_service_cursor = 0;
    rt.hotel_population = Array();
    rt.hotel_npc_uid = 1;
    rt.hotel_clocked_in = false;
    rt.hotel_worker_hidden = false;
    rt.hotel_rng_task_timer = 20.0;
    rt.hotel_npc_spawn_timer = 4.0;
    rt.hotel_next_worker_hide = 45.0;
    rt.hotel_player_parked_car_visible = false;
    rt.hotel_player_parked_car_pos = Vector2();
    // The summary shows this text, so an old reason must not reach the next run.
    rt.run_failure_reason = "";
}

// Puts the story back to its first objective before the level's own set-up runs. It is done in
// every mode, so other shifts carry no story state either.
void reset_story_state(RuntimeSession& rt) {
    rt.story_objective_index = 0;
    rt.story_objective_progress = 0.0;
    rt.story_objective_status_text = "";
    rt.story_level_finished = false;
    rt.story_power = 100.0;
    rt.story_defense_wave_timer = 0.0;
    rt.story_defense_wave_count = 0;
    rt.story_blackout_flash = 0.0;
}

// Every grid of the map up front, so the first room changes do not stall; none of an earlier map's.
void prewarm_navigation(RuntimeSession& rt, std::initializer_list<double> radii) {
    rt.navigation_grid_cache.clear();
    rt.navigation_step_cache.clear();
    // One pass for each body radius given, since a path open to a small body may be too narrow for
    // a larger one.
    for (double radius : radii) rt.prewarm_navigation_for_current_map(radius);
}

// Adds what is special to a mode on top of the cleared state, so it has to follow the resets.
// Modes not named here start with the common state alone.
void run_mode_set_up(RuntimeSession& rt) {
    const std::string& mode = rt.selected_game_mode;
    if (mode == "story") {
        // A level id other than the second leads to level 1, as in impose_mode_map_and_hour.
        if (rt.story_level_id == "story_level_2") rt.init_story_level_2();
        else rt.init_story_level_1();
    } else if (mode == "expedition") {
        rt.init_expedition_mode();
        prewarm_navigation(rt, {15.0});
    } else if (mode == "unarmed") {
        if (rt.selected_map == "the_accordium") {
            rt.init_accordium_level();
            rt.init_unarmed_service_tasks();
        } else {
            rt.init_unarmed_service_tasks();
            rt.init_hotel_population();
        }
        // Unarmed maps are prepared for two radii, 12 and 15, where the expedition needs 15 alone.
        prewarm_navigation(rt, {12.0, 15.0});
    } else if (mode == "unsecured") {
        rt.prewarm_navigation_for_current_map(15.0);
    }
}

// Counting before play begins means that a run abandoned halfway still counts. A shared shift
// raises both counters, so multiplayer_runs is a part of runs and not an addition to it.
void count_and_save_run(RuntimeSession& rt) {
    Dictionary stats = save_values::stats_record(rt.save_data);
    add_to_stat(stats, "runs", 1);
    if (rt.mp_game_active) add_to_stat(stats, "multiplayer_runs", 1);
    // Also writes the loadout and the backrooms figures changed earlier in the start.
    rt.save_game();
}

void start_sound(RuntimeSession& rt) {
    // The settings come first, so the ambient sound and the radio already play at the chosen
    // volumes.
    rt.apply_audio_settings();
    if (rt.ambient_player) rt.ambient_player->play();
    rt.play_sfx("radio", -10.0);
}

// Collects the lines in the order they appear from top to bottom. It reads the clock texts, the
// active task and the expedition data, so those have to be ready.
std::vector<Announcement> announcements(RuntimeSession& rt) {
    const std::string& mode = rt.selected_game_mode;
    const Color yellow = Color::from_hex("#e8ee79");
    std::vector<Announcement> lines;
    if (mode == "unarmed") {
        lines.push_back(
            {plume::fmt("SHIFT ASSIGNED %s %s // RELIEF %s", EM_DASH, rt.shift_clock_text, rt.shift_end_clock_text),
             yellow, 2.8});
    } else {
        lines.push_back(
            {plume::fmt("CLOCKED IN %s %s // END %s", EM_DASH, rt.shift_clock_text, rt.shift_end_clock_text), yellow,
             2.0});
    }

    // The second level is tested before the general story case, which would otherwise catch it.
    if (mode == "story" && rt.story_level_id == "story_level_2") {
        lines.push_back({"LEVEL 2 // CORVANE NIGHTS AT VAVEZIRA", Color::from_hex("#b493d6"), 3.0});
        lines.push_back({"OBJECTIVE // CLOCK IN AT THE SECURITY OFFICE", yellow, 3.0});
    } else if (mode == "story") {
        lines.push_back({"LEVEL 1 // FIRST SHIFT // EASTGATE RETAIL DISTRICT", Color::from_hex("#75cbd4"), 3.0});
        lines.push_back({"OBJECTIVE // REPORT TO THE SECURITY KIOSK", yellow, 3.0});
    } else if (mode == "unarmed") {
        lines.push_back(
            {plume::fmt("UNARMED MODE // LEVEL 1 %s GRAND HARBOR HOTEL", EM_DASH), Color::from_hex("#75cbd4"), 2.2});
        // The task exists once run_mode_set_up has created it. If none is active, the line is left
        // out.
        const Dictionary task = rt.get_active_service_task();
        if (!task.empty()) {
            const Variant label = task.get("label", "CLOCK IN");
            lines.push_back({plume::fmt("FIRST TASK // %s", label.is_string() ? label.str() : std::string("CLOCK IN")),
                             yellow, 2.4});
        }
    } else if (mode == "unsecured") {
        lines.push_back({"NIGHT OF THE UNSECURED // SURVIVE UNTIL YOU CAN'T", Color::from_hex("#ef6d72"), 2.8});
        lines.push_back({"THE CLOCK STOPS AT MIDNIGHT. THE ZOMBIES DO NOT.", yellow, 3.2});
    } else if (mode == "backrooms") {
        lines.push_back({"BACKROOMS // ROOM 1", Color::from_hex("#e5e778"), 2.8});
        lines.push_back({"EVERY DOOR IS ONE-WAY // CORRUPTION 0%", Color::from_hex("#8fd2d5"), 3.2});
    } else if (mode == "expedition") {
        const Variant name = rt.expedition_map_definition().get("name", "");
        // An empty or unusable name falls back to a general title, so the line does not end after
        // its slashes.
        const std::string shown = name.is_string() && !name.str().empty() ? name.str() : "FIELD ASSIGNMENT";
        lines.push_back({plume::fmt("EXPEDITION // %s", shown), rt.expedition_accent(), 2.8});
        // Without expedition content the label is empty and the line is still shown.
        const std::string outfit = rt.expedition_content ? rt.expedition_content->outfit_label(rt.selected_map) : "";
        lines.push_back({plume::fmt("ISSUED GEAR // %s", outfit), Color::from_hex("#dfe6dc"), 3.2});
        if (rt.selected_map == "paranormal_archive")
            lines.push_back(
                {"PARANORMAL RESPONSE // SEAL 3 RIFTS, THEN CONTAIN THE SUPERVISOR", Color::from_hex("#8be0cd"), 3.4});
    }
    return lines;
}

// There are four rows, and lines beyond them are dropped silently. The archive expedition fills
// all four, so a further line there needs another row.
void announce_shift(RuntimeSession& rt) {
    constexpr double ROWS[] = {170.0, 205.0, 238.0, 271.0};
    const std::vector<Announcement> lines = announcements(rt);
    for (size_t i = 0; i < lines.size() && i < std::size(ROWS); ++i)
        rt.add_floater(lines[i].text, Vector2(640, float(ROWS[i])), lines[i].color, lines[i].life, true);
}

}  // namespace

// Starts a shift by clearing first and building afterwards. Later steps read what earlier ones
// set, so the order of the calls matters more than it may seem.
void RuntimeSession::start_game() {
    // Comes before any reset, and before set_equipment_levels reads the loadout again.
    save_active_loadout_to_officer(content_current_officer_id());
    // The map and hour must be final before length, position and clock texts are worked out from
    // them.
    impose_mode_map_and_hour(*this);

    // end_run does nothing unless this screen is set, so a run can be ended from here on.
    screen = "game";
    game_paused = false;
    pause_settings_open = false;
    upgrade_open = false;

    empty_world(*this);
    reset_run_counters(*this);
    set_length_and_pay(*this);
    place_officer(*this);
    set_officer_statistics(*this);
    reset_spawning_and_waves(*this);
    set_equipment_levels(*this);
    reset_timers_and_buffs(*this);

    // Needs the shift length and, in the backrooms, the room count from place_officer: the first
    // text there is "ROOM 001".
    shift_clock_text = get_shift_time(0.0);
    shift_end_clock_text = get_shift_end_time();
    run_statuses = build_run_statuses();

    reset_run_credits(*this);
    set_up_backrooms_room(*this);
    // Crates and incidents follow the choice of map and room made above.
    init_room_crates();
    init_room_incidents();
    reset_job_state(*this);
    onboarding_begin();
    reset_story_state(*this);
    run_mode_set_up(*this);

    // The officer and the first room are marked as discovered before count_and_save_run, so
    // whatever this puts into the save data is written with the run.
    discover_entity(content_current_officer_id());
    discover_room_objects(current_room);
    count_and_save_run(*this);
    start_sound(*this);
    // Stays at the end: empty_world clears the floaters, so lines added before it would be lost,
    // and the texts depend on the mode's set-up.
    announce_shift(*this);
}

}  // namespace marrowby
