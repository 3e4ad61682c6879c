// The client's reaction to the server's game payloads: teammates' rows, the own authoritative
// state and its position rule, world events, and who may send which payload.
#include <cmath>
#include <limits>

#include "coop_probe.hpp"

namespace coop_test {
namespace {

using ::testing::ElementsAre;

// Planted in payload fields to check that a number which is not finite never reaches positions,
// health or the clock.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each payload in the table is sent by someone with no right to send it and must leave the probe
// as it was. The second half sends some of them from the right sender, which proves that it was
// the sender that got them refused.
TEST(CoopPayloads, EachPayloadIsTakenOnlyFromItsSender) {
    struct Row {
        const char* what;
        std::string from;
        Dictionary payload;
    };
    // A complete hit on the own officer that would leave 20 health. Nothing is missing from it, so
    // a refusal can only be due to who sent it.
    const Dictionary damage{{"kind", "player_damage"},
                            {"target", kSelf},
                            {"amount", 30.0},
                            {"authoritative", true},
                            {"source_uid", 4},
                            {"source_type", "mall_cop"},
                            {"room", "lobby"},
                            {"x", 1.0},
                            {"y", 1.0},
                            {"hp", 20.0},
                            {"max_hp", 110.0},
                            {"life_state", "alive"},
                            {"server_tick", int64_t(5)}};
    // The end of an expedition is the host's to announce: even the server is refused, and only
    // kHost gets it through below.
    const Dictionary complete{{"kind", "expedition_complete"}, {"state", Dictionary{{"done", true}}}};
    const Row rows[] = {
        {"world from a teammate", kMate, world_payload(full_world(5, Array{enemy_record(1, Vector2(5, 5))}, 99.0))},
        {"own state from a teammate", kMate, local_state(900, 900, "vault", 0, 5)},
        {"player damage from a teammate", kMate, damage},
        {"player state from the server", "server", teammate_row(10, 10)},
        {"player state under the own id", kSelf, teammate_row(10, 10)},
        {"player state without a sender", "", teammate_row(10, 10)},
        {"expedition end from a member who is not host", kMate, complete},
        {"expedition end from the server", "server", complete},
        {"match end from a teammate", kMate,
         Dictionary{{"kind", "authoritative_match_complete"},
                    {"success", true},
                    {"reason", "X"},
                    {"duration_seconds", 9.0},
                    {"wave", 1},
                    {"bosses_defeated", 0},
                    {"encounter", Dictionary()}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new probe for each row, so a payload that slips through can't spoil the rows after it.
        auto rt = make_probe();
        // The expedition rows need an expedition run, or they could be ignored for the wrong
        // reason.
        rt->expedition = true;
        rt->handle_multiplayer_game_payload(row.from, Variant(row.payload));
        EXPECT_TRUE(rt->enemies.empty());
        EXPECT_EQ(rt->elapsed, 0.0);
        // This position, the lobby and 100 health are the probe's starting values, on which later
        // tests build too.
        EXPECT_EQ(rt->player_pos, Vector2(400, 300));
        EXPECT_EQ(rt->current_room, "lobby");
        EXPECT_EQ(rt->player_hp, 100.0);
        EXPECT_TRUE(rt->floaters.empty());
        EXPECT_TRUE(rt->mp_remote_players.empty());
        // The streamed call is evaluated only when the check fails, that is when calls has an
        // entry; front() on an empty list would be undefined.
        EXPECT_TRUE(rt->calls.empty()) << rt->calls.front();
    }

    // The same payloads from the right senders do take effect.
    auto rt = make_probe();
    rt->expedition = true;
    rt->handle_multiplayer_game_payload("server", Variant(damage));
    EXPECT_EQ(rt->player_hp, 20.0);
    rt->handle_multiplayer_game_payload(kMate, Variant(teammate_row(10, 10)));
    EXPECT_TRUE(rt->mp_remote_players.has(kMate));
    rt->handle_multiplayer_game_payload(kHost, Variant(complete));
    EXPECT_TRUE(rt->called("end_run(win)"));
    EXPECT_EQ(rt->expedition_state.get("done").as_bool(false), true);
    // The field holds the closing line of a win as well, despite its name.
    EXPECT_EQ(rt->run_failure_reason, "EXPEDITION SECURED");
}

// The bridge's own mapping of a full state packet, handed on as the runtime receives it.
TEST(CoopPayloads, AStatePacketThroughTheBridgeReachesOfficerTeammateAndWorld) {
    // Adds nothing but an empty disconnect, so the packet handling under test is that of the base
    // class.
    class Bridge final : public marrowby::MarrowbyMultiplayerBridgeBase {
    public:
        void disconnect_server(bool) override {}
    };
    Bridge bridge;
    // Must be set before the packet arrives: the player list includes the officer's own row, and
    // this id is what tells it from a teammate's.
    bridge.client_id = kSelf;
    auto rt = make_probe();
    // Takes the inner state alone, since the packet has its own place for it under "local".
    const Dictionary local = local_state(420, 300, "lobby", 0).get("state").as_dictionary();
    Dictionary teammate{{"id", kMate},       {"account_id", 3},    {"room", "lobby"},
                        {"x", 500.0},        {"y", 320.0},         {"facing", "right"},
                        {"hp", 64.0},        {"max_hp", 110.0},    {"life_state", "alive"},
                        {"connected", true}, {"server_tick", 120}, {"officer", "vell"}};
    // A deep copy is needed because a Dictionary is a shared handle; changing the id on a plain
    // copy would rename the teammate too.
    Dictionary me = teammate.duplicate(true);
    me.set("id", kSelf);
    const Dictionary packet{
        {"server_tick", int64_t(120)},
        {"full_state", true},
        {"state", Dictionary{{"local", local},
                             {"world", full_world(120, Array{enemy_record(9, Vector2(700, 200))}, 42.0)},
                             {"players", Array{me, teammate}}}}};
    bridge.handle_state_packet(Variant(packet));
    // One packet becomes several queued records. They are handed on in queue order until none is
    // left, and a record of any other type stops the test.
    while (const auto record = bridge.pop()) {
        const auto* game = std::get_if<marrowby::protocol::GameRecord>(&*record);
        ASSERT_NE(game, nullptr);
        rt->handle_multiplayer_game_payload(game->from, game->payload);
    }
    // The 80 comes from the local state. The own row in the player list says 64, so this also
    // shows that the row isn't used for the officer's health.
    EXPECT_EQ(rt->player_hp, 80.0);
    EXPECT_EQ(rt->mp_last_local_health_snapshot_tick, 120);
    // Two rows went in and one teammate comes out: the own row is dropped.
    EXPECT_EQ(rt->mp_remote_players.size(), 1u);
    EXPECT_EQ(mate_of(*rt).get("officer").as_string(), "vell");
    EXPECT_EQ(mate_of(*rt).get("hp").as_float(), 64.0);
    ASSERT_NE(enemy_with(*rt, 9), nullptr);
    EXPECT_EQ(enemy_with(*rt, 9)->get("pos").as_vector2(), Vector2(700, 200));
    EXPECT_EQ(rt->elapsed, 42.0);
    EXPECT_EQ(rt->mp_last_world_tick, 120);
}

// Two separate gates: no shared shift running, and a payload whose shape is wrong.
TEST(CoopPayloads, NothingIsTakenOutsideASharedShiftOrFromRecordsOfTheWrongShape) {
    auto rt = make_probe();
    rt->mp_game_active = false;
    rt->handle_multiplayer_game_payload(kMate, Variant(teammate_row(10, 10)));
    EXPECT_TRUE(rt->mp_remote_players.empty());
    rt->mp_game_active = true;
    // A bare string, an array, a kind that is a number, and a teammate row with text for x. The
    // last has a valid kind and id, yet the wrong type refuses the whole row, while a NaN in the
    // same field merely counts as missing.
    for (const Variant& bad : {Variant("player_state"), Variant(Array{1, 2}), Variant(Dictionary{{"kind", 7}}),
                               Variant(Dictionary{{"kind", "player_state"}, {"id", kMate}, {"x", "far"}})}) {
        rt->handle_multiplayer_game_payload(kMate, bad);
        EXPECT_TRUE(rt->mp_remote_players.empty());
    }
}

TEST(CoopPayloads, ANonFiniteNumberCountsAsMissing) {
    auto rt = make_probe();
    // Optional fields fall back to their defaults.
    Dictionary row = teammate_row(kNaN, 40);
    row.set("hp", kInf);
    row.set("max_hp", 80.0);
    rt->handle_multiplayer_game_payload(kMate, Variant(row));
    const Dictionary mate = mate_of(*rt);
    // x falls back to 0 while the valid y of 40 is kept, so fields are judged one by one.
    EXPECT_EQ(mate.get("pos").as_vector2(), Vector2(0, 40));
    // The default of 100 stands even though the row gives a maximum of 80; the fallback isn't
    // capped by it.
    EXPECT_EQ(mate.get("hp").as_float(), 100.0);

    // A required number that is not finite refuses the payload: health and bloodlust stay.
    Dictionary own = local_state(400, 300, "lobby", 0, 10);
    // get returns a handle on the nested dictionary, so set changes the payload itself. Other
    // tests here edit their payloads in the same way.
    own.get("state").as_dictionary().set("hp", kNaN);
    own.get("state").as_dictionary().set("bloodlust", kInf);
    rt->from_server(own);
    EXPECT_EQ(rt->player_hp, 100.0);
    EXPECT_EQ(rt->bloodlust, 100.0);

    // A motion row holding one is skipped; the rest of the world still applies.
    rt->from_server(
        world_payload(delta_world(12, Array{motion_row(1, kNaN, 10, 30), motion_row(2, 50, 60, 30)}, 33.0)));
    EXPECT_EQ(enemy_with(*rt, 1), nullptr);
    // Enemy 2 was not known before, so a motion row is enough to create one.
    ASSERT_NE(enemy_with(*rt, 2), nullptr);
    EXPECT_EQ(rt->elapsed, 33.0);
    // The clock value is the only unusable part here: elapsed stays at 33 while the world tick
    // still moves on to 13.
    Dictionary world = delta_world(13, Array{}, kNaN);
    rt->from_server(world_payload(world));
    EXPECT_EQ(rt->elapsed, 33.0);
    EXPECT_EQ(rt->mp_last_world_tick, 13);
}

TEST(CoopPayloads, TeammateRowsSnapFarJumpsBlendNearOnesAndLeaveWhenDisconnected) {
    auto rt = make_probe();
    rt->handle_multiplayer_game_payload(kMate, Variant(teammate_row(100, 100)));
    Dictionary mate = mate_of(*rt);
    // The first row of a teammate has nothing to blend from, so the drawn position starts at the
    // reported one.
    EXPECT_EQ(mate.get("visual_pos").as_vector2(), Vector2(100, 100));
    EXPECT_EQ(mate.get("facing").as_string(), "left");
    EXPECT_EQ(mate.get("life_state").as_string(), "alive");

    // 100 units in 100 ms measure 1000 u/s; the velocity moves 45 % of the way there from 0.
    rt->test_clock->advance_ms(100);
    rt->handle_multiplayer_game_payload(kMate, Variant(teammate_row(200, 100)));
    mate = mate_of(*rt);
    EXPECT_NEAR(mate.get("velocity").as_vector2().x, 450.0, 0.01);
    // A near move leaves the drawn position alone. The payload updates only the reported position
    // and the velocity.
    EXPECT_EQ(mate.get("visual_pos").as_vector2(), Vector2(100, 100));
    // The next, slower sample blends: 450 + 0.45 * (500 - 450).
    rt->test_clock->advance_ms(100);
    rt->handle_multiplayer_game_payload(kMate, Variant(teammate_row(250, 100)));
    EXPECT_NEAR(mate_of(*rt).get("velocity").as_vector2().x, 472.5, 0.01);

    // 300 units at once, or another room: no velocity, the drawn position snaps.
    for (const auto& [x, room] : {std::pair{550.0, "lobby"}, std::pair{560.0, "vault"}}) {
        // Time has to pass, or the zero velocity could be put down to an interval of zero.
        // Measured plainly, 300 units in 50 ms would be 6000 u/s.
        rt->test_clock->advance_ms(50);
        rt->handle_multiplayer_game_payload(kMate, Variant(teammate_row(x, 100, room)));
        mate = mate_of(*rt);
        EXPECT_EQ(mate.get("velocity").as_vector2(), Vector2());
        EXPECT_EQ(mate.get("visual_pos").as_vector2(), Vector2(float(x), 100));
    }

    // A row with connected set to false removes the teammate, whatever else it carries. The next
    // ordinary row brings them back as if new.
    Dictionary gone = teammate_row(0, 0);
    gone.set("connected", false);
    rt->handle_multiplayer_game_payload(kMate, Variant(gone));
    EXPECT_FALSE(rt->mp_remote_players.has(kMate));
    rt->handle_multiplayer_game_payload(kMate, Variant(teammate_row(5, 5)));
    EXPECT_EQ(mate_of(*rt).get("visual_pos").as_vector2(), Vector2(5, 5));
}

TEST(CoopPayloads, TeammateHealthFollowsTheNewestTickAndStopsTheDowned) {
    auto rt = make_probe();
    Dictionary row = teammate_row(100, 100, "lobby", 40);
    row.set("hp", 60.0);
    row.set("life_state", "alive");
    row.set("name", "Rook");
    rt->handle_multiplayer_game_payload(kMate, Variant(row));
    Dictionary older = teammate_row(110, 100, "lobby", 39);
    older.set("hp", 90.0);
    // Tick 39 is older than the stored 40, so its 90 health must lose to the 60 already held.
    rt->handle_multiplayer_game_payload(kMate, Variant(older));
    EXPECT_EQ(mate_of(*rt).get("hp").as_float(), 60.0);
    EXPECT_EQ(mate_of(*rt).get("pos").as_vector2(), Vector2(110, 100));  // the position is taken anyway

    // The downed row lies 10 units further on, which over 50 ms would measure 200 u/s. The
    // velocity expected below is zero because of the life state, not for want of movement.
    rt->test_clock->advance_ms(50);
    Dictionary downed = teammate_row(120, 100, "lobby", 41);
    downed.set("hp", 0.0);
    downed.set("life_state", "downed");
    rt->handle_multiplayer_game_payload(kMate, Variant(downed));
    const Dictionary mate = mate_of(*rt);
    EXPECT_EQ(mate.get("life_state").as_string(), "downed");
    EXPECT_EQ(mate.get("velocity").as_vector2(), Vector2());
    EXPECT_EQ(mate.get("health_tick").as_int(), 41);
    // The name was set on the first row alone and outlives the later ones, so a new row is merged
    // into the stored one and doesn't replace it.
    EXPECT_EQ(mate.get("name").as_string(), "Rook");
}

// The position rule of the own state, in the room the officer stands in.
TEST(CoopPayloads, TheServerPositionPullsByItsThresholds) {
    // latency_ms and error, the distance between server and client along x, are the inputs.
    // expected_x is where the officer, who starts at 400, stands after a single state.
    struct Row {
        double latency_ms;
        double error;
        double expected_x;
    };
    // At 100 ms and speed 230 the thresholds are 96 and 240; at 350 ms about 138.8 and 312.2.
    const Row rows[] = {
        {100, 90, 400},  {100, 100, 404},       {100, 239, 400 + 239 * 0.04}, {100, 250, 650}, {-1, 100, 404},
        {350, 130, 400}, {350, 140, 400 + 5.6}, {350, 300, 400 + 12.0},       {350, 320, 720},
    };
    // Below the first threshold nothing moves, between the two the officer takes 4 % of the error,
    // and beyond the second the whole of it. At 100 ms an error of 90 leaves 400, 100 gives 400 +
    // 4, and 250 gives 650. At 350 ms the limits are wider, so 300 still only pulls by 12 and 320
    // snaps to 720. A latency of -1 behaves like 100 ms for the row given.
    for (const Row& row : rows) {
        SCOPED_TRACE(plume::format("%d ms, %d units", {row.latency_ms, row.error}));
        auto rt = make_probe();
        rt->mp_latency_ms = row.latency_ms;
        // y equals the officer's own, so the error lies wholly on the x axis.
        rt->from_server(local_state(400 + row.error, 300, "lobby", 0));
        EXPECT_NEAR(rt->player_pos.x, row.expected_x, 0.01);
    }
}

TEST(CoopPayloads, AStaleRoomNeverPullsTheOfficerBack) {
    auto rt = make_probe();
    // Sets up an officer who has just gone through a door: already in the vault under serial 3,
    // with the grace window still open.
    rt->mp_room_transition_serial = 3;
    rt->current_room = "vault";
    rt->mp_room_transition_grace_until = 5.0;

    // The server has not yet heard of the door: its old room and serial change nothing.
    rt->from_server(local_state(100, 100, "lobby", 2));
    EXPECT_EQ(rt->current_room, "vault");
    // The reported spot is about 361 units away, beyond the 240 at which a state for the same room
    // would snap at 100 ms. It is ignored because it belongs to the old room.
    EXPECT_EQ(rt->player_pos, Vector2(400, 300));
    EXPECT_EQ(rt->mp_room_transition_grace_until, 5.0);
    // Without a serial, the grace window holds the room the same way.
    rt->from_server(local_state(100, 100, "lobby", -1));
    EXPECT_EQ(rt->current_room, "vault");

    // The first row with the new serial closes the window.
    rt->from_server(local_state(400, 300, "vault", 3));
    // A value this far in the past marks the window as closed.
    EXPECT_EQ(rt->mp_room_transition_grace_until, -999.0);
    // From then on a differing room moves the officer to a free spot there.
    rt->from_server(local_state(100, 100, "lobby", 3));
    EXPECT_EQ(rt->current_room, "lobby");
    // The state says x 100. The extra 5 shows that the answer of the safe-spot search was used and
    // not the raw position.
    EXPECT_EQ(rt->player_pos, Vector2(105, 100));
    EXPECT_TRUE(rt->called("find_safe_room_position(lobby)"));
}

TEST(CoopPayloads, ADownedOfficerTakesTheServersRoomAndPositionWhateverTheDistance) {
    auto rt = make_probe();
    rt->mp_room_transition_serial = 3;
    // Serial 1 is behind the client's 3, and the spot is some 1600 units off in another room. For
    // an officer on their feet the old serial alone would get the room refused.
    Dictionary own = local_state(2000, 40, "vault", 1);
    own.get("state").as_dictionary().set("life_state", "downed");
    rt->from_server(own);
    EXPECT_EQ(rt->mp_local_life_state, "downed");
    EXPECT_EQ(rt->current_room, "vault");
    EXPECT_EQ(rt->player_pos, Vector2(2000, 40));
    // The server's spot is taken as it is, with no search for a free one, so the body lies where
    // the server has it.
    EXPECT_FALSE(rt->called("find_safe_room_position(vault)"));
    EXPECT_NE(rt->floater("DOWNED // WAITING FOR TEAM"), nullptr);
}

TEST(CoopPayloads, OwnStateTakesHealthTimersAndTalliesUnlessStale) {
    auto rt = make_probe();
    Dictionary own = local_state(400, 300, "lobby", 0, 50);
    // A handle on the dictionary inside own, so the values set below travel with the payload.
    // Health 80 and maximum 110 are already in what local_state builds.
    Dictionary state = own.get("state").as_dictionary();
    state.set("steroid_seconds", 6.5);
    state.set("bloodlust", 90.0);
    state.set("kills", 7);
    state.set("reward_points", 12);
    rt->from_server(own);
    EXPECT_EQ(rt->player_hp, 80.0);
    EXPECT_EQ(rt->player_max_hp, 110.0);
    EXPECT_EQ(rt->steroid_timer, 6.5);
    EXPECT_EQ(rt->bloodlust, 90.0);
    EXPECT_EQ(rt->mp_authoritative_kills, 7);
    EXPECT_EQ(rt->mp_authoritative_reward_points, 12);

    // An older snapshot leaves health, steroid and bloodlust; tallies still follow.
    Dictionary stale = local_state(400, 300, "lobby", 0, 49);
    Dictionary stale_state = stale.get("state").as_dictionary();
    stale_state.set("hp", 10.0);
    stale_state.set("steroid_seconds", 0.0);
    stale_state.set("bloodlust", 5.0);
    stale_state.set("kills", 8);
    rt->from_server(stale);
    EXPECT_EQ(rt->player_hp, 80.0);
    EXPECT_EQ(rt->steroid_timer, 6.5);
    EXPECT_EQ(rt->bloodlust, 90.0);
    // Tallies have no tick check, so even this late state moves the count from 7 to 8.
    EXPECT_EQ(rt->mp_authoritative_kills, 8);
}

TEST(CoopPayloads, APickupLeavesHealthAtTheServersValue) {
    auto rt = make_probe();
    // The snapshot of tick 30 already holds the donut's healing; its event comes after it.
    rt->from_server(local_state(400, 300, "lobby", 0, 30));
    rt->player_max_hp = 110.0;
    ASSERT_EQ(rt->player_hp, 80.0);
    // The event repeats the snapshot's health and tick. Adding the doughnut's 15 locally on top
    // would give 95 and count the healing twice.
    rt->from_server(Dictionary{{"kind", "authoritative_pickup"},
                               {"pickup", "donut"},
                               {"x", 410.0},
                               {"y", 300.0},
                               {"hp", 80.0},
                               {"max_hp", 110.0},
                               {"server_tick", int64_t(30)}});
    EXPECT_EQ(rt->player_hp, 80.0);
    EXPECT_EQ(rt->player_max_hp, 110.0);
    EXPECT_NE(rt->floater("DOUGHNUT +15 HP"), nullptr);  // the local effect still shows
}

TEST(CoopPayloads, ReportsGiveExperienceAndBloodlustNewerThanTheSnapshot) {
    auto rt = make_probe();
    // Bloodlust in a report is compared with the tick of the last health snapshot. A report of
    // tick 100 is not newer and leaves 40 alone; one of tick 101 sets 90.
    rt->mp_last_local_health_snapshot_tick = 100;
    rt->bloodlust = 40.0;
    rt->from_server(Dictionary{
        {"kind", "authoritative_report"}, {"value", 6.0}, {"bloodlust", 90.0}, {"server_tick", int64_t(100)}});
    EXPECT_EQ(rt->bloodlust, 40.0);
    // Experience is given although the bloodlust in the same report was too old: the tick guards
    // only the latter.
    EXPECT_TRUE(rt->called("gain_xp(6)"));
    EXPECT_EQ(rt->sound_count("pickup@-12"), 1);
    rt->from_server(Dictionary{
        {"kind", "authoritative_report"}, {"value", 2.0}, {"bloodlust", 90.0}, {"server_tick", int64_t(101)}});
    EXPECT_EQ(rt->bloodlust, 90.0);
}

TEST(CoopPayloads, EncountersUpdateTheMirrorAndAnnounceWavesAndBosses) {
    auto rt = make_probe();
    rt->from_server(Dictionary{{"kind", "authoritative_encounter"}, {"phase", "wave"}, {"wave", 2}, {"goal", 14}});
    EXPECT_EQ(rt->mp_wave_phase, "wave");
    const auto* wave = rt->floater("WAVE 2 // 14 INCIDENTS");
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->pos, Vector2(640, 185));
    EXPECT_TRUE(wave->center);
    EXPECT_EQ(wave->color, Color::from_hex("#e8ee79"));

    rt->from_server(Dictionary{
        {"kind", "authoritative_encounter"}, {"phase", "boss"}, {"boss_cycle", 1}, {"boss_name", "The Night Manager"}});
    // Leaves out the name on purpose. The mirror keeps the one from the payload before, and the
    // announcement for boss 2 still has to show it.
    rt->from_server(Dictionary{{"kind", "authoritative_encounter"}, {"phase", "boss"}, {"boss_cycle", 2}});
    EXPECT_EQ(rt->mp_wave_boss_name, "The Night Manager");
    EXPECT_NE(rt->floater("BOSS 2 // The Night Manager"), nullptr);
    EXPECT_EQ(rt->floater("BOSS 2 // The Night Manager")->life, 2.2);

    rt->from_server(
        Dictionary{{"kind", "authoritative_encounter"}, {"phase", "intermission"}, {"next_wave", 3}, {"seconds", 4.0}});
    EXPECT_EQ(rt->mp_wave_intermission, 4.0);
    // One for the wave and one for each boss payload. The intermission updates the mirror without
    // announcing anything.
    EXPECT_EQ(rt->floaters.size(), 3u);
}

TEST(CoopPayloads, ServerHitsShowFloatersOnlyWhileRecent) {
    auto rt = make_probe();
    // The age of a hit is counted against this tick, and 30 ticks is the oldest that still shows:
    // 570 does, 569 does not.
    rt->mp_last_world_tick = 600;
    // The reported and the drawn position differ by 10, so the floater's place tells which of them
    // was used.
    rt->mp_remote_players.set(
        kMate,
        Dictionary{{"id", kMate}, {"room", "lobby"}, {"pos", Vector2(200, 200)}, {"visual_pos", Vector2(210, 200)}});
    // hp is the health left after the hit and is taken as it stands; amount is only for display.
    // The first hit below takes the officer from 100 straight to 70, not to 87.3.
    auto hit = [](const std::string& target, int64_t tick, double hp) {
        return Dictionary{{"kind", "player_damage"},
                          {"target", target},
                          {"amount", 12.7},
                          {"authoritative", true},
                          {"source_uid", 4},
                          {"source_type", "mall_cop"},
                          {"room", "lobby"},
                          {"x", 1.0},
                          {"y", 1.0},
                          {"hp", hp},
                          {"max_hp", 110.0},
                          {"life_state", "alive"},
                          {"server_tick", tick}};
    };
    // Too old to show, but its health still counts: being out of date for display doesn't make the
    // value stale.
    rt->from_server(hit(kSelf, 569, 70.0));  // 31 ticks old
    EXPECT_EQ(rt->player_hp, 70.0);
    EXPECT_TRUE(rt->floaters.empty());
    EXPECT_EQ(rt->player_hurt_flash, 0.0);

    rt->from_server(hit(kSelf, 570, 60.0));
    // 12.7 is cut to 12, not rounded to 13, and the source type is turned into a readable name.
    const auto* own = rt->floater("-12 HP · Mall Cop");
    ASSERT_NE(own, nullptr);
    // 48 units above the officer, who stands at (400, 300).
    EXPECT_EQ(own->pos, Vector2(400, 252));
    EXPECT_EQ(rt->player_hurt_flash, 0.2);

    rt->from_server(hit(kMate, 600, 50.0));
    const auto* mate = rt->floater("-12");
    ASSERT_NE(mate, nullptr);
    // 50 units above the drawn position (210, 200), so the number appears over the figure on
    // screen.
    EXPECT_EQ(mate->pos, Vector2(210, 150));
    EXPECT_EQ(mate_of(*rt).get("hp").as_float(), 50.0);

    // The health of 1 would be plain to see if a hit that isn't marked as authoritative were
    // applied.
    Dictionary unclaimed = hit(kSelf, 600, 1.0);
    unclaimed.set("authoritative", false);
    rt->from_server(unclaimed);
    EXPECT_EQ(rt->player_hp, 60.0);
}

TEST(CoopPayloads, TheMatchEndEndsTheRunWithTheServersFigures) {
    auto rt = make_probe();
    // Local figures that disagree with the payload where it has a counterpart: 50 seconds against
    // 61.5, and boss cycle 2 against one boss defeated.
    rt->mp_authoritative_kills = 9;
    rt->elapsed = 50.0;
    rt->mp_wave_boss_cycle = 2;
    rt->from_server(Dictionary{{"kind", "authoritative_match_complete"},
                               {"success", false},
                               {"reason", ""},
                               {"duration_seconds", 61.5},
                               {"wave", 3},
                               {"bosses_defeated", 1},
                               {"encounter", Dictionary()}});
    EXPECT_THAT(rt->calls, ElementsAre("end_run(loss)"));
    EXPECT_EQ(rt->run_failure_reason, "ALL GUARDS DOWN");
    EXPECT_EQ(rt->elapsed, 61.5);
    // The payload has no kill count, so the last tally received from the server supplies it.
    EXPECT_EQ(rt->kills, 9);
    // Taken from bosses_defeated. The local cycle of 2 counts the boss reached, not the ones
    // beaten.
    EXPECT_EQ(rt->run_boss_kills, 1);
}

TEST(CoopPayloads, ExpeditionEchoesRunOnEveryClientForTheirActor) {
    auto rt = make_probe();
    const Dictionary action{{"kind", "authoritative_expedition_action"},
                            {"actor_id", kHost},
                            {"room", "tomb"},
                            {"x", 10.0},
                            {"y", 20.0},
                            {"reward_points", 4}};
    rt->from_server(action);
    EXPECT_TRUE(rt->calls.empty());  // not an expedition run
    rt->expedition = true;
    // The very payload ignored a moment ago now works, so the kind of run was the only thing in
    // its way.
    rt->from_server(action);
    rt->from_server(Dictionary{{"kind", "authoritative_expedition_room_enter"}, {"actor_id", kMate}, {"room", "hall"}});
    // The actor is the one named in the payload and not the local officer, and the calls keep the
    // order in which the payloads came.
    EXPECT_THAT(rt->calls, ElementsAre("action(tomb,acct:2,10,20)", "enter(hall,acct:3,authoritative)"));

    // The host's own failure payload never ends the host's run again.
    rt->mp_is_host = true;
    rt->handle_multiplayer_game_payload(kHost, Variant(Dictionary{{"kind", "expedition_failed"}, {"reason", "X"}}));
    EXPECT_FALSE(rt->called("end_run(loss)"));
    // The sender stays the same and only the local role changes, so it is the role that decided
    // the refusal above.
    rt->mp_is_host = false;
    // Comes without a reason, so the standard closing line has to be filled in.
    rt->handle_multiplayer_game_payload(kHost, Variant(Dictionary{{"kind", "expedition_failed"}}));
    EXPECT_TRUE(rt->called("end_run(loss)"));
    EXPECT_EQ(rt->run_failure_reason, "THE EXPEDITION FAILED.");
}

}  // namespace
}  // namespace coop_test
