// World states, the enemy merge, motion rows and the health rules, each guarded by its server tick.
#include "coop_probe.hpp"

namespace coop_test {
namespace {

// Feeds server payloads with chosen ticks into a probe runtime and checks which source of truth
// wins. A world older than the last one is dropped and one of the same tick is applied again,
// while a damage or life event must be newer than the state it would change. Damage and kills also
// leave a tick per enemy, so a world that is newer than the last world but older than the event
// can move an enemy without undoing its damage, and a killed one stays gone. Merging keeps the
// drawn position apart from server_pos, so that smoothing can close the gap later.
Dictionary enemy_damage(int64_t uid, double hp, int64_t tick) {
    return Dictionary{{"kind", "authoritative_damage"},
                      {"uid", uid},
                      {"amount", 5.0},
                      {"critical", true},
                      {"hp", hp},
                      {"max_hp", 30.0},
                      {"room", "lobby"},
                      {"server_tick", tick}};
}

Dictionary kill(int64_t uid, int64_t tick) {
    return Dictionary{
        {"kind", "authoritative_kill"}, {"uid", uid}, {"killer_id", kSelf}, {"room", "lobby"}, {"server_tick", tick}};
}

TEST(CoopReplication, AnOlderWorldChangesNothingAndAnEqualOneAppliesAgain) {
    auto rt = make_probe();
    rt->from_server(world_payload(full_world(100, Array{enemy_record(1, Vector2(10, 10))}, 20.0)));
    ASSERT_NE(enemy_with(*rt, 1), nullptr);
    EXPECT_EQ(rt->enemies[0].dict().get("pos").as_vector2(), Vector2(10, 10));  // decoded from the codec
    EXPECT_EQ(rt->mp_last_world_tick, 100);

    // Tick 99 is behind 100, so the message is refused as a whole: neither its enemy nor its
    // elapsed time of 40 may get through.
    rt->from_server(world_payload(full_world(99, Array{enemy_record(2, Vector2(5, 5))}, 40.0)));
    EXPECT_EQ(rt->elapsed, 20.0);
    EXPECT_EQ(enemy_with(*rt, 2), nullptr);
    EXPECT_EQ(rt->mp_last_world_tick, 100);

    // The same tick with different content is applied, so the test for age must be strictly "older
    // than".
    rt->from_server(world_payload(full_world(100, Array{enemy_record(2, Vector2(5, 5))}, 30.0)));
    EXPECT_EQ(rt->elapsed, 30.0);
    EXPECT_EQ(enemy_with(*rt, 1), nullptr);  // the server's list is complete
    EXPECT_NE(enemy_with(*rt, 2), nullptr);

    // The shift time never runs back, and the world's tables are replaced whole.
    Dictionary world = full_world(101, Array{}, 5.0);
    // The position is written in its wire form, so the check below also shows that values nested
    // inside the tables are decoded.
    world.set("reports", Array{Dictionary{{"pos", Dictionary{{"__v2", Array{1.0, 2.0}}}}}});
    world.set("encounter", Dictionary{{"phase", "boss"},
                                      {"wave", 3},
                                      {"boss_cycle", 1},
                                      {"boss_name", "Manager"},
                                      {"intermission_seconds", 0.0}});
    rt->from_server(world_payload(world));
    EXPECT_EQ(rt->elapsed, 30.0);
    ASSERT_EQ(rt->reports.size(), 1u);
    EXPECT_EQ(rt->reports[0].dict().get("pos").as_vector2(), Vector2(1, 2));
    EXPECT_EQ(rt->mp_wave_phase, "boss");
    EXPECT_EQ(rt->mp_wave_index, 3);
    EXPECT_EQ(rt->mp_wave_boss_name, "Manager");
}

TEST(CoopReplication, AKilledEnemyNeverComesBack) {
    auto rt = make_probe();
    // Enemy 2 is the control: it must survive, which shows that the later states are applied and
    // not simply refused.
    rt->from_server(world_payload(full_world(10, Array{enemy_record(1, Vector2(10, 10)), enemy_record(2, Vector2())})));
    rt->from_server(kill(1, 11));
    EXPECT_EQ(enemy_with(*rt, 1), nullptr);
    // The removal is remembered under the uid with the kill's tick, and this record is what keeps
    // later lists from adding the enemy again.
    EXPECT_EQ(rt->mp_enemy_removed_ticks.get(Variant(int64_t(1))).as_int(), 11);

    // Neither a later full state that still lists it, nor a full motion row, re-adds it.
    rt->from_server(world_payload(full_world(20, Array{enemy_record(1, Vector2(10, 10)), enemy_record(2, Vector2())})));
    // Tick 21 is newer than the world and the row is a full one, so for an unknown uid it would
    // create an enemy.
    rt->from_server(world_payload(delta_world(21, Array{motion_row(1, 12, 12, 30)})));
    EXPECT_EQ(enemy_with(*rt, 1), nullptr);
    EXPECT_NE(enemy_with(*rt, 2), nullptr);
}

TEST(CoopReplication, MotionRowsCreateFromFullRowsAndOtherwiseOnlyMove) {
    auto rt = make_probe();
    // The short form lacks what a new enemy needs, so an unknown uid is ignored. Ticks rise by one
    // from step to step in this test, so no row is refused for its age.
    rt->from_server(world_payload(delta_world(30, Array{motion_row(7, 100, 100, 25, false)})));
    EXPECT_TRUE(rt->enemies.empty());
    Array nine = motion_row(7, 100, 100, 25);
    // A full row cut down to nine entries must be treated as incomplete too, and not read past its
    // end.
    nine.resize(9);
    rt->from_server(world_payload(delta_world(31, Array{nine})));
    EXPECT_TRUE(rt->enemies.empty());

    rt->from_server(world_payload(delta_world(32, Array{motion_row(7, 100, 100, 25)})));
    const Dictionary* created = enemy_with(*rt, 7);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->get("type").as_string(), "trespasser");
    EXPECT_EQ(created->get("pos").as_vector2(), Vector2(100, 100));
    EXPECT_EQ(created->get("hp").as_float(), 25.0);

