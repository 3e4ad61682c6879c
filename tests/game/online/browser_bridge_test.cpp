// The browser multiplayer bridge natively against a page: the loopback page signed in at the real
// local service (website lobbies and allocation through the page's fetch, with the session
// cookie), and the server's WebSocket listener on loopback in the test's tree, whose admissions
// and packets the test decides. The service knows a registered game server through its signed
// heartbeat. Back-offs and ping times run on a test clock: no test sleeps through them.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/marrowby_lobby_client.hpp"
#include "game/multiplayer_bridge_web_safe.hpp"
#include "game/page_fetch.hpp"
#include "game/protocol/marrowby_protocol.hpp"
#include "kit/kit_fixture.hpp"
#include "plume/json.hpp"
#include "server/marrowby_websocket_gateway.hpp"
#include "server/server_process.hpp"
#include "support/child_process.hpp"
#include "support/loopback_page.hpp"
#include "support/temp_dir.hpp"

namespace marrowby::testing {
namespace {

namespace fs = std::filesystem;
using plume::Array;
using plume::Dictionary;
using plume::Variant;

// Takes the browser bridge through lobby, allocation, admission, play, reconnect and release, with
// a signed-in loopback page carrying its website requests. Creating a lobby leads to an
// allocation, whose credentials the bridge then presents over a WebSocket to a listener in the
// test's tree or to the real server program. Each frame steps the tree, polls the bridge and moves
// its records into records_, where most checks look. Sockets and fetches take real time, while
// back-offs and pings follow clock_, which moves only when a test advances it.
constexpr const char* RESTORED = "MULTIPLAYER CONNECTION RESTORED // STATE RESYNCED";

// Checks compare the whole text, so the attempt number counts: attempt 2 must read "RECONNECTING
// 2/8".
std::string reconnecting(int attempt) {
    return "MULTIPLAYER CONNECTION INTERRUPTED // RECONNECTING " + std::to_string(attempt) + "/8";
}

// A negative sequence leaves its field out, so state_packet(1, -1) has a state sequence but no
// packet sequence. The two are separate because stale state is judged by the first and packet loss
// by the second.
Dictionary state_packet(int64_t state_sequence, int64_t packet_sequence) {
    Dictionary state;
    state.set("local", Dictionary());
    Dictionary packet;
    packet.set("state", state);
    if (state_sequence >= 0) packet.set("state_sequence", state_sequence);
    if (packet_sequence >= 0) packet.set("packet_sequence", packet_sequence);
    packet.set("server_tick", state_sequence);
    return packet;
}

// The page signed in at the service and the bridge on it; a suite adds the server end.
class BrowserBridgeSuite : public KitServiceSuite {
protected:
    void SetUp() override {
        KitServiceSuite::SetUp();
        // The counter outlives the single test, so each sign-in in this process gets a user name
        // of its own.
        static int players = 0;
        page_ = std::make_shared<LoopbackPage>("https://marrowby.test", "/Marrowby/", service_->client_settings());
        ASSERT_TRUE(page_->sign_in(service_->admin_token(), "webguard_" + std::to_string(++players), "Web Guard"));
        // As a frame service the page moves on with every step of the tree. Without it the
        // bridge's fetches would not advance.
        tree_.add_frame_service(page_);
    }
    // configure comes last, so the page, the clock, the connection settings and the socket address
    // are in place when the bridge opens.
    void start_bridge(const std::string& ws_url) {
        bridge_ = std::make_shared<MarrowbyWebSafeMultiplayerBridge>();
        bridge_->set_name("MultiplayerBridge");
        bridge_->set_page(page_);
        bridge_->set_clock(clock_);
        bridge_->set_http_settings(service_->client_settings());
        bridge_->set_ws_url(ws_url);
        tree_.root()->add_child(bridge_);
        bridge_->configure("https://marrowby.test/api", "", "sandbox", "Ann");
    }
    void TearDown() override {
        // Status 0 lifts a failure that a test set for allocations.
        admin("/_local/fail", rec({{"family", "allocation"}, {"status", 0}}));
        // The bridge lets go while the page and the service are still there to take its release
        // request. It is null if SetUp stopped early, since TearDown runs even then.
        if (bridge_) bridge_->disconnect_server(true);
        KitServiceSuite::TearDown();
    }

