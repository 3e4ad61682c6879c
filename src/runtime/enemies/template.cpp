// The enemy template: the one builder of EnemyRecord, in a fixed key order.
#include <initializer_list>
#include <string_view>

#include "game/content_megapack.hpp"
#include "runtime/enemies/runtime_enemies.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

// Builds a fresh enemy record in layers: neutral defaults, the built-in stat row for the kind, a
// content-pack row, then an expedition row, with a later layer overwriting an earlier one.
// Difficulty multipliers follow, because they need the settled base stats and boss flag, and the
// variant and corruption hooks come last and work on the multiplied numbers. The random draws come
// from the generator the other enemy code also uses, so adding, removing or reordering a draw
// changes later results for the same generator state.
struct KindStats {
    std::string_view kind;
    double hp, speed, damage, radius;
    int64_t xp;
};

// Base values, before shift scaling and difficulty. A kind missing here is not an error:
// enemy_template keeps its defaults unless a pack supplies a row.
constexpr KindStats KIND_STATS[] = {
    {"trespasser", 30, 92, 7, 17, 3},
    {"shoplifter", 46, 112, 9, 18, 4},
    {"rat", 19, 166, 5, 12, 2},
    {"cart", 66, 128, 11, 22, 5},
    {"zombie", 82, 73, 13, 20, 6},
    {"officer_zombie", 92, 76, 14, 20, 7},
    {"child_zombie", 44, 119, 9, 13, 5},
    {"homeless", 40, 86, 8, 18, 4},
    {"gang_red", 58, 108, 10, 18, 5},
    {"gang_blue", 58, 108, 10, 18, 5},
    {"gang_green", 58, 108, 10, 18, 5},
    {"dog_bulldog", 28, 138, 7, 13, 3},
    {"dog_shepherd", 34, 149, 8, 14, 4},
    {"dog_hound", 30, 158, 8, 13, 4},
    {"zombie_dog_bulldog", 38, 144, 10, 13, 5},
    {"zombie_dog_shepherd", 46, 154, 11, 14, 6},
    {"zombie_dog_hound", 42, 164, 11, 13, 6},
    {"alien", 105, 99, 15, 19, 8},
    {"xeno_stalker", 138, 132, 18, 19, 11},
    {"hazmat_zombie", 118, 84, 16, 20, 10},
    {"vampire", 96, 108, 14, 18, 9},
    {"ghost", 74, 96, 10, 17, 8},
    {"demon", 128, 88, 16, 21, 12},
    {"skeleton", 72, 82, 10, 17, 7},
    {"animatronic_bear", 150, 63, 20, 23, 10},
    {"animatronic_bunny", 92, 92, 14, 19, 8},
    {"animatronic_chicken", 112, 80, 16, 20, 9},
    {"animatronic_fox", 94, 86, 17, 19, 10},
    {"angry_guest", 42, 108, 8, 18, 4},
};

// Scans for an exact, case-sensitive match. The pointer leads into the constant table, so it stays
// valid and is not owned by the caller; null means the kind has no built-in row.
const KindStats* find_kind(const std::string& kind) {
    for (const KindStats& row : KIND_STATS) {
        if (kind == row.kind) return &row;
    }
    return nullptr;
}

bool has_generated_look(const std::string& kind) {
    static constexpr std::string_view kinds[] = {"trespasser",   "shoplifter",   "zombie",   "officer_zombie",
                                                 "child_zombie", "homeless",     "gang_red", "gang_blue",
                                                 "gang_green",   "hazmat_zombie"};
    for (std::string_view k : kinds) {
        if (kind == k) return true;
    }
    return false;
}

// Both ends of the range are inclusive, hence the size minus one: four colours give indices 0 to
// 3. The list must not be empty, since the upper bound would then be -1.
plume::Color pick_hex(plume::RandomNumberGenerator& rng, std::initializer_list<std::string_view> hexes) {
    const int64_t i = rng.randi_range(0, static_cast<int64_t>(hexes.size()) - 1);
    return plume::Color::from_hex(*(hexes.begin() + i));
}