    // A short row moves the server position only; the drawn one glides there later.
    rt->from_server(world_payload(delta_world(33, Array{motion_row(7, 150, 100, 20, false)})));
    EXPECT_EQ(enemy_with(*rt, 7)->get("server_pos").as_vector2(), Vector2(150, 100));
    EXPECT_EQ(enemy_with(*rt, 7)->get("pos").as_vector2(), Vector2(100, 100));
    // Health is not smoothed: the 20 from the short row is in force at once, although the drawn
    // position has not moved.
    EXPECT_EQ(enemy_with(*rt, 7)->get("hp").as_float(), 20.0);
    // A full row into another room places it there at once.
    rt->from_server(world_payload(delta_world(34, Array{motion_row(7, 300, 300, 20, true, "vault")})));
    EXPECT_EQ(enemy_with(*rt, 7)->get("pos").as_vector2(), Vector2(300, 300));
    EXPECT_EQ(enemy_with(*rt, 7)->get("room").as_string(), "vault");
}

TEST(CoopReplication, DamageNewerThanAWorldKeepsItsHealth) {
    struct Row {
        int64_t world_tick;
        double expected_hp;
    };
    // Damage at tick 500 took the enemy to 12; the server's list still says 30.
    for (const Row& row : {Row{498, 12.0}, Row{500, 30.0}}) {
        SCOPED_TRACE(row.world_tick);
        auto rt = make_probe();
        rt->from_server(world_payload(full_world(490, Array{enemy_record(1, Vector2(10, 10))})));
        rt->from_server(enemy_damage(1, 12.0, 500));
        EXPECT_EQ(enemy_with(*rt, 1)->get("hp").as_float(), 12.0);
        EXPECT_EQ(enemy_with(*rt, 1)->get("flash").as_float(), 0.14);
        rt->from_server(world_payload(full_world(row.world_tick, Array{enemy_record(1, Vector2(10, 10), 30.0)})));
        EXPECT_EQ(enemy_with(*rt, 1)->get("hp").as_float(), row.expected_hp);
        EXPECT_EQ(enemy_with(*rt, 1)->get("flash").as_float(), 0.14);  // the larger flash stays
    }

    // A delta's row keeps newer damage too, and an event no newer than the last world is refused.
    auto rt = make_probe();
    rt->from_server(world_payload(full_world(490, Array{enemy_record(1, Vector2(10, 10))})));
    rt->from_server(enemy_damage(1, 12.0, 500));
    // Tick 495 passes the world check but is behind the damage at 500, so the row's health of 30
    // is ignored.
    rt->from_server(world_payload(delta_world(495, Array{motion_row(1, 10, 10, 30)})));
    EXPECT_EQ(enemy_with(*rt, 1)->get("hp").as_float(), 12.0);
    rt->from_server(world_payload(full_world(510, Array{enemy_record(1, Vector2(10, 10), 8.0)})));
    // The event has the tick of the last world, 510, which counts as already included, so the 8
    // stays.
    rt->from_server(enemy_damage(1, 20.0, 510));
    EXPECT_EQ(enemy_with(*rt, 1)->get("hp").as_float(), 8.0);
    // Damage for an enemy the client does not have changes nothing.
    rt->from_server(enemy_damage(44, 1.0, 520));
    EXPECT_EQ(enemy_with(*rt, 44), nullptr);
}

TEST(CoopReplication, AFullStateKeepsNearDrawnPositionsAndPlacesFarOnes) {
    struct Row {
        float offset;
        const char* room;
        Vector2 expected;
    };
    // At an offset of 200 in the same room the drawn point (300, 100) is kept; at 250 it is moved
    // to the server's (100, 100). The last row is just 10 away but was drawn in another room, so
    // nearness does not help it.
    const Row rows[] = {
        {200, "lobby", Vector2(300, 100)},
        {250, "lobby", Vector2(100, 100)},
        {10, "vault", Vector2(100, 100)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(plume::format("%d in %s", {row.offset, row.room}));
        auto rt = make_probe();
        Dictionary drawn = enemy_record(1, Vector2(100 + row.offset * 1.0f, 100), 30.0, row.room);
        drawn.set("phase", 2.5);
        // The record goes straight into the list to stand for an enemy already drawn away from
        // where the server has it.
        rt->enemies = Array{drawn};
        rt->from_server(world_payload(full_world(10, Array{enemy_record(1, Vector2(100, 100))})));
        const Dictionary* merged = enemy_with(*rt, 1);
        ASSERT_NE(merged, nullptr);
        EXPECT_EQ(merged->get("pos").as_vector2(), row.expected);
        // Whatever happens to the drawn position, server_pos takes the server's value, because it
        // is the goal for the smoothing.
        EXPECT_EQ(merged->get("server_pos").as_vector2(), Vector2(100, 100));
        EXPECT_EQ(merged->get("phase").as_float(), 2.5);  // the animation does not jump
    }
}

TEST(CoopReplication, TheMergeTakesSentOrDecodedRecordsAndLeavesTheCallersAlone) {
    auto rt = make_probe();
    const Dictionary decoded = enemy_record(1, Vector2(40, 50));
    // Taking the record back out of a built world gives it in wire form, in contrast to the
    // decoded one above.
    const Dictionary sent = full_world(0, Array{enemy_record(2, Vector2(60, 70))}).get("enemies").as_array()[0].dict();
    // Deep copies are needed for the comparison: a plain copy shares its content with the original
    // and would change along with it.
    const Dictionary sent_before = sent.duplicate(true), decoded_before = decoded.duplicate(true);
    rt->mp_merge_authoritative_enemies(Array{decoded, sent});
    ASSERT_EQ(rt->enemies.size(), 2u);
    EXPECT_EQ(enemy_with(*rt, 1)->get("server_pos").as_vector2(), Vector2(40, 50));
    EXPECT_EQ(enemy_with(*rt, 2)->get("pos").as_vector2(), Vector2(60, 70));
    EXPECT_EQ(enemy_with(*rt, 2)->get("server_pos").as_vector2(), Vector2(60, 70));
    EXPECT_EQ(sent, sent_before);
    EXPECT_EQ(decoded, decoded_before);
    // Equal content is not enough. The runtime must own a separate record, or later smoothing
    // would write into the caller's.
    EXPECT_FALSE(rt->enemies[0].dict().same_as(decoded));

    // Two local records of one uid: the first one's drawn position is the one kept.
    rt->enemies = Array{enemy_record(3, Vector2(10, 10)), enemy_record(3, Vector2(90, 90))};
    // The server's (0, 0) is about 14 from the first record, near enough to keep a drawn position,
    // so the result shows which duplicate was used.
    rt->mp_merge_authoritative_enemies(Array{enemy_record(3, Vector2(0, 0))});
    EXPECT_EQ(enemy_with(*rt, 3)->get("pos").as_vector2(), Vector2(10, 10));
}

TEST(CoopReplication, OwnHealthTakesSnapshotsAndEventsByTheirTicks) {
    auto rt = make_probe();
    // The life state follows from the health: anything above zero is alive and zero is eliminated.
    const auto life_event = [](const std::string& who, double hp, int64_t tick) {
        return Dictionary{{"kind", "authoritative_player_life_state"},
                          {"player_id", who},
                          {"life_state", hp > 0 ? "alive" : "eliminated"},
                          {"hp", hp},
                          {"max_hp", 110.0},
                          {"server_tick", tick},
                          {"reason", "BITTEN"}};
    };
    rt->from_server(local_state(400, 300, "lobby", 0, 200));
    ASSERT_EQ(rt->player_hp, 80.0);
    // An event of the snapshot's own tick is already in it.
    rt->from_server(life_event(kSelf, 5.0, 200));
    EXPECT_EQ(rt->player_hp, 80.0);
    // One tick past the snapshot is enough for the event to count.
    rt->from_server(life_event(kSelf, 0.0, 201));
    EXPECT_EQ(rt->player_hp, 0.0);
    EXPECT_EQ(rt->mp_local_life_state, "eliminated");
    EXPECT_EQ(rt->mp_local_life_reason, "BITTEN");
    EXPECT_NE(rt->floater("ELIMINATED // WAITING FOR TEAM"), nullptr);
    // A snapshot of the event's tick is applied; an older one is not.
    Dictionary same = local_state(400, 300, "lobby", 0, 201);
    // Equal ticks are treated differently by source: a snapshot of tick 201 replaces the event of
    // 201 and revives the player, whereas the event at 200 above was refused against the snapshot
    // of 200.
    rt->from_server(same);
    EXPECT_EQ(rt->player_hp, 80.0);
    EXPECT_EQ(rt->mp_local_life_state, "alive");
    // Tick 150 is behind, so the remembered snapshot tick must not move back from 201.
    rt->from_server(local_state(400, 300, "lobby", 0, 150));
    EXPECT_EQ(rt->mp_last_local_health_snapshot_tick, 201);

    // A teammate event for an id without a record is refused and creates nothing.
    EXPECT_FALSE(rt->mp_apply_health_state(life_event(kMate, 40.0, 300), kMate));
    EXPECT_FALSE(rt->mp_remote_players.has(kMate));
    // A teammate's own state creates the record, after which an event of the same tick 300 that
    // was refused before is accepted.
    rt->handle_multiplayer_game_payload(kMate, Variant(teammate_row(1, 1)));
    EXPECT_TRUE(rt->mp_apply_health_state(life_event(kMate, 0.0, 300), kMate));
    EXPECT_EQ(mate_of(*rt).get("life_state").as_string(), "eliminated");
    // Tick 299 is older than the event just applied, so it cannot bring the teammate back.
    EXPECT_FALSE(rt->mp_apply_health_state(life_event(kMate, 50.0, 299), kMate));
}

TEST(CoopReplication, ResetForgetsEveryTickAndTheValueCodecRoundTrips) {
    auto rt = make_probe();
    // The world, the kill and the serial give the reset something to forget; on a fresh probe the
    // checks below would prove little.
    rt->from_server(world_payload(full_world(10, Array{enemy_record(1, Vector2())})));
    rt->from_server(kill(1, 11));
    rt->mp_room_transition_serial = 4;
    rt->mp_reset_replication_state();
    // -1 lies below the ticks a new session starts with, so its first world is not refused because
    // of the old session's 10.
    EXPECT_EQ(rt->mp_last_world_tick, -1);
    EXPECT_TRUE(rt->mp_enemy_removed_ticks.empty());
    EXPECT_TRUE(rt->mp_enemy_health_ticks.empty());
    EXPECT_EQ(rt->mp_room_transition_serial, 0);
    EXPECT_EQ(rt->mp_room_transition_grace_until, -999.0);

    rt->enemies = Array{enemy_record(3, Vector2(7, 8))};
    rt->elapsed = 12.0;
    const Dictionary built = rt->mp_build_world_snapshot();
    // Building the snapshot turns the vector into a dictionary with the key __v2 and two numbers,
    // and decoding below must bring back the same point.
    EXPECT_EQ(built.get("enemies").as_array()[0].dict().get("pos").dict().get("__v2").as_array(), (Array{7.0, 8.0}));
    const Variant back = rt->mp_decode_variant(Variant(built));
    EXPECT_EQ(back.dict().get("enemies").as_array()[0].dict().get("pos").as_vector2(), Vector2(7, 8));
    // Colours take the same round trip through the value codec, here without a world around them.
    EXPECT_EQ(rt->mp_decode_variant(rt->mp_encode_variant(Variant(Color(1, 0, 0, 1)))).as_color(), Color(1, 0, 0, 1));
}

}  // namespace
}  // namespace coop_test
