/*
 * Lets tests run the enemy step with its surroundings under their control. Probe overrides the
 * calls that the step makes to the officer, the kill handling and the world, notes many of them in
 * public vectors and counters, and answers from public flags and lambdas. A test sets those first,
 * adds enemies, steps the runtime and then reads the records. The world overrides look at
 * real_world on every call, so it belongs before the first position look-up. Quiet is held as a
 * local for as long as log lines should be swallowed.
 */
#pragma once
// A runtime whose neighbours of the enemy step are fakes: the officer's hurt/daze/status calls
// are recorded and answer from knobs, the kill handling removes the record, collision and paths
// are lambdas (open field by default), the shift clock's night is a flag. With `real_world` set the
// authored maps, real collision and the navigation grid are used instead.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/runtime.hpp"
#include "support/recording_runtime.hpp"
#include "plume/format.hpp"
#include "plume/log.hpp"

namespace enemies2_test {

using plume::Color;
using plume::Dictionary;
using plume::Rect2;
using plume::Variant;
using plume::Vector2;

// One call to hurt_player as it was made, kept whether or not the hit landed.
struct Hurt {
    double amount;
    std::string source;
    bool allow_dodge;
    bool hit_chain;
};

using Floater = marrowby::probe::FloaterCall;

class Probe : public marrowby::probe::RecordingRuntime {
public:
    // ---- records ----
    std::vector<Hurt> hurts;
    std::vector<std::string> dazes;     // "reason duration"
    std::vector<std::string> statuses;  // "id duration potency"
    std::vector<Dictionary> killed;
    std::vector<std::string> discovered;
    int waypoint_calls = 0;
    int resolve_calls = 0;

    // ---- knobs ----
    bool hits_land = true;
    // Feeds the hour, the night test and both zombie factors, so they cannot disagree about the
    // time of day.
    bool night = false;
    bool real_world = false;
    // Like the other world lambdas, asked only while real_world is off.
    std::function<bool(Vector2, double)> blocked = [](Vector2, double) { return false; };
    // Collision: default nothing in the way.
    std::function<Vector2(Vector2, Vector2, double)> resolve = [](Vector2, Vector2 desired, double) { return desired; };
    std::function<Vector2(const std::string&, Vector2, double)> safe = [](const std::string&, Vector2 b, double) {
        return b;
    };
    // The target itself is the next waypoint, so enemies walk straight at it.
    std::function<Vector2(Vector2, Vector2)> waypoint = [](Vector2, Vector2 target) { return target; };

    Probe() {
        // A fixed seed makes every run draw the same numbers; a test that wants others sets its
        // own seed after construction.
        rng.set_seed(777);
        screen = "game";
        selected_game_mode = "standard";
        selected_difficulty = "standard";
        current_room = "lobby";
        unix_time_source = [] { return 1700000000.0; };
    }

    // A plain record of the given kind, in the current room.
    Dictionary add_enemy(const std::string& kind, Vector2 pos, Dictionary extra = {}) {
        // The room is copied from current_room at this moment, so set that first. The counter
        // moves on even when extra replaces the uid.
        Dictionary e{
            {"uid", next_enemy_uid++}, {"type", kind},     {"room", current_room}, {"pos", pos},     {"hp", 50.0},
            {"max_hp", 50.0},          {"speed", 90.0},    {"damage", 10.0},       {"radius", 18.0}, {"boss", false},
            {"touch_cd", 0.0},         {"nav_timer", 0.0}, {"projectile_cd", 5.0}, {"phase", 0.0}};
        // Applied last, so extra wins over any default, as {"hp", 0.0} does for a dead enemy, and
        // may add keys that are not listed above.
        for (const auto& [k, v] : extra) e[k] = v;
        enemies.push_back(e);
        return e;
    }
    Dictionary enemy(size_t i) const { return enemies[i].as_dictionary(); }
    Dictionary projectile(size_t i) const { return enemy_projectiles[i].as_dictionary(); }
    bool saw(const std::string& text) const {
        // Matches the whole text exactly, not a part of it.
        for (const auto& f : floaters)
            if (f.text == text) return true;
        return false;
    }

