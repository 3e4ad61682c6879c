#pragma once
// WebSocket over Boost.Beast, both ends, binary messages only. Neither end has a thread of its
// own: each runs its sockets on a private Asio context that poll() services on the caller's
// thread (the main one), so every event is handed out there, in the order it happened.
//
// Bounds that hold for every connection: a message above `read_message_max` bytes closes the
// connection (an orderly WebSocket close); the opening and the closing handshake each time out
// after `handshake_timeout_ms`, after which the TCP connection is dropped; a connection queues at
// most `max_queued_messages` messages or `max_queued_bytes` bytes for sending, and one whose writes
// make no progress for `stalled_write_ms` is dropped as a slow consumer. A server's connection
// leaves at most `unsent_bytes_max` bytes unsent in the system's buffer (which grows to megabytes
// otherwise), so the writes of a peer that stops reading stall within seconds. A server holds at most
// `max_connections` connections, `max_connections_per_address` from one address, handshakes
// under way included; past them a new connection is answered 503 and closed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace plume {

struct WebSocketEvent {
    enum class Kind { OPENED, CLOSED, MESSAGE };
    Kind kind = Kind::MESSAGE;
    int64_t peer_id = 0;        // the server's id of the connection; 1 for a client's own link
    std::vector<uint8_t> data;  // MESSAGE: the message's bytes
    std::string reason;         // CLOSED: why, in a few words (never sent data)
};

// Whether a message may be dropped when the peer's queue is full.
enum class WebSocketDelivery { RELIABLE, UNRELIABLE };

struct WebSocketLimits {
    size_t read_message_max = 65536;
    int handshake_timeout_ms = 10000;
    size_t max_queued_messages = 256;
    size_t max_queued_bytes = 4u << 20;
    int stalled_write_ms = 5000;
    size_t unsent_bytes_max = 64u << 10;
    size_t max_connections = 512;
    size_t max_connections_per_address = 64;
};

struct WebSocketServerSettings {
    // The one subprotocol a client must offer; a client that offers no subprotocol or only others
    // is refused during the handshake and never becomes a peer.
    std::string subprotocol;
    WebSocketLimits limits;
};

class WebSocketServer {
public:
    explicit WebSocketServer(WebSocketServerSettings settings);
    // Drops every connection at once, without a closing handshake.
    ~WebSocketServer();
    WebSocketServer(const WebSocketServer&) = delete;
    WebSocketServer& operator=(const WebSocketServer&) = delete;

    // Listens on the TCP port (0 picks a free one) of the bind address. 0, or the system's error
    // number (never 0) when the address does not parse or the port cannot be opened.
    int listen(int port, const std::string& bind_address);
    // The port listened on; 0 before listen().
    int local_port() const;

    // Runs whatever the sockets have ready, then gives the events that came of it.
    void poll();
    // The next waiting event, in order; false when none waits. A message's bytes given out
    // earlier in `event` are taken back for reuse: move them out to keep them.
    bool next_event(WebSocketEvent& event);

    // Queues the message for the open peer. False when the peer is not open (unknown, closing or
    // closed) or its queue is full; a reliable message that finds the queue full also closes the
    // peer, since the stream behind it would no longer be whole.
    bool send(int64_t peer_id, std::span<const uint8_t> data, WebSocketDelivery delivery);
    // An orderly close, after what is queued has gone. The peer stays until its CLOSED event.
    // False when the peer is unknown.
    bool close(int64_t peer_id);
    // True from OPENED until CLOSED has been handed out by poll().
    bool has_peer(int64_t peer_id) const;
    size_t peer_count() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

struct WebSocketClientSettings {
    // Offered at the handshake; "" offers none. The link opens only when the server agrees to it.
    std::string subprotocol;
    // For "wss://": a PEM file of the authorities to trust in place of the system's.
    std::string ca_file;
    // "HOST:PORT:CONNECT-HOST:CONNECT-PORT" mappings, as for HTTP: the address is kept (TLS name,
    // Host header) while the TCP connection goes elsewhere.
    std::vector<std::string> connect_to;
    WebSocketLimits limits;
};

// One link to a server: "ws://" only to loopback hosts, "wss://" with the peer's certificate and
// name verified. Events carry peer id 1.
class WebSocketClient {
public:
    enum class State { IDLE, CONNECTING, OPEN, CLOSING, CLOSED };

    explicit WebSocketClient(WebSocketClientSettings settings = {});
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Starts connecting; false (and CLOSED with a reason) when the address is refused at once:
    // not ws/wss, "ws://" to a host that is not loopback, or a client already used.
    bool connect(const std::string& url);
    void poll();
    // As the server's: bytes given out earlier in `event` are taken back for reuse.
    bool next_event(WebSocketEvent& event);
    bool send(std::span<const uint8_t> data, WebSocketDelivery delivery = WebSocketDelivery::RELIABLE);
    // An orderly close after what is queued.
    void close();
    State state() const;
    // Why the link closed, once CLOSED.
    std::string close_reason() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace plume
