// Equipment that fights without aiming a hand weapon: the radio's backup pulse, the orbiting CCTV
// drone, the incident capacitor's discharge and the golf cart that crosses the field. Carts of a
// room the officer has left are frozen until the officer returns.
#include <algorithm>
#include <cmath>

#include "plume/format.hpp"
#include "runtime/combat/runtime_combat.hpp"
#include "runtime/state/enemy_keys.hpp"

namespace marrowby {

namespace {

using namespace enemy_keys;

// Fires the equipment that works on its own. The radio and the capacitor strike threats of the
// current room within reach, the camera adds a bullet record to bullets, and the golf cart becomes
// a record in carts that update_carts moves and expires. Pulse and cart damage goes through
// deal_enemy_damage, which lowers health or claims the hit from the server but removes no record,
// so the loops can walk enemies by index. A bullet or cart takes its damage from the level and
// damage_mult at the moment it is made.
inline const plume::HashedKey kVel("vel"), kLife("life"), kHit("hit");

constexpr double DRONE_ORBIT_RADIUS = 58.0;
constexpr double DRONE_ORBIT_SPEED = 1.6;
constexpr double CART_HALF_WIDTH = 38.0;
constexpr double CART_HALF_HEIGHT = 20.0;

plume::Vector2 enemy_pos(const plume::Dictionary& e) { return point(e, kPos, plume::Vector2()); }

// A record whose room is missing or not a string is in no room, so the gadgets pass over it.
bool in_room(const plume::Dictionary& record, const std::string& room) {
    const plume::Variant* r = record.find(kRoom);
    return r && r->is_string() && r->str() == room;
}

}  // namespace

void RuntimeCombat::fire_radio() {
    radio_fx = 0.42;
    // Reach and damage both grow with the level: at level 2 the radius is 300 + 70 = 370 and the
    // damage 25 + 22 = 47 before damage_mult.
    radio_fx_radius = 300.0 + 35.0 * static_cast<double>(radio_level);
    const double damage = (25.0 + 11.0 * static_cast<double>(radio_level)) * damage_mult;
    for (size_t i = 0; i < enemies.size(); ++i) {
        if (!enemies[i].is_dictionary() || !in_room(enemies[i].dict(), current_room)) continue;
        const plume::Dictionary& e = enemies[i].dict();
        // Reach is measured to the threat's edge: with a pulse of 370, a threat of radius 18 is
        // still hit with its centre 388 away.
        if (enemy_pos(e).distance_to(player_pos) > radio_fx_radius + num(e, kRadius, 18.0)) continue;
        deal_enemy_damage(static_cast<int64_t>(i), damage);
        apply_enemy_control_daze(static_cast<int64_t>(i), 0.45);
    }
    play_sfx("radio", -7.0);
    add_floater("BACKUP ACKNOWLEDGED... EVENTUALLY", player_pos - plume::Vector2(0, 55),
                plume::Color::from_hex("#83dce8"), 0.8);
}

void RuntimeCombat::fire_camera() {
    // The same orbit the drone is drawn on.
    const double angle = DRONE_ORBIT_SPEED * t;
    const plume::Vector2 drone =
        player_pos + plume::Vector2(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))) *
                         static_cast<float>(DRONE_ORBIT_RADIUS);
    // Searched from the drone and not from the officer, so the chosen threat can change as the
    // drone circles. With none in range no bullet is made.
    const plume::Dictionary target = get_nearest_enemy(drone, 520.0);
    if (target.empty()) return;
    const plume::Vector2 dir = (enemy_pos(target) - drone).normalized();
    bullets.append(plume::Dictionary{{"room", current_room},
                                     {"pos", drone},
                                     {"vel", dir * 560.0f},
                                     {"damage", (11.0 + 5.0 * static_cast<double>(camera_level)) * damage_mult},
                                     {"life", 1.25},
                                     {"radius", 5.0},
                                     {"stun", 0.0},
                                     {"color", damage_upgrade_projectile_color(plume::Color::from_hex("#90d8ff"))}});
}

