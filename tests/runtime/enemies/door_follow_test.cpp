// Enemies following the officer through doors.
#include "enemies2_probe.hpp"

namespace enemies2_test {
namespace {

const Rect2 DOOR(600, 100, 20, 20);  // centre (610, 110)

// Gives -1 when the uid has no transfer. Every lower bound in the test below is positive, so a
// missing follow fails there too.
double delay_of(const Probe& p, int64_t uid) {
    for (const Variant& v : p.door_enemy_transfers)
        if (v.as_dictionary().get("uid").as_int() == uid) return v.as_dictionary().get("delay").as_float();
    return -1.0;
}

TEST(DoorFollow, DelaysGrowWithDistanceWithAShortDoorwayCase) {
    Quiet quiet;
    // Each delay has a random part, so the bounds are checked over forty seeds and not one lucky
    // draw.
    for (int seed = 1; seed <= 40; ++seed) {
        Probe p;
        p.rng.set_seed(seed);
        p.current_room = "a";
        // Uids are handed out in the order of adding, so these four are 1 to 4 in the checks.
        p.add_enemy("trespasser", Vector2(610, 290), {{"speed", 90.0}});   // 180 away
        p.add_enemy("trespasser", Vector2(640, 110), {{"speed", 90.0}});   // inside the door grown by 26
        p.add_enemy("trespasser", Vector2(650, 110), {{"speed", 300.0}});  // 40 out, past the grown door
        p.add_enemy("trespasser", Vector2(610, 690), {{"speed", 10.0}});   // slow and far: capped at 6.5
        p.schedule_enemy_door_follow("a", "b", DOOR, Vector2(100, 400));
        ASSERT_EQ(p.door_enemy_transfers.size(), 4u);
        // Travel is 180 / 90 = 2.0 s, and the random part adds 0.06 to 0.38. The 1e-9 absorbs
        // rounding in the sum.
        EXPECT_GE(delay_of(p, 1), 2.06 - 1e-9);
        EXPECT_LE(delay_of(p, 1), 2.38 + 1e-9);
        // Within the grown door, distance and speed play no part; the delay has a short range of
        // its own.
        EXPECT_GE(delay_of(p, 2), 0.12);
        EXPECT_LE(delay_of(p, 2), 0.32);
        // 40 / 300 is only 0.13 s, yet the range starts at 0.24: travel counts as at least 0.18
        // before the same 0.06 to 0.38 is added.
        EXPECT_GE(delay_of(p, 3), 0.24 - 1e-9);
        EXPECT_LE(delay_of(p, 3), 0.56 + 1e-9);
        // 580 / 10 would be 58 s; the cap of 6.5 makes it 6.56 to 6.88, the longest delay a follow
        // can get.
        EXPECT_GE(delay_of(p, 4), 6.56 - 1e-9);
        EXPECT_LE(delay_of(p, 4), 6.88 + 1e-9);
    }
    Probe p;
    p.current_room = "a";
    p.add_enemy("trespasser", Vector2(610, 290));
    p.schedule_enemy_door_follow("a", "b", DOOR, Vector2(100, 400));
    const Dictionary tr = p.door_enemy_transfers[0].as_dictionary();
    EXPECT_EQ(tr.get("from_room").as_string(), "a");
    EXPECT_EQ(tr.get("to_room").as_string(), "b");
    EXPECT_EQ(tr.get("entry").as_vector2(), Vector2(100, 400));
    EXPECT_NEAR(tr.get("distance").as_float(), 180.0, 1e-6);
}

TEST(DoorFollow, OnlyLivingEnemiesOfTheRoomFollowOnceEachWithOneNotice) {
    Quiet quiet;
    // The number of followers and the notice they should raise; an empty notice means that none
    // may appear.
    struct Case {
        int living;
        std::string notice;
    };
    for (const Case& c : {Case{1, "1 THREAT FOLLOWING THROUGH"}, Case{3, "3 THREATS FOLLOWING THROUGH"}, Case{0, ""}}) {
        Probe p;
        p.current_room = "a";
        // The third enemy is a boss, so the case of three also shows that bosses follow and are
        // counted.
        for (int i = 0; i < c.living; ++i) p.add_enemy("trespasser", Vector2(300 + 40 * i, 300), {{"boss", i == 2}});
        // Three that must stay behind: one dead, one in another room, one without a valid uid. In
        // the case of zero they are the only enemies.
        p.add_enemy("trespasser", Vector2(300, 500), {{"hp", 0.0}});
        p.add_enemy("trespasser", Vector2(300, 500), {{"room", "c"}});
        p.add_enemy("trespasser", Vector2(300, 500), {{"uid", -1}});
        p.schedule_enemy_door_follow("a", "b", DOOR, Vector2(100, 400));
        EXPECT_EQ(static_cast<int>(p.door_enemy_transfers.size()), c.living);
        if (c.notice.empty()) {
            EXPECT_TRUE(p.floaters.empty());
            continue;
        }
        ASSERT_EQ(p.floaters.size(), 1u);
        EXPECT_EQ(p.floaters[0].text, c.notice);
        EXPECT_TRUE(p.floaters[0].center);
        EXPECT_EQ(p.floaters[0].color, Color::from_hex("#e5b16b"));
        // Queued once: a second door call adds none for the same uids.
        p.schedule_enemy_door_follow("a", "b", DOOR, Vector2(100, 400));
        EXPECT_EQ(static_cast<int>(p.door_enemy_transfers.size()), c.living);
        EXPECT_TRUE(p.is_enemy_transfer_pending(1));
    }
}

TEST(DoorFollow, ArrivalLandsTheEnemyAtTheEntryWithATouchGrace) {
    Quiet quiet;
    Probe p;
    p.current_room = "a";
    p.add_enemy("trespasser", Vector2(610, 290), {{"touch_cd", 0.2}});
    p.add_enemy("trespasser", Vector2(610, 300), {{"touch_cd", 0.9}});
    std::vector<std::string> safe_rooms;
    // Records the room asked for and shifts each answer 30 further, to x 130 and then 160, so two
    // arrivals cannot share a spot.
    p.safe = [&](const std::string& room, Vector2 b, double) {
        safe_rooms.push_back(room);
        return b + Vector2(safe_rooms.size() * 30.0f, 0);  // spread out, as in a crowded doorway
    };
    p.schedule_enemy_door_follow("a", "b", DOOR, Vector2(100, 400));
    p.current_room = "b";
    // The shortest possible delay here is 2.06 s and the longest about 2.49, so 1.0 lands nobody
    // and the 2.0 that follows lands both.
    p.update_door_enemy_transfers(1.0);  // neither has arrived
    EXPECT_EQ(p.enemy(0).get("room").as_string(), "a");
    p.update_door_enemy_transfers(2.0);
    EXPECT_TRUE(p.door_enemy_transfers.empty());
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(p.enemy(i).get("room").as_string(), "b");
        EXPECT_GT(p.enemy(i).get("pos").as_vector2().x, 100.0f);
    }
    EXPECT_NE(p.enemy(0).get("pos").as_vector2(), p.enemy(1).get("pos").as_vector2());
    // Arrival lifts the touch cooldown to at least 0.65: 0.2 is raised, while a longer 0.9 is left
    // alone.
    EXPECT_DOUBLE_EQ(p.enemy(0).get("touch_cd").as_float(), 0.65);
    EXPECT_DOUBLE_EQ(p.enemy(1).get("touch_cd").as_float(), 0.9);
    ASSERT_EQ(safe_rooms, (std::vector<std::string>{"b", "b"}));
    const Floater* f = p.floater("THREAT ENTERED FROM LAST AREA");
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->center);
}

