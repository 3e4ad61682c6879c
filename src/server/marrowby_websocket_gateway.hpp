#pragma once
// The game server's listener for browser clients: WebSocket connections that speak
// "corvane-marrowby-v3", one packet per binary message, each a record in the byte encoding with
// "type" and the content key that type names. A thin transport: it knows nothing of admission or
// lobbies, closes the sender of a malformed packet, and hands every packet that decodes as a
// declared browser message to its owner by signal, its content as the declaration writes it:
// the listener's typed signals (PEER_OPENED ... PING_RECEIVED).
// Serviced once a frame on the main thread while started. It writes no log line of its own.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "game/protocol/marrowby_protocol.hpp"
#include "kit/websocket_listener.hpp"
#include "plume/variant.hpp"

namespace marrowby {

class MarrowbyWebSocketGateway : public corvane::WebSocketPacketListener {
public:
    static constexpr const char* SUBPROTOCOL = "corvane-marrowby-v3";
    static constexpr int64_t DEFAULT_MAX_PACKET_BYTES = 65536;

    std::string class_name() const override { return "MarrowbyWebSocketGateway"; }

    // The largest packet accepted or sent, in encoded bytes.
    int64_t max_packet_bytes = DEFAULT_MAX_PACKET_BYTES;

    void _route_packet(int64_t peer_id, const plume::Dictionary& packet) override;

    // The owner's hand-off of inputs and reliable events as they were decoded, ahead of their
    // signal; the record a signal carries is built only while something listens to it.
    std::function<void(int64_t peer_id, const protocol::InputPacket& packet)> input_handler;
    std::function<void(int64_t peer_id, const protocol::BrowserEvent& event)> event_handler;
    // Records that were not a declared browser message, since the start.
    int64_t refused_packets() const { return refused_packets_; }

protected:
    std::string listening_subprotocol() const override { return SUBPROTOCOL; }
    int64_t packet_limit() const override { return max_packet_bytes; }
    size_t read_message_limit() const override { return static_cast<size_t>(std::max<int64_t>(max_packet_bytes, 1)); }
    plume::WebSocketDelivery snapshot_delivery() const override { return plume::WebSocketDelivery::RELIABLE; }

private:
    class PacketRoute;
    int64_t refused_packets_ = 0;
};

}  // namespace marrowby
