// A finished run on one scale across all modes: score, rating, performance points and calling
// card; and the run status tags that describe the coming or running shift.
#include <algorithm>
#include <cmath>

#include "game/map_library.hpp"
#include "game/ui_formatting.hpp"
#include "plume/format.hpp"
#include "runtime/combat/runtime_combat.hpp"

namespace marrowby {

namespace {

// Reduces a run to one integer score, from which the rating, the performance points and part of
// the calling card rules follow. calculate_global_run_performance works these out without changing
// the save data, and finalize_global_run_performance adds the result to the stats there, so it
// belongs once at the end of a run. The kill counts come from run_kill_types, filled as threats
// die. build_run_statuses stands apart: it reads the selected shift, loadout and mode and returns
// display tags in a fixed order.
constexpr const char* ZOMBIE_KINDS[] = {
    "zombie",           "officer_zombie", "child_zombie", "zombie_dog_bulldog", "zombie_dog_shepherd",
    "zombie_dog_hound", "hazmat_zombie"};
constexpr const char* PARANORMAL_KINDS[] = {"ghost", "demon", "spectral_supervisor"};

// An empty slot is not a melee item; calling_card_for_run adds bare hands to the melee loadouts
// itself.
bool is_melee_item(const std::string& id) {
    return id == "baton" || id == "knife" || id == "medieval_sword" || id == "scythe";
}

bool is_explosive_item(const std::string& id) {
    return id == "dynamite" || id == "grenade" || id == "grenade_launcher";
}

// An id not listed here scores at 1.0, so a new difficulty needs its own line to count for more or
// less.
double difficulty_score_multiplier(const std::string& id) {
    if (id == "weenie") return 0.78;
    if (id == "understaffed") return 1.12;
    if (id == "crime") return 1.28;
    if (id == "mega") return 1.5;
    if (id == "raid") return 2.1;
    if (id == "nightmare_raid") return 3.0;
    return 1.0;
}

bool is_crime_tier(const std::string& id) {
    return id == "crime" || id == "mega" || id == "raid" || id == "nightmare_raid";
}

// Each id here is also in is_crime_tier, so a mega tier shift gets the tags of both groups.
bool is_mega_tier(const std::string& id) { return id == "mega" || id == "raid" || id == "nightmare_raid"; }

double list_size(const plume::Dictionary& state, const char* key) {
    const plume::Variant& value = state.get(key);
    return value.is_array() ? static_cast<double>(value.arr().size()) : 0.0;
}

// Rounded, halves away from zero, held where an integer can carry it.
int64_t round_to_int(double value) {
    // Tested first because clamp does not stop a NaN, and casting one to an integer is undefined.
    // An infinity gives 0 as well, not the limit of 1e15.
    if (!std::isfinite(value)) return 0;
    return static_cast<int64_t>(std::round(std::clamp(value, -1e15, 1e15)));
}

}  // namespace

// A kind with no kill in this run counts 0, so the sums below need no check.
int64_t RuntimeCombat::run_kill_type_count(const std::string& kind) { return run_kill_types.get(kind, 0).as_int(); }

int64_t RuntimeCombat::run_zombie_kills() {
    int64_t total = 0;
    for (const char* kind : ZOMBIE_KINDS) total += run_kill_type_count(kind);
    return total;
}

int64_t RuntimeCombat::run_paranormal_kills() {
    int64_t total = 0;
    for (const char* kind : PARANORMAL_KINDS) total += run_kill_type_count(kind);
    return total;
}

// The bounds are inclusive and tested from the top down: 6500 is +S and 6499 is A.
std::string RuntimeCombat::global_rating_for_score(int64_t score) {
    if (score >= 6500) return "+S";
    if (score >= 5000) return "A";
    if (score >= 3600) return "B";
    if (score >= 2400) return "C";
    if (score >= 1200) return "D";
    return "-F";
}

// The first rule that fits wins, so the order is the ranking. An unsecured run with 95 kills, 20
// of them zombies, is a Zombie Annihilator and never reaches the 90 kill rule. Moving a line
// changes which cards can still be earned.
std::string RuntimeCombat::calling_card_for_run(int64_t score, const std::string& rating, bool victory) {
    const std::string& mode = selected_game_mode;
    const std::string left = loadout_item("left");
    const std::string right = loadout_item("right");
    auto holds = [&](const char* item) { return left == item || right == item; };
    const bool bare_hands = left.empty() && right.empty();
    const bool melee_loadout = is_melee_item(left) || is_melee_item(right) || bare_hands;
    const bool explosive_loadout = is_explosive_item(left) || is_explosive_item(right);
    const std::string officer = content_current_officer_id();

    if (mode == "backrooms" && (backrooms_room_count >= 50 || backrooms_corruption >= 0.7)) return "Corrupted";
    if (mode == "unsecured" && run_zombie_kills() >= 20) return "Zombie Annihilator";
    if (run_kill_type_count("vampire") >= 5) return "Vampire Slayer";
    if (run_kill_type_count("ghost") >= 6) return "Ghost Hunter";
    // On other maps the count of 8 needs more than ghosts, since 6 ghosts have already returned: 5
    // ghosts and 3 demons get here.
    if (selected_map == "paranormal_archive" || run_paranormal_kills() >= 8) return "Spiritual Detective";
    if (explosive_loadout && kills >= 18) return "Demolition Expert";
    if (holds("shotgun") && kills >= 10) return "BOOMSTICK";
    // Must stay ahead of the rule for 8 kills, which would otherwise take every run with 18.
    if (bare_hands && kills >= 18) return "Officer. FISTS.";
    if (bare_hands && kills >= 8) return "Kick Boxer";
    if (holds("baton") && kills >= 14) return "The Stick";
    if ((holds("knife") || holds("scythe")) && kills >= 12) return "Make em bleed";
    // Bare hands, baton, knife and scythe have all returned at lower counts, so of the melee
    // loadouts only the medieval sword gets this far with 28 kills.
    if (melee_loadout && kills >= 28) return "Security Brutality";
    if (run_boss_kills >= 2 || kills >= 90) return "It must die.";
    if (run_police_calls >= 2) return "Bad Cop";
    if (mode == "postal" && kills >= 20) return "Evil";
    if (victory && kills <= 3) return "Peace Keeper";
    if (selected_difficulty == "weenie") return "Trainee";
    if (mode == "standard" && selected_map == "corvane_plaza") return "Mall cop";
    if (static_cast<int64_t>(get_equipped_skill_ids().size()) >= MAX_EQUIPPED_SKILLS && level >= 4) return "Trainer";
    if (officer == "director_zero" || (rating == "+S" && score >= 7600)) return "SECURITRONCORVANE";
    // Left for +S scores from 6500 to 7599, as the line above takes 7600 and more.
    if (rating == "+S") return "The One";
    return "Officer";
}

// Example without mode extras: 30 kills, 4 incidents, level 5 and one boss give 1260 + 380 + 340 +
// 320 = 2300. A victory after 300 s adds 540 + 1800, half health adds 225, and 100 damage taken
// costs 120, which makes 4745. On crime that is 4745 * 1.28 = 6073.6, so the score is 6074, the
// rating A and the points 337.
plume::Dictionary RuntimeCombat::calculate_global_run_performance(bool victory, double base_time) {
    const std::string& mode = selected_game_mode;
    const double time = std::isfinite(base_time) ? std::max(0.0, base_time) : 0.0;

    // What was done.
    double score = 42.0 * static_cast<double>(kills) + 95.0 * static_cast<double>(run_incidents_fixed) +
                   85.0 * static_cast<double>(std::max<int64_t>(1, level) - 1) +
                   320.0 * static_cast<double>(run_boss_kills) + 70.0 * static_cast<double>(run_rare_kills);

    // How long, and whether the shift was seen through.
    if (is_endless_game_mode()) {
        // Endless modes earn more per second because no victory bonus follows: the extra 2.4 a
        // second makes up the 1800 after 750 seconds.
        score += 4.2 * time;
    } else {
        score += 1.8 * time;
        if (victory) score += 1800.0;
    }

    // What each mode counts of its own.
    if (mode == "backrooms") score += 46.0 * static_cast<double>(backrooms_room_count);
    // Comes on top of the 42 already paid for the kill, so a zombie is worth 62 here.
    if (mode == "unsecured") score += 20.0 * static_cast<double>(run_zombie_kills());
    if (is_expedition_run()) {
        // A missing integrity counts as the full 100 and earns 500; one that is present but not
        // finite earns nothing.
        const double integrity = expedition_state.get("objective_integrity", 100.0).as_float(100.0);
        score += 450.0 * list_size(expedition_state, "bosses_defeated") +
                 220.0 * list_size(expedition_state, "secrets_found") +
                 5.0 * (std::isfinite(integrity) ? std::clamp(integrity, 0.0, 100.0) : 0.0);
    }
    if (is_accordium_run()) {
        // Not held to a range: a negative shift score lowers the total.
        const double shift_score = accordium_state.get("shift_score", 0.0).as_float();
        score += 120.0 * static_cast<double>(accordium_state.get("tasks_completed", 0).as_int()) +
                 0.45 * (std::isfinite(shift_score) ? shift_score : 0.0);
    }
    if (mode == "story" && victory) score += 700.0;

    // The officer's condition at the end.
    if (victory) {
        // The divisor is at least 1, so a maximum of 0 cannot divide by zero. NaN needs its own
        // test because clamp lets it through.
        const double ratio = player_hp / std::max(1.0, player_max_hp);
        score += 450.0 * (std::isnan(ratio) ? 0.0 : std::clamp(ratio, 0.0, 1.0));
    }
    // An unusable damage figure is replaced by 750, the amount at which the deduction reaches its
    // cap of 900, so it costs the most and never spares the run.
    const double damage_taken = std::isfinite(run_damage_taken) ? std::max(0.0, run_damage_taken) : 900.0 / 1.2;
    score -= std::min(900.0, 1.2 * damage_taken);

    // Applied after the damage deduction, so the difficulty scales the loss as well as the gains.
    score *= difficulty_score_multiplier(selected_difficulty);

    // Deductions can take a poor run below 0; it is held at 0 before rating and points are taken
    // from it.
    const int64_t final_score = std::max<int64_t>(0, round_to_int(score));
    const std::string rating = global_rating_for_score(final_score);
    // One point for every 18 of score, rounded. The cap of 600 is reached at a score of 10791, and
    // a higher score still raises the best score but not the points.
    const int64_t points = std::clamp<int64_t>(round_to_int(static_cast<double>(final_score) / 18.0), 0, 600);
    return plume::Dictionary{{"score", final_score},
                             {"rating", rating},
                             {"points", points},
                             {"calling_card", calling_card_for_run(final_score, rating, victory)}};
}

plume::Dictionary RuntimeCombat::finalize_global_run_performance(bool victory, double base_time) {
    const plume::Dictionary performance = calculate_global_run_performance(victory, base_time);
    plume::Dictionary stats = save_data.get("stats", plume::Dictionary()).as_dictionary();
    // Adds to the stored total, so a second call for the same run would pay its points twice. The
    // best score is a maximum and would not change.
    stats["performance_points"] = stats.get("performance_points", 0).as_int() + performance.get("points", 0).as_int();
    stats["best_run_score"] = std::max(stats.get("best_run_score", 0).as_int(), performance.get("score", 0).as_int());
    // Puts the stats back under their key, which is needed when the save had none and the empty
    // default was filled instead.
    save_data["stats"] = stats;
    return performance;
}

// Combines the career totals: 200 kills, 3 wins and 450 performance points give 1000 + 300 + 450 =
// 1750.
int64_t RuntimeCombat::report_points() {
    const plume::Dictionary stats = save_data.get("stats", plume::Dictionary()).as_dictionary();
    return stats.get("total_kills", 0).as_int() * 5 + stats.get("wins", 0).as_int() * 100 +
           stats.get("performance_points", 0).as_int();
}

std::string RuntimeCombat::join_strings(plume::Array values, const std::string& separator, int64_t limit) {
    return MarrowbyUiFormatting::join_strings(values, separator, limit);
}

plume::Array RuntimeCombat::build_run_statuses() {
    // The live clock counts only on the game screen; before the shift the chosen start hour
    // decides, so the time tags can change while the shift runs.
    const double hour = screen == "game" ? get_current_hour_float() : static_cast<double>(selected_shift_start_hour);
    // The night spans midnight, hence "or": 20.0 and 5.9 are night, 6.0 is day.
    const bool night = hour >= 20.0 || hour < 6.0;
    // Without a map library the view is empty, and the default threat of 2 below keeps the map
    // from adding CRIME CENTRAL.
    const plume::DictionaryView map = map_lib ? map_lib->get_map(selected_map) : plume::DictionaryView();
    const std::string& d = selected_difficulty;
    const bool endless = is_endless_game_mode();
    const std::string left = loadout_item("left");
    const std::string right = loadout_item("right");

    plume::Array tags;
    auto tag_if = [&](bool condition, const std::string& tag) {
        if (condition) tags.append(tag);
    };
    // Tags are not exclusive. By day, mega alone brings UNDERSTAFFED, CRIME CENTRAL, OFFICERS DOWN
    // and, further down, MEGA DEATH.
    tag_if(d == "understaffed" || is_crime_tier(d) || endless, "UNDERSTAFFED");
    tag_if(map.get("hood").as_bool(), "THA HOOD");
    tag_if(map.get("threat").as_int(2) >= 4 || is_crime_tier(d), "CRIME CENTRAL");
    tag_if(d == "weenie", "WEENIE HUT");
    tag_if(d == "weenie" && !night, "NO REPORTS");
    tag_if(is_mega_tier(d) || endless, "OFFICERS DOWN");
    tag_if(night, "CREEPY...");
    tag_if(night && map.get("haunted").as_bool(), "HAUNTED");
    tag_if(is_mega_tier(d) && night, "EXTRA DIMENSIONAL");
    tag_if(get_item_category(left) != "weapon" && get_item_category(right) != "weapon", "UNARMED");
    const plume::Dictionary combo = get_active_weapon_combo();
    if (!combo.empty()) {
        const std::string name = combo.get("name", "").as_string();
        tags.append(name.empty() ? std::string("COMBO") : name);
    }
    // The category test also rules out two empty hands, which would pass the comparison of left
    // and right.
    tag_if(left == right && get_item_category(left) == "weapon" && has_special_equipment("gun_sling"), "DUAL WIELD");
    const int64_t skills = static_cast<int64_t>(get_equipped_skill_ids().size());
    tag_if(skills > 0, plume::fmt("TRAINED %d/%d", skills, MAX_EQUIPPED_SKILLS));
    tag_if(has_special_equipment("incident_capacitor"), "CAPACITOR");
    tag_if(has_special_equipment("grip_gloves"), "GRIP GLOVES");
    tag_if(has_special_equipment("trauma_plates"), "TRAUMA PLATES");
    tag_if(d == "mega", "MEGA DEATH");
    tag_if(d == "raid", "RAID");
    tag_if(d == "nightmare_raid", "NIGHTMARE RAID");
    tag_if(has_special_equipment("ammo_belt"), "AMMO BELT");
    tag_if(has_special_equipment("ufo_beacon"), "UFO TRACKED");
    tag_if(has_special_equipment("headphones"), "FLOW READY");
    tag_if(!shift_chew_effect.empty() && shift_chew_timer > 0.0,
           plume::to_upper(plume::replace_all(shift_chew_effect, "_", " ")));
    if (selected_game_mode == "backrooms") {
        const double corruption = std::isfinite(backrooms_corruption) ? backrooms_corruption : 0.0;
        // Cut and not rounded: a corruption of 0.456 shows as 45%. The value is clamped first, so
        // the tag stays between 0% and 100%.
        tags.append(plume::fmt("CORRUPTION %d%%", static_cast<int64_t>(std::clamp(corruption, 0.0, 1.0) * 100.0)));
    }
    if (selected_game_mode == "expedition") {
        const std::string theme = expedition_map_definition().get("theme", "").as_string();
        tags.append("EXPEDITION");
        tags.append(theme.empty() ? std::string("FIELD") : plume::to_upper(theme));
        tags.append("THEME PPE ISSUED");
    }
    // Keeps the list from being empty: it stands in only when no condition above added a tag.
    if (tags.empty()) tags.append("NORMAL-ish");
    return tags;
}

}  // namespace marrowby
