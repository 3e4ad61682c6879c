// The rules both multiplayer bridges share, on a bridge whose server link the test holds: admitted
// or not, and what reached it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/marrowby_lobby_client.hpp"
#include "game/multiplayer_bridge_base.hpp"
#include "game/protocol/marrowby_protocol.hpp"
#include "plume/format.hpp"
#include "plume/main_loop.hpp"

namespace marrowby {
namespace {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

// Stands in for a bridge with a real connection: the base class does the queueing and translating,
// and these overrides only record what it hands to the server side. Tests drive it through
// queue_outbound, send, poll and the lobby client's signals, then read the public vectors.
class ContractBridge final : public MarrowbyMultiplayerBridgeBase {
public:
    std::string class_name() const override { return "ContractBridge"; }
    bool is_connecting() const override { return false; }
    bool is_server_connected() const override { return admitted; }
    void disconnect_server(bool clear_pending) override {
        // Emptying the queues depends on the argument alone. The admitted flag is left as the test
        // set it, so a disconnect here does not end admission.
        if (clear_pending) clear_queues();
    }
    using MarrowbyMultiplayerBridgeBase::push_inbound;

    // The whole of admission in these tests: is_server_connected returns it and both send
    // overrides refuse while it is false, so a test flips it by hand at the moment the server
    // would have accepted the client.
    bool admitted = false;
    // Held in encoded form, so the tests check the field names, the defaults and the left-out keys
    // that the server would see, not the typed message.
    std::vector<Dictionary> controls, games;
    std::vector<std::string> connections;
    int ended = 0;

protected:
    // Both halves are needed: a good address with an empty token, or a token with a blank address,
    // is not configured. The last two cases of ConfigureTrimsAndDecides cover one each.
    bool decide_configured() const override { return !api_base_url.empty() && !access_token.empty(); }
    bool send_control(const protocol::ClientEvent::Message& event) override {
        // A refusal records nothing, so an empty vector proves that no event got through before
        // admission.
        if (!admitted) return false;
        controls.push_back(protocol::ClientEvent::encode(event));
        return true;
    }
    bool send_game(const protocol::GamePayloadOut::Message& payload) override {
        if (!admitted) return false;
        games.push_back(protocol::GamePayloadOut::encode(payload));
        return true;
    }
    void end_server_connection() override { ++ended; }
    void unsupported_message(const std::string& type) override { last_error = "unsupported " + type; }
    // Only the id is kept and admitted is not touched, so a started connection and an admitted one
    // stay two separate steps.
    void start_server_connection(const std::string& lobby_id) override { connections.push_back(lobby_id); }
    // The base puts this text after the slashes of the retry notice, where the failed profile test
    // expects it word for word.
    std::string preserved_state_text() const override { return "GAME SERVER STATE PRESERVED"; }
};

Dictionary rec(std::initializer_list<std::pair<Variant, Variant>> items) { return Dictionary(items); }

// A message of the runtime told apart by `tag`: a control's action id, or a join's code.
protocol::BridgeMessage::Message typed(const std::string& type, const std::string& tag) {
    protocol::ProfileChange profile;
    profile.action_id = tag;
    if (type == "profile") return profile;
    if (type == "ready") return protocol::ReadyChange{std::nullopt, tag};
    if (type == "settings") return protocol::SettingsChange{std::nullopt, tag};
    if (type == "start_game") return protocol::StartGameRequest{tag};
    // Every other type name, such as "custom", ends here as a join with the tag as its code. A
    // misspelt type therefore gives a join too, not a failure.
    return protocol::JoinLobby{tag, std::nullopt, std::nullopt};
}

std::vector<std::string> tags(const std::vector<protocol::BridgeMessage::Message>& list) {
    std::vector<std::string> out;
    for (const auto& m : list) {
        // Encoding first lets one lookup serve all message types: the action id if the record has
        // one, otherwise the code that a join carries.
        const Dictionary d = protocol::BridgeMessage::encode(m);
        out.push_back(d.has("action_id") ? d.get_string("action_id") : d.get_string("code"));
    }
    return out;
}

// Only x is set, so states that are otherwise alike can be told apart by it when one replaces
// another.
protocol::GameMessage own_state_at(double x) {
    protocol::OwnState own;
    own.x = x;
    return protocol::GameMessage{own};
}

// Popping consumes the records, so a second call returns only what arrived since the first. The
// tests use this to split one test into phases.
std::vector<Dictionary> drain(MarrowbyMultiplayerBridgeBase& bridge) {
    std::vector<Dictionary> out;
    while (const auto record = bridge.pop()) out.push_back(protocol::BridgeRecord::encode(*record));
    return out;
}

class BridgeContract : public ::testing::Test {
protected:
    void SetUp() override {
        tree_.root()->add_child(bridge_);
        bridge_->configure("https://marrowby.test", "token", "sandbox", "Ann");
    }
    // Tests emit this client's signals themselves, which plays the website's replies without a
    // request having to be answered.
    MarrowbyLobbyClient& lobby() { return *bridge_->lobby_client(); }

