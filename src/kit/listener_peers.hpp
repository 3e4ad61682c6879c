#pragma once
// The dedicated-server listener's transport half: its host, its table of connections (the
// admission window of each new one, the verifications in flight, the admitted peers with their
// claims, the refused and closing on their way out), the calls it serves and the records it sends. The listener
// (CorvaneDedicatedServer) owns one and hands it its settings, its clock, its admission client and the object its
// signals are emitted on.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/peer_table.hpp"
#include "kit/wire_host.hpp"
#include "plume/object.hpp"
#include "plume/variant.hpp"

namespace corvane {

struct ServerSettings;
namespace protocol {
struct AdmissionResult;
}

inline constexpr int64_t REFUSAL_DROP_DELAY_MS = 150;
inline constexpr int64_t DISCONNECT_DROP_DELAY_MS = 100;
inline constexpr size_t DISCONNECT_REASON_MAX = 120;
// A connection that has asked nothing yet is let go this soon; its request opens the full window.
inline constexpr int64_t SILENT_PEER_TIMEOUT_MS = 3000;

// What the listener needs of its admission client. Outcomes come back through
// ListenerPeers::verification_accepted / verification_refused; a refusal that verify() finds
// itself arrives before verify() returns.
class ListenerAdmission {
public:
    virtual ~ListenerAdmission() = default;
    virtual bool ready_for_admission() const = 0;
    virtual int verify(uint32_t peer_id, const plume::Dictionary& payload) = 0;
    virtual int notify_disconnected(const std::string& allocation_id) = 0;
};

class ListenerPeers {
public:
    // `signals` must declare every listener signal; `settings`, `draining`, `external_sessions`
    // (admitted elsewhere, counted against the capacity with the admitted) and `now_ms` are read
    // at each use.
    ListenerPeers(plume::SignalHost& signals, const ServerSettings& settings, const bool& draining,
                  const int64_t& external_sessions, std::function<int64_t()> now_ms);

    void set_admission(ListenerAdmission* admission) { admission_ = admission; }

    // Opens the host; 0 or the transport's code (nothing listens after a failure).
    int open(int port, const std::string& bind_address, const WireHostLimits& limits = {});
    bool is_open() const { return host_.is_open(); }
    int port() const { return host_.port(); }
    const WireHost& host() const { return host_; }

    // Transport events, then windows that have run out, then drops that are due.
    void step();

    // The admission client's answers.
    void verification_accepted(uint32_t peer_id, const plume::Dictionary& claims);
    void verification_refused(uint32_t peer_id, const std::string& reason);

    void accept_admission(uint32_t peer_id, const plume::Dictionary& claims);
    void reject_admission(uint32_t peer_id, const std::string& reason);
    void disconnect_peer(uint32_t peer_id, const std::string& reason, bool notify_registry);

    bool send_snapshot(uint32_t peer_id, const plume::Dictionary& snapshot);
    bool broadcast_snapshot(const plume::Dictionary& snapshot);
    bool send_delta(uint32_t peer_id, const plume::Dictionary& delta);
    bool broadcast_delta(const plume::Dictionary& delta);
    // A record its sender encoded once, under the same rules.
    bool send_encoded(uint32_t peer_id, const EncodedRecord& encoded);
    bool send_reliable_event(uint32_t peer_id, const plume::Dictionary& event);
    bool broadcast_reliable_event(const plume::Dictionary& event, const std::string& lobby_id);

    bool is_admitted(uint32_t peer_id) const { return table_.admitted(peer_id); }
    std::vector<uint32_t> admitted_peer_ids() const;
    const PeerTable& table() const { return table_; }
    // Connections whose admission is not answered yet.
    size_t pending_count() const;

private:
    size_t limit() const;
    bool full() const;
    bool connected(uint32_t peer_id) const { return host_.is_connected(peer_id); }
    void peer_connected(uint32_t peer_id);
    void peer_gone(uint32_t peer_id);
    void received(uint32_t peer_id, const DecodedPacket& packet);
    void admission_requested(uint32_t peer_id, const plume::Dictionary& payload);
    void send_result(uint32_t peer_id, const protocol::AdmissionResult& result);
    bool send_one(uint32_t peer_id, WireCall call, const plume::Dictionary& record);
    bool send_many(const std::vector<uint32_t>& peers, WireCall call, const plume::Dictionary& record);

    plume::SignalHost& signals_;
    const ServerSettings& settings_;
    const bool& draining_;
    const int64_t& external_sessions_;
    std::function<int64_t()> now_ms_;
    ListenerAdmission* admission_ = nullptr;
    WireHost host_;
    WireCallTable calls_;

    PeerTable table_{PeerTimes{SILENT_PEER_TIMEOUT_MS, 15000}};
};

}  // namespace corvane
