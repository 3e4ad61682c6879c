// Task titles, the task panel and the door arrows on the recording canvas; the parked guest cars;
// the map incidents fixed by standing near them.
#include "hotel_probe.hpp"
#include "plume/canvas_recording.hpp"

namespace {

using namespace hotel_test;

class TaskDisplay : public HotelTest {};

// A title is worked out from the id alone, so the records here hold nothing else. An id that no
// rule knows falls back to ACTIVE TASK, and numbered ids match by their family part.
TEST_F(TaskDisplay, TitlesFollowTheFirstMatchingRule) {
    HotelProbe rt;
    const std::pair<const char*, const char*> cases[] = {{"final_lobby_round", "LOBBY WALKTHROUGH"},
                                                         {"bar_round", "BAR SECURITY ROUND"},
                                                         {"front_desk_refusal_12", "HELP WAITING GUEST"},
                                                         {"customer_help_3", "HELP WAITING GUEST"},
                                                         {"worker_call_rng", "GET FRONT DESK WORKER"},
                                                         {"park_car", "PARK THE PATROL CAR"},
                                                         {"kitchen_round", "KITCHEN SECURITY ROUND"},
                                                         {"pool_round", "POOL / GYM ROUND"},
                                                         {"accordium_photo_2", "PATROL PHOTO"},
                                                         {"bathroom_4", "REPORT BATHROOM DAMAGE"},
                                                         {"something_else", "ACTIVE TASK"}};
    for (const auto& [id, title] : cases) EXPECT_EQ(rt.service_task_display_name(Dictionary{{"id", id}}), title) << id;
}

TEST_F(TaskDisplay, PanelListsTheFirstFourOfSixWithTheirRoomNames) {
    HotelProbe rt;
    rt.start_hotel("weenie");
    rt.service_tasks.clear();
    const char* ids[] = {"trash_1", "spill_2", "window_3", "convention_round", "bar_round", "kitchen_round"};
    // Tasks go straight into the list, past the adding rules and the cap, because the panel has to
    // be seen with more tasks than it can show.
    for (const char* id : ids) rt.service_tasks.push_back(rt.make_service_task(id, "lobby", {1, 1}, "a", "A", "i", 1));
    plume::RecordingCanvas canvas;
    rt.draw_canvas = &canvas;
    rt.draw_service_task_list();
    // The probe holds a plain pointer to the local canvas, which is destroyed before the probe is,
    // so the pointer is taken back as soon as drawing is done.
    rt.draw_canvas = nullptr;
    const std::vector<std::string> texts = canvas.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "ACTIVE TASKS // 6");
    // All tasks are in the lobby, so the room name appears once for each row drawn: four rows,
    // while the heading still counts all six.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Grand Harbor Lobby"), 4);
    // convention_round is fourth in the list and the last one shown; bar_round is fifth and must
    // be left out.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "• CONVENTION CENTER ROUND"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "• BAR SECURITY ROUND"), 0);
}

// Arrows are grouped by the door that leads toward the task, not by the task's room, so two
// different rooms can add up on one arrow.
TEST_F(TaskDisplay, TasksBehindOneDoorShareOneArrowAndUnreachableOnesGetNone) {
    HotelProbe rt;
    rt.start_hotel("weenie");
    rt.current_room = "lobby";
    rt.service_tasks.clear();
    // Main hall and bathroom A are both reached through the lobby's east door.
    const Dictionary east{{"rect", plume::Rect2(1204, 335, 38, 100)}, {"to_room", "main_hall"}};
    // The routes are supplied by hand. None is given for pool_gym, which makes the pool round
    // unreachable from here.
    rt.routes[{"lobby", "main_hall"}] = east;
    rt.routes[{"lobby", "bathroom_a"}] = east;
    rt.service_tasks.push_back(rt.make_service_task("spill_1", "main_hall", {600, 400}, "a", "A", "i", 1));
    rt.service_tasks.push_back(rt.make_service_task("spill_2", "main_hall", {700, 400}, "a", "A", "i", 1));
    rt.service_tasks.push_back(rt.make_service_task("bathroom_3", "bathroom_a", {980, 500}, "a", "A", "i", 1));
    rt.service_tasks.push_back(rt.make_service_task("pool_round", "pool_gym", {610, 510}, "a", "A", "i", 1));
    plume::RecordingCanvas canvas;
    rt.draw_canvas = &canvas;
    rt.draw_service_task_markers();
    rt.draw_canvas = nullptr;
    // Two spills in the main hall and one bathroom task make x3; the pool round neither counts nor
    // gets an arrow of its own.
    EXPECT_EQ(canvas.texts(), std::vector<std::string>{"TASKS THIS WAY x3"});
    const auto arrows = canvas.find(plume::CanvasOp::POLYGON);
    ASSERT_EQ(arrows.size(), 1u);
    // The door is at the right edge: the arrow stands 42 inside and points at the door, tip nearest.
    EXPECT_NEAR(arrows[0]->points[0].x, 1223 - 42 + 16, 0.5);
    EXPECT_NEAR(arrows[0]->points[0].y, 385, 0.5);
    EXPECT_NEAR(arrows[0]->points[1].x, 1223 - 42 - 10, 0.5);
}

