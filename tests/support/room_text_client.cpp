/*
 * Puts a native connection and a WebSocket behind one text-record interface, the kind being fixed
 * at construction. Outgoing records become JSON text, and incoming text from either link passes
 * through keep(), which parses it into `received`. Nothing arrives unless pump() is called.
 */
#include "support/room_text_client.hpp"

#include "plume/json.hpp"

namespace marrowby::testing {

RoomTextClient::RoomTextClient(bool websocket, int port, const std::string& subprotocol) : websocket_(websocket) {
    if (websocket_) {
        plume::WebSocketClientSettings s;
        s.subprotocol = subprotocol;
        s.limits.read_message_max = 1 << 20;
        ws_ = std::make_unique<plume::WebSocketClient>(s);
        ws_->connect("ws://127.0.0.1:" + std::to_string(port) + "/");
    } else {
        // Raw mode is set before connecting, so even the first packet is kept as text.
        enet_.keep_raw_packets();
        enet_.connect(port);
    }
}

bool RoomTextClient::is_open() const {
    return websocket_ ? ws_->state() == plume::WebSocketClient::State::OPEN : enet_.is_connected();
}

bool RoomTextClient::is_closed() const {
    return websocket_ ? ws_->state() == plume::WebSocketClient::State::CLOSED : enet_.was_dropped();
}

bool RoomTextClient::send_text(const std::string& text) {
    if (!websocket_) return enet_.send_text(text);
    return ws_->send(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

bool RoomTextClient::send(const plume::Dictionary& record) { return send_text(plume::json_write(record)); }

void RoomTextClient::pump() {
    if (websocket_) {
        ws_->poll();
        plume::WebSocketEvent event;
        // Takes every queued event in one call; only messages are kept, since open and closed are
        // read from the socket's state.
        while (ws_->next_event(event)) {
            if (event.kind == plume::WebSocketEvent::Kind::MESSAGE)
                keep(std::string(event.data.begin(), event.data.end()));
        }
        return;
    }
    enet_.pump();
    for (const std::string& text : enet_.texts()) keep(text);
    // Without this the next pump() would append the same texts again.
    enet_.clear_texts();
}

void RoomTextClient::keep(const std::string& text) {
    const plume::Variant v = plume::json_parse_value(text);
    // Valid JSON that is no object, such as "[1,2]", also becomes the placeholder, so each text
    // still adds exactly one entry.
    received.push_back(v.is_dictionary() ? v.dict() : plume::Dictionary{{"type", "not-a-record"}});
}

}  // namespace marrowby::testing
