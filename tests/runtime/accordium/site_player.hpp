#pragma once
// The scripted player of the renovation-site shifts: walks and drives by held keys, works the
// task list, answers the overlays and keeps beside the manager on his tour.
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <string>

#include "runtime/accordium/site_probe.hpp"
#include "support/harness.hpp"

namespace accordium_test {

using marrowby::testing::Harness;
using plume::Key;

// The player at the keys: holds the movement keys that lead toward a point, drives the car toward
// a point, finds the next door toward a room.
class Player {
public:
    explicit Player(Harness& h) : h_(h), rt_(h.runtime_as<BootedSiteProbe>()) {}

    BootedSiteProbe& rt() { return rt_; }
    Dictionary& state() { return rt_.state(); }
    bool playing() { return rt_.screen == "game"; }

    void hold(std::set<Key> keys) {
        for (Key k : {Key::W, Key::A, Key::S, Key::D}) {
            const bool want = keys.count(k) > 0, has = held_.count(k) > 0;
            if (want && !has) h_.press_key(k);
            if (!want && has) h_.release_key(k);
        }
        held_ = keys;
    }
    void act() {
        hold({});
        h_.tap_key(Key::E);
        h_.step();
    }

    // One frame, with the overlays answered as a player clicks through them: the radio call and the
    // police stop's clicks; at the cruiser the officer waits with hands off the controls. A night
    // without those events never opens them.
    void step() {
        const std::string overlay = rt_.accordium_overlay;
        const bool waiting = overlay == "cop" && state().get("cop_stage", "").as_string() == "waiting";
        if (overlay == "officer_call" || (overlay == "cop" && !waiting)) {
            ++clicks[overlay];
            act();
            return;
        }
        if (waiting) hold({});
        // Nobody looks at most frames of the night, so one a second is drawn.
        if (++frames_ % 20 == 0) h_.step();
        else h_.step_undrawn(1);
    }

    // Keeps beside the manager, room after room, until his tour ends or the run does.
    void follow_manager() {
        for (int frame = 0; frame < 20 * 240 && playing() && state().get("inspection_active", false).booleanize();
             ++frame) {
            const std::string room = state().get("inspection_manager_room", "").as_string();
            const Vector2 at = state().get("inspection_manager_pos", Vector2()).as_vector2();
            if (rt_.current_room == room && rt_.player_pos.distance_to(at) < 90) {
                hold({});
                step();
            } else {
                walk_toward(rt_.current_room == room ? at : door_approach(next_door(room)));
            }
        }
        hold({});
    }

    std::map<std::string, int> clicks;

    // One frame of walking toward p; a wall in the way is slid along, sideways when stuck.
    void walk_toward(Vector2 p) {
        const Vector2 d = p - rt_.player_pos;
        std::set<Key> keys;
        if (d.x > 6) keys.insert(Key::D);
        if (d.x < -6) keys.insert(Key::A);
        if (d.y > 6) keys.insert(Key::S);
        if (d.y < -6) keys.insert(Key::W);
        if (dodge_ > 0) {
            --dodge_;
            keys = dodge_keys_;
        } else if (rt_.player_pos.distance_to(last_) < 0.5f && !keys.empty()) {
            if (++stuck_ > 8) {
                stuck_ = 0;
                dodge_ = 14;
                // Back off and to one side: out of a corner, or clear of a door that is held.
                const bool across = std::fabs(d.x) > std::fabs(d.y);
                const Key back = across ? (d.x > 0 ? Key::A : Key::D) : (d.y > 0 ? Key::W : Key::S);
                const Key side = across ? ((++turn_ % 2) ? Key::W : Key::S) : ((++turn_ % 2) ? Key::A : Key::D);
                dodge_keys_ = {back, side};
            }
        } else {
            stuck_ = 0;
        }
        last_ = rt_.player_pos;
        hold(keys);
        step();
    }

    // Walks to a point of a room, through doors, within `reach`; false when it takes too long.
    bool go(const std::string& room, Vector2 p, float reach = 20) {
        for (int frame = 0; frame < 20 * 60 && playing(); ++frame) {
            if (rt_.current_room == room && rt_.player_pos.distance_to(p) <= reach) {
                hold({});
                return true;
            }
            walk_toward(rt_.current_room == room ? p : door_approach(next_door(room)));
        }
        hold({});
        return false;
    }

    // A door is walked at square on: first to a point in front of it, then into it.
    Vector2 door_approach(Vector2 centre) {
        if (rt_.player_pos.distance_to(centre) < 90) return centre;
        Vector2 front = centre;
        if (centre.y < 200) front.y += 70;
        else if (centre.y > 640) front.y -= 70;
        else if (centre.x < 100) front.x += 70;
        else if (centre.x > 1180) front.x -= 70;
        return rt_.player_pos.distance_to(front) < 20 ? centre : front;
    }