    // One frame the way the runtime runs it: the tree (page, listener), the bridge's poll, its inbox.
    void frame() {
        // The tree goes first so that what the page and the listener deliver in this frame can be
        // read by the poll right after it, and its records by the drain.
        tree_.step(0.0);
        bridge_->poll();
        drain();
    }
    // Empties the inbox into records_, which keeps growing over a test. A check for a repeated
    // record therefore has to compare counts or clear the list first.
    void drain() {
        while (const auto record = bridge_->pop()) records_.push_back(protocol::BridgeRecord::encode(*record));
    }
    // A record of the runtime as mp_send hands it on: decoded, then sent as its message.
    void send(const Dictionary& record) {
        const auto message = protocol::BridgeMessage::decode(record);
        ASSERT_TRUE(message.ok()) << message.refusal().text();
        bridge_->send(message.value());
    }
    bool frames_until(const std::function<bool()>& done, int timeout_ms = 15000) {
        // The namespace has to be spelled out, because inside the class the plain name finds this
        // member and hides the free function.
        return marrowby::testing::frames_until([&] { frame(); }, done, timeout_ms);
    }
    std::vector<Dictionary> of(const std::string& type) const { return records_of(records_, type); }
    // The "connected" record tells of the lobby, not of the game server. The bridge is still
    // connecting at this point, and is_server_connected turns true only after admission.
    void create_lobby() {
        send(rec({{"type", "create_lobby"}, {"public", false}, {"max_players", 4}}));
        ASSERT_TRUE(frames_until([&] { return !of("connected").empty(); }));
    }

    std::shared_ptr<LoopbackPage> page_;
    std::shared_ptr<MarrowbyWebSafeMultiplayerBridge> bridge_;
    std::vector<Dictionary> records_;
};

// The server's listener in the test's tree, whose admissions and packets the test decides; the
// service knows a game server by its signed heartbeat.
class BrowserBridge : public BrowserBridgeSuite {
protected:
    void SetUp() override {
        BrowserBridgeSuite::SetUp();
        static int servers = 0;
        // A new server name for each test, sent before a lobby exists so that the service has a
        // game server to allocate.
        ASSERT_EQ(heartbeat(heartbeat_body("web-server-" + std::to_string(++servers))).status, 200);
        gateway_ = std::make_shared<MarrowbyWebSocketGateway>();
        gateway_->set_name("WebSocketGateway");
        tree_.root()->add_child(gateway_);
        ASSERT_EQ(gateway_->start_on_free_port(), 0);
        // Runs while the tree is stepped. peer_ follows the newest connection, so after a
        // reconnect the tests talk to the new peer and not to the closed one.
        gateway_->connect("admission_requested", [this](const Array& a) {
            peer_ = a[0].as_int();
            admissions_.push_back(a[1].as_dictionary());
            if (admit_) {
                Dictionary result;
                result.set("ok", true);
                // The answer repeats the allocation id the bridge presented, as the reply to that
                // very admission.
                result.set("allocation_id", a[1].as_dictionary().get_string("allocation_id"));
                gateway_->send_admission_result(peer_, result);
            }
        });
        gateway_->connect("peer_closed", [this](const Array&) { ++peers_closed_; });
        gateway_->connect("reliable_event_received",
                          [this](const Array& a) { events_.push_back(a[1].as_dictionary()); });
        gateway_->connect("input_received", [this](const Array& a) { inputs_.push_back(a[1].as_dictionary()); });
        gateway_->connect("ping_received", [this](const Array& a) { pings_.push_back(a[1].as_dictionary()); });
        // The listener picks its own port, so the address can be built only once it has started.
        start_bridge("ws://127.0.0.1:" + std::to_string(gateway_->local_port()) + "/marrowby/ws");
    }
    // Frames for a while of real time, for what must not happen.
    void frames_for(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            frame();
            // The short sleep gives sockets and the service real time to act. clock_ stands still
            // meanwhile, so no back-off can run out in here.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    bool has_notice(const std::string& text) const {
        for (const auto& n : of("notice"))
            if (n.get_string("message") == text) return true;
        return false;
    }
    bool has_error(const std::string& text) const {
        for (const auto& e : of("error"))
            if (e.get_string("message") == text) return true;
        return false;
    }
    // The allocation requests the page sent, in order.
    std::vector<Dictionary> allocation_requests() const {
        // page_->sent covers the whole test, so index 0 is the first allocation and index 1 the
        // first retry.
        std::vector<Dictionary> out;
        for (const auto& s : page_->sent)
            if (s.url.ends_with("/api/games/realtime/allocate"))
                out.push_back(plume::json_parse_value(s.body).as_dictionary());
        return out;
    }
    // Counts by the end of the URL over the whole test. A test that acts twice has to compare with
    // the count it took before.
    size_t sent_to(const std::string& path_end) const {
        size_t n = 0;
        for (const auto& s : page_->sent) n += s.url.ends_with(path_end) ? 1 : 0;
        return n;
    }
    // The failure holds for each allocation from here on, until a call with status 0 lifts it.
    void fail_allocations(int status, const std::string& error) {
        ASSERT_EQ(admin("/_local/fail", rec({{"family", "allocation"}, {"status", status}, {"error", error}})).status,
                  200);
    }

