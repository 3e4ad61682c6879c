/*
 * Numbers a client's lobby actions and decides on the receiving end whether one is new. On the
 * client, next_action builds "session:kind:serial", the ready and profile calls keep the id they
 * got back as pending, and apply_authoritative_member clears it once the member record carries the
 * same id. On the server, accept_member_action parses the token and compares its serial with the
 * one in the member record, and apply_member_action_order then writes the new serial there. The
 * server half is static and shares no state with an instance; the member record is its memory.
 */
#include "kit/lobby_action_guard.hpp"

#include <array>
#include <cstdio>
#include <random>

namespace corvane {

namespace {

constexpr std::array<std::string_view, 4> ACTION_KINDS = {"profile", "ready", "settings", "start"};

// A fixed set of six characters, so the result does not depend on the locale and a negative char
// is harmless.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Narrows the view without copying, so the result lives no longer than the text behind it.
// All-space input ends as an empty view.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// The first `count` code points of UTF-8 text (a stray byte counts as one).
std::string_view first_characters(std::string_view text, size_t count) {
    size_t at = 0;
    for (size_t seen = 0; at < text.size() && seen < count; ++seen) {
        // Takes the lead byte, then its continuation bytes (10xxxxxx). For the bytes 61 C3 A9, a
        // count of 1 gives one byte and a count of 2 gives all three, so a character is not split.
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return text.substr(0, at);
}

// An optional sign, then at least one digit and nothing else; false when it does not fit 64 bits.
bool parse_decimal(std::string_view text, int64_t& out) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before multiplying, so the sum cannot pass INT64_MAX. With value
        // 922337203685477580 the digit 7 fits exactly, while 8 lowers the limit to
        // 922337203685477579 and is refused.
        if (value > (static_cast<uint64_t>(INT64_MAX) - digit) / 10) return false;
        value = value * 10 + digit;
    }
    // The magnitude is at most INT64_MAX, so the negation cannot overflow; the price is that the
    // lowest 64-bit value is refused. `out` is written on success alone.
    out = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return true;
}

// Carries no "legacy", "session" or "serial", so callers look at "valid" first.
plume::Dictionary invalid_result() { return plume::Dictionary{{"valid", false}, {"accepted", false}}; }

}  // namespace

// Unwanted characters are dropped, not replaced: " Room #7" becomes "room7". A colon is dropped
// too, so a cleaned session or kind cannot contain the separator of an action id.
std::string guard_token(std::string_view text, size_t max_length) {
    std::string out;
    for (char c : trimmed(text)) {
        // Counts kept characters, not input: "a-#b" with a limit of 3 still gives "a-b".
        if (out.size() >= max_length) break;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-') out.push_back(c);
    }
    return out;
}

// clock_ has to be set before reset runs, because an empty hint makes reset call new_session_id,
// which reads the clock.
CorvaneLobbyActionGuard::CorvaneLobbyActionGuard(std::string_view session_hint, std::shared_ptr<plume::Clock> clock)
    : clock_(clock ? std::move(clock) : plume::system_clock()) {
    reset(session_hint);
}

// Forgets pending actions and the server's state along with the numbering. Serials restart at 1,
// so a hint whose session the server already recorded with a higher serial would have its next
// actions refused.
void CorvaneLobbyActionGuard::reset(std::string_view session_hint) {
    session_id_ = guard_token(session_hint, SESSION_MAX_CHARACTERS);
    if (session_id_.empty()) session_id_ = new_session_id();
    serial_ = 0;
    authoritative_ready_ = false;
    desired_ready_ = false;
    authoritative_received_ = false;
    pending_profile_action_.clear();
    pending_ready_action_.clear();
}

std::string CorvaneLobbyActionGuard::new_session_id() const {
    std::random_device device;
    const uint32_t random_part = static_cast<uint32_t>(device());
    const uint32_t clock_part = static_cast<uint32_t>(static_cast<uint64_t>(clock_->monotonic_ms()) & 0xFFFFFFFFu);
    // Two groups of eight hex digits and the terminator. Parts 0x1f and 0x2a give
    // "0000001f0000002a", which guard_token leaves unchanged, so the server reads back the same
    // session.
    char text[17];
    std::snprintf(text, sizeof text, "%08x%08x", random_part, clock_part);
    return text;
}

// One counter serves all four kinds, so serials order a client's actions across kinds. The longest
// id is 32 + 1 + 8 + 1 + 10 = 52 characters, well inside TOKEN_MAX_CHARACTERS.
std::string CorvaneLobbyActionGuard::next_action(std::string_view kind) {
    const std::string cleaned = guard_token(kind, KIND_MAX_CHARACTERS);
    bool known = false;
    for (std::string_view k : ACTION_KINDS) known = known || cleaned == k;
    if (!known) return "";
    ++serial_;
    // The highest serial sent is 1999999999. The next call resets without a hint, which yields a
    // new session id, and continues at 1; the server compares serials within one session, so the
    // low number is not taken for an old one.
    if (serial_ >= SERIAL_LIMIT) {
        reset();
        serial_ = 1;
    }
    return session_id_ + ":" + cleaned + ":" + std::to_string(serial_);
}

std::string CorvaneLobbyActionGuard::begin_profile_change() {
    // The id first: should it start a new session, the states set below survive it.
    std::string id = next_action("profile");
    desired_ready_ = false;
    // An acknowledgement of the dropped ready change that arrives later matches nothing and is not
    // reported.
    pending_ready_action_.clear();
    pending_profile_action_ = id;
    return id;
}

