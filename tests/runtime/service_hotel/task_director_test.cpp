// The service-task list and the hotel's task director: adding rules, working by standing near,
// completions, the arrival chain, scheduled and random tasks, the desk worker and angry guests.
#include "hotel_probe.hpp"

namespace {

using namespace hotel_test;

class ServiceTasks : public HotelTest {};

// Each row adds a live task and then a second one; the list's length afterwards tells whether the
// second got in. Two ids clash when they are equal, or when their family admits one live task at a
// time.
TEST_F(ServiceTasks, AddingRefusesSameIdAndSameExclusiveFamily) {
    HotelProbe rt;
    rt.start_hotel("weenie");
    struct Case {
        const char* live;
        const char* added;
        bool accepted;
    };
    // front_desk_7 keeps out front_desk_waiting, and trash_3 keeps out trash_8, although the ids
    // differ. window_4 and window_9 may stand side by side, so sharing a prefix is not enough in
    // itself to be refused.
    const Case cases[] = {{"front_desk_7", "front_desk_waiting", false},
                          {"park_car", "park_car", false},
                          {"window_4", "window_9", true},
                          {"trash_3", "trash_8", false},
                          {"angry_guest_5", "angry_guest_5", false},
                          {"convention_round", "kitchen_round", true}};
    for (const Case& c : cases) {
        // The list has to be empty before each row: a task left from the row before, or the
        // park_car task from the start of the run, would add to the size and could refuse the
        // row's first task.
        rt.service_tasks.clear();
        rt.add_service_task(rt.make_service_task(c.live, "lobby", {1, 1}, "a", "A", "i", 10), false);
        rt.add_service_task(rt.make_service_task(c.added, "lobby", {1, 1}, "b", "B", "i", 10), false);
        EXPECT_EQ(rt.service_tasks.size(), c.accepted ? 2u : 1u) << c.live << " then " << c.added;
    }
}

TEST_F(ServiceTasks, AnnouncedTasksShowTheirLabelSilentOnesNothing) {
    HotelProbe rt;
    rt.start_hotel("weenie");
    EXPECT_TRUE(rt.floaters.empty()) << "park_car is added silently";
    rt.add_service_task(rt.make_service_task("trash_1", "lobby", {1, 1}, "Pick it up.", "A", "i", 10), true);
    // With no label in the record the announcement falls back to CHECK THE PROPERTY, so a
    // hand-built task still shows something readable.
    Dictionary bare{{"id", "spill_2"}, {"room", "lobby"}};
    rt.add_service_task(bare, true);
    EXPECT_EQ(rt.floater_texts(),
              (std::vector<std::string>{"NEW TASK // Pick it up.", "NEW TASK // CHECK THE PROPERTY"}));
}

// Progress is counted in seconds of work. Within reach it grows by the time that passes, and out
// of reach it shrinks at a fifth of that rate, for the nearest task of the current room only.
TEST_F(ServiceTasks, StandingNearWorksTheNearestAndAwayUndoesAFifth) {
    HotelProbe rt;
    rt.start_hotel("weenie");
    rt.service_tasks.clear();
    rt.current_room = "lobby";
    rt.add_service_task(
        rt.make_service_task("trash_1", "lobby", {900, 500}, "a", "REPORTING TRASH...", "i", 30, "rng", 4.0), false);
    rt.add_service_task(rt.make_service_task("spill_2", "lobby", {400, 500}, "a", "A", "i", 30, "rng", 4.0), false);
    rt.add_service_task(rt.make_service_task("window_3", "entrance", {400, 500}, "a", "A", "i", 30, "rng", 4.0), false);
    // The player stands 40 away from the trash and about 502 from the spill. Two of the four
    // seconds are worked here, which gives the 50% in the status text.
    rt.player_pos = Vector2(900, 540);
    rt.frames(2.0);
    EXPECT_NEAR(rt.task("trash_1").get("progress").as_float(), 2.0, 1e-6);
    EXPECT_EQ(rt.service_task_status_text, "REPORTING TRASH... 50%");
    // The other two tasks get progress by hand, because a loss could not be seen on a task that is
    // still at zero. window_3 shares the spill's position but lies in another room.
    rt.task("spill_2").set("progress", 1.0);
    rt.task("window_3").set("progress", 1.0);
    // Out of reach, trash still nearest: only it loses work.
    rt.player_pos = Vector2(800, 600);
    // From (800, 600) the trash is about 141 away and the spill about 412. Five seconds at a fifth
    // take 1.0 from the trash, 2.0 down to 1.0, and leave the spill alone.
    rt.frames(5.0);
    EXPECT_NEAR(rt.task("trash_1").get("progress").as_float(), 1.0, 1e-6);
    EXPECT_NEAR(rt.task("spill_2").get("progress").as_float(), 1.0, 1e-9);
    EXPECT_NEAR(rt.task("window_3").get("progress").as_float(), 1.0, 1e-9);
    rt.frames(5.0);
    // Another five seconds use up the remaining 1.0. The comparison is exact because progress has
    // to stop at zero and must not go negative.
    EXPECT_EQ(rt.task("trash_1").get("progress").as_float(), 0.0);
}

// A duration under a quarter of a second is raised to that minimum. The record is built by hand so
// that it has no reward at all, and completion then pays 35.
TEST_F(ServiceTasks, ShortTasksTakeAQuarterSecondAndMissingRewardPays35) {
    HotelProbe rt;
    rt.start_hotel("weenie");
    rt.service_tasks.clear();
    rt.current_room = "lobby";
    rt.player_pos = Vector2(700, 500);
    Dictionary quick{{"id", "trash_9"}, {"room", "lobby"}, {"pos", Vector2(700, 500)}, {"duration", 0.1}, {"uid", 9}};
    rt.add_service_task(quick, false);
    // 0.2 seconds is already twice the stated duration of 0.1, yet the task must still be live;
    // the next 0.05 reaches the minimum of 0.25 and completes it.
    rt.frames(0.2);
    ASSERT_EQ(rt.service_tasks.size(), 1u);
    const int64_t before = rt.credits();
    rt.frames(0.05);
    EXPECT_TRUE(rt.service_tasks.empty());
    EXPECT_EQ(rt.credits() - before, 35);
    EXPECT_EQ(rt.run_incident_credits, 35);
    // A completed service task also counts as a kill and as a fixed incident, so the run's totals
    // move together with the credits.
    EXPECT_EQ(rt.kills, 1);
    EXPECT_EQ(rt.run_incidents_fixed, 1);
    EXPECT_EQ(rt.sound_count("levelup@-10"), 1);
    EXPECT_NE(rt.floater("TASK COMPLETE // +35 CREDITS"), nullptr);
    EXPECT_GE(rt.saves, 1);
}

// Completion at 100 seconds blocks the family for 35 seconds of run time: it is still refused at
// 134.9 and allowed again at 135.0. The limit itself is already open.
TEST_F(ServiceTasks, CompletedFamilyCoolsDownBeforeTheRandomRulesRaiseItAgain) {
    HotelProbe rt;
    rt.start_hotel("weenie");
    rt.clock_in_now();
    rt.service_tasks.clear();
    rt.elapsed = 100.0;
    rt.add_service_task(rt.make_service_task("trash_12", "lobby", {1, 1}, "a", "A", "i", 30), false);
    rt.spawn_rng_service_task("trash");
    EXPECT_EQ(rt.service_tasks.size(), 1u) << "a second trash task while one is live";
    // Completing by index needs no player nearby, so the task's position (1, 1) does not matter,
    // and the cooldown starts from the elapsed time set above.
    rt.complete_service_task_by_index(0);
    rt.elapsed = 134.9;
    rt.spawn_rng_service_task("trash");
    EXPECT_TRUE(rt.service_tasks.empty());
    // An empty family name leaves the choice to the roll. Forty rolls check that the random choice
    // honours the cooldown too, and not just a request that names the family.
    for (int roll = 0; roll < 40; ++roll) {
        rt.spawn_rng_service_task("");
        for (const std::string& id : rt.task_ids()) EXPECT_NE(id.rfind("trash_", 0), 0u) << id;
        rt.service_tasks.clear();
    }
    rt.elapsed = 135.0;
    rt.spawn_rng_service_task("trash");
    ASSERT_EQ(rt.service_tasks.size(), 1u);
    EXPECT_EQ(rt.task_ids()[0].rfind("trash_", 0), 0u);
}

class Director : public HotelTest {};

// Walks the whole arrival chain: parking adds clock_in, and clocking in starts the schedule. Each
// link is checked by the exact list of task ids, so an extra task fails the test as much as a
// missing one.
TEST_F(Director, ArrivalParksThenClocksInThenOpensTheBoard) {
    HotelProbe rt;
    rt.start_hotel("weenie");
    ASSERT_EQ(rt.task_ids(), std::vector<std::string>{"park_car"});
    EXPECT_EQ(rt.task("park_car").get("uid").as_int(), 7);
    // The clock is moved far into the shift before anything is done, so the walkthroughs are
    // overdue from here on. That they still do not appear shows that clocking in, not time, opens
    // the board.
    rt.elapsed = 0.9 * rt.shift_length;
    rt.current_room = "front_parking";
    rt.player_pos = Vector2(640, 545);
    rt.frames(5.0);
    EXPECT_EQ(rt.task_ids(), std::vector<std::string>{"park_car"}) << "standing never parks; nothing before clock-in";
    EXPECT_EQ(rt.service_task_status_text, "ALIGNED WITH EMPLOYEE SPACE // TAP PARK VEHICLE");
    // Ninety units to the side is out of alignment with the space, so the hint to park must
    // vanish.
    rt.player_pos = Vector2(640 + 90, 545);
    rt.frames(0.1);
    EXPECT_EQ(rt.service_task_status_text, "");

    rt.complete_service_task_by_index(rt.index_of("park_car"));
    EXPECT_TRUE(rt.hotel_player_parked_car_visible);
    EXPECT_EQ(rt.hotel_player_parked_car_pos, Vector2(640, 545));
    // Completion puts the car in the space and the player beside it, near (712, 545), rather than
    // leaving them inside the car's box.
    EXPECT_LT(rt.player_pos.distance_to(Vector2(712, 545)), 40.0f);
    EXPECT_EQ(rt.task_ids(), std::vector<std::string>{"clock_in"});
    EXPECT_NE(rt.floater("NEW TASK // Walk through the entrance and clock in at the hotel front desk."), nullptr);

    rt.current_room = "lobby";
    rt.player_pos = Vector2(330, 340);
    // Unlike parking, clocking in is worked by standing at the desk; the 2.05 seconds are enough
    // to finish it.
    rt.frames(2.05);
    EXPECT_TRUE(rt.hotel_clocked_in);
    EXPECT_NE(rt.floater("CLOCKED IN // TASK BOARD NOW LIVE"), nullptr);
    // Ninety per cent of the shift gone: every walkthrough is overdue, the cap of 3 lets three out.
    rt.frames(1.0 / 60.0);
    EXPECT_EQ(rt.task_ids(), (std::vector<std::string>{"worker_call_scheduled", "convention_round", "kitchen_round"}));
    // The scheduled worker call is one of the three tasks released, and raising it takes the
    // worker away from the desk.
    EXPECT_TRUE(rt.hotel_worker_hidden);
}

// Runs once with an empty board and once with two live tasks. With a cap of 3 the first run
// releases three walkthroughs and the second only one.
TEST_F(Director, LateClockInReleasesOverdueWalkthroughsUpToTheCap) {
    for (int live : {0, 2}) {
        HotelProbe rt;
        rt.start_hotel("weenie");
        rt.clock_in_now();
        // Both timers are pushed far beyond the shift so that neither a random task nor a
        // vanishing worker can take a place under the cap.
        rt.hotel_rng_task_timer = 1e9;
        rt.hotel_next_worker_hide = 1e9;
        for (int k = 0; k < live; ++k)
            rt.add_service_task(rt.make_service_task(k ? "spill_90" : "trash_91", "lobby", {1, 1}, "a", "A", "i", 1),
                                false);
        rt.elapsed = 0.6 * rt.shift_length;
        rt.spawn_scheduled_service_tasks();
        EXPECT_EQ(rt.service_tasks.size(), 3u) << live << " live before";
        // The cursor moves past released entries only. With two tasks live it stops at 1, so the
        // overdue walkthroughs that found no room are kept for later instead of being skipped.
        EXPECT_EQ(rt.scheduled_service_cursor, live ? 1 : 3);
    }
}

TEST_F(Director, WeenieNeverRollsAnAngryGuest) {
    HotelProbe rt;
    rt.start_hotel("weenie");
    rt.clock_in_now();
    for (int roll = 0; roll < 300; ++roll) {
        rt.service_tasks.clear();
        // List and cooldowns are both emptied, so no earlier roll narrows the choice of families
        // and each roll must yield exactly one task.
        rt.service_task_family_cooldowns.clear();
        rt.spawn_rng_service_task("");
        ASSERT_EQ(rt.service_tasks.size(), 1u);
        EXPECT_EQ(rt.task_ids()[0].rfind("angry_guest_", 0), std::string::npos);
    }
    EXPECT_TRUE(rt.enemies.empty());
}

// The incident stays open while a single hostile lives, and pays once when the last is gone. Its
// reward grows with the group: two hostiles make 70 + 15 * 2 = 100.
TEST_F(Director, AngryGuestsCompleteWithTheLastAndTheMarkerFollows) {
    HotelProbe rt;
    rt.start_hotel("mega", 3);
    rt.clock_in_now();
    rt.service_tasks.clear();
    rt.spawn_angry_guest_incident();
    ASSERT_EQ(rt.service_tasks.size(), 1u);
    const Dictionary task = rt.service_tasks[0].dict();
    const size_t hostiles = task.get("hostile_uids").as_array().size();
    // At least two are needed, or the loop below would not run and an incident that closed too
    // early would go unnoticed.
    ASSERT_GE(hostiles, 2u);
    ASSERT_EQ(rt.enemies.size(), hostiles);
    EXPECT_EQ(task.get("reward").as_int(), 70 + 15 * int64_t(hostiles));
    EXPECT_TRUE(rt.called("discover_entity(angry_guest)"));
    EXPECT_NE(rt.floater("INCIDENT // ANGRY GUESTS"), nullptr);
    const int64_t before = rt.credits();
    while (rt.enemies.size() > 1) {
        rt.enemies.remove_at(0);
        rt.frames(1.0 / 60.0);
        ASSERT_EQ(rt.service_tasks.size(), 1u);
        Dictionary last = rt.enemies[rt.enemies.size() - 1].as_dictionary();
        // The record is shared with the enemy list, so setting the position here moves the enemy
        // itself, and one frame later the task's marker must stand on it.
        last.set("pos", Vector2(500, 400));
        rt.frames(1.0 / 60.0);
        EXPECT_EQ(rt.service_tasks[0].dict().get("pos").as_vector2(), Vector2(500, 400));
    }
    rt.enemies.clear();
    rt.frames(1.0 / 60.0);
    EXPECT_TRUE(rt.service_tasks.empty());
    // The credits were read before the first hostile was removed, so this also shows that nothing
    // was paid along the way.
    EXPECT_EQ(rt.credits() - before, 70 + 15 * int64_t(hostiles));
}

TEST_F(Director, WorkerDisappearsEvenAtTheCapAndARefusalKeepsThemAway) {
    HotelProbe rt;
    rt.start_hotel("weenie");
    rt.clock_in_now();
    rt.hotel_rng_task_timer = 1e9;
    // Three tasks of different families fill the cap. The worker's disappearance must add its task
    // regardless, as the fourth and last in the list.
    for (const char* id : {"trash_80", "spill_81", "window_82"})
        rt.add_service_task(rt.make_service_task(id, "entrance", {1, 1}, "a", "A", "i", 1), false);
    rt.elapsed = rt.hotel_next_worker_hide;
    rt.frames(1.0 / 60.0);
    EXPECT_EQ(rt.task_ids().back(), "worker_call_rng");
    EXPECT_TRUE(rt.hotel_worker_hidden);

    // The refusal is a one-in-three roll: try seeds until both answers were seen.
    bool refused = false, returned = false;
    for (uint64_t seed = 1; seed < 60 && !(refused && returned); ++seed) {
        HotelProbe w;
        w.start_hotel("weenie", seed);
        w.clock_in_now();
        // A guest is already waiting at the desk, so a refusal has no place for a front desk task
        // of its own; that family takes one live task at a time.
        w.add_service_task(w.make_service_task("front_desk_waiting", "lobby", {330, 300}, "a", "A", "i", 40, "npc"),
                           false);
        w.add_service_task(w.make_service_task("worker_call_rng", "backroom", {610, 520}, "a", "A", "i", 45, "rng"),
                           false);
        w.hotel_worker_hidden = true;
        w.elapsed = 200.0;
        w.complete_service_task_by_index(w.index_of("worker_call_rng"));
        if (w.floater("DESK WORKER: NO. YOU DO IT.")) {
            refused = true;
            EXPECT_EQ(w.task_ids(), std::vector<std::string>{"front_desk_waiting"}) << "no refusal task beside it";
            EXPECT_TRUE(w.hotel_worker_hidden);
            // A refusal keeps the worker hidden for 28 seconds from the completion at 200, hence
            // 228.
            EXPECT_DOUBLE_EQ(w.hotel_worker_hide_until, 228.0);
        } else {
            returned = true;
            EXPECT_NE(w.floater("DESK WORKER RETURNING TO LOBBY"), nullptr);
            EXPECT_FALSE(w.hotel_worker_hidden);
        }
        // Whatever the answer, the next disappearance is set 95 to 155 seconds after the
        // completion, so 295 to 355 here.
        EXPECT_GE(w.hotel_next_worker_hide, 295.0);
        EXPECT_LE(w.hotel_next_worker_hide, 355.0);
    }
    EXPECT_TRUE(refused && returned);
}

// The selected skin decides which bathroom is the officer's own: hivis gets bathroom_b, default
// gets bathroom_a. The task must go there because the other one is closed to the officer, and a
// task in it could not be reached.
TEST_F(Director, BathroomTasksGoToTheOfficersOwnBathroom) {
    for (const char* skin : {"hivis", "default"}) {
        HotelProbe rt;
        rt.start_hotel("weenie");
        rt.save_data.set("selected_skin", skin);
        rt.clock_in_now();
        rt.spawn_rng_service_task("bathroom_fixture");
        ASSERT_EQ(rt.service_tasks.size(), 1u);
        EXPECT_EQ(rt.service_tasks[0].dict().get("room").as_string(),
                  std::string(skin) == "hivis" ? "bathroom_b" : "bathroom_a");
        EXPECT_TRUE(rt.is_bathroom_blocked_for_officer(std::string(skin) == "hivis" ? "bathroom_a" : "bathroom_b"));
    }
}

}  // namespace
