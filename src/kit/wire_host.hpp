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
    int listen(const std::string& bind_address, int port, size_t max_peers, size_t max_record_bytes);
    // Client: starts connecting to host:port (an IPv4 literal); the `connected` event says when it
    // is up.
    int connect(const std::string& host, int port, size_t max_record_bytes);
    bool is_open() const { return host_ != nullptr; }
    // The bound port (a server's real one after port 0).
    int port() const;
    // Destroys the host without events; peers find out by time-out.
    void close();

    // Handles the waiting transport events (returns at once when none), stopping after
    // `max_packets` received packets; the rest wait for the next call.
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

private:
    ENetPeer* find(uint32_t peer_id) const;
    void forget(ENetPeer* peer);

    ENetHost* host_ = nullptr;
    bool server_ = false;
    size_t max_record_bytes_ = static_cast<size_t>(DEFAULT_MAX_PACKET_BYTES);
    uint32_t next_peer_id_ = 2;
    std::unordered_map<uint32_t, ENetPeer*> peers_;
    std::unordered_map<uint32_t, bool> up_;  // connected, not only connecting
    uint64_t dropped_packets_ = 0;
    uint64_t received_bytes_ = 0;
};

// "enet://HOST:PORT" or "udp://HOST:PORT"; the host is everything up to the last colon, so an
// IPv6 text stays whole (this build connects over IPv4 only). False for anything else.
bool parse_wire_endpoint(std::string_view endpoint, std::string& host, int& port);

}  // namespace corvane