    plume::SceneTree tree_;
    std::shared_ptr<ContractBridge> bridge_ = std::make_shared<ContractBridge>();
};

TEST_F(BridgeContract, TheOutboxKeepsTheNewestOfEachControlInOrder) {
    bridge_->queue_outbound(typed("profile", "P1"));
    bridge_->queue_outbound(typed("ready", "R1"));
    bridge_->queue_outbound(typed("settings", "S1"));
    bridge_->queue_outbound(typed("profile", "P2"));
    // P2 replaces P1 and also drops R1, though no newer ready was queued: a ready given before a
    // profile change does not outlive it. S1 is of neither kind and stays.
    EXPECT_EQ(tags(bridge_->outbox()), (std::vector<std::string>{"S1", "P2"}));
    bridge_->queue_outbound(typed("ready", "R2"));
    // The dropping works one way only, as the new ready leaves the queued profile in place.
    EXPECT_EQ(tags(bridge_->outbox()), (std::vector<std::string>{"S1", "P2", "R2"}));
    bridge_->queue_outbound(typed("settings", "S2"));
    // S2 does not take over the slot of S1 at the front. The old entry is removed and the new one
    // goes to the back, so the order is that of the latest request of each kind.
    EXPECT_EQ(tags(bridge_->outbox()), (std::vector<std::string>{"P2", "R2", "S2"}));
    bridge_->queue_outbound(typed("start_game", "G1"));
    bridge_->queue_outbound(typed("start_game", "G2"));
    EXPECT_EQ(tags(bridge_->outbox()), (std::vector<std::string>{"P2", "R2", "S2", "G2"}));
}

TEST_F(BridgeContract, OtherMessagesKeepTheNewest128) {
    bridge_->queue_outbound(typed("custom", "0"));
    // With the one above, 130 messages numbered 0 to 129 are queued. The limit of 128 drops the
    // two oldest, which leaves 2 at the front and 129 at the back.
    for (int i = 1; i < 130; ++i) bridge_->queue_outbound(typed("custom", std::to_string(i)));
    ASSERT_EQ(bridge_->outbox().size(), 128u);
    EXPECT_EQ(tags(bridge_->outbox()).front(), "2");
    EXPECT_EQ(tags(bridge_->outbox()).back(), "129");
}

TEST_F(BridgeContract, BeforeAdmissionOnlyTheNewestPlayerStateWaitsAndGoesOutOnceAdmitted) {
    // Game messages other than the player's own state do not wait for admission; this one is
    // dropped at once and not queued.
    bridge_->send(protocol::GameMessage{protocol::EnemyDamage::sample()});
    EXPECT_TRUE(bridge_->outbox().empty());
    for (int i = 1; i <= 10; ++i) bridge_->send(own_state_at(double(i)));
    // The id is 120 characters long so that the cut to 96 shows in the event checked below.
    bridge_->send(protocol::ReadyChange{true, std::string(120, 'a')});
    bridge_->send(protocol::StartGameRequest{""});
    // Ten states collapsed into one entry, followed by the ready and the start. The entry keeps
    // the first place and holds x = 10, the last value sent.
    ASSERT_EQ(bridge_->outbox().size(), 3u);
    const auto& queued = std::get<protocol::GameMessage>(bridge_->outbox()[0]);
    EXPECT_EQ(std::get<protocol::OwnState>(queued.payload).x, 10.0);

    // Polling without admission must neither send nor lose anything: the same three entries have
    // to be there for the next poll.
    bridge_->poll();
    EXPECT_TRUE(bridge_->controls.empty());
    bridge_->admitted = true;
    // A single poll empties the whole outbox. Game payloads and controls are recorded in separate
    // vectors, so their order relative to each other is not checked here.
    bridge_->poll();
    EXPECT_TRUE(bridge_->outbox().empty());
    ASSERT_EQ(bridge_->games.size(), 1u);
    EXPECT_EQ(bridge_->games[0].get_float("x"), 10.0);
    ASSERT_EQ(bridge_->controls.size(), 2u);
    EXPECT_EQ(bridge_->controls[0].get_string("type"), "marrowby_ready");
    EXPECT_EQ(bridge_->controls[0].get_string("action_id"), std::string(96, 'a'));
    EXPECT_EQ(bridge_->controls[1].get_string("type"), "marrowby_start_game");
    // The start request had an empty action id, and an empty id is left out of the event instead
    // of being sent as an empty string.
    EXPECT_FALSE(bridge_->controls[1].has("action_id"));
}

TEST_F(BridgeContract, OutboundRecordsBecomeTheirServerEventsWithDefaults) {
    // Admitted from the start, so send passes straight through and the outbox is still empty at
    // the end.
    bridge_->admitted = true;
    // Only the left hand and the action id are set; what else the loadout holds below comes from
    // defaults.
    protocol::ProfileChange change;
    change.left = "baton";
    change.action_id = "s:profile:1";
    bridge_->send(change);
    protocol::ShiftSettings settings;
    settings.map = "corvane_plaza";
    settings.shift_start = 2;
    bridge_->send(protocol::SettingsChange{settings, std::nullopt});
    // A refused type reaches unsupported_message and leaves its trace in last_error, but adds no
    // control, so the count below stays at two.
    bridge_->refuse("bogus");
    ASSERT_EQ(bridge_->controls.size(), 2u);
    const Dictionary profile = bridge_->controls[0];
    EXPECT_EQ(profile.get_string("type"), "marrowby_profile");
    EXPECT_EQ(profile.get_string("action_id"), "s:profile:1");
    const Dictionary loadout = profile.get("profile", Dictionary()).as_dictionary();
    EXPECT_EQ(loadout.get_string("officer"), "company");
    EXPECT_EQ(loadout.get_string("left"), "baton");
    EXPECT_EQ(loadout.get_string("special"), "");
    // Skills left unset still arrive as an array, so the receiver need not handle a missing list.
    EXPECT_TRUE(loadout.get("skills").is_array());
    EXPECT_EQ(bridge_->controls[1].get("settings", Dictionary()).as_dictionary().get_string("map"), "corvane_plaza");
    EXPECT_EQ(bridge_->last_error, "unsupported bogus");
    EXPECT_TRUE(bridge_->outbox().empty());
}

TEST_F(BridgeContract, PopTakesInOrderAndCompactsOnceHalfIsTaken) {
    const auto notice_text = [&] {
        const auto record = bridge_->pop();
        // The word "none" cannot be mistaken for one of the numbered notices, so a pop from an
        // empty inbox shows up as a clear mismatch.
        return record ? std::get<protocol::Notice>(*record).message : std::string("none");
    };
    EXPECT_FALSE(bridge_->pop().has_value());
    EXPECT_EQ(bridge_->inbox_read_index(), 0u);
    for (int i = 0; i < 100; ++i) bridge_->push_inbound(protocol::Notice{std::to_string(i)});
    for (int i = 0; i < 63; ++i) EXPECT_EQ(notice_text(), std::to_string(i));
    // Half of the 100 was passed at the 50th pop, yet the read index runs on to 63, so passing
    // half is not enough by itself to compact.
    EXPECT_EQ(bridge_->inbox_read_index(), 63u);
    EXPECT_EQ(notice_text(), "63");
    // The 64th pop compacts: the taken records are removed, the index returns to 0, and 100 - 64 =
    // 36 remain. No record may be lost or repeated in that step, which the drain below counts.
    EXPECT_EQ(bridge_->inbox_read_index(), 0u);
    EXPECT_EQ(bridge_->inbox_untaken(), 36u);
    EXPECT_EQ(drain(*bridge_).size(), 36u);
    EXPECT_EQ(bridge_->inbox_untaken(), 0u);
}

TEST_F(BridgeContract, PublicRowsCountPlayersNameTheHostAndSayWhetherConfigured) {
    // The host entry has no name on purpose, so the row has to fall back to "HOST"; the third
    // member has no role and must still be counted.
    const Array members =
        Array{rec({{"name", "A"}, {"role", "player"}}), rec({{"role", "host"}}), rec({{"name", "C"}})};
    // The first row lacks a player_count, the second has one that disagrees with its list, and the
    // third is no record at all and must be skipped without spoiling the others.
    const Array rows = Array{
        rec({{"code", "ROW1"}, {"players", members}, {"settings", Dictionary()}, {"extra", 7}}),
        rec({{"code", "ROW2"},
             {"player_count", 2},
             {"players", Array{rec({{"name", "Bo"}, {"role", "host"}})}},
             {"settings", rec({{"map", "x"}})}}),
        Variant("not a row"),
    };
    lobby().emit_signal("lobbies_received", rows);
    const auto records = drain(*bridge_);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].get_string("type"), "public_lobbies");
    const Array listed = records[0].get("lobbies", Array()).as_array();
    ASSERT_EQ(listed.size(), 2u);
    const Dictionary one = listed[0].as_dictionary(), two = listed[1].as_dictionary();
    // The member list in "players" is replaced by its length, 3, since the row carries no count of
    // its own.
    EXPECT_EQ(one.get("players"), Variant(int64_t(3)));
    EXPECT_EQ(one.get_string("host_name"), "HOST");
    // Empty settings mean not configured; a single key, as in the second row, is enough for
    // configured.
    EXPECT_FALSE(one.get_bool("configured"));
    EXPECT_EQ(one.get_int("extra"), 7);
    // The explicit player_count of 2 wins over the list, which has just one member.
    EXPECT_EQ(two.get("players"), Variant(int64_t(2)));
    EXPECT_EQ(two.get_string("host_name"), "Bo");
    EXPECT_TRUE(two.get_bool("configured"));
}

