/*
 * Cleans the gateway's connection settings and turns incoming packets into signals. A packet's
 * "type" selects a row of a fixed table, which names the key holding the content and the signal
 * that passes it on with the peer's id.
 */
#include "kit/websocket_gateway.hpp"

#include <algorithm>

#include "plume/format.hpp"

namespace corvane {

std::string CorvaneWebSocketGateway::_safe_subprotocol(std::string_view value) {
    const std::string trimmed = plume::strip_edges(std::string(value));
    std::string kept;
    // A comma or space would split the name in the Sec-WebSocket-Protocol header. "kit.v1, json"
    // becomes "kit.v1json", and the result may be empty.
    for (const char c : trimmed) {
        if (kept.size() >= SUBPROTOCOL_MAX_CHARACTERS) break;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-') kept.push_back(c);
    }
    return kept;
}

// A missing key keeps the current value, while a blank "subprotocol" clears it. An out-of-range
// packet limit moves to the nearer bound.
void CorvaneWebSocketGateway::configure(const plume::Dictionary& options) {
    subprotocol_ =
        _safe_subprotocol(options.has("subprotocol") ? options.get("subprotocol").as_string() : subprotocol_);
    const int64_t limit =
        options.has("max_packet_bytes") ? options.get("max_packet_bytes").as_int() : max_packet_bytes_;
    max_packet_bytes_ = std::clamp(limit, MIN_PACKET_BYTES, MAX_PACKET_BYTES);
}

void CorvaneWebSocketGateway::_route_packet(int64_t peer_id, const plume::Dictionary& packet) {
    struct Route {
        const char* type;
        const char* key;
        const PeerRecord& signal;
    };
    static constexpr Route ROUTES[] = {
        {"admission", "payload", ADMISSION_REQUESTED},
        {"input", "packet", INPUT_RECEIVED},
        {"reliable_event", "event", RELIABLE_EVENT_RECEIVED},
        {"ping", "payload", PING_RECEIVED},
    };
    const std::string type = packet.get_string("type");
    for (const Route& route : ROUTES) {
        if (type != route.type) continue;
        // Missing content and wrong content differ: {"type":"ping"} emits PING_RECEIVED with an
        // empty dictionary, but {"type":"input","packet":5} emits nothing. An unknown type matches
        // no row and is dropped silently.
        const plume::Variant* content = packet.find(route.key);
        if (!content) emit(route.signal, peer_id, plume::Dictionary());
        else if (content->is_dictionary()) emit(route.signal, peer_id, content->dict());
        return;
    }
}

}  // namespace corvane
