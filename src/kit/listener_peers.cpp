#include "kit/listener_peers.hpp"

#include <algorithm>

#include "kit/dedicated_server.hpp"
#include "kit/kit_common.hpp"
#include "plume/format.hpp"

namespace corvane {

namespace {

plume::Variant peer_value(uint32_t peer_id) { return plume::Variant(static_cast<int64_t>(peer_id)); }

}  // namespace

ListenerPeers::ListenerPeers(plume::SignalHost& signals, const ServerSettings& settings, const bool& draining,
                             std::function<int64_t()> now_ms, std::map<int64_t, plume::Dictionary>& admitted,
                             std::map<int64_t, int64_t>& pending)
    : signals_(signals),
      settings_(settings),
      draining_(draining),
      now_ms_(std::move(now_ms)),
      admitted_(admitted),
      pending_(pending) {
    calls_.handle(WireCall::server_admission,
                  [this](uint32_t peer, const plume::Dictionary& record) { admission_requested(peer, record); });
    calls_.handle(WireCall::server_input, [this](uint32_t peer, const plume::Dictionary& record) {
        if (is_admitted(peer) && record_fits(record, limit()))
            signals_.emit_signal("input_received", peer_value(peer), record);
    });
    calls_.handle(WireCall::server_reliable_event, [this](uint32_t peer, const plume::Dictionary& record) {
        if (is_admitted(peer) && record_fits(record, limit()))
            signals_.emit_signal("reliable_event_received", peer_value(peer), record);
    });
    // Pings are not measured: the pong is the record received, whatever its size.
    calls_.handle(WireCall::server_ping, [this](uint32_t peer, const plume::Dictionary& record) {
        if (is_admitted(peer)) host_.send(peer, WireCall::client_pong, encode_packet(WireCall::client_pong, record));
    });
}

size_t ListenerPeers::limit() const { return static_cast<size_t>(settings_.max_packet_bytes); }

int ListenerPeers::open(int port, const std::string& bind_address) {
    return host_.listen(bind_address, port, static_cast<size_t>(settings_.capacity), limit());
}

void ListenerPeers::step() {
    WireHost::Events events;
    events.connected = [this](uint32_t peer) { peer_connected(peer); };
    events.disconnected = [this](uint32_t peer) { peer_gone(peer); };
    events.received = [this](uint32_t peer, const DecodedPacket& packet) { received(peer, packet); };
    host_.service(events);

    const int64_t now = now_ms_();
    std::vector<uint32_t> expired;
    for (const auto& [peer, deadline] : pending_)
        if (now >= deadline && !is_admitted(peer)) expired.push_back(peer);
    for (const uint32_t peer : expired) reject_admission(peer, "admission_timeout");

    std::vector<uint32_t> due;
    std::erase_if(drops_, [&](const std::pair<uint32_t, int64_t>& d) {
        if (d.second > now) return false;
        due.push_back(d.first);
        return true;
    });
    for (const uint32_t peer : due)
        if (connected(peer)) host_.drop(peer);
    host_.flush();
}

void ListenerPeers::peer_connected(uint32_t peer_id) {
    pending_[peer_id] = now_ms_() + CorvaneDedicatedServer::ADMISSION_TIMEOUT_MS;
}

void ListenerPeers::peer_gone(uint32_t peer_id) {
    pending_.erase(peer_id);
    in_flight_.erase(peer_id);
    refused_.erase(peer_id);
    std::erase_if(drops_, [&](const std::pair<uint32_t, int64_t>& d) { return d.first == peer_id; });
    plume::Dictionary claims;
    bool had_session = false;
    if (auto it = admitted_.find(peer_id); it != admitted_.end()) {
        claims = it->second;
        admitted_.erase(it);
        had_session = true;
    } else if (auto aside = set_aside_.find(peer_id); aside != set_aside_.end()) {
        claims = aside->second;
        set_aside_.erase(aside);
        had_session = true;
    }
    const bool report = unreported_.erase(peer_id) == 0;
    if (!had_session) return;
    const std::string allocation_id = claims.get_string("allocation_id", "");
    if (report && !allocation_id.empty() && admission_) admission_->notify_disconnected(allocation_id);
    signals_.emit_signal("peer_session_disconnected", peer_value(peer_id), claims);
}

void ListenerPeers::received(uint32_t peer_id, const DecodedPacket& packet) {
    // A refused connection is on its way out: nothing it sends is served.
    if (refused_.count(peer_id)) return;
    calls_.dispatch(peer_id, packet);
}

void ListenerPeers::admission_requested(uint32_t peer_id, const plume::Dictionary& payload) {
    if (draining_) return reject_admission(peer_id, "server_draining");
    if (is_admitted(peer_id)) return reject_admission(peer_id, "duplicate_admission");
    if (in_flight_.count(peer_id)) return;
    if (!record_fits(payload, limit())) return reject_admission(peer_id, "admission_payload_too_large");
    if (!admission_ || !admission_->ready_for_admission()) {
        signals_.emit_signal("admission_requested", peer_value(peer_id), payload);
        return;
    }
    in_flight_.insert(peer_id);
    const int code = admission_->verify(peer_id, payload);
    // A refusal the client found itself has been handled already and cleared the mark.
    if (code != 0 && in_flight_.erase(peer_id)) reject_admission(peer_id, "admission_request_" + std::to_string(code));
}

void ListenerPeers::verification_accepted(uint32_t peer_id, const plume::Dictionary& claims) {
    // An answer after the window closed, after a refusal or after the peer left finds no mark:
    // it is dropped, so nobody is admitted after a refusal or offered to the user once gone.
    if (!in_flight_.erase(peer_id)) return;
    if (!connected(peer_id) || refused_.count(peer_id)) return;
    if (settings_.defer_admission_acceptance) {
        signals_.emit_signal("admission_verified", peer_value(peer_id), claims);
        return;
    }
    accept_admission(peer_id, claims);
}

void ListenerPeers::verification_refused(uint32_t peer_id, const std::string& reason) {
    if (!in_flight_.erase(peer_id)) return;
    reject_admission(peer_id, reason);
}

void ListenerPeers::accept_admission(uint32_t peer_id, const plume::Dictionary& claims) {
    pending_.erase(peer_id);
    in_flight_.erase(peer_id);
    if (draining_) return reject_admission(peer_id, "server_draining");
    if (!connected(peer_id) || refused_.count(peer_id)) return;
    admitted_[peer_id] = claims.duplicate(true);
    plume::Dictionary result;
    result.set("ok", true);
    result.set("allocation_id", claims.get_string("allocation_id", ""));
    result.set("account_id", claims.get_int("account_id", 0));
    result.set("lobby_id", claims.get_string("lobby_id", ""));
    result.set("server_id", settings_.server_id);
    result.set("protocol_version", settings_.protocol_version);
    send_result(peer_id, result);
    signals_.emit_signal("admission_accepted", peer_value(peer_id), claims);
}

void ListenerPeers::reject_admission(uint32_t peer_id, const std::string& reason) {
    pending_.erase(peer_id);
    in_flight_.erase(peer_id);
    if (auto it = admitted_.find(peer_id); it != admitted_.end()) {
        set_aside_[peer_id] = it->second;
        admitted_.erase(it);
    }
    const std::string cut = cut_reason(reason);
    plume::Dictionary result;
    result.set("ok", false);
    result.set("reason", cut);
    send_result(peer_id, result);
    signals_.emit_signal("admission_rejected", peer_value(peer_id), cut);
    if (connected(peer_id)) {
        refused_.insert(peer_id);
        drop_later(peer_id, REFUSAL_DROP_DELAY_MS);
    }
}

void ListenerPeers::disconnect_peer(uint32_t peer_id, const std::string& reason, bool notify_registry) {
    if (!notify_registry) unreported_.insert(peer_id);
    if (is_admitted(peer_id)) {
        plume::Dictionary notice;
        notice.set("type", "disconnect_notice");
        notice.set("reason", plume::utf8_cut(reason, DISCONNECT_REASON_MAX));
        send_one(peer_id, WireCall::client_reliable_event, notice);
    }
    drop_later(peer_id, DISCONNECT_DROP_DELAY_MS);
}

void ListenerPeers::send_result(uint32_t peer_id, const plume::Dictionary& result) {
    if (connected(peer_id))
        host_.send(peer_id, WireCall::client_admission_result,
                   encode_packet(WireCall::client_admission_result, result));
}

void ListenerPeers::drop_later(uint32_t peer_id, int64_t delay_ms) {
    if (!connected(peer_id)) return;
    const int64_t at = now_ms_() + delay_ms;
    for (auto& d : drops_) {
        if (d.first == peer_id) {
            d.second = std::min(d.second, at);
            return;
        }
    }
    drops_.emplace_back(peer_id, at);
}

bool ListenerPeers::send_one(uint32_t peer_id, WireCall call, const plume::Dictionary& record) {
    if (!is_admitted(peer_id) || !record_fits(record, limit())) return false;
    const std::vector<uint8_t> packet = encode_packet(call, record);
    return !packet.empty() && host_.send(peer_id, call, packet);
}

bool ListenerPeers::send_many(const std::vector<uint32_t>& peers, WireCall call, const plume::Dictionary& record) {
    if (!record_fits(record, limit())) return false;
    if (peers.empty()) return true;
    const std::vector<uint8_t> packet = encode_packet(call, record);
    if (packet.empty()) return false;
    host_.send_to(peers, call, packet);
    return true;
}

bool ListenerPeers::send_encoded(uint32_t peer_id, const EncodedRecord& encoded) {
    if (!is_admitted(peer_id) || !record_fits(encoded, limit())) return false;
    return !encoded.packet.empty() && host_.send(peer_id, encoded.call, encoded.packet);
}

bool ListenerPeers::send_snapshot(uint32_t peer_id, const plume::Dictionary& snapshot) {
    return send_one(peer_id, WireCall::client_snapshot, snapshot);
}

bool ListenerPeers::broadcast_snapshot(const plume::Dictionary& snapshot) {
    return send_many(admitted_peer_ids(), WireCall::client_snapshot, snapshot);
}

bool ListenerPeers::send_delta(uint32_t peer_id, const plume::Dictionary& delta) {
    return send_one(peer_id, WireCall::client_delta, delta);
}

bool ListenerPeers::broadcast_delta(const plume::Dictionary& delta) {
    return send_many(admitted_peer_ids(), WireCall::client_delta, delta);
}

bool ListenerPeers::send_reliable_event(uint32_t peer_id, const plume::Dictionary& event) {
    return send_one(peer_id, WireCall::client_reliable_event, event);
}

bool ListenerPeers::broadcast_reliable_event(const plume::Dictionary& event, const std::string& lobby_id) {
    std::vector<uint32_t> peers;
    for (const auto& [peer, claims] : admitted_)
        if (lobby_id.empty() || claims.get_string("lobby_id", "") == lobby_id) peers.push_back(peer);
    return send_many(peers, WireCall::client_reliable_event, event);
}

std::vector<uint32_t> ListenerPeers::admitted_peer_ids() const {
    std::vector<uint32_t> ids;
    ids.reserve(admitted_.size());
    for (const auto& entry : admitted_) ids.push_back(entry.first);
    return ids;
}

}  // namespace corvane
