// Harm to the local officer: whether it lands, how much, the hit chain that ends in a daze, and
// what a fall to 0 HP becomes. Also the list of special items the officer wears.
#include <algorithm>
#include <cmath>

#include "plume/format.hpp"
#include "plume/os.hpp"
#include "runtime/combat/runtime_combat.hpp"
#include "runtime/state/enemy_keys.hpp"

namespace marrowby {

namespace {

using plume::Color;
using plume::Vector2;

const Vector2 CENTRE_NOTICE(640, 160);

// A save whose settings entry is missing, or is not a dictionary, counts as having no preference:
// the caller's fallback decides. A stored value of another type is read by its truth.
bool setting_on(const plume::Dictionary& save_data, const char* key, bool fallback) {
    const plume::Variant settings = save_data.get("settings", plume::Dictionary());
    if (!settings.is_dictionary()) return fallback;
    return settings.dict().get(key, fallback).booleanize();
}

}  // namespace

// Returns true only if the harm landed; an ignored or dodged one returns false and leaves HP and
// the hit chain alone. The order is fixed: gates, dodge roll, scaling, HP loss, hit chain, then
// the fatal check. With contributes_to_hit_chain false, the harm skips the fitness and plate
// factors, the capacitor and the chain, but still takes the content multiplier.
bool RuntimeCombat::hurt_player(double amount, const std::string& source, bool allow_dodge,
                                bool contributes_to_hit_chain) {
    (void)source;  // a label for the caller's sake; the outcome never depends on it
    if (mp_game_active) return false;

    if (steroid_timer > 0.0 && screen == "game") {
        // Taking the maximum keeps a longer protection that is already running from being cut to
        // 0.12.
        invuln = std::max(invuln, 0.12);
        add_floater("POWER INJECTION // DAMAGE IGNORED", enemy_keys::above(player_pos, 38), Color::from_hex("#f0c85f"),
                    0.36, false);
        return false;
    }
    if (invuln > 0.0 || screen != "game") return false;
    // An officer already down waits for the prompt or the run's end: a second harm in that frame
    // must neither fall again nor end the run twice.
    if (player_hp <= 0.0) return false;

    // The roll comes after the gates, so a harm that is already blocked draws nothing from rng. A
    // dodge grants 0.22 of invulnerability, less than the 0.55 a landed hit gives.
    if (allow_dodge) {
        const double chance = player_dodge_chance();
        if (rng.randf() < chance) {
            invuln = 0.22;
            add_floater(plume::fmt("DODGED // %d%%", static_cast<int64_t>(std::round(chance * 100.0))), CENTRE_NOTICE,
                        Color::from_hex("#9fe3ff"), 0.7, true);
            play_sfx("click", -20.0);
            return false;
        }
    }

    const bool direct = contributes_to_hit_chain;
    // NaN, infinity and negative amounts become 0, so bad input can neither heal nor poison
    // player_hp. A zero harm still goes on through the code below: it sets invuln, counts in the
    // chain when direct, and returns true.
    double scaled = std::max(0.0, std::isfinite(amount) ? amount : 0.0);
    if (direct) scaled *= fitness_incoming_damage_multiplier();
    scaled *= content_incoming_damage_multiplier(contributes_to_hit_chain);
    if (direct && has_special_equipment("trauma_plates")) scaled *= TRAUMA_PLATES_DIRECT_DAMAGE_MULT;

    // The capacitor goes off before the damage, so its blast answers the hit that charged it.
    if (direct && scaled > 0.0 && has_special_equipment("incident_capacitor")) {
        // Charge is stored from the damage left after every multiplier, so plates also slow the
        // charging. While the cooldown runs, charge is kept up to the maximum, and the first
        // direct hit after it can release the blast.
        incident_capacitor_charge = std::min(INCIDENT_CAPACITOR_MAX_CHARGE,
                                             incident_capacitor_charge + INCIDENT_CAPACITOR_STORE_RATIO * scaled);
        if (incident_capacitor_charge >= INCIDENT_CAPACITOR_THRESHOLD && incident_capacitor_cooldown <= 0.0)
            release_incident_capacitor();
    }

    // Each damaging hit restarts the full 4.5 delay and stops a recovery already under way.
    if (scaled > 0.0 && trainee_assistance_enabled()) {
        trainee_recovery_delay = 4.5;
        trainee_recovery_active = false;
    }

    player_hp -= scaled;
    run_damage_taken += scaled;
    if (is_expedition_run() && !revive_trial_active) expedition_on_player_hurt(scaled);
    invuln = 0.55;
    player_hurt_flash = 0.16;
    if (setting_on(save_data, "vibration", false)) plume::vibrate(35);

    if (direct) {
        // A hit extends the chain only while the 1.2 window from the previous direct hit is open;
        // otherwise it starts again at 1. The window must stay longer than the 0.55 of
        // invulnerability set above, or chained hits could hardly occur.
        hit_chain_count = hit_chain_timer > 0.0 ? hit_chain_count + 1 : 1;
        hit_chain_timer = 1.2;
        const int64_t threshold = get_hit_chain_daze_threshold();
        // Shake grows with the chain's progress towards the daze. With a threshold of 8, the
        // fourth hit gives a trauma of 0.5 and a target strength of 0.45 + 3.35 * 0.5 = 2.125.
        shake_trauma = std::clamp(
            static_cast<double>(hit_chain_count) / static_cast<double>(std::max<int64_t>(1, threshold)), 0.0, 1.0);
        shake_target_strength = 0.45 + 3.35 * shake_trauma;
        // Reaching the threshold spends the chain whether or not the daze takes hold, so a
        // resisted daze has to be built up again from the first hit.
        if (hit_chain_count >= threshold) {
            hit_chain_count = 0;
            hit_chain_timer = 0.0;
            shake_trauma = 0.0;
            shake_target_strength = 0.0;
            shake_strength = 0.0;
            if (player_daze_resist_timer > 0.0) {
                screen_shake = Vector2();
                add_floater("DAZE RESISTED", CENTRE_NOTICE, Color::from_hex("#9fe3ff"), 0.75, true);
            } else {
                try_apply_player_daze(1.0);
            }
        }
    }

    add_floater(plume::fmt("-%d", scaled), enemy_keys::above(player_pos, 28), Color::from_hex("#ff6978"), 0.65, false);
    play_sfx("hit", -12.0);

    // This comes last so that the revive's resets win over the invuln, shake and daze that this
    // same hit has just set.
    if (player_hp <= 0.0) {
        if (revive_trial_active) {
            // The trial's own frame fails it; the officer is held up until then.
            player_hp = 1.0;
            invuln = 99.0;
            revive_trial_failure_pending = true;
        } else if (!try_consume_employee_month_revive()) {
            player_hp = 0.0;
            if (!offer_standard_checkpoint_return()) end_run(false);
        }
    }
    return true;
}

// Returns true only when a daze begins. The resistance check precedes the vest's roll, so a
// resisted daze draws no random number.
bool RuntimeCombat::try_apply_player_daze(double base_duration, const std::string& reason) {
    if (player_daze_resist_timer > 0.0) {
        add_floater("DAZE RESISTED", CENTRE_NOTICE, Color::from_hex("#9fe3ff"), 0.75, true);
        return false;
    }
    const bool vest = has_slapme_corvane();
    if (vest && rng.randf() < 0.3) {
        // A block by the vest also opens the resistance window, so the next attempt cannot follow
        // at once.
        player_daze_resist_timer = PLAYER_DAZE_RESIST_AFTER_RECOVERY;
        add_floater("SLAPME CORVANE // DAZE BLOCKED", CENTRE_NOTICE, Color::from_hex("#dfe970"), 0.95, true);
        play_sfx("radio", -17.0);
        return false;
    }
    double mult = vest ? 0.9 : 1.0;
    // Each rank takes off 5%, down to half at rank 10. With the vest and rank 4, a base of 1.0
    // gives 0.9 * 0.8 = 0.72 before the content multiplier.
    mult *= std::max(0.5, 1.0 - 0.05 * static_cast<double>(get_active_skill_rank("shake_it_off")));
    mult *= content_status_duration_multiplier();
    // The 0.1 floor also covers a zero, negative or non-finite base, so an accepted daze always
    // has some length.
    const double duration = std::max(0.1, (std::isfinite(base_duration) ? base_duration : 0.0) * mult);

    player_dazed_timer = duration;
    // Both timers start together, so the daze's own length is added in; the resistance then
    // outlasts the daze by the full recovery constant.
    player_daze_resist_timer = duration + PLAYER_DAZE_RESIST_AFTER_RECOVERY;
    screen_shake = Vector2();
    add_floater(plume::fmt("DAZED // %s", reason), CENTRE_NOTICE, Color::from_hex("#ff9a6a"), 1.0, true);
    play_sfx("radio", -15.0);
    return true;
}

double RuntimeCombat::player_dodge_chance() {
    double chance = 0.03;
    if (has_special_equipment("gucci_sneakers")) chance += 0.07;
    if (has_special_equipment("zephyrs")) chance += 0.11;
    if (shift_chew_effect == "ghost_protocol" && shift_chew_timer > 0.0) chance += 0.2;
    // The bonuses add up: both pairs of shoes and the active chew give 0.03 + 0.07 + 0.11 + 0.2 =
    // 0.41, still under the 0.55 cap.
    return std::clamp(chance, 0.0, 0.55);
}

int64_t RuntimeCombat::get_hit_chain_daze_threshold() {
    static constexpr std::pair<std::string_view, int64_t> THRESHOLDS[] = {
        {"weenie", 10}, {"standard", 8}, {"understaffed", 6},   {"crime", 4},
        {"mega", 2},    {"raid", 2},     {"nightmare_raid", 2},
    };
    for (const auto& [id, hits] : THRESHOLDS)
        if (selected_difficulty == id) return hits;
    // An unlisted difficulty falls back to the same count as standard.
    return 8;
}

// Raises direct damage by 2% per rank: at rank 5, a harm of 20 becomes 22.
double RuntimeCombat::fitness_incoming_damage_multiplier() {
    return 1.0 + 0.02 * static_cast<double>(get_active_skill_rank("fitness_test"));
}

// Rebuilt from save_data on each call, so a change of loadout, officer or prestige shows at once.
// The loadout's item comes first, then the officer's unlocked extras.
plume::Array RuntimeCombat::active_special_equipment_ids() {
    plume::Array ids;
    auto add = [&ids](const plume::Variant& v) {
        // Non-strings and empty slots are dropped, and an item worn twice is listed once, so its
        // bonus cannot be counted double.
        if (!v.is_string() || v.str().empty() || ids.find(v) >= 0) return;
        ids.push_back(v);
    };
    const plume::Variant loadout = save_data.get("loadout", plume::Dictionary());
    if (loadout.is_dictionary()) add(loadout.dict().get("special", ""));

    const std::string officer = save_data.get("selected_skin", "company").as_string();
    const plume::Variant extras_by_officer = save_data.get("officer_extra_equipment", plume::Dictionary());
    if (!extras_by_officer.is_dictionary()) return ids;
    const plume::Variant extras = extras_by_officer.dict().get(officer, plume::Array());
    if (!extras.is_array()) return ids;
    const plume::Array& slots = extras.arr();
    // Prestige opens the extra slots in order, bounded by the slots stored: prestige 2 with three
    // slots reads the first two, and a negative prestige reads none. An empty or repeated slot
    // still uses up an opening.
    const int64_t open =
        std::min<int64_t>(std::max<int64_t>(0, get_officer_prestige(officer)), static_cast<int64_t>(slots.size()));
    for (int64_t i = 0; i < open; ++i) add(slots[static_cast<size_t>(i)]);
    return ids;
}

bool RuntimeCombat::has_special_equipment(const std::string& item_id) {
    return active_special_equipment_ids().find(plume::Variant(item_id)) >= 0;
}

bool RuntimeCombat::has_slapme_corvane() { return has_special_equipment("slapme_corvane"); }

}  // namespace marrowby
