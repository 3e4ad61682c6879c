// Enemy projectiles: the shot kinds by shooter, firing, and the per-frame step in which the
// projectiles of other rooms stand still but keep ageing.
#include <string_view>

#include "game/content_megapack.hpp"
#include "runtime/combat/runtime_combat.hpp"
#include "runtime/state/enemy_keys.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

using namespace enemy_keys;
using plume::Color;
using plume::Dictionary;
using plume::Vector2;

// These keys are built once here so the per-frame step does not make them again. Their spelling
// must match the field names that fire_enemy_projectile writes, or the step falls back to its
// defaults.
const plume::Variant kVel("vel"), kLife("life"), kStatus("status"), kStatusDuration("status_duration"),
    kStatusPotency("status_potency"), kDaze("daze"), kDazeReason("daze_reason"), kDazeFromDamage("daze_from_damage");

// Seconds a shot may exist. Together with a row's speed it sets the reach: 330 units a second for
// 1.8 seconds is 594 units.
constexpr double SHOT_LIFE = 1.8;

// A status column: the toxic rule, none, or a named status.
enum class StatusRule { Toxic, None, Named };

// One row of the shot table. The text fields are views into string literals, which live as long as
// the program, so the rows can be constexpr.
struct ShotKind {
    std::string_view shooter;
    // The damage factor scales the shooter's own damage: a shooter without a damage field counts
    // as 8, so a factor of 0.7 gives 5.6.
    double speed, damage_factor, radius;
    std::string_view color;
    StatusRule rule;
    std::string_view status;
    // Duration and potency are read only under StatusRule::Named; other rows leave them at zero.
    // Daze is independent of the rule, and zero means the shot does not daze.
    double duration, potency, daze;
};

// The first row serves every kind not listed.
constexpr ShotKind SHOT_KINDS[] = {
    {"", 330, 0.7, 5, "#e2dfc8", StatusRule::Toxic, "", 0, 0, 0},
    {"demon", 305, 0.64, 8, "#ff5a2d", StatusRule::Named, "burn", 3.4, 1.25, 0},
    {"jolly_roger", 390, 0.82, 7, "#84d6d0", StatusRule::None, "", 0, 0, 0},
    {"pharaoh_boss", 350, 0.72, 8, "#e3b955", StatusRule::Named, "poison", 5.0, 1.5, 0},
    {"anubis_boss", 350, 0.72, 8, "#e3b955", StatusRule::None, "", 0, 0, 0.45},
    {"mermaid", 320, 0.68, 8, "#62d5d3", StatusRule::Toxic, "", 0, 0, 0.35},
    {"poseidon_boss", 365, 0.78, 10, "#62d5d3", StatusRule::Toxic, "", 0, 0, 0.55},
    {"hostile_astronaut", 405, 0.72, 6, "#a9b8ff", StatusRule::None, "", 0, 0, 0},
    {"squid_alien", 340, 0.72, 9, "#a679d2", StatusRule::Named, "poison", 5.0, 1.5, 0},
    {"large_alien_boss", 340, 0.82, 9, "#a679d2", StatusRule::Named, "poison", 5.0, 1.5, 0},
    {"clown", 300, 0.55, 10, "#f6e8d8", StatusRule::Toxic, "", 0, 0, 0.32},
    {"audit_gremlin_overseer", 380, 0.72, 7, "#79d7d0", StatusRule::Toxic, "", 0, 0, 0},
    {"rift_leech", 335, 0.65, 8, "#ba8cff", StatusRule::Named, "poison", 4.2, 1.25, 0},
    {"rift_leech_prime", 390, 0.78, 11, "#ba8cff", StatusRule::Named, "poison", 5.8, 1.65, 0},
    {"board_chair_anomaly", 430, 0.82, 12, "#efc85e", StatusRule::Toxic, "", 0, 0, 0.6},
};

// Scans in table order and returns a reference into the static table, so the result never dangles.
// The unnamed first row is skipped in the loop and serves as the fallback, also for an empty kind.
const ShotKind& shot_kind(const std::string& kind) {
    for (const ShotKind& row : SHOT_KINDS)
        if (!row.shooter.empty() && row.shooter == kind) return row;
    return SHOT_KINDS[0];
}

}  // namespace

