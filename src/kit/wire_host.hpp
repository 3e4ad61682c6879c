#pragma once
// The reliable-UDP host under the wire (ENet, IPv4): a server that listens for at most N peers or
// a client with one connection to the server, both with the wire's three channels. Peers are
// named by ids: the server is peer 1 of every connection, the server's peers count up from 2.
// Serviced by the owner on the main thread; nothing here blocks.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/wire.hpp"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace corvane {

inline constexpr uint32_t WIRE_SERVER_PEER_ID = 1;

// The transport's own failure codes, passed through the kit's results.
enum WireHostError : int {
    WIRE_HOST_INIT_FAILED = 1,
    WIRE_HOST_BAD_ADDRESS = 2,
    WIRE_HOST_CREATE_FAILED = 20,  // the port is taken or cannot be bound
    WIRE_HOST_CONNECT_FAILED = 21,
};

// What a listening host allows one source before anything is known of it. Connections count by
// IPv4 address (a port is free to pick); a connection that has not finished the transport's
// handshake in time is let go, as is a peer whose packets keep failing to decode.
struct WireHostLimits {
    size_t peers_per_address = 4;
    // New connections one address may open per second; further attempts are not answered.
    size_t connects_per_address_per_second = 8;
    int64_t handshake_deadline_ms = 3000;
    // Undecodable packets within one second that drop their peer.
    size_t decode_failures_per_second = 4;
    // How long one service() call may keep reading the socket.
    int64_t service_budget_ms = 4;
};

// The slots a listener opens for `capacity` admitted peers: room above it for connections that are
// on their way in or out, so those never keep an admitted place from a player.
size_t wire_slots_for(size_t capacity);

class WireHost {
public:
    struct Events {
        std::function<void(uint32_t peer_id)> connected;
        std::function<void(uint32_t peer_id)> disconnected;
        // Only packets that decode to one known call with one keyed record come here.
        std::function<void(uint32_t peer_id, const DecodedPacket& packet)> received;
        // When set, every packet's bytes come here as they are, in place of `received`.
        std::function<void(uint32_t peer_id, std::span<const uint8_t> bytes)> raw_received;
    };

    WireHost();
    ~WireHost();
    WireHost(const WireHost&) = delete;
    WireHost& operator=(const WireHost&) = delete;

    // Server: binds `bind_address` ("*" for every interface, else an IPv4 literal) and `port`
    // (0 picks a free one). 0 or a WireHostError.
    int listen(const std::string& bind_address, int port, size_t max_peers, size_t max_record_bytes,
               const WireHostLimits& limits = {});
    // Client: starts connecting to host:port (an IPv4 literal) from `local_address` (an IPv4
    // literal; "" for any); the `connected` event says when it is up.
    int connect(const std::string& host, int port, size_t max_record_bytes, const std::string& local_address = "");
    bool is_open() const { return host_ != nullptr; }
    // The bound port (a server's real one after port 0).
    int port() const;
    // Tells every connected peer goodbye, hands that to the socket, then destroys the host; no
    // events follow.
    void close();

    // Reads the socket until it is empty or the limits' time budget is spent, handing out the
    // transport events, and stops after `max_packets` received packets (the rest wait for the
    // next call). Datagrams that cannot be the transport's (empty, or longer than it ever sends)
    // are read past and counted; so are connections the limits turn away.
    void service(const Events& events, size_t max_packets = SIZE_MAX);
    // Hands queued packets to the socket now.
    void flush();

    bool is_connected(uint32_t peer_id) const;
    std::vector<uint32_t> peer_ids() const;
    // Sends an encoded packet with the call's channel and delivery; false when the peer is not
    // connected or the packet cannot be queued.
    bool send(uint32_t peer_id, WireCall call, std::span<const uint8_t> packet);
    // The same bytes to several peers, copied into one transport packet.
    size_t send_to(std::span<const uint32_t> peer_ids, WireCall call, std::span<const uint8_t> packet);
    // Raw bytes on a channel, for tests that send what no sender would.
    bool send_raw(uint32_t peer_id, int channel, bool reliable, std::span<const uint8_t> bytes);
    // Asks for the end of the connection; `disconnected` follows once the transport has ended it.
    void drop(uint32_t peer_id);

    size_t max_record_bytes() const { return max_record_bytes_; }
    uint64_t dropped_packets() const { return dropped_packets_; }
    // Bytes of every packet received, kept or dropped.
    uint64_t received_bytes() const { return received_bytes_; }
    // Datagrams read past unopened (empty or oversized).
    uint64_t junk_datagrams() const { return junk_datagrams_; }
    // Connection attempts not answered: too many from one address, or too many at once.
    uint64_t refused_connects() const { return refused_connects_; }
    // Connections let go before their handshake finished in time.
    uint64_t expired_handshakes() const { return expired_handshakes_; }
    // Peers dropped for packets that keep failing to decode.
    uint64_t undecodable_drops() const { return undecodable_drops_; }

    // Sees every datagram before the transport does; public for the transport's callback.
    bool turn_away(const uint8_t* data, size_t length, uint32_t source_address);

private:
    struct Handshake {
        uint32_t connect_id = 0;
        int64_t since_ms = 0;
    };
    // Events counted within one second; the window starts again with the first one after it.
    struct SecondWindow {
        static constexpr int64_t LENGTH_MS = 1000;
        int64_t started_ms = 0;
        size_t count = 0;
        bool over(int64_t now_ms) const { return now_ms - started_ms >= LENGTH_MS; }
        // The count with this event in it.
        size_t add(int64_t now_ms) {
            if (count == 0 || over(now_ms)) *this = SecondWindow{now_ms, 0};
            return ++count;
        }
    };

    ENetPeer* find(uint32_t peer_id) const;
    void forget(ENetPeer* peer);
    // Reads past the datagrams at the head of the socket that the transport cannot take.
    void skip_junk();
    bool socket_has_data() const;
    void expire_handshakes(int64_t now_ms, const Events& events);
    // True when the peer has now failed too often and was dropped.
    bool count_decode_failure(uint32_t id, ENetPeer* peer, const Events& events, int64_t now_ms);

    ENetHost* host_ = nullptr;
    bool server_ = false;
    size_t max_record_bytes_ = static_cast<size_t>(DEFAULT_MAX_PACKET_BYTES);
    uint32_t next_peer_id_ = 2;
    std::unordered_map<uint32_t, ENetPeer*> peers_;
    std::unordered_map<uint32_t, bool> up_;  // connected, not only connecting
    uint64_t dropped_packets_ = 0;
    uint64_t received_bytes_ = 0;
    WireHostLimits limits_;
    std::vector<Handshake> handshakes_;  // by slot
    std::unordered_map<uint32_t, SecondWindow> connect_windows_;
    std::unordered_map<uint32_t, SecondWindow> decode_failures_;
    uint64_t junk_datagrams_ = 0;
    uint64_t refused_connects_ = 0;
    uint64_t expired_handshakes_ = 0;
    uint64_t undecodable_drops_ = 0;
};

// "enet://HOST:PORT" or "udp://HOST:PORT"; the host is everything up to the last colon, so an
// IPv6 text stays whole (this build connects over IPv4 only). False for anything else.
bool parse_wire_endpoint(std::string_view endpoint, std::string& host, int& port);

}  // namespace corvane
