#pragma once
// The kit's ready-made rooms for games whose host player runs the game: links the account, lists,
// creates and joins rooms at the website's rooms service, keeps the joined room alive, asks for a
// server allocation and hands it on. Leaving or failing releases the allocation and leaves the room
// through a clean-up queue that retries what the service did not answer, and results that arrive
// too late are cleaned up too. One request at a time; a room action starts only from idle. Browser
// builds send the calls through the page's own session (the web session transport); a browser
// request given up after 20 s is remembered for 10 minutes so that a reply arriving late is
// cleaned up too.
//
// Signals:
//   status_changed(text)            a text for the player (at most 300 characters)
//   admission_ready(allocation)     the allocation to hand to the room session
//   lobbies_received(rows)          the room list
//   lobby_changed(room)             the room held (empty when left)
//   activity_changed()
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/account_client.hpp"
#include "kit/web_session_transport.hpp"
#include "plume/clock.hpp"
#include "plume/http.hpp"
#include "plume/node.hpp"
#include "plume/page_bridge.hpp"
#include "plume/variant.hpp"

namespace corvane {

namespace managed_lobby_message {
inline constexpr std::string_view ENTER_CODE = "Enter the room code from your friend.";
inline constexpr std::string_view BUSY = "Leave the current room or finish the current request first.";
inline constexpr std::string_view SIGN_IN = "Sign in on the website, then return to the game and open Rooms.";
inline constexpr std::string_view LINK_NOT_STARTED = "Account linking could not start. Please try again.";
inline constexpr std::string_view CODE_COPIED = "Link code copied. Approve it on CORVANE, then return here.";
inline constexpr std::string_view LINK_CODE = "Link code: %s. Choose Open account link and approve it on CORVANE.";
inline constexpr std::string_view LINKED = "Account linked. Create or join a room.";
inline constexpr std::string_view SESSION_UNAVAILABLE =
    "Your website session is unavailable. Sign in and reload the game.";
inline constexpr std::string_view NOT_STARTED = "The room request could not start. Please try again.";
inline constexpr std::string_view UNREACHABLE = "The room could not be reached. Please try again.";
inline constexpr std::string_view TOO_LONG = "The website took too long. This request was cancelled; please try again.";
inline constexpr std::string_view LISTED = "Choose a public room, create one, or enter a friend's code.";
inline constexpr std::string_view INCOMPLETE = "The website returned an incomplete room. Please try again.";
inline constexpr std::string_view CONNECTING = "Connecting to your room…";
inline constexpr std::string_view PROTOCOL_MISMATCH =
    "This room uses a different multiplayer protocol. Choose a compatible room or game build.";
inline constexpr std::string_view NO_TICKET =
    "The room did not provide a connection ticket. Please leave and rejoin the room.";
}  // namespace managed_lobby_message

// A room list row as the lobby panel shows it: "NAME · CODE · COUNT/MAX · Join"; the name is the
// host player's, else "host_name", else "name", else "Room " and the code.
std::string managed_lobby_row_text(const plume::Dictionary& row);

class CorvaneManagedLobbySession : public plume::Node {
public:
    static constexpr int64_t REQUEST_TIMEOUT_MS = 20000;
    static constexpr int64_t LATE_KEEP_MS = 600000;
    static constexpr int HTTP_TIMEOUT_MS = 15000;
    static constexpr size_t MAX_REPLY_BYTES = 524288;
    static constexpr double HEARTBEAT_SECONDS = 30.0;
    static constexpr int CLEANUP_RETRIES = 2;
    static constexpr size_t STATUS_MAX_CHARACTERS = 300;

    CorvaneManagedLobbySession();
    ~CorvaneManagedLobbySession() override;
    std::string class_name() const override { return "CorvaneManagedLobbySession"; }

    void configure(std::string_view game_key, std::string_view protocol_version, int capacity = 4);
    bool active() const;
    void list_lobbies();
    void create_lobby(std::string_view visibility = "public");
    void join_lobby(std::string_view room_code);
    void join_online() { list_lobbies(); }
    void link_account();
    void open_approval();
    void copy_pair_code();
    void cancel();

    // Created with the session; whoever builds the session may set its website and credential
    // store before the session enters the tree.
    CorvaneBrowserAccountClient& account() { return *account_; }
    // The clock of the request time-out and of the late list, shared with the account client.
    void set_clock(std::shared_ptr<plume::Clock> clock);
    // The page of a browser build, for the session and its account client; plume's page unless set
    // (before the session enters the tree).
    void set_page(std::shared_ptr<plume::PageBridge> page);
    // Browser builds put "/SandBox" before every path; the build's own setting unless changed.
    bool sandbox;
    std::shared_ptr<CorvaneWebSessionTransport> web_transport() const { return web_; }
    size_t late_request_count() const { return late_.size(); }
    const std::string& game_key() const { return game_key_; }
    int max_players() const { return max_players_; }
    const plume::Dictionary& current_lobby() const { return current_lobby_; }
    const plume::Dictionary& allocation() const { return allocation_; }
    const std::string& operation() const { return operation_; }
    size_t cleanup_queue_size() const { return queue_.size(); }
    // Every request the session has made, by action (for the program's log and tests).
    const std::vector<std::string>& requests_made() const { return requests_made_; }

protected:
    void enter_tree() override;
    void exit_tree() override;
    void process(double delta) override;

private:
    struct Cleanup {
        std::string action;
        plume::Dictionary body;
        int attempts = 0;
    };
    bool idle() const;
    void start_action(const std::string& action, const plume::Dictionary& body);
    void request(const std::string& action, const plume::Dictionary& body);
    void complete(int status, const plume::Dictionary& reply, const std::string& transport_error);
    void web_reply(const plume::Array& args);
    void succeed(const std::string& action, const plume::Dictionary& body, const plume::Dictionary& reply);
    void cleanup_step();
    void queue_cleanup(const std::string& action, const plume::Dictionary& body);
    void late_result(const std::string& action, const plume::Dictionary& result);
    void abandon();
    void account_failure(std::string_view message);
    void status(std::string_view text);
    std::string base_url() const;

    std::string game_key_;
    std::string protocol_;
    int max_players_ = 4;
    plume::Dictionary current_lobby_;
    plume::Dictionary allocation_;
    std::shared_ptr<CorvaneBrowserAccountClient> account_;
    std::shared_ptr<plume::HttpClient> http_;
    std::shared_ptr<plume::Clock> clock_;
    std::shared_ptr<plume::PageBridge> page_;
    std::shared_ptr<CorvaneWebSessionTransport> web_;
    int64_t web_id_ = 0;
    struct Late {
        std::string action;
        int64_t started_ms = 0;
    };
    std::map<int64_t, Late> late_;
    plume::SceneTree* serviced_by_ = nullptr;
    int64_t http_id_ = 0;
    std::string operation_;
    plume::Dictionary operation_body_;
    std::vector<Cleanup> queue_;
    bool has_task_ = false;
    Cleanup task_;
    bool wanted_ = false;
    bool cancelled_ = false;
    bool has_deferred_ = false;
    std::string deferred_action_;
    plume::Dictionary deferred_body_;
    double heartbeat_clock_ = 0.0;
    int64_t request_started_ms_ = 0;
    bool timeout_reported_ = false;
    std::vector<std::string> requests_made_;
};

}  // namespace corvane
