#pragma once
// The kit's listener for game servers: the server end of the native transport and the part that
// speaks HTTP. Its host (ListenerPeers) gives each connection a 15 s admission window, has the
// ticket verified by the admission client, keeps the admitted peers with their claims and sends
// what its user gives it; it knows no lobby or game rule. The registry reporter (a signed
// heartbeat every 15 s, the drain notice, signed result posts) runs whether or not a host was
// started, driven by the frames of the tree it is in. Its signals are the typed handles at the
// top of the class.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "kit/listener_peers.hpp"
#include "kit/server_admission_client.hpp"
#include "plume/clock.hpp"
#include "plume/http.hpp"
#include "plume/node.hpp"
#include "plume/variant.hpp"

namespace corvane {

inline constexpr std::string_view HEARTBEAT_PATH = "/api/games/realtime/server/heartbeat";
inline constexpr std::string_view DRAIN_PATH = "/api/games/realtime/server/drain";
// The signed game paths, below "/api/games/<game key>": post_signed sends nowhere else, so a
// listener posts only for the game it was configured with.
inline constexpr std::array<std::string_view, 1> SIGNED_GAME_POST_PATHS = {"/server/result"};
inline constexpr const char* REGISTRY_LOG_PREFIX = "CORVANE_SERVER_REGISTRY | ";

// The listener's settings as configure leaves them.
struct ServerSettings {
    std::string server_id;
    std::string environment = "sandbox";
    std::string game_key;
    std::string protocol_version;
    std::string region_id = "default";
    std::string endpoint;
    std::string registry_api_base_url;
    int64_t capacity = 32;
    int64_t tick_rate = 60;
    int64_t snapshot_rate = 20;
    std::string build_version;
    int64_t max_packet_bytes = 65536;
    bool defer_admission_acceptance = false;
    bool heartbeat_enabled = true;
    bool heartbeat_fail_closed = false;
    int64_t startup_heartbeat_failure_limit = 4;
    int64_t runtime_heartbeat_failure_limit = 12;
    // Connections one IPv4 address may hold; it may open twice as many a second.
    int64_t max_peers_per_address = 4;
};

class CorvaneDedicatedServer : public plume::Node {
public:
    using PeerRecord = plume::Signal<int64_t, plume::Dictionary>;
    // (port) start succeeded.
    static constexpr plume::Signal<int64_t> SERVER_STARTED{"server_started"};
    // (peer_id, payload) a request passed the checks while the admission client was not ready;
    // the user decides.
    static constexpr PeerRecord ADMISSION_REQUESTED{"admission_requested"};
    // (peer_id, claims) verified, acceptance deferred; the user decides.
    static constexpr PeerRecord ADMISSION_VERIFIED{"admission_verified"};
    // (peer_id, claims) accept_admission admitted the peer.
    static constexpr PeerRecord ADMISSION_ACCEPTED{"admission_accepted"};
    // (peer_id, reason) reject_admission ran, the reason cut to 160.
    static constexpr plume::Signal<int64_t, std::string> ADMISSION_REJECTED{"admission_rejected"};
    // (peer_id, claims) an admitted connection ended.
    static constexpr PeerRecord PEER_SESSION_DISCONNECTED{"peer_session_disconnected"};
    // (peer_id, packet) an admitted peer's input within the limit.
    static constexpr PeerRecord INPUT_RECEIVED{"input_received"};
    // (peer_id, event) an admitted peer's event within the limit.
    static constexpr PeerRecord RELIABLE_EVENT_RECEIVED{"reliable_event_received"};
    // (payload) a heartbeat was answered with success.
    static constexpr plume::Signal<plume::Dictionary> REGISTRY_HEARTBEAT_SUCCEEDED{"registry_heartbeat_succeeded"};
    // (reason, consecutive failures) a heartbeat failed.
    static constexpr plume::Signal<std::string, int64_t> REGISTRY_HEARTBEAT_FAILED{"registry_heartbeat_failed"};
    // begin_drain ran.
    static constexpr plume::Signal<> DRAIN_STARTED{"drain_started"};
    // (path, ok, payload) a post_signed request finished.
    static constexpr plume::Signal<std::string, bool, plume::Dictionary> SIGNED_REQUEST_COMPLETED{
        "signed_request_completed"};