    // The centre of the first door on the way to `room`.
    Vector2 next_door(const std::string& room) {
        std::map<std::string, std::pair<std::string, Vector2>> came;  // room -> (from, door centre)
        std::deque<std::string> queue{rt_.current_room};
        came[rt_.current_room] = {"", Vector2()};
        const bool keycard = state().get("keycard", false).booleanize();
        while (!queue.empty()) {
            const std::string at = queue.front();
            queue.pop_front();
            if (at == room) break;
            const bool outside = !rt_.room_is_interior("the_accordium", at);
            for (const Variant& dv : rt_.door_room(at).get("doors", Array()).as_array()) {
                const Dictionary d = dv.as_dictionary();
                const std::string access = d.get("access", "").as_string();
                if (access == "locked" || (access == "keycard" && outside && !keycard)) continue;
                const std::string to = d.get("to_room", "").as_string();
                if (came.count(to)) continue;
                came[to] = {at, marrowby::MarrowbyMapLibrary::rect_from_value(d.get("rect", Variant())).get_center()};
                queue.push_back(to);
            }
        }
        if (!came.count(room)) return rt_.player_pos;
        std::string at = room;
        while (came[at].first != rt_.current_room) at = came[at].first;
        return came[at].second;
    }

    // Drives toward a point at about `speed`: steers at it, throttles below the speed, brakes above.
    void drive_toward(Vector2 p, double speed) {
        const double heading = state().get("car_heading", 0.0).as_float();
        const double v = state().get("car_speed", 0.0).as_float();
        const Vector2 d = p - rt_.player_pos;
        double off = std::atan2(d.y, d.x) - heading;
        off = std::remainder(off, 2 * M_PI);
        std::set<Key> keys;
        if (off > 0.04) keys.insert(Key::D);
        if (off < -0.04) keys.insert(Key::A);
        if (v < speed) keys.insert(Key::W);
        if (v > speed + 25 && v > 12) keys.insert(Key::S);
        hold(keys);
        step();
    }

    // The route to the employee space, room by room, then parked with the action key.
    void drive_and_park() {
        const std::map<std::string, std::pair<Vector2, double>> legs = {{"accordium_gas_station", {{1230, 440}, 200}},
                                                                        {"accordium_road", {{40, 440}, 200}},
                                                                        {"accordium_approach", {{40, 440}, 200}},
                                                                        {"accordium_entry_drive", {{640, 110}, 160}}};
        for (int frame = 0; frame < 30 * 90 && playing(); ++frame) {
            const std::string room = rt_.current_room;
            if (room == "accordium_front") {
                if (rt_.accordium_action_label() == "PARK VEHICLE") {
                    act();
                    return;
                }
                drive_toward(Vector2(640, 560), rt_.player_pos.y > 585 ? 30 : 0);
            } else if (room == "accordium_turn") {
                // Along the lane under the island, then the right turn up the west side.
                const bool turned = rt_.player_pos.x < 470;
                drive_toward(turned ? Vector2(400, 110) : Vector2(440, 560), 110);
            } else {
                drive_toward(legs.at(room).first, legs.at(room).second);
            }
        }
    }

    // Works the open tasks of the building and grounds, nearest room first, until 7 AM.
    void work_until_shift_end() {
        for (int guard = 0; guard < 30 * 1200 && playing() && !state().get("shift_over", false).booleanize();) {
            Dictionary task;
            for (const Variant& tv : rt_.service_tasks) {
                const Dictionary t = tv.as_dictionary();
                const std::string id = t.get("id", "").as_string();
                if (id == "accordium_lockbox" || id == "accordium_return_car") continue;
                if (task.empty() || (t.get("room", "").as_string() == rt_.current_room &&
                                     task.get("room", "").as_string() != rt_.current_room))
                    task = t;
            }
            if (task.empty()) {
                hold({});
                step();
                ++guard;
                continue;
            }
            if (task.get("id", "").as_string() == "accordium_manager_tour" ||
                state().get("inspection_active", false).booleanize()) {
                follow_manager();
                ++guard;
                continue;
            }
            const int64_t uid = task.get("uid", 0).as_int();
            go(task.get("room", "").as_string(), task.get("pos", Vector2()).as_vector2(), 30);
            // Stand until it is done.
            for (int f = 0; f < 30 * 10 && playing(); ++f, ++guard) {
                bool open = false;
                for (const Variant& tv : rt_.service_tasks)
                    open = open || tv.as_dictionary().get("uid", 0).as_int() == uid;
                if (!open) break;
                hold({});
                step();
            }
            guard += 30;
        }
    }

private:
    Harness& h_;
    BootedSiteProbe& rt_;
    int frames_ = 0;
    std::set<Key> held_;
    Vector2 last_;
    int stuck_ = 0, dodge_ = 0, turn_ = 0;
    std::set<Key> dodge_keys_;
};

}  // namespace accordium_test
