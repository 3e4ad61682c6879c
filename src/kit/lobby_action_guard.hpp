#pragma once
// The kit's reference rules for lobby control actions over a link that may drop, reconnect and
// deliver twice. A client numbers each action "session:kind:serial", remembers the profile and
// ready changes the server has not acknowledged yet and settles the shown ready state from the
// server's member record; a server parses an id, refuses one that is not newer than what the
// member already applied (per session) and records its order in the member record. Pure values:
// no timers, no signals.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "plume/clock.hpp"
#include "plume/variant.hpp"

namespace corvane {

// `text` trimmed, lower-cased, keeping only a-z, 0-9, ".", "_" and "-", stopping once the kept
// text reaches `max_length`.
std::string guard_token(std::string_view text, size_t max_length);

class CorvaneLobbyActionGuard {
public:
    static constexpr size_t SESSION_MAX_CHARACTERS = 32;
    static constexpr size_t KIND_MAX_CHARACTERS = 16;
    static constexpr size_t TOKEN_MAX_CHARACTERS = 96;
    // The serial at which an instance starts a new session instead.
    static constexpr int64_t SERIAL_LIMIT = 2000000000;

    // A null clock is the system clock; its low 32 bits of milliseconds end a new session id.
    explicit CorvaneLobbyActionGuard(std::string_view session_hint = {}, std::shared_ptr<plume::Clock> clock = nullptr);

    void reset(std::string_view session_hint = {});
    // "profile", "ready", "settings" or "start" (any case); "" and nothing changed for another kind.
    std::string next_action(std::string_view kind);
    // A profile change always asks for not ready and drops the pending ready change.
    std::string begin_profile_change();
    std::string request_ready(bool desired);
    // The opposite of the desired state while a ready change is pending, else of the server's.
    std::string toggle_ready();
    bool has_pending_action() const;
    bool controls_settled() const;
    // Takes the server's member record ("ready", "profile_action_id", "ready_action_id"); returns
    // {"ready_changed", "profile_acknowledged", "ready_acknowledged", "settled"}.
    plume::Dictionary apply_authoritative_member(const plume::Dictionary& member);

    const std::string& session_id() const { return session_id_; }
    int64_t serial() const { return serial_; }
    bool authoritative_ready() const { return authoritative_ready_; }
    bool desired_ready() const { return desired_ready_; }
    bool authoritative_received() const { return authoritative_received_; }
    const std::string& pending_profile_action() const { return pending_profile_action_; }
    const std::string& pending_ready_action() const { return pending_ready_action_; }

    // {"valid", "accepted"} and, when valid, {"legacy", "session", "serial"}. An empty token is a
    // legacy action, valid and accepted.
    static plume::Dictionary parse_action_id(std::string_view token, std::string_view expected_kind);
    // The parse, with "accepted" false for an action of the member's own session whose serial is
    // not above its "action_serial".
    static plume::Dictionary accept_member_action(const plume::Dictionary& member, std::string_view token,
                                                  std::string_view expected_kind);
    // Records the action's session and serial as the member's "action_session" / "action_serial";
    // nothing for a legacy or invalid result.
    static void apply_member_action_order(plume::Dictionary& member, const plume::Dictionary& parsed);

private:
    std::string new_session_id() const;

    std::shared_ptr<plume::Clock> clock_;
    std::string session_id_;
    int64_t serial_ = 0;
    bool authoritative_ready_ = false;
    bool desired_ready_ = false;
    bool authoritative_received_ = false;
    std::string pending_profile_action_;
    std::string pending_ready_action_;
};

}  // namespace corvane