    void admitted_in_a_lobby() {
        create_lobby();
        ASSERT_TRUE(frames_until([&] { return bridge_->is_server_connected(); }));
    }
    // Moves the clock to the due time of the reconnect waiting.
    void due() {
        const int64_t wait = bridge_->reconnect_due_ms() - clock_->monotonic_ms();
        ASSERT_GT(wait, 0);
        // Fails the test instead of moving the clock by a wait on the scale of
        // RECONNECT_PARKED_AT, which would not be a back-off.
        ASSERT_LT(wait, bridge_->RECONNECT_PARKED_AT / 2);
        clock_->advance_ms(wait);
    }

    std::shared_ptr<MarrowbyWebSocketGateway> gateway_;
    // While false, an admission is recorded but gets no answer.
    bool admit_ = true;
    int64_t peer_ = 0;
    // Counts closed connections, so a test can wait for the listener's side of a close after the
    // bridge has already dropped its socket.
    int peers_closed_ = 0;
    std::vector<Dictionary> admissions_, events_, inputs_, pings_;
};

TEST_F(BrowserBridge, AdmitsWithTheAllocationsCredentialsAndTalksInTypedPackets) {
    create_lobby();
    EXPECT_TRUE(bridge_->is_connecting());
    // Sent before admission on purpose: it has to wait in the outbox, since there is no server yet
    // to take it.
    send(rec({{"type", "profile"}, {"officer", "hopper"}, {"action_id", "w:profile:1"}}));
    EXPECT_EQ(bridge_->outbox().size(), 1u);
    ASSERT_TRUE(frames_until([&] { return bridge_->is_server_connected(); }));
    EXPECT_FALSE(bridge_->is_connecting());
    ASSERT_EQ(admissions_.size(), 1u);
    const Dictionary& admission = admissions_[0];
    // What the listener received is compared with what the service allocated. The allocation token
    // is presented twice, under its own name and again as the resume token.
    const Dictionary allocation = bridge_->allocation();
    EXPECT_EQ(admission.get_string("ticket"), allocation.get("ticket").as_dictionary().get_string("ticket"));
    EXPECT_EQ(admission.get_string("allocation_id"), allocation.get_string("allocation_id"));
    EXPECT_EQ(admission.get_string("allocation_token"), allocation.get_string("allocation_token"));
    EXPECT_EQ(admission.get_string("resume_token"), allocation.get_string("allocation_token"));
    EXPECT_EQ(admission.get_string("game"), "marrowby");
    EXPECT_EQ(admission.get_string("protocol"), "marrowby-v1");
    EXPECT_EQ(admission.get_string("environment"), "sandbox");
    EXPECT_EQ(admission.get_string("transport"), "websocket");
    ASSERT_FALSE(of("network_metrics").empty());

    // The allocation went through the page, same-origin, with the session and no token.
    const std::vector<Dictionary> requests = allocation_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].get_string("client_transport"), "websocket");
    EXPECT_EQ(requests[0].get_string("resume_allocation_id"), "");
    // The session cookie identifies the player, so no request of the page may carry a token
    // header.
    for (const auto& s : page_->sent)
        for (const auto& [name, value] : s.headers) EXPECT_NE(name, "Authorization");

    // The queued profile left as a reliable event once admitted; own states leave as numbered input.
    ASSERT_TRUE(frames_until([&] { return !events_.empty(); }));
    EXPECT_EQ(events_[0].get_string("type"), "marrowby_profile");
    EXPECT_EQ(events_[0].get_string("action_id"), "w:profile:1");
    EXPECT_TRUE(bridge_->outbox().empty());
    Dictionary state = rec({{"kind", "player_state"},
                            {"room", "hall"},
                            {"x", 10.0},
                            {"y", 20.0},
                            {"facing", "down"},
                            {"room_transition", false},
                            {"transition_serial", 0}});
    send(rec({{"type", "game"}, {"payload", state}}));
    // The same state again: both copies arrive, numbered 1 and 2, so an unchanged state is not
    // held back.
    send(rec({{"type", "game"}, {"payload", state}}));
    ASSERT_TRUE(frames_until([&] { return inputs_.size() == 2; }));
    EXPECT_EQ(inputs_[0].get_int("sequence"), 1);
    EXPECT_EQ(inputs_[1].get_int("sequence"), 2);
    EXPECT_EQ(inputs_[1].get("input").as_dictionary().get("state").as_dictionary().get_string("room"), "hall");

