// The native multiplayer bridge over real processes: the local service (website lobbies,
// allocation, admission) and the game server (`marrowby --headless`, one for the suite),
// registered through its heartbeats; what the server did with an event shows in the lobby records
// and errors it sends back. The realtime client's back-offs run on a test clock: no test sleeps
// through them.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/marrowby_lobby_client.hpp"
#include "game/multiplayer_bridge.hpp"
#include "kit/kit_fixture.hpp"
#include "kit/multiplayer.hpp"
#include "server/server_process.hpp"
#include "support/child_process.hpp"

namespace marrowby::testing {
namespace {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

class NativeBridge : public KitServiceSuite {
protected:
    static void SetUpTestSuite() {
        RealtimeSuite::SetUpTestSuite();
        server_data_ = std::make_unique<TempDir>("marrowby-bridge-server");
        const std::map<std::string, std::string> env = {
            {"GAME_REALTIME_SERVER_AUTH_SECRET_FILE", dir_->file("realtime.secret")},
            {"GAME_SERVER_API_BASE_URL", "https://marrowby.test"},
            {"GAME_WEBSITE_ROOT", "https://marrowby.test"},
            {"GAME_CA_FILE", test_ca_dir() + "/ca.pem"},
            {"GAME_CONNECT_TO", "marrowby.test:443:127.0.0.1:" + std::to_string(service_->port())},
            {"GAME_SERVER_PORT", std::to_string(free_udp_port())},
            {"GAME_SERVER_BIND", "127.0.0.1"},
            {"GAME_SERVER_WEBSOCKET_PORT", std::to_string(closed_loopback_port())},
            {"GAME_SERVER_WEBSOCKET_BIND", "127.0.0.1"}};
        server_ =
            std::make_unique<ServerProcess>(MARROWBY_PROGRAM,
                                            std::vector<std::string>{"--headless", "--resources-dir", MARROWBY_RES_DIR,
                                                                     "--user-data-dir", server_data_->path()},
                                            env);
        ASSERT_TRUE(server_->wait_for("dedicated server ONLINE", 30000));
    }
    static void TearDownTestSuite() {
        server_.reset();
        server_data_.reset();
        LocalServiceSuite::TearDownTestSuite();
    }
    void SetUp() override {
        KitServiceSuite::SetUp();
        ASSERT_TRUE(server_);
        static int accounts = 0;
        token_ = link_account("native_" + std::to_string(++accounts));
        ASSERT_FALSE(token_.empty());

        bridge_ = std::make_shared<MarrowbyMultiplayerBridge>();
        bridge_->set_name("MultiplayerBridge");
        bridge_->set_http_settings(service_->client_settings());
        bridge_->set_clock(clock_);
        tree_.root()->add_child(bridge_);
        bridge_->configure("https://marrowby.test/api", token_, "sandbox", "Ann");
    }
    void TearDown() override {
        admin("/_local/fail", rec({{"family", "admission"}, {"status", 0}}));
        if (bridge_) bridge_->disconnect_server(true);
        KitServiceSuite::TearDown();
    }

