#pragma once
// The dedicated server node: when it enters the tree it loads the authority simulation unit,
// starts the kit's native listener and its browser listener, all configured from the environment,
// and reports the outcome by signal. From then on its fixed-rate step drives the server: browser
// admission deadlines, the drain (a drain file, or SIGTERM), and every lobby's work in order.
// Time comes from the tree's clock.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/protocol/dispatch.hpp"
#include "game/protocol/marrowby_protocol.hpp"
#include "kit/peer_table.hpp"
#include "plume/clock.hpp"
#include "plume/http.hpp"
#include "plume/node.hpp"
#include "plume/variant.hpp"
#include "server/authority/authority_interface.hpp"
#include "server/marrowby_lobby.hpp"

namespace corvane {
class CorvaneDedicatedServer;
class CorvaneServerAdmissionClient;
}  // namespace corvane

namespace marrowby {

class MarrowbyWebSocketGateway;

class MarrowbyServer : public plume::Node {
public:
    static constexpr const char* GAME_KEY = "marrowby";
    static constexpr const char* PROTOCOL_VERSION = "marrowby-v1";
    static constexpr int DEFAULT_PORT = 9090;
    static constexpr int DEFAULT_CAPACITY = 96;
    static constexpr int MAX_CAPACITY = 500;
    static constexpr int SIMULATION_TICK_RATE = 60;
    static constexpr int DELTA_EVERY_TICKS = 3;
    static constexpr int FULL_SNAPSHOT_EVERY_TICKS = 20;
    static constexpr int64_t DISCONNECTED_PLAYER_TTL_MS = 300000;
    static constexpr int DEFAULT_WEBSOCKET_SANDBOX_PORT = 9081;
    static constexpr int DEFAULT_WEBSOCKET_LIVE_PORT = 9080;
    static constexpr int64_t WEB_ADMISSION_TIMEOUT_MS = 15000;
    static constexpr int UNRELIABLE_STATE_PAYLOAD_BUDGET = 1050;
    static constexpr int DELTA_ENEMY_MOTION_LIMIT = 8;
    static constexpr int64_t DRAIN_FILE_CHECK_MS = 500;
    static constexpr double REFUSED_PEER_DROP_SECONDS = 0.15;
    static constexpr size_t MIN_SECRET_CHARACTERS = 48;
    // In the resources folder.
    static constexpr const char* MARROWBY_AUTHORITY_WORLD_PATH = AUTHORITY_LIBRARY_PATH;

    // Exit code of a server whose authoritative world can't be loaded.
    static constexpr int AUTHORITY_UNAVAILABLE_EXIT_CODE = 12;
    static constexpr const char* AUTHORITY_UNAVAILABLE_REASON =
        "Marrowby dedicated server cannot load the authoritative world implementation.";

    // The boot's outcome, one of the two, emitted inside the node's entry into the tree.
    static constexpr plume::Signal<> SERVER_BOOT_READY{"server_boot_ready"};
    // (reason)
    static constexpr plume::Signal<std::string> SERVER_BOOT_FAILED{"server_boot_failed"};

    MarrowbyServer();
    ~MarrowbyServer() override;
    std::string class_name() const override { return "MarrowbyServer"; }

    // ---- seams (tests replace them before the node enters the tree) ----
    // Reads one environment variable ("" when unset).
    std::function<std::string(const std::string&)> read_env;
    // The authority unit's absolute path; "" means MARROWBY_AUTHORITY_WORLD_PATH in the resources folder.
    std::string authority_unit_path;
    // Whether boot ends the process on failure and installs the SIGTERM/SIGINT handlers.
    bool owns_process = true;
    // Make the two listeners and the browser admission client; null makes the real ones.
    std::function<std::shared_ptr<corvane::CorvaneDedicatedServer>(const plume::HttpSettings&,
                                                                   std::shared_ptr<plume::Clock>)>
        make_native_listener;
    std::function<std::shared_ptr<MarrowbyWebSocketGateway>()> make_web_gateway;
    std::function<std::shared_ptr<corvane::CorvaneServerAdmissionClient>(const plume::HttpSettings&,
                                                                         std::shared_ptr<plume::Clock>)>
        make_web_admission_client;