    // The listener's records reach the inbox: an event, and a snapshot as the world and own state.
    gateway_->send_reliable_event(peer_, protocol::ErrorEvent{"nope", std::string("w:1")}.encode());
    gateway_->send_snapshot(peer_, state_packet(1, -1));
    ASSERT_TRUE(frames_until([&] { return has_error("nope"); }));
    ASSERT_TRUE(frames_until([&] { return !of("game").empty(); }));
    EXPECT_GT(bridge_->received_bytes(), 0u);
}

TEST_F(BrowserBridge, AServerClosingTheSocketReconnectsWithTheOldProofAndResyncs) {
    admitted_in_a_lobby();
    // Copied before the connection breaks, to compare with what the bridge offers as proof
    // afterwards.
    const Dictionary first = bridge_->allocation();
    gateway_->disconnect_peer(peer_);
    ASSERT_TRUE(frames_until([&] { return bridge_->reconnect_attempt() == 1; }));
    EXPECT_TRUE(has_notice(reconnecting(1)));
    // An interruption is a notice and not an error as long as a reconnect is pending.
    EXPECT_EQ(bridge_->last_error, "");
    EXPECT_EQ(bridge_->metrics().get_int("reconnects"), 1);
    // The sum can be exact because the test clock has not moved since the failure.
    EXPECT_EQ(bridge_->reconnect_due_ms(), clock_->monotonic_ms() + 500);
    frames_for(100);
    EXPECT_EQ(allocation_requests().size(), 1u);  // not before its time

    // Half a second passes on the test clock alone, after which the next frames send the second
    // allocation request.
    due();
    ASSERT_TRUE(frames_until([&] { return bridge_->is_server_connected(); }));
    const std::vector<Dictionary> requests = allocation_requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].get_string("resume_allocation_id"), first.get_string("allocation_id"));
    EXPECT_EQ(requests[1].get_string("resume_allocation_token"), first.get_string("allocation_token"));
    ASSERT_EQ(admissions_.size(), 2u);
    // The old proof brings back the same allocation, but with a new ticket, so the first ticket is
    // not presented again.
    EXPECT_EQ(admissions_[1].get_string("allocation_id"), first.get_string("allocation_id"));
    EXPECT_NE(admissions_[1].get_string("ticket"), admissions_[0].get_string("ticket"));
    EXPECT_TRUE(has_notice(RESTORED));
    EXPECT_EQ(bridge_->reconnect_attempt(), 0);
}

TEST_F(BrowserBridge, ARetriedStatusAllocatesAgainAfterHalfASecond) {
    fail_allocations(503, "no_game_server_available");
    create_lobby();
    ASSERT_TRUE(frames_until([&] { return bridge_->reconnect_attempt() == 1; }));
    EXPECT_TRUE(has_notice(reconnecting(1)));
    EXPECT_FALSE(bridge_->is_connecting());
    EXPECT_EQ(bridge_->reconnect_due_ms(), clock_->monotonic_ms() + 500);
    // Lifted before the retry is due, so the second request can succeed.
    fail_allocations(0, "");
    // Stops one millisecond short of the 500. The count stays at 1 there, and the last millisecond
    // below sets the retry off.
    clock_->advance_ms(499);
    frames_for(100);
    EXPECT_EQ(allocation_requests().size(), 1u);
    clock_->advance_ms(1);
    ASSERT_TRUE(frames_until([&] { return bridge_->is_server_connected(); }));
    EXPECT_EQ(allocation_requests().size(), 2u);
    EXPECT_TRUE(has_notice(RESTORED));
}

TEST_F(BrowserBridge, AFinalStatusReportsItsErrorAndWaitsForTheNextProfileReply) {
    fail_allocations(403, "lobby_closed_for_maintenance");
    create_lobby();
    // A status that isn't retried is reported as the service's error followed by the HTTP status.
    const std::string text = "lobby_closed_for_maintenance (HTTP 403)";
    ASSERT_TRUE(frames_until([&] { return has_error(text); }));
    EXPECT_EQ(bridge_->last_error, text);
    EXPECT_EQ(bridge_->reconnect_attempt(), 0);
    fail_allocations(0, "");
    // A minute is well beyond the longest back-off of 15 seconds, so a reconnect that had been
    // scheduled would show up as a second request.
    clock_->advance_ms(60000);
    frames_for(100);
    EXPECT_EQ(allocation_requests().size(), 1u);

    // The profile is what starts the next allocation here. This works after a refusal, but not
    // after the bridge has given up, as the test with nine failures shows.
    send(rec({{"type", "profile"}, {"officer", "marlow"}}));
    ASSERT_TRUE(frames_until([&] { return bridge_->is_server_connected(); }));
    EXPECT_EQ(allocation_requests().size(), 2u);
}