// Fires one shot along the straight line from the shooter to where the target is now; the velocity
// is fixed here, so the shot does not home in. A target exactly on the shooter gives no direction,
// and then nothing is fired.
void RuntimeCombat::fire_enemy_projectile(plume::Dictionary shooter, plume::Vector2 target) {
    const Vector2 from = point(shooter, kPos, Vector2());
    const Vector2 dir = unit_or_zero(target - from);
    if (dir == Vector2()) return;
    const std::string kind = text(shooter, kType, "");
    const ShotKind& row = shot_kind(kind);

    // The starting values 5.0 and 1.5 belong to the toxic poison below, whose rows carry zeros. A
    // shot without a status stores them too, but they are never read because its status is empty.
    std::string status;
    double duration = 5.0, potency = 1.5;
    if (row.rule == StatusRule::Named) {
        status = std::string(row.status);
        duration = row.duration;
        potency = row.potency;
    } else if (row.rule == StatusRule::Toxic && text(shooter, kRareVariant, "") == "toxic") {
        status = "poison";
    }
    const bool content = content_megapack && content_megapack->is_content_enemy(kind);
    // The record takes the shooter's room, which decides later whether the shot moves. The
    // daze_from_damage flag is true only without a status, so a demon's burning shot stores false.
    enemy_projectiles.push_back(Dictionary{
        {"room", room_of(shooter, current_room)},
        {"pos", from},
        {"vel", dir * static_cast<float>(row.speed)},
        {"damage", num(shooter, kDamage, 8.0) * row.damage_factor},
        {"life", SHOT_LIFE},
        {"radius", row.radius},
        {"color", Color::from_hex(row.color)},
        {"status", status},
        {"status_duration", duration},
        {"status_potency", potency},
        {"daze", row.daze},
        {"daze_reason", content ? "CONTENT PROJECTILE" : "EXPEDITION PROJECTILE"},
        {"daze_from_damage", status.empty()},
    });
}

// Each record is handled in a fixed order: age, room, move, wall, player, end of life. Writes
// through p reach the stored record, so its new position and life carry over to the next frame.
void RuntimeCombat::update_enemy_projectiles(double delta) {
    // A hit may end the run and clear the list under us.
    step_records_from_last(enemy_projectiles, [&](size_t i, Dictionary p) {
        // Life is lowered before the room test because shots elsewhere must age as well.
        const double life = num(p, kLife, 0.0) - delta;
        p[kLife] = life;

        // Another room's shots stand still and never hit, but their life still runs out.
        const plume::Variant* room = p.find(kRoom);
        // A shot with a missing or null room is treated as being in the current room, so it moves
        // and can hit.
        if (room != nullptr && !room->is_null() && room->as_string() != current_room) {
            if (life <= 0.0) enemy_projectiles.remove_at(i);
            return;
        }

        const Vector2 pos = point(p, kPos, Vector2()) + point(p, kVel, Vector2()) * static_cast<float>(delta);
        p[kPos] = pos;
        const double radius = num(p, kRadius, 5.0);
        // Walls are tested before the player, so a shot whose new position is blocked disappears
        // even if it also touches the officer there.
        if (is_position_blocked(pos, radius)) {
            if (i < enemy_projectiles.size()) enemy_projectiles.remove_at(i);
            return;
        }
        if (dist(pos, player_pos) <= player_radius + radius) {
            // Gone whether or not the hit lands; removed first, the hurt may change the list.
            enemy_projectiles.remove_at(i);
            // A hit that does not land brings neither status nor daze; both follow only when
            // hurt_player returns true.
            const bool landed =
                hurt_player(num(p, kDamage, 5.0), "PROJECTILE", true, p.get(kDazeFromDamage, true).as_bool(true));
            if (!landed) return;
            const std::string status = text(p, kStatus, "");
            if (!status.empty()) apply_player_status(status, num(p, kStatusDuration, 5.0), num(p, kStatusPotency, 1.5));
            const double daze = num(p, kDaze, 0.0);
            if (daze > 0.0) try_apply_player_daze(daze, text(p, kDazeReason, "EXPEDITION PROJECTILE"));
            return;
        }
        // Checked last, so a shot still moves and can still hit in the frame in which its life
        // runs out.
        if (life <= 0.0) enemy_projectiles.remove_at(i);
    });
}

}  // namespace marrowby