// A task in the current room is marked where it stands, with its title and one arc, and no door
// text is drawn for it.
TEST_F(TaskDisplay, TasksOfTheRoomGetMarkerTitleAndScenery) {
    HotelProbe rt;
    rt.start_hotel("weenie");
    rt.current_room = "lobby";
    rt.service_tasks.clear();
    rt.service_tasks.push_back(rt.make_service_task("trash_4", "lobby", {800, 500}, "a", "A", "trash_task", 1));
    plume::RecordingCanvas canvas;
    rt.draw_canvas = &canvas;
    rt.draw_service_task_markers();
    rt.draw_canvas = nullptr;
    EXPECT_EQ(canvas.texts(), std::vector<std::string>{"REPORT TRASH"});
    EXPECT_EQ(canvas.find(plume::CanvasOp::ARC).size(), 1u);
}

class ParkedCars : public HotelTest {};

// The number of cars is the sum over both car parks. It rises with the difficulty up to nine, and
// an unknown difficulty gets the three of standard.
TEST_F(ParkedCars, CountByDifficultyAndSolidOnlyInTheHotelJob) {
    const std::pair<const char*, size_t> counts[] = {{"weenie", 1}, {"standard", 3},       {"crime", 7},  {"mega", 9},
                                                     {"raid", 9},   {"nightmare_raid", 9}, {"unknown", 3}};
    for (const auto& [difficulty, expected] : counts) {
        HotelProbe rt;
        rt.start_hotel(difficulty);
        EXPECT_EQ(rt.hotel_parked_cars.get("outer_parking").as_array().size() +
                      rt.hotel_parked_cars.get("front_parking").as_array().size(),
                  expected)
            << difficulty;
    }
    HotelProbe rt;
    rt.start_hotel("mega");
    // The slot at (365, 300): its box runs from x 323; a body whose square ends there only touches.
    EXPECT_FALSE(rt.hotel_dynamic_car_blocks({303, 300}, 20, "outer_parking"));
    EXPECT_TRUE(rt.hotel_dynamic_car_blocks({304, 300}, 20, "outer_parking"));
    // The next two checks use the centre of a slot that is solid in the hotel job, so only the map
    // or the game mode can make it passable. The map is put back before the mode is changed, to
    // test each condition alone.
    rt.selected_map = "the_accordium";
    EXPECT_FALSE(rt.hotel_dynamic_car_blocks({365, 300}, 20, "outer_parking"));
    rt.selected_map = "grand_hotel";
    rt.selected_game_mode = "standard";
    EXPECT_FALSE(rt.hotel_dynamic_car_blocks({365, 300}, 20, "outer_parking"));
}

