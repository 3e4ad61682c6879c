#pragma once
// The allocation client: asks the maker's web service for a dedicated server for a lobby
// (optionally resuming an earlier allocation) and releases an allocation no longer wanted. One
// request at a time on its own HTTP client, no queue and no cancel; outcomes come by signal on
// the main thread (the typed handles at the top of the class).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "plume/http.hpp"
#include "plume/node.hpp"
#include "plume/variant.hpp"

namespace corvane {

inline constexpr std::string_view ALLOCATE_PATH = "/api/games/realtime/allocate";
inline constexpr std::string_view RELEASE_PATH = "/api/games/realtime/allocation/release";
inline constexpr const char* ALLOCATION_FAILED_MESSAGE = "Multiplayer allocation request failed.";

class CorvaneRealtimeTicketClient : public plume::Node {
public:
    // (reply) a successful allocation, the whole reply record.
    static constexpr plume::Signal<plume::Dictionary> ALLOCATION_RECEIVED{"allocation_received"};
    // (message) any failed request, allocation or release.
    static constexpr plume::Signal<std::string> ALLOCATION_FAILED{"allocation_failed"};
    // (allocation_id) a successful release ("" when the reply names none).
    static constexpr plume::Signal<std::string> ALLOCATION_RELEASED{"allocation_released"};

    static constexpr int TIMEOUT_MS = 15000;
    static constexpr size_t MAX_REPLY_BYTES = 262144;

    // HTTP settings from the website environment (GAME_CA_FILE, GAME_CONNECT_TO).
    CorvaneRealtimeTicketClient();
    explicit CorvaneRealtimeTicketClient(plume::HttpSettings http);
    std::string class_name() const override { return "CorvaneRealtimeTicketClient"; }

    void configure(std::string_view api_base_url, std::string_view bearer_token, std::string_view game_key,
                   std::string_view protocol_version, std::string_view preferred_region = "default");

    // 0 when the request started; 44 outside the tree or while busy, 3 when not configured, else
    // the code of a request that could not start (no signal then).
    int allocate(std::string_view lobby_id = "", std::string_view resume_allocation_id = "",
                 std::string_view resume_allocation_token = "");
    // Needs no token of its own: it sends whatever the fields hold.
    int release(std::string_view allocation_id, std::string_view allocation_token);

    const std::string& api_base_url() const { return api_base_url_; }
    const std::string& game_key() const { return game_key_; }
    const std::string& protocol_version() const { return protocol_version_; }
    const std::string& preferred_region() const { return preferred_region_; }
    // "allocate" or "release" while a request is in flight, else "".
    const std::string& pending_action() const { return pending_action_; }
    bool busy() const { return !pending_action_.empty(); }
    // Every started request gets the next serial. While a signal of a completion runs, these name
    // the request it answers (0 and "" otherwise), so the owner can tell a reply it still wants.
    int64_t last_request_serial() const { return serial_; }
    int64_t completing_serial() const { return completing_serial_; }
    const std::string& completing_action() const { return completing_action_; }

protected:
    void enter_tree() override;

private:
    int start(std::string_view action, std::string_view path, const plume::Dictionary& body);
    void finish(const plume::HttpResponse& response);

    std::shared_ptr<plume::HttpClient> http_;
    plume::SceneTree* serviced_by_ = nullptr;
    std::string api_base_url_;
    std::string bearer_token_;
    std::string game_key_;
    std::string protocol_version_;
    std::string preferred_region_ = "default";
    std::string pending_action_;
    int64_t serial_ = 0;
    int64_t completing_serial_ = 0;
    std::string completing_action_;
};

// Lower-cases ASCII letters (the kit's keys and regions are ASCII).
std::string lowercase_ascii(std::string_view text);
// Without surrounding white space.
std::string trim_white_space(std::string_view text);

}  // namespace corvane
