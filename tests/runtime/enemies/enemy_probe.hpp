#pragma once
// A runtime whose neighbouring layers are faked: the difficulty row, collision, the clock's night,
// looks, floaters, sounds, saves and the kill handling's wave hooks. Maps are put straight into the
// map library's cache, so no resources are needed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/runtime.hpp"
#include "support/recording_runtime.hpp"
#include "plume/format.hpp"
#include "plume/log.hpp"
#include "game/map_library.hpp"

namespace enemies_test {

// A floater with the run clock when it was added.
struct SeenFloater : marrowby::probe::FloaterCall {
    double at = 0.0;
};

class EnemyProbe : public marrowby::RuntimeChaos {
public:
    // When set, the difficulty row handed out instead of the table's row.
    plume::Dictionary difficulty_override;
    std::vector<plume::Rect2> blocked;
    bool night = false;
    // Use the real collision and safe-position search (with authored maps) instead of the fakes.
    bool real_world = false;
    bool force_rare = false;  // every rare roll that happens turns "elite"
    std::vector<SeenFloater> seen_floaters;
    std::vector<std::string> discovered;
    std::vector<std::string> sounds;
    int saves = 0;
    std::vector<bool> ended_runs;

    EnemyProbe() {
        rng.set_seed(12345);
        selected_game_mode = "standard";
        selected_difficulty = "standard";
        selected_map = "test_map";
        current_room = "lobby";
        screen = "game";
        unix_time_source = [] { return 1700000000.0; };
    }

    // Puts a map document into the library's cache under `map_id`.
    void put_map(const std::string& map_id, const plume::Dictionary& doc) {
        map_lib->inject_map_for_tests(map_id, doc);
    }

    const plume::Dictionary enemy(size_t i) const { return enemies[i].as_dictionary(); }

    bool saw_floater(const std::string& text) const {
        for (const auto& f : seen_floaters)
            if (f.text == text) return true;
        return false;
    }

    MARROWBY_OP_get_difficulty_def {
        if (!difficulty_override.empty()) return difficulty_override;
        for (const plume::Variant& row : difficulty_defs)
            if (row.as_dictionary().get("id", "").as_string() == selected_difficulty) return row.as_dictionary();
        return difficulty_defs[1].as_dictionary();
    }
    MARROWBY_OP_find_safe_room_position {
        if (real_world) return RuntimeChaos::find_safe_room_position(room_id, base, radius);
        (void)radius;
        return base;
    }
    MARROWBY_OP_is_position_blocked_in_room {
        if (real_world) return RuntimeChaos::is_position_blocked_in_room(pos, radius, room_id);
        for (const plume::Rect2& r : blocked)
            if (r.has_point(pos)) return true;
        return false;
    }
    MARROWBY_OP_is_position_blocked {
        if (real_world) return RuntimeChaos::is_position_blocked(pos, radius);
        for (const plume::Rect2& r : blocked)
            if (r.has_point(pos)) return true;
        return false;
    }
    MARROWBY_OP_get_current_hour_float { return night ? 23.0 : 12.0; }
    MARROWBY_OP_is_night_hour {
        (void)hour;
        return night;
    }
    MARROWBY_OP_generate_npc_appearance { return plume::Dictionary{{"look_of", kind}}; }
    MARROWBY_OP_make_vampire_appearance { return plume::Dictionary{{"look_of", "vampire"}}; }
    MARROWBY_OP_random_npc_color { return palette.empty() ? plume::Color() : palette[0].as_color(); }
    MARROWBY_OP_apply_backrooms_enemy_corruption { return e; }
    MARROWBY_OP_apply_rare_enemy_variant {
        if (!force_rare) return RuntimeChaos::apply_rare_enemy_variant(record);
        const std::string type = record.get("type", "").as_string();
        if (record.get("boss", false).as_bool() || type == "supervisor") return record;
        record["rare"] = true;
        record["rare_variant"] = "elite";
        record["rare_label"] = "ELITE";
        record["rare_tint"] = plume::Color::from_hex("#f0c85f");
        record["visual_scale"] = 1.24;
        record["hp"] = record.get("hp").as_float() * 1.9;
        return record;
    }
    MARROWBY_OP_add_floater { seen_floaters.push_back({{text, pos, color, life, center}, elapsed}); }
    MARROWBY_OP_discover_entity { discovered.push_back(entity_id); }
    MARROWBY_OP_play_sfx { sounds.push_back(plume::fmt("%s %.0f", name, volume_db)); }
    MARROWBY_OP_save_game { ++saves; }
    MARROWBY_OP_end_run {
        ended_runs.push_back(victory);
        screen = "summary";
    }
    MARROWBY_OP_get_shift_time { return plume::fmt("T%d", seconds); }
    MARROWBY_OP_expedition_accent { return plume::Color::from_hex("#dfe970"); }
    // The kill handling's hooks into the waves (the rest of the kill is the combat layer's).
    MARROWBY_OP_kill_enemy {
        if (index < 0 || index >= static_cast<int64_t>(enemies.size())) return;
        const plume::Dictionary e = enemies[static_cast<size_t>(index)].as_dictionary();
        enemies.remove_at(static_cast<size_t>(index));
        kills += 1;
        if (!patrol_wave_mode_enabled()) return;
        const bool boss = e.get("boss", false).as_bool();
        const bool primary =
            boss && !e.get("boss_support", false).as_bool() && e.get("type", "").as_string() != "qs_assistant";
        if (primary && patrol_wave_phase == "boss") patrol_wave_on_boss_defeated();
        else if (!boss && patrol_wave_phase == "wave") patrol_wave_kills += 1;
    }
};

// Swallows every log line of a test (missing layers log on each call) and remembers the errors.
class QuietLog {
public:
    QuietLog() {
        previous_ = plume::set_log_sink([this](plume::LogStream s, std::string_view line) {
            if (s == plume::LogStream::Err && errors.size() < 2000) errors.emplace_back(line);
        });
    }
    ~QuietLog() { plume::set_log_sink(previous_); }
    std::vector<std::string> errors;

private:
    plume::LogSink previous_;
};

// A point as a map document writes it.
inline plume::Array pt(double x, double y) { return plume::Array{x, y}; }

}  // namespace enemies_test
