#include "kit/dedicated_server.hpp"

#include <algorithm>

#include "kit/kit_common.hpp"
#include "plume/clock.hpp"
#include "plume/main_loop.hpp"

namespace corvane {

namespace {

constexpr const char* SIGNALS[] = {
    "server_started",           "admission_requested",          "admission_verified",
    "admission_accepted",       "admission_rejected",           "peer_session_disconnected",
    "input_received",           "reliable_event_received",      "drain_started",
    "signed_request_completed", "registry_heartbeat_succeeded", "registry_heartbeat_failed",
};

}  // namespace

CorvaneDedicatedServer::CorvaneDedicatedServer() : peers_(*this, settings_, draining_, [this] { return now_ms(); }) {
    for (const char* name : SIGNALS) add_user_signal(name);
    set_process(true);
}

void CorvaneDedicatedServer::configure(const plume::Dictionary& options) {
    settings_ = apply_server_options(settings_, options);
    external_session_count_ = std::min(external_session_count_, settings_.capacity);
}

int CorvaneDedicatedServer::start(int port, const std::string& bind_address) {
    if (settings_.server_id.empty() || settings_.game_key.empty() || settings_.protocol_version.empty())
        return RESULT_NOT_CONFIGURED;
    if (!admission_ || !admission_->ready_for_admission()) return RESULT_NOT_AUTHORISED;
    const int code = peers_.open(port, bind_address);
    if (code != 0) return code;
    emit_signal("server_started", static_cast<int64_t>(peers_.port()));
    return RESULT_OK;
}

void CorvaneDedicatedServer::process(double) {
    if (peers_.is_open()) peers_.step();
}

void CorvaneDedicatedServer::accept_admission(int64_t peer_id, const plume::Dictionary& claims) {
    if (valid_peer(peer_id)) peers_.accept_admission(static_cast<uint32_t>(peer_id), claims);
}

void CorvaneDedicatedServer::reject_admission(int64_t peer_id, const std::string& reason) {
    if (valid_peer(peer_id)) peers_.reject_admission(static_cast<uint32_t>(peer_id), reason);
}

void CorvaneDedicatedServer::disconnect_peer(int64_t peer_id, const std::string& reason, bool notify_registry) {
    if (valid_peer(peer_id)) peers_.disconnect_peer(static_cast<uint32_t>(peer_id), reason, notify_registry);
}

bool CorvaneDedicatedServer::send_snapshot(int64_t peer_id, const plume::Dictionary& snapshot) {
    return valid_peer(peer_id) && peers_.send_snapshot(static_cast<uint32_t>(peer_id), snapshot);
}

bool CorvaneDedicatedServer::broadcast_snapshot(const plume::Dictionary& snapshot) {
    return peers_.broadcast_snapshot(snapshot);
}

bool CorvaneDedicatedServer::send_delta(int64_t peer_id, const plume::Dictionary& delta) {
    return valid_peer(peer_id) && peers_.send_delta(static_cast<uint32_t>(peer_id), delta);
}

bool CorvaneDedicatedServer::broadcast_delta(const plume::Dictionary& delta) { return peers_.broadcast_delta(delta); }

bool CorvaneDedicatedServer::send_reliable_event(int64_t peer_id, const plume::Dictionary& event) {
    return valid_peer(peer_id) && peers_.send_reliable_event(static_cast<uint32_t>(peer_id), event);
}

bool CorvaneDedicatedServer::broadcast_reliable_event(const plume::Dictionary& event, const std::string& lobby_id) {
    return peers_.broadcast_reliable_event(event, lobby_id);
}

void CorvaneDedicatedServer::set_external_session_count(int64_t count) {
    external_session_count_ = std::clamp<int64_t>(count, 0, settings_.capacity);
}

bool CorvaneDedicatedServer::is_admitted(int64_t peer_id) const {
    return valid_peer(peer_id) && peers_.is_admitted(static_cast<uint32_t>(peer_id));
}

plume::Dictionary CorvaneDedicatedServer::claims_of(int64_t peer_id) const {
    return valid_peer(peer_id) ? peers_.claims_of(static_cast<uint32_t>(peer_id)) : plume::Dictionary();
}

void CorvaneDedicatedServer::begin_drain(bool) {
    draining_ = true;
    emit_signal("drain_started");
}

int64_t CorvaneDedicatedServer::now_ms() const {
    return (get_tree() ? get_tree()->clock() : plume::system_clock())->monotonic_ms();
}

void CorvaneDedicatedServer::verification_accepted(int64_t peer_id, const plume::Dictionary& claims) {
    if (valid_peer(peer_id)) peers_.verification_accepted(static_cast<uint32_t>(peer_id), claims);
}

void CorvaneDedicatedServer::verification_refused(int64_t peer_id, const std::string& reason) {
    if (valid_peer(peer_id)) peers_.verification_refused(static_cast<uint32_t>(peer_id), reason);
}

}  // namespace corvane
