#pragma once
// The kit's reusable WebSocket listener for browser clients: the game server's browser transport
// with a subprotocol and a packet limit its user sets. Packets are records in the byte encoding
// with "type" and one content key ("admission"/"payload", "input"/"packet",
// "reliable_event"/"event", "ping"/"payload"); an absent key is an empty record, content that is
// not a record is ignored. "snapshot" goes unreliable, ordered. Nothing in the game creates it.
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/websocket_listener.hpp"
#include "plume/variant.hpp"

namespace corvane {

class CorvaneWebSocketGateway : public WebSocketPacketListener {
public:
    static constexpr const char* DEFAULT_SUBPROTOCOL = "corvane-game-v1";
    static constexpr int64_t DEFAULT_MAX_PACKET_BYTES = 65536;
    static constexpr int64_t MIN_PACKET_BYTES = 4096;
    static constexpr int64_t MAX_PACKET_BYTES = 262144;
    static constexpr size_t SUBPROTOCOL_MAX_CHARACTERS = 80;

    std::string class_name() const override { return "CorvaneWebSocketGateway"; }

    // Reads only "subprotocol" and "max_packet_bytes"; an absent key keeps the current value. A new
    // limit applies at once, a new subprotocol from the next start.
    void configure(const plume::Dictionary& options = plume::Dictionary());
    const std::string& subprotocol() const { return subprotocol_; }
    int64_t max_packet_bytes() const { return max_packet_bytes_; }

    void _route_packet(int64_t peer_id, const plume::Dictionary& packet) override;

    // Trimmed, then only ASCII letters (case kept), digits, ".", "_" and "-", at most 80 of them.
    static std::string _safe_subprotocol(std::string_view value);

protected:
    std::string listening_subprotocol() const override { return subprotocol_; }
    bool may_start() const override { return !subprotocol_.empty(); }
    int64_t packet_limit() const override { return max_packet_bytes_; }
    // The server reads up to the highest limit, so a raised limit holds at once too.
    size_t read_message_limit() const override { return static_cast<size_t>(MAX_PACKET_BYTES); }
    plume::WebSocketDelivery snapshot_delivery() const override { return plume::WebSocketDelivery::UNRELIABLE; }

private:
    std::string subprotocol_ = DEFAULT_SUBPROTOCOL;
    int64_t max_packet_bytes_ = DEFAULT_MAX_PACKET_BYTES;
};

}  // namespace corvane
