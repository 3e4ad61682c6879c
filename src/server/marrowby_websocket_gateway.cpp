#include "server/marrowby_websocket_gateway.hpp"

#include <type_traits>
#include <variant>

#include "game/protocol/marrowby_protocol.hpp"
#include "kit/kit_common.hpp"
#include "plume/bytes_codec.hpp"
#include "plume/main_loop.hpp"

namespace marrowby {

namespace {

constexpr int64_t INPUT_PORT_MAX = 65535;

}  // namespace

// The tree holds frame services weakly: dropping this ends the servicing.
struct MarrowbyWebSocketGateway::Servicing : plume::FrameService {
    explicit Servicing(MarrowbyWebSocketGateway* owner) : gateway(owner) {}
    void service_frame() override { gateway->poll(); }
    MarrowbyWebSocketGateway* gateway;
};

MarrowbyWebSocketGateway::MarrowbyWebSocketGateway() {
    for (const char* name : {"peer_opened", "peer_closed", "admission_requested", "input_received",
                             "reliable_event_received", "ping_received"}) {
        add_user_signal(name);
    }
}

MarrowbyWebSocketGateway::~MarrowbyWebSocketGateway() = default;

int MarrowbyWebSocketGateway::start(int port, const std::string& bind_address) {
    if (port < 1 || port > INPUT_PORT_MAX) return corvane::RESULT_INVALID_PARAMETER;
    return listen(port, bind_address);
}

int MarrowbyWebSocketGateway::start_on_free_port(const std::string& bind_address) { return listen(0, bind_address); }

int MarrowbyWebSocketGateway::listen(int port, const std::string& bind_address) {
    plume::WebSocketServerSettings settings;
    settings.subprotocol = SUBPROTOCOL;
    // Longer messages are refused by the server itself with an orderly close, before they are read whole.
    settings.limits.read_message_max = static_cast<size_t>(std::max<int64_t>(max_packet_bytes, 1));
    auto server = std::make_unique<plume::WebSocketServer>(settings);
    const int result = server->listen(port, bind_address);
    if (result != 0) return result;
    server_ = std::move(server);
    started_ = true;
    ensure_servicing();
    return 0;
}

void MarrowbyWebSocketGateway::ensure_servicing() {
    if (!server_) return;
    if (!servicing_) servicing_ = std::make_shared<Servicing>(this);
    if (plume::SceneTree* tree = get_tree()) tree->add_frame_service(servicing_);
}

void MarrowbyWebSocketGateway::enter_tree() {
    // A listener started before it joined the tree is serviced from now on.
    if (server_ && servicing_) {
        if (plume::SceneTree* tree = get_tree()) tree->add_frame_service(servicing_);
    }
}

void MarrowbyWebSocketGateway::stop() {
    started_ = false;
    connected_peers_.clear();
    servicing_.reset();
    server_.reset();
}

bool MarrowbyWebSocketGateway::is_started() const { return started_ && server_ != nullptr; }

int MarrowbyWebSocketGateway::local_port() const { return server_ ? server_->local_port() : 0; }

bool MarrowbyWebSocketGateway::has_peer(int64_t peer_id) const {
    return peer_id > 0 && connected_peers_.count(peer_id) > 0;
}

void MarrowbyWebSocketGateway::disconnect_peer(int64_t peer_id) {
    if (!server_ || !has_peer(peer_id)) return;
    server_->close(peer_id);
}

void MarrowbyWebSocketGateway::poll() {
    if (!server_) return;
    server_->poll();
    plume::WebSocketEvent event;
    // A handler may stop the listener; nothing is read past that.
    while (server_ && server_->next_event(event)) {
        switch (event.kind) {
            case plume::WebSocketEvent::Kind::OPENED:
                connected_peers_.insert(event.peer_id);
                emit_signal("peer_opened", event.peer_id);
                break;
            case plume::WebSocketEvent::Kind::CLOSED:
                if (connected_peers_.erase(event.peer_id) > 0) emit_signal("peer_closed", event.peer_id);
                break;
            case plume::WebSocketEvent::Kind::MESSAGE: _receive(event.peer_id, event.data); break;
        }
    }
}

void MarrowbyWebSocketGateway::_receive(int64_t peer_id, std::span<const uint8_t> bytes) {
    if (bytes.empty() || static_cast<int64_t>(bytes.size()) > max_packet_bytes) {
        disconnect_peer(peer_id);
        return;
    }
    plume::BytesDecodeResult decoded = plume::decode_bytes(bytes, bytes.size());
    if (!decoded.ok() || !decoded.value.is_dictionary()) {
        disconnect_peer(peer_id);
        return;
    }
    _route_packet(peer_id, decoded.value.dict());
}

void MarrowbyWebSocketGateway::_route_packet(int64_t peer_id, const plume::Dictionary& packet) {
    // Through the declared messages: a packet of another type, or whose content breaks its
    // declaration, is ignored, and only declared keys travel on.
    protocol::Decoded<protocol::BrowserClientPacket::Message> decoded = protocol::BrowserClientPacket::decode(packet);
    if (!decoded) {
        ++refused_packets_;
        return;
    }
    const auto content = [](const auto& field) { return field ? field->encode() : plume::Dictionary(); };
    std::visit(
        [&](const auto& message) {
            using M = std::decay_t<decltype(message)>;
            if constexpr (std::is_same_v<M, protocol::BrowserAdmission>) {
                emit_signal("admission_requested", peer_id, content(message.payload));
            } else if constexpr (std::is_same_v<M, protocol::BrowserInput>) {
                emit_signal("input_received", peer_id, content(message.packet));
            } else if constexpr (std::is_same_v<M, protocol::BrowserEvent>) {
                emit_signal("reliable_event_received", peer_id,
                            message.event ? protocol::ClientEvent::encode(*message.event) : plume::Dictionary());
            } else {
                emit_signal("ping_received", peer_id, content(message.payload));
            }
        },
        decoded.value());
}

bool MarrowbyWebSocketGateway::_send(int64_t peer_id, const plume::Dictionary& packet, plume::WebSocketDelivery mode) {
    if (!server_ || !has_peer(peer_id)) return false;
    const plume::BytesEncodeResult encoded = plume::encode_bytes(packet);
    if (!encoded.ok() || encoded.bytes.empty() || static_cast<int64_t>(encoded.bytes.size()) > max_packet_bytes) {
        return false;
    }
    return server_->send(peer_id, encoded.bytes, mode);
}

namespace {

plume::Dictionary envelope(const char* type, const char* key, const plume::Dictionary& content) {
    plume::Dictionary packet;
    packet.set("type", type);
    packet.set(key, content);
    return packet;
}

}  // namespace

bool MarrowbyWebSocketGateway::send_admission_result(int64_t peer_id, const plume::Dictionary& payload) {
    return _send(peer_id, envelope("admission_result", "payload", payload), plume::WebSocketDelivery::RELIABLE);
}

bool MarrowbyWebSocketGateway::send_snapshot(int64_t peer_id, const plume::Dictionary& payload) {
    return _send(peer_id, envelope("snapshot", "payload", payload), plume::WebSocketDelivery::RELIABLE);
}

bool MarrowbyWebSocketGateway::send_delta(int64_t peer_id, const plume::Dictionary& payload) {
    return _send(peer_id, envelope("delta", "payload", payload), plume::WebSocketDelivery::UNRELIABLE);
}

bool MarrowbyWebSocketGateway::send_reliable_event(int64_t peer_id, const plume::Dictionary& event) {
    return _send(peer_id, envelope("reliable_event", "event", event), plume::WebSocketDelivery::RELIABLE);
}

bool MarrowbyWebSocketGateway::send_pong(int64_t peer_id, const plume::Dictionary& payload) {
    return _send(peer_id, envelope("pong", "payload", payload), plume::WebSocketDelivery::UNRELIABLE);
}

}  // namespace marrowby
