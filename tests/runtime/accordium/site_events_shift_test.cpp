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
#include "runtime/accordium/site_player.hpp"
#include "support/harness.hpp"

namespace {

using accordium_test::EventsProbe;
using accordium_test::Player;
using marrowby::testing::Harness;
using marrowby::testing::HarnessOptions;
using plume::Array;
using plume::Dictionary;
using plume::Key;
using plume::Variant;
using plume::Vector2;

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
    EventsProbe& rt = h.runtime_as<EventsProbe>();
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
    if (victory) {
        EXPECT_EQ(rt.last_summary.get("failure_reason").as_string(), "RELIEF TIME // 7:00 AM // SHIFT COMPLETE.");
    } else {
        EXPECT_TRUE(p.state().get("heat_stroke").as_bool()) << rt.last_summary.get("failure_reason").as_string();
    }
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
