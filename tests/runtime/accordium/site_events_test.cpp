// The shift's events on a seeded generator: the police stop while driving off and while waiting,
// the speeding car's gap, the needs at their thresholds, radio calls rung late and clicked
// through, and the manager's tour with and without complaints.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "plume/canvas_recording.hpp"
#include "plume/resources.hpp"
#include "runtime/accordium/events_probe.hpp"

namespace {

using accordium_test::EventsProbe;
using plume::Array;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

// Steps the shift's events a frame of DT at a time and checks their thresholds, timers, messages
// and statistics. Each test sets the room, clock and state that an event looks at, calls that
// event's own update, and reads the result from rt.state(), the floaters, sounds and stats. SetUp
// turns the random rolls off, so an event that depends on one runs just where a test switches it
// on. Most updates do not move rt.elapsed themselves; run() does it for them, while tests that
// loop by hand either set the clock or leave it standing. The tour tests add a fixture that walks
// beside the manager, and the last tests draw into a recording canvas.
const double DT = 0.05;

// Uses the probe with the real event bodies in place of the plain site probe, so the updates
// called here have their full effect.
class SiteEvents : public accordium_test::SiteFixtureOf<EventsProbe> {
protected:
    void SetUp() override {
        SiteFixtureOf::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so without this
        // check the setup would go on with a runtime that is not ready.
        if (HasFatalFailure()) return;
        rt.selected_shift_start_hour = 18;
        // Tests with a table of cases call SetUp() again for each case, so whatever a case leaves
        // in the statistics, messages, sounds, run count and joystick has to be cleared here.
        rt.save_data["stats"] = Dictionary();
        rt.floaters.clear();
        rt.sounds.clear();
        rt.run_ends = 0;
        rt.joystick_vector = Vector2();
        rt.init_accordium_level();
        // Comes after the level's init, so that whatever it rolled is overwritten.
        for (const char* roll : {"cop_roll", "inspection_roll", "bird_rescue_roll", "wolf_roll", "paranormal_roll"})
            rt.state()[roll] = false;
    }

