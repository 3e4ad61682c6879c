/*
 * Drives the runtime's multiplayer send path through a fake bridge and a fake account, then checks
 * the status line, the count of configure calls and the messages that reached the bridge. A
 * Fixture wires both fakes into a new Runtime, so a test steers the outcome by changing the
 * account's link flag or token before it calls mp_send. The later tests put lobby data or a ticket
 * error straight into the runtime and read back what it makes of them. Feature tags are set
 * outside the Fixture and would outlive it, so the suite's teardown resets them.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "runtime/runtime.hpp"
#include "plume/os.hpp"
#include "runtime/state/stand_ins.hpp"

using marrowby::MarrowbyMultiplayerBridgeBase;
using marrowby::Runtime;
using plume::Array;
using plume::Dictionary;

namespace {

// Open once configured with an address, plus a token when `needs_token` (the native bridge's rule;
// the browser bridge needs only the address).
class FakeBridge final : public MarrowbyMultiplayerBridgeBase {
public:
    explicit FakeBridge(bool needs_token = true) : needs_token_(needs_token) {}
    void configure(const std::string& base_url, const std::string& token, const std::string&,
                   const std::string&) override {
        // Counted before the values are looked at, so the count also covers a configure that
        // leaves the bridge closed.
        ++configures;
        url_ = base_url;
        token_ = token;
    }
    // Openness follows from the last configure alone: a later configure with an empty token closes
    // a native-style bridge again.
    bool is_open() const override { return !url_.empty() && (!needs_token_ || !token_.empty()); }
    // Records the message even while the bridge is closed, so an empty `sent` proves that the
    // runtime itself held the message back.
    void send(const marrowby::protocol::BridgeMessage::Message& message) override {
        sent.push_back(marrowby::protocol::BridgeMessage::encode(message));
    }
    // Leaves the address and token in place, so a disconnect is counted but does not change
    // is_open.
    void disconnect_server(bool) override { ++disconnects; }

    int configures = 0;
    int disconnects = 0;
    std::vector<Dictionary> sent;

private:
    bool needs_token_;
    std::string url_, token_;
};

// Link flag and token are independent. The default is a linked account with an empty token, which
// is the case the native bridge refuses.
class Account final : public marrowby::GameAccountBridge {
public:
    bool is_linked() const override { return linked; }
    std::string access_token() const override { return token; }
    bool linked = true;
    std::string token;
};

// Keeps its own shared pointers to the fakes, so a test can change and inspect them after the
// runtime has been given them.
struct Fixture {
    std::shared_ptr<Runtime> rt = std::make_shared<Runtime>();
    std::shared_ptr<FakeBridge> bridge;
    std::shared_ptr<Account> account = std::make_shared<Account>();

    explicit Fixture(bool needs_token = true) : bridge(std::make_shared<FakeBridge>(needs_token)) {
        rt->mp_bridge = bridge;
        rt->account_bridge = account;
        rt->mp_server_url = marrowby::RuntimeState::MP_API_SANDBOX_URL;
        rt->mp_network_environment = "sandbox";
    }
};

class SendPath : public ::testing::Test {
protected:
    void TearDown() override { plume::reset_feature_tags(); }
};

const Dictionary kListLobbies{{"type", "list_lobbies"}};

TEST_F(SendPath, WithoutALinkNothingIsConfiguredOrSent) {
    const std::vector<std::pair<std::set<std::string>, std::string>> rows = {
        {{"debug"}, "LINK CORVANE ACCOUNT BEFORE MULTIPLAYER"},
        {{"web"}, "SIGN IN TO CORVANE BEFORE MULTIPLAYER"},
    };
    for (const auto& [tags, want] : rows) {
        plume::set_feature_tags(tags);
        Fixture f;
        f.account->linked = false;
        // With a valid token in place, the missing link is the one thing left that can stop the
        // send.
        f.account->token = "tok";
        f.rt->mp_send(kListLobbies);
        EXPECT_EQ(f.rt->mp_status, want);
        EXPECT_EQ(f.bridge->configures, 0);
        EXPECT_TRUE(f.bridge->sent.empty());
    }
}

TEST_F(SendPath, AnEmptyTokenOnANativeBuildDropsTheMessage) {
    Fixture f;
    f.rt->mp_send(kListLobbies);
    EXPECT_EQ(f.rt->mp_status, "MULTIPLAYER ACCOUNT/SESSION UNAVAILABLE");
    // The runtime got as far as configuring the bridge, unlike the unlinked case, and gave up once
    // the bridge stayed closed.
    EXPECT_EQ(f.bridge->configures, 1);
    EXPECT_TRUE(f.bridge->sent.empty());
    // Dropped, not queued: a later working send carries only its own message.
    f.account->token = "tok";
    // A different type from the first message, so a queued leftover would show up both in the
    // count and in the first entry.
    const Dictionary create{{"type", "create_lobby"}};
    f.rt->mp_send(create);
    ASSERT_EQ(f.bridge->sent.size(), 1u);
    EXPECT_EQ(f.bridge->sent[0], create);
}

TEST_F(SendPath, ALinkedSendConfiguresEveryTimeAndHandsTheMessageOver) {
    Fixture f;
    f.account->token = "tok";
    f.rt->mp_send(kListLobbies);
    f.rt->mp_send(kListLobbies);
    EXPECT_EQ(f.rt->mp_status, "MULTIPLAYER READY // SANDBOX // marrowby-v1");
    // The second send configures again although the bridge is already open, which is how a changed
    // token would reach it.
    EXPECT_EQ(f.bridge->configures, 2);
    EXPECT_EQ(f.bridge->sent.size(), 2u);
    EXPECT_EQ(f.bridge->disconnects, 0);

    // The browser bridge opens on the address alone.
    Fixture web(false);
    web.rt->mp_network_environment = "live";
    web.rt->mp_send(kListLobbies);
    EXPECT_EQ(web.rt->mp_status, "MULTIPLAYER READY // LIVE // marrowby-v1");
    EXPECT_EQ(web.bridge->sent.size(), 1u);
}

TEST_F(SendPath, AnOpenBridgeStillGetsTheMessageAfterTheLinkIsLost) {
    Fixture f;
    f.account->token = "tok";
    // Opens the bridge while the account is still linked; the link is cut afterwards.
    f.rt->mp_connect_if_needed();
    ASSERT_TRUE(f.bridge->is_open());
    f.account->linked = false;
    f.rt->mp_send(kListLobbies);
    // Status and delivery are separate here: the line reports the missing link while the open
    // bridge still takes the message.
    EXPECT_EQ(f.rt->mp_status, "LINK CORVANE ACCOUNT BEFORE MULTIPLAYER");
    EXPECT_EQ(f.bridge->sent.size(), 1u);
}

TEST_F(SendPath, LocalLobbyPlayerIsTheLobbysOwnRow) {
    Fixture f;
    EXPECT_TRUE(f.rt->mp_local_lobby_player().empty());  // outside a lobby

    Dictionary me{{"id", "acct:7"}, {"ready", false}};
    // The list mixes a bare string, a row without an id, the host, our row at index 3 and a later
    // row with the same id, so the lookup has to skip odd entries and stop at the first match.
    f.rt->mp_lobby = Dictionary{{"host_id", "acct:1"},
                                {"players", Array{"acct:7", Dictionary{{"name", "no id"}}, Dictionary{{"id", "acct:1"}},
                                                  me, Dictionary{{"id", "acct:7"}, {"second", true}}}}};
    // Before the bridge reported an id, no row is ours (not even one without an id).
    EXPECT_TRUE(f.rt->mp_local_lobby_player().empty());

    f.rt->mp_client_id = "acct:7";
    Dictionary row = f.rt->mp_local_lobby_player();
    EXPECT_TRUE(row.same_as(me));  // the first match, and the entry itself
    // Writing through the returned row must change the lobby's own entry, which a copy would not
    // do.
    row["ready"] = true;
    EXPECT_EQ(f.rt->mp_lobby["players"].arr()[3].dict().get("ready"), plume::Variant(true));

    // Ids are compared as text.
    f.rt->mp_lobby = Dictionary{{"players", Array{Dictionary{{"id", 42}}}}};
    f.rt->mp_client_id = "42";
    EXPECT_EQ(f.rt->mp_local_lobby_player().get("id"), plume::Variant(42));

    f.rt->mp_lobby = Dictionary{{"players", "not a list"}};
    EXPECT_TRUE(f.rt->mp_local_lobby_player().empty());
}

TEST_F(SendPath, HostIdIsTextOrEmpty) {
    Fixture f;
    EXPECT_EQ(f.rt->mp_host_id(), "");
    f.rt->mp_lobby = Dictionary{{"host_id", nullptr}};
    EXPECT_EQ(f.rt->mp_host_id(), "");
    f.rt->mp_lobby = Dictionary{{"host_id", "acct:1"}};
    EXPECT_EQ(f.rt->mp_host_id(), "acct:1");
    f.rt->mp_lobby = Dictionary{{"host_id", 9}};
    EXPECT_EQ(f.rt->mp_host_id(), "9");
}

TEST_F(SendPath, RealtimeTicketErrorsBecomeTheStatusLine) {
    Fixture f;
    f.rt->_on_realtime_ticket_received("", 0, "ticket denied");
    EXPECT_EQ(f.rt->mp_status, "TICKET DENIED");
    // An empty error text marks success, and success leaves the earlier status standing.
    f.rt->_on_realtime_ticket_received("abc", 100, "");
    EXPECT_EQ(f.rt->mp_status, "TICKET DENIED");
}

}  // namespace
