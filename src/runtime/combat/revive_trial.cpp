// The employee-of-the-month revive trial: a fatal harm takes the officer out of the shift into a
// closed arena for three waves. The shift is saved whole on the way in and put back on the way out,
// so nothing of the arena leaks into it.
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "plume/format.hpp"
#include "runtime/combat/runtime_combat.hpp"

namespace marrowby {

namespace {

using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Vector2;

const Vector2 CENTRE_NOTICE(640, 160);
constexpr std::string_view ARENA_MAP = "expedition_gauntlet";
constexpr std::string_view ARENA_ROOM = "paranormal_trial";
const Vector2 ARENA_START(640, 430);
const Vector2 ARENA_RING_CENTRE(640, 420);
// Templates scale with the shift's age; the arena caps that at x1.6.
constexpr double TEMPLATE_ELAPSED_CAP = 540.0;

// base_count is the size before difficulty and shift age are added; kinds is dealt out in order by
// slot, so it must not be empty: its size is used as a divisor.
struct TrialWave {
    int64_t base_count;
    std::vector<std::string_view> kinds;
};

const std::array<TrialWave, 3>& trial_waves() {
    static const std::array<TrialWave, 3> waves{{
        {3, {"skeleton", "demon"}},
        {4, {"demon", "ghost", "skeleton"}},
        {5, {"demon", "vampire", "ghost", "skeleton"}},
    }};
    return waves;
}

// Extra enemies added to every wave; a difficulty not named here adds none.
int64_t difficulty_bonus(const std::string& difficulty) {
    if (difficulty == "understaffed") return 1;
    if (difficulty == "crime") return 2;
    if (difficulty == "mega") return 3;
    if (difficulty == "raid") return 5;
    if (difficulty == "nightmare_raid") return 7;
    return 0;
}

// The shift's lists the trial saves, empties and puts back, under their record keys.
template <class Rt>
std::array<std::pair<const char*, Array*>, 15> world_lists(Rt& rt) {
    return {{{"enemies", &rt.enemies},
             {"reports", &rt.reports},
             {"bullets", &rt.bullets},
             {"dynamites", &rt.dynamites},
             {"dynamite_explosions", &rt.dynamite_explosions},
             {"grenades", &rt.grenades},
             {"grenade_explosions", &rt.grenade_explosions},
             {"launcher_rounds", &rt.launcher_rounds},
             {"launcher_explosions", &rt.launcher_explosions},
             {"spell_effects", &rt.spell_effects},
             {"enemy_projectiles", &rt.enemy_projectiles},
             {"carts", &rt.carts},
             {"pickups", &rt.pickups},
             {"door_enemy_transfers", &rt.door_enemy_transfers},
             {"mime_walls", &rt.mime_walls}}};
}

void count_down(double& timer, double delta) { timer = std::max(0.0, timer - delta); }

// Reads a number from the record, or the fallback if the key is absent, and multiplies it; the
// record itself is not changed.
double scaled(const Dictionary& e, const char* key, double fallback, double factor) {
    return e.get(key, fallback).as_float(fallback) * factor;
}

}  // namespace

// Returns true when the fatal harm has been taken over by a trial, and hurt_player then skips the
// checkpoint offer and the end of the run. Only flags and the officer's own state change here; the
// shift's lists stay as they are until begin_employee_month_revive_trial runs.
bool RuntimeCombat::try_consume_employee_month_revive() {
    if (upgrade_levels.get("employee_month", 0).as_int(0) <= 0) return false;
    // The used flag blocks a second revive, and the other two block one while a trial is waiting
    // or running.
    if (employee_month_revive_used || revive_trial_active || revive_trial_pending) return false;

    employee_month_revive_used = true;
    revive_trial_pending = true;
    // With 1 HP and an invuln of 99, the officer stays alive until the trial begins, which
    // replaces both values.
    player_hp = 1.0;
    invuln = 99.0;
    player_dazed_timer = 0.0;
    player_daze_resist_timer = 99.0;
    player_status_effects = Dictionary();
    hit_chain_count = 0;
    hit_chain_timer = 0.0;
    shake_trauma = 0.0;
    shake_target_strength = 0.0;
    shake_strength = 0.0;
    screen_shake = Vector2();
    add_floater("EMPLOYEE OF THE MONTH // REPORT TO HELL", CENTRE_NOTICE, Color::from_hex("#efc85e"), 1.5, true);
    play_sfx("defeat", -7.0);
    return true;
}

// Needs the pending flag set by try_consume_employee_month_revive, and clears it, so a repeated
// call does nothing and cannot save the arena over the shift.
void RuntimeCombat::begin_employee_month_revive_trial() {
    if (!revive_trial_pending || revive_trial_active) return;
    revive_trial_pending = false;
    revive_trial_active = true;
    revive_trial_failure_pending = false;
    revive_trial_wave = 0;
    // Gives a 1.35 pause before the first wave, counted down by update_revive_trial while the
    // arena has no enemies.
    revive_trial_intermission = 1.35;
    revive_trial_clear_timer = 0.0;
    revive_trial_kills = 0;

    // Save the shift, then clear the stage for the arena.
    Dictionary world;
    // Everything must be recorded before the map, room and position are overwritten below, since
    // restore_revive_trial_world reads them back by these same keys.
    world["selected_map"] = selected_map;
    world["current_room"] = current_room;
    world["player_pos"] = player_pos;
    world["player_facing"] = player_facing;
    for (auto& [key, list] : world_lists(*this)) {
        world[key] = list->duplicate(true);
        *list = Array();
    }
    world["next_enemy_uid"] = next_enemy_uid;
    // The wave size is worked out from this saved age of the shift, in revive_trial_enemy_count.
    world["elapsed"] = elapsed;
    world["spawn_timer"] = spawn_timer;
    world["door_cooldown"] = door_cooldown;
    revive_trial_saved_world = world;

    selected_map = std::string(ARENA_MAP);
    current_room = std::string(ARENA_ROOM);
    player_pos = ARENA_START;
    player_facing = "front";

    // The officer enters with 70% of maximum HP, so 84 out of 120, and never less than 1.
    player_hp = std::max(1.0, 0.7 * player_max_hp);
    invuln = 2.0;
    player_dazed_timer = 0.0;
    player_daze_resist_timer = 2.0 + PLAYER_DAZE_RESIST_AFTER_RECOVERY;
    player_status_effects = Dictionary();
    // Drops input held from the shift, so the officer does not start off walking in the arena;
    // pause and upgrade screens are closed for the same reason of a clean start.
    joystick_vector = Vector2();
    mouse_joystick = false;
    game_paused = false;
    upgrade_open = false;
    add_floater("HELL REINSTATEMENT // CLEAR THREE WAVES", CENTRE_NOTICE, Color::from_hex("#ef7b6b"), 1.8, true);
    play_sfx("radio", -8.0);
}

// Runs one frame of the trial: timers, status effects, the combat updates, then wave progress.
// Harm in any of these steps only raises revive_trial_failure_pending, and the trial is ended at
// the two checks, not in the middle of an update.
void RuntimeCombat::update_revive_trial(double delta) {
    for (double* timer : {&invuln, &player_hurt_flash, &flashlight_fx, &radio_fx, &pickup_sound_cd, &hit_chain_timer,
                          &player_dazed_timer, &player_daze_resist_timer, &melee_swing_timer, &incident_capacitor_fx,
                          &incident_capacitor_cooldown})
        count_down(*timer, delta);
    update_player_status_effects(delta);
    // Catches a fatal harm from the status effects or from before this frame, so that no combat
    // step runs for an officer who has already lost.
    if (revive_trial_failure_pending) {
        fail_revive_trial();
        return;
    }

    update_content_equipment(delta);
    update_player(delta);
    update_weapons(delta);
    update_bullets(delta);
    update_dynamites(delta);
    update_grenades(delta);
    update_launcher_rounds(delta);
    update_spell_effects(delta);
    update_enemy_projectiles(delta);
    update_carts(delta);
    update_enemies(delta);

    // Checked before wave progress, so dying in the same frame as the last enemy counts as a
    // failure.
    if (revive_trial_failure_pending) {
        fail_revive_trial();
        return;
    }
    if (!revive_trial_active) return;

    // Neither the pause nor the clear timer moves while an enemy is left, so waves never overlap.
    if (!enemies.empty()) return;
    if (revive_trial_wave >= revive_trial_total_waves) {
        // After the last wave the arena must stay empty for 1.05 before the officer is sent back.
        revive_trial_clear_timer += delta;
        if (revive_trial_clear_timer >= 1.05) complete_revive_trial();
        return;
    }
    revive_trial_intermission -= delta;
    if (revive_trial_intermission <= 0.0) {
        spawn_revive_trial_wave();
        // Set at the spawn but not counted down until the wave is dead, so it is the pause before
        // the next one.
        revive_trial_intermission = 1.1;
    }
}

// The late bonus is one enemy per full 180 of shift time, at most two. On crime with a saved time
// of 400, a base of 4 becomes 4 + 2 + 2 = 8.
int64_t RuntimeCombat::revive_trial_enemy_count(int64_t base_count) {
    const double shift_elapsed = revive_trial_saved_world.get("elapsed", elapsed).as_float(elapsed);
    const int64_t late = std::min<int64_t>(2, static_cast<int64_t>(std::max(0.0, shift_elapsed) / 180.0));
    return base_count + difficulty_bonus(selected_difficulty) + late;
}

void RuntimeCombat::spawn_revive_trial_wave() {
    revive_trial_wave += 1;
    revive_trial_clear_timer = 0.0;
    const auto& waves = trial_waves();
    // The wave number starts at 1 and the rows at 0. Should the total exceed the table, later
    // waves reuse the last row.
    const size_t row = static_cast<size_t>(std::clamp<int64_t>(revive_trial_wave - 1, 0, int64_t(waves.size()) - 1));
    const TrialWave& wave = waves[row];
    const int64_t count = revive_trial_enemy_count(wave.base_count);
    const int64_t pool = static_cast<int64_t>(wave.kinds.size());
    for (int64_t i = 0; i < count; ++i) {
        // Slots cycle through the kinds, so three slots over two kinds give skeleton, demon,
        // skeleton; then each slot has a 45% chance of a fresh pick, which may land on the same
        // kind.
        std::string_view kind = wave.kinds[static_cast<size_t>(i % pool)];
        if (rng.randf() < 0.45) kind = wave.kinds[static_cast<size_t>(rng.randi_range(0, pool - 1))];
        // Only the first slot of the final wave is the champion.
        const bool champion = i == 0 && revive_trial_wave == revive_trial_total_waves;
        spawn_revive_trial_enemy(std::string(kind), i, count, champion);
    }
    add_floater(plume::fmt("HELL WAVE %d / %d", revive_trial_wave, revive_trial_total_waves), CENTRE_NOTICE,
                Color::from_hex("#ef7b6b"), 1.25, true);
    play_sfx("radio", -10.0);
}

void RuntimeCombat::spawn_revive_trial_enemy(const std::string& kind, int64_t slot, int64_t total, bool champion) {
    const double shift_elapsed = elapsed;
    // enemy_template takes its scaling from elapsed, so the member is lowered just for that call
    // and must be put back straight after it.
    elapsed = std::min(elapsed, TEMPLATE_ELAPSED_CAP);
    Dictionary e = enemy_template(kind);
    elapsed = shift_elapsed;

    // These overwrite whatever the template set, so an arena enemy is neither rare nor a boss, and
    // it belongs to the arena's room.
    e["revive_trial"] = true;
    e["rare"] = false;
    e["rare_variant"] = "";
    e["boss"] = false;
    e["room"] = current_room;

    // Slots are spread evenly round the ring from -27 degrees, with odd ones 42 further out. For
    // slot 1 of 4 the angle is 63 degrees and the radius 297, so y would be about 685 and is
    // clamped to 632.
    const double angle =
        -0.15 * plume::PI + plume::TAU * static_cast<double>(slot) / static_cast<double>(std::max<int64_t>(1, total));
    const double radius = 255.0 + (slot % 2 != 0 ? 42.0 : 0.0);
    const double x = std::clamp(ARENA_RING_CENTRE.x + std::cos(angle) * radius, 86.0, 1194.0);
    const double y = std::clamp(ARENA_RING_CENTRE.y + std::sin(angle) * radius, 163.0, 632.0);
    e["pos"] = Vector2(static_cast<float>(x), static_cast<float>(y));

    if (champion) {
        e["hp"] = scaled(e, "hp", 30.0, 1.85);
        // max_hp follows the scaled value, so the enemy starts at full health.
        e["max_hp"] = e.get("hp");
        e["damage"] = scaled(e, "damage", 7.0, 1.18);
        e["speed"] = scaled(e, "speed", 90.0, 1.08);
        e["radius"] = scaled(e, "radius", 17.0, 1.15);
        e["special_scale"] = scaled(e, "special_scale", 1.0, 1.18);
        e["revive_champion"] = true;
    } else {
        // Ordinary enemies grow by 8 points of percentage per wave: 30 HP becomes 27, 29.4 and
        // 31.8 over waves one to three.
        e["hp"] = scaled(e, "hp", 30.0, 0.9 + 0.08 * static_cast<double>(revive_trial_wave - 1));
        e["max_hp"] = e.get("hp");
    }
    enemies.push_back(e);
}

void RuntimeCombat::restore_revive_trial_world() {
    // An empty record means nothing is saved; returning here keeps a second call from wiping the
    // live lists.
    if (revive_trial_saved_world.empty()) return;
    const Dictionary world = revive_trial_saved_world;
    selected_map = world.get("selected_map", selected_map).as_string();
    current_room = world.get("current_room", current_room).as_string();
    player_pos = world.get("player_pos", player_pos).as_vector2(player_pos);
    player_facing = world.get("player_facing", player_facing).as_string();
    for (auto& [key, list] : world_lists(*this)) {
        // A key that is missing or not an array gives an empty list, so the arena's contents are
        // dropped in either case.
        const plume::Variant saved = world.get(key, Array());
        *list = saved.is_array() ? saved.arr().duplicate(true) : Array();
    }
    // The arena's uids are handed out again: none of its enemies outlives it.
    next_enemy_uid = world.get("next_enemy_uid", next_enemy_uid).as_int(next_enemy_uid);
    spawn_timer = world.get("spawn_timer", spawn_timer).as_float(spawn_timer);
    door_cooldown = world.get("door_cooldown", door_cooldown).as_float(door_cooldown);
    // Clearing the record marks the shift as restored.
    revive_trial_saved_world = Dictionary();
}

// The restore covers the world but not the officer's condition, so HP, protection, status effects
// and input are set here afterwards.
void RuntimeCombat::complete_revive_trial() {
    if (!revive_trial_active) return;
    restore_revive_trial_world();
    revive_trial_active = false;
    revive_trial_failure_pending = false;
    player_hp = std::max(1.0, REVIVE_TRIAL_RETURN_HP_RATIO * player_max_hp);
    invuln = REVIVE_TRIAL_RETURN_INVULN;
    player_dazed_timer = 0.0;
    // The resistance starts together with the protection and runs on past it by the recovery
    // constant.
    player_daze_resist_timer = REVIVE_TRIAL_RETURN_INVULN + PLAYER_DAZE_RESIST_AFTER_RECOVERY;
    player_status_effects = Dictionary();
    // Raises the timer to at least 1.5 and leaves a longer one alone.
    bloodlust_damage_timer = std::max(bloodlust_damage_timer, 1.5);
    hit_chain_count = 0;
    hit_chain_timer = 0.0;
    joystick_vector = Vector2();
    mouse_joystick = false;
    // The percentage is fixed text, so it has to be changed by hand along with
    // REVIVE_TRIAL_RETURN_HP_RATIO.
    add_floater("REINSTATED // 35% HEALTH // GET BACK TO WORK", CENTRE_NOTICE, Color::from_hex("#80d9c7"), 2.0, true);
    play_sfx("levelup", -4.0);
}

// The shift is put back and the failure reason set before end_run, so the run ends with the
// shift's map and lists in place, not the arena's.
void RuntimeCombat::fail_revive_trial() {
    if (!revive_trial_active) return;
    restore_revive_trial_world();
    revive_trial_active = false;
    revive_trial_failure_pending = false;
    player_hp = 0.0;
    run_failure_reason = "EMPLOYEE OF THE MONTH REINSTATEMENT DENIED // YOU CLOCKED OUT IN HELL.";
    end_run(false);
}

}  // namespace marrowby
