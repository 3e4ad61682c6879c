#include "server/marrowby_websocket_gateway.hpp"

#include <type_traits>
#include <variant>

#include "game/protocol/marrowby_protocol.hpp"

namespace marrowby {

void MarrowbyWebSocketGateway::_route_packet(int64_t peer_id, const plume::Dictionary& packet) {
    // Through the declared messages: a packet of another type, or whose content breaks its
    // declaration, is ignored, and only declared keys travel on.
    protocol::BrowserClientPacket::Message decoded;
    protocol::Refusal refusal;
    if (!protocol::BrowserClientPacket::decode_into(packet, decoded, refusal)) {
        ++refused_packets_;
        return;
    }
    const auto content = [](const auto& field) { return field ? field->encode() : plume::Dictionary(); };
    std::visit(
        [&](const auto& message) {
            using M = std::decay_t<decltype(message)>;
            if constexpr (std::is_same_v<M, protocol::BrowserAdmission>) {
                emit(ADMISSION_REQUESTED, peer_id, content(message.payload));
            } else if constexpr (std::is_same_v<M, protocol::BrowserInput>) {
                if (input_handler) {
                    static const protocol::InputPacket none;
                    input_handler(peer_id, message.packet ? *message.packet : none);
                }
                if (connection_count(INPUT_RECEIVED) > 0) emit(INPUT_RECEIVED, peer_id, content(message.packet));
            } else if constexpr (std::is_same_v<M, protocol::BrowserEvent>) {
                if (event_handler) event_handler(peer_id, message);
                if (connection_count(RELIABLE_EVENT_RECEIVED) > 0) {
                    emit(RELIABLE_EVENT_RECEIVED, peer_id,
                         message.event ? protocol::ClientEvent::encode(*message.event) : plume::Dictionary());
                }
            } else {
                emit(PING_RECEIVED, peer_id, content(message.payload));
            }
        },
        decoded);
}

}  // namespace marrowby
