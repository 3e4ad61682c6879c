// The chaos pack's scythe (a slow, wide reap of up to five threats) and the wizard focus, which
// casts Arc Citation, Frost Order and Fire Code in turn at the nearest threat. The spells leave
// short effects that age in every room, like the launcher's blasts aged here with them.
#include <algorithm>
#include <cmath>
#include <set>

#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/chaos/runtime_chaos.hpp"
#include "runtime/state/enemy_keys.hpp"

namespace marrowby {

namespace {

using namespace enemy_keys;

// Both weapons look for the nearest threat around the officer, turn toward it and deal their
// damage at once through deal_enemy_damage. Each spell also appends a record to spell_effects with
// a type, a room and a life. Those records carry no damage: update_spell_effects ages them and
// draw_spell_effects picks the picture by type. The spell whose turn is next lives in
// wizard_spell_index between casts.
inline const plume::HashedKey kLife("life"), kMaxLife("max_life"), kFrom("from"), kTo("to");

constexpr double DEG = plume::PI / 180.0;
constexpr double WIZARD_SEARCH = 610.0;
constexpr double FROST_RADIUS = 128.0;
constexpr double FIRE_RADIUS = 112.0;

plume::Vector2 enemy_pos(const plume::Dictionary& e) { return point(e, kPos, plume::Vector2()); }

bool in_room(const plume::Dictionary& record, const std::string& room) {
    const plume::Variant* r = record.find(kRoom);
    return r && r->is_string() && r->str() == room;
}

// Clamps only the opacity; the colour channels pass through as given.
plume::Color faded(double r, double g, double b, double a) { return plume::Color(r, g, b, std::clamp(a, 0.0, 1.0)); }

}  // namespace

// Without a threat in reach there is no swing at all. One scaled reach serves the search, the
// swing effect and the sweep, so a range multiplier of 1.5 makes all three 189 units.
void RuntimeChaos::fire_scythe(const std::string& side) {
    const double reach = 126.0 * get_melee_range_multiplier();
    const plume::Dictionary target = get_nearest_enemy(player_pos, reach);
    if (target.empty()) return;
    const plume::Vector2 to = enemy_pos(target) - player_pos;
    // A threat practically on top of the officer gives no usable angle, so the swing follows the
    // current facing.
    const double angle = to.length_squared() <= 0.001 ? facing_angle_radians() : to.angle();
    face_toward(plume::Vector2::from_angle(angle));
    start_melee_swing_fx("scythe", angle, reach, side);
    discover_entity("scythe");

    const double damage = 56.0 * damage_mult * get_melee_damage_multiplier();
    const std::vector<int64_t> hit = sweep_targets(reach, angle, 55.0 * DEG, 5);
    for (int64_t index : hit) {
        deal_enemy_damage(index, damage);
        enemies[static_cast<size_t>(index)].as_dictionary()[kFlash] = 0.14;
    }
    // The floater is kept for real multi-hits; a single hit shows none.
    if (hit.size() >= 2)
        add_floater(plume::fmt("WIDE REAP x%d", static_cast<int64_t>(hit.size())), player_pos - plume::Vector2(0, 52),
                    plume::Color::from_hex("#9ee7c9"), 0.55, true);
}

bool RuntimeChaos::cast_wizard_spell(const std::string& side) {
    (void)side;
    const plume::Dictionary target = get_nearest_enemy(player_pos, WIZARD_SEARCH);
    // Nothing in reach keeps the next spell for later.
    if (target.empty()) return false;
    // C++ keeps the sign in a remainder, so the index is wrapped twice: -1 becomes 2, and 5
    // becomes 2 as well. Whatever the stored value, the spell is 0, 1 or 2.
    const int64_t spell = ((wizard_spell_index % 3) + 3) % 3;
    wizard_spell_index = (spell + 1) % 3;
    // Only the position is passed on. Each spell picks its own victims around that point, so the
    // nearest threat gets no special treatment.
    const plume::Vector2 at = enemy_pos(target);
    face_toward(at - player_pos);
    discover_entity("wizard_focus");
    if (spell == 0) cast_arc_citation(at);
    else if (spell == 1) cast_frost_order(at);
    else cast_fire_code(at);
    return true;
}

// Chains through up to three different threats for 38, 31 and 24 damage before multipliers. The
// origin starts at the officer, so the first bolt is drawn from there although its search is
// centred on the target point.
void RuntimeChaos::cast_arc_citation(plume::Vector2 target_pos) {
    plume::Vector2 origin = player_pos;
    // Threats already struck, by uid, so the chain cannot bounce back. Entries without a uid share
    // -1, so at most one of them is struck per cast.
    std::set<int64_t> used;
    const double mult = damage_mult * get_ranged_damage_multiplier();
    for (int link = 0; link < 3; ++link) {
        // The first link seeks the target point, every later one the previous link's end.
        const plume::Vector2 from = link == 0 ? target_pos : origin;
        // The first link searches 115 units around the target point, later links 165 units around
        // the threat just struck.
        const double limit = link == 0 ? 115.0 : 165.0;
        double best = limit * limit;
        int64_t chosen = -1;
        for (size_t i = 0; i < enemies.size(); ++i) {
            if (!enemies[i].is_dictionary() || !in_room(enemies[i].dict(), current_room)) continue;
            const plume::Dictionary& e = enemies[i].dict();
            if (used.contains(e.get(kUid, int64_t(-1)).as_int(-1))) continue;
            const double d = enemy_pos(e).distance_squared_to(from);
            // A threat exactly at the limit is accepted as the first candidate; after that only a
            // strictly nearer one replaces it, so on a tie the earlier entry wins.
            if (d <= best && (chosen < 0 || d < best)) {
                best = d;
                chosen = static_cast<int64_t>(i);
            }
        }
        // With nobody left in range the chain ends early, keeping the links already made.
        if (chosen < 0) break;
        const plume::Dictionary e = enemies[static_cast<size_t>(chosen)].as_dictionary();
        const plume::Vector2 end = enemy_pos(e);
        spell_effects.append(plume::Dictionary{{"type", "arc"},
                                               {"room", current_room},
                                               {"from", origin},
                                               {"to", end},
                                               {"life", 0.24},
                                               {"max_life", 0.24}});
        deal_enemy_damage(chosen, (38.0 - 7.0 * link) * mult);
        used.insert(e.get(kUid, int64_t(-1)).as_int(-1));
        origin = end;
    }
    // Shown above the last threat struck, or above the officer if no link was made, since the
    // origin then never moved.
    add_floater("ARC CITATION", origin - plume::Vector2(0, 42), plume::Color::from_hex("#8ff4ed"), 0.48);
    play_sfx("click", -5.0);
}

// Hits each threat of the room within 128 units for the same damage, with no falloff, and dazes it
// through the control rule: 2.2 seconds normally, 1.43 for a rare threat and 0.88 for a boss.
void RuntimeChaos::cast_frost_order(plume::Vector2 target_pos) {
    spell_effects.append(plume::Dictionary{{"type", "frost"},
                                           {"room", current_room},
                                           {"pos", target_pos},
                                           {"radius", FROST_RADIUS},
                                           {"life", 0.55},
                                           {"max_life", 0.55}});
    const double damage = 22.0 * damage_mult * get_ranged_damage_multiplier();
    int64_t count = 0;
    for (size_t i = 0; i < enemies.size(); ++i) {
        if (!enemies[i].is_dictionary() || !in_room(enemies[i].dict(), current_room)) continue;
        // Only centres count: a body reaching into the circle is not frozen.
        if (enemy_pos(enemies[i].dict()).distance_to(target_pos) > FROST_RADIUS) continue;
        deal_enemy_damage(static_cast<int64_t>(i), damage);
        apply_enemy_daze_from_chaos(static_cast<int64_t>(i), 2.2);
        ++count;
    }
    add_floater(plume::fmt("FROST ORDER x%d", count), target_pos - plume::Vector2(0, 44),
                plume::Color::from_hex("#9ccff5"), 0.55);
    play_sfx("pickup", -9.0);
}

// Damage falls off in a straight line from 62 at the centre to 28 at the rim, before multipliers.
// A threat 56 units away is halfway out and takes 45. As with the frost, distance is measured to
// the threat's centre.
void RuntimeChaos::cast_fire_code(plume::Vector2 target_pos) {
    spell_effects.append(plume::Dictionary{{"type", "fire"},
                                           {"room", current_room},
                                           {"pos", target_pos},
                                           {"radius", FIRE_RADIUS},
                                           {"life", 0.62},
                                           {"max_life", 0.62}});
    const double mult = damage_mult * get_ranged_damage_multiplier();
    int64_t count = 0;
    for (size_t i = 0; i < enemies.size(); ++i) {
        if (!enemies[i].is_dictionary() || !in_room(enemies[i].dict(), current_room)) continue;
        const double d = enemy_pos(enemies[i].dict()).distance_to(target_pos);
        if (d > FIRE_RADIUS) continue;
        const double falloff = std::clamp(d / FIRE_RADIUS, 0.0, 1.0);
        deal_enemy_damage(static_cast<int64_t>(i), (62.0 + (28.0 - 62.0) * falloff) * mult);
        ++count;
    }
    add_floater(plume::fmt("FIRE CODE x%d", count), target_pos - plume::Vector2(0, 44),
                plume::Color::from_hex("#ef8f5d"), 0.55);
    play_sfx("defeat", -15.0);
}

// Both lists hold records with the same life key, so one loop ages them. There is no room test:
// effects left behind in another room run out instead of waiting for the officer's return.
void RuntimeChaos::update_spell_effects(double delta) {
    for (plume::Array* list : {&spell_effects, &launcher_explosions}) {
        // Backwards, so a removal shifts only entries already handled.
        for (size_t i = list->size(); i-- > 0;) {
            if (!(*list)[i].is_dictionary()) {
                list->remove_at(i);
                continue;
            }
            plume::Dictionary fx = (*list)[i].as_dictionary();
            // A record without a life counts as 0 and is removed on this step.
            const double life = num(fx, kLife, 0.0) - delta;
            fx[kLife] = life;
            if (life <= 0.0) list->remove_at(i);
        }
    }
}

void RuntimeChaos::draw_spell_effects() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    for (const plume::Variant& entry : spell_effects) {
        if (!entry.is_dictionary() || !in_room(entry.dict(), current_room)) continue;
        const plume::Dictionary& fx = entry.dict();
        // The share of life left, used as the fade. The 0.01 floor prevents a division by zero,
        // and a record without max_life is treated as lasting half a second.
        const double a = std::clamp(num(fx, kLife, 0.0) / std::max(0.01, num(fx, kMaxLife, 0.5)), 0.0, 1.0);
        const std::string type = fx.get(kType, "").as_string();
        if (type == "arc") {
            const plume::Vector2 from = point(fx, kFrom, plume::Vector2());
            const plume::Vector2 to = point(fx, kTo, plume::Vector2());
            // The unit direction of the bolt. Turned a quarter circle below, it pushes the
            // midpoint up to 12 units to either side.
            const plume::Vector2 side = (to - from).normalized();
            // The bend flickers sideways on the runtime clock.
            const plume::Vector2 mid =
                from.lerp(to, 0.5f) + plume::Vector2(-side.y, side.x) * static_cast<float>(12.0 * std::sin(44.0 * t));
            const std::vector<plume::Vector2> bolt{from, mid, to};
            // The wide coloured stroke goes down first so that the thin, paler core lies on top of
            // it.
            canvas.draw_polyline(bolt, faded(0.45, 0.95, 1.0, 0.88 * a), 5.0f);
            canvas.draw_polyline(bolt, faded(0.94, 1.0, 1.0, 0.55 * a), 2.0f);
        } else if (type == "frost") {
            const plume::Vector2 pos = point(fx, kPos, plume::Vector2());
            // The ring widens from 96 to the full 128 units as it fades, so it reaches the true
            // edge of the spell only at the end.
            const float r = static_cast<float>(FROST_RADIUS * (1.0 - 0.25 * a));
            canvas.draw_circle(pos, r, faded(0.62, 0.82, 1.0, 0.1 * a));
            canvas.draw_arc(pos, r, 0.0f, static_cast<float>(plume::TAU), 48, faded(0.7, 0.88, 1.0, 0.75 * a), 4.0f);
            // Eight upright strokes, 45 degrees apart, on a circle at 0.72 of the current radius,
            // so they drift outward with the ring.
            for (int i = 0; i < 8; ++i) {
                const plume::Vector2 at = pos + plume::Vector2::from_angle(plume::TAU * i / 8.0) * (0.72f * r);
                canvas.draw_line(at - plume::Vector2(0, 9), at + plume::Vector2(0, 9), faded(0.86, 0.95, 1.0, 0.65 * a),
                                 2.0f);
            }
        } else if (type == "fire") {
            const plume::Vector2 pos = point(fx, kPos, plume::Vector2());
            // Opens at 0.82 of the radius, about 92 units, and grows to 112 as it fades.
            const float r = static_cast<float>(FIRE_RADIUS * (1.0 - 0.18 * a));
            canvas.draw_circle(pos, r, faded(0.95, 0.32, 0.14, 0.12 * a));
            canvas.draw_arc(pos, r, 0.0f, static_cast<float>(plume::TAU), 48, faded(1.0, 0.55, 0.2, 0.8 * a), 5.0f);
            for (int i = 0; i < 9; ++i) {
                // Nine embers stand 40 degrees apart and circle slowly with the runtime clock.
                const double turn = 0.4 * t + plume::TAU * i / 9.0;
                const plume::Vector2 at = pos + plume::Vector2::from_angle(turn) * (0.62f * r);
                // The ember's radius swings between 1 and 9 units. Adding i shifts each one's
                // phase, so they do not pulse in step.
                canvas.draw_circle(at, static_cast<float>(5.0 + 4.0 * std::sin(5.0 * t + i)),
                                   faded(1.0, 0.7, 0.3, 0.52 * a));
            }
        }
    }
}

}  // namespace marrowby
