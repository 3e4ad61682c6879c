/*
 * Turns a loosely typed options record into a new ServerOptions, leaving the settings passed in
 * unchanged. Text is cleaned and numbers are forced into their ranges, and the result carries no
 * sign that a value was altered. The steps run in order, because two of the limits depend on
 * numbers settled earlier in the same call.
 */
#include "kit/server_options.hpp"

#include <algorithm>

#include "kit/kit_common.hpp"
#include "plume/format.hpp"

namespace corvane {

namespace {

// Folds ASCII letters only, so the result does not depend on the locale and the bytes of other
// UTF-8 characters stay as they are.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// An out-of-range value moves to the nearer bound instead of being refused: a "capacity" of 5000
// becomes 1000. A kept current value is clamped too. std::clamp needs lo <= hi, which the caller
// must ensure.
int64_t clamped(const plume::Dictionary& options, const char* key, int64_t current, int64_t lo, int64_t hi) {
    return std::clamp(options.has(key) ? options.get_int(key, current) : current, lo, hi);
}

bool switched(const plume::Dictionary& options, const char* key, bool current) {
    return options.has(key) ? options.get_bool(key, current) : current;
}

}  // namespace

ServerOptions apply_server_options(const ServerOptions& current, const plume::Dictionary& options) {
    ServerOptions o = current;
    o.server_id = safe_token(options.get_string("server_id", ""), 96);
    o.environment = lower(options.get_string("environment", "sandbox"));
    o.game_key = safe_token(lower(options.get_string("game_key", "")), 80);
    o.protocol_version = safe_token(options.get_string("protocol_version", ""), 80);
    o.region_id = options.has("region_id") ? safe_token(lower(options.get_string("region_id", "")), 48) : "default";
    o.endpoint = trimmed(options.get_string("endpoint", ""));
    o.registry_api_base_url = options.get_string("registry_api_base_url", "");
    if (o.registry_api_base_url.ends_with('/')) o.registry_api_base_url.pop_back();
    // The presence of the key decides, not its content: a blank "server_auth_secret" still hides
    // "shared_secret".
    o.server_auth_secret = trimmed(options.has("server_auth_secret") ? options.get_string("server_auth_secret", "")
                                                                     : options.get_string("shared_secret", ""));
    o.capacity = clamped(options, "capacity", current.capacity, 1, 1000);
    o.tick_rate = clamped(options, "tick_rate", current.tick_rate, 10, 240);
    // The tick rate settled just above is the ceiling: with "tick_rate" 10 and a current snapshot
    // rate of 20, the result is 10.
    o.snapshot_rate = clamped(options, "snapshot_rate", current.snapshot_rate, 1, o.tick_rate);
    o.build_version = plume::utf8_cut(options.get_string("build_version", ""), 80);
    o.max_packet_bytes =
        clamped(options, "max_packet_bytes", current.max_packet_bytes, MIN_MAX_PACKET_BYTES, MAX_MAX_PACKET_BYTES);
    o.defer_admission_acceptance = options.get_bool("defer_admission_acceptance", false);
    o.heartbeat_enabled = switched(options, "heartbeat_enabled", current.heartbeat_enabled);
    o.heartbeat_fail_closed = switched(options, "heartbeat_fail_closed", current.heartbeat_fail_closed);
    o.startup_heartbeat_failure_limit =
        clamped(options, "startup_heartbeat_failure_limit", current.startup_heartbeat_failure_limit, 1, 120);
    // The startup limit is the floor: startup 30 with a current runtime limit of 12 gives 30. That
    // floor is at most 120, so it stays below 600 as std::clamp requires.
    o.runtime_heartbeat_failure_limit =
        clamped(options, "runtime_heartbeat_failure_limit", current.runtime_heartbeat_failure_limit,
                o.startup_heartbeat_failure_limit, 600);
    return o;
}

}  // namespace corvane