    // ---- configuration ----
    plume::Dictionary _server_options() const;
    std::string _server_secret() const;
    std::string environment_name() const;
    int native_port() const;
    std::string native_bind() const;
    int websocket_port(const std::string& environment) const;
    std::string websocket_bind() const;
    std::string drain_file() const { return _drain_file; }

    // ---- authority ----
    bool _load_authority_world_script();
    // A new world, or null.
    std::unique_ptr<AuthorityWorld> _create_authority_world();

    void _start_websocket_gateway(const plume::Dictionary& options);
    // Connects the browser listener's signals to this node (the boot does it for its own).
    void _connect_web_gateway(MarrowbyWebSocketGateway& gateway);
    // One fixed-rate step: 60 a second while running.
    void _fixed_step(double delta);

    // ---- browser connections ----
    void _on_web_peer_opened(int64_t peer_id);
    void _on_web_peer_closed(int64_t peer_id);

    // ---- admission (marrowby_admission.cpp) ----
    static constexpr int64_t MAX_ADMISSION_PAYLOAD_BYTES = 65536;
    // A native connection the listener verified, acceptance deferred to this node.
    void _on_admission_verified(int64_t peer_id, const plume::Dictionary& claims);
    // The admission client's answers for browser connections; late ones count for nothing.
    void _on_web_admission_verified(int64_t peer_id, const plume::Dictionary& claims);
    // The decision for both transports.
    void _admit_player(PeerRef peer, const plume::Dictionary& claims);
    void _reject_transport_admission(PeerRef peer, const std::string& reason);
    // The refusal result, then the drop 0.15 s later.
    void _reject_web_admission(int64_t peer_id, const std::string& reason);
    // Closes one connection after a "disconnect_notice"; with `notify_registry` false its end is
    // not reported to the admission service.
    void _disconnect_transport_peer(PeerRef peer, const std::string& reason, bool notify_registry = true);
    // A member whose connection is gone: disconnected now, peer id 0, the world told, the lobby
    // state broadcast. Nothing when the connection belongs to no member.
    void _mark_member_disconnected(Lobby& lobby, PeerRef peer);

    // ---- lobby and member records (marrowby_lobbies.cpp) ----
    static constexpr size_t DISPLAY_NAME_CHARS = 80;
    static constexpr size_t LOBBY_ID_CHARS = 96;
    static constexpr size_t ACTION_ID_CHARS = 96;
    static constexpr size_t ERROR_MESSAGE_CHARS = 180;
    static constexpr size_t REFUSAL_REASON_CHARS = 160;
    static constexpr size_t DISCONNECT_REASON_CHARS = 120;
    static constexpr size_t ROOM_CODE_CHARS = 12;
    static constexpr int64_t MAX_LOBBY_PLAYERS = 4;
    // Letters, digits and ".", "_", ":", "-" of the text without its outer white space, at most `n`.
    static std::string _safe_token(std::string_view value, size_t n);
    // Upper-cased, A-Z and 0-9 only, at most 12.
    static std::string _safe_room_code(std::string_view value);
    // One of the known difficulties, else "weenie".
    static std::string _safe_difficulty(const plume::Variant& value);
    // The shift settings with every key cleaned or defaulted; other keys dropped.
    static plume::Dictionary _sanitize_settings(const plume::Variant& settings);
    // The loadout cleaned; empty when it is invalid.
    static plume::Dictionary _sanitize_profile(const plume::Variant& profile);
    // The profile cleaned as above; none when it is invalid.
    static std::optional<protocol::LoadoutProfile> _clean_profile(const plume::Variant& profile);
    static bool _has_valid_profile(const Member& member);
    // What keeps the member from being ready; "" when nothing does.
    static std::string _member_ready_blocker(const Member& member);
    static bool _all_ready(const Lobby& lobby);
    static int64_t _connected_count(const Lobby& lobby);
    static bool _is_host(const Lobby& lobby, int64_t account_id);
    // A lobby as its first admission makes it.
    static Lobby _new_lobby(const std::string& lobby_id, int64_t host_account_id, const std::string& room_code,
                            const plume::Dictionary& context);
    // The lobby as its members receive it.
    static protocol::LobbyRecord _public_lobby_record(const Lobby& lobby);
    static plume::Dictionary _public_lobby(const Lobby& lobby);