TEST_F(BridgeContract, AWebsiteLobbyReportsConnectedCreatedAndItsStateThenStartsTheServer) {
    // The reply names no viewer, so the client id falls back to "acct:unknown".
    lobby().emit_signal("lobby_ready", rec({{"lobby_id", "lobby_1"}, {"is_host", true}, {"room_code", "RC12"}}));
    const auto records = drain(*bridge_);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], rec({{"type", "connected"}, {"client_id", "acct:unknown"}}));
    EXPECT_EQ(records[1], rec({{"type", "lobby_created"}, {"code", "RC12"}}));
    EXPECT_EQ(records[2].get_string("type"), "lobby_state");
    // The default passed here is true, so a record without the key fails as well: a state from the
    // website must say outright that it is not authoritative.
    EXPECT_FALSE(records[2].get_bool("authoritative", true));
    EXPECT_EQ(bridge_->connections, std::vector<std::string>{"lobby_1"});
    EXPECT_EQ(bridge_->client_id, "acct:unknown");

    // A website profile reply counts only until the server admits the client.
    lobby().emit_signal("lobby_updated", rec({{"lobby_id", "lobby_1"}, {"viewer_id", "acct:9"}}));
    auto updated = drain(*bridge_);
    ASSERT_EQ(updated.size(), 1u);
    // The viewer in the reply, acct:9, does not take over: the record shows the client id already
    // held by the bridge.
    EXPECT_EQ(updated[0].get("lobby", Dictionary()).as_dictionary().get_string("viewer_id"), "acct:unknown");
    bridge_->admitted = true;
    lobby().emit_signal("lobby_updated", rec({{"lobby_id", "lobby_1"}}));
    EXPECT_TRUE(drain(*bridge_).empty());

    // Something has to be waiting in the outbox for the leave below to prove that it clears it,
    // together with the lobby and the client id.
    bridge_->queue_outbound(typed("ready", "R"));
    lobby().emit_signal("lobby_left", "lobby_1");
    EXPECT_TRUE(bridge_->outbox().empty());
    EXPECT_TRUE(bridge_->current_lobby.empty());
    EXPECT_EQ(bridge_->client_id, "");
}

