/*
 * Takes each connection from its arrival through admission to its drop, and carries records to and
 * from admitted peers. step() lets the host deliver its events; a packet passes through received()
 * to the call table, whose handlers start an admission, emit a signal or answer a ping. table_
 * holds the state that joins these steps: an answer from the admission client counts only while
 * the peer is marked as verifying. Refusals and disconnects only schedule a drop, which a later
 * step() carries out, and peer_gone() closes the account.
 */
#include "kit/listener_peers.hpp"

#include <algorithm>

#include "kit/dedicated_server.hpp"
#include "kit/kit_common.hpp"
#include "kit/kit_protocol.hpp"
#include "plume/format.hpp"

namespace corvane {

namespace {

using Listener = CorvaneDedicatedServer;

int64_t peer_value(uint32_t peer_id) { return static_cast<int64_t>(peer_id); }

}  // namespace

// Settings, draining flag and session count are kept as references and must outlive this object.
// The handlers capture `this`, so it must also stay at its address.
ListenerPeers::ListenerPeers(plume::SignalHost& signals, const ServerSettings& settings, const bool& draining,
                             const int64_t& external_sessions, std::function<int64_t()> now_ms)
    : signals_(signals),
      settings_(settings),
      draining_(draining),
      external_sessions_(external_sessions),
      now_ms_(std::move(now_ms)) {
    calls_.handle(WireCall::server_admission,
                  [this](uint32_t peer, const plume::Dictionary& record) { admission_requested(peer, record); });
    // Input from a peer that is not admitted, or over the packet limit, is dropped without an
    // answer.
    calls_.handle(WireCall::server_input, [this](uint32_t peer, const plume::Dictionary& record) {
        if (is_admitted(peer) && record_fits(record, limit()))
            signals_.emit(Listener::INPUT_RECEIVED, peer_value(peer), record);
    });
    calls_.handle(WireCall::server_reliable_event, [this](uint32_t peer, const plume::Dictionary& record) {
        if (is_admitted(peer) && record_fits(record, limit()))
            signals_.emit(Listener::RELIABLE_EVENT_RECEIVED, peer_value(peer), record);
    });
    // Pings are not measured: the pong is the record received, whatever its size.
    calls_.handle(WireCall::server_ping, [this](uint32_t peer, const plume::Dictionary& record) {
        if (is_admitted(peer)) host_.send(peer, WireCall::client_pong, encode_packet(WireCall::client_pong, record));
    });
}

size_t ListenerPeers::limit() const { return static_cast<size_t>(settings_.max_packet_bytes); }

// With a capacity of 10, 7 admitted here and 3 elsewhere fill the server. Peers still being
// verified hold no place, which is why accept_admission asks again.
bool ListenerPeers::full() const {
    return static_cast<int64_t>(table_.count(PeerState::Admitted)) + external_sessions_ >= settings_.capacity;
}

size_t ListenerPeers::pending_count() const {
    return table_.count(PeerState::AwaitingAdmission) + table_.count(PeerState::Verifying);
}

int ListenerPeers::open(int port, const std::string& bind_address, const WireHostLimits& limits) {
    // The slots stand above the capacity, which holds at admission: connections on their way in
    // or out never keep a place from a player.
    return host_.listen(bind_address, port, wire_slots_for(static_cast<size_t>(settings_.capacity)), limit(), limits);
}

// Events come first, so a request that has already arrived is handled before its window is
// checked. The flush comes last, after the results and notices this step has sent.
void ListenerPeers::step() {
    WireHost::Events events;
    events.connected = [this](uint32_t peer) { peer_connected(peer); };
    events.disconnected = [this](uint32_t peer) { peer_gone(peer); };
    events.received = [this](uint32_t peer, const DecodedPacket& packet) { received(peer, packet); };
    host_.service(events);

    const int64_t now = now_ms_();
    for (const int64_t peer : table_.windows_closed(now))
        reject_admission(static_cast<uint32_t>(peer), "admission_timeout");
    for (const int64_t peer : table_.drops_due(now)) {
        table_.mark_dropped(peer);
        // A peer whose drop is due may have left by itself in the meantime.
        if (connected(static_cast<uint32_t>(peer))) host_.drop(static_cast<uint32_t>(peer));
    }
    host_.flush();
}

void ListenerPeers::peer_connected(uint32_t peer_id) { table_.connect(peer_id, now_ms_()); }

// The record leaves the table before the signal, so a handler already finds the peer gone. Peers
// that never had a session leave silently. The registry report also needs an allocation id and an
// admission client; the signal does not.
void ListenerPeers::peer_gone(uint32_t peer_id) {
    const std::optional<Peer> peer = table_.remove(peer_id);
    if (!peer || !peer->had_session) return;
    const std::string allocation_id = peer->claims.get_string("allocation_id", "");
    if (peer->report_end && !allocation_id.empty() && admission_) admission_->notify_disconnected(allocation_id);
    signals_.emit(Listener::PEER_SESSION_DISCONNECTED, peer_value(peer_id), peer->claims);
}

void ListenerPeers::received(uint32_t peer_id, const DecodedPacket& packet) {
    // A refused connection is on its way out: nothing it sends is served.
    if (table_.is(peer_id, PeerState::Refused)) return;
    calls_.dispatch(peer_id, packet);
}

// The order of the checks matters: a second request during verification is ignored rather than
// refused, so it cannot spoil the one in flight, while an admitted peer that asks again is
// refused. Size and capacity are checked before the window is extended or the client is given
// work.
void ListenerPeers::admission_requested(uint32_t peer_id, const plume::Dictionary& payload) {
    if (draining_) return reject_admission(peer_id, "server_draining");
    if (is_admitted(peer_id)) return reject_admission(peer_id, "duplicate_admission");
    if (table_.is(peer_id, PeerState::Verifying)) return;
    if (!record_fits(payload, limit())) return reject_admission(peer_id, "admission_payload_too_large");
    if (full()) return reject_admission(peer_id, "server_full");
    // Asked in time: the rest of the admission window is its to use.
    if (!table_.ask(peer_id, now_ms_())) return;  // closing, or not a connection
    // Without a ready client the decision falls to whoever handles the signal, through
    // accept_admission or reject_admission.
    if (!admission_ || !admission_->ready_for_admission()) {
        signals_.emit(Listener::ADMISSION_REQUESTED, peer_value(peer_id), payload);
        return;
    }
    // Marked before verify(), which may call verification_refused before it returns; without the
    // mark that refusal would be ignored.
    table_.begin_verifying(peer_id);
    const int code = admission_->verify(peer_id, payload);
    // A refusal the client found itself has been handled already and ended the verification.
    if (code != 0 && table_.end_verifying(peer_id))
        reject_admission(peer_id, "admission_request_" + std::to_string(code));
}

void ListenerPeers::verification_accepted(uint32_t peer_id, const plume::Dictionary& claims) {
    // An answer after the window closed, after a refusal or after the peer left finds no mark:
    // it is dropped, so nobody is admitted after a refusal or offered to the user once gone.
    if (!table_.end_verifying(peer_id)) return;
    if (!connected(peer_id)) return;
    // The peer is not admitted yet: the signal's handler has to call accept_admission to finish.
    if (settings_.defer_admission_acceptance) {
        signals_.emit(Listener::ADMISSION_VERIFIED, peer_value(peer_id), claims);
        return;
    }
    accept_admission(peer_id, claims);
}

void ListenerPeers::verification_refused(uint32_t peer_id, const std::string& reason) {
    if (!table_.end_verifying(peer_id)) return;
    reject_admission(peer_id, reason);
}

// Also called directly by the user, so it clears a verification still in flight, whose late answer
// then finds no mark. Draining and capacity are checked again because both may have changed since
// the request: with one place left and two peers verifying, the first is admitted and the second
// gets "server_full".
void ListenerPeers::accept_admission(uint32_t peer_id, const plume::Dictionary& claims) {
    table_.end_verifying(peer_id);
    if (draining_) return reject_admission(peer_id, "server_draining");
    const Peer* peer = table_.find(peer_id);
    if (!connected(peer_id) || !peer || peer->state != PeerState::AwaitingAdmission) return;
    if (full()) return reject_admission(peer_id, "server_full");
    // Admitted before the signal, so a handler can send to the peer at once; send_one turns away
    // anyone not admitted.
    table_.admit(peer_id, claims);
    protocol::AdmissionResult result;
    result.ok = true;
    result.allocation_id = claims.get_string("allocation_id", "");
    result.account_id = claims.get_int("account_id", 0);
    result.lobby_id = claims.get_string("lobby_id", "");
    result.server_id = settings_.server_id;
    result.protocol_version = settings_.protocol_version;
    send_result(peer_id, result);
    signals_.emit(Listener::ADMISSION_ACCEPTED, peer_value(peer_id), claims);
}

// The drop waits REFUSAL_DROP_DELAY_MS so that the result can still reach the peer. The peer and
// the signal get the same shortened reason.
void ListenerPeers::reject_admission(uint32_t peer_id, const std::string& reason) {
    // A refusal of an admitted peer (one that asked twice) keeps its session for the report at its end.
    table_.refuse(peer_id, now_ms_(), REFUSAL_DROP_DELAY_MS);
    const std::string cut = cut_reason(reason);
    protocol::AdmissionResult result;
    result.ok = false;
    result.reason = cut;
    send_result(peer_id, result);
    signals_.emit(Listener::ADMISSION_REJECTED, peer_value(peer_id), cut);
}

// The notice must go out before close(), while the peer still counts as admitted for send_one.
// With notify_registry false only the registry report is left out; the disconnect signal still
// follows.
void ListenerPeers::disconnect_peer(uint32_t peer_id, const std::string& reason, bool notify_registry) {
    if (!notify_registry) table_.set_report_end(peer_id, false);
    if (is_admitted(peer_id)) {
        const protocol::DisconnectNotice notice{plume::utf8_cut(reason, DISCONNECT_REASON_MAX)};
        send_one(peer_id, WireCall::client_reliable_event, notice.encode());
    }
    table_.close(peer_id, now_ms_(), DISCONNECT_DROP_DELAY_MS);
}

// Goes past send_one, which would turn away the refused peers that need this answer.
void ListenerPeers::send_result(uint32_t peer_id, const protocol::AdmissionResult& result) {
    if (connected(peer_id))
        host_.send(peer_id, WireCall::client_admission_result,
                   encode_packet(WireCall::client_admission_result, result.encode()));
}

// False when the peer is not admitted, the record is too large, it encodes to nothing or the host
// does not take it.
bool ListenerPeers::send_one(uint32_t peer_id, WireCall call, const plume::Dictionary& record) {
    if (!is_admitted(peer_id) || !record_fits(record, limit())) return false;
    const std::vector<uint8_t> packet = encode_packet(call, record);
    return !packet.empty() && host_.send(peer_id, call, packet);
}

// Encodes once for all receivers and does not check admission, so callers must pass admitted peers
// only. An oversized record fails even with no receivers; true does not mean that each peer was
// reached.
bool ListenerPeers::send_many(const std::vector<uint32_t>& peers, WireCall call, const plume::Dictionary& record) {
    if (!record_fits(record, limit())) return false;
    if (peers.empty()) return true;
    const std::vector<uint8_t> packet = encode_packet(call, record);
    if (packet.empty()) return false;
    host_.send_to(peers, call, packet);
    return true;
}

// The call comes from the record itself, so one encoding can serve several peers.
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

// An empty lobby_id reaches every admitted peer; otherwise peers whose claims name no lobby are
// left out.
bool ListenerPeers::broadcast_reliable_event(const plume::Dictionary& event, const std::string& lobby_id) {
    std::vector<uint32_t> peers;
    for (const auto& [peer, record] : table_.peers())
        if (record.state == PeerState::Admitted &&
            (lobby_id.empty() || record.claims.get_string("lobby_id", "") == lobby_id))
            peers.push_back(static_cast<uint32_t>(peer));
    return send_many(peers, WireCall::client_reliable_event, event);
}

std::vector<uint32_t> ListenerPeers::admitted_peer_ids() const {
    std::vector<uint32_t> ids;
    // The table keeps ids as int64_t, but they came from uint32_t peers, so narrowing loses
    // nothing.
    for (const int64_t id : table_.ids(PeerState::Admitted)) ids.push_back(static_cast<uint32_t>(id));
    return ids;
}

}  // namespace corvane