    void drive_at(const std::string& room, Vector2 p) {
        rt.current_room = room;
        rt.player_pos = p;
        rt.state()["driving"] = true;
    }
    // Seconds of frames of one step, with the shift clock running.
    template <class Step>
    void run(double seconds, Step step) {
        // Rounds to the nearest whole number of frames, since a quotient such as 5.85 / 0.05 may
        // come out just under 117 and would lose a frame when cut off. The clock moves before the
        // step, so the step sees the new time.
        for (int i = 0; i < int(std::lround(seconds / DT)); ++i) {
            rt.elapsed += DT;
            step();
        }
    }
    // Counts whole-text matches among the floaters present now; a test that wants only new ones
    // clears the list first.
    int floaters_of(const std::string& text) {
        int n = 0;
        for (const auto& f : rt.floaters) n += f.text == text;
        return n;
    }
};

// ---- police stop ----

TEST_F(SiteEvents, PoliceStopStartsOnlyOnARolledShiftInTheApproachLeftOf900) {
    // Each refused case misses one condition: the roll, the x limit of 900, or the room.
    struct Case {
        bool roll;
        const char* room;
        float x;
        bool stops;
    } cases[] = {{false, "accordium_approach", 850, false},
                 {true, "accordium_approach", 950, false},
                 {true, "accordium_approach", 899, true},
                 {true, "accordium_road", 400, false}};
    for (const Case& c : cases) {
        // A fresh shift for each case, because a stop already made would hide the next one.
        SetUp();
        rt.state()["cop_roll"] = c.roll;
        drive_at(c.room, Vector2(c.x, 440));
        rt.state()["car_speed"] = 180.0;
        rt.update_accordium_police(DT);
        SCOPED_TRACE(std::string(c.room) + " " + std::to_string(c.x));
        EXPECT_EQ(rt.accordium_overlay == "cop", c.stops);
        EXPECT_EQ(rt.state().get("cop_stage").as_string(), c.stops ? "roll" : "");
        EXPECT_EQ(rt.stat("accordium_cop_stops"), c.stops ? 1 : 0);
        if (c.stops) {
            // The car arrives at 180 and is halted in the same frame that opens the overlay.
            EXPECT_EQ(rt.state().get("car_speed").as_float(), 0.0);
        }
    }
    // Once per shift.
    rt.accordium_overlay.clear();
    rt.accordium_begin_police_stop();
    EXPECT_EQ(rt.stat("accordium_cop_stops"), 1);
}

TEST_F(SiteEvents, WaitingAtTheCruiserEndsByDrivingOffOrInATicket) {
    // The cases bracket two limits: an input of 0.30 drives off where 0.28 does not, and the
    // ticket comes once six seconds of waiting are over. In the last case both happen in one
    // frame, and driving off wins.
    struct Case {
        float input;
        double wait;
        const char* stage;
    } cases[] = {{0.30f, 0.05, "done"}, {0.28f, 5.9, "waiting"}, {0.28f, 6.05, "ticket"}, {0.6f, 6.05, "done"}};
    for (const Case& c : cases) {
        SetUp();
        rt.state()["cop_roll"] = true;
        drive_at("accordium_approach", Vector2(850, 440));
        // The first frame starts the stop; the two button presses after it take the stage from
        // "roll" through "id" to "waiting".
        rt.update_accordium_police(DT);
        rt.accordium_handle_overlay_primary();  // roll down the window
        rt.accordium_handle_overlay_primary();  // show the ID
        ASSERT_EQ(rt.state().get("cop_stage").as_string(), "waiting");
        // A steady input from the last frame only, so that the timer's last frame is the one tested.
        run(c.wait - DT, [&] { rt.update_accordium_police(DT); });
        rt.joystick_vector = Vector2(c.input, 0);
        rt.update_accordium_police(DT);
        SCOPED_TRACE(std::to_string(c.input) + " after " + std::to_string(c.wait));
        EXPECT_EQ(rt.state().get("cop_stage").as_string(), c.stage);
        const bool fled = std::string(c.stage) == "done";
        EXPECT_EQ(rt.stat("accordium_cop_fled"), fled ? 1 : 0);
        EXPECT_EQ(rt.accordium_overlay, fled ? "" : "cop");
        if (fled) {
            // The car leaves at 70 at once instead of picking up speed from zero, and driving off
            // costs no fine.
            EXPECT_EQ(rt.state().get("car_speed").as_float(), 70.0);
            EXPECT_NE(rt.floater("DID I JUST DO THAT? // YOU LEFT THE TRAFFIC STOP"), nullptr);
            EXPECT_EQ(rt.state().get("run_deductions").as_int(), 0);
        }
        if (std::string(c.stage) == "ticket") {
            const int64_t fine = rt.state().get("ticket_amount").as_int();
            EXPECT_GE(fine, 5);
            EXPECT_LE(fine, 25);
        }
        rt.joystick_vector = Vector2();
    }
}

// ---- speeding car ----

TEST_F(SiteEvents, SpeedingCarStartsWellBehindNeverClosesInsideTheGapAndPassesOnTheTurnIn) {
    // Heading pi drives left, so the other car appears to the right, behind the officer: 1085 +
    // 190 = 1275 and 560 + 18 = 578.
    drive_at("accordium_turn", Vector2(1085, 560));
    rt.state()["car_heading"] = M_PI;
    rt.update_accordium_speed_car(DT);
    ASSERT_TRUE(rt.state().get("speed_car_triggered").as_bool());
    EXPECT_EQ(rt.accordium_speed_car_pos, Vector2(1275, 578));  // at least 190 ahead; y = officer + 18
    EXPECT_NE(rt.floater("CHECK MIRROR! // CAR CLOSING FAST"), nullptr);

    // The officer crawls left; the car closes to the gap and no nearer.
    run(4.0, [&] {
        rt.player_pos.x -= 20 * float(DT);
        rt.update_accordium_speed_car(DT);
        EXPECT_GE(rt.accordium_speed_car_pos.x, rt.player_pos.x + 88 - 0.01f);
    });
    EXPECT_NEAR(rt.accordium_speed_car_pos.x, rt.player_pos.x + 88, 0.01);
    EXPECT_GE(rt.state().get("speed_car_nearest_gap").as_float(), 88.0);
    EXPECT_GE(rt.sound_count("radio@-9"), 1);

    // Out of the room it freezes.
    const Vector2 frozen = rt.accordium_speed_car_pos;
    // The clock keeps running in the other room, so an unchanged position shows that the car waits
    // and does not catch up later.
    rt.current_room = "accordium_entry_drive";
    run(1.0, [&] { rt.update_accordium_speed_car(DT); });
    EXPECT_EQ(rt.accordium_speed_car_pos, frozen);

    // Turning up the screen lets it blow past, and out at the end x.
    rt.current_room = "accordium_turn";
    // 0.9 rad away from straight up still counts as turning in.
    rt.state()["car_heading"] = -M_PI / 2 + 0.9;
    rt.update_accordium_speed_car(DT);
    EXPECT_EQ(rt.state().get("speed_car_phase").as_string(), "passing");
    // Once it is passing, the gap no longer holds the car back: it crosses from about x 1093 to
    // the end at 70 within these 6 s.
    run(6.0, [&] { rt.update_accordium_speed_car(DT); });
    EXPECT_TRUE(rt.state().get("speed_car_done").as_bool());
    EXPECT_LE(rt.accordium_speed_car_pos.x, 70.0f);
}

TEST_F(SiteEvents, SpeedingCarShowsUpEvenWhenTheOfficerTurnsInOnTheTriggerFrame) {
    drive_at("accordium_turn", Vector2(1000, 500));
    // The car already points up when the room is first updated. The trigger frame still sets
    // "closing", and the pass waits for the next frame, so the car is seen at least once.
    rt.state()["car_heading"] = -M_PI / 2;
    rt.update_accordium_speed_car(DT);
    EXPECT_EQ(rt.state().get("speed_car_phase").as_string(), "closing");
    rt.update_accordium_speed_car(DT);
    EXPECT_EQ(rt.state().get("speed_car_phase").as_string(), "passing");
}

// ---- needs ----

TEST_F(SiteEvents, HeatOutdoorsWarnsAt64And84AndStrikesAt100) {
    // The front is outdoors, and starting from 0 makes the times below readable as rates: 64 in
    // 156 s and 84 in 205 s are both about 0.41 per s, which reaches 100 near 244 s, inside the
    // loop's 300.
    stand("accordium_front", Vector2(640, 430));
    rt.state()["heat"] = 0.0;
    double rising = -1, danger = -1;
    for (double t = 0; t < 300 && rt.run_ends == 0; t += DT) {
        rt.accordium_apply_needs(DT);
        // The check for a negative time keeps the first frame in which the message was seen; the
        // floater stays in the list afterwards.
        if (rising < 0 && floaters_of("HEAT RISING // EXTENDED EXTERIOR PATROL")) rising = t;
        if (danger < 0 && floaters_of("HEAT DANGER // GET INSIDE OR COOL OFF")) danger = t;
    }
    EXPECT_NEAR(rising, 156, 1);
    EXPECT_NEAR(danger, 205, 1);
    EXPECT_EQ(rt.run_ends, 1);
    EXPECT_TRUE(rt.state().get("heat_stroke").as_bool());
    EXPECT_EQ(rt.stat("accordium_heat_strokes"), 1);
    EXPECT_EQ(rt.run_failure_reason, "HEAT STROKE // MAYBE SECURITY SHOULD HAVE INCLUDED WATER IN THE POST ORDERS.");
}

TEST_F(SiteEvents, StepsInsideAt99CoolDownAndWarningsRepeatOnlyAfterFallingBelow48) {
    stand("accordium_lobby", Vector2(640, 430));
    rt.state()["heat"] = 99.0;
    // Stage 2 means both warnings have been given, so the test starts with nothing left to say.
    rt.state()["heat_warning_stage"] = int64_t(2);
    run(10, [&] { rt.accordium_apply_needs(DT); });
    // Indoors the heat falls by 1.35 per s, which takes 99 to 85.5 in ten seconds and away from
    // the stroke at 100.
    EXPECT_NEAR(rt.state().get("heat").as_float(), 99 - 13.5, 0.1);
    EXPECT_EQ(rt.run_ends, 0);

    // The order matters. Cooling to 50 leaves the warnings spent, so heating to 86 passes both
    // limits in silence; cooling to 47 goes below 48 and makes both due again.
    for (double low : {50.0, 47.0}) {
        rt.floaters.clear();
        stand("accordium_lobby", Vector2(640, 430));
        while (rt.state().get("heat").as_float() > low) rt.accordium_apply_needs(DT);
        stand("accordium_front", Vector2(640, 430));
        while (rt.state().get("heat").as_float() < 86) rt.accordium_apply_needs(DT);
        const int expected = low < 48 ? 1 : 0;
        EXPECT_EQ(floaters_of("HEAT RISING // EXTENDED EXTERIOR PATROL"), expected) << low;
        EXPECT_EQ(floaters_of("HEAT DANGER // GET INSIDE OR COOL OFF"), expected) << low;
    }
}

TEST_F(SiteEvents, BladderReachesAnAccidentOnTheShiftsClockAndLeavesAPuddleEachTime) {
    stand("accordium_lobby", Vector2(500, 430));
    rt.state()["pee"] = 30.0;
    double accident = -1;
    for (double t = 0; t < 400 && accident < 0; t += DT) {
        rt.accordium_apply_needs(DT);
        if (rt.state().get("pee_accidents").as_int() == 1) accident = t;
    }
    // 70 points at 145 / 720 per second take 347.6 s.
    EXPECT_NEAR(accident, 348, 1);  // 145 / 720 per second from 30
    // An accident sets the need back to 18, not to zero, so the next one comes sooner than a full
    // bladder's time.
    EXPECT_NEAR(rt.state().get("pee").as_float(), 18.0, 1e-9);
    EXPECT_TRUE(rt.state().get("stained").as_bool());
    EXPECT_EQ(floaters_of("PEE NEED RISING // MAYBE FIND THE RESTROOM"), 1);
    EXPECT_EQ(floaters_of("BATHROOM EMERGENCY // FIND A FIXTURE OR PEE HERE"), 1);
    rt.player_pos = Vector2(700, 450);
    // One frame adds about 0.01007, just enough to carry 99.99 over 100.
    rt.state()["pee"] = 99.99;
    rt.accordium_apply_needs(DT);
    const Array puddles = rt.state().get("puddles").as_array();
    ASSERT_EQ(puddles.size(), 2u);
    // New puddles go to the end of the list, so index 1 is the second accident, at the officer's
    // new position.
    EXPECT_EQ(puddles.get(1).as_dictionary().get("source").as_string(), "accident");
    EXPECT_EQ(puddles.get(1).as_dictionary().get("pos").as_vector2(), Vector2(700, 450));
    EXPECT_EQ(rt.stat("accordium_pee_accidents"), 2);
    // Relief spammed at a sink keeps the list bounded: the oldest go first.
    for (int i = 0; i < 100; ++i) rt.accordium_make_puddle(Vector2(float(i), 0), "accordium_bathroom", "sink");
    const Array kept = rt.state().get("puddles").as_array();
    ASSERT_EQ(kept.size(), 64u);
    EXPECT_EQ(kept.get(63).as_dictionary().get("pos").as_vector2(), Vector2(99, 0));

    // A short shift fills at the 300 s rate; driving freezes both needs.
    rt.shift_length = 240;
    rt.state()["pee"] = 20.0;
    rt.accordium_apply_needs(1.0);
    EXPECT_NEAR(rt.state().get("pee").as_float(), 20 + 145.0 / 300, 1e-9);
    rt.state()["driving"] = true;
    // Ten seconds at the rate above would add almost 5 points, so an unchanged value shows the
    // freeze.
    rt.accordium_apply_needs(10.0);
    EXPECT_NEAR(rt.state().get("pee").as_float(), 20 + 145.0 / 300, 1e-9);
}

// ---- ambient encounters ----

TEST_F(SiteEvents, WolfIsSeenOnlyAtNightInItsRoomOnce) {
    rt.state()["wolf_roll"] = true;
    rt.state()["wolf_trigger"] = 0.3 * rt.shift_length;
    // The level chose the room at random, so the test stands wherever that is.
    const std::string room = rt.state().get("wolf_room").as_string();
    stand(room, Vector2(640, 430));
    rt.elapsed = 0.2 * rt.shift_length;  // night, before the trigger
    rt.update_accordium_ambient_events(DT);
    EXPECT_FALSE(rt.state().get("wolf_started").as_bool());
    rt.elapsed = 0.9 * rt.shift_length;  // past the trigger, but dawn
    rt.update_accordium_ambient_events(DT);
    EXPECT_FALSE(rt.accordium_is_night());
    EXPECT_FALSE(rt.state().get("wolf_started").as_bool());
    // Back before dawn the sighting starts, which shows that the refusals above did not use it up.
    // Night ends between 0.85 and 0.9 of the shift.
    rt.elapsed = 0.85 * rt.shift_length;
    rt.update_accordium_ambient_events(DT);
    EXPECT_TRUE(rt.state().get("wolf_started").as_bool());
    rt.update_accordium_ambient_events(DT);
    EXPECT_EQ(rt.stat("accordium_wolf_sightings"), 1);
    // The frame that starts the sighting already takes its time off the 8.5 s, hence two frames
    // and not one.
    EXPECT_NEAR(rt.state().get("wolf_timer").as_float(), 8.5 - 2 * DT, 1e-9);
}

TEST_F(SiteEvents, BirdDartsThreeTimesThenSlowsDownAndIsCaughtByStanding) {
    rt.state()["bird_rescue_roll"] = true;
    // The trigger time has passed by a second; the rescue also belongs to a shift in which the
    // building was entered.
    rt.state()["entered_building"] = true;
    rt.state()["bird_rescue_trigger"] = 10.0;
    rt.elapsed = 11.0;
    stand("accordium_lobby", Vector2(100, 100));
    rt.update_accordium_ambient_events(DT);
    ASSERT_TRUE(rt.state().get("bird_rescue_started").as_bool());
    const std::string room = rt.state().get("bird_rescue_room").as_string();
    // The rescue is a service task like others, which is why standing still can finish it below.
    ASSERT_GE(rt.task_index("accordium_bird_rescue"), 0);
    rt.current_room = room;
    // Close enough to startle it, too far to catch it: three darts, then it only drifts.
    for (int i = 0; i < 100; ++i) {
        rt.player_pos = rt.state().get("bird_rescue_pos").as_vector2() + Vector2(80, 0);
        rt.update_accordium_ambient_events(DT);
    }
    EXPECT_EQ(rt.state().get("bird_rescue_darts").as_int(), 3);
    const Vector2 before = rt.state().get("bird_rescue_pos").as_vector2();
    // The target is set straight below and far off, so a single frame moves in a known direction
    // and does not reach it: 34 * 0.05 = 1.7.
    rt.state()["bird_rescue_target"] = before + Vector2(0, 100);
    rt.update_accordium_ambient_events(DT);
    EXPECT_NEAR(rt.state().get("bird_rescue_pos").as_vector2().distance_to(before), 34 * DT, 1e-3);
    // Both updates are needed: the first moves the bird and the second adds the standing time that
    // catches it. The officer is put back beside it each frame, and the bound of 100 frames ends
    // the loop if the catch fails.
    for (int i = 0; i < 100 && !rt.state().get("bird_rescue_done").as_bool(); ++i) {
        rt.player_pos = rt.state().get("bird_rescue_pos").as_vector2() + Vector2(20, 0);
        rt.update_accordium_ambient_events(DT);
        rt.update_accordium_service_tasks(DT);
    }
    EXPECT_EQ(rt.state().get("bird_rescue_darts").as_int(), 3);
    EXPECT_TRUE(rt.state().get("bird_rescue_done").as_bool());
    EXPECT_EQ(rt.stat("accordium_bird_rescues"), 1);
}

TEST_F(SiteEvents, ShiftsDrawThreeOrFourDifferentCallsNearTheirSlots) {
    const double slots[] = {0.22, 0.45, 0.68, 0.84};
    std::set<size_t> counts;
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        // Calls are drawn again for each seed without a new level, so sixty shifts' worth can be
        // compared quickly.
        rt.rng.set_seed(seed);
        const Array calls = rt.accordium_seed_officer_calls();
        counts.insert(calls.size());
        std::set<std::string> ids;
        for (size_t i = 0; i < calls.size(); ++i) {
            const Dictionary c = calls.get(i).as_dictionary();
            ids.insert(c.get("id").as_string());
            const double f = c.get("trigger").as_float() / rt.shift_length;
            // Call i belongs to slot i and may shift by 0.035 of the night. The upper bound of
            // 0.86 matters for the last slot, where 0.84 + 0.035 would reach 0.875.
            EXPECT_LE(std::fabs(f - slots[i]), 0.035 + 1e-9);
            EXPECT_GE(f, 0.12 - 1e-9);
            EXPECT_LE(f, 0.86 + 1e-9);
        }
        // A repeated id would be merged in the set and make it smaller than the list.
        EXPECT_EQ(ids.size(), calls.size());
    }
    // Both sizes have to turn up among the seeds, so a generator that always gave three calls
    // would fail.
    EXPECT_EQ(counts, (std::set<size_t>{3, 4}));
}