TEST_F(BridgeContract, AFailedProfileWhileAdmittedIsANoticeAndKeepsTheLastError) {
    // A marker for both halves: the notice must leave it alone and the error must overwrite it.
    bridge_->last_error = "earlier";
    bridge_->admitted = true;
    // Must be set before the signal, because the message text does not say which call failed.
    lobby().last_failed_operation = "profile";
    lobby().emit_signal("request_failed", "Marrowby lobby request failed (HTTP 503).");
    auto records = drain(*bridge_);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], rec({{"type", "notice"},
                               {"message", "WEBSITE LOBBY PROFILE RETRY PENDING // GAME SERVER STATE PRESERVED"}}));
    EXPECT_EQ(bridge_->last_error, "earlier");

    // The same failure before admission, or of another call, is an error.
    bridge_->admitted = false;
    // The failed operation is still "profile", so admission alone turns the notice into an error.
    lobby().emit_signal("request_failed", "Marrowby lobby request failed (HTTP 503).");
    records = drain(*bridge_);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], rec({{"type", "error"}, {"message", "Marrowby lobby request failed (HTTP 503)."}}));
    EXPECT_EQ(bridge_->last_error, "Marrowby lobby request failed (HTTP 503).");
}

TEST_F(BridgeContract, StatePacketsGivePlayersThenTheWorldThenTheOwnState) {
    // This id decides which rows below are the player's own and so must not come out as another
    // player.
    bridge_->client_id = "acct:1";
    // Motion rows are read by position. The first has all nine fields; the second stops at eight
    // and is dropped; the third is the player's own and is skipped.
    const Array motion = Array{
        Array{"acct:2", "yard", 1.0, 2.0, "left", 90.0, 110.0, "alive", true},
        Array{"acct:3", "yard", 1.0, 2.0, "left", 90.0, 110.0, "alive"},
        Array{"acct:1", "yard", 5.0, 6.0, "up", 100.0, 110.0, "alive", true},
    };
    const Dictionary delta = rec(
        {{"server_tick", 30},
         {"state", rec({{"player_motion", motion},
                        {"players", Array{rec({{"id", "acct:4"}, {"x", 3.0}}), rec({{"id", "acct:1"}}), Variant(5)}},
                        {"local", rec({{"hp", 80.0}})}})}});
    bridge_->handle_state_packet(delta);
    auto records = drain(*bridge_);
    // Of six player rows two survive: acct:4 from "players", which comes first, then acct:2 from
    // the motion list. The world and the own state make four.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].get_string("from"), "acct:4");
    const Dictionary row = records[1].get("payload", Dictionary()).as_dictionary();
    EXPECT_EQ(records[1].get_string("from"), "acct:2");
    EXPECT_EQ(row.get_string("kind"), "player_state");
    EXPECT_EQ(row.get_string("life_state"), "alive");
    EXPECT_EQ(row.get_int("server_tick"), 30);
    EXPECT_TRUE(row.get_bool("connected"));
    const Dictionary world = records[2].get("payload", Dictionary()).as_dictionary();
    EXPECT_EQ(world.get_string("kind"), "world_snapshot");
    // The state had no world, yet a snapshot is still given, holding nothing but the packet's
    // tick.
    EXPECT_EQ(world.get("world", Dictionary()).as_dictionary(), rec({{"server_tick", 30}}));
    const Dictionary own = records[3].get("payload", Dictionary()).as_dictionary();
    EXPECT_EQ(own.get_string("kind"), "authoritative_local_state");
    EXPECT_EQ(own.get("state", Dictionary()).as_dictionary().get_int("server_tick"), 30);

    // No "state": the packet is the state; no tick: -1; an empty own state gives nothing.
    bridge_->handle_state_packet(rec({{"world", rec({{"elapsed", 2.0}})}, {"local", Dictionary()}}));
    records = drain(*bridge_);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].get("payload", Dictionary()).as_dictionary().get("world", Dictionary()).as_dictionary(),
              rec({{"elapsed", 2.0}, {"server_tick", -1}}));
    // A "state" that is not a record discards the packet; it does not fall back to reading the
    // packet itself as the state.
    bridge_->handle_state_packet(rec({{"state", "text"}}));
    EXPECT_TRUE(drain(*bridge_).empty());
}

