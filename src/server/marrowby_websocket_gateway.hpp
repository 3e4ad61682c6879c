#pragma once
// The game server's listener for browser clients: WebSocket connections that speak
// "corvane-marrowby-v3", one packet per binary message, each a record in the byte encoding with
// "type" and the content key that type names. A thin transport: it knows nothing of admission or
// lobbies, closes the sender of a malformed packet, and hands every packet that decodes as a
// declared browser message to its owner by signal, its content as the declaration writes it:
//   peer_opened(peer_id), peer_closed(peer_id),
//   admission_requested(peer_id, payload), input_received(peer_id, packet),
//   reliable_event_received(peer_id, event), ping_received(peer_id, payload).
// Serviced once a frame on the main thread while started. It writes no log line of its own.
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>

#include "plume/node.hpp"
#include "plume/variant.hpp"
#include "plume/websocket.hpp"

namespace marrowby {

class MarrowbyWebSocketGateway : public plume::Node {
public:
    static constexpr const char* SUBPROTOCOL = "corvane-marrowby-v3";
    static constexpr int64_t DEFAULT_MAX_PACKET_BYTES = 65536;

    MarrowbyWebSocketGateway();
    ~MarrowbyWebSocketGateway() override;
    std::string class_name() const override { return "MarrowbyWebSocketGateway"; }

    // The largest packet accepted or sent, in encoded bytes.
    int64_t max_packet_bytes = DEFAULT_MAX_PACKET_BYTES;

    // 0 when listening; 31 for a port outside 1..65535; else the system's failure number.
    virtual int start(int port, const std::string& bind_address = "127.0.0.1");
    // Ends every connection at once; no peer_closed follows.
    void stop();
    bool is_started() const;
    virtual bool has_peer(int64_t peer_id) const;
    // An orderly close of a known peer; it stays known until the close is reported.
    virtual void disconnect_peer(int64_t peer_id);

    bool send_admission_result(int64_t peer_id, const plume::Dictionary& payload);
    bool send_snapshot(int64_t peer_id, const plume::Dictionary& payload);
    bool send_delta(int64_t peer_id, const plume::Dictionary& payload);
    bool send_reliable_event(int64_t peer_id, const plume::Dictionary& event);
    bool send_pong(int64_t peer_id, const plume::Dictionary& payload);

    // One servicing pass: connection events, then every waiting packet in arrival order.
    void poll();
    // The TCP port listened on (the chosen one when started on a free port); 0 when not started.
    int local_port() const;

    // Every send goes through here; the start, the peer test, the close and this are virtual so
    // that tests can stand a recording listener in.
    virtual bool _send(int64_t peer_id, const plume::Dictionary& packet, plume::WebSocketDelivery mode);
    // Hands one decoded packet to its signal, or ignores it.
    void _route_packet(int64_t peer_id, const plume::Dictionary& packet);
    // Records that were not a declared browser message, since the start.
    int64_t refused_packets() const { return refused_packets_; }
    // Judges and routes the bytes of one message as the servicing does.
    void _receive(int64_t peer_id, std::span<const uint8_t> bytes);

    // Listens on any free port; only for tests and benchmarks, which cannot know a free one.
    int start_on_free_port(const std::string& bind_address = "127.0.0.1");

protected:
    void enter_tree() override;

private:
    int listen(int port, const std::string& bind_address);
    void ensure_servicing();

    struct Servicing;
    std::unique_ptr<plume::WebSocketServer> server_;
    std::shared_ptr<Servicing> servicing_;
    std::set<int64_t> connected_peers_;
    bool started_ = false;
    int64_t refused_packets_ = 0;
};

}  // namespace marrowby
