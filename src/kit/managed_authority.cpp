/*
 * Admits peers to a managed game server and shuts the process down when a drain is asked for.
 * start checks the environment against the build, then sets up the admission client, the game's
 * listeners and the reporter, in that order. A hello given to verify waits in pending_ under a
 * serial until the admission client answers; an accepted one moves to claims_by_peer_, where it
 * stays until the game calls forget. process passes the number of held claims to the reporter,
 * watches for the drain file and ends the process once the peers are gone or the time is up.
 */
#include "kit/managed_authority.hpp"

#include <vector>

#include "kit/kit_build.hpp"
#include "kit/kit_common.hpp"
#include "kit/managed_environment.hpp"
#include "kit/website.hpp"
#include "plume/format.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"

namespace corvane {

namespace {

constexpr const char* LOG_PREFIX = "CORVANE_MANAGED_AUTHORITY | ";

// Returns false so that a failed check in start can log and leave in one statement.
bool refuse(std::string_view message) {
    plume::print_error(std::string(LOG_PREFIX) + std::string(message));
    return false;
}

}  // namespace

CorvaneManagedAuthority::CorvaneManagedAuthority()
    : CorvaneManagedAuthority(website_settings(kit_build().website_base_url).http) {}

CorvaneManagedAuthority::CorvaneManagedAuthority(plume::HttpSettings http, std::shared_ptr<plume::Clock> clock)
    : http_(std::move(http)), clock_(clock ? std::move(clock) : plume::system_clock()) {
    add_user_signal("accepted");
    add_user_signal("rejected");
    // process may run before start has succeeded; it returns at once while reporter_ is null.
    set_process(true);
}

// The environment checks come before a client is created or a listener opened. reporter_ is set
// last, so process stays idle unless the steps before it succeeded.
bool CorvaneManagedAuthority::start(std::shared_ptr<ManagedAuthorityServer> authority, const std::string& game_key,
                                    const std::string& protocol, int64_t maximum) {
    authority_ = std::move(authority);
    game_key_ = game_key;
    protocol_ = protocol;
    capacity_ = maximum;

    const ManagedEnvironment env = read_managed_environment();
    const std::string& environment = env.environment;
    const int native_port = env.native_port;
    const int web_port = env.web_port;
    const std::string& server_id = env.server_id;
    const std::string& endpoint = env.endpoint;
    const std::string& registry_root = env.registry_root;
    const std::string& secret = env.secret;
    // The website root this process talks to: the build's, or the local override.
    const std::string website_root = website_settings(kit_build().website_base_url).website_root;

    // The admission client and the reporter are configured from this one set, so both act under
    // the same server id, secret and capacity.
    plume::Dictionary options;
    options.set("server_id", server_id);
    options.set("environment", environment);
    options.set("game_key", game_key_);
    options.set("protocol_version", protocol_);
    options.set("region_id", env.region);
    options.set("endpoint", endpoint);
    options.set("registry_api_base_url", registry_root);
    options.set("server_auth_secret", secret);
    options.set("capacity", capacity_);
    options.set("tick_rate", TICK_RATE);
    options.set("snapshot_rate", SNAPSHOT_RATE);
    options.set("build_version", std::string(kit_build().release_version));
    options.set("heartbeat_enabled", true);
    options.set("heartbeat_fail_closed", true);

    // " LIVE " is read as "live" and then passes in a build whose own environment is "live"; a
    // sandbox build refuses it.
    if ((environment != "sandbox" && environment != "live") || environment != kit_build().environment)
        return refuse("Managed game build/environment mismatch.");
    // The roots are compared as exact text, after the reader has removed one trailing slash from
    // the variable. The secret goes to the clients along with registry_root, so the two have to
    // agree before either client is configured.
    if (!secret_is_usable(secret) || server_id.empty() || endpoint.empty() || registry_root != website_root)
        return refuse("Managed game identity or website credential is missing.");
    // A port of 0 stands for unset, malformed or out of range. The bind address is compared as
    // text, so "localhost" is refused as well.
    if (native_port == 0 || web_port == 0 || env.websocket_bind != "127.0.0.1")
        return refuse("Managed game ports or browser proxy bind are invalid.");

    // Created and connected before the listeners open, so a peer that says hello at once finds a
    // client to check it.
    admission_ = std::make_shared<CorvaneServerAdmissionClient>(http_, clock_);
    admission_->set_name("ManagedAdmission");
    add_child(admission_);
    admission_->configure(options);
    // The number called `peer` here is the serial that verify handed out, not the game's text key;
    // pending_ maps it back.
    admission_->connect(CorvaneServerAdmissionClient::ADMISSION_ACCEPTED,
                        [this](int64_t peer, const plume::Dictionary& claims) { verification_accepted(peer, claims); });
    // The client's reason is dropped; the peer gets the one fixed refusal message.
    admission_->connect(CorvaneServerAdmissionClient::ADMISSION_REJECTED,
                        [this](int64_t peer, const std::string&) { verification_refused(peer); });

    if (!authority_ || !authority_->start_server(native_port, web_port, "127.0.0.1"))
        return refuse("Managed game listeners could not start.");

    reporter_ = std::make_shared<CorvaneDedicatedServer>(http_, clock_);
    reporter_->set_name("ManagedReporter");
    add_child(reporter_);
    reporter_->configure(options);
    // Set before the first heartbeat, at a point where no peer has been admitted.
    reporter_->set_external_session_count(0);
    reporter_->send_heartbeat();
    plume::print(plume::fmt("%sstarted | server=%s | native_port=%d | web_port=%d | capacity=%d", LOG_PREFIX,
                            plume::log_safe_text(server_id), native_port, web_port, capacity_));
    return true;
}

// The admission client works with integer ids while the game names peers by text, so each request
// gets its own serial. Serials are not reused, and an answer for a forgotten request cannot hit a
// later one.
void CorvaneManagedAuthority::verify(const std::string& peer_key, const plume::Dictionary& hello) {
    const auto reject = [&](std::string_view message) { emit_signal("rejected", peer_key, std::string(message)); };
    // Counts held claims, not waiting requests. With a capacity of 2 and one peer admitted, two
    // more hellos both pass here; claims_fit then lets the first answer in and turns the second
    // away.
    if (draining_ || static_cast<int64_t>(claims_by_peer_.size()) >= capacity_) {
        reject(MANAGED_FULL_MESSAGE);
        return;
    }
    if (claims_by_peer_.count(peer_key)) return;
    // A hello repeated while the first is still being checked is ignored; the peer gets the answer
    // to the first.
    for (const auto& [serial, p] : pending_)
        if (p.peer_key == peer_key) return;

    const int64_t serial = next_serial_++;
    // Stored before the call below, because the client may answer from inside it and the handlers
    // look the serial up here.
    pending_[serial] = Pending{peer_key, hello.duplicate(true)};
    const int code = admission_ ? admission_->verify(serial, hello) : RESULT_NOT_CONFIGURED;
    // A refusal signalled inside verify has already answered the peer.
    if ((!admission_ || code != RESULT_OK) && pending_.erase(serial)) reject(MANAGED_UNCHECKED_MESSAGE);
}

// Repeats the drain and capacity checks of verify, since both may have changed while the request
// was out. Claims without a positive account id are refused, as is an account already held under
// another peer key.
bool CorvaneManagedAuthority::claims_fit(const plume::Dictionary& claims) const {
    if (draining_ || static_cast<int64_t>(claims_by_peer_.size()) >= capacity_) return false;
    if (claims.get_string("game_key") != game_key_ || claims.get_string("protocol_version") != protocol_) return false;
    const int64_t account = claims.get_int("account_id", 0);
    if (account <= 0) return false;
    for (const auto& [key, held] : claims_by_peer_)
        if (held.get_int("account_id", 0) == account) return false;
    return true;
}

// Tells the admission client that an allocation has no peer here. Claims without an allocation id
// have nothing to report.
void CorvaneManagedAuthority::report_disconnected(const plume::Dictionary& claims) {
    const std::string allocation = claims.get_string("allocation_id");
    if (admission_ && !allocation.empty()) admission_->notify_disconnected(allocation);
}

void CorvaneManagedAuthority::verification_accepted(int64_t serial, const plume::Dictionary& claims) {
    const auto found = pending_.find(serial);
    const bool existed = found != pending_.end();
    Pending request;
    if (existed) {
        request = std::move(found->second);
        pending_.erase(found);
    }
    // An unknown serial means the peer was forgotten while it was being checked. Its allocation is
    // reported as disconnected, but there is no peer left to answer.
    if (!existed || !claims_fit(claims)) {
        report_disconnected(claims);
        if (existed) emit_signal("rejected", request.peer_key, std::string(MANAGED_NOT_VALID_MESSAGE));
        return;
    }
    // Kept before the signal goes out, so a handler that calls forget finds the claims and they
    // are reported.
    claims_by_peer_[request.peer_key] = claims.duplicate(true);
    emit_signal("accepted", request.peer_key, claims, request.hello);
}

void CorvaneManagedAuthority::verification_refused(int64_t serial) {
    const auto found = pending_.find(serial);
    if (found == pending_.end()) return;
    const std::string peer_key = found->second.peer_key;
    pending_.erase(found);
    emit_signal("rejected", peer_key, std::string(MANAGED_REFUSED_MESSAGE));
}

// Drops both the held claims and a waiting request. For the latter, a late acceptance finds no
// serial and is reported as disconnected, and a late refusal is ignored. Forgetting an unknown
// peer does nothing.
void CorvaneManagedAuthority::forget(const std::string& peer_key) {
    const auto held = claims_by_peer_.find(peer_key);
    if (held != claims_by_peer_.end()) {
        // Copied because erasing the entry destroys the dictionary it holds.
        const plume::Dictionary claims = held->second;
        claims_by_peer_.erase(held);
        report_disconnected(claims);
    }
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second.peer_key == peer_key) it = pending_.erase(it);
        else ++it;
    }
}