TEST_F(SiteEvents, ADueCallWaitsForTheBuildingAndRingsAtOnceOnEntry) {
    rt.state()["officer_calls"] =
        Array{rt.accordium_officer_call_definition("hollis"), rt.accordium_officer_call_definition("tox_socks")};
    stand("accordium_front", Vector2(640, 430));
    // Both calls are due by now, so what holds them back below is first the building not being
    // entered and then the open overlay.
    rt.elapsed = 500;
    rt.accordium_update_officer_calls(DT);
    EXPECT_EQ(rt.accordium_overlay, "");
    rt.state()["entered_building"] = true;
    rt.accordium_overlay = "lockbox";
    rt.accordium_update_officer_calls(DT);
    EXPECT_EQ(rt.accordium_overlay, "lockbox");
    rt.accordium_overlay.clear();
    rt.accordium_update_officer_calls(DT);
    ASSERT_EQ(rt.accordium_overlay, "officer_call");
    EXPECT_NE(rt.floater("RADIO CALL // DR HOLLIS"), nullptr);

    // Three messages: next, next, end; the second call only after that.
    for (int64_t i = 1; i <= 2; ++i) {
        // An update while the call is open must neither restart it nor let the second due call
        // take its place.
        rt.accordium_update_officer_calls(DT);
        rt.accordium_handle_officer_call_primary();
        EXPECT_EQ(rt.state().get("officer_call_message_index").as_int(), i);
    }
    rt.accordium_handle_officer_call_primary();
    EXPECT_EQ(rt.accordium_overlay, "");
    EXPECT_EQ(rt.stat("accordium_officer_calls"), 1);
    // The second call, overdue all along, rings in the first frame after the end of the first.
    rt.accordium_update_officer_calls(DT);
    ASSERT_EQ(rt.accordium_overlay, "officer_call");
    // This call has one message, so the first press already ends it, and ending it is what gives
    // the order.
    rt.accordium_handle_officer_call_primary();
    EXPECT_TRUE(rt.state().get("socks_only").as_bool());
    EXPECT_EQ(rt.stat("accordium_socks_orders"), 1);
    EXPECT_EQ(rt.stat("accordium_officer_calls"), 2);
}