// The six values a content-pack or expedition row gives (same defaults for both).
void apply_row(plume::Dictionary& e, const plume::Dictionary& row, double scale) {
    // Only health grows with shift time: a row with 40 hp at 450 elapsed seconds meets a scale of
    // 1.5 and gives 60. A key missing from the row takes the default written here, not the value
    // already in the record, so a pack row without speed gives 90 even where the built-in table
    // said otherwise.
    e["hp"] = row.get("hp", 30.0).as_float(30.0) * scale;
    e["speed"] = row.get("speed", 90.0).as_float(90.0);
    e["damage"] = row.get("damage", 7.0).as_float(7.0);
    e["radius"] = row.get("radius", 17.0).as_float(17.0);
    e["xp"] = row.get("xp", 3).as_int(3);
    e["boss"] = row.get("boss", false).as_bool(false);
}

}  // namespace

plume::Dictionary RuntimeEnemies::enemy_template(const std::string& kind) {
    const plume::Dictionary diff = get_difficulty_def();
    // A shift 15 minutes old doubles health.
    const double scale = 1.0 + elapsed / 900.0;

    plume::Dictionary e;
    // Each call uses up a uid, even if the caller then drops the record, so gaps in the numbering
    // are normal.
    e["uid"] = next_enemy_uid;
    next_enemy_uid += 1;
    e["type"] = kind;
    e["room"] = current_room;
    e["pos"] = plume::Vector2();
    // A kind found in neither the table nor a pack keeps these numbers; its 30 health then misses
    // the shift scaling and gets only the difficulty multiplier.
    e["hp"] = 30.0;
    e["max_hp"] = 30.0;
    e["speed"] = 90.0;
    e["damage"] = 7.0;
    e["radius"] = 17.0;
    e["xp"] = 3;
    e["touch_cd"] = 0.0;
    e["flash"] = 0.0;
    e["dazed"] = 0.0;
    e["lit_close"] = 0.0;
    // A random starting point on the sine waves that drive the animatronic gaits, so that two of
    // the same kind do not lurch or stutter in step.
    e["phase"] = rng.randf_range(0.0, plume::TAU);
    e["boss"] = false;
    e["nav_timer"] = 0.0;
    e["nav_point"] = plume::Vector2();
    e["appearance"] = plume::Dictionary();
    // Drawn for every kind, even where a later branch replaces it, so those kinds take an extra
    // number from the generator.
    e["projectile_cd"] = rng.randf_range(0.7, 1.8);
    e["rare_variant"] = "";

    if (const KindStats* row = find_kind(kind)) {
        e["hp"] = row->hp * scale;
        e["speed"] = row->speed;
        e["damage"] = row->damage;
        e["radius"] = row->radius;
        e["xp"] = row->xp;
    }
    // The ghost starts in cooldown with no dash charging or triggered; OrdinaryStep then takes it
    // from cooldown through the wind-up to a single lunge.
    if (kind == "ghost") {
        e["phase_dash_cd"] = rng.randf_range(2.6, 4.2);
        e["phase_dash_fx"] = 0.0;
        e["phase_dash_windup"] = 0.0;
        e["phase_dash_charging"] = false;
        e["phase_dash_trigger"] = false;
    } else if (kind == "demon") {
        e["projectile_cd"] = rng.randf_range(1.15, 1.85);
    } else if (kind == "animatronic_bear") {
        e["anim_trait"] = "stomp";
    } else if (kind == "animatronic_bunny") {
        e["anim_trait"] = "lurch";
    } else if (kind == "animatronic_chicken") {
        e["anim_trait"] = "stutter";
    } else if (kind == "animatronic_fox") {
        e["anim_trait"] = "rush";
        e["rush_cd"] = rng.randf_range(3.8, 6.2);
        e["rush_windup"] = 0.0;
        e["rush_timer"] = 0.0;
        e["rush_fx"] = 0.0;
        e["rush_active"] = false;
        // Stays zero until a wind-up ends, when the direction to the officer is stored and held
        // for the whole rush.
        e["rush_dir"] = plume::Vector2();
    }

    // A pack that is not loaded counts the same as one that does not know the kind: both give an
    // empty row, which is skipped.
    const plume::Dictionary content_row =
        content_megapack ? content_megapack->enemy_definition(kind) : plume::Dictionary();
    if (!content_row.empty()) {
        apply_row(e, content_row, scale);
        e["projectile_cd"] = rng.randf_range(0.65, 1.45);
        e["content_enemy"] = true;
        e["content_speed_mult"] = 1.0;
        e["content_slow_timer"] = 0.0;
        e["incident_mark_timer"] = 0.0;
        e["incident_marked"] = false;
        e["content_charge_timer"] = 0.0;
        e["content_charge_speed"] = 1.0;
        e["content_boss_phase"] = 1;
        e["ability_cd"] = rng.randf_range(2.8, 5.0);
    }
    const plume::Dictionary expedition_row =
        expedition_content ? expedition_content->enemy_definition(kind) : plume::Dictionary();
    // Runs after the content pack, so if both knew the kind, the expedition's stats and cooldowns
    // would win while the content keys stayed in the record.
    if (!expedition_row.empty()) {
        apply_row(e, expedition_row, scale);
        e["projectile_cd"] = rng.randf_range(0.75, 1.65);
        e["expedition"] = true;
        e["expedition_speed_mult"] = 1.0;
        e["ability_cd"] = rng.randf_range(3.8, 6.6);
    }

    if (has_generated_look(kind)) {
        e["appearance"] = generate_npc_appearance(kind);
    } else if (kind == "vampire") {
        e["appearance"] = make_vampire_appearance();
    }

    if (kind == "ghost") {
        e["special_tint"] = pick_hex(rng, {"#b9e8f1", "#c8b9f4", "#b6f2d0", "#d7e7ff"});
        e["special_scale"] = rng.randf_range(0.9, 1.08);
    } else if (kind == "demon") {
        e["special_tint"] = pick_hex(rng, {"#b63228", "#ca482f", "#8f2d35", "#b44220"});
        e["special_scale"] = rng.randf_range(0.96, 1.08);
    } else if (kind == "rat") {
        e["special_tint"] = random_npc_color(rat_color_palette);
        e["special_scale"] = rng.randf_range(0.72, 0.92);
    } else if (kind == "alien") {
        e["special_tint"] = random_npc_color(alien_color_palette);
        e["special_scale"] = rng.randf_range(0.84, 0.96);
    } else if (kind == "xeno_stalker") {
        // At most a fifth of the way to the second colour, so the tint stays close to the first.
        const float blend = static_cast<float>(rng.randf_range(0.0, 0.2));
        e["special_tint"] = plume::Color::from_hex("#707b75").lerp(plume::Color::from_hex("#b3c8b6"), blend);
        e["special_scale"] = rng.randf_range(1.0, 1.1);
    } else if (kind == "dog_bulldog") {
        e["special_scale"] = rng.randf_range(0.88, 0.97);
    } else if (kind == "dog_shepherd") {
        e["special_scale"] = rng.randf_range(0.96, 1.08);
    } else if (kind == "dog_hound") {
        e["special_scale"] = rng.randf_range(0.9, 1.02);
    } else if (kind == "zombie_dog_bulldog") {
        e["special_scale"] = rng.randf_range(0.9, 0.99);
    } else if (kind == "zombie_dog_shepherd") {
        e["special_scale"] = rng.randf_range(0.98, 1.1);
    } else if (kind == "zombie_dog_hound") {
        e["special_scale"] = rng.randf_range(0.92, 1.04);
    }

    // Only a pack row can have set this flag by now, so kinds from the built-in table take
    // enemy_hp.
    const bool boss = e.get("boss", false).as_bool();
    const double hp_mult = boss ? diff.get("boss_hp", 1.0).as_float(1.0) : diff.get("enemy_hp", 1.0).as_float(1.0);
    // Multiplies on top of the shift scaling: a zombie at 450 seconds has 82 * 1.5 = 123, and an
    // enemy_hp of 1.2 makes it 147.6.
    e["hp"] = e.get("hp").as_float() * hp_mult;
    e["speed"] = e.get("speed").as_float() * diff.get("enemy_speed", 1.0).as_float(1.0);
    e["damage"] = e.get("damage").as_float() * diff.get("enemy_damage", 1.0).as_float(1.0);

    // Both hooks hand the record back; an empty answer (a layer not built yet) keeps ours.
    plume::Dictionary rolled = enemy_template_plain ? plume::Dictionary() : apply_rare_enemy_variant(e);
    if (!rolled.empty()) e = rolled;
    // Taken after difficulty and the variant roll, so the enemy starts at full health. It must
    // precede the corruption hook, which receives a record whose maximum already matches its
    // health.
    e["max_hp"] = e.get("hp").as_float();
    plume::Dictionary corrupted = apply_backrooms_enemy_corruption(e);
    if (!corrupted.empty()) e = corrupted;
    return e;
}

}  // namespace marrowby
