#include "kit/wire_host.hpp"

#include <enet/enet.h>

#include <charconv>
#include <cstdlib>
#include <mutex>

namespace corvane {

namespace {

bool enet_ready() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        ok = enet_initialize() == 0;
        if (ok) std::atexit(enet_deinitialize);
    });
    return ok;
}

uint32_t id_of(const ENetPeer* peer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(peer->data)); }

// Unreliable packets stay unreliable when they are cut into fragments (ENet would otherwise send
// the fragments reliably and hold the channel for them).
uint32_t flags_of(bool reliable) { return reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT; }

}  // namespace

WireHost::WireHost() = default;

WireHost::~WireHost() { close(); }

int WireHost::listen(const std::string& bind_address, int port, size_t max_peers, size_t max_record_bytes) {
    close();
    if (!enet_ready()) return WIRE_HOST_INIT_FAILED;
    if (port < 0 || port > 65535) return WIRE_HOST_BAD_ADDRESS;
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = static_cast<enet_uint16>(port);
    if (!bind_address.empty() && bind_address != "*" && enet_address_set_host_ip(&address, bind_address.c_str()) != 0)
        return WIRE_HOST_BAD_ADDRESS;
    host_ = enet_host_create(&address, max_peers, CHANNEL_COUNT, 0, 0);
    if (!host_) return WIRE_HOST_CREATE_FAILED;
    server_ = true;
    max_record_bytes_ = max_record_bytes;
    host_->maximumPacketSize = wire_packet_limit(max_record_bytes);
    return 0;
}

int WireHost::connect(const std::string& host, int port, size_t max_record_bytes) {
    close();
    if (!enet_ready()) return WIRE_HOST_INIT_FAILED;
    if (port <= 0 || port > 65535) return WIRE_HOST_BAD_ADDRESS;
    ENetAddress address{};
    // An IPv4 literal only: a name lookup would block the frame (HostResolver does it off it).
    if (enet_address_set_host_ip(&address, host.c_str()) != 0) return WIRE_HOST_BAD_ADDRESS;
    address.port = static_cast<enet_uint16>(port);
    host_ = enet_host_create(nullptr, 1, CHANNEL_COUNT, 0, 0);
    if (!host_) return WIRE_HOST_CREATE_FAILED;
    server_ = false;
    max_record_bytes_ = max_record_bytes;
    host_->maximumPacketSize = wire_packet_limit(max_record_bytes);
    ENetPeer* peer = enet_host_connect(host_, &address, CHANNEL_COUNT, 0);
    if (!peer) {
        close();
        return WIRE_HOST_CONNECT_FAILED;
    }
    peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(WIRE_SERVER_PEER_ID));
    peers_[WIRE_SERVER_PEER_ID] = peer;
    up_[WIRE_SERVER_PEER_ID] = false;
    return 0;
}

int WireHost::port() const { return host_ ? host_->address.port : 0; }

void WireHost::close() {
    if (host_) enet_host_destroy(host_);
    host_ = nullptr;
    peers_.clear();
    up_.clear();
}

void WireHost::forget(ENetPeer* peer) {
    const uint32_t id = id_of(peer);
    peers_.erase(id);
    up_.erase(id);
    peer->data = nullptr;
}

void WireHost::service(const Events& events, size_t max_packets) {
    if (!host_) return;
    ENetEvent event;
    size_t packets = 0;
    // Handlers may close the host; check it again before every wait. Packets left behind stay
    // queued in the host for the next call.
    while (host_ && packets < max_packets && enet_host_service(host_, &event, 0) > 0) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                uint32_t id = id_of(event.peer);
                if (server_) {
                    id = next_peer_id_++;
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
                if (events.disconnected && (was_up || !server_)) events.disconnected(id);
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                const uint32_t id = id_of(event.peer);
                received_bytes_ += event.packet->dataLength;
                ++packets;
                if (events.raw_received) {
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
                    break;
                }
                if (events.received) events.received(id, packet);
                break;
            }
            case ENET_EVENT_TYPE_NONE: break;
        }
    }
}

void WireHost::flush() {
    if (host_) enet_host_flush(host_);
}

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

size_t WireHost::send_to(std::span<const uint32_t> peer_ids, WireCall call, std::span<const uint8_t> packet) {
    if (!host_ || packet.empty()) return 0;
    const WireCallSpec& call_entry = wire_call_spec(call);
    ENetPacket* p = nullptr;
    size_t sent = 0;
    for (const uint32_t id : peer_ids) {
        if (!is_connected(id)) continue;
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
    if (enet_peer_send(find(peer_id), static_cast<enet_uint8>(channel), p) != 0) {
        enet_packet_destroy(p);
        return false;
    }
    return true;
}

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
    const size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view port_text = rest.substr(colon + 1);
    int value = 0;
    const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    if (ec != std::errc() || end != port_text.data() + port_text.size() || value <= 0 || value > 65535) return false;
    host = std::string(rest.substr(0, colon));
    port = value;
    return true;
}

}  // namespace corvane
