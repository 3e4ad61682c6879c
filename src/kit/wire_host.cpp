/*
 * Runs one ENet host, either as a server with many peers or as a client with a single one.
 * service() does the reading: it drains the socket within a packet and time budget, decodes what
 * arrives and calls the event handlers. A peer's id lives in ENet's peer->data, while peers_ and
 * up_ map that id back to the peer and to whether it is connected; forget() clears them together.
 * On a server, connection requests are rate limited before ENet handles them, and stalled
 * handshakes and senders of undecodable packets are removed. Sends only queue packets, which leave
 * with the next service() or flush().
 */
#include "kit/wire_host.hpp"

#include <enet/enet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cstdlib>
#include <mutex>

namespace corvane {

namespace {

// ENet is initialised once per process, whichever thread asks first, and a failure is remembered,
// so later calls return false without trying again.
bool enet_ready() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        ok = enet_initialize() == 0;
        if (ok) std::atexit(enet_deinitialize);
    });
    return ok;
}

// The id is stored as the pointer's own value, so an unset pointer reads as 0. For that reason 0
// is never given to a peer and means one that is not known.
uint32_t id_of(const ENetPeer* peer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(peer->data)); }

// Unreliable packets stay unreliable when they are cut into fragments (ENet would otherwise send
// the fragments reliably and hold the channel for them).
uint32_t flags_of(bool reliable) { return reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT; }

// A steady clock, so that changes to the system time neither stretch nor cut short the deadlines.
int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The host being serviced on this thread: the transport's datagram callback has no user pointer.
thread_local WireHost* servicing = nullptr;

// Restores the previous host rather than null, so a handler that services a second host on the
// same thread leaves the outer one in place.
struct Servicing {
    explicit Servicing(WireHost* host) : previous(servicing) { servicing = host; }
    ~Servicing() { servicing = previous; }
    WireHost* previous;
};

// ENet calls this for each datagram before it parses it; returning 1 makes ENet discard the
// datagram, 0 lets it go on.
int ENET_CALLBACK intercept(ENetHost* host, ENetEvent*) {
    if (!servicing) return 0;
    return servicing->turn_away(host->receivedData, host->receivedDataLength, host->receivedAddress.host) ? 1 : 0;
}

