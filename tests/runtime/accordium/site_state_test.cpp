// The shift set-up: one record of exactly its keys at their set-up values, rebuilt whole each
// shift, the arrival task, and the door guard that keeps the door back from firing at once.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "runtime/accordium/site_probe.hpp"

namespace {

using accordium_test::SiteFixture;
using plume::Array;
using plume::Dictionary;
using plume::Rect2;
using plume::Variant;
using plume::Vector2;

// Checks the shift set-up and the door guard on a bare SiteProbe, without a booted program. The
// fixture supplies the map, the unarmed mode, seed 7 and a shift length of 720, but leaves
// init_accordium_level to the tests, so the record has no set-up values before that call. The
// first test compares the record with the key list and the expected values, the second spoils it
// and builds it again, and the third moves the officer by hand and calls check_doors. gtest makes
// a new fixture for each test, so no shift leaks into the next.
const std::set<std::string>& site_keys() {
    // Built once on the first call and kept, so the returned reference stays valid for the whole
    // run. A key added to the set-up has to be added here too, and both counts of 124 in the first
    // test have to follow.
    static const std::set<std::string> keys = {"driving",
                                               "parked",
                                               "parked_car_pos",
                                               "parked_car_heading",
                                               "parking_quality",
                                               "car_speed",
                                               "car_heading",
                                               "car_steer",
                                               "car_collision_cooldown",
                                               "route_crashed",
                                               "traffic_red",
                                               "traffic_timer",
                                               "cop_roll",
                                               "cop_started",
                                               "cop_stage",
                                               "cop_timer",
                                               "ticket_amount",
                                               "run_deductions",
                                               "speed_car_triggered",
                                               "speed_car_done",
                                               "speed_car_phase",
                                               "speed_car_heading",
                                               "speed_car_horn_timer",
                                               "speed_car_nearest_gap",
                                               "keycard_present",
                                               "keycard_style",
                                               "keycard",
                                               "lockbox_code",
                                               "lockbox_digits",
                                               "lockbox_open",
                                               "lockbox_resolved",
                                               "lockbox_kicks",
                                               "lockbox_impact_timer",
                                               "access_flash_timer",
                                               "access_flash_room",
                                               "access_flash_pos",
                                               "windows_unlocked",
                                               "entered_building",
                                               "access_improvised",
                                               "doors_rearmed",
                                               "door_rearm_deadline",
                                               "door_rearm_warning_stage",
                                               "homeless_spawned",
                                               "theft_active",
                                               "theft_tick_timer",
                                               "theft_loss",
                                               "theft_events",
                                               "intruders",
                                               "fire_alarm_active",
                                               "fire_alarm_beep_timer",
                                               "fire_alarm_silenced",
                                               "heat",
                                               "heat_warning_stage",
                                               "heat_stroke",
                                               "pee",
                                               "pee_warning_stage",
                                               "pee_accidents",
                                               "stained",
                                               "puddles",
                                               "toilet_working",
                                               "toilet_flush_works",
                                               "socks_only",
                                               "task_board_live",
                                               "task_seeded",
                                               "scheduled_shift_tasks",
                                               "patrol_rounds_seeded",
                                               "life_tasks_seeded",
                                               "life_task_ids",
                                               "life_tasks_completed",
                                               "tasks_completed",
                                               "photos_completed",
                                               "shift_over",
                                               "return_task_added",
                                               "early_departure",
                                               "inspection_roll",
                                               "inspection_trigger",
                                               "inspection_started",
                                               "inspection_active",
                                               "inspection_done",
                                               "inspection_step",
                                               "inspection_manager_room",
                                               "inspection_manager_pos",
                                               "inspection_manager_target",
                                               "inspection_manager_facing",
                                               "inspection_assistant_pos",
                                               "inspection_hold",
                                               "inspection_lag_timer",
                                               "inspection_lag_warning",
                                               "inspection_step_announced",
                                               "inspection_dialogue",
                                               "inspection_dialogue_timer",
                                               "inspection_perfect_escort",
                                               "rabbits",
                                               "bird_rescue_roll",
                                               "bird_rescue_trigger",
                                               "bird_rescue_started",
                                               "bird_rescue_done",
                                               "bird_rescue_room",
                                               "bird_rescue_pos",
                                               "bird_rescue_target",
                                               "bird_rescue_darts",
                                               "bird_rescue_flee_cooldown",
                                               "wolf_roll",
                                               "wolf_trigger",
                                               "wolf_started",
                                               "wolf_room",
                                               "wolf_pos",
                                               "wolf_timer",
                                               "paranormal_roll",
                                               "paranormal_trigger",
                                               "paranormal_started",
                                               "paranormal_kind",
                                               "paranormal_room",
                                               "paranormal_pos",
                                               "paranormal_timer",
                                               "officer_calls",
                                               "officer_call_cursor",
                                               "officer_call_active",
                                               "officer_call_message_index",
                                               "score_finalized",
                                               "shift_score",
                                               "shift_rating",
                                               "score_bonus",
                                               "detail_variant"};
    return keys;
}

using site_state = SiteFixture;

TEST_F(site_state, SetUpBuildsExactlyTheRecordsKeysAtTheirSetUpValues) {
    // Checks the list itself before using it. A set drops repeats, so a key typed twice would
    // leave fewer than 124 and show up here, not as a puzzling mismatch later.
    ASSERT_EQ(site_keys().size(), 124u);
    rt.init_accordium_level();
    // A reference to the live record. Nothing below sets the shift up again, so one set-up is read
    // throughout.
    const Dictionary& s = rt.state();
    std::set<std::string> got;
    for (size_t i = 0; i < s.size(); ++i) got.insert(s.key_at(i).as_string());
    EXPECT_EQ(got, site_keys());
    // Compares the raw size as well, since the set built above would fold two record keys that
    // read as the same string into one.
    EXPECT_EQ(s.size(), 124u);

    // Fixed set-up values.
    const std::pair<const char*, Variant> fixed[] = {{"driving", true},
                                                     {"parked", false},
                                                     {"parked_car_pos", Vector2(640, 566)},
                                                     {"car_speed", 0.0},
                                                     {"car_heading", 0.0},
                                                     {"route_crashed", false},
                                                     {"cop_stage", ""},
                                                     {"speed_car_phase", "idle"},
                                                     {"speed_car_nearest_gap", 999.0},
                                                     {"keycard", false},
                                                     {"lockbox_kicks", int64_t(0)},
                                                     {"door_rearm_deadline", -1.0},
                                                     {"theft_loss", int64_t(0)},
                                                     {"heat", 0.0},
                                                     {"shift_over", false},
                                                     {"inspection_step_announced", int64_t(-1)},
                                                     {"inspection_manager_facing", "front"},
                                                     {"inspection_perfect_escort", true},
                                                     {"shift_rating", ""},
                                                     {"score_finalized", false}};
    // One line checks twenty pairs, so the key is printed to tell which one differs.
    for (const auto& [key, value] : fixed) EXPECT_EQ(s.get(key), value) << key;
    // The two headings come from pi, about -1.5708 and 3.1416, and are compared with a small
    // tolerance. The numbers in the table above can be stored exactly and need none.
    EXPECT_NEAR(s.get("parked_car_heading").as_float(), -M_PI / 2, 1e-9);
    EXPECT_NEAR(s.get("speed_car_heading").as_float(), M_PI, 1e-9);

    // Drawn values within their ranges.
    const Array code = s.get("lockbox_code").as_array();
    // An ASSERT, because code[0] and wheels[0] are indexed below and an empty array must stop the
    // test here.
    ASSERT_EQ(code.size(), 4u);
    for (const Variant& d : code) EXPECT_TRUE(d.as_int() >= 0 && d.as_int() <= 9);
    EXPECT_EQ(s.get("lockbox_digits"), Variant(code));
    Array wheels = s.get("lockbox_digits").as_array();
    // 42 cannot be a digit from 0 to 9, so finding it in the code could have one cause: both keys
    // sharing the same array. Turning a wheel would then change the code along with it, and a
    // wrong setting could not be told from the right one.
    wheels[0] = int64_t(42);
    EXPECT_NE(code[0].as_int(), 42) << "the wheels are a copy of the code";
    // Both ends count as inside. Values such as detail_variant go through as_float too, so one
    // helper serves them, and the message prints the key with the value it had.
    const auto within = [&](const char* key, double lo, double hi) {
        const double v = s.get(key).as_float();
        EXPECT_TRUE(v >= lo && v <= hi) << key << " " << v;
    };
    // The seed is fixed, so a run tests one draw against each range and not the range's full
    // width. Bounds are written down here instead of the drawn numbers, so a change in the order
    // of draws does not break these checks.
    within("traffic_timer", 5, 10);
    within("pee", 18, 30);
    within("toilet_working", 0, 3);
    within("detail_variant", 0, 3);
    // The four triggers are fractions of the fixture's shift length of 720. The inspection falls
    // between 129.6 and 417.6, the bird rescue between 172.8 and 518.4, the wolf between 244.8 and
    // 576 and the paranormal event between 273.6 and 633.6, so they come before the shift ends.
    // Changing shift_length in SetUp means changing the 720 here.
    within("inspection_trigger", 720 * 0.18, 720 * 0.58);
    within("bird_rescue_trigger", 720 * 0.24, 720 * 0.72);
    within("wolf_trigger", 720 * 0.34, 720 * 0.8);
    within("paranormal_trigger", 720 * 0.38, 720 * 0.88);
    const std::string style = s.get("keycard_style").as_string();
    EXPECT_TRUE(style == "green_fob" || style == "white_lanyard");
    const std::string wolf = s.get("wolf_room").as_string();
    EXPECT_TRUE(wolf == "accordium_west" || wolf == "accordium_east" || wolf == "accordium_rear");
    // The position belongs to the room named in wolf_room, so it is tested against that room and
    // not the one the officer is in.
    EXPECT_FALSE(rt.is_position_blocked_in_room(s.get("wolf_pos").as_vector2(), 22, wolf));
    EXPECT_EQ(s.get("windows_unlocked").as_array().size(), 10u);
    // A missing counter reads as zero, so the first set-up of a fresh probe brings it to one.
    EXPECT_EQ(rt.stat("accordium_runs"), 1);
    // A lower bound: set-up has to save, but how often is left open.
    EXPECT_GE(rt.saves, 1);
}

TEST_F(site_state, EachShiftStartsFromTheSetUpAgainWithTheArrivalTask) {
    // The first set-up gives the test a complete record to spoil, as when one shift follows
    // another in the same program.
    rt.init_accordium_level();
    // The planted values differ from the set-up ones: a puddle, a score of 900 and an empty window
    // list. A set-up that merely filled in missing keys would leave them standing.
    rt.state()["puddles"] = Array{Dictionary{{"room", "accordium_lobby"}}};
    rt.state()["shift_score"] = int64_t(900);
    rt.state()["windows_unlocked"] = Array();
    // The overlay and the guard flag are fields of the runtime, not keys of the record. Replacing
    // the record would not reset them, so set-up has to do that separately.
    rt.accordium_overlay = "lockbox";
    rt.accordium_door_guard_active = true;
    rt.init_accordium_level();
    // The task list is made by its own call, after the record has been rebuilt.
    rt.init_accordium_service_tasks();
    EXPECT_TRUE(rt.state().get("puddles").as_array().empty());
    EXPECT_EQ(rt.state().get("shift_score").as_int(), 0);
    // Back to ten from the planted empty array. For the windows an empty list is the wrong answer,
    // unlike for the puddles.
    EXPECT_EQ(rt.state().get("windows_unlocked").as_array().size(), 10u);
    EXPECT_EQ(rt.accordium_overlay, "");
    EXPECT_FALSE(rt.accordium_door_guard_active);
    // Also kept outside the record, so the key comparison in the first test does not cover it.
    EXPECT_EQ(rt.accordium_speed_car_pos, Vector2(1210, 566));
    // An ASSERT, as the next line takes the first entry. Exactly one task also shows that nothing
    // else is on the board at the start.
    ASSERT_EQ(rt.service_tasks.size(), 1u);
    const Dictionary arrive = rt.service_tasks[0].as_dictionary();
    EXPECT_EQ(arrive.get("id").as_string(), "accordium_arrive");
    EXPECT_EQ(arrive.get("room").as_string(), "accordium_front");
    // The same point as parked_car_pos in a fresh record.
    EXPECT_EQ(arrive.get("pos").as_vector2(), Vector2(640, 566));
    EXPECT_EQ(arrive.get("duration").as_float(), 0.0);
    EXPECT_EQ(arrive.get("source").as_string(), "required");
    EXPECT_TRUE(rt.floaters.empty()) << "the arrival task comes unannounced";
}

TEST_F(site_state, TheDoorBackHoldsOffUntilTheOfficerStepsClear) {
    rt.init_accordium_level();
    // Set-up leaves driving true, and this test needs an officer on foot.
    rt.state()["driving"] = false;
    // A running cooldown could hold a door back for its own reasons, so it is cleared before the
    // first door is tried.
    rt.door_cooldown = 0.0;
    // Through the lobby's north door into the main corridor, arriving beside the door back.
    rt.current_room = "accordium_lobby";
    rt.player_pos = Vector2(640, 140);
    // One call does both halves: it moves the officer into the hall and arms the guard around the
    // door that leads back to the lobby.
    rt.check_doors();
    ASSERT_EQ(rt.current_room, "accordium_main_hall");
    ASSERT_TRUE(rt.accordium_door_guard_active);
    // The rectangle covers x from 580 to 700 and y from 642 to 680. The positions used below are
    // measured from these edges.
    EXPECT_EQ(rt.accordium_door_guard_rect, Rect2(580, 642, 120, 38));
    // Standing inside the door back does not send the officer back...
    rt.door_cooldown = 0.0;
    // Three below the top edge at 642, so inside the door. The cooldown was cleared again just
    // before, which leaves the guard as the reason the room stays the same.
    rt.player_pos = Vector2(640, 645);
    rt.check_doors();
    EXPECT_EQ(rt.current_room, "accordium_main_hall");
    // ...but walking more than 26 clear of it and back in does.
    rt.player_pos = Vector2(640, 600);
    // y = 600 is 42 above the top edge, beyond the 26 needed; 616 would be the border. The guard
    // is lifted inside check_doors, so this call is needed while the officer stands clear.
    // Stepping out and back without it would leave the guard active.
    rt.check_doors();
    EXPECT_FALSE(rt.accordium_door_guard_active);
    rt.player_pos = Vector2(640, 645);
    // The officer is at the same point that did nothing a moment ago. The guard is off and no door
    // has been used since the cooldown was cleared, so this time the door works.
    rt.check_doors();
    EXPECT_EQ(rt.current_room, "accordium_lobby");
}

}  // namespace