    // The lobby a connection's member is in, or null.
    Lobby* _lobby_of(PeerRef peer);
    // "marrowby_lobby_state" to every connected member.
    void _broadcast_lobby(const Lobby& lobby);
    // Whether the event was sent to that connection.
    bool _send_reliable_to_peer(PeerRef peer, const plume::Dictionary& event);
    void _broadcast_reliable_to_lobby(const Lobby& lobby, const plume::Dictionary& event);
    // The authority world of a lobby's running or finished shift, or null.
    AuthorityWorld* _world_of(const Lobby& lobby) const;
    // Lobby id -> the world of its running or finished shift.
    std::map<std::string, std::unique_ptr<AuthorityWorld>> worlds;

    // ---- reliable events (marrowby_events.cpp) ----
    // What an action id says: an empty id is valid, legacy and accepted.
    struct ActionToken {
        bool valid = false;
        bool legacy = false;
        bool accepted = false;
        std::string session;
        int64_t serial = 0;
    };
    // A record decodes here unless its listener handed it over decoded already.
    void _handle_reliable_event(PeerRef peer, const plume::Dictionary& event);
    void _handle_reliable_event(PeerRef peer, const protocol::ClientEvent::Message& event);
    void _handle_input_received(PeerRef peer, const plume::Dictionary& packet);
    void _handle_input_received(PeerRef peer, const protocol::InputPacket& packet);
    // Who sent a message: its connection, and the member and its lobby, changed in place by what
    // the message does.
    struct Sender {
        PeerRef peer;
        Lobby& lobby;
        Member& member;
    };
    // None when the connection belongs to no member.
    std::optional<Sender> _event_sender(PeerRef peer);
    // The same for movement input, which counts only during a shift and with its permission.
    std::optional<Sender> _input_sender(PeerRef peer);
    // The receivers of the client families, one `on` per message (marrowby_events.cpp).
    class ClientEvents;
    class PlayerInputs;
    // Trimmed, at most 96 characters, without line feeds, carriage returns and tabs.
    static std::string _sanitize_action_id(const plume::Variant& value);
    static ActionToken _action_token_parts(const std::string& token, const std::string& expected_kind);
    // The parse, with accepted false for a change not newer than the member's last of its session.
    static ActionToken _accept_member_action(const Member& member, const std::string& token,
                                             const std::string& expected_kind);
    static void _apply_member_action_order(Member& member, const ActionToken& parsed);
    // "" for an action that no member may send.
    static std::string _permission_for_action(std::string_view kind);
    // "marrowby_error" to the sender alone: the message cut to 180, the action id when it has one.
    void _send_transport_error(PeerRef peer, const std::string& message, const std::string& action_id = "");
    // Events and inputs that did not decode as declared, per connection of each listener.
    protocol::RefusalLog native_refusals{"server"};
    protocol::RefusalLog web_refusals{"server (websocket)"};
    protocol::RefusalLog& _refusals_of(Transport transport) {
        return transport == Transport::WebSocket ? web_refusals : native_refusals;
    }

