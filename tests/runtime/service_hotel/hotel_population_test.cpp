// The hotel's people with a seeded generator: who is there at the start, where they stand, who
// arrives, where guests may go, the desk worker's post, families and the front desk's timing.
#include <set>

#include "hotel_probe.hpp"

namespace {

using namespace hotel_test;

// Adds nothing to HotelTest, which points the resource directory at the source tree for each test
// and clears it afterwards. Each test makes its own HotelProbe, so no hotel state passes from one
// to the next.
class Population : public HotelTest {};

// Matches the role exactly, so counting "guest" leaves out "guest_child" and "guest_dog". A record
// with no role reads as "" and matches no named role.
int64_t count_role(HotelProbe& rt, const std::string& role) {
    int64_t n = 0;
    for (const Variant& v : rt.hotel_population) n += v.dict().get("role", "").as_string() == role;
    return n;
}

// Gives the first match in list order, or an empty Dictionary when nobody has the role.
Dictionary npc_with_role(HotelProbe& rt, const std::string& role) {
    for (const Variant& v : rt.hotel_population)
        if (v.dict().get("role", "").as_string() == role) return v.dict();
    return {};
}

TEST_F(Population, ShiftStartsWithStaffAndTheInitialGuestsEachOnAFreeSpotOfTheirOwn) {
    struct Case {
        const char* difficulty;
        int64_t initial;
    };
    for (const Case c : {Case{"weenie", 16}, Case{"standard", 24}, Case{"nightmare_raid", 44}}) {
        for (uint64_t seed : {1u, 2u, 3u}) {
            HotelProbe rt;
            rt.start_hotel(c.difficulty, seed);
            const int64_t guests = rt.hotel_group_member_count();
            EXPECT_GE(guests, c.initial) << c.difficulty << " seed " << seed;
            // The last family may overshoot: with a target of 16, 15 guests and a family of three
            // make 18. That is why the bound is the initial number plus two and not an exact
            // count.
            EXPECT_LE(guests, c.initial + 2) << c.difficulty << " seed " << seed;
            // The five are the manager, the desk worker, the cook and two roamers.
            // hotel_group_member_count leaves staff out, so the two numbers must differ by exactly
            // these.
            EXPECT_EQ(int64_t(rt.hotel_population.size()), guests + 5);
            for (const char* role : {"manager", "desk_worker", "cook"}) EXPECT_EQ(count_role(rt, role), 1) << role;
            EXPECT_EQ(count_role(rt, "staff_roamer"), 2);

            std::set<int64_t> uids;
            for (size_t i = 0; i < rt.hotel_population.size(); ++i) {
                const Dictionary a = rt.hotel_population[i].dict();
                uids.insert(a.get("uid").as_int());
                const std::string room = a.get("room").as_string();
                const Vector2 pos = a.get("pos").as_vector2();
                EXPECT_FALSE(rt.is_position_blocked_in_room(pos, 12.0, room))
                    << a.get("role").as_string() << " in " << room << " at " << pos.x << "," << pos.y;
                EXPECT_NE(room, "backroom");
                // Starting at i + 1 compares each pair once and nobody with themselves. Positions
                // belong to a room, so the same coordinates in two rooms are two different places
                // and only people sharing a room are compared.
                for (size_t j = i + 1; j < rt.hotel_population.size(); ++j) {
                    const Dictionary b = rt.hotel_population[j].dict();
                    if (b.get("room").as_string() == room) {
                        EXPECT_GT(pos.distance_to(b.get("pos").as_vector2()), 4.0f) << "two people on one spot";
                    }
                }
            }
            // The set drops repeats, so a uid given out twice makes it smaller than the list.
            EXPECT_EQ(uids.size(), rt.hotel_population.size());
        }
    }
}

TEST_F(Population, NobodyArrivesBeforeClockInAndArrivalsStopAtTheTarget) {
    HotelProbe rt;
    rt.start_hotel("weenie", 5);
    rt.current_room = "outer_parking";  // watch nobody: the whole hotel runs off screen
    const int64_t start = rt.hotel_group_member_count();
    const double dt = 1.0 / 30.0;
    // 900 frames of 1/30 second, half a minute of hotel time before clock-in.
    for (int f = 0; f < 30 * 30; ++f) rt.update_hotel_population(dt);
    // The count is allowed to fall but not to rise.
    EXPECT_LE(rt.hotel_group_member_count(), start) << "an arrival before clock-in";

    rt.hotel_clocked_in = true;
    // The highest count is kept because the number at the end need not show whether the target was
    // reached or passed on the way.
    int64_t most = 0;
    for (int f = 0; f < 30 * 240; ++f) {
        rt.update_hotel_population(dt);
        most = std::max(most, rt.hotel_group_member_count());
        for (const Variant& v : rt.hotel_population) {
            const Dictionary n = v.dict();
            // rfind with position 0 is a prefix test: it takes "guest", "guest_child" and
            // "guest_dog" and skips staff, who may use the backroom and the kitchen.
            if (n.get("role").as_string().rfind("guest", 0) != 0) continue;
            const std::string room = n.get("room").as_string();
            // ASSERT ends the test at the first offence; EXPECT could repeat the same failure
            // through the rest of the 7200 frames.
            ASSERT_TRUE(room != "backroom" && room != "kitchen") << "a guest went into the " << room;
        }
    }
    EXPECT_GE(most, 20);
    EXPECT_LE(most, 22) << "a family arriving one short of the target may overshoot by two, no more";
}

TEST_F(Population, DeskWorkerSitsInTheBackroomWhileHiddenAndAtTheDeskOtherwise) {
    HotelProbe rt;
    rt.start_hotel("weenie");
    rt.hotel_worker_hidden = true;
    rt.update_hotel_population(1.0 / 60.0);
    // This handle is read again after the second update without a new lookup, so the update has to
    // write into the worker's record in place. If it swapped in a new record, the later checks
    // would read old values.
    Dictionary worker = npc_with_role(rt, "desk_worker");
    EXPECT_EQ(worker.get("room").as_string(), "backroom");
    // The exact spot after a single frame of 1/60 second means the worker is put there at once and
    // does not walk over.
    EXPECT_EQ(worker.get("pos").as_vector2(), Vector2(610, 520));
    rt.hotel_worker_hidden = false;
    rt.update_hotel_population(1.0 / 60.0);
    EXPECT_EQ(worker.get("room").as_string(), "lobby");
    EXPECT_EQ(worker.get("pos").as_vector2(), Vector2(250, 300));
}

TEST_F(Population, FollowersGoTheFrameAfterTheirLeader) {
    HotelProbe rt;
    rt.start_hotel("weenie");
    // With the starting population gone, the family's leader is at index 0 and its followers fill
    // the rest of the list.
    rt.hotel_population.clear();
    const int64_t members = rt.spawn_hotel_family_group("main_hall", {640, 430});
    ASSERT_GE(members, 2);
    const Dictionary leader = rt.hotel_population[0].dict();
    EXPECT_TRUE(leader.get("group_leader").booleanize());
    // The leader carries its own uid as group_leader_uid, so the whole family shares one value
    // there.
    EXPECT_EQ(leader.get("group_leader_uid").as_int(), leader.get("uid").as_int());
    for (size_t i = 1; i < rt.hotel_population.size(); ++i)
        EXPECT_EQ(rt.hotel_population[i].dict().get("group_leader_uid").as_int(), leader.get("uid").as_int());
    // Only the leader is taken out. The followers still hold its uid, which now matches nobody,
    // and the next update must remove them all.
    rt.hotel_population.remove_at(0);
    rt.update_hotel_population(1.0 / 60.0);
    EXPECT_TRUE(rt.hotel_population.empty());
}

TEST_F(Population, FollowersKeepFindingTheirLeaderWhileTheListChangesUnderThem) {
    HotelProbe rt;
    rt.start_hotel("weenie");
    rt.hotel_population.clear();
    // This guest takes index 0 and pushes the leader to index 1, so that removing the guest later
    // shifts the whole family down by one.
    rt.spawn_hotel_npc("hotel_guest", "guest", "lobby", {300, 300});
    ASSERT_GE(rt.spawn_hotel_family_group("main_hall", {640, 430}), 2);
    // Runs one frame with the list in its first order. Anything the update remembers by index from
    // here is out of date after the removal, when the leader has moved from 1 to 0.
    rt.update_hotel_population(1.0 / 60.0);

    // The lone guest ahead of the family leaves the list, and the leader walks into the bar.
    rt.hotel_population.remove_at(0);
    Dictionary leader = rt.hotel_population[0].dict();
    leader.set("room", "bar");
    leader.set("pos", Vector2(600, 450));
    rt.update_hotel_population(1.0 / 60.0);
    for (size_t i = 1; i < rt.hotel_population.size(); ++i) {
        const Dictionary follower = rt.hotel_population[i].dict();
        EXPECT_EQ(follower.get("room").as_string(), "bar");
        // The target is the leader's position plus the follower's own offset: an offset of (-8, 4)
        // would give (592, 454). The exact match also needs the leader to count as standing at
        // (600, 450) during this frame.
        EXPECT_EQ(follower.get("target").as_vector2(), Vector2(600, 450) + follower.get("group_offset").as_vector2());
        EXPECT_EQ(follower.get("activity").as_string(), "group_follow");
    }
}

// How long a guest stands at the front desk, by who is there to help.
double desk_wait(HotelProbe& rt, bool worker, bool officer) {
    // Guests and tasks left from an earlier call would disturb the timing, and an old
    // front_desk_waiting task would trip the check inside the loop.
    rt.hotel_population.clear();
    rt.service_tasks.clear();
    rt.hotel_worker_hidden = !worker;
    rt.current_room = "lobby";
    // The helping officer stands 50 from the guest, the absent one more than 700 away in the same
    // lobby.
    rt.player_pos = officer ? Vector2(330, 350) : Vector2(1000, 600);
    rt.spawn_hotel_npc("hotel_guest", "guest", "lobby", {330, 300});
    Dictionary guest = rt.hotel_population[0].dict();
    // Spawning picks a target and an activity of its own; both are replaced so the guest is
    // already at the desk and waiting from the first frame.
    guest.set("target", Vector2(330, 300));
    guest.set("activity", "front_desk");
    const double dt = 1.0 / 60.0;
    double t = 0;
    // The desk is done with the guest when the wait starts over (a new activity may be the desk again).
    for (double last = -1; guest.get("wait").as_float() > last && t < 20; t += dt) {
        // The value before the update is kept, so the loop goes on only while the wait grows.
        // Starting last at -1 lets the first pass run with a wait of 0, and the 20 second limit
        // ends a wait that never starts over.
        last = guest.get("wait").as_float();
        rt.update_hotel_population(dt);
        // With nobody to help, the task must not appear before five seconds. The two frames taken
        // off, about 0.03 seconds, leave room for rounding in the summed time.
        if (!worker && !officer && t < 5.0 - 2 * dt) {
            EXPECT_FALSE(rt.service_task_exists("front_desk_waiting"));
        }
    }
    return t;
}

TEST_F(Population, FrontDeskServesFasterWithHelpAndAnUnattendedWaitAsksForTheOfficer) {
    HotelProbe rt;
    rt.start_hotel("weenie");
    rt.clock_in_now();
    // Alone a guest takes 8 seconds; the worker halves that to 4, and worker and officer together
    // cut it to a third, about 2.67. The tolerance of 0.05 is three frames.
    EXPECT_NEAR(desk_wait(rt, true, true), 8.0 / 3.0, 0.05);
    EXPECT_NEAR(desk_wait(rt, true, false), 4.0, 0.05);
    rt.elapsed = 500.0;  // the front-desk family is ready
    rt.player_pos = Vector2(1000, 600);
    EXPECT_NEAR(desk_wait(rt, false, false), 8.0, 0.05);
    // desk_wait empties the task list before it starts, so a task found here was added during the
    // unattended wait.
    EXPECT_TRUE(rt.service_task_exists("front_desk_waiting"));
}

TEST_F(Population, OnScreenWalkersMoveAndAreDrawnInTheirLooks) {
    HotelProbe rt;
    rt.start_hotel("standard", 11);
    rt.current_room = "lobby";
    std::vector<Vector2> before;
    // Positions are copied out as values, because the records themselves change as people walk.
    for (const Variant& v : rt.hotel_population) before.push_back(v.dict().get("pos").as_vector2());
    for (int f = 0; f < 120; ++f) rt.update_hotel_population(1.0 / 60.0);
    int moved = 0;
    // The shorter length keeps the index inside both lists if people have come or gone in these
    // two seconds.
    for (size_t i = 0; i < std::min(before.size(), rt.hotel_population.size()); ++i) {
        const Dictionary n = rt.hotel_population[i].dict();
        if (n.get("room").as_string() != "lobby") continue;
        moved += n.get("pos").as_vector2().distance_to(before[i]) > 5.0f;
        EXPECT_FALSE(rt.is_position_blocked_in_room(n.get("pos").as_vector2(), 11.0, "lobby"));
    }
    EXPECT_GE(moved, 3);
}

}  // namespace

