// The chaos pack's grenade launcher: an impact-fused round that flies straight until it meets a
// wall, a threat or the end of its life. Rounds of a room the officer has left are frozen; their
// blasts are aged with the spell effects.
#include <algorithm>
#include <cmath>

#include "plume/canvas.hpp"
#include "runtime/chaos/runtime_chaos.hpp"
#include "runtime/state/enemy_keys.hpp"

namespace marrowby {

namespace {

using namespace enemy_keys;

// Rounds and blasts are dictionaries in two lists. Firing appends a round, the update moves it and
// tests walls before threats, and a spent round is turned into a blast record as its damage is
// dealt. The rounds advance only in the current room, while launcher_explosions is aged in every
// room by update_spell_effects. Drawing only reads both lists.
inline const plume::HashedKey kVel("vel"), kLife("life"), kMaxLife("max_life"), kAngle("angle");

constexpr double LAUNCHER_SEARCH = 650.0;
constexpr double LAUNCHER_SPEED = 540.0;
// At 540 units a second a round covers 729 units in this time, so it outlasts the 650-unit target
// search even without its head start.
constexpr double LAUNCHER_ROUND_LIFE = 1.35;
constexpr double LAUNCHER_ROUND_RADIUS = 8.0;
constexpr double LAUNCHER_BLAST_RADIUS = 150.0;
constexpr double LAUNCHER_BLAST_LIFE = 0.38;

bool in_room(const plume::Dictionary& record, const std::string& room) {
    const plume::Variant* r = record.find(kRoom);
    return r && r->is_string() && r->str() == room;
}

}  // namespace

// Returns false with nothing changed when no threat is in range, and true once a round is in
// flight. The aim is fixed here: the round does not follow its target.
bool RuntimeChaos::fire_grenade_launcher() {
    const plume::Dictionary target = get_nearest_enemy(player_pos, LAUNCHER_SEARCH);
    if (target.empty()) return false;
    plume::Vector2 dir = (point(target, kPos, plume::Vector2()) - player_pos).normalized();
    // A threat exactly on the officer's position gives no direction, and a zero one would leave
    // the round hanging in place, so the facing angle stands in.
    if (dir.length_squared() <= 0.0f) dir = plume::Vector2::from_angle(facing_angle_radians());
    face_toward(dir);
    // The round starts 24 units ahead of the officer. The angle is stored only for drawing the
    // trail; movement uses vel.
    launcher_rounds.append(plume::Dictionary{{"room", current_room},
                                             {"pos", player_pos + dir * 24.0f},
                                             {"vel", dir * static_cast<float>(LAUNCHER_SPEED)},
                                             {"life", LAUNCHER_ROUND_LIFE},
                                             {"angle", static_cast<double>(dir.angle())},
                                             {"radius", LAUNCHER_ROUND_RADIUS}});
    discover_entity("grenade_launcher");
    play_sfx("hit", -12.0);
    if (screen_shake_enabled()) screen_shake = random_shake(2.5);
    return true;
}

void RuntimeChaos::update_launcher_rounds(double delta) {
    // Walks backwards so that removing an entry does not make the loop skip the next one. The test
    // before the decrement ends the loop at zero without wrapping the unsigned index.
    for (size_t n = launcher_rounds.size(); n-- > 0;) {
        if (!launcher_rounds[n].is_dictionary()) {
            launcher_rounds.remove_at(n);
            continue;
        }
        plume::Dictionary round = launcher_rounds[n].as_dictionary();
        // Skipped before any life is spent, so on return the round flies on with the time it had
        // left.
        if (!in_room(round, current_room)) continue;
        const plume::Vector2 pos = point(round, kPos, plume::Vector2());
        const plume::Vector2 desired = pos + point(round, kVel, plume::Vector2()) * static_cast<float>(delta);
        const double life = num(round, kLife, 0.0) - delta;
        round[kLife] = life;

        // A wall stops the round at its last free position; otherwise it moves and may meet a threat.
        bool impact = is_position_blocked(desired, num(round, kRadius, LAUNCHER_ROUND_RADIUS));
        if (!impact) {
            round[kPos] = desired;
            for (const plume::Variant& entry : enemies) {
                if (!entry.is_dictionary() || !in_room(entry.dict(), current_room)) continue;
                const plume::Dictionary& e = entry.dict();
                // The threat's radius plus the round's own 8 units: a threat with no radius is met
                // at 26 units between centres, the exact edge included. Both sides are compared
                // squared, which spares a square root.
                const double reach = num(e, kRadius, 18.0) + 8.0;
                if (static_cast<double>(point(e, kPos, plume::Vector2()).distance_squared_to(desired)) <=
                    reach * reach) {
                    impact = true;
                    break;
                }
            }
        }
        // Running out of life detonates the round just as an impact does, and both in one frame
        // still make a single blast.
        if (impact || life <= 0.0) {
            explode_launcher_round(round);
            launcher_rounds.remove_at(n);
        }
    }
}

// Takes room and position from the round's record. After a wall hit that is the last free
// position, after a threat hit the new one.
void RuntimeChaos::explode_launcher_round(plume::Dictionary launcher_round) {
    const std::string room = launcher_round.get(kRoom, "").as_string();
    const plume::Vector2 pos = point(launcher_round, kPos, plume::Vector2());
    // The blast keeps its starting life beside the remaining one so that drawing can work out how
    // far it has faded. The record is only the visual; the damage is dealt once, by the call
    // below.
    launcher_explosions.append(plume::Dictionary{{"room", room},
                                                 {"pos", pos},
                                                 {"life", LAUNCHER_BLAST_LIFE},
                                                 {"max_life", LAUNCHER_BLAST_LIFE},
                                                 {"radius", LAUNCHER_BLAST_RADIUS}});
    blast_threats(room, pos, LAUNCHER_BLAST_RADIUS, 112.0, 42.0);
    add_floater("LAUNCHER IMPACT", pos - plume::Vector2(0, 42), plume::Color::from_hex("#efb263"), 0.55);
    play_sfx("defeat", -13.0);
    // Felt only while a hit chain runs: the frame clears the target once the chain lapses.
    shake_target_strength = std::max(shake_target_strength, 4.2);
}

void RuntimeChaos::draw_launcher_rounds() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    for (const plume::Variant& entry : launcher_rounds) {
        if (!entry.is_dictionary() || !in_room(entry.dict(), current_room)) continue;
        const plume::Dictionary& r = entry.dict();
        const plume::Vector2 pos = point(r, kPos, plume::Vector2());
        const plume::Vector2 dir = plume::Vector2::from_angle(num(r, kAngle, 0.0));
        // The trail runs from 24 to 4 units behind the centre, along the angle stored at firing,
        // which holds because the round never turns.
        canvas.draw_line(pos - dir * 24.0f, pos - dir * 4.0f, plume::Color(1.0, 0.6, 0.25, 0.35), 5.0f);
        canvas.draw_circle(pos, 8.0f, plume::Color(0.22, 0.27, 0.2));
        canvas.draw_circle(pos, 3.0f, plume::Color(1.0, 0.62, 0.22));
    }
    for (const plume::Variant& entry : launcher_explosions) {
        if (!entry.is_dictionary() || !in_room(entry.dict(), current_room)) continue;
        const plume::Dictionary& b = entry.dict();
        const double max_life = num(b, kMaxLife, LAUNCHER_BLAST_LIFE);
        // The share of life left, from 1 down to 0. A zero max_life gives 0 instead of a division
        // by zero.
        const double a = max_life > 0.0 ? std::clamp(num(b, kLife, 0.0) / max_life, 0.0, 1.0) : 0.0;
        // The ring grows as it fades: with 0.19 of 0.38 seconds left, a is 0.5 and the radius 75
        // of 150.
        const float r = static_cast<float>(num(b, kRadius, LAUNCHER_BLAST_RADIUS) * (1.0 - a));
        const plume::Vector2 pos = point(b, kPos, plume::Vector2());
        canvas.draw_circle(pos, r, plume::Color(1.0, 0.58, 0.24, 0.1 * a));
        canvas.draw_arc(pos, r, 0.0f, static_cast<float>(plume::TAU), 40, plume::Color(1.0, 0.62, 0.26, 0.72 * a),
                        5.0f);
    }
}

}  // namespace marrowby