    static constexpr int64_t ADMISSION_TIMEOUT_MS = 15000;
    static constexpr double HEARTBEAT_INTERVAL_SECONDS = 15.0;
    static constexpr double HEARTBEAT_RETRY_SECONDS = 3.0;
    static constexpr int64_t STARTUP_HEARTBEAT_FAILURE_LIMIT = 4;
    static constexpr int64_t RUNTIME_HEARTBEAT_FAILURE_LIMIT = 12;
    static constexpr int FAIL_CLOSED_EXIT_CODE = 78;
    static constexpr int REGISTRY_TIMEOUT_MS = 10000;
    static constexpr size_t REGISTRY_MAX_REPLY_BYTES = 65536;
    static constexpr int SIGNED_POST_TIMEOUT_MS = 12000;

    // HTTP settings from the website environment (GAME_CA_FILE, GAME_CONNECT_TO), the system clock.
    // The start, the admission answers, the sends and the signed posts are virtual so that a
    // game's tests can stand a recording listener in for the transport.
    CorvaneDedicatedServer();
    // A null clock is the system clock: it stamps signatures and the start time, and will time
    // the admission windows.
    explicit CorvaneDedicatedServer(plume::HttpSettings http, std::shared_ptr<plume::Clock> clock = nullptr);
    std::string class_name() const override { return "CorvaneDedicatedServer"; }

    // Applies every key anew (an absent key takes its default or keeps the current value, as
    // each setting says) and configures the admission client with the root, id and secret.
    void configure(const plume::Dictionary& options);
    // Sessions held on other transports; clamped to 0..capacity.
    void set_external_session_count(int64_t count);

    // 3 without server id, game key or protocol version; 4 without a usable admission client; else
    // the transport's code, or 0 once the host serves (the first heartbeat goes out then).
    virtual int start(int port, const std::string& bind_address = "*");
    bool is_listening() const { return peers_.is_open(); }
    int port() const { return peers_.port(); }

    virtual void accept_admission(int64_t peer_id, const plume::Dictionary& claims);
    virtual void reject_admission(int64_t peer_id, const std::string& reason);
    // An admitted peer gets a "disconnect_notice" (reason cut to 120); the connection is dropped
    // 0.1 s later either way. With `notify_registry` false its session end is not reported.
    virtual void disconnect_peer(int64_t peer_id, const std::string& reason = "server_disconnect",
                                 bool notify_registry = true);

    // False, and nothing sent, for a peer not admitted or a record over the size limit. A broadcast
    // is encoded once; with nobody to send to it is true.
    virtual bool send_snapshot(int64_t peer_id, const plume::Dictionary& snapshot);
    bool broadcast_snapshot(const plume::Dictionary& snapshot);
    virtual bool send_delta(int64_t peer_id, const plume::Dictionary& delta);
    bool broadcast_delta(const plume::Dictionary& delta);
    // A snapshot or delta its sender encoded once (encode_packet_into), under the same rules.
    virtual bool send_encoded(int64_t peer_id, const EncodedRecord& encoded);
    virtual bool send_reliable_event(int64_t peer_id, const plume::Dictionary& event);
    // To the admitted peers whose claims name `lobby_id`; every admitted peer when it is empty.
    bool broadcast_reliable_event(const plume::Dictionary& event, const std::string& lobby_id = "");

    size_t pending_admissions() const { return peers_.pending_count(); }
    // Peers dropped because their packets kept failing to decode.
    uint64_t undecodable_drops() const { return peers_.host().undecodable_drops(); }
    virtual size_t admitted_count() const { return peers_.table().count(PeerState::Admitted); }
    virtual bool is_admitted(int64_t peer_id) const {
        return valid_peer(peer_id) && peers_.is_admitted(static_cast<uint32_t>(peer_id));
    }
    // A deep copy; empty when the peer is not admitted.
    virtual plume::Dictionary claims_of(int64_t peer_id) const;
    // Every connection and where it stands.
    const PeerTable& peer_table() const { return peers_.table(); }

    // Stands another admission client in for the listener's own (tests); null restores it.
    void set_admission(ListenerAdmission* admission);
    // Where the admission client's answers go.
    void verification_accepted(int64_t peer_id, const plume::Dictionary& claims);
    void verification_refused(int64_t peer_id, const std::string& reason);

