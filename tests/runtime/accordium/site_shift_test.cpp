// Whole shifts at the renovation site in a booted program, played through held keys and the action
// key: the drive and the park, the lockbox keycard, the night's tasks to 7 AM and the return to
// the car; a shift entered through an unlocked window; a shift that ends at the turn island.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <set>

#include "plume/json.hpp"
#include "plume/log.hpp"
#include "runtime/accordium/site_probe.hpp"
#include "support/harness.hpp"

namespace {

using accordium_test::BootedSiteProbe;
using marrowby::testing::Harness;
using marrowby::testing::HarnessOptions;
using plume::Array;
using plume::Dictionary;
using plume::Key;
using plume::Rect2;
using plume::Variant;
using plume::Vector2;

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
        frame();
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
        frame();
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
                frame();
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
                frame();
            }
            guard += 30;
        }
    }

private:
    // One frame of the night; nobody looks at most of them, so one a second is drawn.
    void frame() {
        if (++frames_ % 20 == 0) h_.step();
        else h_.step_undrawn(1);
    }

    Harness& h_;
    BootedSiteProbe& rt_;
    int frames_ = 0;
    std::set<Key> held_;
    Vector2 last_;
    int stuck_ = 0, dodge_ = 0, turn_ = 0;
    std::set<Key> dodge_keys_;
};

HarnessOptions site_options(uint64_t seed) {
    HarnessOptions options;
    options.resources_dir = std::string(MARROWBY_BUILD_DIR) + "/res";
    options.seed = seed;
    options.frame_delta = 1.0 / 20.0;
    options.make_runtime = [] { return std::make_shared<BootedSiteProbe>(); };
    return options;
}

void start_shift(BootedSiteProbe& rt, bool keycard) {
    rt.selected_game_mode = "unarmed";
    rt.selected_map = "the_accordium";
    rt.selected_difficulty = "nightmare_raid";  // the shortest night: 240 s
    rt.start_game();
    ASSERT_EQ(rt.screen, "game");
    ASSERT_EQ(rt.current_room, "accordium_gas_station");
    rt.state()["keycard_present"] = keycard;  // the one draw each shift below depends on
}

Dictionary save_on_disk(Harness& h) {
    h.runtime().wait_for_save_writer();
    const std::optional<std::string> text = h.read_user_file("marrowby_save.json");
    const Variant parsed = text ? plume::json_parse_value(*text) : Variant();
    return parsed.is_dictionary() ? parsed.as_dictionary() : Dictionary();
}

TEST(SiteShift, DrivenParkedEnteredByKeycardWorkedToSevenAndClockedOutAtTheCar) {
    plume::LogCapture quiet;
    Harness h(site_options(11));
    ASSERT_TRUE(h.boot());
    Player p(h);
    BootedSiteProbe& rt = p.rt();
    start_shift(rt, true);
    const int64_t credits_before = rt.save_data.get("credits", 0).as_int();

    p.drive_and_park();
    ASSERT_TRUE(p.state().get("parked").as_bool()) << rt.current_room << " " << rt.player_pos.x << "," << rt.player_pos.y;
    EXPECT_FALSE(p.state().get("traffic_red").as_bool()) << "the road's door waited for green";
    EXPECT_EQ(rt.current_room, "accordium_front");
    EXPECT_GT(p.state().get("parking_quality").as_int(), 50);

    // The lockbox: its wheels start on the code, so the first try opens it.
    ASSERT_TRUE(p.go("accordium_front", rt.accordium_lockbox_position(), 60));
    p.act();
    ASSERT_EQ(rt.accordium_overlay, "lockbox");
    p.act();
    EXPECT_TRUE(p.state().get("keycard").as_bool());
    p.act();
    EXPECT_EQ(rt.accordium_overlay, "");

    ASSERT_TRUE(p.go("accordium_lobby", Vector2(640, 470)));
    EXPECT_TRUE(p.state().get("entered_building").as_bool());
    EXPECT_FALSE(p.state().get("access_improvised").as_bool());

    p.work_until_shift_end();
    ASSERT_TRUE(p.state().get("shift_over").as_bool());
    EXPECT_TRUE(p.state().get("doors_rearmed").as_bool());
    EXPECT_TRUE(p.state().get("fire_alarm_silenced").as_bool());
    EXPECT_GE(p.state().get("photos_completed").as_int(), 3);
    EXPECT_GE(p.state().get("tasks_completed").as_int(), 8);
    ASSERT_GE(rt.task_index("accordium_return_car"), 0);

    ASSERT_TRUE(p.go("accordium_front", p.state().get("parked_car_pos").as_vector2() + Vector2(90, 0), 30));
    EXPECT_EQ(rt.accordium_action_label(), "RETURN TO CAR / END SHIFT");
    p.act();
    ASSERT_EQ(rt.screen, "summary");
    EXPECT_EQ(rt.run_ends, 1);
    EXPECT_TRUE(rt.last_summary.get("victory").as_bool());
    EXPECT_EQ(rt.last_summary.get("failure_reason").as_string(), "RELIEF TIME // 7:00 AM // SHIFT COMPLETE.");
    const int64_t score = rt.last_summary.get("accordium_score").as_int();
    EXPECT_GT(score, 1700);
    EXPECT_NE(rt.last_summary.get("accordium_rating").as_string(), "INCOMPLETE");
    EXPECT_EQ(rt.last_summary.get("accordium_bonus").as_int(), std::min<int64_t>(240, std::llround(score / 24.0)));

    const Dictionary saved = save_on_disk(h);
    EXPECT_EQ(saved.get("credits", -1).as_int(), rt.save_data.get("credits").as_int());
    EXPECT_GT(saved.get("credits", -1).as_int(), credits_before + rt.last_summary.get("accordium_bonus").as_int());
    const Dictionary stats = saved.get("stats", Dictionary()).as_dictionary();
    EXPECT_EQ(stats.get("accordium_shifts_completed", 0).as_int(), 1);
    EXPECT_EQ(stats.get("accordium_best_score", 0).as_int(), score);
}

