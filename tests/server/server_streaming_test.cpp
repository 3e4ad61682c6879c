/*
 * Checks how the server streams a shift to one lobby: what goes out at the start, how often deltas
 * and full packets follow, how a delta is cut to size and how world events are split by target.
 * Apart from the size table, the tests build a lobby of four, begin the shift, and then step it or
 * call the node's own functions directly. What each connection got is read back from the fixture's
 * list of sent messages. That list grows until forget_sent(), so a test that counts messages
 * clears it at the point it counts from.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/wire.hpp"
#include "plume/json.hpp"
#include "plume/log.hpp"
#include "server/marrowby_server.hpp"
#include "server/server_fixture.hpp"
#include "server/world_wrapper.hpp"

namespace marrowby::testing {
namespace {

using plume::Array;
using plume::Dictionary;

constexpr const char* ENET = TestServer::ENET;
constexpr const char* WEBSOCKET = TestServer::WEBSOCKET;

// Ready members of "lobby-1": accounts 1 to 3 native (1 the host), account 4 in the browser.
struct FourMembers {
    TestServer s;
    // Members are initialized in declaration order and a braced list runs left to right, so the
    // server exists first and accounts 1, 2, 3 and 4 are then admitted in that order. The tests
    // count on account 1 being the host and on native_peers[i] being account i + 1.
    std::vector<int64_t> native_peers{s.admit_native(claims_for(1)), s.admit_native(claims_for(2)),
                                      s.admit_native(claims_for(3))};
    int64_t web_peer = s.admit_web(claims_for(4));

    // Separate from construction, so that a test can call forget_sent() before it, to see the
    // opening packets, or after it, to leave them out.
    void begin() { s.node->_begin_shift(s.state()); }
    // The state packets one connection got, in order: "snapshot" or "delta" with the record.
    std::vector<Sent> packets(const std::string& transport, int64_t peer) const {
        std::vector<Sent> out;
        for (const Sent& sent : s.sent(transport)) {
            if (sent.peer_id == peer && (sent.call == "snapshot" || sent.call == "delta")) out.push_back(sent);
        }
        return out;
    }
};

// A delta whose parts have the given sizes: enemy rows that shrink with the limit, teammates'
// motion, the world part and a local record, each of the last two padded by about so many bytes.
struct DeltaShape {
    int enemy_rows_at_8 = 0;
    int player_rows = 0;
    size_t local_padding = 0;
    size_t world_padding = 0;
};

// Its parts as the node holds them for one member: "local" alone in the record's "state", the
// enemy rows at the limit of 8, and the lobby's shared world header and teammates' motion.
struct ShapedDelta {
    MarrowbyServer::SharedState shared;
    MarrowbyServer::DeltaParts parts;
};

// Enemy rows stay structs in parts.rows, where they can be cut for one member, while teammates'
// rows are encoded at once into the shared part, as they are sent whole or not at all.
ShapedDelta shaped_delta(const DeltaShape& shape) {
    ShapedDelta out;
    protocol::StatePacket packet;
    packet.lobby_id = "lobby-1";
    packet.packet_sequence = 7;
    protocol::LocalState local;
    local.room = "yard";
    local.life_state = "alive";
    // Padding in 100-byte pieces.
    if (shape.local_padding > 0) {
        // 97 letters, two quotes and a comma make 100 characters of JSON. A padding of 800 gives 8
        // pieces; 1200 gives 12, whose 1164 letters alone exceed the 1050-byte budget. The
        // division drops any remainder, so a padding under 100 gives none.
        local.crate_rewards =
            std::vector<plume::Variant>(shape.local_padding / 100, plume::Variant(std::string(97, 'l')));
    }
    packet.state.local = local;
    out.parts.record = packet.encode();
    protocol::WorldState world;
    world.delta = true;
    if (shape.world_padding > 0)
        world.reports = std::vector<plume::Variant>{plume::Variant(std::string(shape.world_padding, 'w'))};
    out.shared.full = false;
    out.shared.world_record = world.encode();
    // Each row is fat: its room and type are long texts, no two alike, and its numbers take 8
    // bytes each.
    for (int i = 0; i < shape.enemy_rows_at_8; ++i) {
        protocol::EnemyMotionRow row;
        row.uid = i + 1;
        // One third has no exact shorter form, so it cannot be stored in fewer bytes without
        // changing it. With 61 characters of room and 50 of type, eight rows hold 888 bytes of
        // text and 256 of numbers: 1144, too much for a native delta before anything else is
        // added.
        row.x = row.y = row.hp = row.max_hp = 1.0 / 3.0;
        row.room = std::string(58, 'r') + std::to_string(100 + i);
        row.type = std::string(47, 't') + std::to_string(100 + i);
        out.parts.rows.push_back(row);
    }
    for (int i = 0; i < shape.player_rows; ++i) {
        protocol::PlayerMotionRow row;
        row.id = "acct:" + std::to_string(i);
        row.room = std::string(78, 'p');
        row.x = row.y = row.hp = row.max_hp = 1.0 / 3.0;
        out.shared.rows.push_back(row.encode());
    }
    return out;
}

// The cases walk a ladder of up to seven rungs, each encoded and measured in turn: five enemy-row
// limits, from 8 down to 0 with 4 in the middle, then no teammates' motion, then no world part.
// The number of encodings together with the parts kept tells which rung was reached.
TEST(ServerStreaming, DeltasAreFittedToTheBudgetInTheLadderOrder) {
    struct Case {
        const char* what;
        DeltaShape shape;
        bool native;
        // How many packets were encoded on the way: one per rung tried.
        int encodes;
        // What the sent delta keeps; nothing sent when `sent` is false.
        bool sent;
        int64_t enemy_rows;
        bool player_motion;
        bool world;
    };
    // With 5 rows the first rung holds all 5, the next limit would cut nothing and is passed over,
    // and 4 is the second encoding. The browser case stops at the fifth encoding: its local state
    // is over 1050 bytes, yet it is sent with 0 rows, while the same shape for a native member
    // goes through all seven and sends nothing.
    const Case cases[] = {
        {"small fits at once", {3, 2, 0}, true, 1, true, 3, true, true},
        {"rows are cut before the motion goes", {8, 1, 0}, true, 3, true, 4, true, true},
        {"a limit above the rows there are is not tried", {5, 1, 0}, true, 2, true, 4, true, true},
        {"no rows left, then the motion goes", {8, 8, 0}, true, 6, true, 0, false, true},
        {"then the world part goes", {8, 8, 800, 150}, true, 7, true, 0, false, false},
        {"local alone too big is skipped", {8, 8, 1200}, true, 7, false, 0, false, false},
        {"a browser member keeps motion and world", {8, 8, 1200}, false, 5, true, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShapedDelta shaped = shaped_delta(c.shape);
        // Set here and not in shaped_delta, because it must point into this very object; an
        // address taken inside the function could belong to one that has since been moved.
        shaped.parts.shared = &shaped.shared;
        std::vector<uint8_t> bytes;
        size_t json_bound = 0;
        int encodes = 0;
        const auto delta = MarrowbyServer::_fit_delta(shaped.parts, c.native, bytes, json_bound, &encodes);
        EXPECT_EQ(encodes, c.encodes);
        // ASSERT ends the whole test, not just this case, so the delta below is dereferenced only
        // when there is one.
        ASSERT_EQ(delta.has_value(), c.sent);
        if (!delta) continue;
        const auto packet = protocol::StatePacket::decode(plume::Variant(*delta));
        ASSERT_TRUE(packet.ok());
        const protocol::StateBody& body = packet.value().state;
        EXPECT_EQ(body.player_motion.has_value(), c.player_motion);
        EXPECT_EQ(body.world.has_value(), c.world);
        if (body.world) {
            // Zero rows still means a world part with an enemy_motion list, empty but present, so
            // its size is read directly.
            EXPECT_EQ(int64_t(body.world->enemy_motion->size()), c.enemy_rows);
        }
        EXPECT_TRUE(body.local.has_value());
        EXPECT_EQ(packet.value().packet_sequence, 7);
        EXPECT_EQ(packet.value().lobby_id, "lobby-1");
        // The bytes are those of the delta sent, and tell its JSON size from above.
        ASSERT_FALSE(bytes.empty());
        // The buffer is one byte longer than what _packet_bytes counts. The check for empty above
        // keeps size() - 1 from wrapping to a huge number.
        EXPECT_EQ(bytes.size() - 1, MarrowbyServer::_packet_bytes(*delta));
        EXPECT_GE(json_bound, plume::json_compact_size(plume::Variant(*delta)));
        if (c.native) {
            EXPECT_LE(MarrowbyServer::_packet_bytes(*delta), 1050u);
        }
    }
}

// A packet assembled from the shared part is the world's own packet for the member, key for key,
// and its bytes are that packet's encoding.
TEST(ServerStreaming, AssembledPacketsAreTheWorldsPacketsForEachMember) {
    FourMembers m;
    m.begin();
    // Tick 41 is due neither kind of packet (41 % 3 = 2, 41 % 20 = 1). The test does not step the
    // world after this, so both ways of building a packet read the same state.
    run_to_tick(m.s, *m.s.node->_world_of(m.s.state()), 41);
    AuthorityWorld& world = *m.s.node->_world_of(m.s.state());
    for (const bool full : {true, false}) {
        // Built once per kind and reused for all five accounts, so anything of one member left in
        // it would show as a difference in the next one's packet. Account 5 was not admitted, yet
        // a packet is expected for it too.
        const MarrowbyServer::SharedState shared = MarrowbyServer::_shared_state(world, full);
        for (int64_t account = 1; account <= 5; ++account) {
            SCOPED_TRACE(std::to_string(account) + (full ? " full" : " delta"));
            std::vector<uint8_t> bytes;
            size_t json_bound = 0;
            const auto assembled =
                MarrowbyServer::_member_packet(world, account, shared, {"lobby-1", 0, 9}, true, bytes, json_bound);
            ASSERT_TRUE(assembled.has_value());
            protocol::StatePacket own = world.snapshot_for(account, full, 8);
            own.lobby_id = "lobby-1";
            // The 9 handed to _member_packet must show up in deltas only; a full packet is
            // expected without a sequence.
            if (!full) own.packet_sequence = 9;
            // Each was stamped with the clock when it was built.
            const auto text = [](plume::Dictionary packet) {
                // Erasing from a duplicate leaves the stamp in the packet itself, which is
                // measured again below.
                packet = packet.duplicate();
                packet.erase("server_time_ms");
                return plume::json_write(plume::Variant(packet));
            };
            EXPECT_EQ(text(*assembled), text(own.encode()));
            const corvane::DecodedPacket sent = corvane::decode_packet(bytes, 65536);
            ASSERT_TRUE(sent.ok()) << sent.error;
            EXPECT_EQ(text(sent.record), text(*assembled));
            EXPECT_GE(json_bound, plume::json_compact_size(plume::Variant(*assembled)));
        }
    }
}

TEST(ServerStreaming, TheShiftStartsWithTheGameStartAndAFullPacketForEveryMember) {
    FourMembers m;
    m.s.forget_sent();
    m.begin();
    const Dictionary lobby = m.s.lobby();
    EXPECT_EQ(lobby.get_string("phase"), "active");
    // The default of -1 tells a missing field from a real 0. The number is still 0 because the
    // opening packets are full ones, which use none up.
    EXPECT_EQ(lobby.get_int("state_packet_sequence", -1), 0);
    AuthorityWorld* world = m.s.node->_world_of(m.s.state());
    ASSERT_NE(world, nullptr);
    for (int64_t account = 1; account <= 4; ++account) EXPECT_FALSE(world->player_record(account).empty()) << account;
    const std::vector<std::pair<const char*, int64_t>> peers = {
        {ENET, m.native_peers[0]}, {ENET, m.native_peers[1]}, {ENET, m.native_peers[2]}, {WEBSOCKET, m.web_peer}};
    for (const auto& [transport, peer] : peers) {
        SCOPED_TRACE(std::string(transport) + " " + std::to_string(peer));
        const auto starts = m.s.events(transport, peer, "marrowby_game_start");
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].get_string("host_id"), "acct:1");
        EXPECT_TRUE(starts[0].get("settings").is_dictionary());
        const auto packets = m.packets(transport, peer);
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0].call, "snapshot");
        EXPECT_EQ(packets[0].record.get_string("lobby_id"), "lobby-1");
        EXPECT_FALSE(packets[0].record.has("packet_sequence"));
        // The lobby record says the shift runs, so a member who leaves it early sees it so.
        const auto states = m.s.events(transport, peer, "marrowby_lobby_state");
        ASSERT_EQ(states.size(), 1u);
        EXPECT_EQ(states[0].get("lobby").as_dictionary().get_string("status"), "active");
    }
    // A second start changes nothing.
    m.s.node->_begin_shift(m.s.state());
    // The list was not cleared in between, so one event in total means the second call sent none.
    EXPECT_EQ(m.s.events(ENET, m.native_peers[0], "marrowby_game_start").size(), 1u);
}

TEST(ServerStreaming, DeltasEveryThirdTickFullPacketsEveryTwentiethOneSequenceForTheLobby) {
    FourMembers m;
    m.begin();
    m.s.forget_sent();
    run_to_tick(m.s, *m.s.node->_world_of(m.s.state()), 60);
    ASSERT_EQ(m.s.node->_world_of(m.s.state())->tick(), 60);
    // What each member got, as "d<sequence>" and "F".
    std::vector<std::string> expected;
    int64_t sequence = 0;
    // By hand: d1 to d6 at ticks 3 to 18, F at 20, d7 to d13 at 21 to 39, F at 40, d14 to d20 at
    // 42 to 60, then F. Tick 60 is due both, and the delta goes first.
    for (int tick = 1; tick <= 60; ++tick) {
        if (tick % 3 == 0) expected.push_back("d" + std::to_string(++sequence));
        if (tick % 20 == 0) expected.push_back("F");
    }
    const std::vector<std::pair<const char*, int64_t>> peers = {
        {ENET, m.native_peers[0]}, {ENET, m.native_peers[1]}, {ENET, m.native_peers[2]}, {WEBSOCKET, m.web_peer}};
    for (const auto& [transport, peer] : peers) {
        SCOPED_TRACE(std::string(transport) + " " + std::to_string(peer));
        std::vector<std::string> got;
        for (const Sent& p : m.packets(transport, peer)) {
            EXPECT_EQ(p.record.get_string("lobby_id"), "lobby-1");
            // A delta without a number is noted as "d-1" and a full packet with one as "F?".
            // Neither is ever expected, so either mistake fails the comparison.
            got.push_back(p.call == "delta" ? "d" + std::to_string(p.record.get_int("packet_sequence", -1))
                                            : (p.record.has("packet_sequence") ? "F?" : "F"));
            if (p.call == "delta") {
                EXPECT_LE(MarrowbyServer::_packet_bytes(p.record), 1050u);
            }
        }
        EXPECT_EQ(got, expected);
    }
    EXPECT_EQ(m.s.lobby().get_int("state_packet_sequence"), 20);
}

// World events as a world gives them: {"target", "payload"}.
Dictionary world_event(int64_t target, const protocol::WorldEvent::Message& payload) {
    return Dictionary{{"target", target}, {"payload", protocol::WorldEvent::encode(payload)}};
}

TEST(ServerStreaming, WorldEventsGoLobbyWideFirstThenOneSendPerTarget) {
    FourMembers m;
    m.begin();
    // Account 3 is lost before the list is cleared, so nothing sent because of the loss is
    // counted. It must then get neither its own event nor the lobby-wide ones.
    m.s.native->lose(m.native_peers[2]);
    m.s.forget_sent();
    // Targets 0 and -1 both reach the whole lobby. Account 2 has three events and gets one batch
    // that keeps their order (true, false, true), after the lobby-wide ones although its first
    // event heads this list. Account 4 has a single event and gets it as a plain effect. The
    // payload of unknown kind and the bare text reach nobody.
    const Array events{
        world_event(2, protocol::AuthoritativeInteraction{true}),
        world_event(0, protocol::AuthoritativeExpeditionRoomEnter{"acct:1", "hall"}),
        world_event(2, protocol::AuthoritativeInteraction{false}),
        world_event(4, protocol::AuthoritativeInteraction{true}),
        world_event(-1, protocol::AuthoritativeExpeditionRoomEnter{"acct:2", "yard"}),
        world_event(2, protocol::AuthoritativeInteraction{true}),
        world_event(99, protocol::AuthoritativeInteraction{true}),  // not a member
        world_event(3, protocol::AuthoritativeInteraction{true}),   // disconnected
        Dictionary{{"target", 1}, {"payload", Dictionary{{"kind", "not_a_world_event"}}}},
        "not a record",
    };
    m.s.node->_dispatch_world_events(m.s.state(), events);

    const auto types = [&](const char* transport, int64_t peer) {
        std::vector<std::string> out;
        for (const Sent& sent : m.s.sent(transport)) {
            if (sent.peer_id == peer && sent.call == "reliable_event") out.push_back(sent.record.get_string("type"));
        }
        return out;
    };
    EXPECT_EQ(types(ENET, m.native_peers[0]), (std::vector<std::string>{"marrowby_game_event", "marrowby_game_event"}));
    EXPECT_EQ(types(ENET, m.native_peers[1]),
              (std::vector<std::string>{"marrowby_game_event", "marrowby_game_event", "marrowby_player_effect_batch"}));
    EXPECT_TRUE(types(ENET, m.native_peers[2]).empty());
    EXPECT_EQ(types(WEBSOCKET, m.web_peer),
              (std::vector<std::string>{"marrowby_game_event", "marrowby_game_event", "marrowby_player_effect"}));
    const auto lobby_wide = m.s.events(ENET, m.native_peers[0], "marrowby_game_event");
    EXPECT_EQ(lobby_wide[0].get("payload").as_dictionary().get_string("actor_id"), "acct:1");
    EXPECT_EQ(lobby_wide[1].get("payload").as_dictionary().get_string("actor_id"), "acct:2");
    const Array batch =
        m.s.events(ENET, m.native_peers[1], "marrowby_player_effect_batch")[0].get("payloads").as_array();
    ASSERT_EQ(batch.size(), 3u);
    EXPECT_EQ(
        (std::vector<bool>{batch[0].as_dictionary().get_bool("accepted"), batch[1].as_dictionary().get_bool("accepted"),
                           batch[2].as_dictionary().get_bool("accepted")}),
        (std::vector<bool>{true, false, true}));
    EXPECT_EQ(m.s.events(WEBSOCKET, m.web_peer, "marrowby_player_effect")[0].get("payload").as_dictionary().get_string(
                  "kind"),
              "authoritative_interaction");
}

TEST(ServerStreaming, AnOversizedFullPacketIsLoggedOncePerLobbyAMinute) {
    FourMembers m;
    m.begin();
    // Wrapped after begin(), when lobby-1 has a world. From here on the run goes through the
    // wrapper.
    WorldWrapper* world = wrap_world(m.s.node->worlds, "lobby-1");
    world->pad_full_packets = true;
    plume::LogCapture log;
    const auto logged = [&] {
        size_t n = 0;
        for (const std::string& line : log.err()) {
            // With a start position of 0, rfind can match only at the front of the line, so this
            // is a prefix test.
            n += line.rfind("Marrowby full snapshot exceeds the packet limit: lobby lobby-1, ", 0) == 0 ? 1 : 0;
        }
        return n;
    };
    m.s.forget_sent();
    run_to_tick(m.s, *world, 20);
    EXPECT_EQ(logged(), 1u);
    // The deltas still go.
    EXPECT_FALSE(m.s.calls(ENET, m.native_peers[0], "delta").empty());
    // This 58000 and the later 2000 add up to 60000, the milliseconds in a minute. Full packets
    // fall due at ticks 40 and 60 as well, but add no line; the one at tick 80 is logged again.
    m.s.step(1, 58000);
    run_to_tick(m.s, *world, 60);
    EXPECT_EQ(logged(), 1u);
    m.s.step(1, 2000);
    run_to_tick(m.s, *world, 80);
    EXPECT_EQ(logged(), 2u);
}

}  // namespace
}  // namespace marrowby::testing
