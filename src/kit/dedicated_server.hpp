#pragma once
// CorvaneDedicatedServer: the kit's server end of the native transport. It opens the wire host,
// gives each connection a 15 s admission window, has tickets verified by its admission client,
// keeps the admitted peers with their claims, and sends what its user gives it. It knows no
// lobby or game rule: admissions, inputs and events reach its user by signals.
//
// Signals: server_started(port), admission_requested(peer_id, payload),
// admission_verified(peer_id, claims), admission_accepted(peer_id, claims),
// admission_rejected(peer_id, reason), peer_session_disconnected(peer_id, claims),
// input_received(peer_id, packet), reliable_event_received(peer_id, event), drain_started(),
// signed_request_completed(path, ok, payload), registry_heartbeat_succeeded(payload),
// registry_heartbeat_failed(reason, consecutive_failures).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kit/listener_peers.hpp"
#include "kit/server_options.hpp"
#include "plume/node.hpp"

namespace corvane {

class CorvaneDedicatedServer : public plume::Node {
public:
    CorvaneDedicatedServer();
    std::string class_name() const override { return "CorvaneDedicatedServer"; }

    void configure(const plume::Dictionary& options);
    const ServerOptions& settings() const { return settings_; }
    // 0, 3 without identity, 4 without a usable admission client, or the transport's code.
    int start(int port, const std::string& bind_address = "*");
    bool is_listening() const { return peers_.is_open(); }
    int port() const { return peers_.port(); }

    void accept_admission(int64_t peer_id, const plume::Dictionary& claims);
    void reject_admission(int64_t peer_id, const std::string& reason);
    void disconnect_peer(int64_t peer_id, const std::string& reason = "server_disconnect", bool notify_registry = true);

    bool send_snapshot(int64_t peer_id, const plume::Dictionary& snapshot);
    bool broadcast_snapshot(const plume::Dictionary& snapshot);
    bool send_delta(int64_t peer_id, const plume::Dictionary& delta);
    bool broadcast_delta(const plume::Dictionary& delta);
    bool send_reliable_event(int64_t peer_id, const plume::Dictionary& event);
    bool broadcast_reliable_event(const plume::Dictionary& event, const std::string& lobby_id = "");

    void set_external_session_count(int64_t count);
    int64_t external_session_count() const { return external_session_count_; }
    size_t pending_admissions() const { return peers_.pending_admissions(); }
    size_t admitted_count() const { return peers_.admitted_count(); }
    bool is_admitted(int64_t peer_id) const;
    plume::Dictionary claims_of(int64_t peer_id) const;

    void begin_drain(bool offline = false);
    bool draining() const { return draining_; }

    // The admission client the listener asks; replaced by tests that stand in for it.
    void set_admission(ListenerAdmission* admission) {
        admission_ = admission;
        peers_.set_admission(admission);
    }
    ListenerAdmission* admission() const { return admission_; }
    // Where the admission client's answers go.
    void verification_accepted(int64_t peer_id, const plume::Dictionary& claims);
    void verification_refused(int64_t peer_id, const std::string& reason);

protected:
    void process(double delta) override;

private:
    // Windows and drops count on the tree's clock (the system clock outside a tree).
    int64_t now_ms() const;
    static bool valid_peer(int64_t peer_id) { return peer_id > 0 && peer_id <= UINT32_MAX; }

    ServerOptions settings_;
    bool draining_ = false;
    int64_t external_session_count_ = 0;
    ListenerAdmission* admission_ = nullptr;
    ListenerPeers peers_;
};

}  // namespace corvane
