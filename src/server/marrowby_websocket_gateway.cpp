#include "server/marrowby_websocket_gateway.hpp"

#include "game/protocol/dispatch.hpp"
#include "game/protocol/marrowby_protocol.hpp"

namespace marrowby {

// Each declared browser message to the owner: inputs and events as decoded to its handlers,
// and as records to whatever listens to their signals.
class MarrowbyWebSocketGateway::PacketRoute final : public protocol::BrowserClientPacket::Handler<int64_t> {
public:
    explicit PacketRoute(MarrowbyWebSocketGateway& gateway) : gateway_(gateway) {}

    void on(const protocol::BrowserAdmission& message, int64_t peer_id) override {
        gateway_.emit(ADMISSION_REQUESTED, peer_id, content(message.payload));
    }

    void on(const protocol::BrowserInput& message, int64_t peer_id) override {
        if (gateway_.input_handler) {
            static const protocol::InputPacket none;
            gateway_.input_handler(peer_id, message.packet ? *message.packet : none);
        }
        if (gateway_.connection_count(INPUT_RECEIVED) > 0)
            gateway_.emit(INPUT_RECEIVED, peer_id, content(message.packet));
    }

    void on(const protocol::BrowserEvent& message, int64_t peer_id) override {
        if (gateway_.event_handler) gateway_.event_handler(peer_id, message);
        if (gateway_.connection_count(RELIABLE_EVENT_RECEIVED) > 0) {
            gateway_.emit(RELIABLE_EVENT_RECEIVED, peer_id,
                                 message.event ? protocol::ClientEvent::encode(*message.event) : plume::Dictionary());
        }
    }

    void on(const protocol::BrowserPing& message, int64_t peer_id) override {
        gateway_.emit(PING_RECEIVED, peer_id, content(message.payload));
    }

private:
    static plume::Dictionary content(const auto& field) { return field ? field->encode() : plume::Dictionary(); }

    MarrowbyWebSocketGateway& gateway_;
};

void MarrowbyWebSocketGateway::_route_packet(int64_t peer_id, const plume::Dictionary& packet) {
    // Through the declared messages: a packet of another type, or whose content breaks its
    // declaration, is ignored, and only declared keys travel on.
    PacketRoute route(*this);
    if (protocol::receive<protocol::BrowserClientPacket>(packet, route, peer_id)) ++refused_packets_;
}

}  // namespace marrowby
