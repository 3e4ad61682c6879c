// The police call and the shift chew: the two pickups that act at once when collected.
#include <string>

#include "game/chaos_content.hpp"
#include "plume/format.hpp"
#include "runtime/chaos/runtime_chaos.hpp"

namespace marrowby {

namespace {

using plume::Color;

// Each pickup resolves within one call: it counts its use, picks an outcome, acts on the threats
// in the current room or starts a timer, announces the result and saves. One chew runs the police
// call with its success forced. A timed chew only writes the shared shift_chew_effect,
// shift_chew_timer and shift_chew_heal_tick. The frame update then counts those down and the
// multipliers read them.
const plume::Vector2 CENTRE_NOTICE(640, 160);
const Color CHEW_COLOUR = Color::from_hex("#dfe66f");

constexpr double POLICE_SUCCESS_CHANCE = 0.72;
constexpr double POLICE_BOSS_HIT = 180.0;
// The floor for non-boss hits. A threat with 400 hp takes 999, while one with 1200 hp takes 1250,
// so the hit exceeds its health either way.
constexpr double POLICE_MIN_HIT = 999.0;
constexpr double INCIDENT_FREEZE_SECONDS = 3.4;
constexpr double CHEW_DEFAULT_SECONDS = 12.0;
constexpr double PAID_BREAK_FIRST_HEAL = 0.1;

// An entry that is no dictionary, or whose room is missing or not a string, counts as elsewhere,
// so callers may read whatever passes as a dictionary.
bool enemy_in_room(const plume::Variant& enemy, const std::string& room) {
    if (!enemy.is_dictionary()) return false;
    const plume::Variant* r = enemy.dict().find("room");
    return r != nullptr && r->is_string() && r->str() == room;
}

std::string chew_name(const plume::Dictionary& effect) {
    const std::string name = effect.get("name", "").as_string();
    return name.empty() ? plume::to_upper(effect.get("id", "").as_string()) : name;
}

}  // namespace

// A missing or malformed "stats" entry is replaced by an empty dictionary first, so a new counter
// goes from 0 to 1. Nothing is saved here; both callers call save_game once they are done.
void RuntimeChaos::count_chaos_stat(const std::string& key) {
    plume::Variant& slot = save_data["stats"];
    if (!slot.is_dictionary()) slot = plume::Dictionary();
    plume::Dictionary stats = slot.as_dictionary();
    stats.set(key, stats.get(key, 0).as_int() + 1);
}

void RuntimeChaos::apply_police_call(bool force_success) {
    run_police_calls += 1;
    count_chaos_stat("police_calls_used");
    // A forced call short-circuits and draws no random number. Otherwise a roll of 0.71 succeeds
    // and 0.72 fails; the failed call still counts as used.
    if (!force_success && !(rng.randf() < POLICE_SUCCESS_CHANCE)) {
        add_floater("POLICE CALL // UNITS UNAVAILABLE", CENTRE_NOTICE, Color::from_hex("#efaa6c"), 1.2, true);
        play_sfx("radio", -14.0);
        save_game();
        return;
    }

    // Hits go through the outgoing damage (shared runs send them); the enemy step finds the kills.
    int64_t addressed = 0;
    for (size_t i = 0; i < enemies.size(); ++i) {
        if (!enemy_in_room(enemies[i], current_room)) continue;
        const plume::Dictionary enemy = enemies[i].as_dictionary();
        const double hit = enemy.get("boss", false).as_bool()
                               ? POLICE_BOSS_HIT
                               : std::max(POLICE_MIN_HIT, enemy.get("hp", 0.0).as_float() + 50.0);
        deal_enemy_damage(static_cast<int64_t>(i), hit);
        // Counts threats hit, bosses included, not kills. An empty room still makes a successful
        // call with 0 addressed.
        ++addressed;
    }
    count_chaos_stat("police_calls_successful");
    add_floater(plume::fmt("POLICE RESPONSE // %d THREATS ADDRESSED", addressed), CENTRE_NOTICE,
                Color::from_hex("#92ccec"), 1.5, true);
    play_sfx("radio", -4.0);
    save_game();
}

// Returns before counting, sounding or saving anything when there is no content or no eligible
// effect.
void RuntimeChaos::apply_random_shift_chew() {
    if (!chaos_content) return;
    plume::Array effects;
    for (const plume::Variant& row : chaos_content->chew_effects()) {
        // The server owns health in a shared run, so no paid break there.
        if (mp_game_active && row.as_dictionary().get("id", "").as_string() == "paid_break") continue;
        effects.append(row);
    }
    if (effects.empty()) return;
    const plume::Dictionary effect =
        effects[static_cast<size_t>(rng.randi_range(0, static_cast<int64_t>(effects.size()) - 1))].as_dictionary();
    run_shift_chews += 1;
    count_chaos_stat("shift_chews_used");

    const std::string id = effect.get("id", "").as_string();
    if (effect.get("instant", false).as_bool()) {
        // Instant effects leave a running timed chew alone.
        if (id == "incident_freeze") {
            int64_t dazed = 0;
            for (size_t i = 0; i < enemies.size(); ++i) {
                if (!enemy_in_room(enemies[i], current_room)) continue;
                // Bosses are left out entirely, not merely shortened. A rare threat goes through
                // the control rule and gets 3.4 * 0.65 = 2.21 seconds.
                if (enemies[i].as_dictionary().get("boss", false).as_bool()) continue;
                apply_enemy_daze_from_chaos(static_cast<int64_t>(i), INCIDENT_FREEZE_SECONDS);
                ++dazed;
            }
            add_floater(plume::fmt("SHIFT CHEW // INCIDENT FREEZE x%d", dazed), CENTRE_NOTICE,
                        Color::from_hex("#9ddff0"), 1.2, true);
        } else if (id == "dispatch_error") {
            add_floater("SHIFT CHEW // DISPATCH ERROR", CENTRE_NOTICE, Color::from_hex("#e8d36e"), 0.8, true);
            // The forced call adds to the police counters, shows its own floater and saves; the
            // chew's sound and save still follow below.
            apply_police_call(true);
        }
    } else {
        const plume::Variant* duration = effect.find("duration");
        const double seconds =
            duration != nullptr && duration->is_number() ? duration->as_float() : CHEW_DEFAULT_SECONDS;
        const std::string name = chew_name(effect);
        // A new timed chew replaces the running one, and its leftover time is lost rather than
        // added.
        shift_chew_effect = id;
        shift_chew_timer = seconds;
        shift_chew_heal_tick = PAID_BREAK_FIRST_HEAL;
        add_floater(plume::fmt("SHIFT CHEW // %s // %.0fs", plume::to_upper(name), seconds), CENTRE_NOTICE, CHEW_COLOUR,
                    1.35, true);
        set_buff_notice(plume::fmt("SHIFT CHEW // %s", name),
                        plume::fmt("%s // %.0fs", effect.get("desc", "").as_string(), seconds), 2.6, CHEW_COLOUR);
    }
    play_sfx("pickup", -6.0);
    save_game();
}

}  // namespace marrowby