// Whether a datagram asks for a new connection: only that command travels without a peer.
bool is_connect_request(const uint8_t* data, size_t length) {
    if (length < 2) return false;
    // ENet's header opens with a big-endian word of flags, session bits and peer id. For bytes
    // 0x8F 0xFF the id is 0xFFF, the value that stands for no peer, and the top bit says a sent
    // time follows, so the first command starts at byte 4.
    const uint16_t word = static_cast<uint16_t>((data[0] << 8) | data[1]);
    const uint16_t peer = word & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
    if (peer != ENET_PROTOCOL_MAXIMUM_PEER_ID) return false;
    const size_t header = (word & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
    return length > header && (data[header] & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_CONNECT;
}

// The states of a goodbye that is queued, sent or being acknowledged; ENet keeps the slot occupied
// during them.
bool is_leaving(ENetPeerState state) {
    return state == ENET_PEER_STATE_DISCONNECT_LATER || state == ENET_PEER_STATE_DISCONNECTING ||
           state == ENET_PEER_STATE_ACKNOWLEDGING_DISCONNECT;
}

// Addresses remembered for the connection rate at most; past it, strangers wait for room.
constexpr size_t MAX_RATE_ADDRESSES = 4096;

}  // namespace

// Spare slots let handshakes and leaving peers exist beside a full house. A capacity of 8 gives
// 40, 100 gives 150, and 4000 is cut to 4095, ENet's highest peer count.
size_t wire_slots_for(size_t capacity) {
    const size_t slots = capacity + std::max<size_t>(32, capacity / 2);
    return std::min<size_t>(slots, ENET_PROTOCOL_MAXIMUM_PEER_ID);
}

WireHost::WireHost() = default;

WireHost::~WireHost() { close(); }

// An existing host is closed first, even if the new arguments then prove wrong. An empty address
// or "*" binds to all interfaces, and port 0 lets the system choose, after which port() tells
// which.
int WireHost::listen(const std::string& bind_address, int port, size_t max_peers, size_t max_record_bytes,
                     const WireHostLimits& limits) {
    close();
    if (!enet_ready()) return WIRE_HOST_INIT_FAILED;
    if (port < 0 || port > 65535) return WIRE_HOST_BAD_ADDRESS;
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = static_cast<enet_uint16>(port);
    if (!bind_address.empty() && bind_address != "*" && enet_address_set_host_ip(&address, bind_address.c_str()) != 0)
        return WIRE_HOST_BAD_ADDRESS;
    // The two zeros leave bandwidth unlimited in both directions.
    host_ = enet_host_create(&address, max_peers, CHANNEL_COUNT, 0, 0);
    if (!host_) return WIRE_HOST_CREATE_FAILED;
    server_ = true;
    limits_ = limits;
    // ENet refuses every connection when this is 0, so at least one peer per address is allowed.
    host_->duplicatePeers = std::max<size_t>(limits.peers_per_address, 1);
    host_->intercept = intercept;
    // One entry per ENet slot, indexed alike in expire_handshakes().
    handshakes_.assign(host_->peerCount, Handshake{});
    max_record_bytes_ = max_record_bytes;
    // ENet itself then turns down longer packets, including fragmented ones, before they are put
    // together.
    host_->maximumPacketSize = wire_packet_limit(max_record_bytes);
    return 0;
}

// Returning 0 means only that the attempt has begun; service() later reports the connection or its
// failure.
int WireHost::connect(const std::string& host, int port, size_t max_record_bytes, const std::string& local_address) {
    close();
    if (!enet_ready()) return WIRE_HOST_INIT_FAILED;
    if (port <= 0 || port > 65535) return WIRE_HOST_BAD_ADDRESS;
    ENetAddress address{};
    // An IPv4 literal only: a name lookup would block the frame (HostResolver does it off it).
    if (enet_address_set_host_ip(&address, host.c_str()) != 0) return WIRE_HOST_BAD_ADDRESS;
    address.port = static_cast<enet_uint16>(port);
    ENetAddress local{};
    local.host = ENET_HOST_ANY;
    if (!local_address.empty() && enet_address_set_host_ip(&local, local_address.c_str()) != 0)
        return WIRE_HOST_BAD_ADDRESS;
    host_ = enet_host_create(local_address.empty() ? nullptr : &local, 1, CHANNEL_COUNT, 0, 0);
    if (!host_) return WIRE_HOST_CREATE_FAILED;
    server_ = false;
    max_record_bytes_ = max_record_bytes;
    host_->maximumPacketSize = wire_packet_limit(max_record_bytes);
    ENetPeer* peer = enet_host_connect(host_, &address, CHANNEL_COUNT, 0);
    if (!peer) {
        close();
        return WIRE_HOST_CONNECT_FAILED;
    }
    // The id is set before any event can arrive, because the client's CONNECT and DISCONNECT cases
    // read it from the peer. The entry in up_ stays false until CONNECT, so sends are refused
    // meanwhile.
    peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(WIRE_SERVER_PEER_ID));
    peers_[WIRE_SERVER_PEER_ID] = peer;
    up_[WIRE_SERVER_PEER_ID] = false;
    return 0;
}

int WireHost::port() const { return host_ ? host_->address.port : 0; }

// Works on a closed host too. No disconnected event goes out from here, and the traffic counters
// keep their values.
void WireHost::close() {
    if (host_) {
        // A goodbye now, so the other end hears of it at once rather than at its time-out.
        for (const auto& [id, peer] : peers_)
            if (is_connected(id)) enet_peer_disconnect_now(peer, 0);
        enet_host_flush(host_);
        enet_host_destroy(host_);
    }
    host_ = nullptr;
    peers_.clear();
    up_.clear();
    handshakes_.clear();
    connect_windows_.clear();
    decode_failures_.clear();
}

