// The content pack's threats: their ability step (slows and marks running out, charges, mime
// walls, boss phases and summoned support) and the extra effect of their touch.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/content_megapack.hpp"
#include "plume/format.hpp"
#include "runtime/content/runtime_content.hpp"

namespace marrowby {

namespace {

// Steps a pack threat: its timers are lowered, a speed multiplier is derived from them, a boss's
// phase is checked against its health, and an ability fires once ability_cd is at zero. The state
// carried between steps sits in the enemy's dictionary under string keys. Order matters: a phase
// change resets ability_cd before it is tested, and a charge begun by an ability reaches
// content_speed_mult only on the next step. Slow and mark timers on other threats have their own
// countdown, and the touch effect is a lookup by kind.
constexpr double SLOW_SPEED_MULT = 0.62;
constexpr double PHASE_CHANGE_ABILITY_DELAY = 0.18;
constexpr int64_t SUPPORT_CAP = 8;
constexpr int64_t BOARD_SUPPORT_CAP = 9;
constexpr double BOARD_SUPPORT_RING = 110.0;

// A NaN or infinite value stored in the record reads as the fallback, so it cannot spread into the
// timers and ratios built on it.
double number(const plume::Dictionary& e, const char* key, double fallback) {
    const double v = e.get(key, fallback).as_float(fallback);
    return std::isfinite(v) ? v : fallback;
}

// Stops at zero and writes the key even if it was absent; a missing or non-finite timer therefore
// becomes 0, meaning run out.
double lowered(plume::Dictionary& e, const char* key, double delta) {
    const double v = std::max(0.0, number(e, key, 0.0) - delta);
    e.set(key, v);
    return v;
}

// The lower bound of 1 on max_hp avoids a division by zero. The limits belong to the later phase:
// 67 of 100 health is phase 1, 66 is phase 2 and 33 is phase 3.
int64_t phase_for_health(const plume::Dictionary& e) {
    const double ratio = std::clamp(number(e, "hp", 0.0) / std::max(1.0, number(e, "max_hp", 1.0)), 0.0, 1.0);
    if (ratio > 0.66) return 1;
    if (ratio > 0.33) return 2;
    return 3;
}

void start_charge(plume::Dictionary& e, double seconds, double speed) {
    e.set("content_charge_timer", seconds);
    e.set("content_charge_speed", speed);
}

}  // namespace

void RuntimeContent::count_down_content_marks(plume::Dictionary enemy, double delta) {
    // Most threats never meet a beacon: leave their records without the keys. Asked of every
    // enemy each frame, so the keys are made once.
    static const plume::HashedKey kSlow("content_slow_timer"), kMark("incident_mark_timer");
    // One key is enough to go on, and the two calls below then write both.
    if (!enemy.has(kSlow) && !enemy.has(kMark)) return;
    lowered(enemy, "content_slow_timer", delta);
    enemy.set("incident_marked", lowered(enemy, "incident_mark_timer", delta) > 0.0);
}

// Kinds are compared whole, so rift_leech does not also catch rift_leech_prime. A result may hold
// a daze, a status or both, and a kind not listed gives an empty dictionary, so callers must test
// for the keys.
plume::Dictionary RuntimeContent::content_enemy_contact_effect(const std::string& kind) {
    if (kind == "jester") return {{"daze", 0.45}, {"reason", "JESTER LUNGE"}};
    if (kind == "mime") return {{"daze", 0.3}, {"reason", "INVISIBLE WALL IMPACT"}};
    if (kind == "rift_leech") return {{"status", "poison"}, {"duration", 4.5}, {"potency", 1.25}};
    if (kind == "audit_gremlin_overseer") return {{"daze", 0.55}, {"reason", "AUDIT ESCALATION"}};
    if (kind == "rift_leech_prime")
        return {{"status", "poison"}, {"duration", 6.0}, {"potency", 1.65}, {"daze", 0.45}, {"reason", "RIFT IMPACT"}};
    if (kind == "board_chair_anomaly") return {{"daze", 0.75}, {"reason", "MANDATORY MEETING"}};
    return {};
}

plume::Dictionary RuntimeContent::update_content_enemy_abilities(plume::Dictionary enemy, double delta,
                                                                 plume::Vector2 target) {
    const std::string kind = enemy.get("type", "").as_string();
    // Passing this test also guarantees that content_megapack is set, which advance_boss_phase
    // relies on when it asks for the name.
    if (!content_megapack || !content_megapack->is_content_enemy(kind)) return enemy;

    const double slow = lowered(enemy, "content_slow_timer", delta);
    enemy.set("incident_marked", lowered(enemy, "incident_mark_timer", delta) > 0.0);
    const double charge = lowered(enemy, "content_charge_timer", delta);
    lowered(enemy, "ability_cd", delta);

    double speed_mult = slow > 0.0 ? SLOW_SPEED_MULT : 1.0;
    // Slow and charge multiply: a jester slowed in mid-lunge moves at 0.62 * 2.65 = 1.643 times
    // its speed.
    if (charge > 0.0) speed_mult *= number(enemy, "content_charge_speed", 1.0);
    enemy.set("content_speed_mult", speed_mult);

    // Must come before the cool-down test: a boss that enters a new phase with ability_cd at 0
    // waits 0.18 seconds, then acts with the new phase's numbers.
    if (enemy.get("boss", false).as_bool()) advance_boss_phase(enemy, kind);
    if (number(enemy, "ability_cd", 0.0) > 0.0) return enemy;

    use_content_ability(enemy, kind, target);
    return enemy;
}

void RuntimeContent::advance_boss_phase(plume::Dictionary& enemy, const std::string& kind) {
    const int64_t phase = phase_for_health(enemy);
    // The phase never goes back down, even when the boss is healed.
    if (phase <= enemy.get("content_boss_phase", 1).as_int(1)) return;
    // A heavy hit can go from phase 1 straight to 3, with one notice. The short delay also
    // replaces a long cool-down still running.
    enemy.set("content_boss_phase", phase);
    enemy.set("ability_cd", PHASE_CHANGE_ABILITY_DELAY);
    add_floater(plume::format("%s // PHASE %d", {content_megapack->enemy_name(kind), phase}), plume::Vector2(640, 190),
                plume::Color::from_hex("#efc85e"), 1.3, true);
}

void RuntimeContent::use_content_ability(plume::Dictionary& enemy, const std::string& kind, plume::Vector2 target) {
    // The clamp keeps p usable as a summon count and as the divisor of the ring angles below.
    const int64_t p = std::clamp<int64_t>(enemy.get("content_boss_phase", 1).as_int(1), 1, 3);
    const std::string room = enemy.get("room", current_room).as_string();
    const plume::Vector2 pos = enemy.get("pos", plume::Vector2()).as_vector2();
    // The summon cap counts the room's expedition-tagged threats without bosses, once per use.
    const auto supports = [&] { return expedition_room_enemy_count(room, false); };
    const auto summon = [&](const char* what, plume::Vector2 offset, const char* tag) {
        expedition_spawn_enemy(what, room, pos + offset, tag);
    };
    double next = 0.0;
    if (kind == "jester") {
        start_charge(enemy, 0.75, 2.65);
        add_floater("JESTER FEINT // LUNGE", pos + plume::Vector2(0, -52), plume::Color::from_hex("#e6a7d9"), 0.65);
        next = rng.randf_range(3.7, 5.2);
    } else if (kind == "mime") {
        // The cool-down is spent even when spawn_mime_wall finds no clear place and raises
        // nothing.
        spawn_mime_wall(enemy, target);
        next = rng.randf_range(5.8, 7.6);
    } else if (kind == "audit_gremlin_overseer") {
        // Tested once before the pair, so a count of 7 still lets both summons through.
        if (supports() < SUPPORT_CAP) {
            summon("audit_gremlin", {-90, 55}, "content_support");
            if (p >= 2) summon("audit_gremlin", {90, 55}, "content_support");
        }
        // Later phases act more often: 5.55, 4.9 and 4.25 seconds for phases 1 to 3.
        next = 6.2 - 0.65 * double(p);
    } else if (kind == "rift_leech_prime") {
        start_charge(enemy, 0.9, 2.15 + 0.22 * double(p));
        if (p >= 2 && supports() < SUPPORT_CAP) {
            summon("rift_leech", {-105, 60}, "content_support");
            summon("rift_leech", {105, 60}, "content_support");
        }
        next = 5.8 - 0.55 * double(p);
    } else if (kind == "board_chair_anomaly") {
        start_charge(enemy, 0.72, 1.85 + 0.28 * double(p));
        if (supports() < BOARD_SUPPORT_CAP) {
            static const char* const kinds[] = {"audit_gremlin", "rift_leech", "mime"};
            for (int64_t i = 0; i < p; ++i) {
                // Spreads the p summons evenly round the boss: phase 2 puts them at (110, 0) and
                // (-110, 0), phase 3 at 0, 120 and 240 degrees with one of each kind.
                const double angle = 2.0 * M_PI * double(i) / double(p);
                summon(kinds[i % 3],
                       plume::Vector2(float(std::cos(angle)), float(std::sin(angle))) * float(BOARD_SUPPORT_RING),
                       "board_support");
            }
        }
        next = 5.2 - 0.58 * double(p);
    } else {
        // A kind without a branch does nothing here, but the new cool-down keeps it from coming
        // back every step.
        next = rng.randf_range(4.0, 6.0);
    }
    enemy.set("ability_cd", next);
}

}  // namespace marrowby
