// A whole shift at the renovation site with every event rolled in, played through held keys and
// the action key: the police stop on the approach, the speeding car in the turn, the needs, the
// radio calls, the bird, the sightings and the manager's tour, to 7 AM and back to the car.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <set>

#include "plume/log.hpp"
#include "runtime/accordium/events_probe.hpp"
#include "support/harness.hpp"

namespace {

using accordium_test::EventsProbe;
using marrowby::testing::Harness;
using marrowby::testing::HarnessOptions;
using plume::Array;
using plume::Dictionary;
using plume::Key;
using plume::Variant;
using plume::Vector2;

// The player at the keys: holds the movement keys that lead toward a point, drives the car toward
// a point, finds the next door toward a room.
class Player {
public:
    explicit Player(Harness& h) : h_(h), rt_(h.runtime_as<EventsProbe>()) {}

    EventsProbe& rt() { return rt_; }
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
    // police stop's clicks; at the cruiser the officer waits with hands off the controls.
    void step() {
        const std::string overlay = rt_.accordium_overlay;
        const bool waiting = overlay == "cop" && state().get("cop_stage", "").as_string() == "waiting";
        if (overlay == "officer_call" || (overlay == "cop" && !waiting)) {
            ++clicks[overlay];
            act();
            return;
        }
        if (waiting) hold({});
        h_.step();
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
        const std::map<std::string, std::pair<Vector2, double>> legs = {
            {"accordium_gas_station", {{1230, 440}, 200}}, {"accordium_road", {{40, 440}, 200}},
            {"accordium_approach", {{40, 440}, 200}},     {"accordium_entry_drive", {{640, 110}, 160}}};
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
                for (const Variant& tv : rt_.service_tasks) open = open || tv.as_dictionary().get("uid", 0).as_int() == uid;
                if (!open) break;
                hold({});
                step();
            }
            guard += 30;
        }
    }

private:
    Harness& h_;
    EventsProbe& rt_;
    std::set<Key> held_;
    Vector2 last_;
    int stuck_ = 0, dodge_ = 0, turn_ = 0;
    std::set<Key> dodge_keys_;
};

// The operations of the shift's events and drawing.
const std::set<std::string>& events_ops() {
    static const std::set<std::string> names = {
        "accordium_begin_police_stop",
        "update_accordium_police",
        "update_accordium_speed_car",
        "accordium_is_outside",
        "accordium_apply_needs",
        "accordium_make_puddle",
        "accordium_seed_rabbits",
        "accordium_update_rabbits",
        "accordium_is_night",
        "accordium_start_bird_rescue",
        "accordium_update_bird_rescue",
        "accordium_start_wolf_sighting",
        "accordium_start_paranormal_sighting",
        "update_accordium_ambient_events",
        "draw_accordium_bird",
        "draw_accordium_rabbit",
        "draw_accordium_wolf",
        "draw_accordium_paranormal",
        "draw_accordium_ambient_encounters",
        "accordium_officer_call_definition",
        "accordium_seed_officer_calls",
        "accordium_update_officer_calls",
        "accordium_finish_officer_call",
        "accordium_handle_officer_call_primary",
        "accordium_wrap_message",
        "draw_accordium_officer_call_portrait",
        "draw_accordium_officer_call_overlay",
        "accordium_manager_tour_stops",
        "accordium_sync_manager_tour_task",
        "accordium_begin_manager_tour_step",
        "accordium_start_manager_inspection",
        "accordium_finish_manager_inspection",
        "update_accordium_manager_inspection",
        "draw_accordium_window_states",
        "draw_accordium_access_flash",
        "draw_accordium_car",
        "draw_accordium_detail_variation",
        "draw_accordium_world_extras",
        "draw_accordium_manager_inspection",
        "draw_accordium_manager_dialogue",
        "draw_accordium_driving_hud",
        "draw_accordium_needs_hud",
        "draw_accordium_cop_overlay",
    };
    return names;
}