// Callers that still need to know whether the peer was up must read up_ first, since its entry
// goes here. With the data cleared, a later ENet event for this peer reads as id 0.
void WireHost::forget(ENetPeer* peer) {
    const uint32_t id = id_of(peer);
    peers_.erase(id);
    up_.erase(id);
    decode_failures_.erase(id);
    peer->data = nullptr;
}

// Returns true for a datagram to discard. Only connection requests to a server are judged, so
// traffic of established peers is never held back here.
bool WireHost::turn_away(const uint8_t* data, size_t length, uint32_t source_address) {
    if (!server_ || !is_connect_request(data, length)) return false;
    const int64_t now = steady_ms();
    // A full table is first rid of windows that have ended. If that frees nothing, a new address
    // is refused while addresses already in the table are still judged by their own rate.
    if (connect_windows_.size() >= MAX_RATE_ADDRESSES && !connect_windows_.count(source_address)) {
        std::erase_if(connect_windows_, [&](const auto& entry) { return entry.second.over(now); });
        if (connect_windows_.size() >= MAX_RATE_ADDRESSES) {
            ++refused_connects_;
            return true;
        }
    }
    // The request is counted even when it is refused, so an address that keeps asking keeps
    // filling its window. With a limit of 5, a count of 5 passes and 6 is refused.
    if (connect_windows_[source_address].add(now) > limits_.connects_per_address_per_second) {
        ++refused_connects_;
        return true;
    }
    return false;
}

// Removes unusable datagrams from the front of the queue and stops at the first one ENet can take.
// At most 256 go per call, so a flood of them returns to the budget check in service().
void WireHost::skip_junk() {
    // The transport takes an empty datagram for an empty socket and refuses one longer than its
    // buffer: neither may stop the reading.
    for (int i = 0; i < 256; ++i) {
        uint8_t byte = 0;
        // Peeking leaves the datagram queued, and MSG_TRUNC makes the result its full length
        // although only one byte is copied.
        const ssize_t n = ::recv(host_->socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) return;
        // Two bytes is the shortest ENet header, so lengths of 0 and 1 are junk as well as those
        // above the largest MTU.
        if (n >= 2 && n <= ENET_PROTOCOL_MAXIMUM_MTU) return;
        ::recv(host_->socket, &byte, 1, MSG_DONTWAIT);
        ++junk_datagrams_;
    }
}