TEST_F(BrowserBridge, AnExpiredAllocationIsForgottenSoTheNextOffersNoProof) {
    admitted_in_a_lobby();
    // Set before the connection breaks, so the first reconnect runs straight into it.
    fail_allocations(410, "allocation_expired");
    gateway_->disconnect_peer(peer_);
    ASSERT_TRUE(frames_until([&] { return bridge_->reconnect_attempt() == 1; }));
    due();
    ASSERT_TRUE(frames_until([&] { return bridge_->reconnect_attempt() == 2; }));
    // The 410 costs the bridge its stored allocation but not its retries: attempt 2 follows with
    // the longer wait of 1000 ms.
    EXPECT_TRUE(bridge_->allocation().empty());
    EXPECT_TRUE(has_notice(reconnecting(2)));
    EXPECT_EQ(bridge_->reconnect_due_ms(), clock_->monotonic_ms() + 1000);
    fail_allocations(0, "");
    due();
    ASSERT_TRUE(frames_until([&] { return bridge_->is_server_connected(); }));
    const std::vector<Dictionary> requests = allocation_requests();
    ASSERT_EQ(requests.size(), 3u);
    // Request 1 still offered the proof and was turned down for it. Request 2 goes out with both
    // fields empty and gets a fresh allocation.
    EXPECT_FALSE(requests[1].get_string("resume_allocation_id").empty());
    EXPECT_EQ(requests[2].get_string("resume_allocation_id"), "");
    EXPECT_EQ(requests[2].get_string("resume_allocation_token"), "");
}

TEST_F(BrowserBridge, NineFailuresInARowGiveUpAndStartNoFurtherAllocation) {
    fail_allocations(503, "no_game_server_available");
    create_lobby();
    // The wait doubles from 500 to 8000 and then stays at 15000, where doubling would have given
    // 16000. Attempt 1 uses the first entry.
    const int64_t delays[] = {500, 1000, 2000, 4000, 8000, 15000, 15000, 15000};
    for (int attempt = 1; attempt <= 8; ++attempt) {
        ASSERT_TRUE(frames_until([&] { return bridge_->reconnect_attempt() == attempt; })) << attempt;
        EXPECT_EQ(bridge_->reconnect_due_ms(), clock_->monotonic_ms() + delays[attempt - 1]) << attempt;
        // Each call sets off one more allocation, which fails and brings the next attempt. The
        // last one leads to the ninth failure and so to the error below.
        due();
    }
    const std::string text = "Marrowby browser gameplay transport could not reconnect: no_game_server_available";
    ASSERT_TRUE(frames_until([&] { return has_error(text); }));
    EXPECT_EQ(bridge_->last_error, text);
    // The first allocation and eight retries make nine requests. The metric counts failures,
    // including the ninth that is no longer retried.
    EXPECT_EQ(bridge_->metrics().get_int("reconnects"), 9);
    EXPECT_EQ(allocation_requests().size(), 9u);

    // Neither the clock nor a website profile reply starts another.
    fail_allocations(0, "");
    clock_->advance_ms(3'600'000);
    send(rec({{"type", "profile"}, {"officer", "marlow"}}));
    frames_for(300);
    EXPECT_EQ(allocation_requests().size(), 9u);
    // Giving up ends the connection attempts but doesn't take the player out of the lobby.
    EXPECT_FALSE(bridge_->lobby_client()->current_lobby_id().empty());
}

