// Close range: the flashlight dazes and lights threats without hurting them, the pepper spray
// dazes and stings a short cone, the baton and knife hit one threat, the sword cleaves two and the
// fists punch. Each aims at the nearest threat of the current room.
#include <algorithm>
#include <cmath>

#include "plume/format.hpp"
#include "game/protocol/marrowby_protocol.hpp"
#include "runtime/combat/runtime_combat.hpp"
#include "runtime/state/enemy_keys.hpp"

namespace marrowby {

namespace {

using namespace enemy_keys;

// Finds the nearest threat within a weapon's reach, turns the officer towards it and applies the
// weapon's effect. Damage goes through deal_enemy_damage, which removes no record, so an index
// found before a hit still fits after it. The flashlight and the spray also write a daze on each
// threat in their cone and, in a shared run, send it to the server as an EnemyEffect. The hand
// weapons start the one shared swing effect before they strike. Without a target the hand weapons
// and the spray do nothing.
constexpr double DEG = plume::PI / 180.0;
// Extra reward for lighting a threat at short range: while its lit_close time is above 0, outgoing
// damage multiplies hits on it by 1.35.
constexpr double LIT_CLOSE_REACH = 92.0;
constexpr double LIT_CLOSE_SECONDS = 0.7;

plume::Vector2 enemy_pos(const plume::Dictionary& e) { return point(e, kPos, plume::Vector2()); }

}  // namespace

void RuntimeCombat::fire_flashlight() {
    // Looks 80 beyond the beam's range, so the officer already turns to a threat the light cannot
    // yet daze. The loop below applies the real range.
    const plume::Dictionary target = get_nearest_enemy(player_pos, flashlight_range + 80.0);
    if (target.empty()) {
        // Unarmed, the beam stays off unless it is acting on a threat.
        if (selected_game_mode == "unarmed") {
            flashlight_fx = 0.0;
            return;
        }
        // With no target the beam points straight up and sways by 0.15 radians, about 8.6 degrees,
        // to either side.
        flashlight_angle = -plume::PI / 2.0 + 0.15 * std::sin(0.6 * t);
        flashlight_fx = 0.075;
        return;
    }
    const plume::Vector2 to_target = enemy_pos(target) - player_pos;
    flashlight_angle = to_target.angle();
    face_toward(to_target);
    flashlight_fx = 0.13;
    // Seconds before each threat's own control multiplier: level 3 gives 0.65 + 0.39 = 1.04.
    const double daze = 0.65 + 0.13 * static_cast<double>(flashlight_level);

    for (plume::Variant& entry : enemies) {
        if (!entry.is_dictionary()) continue;
        plume::Dictionary e = entry.as_dictionary();
        if (e.get(kRoom, "").as_string() != current_room) continue;
        const plume::Vector2 to = enemy_pos(e) - player_pos;
        const double d = to.length();
        const double radius = num(e, kRadius, 18.0);
        if (d > flashlight_range + radius) continue;
        // The difference is taken by angle_difference because two directions on either side of the
        // half turn lie close together while their plain values differ by almost a full turn.
        if (std::abs(plume::angle_difference(flashlight_angle, to.angle())) > flashlight_half_angle) continue;
        const double scaled = daze * enemy_control_duration_multiplier(e);
        // The longer daze wins and they do not add up: with 0.9 s left, a new 0.78 s changes
        // nothing, so holding the beam on a threat cannot pile up time.
        e[kDazed] = std::max(num(e, kDazed, 0.0), scaled);
        const bool close = d <= LIT_CLOSE_REACH + radius;
        if (close) e[kLitClose] = std::max(num(e, kLitClose, 0.0), LIT_CLOSE_SECONDS);
        e[kFlash] = 0.08;
        // The message carries the daze of this pulse and not the local maximum; lit_close is 0 for
        // a threat beyond the close reach.
        if (mp_game_active) {
            protocol::EnemyEffect effect;
            effect.uid = e.get(kUid, int64_t(-1)).as_int(-1);
            effect.dazed = scaled;
            effect.lit_close = close ? LIT_CLOSE_SECONDS : 0.0;
            mp_send(protocol::GameMessage{effect}.encode());
        }
    }
}

void RuntimeCombat::fire_pepper_spray() {
    // Aims further than the spray reaches: a threat of radius 18 at distance 170 is faced, but it
    // is outside the 145 + 18 = 163 tested below.
    const plume::Dictionary target = get_nearest_enemy(player_pos, 180.0);
    if (target.empty()) return;
    const plume::Vector2 aim_vector = enemy_pos(target) - player_pos;
    const double aim = aim_vector.angle();
    face_toward(aim_vector);
    const double damage = 7.0 * damage_mult;

    for (size_t i = 0; i < enemies.size(); ++i) {
        if (!enemies[i].is_dictionary()) continue;
        plume::Dictionary e = enemies[i].as_dictionary();
        if (e.get(kRoom, "").as_string() != current_room) continue;
        const plume::Vector2 to = enemy_pos(e) - player_pos;
        if (to.length() > 145.0 + num(e, kRadius, 18.0)) continue;
        // 34 degrees to either side of the aim, so the cone is 68 degrees wide. Every threat of
        // the room inside it is hit, not only the one aimed at.
        if (std::abs(plume::angle_difference(aim, to.angle())) > 34.0 * DEG) continue;
        const double scaled = 1.1 * enemy_control_duration_multiplier(e);
        e[kDazed] = std::max(num(e, kDazed, 0.0), scaled);
        if (mp_game_active) {
            protocol::EnemyEffect effect;
            effect.uid = e.get(kUid, int64_t(-1)).as_int(-1);
            effect.dazed = scaled;
            effect.lit_close = 0.0;
            mp_send(protocol::GameMessage{effect}.encode());
        }
        deal_enemy_damage(static_cast<int64_t>(i), damage);
    }
    add_floater("OC SPRAY DEPLOYED", player_pos - plume::Vector2(0, 48), plume::Color::from_hex("#efb85d"), 0.45);
}

// Shared by weapons that strike one threat. The damage passed in is the base value; both
// multipliers are applied here, so a caller must not apply them first.
void RuntimeCombat::fire_melee_weapon(double base_damage, double base_range, const std::string& label,
                                      const std::string& side, const std::string& style) {
    (void)label;
    const double reach = base_range * get_melee_range_multiplier();
    const plume::Dictionary target = get_nearest_enemy(player_pos, reach);
    if (target.empty()) return;
    const plume::Vector2 to = enemy_pos(target) - player_pos;
    face_toward(to);
    // Started before the index lookup, so the swing shows even if the target's record is not found
    // in the list.
    start_melee_swing_fx(style, to.angle(), reach, side);
    const int64_t index = enemy_index_of(target);
    if (index < 0) return;
    deal_enemy_damage(index, base_damage * damage_mult * get_melee_damage_multiplier());
    enemies[static_cast<size_t>(index)].as_dictionary()[kFlash] = 0.1;
}

void RuntimeCombat::fire_medieval_sword(const std::string& side) {
    const double reach = 96.0 * get_melee_range_multiplier();
    const plume::Dictionary target = get_nearest_enemy(player_pos, reach);
    if (target.empty()) return;
    const plume::Vector2 to = enemy_pos(target) - player_pos;
    // A threat standing on the officer gives a vector of almost no length and so no usable
    // direction; the swing then keeps the way the officer already faces.
    const double angle = to.length_squared() <= 0.001 ? facing_angle_radians() : to.angle();
    face_toward(plume::Vector2::from_angle(angle));
    start_melee_swing_fx("sword", angle, reach, side);
    discover_entity("medieval_sword");

    const double damage = 38.0 * damage_mult * get_melee_damage_multiplier();
    // All indices are gathered before the first blow. They stay right through the loop only
    // because deal_enemy_damage leaves the dead in the list.
    const std::vector<int64_t> hit = sweep_targets(reach, angle, 38.0 * DEG, 2);
    for (int64_t index : hit) {
        deal_enemy_damage(index, damage);
        enemies[static_cast<size_t>(index)].as_dictionary()[kFlash] = 0.12;
    }
    // One threat hit is an ordinary blow; the notice starts at two.
    if (hit.size() >= 2)
        add_floater(plume::fmt("CLEAVE x%d", static_cast<int64_t>(hit.size())), player_pos - plume::Vector2(0, 48),
                    plume::Color::from_hex("#d9e6ed"), 0.42);
}

void RuntimeCombat::fire_fists() {
    const double reach = get_melee_base_range("fists") * get_melee_range_multiplier();
    const plume::Dictionary target = get_nearest_enemy(player_pos, reach);
    if (target.empty()) return;
    const plume::Vector2 to = enemy_pos(target) - player_pos;
    face_toward(to);
    // A punch always reads as a right-hand jab, whichever hand is free.
    start_melee_swing_fx("fist", to.angle(), reach, "right");
    const int64_t index = enemy_index_of(target);
    if (index < 0) return;
    deal_enemy_damage(index, 11.0 * damage_mult * get_melee_damage_multiplier());
    // Read again after the hit: the record is still in its slot even at 0 health, so its position
    // can place the notice.
    plume::Dictionary e = enemies[static_cast<size_t>(index)].as_dictionary();
    e[kFlash] = 0.08;
    add_floater("FIST", enemy_pos(e) - plume::Vector2(0, 28), plume::Color::from_hex("#d5d2bc"), 0.35);
}

// There is one set of swing fields, so a new swing replaces one still running. Timer and duration
// start equal; a style other than fist or scythe, the sword included, lasts 0.2.
void RuntimeCombat::start_melee_swing_fx(const std::string& style, double angle, double actual_range,
                                         const std::string& side) {
    melee_swing_duration = style == "fist" ? 0.16 : style == "scythe" ? 0.3 : 0.2;
    melee_swing_timer = melee_swing_duration;
    melee_swing_angle = angle;
    melee_swing_range = actual_range;
    melee_swing_style = style;
    melee_swing_side = side;
}

}  // namespace marrowby