namespace {

// A guest whose straight way west grazes the lobby fountain (a circle of radius 30 at (560, 480))
// 44 below its centre: a body of radius 15 touches it there, between two samples 30 apart, and
// the row of cells below it is open. Sent straight at the rim, the guest stood against it, gave up
// and took another spot; it now steps round.
TEST_F(Population, AWalkerPastTheFountainsRimReachesItsSpot) {
    HotelProbe rt;
    rt.start_hotel("standard", 3);
    rt.current_room = "lobby";
    rt.hotel_population.clear();
    rt.spawn_hotel_npc("hotel_guest", "guest", "lobby", Vector2(710, 524));
    ASSERT_EQ(rt.hotel_population.size(), 1u);
    Dictionary guest = rt.hotel_population[0].dict();
    const Vector2 spot(420, 524);
    guest.set("pos", Vector2(710, 524));
    guest.set("target", spot);
    guest.set("activity", "wander");
    // The spot itself must be open to a body of radius 15; otherwise a failure below would say
    // nothing about the way round the fountain.
    ASSERT_FALSE(rt.is_position_blocked_in_room(spot, 15.0, "lobby"));

    int frames = 0;
    // At most 1200 frames, or 20 seconds. Distance is tested before each update, so the loop stops
    // on arrival and does not run on into the guest's next activity.
    while (frames < 60 * 20 && guest.get("pos").as_vector2().distance_to(spot) > 7.0f) {
        rt.update_hotel_population(1.0 / 60.0);
        ++frames;
        // A guest that gives up picks another target, so a changed target is the sign of it,
        // caught in the frame it happens.
        ASSERT_EQ(guest.get("target").as_vector2(), spot)
            << "gave up after " << frames << " frames at " << guest.get("pos").to_string();
    }
    EXPECT_LE(guest.get("pos").as_vector2().distance_to(spot), 7.0f) << guest.get("pos").to_string();
    EXPECT_LT(frames, 60 * 12);  // 290 straight at 60 a second, and the way round
}

}  // namespace
