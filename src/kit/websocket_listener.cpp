/*
 * Carries packets between a WebSocket server and the signals of a listener node. Starting creates
 * the server and a small frame service, and the tree calls that service to run poll(). poll()
 * turns server events into changes of the open-peer set, into signals, or into calls of
 * _receive(), which checks and decodes the bytes before _route_packet() sees them. Outgoing
 * records take the opposite path: wrapped in an envelope, encoded, measured against packet_limit()
 * and sent only to a peer in that same set. Stopping drops the server, the service and the set
 * together.
 */
#include "kit/websocket_listener.hpp"

#include <algorithm>

#include "kit/kit_common.hpp"
#include "plume/bytes_codec.hpp"
#include "plume/main_loop.hpp"

namespace corvane {

namespace {

constexpr int PORT_MAX = 65535;

// A pong with an empty payload becomes {"type": "pong", "payload": {}}. The key has to be the one
// the receiver looks up for that type.
plume::Dictionary envelope(const char* type, const char* key, const plume::Dictionary& content) {
    plume::Dictionary packet;
    packet.set("type", type);
    packet.set(key, content);
    return packet;
}

}  // namespace

// The tree holds frame services weakly: dropping this ends the servicing.
struct WebSocketPacketListener::Servicing : plume::FrameService {
    // The owner is a plain pointer, so this object must not outlive the listener; the listener
    // holds the owning reference and releases it in stop() or on destruction.
    explicit Servicing(WebSocketPacketListener* owner) : listener(owner) {}
    void service_frame() override { listener->poll(); }
    WebSocketPacketListener* listener;
};

// The four packet signals share one handle type and can be registered in a loop; the two peer
// signals carry the id alone and are added separately.
WebSocketPacketListener::WebSocketPacketListener() {
    for (const PeerRecord* signal : {&ADMISSION_REQUESTED, &INPUT_RECEIVED, &RELIABLE_EVENT_RECEIVED, &PING_RECEIVED})
        add_signal(*signal);
    add_signal(PEER_OPENED);
    add_signal(PEER_CLOSED);
}

WebSocketPacketListener::~WebSocketPacketListener() = default;

// Port 0 is refused here because listen() would take it as a request for any free port, which
// start_on_free_port() asks for on purpose.
int WebSocketPacketListener::start(int port, const std::string& bind_address) {
    if (port < 1 || port > PORT_MAX || !may_start()) return RESULT_INVALID_PARAMETER;
    return listen(port, bind_address);
}

int WebSocketPacketListener::start_on_free_port(const std::string& bind_address) {
    if (!may_start()) return RESULT_INVALID_PARAMETER;
    return listen(0, bind_address);
}

// The new server is kept in a local until it listens, so a failure returns its number and leaves
// the members as they were.
int WebSocketPacketListener::listen(int port, const std::string& bind_address) {
    plume::WebSocketServerSettings settings;
    settings.subprotocol = listening_subprotocol();
    // At least one byte, even when a listener reports a limit of 0.
    settings.limits.read_message_max = std::max<size_t>(read_message_limit(), 1);
    auto server = std::make_unique<plume::WebSocketServer>(settings);
    const int result = server->listen(port, bind_address);
    if (result != 0) return result;
    server_ = std::move(server);
    started_ = true;
    if (!servicing_) servicing_ = std::make_shared<Servicing>(this);
    // Without a tree the server listens but nothing polls it yet; enter_tree() makes up for that.
    if (plume::SceneTree* tree = get_tree()) tree->add_frame_service(servicing_);
    return 0;
}

void WebSocketPacketListener::enter_tree() {
    // A listener started before it joined the tree is serviced from now on.
    if (server_ && servicing_) {
        if (plume::SceneTree* tree = get_tree()) tree->add_frame_service(servicing_);
    }
}

// Clearing the set first makes has_peer() false for each id, so sends and closes turn into no-ops.
// Dropping the server also ends the loop in poll() when a handler calls this.
void WebSocketPacketListener::stop() {
    started_ = false;
    connected_peers_.clear();
    servicing_.reset();
    server_.reset();
}

bool WebSocketPacketListener::is_started() const { return started_ && server_ != nullptr; }

int WebSocketPacketListener::local_port() const { return server_ ? server_->local_port() : 0; }

// Ids of 0 and below are never treated as peers, whatever the set holds.
bool WebSocketPacketListener::has_peer(int64_t peer_id) const {
    return peer_id > 0 && connected_peers_.count(peer_id) > 0;
}

// The id is not erased here: the CLOSED event does that in poll(), which is also where PEER_CLOSED
// is emitted.
void WebSocketPacketListener::disconnect_peer(int64_t peer_id) {
    if (!server_ || !has_peer(peer_id)) return;
    server_->close(peer_id);
}

void WebSocketPacketListener::poll() {
    if (!server_) return;
    server_->poll();
    plume::WebSocketEvent event;
    // A handler may stop the listener; nothing is read past that.
    while (server_ && server_->next_event(event)) {
        switch (event.kind) {
            case plume::WebSocketEvent::Kind::OPENED:
                // Inserted before the signal goes out, so a handler of PEER_OPENED can already
                // send to the peer.
                connected_peers_.insert(event.peer_id);
                emit(PEER_OPENED, event.peer_id);
                break;
            case plume::WebSocketEvent::Kind::CLOSED:
                // Only a peer that was in the set is announced as closed, so a second CLOSED event
                // for one id stays silent.
                if (connected_peers_.erase(event.peer_id) > 0) emit(PEER_CLOSED, event.peer_id);
                break;
            case plume::WebSocketEvent::Kind::MESSAGE: _receive(event.peer_id, event.data); break;
        }
    }
}

void WebSocketPacketListener::_receive(int64_t peer_id, std::span<const uint8_t> bytes) {
    // Size is judged before decoding, so an oversized message costs no decoding. With a limit of
    // 65536, a message of 65536 bytes passes and one of 65537 closes the peer.
    if (bytes.empty() || static_cast<int64_t>(bytes.size()) > packet_limit()) {
        disconnect_peer(peer_id);
        return;
    }
    plume::BytesDecodeResult decoded = plume::decode_bytes(bytes, bytes.size());
    // A valid encoding of anything but a record, such as a bare number, counts as malformed too.
    if (!decoded.ok() || !decoded.value.is_dictionary()) {
        disconnect_peer(peer_id);
        return;
    }
    _route_packet(peer_id, decoded.value.dict());
}

// The peer is tested before encoding to spare the work for one that is gone; _send_encoded() tests
// again because it is also called directly.
bool WebSocketPacketListener::_send(int64_t peer_id, const plume::Dictionary& packet, plume::WebSocketDelivery mode) {
    if (!server_ || !has_peer(peer_id)) return false;
    const plume::BytesEncodeResult encoded = plume::encode_bytes(packet);
    if (!encoded.ok()) return false;
    return _send_encoded(peer_id, encoded.bytes, mode);
}

bool WebSocketPacketListener::_send_encoded(int64_t peer_id, std::span<const uint8_t> bytes,
                                            plume::WebSocketDelivery mode) {
    if (!server_ || !has_peer(peer_id)) return false;
    // An outgoing packet over the limit is not sent and the peer stays connected, unlike an
    // incoming one.
    if (bytes.empty() || static_cast<int64_t>(bytes.size()) > packet_limit()) return false;
    return server_->send(peer_id, bytes, mode);
}

bool WebSocketPacketListener::send_admission_result(int64_t peer_id, const plume::Dictionary& payload) {
    return _send(peer_id, envelope("admission_result", "payload", payload), plume::WebSocketDelivery::RELIABLE);
}

bool WebSocketPacketListener::send_snapshot(int64_t peer_id, const plume::Dictionary& payload) {
    return _send(peer_id, envelope("snapshot", "payload", payload), snapshot_delivery());
}

bool WebSocketPacketListener::send_delta(int64_t peer_id, const plume::Dictionary& payload) {
    return _send(peer_id, envelope("delta", "payload", payload), plume::WebSocketDelivery::UNRELIABLE);
}

bool WebSocketPacketListener::send_delta(int64_t peer_id, const plume::Dictionary& payload,
                                         std::span<const uint8_t> payload_bytes) {
    // The packet is built in packet_bytes_, whose room is reused by the next delta. Its content
    // holds only until then, so it is sent straight away.
    if (!plume::encode_bytes_enveloped("type", "delta", "payload", payload_bytes, packet_bytes_))
        return send_delta(peer_id, payload);
    return _send_encoded(peer_id, packet_bytes_, plume::WebSocketDelivery::UNRELIABLE);
}

bool WebSocketPacketListener::send_reliable_event(int64_t peer_id, const plume::Dictionary& event) {
    return _send(peer_id, envelope("reliable_event", "event", event), plume::WebSocketDelivery::RELIABLE);
}

bool WebSocketPacketListener::send_pong(int64_t peer_id, const plume::Dictionary& payload) {
    return _send(peer_id, envelope("pong", "payload", payload), plume::WebSocketDelivery::UNRELIABLE);
}

}  // namespace corvane
