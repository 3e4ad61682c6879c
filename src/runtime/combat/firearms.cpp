// Firearms put bullets in the air; the bullet step moves them and turns contacts into hits. Walls
// and obstacles do not stop bullets: they end on a threat or when their life runs out. Bullets of
// a room the officer has left stay frozen until the officer returns.
#include <algorithm>
#include <cmath>
#include <vector>

#include "game/combat.hpp"
#include "runtime/combat/runtime_combat.hpp"
#include "runtime/state/enemy_keys.hpp"

namespace marrowby {

namespace {

using namespace enemy_keys;

// Field names shared by the firing methods and update_bullets. The step reads a missing stun,
// knockback or piercing as none, so ordinary bullets need no piercing fields.
inline const plume::HashedKey kVel("vel"), kLife("life"), kStun("stun"), kKnockback("knockback"), kPiercing("piercing"),
    kHitUids("hit_uids");

constexpr double DEG = plume::PI / 180.0;

plume::Vector2 enemy_pos(const plume::Dictionary& e) { return point(e, kPos, plume::Vector2()); }

// The threats a bullet can meet this frame, read once per frame rather than once per bullet.
struct Target {
    // The place in the enemies array, which the damage and daze calls take. The uid is what a
    // piercing shot remembers instead, and is -1 when the threat has none.
    size_t index;
    plume::Vector2 pos;
    double radius;
    int64_t uid;
};

}  // namespace

// The tint depends on the rank of the overtime upgrade. The firing methods here pass their base
// colour through it, so the upgrade shows on each kind of shot.
plume::Color RuntimeCombat::damage_upgrade_projectile_color(plume::Color base_color) {
    return MarrowbyCombat::damage_upgrade_projectile_color(upgrade_rank("overtime"), base_color);
}

// Shoots one bullet at the nearest threat within max_range, and does nothing when there is none.
// Damage is fixed at the moment of firing, so a later change of the multipliers does not touch
// bullets in flight.
void RuntimeCombat::fire_projectile_weapon(double base_damage, double max_range, double speed, double stun,
                                           double knockback, plume::Color projectile_color) {
    // Written as a negation so that NaN is refused as well. Speed divides the range further down
    // and must be above zero.
    if (!(speed > 0.0)) return;
    const plume::Dictionary target = get_nearest_enemy(player_pos, max_range);
    if (target.empty()) return;
    const plume::Vector2 dir = (enemy_pos(target) - player_pos).normalized();
    face_toward(dir);
    // Life is the time needed for max_range plus a quarter second. With range 400 and speed 800
    // that is 0.75 seconds, enough for 600 units, so the bullet can still catch a threat that
    // backs away.
    bullets.append(plume::Dictionary{{"room", current_room},
                                     {"pos", player_pos + dir * 20.0f},
                                     {"vel", dir * static_cast<float>(speed)},
                                     {"damage", base_damage * damage_mult * get_ranged_damage_multiplier()},
                                     {"life", max_range / speed + 0.25},
                                     {"radius", 5.0},
                                     {"stun", stun},
                                     {"knockback", knockback},
                                     {"color", damage_upgrade_projectile_color(projectile_color)}});
}

// Fires five separate bullets, each with the full pellet damage: if all five hit, 17 becomes 85
// before the multipliers. At speed 620 a life of 0.62 seconds carries them about 384 units, close
// to the search range of 390.
void RuntimeCombat::fire_shotgun() {
    const plume::Dictionary target = get_nearest_enemy(player_pos, 390.0);
    if (target.empty()) return;
    const plume::Vector2 to = enemy_pos(target) - player_pos;
    face_toward(to);
    const double aim = to.angle();
    const double damage = 17.0 * damage_mult * get_ranged_damage_multiplier();
    const plume::Color color = damage_upgrade_projectile_color(plume::Color::from_hex("#72e7ee"));
    // Degrees around the aim: the middle pellet flies straight at the threat and the outer two are
    // 20 degrees apart.
    for (double spread : {-10.0, -5.0, 0.0, 5.0, 10.0}) {
        const plume::Vector2 dir = plume::Vector2::from_angle(aim + spread * DEG);
        bullets.append(plume::Dictionary{{"room", current_room},
                                         {"pos", player_pos + dir * 22.0f},
                                         {"vel", dir * 620.0f},
                                         {"damage", damage},
                                         {"life", 0.62},
                                         {"radius", 5.0},
                                         {"stun", 0.0},
                                         {"knockback", 0.0},
                                         {"color", color}});
    }
    if (screen_shake_enabled()) screen_shake = random_shake(3.0);
}

// First half of the railgun shot: it fixes the aim and marks the side as charging, and
// fire_railgun later uses that aim. It returns false and stores nothing when there is no threat or
// no usable direction.
bool RuntimeCombat::start_railgun_charge(const std::string& side) {
    const plume::Dictionary target = get_nearest_enemy(player_pos, 1040.0);
    if (target.empty()) return false;
    const plume::Vector2 to = enemy_pos(target) - player_pos;
    if (to.length() < 0.01) return false;
    const plume::Vector2 dir = to.normalized();
    // Kept per side, so a charge on one side does not overwrite the aim of the other.
    railgun_charge_dirs[side] = dir;
    railgun_charging[side] = true;
    face_toward(dir);
    discover_entity("rail_gun");
    add_floater("RAIL GUN // CHARGING", player_pos - plume::Vector2(0, 54), plume::Color::from_hex("#76f4ff"), 0.65);
    return true;
}

void RuntimeCombat::fire_railgun(const std::string& side) {
    // The shot goes where the charge was aimed, whether or not that threat is still there.
    plume::Vector2 dir = railgun_charge_dirs.get(side, plume::Vector2()).as_vector2();
    // Without a usable stored aim, when it is missing, zero or not finite, the shot goes where the
    // officer faces.
    dir = dir.length_squared() > 0.0f && dir.is_finite() ? dir.normalized()
                                                         : plume::Vector2::from_angle(facing_angle_radians());
    face_toward(dir);
    // Each shot gets its own new hit_uids array, so two shots never share their record of threats
    // already met. At speed 1480, 0.82 seconds carry it about 1214 units, past the 1040 searched
    // when charging.
    bullets.append(plume::Dictionary{{"room", current_room},
                                     {"pos", player_pos + dir * 26.0f},
                                     {"vel", dir * 1480.0f},
                                     {"damage", 118.0 * damage_mult * get_ranged_damage_multiplier()},
                                     {"life", 0.82},
                                     {"radius", 8.0},
                                     {"stun", 0.1},
                                     {"knockback", 22.0},
                                     {"color", damage_upgrade_projectile_color(plume::Color::from_hex("#73f5ff"))},
                                     {"piercing", true},
                                     {"hit_uids", plume::Array()},
                                     {"railgun", true}});
    if (screen_shake_enabled()) screen_shake = random_shake(5.0);
    add_floater("RAIL DISCHARGE", player_pos - plume::Vector2(0, 54), plume::Color::from_hex("#c7fbff"), 0.45);
}

// Lists the threats of the current room once, then moves each bullet of that room and tests it
// against the list. Damage, daze and push follow in that order for each contact.
void RuntimeCombat::update_bullets(double delta) {
    if (bullets.empty()) return;
    std::vector<Target> targets;
    targets.reserve(enemies.size());
    for (size_t i = 0; i < enemies.size(); ++i) {
        if (!enemies[i].is_dictionary()) continue;
        const plume::Dictionary& e = enemies[i].dict();
        const plume::Variant* room = e.find(kRoom);
        if (!room || !room->is_string() || room->str() != current_room) continue;
        targets.push_back({i, enemy_pos(e), num(e, kRadius, 18.0), e.get(kUid, int64_t(-1)).as_int(-1)});
    }

    // Goes backward so that removing a bullet does not shift those still to be handled.
    for (size_t n = bullets.size(); n-- > 0;) {
        if (!bullets[n].is_dictionary()) {
            bullets.remove_at(n);
            continue;
        }
        plume::Dictionary b = bullets[n].as_dictionary();
        const plume::Variant* room = b.find(kRoom);
        // Skipped before position and life are touched, which is what freezes the bullet: it
        // neither moves nor ages.
        if (!room || !room->is_string() || room->str() != current_room) continue;

        const plume::Vector2 vel = point(b, kVel, plume::Vector2());
        plume::Vector2 pos = point(b, kPos, plume::Vector2()) + vel * static_cast<float>(delta);
        const double life = num(b, kLife, 0.0) - delta;
        b[kPos] = pos;
        b[kLife] = life;

        const double radius = num(b, kRadius, 5.0);
        const double damage = num(b, kDamage, 0.0);
        const double stun = num(b, kStun, 0.0);
        const double knockback = num(b, kKnockback, 0.0);
        const bool piercing = flag(b, kPiercing);
        plume::Array hit_uids = piercing ? b.get(kHitUids, plume::Array()).as_array() : plume::Array();
        // Puts the array into the record when it had none. Otherwise the uids added below would be
        // lost after this frame and the shot would hit the same threat again.
        if (piercing && !b.get(kHitUids).is_array()) b[kHitUids] = hit_uids;
        bool spent = false;

        for (Target& target : targets) {
            const double reach = radius + target.radius;
            // Compares squares to save a square root: radii 5 and 18 give a reach of 23, so
            // contact means a squared distance of at most 529.
            if (static_cast<double>(pos.distance_squared_to(target.pos)) > reach * reach) continue;
            // A piercing shot meets each threat once; its set holds the uids as text.
            plume::Variant uid_text;
            if (piercing) {
                uid_text = plume::Variant(std::to_string(target.uid));
                if (hit_uids.has(uid_text)) continue;
            }

            const int64_t index = static_cast<int64_t>(target.index);
            deal_enemy_damage(index, damage);
            if (stun > 0.0) apply_enemy_control_daze(index, stun);
            if (knockback > 0.0) {
                // The push moves the local copy only; a shared run's server decides where it stands.
                plume::Dictionary e = enemies[target.index].as_dictionary();
                // Starts from the threat's stored position, not the listed one. The push follows
                // the bullet's flight and goes through the map collision, so walls can hold it
                // back.
                const plume::Vector2 from = enemy_pos(e);
                const plume::Vector2 pushed = resolve_map_collision(
                    from, from + vel.normalized() * static_cast<float>(knockback), 0.72 * target.radius);
                e[kPos] = pushed;
                e[kFlash] = 0.14;
                // The list must follow the push, or later bullets in this frame would be tested
                // against the old position.
                target.pos = pushed;
                add_floater("BONK", pushed - plume::Vector2(0, static_cast<float>(target.radius + 12.0)),
                            plume::Color::from_hex("#e9b94f"), 0.28);
            }
            if (!piercing) {
                // An ordinary bullet ends on the first contact in list order, even if it also
                // overlaps another threat.
                spent = true;
                break;
            }
            hit_uids.append(uid_text);
        }
        // Life is checked after the contacts, so a bullet can still hit in its last frame. A
        // piercing shot is never spent and ends only here, by its life.
        if (spent || life <= 0.0) bullets.remove_at(n);
    }
}

}  // namespace marrowby
