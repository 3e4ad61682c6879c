// The UFO boss: it circles the officer, fires plasma fans, beams down aliens and locks a tractor
// beam on the spot the officer stands on.
#include <cmath>

#include "runtime/enemies/runtime_enemies.hpp"
#include "runtime/state/enemy_keys.hpp"

namespace marrowby {

namespace {

using namespace enemy_keys;
using plume::Color;
using plume::Dictionary;
using plume::Vector2;

// Runs the boss as a small state machine kept in the enemy record: idle, charging, firing, then
// idle again. Only the idle state summons, moves, shoots and may lock the beam, while the
// cooldowns run down in every state. The beam stores the officer's position when it locks and
// tests the hit against that spot when the charge ends, so the officer can walk out of it.
// Summoned aliens come from enemy_template and are appended to the shared enemy list, where a
// living-minion count per room limits them.
const plume::Variant kBeamState("beam_state"), kBeamTimer("beam_timer"), kBeamCd("beam_cd"), kBeamTarget("beam_target"),
    kSummonCd("summon_cd"), kOrbitDir("orbit_dir"), kUfoMinion("ufo_minion");

constexpr int64_t MINION_CAP = 4;
constexpr double BEAM_CHARGE = 1.35;
// The hit is already settled when this period starts, so it only sets how long the UFO stays still
// afterwards.
constexpr double BEAM_FIRING = 0.42;
constexpr double BEAM_LOCK_RANGE = 560.0;
// Measured from the locked spot to where the officer stands at the end of the charge, not from the
// UFO.
constexpr double BEAM_HIT_RANGE = 76.0;
constexpr double PLASMA_RANGE = 650.0;

int64_t plasma_shots(const std::string& difficulty) {
    if (difficulty == "understaffed" || difficulty == "crime" || difficulty == "mega") return 3;
    if (difficulty == "raid") return 4;
    if (difficulty == "nightmare_raid") return 5;
    return 2;
}

// Gives the wish, not the result: raid with 2 alive asks for 3, but the cap of 4 lets only 2
// through. Larger groups come only while few are alive; otherwise one is added.
int64_t reinforcements_to_add(const std::string& difficulty, int64_t alive) {
    if ((difficulty == "crime" || difficulty == "mega") && alive <= 2) return 2;
    if (difficulty == "raid" && alive <= 2) return 3;
    if (difficulty == "nightmare_raid" && alive <= 1) return 4;
    return 1;
}

}  // namespace

int64_t RuntimeEnemies::count_active_ufo_minions(const std::string& room_id) {
    int64_t n = 0;
    for (const plume::Variant& v : enemies) {
        if (!v.is_dictionary()) continue;
        const Dictionary& e = v.dict();
        if (flag(e, kUfoMinion) && room_of(e, current_room) == room_id && num(e, kHp, 0.0) > 0.0) ++n;
    }
    return n;
}

void RuntimeEnemies::spawn_ufo_reinforcement(plume::Dictionary e) {
    const std::string room = room_of(e, current_room);
    const int64_t alive = count_active_ufo_minions(room);
    if (alive >= MINION_CAP) return;
    const Vector2 ufo = point(e, kPos, Vector2());
    const int64_t add = reinforcements_to_add(selected_difficulty, alive);
    for (int64_t n = 0; n < add; ++n) {
        // Counted afresh each round, because the aliens appended by earlier rounds already fill
        // places.
        if (count_active_ufo_minions(room) >= MINION_CAP) break;
        // Makes enemy_template skip the rare-variant roll for this alien. The flag is shared by
        // all callers, so it has to be cleared right after the call or later enemies would lose
        // their roll too.
        enemy_template_plain = true;
        Dictionary a = enemy_template("alien");
        enemy_template_plain = false;
        if (a.empty()) break;
        // The template fills in the current room, so the UFO's own room is written over it; the
        // count above relies on this and on the minion mark.
        a[kRoom] = room;
        a[kUfoMinion] = true;
        // Half a turn per alien puts them on alternating sides of the UFO, and the jitter of up to
        // 0.65 radians keeps those on the same side from lining up.
        const double angle = static_cast<double>(n) * plume::PI + rng.randf_range(-0.65, 0.65);
        const double reach = rng.randf_range(78.0, 112.0);
        const Vector2 spot = ufo + Vector2::from_angle(angle) * static_cast<float>(reach);
        a[kPos] = find_safe_room_position(room, spot, num(a, kRadius, 17.0));
        enemies.push_back(a);
        discover_entity("alien");
    }
    add_floater("ALIEN BACKUP BEAMED DOWN", above(ufo, 78.0), Color::from_hex("#82efc5"), 1.0);
}

void RuntimeEnemies::fire_ufo_plasma(plume::Dictionary e, plume::Vector2 target) {
    const Vector2 from = point(e, kPos, Vector2());
    const Vector2 aim = unit_or_zero(target - from);
    // With the officer exactly on the UFO there is no direction to shoot in, so nothing is fired;
    // the caller still restarts the cooldown.
    if (aim == Vector2()) return;
    const int64_t n = plasma_shots(selected_difficulty);
    const double damage = 0.62 * num(e, kDamage, 8.0);
    const std::string room = room_of(e, current_room);
    for (int64_t i = 0; i < n; ++i) {
        // Centres the fan on the aim: 3 shots turn by -0.115, 0 and 0.115 radians. An even count
        // has no middle shot, so 2 shots pass on either side at 0.0575.
        const Vector2 dir = aim.rotated((static_cast<double>(i) - static_cast<double>(n - 1) / 2.0) * 0.115);
        enemy_projectiles.push_back(Dictionary{{"room", room},
                                               {"pos", from + dir * 30.0f},
                                               {"vel", dir * 430.0f},
                                               {"damage", damage},
                                               {"life", 1.65},
                                               {"radius", 6.0},
                                               {"color", Color::from_hex("#72f0bd")},
                                               {"status", ""}});
    }
}

void RuntimeEnemies::resolve_ufo_beam_hit(plume::Dictionary e, plume::Vector2 target) {
    if (dist(player_pos, target) > BEAM_HIT_RANGE) {
        add_floater("TRACTOR BEAM MISSED", above(target, 46.0), Color::from_hex("#9aaeb1"), 0.75);
        return;
    }
    // When hurt_player reports no hit, the officer is not pulled either.
    if (!hurt_player(1.08 * num(e, kDamage, 20.0), "TRACTOR BEAM", true)) return;
    const Vector2 ufo = point(e, kPos, player_pos);
    const double d = dist(player_pos, ufo);
    if (d > 0.01) {
        // Pulls by 24% of the distance, at most 62: from 100 away it is 24, and the limit takes
        // over beyond about 258. Being a fraction of the distance, the pull cannot carry the
        // officer past the UFO.
        const Vector2 pulled =
            player_pos + unit_or_zero(ufo - player_pos) * static_cast<float>(std::min(62.0, 0.24 * d));
        player_pos = resolve_map_collision(player_pos, pulled, player_radius);
    }
    add_floater("TRACTOR BEAM // MOVE!", above(player_pos, 56.0), Color::from_hex("#88f1c8"), 0.9);
}

plume::Dictionary RuntimeEnemies::update_ufo_boss(plume::Dictionary e, double delta) {
    const Vector2 target = player_pos;
    // Ticked before the state check, so a summon that falls due during the beam happens on the
    // first idle step.
    tick(e, kBeamCd, delta, 5.5);
    tick(e, kSummonCd, delta, 7.5);
    const double beam_timer = tick(e, kBeamTimer, delta);
    const std::string state = text(e, kBeamState, "idle");

    // The UFO holds still through the charge and the firing.
    if (state == "charging") {
        if (beam_timer <= 0.0) {
            resolve_ufo_beam_hit(e, point(e, kBeamTarget, player_pos));
            e[kBeamState] = "firing";
            e[kBeamTimer] = BEAM_FIRING;
            // Restarted when the charge ends, so the firing period already counts towards the next
            // beam.
            e[kBeamCd] = rng.randf_range(6.0, 8.5);
        }
        return e;
    }
    if (state == "firing") {
        if (beam_timer <= 0.0) e[kBeamState] = "idle";
        return e;
    }

    if (num(e, kSummonCd, 7.5) <= 0.0) {
        spawn_ufo_reinforcement(e);
        e[kSummonCd] = rng.randf_range(8.0, 11.0);
    }

    const Vector2 pos = point(e, kPos, Vector2());
    const Vector2 to_officer = target - pos;
    const double d = dist(target, pos);
    // The fallback direction keeps the orbit defined when the UFO is right above the officer.
    const Vector2 radial = d > 0.01 ? unit_or_zero(to_officer) : Vector2(1.0f, 0.0f);
    const Vector2 around = Vector2(-radial.y, radial.x) * static_cast<float>(num(e, kOrbitDir, 1.0));
    Vector2 move = around * 0.76f;
    // Holds a ring around the officer: beyond 310 it closes in, inside 175 it backs off, and
    // between them it circles with a slight inward drift. The sum is normalized afterwards, so
    // these weights change the heading, not the speed.
    if (d > 310.0) move += radial * 0.9f;
    else if (d < 175.0) move -= radial * 1.05f;
    else move += radial * 0.12f;
    if (move.length() > 0.01f) move = move.normalized();
    const double speed = num(e, kSpeed, 118.0) * (num(e, kDazed, 0.0) > 0.0 ? 0.42 : 1.0);
    const plume::Rect2 f = GAME_RECT;
    Vector2 next = pos + move * static_cast<float>(speed * delta);
    // Only the field's margins limit the flight; no map collision is asked, so walls do not stop
    // it.
    next = Vector2(std::clamp<double>(next.x, f.position.x + 72.0, f.end().x - 72.0),
                   std::clamp<double>(next.y, f.position.y + 78.0, f.end().y - 72.0));
    e[kPos] = next;

    // The range uses the distance from before this step's move, while the shots leave from the new
    // position.
    if (d <= PLASMA_RANGE && num(e, kProjectileCd, 0.0) <= 0.0) {
        fire_ufo_plasma(e, player_pos);
        e[kProjectileCd] = rng.randf_range(0.78, 1.08);
    }
    if (num(e, kBeamCd, 5.5) <= 0.0 && d <= BEAM_LOCK_RANGE) {
        e[kBeamState] = "charging";
        e[kBeamTimer] = BEAM_CHARGE;
        // Saved once and not updated during the charge; this is what makes the beam avoidable.
        e[kBeamTarget] = player_pos;
        add_floater("TRACTOR BEAM LOCK // MOVE", above(player_pos, 54.0), Color::from_hex("#b5f5dc"), 1.0);
    }
    return e;
}

}  // namespace marrowby