TEST_F(ParkedCars, CrashEndsTheRunWithOneOfTheFourTexts) {
    HotelProbe rt;
    rt.start_hotel("weenie");
    rt.fail_hotel_car_crash();
    EXPECT_EQ(rt.ended, "lost");
    EXPECT_EQ(rt.sound_count("defeat@-2"), 1);
    // The text is one of four, so any of the four openings is accepted, but it must stand at the
    // very start of the reason.
    EXPECT_TRUE(rt.run_failure_reason.find("YOU HIT A PARKED CAR") == 0 ||
                rt.run_failure_reason.find("THE PATROL CAR HAS MADE CONTACT") == 0 ||
                rt.run_failure_reason.find("YOU CRASHED THE COMPANY CAR") == 0 ||
                rt.run_failure_reason.find("VEHICLE CONTACT CONFIRMED") == 0)
        << rt.run_failure_reason;
}

class MapIncidents : public HotelTest {};

Dictionary incident(Vector2 at, const char* type) {
    return Dictionary{{"pos", at}, {"type", type}, {"fixed", false}, {"progress", 0.0}};
}

// Steps only the incident update, in sixtieths of a second, so no other part of the run
// interferes. The small margin stops rounding in the sum from adding one step too many: one second
// is 60 steps, not 61.
void stand(HotelProbe& rt, double seconds) {
    for (double s = 0; s < seconds - 1e-9; s += 1.0 / 60.0) rt.update_map_incidents(1.0 / 60.0);
}

// Both incidents lie within 30 units of the player and progress side by side. One second shows
// 50%, so two seconds finish both at once.
TEST_F(MapIncidents, TwoInReachFixTogetherAfterTwoSecondsWithTwoPayouts) {
    HotelProbe rt;
    rt.start_hotel("weenie");
    rt.current_room = "lobby";
    rt.player_pos = Vector2(640, 400);
    rt.room_incidents = Dictionary{
        {"lobby", plume::Array{incident({640, 380}, "broken_light"), incident({660, 420}, "vandalised_sign")}}};
    stand(rt, 1.0);
    EXPECT_EQ(rt.incident_status_text, "SECURING BROKEN WINDOW // LOOKING FOR PLYWOOD... 50%");
    const int64_t before = rt.credits();
    stand(rt, 1.0);
    for (const Variant& i : rt.room_incidents.get("lobby").as_array()) EXPECT_TRUE(i.dict().get("fixed").booleanize());
    EXPECT_EQ(rt.run_incidents_fixed, 2);
    // The payout is random, so only its range is checked: 50 to 140 for the pair.
    EXPECT_GE(rt.credits() - before, 50);
    EXPECT_LE(rt.credits() - before, 140);
    // Map incidents count as fixed but not as kills, unlike completed service tasks.
    EXPECT_EQ(rt.kills, 0);
}

TEST_F(MapIncidents, WorkWearsOffOutOfReachButNotInAnotherRoom) {
    HotelProbe rt;
    rt.start_hotel("weenie");
    rt.current_room = "lobby";
    rt.room_incidents = Dictionary{{"lobby", plume::Array{incident({640, 380}, "broken_light")}}};
    // This is a handle to the same record the room holds, so the progress read through it below is
    // the live value.
    const Dictionary light = rt.room_incidents.get("lobby").as_array()[0].dict();
    rt.player_pos = Vector2(640, 400);
    // 1.5 seconds of work, then 2.5 seconds out of reach at a fifth of the rate, leave 1.5 - 0.5 =
    // 1.0.
    stand(rt, 1.5);
    rt.player_pos = Vector2(640, 600);
    stand(rt, 2.5);
    EXPECT_NEAR(light.get("progress").as_float(), 1.0, 1e-6);
    rt.current_room = "main_hall";
    // At the same rate five seconds would wipe out the remaining 1.0, so the unchanged value shows
    // that incidents stand still while the player is in another room.
    stand(rt, 5.0);
    EXPECT_NEAR(light.get("progress").as_float(), 1.0, 1e-6);
    rt.current_room = "lobby";
    rt.player_pos = Vector2(640, 400);
    // One second of work is still missing: 0.95 must not be enough, and the last 0.05 completes
    // it.
    stand(rt, 0.95);
    EXPECT_FALSE(light.get("fixed").booleanize());
    stand(rt, 0.05);
    EXPECT_TRUE(light.get("fixed").booleanize());
}

}  // namespace