// Needs a full threshold of charge and a finished cooldown. Once both hold it discharges even with
// no threat in reach, and the notice then reads x0.
void RuntimeCombat::release_incident_capacitor() {
    if (incident_capacitor_charge < INCIDENT_CAPACITOR_THRESHOLD || incident_capacitor_cooldown > 0.0) return;
    // Charge above the threshold is kept: one and a quarter thresholds leave a quarter towards the
    // next discharge.
    incident_capacitor_charge = std::max(0.0, incident_capacitor_charge - INCIDENT_CAPACITOR_THRESHOLD);
    incident_capacitor_cooldown = 1.0;
    incident_capacitor_fx = 0.52;

    int64_t count = 0;
    for (size_t i = 0; i < enemies.size(); ++i) {
        if (!enemies[i].is_dictionary() || !in_room(enemies[i].dict(), current_room)) continue;
        const plume::Dictionary& seen = enemies[i].dict();
        const double radius = num(seen, kRadius, 18.0);
        const double d = enemy_pos(seen).distance_to(player_pos);
        if (d > INCIDENT_CAPACITOR_RADIUS + radius) continue;
        ++count;
        // The flat 72 takes no damage_mult here, but the multipliers and the critical draw inside
        // deal_enemy_damage still apply.
        deal_enemy_damage(static_cast<int64_t>(i), 72.0);
        apply_enemy_control_daze(static_cast<int64_t>(i), INCIDENT_CAPACITOR_DAZE);

        // Pushed away hardest at the centre; a threat on the officer goes any which way.
        plume::Dictionary e = enemies[i].as_dictionary();
        const plume::Vector2 from = enemy_pos(e);
        const plume::Vector2 dir =
            d > 0.01 ? (from - player_pos).normalized() : plume::Vector2::from_angle(rng.randf_range(0.0, plume::TAU));
        // The push is full at distance 0, half at half the radius, and a quarter from 0.75 of the
        // radius outwards.
        const double push = INCIDENT_CAPACITOR_KNOCKBACK * (1.0 - std::clamp(d / INCIDENT_CAPACITOR_RADIUS, 0.0, 0.75));
        e[kPos] = resolve_map_collision(from, from + dir * static_cast<float>(push), 0.72 * radius);
        e[kFlash] = 0.18;
    }
    add_floater(plume::fmt("INCIDENT CAPACITOR // DISCHARGE x%d", count), player_pos - plume::Vector2(0, 54),
                plume::Color::from_hex("#75e7ff"), 1.0, true);
    play_sfx("radio", -7.0);
    if (screen_shake_enabled()) screen_shake = random_shake(4.0);
}

void RuntimeCombat::spawn_golf_cart() {
    discover_entity("golf_cart");
    const bool from_left = rng.randf() < 0.5;
    const plume::Rect2 field = GAME_RECT;
    // Near the officer's height, but kept 35 inside the top and bottom edges. std::clamp needs its
    // low bound no higher than its high one, so the field must be at least 70 tall.
    const double y =
        std::clamp(static_cast<double>(player_pos.y) + rng.randf_range(-90.0, 90.0),
                   static_cast<double>(field.position.y) + 35.0, static_cast<double>(field.end().y) - 35.0);
    // Starts 80 outside the field and drives inwards; 640 units a second for 2.4 seconds carries
    // it 1536 units before it expires.
    const double x = from_left ? field.position.x - 80.0 : field.end().x + 80.0;
    carts.append(plume::Dictionary{{"room", current_room},
                                   {"pos", plume::Vector2(static_cast<float>(x), static_cast<float>(y))},
                                   {"vel", plume::Vector2(from_left ? 640.0f : -640.0f, 0.0f)},
                                   {"life", 2.4},
                                   {"damage", (80.0 + 35.0 * static_cast<double>(golf_level)) * damage_mult},
                                   {"hit", plume::Array()}});
    play_sfx("cart", -7.0);
}

void RuntimeCombat::update_carts(double delta) {
    // Walked backwards, so removing a cart does not shift one that is still to be visited.
    for (size_t n = carts.size(); n-- > 0;) {
        if (!carts[n].is_dictionary()) {
            carts.remove_at(n);
            continue;
        }
        plume::Dictionary cart = carts[n].as_dictionary();
        // Left before position and life are touched, which is what freezes the cart.
        if (!in_room(cart, current_room)) continue;
        // Only the place reached after the step is tested. At 640 a second, a step of up to 0.118
        // s moves the cart less than the 76 width of its box, so successive boxes overlap.
        const plume::Vector2 pos =
            point(cart, kPos, plume::Vector2()) + point(cart, kVel, plume::Vector2()) * static_cast<float>(delta);
        const double life = num(cart, kLife, 0.0) - delta;
        cart[kPos] = pos;
        cart[kLife] = life;

        // Each threat is hit once per cart, when its centre is inside the cart's box.
        plume::Array hit = cart.get(kHit, plume::Array()).as_array();
        if (!cart.get(kHit).is_array()) cart[kHit] = hit;
        const double damage = num(cart, kDamage, 0.0);
        const double left = pos.x - CART_HALF_WIDTH, right = pos.x + CART_HALF_WIDTH;
        const double top = pos.y - CART_HALF_HEIGHT, bottom = pos.y + CART_HALF_HEIGHT;
        for (size_t i = 0; i < enemies.size(); ++i) {
            if (!enemies[i].is_dictionary() || !in_room(enemies[i].dict(), current_room)) continue;
            const plume::Dictionary& e = enemies[i].dict();
            const plume::Vector2 c = enemy_pos(e);
            // The left and top edges count as inside, the right and bottom ones do not. The
            // threat's own radius plays no part.
            if (c.x < left || c.x >= right || c.y < top || c.y >= bottom) continue;
            const plume::Variant uid(std::to_string(e.get(kUid, int64_t(-1)).as_int(-1)));
            if (hit.has(uid)) continue;
            deal_enemy_damage(static_cast<int64_t>(i), damage);
            hit.append(uid);
        }
        // Checked after the hits, so a cart still strikes on the step in which its life runs out.
        if (life <= 0.0) carts.remove_at(n);
    }
}

}  // namespace marrowby
