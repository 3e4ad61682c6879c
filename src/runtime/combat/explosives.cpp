// Thrown explosives: dynamite (long fuse, very large blast) and grenades (short fuse, smaller
// blast). Both fly to a landing point kept inside the play field and go off when their fuse ends,
// in whatever room they were thrown: they are never frozen, so they can hurt a room's threats
// after the officer has left it.
#include <algorithm>
#include <cmath>

#include "plume/canvas.hpp"
#include "runtime/combat/runtime_combat.hpp"
#include "runtime/state/enemy_keys.hpp"

namespace marrowby {

namespace {

using namespace enemy_keys;

// Dynamite moves by vel, grenades by start, landing and travel_total; travel, fuse, spin and angle
// serve both. The names must match the ones written by the throw and explode methods.
inline const plume::HashedKey kVel("vel"), kTravel("travel"), kTravelTotal("travel_total"), kFuse("fuse"),
    kSpin("spin"), kAngle("angle"), kStart("start"), kLanding("landing"), kLife("life"), kMaxLife("max_life");

// The search reaches further than the throw. A threat 600 units away is still chosen, but the
// bundle then comes down at most 470 units out, short of it.
constexpr double DYNAMITE_SEARCH = 640.0;
constexpr double DYNAMITE_THROW_DISTANCE = 470.0;
constexpr double DYNAMITE_INSET = 22.0;
// How long the blast stays in its list to be drawn, in seconds. The damage is dealt once, at the
// moment of the explosion, and does not depend on this.
constexpr double DYNAMITE_BLAST_LIFE = 0.46;
constexpr double GRENADE_SEARCH = 560.0;
constexpr double GRENADE_THROW_DISTANCE = 400.0;
constexpr double GRENADE_INSET = 18.0;
constexpr double GRENADE_BLAST_LIFE = 0.34;

// Reads a vector field and gives the zero vector when the field is missing.
plume::Vector2 vec(const plume::Dictionary& d, const plume::HashedKey& key) { return point(d, key, plume::Vector2()); }

// Where a throw at `target` lands: on the line toward it, at most `max_distance` out, kept `inset`
// units inside the play field.
plume::Vector2 landing_point(plume::Vector2 from, plume::Vector2 dir, double distance, double max_distance,
                             double inset) {
    // Needs dir to be a unit vector, or the distance cap would not hold. Each axis is then clamped
    // by itself, so a throw cut off at an edge can end beside the aiming line. The inset must stay
    // below half the field's size, because std::clamp needs its lower bound not above its upper
    // one.
    const plume::Vector2 raw = from + dir * static_cast<float>(std::min(distance, max_distance));
    const plume::Rect2 field = RuntimeState::GAME_RECT;
    const float in = static_cast<float>(inset);
    return plume::Vector2(std::clamp(raw.x, field.position.x + in, field.end().x - in),
                          std::clamp(raw.y, field.position.y + in, field.end().y - in));
}

// Blast lists age in every room.
void age_blasts(plume::Array& blasts, double delta) {
    // Runs from the back because remove_at shifts the later entries down; going forward would skip
    // the entry after each removal. Entries that are not dictionaries are dropped.
    for (size_t i = blasts.size(); i-- > 0;) {
        if (!blasts[i].is_dictionary()) {
            blasts.remove_at(i);
            continue;
        }
        plume::Dictionary b = blasts[i].as_dictionary();
        const double life = num(b, kLife, 0.0) - delta;
        b[kLife] = life;
        if (life <= 0.0) blasts.remove_at(i);
    }
}

// Replaces the colour's alpha and keeps it within 0 to 1, so the fading formulas of the drawing
// code cannot leave that range.
plume::Color alpha(plume::Color c, double a) { return plume::Color(c, static_cast<float>(std::clamp(a, 0.0, 1.0))); }

}  // namespace

// Throws at the nearest threat in reach and returns true only if a bundle was really added. With
// no threat in range, or one practically on top of the officer, it returns false and changes
// nothing.
bool RuntimeCombat::throw_dynamite() {
    const plume::Dictionary target = get_nearest_enemy(player_pos, DYNAMITE_SEARCH);
    if (target.empty()) return false;
    const plume::Vector2 to = vec(target, kPos) - player_pos;
    const double distance = to.length();
    // Guards the division below: without a usable distance there is no direction to throw in.
    if (distance < 0.01) return false;
    const plume::Vector2 dir = to / static_cast<float>(distance);
    const plume::Vector2 landing = landing_point(player_pos, dir, distance, DYNAMITE_THROW_DISTANCE, DYNAMITE_INSET);
    face_toward(dir);
    // The bundle starts 20 units ahead of the officer and its velocity is worked out from there,
    // so it reaches the landing point after DYNAMITE_THROW_SECONDS whatever the distance. For a
    // threat 10 units away the landing point lies behind the start, and the bundle flies 10 units
    // back.
    const plume::Vector2 start = player_pos + dir * 20.0f;
    dynamites.append(plume::Dictionary{{"room", current_room},
                                       {"pos", start},
                                       {"vel", (landing - start) / static_cast<float>(DYNAMITE_THROW_SECONDS)},
                                       {"travel", DYNAMITE_THROW_SECONDS},
                                       {"fuse", DYNAMITE_FUSE_SECONDS},
                                       {"spin", rng.randf_range(-8.0, 8.0)},
                                       {"angle", static_cast<double>(dir.angle())}});
    discover_entity("dynamite");
    add_floater("FUSE LIT", player_pos - plume::Vector2(0, 52), plume::Color::from_hex("#ffbd63"), 0.42);
    return true;
}

// Aims and refuses like throw_dynamite, with a shorter search and throw. The record keeps both
// ends of the flight instead of a velocity, because update_grenades places the grenade between
// them.
bool RuntimeCombat::throw_grenade() {
    const plume::Dictionary target = get_nearest_enemy(player_pos, GRENADE_SEARCH);
    if (target.empty()) return false;
    const plume::Vector2 to = vec(target, kPos) - player_pos;
    const double distance = to.length();
    if (distance < 0.01) return false;
    const plume::Vector2 dir = to / static_cast<float>(distance);
    const plume::Vector2 landing = landing_point(player_pos, dir, distance, GRENADE_THROW_DISTANCE, GRENADE_INSET);
    face_toward(dir);
    const plume::Vector2 start = player_pos + dir * 20.0f;
    // Here travel counts down while travel_total stays fixed; their ratio tells how much of the
    // flight is left.
    grenades.append(plume::Dictionary{{"room", current_room},
                                      {"pos", start},
                                      {"start", start},
                                      {"landing", landing},
                                      {"travel", GRENADE_THROW_SECONDS},
                                      {"travel_total", GRENADE_THROW_SECONDS},
                                      {"fuse", GRENADE_FUSE_SECONDS},
                                      {"angle", static_cast<double>(dir.angle())},
                                      {"spin", rng.randf_range(-11.0, 11.0)}});
    discover_entity("grenade");
    add_floater("GRENADE OUT", player_pos - plume::Vector2(0, 52), plume::Color::from_hex("#d8e58b"), 0.36);
    return true;
}

// Moves and burns down the bundles of every room, with no room test. Older blasts are aged first,
// so one set off in this call keeps its full life until the next.
void RuntimeCombat::update_dynamites(double delta) {
    age_blasts(dynamite_explosions, delta);
    for (size_t i = dynamites.size(); i-- > 0;) {
        if (!dynamites[i].is_dictionary()) {
            dynamites.remove_at(i);
            continue;
        }
        plume::Dictionary d = dynamites[i].as_dictionary();
        // The fuse burns from the throw onward, in flight and on the ground alike. Landing does
        // not set the bundle off.
        const double fuse = num(d, kFuse, 0.0) - delta;
        d[kFuse] = fuse;
        const double travel = num(d, kTravel, 0.0);
        if (travel > 0.0) {
            // The last step is cut to the flight left, so the bundle stops on its landing point.
            d[kPos] = vec(d, kPos) + vec(d, kVel) * static_cast<float>(std::min(delta, travel));
            // Travel ends at exactly zero, which keeps the move and the spin from running again
            // while the bundle lies waiting for its fuse.
            const double left = std::max(0.0, travel - delta);
            d[kTravel] = left;
            d[kAngle] = num(d, kAngle, 0.0) + num(d, kSpin, 0.0) * delta;
            if (left <= 0.0) d[kVel] = plume::Vector2();
        }
        // Tested after the move, so the blast is placed where the bundle is in this frame. If the
        // fuse ended before the flight did, it would go off in the air.
        if (fuse <= 0.0) {
            explode_dynamite(d);
            dynamites.remove_at(i);
        }
    }
}

// Follows the same order as update_dynamites, but works out each position afresh from the two ends
// of the flight, so no rounding error builds up over the frames.
void RuntimeCombat::update_grenades(double delta) {
    age_blasts(grenade_explosions, delta);
    for (size_t i = grenades.size(); i-- > 0;) {
        if (!grenades[i].is_dictionary()) {
            grenades.remove_at(i);
            continue;
        }
        plume::Dictionary g = grenades[i].as_dictionary();
        const double fuse = num(g, kFuse, 0.0) - delta;
        g[kFuse] = fuse;
        const double travel = num(g, kTravel, 0.0);
        if (travel > 0.0) {
            const double left = std::max(0.0, travel - delta);
            g[kTravel] = left;
            // The share of the flight done: with a quarter of the time left p is 0.75, and with
            // none left it is 1, exactly on the landing point. The 0.01 avoids a division by zero
            // when travel_total is missing.
            const double p = 1.0 - std::clamp(left / std::max(0.01, num(g, kTravelTotal, 0.0)), 0.0, 1.0);
            g[kPos] = vec(g, kStart).lerp(vec(g, kLanding), static_cast<float>(p));
            g[kAngle] = num(g, kAngle, 0.0) + num(g, kSpin, 0.0) * delta;
        }
        if (fuse <= 0.0) {
            explode_grenade(g);
            grenades.remove_at(i);
        }
    }
}

// Adds the blast to be drawn and hurts the threats of the bundle's own room, which may not be the
// officer's. The caller removes the bundle itself.
void RuntimeCombat::explode_dynamite(plume::Dictionary dynamite) {
    const std::string room = dynamite.get(kRoom, "").as_string();
    const plume::Vector2 pos = vec(dynamite, kPos);
    dynamite_explosions.append(plume::Dictionary{{"room", room},
                                                 {"pos", pos},
                                                 {"life", DYNAMITE_BLAST_LIFE},
                                                 {"max_life", DYNAMITE_BLAST_LIFE},
                                                 {"radius", DYNAMITE_BLAST_RADIUS}});
    blast_threats(room, pos, DYNAMITE_BLAST_RADIUS, 122.0, 46.0);
    // Shake and text are feedback for the officer, so a blast in another room stops here, after
    // its damage is done.
    if (room != current_room) return;
    const double felt_within = 2.1 * DYNAMITE_BLAST_RADIUS;
    const double distance = player_pos.distance_to(pos);
    // The shake weakens in a straight line with distance but not below a quarter. At half of
    // felt_within the factor is 0.5; at nine tenths it is 0.25 rather than 0.1; beyond felt_within
    // there is no new shake.
    if (screen_shake_enabled() && distance <= felt_within)
        screen_shake = random_shake(8.0) * static_cast<float>(std::max(0.25, 1.0 - distance / felt_within));
    add_floater("BOOM", pos - plume::Vector2(0, 28), plume::Color::from_hex("#ffd06b"), 0.55);
}

// The grenade's counterpart of explode_dynamite: the damage goes to the grenade's own room, and
// the feedback only to an officer who is in it.
void RuntimeCombat::explode_grenade(plume::Dictionary grenade) {
    const std::string room = grenade.get(kRoom, "").as_string();
    const plume::Vector2 pos = vec(grenade, kPos);
    grenade_explosions.append(plume::Dictionary{{"room", room},
                                                {"pos", pos},
                                                {"life", GRENADE_BLAST_LIFE},
                                                {"max_life", GRENADE_BLAST_LIFE},
                                                {"radius", GRENADE_BLAST_RADIUS}});
    blast_threats(room, pos, GRENADE_BLAST_RADIUS, 86.0, 34.0);
    if (room != current_room) return;
    const double felt_within = 2.0 * GRENADE_BLAST_RADIUS;
    const double distance = player_pos.distance_to(pos);
    // Same falloff as for dynamite with a lower floor: from 82 percent of felt_within outward the
    // factor stays at 0.18.
    if (screen_shake_enabled() && distance <= felt_within)
        screen_shake = random_shake(5.0) * static_cast<float>(std::max(0.18, 1.0 - distance / felt_within));
    add_floater("THUMP", pos - plume::Vector2(0, 25), plume::Color::from_hex("#f0d883"), 0.34);
}

// ---- drawing ----

void RuntimeCombat::draw_dynamite_bundle(plume::Vector2 pos, double angle, double scale) {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    const float s = static_cast<float>(scale);
    const plume::Vector2 along = plume::Vector2::from_angle(angle);
    // The along direction turned by a quarter circle. All parts are placed with these two vectors,
    // so the bundle turns as one piece with its angle.
    const plume::Vector2 across(-along.y, along.x);
    const plume::Vector2 half = along * (11.0f * s);
    // Three sticks side by side, 4 units apart before scaling, with the middle one on pos.
    for (int stick = -1; stick <= 1; ++stick) {
        const plume::Vector2 centre = pos + across * (4.0f * s * static_cast<float>(stick));
        // The wide dark line goes first and the narrow red one on top, which leaves a dark edge.
        // The minimum widths keep both visible at small scales.
        canvas.draw_line(centre - half, centre + half, plume::Color(0.42, 0.05, 0.04), std::max(2.0f, 5.0f * s));
        canvas.draw_line(centre - half, centre + half, plume::Color(0.86, 0.17, 0.12), std::max(1.0f, 2.0f * s));
    }
    canvas.draw_line(pos - across * (6.0f * s), pos + across * (6.0f * s), plume::Color(0.14, 0.09, 0.07),
                     std::max(1.0f, 3.0f * s));
    // The fuse leaves the front end of the middle stick and bends to one side, with the spark at
    // its tip.
    const plume::Vector2 front = pos + half;
    const plume::Vector2 fuse_end = front + along * (6.0f * s) + across * (4.0f * s);
    canvas.draw_line(front, fuse_end, plume::Color(0.62, 0.55, 0.4), std::max(1.0f, 2.0f * s));
    canvas.draw_circle(fuse_end, 2.2f * s, plume::Color(1.0, 0.88, 0.3));
}

void RuntimeCombat::draw_dynamite_explosions() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    for (const plume::Variant& entry : dynamite_explosions) {
        if (!entry.is_dictionary() || entry.dict().get(kRoom, "").as_string() != current_room) continue;
        const plume::Dictionary& b = entry.dict();
        // Runs from 0 for a new blast to 1 at its end: 0.23 of 0.46 seconds left gives 0.5. The
        // 0.01 guards against a missing or zero max_life.
        const double p = 1.0 - std::clamp(num(b, kLife, 0.0) / std::max(0.01, num(b, kMaxLife, 0.0)), 0.0, 1.0);
        const double a = 1.0 - p;
        // The ring grows from 22 percent of the blast radius to all of it while the colours fade.
        // At p = 0.5 it stands at 0.22 + 0.39, or 61 percent.
        const float r = static_cast<float>(num(b, kRadius, DYNAMITE_BLAST_RADIUS) * (0.22 + 0.78 * p));
        const plume::Vector2 pos = vec(b, kPos);
        canvas.draw_circle(pos, 0.58f * r, alpha(plume::Color(1.0, 0.55, 0.18), 0.13 * a));
        // The outer ring also thins as it spreads, from 7 down to no less than 2.
        canvas.draw_arc(pos, r, 0.0f, static_cast<float>(plume::TAU), 48, alpha(plume::Color(1.0, 0.6, 0.2), 0.78 * a),
                        static_cast<float>(std::max(2.0, 7.0 * (1.0 - p))));
        canvas.draw_arc(pos, 0.68f * r, 0.0f, static_cast<float>(plume::TAU), 40,
                        alpha(plume::Color(1.0, 0.93, 0.62), 0.46 * a),
                        static_cast<float>(std::max(1.0, 4.0 * (1.0 - p))));
    }
}

