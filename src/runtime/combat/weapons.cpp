// Hand items act on their own: each hand counts its recovery down at the item's speed and, when it
// runs out, the item acts and names its next recovery. Fists fight for empty hands and in the
// unarmed mode; the CCTV drone and the golf cart keep their own timers.
#include <algorithm>
#include <cmath>

#include "runtime/combat/runtime_combat.hpp"
#include "runtime/state/enemy_keys.hpp"

namespace marrowby {

namespace {

using namespace enemy_keys;

constexpr double FIST_RECOVERY = 0.52;
// Wider than the fists' own base range of 68, so in the unarmed mode they start to swing at a
// threat still on its way in.
constexpr double UNARMED_FIST_LOOKOUT = 92.0;
constexpr double UNARMED_WEAPON_RETRY = 1.0;
constexpr double UNKNOWN_ITEM_RECOVERY = 0.8;
constexpr double PISTOL_TOLLAND_PER_RANK = 0.01;

const char* other_hand(const std::string& side) { return side == "left" ? "right" : "left"; }

// A hand without an entry reads 0 and is ready at once.
double hand_timer(const plume::Dictionary& timers, const char* side) { return timers.get(side, 0.0).as_float(0.0); }

// A frame time that is no usable number runs no timer rather than poisoning them all.
double usable_delta(double delta) { return std::isfinite(delta) ? std::max(0.0, delta) : 0.0; }

}  // namespace

// Fists are not listed, so the paired recovery rule and the grip gloves do not apply to them.
bool RuntimeCombat::is_melee_weapon(const std::string& item_id) {
    return item_id == "baton" || item_id == "knife" || item_id == "medieval_sword" || item_id == "scythe";
}

bool RuntimeCombat::is_heavy_melee_weapon(const std::string& item_id) {
    return item_id == "medieval_sword" || item_id == "scythe";
}

bool RuntimeCombat::is_explosive_weapon(const std::string& item_id) {
    return item_id == "dynamite" || item_id == "grenade" || item_id == "grenade_launcher";
}

// Base reach before multipliers, 0 for an item that is not melee. fire_hand_item passes the
// baton's 82 and the knife's 68 as numbers of its own, so a change here alone moves the indicator
// but not those calls.
double RuntimeCombat::get_melee_base_range(const std::string& item_id) {
    if (item_id == "baton") return 82.0;
    if (item_id == "knife" || item_id == "fists") return 68.0;
    if (item_id == "medieval_sword") return 96.0;
    if (item_id == "scythe") return 126.0;
    return 0.0;
}

// The longer of the two hands decides: a baton with a knife gives 82 before the multiplier. Zero
// means there is no melee reach to show.
double RuntimeCombat::get_active_melee_indicator_range() {
    const std::string left = loadout_item("left");
    const std::string right = loadout_item("right");
    double reach = 0.0;
    for (const std::string& item : {left, right})
        if (is_melee_weapon(item)) reach = std::max(reach, get_melee_base_range(item));
    if (selected_game_mode == "unarmed" || (left.empty() && right.empty()))
        reach = std::max(reach, get_melee_base_range("fists"));
    return reach > 0.0 ? reach * get_melee_range_multiplier() : 0.0;
}

// Angles follow the screen, where y grows downward, so facing front is a positive quarter turn.
// Right, and any other text, gives 0.
double RuntimeCombat::facing_angle_radians() {
    if (player_facing == "front") return plume::PI / 2.0;
    if (player_facing == "left") return plume::PI;
    if (player_facing == "back") return -plume::PI / 2.0;
    return 0.0;
}

// An empty record means nothing was found. The limit is exclusive: a threat exactly at max_dist
// does not count, and a limit of zero, below zero or NaN finds nothing.
plume::Dictionary RuntimeCombat::get_nearest_enemy(plume::Vector2 from, double max_dist) {
    // Squared distances against the squared limit keep the strict "closer than the best" rule.
    double best = max_dist > 0.0 ? max_dist * max_dist : 0.0;
    const plume::Dictionary* found = nullptr;
    for (const plume::Variant& entry : enemies) {
        if (!entry.is_dictionary()) continue;
        const plume::Dictionary& e = entry.dict();
        const plume::Variant* room = e.find(kRoom);
        if (!room || !room->is_string() || room->str() != current_room) continue;
        const plume::Variant* pos = e.find(kPos);
        if (!pos || !pos->is_vector2()) continue;
        const double d = pos->as_vector2().distance_squared_to(from);
        // The strict comparison keeps the earlier record when two are equally near.
        if (d < best) {
            best = d;
            found = &e;
        }
    }
    return found ? *found : plume::Dictionary();
}

// Looks through every room, not just the current one.
bool RuntimeCombat::has_enemy_type(const std::string& kind) {
    for (const plume::Variant& entry : enemies) {
        if (!entry.is_dictionary()) continue;
        const plume::Variant* type = entry.dict().find(kType);
        if (type && type->is_string() && type->str() == kind) return true;
    }
    return false;
}

// How fast the hand's recovery runs down, above 1.0 being quicker. Tools and empty hands get only
// the fitness and content factors; the streak, coffee and cap below are for weapons.
double RuntimeCombat::hand_speed_multiplier(const std::string& item_id) {
    double mult = fitness_action_speed_multiplier() * content_officer_action_multiplier();
    if (get_item_category(item_id) != "weapon") return mult;
    mult *= get_serial_killer_attack_speed_mult();
    mult *= chaos_attack_speed_mult(item_id);
    if (is_melee_weapon(item_id)) {
        if (has_special_equipment("grip_gloves")) mult *= GRIP_GLOVES_MELEE_RECOVERY_MULT;
    } else {
        // Despite the skill's name, this applies to every weapon that is not melee, explosives
        // included.
        mult *= 1.0 + PISTOL_TOLLAND_PER_RANK * static_cast<double>(get_active_skill_rank("pistol_tolland"));
    }
    // The boost takes precedence: while it lasts, a crash timer that is also running has no
    // effect.
    if (coffee_boost_timer > 0.0) mult *= COFFEE_WEAPON_SPEED_MULT;
    else if (coffee_crash_timer > 0.0) mult *= COFFEE_CRASH_WEAPON_MULT;
    return std::min(mult, MAX_WEAPON_RECOVERY_SPEED_MULT);
}

// Follows the hand items' rule for weapons, but without gloves, skill bonus or upper cap.
double RuntimeCombat::fist_speed_multiplier() {
    double coffee = 1.0;
    if (coffee_boost_timer > 0.0) coffee = COFFEE_WEAPON_SPEED_MULT;
    else if (coffee_crash_timer > 0.0) coffee = COFFEE_CRASH_WEAPON_MULT;
    return fitness_action_speed_multiplier() * content_officer_action_multiplier() * coffee *
           get_serial_killer_attack_speed_mult() * chaos_attack_speed_mult("fists");
}

void RuntimeCombat::update_weapons(double delta) {
    // A downed officer of a shared run holds every timer.
    if (mp_game_active && !mp_local_player_can_act()) return;
    delta = usable_delta(delta);

    // Both hands count down before either acts. A firing hand may put a hold on the other through
    // the paired rule, and a single loop would shorten that hold within the same frame.
    for (const char* side : {"left", "right"}) {
        const double mult = hand_speed_multiplier(loadout_item(side));
        hand_timers[side] = std::max(0.0, hand_timer(hand_timers, side) - delta * mult);
    }
    fist_timer = std::max(0.0, fist_timer - delta * fist_speed_multiplier());

    for (const char* side : {"left", "right"}) {
        const std::string item = loadout_item(side);
        // A charge survives only while its hand still holds the rail gun.
        if (item != "rail_gun" && railgun_charging.get(side, false).booleanize()) railgun_charging[side] = false;
        // The item's return value becomes its next recovery, and a hand acts once per frame at
        // most. The left goes first, so a hold it puts on the right is already respected when the
        // right is tested.
        if (!item.empty() && hand_timer(hand_timers, side) <= 0.0) hand_timers[side] = fire_hand_item(item, side);
    }

    if (selected_game_mode == "unarmed") {
        // In the unarmed mode the fists wait for a threat in reach. Their timer stays at zero
        // meanwhile, so the first punch comes without delay.
        if (fist_timer <= 0.0 && !get_nearest_enemy(player_pos, UNARMED_FIST_LOOKOUT).empty()) {
            fire_fists();
            fist_timer = FIST_RECOVERY;
        }
    } else if (loadout_item("left").empty() && loadout_item("right").empty() && fist_timer <= 0.0) {
        fire_fists();
        fist_timer = FIST_RECOVERY;
    }

    if (camera_level > 0) {
        camera_timer -= delta;
        if (camera_timer <= 0.0) {
            fire_camera();
            // Level 1 waits 0.84 seconds and level 6 waits 0.29; from level 7 the floor of 0.26
            // holds.
            camera_timer = std::max(0.26, 0.95 - 0.11 * static_cast<double>(camera_level));
        }
    }
    if (golf_level > 0) {
        golf_timer -= delta;
        if (golf_timer <= 0.0) {
            spawn_golf_cart();
            // From 15.9 seconds at level 1 down to 7.5 at level 5; the floor of 7 applies from
            // level 6.
            golf_timer = std::max(7.0, 18.0 - 2.1 * static_cast<double>(golf_level));
        }
    }
}

// Lets one item act and returns the seconds until its hand may act again, which update_weapons
// stores. A new item needs its branch here, or it does nothing and waits UNKNOWN_ITEM_RECOVERY.
double RuntimeCombat::fire_hand_item(const std::string& item_id, const std::string& side) {
    // Weapons stay idle in the unarmed mode and are asked again after a second, while tools go on
    // working.
    if (selected_game_mode == "unarmed" && get_item_category(item_id) == "weapon") return UNARMED_WEAPON_RETRY;

    // Tools.
    if (item_id == "flashlight") {
        fire_flashlight();
        // Level 3 with one rank of "rate" gives (0.68 - 0.07) * 0.86, about 0.52 seconds. The
        // floor keeps many ranks from firing it almost every frame.
        return std::max(0.22, (0.68 - 0.035 * static_cast<double>(flashlight_level - 1)) * flashlight_rate_mult);
    }
    if (item_id == "bolt_cutters") return 0.65;  // its charges open crates, not threats
    if (item_id == "pepper_spray") {
        fire_pepper_spray();
        return 0.88;
    }
    if (item_id == "radio") {
        fire_radio();
        // 10.9 seconds at level 1; the floor of 5 is reached at level 7.
        return std::max(5.0, 12.0 - 1.1 * static_cast<double>(radio_level));
    }

    // Melee: the paired rule applies to every attempt, hit or miss.
    if (item_id == "baton") {
        fire_melee_weapon(26.0, 82.0, "BATON", side, "baton");
        return apply_paired_heavy_weapon_recovery(item_id, side, 0.58);
    }
    if (item_id == "knife") {
        fire_melee_weapon(20.0, 68.0, "KNIFE", side, "knife");
        return apply_paired_heavy_weapon_recovery(item_id, side, 0.34);
    }
    if (item_id == "medieval_sword") {
        fire_medieval_sword(side);
        return apply_paired_heavy_weapon_recovery(item_id, side, 0.72);
    }
    if (item_id == "scythe") {
        fire_scythe(side);
        return apply_paired_heavy_weapon_recovery(item_id, side, 1.08);
    }

    // Firearms wait their full recovery whether or not anything was in range.
    const plume::Color plain = plume::Color::from_hex("#72e7ee");
    if (item_id == "taser") {
        fire_projectile_weapon(18.0, 330.0, 520.0, 1.35, 0.0, plain);
        return 1.05;
    }
    if (item_id == "pistol") {
        fire_projectile_weapon(32.0, 520.0, 720.0, 0.0, 0.0, plain);
        return 0.52;
    }
    if (item_id == "uzi") {
        fire_projectile_weapon(12.0, 455.0, 820.0, 0.0, 0.0, plain);
        return 0.2;
    }
    if (item_id == "rubber_pistol") {
        fire_projectile_weapon(10.0, 420.0, 680.0, 0.72, 58.0, plume::Color::from_hex("#e9b94f"));
        return 0.68;
    }
    if (item_id == "alien_blaster") {
        fire_projectile_weapon(46.0, 610.0, 930.0, 0.12, 12.0, plume::Color::from_hex("#7cff7a"));
        return 0.36;
    }
    if (item_id == "shotgun") {
        fire_shotgun();
        return 1.28;
    }
    if (item_id == "rail_gun") {
        // The rail gun takes two turns. The first starts the charge and returns its length as the
        // recovery; when that runs out, a hand still marked as charging fires and clears the mark.
        // A charge that does not start is tried again after 0.2 seconds.
        if (railgun_charging.get(side, false).booleanize()) {
            fire_railgun(side);
            railgun_charging[side] = false;
            return RAILGUN_RECOVERY_SECONDS;
        }
        return start_railgun_charge(side) ? RAILGUN_CHARGE_SECONDS : 0.2;
    }

    // Explosives and spells look again soon when nothing was in reach.
    if (item_id == "dynamite") return throw_dynamite() ? apply_paired_heavy_weapon_recovery(item_id, side, 3.65) : 0.25;
    if (item_id == "grenade") return throw_grenade() ? apply_paired_heavy_weapon_recovery(item_id, side, 1.95) : 0.2;
    if (item_id == "grenade_launcher")
        return fire_grenade_launcher() ? apply_paired_heavy_weapon_recovery(item_id, side, 1.65) : 0.22;
    if (item_id == "wizard_focus") return cast_wizard_spell(side) ? 1.02 : 0.22;
    return UNKNOWN_ITEM_RECOVERY;
}

// Lengthens the recovery when both hands hold melee weapons or both hold explosives; a mixed pair
// keeps the base value. It also holds the other hand briefly, so the two do not strike in the same
// frame.
double RuntimeCombat::apply_paired_heavy_weapon_recovery(const std::string& item_id, const std::string& side,
                                                         double base_recovery) {
    const char* other_side = other_hand(side);
    const std::string other = loadout_item(other_side);
    auto hold_other_hand = [&](double at_least) {
        // Only ever raises the other hand's timer, so a longer recovery already running there is
        // not cut short.
        hand_timers[other_side] = std::max(hand_timer(hand_timers, other_side), at_least);
    };
    if (is_melee_weapon(item_id) && is_melee_weapon(other)) {
        const bool heavy = is_heavy_melee_weapon(item_id) || is_heavy_melee_weapon(other);
        hold_other_hand(heavy ? 0.25 : 0.08);
        // A baton beside a knife recovers in 0.58 * 1.08, about 0.63 seconds. One heavy weapon in
        // either hand is enough for the larger factor: a sword beside a knife takes 0.72 * 1.28,
        // about 0.92.
        return base_recovery * (heavy ? 1.28 : 1.08);
    }
    if (is_explosive_weapon(item_id) && is_explosive_weapon(other)) {
        hold_other_hand(0.7);
        // Dynamite beside a grenade waits 3.65 * 1.45, about 5.3 seconds.
        return base_recovery * 1.45;
    }
    return base_recovery;
}

// ---- shared pieces of the hand items ----

void RuntimeCombat::face_toward(plume::Vector2 direction) { player_facing = direction_from_vector(direction); }

// The index holds only until the list of enemies changes, so look it up again after anything that
// may add or remove records.
int64_t RuntimeCombat::enemy_index_of(const plume::Dictionary& enemy) const {
    const int64_t uid = enemy.get(kUid, int64_t(-1)).as_int(-1);
    for (size_t i = 0; i < enemies.size(); ++i) {
        if (!enemies[i].is_dictionary()) continue;
        const plume::Dictionary& e = enemies[i].dict();
        if (uid >= 0 ? e.get(kUid, int64_t(-1)).as_int(-1) == uid : e.same_as(enemy)) return static_cast<int64_t>(i);
    }
    return -1;
}

std::vector<int64_t> RuntimeCombat::sweep_targets(double reach, double angle, double half_angle, size_t limit) const {
    struct Candidate {
        double distance;
        int64_t index;
    };
    std::vector<Candidate> found;
    for (size_t i = 0; i < enemies.size(); ++i) {
        if (!enemies[i].is_dictionary()) continue;
        const plume::Dictionary& e = enemies[i].dict();
        if (e.get(kRoom, "").as_string() != current_room) continue;
        const plume::Vector2 to = point(e, kPos, plume::Vector2()) - player_pos;
        const double d = to.length();
        // Reach is measured to the threat's edge: with a reach of 82 and the default radius of 18,
        // a centre 100 away still counts.
        if (d > reach + num(e, kRadius, 18.0)) continue;
        // A threat on top of the officer has no usable direction, so the angle is not tested
        // there.
        if (d >= 0.001 && std::abs(plume::angle_difference(angle, to.angle())) > half_angle) continue;
        found.push_back({d, static_cast<int64_t>(i)});
    }
    // The limit is applied after sorting, so it drops the farthest. The sort must be stable for
    // equal distances to keep the order of the list.
    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    std::vector<int64_t> out;
    for (size_t i = 0; i < found.size() && i < limit; ++i) out.push_back(found[i].index);
    return out;
}

int64_t RuntimeCombat::blast_threats(const std::string& room, plume::Vector2 pos, double radius, double centre_damage,
                                     double edge_damage) {
    // Both factors are read at the moment of the blast.
    const double mult = damage_mult * get_ranged_damage_multiplier();
    int64_t hit = 0;
    for (size_t i = 0; i < enemies.size(); ++i) {
        if (!enemies[i].is_dictionary()) continue;
        const plume::Dictionary& e = enemies[i].dict();
        if (e.get(kRoom, "").as_string() != room) continue;
        const double d = point(e, kPos, plume::Vector2()).distance_to(pos);
        if (d > radius + num(e, kRadius, 18.0)) continue;
        // The share is clamped because a wide threat can be hit with its centre outside the
        // radius; it then takes edge damage. Going from 100 at the centre to 40 at the edge, half
        // the radius gives 70. A zero radius deals edge damage.
        const double falloff = radius > 0.0 ? std::clamp(d / radius, 0.0, 1.0) : 1.0;
        deal_enemy_damage(static_cast<int64_t>(i), (centre_damage + (edge_damage - centre_damage) * falloff) * mult);
        ++hit;
    }
    return hit;
}

bool RuntimeCombat::screen_shake_enabled() const {
    // A save without this setting counts as on.
    return save_data.get("settings", plume::Dictionary()).as_dictionary().get("shake", true).booleanize();
}

plume::Vector2 RuntimeCombat::random_shake(double extent) {
    // The two draws are kept in separate statements so that x always takes the first random number
    // and y the second.
    const double x = rng.randf_range(-extent, extent);
    const double y = rng.randf_range(-extent, extent);
    return plume::Vector2(static_cast<float>(x), static_cast<float>(y));
}

}  // namespace marrowby
