// The pressure of each expedition map: the local officer's movement feel, oxygen and room hazards,
// the lunar beacon's defence clock, the ambient threats of the current room and the carried
// artifact's wear.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/map_library.hpp"
#include "runtime/expedition/runtime_expedition.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

namespace {

const Vector2 BEACON_POS{650, 350};
// The drain is per attacker per second, so one attacker empties a full beacon of 100 in about 61
// seconds, and three, at 4.95 a second, in about 20.
constexpr double BEACON_ATTACK_RANGE = 105.0;
constexpr double BEACON_LOSS_PER_ATTACKER = 1.65;
constexpr int64_t DEFENCE_ROOM_CAP = 13;
constexpr double OXYGEN_OUT_DAMAGE = 5.0;
constexpr double OXYGEN_OUT_INTERVAL = 1.0;
// Keep this equal to INTERACT_RANGE in interactions.cpp. A larger value here would prompt for an
// object that the interact key then reports as out of range.
constexpr double PROMPT_RANGE = 88.0;

const char* const BEACON_LOST =
    "THE DISTRESS BEACON WAS DESTROYED. RESCUE HAS REMOVED YOUR NUMBER FROM THE CALLBACK QUEUE.";
const char* const ARTIFACT_LOST = "THE OBJECTIVE ARTIFACT WAS DESTROYED. THE INSURANCE FORM IS OLDER THAN THE PYRAMID.";

// Stops at exactly zero, so the "<= 0.0" tests below see a finished timer however large the frame
// step was.
double tick_down(double v, double delta) { return std::max(0.0, v - delta); }

// A value of the wrong type is treated like a missing one, so a malformed entry gives the caller's
// default.
double real_of(const Dictionary& d, const char* key, double fallback) {
    const Variant v = d.get(key, fallback);
    return v.is_number() ? v.as_float() : fallback;
}

// Oxygen loss per second by map and whether the room is sealed; 0 where the map has no air supply.
double oxygen_loss_rate(const std::string& map, bool interior) {
    // From a full tank of 100, the open wreck at 0.48 lasts about 208 seconds and its sealed rooms
    // about 294. The moon lasts about 333 seconds outside and 500 inside.
    if (map == "sunken_ship") return interior ? 0.34 : 0.48;
    if (map == "lunar_outpost") return interior ? 0.2 : 0.3;
    return 0.0;
}

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

void RuntimeExpedition::expedition_update_local_environment(double delta) {
    if (!is_expedition_run()) {
        // Resets the multiplier outside an expedition, so a slow from the last run can't carry
        // over.
        expedition_local_move_mult = 1.0;
        return;
    }
    // Both cool-downs run down before they are tested, so a hurt that falls due this frame lands
    // this frame.
    expedition_local_hazard_cooldown = tick_down(expedition_local_hazard_cooldown, delta);
    expedition_local_oxygen_damage_cooldown = tick_down(expedition_local_oxygen_damage_cooldown, delta);
    // Built up in a local and stored only after the hazard loop. An early return therefore leaves
    // the previous multiplier in place.
    double mult = 1.0;

    // The map's own feel: the tomb's carrier drags the disc, the wreck and moon breathe from a tank.
    const std::string& map = selected_map;
    if (map == "egyptian_tomb") {
        // Only the officer whose id is stored as the carrier is slowed; the rest of the crew keep
        // full speed.
        if (expedition_state.get("objective_carried", false).booleanize() &&
            expedition_state.get("carrier_id", "").as_string() == expedition_local_actor_id())
            mult *= 0.9;
    } else if (map == "sunken_ship" || map == "lunar_outpost") {
        mult *= map == "sunken_ship" ? 0.92 : 1.08;
        const double rate = oxygen_loss_rate(map, room_is_interior(map, current_room));
        expedition_local_oxygen = std::max(0.0, expedition_local_oxygen - rate * delta);
        // An empty tank costs 5 damage at most once a second. The oxygen cool-down is separate
        // from the hazard one, so both kinds of hurt can land in the same frame.
        if (expedition_local_oxygen <= 0.0 && expedition_local_oxygen_damage_cooldown <= 0.0) {
            expedition_local_oxygen_damage_cooldown = OXYGEN_OUT_INTERVAL;
            hurt_player(OXYGEN_OUT_DAMAGE, "OXYGEN DEPLETED", false, false);
            add_floater("OXYGEN DEPLETED // FIND A REFILL", Vector2(640, 185), Color::from_hex("#ef6d72"), 0.9, true);
            // Once the hurt has taken the game off screen, the hazards, multiplier and prompt are
            // left untouched.
            if (screen != "game") return;
        }
    }

    // Room hazards: slows multiply and currents all push, but one cool-down paces every hurt.
    for (const Variant& v : expedition_room_hazards(current_room)) {
        if (!v.is_dictionary()) continue;
        const Dictionary hazard = v.as_dictionary();
        const Vector2 pos = expedition_vector_from_array(hazard.get("pos", Variant()));
        const double radius = real_of(hazard, "radius", 50.0);
        // Standing exactly on the rim counts as inside. The position is read afresh for each
        // hazard, so a current earlier in the list can push the officer into or out of a later
        // one.
        if (player_pos.distance_to(pos) > radius) continue;
        const std::string type = hazard.get("type", "").as_string();
        if (type == "current") {
            // The negative half of the sine is cut off, so the push holds at 45 for half of each
            // cycle and swells to 65 at the peak.
            const double speed = 45.0 + 20.0 * std::max(0.0, std::sin(2.2 * t));
            Vector2 dir = expedition_vector_from_array(hazard.get("direction", Variant()), Vector2(1, 0));
            // Normalising keeps the length of the map's direction from scaling the speed. A vector
            // shorter than 0.01 is left alone, which avoids dividing by nearly zero and gives
            // almost no push.
            if (dir.length() >= 0.01) dir = dir.normalized();
            const Vector2 desired = player_pos + dir * float(speed * delta);
            // The push goes through the collision resolver instead of being added straight to the
            // position, so the map's obstacles are taken into account.
            player_pos = resolve_map_collision(player_pos, desired, player_radius);
            mult *= 0.86;
            // Currents deal no damage and leave the shared cool-down alone.
            continue;
        }
        if (type == "quicksand" || type == "crater") {
            // The slow applies on each frame inside, whatever the cool-down says. A tomb carrier
            // in quicksand moves at 0.9 * 0.63, about 0.57 of normal.
            mult *= 0.63;
            if (expedition_local_hazard_cooldown <= 0.0) {
                // With overlapping hazards, the first one in the list to find the cool-down at
                // zero deals its hurt and holds back the others until it runs out.
                expedition_local_hazard_cooldown = 1.1;
                hurt_player(4.0, upper(type), true, false);
            }
        } else if (expedition_local_hazard_cooldown <= 0.0) {
            expedition_local_hazard_cooldown = 0.95;
            // The default for a type not singled out below, so an unknown hazard still hurts for
            // 7.
            double damage = 7.0;
            if (type == "curse" || type == "radiation") {
                try_apply_player_daze(0.45, "EXPEDITION HAZARD");
                damage = 8.0;
            } else if (type == "fire_jet" || type == "thermal") {
                apply_player_status("burn", 3.0, 1.25);
            } else if (type == "acid") {
                apply_player_status("poison", 3.0, 1.25);
            } else if (type == "electric") {
                try_apply_player_daze(0.65, "ELECTRICAL ARC");
            }
            hurt_player(damage, upper(type.empty() ? std::string("hazard") : type), true, false);
        }
        if (screen != "game") return;
    }
    expedition_local_move_mult = mult;

    const Dictionary nearest = expedition_nearby_object_at(current_room, player_pos, PROMPT_RANGE);
    expedition_action_text = nearest.empty() ? std::string() : expedition_object_action_label(nearest);
}

namespace {

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3.
int64_t round_half_away(double v) { return int64_t(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

}  // namespace

void RuntimeExpedition::expedition_update_world(double delta) {
    if (!is_expedition_run() || expedition_state.get("completed", false).booleanize()) return;
    const std::string& map = selected_map;
    // Read once for the whole call. The step to stage 3 below returns at once, so the spawn code
    // never works with a stale stage.
    const int64_t stage = expedition_stage();

    if (map == "lunar_outpost" && stage == 2) {
        if (current_room == "damaged_station") {
            expedition_state.set("defense_pause_notified", false);
            // The clock only runs down while the damaged station is the current room; leaving
            // keeps the remaining time as it was.
            const double timer = tick_down(real_of(expedition_state, "defense_timer", 0.0), delta);
            expedition_state.set("defense_timer", timer);
            expedition_state.set("defense_wave_timer",
                                 tick_down(real_of(expedition_state, "defense_wave_timer", 0.0), delta));
            // If the room is full, the wave timer simply stays at zero, and the wave comes on the
            // first frame with fewer than 13 threats.
            if (timer > 0.0 && real_of(expedition_state, "defense_wave_timer", 0.0) <= 0.0 &&
                expedition_room_enemy_count(std::string("damaged_station"), false) < DEFENCE_ROOM_CAP)
                expedition_spawn_lunar_defense_wave();
        } else if (!expedition_state.get("defense_pause_notified", false).booleanize()) {
            // The flag limits the warning to one per absence; the branch above clears it on
            // return.
            expedition_state.set("defense_pause_notified", true);
            add_floater("BEACON DEFENSE PAUSED // RETURN TO DAMAGED STATION", Vector2(640, 180),
                        Color::from_hex("#e3b278"), 1.7, true);
        }
        // Attackers that reached the beacon keep draining it while the clock is paused.
        int64_t attackers = 0;
        for (const Variant& v : enemies) {
            if (!v.is_dictionary()) continue;
            const Dictionary e = v.as_dictionary();
            if (e.get("room", "").as_string() != "damaged_station") continue;
            if (e.get("pos", Vector2()).as_vector2().distance_to(BEACON_POS) <= BEACON_ATTACK_RANGE) ++attackers;
        }
        const double integrity = std::max(0.0, real_of(expedition_state, "beacon_integrity", 100.0) -
                                                   delta * double(attackers) * BEACON_LOSS_PER_ATTACKER);
        expedition_state.set("beacon_integrity", integrity);
        // Tested before the clock, so a beacon that reaches zero in the same frame as the timer is
        // lost, not locked.
        if (integrity <= 0.0) {
            expedition_fail(BEACON_LOST);
            return;
        }
        // A missing timer reads as zero and would end the defence at once, so whatever sets stage
        // 2 must set defense_timer too, as the beacon action does.
        if (real_of(expedition_state, "defense_timer", 0.0) <= 0.0) {
            expedition_state.set("stage", int64_t(3));
            add_floater("BEACON LOCKED // DESTROY THE NEST PRESSURE NODES", Vector2(640, 180),
                        Color::from_hex("#a9b8ff"), 2.2, true);
            play_sfx("levelup", -6.0);
            return;
        }
    }

    // Ambient threats of the current room, held back by a scripted wave and by the room's cap.
    expedition_spawn_timer -= delta;
    if (map == "expedition_gauntlet" && stage == 0) return;
    const double spawn = real_of(get_difficulty_def(), "spawn", 1.0);
    // A spawn factor of 1.0 gives 4 + 2 = 6, and 1.25 gives 4 + 3 = 7. At factor 1.0 the lunar
    // defence then allows 9, and gauntlet stage 3 allows 10.
    int64_t cap = 4 + round_half_away(spawn * 2.0);
    if (map == "lunar_outpost") cap += (stage == 2 || stage == 3) ? 3 : 1;
    if (map == "expedition_gauntlet" && stage > 0) cap += stage + 1;

    // A boss doesn't stop ambient threats; it only adds 0.75 to the next delay.
    bool boss_here = false;
    for (const Variant& v : enemies) {
        if (!v.is_dictionary()) continue;
        const Dictionary e = v.as_dictionary();
        if (e.get("room", "").as_string() == current_room && e.get("boss", false).booleanize()) boss_here = true;
    }
    // The timer isn't reset when a scripted wave or the cap blocks the spawn, so a new threat
    // appears as soon as the block lifts.
    if (expedition_spawn_timer > 0.0 || expedition_state.get("wave_remaining", 0).as_int() > 0 ||
        expedition_room_enemy_count(current_room, false) >= cap)
        return;
    // Without content or with an empty pool nothing spawns, but the timer is still reset below, so
    // the lookup isn't repeated each frame.
    const Array pool = expedition_content ? expedition_content->ordinary_enemy_pool(map, stage) : Array();
    if (!pool.empty()) {
        const std::string kind = pool[size_t(rng.randi_range(0, int64_t(pool.size()) - 1))].as_string();
        expedition_spawn_enemy(kind, current_room, Vector2(), "");
    }
    double base = 3.4;
    if (map == "lunar_outpost" && (stage == 2 || stage == 3)) base = 2.2;
    // Gauntlet delays shrink by 0.22 a stage: 2.78 at stage 1 and 1.9 at stage 5. The floor of
    // 1.65 only takes hold from stage 7.
    if (map == "expedition_gauntlet") base = std::max(1.65, 3.0 - 0.22 * double(stage));
    // The floor of 0.45 guards the division against a zero or tiny factor and limits the usual 3.4
    // to about 7.6 seconds. Assigning instead of adding drops any time the timer has run below
    // zero.
    expedition_spawn_timer = base / std::max(0.45, spawn) + (boss_here ? 0.75 : 0.0);
}

void RuntimeExpedition::expedition_on_player_hurt(double amount) {
    if (!is_expedition_run() || !expedition_state.get("objective_carried", false).booleanize()) return;
    // Only the carrier's own hurts wear the artifact.
    if (expedition_state.get("carrier_id", "").as_string() != expedition_local_actor_id()) return;
    // A hurt of 20 costs 14.4 integrity. Below about 1.39 the minimum of 1 applies, so small hits
    // still count.
    expedition_apply_artifact_damage(std::max(1.0, 0.72 * amount));
}

void RuntimeExpedition::expedition_apply_artifact_damage(double amount) {
    // This guard must come before the subtraction: a NaN amount would make std::max return 0.0 and
    // destroy the artifact in one call.
    if (!std::isfinite(amount)) return;
    const double integrity = std::max(0.0, real_of(expedition_state, "objective_integrity", 100.0) - amount);
    expedition_state.set("objective_integrity", integrity);
    if (integrity <= 0.0) expedition_fail(ARTIFACT_LOST);
}

}  // namespace marrowby
