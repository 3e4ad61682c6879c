#pragma once
// The dedicated-server listener's transport half: its host, the admission window of every new
// connection, the verifications in flight, the admitted peers with their claims, the calls it
// serves and the records it sends. The listener (CorvaneDedicatedServer) owns one and hands it
// its settings, its clock, its admission client and the object its signals are emitted on.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kit/wire_host.hpp"
#include "plume/object.hpp"
#include "plume/variant.hpp"

namespace corvane {

struct ServerSettings;

inline constexpr int64_t REFUSAL_DROP_DELAY_MS = 150;
inline constexpr int64_t DISCONNECT_DROP_DELAY_MS = 100;
inline constexpr size_t DISCONNECT_REASON_MAX = 120;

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
    // `signals` must declare every listener signal; `settings`, `draining` and `now_ms` are read
    // at each use. `admitted` (peer id to claims) and `pending` (peer id to its window's deadline)
    // belong to the listener, whose heartbeat reports them.
    ListenerPeers(plume::SignalHost& signals, const ServerSettings& settings, const bool& draining,
                  std::function<int64_t()> now_ms, std::map<int64_t, plume::Dictionary>& admitted,
                  std::map<int64_t, int64_t>& pending);

    void set_admission(ListenerAdmission* admission) { admission_ = admission; }

    // Opens the host; 0 or the transport's code (nothing listens after a failure).
    int open(int port, const std::string& bind_address);
    bool is_open() const { return host_.is_open(); }
    int port() const { return host_.port(); }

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

    bool is_admitted(uint32_t peer_id) const { return admitted_.count(peer_id) != 0; }
    std::vector<uint32_t> admitted_peer_ids() const;

private:
    size_t limit() const;
    bool connected(uint32_t peer_id) const { return host_.is_connected(peer_id); }
    void peer_connected(uint32_t peer_id);
    void peer_gone(uint32_t peer_id);
    void received(uint32_t peer_id, const DecodedPacket& packet);
    void admission_requested(uint32_t peer_id, const plume::Dictionary& payload);
    void send_result(uint32_t peer_id, const plume::Dictionary& result);
    void drop_later(uint32_t peer_id, int64_t delay_ms);
    bool send_one(uint32_t peer_id, WireCall call, const plume::Dictionary& record);
    bool send_many(const std::vector<uint32_t>& peers, WireCall call, const plume::Dictionary& record);

    plume::SignalHost& signals_;
    const ServerSettings& settings_;
    const bool& draining_;
    std::function<int64_t()> now_ms_;
    ListenerAdmission* admission_ = nullptr;
    WireHost host_;
    WireCallTable calls_;

    std::map<int64_t, plume::Dictionary>& admitted_;
    std::map<int64_t, int64_t>& pending_;
    std::set<uint32_t> in_flight_;
    // A peer refused for asking twice: its claims wait here for its connection's end.
    std::map<uint32_t, plume::Dictionary> set_aside_;
    std::set<uint32_t> refused_;
    std::set<uint32_t> unreported_;
    std::vector<std::pair<uint32_t, int64_t>> drops_;  // peer, when
};

}  // namespace corvane
