#pragma once
// The kit's realtime client for authoritative dedicated servers. For one lobby it obtains an
// allocation from the web service (its own CorvaneRealtimeTicketClient), connects to the assigned
// server over the wire's three-channel reliable-UDP transport, is admitted with the allocation's
// ticket, then exchanges inputs, reliable events, state packets and pings. It reconnects by itself
// with back-off, offering the last allocation as resume proof, buffers full snapshots for
// interpolation and measures the link. Its user names it "Network" and places it where the
// server places its listener. Time comes from an injectable clock; everything runs on the main
// thread, serviced by the tree's frames.
// Its signals are the typed handles at the top of the class.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "kit/host_resolver.hpp"
#include "kit/network_metrics.hpp"
#include "kit/realtime_ticket_client.hpp"
#include "kit/wire.hpp"
#include "kit/wire_host.hpp"
#include "plume/clock.hpp"
#include "plume/http.hpp"
#include "plume/node.hpp"
#include "plume/variant.hpp"

namespace corvane {

inline constexpr int64_t RECONNECT_PARKED_AT = INT64_MAX;

// An endpoint the client can dial: "enet://" or "udp://", then the host (everything up to the last
// colon, kept as written, brackets included) and a port of 1..65535.
struct RealtimeEndpoint {
    std::string host;
    int port = 0;
};
// Surrounding white space is ignored; nullopt for anything else.
std::optional<RealtimeEndpoint> parse_realtime_endpoint(std::string_view endpoint);

class CorvaneMultiplayer : public plume::Node {
public:
    // (state, detail): "allocating", "connecting", "transport_connected", "ready", "reconnecting",
    // "failed", "disconnected".
    static constexpr plume::Signal<std::string, std::string> CONNECTION_STATE_CHANGED{"connection_state_changed"};
    // (state, detail): "verifying", "accepted", "rejected", "interrupted".
    static constexpr plume::Signal<std::string, std::string> ADMISSION_STATE_CHANGED{"admission_state_changed"};
    // (metrics) after a pong, an accepted delta, a reconciliation and each failure handled.
    static constexpr plume::Signal<plume::Dictionary> NETWORK_METRICS_CHANGED{"network_metrics_changed"};
    // (allocation) an allocation reply arrived, before connecting.
    static constexpr plume::Signal<plume::Dictionary> ALLOCATION_RECEIVED{"allocation_received"};
    static constexpr plume::Signal<plume::Dictionary> AUTHORITATIVE_SNAPSHOT_RECEIVED{
        "authoritative_snapshot_received"};
    static constexpr plume::Signal<plume::Dictionary> AUTHORITATIVE_DELTA_RECEIVED{"authoritative_delta_received"};
    static constexpr plume::Signal<plume::Dictionary> RELIABLE_EVENT_RECEIVED{"reliable_event_received"};
    // (snapshot, ack_input_sequence)
    static constexpr plume::Signal<plume::Dictionary, int64_t> RECONCILIATION_REQUESTED{"reconciliation_requested"};
    static constexpr plume::Signal<plume::Dictionary> CLOUD_EVENT_REQUESTED{"cloud_event_requested"};
    static constexpr plume::Signal<plume::Dictionary> ACHIEVEMENT_EVENT_REQUESTED{"achievement_event_requested"};

    static constexpr size_t SNAPSHOT_BUFFER_SIZE = 64;
    static constexpr size_t REMEMBERED_PINGS = 20;
    static constexpr int64_t RECONNECT_FIRST_DELAY_MS = 500;
    static constexpr int64_t RECONNECT_LONGEST_DELAY_MS = 15000;
    // An admitted link that brings nothing for as long as the remembered pings span (20, one a
    // second) is lost: no pong could count any more. A server that died without a word is
    // noticed by this when the transport's own time-out has not noticed it first.
    static constexpr int64_t SERVER_SILENCE_MS = 20000;
    // A server that does not answer the transport's handshake in this time is not there; the
    // transport alone would try for about half a minute on every attempt.
    static constexpr int64_t CONNECT_DEADLINE_MS = 10000;

    // HTTP settings from the website environment, the system clock.
    CorvaneMultiplayer();
    // A null clock is the system clock.
    explicit CorvaneMultiplayer(plume::HttpSettings http, std::shared_ptr<plume::Clock> clock = nullptr);
    ~CorvaneMultiplayer() override;
    std::string class_name() const override { return "CorvaneMultiplayer"; }

    void configure(const plume::Dictionary& options);
    void update_account_token(std::string_view token);
    bool is_ready_for_gameplay() const;
    // 31 with no lobby id now or before; else the allocation client's code (0 started, 44 busy,
    // 3 not configured).
    int allocate_and_connect(std::string_view lobby_id = "");
    void disconnect_from_server(bool release = true);
    // The new input sequence, or -1 when not ready; an input over the size limit is numbered and
    // counted but not sent.
    int64_t send_input(const plume::Dictionary& input);
    bool send_reliable_event(const plume::Dictionary& event);
    void request_cloud_event(const plume::Dictionary& event);
    void request_achievement_event(const plume::Dictionary& event);
    // {"older", "newer", "alpha"} around render_time_ms - delay_ms on the server's clock. The
    // records are the buffer's own copies: read them, do not change them.
    plume::Dictionary interpolation_pair(int64_t render_time_ms, int64_t delay_ms = 100) const;
    void record_reconciliation(double error_distance);

