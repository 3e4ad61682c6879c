/*
 * Sends member events into a test server over its ENet and WebSocket transports, then compares the
 * stored member state, the packets each peer was sent and the shift starts, dispatches and state
 * sends noted on the node. Most tests begin with a host, account 1, and a guest, account 2,
 * admitted to one lobby. Sent packets pile up until forget_sent() is called, so an expected list
 * of errors covers everything since the last such call. The two action id tables need no server
 * and call the parsers directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/lobby_action_guard.hpp"
#include "plume/variant.hpp"
#include "server/marrowby_server.hpp"
#include "server/server_fixture.hpp"

namespace marrowby::testing {
namespace {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

// Peer ids are only distinct within one transport, so each query for sent packets names the
// transport along with the peer.
constexpr const char* ENET = TestServer::ENET;
constexpr const char* WEBSOCKET = TestServer::WEBSOCKET;

// The action_id key is present even when the id is "", which the server takes as a legacy id
// without a place in the member's order.
Dictionary profile_event(const Dictionary& profile, const std::string& action_id) {
    return Dictionary{{"type", "marrowby_profile"}, {"profile", profile}, {"action_id", action_id}};
}

Dictionary ready_event(bool ready, const std::string& action_id) {
    return Dictionary{{"type", "marrowby_ready"}, {"ready", ready}, {"action_id", action_id}};
}

// World actions carry no action_id, unlike the two events above.
Dictionary action_event(const Dictionary& action) {
    return Dictionary{{"type", "marrowby_action"}, {"action", action}};
}

// A host on the native transport and a player in the browser, both in "lobby-1".
struct TwoMembers {
    // Must stay the first member: the initializers of host and guest run in declaration order and
    // both use it. The host is also admitted before the guest, which the index passed to
    // public_member() relies on.
    TestServer s;
    int64_t host = s.admit_native(claims_for(1));
    int64_t guest = s.admit_web(claims_for(2));

    // Gives the messages in the order they were sent since the last forget_sent(), so comparing
    // against a whole list also proves that no other error went out.
    std::vector<std::string> errors(const std::string& transport, int64_t peer) const {
        std::vector<std::string> out;
        for (const Dictionary& e : s.events(transport, peer, "marrowby_error")) out.push_back(e.get_string("message"));
        return out;
    }
    // Reads the last lobby state this peer received, not the server's own record. The index is a
    // position in "players", not an account id: the guest, account 2, is at index 1. There is no
    // bounds check, so the caller must know the player is listed.
    Dictionary public_member(const std::string& transport, int64_t peer, int index) const {
        return s.last_lobby(transport, peer).get("players").as_array()[index].as_dictionary();
    }
};

TEST(ServerEvents, ActionIdsParseIntoSessionAndSerial) {
    // Expected parse result for one id. A refused id must also come back with an empty session and
    // serial 0, so nothing of a bad id can be mistaken for an order.
    struct Case {
        const char* id;
        bool valid;
        bool legacy;
        const char* session;
        int64_t serial;
    };
    // Each id is parsed as kind "profile". Accepted serials start at 1, which leaves 0 to mean no
    // order. In " S1 x:profile:+2" the blanks are dropped and the plus sign is allowed, giving
    // session "S1x" and serial 2. The twenty-digit serial does not fit an int64_t and is refused
    // rather than wrapped or capped.
    const std::vector<Case> cases = {
        {"", true, true, "", 0},
        {"s1:profile:3", true, false, "s1", 3},
        {"s1::profile:7", true, false, "s1", 7},  // empty pieces do not count
        {" S1 x:profile:+2", true, false, "S1x", 2},
        {"s1:profile:0", false, false, "", 0},
        {"s1:profile:-1", false, false, "", 0},
        {"s1:profile:x", false, false, "", 0},
        {"s1:profile:3:4", false, false, "", 0},
        {"s1:profile:99999999999999999999", false, false, "", 0},
        {"s1:ready:4", false, false, "", 0},
        {"s1:profile", false, false, "", 0},
        {"!!:profile:1", false, false, "", 0},
    };
    for (const Case& c : cases) {
        const auto parsed = MarrowbyServer::_action_token_parts(c.id, "profile");
        EXPECT_EQ(parsed.valid, c.valid) << c.id;
        // The accepted flag has no column of its own because it must equal valid in every row, the
        // legacy one included.
        EXPECT_EQ(parsed.accepted, c.valid) << c.id;
        EXPECT_EQ(parsed.legacy, c.legacy) << c.id;
        EXPECT_EQ(parsed.session, c.session) << c.id;
        EXPECT_EQ(parsed.serial, c.serial) << c.id;
    }
    // Whitespace goes from inside the id as well as from its ends, before the length limit
    // matters: 100 characters are cut to 96.
    EXPECT_EQ(MarrowbyServer::_sanitize_action_id(Variant("  s1:\tready:\r\n4 ")), "s1:ready:4");
    EXPECT_EQ(MarrowbyServer::_sanitize_action_id(Variant(std::string(100, 'a'))), std::string(96, 'a'));
}

// The node and the kit's reference guard parse action ids by two rules: the node keeps the case of
// the session and the kind (its safe tokens), the guard lower-cases both.
TEST(ServerEvents, ActionIdsByTheNodeAndByTheKitGuard) {
    // What one parser should return. It has no legacy column, so the empty id shows up here as
    // valid with no session and serial 0.
    struct Rule {
        bool valid;
        const char* session;
        int64_t serial;
    };
    struct Case {
        const char* id;
        Rule node;
        Rule guard;
    };
    const Rule invalid{false, "", 0};
    // The parsers disagree in just two rows. "S1:ready:3" keeps its capital in the node and
    // becomes "s1" in the guard, and "s1:READY:3" is a wrong kind for the node but matches for the
    // guard. Empty pieces are dropped before counting, so "::s1:ready:3" has three pieces and
    // passes, while "s1:ready:" has two and fails.
    const Case cases[] = {
        {"", {true, "", 0}, {true, "", 0}},
        {"s1:ready:3", {true, "s1", 3}, {true, "s1", 3}},
        {"S1:ready:3", {true, "S1", 3}, {true, "s1", 3}},
        {"s1:READY:3", invalid, {true, "s1", 3}},
        {"s1::ready:3", {true, "s1", 3}, {true, "s1", 3}},
        {"::s1:ready:3", {true, "s1", 3}, {true, "s1", 3}},
        {"s1:ready:+3", {true, "s1", 3}, {true, "s1", 3}},
        {"s 1:ready:3", {true, "s1", 3}, {true, "s1", 3}},
        {"s.1_x-y:ready:7", {true, "s.1_x-y", 7}, {true, "s.1_x-y", 7}},
        {"s1:ready:0", invalid, invalid},
        {"s1:ready:-2", invalid, invalid},
        {"s1:ready:x", invalid, invalid},
        {"s1:ready:3:4", invalid, invalid},
        {"s1:ready", invalid, invalid},
        {"s1:ready:", invalid, invalid},
        {"s1:profile:3", invalid, invalid},
        {"!!:ready:3", invalid, invalid},
        {"s1:re:ady:3", invalid, invalid},
        {"s1:ready:99999999999999999999", invalid, invalid},
    };
    for (const Case& c : cases) {
        const auto node = MarrowbyServer::_action_token_parts(c.id, "ready");
        EXPECT_EQ(node.valid, c.node.valid) << c.id;
        EXPECT_EQ(node.session, c.node.session) << c.id;
        EXPECT_EQ(node.serial, c.node.serial) << c.id;
        // The guard answers with a Dictionary instead of a struct, so its fields are looked up by
        // key.
        const Dictionary guard = corvane::CorvaneLobbyActionGuard::parse_action_id(c.id, "ready");
        EXPECT_EQ(guard.get_bool("valid"), c.guard.valid) << c.id;
        EXPECT_EQ(guard.get_string("session"), c.guard.session) << c.id;
        EXPECT_EQ(guard.get_int("serial"), c.guard.serial) << c.id;
    }
}

TEST(ServerEvents, ProfileAndReadyShareOneOrderPerMember) {
    TwoMembers t;
    // Legacy ids are taken and leave the order alone.
    t.s.web->event(t.guest, ready_event(true, ""));
    EXPECT_TRUE(t.s.member(2).get_bool("ready"));
    EXPECT_EQ(t.s.member(2).get_string("action_session"), "");

    // The first numbered id may start at 3; serials need not begin at 1.
    t.s.web->event(t.guest, ready_event(false, "s1:ready:3"));
    Dictionary m = t.s.member(2);
    EXPECT_EQ(m.get_string("action_session"), "s1");
    EXPECT_EQ(m.get_int("action_serial"), 3);

    // Serial 3 of the same session, of the other kind, is stale: a fresh state, no error.
    t.s.forget_sent();
    t.s.web->event(t.guest, profile_event(Dictionary{{"officer", "rookie"}}, "s1:profile:3"));
    EXPECT_TRUE(t.errors(WEBSOCKET, t.guest).empty());
    // "company" is the officer the guest was admitted with, so the stale "rookie" was not applied.
    EXPECT_EQ(t.s.member(2).get("profile").as_dictionary().get_string("officer"), "company");
    // The echoed ids name the last applied action of each kind. The stale profile id is absent,
    // which lets the client see that its change did not take effect.
    Dictionary echoed = t.public_member(WEBSOCKET, t.guest, 1);
    EXPECT_EQ(echoed.get_string("ready_action_id"), "s1:ready:3");
    EXPECT_EQ(echoed.get_string("profile_action_id"), "");
    // The state after a stale action goes to the host too, not just to the sender.
    EXPECT_EQ(t.s.events(ENET, t.host, "marrowby_lobby_state").size(), 1u);

    // Another session is taken with any serial and becomes the member's.
    t.s.web->event(t.guest, profile_event(Dictionary{{"officer", "rookie"}}, "s2:profile:1"));
    m = t.s.member(2);
    EXPECT_EQ(m.get("profile").as_dictionary().get_string("officer"), "rookie");
    EXPECT_EQ(m.get_string("action_session"), "s2");
    EXPECT_EQ(m.get_int("action_serial"), 1);
    EXPECT_EQ(t.public_member(ENET, t.host, 1).get_string("profile_action_id"), "s2:profile:1");

    // A legacy profile empties profile_action_id but leaves the serial at 1, so the stored id and
    // the stored order need not agree.
    t.s.web->event(t.guest, profile_event(Dictionary{{"officer", "company"}}, ""));
    EXPECT_EQ(t.s.member(2).get_int("action_serial"), 1);
    EXPECT_EQ(t.s.member(2).get_string("profile_action_id"), "");
}

TEST(ServerEvents, RefusedProfileAndReadyChangesAnswerTheSenderAlone) {
    TwoMembers t;
    // The ids fail for different reasons: a serial of 0, a serial that is no number, the wrong
    // kind for a profile event, and a missing serial. All four draw the same message with the id
    // echoed back.
    for (const char* id : {"s1:profile:0", "s1:profile:x", "s1:ready:4", "s1:profile"}) {
        t.s.forget_sent();
        t.s.native->event(t.host, profile_event(Dictionary{{"officer", "rookie"}}, id));
        const auto errors = t.s.events(ENET, t.host, "marrowby_error");
        // Has to be an ASSERT, since the next lines index the first error.
        ASSERT_EQ(errors.size(), 1u) << id;
        EXPECT_EQ(errors[0].get_string("message"), "Marrowby rejected an invalid loadout action.");
        EXPECT_EQ(errors[0].get_string("action_id"), id);
        EXPECT_TRUE(t.s.events(WEBSOCKET, t.guest, "marrowby_lobby_state").empty()) << id;
    }
    t.s.forget_sent();
    // Here the id is well formed and the officer is what fails, so the message differs from the
    // one for a bad id.
    t.s.native->event(t.host, profile_event(Dictionary{{"officer", "no such officer"}}, "s1:profile:1"));
    t.s.native->event(t.host, ready_event(true, "s1:ready\t:x"));
    EXPECT_EQ(t.errors(ENET, t.host), (std::vector<std::string>{"Choose a valid Officer before saving your loadout.",
                                                                "Marrowby rejected an invalid Ready action."}));
    // The tab is gone from the echoed id; the refused profile recorded no order.
    EXPECT_EQ(t.s.events(ENET, t.host, "marrowby_error")[1].get_string("action_id"), "s1:ready:x");
    EXPECT_EQ(t.s.member(1).get_string("action_session"), "");

    // A member without a valid loadout cannot ready.
    t.s.state().member(2)->profile = protocol::LoadoutProfile();
    t.s.forget_sent();
    // The profile was replaced directly in the server state because a profile event with an
    // invalid officer would itself be refused.
    t.s.web->event(t.guest, ready_event(true, ""));
    const auto errors = t.s.events(WEBSOCKET, t.guest, "marrowby_error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].get_string("message"), "Choose a valid Officer before readying.");
    // With an empty id the key is left out of the error altogether, rather than sent as "".
    EXPECT_FALSE(errors[0].has("action_id"));
}

TEST(ServerEvents, OnlyAChangedProfileClearsReady) {
    TwoMembers t;
    t.s.web->event(t.guest, ready_event(true, "s1:ready:1"));
    // This is the loadout the guest already has. The action is newer, at serial 2 after 1, yet
    // ready survives because the comparison is on the profile's content.
    t.s.web->event(t.guest, profile_event(Dictionary{{"officer", "company"}, {"left", "flashlight"}}, "s1:profile:2"));
    EXPECT_TRUE(t.s.member(2).get_bool("ready"));
    EXPECT_EQ(t.s.member(2).get_string("ready_action_id"), "s1:ready:1");

    // Only "left" differs, from flashlight to taser, and that is enough. The ready id is cleared
    // with the flag, so clients do not see an id for a ready state that no longer holds.
    t.s.web->event(t.guest, profile_event(Dictionary{{"officer", "company"}, {"left", "taser"}}, "s1:profile:3"));
    const Dictionary m = t.s.member(2);
    EXPECT_FALSE(m.get_bool("ready"));
    EXPECT_EQ(m.get_string("ready_action_id"), "");
    EXPECT_EQ(m.get("profile").as_dictionary().get_string("left"), "taser");
    EXPECT_EQ(t.public_member(ENET, t.host, 1).get_string("ready_blocker"), "Not ready yet");
}

TEST(ServerEvents, SettingsComeFromTheHostInTheLobbyOnly) {
    TwoMembers t;
    t.s.web->event(t.guest, ready_event(true, ""));
    const Dictionary settings_event{{"type", "marrowby_settings"},
                                    {"settings", Dictionary{{"difficulty", "weenie"}, {"map", "corvane_plaza"}}}};

    // Nothing changes, yet the state goes out and every ready flag stays.
    t.s.forget_sent();
    t.s.native->event(t.host, settings_event);
    EXPECT_EQ(t.s.events(WEBSOCKET, t.guest, "marrowby_lobby_state").size(), 1u);
    EXPECT_TRUE(t.s.member(2).get_bool("ready"));

    // A change clears every member's ready, connected or not.
    t.s.web->close_peer(t.guest);
    // A copy is changed because settings_event is sent again further down.
    Dictionary changed = settings_event.duplicate(true);
    // The hour 40 is out of range and is stored as 23, the upper bound, instead of causing a
    // refusal.
    changed.set("settings", Dictionary{{"difficulty", "mega"}, {"shift_start", int64_t(40)}});
    t.s.native->event(t.host, changed);
    EXPECT_FALSE(t.s.member(2).get_bool("ready"));
    const Dictionary settings = t.s.lobby().get("settings").as_dictionary();
    EXPECT_EQ(settings.get_string("difficulty"), "mega");
    EXPECT_EQ(settings.get_int("shift_start"), 23);

    // Not from a player, nor during a shift.
    const int64_t back = t.s.admit_web(claims_for(2));
    // The event asks for "weenie" while "mega" is in force, so the last check of this test would
    // notice if either refused event had been applied.
    t.s.web->event(back, settings_event);
    t.s.make_active();
    t.s.native->event(t.host, settings_event);
    const std::string refusal = "Only the lobby host can change shared shift settings.";
    EXPECT_EQ(t.errors(WEBSOCKET, back), std::vector<std::string>{refusal});
    EXPECT_EQ(t.errors(ENET, t.host), std::vector<std::string>{refusal});
    EXPECT_EQ(t.s.lobby().get("settings").as_dictionary().get_string("difficulty"), "mega");
}

TEST(ServerEvents, StartNeedsTheHostItsPermissionAndEveryMemberReady) {
    TwoMembers t;
    // A refused start does not use up its id: this same one is sent several times and still starts
    // the shift once the conditions hold.
    const Dictionary start{{"type", "marrowby_start_game"}, {"action_id", "s9:start:1"}};
    t.s.native->event(t.host, ready_event(true, ""));
    t.s.web->event(t.guest, start);
    t.s.native->event(t.host, start);  // the guest is not ready
    t.s.web->event(t.guest, ready_event(true, ""));
    t.s.web->close_peer(t.guest);
    t.s.native->event(t.host, start);  // the guest is ready but gone
    EXPECT_EQ(t.errors(WEBSOCKET, t.guest), std::vector<std::string>{"Only the lobby host can start the shift."});
    // The two messages come from two different causes, a guest who is not ready and one who is
    // ready but disconnected. Being ready alone is therefore not enough to count.
    EXPECT_EQ(t.errors(ENET, t.host),
              (std::vector<std::string>{"Every joined guard must select a loadout and ready up.",
                                        "Every joined guard must select a loadout and ready up."}));
    EXPECT_EQ(t.s.events(ENET, t.host, "marrowby_error")[0].get_string("action_id"), "s9:start:1");
    EXPECT_TRUE(t.s.node->shift_starts.empty());

    // The guest sends no new ready event after coming back, and the start below still succeeds, so
    // the ready flag outlives the lost connection.
    t.s.admit_web(claims_for(2));
    // Without "marrowby:start" the host is refused.
    Member& host = *t.s.state().member(1);
    // host refers to the live member in the server state, so this takes effect at once. It is not
    // t.host, which is the peer id.
    host.permissions = {"marrowby:play", "marrowby:host"};
    t.s.forget_sent();
    t.s.native->event(t.host, start);
    EXPECT_EQ(t.errors(ENET, t.host),
              std::vector<std::string>{"This session is not authorized to start a Marrowby match."});
    EXPECT_TRUE(t.s.node->shift_starts.empty());

    // Permissions are looked up at each start, so restoring them is enough and the host need not
    // be admitted again.
    host.permissions.clear();
    for (const Variant& p : all_permissions(true)) host.permissions.push_back(p.as_string());
    t.s.native->event(t.host, start);
    EXPECT_EQ(t.s.node->shift_starts, std::vector<std::string>{"lobby-1"});
    EXPECT_EQ(t.s.lobby().get_string("phase"), "active");

    // Outside the lobby phase a start gets the state and no error.
    t.s.forget_sent();
    t.s.native->event(t.host, start);
    EXPECT_TRUE(t.errors(ENET, t.host).empty());
    EXPECT_EQ(t.s.events(ENET, t.host, "marrowby_lobby_state").size(), 1u);
    // Still one entry: the repeated start did not begin a second shift.
    EXPECT_EQ(t.s.node->shift_starts.size(), 1u);
}

TEST(ServerEvents, ActionsNeedTheirPermissionAndReachTheWorld) {
    TwoMembers t;
    const Dictionary pickup{{"kind", "pickup_collect"}};
    // Outside a shift actions are ignored.
    t.s.web->event(t.guest, action_event(pickup));
    EXPECT_TRUE(t.errors(WEBSOCKET, t.guest).empty());
    ASSERT_NE(t.s.make_active(), nullptr);

    // The guest may send pickup_collect, as shown below, but these kinds are refused to the same
    // session.
    for (const char* kind : {"player_damage", "expedition_complete", "expedition_failed", "world_snapshot"}) {
        t.s.forget_sent();
        t.s.web->event(t.guest, action_event(Dictionary{{"kind", kind}}));
        EXPECT_EQ(t.errors(WEBSOCKET, t.guest),
                  std::vector<std::string>{"This session is not authorized for that Marrowby action."})
            << kind;
    }
    // Besides the refused kinds, this covers the pickup sent before the shift: it was dropped, not
    // held until a world existed.
    EXPECT_TRUE(t.s.node->dispatched.empty());

    t.s.forget_sent();
    t.s.web->event(t.guest, action_event(pickup));
    EXPECT_TRUE(t.errors(WEBSOCKET, t.guest).empty());
    EXPECT_EQ(t.s.node->dispatched.size(), 1u);

    // Without "marrowby:interact" the same action is refused.
    t.s.state().member(2)->permissions = {"marrowby:play", "marrowby:combat"};
    t.s.web->event(t.guest, action_event(pickup));
    EXPECT_EQ(t.errors(WEBSOCKET, t.guest),
              std::vector<std::string>{"This session is not authorized for that Marrowby action."});
    EXPECT_EQ(t.s.node->dispatched.size(), 1u);
    // The permission is chosen by the action's kind alone, so the mapping can be checked without a
    // session.
    EXPECT_EQ(MarrowbyServer::_permission_for_action("enemy_effect"), "marrowby:combat");
    EXPECT_EQ(MarrowbyServer::_permission_for_action("expedition_room_enter"), "marrowby:interact");
}

TEST(ServerEvents, RoomTransitionsGiveAtMostOneSnapshotIn200ms) {
    TwoMembers t;
    AuthorityWorld* world = t.s.make_active();
    ASSERT_NE(world, nullptr);
    // The two numbers are independent: sequence orders the inputs, while transition_serial inside
    // the state asks for a snapshot when it rises. The room stays "lobby" in each input, so the
    // serial alone is what triggers one.
    const auto input = [](int64_t sequence, int64_t serial) {
        Dictionary state{{"room", "lobby"}, {"x", 100.0}, {"y", 120.0}, {"transition_serial", serial}};
        return Dictionary{{"sequence", sequence}, {"input", Dictionary{{"kind", "player_state"}, {"state", state}}}};
    };
    // The stream's own deltas go out meanwhile; its first full packet is 20 ticks away.
    const auto full_sends = [&] {
        // Keeps the full sends and drops the deltas, listing accounts in send order. The list {2,
        // 2} thus means two snapshots, both to the guest.
        std::vector<int64_t> accounts;
        for (const auto& send : t.s.node->state_sends) {
            if (send.full) accounts.push_back(send.account_id);
        }
        return accounts;
    };
    t.s.node->state_sends.clear();
    t.s.web->input(t.guest, input(1, 1));
    t.s.step(1, 150);
    // Only 150 ms after the first snapshot, serial 2 gets none. The input itself still counts: its
    // sequence reaches the world and its serial is recorded.
    t.s.web->input(t.guest, input(2, 2));
    EXPECT_EQ(full_sends(), std::vector<int64_t>{2});
    EXPECT_EQ(t.s.member(2).get_int("transition_snapshot_serial"), 2);
    EXPECT_EQ(world->player_record(2).get_int("last_sequence", -1), 2);

    // Past the 200 ms a higher serial gets its own; the same serial never does.
    t.s.step(1, 60);
    // 150 ms and 60 ms make 210 ms, so time no longer blocks a snapshot. Serial 2 was already
    // recorded when its snapshot was withheld, so repeating it gives nothing, and only serial 3
    // does.
    t.s.web->input(t.guest, input(3, 2));
    EXPECT_EQ(full_sends().size(), 1u);
    t.s.web->input(t.guest, input(4, 3));
    EXPECT_EQ(full_sends(), (std::vector<int64_t>{2, 2}));

    // Without "marrowby:input" the input counts for nothing.
    t.s.state().member(1)->permissions = {"marrowby:play"};
    t.s.native->input(t.host, input(9, 5));
    // The -1 is the fallback passed to get_int(), so sequence 9 never reached the host's record.
    EXPECT_EQ(world->player_record(1).get_int("last_sequence", -1), -1);
    EXPECT_EQ(t.s.member(1).get_int("transition_snapshot_serial"), 0);
}

TEST(ServerEvents, ErrorsAreCutAndOnlyAdmittedBrowserPeersArePinged) {
    TwoMembers t;
    // The message is cut from 200 to 180 characters, and the id loses its inner tab as well as the
    // outer blanks.
    t.s.node->_send_transport_error({Transport::WebSocket, t.guest}, std::string(200, 'e'), "  a\tb  ");
    t.s.node->_send_transport_error({Transport::Enet, t.host}, "plain", "");
    const auto web_error = t.s.events(WEBSOCKET, t.guest, "marrowby_error");
    ASSERT_EQ(web_error.size(), 1u);
    EXPECT_EQ(web_error[0].get_string("message"), std::string(180, 'e'));
    EXPECT_EQ(web_error[0].get_string("action_id"), "ab");
    const auto native_error = t.s.events(ENET, t.host, "marrowby_error");
    ASSERT_EQ(native_error.size(), 1u);
    EXPECT_FALSE(native_error[0].has("action_id"));

    const Dictionary ping{{"client_time_ms", int64_t(1234)}};
    // This peer has a connection but was never admitted to a lobby, so its ping gets no answer.
    const int64_t stranger = t.s.open_web();
    t.s.web->ping(stranger, ping);
    t.s.web->ping(t.guest, ping);
    EXPECT_TRUE(t.s.calls(WEBSOCKET, stranger, "pong").empty());
    const auto pongs = t.s.calls(WEBSOCKET, t.guest, "pong");
    ASSERT_EQ(pongs.size(), 1u);
    // The client's own time comes back unchanged, so the client can match the pong to its ping.
    EXPECT_EQ(pongs[0].get_int("client_time_ms"), 1234);
}

TEST(ServerEvents, RefusalsAreCountedPerListenerThoughBothNumberTheirPeersFromOne) {
    TwoMembers t;
    // The rest of the test depends on this clash of numbers: if the ids differed, counts kept by
    // peer number alone would pass too.
    ASSERT_EQ(t.host, t.guest);
    MarrowbyServer& node = *t.s.node;
    // "yes" is a string where a bool is expected, which counts as a refusal just like the unknown
    // type on the next line.
    t.s.native->event(t.host, Dictionary{{"type", "marrowby_ready"}, {"ready", "yes"}});
    t.s.native->event(t.host, Dictionary{{"type", "no_such_event"}});
    // A browser event packet without its event.
    t.s.web->_route_packet(t.guest, Dictionary{{"type", "reliable_event"}});
    EXPECT_EQ(node.native_refusals.total(t.host), 2);
    EXPECT_EQ(node.web_refusals.total(t.guest), 1);

    // The end of one connection forgets its counts alone, and its member alone goes.
    t.s.web->close_peer(t.guest);
    // Dropping the count means that a later connection given the same number does not inherit it.
    EXPECT_EQ(node.web_refusals.total(t.guest), 0);
    EXPECT_EQ(node.native_refusals.total(t.host), 2);
    EXPECT_TRUE(t.s.member(1).get_bool("connected"));
    // The member stays in the lobby, marked as disconnected. What goes is the lobby_of entry,
    // whose key pairs the transport with the peer, so the host's entry under the same number
    // remains.
    EXPECT_FALSE(t.s.member(2).get_bool("connected"));
    EXPECT_EQ(node.lobby_of.count({Transport::Enet, t.host}), 1u);
    EXPECT_EQ(node.lobby_of.count({Transport::WebSocket, t.guest}), 0u);
}

}  // namespace
}  // namespace marrowby::testing
