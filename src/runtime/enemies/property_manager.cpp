// Property Manager Q and his assistant: he chases, insults and phones in a penalty; she keeps to
// his side and hugs him back to health.
#include <cmath>

#include "runtime/enemies/runtime_enemies.hpp"
#include "runtime/state/enemy_keys.hpp"

namespace marrowby {

namespace {

using namespace enemy_keys;
using plume::Color;
using plume::Dictionary;
using plume::Vector2;

const plume::Variant kAbilityState("ability_state"), kStateTimer("state_timer"), kCallCd("call_cd"),
    kInsultCd("insult_cd"), kInsultText("insult_text"), kBossUid("boss_uid"), kHealCd("heal_cd"), kHugging("hugging"),
    kHugTimer("hug_timer");

const char* const INSULTS[] = {"I HAVE A LOT OF MONEY!", "DO YOU KNOW HOW MUCH I SPENT ON THIS PLACE!",
                               "KEYCARD REVOKED!"};

constexpr double CALL_MIN_DISTANCE = 150.0;
constexpr double INSULT_START_RANGE = 235.0;
// Wider than the start range by 15 units: an officer at the very edge when the insult starts must
// back off more than that before it ends to make it miss.
constexpr double INSULT_HIT_RANGE = 250.0;

}  // namespace

// One state runs per update. "calling" leads to "laugh"; "insult" leads to "laugh" on a hit or
// straight to "normal" on a miss; "laugh" leads to "normal". The chase runs only when no attack is
// under way or starting. All three timers are counted before the state is looked at, so the
// cooldowns go on during an attack.
plume::Dictionary RuntimeEnemies::update_property_manager_q(plume::Dictionary e, double delta) {
    const double call_cd = tick(e, kCallCd, delta, 9.0);
    const double insult_cd = tick(e, kInsultCd, delta, 7.0);
    const double state_timer = tick(e, kStateTimer, delta);
    const std::string state = text(e, kAbilityState, "normal");
    const Vector2 pos = point(e, kPos, Vector2());
    const double damage = num(e, kDamage, 0.0);

    // While calling, insulting or laughing he stands still and cannot touch.
    if (state == "calling") {
        if (state_timer <= 0.0) {
            hurt_player(1.25 * damage);
            add_floater("MANAGER CALL COMPLETED // ACCESS PENALTY", above(player_pos, 58.0), Color::from_hex("#ff7580"),
                        1.25);
            e[kAbilityState] = "laugh";
            e[kStateTimer] = 1.15;
            e[kCallCd] = rng.randf_range(14.0, 18.0);
            // The larger value wins, so the next insult is at least 5 to 7 seconds away and a
            // longer wait is never shortened: with 2 left and a draw of 6 it becomes 6, with 9
            // left it stays 9.
            e[kInsultCd] = std::max(num(e, kInsultCd, 0.0), rng.randf_range(5.0, 7.0));
        }
        return e;
    }
    if (state == "insult") {
        if (state_timer <= 0.0) {
            const std::string insult = text(e, kInsultText, "KEYCARD REVOKED!");
            // The distance is measured when the timer ends, not when the insult began, so the
            // officer can still walk out of it.
            if (dist(pos, player_pos) <= INSULT_HIT_RANGE) {
                hurt_player(0.68 * damage);
                add_floater(insult + " // HIT", above(player_pos, 58.0), Color::from_hex("#ffb77a"), 1.15);
                e[kAbilityState] = "laugh";
                e[kStateTimer] = 1.0;
            } else {
                add_floater(insult + " // MISSED", above(pos, 82.0), Color::from_hex("#9aa8aa"), 0.75);
                e[kAbilityState] = "normal";
            }
            e[kInsultCd] = rng.randf_range(10.0, 14.0);
            e[kCallCd] = std::max(num(e, kCallCd, 0.0), rng.randf_range(4.0, 6.0));
        }
        return e;
    }
    if (state == "laugh") {
        if (state_timer <= 0.0) e[kAbilityState] = "normal";
        return e;
    }

    const double d = dist(pos, player_pos);
    // The call is tested before the insult and wins when both are ready between 150 and 235 units.
    // At 150 or closer it stays ready at 0 and starts once the officer is farther away.
    if (call_cd <= 0.0 && d > CALL_MIN_DISTANCE) {
        e[kAbilityState] = "calling";
        e[kStateTimer] = 3.2;
        add_floater("CALLING MANAGER // INTERRUPT HIM", above(pos, 92.0), Color::from_hex("#f3df74"), 1.35);
        return e;
    }
    if (insult_cd <= 0.0 && d <= INSULT_START_RANGE) {
        const std::string insult = INSULTS[rng.randi_range(0, 2)];
        // Kept in the record because the hit or miss notice, shown in a later update, must repeat
        // the same line.
        e[kInsultText] = insult;
        e[kAbilityState] = "insult";
        e[kStateTimer] = 1.25;
        add_floater(insult, above(pos, 92.0), Color::from_hex("#f1e2a0"), 1.25);
        return e;
    }

    // The chase.
    const double nav_radius = enemy_navigation_radius(e);
    const double nav_timer = tick(e, kNavTimer, delta);
    Vector2 steer = point(e, kNavPoint, player_pos);
    // A new waypoint is asked for after 0.28 to 0.44 seconds, or earlier when the old one is
    // within 24 units. Without a stored timer tick gives 0, so the first chase update asks at
    // once.
    if (nav_timer <= 0.0 || dist(steer, pos) < 24.0) {
        steer = navigation_waypoint(pos, player_pos, nav_radius, current_room);
        e[kNavPoint] = steer;
        e[kNavTimer] = 0.28 + rng.randf_range(0.0, 0.16);
    }
    const Vector2 dir = unit_or_zero(steer - pos);
    const float step = static_cast<float>(num(e, kSpeed, 0.0) * (num(e, kDazed, 0.0) > 0.0 ? 0.46 : 1.0) * delta);
    Vector2 next = resolve_map_collision(pos, pos + dir * step, nav_radius);

    // The way ahead is blocked although he has a direction, so one step to each side is tried with
    // a slightly smaller radius. Left is taken if it moves him and ends no farther from the
    // officer than right; otherwise right is taken if it moves him. If neither fits, the blocked
    // step stands.
    if (dist(next, pos) < 0.25 && !(dir == Vector2())) {
        const Vector2 left = resolve_map_collision(pos, pos + Vector2(-dir.y, dir.x) * step, nav_radius * 0.88);
        const Vector2 right = resolve_map_collision(pos, pos + Vector2(dir.y, -dir.x) * step, nav_radius * 0.88);
        if (dist(left, player_pos) <= dist(right, player_pos) && dist(left, pos) > 0.1) next = left;
        else if (dist(right, pos) > 0.1) next = right;
    }

    double stuck = num(e, kStuckTimer, 0.0);
    // Standing still adds time and moving removes it twice as fast: half a second of being stuck
    // is forgotten after a quarter second of movement. Brief snags therefore seldom add up to the
    // 0.85 seconds that trigger the relocation.
    stuck = dist(next, pos) < 0.2 ? stuck + delta : std::max(0.0, stuck - 2.0 * delta);
    if (stuck >= 0.85) {
        next = find_safe_room_position(current_room, pos + dir * 34.0f, nav_radius);
        // A zero timer forces a new waypoint on the next chase update, since the old one was
        // chosen from the place he has just left.
        e[kNavTimer] = 0.0;
        stuck = 0.0;
    }
    e[kStuckTimer] = stuck;
    e[kPos] = next;

    // The test uses the new position, after the step or relocation. Unlike the three timers at the
    // top, touch_cd is only read and set here, not counted down.
    if (dist(next, player_pos) < num(e, kRadius, 52.0) + player_radius && num(e, kTouchCd, 0.0) <= 0.0) {
        hurt_player(damage);
        e[kTouchCd] = 1.05;
    }
    return e;
}

plume::Dictionary RuntimeEnemies::update_qs_assistant(plume::Dictionary e, double delta) {
    const int64_t uid = static_cast<int64_t>(num(e, kUid, 0.0));
    // The parity of the uid fixes her side for good: even stands at smaller x, odd at larger x.
    // Her hug, rest and relocation spots are mirrored by it.
    const float side = uid % 2 == 0 ? -1.0f : 1.0f;
    const Vector2 pos = point(e, kPos, Vector2());
    const double speed = num(e, kSpeed, 0.0);
    const double nav_radius = enemy_navigation_radius(e);

    const int64_t boss_uid = static_cast<int64_t>(num(e, kBossUid, static_cast<double>(property_manager_q_uid)));
    // The manager's record itself: healing him writes straight into the list.
    Dictionary manager;
    const int64_t index = get_enemy_index_by_uid(boss_uid);
    if (index >= 0 && index < static_cast<int64_t>(enemies.size())) {
        const plume::Variant& slot = enemies[static_cast<size_t>(index)];
        // The uid is compared again on the record itself, so an index that points at another enemy
        // leaves manager empty instead of healing the wrong one.
        if (slot.is_dictionary() && static_cast<int64_t>(num(slot.dict(), kUid, -1.0)) == boss_uid)
            manager = slot.dict();
    }

    auto walk_at_officer = [&](double factor) {
        const Vector2 dir = unit_or_zero(player_pos - pos);
        e[kPos] = resolve_map_collision(pos, pos + dir * static_cast<float>(speed * factor * delta), nav_radius);
        e[kStuckTimer] = 0.0;
        return e;
    };
    // Without a manager she goes straight for the officer at full speed, and at 55 percent when
    // the manager is in another room. Both return before the ticks below, so her heal and hug
    // timers stand still meanwhile.
    if (manager.empty()) return walk_at_officer(1.0);
    if (room_of(manager, current_room) != current_room) return walk_at_officer(0.55);

    tick(e, kHealCd, delta, 5.0);
    tick(e, kHugTimer, delta);
    if (!flag(e, kHugging) && num(e, kHealCd, 5.0) <= 0.0) {
        e[kHugging] = true;
        e[kHugTimer] = 2.4;
        add_floater("EMERGENCY MANAGEMENT SUPPORT", above(pos, 52.0), Color::from_hex("#f29ab2"), 0.9);
    }

    const Vector2 mpos = point(manager, kPos, pos);
    auto path_to = [&](Vector2 spot, double factor) {
        const Vector2 steer = navigation_waypoint(pos, spot, nav_radius, current_room);
        const Vector2 dir = unit_or_zero(steer - pos);
        return resolve_map_collision(pos, pos + dir * static_cast<float>(speed * factor * delta), nav_radius);
    };
    Vector2 next = pos;
    const bool hugging = flag(e, kHugging);
    if (hugging) {
        const Vector2 spot = mpos + Vector2(24.0f * side, 22.0f);
        // Healing needs her within 7 units of the spot, but the 2.4 second hug timer already runs
        // while she walks there. A long approach therefore costs healing time.
        if (dist(pos, spot) > 7.0) {
            next = path_to(spot, 1.45);
        } else {
            // The share of the gap closed is capped at 1, so a long frame cannot carry her past
            // the spot: a delta of 0.05 closes 45 percent, one of 0.2 all of it.
            next = pos.lerp(spot, static_cast<float>(std::min(1.0, 9.0 * delta)));
            const double mhp = num(manager, kHp, 0.0);
            // A manager at 0 is dead already and waits for his removal: no hug brings him back.
            if (mhp > 0.0) {
                const double max_hp = num(manager, kMaxHp, mhp);
                // The rate is 2.6 percent of his maximum per second, whatever the frame length.
                // With 1080 maximum health that is about 28 per second, or about 67 over a whole
                // hug, and never above the maximum.
                manager[kHp] = std::min(max_hp, mhp + 0.026 * max_hp * delta);
            }
        }
        if (num(e, kHugTimer, 0.0) <= 0.0) {
            e[kHugging] = false;
            e[kHealCd] = rng.randf_range(7.0, 10.0);
        }
    } else {
        const Vector2 spot = mpos + Vector2(78.0f * side, 24.0f);
        const double d = dist(pos, spot);
        // Beyond 35 units she walks back to her place, below 18 she sways, and between the two she
        // holds still. The gap between the limits keeps her from switching between walking and
        // swaying at one boundary.
        if (d > 35.0) {
            next = path_to(spot, 1.0);
        } else if (d < 18.0) {
            const double phase = static_cast<double>(uid);
            const Vector2 sway(10.0 * std::sin(1.7 * t + phase), 7.0 * std::cos(1.3 * t + phase));
            next = pos + sway * static_cast<float>(delta);
        }
    }

    double stuck = num(e, kStuckTimer, 0.0);
    stuck = dist(next, pos) < 0.42 ? stuck + delta : std::max(0.0, stuck - 2.0 * delta);
    if (stuck >= 0.9) {
        const Vector2 origin =
            flag(e, kHugging) ? mpos + Vector2(24.0f * side, 22.0f) : mpos + Vector2(72.0f * side, 24.0f);
        // The usual spot is offered first, then one closer on the same side, then the places
        // directly below and above the manager, for when her own side is walled off.
        const plume::Array preferred{origin, mpos + Vector2(42.0f * side, 12.0f), mpos + Vector2(0.0f, 42.0f),
                                     mpos + Vector2(0.0f, -42.0f)};
        const Vector2 open = find_nearby_open_position(origin, nav_radius, preferred);
        // A result within 4 units of where she would stand anyway is ignored, to avoid a visible
        // twitch. The stuck time restarts in either case.
        if (dist(open, next) > 4.0) next = open;
        stuck = 0.0;
    }
    e[kStuckTimer] = stuck;
    e[kPos] = next;
    return e;
}

}  // namespace marrowby