HarnessOptions events_options(uint64_t seed) {
    HarnessOptions options;
    options.resources_dir = std::string(MARROWBY_BUILD_DIR) + "/res";
    options.seed = seed;
    options.frame_delta = 1.0 / 20.0;
    options.make_runtime = [] { return std::make_shared<EventsProbe>(); };
    return options;
}

TEST(SiteShiftEvents, EveryEventRolledInStillReachesSevenAndTheCarOrFailsByTheHeat) {
    plume::LogCapture log;
    Harness h(events_options(21));
    ASSERT_TRUE(h.boot());
    log.clear();  // the boot's own notices (no multiplayer bridge here) are not the shift's
    Player p(h);
    EventsProbe& rt = p.rt();
    rt.selected_game_mode = "unarmed";
    rt.selected_map = "the_accordium";
    rt.selected_difficulty = "nightmare_raid";  // the shortest night: 240 s
    rt.start_game();
    ASSERT_EQ(rt.screen, "game");
    rt.roll_every_event();
    rt.state()["keycard_present"] = true;
    // The tour and the bird early enough to meet on a short night; the sightings in the halls walked.
    rt.state()["inspection_trigger"] = 0.25 * rt.shift_length;
    rt.state()["bird_rescue_trigger"] = 0.3 * rt.shift_length;
    ASSERT_GE(rt.state().get("officer_calls").as_array().size(), 3u);

    p.drive_and_park();
    ASSERT_TRUE(p.state().get("parked").as_bool()) << rt.current_room;
    EXPECT_EQ(p.state().get("cop_stage").as_string(), "done");
    EXPECT_EQ(rt.stat("accordium_cop_stops"), 1);
    const int64_t fine = p.state().get("ticket_amount").as_int();
    EXPECT_GE(fine, 5);
    EXPECT_EQ(p.state().get("run_deductions").as_int(), fine);
    EXPECT_TRUE(p.state().get("speed_car_triggered").as_bool());
    EXPECT_GE(p.state().get("speed_car_nearest_gap").as_float(), 88.0);

    ASSERT_TRUE(p.go("accordium_front", rt.accordium_lockbox_position(), 60));
    p.act();
    p.act();
    p.act();
    ASSERT_TRUE(p.go("accordium_lobby", Vector2(640, 470)));
    p.work_until_shift_end();

    if (p.playing()) {
        ASSERT_TRUE(p.state().get("shift_over").as_bool());
        ASSERT_TRUE(p.go("accordium_front", p.state().get("parked_car_pos").as_vector2() + Vector2(80, 0), 12));
        p.step();  // a call that fell due on the way is answered first
        EXPECT_EQ(rt.accordium_action_label(), "RETURN TO CAR / END SHIFT")
            << rt.player_pos.distance_to(p.state().get("parked_car_pos").as_vector2()) << " entered "
            << p.state().get("entered_building").as_bool() << " heat " << p.state().get("heat").as_float();
        p.act();
    }
    ASSERT_EQ(rt.screen, "summary") << rt.accordium_overlay << " " << rt.current_room << " " << rt.elapsed;
    const bool victory = rt.last_summary.get("victory").as_bool();
    if (victory)
        EXPECT_EQ(rt.last_summary.get("failure_reason").as_string(), "RELIEF TIME // 7:00 AM // SHIFT COMPLETE.");
    else
        EXPECT_TRUE(p.state().get("heat_stroke").as_bool()) << rt.last_summary.get("failure_reason").as_string();
    EXPECT_EQ(rt.run_ends, 1);
    EXPECT_TRUE(p.state().get("inspection_started").as_bool());
    EXPECT_TRUE(p.state().get("inspection_done").as_bool());
    EXPECT_GE(p.clicks["officer_call"], 3);
    EXPECT_GE(rt.stat("accordium_officer_calls"), 3);
    // Only the operations other layers have still to build may log; nothing of the site does.
    for (const std::string& line : log.err()) {
        const bool unbuilt = line.rfind("Marrowby runtime override missing: ", 0) == 0;
        EXPECT_TRUE(unbuilt) << line;
        if (unbuilt) {
            EXPECT_EQ(events_ops().count(line.substr(35)), 0u) << line;
        }
    }
}

}  // namespace
