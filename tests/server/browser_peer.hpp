#pragma once
// A browser's end of the server's WebSocket listener, for tests: a real WebSocket client on
// loopback that keeps what it was sent, and a wait that services both ends until a condition holds.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "plume/bytes_codec.hpp"
#include "plume/variant.hpp"
#include "plume/websocket.hpp"

namespace marrowby::testing {

struct BrowserPeer {
    explicit BrowserPeer(int port, std::string subprotocol = "corvane-marrowby-v3")
        : client(settings(std::move(subprotocol))) {
        client.connect("ws://127.0.0.1:" + std::to_string(port) + "/");
    }

    static plume::WebSocketClientSettings settings(std::string subprotocol) {
        plume::WebSocketClientSettings s;
        s.subprotocol = std::move(subprotocol);
        s.limits.read_message_max = 1 << 20;
        return s;
    }

    void pump() {
        client.poll();
        plume::WebSocketEvent event;
        while (client.next_event(event)) {
            if (event.kind == plume::WebSocketEvent::Kind::OPENED) opened = true;
            if (event.kind == plume::WebSocketEvent::Kind::CLOSED) closed = true;
            if (event.kind == plume::WebSocketEvent::Kind::MESSAGE) {
                auto decoded = plume::decode_bytes(event.data, event.data.size());
                received.push_back(decoded.ok() ? decoded.value : plume::Variant("undecodable"));
            }
        }
    }

    bool send_bytes(const std::vector<uint8_t>& bytes) { return client.send(bytes); }
    bool send_packet(const plume::Dictionary& packet) { return send_bytes(plume::encode_bytes(packet).bytes); }

    plume::WebSocketClient client;
    bool opened = false;
    bool closed = false;
    std::vector<plume::Variant> received;
};

// Runs `service` and pumps every peer until `done` holds; false after the time-out.
inline bool wait_until(const std::function<void()>& service, const std::vector<BrowserPeer*>& peers,
                       const std::function<bool()>& done, int timeout_ms = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < until) {
        service();
        for (BrowserPeer* p : peers) p->pump();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace marrowby::testing
