#pragma once
// A player's end of a server that speaks JSON text records, for tests and benchmarks: the raw wire
// client (native) or a WebSocket client (browser) offering one subprotocol, every record received
// kept in order.
#include <memory>
#include <string>
#include <vector>

#include "plume/variant.hpp"
#include "plume/websocket.hpp"
#include "support/raw_wire_client.hpp"

namespace marrowby::testing {

class RoomTextClient {
public:
    // Starts connecting to 127.0.0.1:port ("ws://" for the browser kind).
    RoomTextClient(bool websocket, int port, const std::string& subprotocol);
    bool is_websocket() const { return websocket_; }
    bool is_open() const;
    bool is_closed() const;
    bool send_text(const std::string& text);
    bool send(const plume::Dictionary& record);
    // Services the link once; what arrived is appended to `received` (text that is no record as
    // {"type": "not-a-record"}).
    void pump();

    std::vector<plume::Dictionary> received;

private:
    void keep(const std::string& text);

    bool websocket_;
    RawWireClient enet_;
    std::unique_ptr<plume::WebSocketClient> ws_;
};

}  // namespace marrowby::testing