    // One heartbeat now (also called by the timer, and by users that report for themselves).
    void send_heartbeat();
    // Starts draining for good and tells the registry; a busy registry channel drops the notice.
    void begin_drain(bool offline = false);
    // A signed POST of `body` to an allowed path, on a request of its own. 4 for a path outside
    // the allow-list, no registry root or an unusable secret; 30 for a body over the size limit;
    // else 0 or the code of a request that could not start. The outcome comes by
    // signed_request_completed, with the keys of `context` the reply lacks copied in.
    virtual int post_signed(std::string_view path, const plume::Dictionary& body,
                            const plume::Dictionary& context = plume::Dictionary());

    const ServerSettings& settings() const { return settings_; }
    bool draining() const { return draining_; }
    int64_t external_session_count() const { return external_session_count_; }
    int64_t startup_heartbeat_failure_limit() const { return settings_.startup_heartbeat_failure_limit; }
    int64_t heartbeat_failures() const { return heartbeat_failures_; }
    bool heartbeat_ever_succeeded() const { return heartbeat_succeeded_; }
    int64_t heartbeat_attempts() const { return heartbeat_attempts_; }
    double heartbeat_interval() const { return heartbeat_interval_; }
    bool registry_request_in_flight() const { return registry_request_id_ != 0; }
    size_t signed_posts_in_flight() const { return signed_posts_.size(); }
    bool exit_pending() const { return exit_pending_; }
    const std::string& runtime_instance_id() const { return runtime_instance_id_; }
    int64_t process_started_unix() const { return process_started_unix_; }
    // The heartbeat's record as it would go out now.
    plume::Dictionary heartbeat_body() const;
    const std::shared_ptr<CorvaneServerAdmissionClient>& admission_client() const { return admission_; }
    const std::shared_ptr<plume::Clock>& clock() const { return clock_; }

protected:
    void enter_tree() override;
    void process(double delta) override;

private:
    // The admission client behind the seam the transport asks.
    class ClientAdmission : public ListenerAdmission {
    public:
        explicit ClientAdmission(const std::shared_ptr<CorvaneServerAdmissionClient>& client) : client_(client) {}
        bool ready_for_admission() const override { return client_->ready_for_admission(); }
        int verify(uint32_t peer_id, const plume::Dictionary& payload) override {
            return client_->verify(peer_id, payload);
        }
        int notify_disconnected(const std::string& allocation_id) override {
            return client_->notify_disconnected(allocation_id);
        }

    private:
        const std::shared_ptr<CorvaneServerAdmissionClient>& client_;
    };
    static bool valid_peer(int64_t peer_id) { return peer_id > 0 && peer_id <= UINT32_MAX; }

    int post_on_registry_channel(std::string_view path, const plume::Dictionary& body);
    void finish_registry_request(const plume::HttpResponse& response);
    void finish_signed_post(int64_t request_id, const plume::HttpResponse& response);
    void heartbeat_succeeded(const plume::Dictionary& reply);
    void heartbeat_failed(std::string_view reason);
    bool signing_ready() const;
    void log_registry_out(std::string_view event) const;

    struct SignedPost {
        std::string path;
        plume::Dictionary context;
    };

    std::shared_ptr<plume::HttpClient> http_;
    std::shared_ptr<plume::Clock> clock_;
    std::shared_ptr<CorvaneServerAdmissionClient> admission_;
    plume::SceneTree* serviced_by_ = nullptr;
    ServerSettings settings_;
    std::string secret_;
    bool draining_ = false;
    int64_t external_session_count_ = 0;

    std::string runtime_instance_id_;
    int64_t process_started_unix_ = 0;
    int64_t heartbeat_failures_ = 0;
    int64_t heartbeat_attempts_ = 0;
    bool heartbeat_succeeded_ = false;
    double heartbeat_interval_ = HEARTBEAT_INTERVAL_SECONDS;
    double heartbeat_elapsed_ = 0.0;
    bool exit_pending_ = false;
    uint64_t exit_frame_ = 0;

    int64_t registry_request_id_ = 0;
    std::string registry_path_;
    std::map<int64_t, SignedPost> signed_posts_;

    ClientAdmission client_admission_;
    ListenerAdmission* admission_seam_ = nullptr;
    ListenerPeers peers_;
};

}  // namespace corvane
