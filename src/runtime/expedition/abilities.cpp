// What the expedition threats do beyond walking and biting: the bosses' forms, charges and
// summons, the shooters' timing, the extra sting of a landed contact, and the kill hook that moves
// each map's stages on.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plume/format.hpp"
#include "runtime/expedition/runtime_expedition.hpp"
#include "runtime/session/save_values.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

using plume::Color;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

namespace {

// Every notice in this file is placed at this one fixed spot, not at the boss that caused it.
const Vector2 NOTICE_POS{640, 180};

// A key that is missing or holds something other than a number gives the fallback, so an
// incomplete enemy record still yields a usable timer or health value.
double real_of(const Dictionary& d, const char* key, double fallback) {
    const Variant v = d.get(key, fallback);
    return v.is_number() ? v.as_float() : fallback;
}

// One enemy of a boss's support wave. The offset is added to the boss's own position at the moment
// of the call.
struct Summon {
    const char* kind;
    Vector2 offset;
    int from_form;  // first form that brings it
    int only_form;  // 0: every form from from_form on
};

// One boss's ability: cool-down range and its speed-up per form, the flash, the charge, the
// support it calls while its room is below the cap, and the notice.
struct BossAbility {
    // The table's rows fill these fields by position, so a field added, removed or moved here
    // needs the same change in each row. Many neighbours are plain numbers, and a shifted row
    // could still compile.
    const char* kind;
    double cd_low, cd_high, cd_per_form;
    double flash;
    int charge_from_form;  // 0: never charges
    double charge_time, charge_time_per_form;
    double charge_speed, charge_speed_per_form;
    bool charge_speed_by_form_itself;                   // the speed grows with f rather than f - 1
    double charge_chance_base, charge_chance_per_form;  // 0 base: always charges
    int summon_from_form;
    // The cap is this number, plus the current form when cap_adds_form is set: the pharaoh's 6
    // becomes 7, 8 and 9 over the three forms, while the giant crab's stays at 7.
    int cap_base;
    bool cap_adds_form;
    const char* wave_tag;
    std::vector<Summon> summons;
    const char* notice;  // "" for none
    const char* notice_color;
    double notice_life;
};

const std::vector<BossAbility>& boss_abilities() {
    // Built once on the first call and constant from then on, which keeps the pointers handed out
    // by ability_of valid until the program ends.
    static const std::vector<BossAbility> table = {
        {"pharaoh_boss",
         7.0,
         8.6,
         0.22,
         0.8,
         0,
         0,
         0,
         0,
         0,
         false,
         0,
         0,
         1,
         6,
         true,
         "boss_support",
         {{"mummy", {-95, 45}, 1, 0},
          {"scarab_swarm", {95, 45}, 1, 0},
          {"skeleton", {0, -95}, 2, 0},
          {"mummy", {0, 105}, 3, 3}},
         "PHARAOH COMMAND // FORM %d CURSED GUARD",
         "#e2b866",
         1.0},
        {"anubis_boss",
         4.2,
         5.8,
         0.2,
         0.85,
         1,
         0.8,
         0.12,
         2.45,
         0.35,
         false,
         0,
         0,
         2,
         5,
         true,
         "boss_support",
         {{"scarab_swarm", {-105, 65}, 2, 0}, {"mummy", {105, 65}, 3, 3}},
         "ANUBIS JUDGMENT // FORM %d CHARGE",
         "#e1b957",
         0.95},
        {"giant_crab_boss",
         4.6,
         6.1,
         0.17,
         1.0,
         1,
         0.95,
         0.15,
         2.05,
         0.28,
         false,
         0,
         0,
         2,
         7,
         false,
         "boss_support",
         {{"shark", {0, 95}, 2, 0}},
         "",
         "",
         0},
        {"whale_boss",
         5.0,
         6.8,
         0.18,
         1.15,
         1,
         1.15,
         0.12,
         2.25,
         0.3,
         false,
         0,
         0,
         0,
         0,
         false,
         "",
         {},
         "TRENCH SURGE // FORM %d CHARGE",
         "#62d5d3",
         1.0},
        {"poseidon_boss",
         5.6,
         7.2,
         0.22,
         0.9,
         0,
         0,
         0,
         0,
         0,
         false,
         0,
         0,
         1,
         6,
         true,
         "boss_support",
         {{"mermaid", {-110, 65}, 1, 0}, {"shark", {110, 65}, 1, 0}},
         "",
         "",
         0},
        {"large_alien_boss",
         5.2,
         6.8,
         0.24,
         0.9,
         2,
         0.62,
         0,
         1.85,
         0.22,
         true,
         0,
         0,
         1,
         7,
         true,
         "boss_support",
         {{"moon_alien", {-110, 70}, 1, 0}, {"squid_alien", {110, 70}, 1, 0}, {"hostile_astronaut", {0, -100}, 3, 3}},
         "",
         "",
         0},
        {"spectral_supervisor",
         4.3,
         5.8,
         0.23,
         1.05,
         1,
         0.72,
         0,
         2.1,
         0.18,
         true,
         0.35,
         0.12,
         1,
         7,
         true,
         "spectral_support",
         {{"ghost", {-105, 62}, 1, 0}, {"demon", {105, 62}, 1, 0}, {"ghost", {0, -98}, 3, 3}},
         "MANDATORY OVERTIME // FORM %d STAFFING",
         "#8be0cd",
         1.0},
    };
    return table;
}

// Gives null for a kind without a row, such as a mummy or a shark. The update then stops with the
// cool-down at zero and casts nothing.
const BossAbility* ability_of(const std::string& kind) {
    for (const BossAbility& a : boss_abilities())
        if (kind == a.kind) return &a;
    return nullptr;
}

// Turns health into form 1, 2 or 3. The limits belong to the lower band: with max_hp 300, 199 hp
// (0.663) is still form 1, 150 hp is form 2 and 99 hp (0.33) is form 3. A missing hp counts as
// full health, and the floor of 1 on max_hp prevents a division by zero.
int form_for_health(const Dictionary& e) {
    const double max_hp = std::max(1.0, real_of(e, "max_hp", 1.0));
    const double ratio = std::clamp(real_of(e, "hp", max_hp) / max_hp, 0.0, 1.0);
    if (ratio > 0.66) return 1;
    if (ratio > 0.33) return 2;
    return 3;
}

double base_shot_interval(const std::string& kind) {
    static const std::pair<const char*, double> rows[] = {
        {"pharaoh_boss", 1.35},      {"anubis_boss", 1.18}, {"mermaid", 1.55},          {"poseidon_boss", 1.1},
        {"hostile_astronaut", 1.35}, {"squid_alien", 1.45}, {"large_alien_boss", 1.02}, {"spectral_supervisor", 1.08},
    };
    for (const auto& [k, s] : rows)
        if (kind == k) return s;
    // Kinds without a row land here, among them the whale and giant crab bosses.
    return 1.7;
}

// Stage and notice a boss kill brings on the maps with their own ladders.
struct BossKill {
    const char* kind;
    // Written over the current stage as it stands, not added to it or compared with it, so each
    // value must fit the ladder of the map that holds the boss.
    int64_t stage;
    const char* notice;
    const char* color;
};

const BossKill BOSS_KILLS[] = {
    {"pharaoh_boss", 3, "PHARAOH DEFEATED // ANUBIS SANCTUM OPEN", "#e2b866"},
    {"anubis_boss", 4, "ANUBIS DEFEATED // RETURN THE SUN DISC", "#e2b866"},
    {"giant_crab_boss", 1, "CARGO HOLD SECURE // RECOVER THE DIAMOND", "#62d5d3"},
    {"whale_boss", 3, "WHALE TRENCH CLEARED // POSEIDON AWAITS", "#62d5d3"},
    {"poseidon_boss", 4, "POSEIDON DEFEATED // RETURN THE ABYSSAL DIAMOND TO THE DIVE BELL", "#62d5d3"},
    {"large_alien_boss", 4, "LARGE ALIEN ELIMINATED // REACH THE RESCUE PAD", "#a9b8ff"},
    {"spectral_supervisor", 3, "SPECTRAL SUPERVISOR CLOCKED OUT // RETURN TO THE RESPONSE VAN", "#8be0cd"},
};

// On the gauntlet the same bosses lead to other stages than in BOSS_KILLS: the pharaoh gives 2
// here and 3 there, the giant crab 3 here and 1 there.
struct GauntletTrial {
    const char* kind;
    const char* name;
    int64_t stage;
};

const GauntletTrial GAUNTLET_TRIALS[] = {
    {"pharaoh_boss", "TOMB", 2},
    {"giant_crab_boss", "WRECK", 3},
    {"large_alien_boss", "LUNAR", 4},
    {"spectral_supervisor", "PARANORMAL", 5},
};

std::string lower(std::string s) {
    // The cast matters because tolower is undefined for negative values, which a plain char can
    // hold.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Advances one enemy by delta and returns its record. The timers run down first, then the form may
// rise, then a charge still running sets the speed, and only a cool-down that has reached zero
// lets the ability fire. The caller has to use the returned record.
Dictionary RuntimeExpedition::expedition_update_enemy_abilities(Dictionary enemy, double delta, Vector2) {
    const std::string kind = enemy.get("type", "").as_string();
    // Enemies that are not expedition kinds leave here before any field is written to them.
    if (!expedition_content || !expedition_content->is_expedition_enemy(kind)) return enemy;
    // Reset on each update and raised again below only while a charge lasts, so the extra speed
    // ends by itself when charge_timer reaches zero.
    enemy.set("expedition_speed_mult", 1.0);
    const double cd = std::max(0.0, real_of(enemy, "ability_cd", 5.0) - delta);
    enemy.set("ability_cd", cd);
    enemy.set("ability_flash", std::max(0.0, real_of(enemy, "ability_flash", 0.0) - delta));
    const double charge = std::max(0.0, real_of(enemy, "charge_timer", 0.0) - delta);
    enemy.set("charge_timer", charge);

    // A boss's form follows its health down and never back up.
    int form = int(std::clamp<int64_t>(enemy.get("expedition_boss_phase", 1).as_int(1), 1, 3));
    if (enemy.get("boss", false).booleanize()) {
        const int wanted = form_for_health(enemy);
        // Health that drops from above 66% to below 33% between two updates goes straight from
        // form 1 to form 3, with a single notice.
        if (wanted > form) {
            form = wanted;
            enemy.set("expedition_boss_phase", int64_t(form));
            // Replaces whatever cool-down was left. Being above zero, it also ends this update
            // before the ability, which then follows shortly afterwards with the values of the new
            // form.
            enemy.set("ability_cd", 0.12);
            enemy.set("ability_flash", 1.2);
            add_floater(plume::fmt("%s // FORM %d", expedition_content->boss_name(kind).c_str(), form), NOTICE_POS,
                        expedition_accent(), 1.4, true);
        }
    }
    if (charge > 0.0) enemy.set("expedition_speed_mult", real_of(enemy, "charge_speed", 2.1));
    // Read from the record again instead of using cd, because a change of form may just have
    // rewritten it.
    if (real_of(enemy, "ability_cd", 0.0) > 0.0) return enemy;

    const BossAbility* a = ability_of(kind);
    if (!a) return enemy;
    const double f = double(form);
    // Higher forms divide the random wait. For the pharaoh in form 3 the divisor is 1 + 0.22 * 2 =
    // 1.44, so 7.0 to 8.6 shrinks to about 4.9 to 6.0.
    enemy.set("ability_cd", rng.randf_range(a->cd_low, a->cd_high) / (1.0 + a->cd_per_form * (f - 1.0)));
    enemy.set("ability_flash", a->flash);

    // The tests run from left to right, so a random number is drawn only for a boss with a chance
    // above zero. The spectral supervisor charges with 0.35 + 0.12 * f, which is 0.47, 0.59 and
    // 0.71 over its forms.
    const bool charges =
        a->charge_from_form > 0 && form >= a->charge_from_form &&
        (a->charge_chance_base <= 0.0 || rng.randf() < a->charge_chance_base + a->charge_chance_per_form * f);
    if (charges) {
        // Anubis counts steps from form 1 and goes from 2.45 to 2.45 + 0.35 * 2 = 3.15 in form 3.
        // The large alien uses the form itself, so its first charge, in form 2, has 1.85 + 0.22 *
        // 2 = 2.29.
        const double speed_steps = a->charge_speed_by_form_itself ? f : f - 1.0;
        enemy.set("charge_timer", a->charge_time + a->charge_time_per_form * (f - 1.0));
        enemy.set("charge_speed", a->charge_speed + a->charge_speed_per_form * speed_steps);
        // Set here as well, because the check further up ran before this charge existed; without
        // it the boss would start one update late.
        enemy.set("expedition_speed_mult", real_of(enemy, "charge_speed", 2.1));
    }

    if (a->summon_from_form > 0 && form >= a->summon_from_form) {
        const std::string room = enemy.get("room", current_room).as_string();
        const int64_t cap = a->cap_base + (a->cap_adds_form ? form : 0);
        // The count is compared once for the whole wave, not before each spawn. A pharaoh in form
        // 3 with 8 enemies counted is below its cap of 9 and still calls all four of its guards.
        if (expedition_room_enemy_count(room, false) < cap) {
            const Vector2 at = enemy.get("pos", Vector2()).as_vector2();
            for (const Summon& s : a->summons) {
                // An entry with only_form set appears in that form alone; the others appear in
                // their first form and each later one.
                if (form < s.from_form || (s.only_form && form != s.only_form)) continue;
                expedition_spawn_enemy(s.kind, room, at + s.offset, a->wave_tag);
            }
        }
    }
    if (*a->notice)
        add_floater(plume::fmt(a->notice, form), NOTICE_POS, Color::from_hex(a->notice_color), a->notice_life, true);
    return enemy;
}

// Tells only whether the kind's definition marks it as ranged. No timer is looked at here; the
// wait between shots comes from expedition_enemy_projectile_interval.
bool RuntimeExpedition::expedition_enemy_projectile_ready(const std::string& kind) {
    if (!expedition_content) return false;
    return expedition_content->enemy_definition(kind).get("ranged", false).booleanize();
}

double RuntimeExpedition::expedition_enemy_projectile_interval(const std::string& kind, int64_t boss_phase) {
    double interval = base_shot_interval(kind);
    const bool boss = expedition_content && expedition_content->enemy_definition(kind).get("boss", false).booleanize();
    // Only bosses speed up with their phase. Anubis goes from 1.18 to about 0.92 in phase 2 and
    // 0.71 in phase 3, and a phase above 3 counts like 3.
    if (boss) interval *= boss_phase <= 1 ? 1.0 : boss_phase == 2 ? 0.78 : 0.6;
    // With the present table the shortest result is 1.02 * 0.6 = 0.612, so this floor matters only
    // once faster values are added.
    return std::max(0.42, interval);
}

// Kinds without a branch, such as the shark or the mermaid, add nothing here to their contact.
void RuntimeExpedition::expedition_apply_contact_effect(const std::string& kind) {
    if (kind == "scarab_swarm") {
        apply_player_status("poison", 4.0, 1.0);
    } else if (kind == "mummy" || kind == "pharaoh_boss") {
        try_apply_player_daze(0.45, "ANCIENT CURSE");
    } else if (kind == "anubis_boss" || kind == "giant_crab_boss" || kind == "whale_boss") {
        try_apply_player_daze(0.7, "HEAVY IMPACT");
    } else if (kind == "moon_alien" || kind == "large_alien_boss") {
        apply_player_status("poison", 4.5, 1.2);
    }
}

void RuntimeExpedition::expedition_on_enemy_killed(Dictionary enemy) {
    if (!is_expedition_run()) return;
    // The tomb's gallery opens on whichever guardian is the last to fall.
    if (enemy.get("expedition_wave", "").as_string() == "egypt_gallery") {
        // Counted before the boss test below, since ordinary guardians have to bring the number
        // down too. It stops at zero when more of them fall than were counted.
        const int64_t left = std::max<int64_t>(0, expedition_state.get("wave_remaining", 0).as_int() - 1);
        expedition_state.set("wave_remaining", left);
        // The stage test keeps a late guardian from setting a run that has moved on back to stage
        // 1.
        if (left <= 0 && expedition_stage() == 0) {
            expedition_state.set("stage", int64_t(1));
            add_floater("GRAND GALLERY SECURE // ARTIFACT VAULT OPEN", NOTICE_POS, Color::from_hex("#e2b866"), 2.2,
                        true);
            play_sfx("levelup", -7.0);
        }
    }
    if (!enemy.get("boss", false).booleanize()) return;

    const std::string kind = enemy.get("type", "").as_string();
    // The saved total rises only when expedition_list_add returns true for this kind.
    if (expedition_list_add("bosses_defeated", kind)) {
        Dictionary stats = save_values::stats_record(save_data);
        stats.set("expedition_bosses", stats.get("expedition_bosses", 0).as_int() + 1);
    }

    if (selected_map == "expedition_gauntlet") {
        for (const GauntletTrial& trial : GAUNTLET_TRIALS) {
            if (kind != trial.kind) continue;
            expedition_list_add("gauntlet_trials_cleared", lower(trial.name));
            expedition_state.set("stage", trial.stage);
            add_floater(plume::fmt("%s TRIAL CLEARED // NEXT ROUTE OPEN", trial.name), NOTICE_POS,
                        Color::from_hex("#efc85e"), 2.2, true);
            play_sfx("levelup", -6.0);
        }
        // Leaving here keeps the gauntlet away from BOSS_KILLS, whose stages would overwrite the
        // one just set. A boss outside the four trials changes no stage on this map.
        return;
    }
    for (const BossKill& k : BOSS_KILLS) {
        if (kind != k.kind) continue;
        expedition_state.set("stage", k.stage);
        add_floater(k.notice, NOTICE_POS, Color::from_hex(k.color), 2.2, true);
    }
}

// Counts the entries of enemies that match both room and tag. Leaving out room_id means the
// current room, whereas an empty string passed in is used as it is and matches enemies that have
// no room set.
int64_t RuntimeExpedition::expedition_wave_enemy_count(const std::string& wave_tag,
                                                       std::optional<std::string> room_id) {
    const std::string room = room_id.value_or(current_room);
    int64_t count = 0;
    for (const Variant& v : enemies) {
        if (!v.is_dictionary()) continue;
        const Dictionary e = v.as_dictionary();
        if (e.get("room", "").as_string() == room && e.get("expedition_wave", "").as_string() == wave_tag) ++count;
    }
    return count;
}

}  // namespace marrowby