    // Public fields, read by the kit's users and tests.
    const std::string& environment() const { return environment_; }
    const std::string& game_key() const { return game_key_; }
    const std::string& protocol_version() const { return protocol_version_; }
    const std::string& api_base_url() const { return api_base_url_; }
    const std::string& preferred_region() const { return preferred_region_; }
    int64_t tick_rate() const { return tick_rate_; }
    int64_t snapshot_rate() const { return snapshot_rate_; }
    int64_t max_packet_bytes() const { return max_packet_bytes_; }
    bool reconnect_enabled() const { return reconnect_enabled_; }
    int64_t reconnect_attempt() const { return reconnect_attempt_; }
    int64_t reconnect_max_attempts() const { return reconnect_max_attempts_; }
    int64_t reconnect_next_at_ms() const { return reconnect_next_at_ms_; }
    const plume::Dictionary& allocation() const { return allocation_; }
    const std::string& session_resume_token() const { return session_resume_token_; }
    int64_t input_sequence() const { return input_sequence_; }
    int64_t local_tick() const { return local_tick_; }
    const CorvaneNetworkMetrics& metrics() const { return metrics_; }
    // Every byte the transport has taken in, for a client's own figures.
    uint64_t received_bytes() const { return host_.received_bytes(); }
    const std::shared_ptr<CorvaneRealtimeTicketClient>& ticket_client() const { return tickets_; }
    size_t buffered_snapshots() const { return snapshots_.size(); }
    size_t remembered_pings() const { return ping_sent_at_.size(); }
    int64_t ping_sequence() const { return ping_sequence_; }
    const std::string& last_lobby_id() const { return last_lobby_id_; }
    bool transport_connected() const { return transport_connected_; }
    // An allocation's host name is being looked up before the transport dials it.
    bool resolving() const { return resolving_; }
    bool admitted() const { return admitted_; }
    std::optional<int64_t> last_state_sequence() const { return freshness_.highest(); }
    // Allocation replies dropped because the caller had left before they came (each released).
    int64_t late_allocations_dropped() const { return late_allocations_dropped_; }

    // The wire's incoming calls, as the transport hands them over (tests feed records here too).
    void receive(WireCall call, const plume::Dictionary& record);

protected:
    void enter_tree() override;
    void exit_tree() override;
    void process(double delta) override;

private:
    struct Buffered {
        int64_t server_time_ms = 0;
        plume::Dictionary snapshot;
    };

    void on_allocation_received(const plume::Dictionary& reply);
    void on_allocation_failed(const std::string& message);
    void on_transport_connected();
    void on_transport_lost();
    void on_admission_result(const plume::Dictionary& result);
    void on_snapshot(const plume::Dictionary& snapshot);
    void on_delta(const plume::Dictionary& delta);
    void on_reliable_event(const plume::Dictionary& event);
    void on_pong(const plume::Dictionary& pong);

    void dial(const std::string& address);
    void watch_link();
    void schedule_reconnect(const std::string& reason);
    void close_transport();
    void send_ping();
    bool send_call(WireCall call, const plume::Dictionary& record);
    bool fits(const plume::Dictionary& record) const;
    void emit_metrics();
    void set_connection_state(const std::string& state, const std::string& detail);
    void set_admission_state(const std::string& state, const std::string& detail);
    void configure_tickets();
    std::string allocation_lobby_id() const;

    std::shared_ptr<plume::Clock> clock_;
    plume::HttpSettings http_;
    std::shared_ptr<CorvaneRealtimeTicketClient> tickets_;

    std::string environment_ = "sandbox";
    std::string game_key_;
    std::string protocol_version_;
    std::string api_base_url_;
    std::string account_token_;
    std::string preferred_region_ = "default";
    int64_t tick_rate_ = 60;
    int64_t snapshot_rate_ = 20;
    int64_t max_packet_bytes_ = DEFAULT_MAX_PACKET_BYTES;
    bool reconnect_enabled_ = true;
    int64_t reconnect_attempt_ = 0;
    int64_t reconnect_max_attempts_ = 8;
    int64_t reconnect_next_at_ms_ = 0;
    plume::Dictionary allocation_;
    std::string session_resume_token_;
    int64_t input_sequence_ = 0;
    int64_t local_tick_ = 0;
    CorvaneNetworkMetrics metrics_;

    WireHost host_;
    WireHost::Events host_events_;
    HostResolver resolver_;
    bool resolving_ = false;
    int dial_port_ = 0;
    std::string dial_region_;
    // When the transport started dialling, and when the server was last heard from (ms).
    int64_t dialled_at_ms_ = 0;
    int64_t last_heard_ms_ = 0;
    bool transport_connected_ = false;
    bool admitted_ = false;
    StateFreshness freshness_;
    std::deque<Buffered> snapshots_;
    int64_t ping_sequence_ = 0;
    std::deque<std::pair<int64_t, int64_t>> ping_sent_at_;  // sequence, monotonic ms; oldest first
    double ping_clock_ = 0.0;
    double tick_clock_ = 0.0;
    std::string pending_ticket_;
    std::string pending_allocation_id_;
    std::string last_lobby_id_;
    // The serial of the allocation request whose reply is still wanted (0: none).
    int64_t wanted_allocation_serial_ = 0;
    int64_t late_allocations_dropped_ = 0;
};

}  // namespace corvane
