// Timed effects on the officer between hits: poison and burn ticks, the going-postal bloodlust
// drain and the door-dash doughnut deliveries.
#include <algorithm>
#include <vector>

#include "plume/format.hpp"
#include "runtime/combat/runtime_combat.hpp"

namespace marrowby {

namespace {

using plume::Color;
using plume::Dictionary;
using plume::Vector2;

const Vector2 CENTRE_NOTICE(640, 160);
// A fresh effect's first tick; a refresh never waits longer than this either.
constexpr double FIRST_TICK = 0.65;

// The tick interval of an effect that hurts, 0 for one that only counts down.
double tick_interval(const std::string& id) {
    if (id == "poison") return 0.75;
    if (id == "burn") return 0.55;
    return 0.0;
}

// The fallback serves both for a missing key and for a value that does not convert to a number.
double field(const Dictionary& d, const char* key, double fallback) { return d.get(key, fallback).as_float(fallback); }

}  // namespace

// Starts an effect or refreshes the running one; the same id never stacks. The content multiplier
// scales the new duration before it is compared with the time left.
void RuntimeCombat::apply_player_status(const std::string& effect_id, double duration, double potency) {
    duration *= content_status_duration_multiplier();
    const plume::Variant running = player_status_effects.get(effect_id, plume::Variant());
    Dictionary effect;
    if (running.is_dictionary()) {
        const Dictionary& old = running.dict();
        // A refresh keeps the better of old and new for both time and strength, so a weak short
        // hit cannot cut a strong effect down. With 4 seconds left, a new 3 second dose leaves 4.
        effect["remaining"] = std::max(duration, field(old, "remaining", 0.0));
        effect["potency"] = std::max(potency, field(old, "potency", 0.0));
        // The pending tick is not pushed back: with 0.2 seconds to go it stays at 0.2. Otherwise
        // steady refreshes could put off the damage for ever.
        effect["tick"] = std::min(FIRST_TICK, field(old, "tick", FIRST_TICK));
    } else {
        effect["remaining"] = duration;
        effect["potency"] = potency;
        effect["tick"] = FIRST_TICK;
    }
    player_status_effects[effect_id] = effect;
    add_floater(plume::fmt("STATUS // %s", plume::to_upper(effect_id)), CENTRE_NOTICE, Color::from_hex("#b6e36a"), 0.8,
                true);
}

void RuntimeCombat::update_player_status_effects(double delta) {
    // The ids of this step are taken first: a tick may end the run or start a revive, which
    // clears every effect under the loop.
    std::vector<plume::Variant> ids;
    for (size_t i = 0; i < player_status_effects.size(); ++i) ids.push_back(player_status_effects.key_at(i));

    for (const plume::Variant& id : ids) {
        // Each id is looked up again, because an earlier effect's tick in this same step may have
        // removed it. An entry that is no record is dropped.
        const plume::Variant* slot = player_status_effects.find(id);
        if (slot == nullptr || !slot->is_dictionary()) {
            if (slot != nullptr) player_status_effects.erase(id);
            continue;
        }
        Dictionary effect = slot->dict();
        const double remaining = field(effect, "remaining", 0.0) - delta;
        double tick = field(effect, "tick", FIRST_TICK) - delta;
        const std::string name = id.as_string();
        const double interval = tick_interval(name);
        // Damage comes before the expiry test, so a tick due in the effect's last step still
        // lands. The timer restarts at the full interval, which allows one tick per step at most.
        // Poison for 2 seconds ticks at about 0.65 and 1.4; the next, at 2.15, would come too
        // late.
        if (interval > 0.0 && tick <= 0.0) {
            tick = interval;
            effect["remaining"] = remaining;
            effect["tick"] = tick;
            hurt_player(field(effect, "potency", 1.0), name == "poison" ? "POISON" : "BURN", false, false);
            // If the hit cleared the effects, writing this one back below would bring it to life
            // again.
            if (!player_status_effects.has(id)) continue;
        }
        if (remaining <= 0.0) {
            player_status_effects.erase(id);
            continue;
        }
        effect["remaining"] = remaining;
        effect["tick"] = tick;
        player_status_effects[id] = effect;
    }
}

void RuntimeCombat::update_bloodlust(double delta) {
    // The drain belongs to the postal mode and does not run in a shared run.
    if (selected_game_mode != "postal" || mp_game_active) return;
    bloodlust = std::max(0.0, bloodlust - BLOODLUST_DECAY_PER_SECOND * delta);
    bloodlust_damage_timer = std::max(0.0, bloodlust_damage_timer - delta);
    // The timer also runs down while bloodlust is above the threshold, so dropping to it hurts at
    // once if the last hit was long enough ago. After that it costs 4 health every 0.85 seconds.
    if (bloodlust > BLOODLUST_DANGER_THRESHOLD || bloodlust_damage_timer > 0.0) return;
    bloodlust_damage_timer = 0.85;
    hurt_player(4.0, "BLOODLUST", false, false);
    add_floater("BLOODLUST STARVING // FILE INCIDENT REPORTS", CENTRE_NOTICE, Color::from_hex("#ef7b6b"), 0.75, true);
}

void RuntimeCombat::update_door_dash_perk(double delta) {
    // Only owning the perk counts; a higher rank brings no faster deliveries.
    if (upgrade_levels.get("door_dash", 0).as_int(0) <= 0) return;
    door_dash_timer -= delta;
    if (door_dash_timer > 0.0) return;
    // The first delivery uses the 16 seconds apply_upgrade_rank sets when the perk is taken; this
    // longer random wait applies from then on.
    door_dash_timer = rng.randf_range(32.0, 46.0);
    // Drawn into named values one after the other, because C++ leaves the order of constructor
    // arguments open and a seeded run could otherwise swap the axes.
    const double u = rng.randf_range(-110.0, 110.0);
    const double v = rng.randf_range(-90.0, 90.0);
    const Vector2 drop =
        find_safe_room_position(current_room, player_pos + Vector2(static_cast<float>(u), static_cast<float>(v)), 12.0);
    spawn_pickup("donut", drop);
    add_floater("DOOR DASH // HEALING DELIVERY ARRIVED", CENTRE_NOTICE, Color::from_hex("#f3a6c8"), 1.0, true);
}

}  // namespace marrowby