// A newer request replaces the pending id, so an acknowledgement of the older one no longer
// settles the ready state.
std::string CorvaneLobbyActionGuard::request_ready(bool desired) {
    std::string id = next_action("ready");
    desired_ready_ = desired;
    pending_ready_action_ = id;
    return id;
}

std::string CorvaneLobbyActionGuard::toggle_ready() {
    // Two quick toggles from a server state of false ask for true and then false. Starting from
    // the server's state both times would ask for true twice.
    const bool from = pending_ready_action_.empty() ? authoritative_ready_ : desired_ready_;
    return request_ready(!from);
}

bool CorvaneLobbyActionGuard::has_pending_action() const {
    return !pending_profile_action_.empty() || !pending_ready_action_.empty();
}

bool CorvaneLobbyActionGuard::controls_settled() const { return authoritative_received_ && !has_pending_action(); }

plume::Dictionary CorvaneLobbyActionGuard::apply_authoritative_member(const plume::Dictionary& member) {
    const bool was_ready = authoritative_ready_;
    // Noted before the ids are cleared, for the result below. They also keep an empty pending id
    // from matching a record that has no action id.
    const bool profile_was_pending = !pending_profile_action_.empty();
    const bool ready_was_pending = !pending_ready_action_.empty();

    authoritative_received_ = true;
    authoritative_ready_ = member.get_bool("ready", false);
    if (profile_was_pending && pending_profile_action_ == member.get_string("profile_action_id"))
        pending_profile_action_.clear();
    if (ready_was_pending && pending_ready_action_ == member.get_string("ready_action_id"))
        pending_ready_action_.clear();
    // While an action is unacknowledged the record may predate it, so the player's wish is kept
    // instead of being overwritten.
    if (!has_pending_action()) desired_ready_ = authoritative_ready_;

    return plume::Dictionary{{"ready_changed", authoritative_ready_ != was_ready},
                             {"profile_acknowledged", profile_was_pending && pending_profile_action_.empty()},
                             {"ready_acknowledged", ready_was_pending && pending_ready_action_.empty()},
                             {"settled", controls_settled()}};
}

plume::Dictionary CorvaneLobbyActionGuard::parse_action_id(std::string_view token, std::string_view expected_kind) {
    // Cut before splitting, so the work is bounded however long the token is.
    token = first_characters(trimmed(token), TOKEN_MAX_CHARACTERS);
    const std::string expected = guard_token(expected_kind, KIND_MAX_CHARACTERS);
    if (token.empty())
        return plume::Dictionary{
            {"valid", true}, {"legacy", true}, {"accepted", true}, {"session", ""}, {"serial", int64_t{0}}};

    // At most three non-empty fields; the last one keeps the rest, colons and all.
    std::string_view fields[3];
    size_t count = 0;
    // Leading and repeated colons are skipped: ":abc::ready:7" gives abc, ready, 7. "abc:ready"
    // stops at two fields and is invalid, and "abc:ready:7:8" leaves "7:8" as the last field,
    // which parse_decimal refuses.
    while (!token.empty() && count < 3) {
        if (token.front() == ':') {
            token.remove_prefix(1);
            continue;
        }
        if (count == 2) {
            fields[count++] = token;
            break;
        }
        const size_t colon = token.find(':');
        fields[count++] = token.substr(0, colon);
        token = colon == std::string_view::npos ? std::string_view() : token.substr(colon + 1);
    }
    if (count != 3) return invalid_result();

    const std::string session = guard_token(fields[0], SESSION_MAX_CHARACTERS);
    const std::string kind = guard_token(fields[1], KIND_MAX_CHARACTERS);
    // next_action numbers from 1, so zero and negative serials are refused.
    int64_t serial = 0;
    // An empty kind would match an empty expected kind; it names no action either way.
    if (session.empty() || kind.empty() || kind != expected || !parse_decimal(fields[2], serial) || serial <= 0)
        return invalid_result();
    return plume::Dictionary{
        {"valid", true}, {"legacy", false}, {"accepted", true}, {"session", session}, {"serial", serial}};
}

// Does not change the member; the caller records the order separately with
// apply_member_action_order. Legacy actions carry no serial and skip the comparison.
plume::Dictionary CorvaneLobbyActionGuard::accept_member_action(const plume::Dictionary& member, std::string_view token,
                                                                std::string_view expected_kind) {
    plume::Dictionary result = parse_action_id(token, expected_kind);
    if (!result.get_bool("valid") || result.get_bool("legacy")) return result;
    // With "abc" and 5 recorded, "abc:ready:5" is a repeat and is refused, "abc:ready:6" passes,
    // and "xyz:ready:1" passes as another session. Kinds share the recorded serial, so a profile
    // action 5 arriving after ready action 6 is refused too.
    if (member.get_string("action_session") == result.get_string("session") &&
        result.get_int("serial") <= member.get_int("action_serial", 0))
        result["accepted"] = false;
    return result;
}

void CorvaneLobbyActionGuard::apply_member_action_order(plume::Dictionary& member, const plume::Dictionary& parsed) {
    // A result without "legacy" counts as legacy here, so an incomplete dictionary leaves the
    // recorded order alone.
    if (!parsed.get_bool("valid") || parsed.get_bool("legacy", true)) return;
    member["action_session"] = parsed.get_string("session");
    member["action_serial"] = parsed.get_int("serial");
}

}  // namespace corvane