// A zero timeout makes this a plain question that neither waits nor consumes anything.
bool WireHost::socket_has_data() const {
    pollfd p{host_->socket, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

// Frees slots stuck in a half-open connection or an unanswered goodbye. Each such slot gets a
// start time when first seen here and is reset once the deadline has passed.
void WireHost::expire_handshakes(int64_t now_ms, const Events& events) {
    for (size_t slot = 0; slot < host_->peerCount && slot < handshakes_.size(); ++slot) {
        ENetPeer* peer = &host_->peers[slot];
        Handshake& hs = handshakes_[slot];
        // Data is still null because the CONNECT event, which assigns the id, has not been given
        // out.
        const bool coming = peer->state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT && peer->data == nullptr;
        const bool going = is_leaving(peer->state);
        if (!coming && !going) {
            hs = Handshake{};
            continue;
        }
        // A different connectID means the slot was reused between two passes, so the clock starts
        // afresh and the newcomer does not inherit the old time.
        if (hs.since_ms == 0 || hs.connect_id != peer->connectID) {
            hs = Handshake{peer->connectID, now_ms};
            continue;
        }
        if (now_ms - hs.since_ms < limits_.handshake_deadline_ms) continue;
        hs = Handshake{};
        if (coming) ++expired_handshakes_;
        else if (peer->data != nullptr) {
            // A peer that does not answer its goodbye keeps its slot no longer; its end is known
            // already to whoever dropped it, and the event still goes out here.
            const uint32_t id = id_of(peer);
            // Read before forget() erases it; a peer that never came up leaves without an event.
            const bool was_up = up_[id];
            forget(peer);
            enet_peer_reset(peer);
            if (was_up && events.disconnected) events.disconnected(id);
            continue;
        }
        enet_peer_reset(peer);
    }
}

// Returns true when the peer has been dropped. With a limit of 10, counts 1 to 9 within the window
// are tolerated and the tenth ends the connection. A client never drops its server this way.
bool WireHost::count_decode_failure(uint32_t id, ENetPeer* peer, const Events& events, int64_t now_ms) {
    if (!server_ || id == 0) return false;
    if (decode_failures_[id].add(now_ms) < limits_.decode_failures_per_second) return false;
    ++undecodable_drops_;
    const bool was_up = up_[id];
    forget(peer);
    // ENet raises no local event for an immediate disconnect, so the handler is called directly
    // below.
    enet_peer_disconnect_now(peer, 0);
    if (was_up && events.disconnected) events.disconnected(id);
    return true;
}

// One pass, meant to be called each frame. It ends when the socket is empty, max_packets packets
// were received or the time budget is spent; connects and disconnects do not count as packets.
void WireHost::service(const Events& events, size_t max_packets) {
    if (!host_) return;
    // Must be in place before enet_host_service(), since intercept() finds the host through it and
    // lets everything pass without it.
    const Servicing guard(this);
    const int64_t started = steady_ms();
    if (server_) expire_handshakes(started, events);
    ENetEvent event;
    size_t packets = 0;
    // Handlers may close the host; check it again before every read. Packets left behind stay
    // queued in the host for the next call. The transport answers 0 both for an empty socket and
    // for a datagram it stopped at, so the socket itself says when it is empty.
    while (host_ && packets < max_packets) {
        if (server_) skip_junk();
        const int result = enet_host_service(host_, &event, 0);
        if (!host_) break;
        if (result < 0) ++junk_datagrams_;  // one it could not read whole
        if (result <= 0) {
            // A result of 0 with data still waiting means ENet stopped at one datagram, so the
            // loop goes on, though only within the budget.
            if (steady_ms() - started >= limits_.service_budget_ms || !socket_has_data()) break;
            continue;
        }
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                uint32_t id = id_of(event.peer);
                if (server_) {
                    id = next_peer_id_++;
                    // The counter wraps from 4294967295 to 0, which means no peer, so numbering
                    // resumes at 2.
                    if (next_peer_id_ == 0) next_peer_id_ = 2;
                    event.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
                    peers_[id] = event.peer;
                }
                up_[id] = true;
                if (events.connected) events.connected(id);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                const uint32_t id = id_of(event.peer);
                if (id == 0) break;  // a connection that never came up on the server
                const bool was_up = up_[id];
                forget(event.peer);
                // A client also reports a connection that never came up, as this is how it learns
                // that its attempt failed. A server stays silent about those.
                if (events.disconnected && (was_up || !server_)) events.disconnected(id);
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                const uint32_t id = id_of(event.peer);
                received_bytes_ += event.packet->dataLength;
                ++packets;
                // With a raw handler set, decoding, the failure count and the received handler are
                // all bypassed.
                if (events.raw_received) {
                    // The span points into ENet's packet, which is destroyed right after the call,
                    // so a handler must copy what it wants to keep.
                    if (id != 0)
                        events.raw_received(id, std::span<const uint8_t>(event.packet->data, event.packet->dataLength));
                    enet_packet_destroy(event.packet);
                    break;
                }
                DecodedPacket packet;
                if (id != 0) {
                    packet = decode_packet(std::span<const uint8_t>(event.packet->data, event.packet->dataLength),
                                           max_record_bytes_);
                } else {
                    packet.error = "unknown peer";
                }
                enet_packet_destroy(event.packet);
                if (!packet.ok()) {
                    ++dropped_packets_;
                    count_decode_failure(id, event.peer, events, steady_ms());
                    break;
                }
                if (events.received) events.received(id, packet);
                break;
            }
            case ENET_EVENT_TYPE_NONE: break;
        }
        // A steady stream of events would otherwise hold the frame.
        if (host_ && steady_ms() - started >= limits_.service_budget_ms) break;
    }
}