void RuntimeCombat::draw_grenade_body(plume::Vector2 pos, double angle, double scale) {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    const float s = static_cast<float>(scale);
    const plume::Vector2 along = plume::Vector2::from_angle(angle);
    const plume::Vector2 across(-along.y, along.x);
    canvas.draw_circle(pos, 6.2f * s, plume::Color(0.36, 0.42, 0.2));
    canvas.draw_arc(pos, 6.2f * s, 0.0f, static_cast<float>(plume::TAU), 18, plume::Color(0.12, 0.14, 0.08),
                    std::max(1.0f, 1.8f * s));
    canvas.draw_line(pos - across * (5.0f * s), pos + across * (5.0f * s), plume::Color(0.55, 0.62, 0.34),
                     std::max(1.0f, 1.3f * s));
    // The neck sits on the side opposite to along, so it trails when the angle is the throwing
    // direction. The lever then goes sideways from its end.
    const plume::Vector2 neck_end = pos - along * (7.0f * s);
    canvas.draw_line(pos - along * (4.5f * s), neck_end, plume::Color(0.14, 0.15, 0.11), std::max(2.0f, 3.0f * s));
    canvas.draw_line(neck_end, neck_end + across * (5.0f * s), plume::Color(0.82, 0.83, 0.74),
                     std::max(1.0f, 2.0f * s));
}

