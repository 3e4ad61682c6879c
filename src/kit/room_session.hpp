#pragma once
// The kit's room session for games whose host player runs the game: given an allocation onto a
// room server, it connects (ENet natively, a "wss://" WebSocket in browser builds), introduces
// itself with the allocation's admission credentials, keeps the roster, sends the host's state
// ten times a second, forwards members' actions to the host, pings every 3 s and gives up on
// silence. It reaches the game only through CorvaneOnlineScene on the tree's current scene.
// Named "CorvaneRoomSession"; it keeps running while the tree is paused.
//
// Signals:
//   session_started(is_host)   the room server confirmed the join
//   session_ended()            an active session closed
//   roster_changed(players)    a copy of the roster (rows of "id" and "name", both texts)
//   status_changed(text)       a status or failure text for the player (at most 300 characters)
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/wire_host.hpp"
#include "plume/node.hpp"
#include "plume/variant.hpp"
#include "plume/websocket.hpp"

namespace corvane {

class CorvaneManagedLobbySession;
class CorvaneManagedLobbyPanel;

// What a game's scene offers the room session; a scene without it is left alone.
class CorvaneOnlineScene {
public:
    virtual ~CorvaneOnlineScene() = default;
    // The host's state to send; anything but a record is not sent.
    virtual plume::Variant corvane_online_capture() { return plume::Variant(); }
    virtual void corvane_online_apply(const plume::Dictionary& state) { (void)state; }
    virtual void corvane_online_action(const plume::Dictionary& action, const std::string& player_id) {
        (void)action;
        (void)player_id;
    }
};

namespace room_session_message {
inline constexpr std::string_view CONNECTED = "Connected. Share your room code to invite friends.";
inline constexpr std::string_view ENDED = "The room ended. Open Rooms to play again.";
inline constexpr std::string_view NO_BROWSER_ADDRESS =
    "The browser room address is missing. Rebuild this game through Weldrix.";
inline constexpr std::string_view INVALID_ADDRESS = "The room returned an invalid game address.";
inline constexpr std::string_view INCOMPLETE_ADDRESS = "The room returned an incomplete game address.";
inline constexpr std::string_view INVALID_PORT = "The room returned an invalid game port.";
inline constexpr std::string_view CANNOT_CONNECT = "Could not connect to the room. Please try again.";
inline constexpr std::string_view CONNECTION_ENDED = "The room connection ended. Open Rooms to rejoin.";
inline constexpr std::string_view NOT_RESPONDING = "The room stopped responding. Open Rooms and try again.";
inline constexpr std::string_view TOO_LARGE = "This room's game state is too large to send. Please rejoin a new room.";
inline constexpr std::string_view CANNOT_SEND = "Could not send to the room. Open Rooms and try again.";
}  // namespace room_session_message

// A native room address: "enet://HOST:PORT" or "udp://HOST:PORT", split at the last ":", one
// leading "[" and one trailing "]" taken off the host. `error` is the failure text when it fails.
struct RoomEndpoint {
    std::string host;
    int port = 0;
    std::string error;
};
RoomEndpoint parse_room_endpoint(std::string_view endpoint);
// The browser address of an allocation's server record: "websocket_endpoint", else
// "web_endpoint", else `build_url`; "" unless it begins with "wss://".
std::string browser_room_address(const plume::Dictionary& server, std::string_view build_url);

class CorvaneRoomSession : public plume::Node {
public:
    static constexpr size_t MAX_PACKET_BYTES = 262144;
    static constexpr size_t MAX_ACTION_BYTES = 4096;
    static constexpr size_t BUFFER_BYTES = 1048576;
    static constexpr size_t QUEUED_PACKETS = 64;
    static constexpr size_t PACKETS_PER_FRAME = 64;
    static constexpr double JOIN_TIMEOUT_SECONDS = 25.0;
    static constexpr double SILENCE_SECONDS = 20.0;
    static constexpr double PING_SECONDS = 3.0;
    static constexpr double STATE_SECONDS = 0.1;
    static constexpr size_t STATUS_MAX_CHARACTERS = 300;

    CorvaneRoomSession();
    ~CorvaneRoomSession() override;
    std::string class_name() const override { return "CorvaneRoomSession"; }

    bool is_active() const { return active_ && connected(); }
    bool is_host() const { return is_active() && host_; }
    const std::string& local_player_id() const { return local_id_; }
    plume::Array get_players() const { return players_.duplicate(true); }
    // As host straight to the scene's action hook with the local id; as a member an "action" packet.
    void send_action(const plume::Dictionary& action);
    void leave_room();
    void leave() { leave_room(); }

    // Connects to the allocation's server and introduces itself once the link is up.
    void connect_allocation(const plume::Dictionary& allocation);

    // Set up: a game key, not a dedicated server and not the room server's own program.
    bool is_set_up() const { return set_up_; }
    const std::string& protocol() const { return protocol_; }
    const std::string& last_status() const { return last_status_; }
    // Seconds of frames since the server last sent anything.
    double silence_seconds() const { return silence_; }
    // The rooms service side, created when set up; it hands its allocations to connect_allocation.
    CorvaneManagedLobbySession* managed_session() const { return managed_.get(); }
    CorvaneManagedLobbyPanel* panel() const { return panel_.get(); }

protected:
    void enter_tree() override;
    void exit_tree() override;
    void process(double delta) override;

private:
    struct Received {
        bool from_server = true;
        std::string text;
    };
    bool connected() const;
    bool link_up() const;
    void close_connection();
    void fail(std::string_view message);
    void status(std::string_view text);
    bool send_record(const plume::Dictionary& record, size_t limit);
    void handle(const plume::Dictionary& record);
    void take_roster(const plume::Variant& rows);
    CorvaneOnlineScene* scene() const;

    bool set_up_ = false;
    std::string game_key_;
    std::string protocol_;
    // One of the two transports at a time.
    std::unique_ptr<WireHost> enet_;
    std::unique_ptr<plume::WebSocketClient> ws_;
    bool enet_up_ = false;
    bool enet_closed_ = false;
    std::vector<Received> inbox_;
    bool active_ = false;
    bool host_ = false;
    std::string local_id_;
    plume::Array players_;
    bool hello_sent_ = false;
    plume::Dictionary admission_;
    double clock_ = 0.0, silence_ = 0.0, ping_clock_ = 0.0, state_clock_ = 0.0;
    std::string last_status_;
    std::shared_ptr<CorvaneManagedLobbySession> managed_;
    std::shared_ptr<CorvaneManagedLobbyPanel> panel_;
};

}  // namespace corvane