TEST_F(BrowserBridge, AnOversizedPacketReconnectsAndTheRestOfThatFrameIsUnread) {
    admitted_in_a_lobby();
    const size_t worlds_before = of("game").size();
    // Raises the listener's own limit to 1 MiB so that it sends the packet at all. It is the
    // bridge that has to refuse it.
    gateway_->max_packet_bytes = 1 << 20;
    Dictionary big;
    big.set("type", "delta");
    big.set("payload", state_packet(2, 2));
    big.set("padding", std::string(70000, 'x'));
    gateway_->send_delta(peer_, state_packet(1, 1));
    // Sent below send_delta, as the padding sits beside the payload and not in it. Apart from its
    // size the packet is an ordinary delta with sequence 2.
    gateway_->_send(peer_, big, plume::WebSocketDelivery::RELIABLE);
    gateway_->send_delta(peer_, state_packet(3, 3));
    // All three wait at the bridge's socket before its next poll reads them.
    for (int i = 0; i < 20; ++i) {
        // Steps the tree without the bridge's poll, for about 100 ms in all, so that the three
        // packets pile up instead of being read one frame at a time.
        tree_.step(0.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A single poll meets all three: the first is mapped, the second drops the socket, and the
    // third must stay unread, which leaves the last state sequence at 1.
    bridge_->poll();
    drain();
    EXPECT_EQ(bridge_->reconnect_attempt(), 1);
    EXPECT_FALSE(bridge_->has_socket());
    EXPECT_TRUE(has_notice(reconnecting(1)));
    EXPECT_EQ(of("game").size(), worlds_before + 1);  // the first delta only
    EXPECT_EQ(bridge_->last_state_sequence(), 1);
}

TEST_F(BrowserBridge, LossCountsPacketSequencesAndStaleStateIsDropped) {
    admitted_in_a_lobby();
    for (const int64_t sequence : {1, 2, 5}) gateway_->send_delta(peer_, state_packet(sequence, sequence));
    ASSERT_TRUE(frames_until([&] { return bridge_->last_state_sequence() == 5; }));
    // Packets 1, 2 and 5 arrived, so 3 and 4 are missing: 2 of 5 are lost, which is 40 percent.
    EXPECT_DOUBLE_EQ(bridge_->metrics().get_float("packet_loss_percent"), 40.0);

    gateway_->send_delta(peer_, state_packet(7, 6));
    ASSERT_TRUE(frames_until([&] { return bridge_->last_state_sequence() == 7; }));
    const size_t worlds = of("game").size();
    gateway_->send_delta(peer_, state_packet(5, 9));  // stale: neither mapped nor counted
    gateway_->send_delta(peer_, state_packet(8, 7));
    ASSERT_TRUE(frames_until([&] { return bridge_->last_state_sequence() == 8; }));
    EXPECT_EQ(of("game").size(), worlds + 1);
    // By now 1, 2, 5, 6 and 7 have been counted, so 2 of 7 are lost. Had the stale packet counted,
    // its sequence 9 would have raised the total and the gaps.
    EXPECT_NEAR(bridge_->metrics().get_float("packet_loss_percent"), 2.0 / 7.0 * 100.0, 1e-9);
}

TEST_F(BrowserBridge, PongsSmoothPingAndJitter) {
    admitted_in_a_lobby();
    // The first sample is taken as it is, with no jitter. The second lies 100 ms higher and moves
    // ping by a quarter of that, from 100 to 125, and jitter by a fifth, from 0 to 20.
    const double expected[][2] = {{100.0, 0.0}, {125.0, 20.0}};
    const int64_t samples[] = {100, 200};
    for (int i = 0; i < 2; ++i) {
        // A second on the test clock makes the next ping due.
        clock_->advance_ms(1000);
        ASSERT_TRUE(frames_until([&] { return pings_.size() == size_t(i + 1); }));
        // Moving the clock between ping and pong makes the round trip exactly the sample, however
        // long the loopback takes in real time.
        clock_->advance_ms(samples[i]);
        // The pong returns the ping's own contents. Once it has been matched, the bridge forgets
        // that ping, which is what the next wait looks for.
        gateway_->send_pong(peer_, pings_[i]);
        ASSERT_TRUE(frames_until([&] { return bridge_->remembered_pings() == 0; }));
        EXPECT_DOUBLE_EQ(bridge_->metrics().get_float("ping_ms"), expected[i][0]);
        EXPECT_DOUBLE_EQ(bridge_->metrics().get_float("jitter_ms"), expected[i][1]);
        EXPECT_DOUBLE_EQ(of("network_metrics").back().get_float("ping_ms"), expected[i][0]);
    }
    // At most 20 pings are remembered.
    for (int i = 0; i < 25; ++i) send(rec({{"type", "ping"}}));
    EXPECT_EQ(bridge_->remembered_pings(), 20u);
}

TEST_F(BrowserBridge, ADisconnectNoticeFailsWithoutReconnecting) {
    admitted_in_a_lobby();
    // The notice is sent as an event with a reason, unlike the bare close in the tests above,
    // which the bridge answers with a reconnect.
    gateway_->send_reliable_event(peer_, protocol::DisconnectNotice{"session_replaced_by_reconnect"}.encode());
    const std::string text = "Marrowby server disconnected this browser session: session_replaced_by_reconnect";
    ASSERT_TRUE(frames_until([&] { return has_error(text); }));
    EXPECT_FALSE(bridge_->is_server_connected());
    EXPECT_EQ(bridge_->reconnect_attempt(), 0);
    // Longer than any back-off, so a reconnect scheduled in spite of the notice would have sent
    // its request by now.
    clock_->advance_ms(60000);
    frames_for(200);
    EXPECT_EQ(allocation_requests().size(), 1u);
    EXPECT_FALSE(has_notice(reconnecting(1)));
}

TEST_F(BrowserBridge, LeavingAndDisconnectingReleaseTheAllocation) {
    for (const bool leave : {true, false}) {
        SCOPED_TRACE(leave ? "leave" : "disconnect_server");
        // Without this the second round would find the first round's "connected" record and go on
        // before its own lobby exists.
        records_.clear();
        admitted_in_a_lobby();
        const std::string id = bridge_->allocation().get_string("allocation_id");
        // The counts run on over both rounds, so each round checks the difference.
        const size_t releases = sent_to("/allocation/release"), leaves = sent_to("/lobbies/leave");
        const int closed = peers_closed_;
        if (leave) send(rec({{"type", "leave_lobby"}}));
        else bridge_->disconnect_server(true);
        EXPECT_FALSE(bridge_->has_socket());
        EXPECT_TRUE(bridge_->allocation().empty());
        // No frame runs between the call and this check, so the release request has to be handed
        // to the page within the call itself.
        EXPECT_EQ(sent_to("/allocation/release"), releases + 1);
        // Only leave_lobby sends the website's leave request at this point. The lobby id is
        // cleared in both rounds, which the wait below confirms.
        EXPECT_EQ(sent_to("/lobbies/leave"), leaves + (leave ? 1 : 0));
        ASSERT_TRUE(frames_until([&] { return peers_closed_ > closed; }));
        ASSERT_TRUE(frames_until([&] { return bridge_->lobby_client()->current_lobby_id().empty(); }));
        // The service holds the allocation released.
        ASSERT_TRUE(frames_until([&] {
            for (const Variant& a : ServiceCalls::record(admin("/_local/realtime/allocations", Dictionary()))
                                        .get("allocations", Array())
                                        .as_array()) {
                const Dictionary row = a.as_dictionary();
                // The row stays in the service's list and gets a release time. A missing row or a
                // time of 0 keeps the wait going.
                if (row.get_string("allocation_id") == id) return row.get_int("released_at", 0) > 0;
            }
            return false;
        }));
    }
}

TEST_F(BrowserBridge, ASocketClosedDuringTheHandshakeReconnects) {
    // A listener that refuses every handshake: the bridge's offer names another subprotocol.
    plume::WebSocketServerSettings refusing;
    refusing.subprotocol = "another-protocol";
    plume::WebSocketServer other(refusing);
    ASSERT_EQ(other.listen(0, "127.0.0.1"), 0);
    // Replaces the address from SetUp before the lobby is made, so the first connection already
    // goes to the refusing listener.
    bridge_->set_ws_url("ws://127.0.0.1:" + std::to_string(other.local_port()) + "/marrowby/ws");
    create_lobby();
    ASSERT_TRUE(frames_until([&] {
        // This listener isn't part of the tree, so it has to be polled by hand for the handshake
        // to be answered.
        other.poll();
        return bridge_->reconnect_attempt() == 1;
    }));
    EXPECT_TRUE(log_.has_out("Marrowby browser multiplayer reconnecting (websocket_disconnected)"));
    EXPECT_TRUE(has_notice(reconnecting(1)));
    // The suite's own listener must have heard nothing, since the socket failed before any
    // admission could be sent.
    EXPECT_TRUE(admissions_.empty());
}

// ---- the real server ----

// The server program (`--headless`) on loopback, registered with the service through its
// heartbeats and verifying each admission there.
class BrowserBridgeOnTheServer : public BrowserBridgeSuite {
protected:
    void SetUp() override {
        BrowserBridgeSuite::SetUp();
        // The server gets a resource directory put together for this test, with links to the built
        // libraries and a copy of the settings, and an empty directory for its user data.
        res_ = std::make_unique<TempDir>("marrowby-web-server-res");
        data_ = std::make_unique<TempDir>("marrowby-web-server-data");
        fs::create_directories(res_->file("generated"));
        fs::create_symlink(std::string(MARROWBY_BUILD_DIR) + "/res/generated/libruntime_bundle.so",
                           res_->file("generated/libruntime_bundle.so"));
        fs::create_symlink(std::string(MARROWBY_AUTHORITY_LIBRARY),
                           res_->file("generated/libmarrowby_authority_runtime.so"));
        fs::copy_file(std::string(MARROWBY_BUILD_DIR) + "/res/project_settings.json",
                      res_->file("project_settings.json"));
        // The port is chosen beforehand, because both the server's environment and the bridge's
        // address need it.
        const int tcp = closed_loopback_port();
        // The connect setting leads marrowby.test on port 443 to the local service, and the test
        // CA lets the server accept its certificate. Server and bridge thus use the same website
        // name.
        server_ = std::make_unique<ServerProcess>(
            MARROWBY_PROGRAM,
            std::vector<std::string>{"--headless", "--resources-dir", res_->path(), "--user-data-dir", data_->path()},
            std::map<std::string, std::string>{
                {"GAME_REALTIME_SERVER_AUTH_SECRET_FILE", dir_->file("realtime.secret")},
                {"GAME_SERVER_API_BASE_URL", "https://marrowby.test"},
                {"GAME_CA_FILE", test_ca_dir() + "/ca.pem"},
                {"GAME_CONNECT_TO", "marrowby.test:443:127.0.0.1:" + std::to_string(service_->port())},
                {"GAME_SERVER_PORT", std::to_string(free_udp_port())},
                {"GAME_SERVER_BIND", "127.0.0.1"},
                {"GAME_SERVER_WEBSOCKET_PORT", std::to_string(tcp)},
                {"SDL_AUDIODRIVER", "dummy"}});
        // The bridge starts only after the server has reported itself online, so its first
        // connection finds the socket open.
        ASSERT_TRUE(server_->wait_for("Marrowby dedicated server ONLINE"));
        start_bridge("ws://127.0.0.1:" + std::to_string(tcp) + "/marrowby/ws");
    }
    void TearDown() override {
        // The bridge disconnects while the server is still running. Then the server is interrupted
        // and waited for, so the process is gone before its directories are removed.
        BrowserBridgeSuite::TearDown();
        if (server_) {
            server_->signal(SIGINT);
            server_->wait_exit();
        }
    }
    // The newest lobby record from the server.
    Dictionary server_lobby() const {
        // Walks back from the end to find the newest record. The index is tested before it is
        // lowered, so an empty list ends the loop at once. The authoritative flag tells the
        // server's lobby records from others of the same type.
        for (size_t i = records_.size(); i-- > 0;)
            if (records_[i].get_string("type") == "lobby_state" && records_[i].get_bool("authoritative"))
                return records_[i].get("lobby").as_dictionary();
        return {};
    }

    // Declared before server_ and therefore destroyed after it, so the directories outlast the
    // process object that uses them.
    std::unique_ptr<TempDir> res_, data_;
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(BrowserBridgeOnTheServer, TheServerAdmitsTheBridgeAsAWebsocketMember) {
    create_lobby();
    // Allows more time than the usual 15 seconds, because the server verifies the admission with
    // the service first.
    ASSERT_TRUE(frames_until([&] { return bridge_->is_server_connected(); }, 20000)) << bridge_->last_error;
    ASSERT_TRUE(frames_until([&] { return !server_lobby().empty(); }));
    const Array players = server_lobby().get("players").as_array();
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].as_dictionary().get_string("transport"), "websocket");
    EXPECT_EQ(server_lobby().get_string("lobby_id"), bridge_->lobby_client()->current_lobby_id());

    // A profile goes to the server as a reliable event and comes back in its lobby.
    send(rec({{"type", "profile"}, {"officer", "hopper"}, {"action_id", "w:profile:1"}}));
    ASSERT_TRUE(frames_until([&] {
        const Array rows = server_lobby().get("players").as_array();
        // Looks at the newest lobby again in each frame, and tests for rows before reading the
        // first one.
        return !rows.empty() && rows[0].as_dictionary().get_string("officer") == "hopper";
    }));
    EXPECT_EQ(bridge_->last_error, "");
}

// ---- without a page ----

TEST(BrowserBridgeOffline, WithoutAPageNoAllocationStartsAndUnknownMessagesAreRefused) {
    plume::SceneTree tree;
    auto bridge = std::make_shared<MarrowbyWebSafeMultiplayerBridge>();
    tree.root()->add_child(bridge);
    // The address ends in "/api/" here, and the bridge keeps just the part before it.
    bridge->configure("https://marrowby.test/api/", "", "live", "Ann");
    EXPECT_TRUE(bridge->is_open());
    EXPECT_EQ(bridge->api_base_url, "https://marrowby.test");
    EXPECT_EQ(bridge->environment, "live");

    Dictionary lobby;
    lobby.set("lobby_id", "lobby_1");
    lobby.set("viewer_id", "acct:1");
    // Raised by hand in place of a website reply. It is the signal that would start an allocation,
    // and without a page it has to fail at once, with no poll in between.
    bridge->lobby_client()->emit_signal("lobby_ready", lobby);
    const std::string text = "Marrowby browser server allocation transport is unavailable.";
    EXPECT_EQ(bridge->last_error, text);
    EXPECT_FALSE(bridge->is_connecting());

    bridge->refuse("teleport");
    EXPECT_EQ(bridge->last_error, "Unsupported Marrowby browser multiplayer message: teleport");
    std::vector<std::string> errors;
    while (const auto record = bridge->pop())
        if (const auto* error = std::get_if<protocol::ErrorRecord>(&*record)) errors.push_back(error->message);
    // Both errors also reach the inbox, in the order they happened, while last_error keeps only
    // the newer one.
    EXPECT_EQ(errors, (std::vector<std::string>{text, "Unsupported Marrowby browser multiplayer message: teleport"}));
}

}  // namespace
}  // namespace marrowby::testing