void RuntimeCombat::draw_grenade_explosions() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    for (const plume::Variant& entry : grenade_explosions) {
        if (!entry.is_dictionary() || entry.dict().get(kRoom, "").as_string() != current_room) continue;
        const plume::Dictionary& b = entry.dict();
        const double p = 1.0 - std::clamp(num(b, kLife, 0.0) / std::max(0.01, num(b, kMaxLife, 0.0)), 0.0, 1.0);
        const double a = 1.0 - p;
        // Starts wider than the dynamite ring, at 28 percent of the radius; halfway through its
        // life it is at 0.28 + 0.36, or 64 percent.
        const float r = static_cast<float>(num(b, kRadius, GRENADE_BLAST_RADIUS) * (0.28 + 0.72 * p));
        const plume::Vector2 pos = vec(b, kPos);
        canvas.draw_circle(pos, 0.42f * r, alpha(plume::Color(1.0, 0.78, 0.42), 0.17 * a));
        canvas.draw_arc(pos, r, 0.0f, static_cast<float>(plume::TAU), 40,
                        alpha(plume::Color(0.96, 0.86, 0.52), 0.76 * a),
                        static_cast<float>(std::max(2.0, 5.0 * (1.0 - p))));
        canvas.draw_arc(pos, 0.72f * r, 0.0f, static_cast<float>(plume::TAU), 32,
                        alpha(plume::Color(0.6, 0.66, 0.5), 0.46 * a),
                        static_cast<float>(std::max(1.0, 3.0 * (1.0 - p))));
    }
}

}  // namespace marrowby
