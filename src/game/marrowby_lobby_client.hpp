#pragma once
// The client of the website's native lobby service: list, create, join, save a loadout profile,
// heartbeat and leave. One request runs at a time; a profile that arrives meanwhile waits as the
// one pending profile, every other request is refused. Outcomes leave by the class's signals.
// The multiplayer bridges own one each, as their child "LobbyClient".
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "plume/http.hpp"
#include "plume/node.hpp"
#include "plume/page_bridge.hpp"
#include "plume/variant.hpp"

namespace marrowby {

class PageFetchChannel;

// A typed join code as the service keys it: upper case, only A-Z and 0-9, at most 12 characters.
std::string lobby_room_code(std::string_view text);

class MarrowbyLobbyClient : public plume::Node {
public:
    static constexpr plume::Signal<plume::Array> LOBBIES_RECEIVED{"lobbies_received"};
    static constexpr plume::Signal<plume::Dictionary> LOBBY_READY{"lobby_ready"};
    static constexpr plume::Signal<plume::Dictionary> LOBBY_UPDATED{"lobby_updated"};
    // (lobby id)
    static constexpr plume::Signal<std::string> LOBBY_LEFT{"lobby_left"};
    // (message)
    static constexpr plume::Signal<std::string> REQUEST_FAILED{"request_failed"};

    static constexpr double HEARTBEAT_SECONDS = 45.0;
    static constexpr int REQUEST_TIMEOUT_MS = 12000;
    static constexpr size_t MAX_REPLY_BYTES = 262144;
    static constexpr size_t LOBBY_ID_MAX_CHARS = 96;
    static constexpr const char* LOBBIES_PATH = "/api/games/marrowby-native/lobbies";

    // Results: 0 when sent (or nothing needed sending), corvane's "not configured" when refused
    // before it started, another code when the HTTP client could not start it.
    static constexpr int RESULT_OK = 0;
    static constexpr int RESULT_UNCONFIGURED = 3;
    static constexpr int RESULT_START_FAILED = 8;

    MarrowbyLobbyClient();
    ~MarrowbyLobbyClient() override;
    std::string class_name() const override { return "MarrowbyLobbyClient"; }

    // How requests reach the website (trust and connect-to); by default the build's, or the
    // environment's override. Takes effect from the next request.
    void set_http_settings(plume::HttpSettings settings);

    // Browser builds: every request goes through the page's fetch, which carries the site's
    // session, so no request needs or carries a bearer token. A null page leaves the client
    // without a transport.
    void use_page(std::shared_ptr<plume::PageBridge> page);
    bool uses_page() const { return browser_; }
    PageFetchChannel* page_fetch() const { return page_fetch_.get(); }
    // The id of the page request in flight; 0 when none.
    int64_t page_request_id() const { return page_request_id_; }

    void configure(const std::string& website_root, const std::string& token);
    int list_lobbies();
    int create_lobby(const std::string& visibility, int64_t max_players);
    int join_lobby(const std::string& room_code, const std::string& lobby_id = "");
    int update_profile(const plume::Dictionary& profile);
    int leave_current();
    // Forgets the lobby here only; the website is not told.
    void clear_local_lobby();

    std::string current_lobby_id() const;
    bool request_in_flight() const;
    const std::string& operation_in_flight() const { return in_flight_; }
    bool heartbeat_running() const { return heartbeat_running_; }
    bool has_pending_profile() const { return pending_profile_.has_value(); }

    // What a finished request brings back: `connected` false when no HTTP status came. Public so
    // the fuzz target feeds replies without a network.
    void complete(const std::string& operation, bool connected, int status, std::string_view body);

    std::string api_base_url;
    std::string access_token;
    plume::Dictionary current_lobby;
    std::string last_failed_operation;
    std::string last_completed_operation;

protected:
    void enter_tree() override;
    void ready() override;
    void process(double delta) override;

private:
    bool refused_by_readiness(bool account_needed);
    bool account_needed(bool needed) const { return needed && !browser_; }
    int send_through_page(const std::string& operation, const std::string& method, const std::string& url,
                          const std::string& body);
    int send(const std::string& operation, const std::string& method, const std::string& path,
             const std::optional<plume::Dictionary>& body);
    void fail(const std::string& operation, const std::string& message);
    void refuse(const std::string& message);
    void start_heartbeat();
    void stop_heartbeat();
    void heartbeat();
    void queue_pending_flush();
    void flush_pending_profile();

    bool browser_ = false;
    std::shared_ptr<plume::PageBridge> page_;
    std::unique_ptr<PageFetchChannel> page_fetch_;
    int64_t page_request_id_ = 0;
    std::optional<plume::HttpSettings> http_settings_;
    std::shared_ptr<plume::HttpClient> http_;
    int64_t request_id_ = 0;
    std::string in_flight_;
    std::optional<plume::Dictionary> pending_profile_;
    std::string pending_lobby_id_;
    bool heartbeat_running_ = false;
    double heartbeat_elapsed_ = 0.0;
};

}  // namespace marrowby