// Needs reporter_, which process checks before calling. Requests still waiting are not answered
// here; an acceptance that arrives later fails claims_fit because draining_ is set.
void CorvaneManagedAuthority::begin_drain() {
    draining_ = true;
    drain_seconds_ = 0.0;
    plume::print(plume::fmt("%sdrain_started | peers=%d", LOG_PREFIX, static_cast<int64_t>(claims_by_peer_.size())));
    reporter_->begin_drain();
    // Their claims stay until the game forgets them.
    std::vector<std::string> keys;
    for (const auto& [key, claims] : claims_by_peer_) keys.push_back(key);
    // Walks copied keys because a handler may call forget, which erases from claims_by_peer_ and
    // would invalidate an iterator into it.
    for (const std::string& key : keys) emit_signal("rejected", key, std::string(MANAGED_DRAIN_MESSAGE));
}

void CorvaneManagedAuthority::end_process(const char* why) {
    // Stops further work in process, so the exit is logged and requested once even if more ticks
    // follow.
    ended_ = true;
    plume::print(plume::fmt("%sdrain_ended | %s | seconds=%.1f", LOG_PREFIX, why, drain_seconds_));
    if (get_tree()) get_tree()->quit(0);
}

void CorvaneManagedAuthority::process(double delta) {
    if (!reporter_ || ended_) return;
    reporter_->set_external_session_count(static_cast<int64_t>(claims_by_peer_.size()));
    if (!draining_) {
        // Looked up on each tick until the drain starts. After that the file is not consulted
        // again, so removing it does not cancel the drain.
        if (!drain_file_exists()) return;
        begin_drain();
    }
    // The tick that starts the drain counts too: at 0.5 s a tick the limit of 8 s is met on the
    // 16th. If no peer holds claims once the reject signals are out, the process ends in that same
    // tick.
    drain_seconds_ += delta;
    if (claims_by_peer_.empty()) end_process("no_peers");
    else if (drain_seconds_ >= DRAIN_LIMIT_SECONDS) end_process("time_limit");
}

}  // namespace corvane
