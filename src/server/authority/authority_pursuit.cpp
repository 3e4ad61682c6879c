// How enemies get about: the waypoint each keeps for a while (so the grid search runs seldom), and
// pursuit through doors toward the nearest room that holds an officer who can act.
#include <algorithm>
#include <cmath>

#include "server/authority/marrowby_authority_runtime.hpp"

namespace marrowby::authority {

using plume::Dictionary;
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

double finite_or(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// Seconds left on a timer after the step, not below 0.
double run_down(double& seconds, double delta) {
    seconds = std::max(0.0, finite_or(seconds, 0.0) - delta);
    return seconds;
}

bool is_point_list(const Variant& value) {
    if (!value.is_array() || value.arr().size() < 2) return false;
    const Variant &x = value.arr()[0], &y = value.arr()[1];
    return x.is_number() && y.is_number() && std::isfinite(x.as_float()) && std::isfinite(y.as_float());
}

// The door record's parts the pursuit reads, once per choice of door.
RouteExit route_exit_of(const Dictionary& door) {
    RouteExit exit;
    if (door.empty()) return exit;
    exit.found = true;
    exit.rect = MarrowbyMapLibrary::rect_from_value(door.get("rect"));
    exit.to_room = door.get_string("to_room");
    const Variant& to_pos = door.get("to_pos");
    if (is_point_list(to_pos))
        exit.to_pos = Vector2(float(to_pos.arr()[0].as_float()), float(to_pos.arr()[1].as_float()));
    return exit;
}

}  // namespace

Vector2 AuthorityRuntime::_enemy_waypoint(Enemy& enemy, Vector2 goal, double delta) {
    const double seconds = run_down(enemy.nav_seconds, delta);
    const Vector2 pos = enemy.pos;
    const Vector2 waypoint = enemy.nav_waypoint.value_or(pos);
    const bool stale = seconds <= 0.0 || enemy.room != enemy.nav_room || !enemy.nav_goal ||
                       !(double(enemy.nav_goal->distance_to(goal)) <= WAYPOINT_GOAL_DRIFT) ||
                       double(pos.distance_to(waypoint)) <= WAYPOINT_REACHED;
    if (!stale) return waypoint;
    const Vector2 fresh = _navigation_waypoint(enemy.room, pos, goal, _enemy_navigation_radius(enemy));
    enemy.nav_waypoint = fresh;
    enemy.nav_goal = goal;
    enemy.nav_room = enemy.room;
    enemy.nav_seconds = WAYPOINT_KEEP_SECONDS;
    return fresh;
}

void AuthorityRuntime::_pursue_occupied_room(Enemy& enemy, double delta) {
    const std::string room = enemy.room;
    const double seconds = run_down(enemy.route_seconds, delta);
    if (seconds <= 0.0 || room != enemy.route_room) {
        enemy.route_exit = route_exit_of(_pursuit_exit(room));
        enemy.route_room = room;
        enemy.route_seconds = ROUTE_KEEP_SECONDS;
    }
    // No officer who can act anywhere this enemy could reach: it waits where it is.
    if (!enemy.route_exit.found) return;
    const RouteExit& door = enemy.route_exit;

    const double radius = _enemy_navigation_radius(enemy);
    const Vector2 exit_point = _safe_map_position(room, door.rect.get_center(), radius);
    const Vector2 pos = enemy.pos;

    if (double(pos.distance_to(exit_point)) > DOOR_PASS_DISTANCE) {
        const Vector2 waypoint = _enemy_waypoint(enemy, exit_point, delta);
        const Vector2 to_waypoint = waypoint - pos;
        const double gap = to_waypoint.length();
        if (!(gap >= 0.03)) return;
        double speed = std::max(0.0, finite_or(enemy.speed, 80.0));
        if (finite_or(enemy.dazed, 0.0) > 0.0) speed *= DAZED_SPEED_FACTOR;
        const double step = std::min(gap, speed * delta);
        enemy.pos = _move_in_room(room, pos, to_waypoint * static_cast<float>(step / gap), radius);
        return;
    }

    // Through the door: it lands where the door leads, with a moment before it may attack.
    const std::string to_room = door.to_room;
    const Vector2 landing = door.to_pos ? *door.to_pos : map_lib_.get_room_spawn(map_id_, to_room);
    enemy.room = to_room;
    enemy.pos = _safe_map_position(to_room, landing, radius);
    enemy.touch_cd = DOOR_TOUCH_COOLDOWN;
    enemy.set_windup_remaining(0.0);
    enemy.set_attack_target(0);
}

}  // namespace marrowby::authority
