#pragma once
// What the server node keeps of its lobbies, their members and the connections they play on,
// as typed state. `_public_lobby_record` is the one way a lobby goes on the wire; `record()`
// shows a lobby or member as a keyed record, for tests and diagnostics.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/protocol/marrowby_protocol.hpp"
#include "plume/variant.hpp"

namespace marrowby {

// The listener a connection came through: the native one (ENet) or the browser one.
enum class Transport { Enet, WebSocket };
// "enet" or "websocket", as the wire and the log lines name them.
std::string_view to_text(Transport transport);

// One connection. Each listener numbers its own from 1, so an id alone names none.
struct PeerRef {
    Transport transport = Transport::Enet;
    int64_t id = 0;

    auto operator<=>(const PeerRef&) const = default;
};

// Where a lobby stands: gathering, running its shift, or holding its shift's result.
enum class Phase { Lobby, Active, Results };
// "lobby", "active" or "results", as the lobby record's "status" says.
std::string_view to_text(Phase phase);

struct Member {
    int64_t account_id = 0;
    std::string display_name;
    std::string role = "player";
    std::vector<std::string> permissions;
    // Cleaned when it was taken; empty while none is chosen.
    protocol::LoadoutProfile profile;
    bool ready = false;
    // The newest profile or ready change taken, by its action id's session and serial.
    std::string action_session;
    int64_t action_serial = 0;
    std::string profile_action_id;
    std::string ready_action_id;
    // The connection it plays on; the id is 0 while it is disconnected.
    Transport transport = Transport::Enet;
    int64_t peer_id = 0;
    bool connected = false;
    int64_t disconnected_at_ms = 0;
    // The newest room transition that brought a full snapshot, and when the next may.
    int64_t transition_snapshot_serial = 0;
    int64_t next_transition_snapshot_ms = 0;

    PeerRef peer() const { return {transport, peer_id}; }
    // Connected to a live connection, so it can be sent to.
    bool reachable() const { return connected && peer_id > 0; }
    bool has_permission(std::string_view permission) const;
    plume::Dictionary record() const;
};

struct Lobby {
    std::string lobby_id;
    std::string room_code;
    int64_t host_account_id = 0;
    int64_t max_players = 4;
    std::string visibility = "public";
    protocol::ShiftSettings settings;
    // In the order they first joined: the lobby record lists them so.
    std::vector<Member> players;
    Phase phase = Phase::Lobby;
    int64_t started_at_ms = 0;
    // The finished shift's result until the service has it.
    std::optional<protocol::MatchResult> pending_result;
    bool result_reported = false;
    int64_t result_post_attempts = 0;
    int64_t next_result_post_ms = 0;
    // The deltas of the running shift, and the state sequences its earlier shifts used.
    int64_t state_packet_sequence = 0;
    int64_t state_sequence_base = 0;
    // Since when the lobby has had no member, while it has none.
    std::optional<int64_t> empty_since_ms;

    Member* member(int64_t account_id);
    const Member* member(int64_t account_id) const;
    // The member playing on that connection; none for an id of 0 or below.
    Member* member_at(PeerRef peer);
    plume::Dictionary record() const;
};

}  // namespace marrowby