TEST(SiteShift, AnEmptyLockboxLeavesAnUnlockedWindowAsTheWayIn) {
    plume::LogCapture quiet;
    Harness h(site_options(12));
    ASSERT_TRUE(h.boot());
    Player p(h);
    BootedSiteProbe& rt = p.rt();
    start_shift(rt, false);
    p.drive_and_park();
    ASSERT_TRUE(p.state().get("parked").as_bool());

    ASSERT_TRUE(p.go("accordium_front", rt.accordium_lockbox_position(), 60));
    p.act();
    p.act();
    EXPECT_FALSE(p.state().get("keycard").as_bool());
    const size_t unlocked = p.state().get("windows_unlocked").as_array().size();
    EXPECT_NE(rt.floater(plume::format("NO KEYCARD IN LOCKBOX // %d WINDOWS WERE LEFT UNLOCKED", {int64_t(unlocked)})),
              nullptr);
    p.act();

    // The main entrance refuses without the keycard.
    p.go("accordium_front", Vector2(640, 180), 8);
    EXPECT_EQ(rt.current_room, "accordium_front");
    EXPECT_NE(rt.floater("ACCESS DENIED // KEYCARD REQUIRED"), nullptr);
    Vector2 window;
    for (const Variant& wv : rt.door_room("accordium_front").get("windows", Array()).as_array()) {
        const Dictionary w = wv.as_dictionary();
        const Array pos = w.get("pos", Array()).as_array();
        if (rt.accordium_window_unlocked(w.get("id", "").as_string()))
            window = Vector2(float(pos.get(0).as_float()), float(pos.get(1).as_float()));
    }
    ASSERT_NE(window, Vector2()) << "no front window left unlocked on this seed";
    ASSERT_TRUE(p.go("accordium_front", window + Vector2(0, 10), 12));
    EXPECT_EQ(rt.accordium_action_label(), "CRAWL THROUGH UNLOCKED WINDOW");
    p.act();
    EXPECT_EQ(rt.current_room, "accordium_lobby");
    EXPECT_TRUE(p.state().get("access_improvised").as_bool());
    EXPECT_EQ(rt.stat("accordium_access_improvisations"), 1);
    EXPECT_GE(rt.task_index("accordium_rearm_doors"), 0);

    // Out by the front door (open from inside) and home early.
    ASSERT_TRUE(p.go("accordium_front", p.state().get("parked_car_pos").as_vector2() + Vector2(90, 0), 30));
    p.act();
    ASSERT_EQ(rt.screen, "summary");
    EXPECT_TRUE(p.state().get("early_departure").as_bool());
    EXPECT_EQ(rt.last_summary.get("failure_reason").as_string(), "EARLY CLOCK-OUT // SCORE BASED ON WORK COMPLETED.");
}

TEST(SiteShift, TakingTheTurnIslandFlatOutEndsTheShiftOnce) {
    plume::LogCapture quiet;
    Harness h(site_options(13));
    ASSERT_TRUE(h.boot());
    Player p(h);
    BootedSiteProbe& rt = p.rt();
    start_shift(rt, true);
    for (int frame = 0; frame < 30 * 60 && rt.current_room != "accordium_turn"; ++frame) {
        const std::string room = rt.current_room;
        p.drive_toward(room == "accordium_gas_station" ? Vector2(1230, 440) : Vector2(40, 440), 245);
    }
    ASSERT_EQ(rt.current_room, "accordium_turn");
    // Flat out along the lane, then straight up into the island.
    for (int frame = 0; frame < 30 * 10 && p.playing(); ++frame)
        p.drive_toward(rt.player_pos.x > 900 ? Vector2(691, 560) : Vector2(691, 300), 245);
    ASSERT_EQ(rt.screen, "summary");
    EXPECT_TRUE(p.state().get("route_crashed").as_bool());
    EXPECT_FALSE(rt.last_summary.get("victory").as_bool());
    EXPECT_EQ(rt.last_summary.get("failure_reason").as_string(),
              "TOO FAST..... // THE CENTER ISLAND HAS FILED A PROPERTY-DAMAGE REPORT.");
    EXPECT_EQ(rt.last_summary.get("accordium_rating").as_string(), "INCOMPLETE");
    h.step(30);
    EXPECT_EQ(rt.run_ends, 1);
    EXPECT_EQ(save_on_disk(h).get("stats", Dictionary()).as_dictionary().get("accordium_turn_crashes", 0).as_int(), 1);
}

}  // namespace
