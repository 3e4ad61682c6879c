// The WebSocket server's bounds on who may hold a connection: in all and from one address, refused
// in the handshake, and a peer that stops reading dropped once its writes stop moving.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plume/websocket.hpp"
#include "support/raw_websocket.hpp"

namespace marrowby::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Polls the server and keeps each event it reports. `seen` is never emptied, so counts cover the
// whole test and a wait names the total it expects, not the number of new events.
struct ServerEvents {
    plume::WebSocketServer& server;
    std::vector<plume::WebSocketEvent> seen;
    void poll() {
        server.poll();
        plume::WebSocketEvent event;
        while (server.next_event(event)) {
            // The tests look only at the kind, peer and reason, so payloads are dropped instead of
            // piling up.
            event.data.clear();
            seen.push_back(event);
        }
    }
    size_t count(plume::WebSocketEvent::Kind kind) const {
        size_t n = 0;
        for (const auto& e : seen) n += e.kind == kind ? 1 : 0;
        return n;
    }
    // Polls before each check, so `done` sees the newest events and may itself do work, such as
    // polling a client on the same thread.
    bool until(const std::function<bool()>& done, int timeout_ms = 5000) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (Clock::now() < end) {
            poll();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
};

TEST(WebSocketLimits, ConnectionsPastTheCapsAreRefusedInTheHandshakeAndPlacesComeBack) {
    plume::WebSocketServerSettings settings;
    settings.subprotocol = "test-v1";
    settings.limits.max_connections = 3;
    settings.limits.max_connections_per_address = 2;
    plume::WebSocketServer server(settings);
    ASSERT_EQ(server.listen(0, "127.0.0.1"), 0);
    ServerEvents events{server, {}};
    // Server and raw clients share this thread, so each client is given a way to poll the server
    // while it waits for its answer.
    const auto service = [&] { events.poll(); };

    struct Case {
        const char* from;
        int status;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1", 101}, {"127.0.0.1", 101}, {"127.0.0.1", 503},  // the address's two, then refused
        {"127.0.0.2", 101},                                          // another address: the third in all
        {"127.0.0.3", 503},                                          // past the total
    };
    // Keeps every socket alive; one that was destroyed would give its place back and spoil the
    // later cases.
    std::vector<std::unique_ptr<RawWebSocket>> held;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + std::to_string(c.status));
        held.push_back(std::make_unique<RawWebSocket>(service));
        EXPECT_EQ(held.back()->open(server.local_port(), "test-v1", c.from), c.status);
    }
    // A client can read its 101 before the server's event has been collected, so the count is
    // waited for. The two refused connections add no OPENED event.
    ASSERT_TRUE(events.until([&] { return events.count(plume::WebSocketEvent::Kind::OPENED) == 3; }));
    EXPECT_EQ(server.peer_count(), 3u);

    // One of the first address's closes: its place is free again.
    held[0]->close();
    // Reconnecting before the server has noticed the close could still meet the full count.
    ASSERT_TRUE(events.until([&] { return events.count(plume::WebSocketEvent::Kind::CLOSED) == 1; }));
    // The close left two connections in all and one from this address, so this one brings both
    // counts back exactly to their caps of 3 and 2.
    RawWebSocket again(service);
    EXPECT_EQ(again.open(server.local_port(), "test-v1", "127.0.0.1"), 101);
}

TEST(WebSocketLimits, PeerThatStopsReadingIsDroppedAsASlowConsumerAndAReaderIsNot) {
    plume::WebSocketServerSettings settings;
    settings.subprotocol = "test-v1";
    settings.limits.stalled_write_ms = 500;
    plume::WebSocketServer server(settings);
    ASSERT_EQ(server.listen(0, "127.0.0.1"), 0);
    ServerEvents events{server, {}};

    RawWebSocket stalled([&] { events.poll(); });
    ASSERT_EQ(stalled.open(server.local_port(), "test-v1", "127.0.0.1", 3000, 4096), 101);
    plume::WebSocketClientSettings client_settings;
    client_settings.subprotocol = "test-v1";
    // Well above the 60000 bytes of each message, so size is no reason for the reader to fail.
    client_settings.limits.read_message_max = 1 << 20;
    plume::WebSocketClient reader(client_settings);
    ASSERT_TRUE(reader.connect("ws://127.0.0.1:" + std::to_string(server.local_port()) + "/"));
    ASSERT_TRUE(events.until([&] {
        reader.poll();
        return events.count(plume::WebSocketEvent::Kind::OPENED) == 2;
    }));
    // Filled in the order of opening. The raw socket had its 101 before the reader began to
    // connect, so `peers[0]` is the stalled one and `peers[1]` the reader.
    std::vector<int64_t> peers;
    for (const auto& e : events.seen)
        if (e.kind == plume::WebSocketEvent::Kind::OPENED) peers.push_back(e.peer_id);

    // Both are sent the same stream of unreliable messages, which a full queue only drops.
    const std::vector<uint8_t> message(60000, 0x5a);
    const auto started = Clock::now();
    size_t read = 0;
    std::string reason;
    const bool dropped = events.until(
        [&] {
            // Each round offers both peers 4 * 60000 = 240000 bytes, far faster than a peer that
            // reads nothing can absorb, so its writes soon stop moving.
            for (const int64_t peer : peers)
                for (int i = 0; i < 4; ++i) server.send(peer, message, plume::WebSocketDelivery::UNRELIABLE);
            reader.poll();
            plume::WebSocketEvent e;
            while (reader.next_event(e)) read += e.kind == plume::WebSocketEvent::Kind::MESSAGE ? 1 : 0;
            for (const auto& seen : events.seen)
                if (seen.kind == plume::WebSocketEvent::Kind::CLOSED) reason = seen.reason;
            // A close alone does not end the wait. Running for at least 1500 ms, three times the
            // stall limit, gives the server time to drop the reader too if it judged it wrongly.
            return !reason.empty() && Clock::now() - started > std::chrono::milliseconds(1500);
        },
        8000);
    ASSERT_TRUE(dropped) << "nobody was dropped";
    EXPECT_EQ(reason, "slow consumer");
    EXPECT_EQ(events.count(plume::WebSocketEvent::Kind::CLOSED), 1u) << "the reader was dropped too";
    EXPECT_FALSE(server.has_peer(peers[0]));
    EXPECT_TRUE(server.has_peer(peers[1]));
    // Shows that messages really flowed to the reader; a connection that was merely idle would
    // prove nothing about slow consumers.
    EXPECT_GT(read, 0u);
    EXPECT_EQ(reader.state(), plume::WebSocketClient::State::OPEN);
    // Confirms the drop from the client's side of the socket, beyond what the server says about
    // its own peers.
    EXPECT_TRUE(stalled.ended_within(2000));
}

}  // namespace
}  // namespace marrowby::testing