    // ---- shift (marrowby_shift.cpp) ----
    static constexpr int64_t ROOM_TRANSITION_SNAPSHOT_MS = 200;
    // How often one lobby may log that a full snapshot was too big to send.
    static constexpr int64_t OVERSIZED_SNAPSHOT_LOG_MS = 60000;
    static constexpr int64_t PACKET_LIMIT_BYTES = 65536;
    // What one world tick sends: the delta goes before the full snapshot when both are due.
    struct StreamDue {
        bool delta = false;
        bool full = false;
    };
    static StreamDue _stream_due(int64_t tick);
    // A packet's length in the byte encoding of browser packets: the measure of the delta budget.
    static size_t _packet_bytes(const plume::Dictionary& packet);
    // What every member's packet of one send shares, built and turned into records once.
    struct SharedState {
        const AuthorityWorld* world = nullptr;
        int64_t tick = -1;
        bool full = false;
        plume::Dictionary world_record;  // full: the world's tables; delta: its header
        plume::Array rows;               // "players" (full) or "player_motion" (delta)
    };
    static SharedState _shared_state(AuthorityWorld& world, bool full);
    // One member's delta: its packet with "local" alone in "state", its enemy motion (nearest
    // first, at most the limit) and what the lobby's members share.
    struct DeltaParts {
        plume::Dictionary record;
        std::vector<protocol::EnemyMotionRow> rows;
        const SharedState* shared = nullptr;
    };
    // The delta within the budget, encoded once into `out` (the call's number first): the enemy
    // motion cut as the limit is lowered by 2 (8, 6, 4, 2, 0), then natively the player motion,
    // then the world part; none means the member gets no delta this time. `encodes` counts the
    // encodings it took.
    static std::optional<plume::Dictionary> _fit_delta(DeltaParts parts, bool native, std::vector<uint8_t>& out,
                                                       size_t& json_size_bound, int* encodes = nullptr);
    // What the node writes into a member's packet besides the world's part.
    struct PacketStamp {
        std::string lobby_id;
        int64_t state_sequence_base = 0;  // the lobby's earlier shifts' sequences
        int64_t packet_sequence = 0;      // deltas only
    };
    // One member's packet assembled from what the lobby's members share: a delta fitted as above,
    // a full one as it is. A native one is encoded once into `out` (the call's number first) with
    // a bound of its JSON size, exact when the encoding could not tell it within the packet limit;
    // a browser member's full packet is left to its listener to encode (`out` empty).
    static std::optional<plume::Dictionary> _member_packet(AuthorityWorld& world, int64_t account_id,
                                                           const SharedState& shared, const PacketStamp& stamp,
                                                           bool native, std::vector<uint8_t>& out,
                                                           size_t& json_size_bound);
    // The keyed records of a list, in order; anything but a list gives none.
    static plume::Array _world_event_array(const plume::Variant& value);
    struct WorldEventBatch {
        std::vector<protocol::WorldEvent::Message> lobby_wide;
        // Per target account, in first-appearance order, each target's payloads in order.
        std::vector<std::pair<int64_t, std::vector<protocol::WorldEvent::Message>>> targeted;
    };
    // Payloads that are not a declared world event are dropped.
    static WorldEventBatch _group_world_events(const plume::Array& events);

    // Starts the shift of a lobby in "lobby": world, members, "marrowby_game_start", a full packet.
    virtual void _begin_shift(Lobby& lobby);
    // A full snapshot or a delta to every connected member; a delta counts once for the lobby.
    void _send_state(Lobby& lobby, bool full);
    virtual void _send_state_to_member(Lobby& lobby, const Member& member, bool full);
    virtual void _dispatch_world_events(Lobby& lobby, const plume::Array& events);
    // Drops the lobby's world. The state sequences of its next shift continue above this one's:
    // a client's realtime link drops packets below the highest it has taken since it connected,
    // and members keep their connection from one shift to the next.
    void _retire_world(Lobby& lobby);
    // Seeds the world: Unix seconds xor a hash of the lobby id.
    static int64_t _shift_seed(int64_t unix_seconds, const std::string& lobby_id);
    // Lobby id -> when it last logged an oversized full snapshot.
    std::map<std::string, int64_t> oversized_snapshot_logged_ms;
    // While _send_state goes through a lobby's members: what their packets share.
    std::optional<SharedState> stream_share_;
    // The bytes of the packet being sent, kept from packet to packet.
    std::vector<uint8_t> state_bytes_;
    void _log_oversized_snapshot(const std::string& lobby_id, size_t size);

    // ---- results (marrowby_results.cpp) ----
    static constexpr const char* RESULT_PATH = "/api/games/marrowby/server/result";
    static constexpr int64_t RESULT_POST_MAX_DELAY_MS = 60000;
    // An empty lobby is kept this long, so a lobby made by a refused first admission still serves.
    static constexpr int64_t EMPTY_LOBBY_TTL_MS = 300000;
    // How long after the post numbered `attempts_before` (from 0) the next one leaves.
    static int64_t _result_post_delay_ms(int64_t attempts_before);
    void _finish_shift(Lobby& lobby, AuthorityWorld& world);
    void _post_match_result(Lobby& lobby);
    void _reset_lobby_for_next_shift(Lobby& lobby);
    void _handle_transport_disconnect(PeerRef peer);
    // Drops members gone for more than the TTL; true when the lobby itself is to go (its world
    // and logs are gone already; the caller removes it from `lobbies`).
    bool _expire_disconnected_players(Lobby& lobby, int64_t now);

