#pragma once
// A runtime whose neighbours of the officer's harm, the revive trial and the kills are fakes with
// knobs: the content multipliers, skill ranks and prestige, walls, the run's end, saves and the
// upgrade choice. Floaters and sounds are recorded. The combat operations under test stay real.
#include <map>
#include <string>
#include <vector>

#include "plume/log.hpp"
#include "runtime/runtime.hpp"
#include "support/recording_runtime.hpp"

namespace harm_test {

using plume::Dictionary;
using plume::Rect2;
using plume::Vector2;

class HarmProbe : public marrowby::probe::RecordingRuntime {
public:
    // ---- knobs ----
    double director_mult = 1.0;  // the content pack's multiplier on direct hits
    double status_mult = 1.0;
    std::map<std::string, int64_t> skill_ranks;
    int64_t prestige = 0;
    double dodge_override = -1.0;  // >= 0: the dodge chance handed out
    bool expedition = false;
    std::vector<Rect2> walls;
    bool fake_world_steps = true;  // the trial's frame steps other than the enemies are no-ops

    // ---- what was asked ----
    std::vector<bool> ended_runs;
    int saves = 0;
    int upgrades_opened = 0;
    int capacitor_releases = 0;
    std::vector<double> gained;  // gain_xp amounts, when recorded through record_gains
    std::vector<Dictionary> expedition_kills;
    std::vector<Dictionary> pickup_rolls;

    HarmProbe() {
        rng.set_seed(7);
        screen = "game";
        selected_game_mode = "standard";
        selected_difficulty = "standard";
        selected_map = "corvane_plaza";
        current_room = "parking_lot";
        player_pos = Vector2(640, 400);
        unix_time_source = [] { return 1700000000.0; };
    }

    // Counts the frame's short timers down as the game's frame step does.
    void pass(double seconds) {
        for (double* t : {&invuln, &hit_chain_timer, &player_dazed_timer, &player_daze_resist_timer,
                          &incident_capacitor_cooldown, &pickup_sound_cd})
            *t = std::max(0.0, *t - seconds);
    }
    void wear(const std::string& special) {
        save_data["loadout"] = Dictionary{{"left", "flashlight"}, {"right", "baton"}, {"special", special}};
    }
    Dictionary add_enemy(const std::string& kind, Dictionary extra = {}) {
        Dictionary e{{"uid", next_enemy_uid++}, {"type", kind}, {"room", current_room},
                     {"pos", player_pos},       {"hp", 0.0},    {"xp", 3}};
        for (size_t i = 0; i < extra.size(); ++i) e[extra.key_at(i)] = extra.value_at(i);
        enemies.push_back(e);
        return e;
    }

    // ---- fakes ----
    MARROWBY_OP_content_incoming_damage_multiplier { return contributes_to_hit_chain ? director_mult : 1.0; }
    MARROWBY_OP_content_status_duration_multiplier { return status_mult; }
    MARROWBY_OP_get_active_skill_rank {
        auto it = skill_ranks.find(skill_id);
        return it == skill_ranks.end() ? 0 : it->second;
    }
    MARROWBY_OP_get_officer_prestige {
        (void)officer_id;
        return prestige;
    }
    MARROWBY_OP_player_dodge_chance {
        return dodge_override >= 0.0 ? dodge_override : RecordingRuntime::player_dodge_chance();
    }
    MARROWBY_OP_release_incident_capacitor {
        ++capacitor_releases;
        incident_capacitor_charge = 0.0;
        incident_capacitor_cooldown = 6.0;
    }
    MARROWBY_OP_end_run {
        ended_runs.push_back(victory);
        screen = "summary";
    }
    MARROWBY_OP_save_game { ++saves; }
    MARROWBY_OP_open_upgrade { ++upgrades_opened; }
    MARROWBY_OP_is_expedition_run { return expedition; }
    MARROWBY_OP_expedition_on_player_hurt { note(plume::format("expedition_hurt %.2f", {amount})); }
    MARROWBY_OP_expedition_on_enemy_killed { expedition_kills.push_back(enemy); }
    MARROWBY_OP_roll_enemy_pickup { pickup_rolls.push_back(e); }
    MARROWBY_OP_get_serial_killer_attack_speed_mult {
        return serial_kill_timer > 0.0 ? 1.0 + 0.03 * static_cast<double>(std::min<int64_t>(serial_kill_count, 10))
                                       : 1.0;
    }
    MARROWBY_OP_get_difficulty_def {
        for (const plume::Variant& row : difficulty_defs)
            if (row.as_dictionary().get("id", "").as_string() == selected_difficulty) return row.as_dictionary();
        return Dictionary();
    }
    MARROWBY_OP_find_safe_room_position {
        (void)room_id;
        (void)radius;
        return base;
    }
    MARROWBY_OP_is_position_blocked_in_room {
        (void)radius;
        (void)room_id;
        for (const Rect2& r : walls)
            if (r.has_point(pos)) return true;
        return false;
    }
    MARROWBY_OP_update_player {
        if (!fake_world_steps) RecordingRuntime::update_player(delta);
    }
    MARROWBY_OP_update_enemies {
        note("update_enemies");
        if (!fake_world_steps) RecordingRuntime::update_enemies(delta);
    }
};

// Keeps the missing layers' log lines out of the test's output.
struct Quiet {
    plume::LogCapture capture;
};

}  // namespace harm_test
