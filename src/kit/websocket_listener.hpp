#pragma once
// The thin WebSocket transport that the game server's browser listener and the kit's gateway
// share: one subprotocol, one packet per binary message, each a record in the byte encoding with
// "type" and the content key that type names. It closes the sender of a malformed packet, keeps
// the set of open peers, wraps outgoing records in their envelopes and hands incoming ones to
// `_route_packet`, which each listener defines. Its signals (the typed handles at the top of the
// class) are emitted while it is serviced.
// Serviced once a frame on the main thread while started. It writes no log line of its own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "plume/node.hpp"
#include "plume/variant.hpp"
#include "plume/websocket.hpp"

namespace corvane {

class WebSocketPacketListener : public plume::Node {
public:
    using PeerRecord = plume::Signal<int64_t, plume::Dictionary>;
    static constexpr plume::Signal<int64_t> PEER_OPENED{"peer_opened"};
    static constexpr plume::Signal<int64_t> PEER_CLOSED{"peer_closed"};
    // (peer_id, content) per packet type.
    static constexpr PeerRecord ADMISSION_REQUESTED{"admission_requested"};
    static constexpr PeerRecord INPUT_RECEIVED{"input_received"};
    static constexpr PeerRecord RELIABLE_EVENT_RECEIVED{"reliable_event_received"};
    static constexpr PeerRecord PING_RECEIVED{"ping_received"};

    WebSocketPacketListener();
    ~WebSocketPacketListener() override;

    // 0 when listening; 31 for a port outside 1..65535 or a listener that may not start; else the
    // system's failure number.
    virtual int start(int port, const std::string& bind_address = "127.0.0.1");
    // Listens on any free port; only for tests and benchmarks, which cannot know a free one.
    int start_on_free_port(const std::string& bind_address = "127.0.0.1");
    // Ends every connection at once; no peer_closed follows.
    void stop();
    bool is_started() const;
    virtual bool has_peer(int64_t peer_id) const;
    // An orderly close of a known peer; it stays known until the close is reported.
    virtual void disconnect_peer(int64_t peer_id);

    bool send_admission_result(int64_t peer_id, const plume::Dictionary& payload);
    bool send_snapshot(int64_t peer_id, const plume::Dictionary& payload);
    bool send_delta(int64_t peer_id, const plume::Dictionary& payload);
    // The same from the payload's own byte encoding, which the packet is made from without
    // encoding the payload again (the payload itself only when that cannot be done).
    bool send_delta(int64_t peer_id, const plume::Dictionary& payload, std::span<const uint8_t> payload_bytes);
    bool send_reliable_event(int64_t peer_id, const plume::Dictionary& event);
    bool send_pong(int64_t peer_id, const plume::Dictionary& payload);

    // One servicing pass: connection events, then every waiting packet in arrival order.
    void poll();
    // The TCP port listened on (the chosen one when started on a free port); 0 when not started.
    int local_port() const;

    // Every send goes through here; the start, the peer test, the close and this are virtual so
    // that tests can stand a recording listener in.
    virtual bool _send(int64_t peer_id, const plume::Dictionary& packet, plume::WebSocketDelivery mode);
    // A packet already encoded, checked against the limit as _send checks it.
    virtual bool _send_encoded(int64_t peer_id, std::span<const uint8_t> bytes, plume::WebSocketDelivery mode);
    // Judges and routes the bytes of one message as the servicing does.
    void _receive(int64_t peer_id, std::span<const uint8_t> bytes);
    // Hands one decoded packet to its signal, or ignores it.
    virtual void _route_packet(int64_t peer_id, const plume::Dictionary& packet) = 0;

protected:
    // The one subprotocol a new WebSocket server accepts.
    virtual std::string listening_subprotocol() const = 0;
    // False keeps start() from creating anything (31).
    virtual bool may_start() const { return true; }
    // The largest packet accepted or sent now, in encoded bytes.
    virtual int64_t packet_limit() const = 0;
    // Longer messages are refused by the WebSocket server itself, before they are read whole.
    virtual size_t read_message_limit() const = 0;
    virtual plume::WebSocketDelivery snapshot_delivery() const = 0;

    void enter_tree() override;

private:
    int listen(int port, const std::string& bind_address);

    struct Servicing;
    std::unique_ptr<plume::WebSocketServer> server_;
    std::shared_ptr<Servicing> servicing_;
    std::set<int64_t> connected_peers_;
    bool started_ = false;
    // Kept from packet to packet.
    std::vector<uint8_t> packet_bytes_;
};

}  // namespace corvane
