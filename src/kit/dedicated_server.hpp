#pragma once
// The kit's listener for game servers. Today it holds the part that speaks HTTP: the registry
// reporter (a signed heartbeat every 15 s, the drain notice, signed result posts) and the
// admission client that has each client's ticket verified. The transport that admits peers plugs
// in here: it fills `admitted_peers_` and `pending_admissions_`, which the heartbeat reports.
// The reporter runs whether or not a host was started, driven by the frames of the tree it is in.
//
// Signals:
//   registry_heartbeat_succeeded(payload)             a heartbeat was answered with success
//   registry_heartbeat_failed(reason, failures)       a heartbeat failed; consecutive failures
//   drain_started()                                   begin_drain ran
//   signed_request_completed(path, ok, payload)       a post_signed request finished
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "kit/server_admission_client.hpp"
#include "plume/clock.hpp"
#include "plume/http.hpp"
#include "plume/node.hpp"
#include "plume/variant.hpp"

namespace corvane {

inline constexpr std::string_view HEARTBEAT_PATH = "/api/games/realtime/server/heartbeat";
inline constexpr std::string_view DRAIN_PATH = "/api/games/realtime/server/drain";
// The result paths of the games the kit serves: post_signed sends nowhere else.
inline constexpr std::array<std::string_view, 1> SIGNED_GAME_POST_PATHS = {"/api/games/marrowby/server/result"};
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
};

class CorvaneDedicatedServer : public plume::Node {
public:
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

    // One heartbeat now (also called by the timer, and by users that report for themselves).
    void send_heartbeat();
    // Starts draining for good and tells the registry; a busy registry channel drops the notice.
    void begin_drain(bool offline = false);
    // A signed POST of `body` to an allowed path, on a request of its own. 4 for a path outside
    // the allow-list, no registry root or an unusable secret; 30 for a body over the size limit;
    // else 0 or the code of a request that could not start. The outcome comes by
    // signed_request_completed, with the keys of `context` the reply lacks copied in.
    int post_signed(std::string_view path, const plume::Dictionary& body,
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

    // Peer id -> its claims, for the admitted; peer id -> the deadline (monotonic ms) of its
    // admission window, for connections not yet answered. Kept by the transport.
    std::map<int64_t, plume::Dictionary> admitted_peers_;
    std::map<int64_t, int64_t> pending_admissions_;

private:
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
};

}  // namespace corvane
