#pragma once
// The kit's ready-made dedicated server for games without an authority of their own: it relays
// between the players of a room, where the host's game sends its state and the others send
// actions to the host. Native clients come over the reliable-UDP host, browser clients over a
// WebSocket at 127.0.0.1; on both every packet is the JSON text of one record with a "type". It
// admits through the admission client ("RoomAdmission"), reports through a listener used only as
// a reporter ("ServerRegistry", fail-closed), bounds sizes and rates, and drains on the drain
// file. It starts when it enters the tree (a refused start ends the process with exit code 2),
// runs while the tree is paused, and its program steps it at most 30 times a second.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/dedicated_server.hpp"
#include "kit/peer_table.hpp"
#include "kit/server_admission_client.hpp"
#include "kit/wire_host.hpp"
#include "plume/clock.hpp"
#include "plume/http.hpp"
#include "plume/node.hpp"
#include "plume/variant.hpp"
#include "plume/websocket.hpp"

namespace corvane {

namespace room_message {
inline constexpr std::string_view ADMISSION_TIMED_OUT = "Connection timed out. Please join your lobby again.";
inline constexpr std::string_view INTERRUPTED = "Your connection was interrupted. Please join your lobby again.";
inline constexpr std::string_view BUSY = "The game server is busy. Please try again shortly.";
inline constexpr std::string_view INVALID_UPDATE = "The game sent an invalid update. Please rejoin.";
inline constexpr std::string_view TOO_QUICK = "The connection is sending updates too quickly. Please rejoin.";
inline constexpr std::string_view NEEDS_UPDATE = "Your game needs an update before joining this lobby.";
inline constexpr std::string_view NOT_CHECKED = "Website admission could not be checked. Please join again.";
inline constexpr std::string_view NO_LONGER_AVAILABLE =
    "This lobby admission is no longer available. Please join again.";
inline constexpr std::string_view HOST_CONNECTING =
    "The host is still connecting. Please wait a moment, then join again.";
inline constexpr std::string_view REFUSED = "Website admission was rejected. Join with your linked CORVANE account.";
inline constexpr std::string_view HOST_LEFT = "The host left. Create or join another lobby to keep playing.";
inline constexpr std::string_view SHUTDOWN = "This game is updating. Please rejoin in a moment.";
inline constexpr std::string_view DRAIN_NOTICE = "This game is updating. Please finish and rejoin in a moment.";

inline constexpr std::string_view BUILD_MISMATCH = "The game server build does not match its managed environment.";
inline constexpr std::string_view PORTS = "The managed native port and loopback browser listener must be configured.";
inline constexpr std::string_view IDENTITY =
    "The managed server identity or website admission credential is unavailable.";
inline constexpr std::string_view LISTENERS = "The managed game listeners could not start. Check the assigned ports.";
}  // namespace room_message

// The room packet rules on their own, for the server and for the fuzzer.
// The JSON text as a record; nullopt for anything else, text nested past 64 levels included.
std::optional<plume::Dictionary> parse_room_packet(std::string_view text);
// A received "state" or "action" value within the limits: a record whose values lie at most 12
// levels below it, records of at most 2048 keys of at most 128 characters, lists of at most 4096
// items, finite numbers, strings of at most 8192 characters, else only null and truth values.
bool within_room_value_limits(const plume::Variant& value);

class CorvaneRoomServer : public plume::Node {
public:
    static constexpr int64_t MAX_PACKET_BYTES = 262144;
    static constexpr int64_t MAX_ACTION_BYTES = 4096;
    static constexpr int64_t MAX_HELLO_BYTES = 16384;
    static constexpr size_t BUFFER_BYTES = 1048576;
    static constexpr int64_t ADMISSION_TIMEOUT_MS = 15000;
    static constexpr int64_t SESSION_TIMEOUT_MS = 45000;
    static constexpr int FRAMES_PER_SECOND = 30;
    static constexpr size_t PACKETS_PER_FRAME = 128;
    static constexpr size_t QUEUED_PACKETS = 128;
    static constexpr int HANDSHAKE_TIMEOUT_MS = 10000;
    static constexpr int64_t RATE_WINDOW_MS = 1000;
    static constexpr int64_t RATE_MAX_PACKETS = 90;
    static constexpr int64_t RATE_MAX_BYTES = 20 * MAX_PACKET_BYTES;
    static constexpr int64_t STATE_INTERVAL_MS = 66;
    static constexpr int64_t ACTION_INTERVAL_MS = 25;
    static constexpr int64_t DROP_DELAY_MS = 250;
    static constexpr double DRAIN_LIMIT_SECONDS = 8.0;
    static constexpr double SHUTDOWN_SECONDS = 1.0;
    static constexpr int START_REFUSED_EXIT_CODE = 2;

