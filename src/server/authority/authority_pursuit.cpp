// How enemies get about: the waypoint each keeps for a while (so the grid search runs seldom), and
// pursuit through doors toward the nearest room that holds an officer who can act.
#include <algorithm>
#include <cmath>

#include "server/authority/marrowby_authority_runtime.hpp"

namespace marrowby::authority {

using plume::Dictionary;
using plume::HashedKey;
using plume::Variant;
using plume::Vector2;

namespace {

constexpr double WAYPOINT_KEEP_SECONDS = 0.35;
constexpr double WAYPOINT_GOAL_DRIFT = 48.0;
constexpr double WAYPOINT_REACHED = 8.0;
constexpr double ROUTE_KEEP_SECONDS = 0.75;
constexpr double DOOR_PASS_DISTANCE = 34.0;
constexpr double DOOR_TOUCH_COOLDOWN = 1.0;
constexpr double DAZED_SPEED_FACTOR = 0.46;

const HashedKey K_ROOM("room"), K_POS("pos"), K_SPEED("speed"), K_DAZED("dazed"), K_TOUCH_CD("touch_cd"),
    K_WINDUP_REMAINING("windup_remaining"), K_ATTACK_TARGET("attack_target"), K_NAV_WAYPOINT("_nav_waypoint"),
    K_NAV_GOAL("_nav_goal"), K_NAV_ROOM("_nav_room"), K_NAV_SECONDS("_nav_seconds"), K_ROUTE_EXIT("_route_exit"),
    K_ROUTE_ROOM("_route_room"), K_ROUTE_SECONDS("_route_seconds");

double finite_number(const Dictionary& record, const HashedKey& key, double fallback) {
    const double v = record.get(key).as_float(fallback);
    return std::isfinite(v) ? v : fallback;
}

// Seconds left on a timer after the step, not below 0.
double run_down(Dictionary& record, const HashedKey& key, double delta) {
    const double left = std::max(0.0, finite_number(record, key, 0.0) - delta);
    record[key] = left;
    return left;
}

bool is_point_list(const Variant& value) {
    if (!value.is_array() || value.arr().size() < 2) return false;
    const Variant &x = value.arr()[0], &y = value.arr()[1];
    return x.is_number() && y.is_number() && std::isfinite(x.as_float()) && std::isfinite(y.as_float());
}

}  // namespace

Vector2 AuthorityRuntime::_enemy_waypoint(Dictionary& enemy, Vector2 goal, double delta) {
    const double seconds = run_down(enemy, K_NAV_SECONDS, delta);
    const Vector2 pos = enemy.get(K_POS).as_point();
    const std::string room = enemy.get(K_ROOM).as_text();
    const Variant& stored = enemy.get(K_NAV_WAYPOINT);
    const Vector2 waypoint = stored.is_vector2() ? stored.as_vector2() : pos;
    const Variant& stored_goal = enemy.get(K_NAV_GOAL);
    const bool stale = seconds <= 0.0 || room != enemy.get(K_NAV_ROOM).as_text() || !stored_goal.is_vector2() ||
                       !(double(stored_goal.as_vector2().distance_to(goal)) <= WAYPOINT_GOAL_DRIFT) ||
                       double(pos.distance_to(waypoint)) <= WAYPOINT_REACHED;
    if (!stale) return waypoint;
    const Vector2 fresh = _navigation_waypoint(room, pos, goal, _enemy_navigation_radius(enemy));
    enemy[K_NAV_WAYPOINT] = fresh;
    enemy[K_NAV_GOAL] = goal;
    enemy[K_NAV_ROOM] = room;
    enemy[K_NAV_SECONDS] = WAYPOINT_KEEP_SECONDS;
    return fresh;
}

void AuthorityRuntime::_pursue_occupied_room(Dictionary& enemy, double delta) {
    const std::string room = enemy.get(K_ROOM).as_text();
    const double seconds = run_down(enemy, K_ROUTE_SECONDS, delta);
    if (seconds <= 0.0 || room != enemy.get(K_ROUTE_ROOM).as_text()) {
        enemy[K_ROUTE_EXIT] = _pursuit_exit(room);
        enemy[K_ROUTE_ROOM] = room;
        enemy[K_ROUTE_SECONDS] = ROUTE_KEEP_SECONDS;
    }
    const Variant& exit_value = enemy.get(K_ROUTE_EXIT);
    // No officer who can act anywhere this enemy could reach: it waits where it is.
    if (!exit_value.is_dictionary() || exit_value.dict().empty()) return;
    const Dictionary door = exit_value.dict();

    const double radius = _enemy_navigation_radius(enemy);
    const plume::Rect2 rect = MarrowbyMapLibrary::rect_from_value(door.get("rect"));
    const Vector2 exit_point = _safe_map_position(room, rect.get_center(), radius);
    const Vector2 pos = enemy.get(K_POS).as_point();

    if (double(pos.distance_to(exit_point)) > DOOR_PASS_DISTANCE) {
        const Vector2 waypoint = _enemy_waypoint(enemy, exit_point, delta);
        const Vector2 to_waypoint = waypoint - pos;
        const double gap = to_waypoint.length();
        if (!(gap >= 0.03)) return;
        double speed = std::max(0.0, finite_number(enemy, K_SPEED, 80.0));
        if (finite_number(enemy, K_DAZED, 0.0) > 0.0) speed *= DAZED_SPEED_FACTOR;
        const double step = std::min(gap, speed * delta);
        enemy[K_POS] = _move_in_room(room, pos, to_waypoint * static_cast<float>(step / gap), radius);
        return;
    }

    // Through the door: it lands where the door leads, with a moment before it may attack.
    const std::string to_room = door.get_string("to_room");
    const Variant& to_pos = door.get("to_pos");
    const Vector2 landing = is_point_list(to_pos)
                                ? Vector2(float(to_pos.arr()[0].as_float()), float(to_pos.arr()[1].as_float()))
                                : map_lib_.get_room_spawn(map_id_, to_room);
    enemy[K_ROOM] = to_room;
    enemy[K_POS] = _safe_map_position(to_room, landing, radius);
    enemy[K_TOUCH_CD] = DOOR_TOUCH_COOLDOWN;
    enemy[K_WINDUP_REMAINING] = 0.0;
    enemy[K_ATTACK_TARGET] = int64_t(0);
}

}  // namespace marrowby::authority