TEST_F(BridgeContract, ServerEventsBecomeTheirRecords) {
    bridge_->client_id = "acct:7";
    const Dictionary lobby = protocol::LobbyRecord::sample().encode();
    bridge_->handle_server_event(rec({{"type", "marrowby_lobby_state"}, {"lobby", lobby}, {"reconnected", true}}));
    bridge_->handle_server_event(
        rec({{"type", "marrowby_game_start"}, {"host_id", "acct:7"}, {"settings", rec({{"map", "yard"}})}}));
    bridge_->handle_server_event(rec({{"type", "marrowby_error"}, {"message", "No."}}));
    bridge_->handle_server_event(protocol::ServerEvent::encode(protocol::PlayerEffectBatch::sample()));
    bridge_->handle_server_event(rec({{"type", "disconnect_notice"}, {"reason", "bye"}}));
    bridge_->handle_server_event(rec({{"type", "marrowby_unknown"}}));
    const auto records = drain(*bridge_);
    // Six events give four records, since the disconnect notice and the unknown type add none to
    // the inbox.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].get_string("type"), "lobby_state");
    EXPECT_TRUE(records[0].get_bool("authoritative"));
    // The viewer is filled in from the bridge's client id, and the same value must be in
    // current_lobby.
    EXPECT_EQ(records[0].get("lobby", Dictionary()).as_dictionary().get_string("viewer_id"), "acct:7");
    EXPECT_FALSE(records[0].has("reconnected"));
    EXPECT_EQ(bridge_->current_lobby.get_string("viewer_id"), "acct:7");
    // Whole records are compared, so this fixes the defaults for what the event left out: not
    // reconnected, an empty match id and an empty profile. An added key would fail it too.
    EXPECT_EQ(records[1], rec({{"type", "game_start"},
                               {"settings", rec({{"map", "yard"}})},
                               {"host_id", "acct:7"},
                               {"reconnected", false},
                               {"match_id", ""},
                               {"profile", Dictionary()}}));
    EXPECT_EQ(records[2], rec({{"type", "error"}, {"message", "No."}, {"action_id", ""}}));
    EXPECT_EQ(records[3].get_string("type"), "game_batch");
    EXPECT_EQ(records[3].get_string("from"), "server");
    EXPECT_FALSE(records[3].get("payloads", Array()).as_array().empty());
}