    // ---- the officer ----
    MARROWBY_OP_hurt_player {
        hurts.push_back({amount, source, allow_dodge, contributes_to_hit_chain});
        return hits_land;
    }
    MARROWBY_OP_try_apply_player_daze {
        dazes.push_back(plume::fmt("%s %.2f", reason, base_duration));
        return true;
    }
    MARROWBY_OP_apply_player_status { statuses.push_back(plume::fmt("%s %.2f %.2f", effect_id, duration, potency)); }
    MARROWBY_OP_zombie_day_night_speed_multiplier {
        static const char* const family[] = {
            "zombie",           "officer_zombie", "child_zombie", "zombie_dog_bulldog", "zombie_dog_shepherd",
            "zombie_dog_hound", "hazmat_zombie"};
        for (const char* k : family)
            if (kind == k) return night ? 1.22 : 0.78;
        return 1.0;
    }
    MARROWBY_OP_zombie_day_night_touch_cooldown {
        static const char* const family[] = {
            "zombie",           "officer_zombie", "child_zombie", "zombie_dog_bulldog", "zombie_dog_shepherd",
            "zombie_dog_hound", "hazmat_zombie"};
        for (const char* k : family)
            if (kind == k) return night ? 0.58 : 0.88;
        return 0.72;
    }

    // ---- the kill handling and look-ups ----
    MARROWBY_OP_kill_enemy {
        if (index < 0 || index >= static_cast<int64_t>(enemies.size())) return;
        killed.push_back(enemies[static_cast<size_t>(index)].as_dictionary());
        enemies.remove_at(static_cast<size_t>(index));
    }
    MARROWBY_OP_get_enemy_index_by_uid {
        for (size_t i = 0; i < enemies.size(); ++i)
            if (enemies[i].as_dictionary().get("uid", -1).as_int(-1) == uid) return static_cast<int64_t>(i);
        return -1;
    }
    MARROWBY_OP_get_difficulty_def {
        for (const Variant& row : difficulty_defs)
            if (row.as_dictionary().get("id", "").as_string() == selected_difficulty) return row.as_dictionary();
        return difficulty_defs[1].as_dictionary();
    }
    MARROWBY_OP_discover_entity { discovered.push_back(entity_id); }
    // Carries the kind it was asked for, so a test can tell whose look a record got.
    MARROWBY_OP_generate_npc_appearance { return Dictionary{{"look_of", kind}}; }
    // Takes the first colour without a random draw, which leaves the seeded sequence untouched.
    MARROWBY_OP_random_npc_color { return palette.empty() ? Color() : palette[0].as_color(); }
    MARROWBY_OP_apply_backrooms_enemy_corruption { return e; }
    MARROWBY_OP_get_current_hour_float { return night ? 23.0 : 12.0; }
    MARROWBY_OP_is_night_hour {
        (void)hour;
        return night;
    }

    // ---- the world ----
    MARROWBY_OP_is_position_blocked {
        if (real_world) return RuntimeChaos::is_position_blocked(pos, radius);
        return blocked(pos, radius);
    }
    MARROWBY_OP_resolve_map_collision {
        ++resolve_calls;
        if (real_world) return RuntimeChaos::resolve_map_collision(old_pos, desired, radius);
        return resolve(old_pos, desired, radius);
    }
    MARROWBY_OP_find_safe_room_position {
        if (real_world) return RuntimeChaos::find_safe_room_position(room_id, base, radius);
        return safe(room_id, base, radius);
    }
    MARROWBY_OP_find_nearby_open_position {
        if (real_world) return RuntimeChaos::find_nearby_open_position(origin, radius, preferred);
        return preferred.empty() ? origin : preferred[0].as_vector2();
    }
    MARROWBY_OP_navigation_waypoint {
        ++waypoint_calls;
        if (real_world) return RuntimeChaos::navigation_waypoint(from_pos, target_pos, radius, room_id);
        return waypoint(from_pos, target_pos);
    }
};

// Swallows the log lines of layers that are not in the build yet.
class Quiet {
public:
    Quiet() {
        previous_ = plume::set_log_sink([](plume::LogStream, std::string_view) {});
    }
    ~Quiet() { plume::set_log_sink(previous_); }

private:
    plume::LogSink previous_;
};

inline double dist(Vector2 a, Vector2 b) { return a.distance_to(b); }

}  // namespace enemies2_test