TEST_F(SiteEvents, CallsPendingAtSevenAreDroppedAndTheSocksOrderCountsOnce) {
    rt.state()["officer_calls"] = Array{rt.accordium_officer_call_definition("tox_mud")};
    stand("accordium_lobby", Vector2(640, 430));
    rt.state()["entered_building"] = true;
    // The building is entered, no overlay is open and the call is due, so the end of the shift
    // alone keeps it silent.
    rt.state()["shift_over"] = true;
    rt.elapsed = 730;
    rt.accordium_update_officer_calls(DT);
    EXPECT_EQ(rt.accordium_overlay, "");

    // The order is already in force, so finishing the call again leaves its count at 0.
    rt.state()["socks_only"] = true;
    rt.state()["officer_call_active"] = rt.accordium_officer_call_definition("tox_socks");
    rt.accordium_overlay = "officer_call";
    rt.accordium_finish_officer_call();
    EXPECT_EQ(rt.stat("accordium_socks_orders"), 0);
}

TEST_F(SiteEvents, MessagesWrapAtSpacesAndALongWordStandsAlone) {
    // The limit is inclusive: "one two" is exactly 7 long and "exactly ten" exactly 11. A word
    // over the limit is kept whole on its own line, and an empty text gives no lines, not one
    // empty line.
    struct Case {
        const char* text;
        int max;
        std::vector<std::string> lines;
    } cases[] = {{"one two three", 7, {"one two", "three"}},
                 {"a verylongwordindeed b", 6, {"a", "verylongwordindeed", "b"}},
                 {"", 10, {}},
                 {"exactly ten", 11, {"exactly ten"}}};
    for (const Case& c : cases) {
        const Array got = rt.accordium_wrap_message(c.text, c.max);
        std::vector<std::string> lines;
        for (const Variant& l : got) lines.push_back(l.as_string());
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

// ---- the manager's tour ----

class SiteTour : public SiteEvents {
protected:
    // Starts the tour at the very moment of its trigger. Another task is already open so that
    // escort_frame can check that the tour's task is put in front of it, and the officer stands in
    // a different room from the manager.
    void start_tour() {
        rt.state()["inspection_roll"] = true;
        rt.state()["inspection_trigger"] = 100.0;
        rt.state()["entered_building"] = true;
        rt.elapsed = 100.0;
        stand("accordium_dining", Vector2(640, 430));
        rt.service_tasks.push_back(rt.make_service_task("accordium_photo_1", "accordium_dining", Vector2(300, 300),
                                                        "Photo", "PHOTO", "camera", 20, "scheduled", 2.0));
        rt.update_accordium_manager_inspection(DT);
        ASSERT_TRUE(rt.state().get("inspection_active").as_bool());
    }
    Vector2 manager() { return rt.state().get("inspection_manager_pos").as_vector2(); }
    std::string manager_room() { return rt.state().get("inspection_manager_room").as_string(); }
    // Beside the manager, in his room, for a frame.
    void escort_frame() {
        // Room and position are taken anew each frame, because the manager may have gone to
        // another room in the last update.
        rt.current_room = manager_room();
        rt.player_pos = manager() + Vector2(40, 0);
        rt.elapsed += DT;
        rt.update_accordium_manager_inspection(DT);
        // The update may have finished the tour and removed its task, so its place in the list is
        // checked only while the tour goes on.
        if (rt.state().get("inspection_active").as_bool()) {
            EXPECT_EQ(rt.task_index("accordium_manager_tour"), 0);
        }
    }
    // Escorts him to the end; the rooms in the order he stopped in them.
    std::vector<std::string> escort_to_end() {
        std::vector<std::string> rooms;
        // At most 120 s of frames. A tour that gets stuck ends the loop, and the caller's check of
        // inspection_done then fails.
        for (int i = 0; i < 20 * 120 && rt.state().get("inspection_active").as_bool(); ++i) {
            // A new entry is made when the room changes or when the step has moved past the
            // entries so far; the first entry belongs to step 0.
            if (rooms.empty() || rooms.back() != manager_room() ||
                rt.state().get("inspection_step").as_int() != int64_t(rooms.size()) - 1)
                rooms.push_back(manager_room());
            escort_frame();
        }
        return rooms;
    }
};

TEST_F(SiteTour, AnEscortWithoutComplaintsVisitsTheEightStopsInOrderAndPays190) {
    start_tour();
    EXPECT_NE(rt.floater("MANAGEMENT ON SITE // PROPERTY MANAGER Q + ASSISTANT"), nullptr);
    EXPECT_TRUE(rt.is_database_discovered("property_manager_q"));
    // The reward is measured as a difference, so credits already in the save do not matter.
    const int64_t credits = rt.save_data.get("credits", 0).as_int();
    const std::vector<std::string> rooms = escort_to_end();
    const std::vector<std::string> expected = {
        "accordium_lobby",       "accordium_main_hall",   "accordium_nurse_hub_a",    "accordium_common",
        "accordium_center_hall", "accordium_nurse_hub_b", "accordium_secondary_hall", "accordium_lobby"};
    EXPECT_EQ(rooms, expected);
    EXPECT_TRUE(rt.state().get("inspection_done").as_bool());
    EXPECT_EQ(rt.save_data.get("credits", 0).as_int() - credits, 190);
    EXPECT_NE(rt.floater("MANAGER Q INSPECTION COMPLETE // NO COMPLAINTS ABOUT YOUR ESCORT"), nullptr);
    EXPECT_EQ(rt.stat("accordium_manager_inspections"), 1);
    // Eight stops have seven moves between them, and the message is not repeated during a move.
    EXPECT_EQ(floaters_of("MANAGER Q MOVING TO NEXT AREA // FOLLOW HIM"), 7);
    int lines = 0;
    for (const std::string& s : rt.sounds) lines += s == "radio@-11";
    EXPECT_EQ(lines, 8);  // each stop's line said once
}

TEST_F(SiteTour, LaggingInAnotherRoomComplainsAt7sThenEvery6sAndCosts25Credits) {
    start_tour();
    rt.current_room = "accordium_dining";
    std::vector<double> complaints;
    // t starts at DT and so is the time after the frame; the slack lets the frame at 14.0 run in
    // spite of rounding.
    for (double t = DT; t <= 14.0 + 1e-9; t += DT) {
        const int before = floaters_of("Q: ARE YOU GUARDING ME OR NOT? KEEP UP.");
        rt.update_accordium_manager_inspection(DT);
        if (floaters_of("Q: ARE YOU GUARDING ME OR NOT? KEEP UP.") > before) complaints.push_back(t);
    }
    ASSERT_EQ(complaints.size(), 2u);
    EXPECT_NEAR(complaints[0], 7.0, DT + 1e-6);
    EXPECT_NEAR(complaints[1] - complaints[0], 6.0, DT + 1e-6);
    EXPECT_FALSE(rt.state().get("inspection_perfect_escort").as_bool());
    // After 14 s of lagging the timer reads 12, where it is held, so a very long absence does not
    // pile up without end.
    EXPECT_DOUBLE_EQ(rt.state().get("inspection_lag_timer").as_float(), 12.0);

    // Seven o'clock strikes mid-tour: the tour still runs to its end.
    rt.state()["shift_over"] = true;
    const int64_t credits = rt.save_data.get("credits", 0).as_int();
    escort_to_end();
    EXPECT_TRUE(rt.state().get("inspection_done").as_bool());
    // The full 190 less 25. Two complaints were made, and the deduction is still taken once.
    EXPECT_EQ(rt.save_data.get("credits", 0).as_int() - credits, 165);
    EXPECT_NE(rt.floater("MANAGER Q INSPECTION COMPLETE // MANAGEMENT HAS FINISHED COMPLAINING"), nullptr);
}

TEST_F(SiteTour, TheLagIsSharedAndOnlyTheInnerRangeLetsTheInspectionProgress) {
    start_tour();
    rt.current_room = "accordium_dining";
    // Five seconds are too short for a complaint from another room, which takes seven. The time is
    // kept when the officer enters the manager's room, where it is already enough for the
    // complaint expected there.
    run(5.0, [&] { rt.update_accordium_manager_inspection(DT); });
    // In his room but far off: the second complaint at once.
    rt.current_room = manager_room();
    rt.player_pos = manager() + Vector2(0, -300);
    rt.update_accordium_manager_inspection(DT);
    EXPECT_EQ(floaters_of("Q: HELLO? SECURITY? I'M WALKING HERE."), 1);

    // At his target, 250 away: he stands and the hold does not grow; within 210 it does.
    const Vector2 target = rt.state().get("inspection_manager_target").as_vector2();
    // Putting the manager on his target removes the walk, so the next seconds test the waiting
    // alone.
    rt.state()["inspection_manager_pos"] = target;
    rt.player_pos = target + Vector2(250, 0);
    run(1.0, [&] { rt.update_accordium_manager_inspection(DT); });
    EXPECT_EQ(rt.state().get("inspection_hold").as_float(), 0.0);
    EXPECT_EQ(rt.state().get("inspection_dialogue").as_string(), "");
    rt.player_pos = target + Vector2(150, 0);
    run(1.0, [&] { rt.update_accordium_manager_inspection(DT); });
    // The hold counts in seconds, and 1.0 showing as 40% means that this stop takes 2.5 s.
    EXPECT_NEAR(rt.state().get("inspection_hold").as_float(), 1.0, 1e-6);
    EXPECT_EQ(rt.service_task_status_text, "MANAGER Q INSPECTION // 40%");
    EXPECT_EQ(rt.state().get("inspection_dialogue").as_string().rfind("Q: ", 0), 0u);
}

// ---- HUD ----

TEST_F(SiteEvents, NeedsPanelWarnsFromTheThresholdsAndGivesWayToTheDrivingPanel) {
    plume::RecordingCanvas canvas;
    rt.draw_canvas = &canvas;
    struct Case {
        double heat, pee;
        bool inside, emergency;
    } cases[] = {{83.9, 89.9, false, false}, {84, 90, true, true}};
    for (const Case& c : cases) {
        canvas.clear_calls();
        stand("accordium_lobby", Vector2(640, 430));
        rt.state()["heat"] = c.heat;
        rt.state()["pee"] = c.pee;
        rt.state()["heat_warning_stage"] = int64_t(0);
        rt.draw_accordium_needs_hud();
        EXPECT_EQ(canvas.find_texts_containing("GET INSIDE").size(), c.inside ? 1u : 0u);
        EXPECT_EQ(canvas.find_texts_containing("EMERGENCY").size(), c.emergency ? 1u : 0u);
    }
    canvas.clear_calls();
    drive_at("accordium_road", Vector2(640, 430));
    rt.state()["car_speed"] = 150.0;
    // Both panels are drawn in turn, as they share the screen: while driving, the needs panel must
    // add nothing, and a speed of 150 reads as 24 MPH.
    rt.draw_accordium_needs_hud();
    rt.draw_accordium_driving_hud();
    EXPECT_TRUE(canvas.find_texts_containing("HEAT").empty());
    EXPECT_EQ(canvas.find_texts_containing("24 MPH").size(), 1u);
    EXPECT_TRUE(canvas.find_texts_containing(rt.accordium_parking_guidance()).empty());
    // The canvas is local to this test, so the runtime must not keep a pointer to it after the
    // return.
    rt.draw_canvas = nullptr;
}

TEST_F(SiteEvents, PoliceStopOverlayShowsEachStagesButtonAndOnlyABannerAtTheCruiser) {
    plume::RecordingCanvas canvas;
    rt.draw_canvas = &canvas;
    struct Case {
        const char* stage;
        const char* button;
        bool dimmed;
    } cases[] = {{"roll", "CLICK TO ROLL DOWN WINDOW", true},
                 {"id", "CLICK TO SHOW ID", true},
                 {"waiting", nullptr, false},
                 {"ticket", "CLICK TO RECEIVE TICKET", true},
                 {"receipt", "PUT TICKET AWAY", true}};
    rt.state()["ticket_amount"] = int64_t(17);
    for (const Case& c : cases) {
        canvas.clear_calls();
        rt.state()["cop_stage"] = c.stage;
        rt.draw_accordium_cop_overlay();
        SCOPED_TRACE(c.stage);
        bool dimmed = false;
        for (const plume::CanvasCall* r : canvas.find(plume::CanvasOp::RECT))
            dimmed = dimmed || (r->rect == plume::Rect2(0, 0, 1280, 720) && r->color.a > 0.6f);
        EXPECT_EQ(dimmed, c.dimmed);
        if (c.button) {
            EXPECT_EQ(canvas.find_texts_containing(c.button).size(), 1u);
        } else {
            EXPECT_EQ(canvas.find_texts_containing("TRAFFIC STOP // OFFICER AT CRUISER").size(), 1u);
            EXPECT_TRUE(canvas.find_texts_containing("CLICK").empty());
        }
    }
    // The canvas still holds the last case, the receipt, so the order of the table matters for
    // these two checks.
    EXPECT_EQ(canvas.find_texts_containing("FINE: 17 SHIFT CREDITS").size(), 1u);
    EXPECT_EQ(canvas.find_texts_containing("CORVANE COURT // CITATION").size(), 1u);

    // A call's button reads NEXT while another message follows.
    rt.state()["officer_call_active"] = rt.accordium_officer_call_definition("hollis");
    // This call has three messages, so the indexes 0 and 1 offer NEXT and index 2 offers END CALL,
    // with the other label absent each time.
    for (int64_t i = 0; i < 3; ++i) {
        canvas.clear_calls();
        rt.state()["officer_call_message_index"] = i;
        rt.draw_accordium_officer_call_overlay();
        EXPECT_EQ(canvas.find_texts_containing("END CALL").size(), i == 2 ? 1u : 0u) << i;
        EXPECT_EQ(canvas.find_texts_containing("NEXT").size(), i == 2 ? 0u : 1u) << i;
    }
    rt.draw_canvas = nullptr;
}

}  // namespace