TEST(DoorFollow, KilledMovedOnAndReversedFollowsDisappear) {
    Quiet quiet;
    Probe p;
    p.current_room = "a";
    p.add_enemy("trespasser", Vector2(610, 290));  // uid 1: killed before arriving
    p.add_enemy("trespasser", Vector2(610, 300));  // uid 2: arrives in b while the officer is in c
    p.schedule_enemy_door_follow("a", "b", DOOR, Vector2(100, 400));
    // Removed directly, so its transfer stays queued and the update has to cope with a uid that no
    // longer exists. Uid 2 is now at index 0.
    p.enemies.remove_at(0);
    // a -> b -> c: the a -> b follow keeps its target.
    p.current_room = "b";
    p.add_enemy("trespasser", Vector2(610, 300));  // uid 3 in b
    // Only follows going from c to b would be cancelled here, so the one from a to b survives.
    p.cancel_reverse_door_transfers("b", "c");
    p.schedule_enemy_door_follow("b", "c", DOOR, Vector2(900, 400));
    p.current_room = "c";
    // Drops the departure notices, leaving only arrivals to be counted below.
    p.floaters.clear();
    // Longer than the greatest delay of 6.88, so every follow is settled in a single step.
    p.update_door_enemy_transfers(7.0);
    EXPECT_TRUE(p.door_enemy_transfers.empty());
    EXPECT_EQ(p.enemy(0).get("room").as_string(), "b");  // frozen in b until the officer returns
    EXPECT_EQ(p.enemy(1).get("room").as_string(), "c");
    EXPECT_EQ(p.floaters.size(), 1u);  // only the arrival in the current room is announced

    // a -> b, then straight back b -> a: the a -> b follows are cancelled, b's enemies follow.
    Probe q;
    q.current_room = "a";
    q.add_enemy("trespasser", Vector2(610, 290));
    q.schedule_enemy_door_follow("a", "b", DOOR, Vector2(100, 400));
    q.current_room = "b";
    q.add_enemy("trespasser", Vector2(300, 300), {{"room", "b"}});
    q.cancel_reverse_door_transfers("b", "a");
    q.schedule_enemy_door_follow("b", "a", DOOR, Vector2(610, 130));
    ASSERT_EQ(q.door_enemy_transfers.size(), 1u);
    // Only uid 2 is queued: the follow of uid 1 was cancelled, and it is already in the room the
    // officer returns to.
    EXPECT_EQ(q.door_enemy_transfers[0].as_dictionary().get("uid").as_int(), 2);

    // A follow whose enemy left its room another way is dropped too.
    Probe r;
    r.current_room = "a";
    r.add_enemy("trespasser", Vector2(610, 290));
    r.schedule_enemy_door_follow("a", "b", DOOR, Vector2(100, 400));
    // Changes the stored record in place while its follow is still queued, so its room no longer
    // matches the room the follow started from.
    r.enemies[0].as_dictionary()["room"] = "z";
    r.update_door_enemy_transfers(9.0);
    EXPECT_TRUE(r.door_enemy_transfers.empty());
    EXPECT_EQ(r.enemy(0).get("room").as_string(), "z");
}

}  // namespace
}  // namespace enemies2_test
