#pragma once
// The game server's side of admission: asks the maker's admission service whether a connecting
// client's ticket is good (the answer's record is the client's claims) and tells it when an
// admitted session ended. Every request is a signed POST of its own; several may be in flight and
// their answers come back in any order, on the main thread, by the class's typed signals.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "plume/clock.hpp"
#include "plume/http.hpp"
#include "plume/node.hpp"
#include "plume/variant.hpp"

namespace corvane {

inline constexpr std::string_view ADMISSION_CONSUME_PATH = "/api/games/realtime/server/admission/consume";
inline constexpr std::string_view SESSION_DISCONNECTED_PATH = "/api/games/realtime/server/session/disconnected";

// Connections a game server keeps to the maker's service. A burst of admissions (a full server's
// crews arriving at once) then takes turns on a few kept-alive connections instead of opening a
// TLS connection each, whose buffers would stay in the process's heap long after the burst.
inline constexpr long SERVICE_CONNECTIONS = 8;
// The settings with that cap, unless the caller set one.
plume::HttpSettings with_service_connection_cap(plume::HttpSettings http);

class CorvaneServerAdmissionClient : public plume::Node {
public:
    // (peer_id, claims) the service vouched for the ticket; claims unchanged.
    static constexpr plume::Signal<int64_t, plume::Dictionary> ADMISSION_ACCEPTED{"admission_accepted"};
    // (peer_id, reason) refused, the reason cut to 160 characters.
    static constexpr plume::Signal<int64_t, std::string> ADMISSION_REJECTED{"admission_rejected"};
    // (allocation_id) the service took a session's end.
    static constexpr plume::Signal<std::string> DISCONNECT_RECORDED{"disconnect_recorded"};

    static constexpr double MIN_TIMEOUT_SECONDS = 2.0;
    static constexpr double MAX_TIMEOUT_SECONDS = 30.0;
    static constexpr double DEFAULT_TIMEOUT_SECONDS = 10.0;
    static constexpr size_t MAX_RESPONSE_BYTES = 262144;

    // HTTP settings from the website environment (GAME_CA_FILE, GAME_CONNECT_TO), the system clock.
    CorvaneServerAdmissionClient();
    // A null clock is the system clock; it stamps the signatures.
    explicit CorvaneServerAdmissionClient(plume::HttpSettings http, std::shared_ptr<plume::Clock> clock = nullptr);
    std::string class_name() const override { return "CorvaneServerAdmissionClient"; }

    // "api_base_url" (else "registry_api_base_url"), "server_id", "server_auth_secret",
    // "request_timeout_seconds"; an absent option keeps the current value.
    void configure(const plume::Dictionary& options);
    // A root, a server id and a usable secret.
    bool ready_for_admission() const;

    // Has the admission request's ticket verified for the peer. Refusals found here are signalled
    // before it returns: 3 unconfigured, 31 missing credentials, or the code of a post that could
    // not start. 0 means the answer comes later by signal.
    virtual int verify(int64_t peer_id, const plume::Dictionary& payload);
    // Reports an admitted session's end; 31 (no signal) for an id that cleans to nothing or an
    // unready client. A report that fails is dropped.
    virtual int notify_disconnected(std::string_view allocation_id);

    const std::string& api_base_url() const { return api_base_url_; }
    const std::string& server_id() const { return server_id_; }
    double request_timeout_seconds() const { return timeout_seconds_; }
    size_t requests_in_flight() const { return pending_.size(); }

protected:
    void enter_tree() override;

private:
    struct Pending {
        bool verification = true;
        int64_t peer_id = 0;
        std::string allocation_id;
    };
    int post(std::string_view path, const plume::Dictionary& body, Pending pending);
    void finish(int64_t request_id, const plume::HttpResponse& response);
    void refuse(int64_t peer_id, std::string_view reason);

    std::shared_ptr<plume::HttpClient> http_;
    std::shared_ptr<plume::Clock> clock_;
    plume::SceneTree* serviced_by_ = nullptr;
    std::string api_base_url_;
    std::string server_id_;
    std::string secret_;
    double timeout_seconds_ = DEFAULT_TIMEOUT_SECONDS;
    std::map<int64_t, Pending> pending_;
};

}  // namespace corvane