    // One frame the way the runtime runs it: the bridge's poll, then its inbox drained.
    void frame(double delta = 0.05) {
        tree_.step(delta);
        bridge_->poll();
        while (const auto record = bridge_->pop()) records_.push_back(protocol::BridgeRecord::encode(*record));
    }
    // A record of the runtime as mp_send hands it on: decoded, then sent as its message.
    void send(const Dictionary& record) {
        const auto message = protocol::BridgeMessage::decode(record);
        ASSERT_TRUE(message.ok()) << message.refusal().text();
        bridge_->send(message.value());
    }
    static protocol::GameMessage own_state(double x, std::string room = "lobby") {
        protocol::OwnState own;
        own.room = std::move(room);
        own.x = x;
        return protocol::GameMessage{own};
    }
    bool frames_until(const std::function<bool()>& done, int timeout_ms = 15000) {
        return marrowby::testing::frames_until([&] { frame(); }, done, timeout_ms);
    }
    std::vector<Dictionary> of(const std::string& type) const { return records_of(records_, type); }
    // The server's word on the own member: a lobby record of its whose own row holds key = value.
    bool own_row_has(const std::string& key, const Variant& value) const {
        for (const auto& r : of("lobby_state")) {
            if (!r.get_bool("authoritative")) continue;
            for (const Variant& p : r.get("lobby", Dictionary()).as_dictionary().get("players", Array()).as_array())
                if (p.as_dictionary().get_string("id") == bridge_->client_id && p.as_dictionary().get(key) == value)
                    return true;
        }
        return false;
    }
    bool error_for(const std::string& action_id) const {
        for (const auto& e : of("error"))
            if (e.get_string("action_id") == action_id) return true;
        return false;
    }
    // A website lobby of the bridge's own, hosted; waits until the website answered.
    void create_lobby() {
        const size_t before = of("connected").size();
        send(rec({{"type", "create_lobby"}, {"public", false}, {"max_players", 4}}));
        ASSERT_TRUE(frames_until([&] { return of("connected").size() > before; }));
    }
    // The officer the website lobby holds for the bridge's member.
    std::string website_officer() {
        const Array lobbies =
            ServiceCalls::record(admin("/_local/lobbies", Dictionary())).get("lobbies", Array()).as_array();
        for (const Variant& lobby : lobbies) {
            const Dictionary l = lobby.as_dictionary();
            if (l.get_string("lobby_id") != bridge_->lobby_client()->current_lobby_id()) continue;
            for (const Variant& p : l.get("players", Array()).as_array())
                if (p.as_dictionary().get_string("id") == bridge_->client_id)
                    return p.as_dictionary().get_string("officer");
        }
        return "";
    }
    static Dictionary profile(const std::string& officer, const std::string& action_id) {
        return rec({{"type", "profile"}, {"officer", officer}, {"left", "baton"}, {"action_id", action_id}});
    }
    void next_attempt() {
        const int64_t wait = bridge_->network()->reconnect_next_at_ms() - clock_->monotonic_ms();
        ASSERT_GT(wait, 0);
        clock_->advance_ms(wait);
    }

