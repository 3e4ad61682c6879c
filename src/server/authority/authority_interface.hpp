#pragma once
// What the server node and the authority library agree on. The library exports one C function
// giving a record that starts with the interface version; the node reads that version before it
// trusts anything else, then makes one world per running shift through the record's factory and
// calls it through `AuthorityWorld`. What a member sends arrives decoded (the declared co-op
// messages): the world never reads a raw wire record. Settings and profiles, which the node keeps
// as records, cross as engine values. Raise the version whenever the record or the interface
// changes; the declared messages are checked by the protocol fingerprint the record carries.
#include <cstdint>
#include <string>

#include "game/protocol/marrowby_protocol.hpp"
#include "plume/variant.hpp"

namespace marrowby {

// The server's simulation of one shared shift, called by operation name.
class AuthorityWorld {
public:
    virtual ~AuthorityWorld() = default;

    // Prepares a new match: sanitised settings, the seed (0: Unix time ^ hash of the lobby id), the
    // match id, every table emptied.
    virtual void configure(const std::string& requested_lobby_id, const plume::Dictionary& requested_settings,
                           int64_t seed_value = 0) = 0;
    // Adds a player, or re-admits a known one (what the shift gave it carries over).
    virtual void add_player(int64_t account_id, const std::string& display_name, const std::string& role,
                            const plume::Dictionary& profile, int64_t peer_id) = 0;
    virtual void set_player_connected(int64_t account_id, bool connected) = 0;
    virtual void update_profile(int64_t account_id, const plume::Dictionary& profile) = 0;
    // One movement input ("player_state").
    virtual void apply_player_state(int64_t account_id, int64_t sequence, const protocol::PlayerState& state) = 0;
    virtual void update_network_metrics(int64_t account_id, const protocol::NetworkMetrics& metrics) = 0;
    // The world events the action caused, in order: {"target": account id or 0, "payload": {...}}.
    virtual plume::Array handle_action(int64_t account_id, const protocol::Action::Message& action) = 0;
    // One fixed-rate step of the shift (delta bounded to 0..0.1 s); its world events, in order.
    virtual plume::Array step(double delta) = 0;
    // The node polls the end after every step, then fetches the result.
    virtual bool is_finished() const = 0;
    virtual bool was_successful() const = 0;
    // Ends the match now (once), adding "authoritative_match_complete" to `events`: the node ends
    // a shift nobody can return to this way.
    virtual void _finish_match(bool success, const std::string& reason, plume::Array& events) = 0;
    // The state packet for one member: a full one, or a delta with the nearest enemies of its room
    // cut to the limit (0: none).
    virtual protocol::StatePacket snapshot_for(int64_t account_id, bool full = true,
                                               int64_t enemy_motion_limit = 8) = 0;
    // The same packet in two parts, so a send to every member builds what they share once: the
    // shared part is "world" (a delta's without its enemy motion) and "players" (full) or
    // "player_motion" (delta); the member's part is the rest, a delta's "world" holding only its
    // enemy motion.
    virtual protocol::StateBody shared_state(bool full) = 0;
    virtual protocol::StatePacket member_state(int64_t account_id, bool full, int64_t enemy_motion_limit) = 0;
    // The match result as it stands.
    virtual protocol::MatchResult result_payload() const = 0;

    virtual int64_t tick() const = 0;
    virtual std::string match_id() const = 0;
    // The player's record in its field order; empty for an account without one.
    virtual plume::Dictionary player_record(int64_t account_id) const = 0;
};

inline constexpr uint32_t AUTHORITY_INTERFACE_VERSION = 6;
inline constexpr const char* AUTHORITY_ENTRY_SYMBOL = "marrowby_authority_entry";
// The library in the resources folder.
inline constexpr const char* AUTHORITY_LIBRARY_PATH = "generated/libmarrowby_authority_runtime.so";

}  // namespace marrowby

extern "C" {

struct MarrowbyAuthorityEntry {
    uint32_t interface_version;
    // The PROTOCOL_FINGERPRINT the library was built with: its structs are those messages' layout.
    const char* protocol_fingerprint;
    // A new world, owned by the caller (delete through the interface); null when none could be made.
    marrowby::AuthorityWorld* (*create_world)();
};

// The record lives as long as the library stays loaded.
const MarrowbyAuthorityEntry* marrowby_authority_entry();
}