// Sends what is queued without reading anything, for packets that should not wait for the next
// service().
void WireHost::flush() {
    if (host_) enet_host_flush(host_);
}

// Also finds peers that are still connecting; is_connected() tells those apart.
ENetPeer* WireHost::find(uint32_t peer_id) const {
    const auto it = peers_.find(peer_id);
    return it == peers_.end() ? nullptr : it->second;
}

bool WireHost::is_connected(uint32_t peer_id) const {
    const auto it = up_.find(peer_id);
    return it != up_.end() && it->second;
}

std::vector<uint32_t> WireHost::peer_ids() const {
    std::vector<uint32_t> ids;
    for (const auto& [id, up] : up_)
        if (up) ids.push_back(id);
    return ids;
}

bool WireHost::send(uint32_t peer_id, WireCall call, std::span<const uint8_t> packet) {
    const uint32_t one[] = {peer_id};
    return send_to(one, call, packet) == 1;
}

// Returns how many peers queued the packet. All of them share one ENet packet, so the bytes are
// copied once however many peers there are, and ids that are not connected are skipped.
size_t WireHost::send_to(std::span<const uint32_t> peer_ids, WireCall call, std::span<const uint8_t> packet) {
    if (!host_ || packet.empty()) return 0;
    const WireCallSpec& call_entry = wire_call_spec(call);
    ENetPacket* p = nullptr;
    size_t sent = 0;
    for (const uint32_t id : peer_ids) {
        if (!is_connected(id)) continue;
        // Created at the first connected peer, so a list without any allocates nothing.
        if (!p) p = enet_packet_create(packet.data(), packet.size(), flags_of(call_entry.reliable));
        if (!p) return sent;
        if (enet_peer_send(find(id), static_cast<enet_uint8>(call_entry.channel), p) == 0) ++sent;
    }
    // Every peer that queued it holds a reference; one nobody took is ours to free.
    if (p && p->referenceCount == 0) enet_packet_destroy(p);
    return sent;
}

bool WireHost::send_raw(uint32_t peer_id, int channel, bool reliable, std::span<const uint8_t> bytes) {
    if (!host_ || !is_connected(peer_id) || channel < 0 || channel >= CHANNEL_COUNT) return false;
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), flags_of(reliable));
    if (!p) return false;
    // A failed send leaves the packet with the caller, and with a single receiver nobody else can
    // hold it, so it is destroyed here.
    if (enet_peer_send(find(peer_id), static_cast<enet_uint8>(channel), p) != 0) {
        enet_packet_destroy(p);
        return false;
    }
    return true;
}

// A connected peer stays in the maps until its goodbye is answered or expire_handshakes() on a
// server gives up on it; the disconnected event comes then. An unknown id is ignored.
void WireHost::drop(uint32_t peer_id) {
    ENetPeer* peer = find(peer_id);
    if (!peer) return;
    if (!is_connected(peer_id)) {
        // Still connecting: nothing to tell the other end.
        forget(peer);
        enet_peer_reset(peer);
        return;
    }
    // What was queued before (a refusal, a disconnect notice) still goes out first.
    enet_peer_disconnect_later(peer, 0);
}

bool parse_wire_endpoint(std::string_view endpoint, std::string& host, int& port) {
    std::string_view rest;
    if (endpoint.starts_with("enet://")) rest = endpoint.substr(7);
    else if (endpoint.starts_with("udp://")) rest = endpoint.substr(6);
    else return false;
    // The last colon separates the port, so earlier ones stay in the host part.
    const size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view port_text = rest.substr(colon + 1);
    int value = 0;
    const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    // The whole text must be a number: "77x" stops early, an empty port fails to parse, and 0 or
    // 65536 is out of range.
    if (ec != std::errc() || end != port_text.data() + port_text.size() || value <= 0 || value > 65535) return false;
    host = std::string(rest.substr(0, colon));
    port = value;
    return true;
}

}  // namespace corvane