    static inline std::unique_ptr<TempDir> server_data_;
    static inline std::unique_ptr<ServerProcess> server_;
    std::string token_;
    std::shared_ptr<MarrowbyMultiplayerBridge> bridge_;
    std::vector<Dictionary> records_;
};

TEST_F(NativeBridge, AProfileGoesToTheWebsiteAndOutboxBeforeAdmissionAndToTheServerOnlyAfter) {
    ASSERT_EQ(bridge_->get_parent(), tree_.root().get());
    ASSERT_EQ(tree_.root()->get_node("Network"), bridge_->network());
    create_lobby();
    ASSERT_EQ(of("lobby_created").size(), 1u);
    EXPECT_TRUE(bridge_->is_connecting());
    ASSERT_FALSE(bridge_->is_server_connected());
    send(profile("hopper", "s:profile:1"));
    ASSERT_EQ(bridge_->outbox().size(), 1u);
    ASSERT_TRUE(frames_until([&] { return bridge_->is_server_connected(); }));
    EXPECT_FALSE(bridge_->is_connecting());
    EXPECT_EQ(website_officer(), "hopper");
    const Dictionary allocation = bridge_->network()->allocation();
    ASSERT_FALSE(allocation.get_string("allocation_token").empty());

    // Admitted: the queued profile went out on the next poll.
    ASSERT_TRUE(frames_until([&] { return own_row_has("profile_action_id", "s:profile:1"); }));
    EXPECT_TRUE(bridge_->outbox().empty());
    send(profile("marlow", "s:profile:2"));
    EXPECT_FALSE(bridge_->lobby_client()->request_in_flight());
    EXPECT_TRUE(bridge_->outbox().empty());
    ASSERT_TRUE(frames_until([&] { return own_row_has("profile_action_id", "s:profile:2"); }));
    EXPECT_EQ(website_officer(), "hopper");

    // Own states go to the input channel, numbered even when too large to send, never queued.
    const int64_t before = bridge_->network()->input_sequence();
    bridge_->send(own_state(4.0));
    bridge_->send(own_state(5.0, std::string(70000, 'x')));
    EXPECT_EQ(bridge_->network()->input_sequence(), before + 2);
    EXPECT_TRUE(bridge_->outbox().empty());
    // Other payloads travel as the server event that carries them (outside a shift the server lets
    // them go unanswered), never queued.
    send(rec({{"type", "game"}, {"payload", protocol::Action::encode(protocol::EnemyDamage::sample())}}));
    EXPECT_TRUE(bridge_->outbox().empty());

    // Nothing the bridge or the lobby client logged carries the token, the ticket or the allocation's token.
    send(rec({{"type", "leave_lobby"}}));
    ASSERT_TRUE(
        frames_until([&] { return bridge_->current_lobby.empty() && !bridge_->lobby_client()->request_in_flight(); }));
    EXPECT_FALSE(bridge_->is_server_connected());
    for (const std::string& secret :
         {token_, allocation.get_string("allocation_token"), allocation.get_string("ticket")}) {
        if (secret.empty()) continue;
        for (const auto& line : log_.err()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
        for (const auto& line : log_.out()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

TEST_F(NativeBridge, DisconnectKeepingTheQueuesSendsThemAfterAdmissionToANewLobby) {
    create_lobby();
    const std::string first = bridge_->current_lobby.get_string("lobby_id");
    send(rec({{"type", "ready"}, {"ready", true}, {"action_id", "s:ready:4"}}));
    bridge_->send(own_state(1.0));
    ASSERT_EQ(bridge_->outbox().size(), 2u);
    // At once, with the allocation still on its way: its late reply is released, and the next
    // lobby's allocation waits for that release rather than being refused as busy.
    ASSERT_FALSE(bridge_->is_server_connected());
    bridge_->disconnect_server(false);
    EXPECT_EQ(bridge_->outbox().size(), 2u);
    EXPECT_FALSE(bridge_->is_connecting());
    EXPECT_EQ(bridge_->client_id, "");
    EXPECT_TRUE(bridge_->current_lobby.empty());
    EXPECT_TRUE(bridge_->lobby_client()->current_lobby.empty());

    create_lobby();
    EXPECT_NE(bridge_->current_lobby.get_string("lobby_id"), first);
    // The queued ready reached the server: its lobby record echoes the id (or it refused that id).
    ASSERT_TRUE(frames_until([&] { return own_row_has("ready_action_id", "s:ready:4") || error_for("s:ready:4"); }));
    EXPECT_TRUE(bridge_->outbox().empty());
    EXPECT_GE(bridge_->network()->input_sequence(), 1);
    for (const auto& e : of("error")) EXPECT_EQ(e.get_string("action_id"), "s:ready:4") << e.get_string("message");

    // With its default the disconnect empties both queues.
    bridge_->queue_message(protocol::ListLobbies{});
    bridge_->disconnect_server();
    EXPECT_TRUE(bridge_->outbox().empty());
    EXPECT_FALSE(bridge_->pop().has_value());
}

TEST_F(NativeBridge, AFullLobbyIsRejectedOnEveryAttemptAndThenTheConnectionFails) {
    const std::string reason = "marrowby_lobby_capacity_reached";
    admin("/_local/fail", rec({{"family", "admission"}, {"status", 409}, {"error", reason}}));
    create_lobby();
    for (int attempt = 1; attempt <= 8; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(frames_until([&] { return bridge_->network()->reconnect_attempt() == attempt; }));
        EXPECT_TRUE(bridge_->is_connecting());
        next_attempt();
    }
    ASSERT_TRUE(frames_until([&] {
        return !of("error").empty() && !bridge_->is_connecting() &&
               bridge_->last_error.starts_with("Marrowby dedicated server");
    }));
    const auto errors = of("error");
    ASSERT_EQ(errors.size(), 10u);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(errors[i].get_string("message"), "Marrowby server admission rejected: admission_rejected:" + reason);
    }
    EXPECT_EQ(errors[9].get_string("message"),
              "Marrowby dedicated server connection failed: admission_rejected:" + reason);
    EXPECT_EQ(bridge_->last_error, errors[9].get_string("message"));
    // Every attempt was announced; the last failure ends the trying.
    const auto notices = of("notice");
    ASSERT_EQ(notices.size(), 8u);
    for (size_t i = 0; i < notices.size(); ++i)
        EXPECT_EQ(notices[i].get_string("message"),
                  "MULTIPLAYER CONNECTION INTERRUPTED // RECONNECTING " + std::to_string(i + 1) + "/8");
    EXPECT_FALSE(bridge_->is_reconnecting());
    // The client stays in the website lobby without a server.
    EXPECT_FALSE(bridge_->current_lobby.empty());
    // The player's next lobby action tries once more (and, refused again, fails at once).
    send(rec({{"type", "ready"}, {"ready", true}, {"action_id", "0123456789abcdef:ready:1"}}));
    EXPECT_TRUE(bridge_->is_connecting());
    ASSERT_TRUE(frames_until([&] { return of("error").size() == 12 && !bridge_->is_connecting(); }));
    EXPECT_EQ(of("error").back().get_string("message"),
              "Marrowby dedicated server connection failed: admission_rejected:" + reason);
}

// The server closed this session for another device of the account: the bridge says so and
// neither reconnects by itself nor on the next lobby action.
TEST_F(NativeBridge, AReplacedSessionStopsForGood) {
    create_lobby();
    ASSERT_TRUE(frames_until([&] { return bridge_->is_server_connected(); }));
    bridge_->handle_server_event(
        Dictionary{{"type", "disconnect_notice"}, {"reason", "session_replaced_by_reconnect"}});
    frame();
    EXPECT_EQ(bridge_->last_error, "Marrowby server disconnected this session: session_replaced_by_reconnect");
    EXPECT_TRUE(bridge_->session_ended_by_server());
    EXPECT_EQ(of("error").back().get_string("message"), bridge_->last_error);
    EXPECT_FALSE(bridge_->is_server_connected());
    EXPECT_FALSE(bridge_->is_connecting());
    EXPECT_FALSE(bridge_->is_reconnecting());
    send(rec({{"type", "ready"}, {"ready", true}, {"action_id", "0123456789abcdef:ready:1"}}));
    clock_->advance_ms(20000);
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_FALSE(bridge_->is_connecting());
    EXPECT_FALSE(bridge_->is_server_connected());
}

TEST_F(NativeBridge, MetricsAllocationRefusalsAndTheRetiredCalls) {
    const auto emit_metrics = [&](const Dictionary& m) {
        bridge_->network()->emit_signal("network_metrics_changed", m);
        frame(0.0);
    };
    emit_metrics(rec({{"rtt_ms", 42}, {"jitter_ms", 3.5}, {"reconnects", 2}}));
    emit_metrics(Dictionary());
    const auto metrics = of("network_metrics");
    ASSERT_EQ(metrics.size(), 2u);
    EXPECT_EQ(metrics[0], rec({{"type", "network_metrics"},
                               {"ping_ms", 42.0},
                               {"jitter_ms", 3.5},
                               {"packet_loss_percent", 0.0},
                               {"reconnects", 2}}));
    EXPECT_EQ(metrics[1].get("ping_ms"), Variant(-1.0));
    EXPECT_TRUE(bridge_->network_metrics.empty());

    // A website lobby without an id gives the realtime client nothing to allocate for.
    bridge_->lobby_client()->emit_signal("lobby_ready", rec({{"viewer_id", "acct:5"}}));
    frame(0.0);
    EXPECT_FALSE(bridge_->is_connecting());
    EXPECT_EQ(bridge_->last_error, "Marrowby dedicated-server allocation failed (31).");
    ASSERT_FALSE(of("error").empty());
    EXPECT_EQ(of("error").back().get_string("message"), bridge_->last_error);

    // A lobby that becomes ready while the realtime client's previous request runs waits for it.
    ASSERT_EQ(bridge_->network()->allocate_and_connect("lobby_earlier"), 0);
    ASSERT_TRUE(bridge_->network()->ticket_client()->busy());
    const size_t errors = of("error").size();
    bridge_->lobby_client()->emit_signal("lobby_ready", rec({{"lobby_id", "lobby_waiting"}, {"viewer_id", "acct:5"}}));
    EXPECT_EQ(bridge_->network()->last_lobby_id(), "lobby_earlier");
    EXPECT_TRUE(bridge_->is_connecting());
    ASSERT_TRUE(frames_until([&] { return bridge_->network()->last_lobby_id() == "lobby_waiting"; }));
    EXPECT_EQ(of("error").size(), errors);
    bridge_->disconnect_server();

    bridge_->queue_message(protocol::ReadyChange{});
    const size_t records = records_.size();
    EXPECT_EQ(bridge_->connect_server("enet://127.0.0.1:9", "ticket"), "unavailable");
    EXPECT_EQ(bridge_->last_error, MarrowbyMultiplayerBridge::LEGACY_RELAY_TEXT);
    bridge_->refuse("teleport");
    EXPECT_EQ(bridge_->last_error, "Unsupported Marrowby native multiplayer message: teleport");
    frame(0.0);
    EXPECT_EQ(records_.size(), records);
    EXPECT_EQ(bridge_->outbox().size(), 1u);
    EXPECT_TRUE(bridge_->is_open());
    EXPECT_FALSE(bridge_->is_connecting());
}

}  // namespace
}  // namespace marrowby::testing