TEST_F(BridgeContract, ConfigureTrimsAndDecides) {
    struct Case {
        std::string url, token, environment, name;
        std::string root, kept_environment, kept_name;
        bool open;
    };
    // One character more than the 80 that are kept.
    const std::string long_name(81, 'n');
    // The address loses outer spaces, a trailing slash and "/api". The environment is lower-cased,
    // and the unknown "prod" becomes "sandbox". A blank name becomes "Guard".
    const std::vector<Case> cases = {
        {" https://x/api/ ", " t ", "LIVE", " Ann ", "https://x", "live", "Ann", true},
        {"https://x/", "t", "prod", "   ", "https://x", "sandbox", "Guard", true},
        {"https://x/api", "", "sandbox", long_name, "https://x", "sandbox", std::string(80, 'n'), false},
        {"  ", "t", "Sandbox", "Bo", "", "sandbox", "Bo", false},
    };
    for (const Case& c : cases) {
        // Reset for each case, to show that a successful configure clears the error while an
        // incomplete one leaves it standing.
        bridge_->last_error = "earlier";
        bridge_->configure(c.url, c.token, c.environment, c.name);
        EXPECT_EQ(bridge_->api_base_url, c.root) << c.url;
        EXPECT_EQ(bridge_->lobby_client()->api_base_url, c.root);
        EXPECT_EQ(bridge_->access_token, plume::strip_edges(c.token));
        EXPECT_EQ(bridge_->environment, c.kept_environment);
        EXPECT_EQ(bridge_->player_name, c.kept_name);
        EXPECT_EQ(bridge_->is_open(), c.open);
        EXPECT_EQ(bridge_->last_error, c.open ? "" : "earlier");
    }
    EXPECT_EQ(bridge_->get_node("LobbyClient").get(), bridge_->lobby_client().get());
}

}  // namespace
}  // namespace marrowby