    // HTTP settings from the website environment (GAME_CA_FILE, GAME_CONNECT_TO), the system clock.
    CorvaneRoomServer();
    explicit CorvaneRoomServer(plume::HttpSettings http, std::shared_ptr<plume::Clock> clock = nullptr);
    ~CorvaneRoomServer() override;
    std::string class_name() const override { return "CorvaneRoomServer"; }

    // Starts the drain once: the registry hears of it and every room gets the drain notice.
    void begin_drain();
    // Drops every connection, closes both listeners and forgets every room and pending drop.
    void stop_server();

    bool running() const { return running_; }
    bool draining() const { return draining_; }
    int native_port() const { return enet_.port(); }
    int web_port() const { return ws_ ? ws_->local_port() : 0; }
    size_t admitted_count() const;
    size_t room_count() const { return rooms_.size(); }
    const std::shared_ptr<CorvaneDedicatedServer>& reporter() const { return reporter_; }

protected:
    void enter_tree() override;
    void exit_tree() override;
    void process(double delta) override;

private:
    enum class Transport { ENET, WEBSOCKET };
    struct Connection {
        Transport transport = Transport::ENET;
        int64_t peer = 0;
        int64_t id = 0;  // also its id in the table of connections
        int64_t last_seen = 0;
        std::string name = "Player";
        int64_t last_state = -1000;
        int64_t last_action = -1000;
        int64_t rate_started = 0;
        int64_t rate_packets = 0;
        int64_t rate_bytes = 0;
        std::string lobby_id;
        int64_t admission_request = 0;
    };
    struct Room {
        std::string host;
        std::vector<std::string> members;
        std::optional<plume::Dictionary> state;
        bool ending = false;
        int64_t capacity = 2;
    };

    bool start();
    bool refuse_start(std::string_view message);
    void take_native_packets();
    void take_browser_packets();
    void sweep_connections(int64_t now);
    void step_drain(double delta);

    void connection_opened(Transport transport, int64_t peer);
    void packet_received(Transport transport, int64_t peer, std::span<const uint8_t> bytes);
    void hello(const std::string& key, Connection& c, const plume::Dictionary& packet);
    void state_from(const std::string& key, Connection& c, const plume::Dictionary& packet);
    void action_from(Connection& c, const plume::Dictionary& packet, size_t bytes);
    void verification_accepted(int64_t serial, const plume::Dictionary& claims);
    void verification_refused(int64_t serial);
    void admit(const std::string& key, Connection& c, const plume::Dictionary& claims);

    void refuse(const std::string& key, std::string_view message);
    bool send(const std::string& key, const plume::Dictionary& record);
    bool send_text(const std::string& key, std::string_view text);
    void connection_gone(const std::string& key);
    void drop(const std::string& key);
    void end_room(const std::string& lobby_id, std::string_view message);
    void send_roster(const Room& room);
    plume::Array roster(const Room& room) const;
    int64_t player_number(const std::string& key) const;
    bool host_present(const Room& room, int64_t host_account) const;
    void report_disconnected(const plume::Dictionary& claims);

    static std::string key_of(Transport transport, int64_t peer);
    // Admitted once and not gone yet (a refused or ending member still counts until it is dropped).
    bool admitted(const Connection& c) const;
    // Refused or closing: its drop is scheduled.
    bool leaving(const std::string& key) const;
    const plume::Dictionary& claims_of(const Connection& c) const;

    plume::HttpSettings http_;
    std::shared_ptr<plume::Clock> clock_;
    std::shared_ptr<CorvaneServerAdmissionClient> admission_;
    std::shared_ptr<CorvaneDedicatedServer> reporter_;
    WireHost enet_;
    WireHost::Events enet_events_;
    std::unique_ptr<plume::WebSocketServer> ws_;

    std::string game_key_;
    std::string protocol_;
    int64_t capacity_ = 32;
    int64_t room_capacity_ = 4;

    std::map<std::string, Connection> connections_;
    std::map<std::string, Room> rooms_;
    std::map<int64_t, std::string> pending_admissions_;
    // Where each connection stands, by player number: the admission window, the claims of the
    // admitted, the drops that are due.
    PeerTable peers_{PeerTimes{3000, ADMISSION_TIMEOUT_MS, false}};
    int64_t next_player_id_ = 1;
    int64_t next_serial_ = 1;
    bool started_once_ = false;
    bool running_ = false;
    bool draining_ = false;
    double drain_seconds_ = 0.0;
    bool shutting_down_ = false;
    double shutdown_seconds_ = 0.0;
};

}  // namespace corvane