    // ---- registry ----
    void _on_registry_heartbeat_succeeded(const plume::Dictionary& payload);
    void _on_registry_heartbeat_failed(const std::string& reason, int64_t consecutive_failures);
    bool registry_online_announced() const { return _registry_online_announced; }

    // The monotonic milliseconds of the tree's clock.
    int64_t now_ms() const;

    // ---- state ----
    std::shared_ptr<corvane::CorvaneDedicatedServer> network;
    std::shared_ptr<MarrowbyWebSocketGateway> web_gateway;
    std::shared_ptr<corvane::CorvaneServerAdmissionClient> web_admission_client;
    // Lobby id -> the lobby.
    std::map<std::string, Lobby> lobbies;
    // Each admitted connection's lobby id, until the connection ends.
    std::map<PeerRef, std::string> lobby_of;
    // Every browser connection and where its admission stands; a connection that never asks is
    // closed in 3 s, one whose verification does not come 15 s after its request.
    corvane::PeerTable web_peers{corvane::PeerTimes{3000, WEB_ADMISSION_TIMEOUT_MS, true}};
    bool booted() const { return booted_; }
    int drains_started() const { return drains_started_; }
    // What one SIGTERM does: the drain, and the end of the process with 0 once no shift runs and
    // every result is saved (at once when none is).
    void stop_after_drain();
    bool stopping_after_drain() const { return stop_when_idle_; }

protected:
    void ready() override;
    void physics_process(double delta) override { _fixed_step(delta); }

    // The per-lobby work of one step, in order; the later parts of the server fill these in.
    // True from the first when the lobby is to go.
    virtual bool _expire_disconnected_members(const std::string& lobby_id, Lobby& lobby, int64_t now_ms);
    virtual void _step_lobby_world(const std::string& lobby_id, Lobby& lobby, double delta);
    virtual void _post_pending_result(const std::string& lobby_id, Lobby& lobby, int64_t now_ms);

    // What the listeners hand over; admission, membership, events and results fill these in.
    virtual void _on_native_admission_verified(int64_t peer_id, const plume::Dictionary& claims);
    virtual void _on_native_peer_disconnected(int64_t peer_id, const plume::Dictionary& claims);
    virtual void _on_native_input(int64_t peer_id, const plume::Dictionary& packet);
    virtual void _on_native_reliable_event(int64_t peer_id, const plume::Dictionary& event);
    virtual void _on_signed_request_completed(const std::string& path, bool ok, const plume::Dictionary& payload);
    virtual void _on_web_admission_requested(int64_t peer_id, const plume::Dictionary& payload);
    virtual void _on_web_admission_accepted(int64_t peer_id, const plume::Dictionary& claims);
    virtual void _on_web_admission_rejected(int64_t peer_id, const std::string& reason);
    virtual void _on_web_input(int64_t peer_id, const protocol::InputPacket& packet);
    virtual void _on_web_reliable_event(int64_t peer_id, const protocol::BrowserEvent& event);
    virtual void _on_web_ping(int64_t peer_id, const plume::Dictionary& payload);

private:
    void boot();
    void _connect_native_listener();
    void fail_boot(const std::string& reason, int exit_code);
    void begin_drain(const std::string& why);
    void check_drain_file(int64_t now_ms);
    void check_signals();
    // Whether some lobby still runs a shift or holds a result the service has not saved.
    bool shift_work_left() const;
    void stop_if_idle();
    static std::string start_failure_in_words(int result, const plume::Dictionary& options);

    std::string _drain_file;
    int64_t _drain_checked_at_ms = 0;
    const MarrowbyAuthorityEntry* _authority_world_script = nullptr;
    bool _registry_online_announced = false;
    bool booted_ = false;
    int drains_started_ = 0;
    int signal_terms_seen_ = 0;
    bool stop_when_idle_ = false;
};

}  // namespace marrowby
