/*
 * Runs the game server's link to its players and to the registry. configure cleans and bounds the
 * settings and must come before start, which refuses to open without ids and a ready admission
 * check. process then steps the peers each frame and sends heartbeats on a timer. Heartbeats and
 * the drain notice share a channel that holds one request at a time, while post_signed keeps any
 * number in flight, keyed by request id. Repeated heartbeat failures can end the process, with a
 * separate limit before and after the first success. The peer calls at the end check the id and
 * pass on to peers_.
 */
#include "kit/dedicated_server.hpp"

#include <algorithm>
#include <cstdio>

#include "kit/kit_common.hpp"
#include "kit/signed_request.hpp"
#include "kit/website.hpp"
#include "plume/crypto.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"

namespace corvane {

namespace {

// Failure texts from the registry are kept to this many characters.
constexpr size_t REGISTRY_ERROR_CHARACTERS = 240;
// Reported when the HTTP client returns id 0, meaning the request was not started and no reply is
// awaited.
constexpr int HTTP_START_REFUSED = RESULT_INVALID_PARAMETER;

// Changes A to Z alone and ignores the locale, so keys come out the same on every machine and the
// bytes of non-ASCII text stay untouched.
std::string ascii_lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Paths are appended directly to the base URL, so a slash at its end would be doubled. Exactly one
// is removed: "a/" becomes "a", but "a//" becomes "a/".
std::string without_one_trailing_slash(std::string s) {
    if (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

// The text "true" and the number 1 do not count; the value must be a JSON boolean.
bool is_true(const plume::Variant& v) { return v.is_bool() && v.as_bool(); }

// Asks for a completed exchange, a 2xx status and "ok": true together. A 200 reply without that
// field is therefore a failure.
bool succeeded(const plume::HttpResponse& response, const plume::Dictionary& reply) {
    return response.completed() && response.status >= 200 && response.status <= 299 && is_true(reply.get("ok"));
}

// A reply that is not a keyed record counts as an empty one.
plume::Dictionary reply_record(const plume::HttpResponse& response) {
    if (!response.completed() || response.body.empty()) return plume::Dictionary();
    // Web pages, arrays and broken JSON end up as an empty record, so callers can look up fields
    // without checking the type first.
    const plume::Variant parsed = plume::json_parse_value(response.body);
    return parsed.is_dictionary() ? parsed.as_dictionary() : plume::Dictionary();
}

// Cuts by character and not by byte, so a multi-byte character is not split. The placeholder keeps
// the log field filled when the reply carried no text.
std::string registry_error(const plume::Dictionary& reply) {
    std::string error = plume::utf8_substr(plume::strip_edges(reply.get_string("error")), 0, REGISTRY_ERROR_CHARACTERS);
    return error.empty() ? "no_json_error" : error;
}

// 18 random bytes divide evenly into groups of three, so they make 24 characters with no padding,
// 32 with the prefix. The id is drawn once per server object and lets the registry tell a restart
// from the same run.
std::string new_runtime_instance_id() {
    const plume::Bytes bytes = plume::random_bytes(18);
    return "runtime_" + base64url_encode(std::span<const uint8_t>(bytes.data(), bytes.size()));
}

}  // namespace

CorvaneDedicatedServer::CorvaneDedicatedServer() : CorvaneDedicatedServer(website_settings("").http) {}

// A null clock falls back to the system clock. The peer table gets a function that reads clock_,
// so it and the signed requests share one time source.
CorvaneDedicatedServer::CorvaneDedicatedServer(plume::HttpSettings http, std::shared_ptr<plume::Clock> clock)
    : http_(std::make_shared<plume::HttpClient>(with_service_connection_cap(http))),
      clock_(clock ? std::move(clock) : plume::system_clock()),
      client_admission_(admission_),
      peers_(*this, settings_, draining_, external_session_count_, [this] { return clock_->monotonic_ms(); }) {
    // Signals are registered before the admission client is connected, so none of its callbacks
    // can emit one that does not exist yet.
    for (const PeerRecord* signal : {&ADMISSION_REQUESTED, &ADMISSION_VERIFIED, &ADMISSION_ACCEPTED,
                                     &PEER_SESSION_DISCONNECTED, &INPUT_RECEIVED, &RELIABLE_EVENT_RECEIVED})
        add_signal(*signal);
    add_signal(SERVER_STARTED);
    add_signal(ADMISSION_REJECTED);
    add_signal(REGISTRY_HEARTBEAT_SUCCEEDED);
    add_signal(REGISTRY_HEARTBEAT_FAILED);
    add_signal(DRAIN_STARTED);
    add_signal(SIGNED_REQUEST_COMPLETED);
    runtime_instance_id_ = new_runtime_instance_id();
    process_started_unix_ = clock_->unix_seconds();
    // The last use of http: http_ was already built from it in the initialiser list, so the move
    // here must stay after that.
    admission_ = std::make_shared<CorvaneServerAdmissionClient>(std::move(http), clock_);
    admission_->set_name("AdmissionClient");
    add_child(admission_);
    admission_->connect(
        CorvaneServerAdmissionClient::ADMISSION_ACCEPTED,
        [this](int64_t peer_id, const plume::Dictionary& claims) { verification_accepted(peer_id, claims); });
    admission_->connect(CorvaneServerAdmissionClient::ADMISSION_REJECTED,
                        [this](int64_t peer_id, const std::string& reason) { verification_refused(peer_id, reason); });
    // Selects the built-in admission check, so admission_seam_ is not null when start reads it.
    set_admission(nullptr);
}

void CorvaneDedicatedServer::enter_tree() {
    // The node may leave and enter the same tree again. Remembering the tree keeps http_ from
    // being registered there twice.
    if (serviced_by_ != get_tree()) {
        serviced_by_ = get_tree();
        serviced_by_->add_frame_service(http_);
    }
    set_process(true);
}

// Can be called again to change settings. Most numbers and switches keep their present value if
// absent, but environment, region_id and defer_admission_acceptance return to their defaults.
// Numbers out of range are pulled to the nearest bound and not refused.
void CorvaneDedicatedServer::configure(const plume::Dictionary& o) {
    ServerSettings& s = settings_;
    s.server_id = safe_token(o.get_string("server_id"), 96);
    s.environment = o.has("environment") ? ascii_lower(o.get_string("environment")) : "sandbox";
    s.game_key = safe_token(ascii_lower(o.get_string("game_key")), 80);
    s.protocol_version = safe_token(o.get_string("protocol_version"), 80);
    s.region_id = o.has("region_id") ? safe_token(ascii_lower(o.get_string("region_id")), 48) : "default";
    s.endpoint = plume::strip_edges(o.get_string("endpoint"));
    s.registry_api_base_url = without_one_trailing_slash(o.get_string("registry_api_base_url"));
    // If server_auth_secret is present it wins, even when empty; shared_secret is read only when
    // that key is absent.
    secret_ = secret_key_text(o.has("server_auth_secret") ? o.get_string("server_auth_secret")
                                                          : o.get_string("shared_secret"));
    s.capacity = std::clamp<int64_t>(o.get_int("capacity", s.capacity), 1, 1000);
    s.tick_rate = std::clamp<int64_t>(o.get_int("tick_rate", s.tick_rate), 10, 240);
    // The upper bound is the tick rate set just before, so this order matters. With tick_rate 30,
    // a requested snapshot_rate of 60 becomes 30.
    s.snapshot_rate = std::clamp<int64_t>(o.get_int("snapshot_rate", s.snapshot_rate), 1, s.tick_rate);
    s.build_version = plume::utf8_substr(o.get_string("build_version"), 0, 80);
    s.max_packet_bytes = std::clamp<int64_t>(o.get_int("max_packet_bytes", s.max_packet_bytes), 4096, 262144);
    s.defer_admission_acceptance = o.get_bool("defer_admission_acceptance", false);
    s.heartbeat_enabled = o.get_bool("heartbeat_enabled", s.heartbeat_enabled);
    s.heartbeat_fail_closed = o.get_bool("heartbeat_fail_closed", s.heartbeat_fail_closed);
    s.startup_heartbeat_failure_limit =
        std::clamp<int64_t>(o.get_int("startup_heartbeat_failure_limit", s.startup_heartbeat_failure_limit), 1, 120);
    // The runtime limit cannot fall below the startup limit, which must be set first. With a
    // startup limit of 20, a requested 5 becomes 20.
    s.runtime_heartbeat_failure_limit =
        std::clamp<int64_t>(o.get_int("runtime_heartbeat_failure_limit", s.runtime_heartbeat_failure_limit),
                            s.startup_heartbeat_failure_limit, 600);
    s.max_peers_per_address = std::clamp<int64_t>(o.get_int("max_peers_per_address", s.max_peers_per_address), 1, 1000);
    // A lower capacity may leave the earlier external count above it, so it is cut to fit again.
    external_session_count_ = std::min(external_session_count_, s.capacity);

    plume::Dictionary admission;
    admission.set("api_base_url", s.registry_api_base_url);
    admission.set("server_id", s.server_id);
    admission.set("server_auth_secret", secret_);
    // The admission client signs with the same server id and secret and talks to the same base
    // URL, so it has to be configured again whenever these change.
    admission_->configure(admission);
}

// For sessions that are not in the peer table. They are added to the admitted peers in the
// heartbeat, so a peer counted in both would be reported twice.
void CorvaneDedicatedServer::set_external_session_count(int64_t count) {
    external_session_count_ = std::clamp<int64_t>(count, 0, settings_.capacity);
}

// Tested before each signed request, since without a base URL or a usable secret there is nothing
// to send or sign with.
bool CorvaneDedicatedServer::signing_ready() const {
    return !settings_.registry_api_base_url.empty() && secret_is_usable(secret_);
}

// The build version and URL are free text from the configuration, so they pass through
// log_safe_text before they reach a log line. The secret is not part of it.
void CorvaneDedicatedServer::log_registry_out(std::string_view event) const {
    plume::print(plume::fmt("%s%s | server=%s | game=%s | version=%s | api=%s", REGISTRY_LOG_PREFIX, event,
                            settings_.server_id, settings_.game_key, plume::log_safe_text(settings_.build_version),
                            plume::log_safe_text(settings_.registry_api_base_url)));
}

// ---- the heartbeat timer ----

void CorvaneDedicatedServer::process(double delta) {
    if (peers_.is_open()) peers_.step();
    // Stands ahead of the heartbeat test, so a decided exit still happens if heartbeats are
    // switched off in the meantime.
    if (exit_pending_ && get_tree()->frame_count() >= exit_frame_) {
        get_tree()->quit(FAIL_CLOSED_EXIT_CODE);
        return;
    }
    if (!settings_.heartbeat_enabled) return;
    heartbeat_elapsed_ += delta;
    // The timer goes back to zero and does not carry the excess over. With a 10-second interval, a
    // stall of 25 seconds causes one heartbeat, not two in a row.
    if (heartbeat_elapsed_ >= heartbeat_interval_) {
        heartbeat_elapsed_ = 0.0;
        send_heartbeat();
    }
}

plume::Dictionary CorvaneDedicatedServer::heartbeat_body() const {
    // Admitted peers and external sessions are added and capped, so the registry is not told of
    // more sessions than places. With capacity 100, 90 peers and 20 external sessions, it reads
    // 100. Peers still waiting for admission are reported apart, under metadata.
    const int64_t sessions =
        std::min<int64_t>(settings_.capacity, static_cast<int64_t>(admitted_count()) + external_session_count_);
    plume::Dictionary metadata;
    metadata.set("runtime_instance_id", runtime_instance_id_);
    metadata.set("process_started_unix", process_started_unix_);
    metadata.set("pending_admissions", static_cast<int64_t>(pending_admissions()));
    plume::Dictionary body;
    body.reserve(13);
    body.set("server_id", settings_.server_id);
    body.set("game_key", settings_.game_key);
    body.set("region_id", settings_.region_id);
    body.set("endpoint", settings_.endpoint);
    body.set("transport", "enet_udp");
    body.set("protocol_version", settings_.protocol_version);
    // This field also tells the registry about a drain if the separate notice was dropped.
    body.set("status", draining_ ? "draining" : "online");
    body.set("capacity", settings_.capacity);
    body.set("current_sessions", sessions);
    body.set("tick_rate", settings_.tick_rate);
    body.set("snapshot_rate", settings_.snapshot_rate);
    body.set("build_version", settings_.build_version);
    body.set("metadata", metadata);
    return body;
}

// Called by start and by the timer. A return without failure means no more than that the request
// was started; its outcome arrives in finish_registry_request.
void CorvaneDedicatedServer::send_heartbeat() {
    if (!settings_.heartbeat_enabled) return;
    // A missing URL or secret counts as a failed heartbeat, so with heartbeat_fail_closed set a
    // server with such settings ends itself once the limit is reached.
    if (settings_.registry_api_base_url.empty()) {
        heartbeat_failed("registry_api_base_url_missing");
        return;
    }
    if (!secret_is_usable(secret_)) {
        heartbeat_failed("server_auth_secret_missing_or_too_short");
        return;
    }
    // Logged for the first attempt alone; later ones would fill the log at every interval.
    if (heartbeat_attempts_++ == 0) log_registry_out("heartbeat_attempt");
    const int code = post_on_registry_channel(HEARTBEAT_PATH, heartbeat_body());
    if (code == RESULT_OK) return;
    // Any failed start shortens the wait, a busy channel included.
    heartbeat_interval_ = HEARTBEAT_RETRY_SECONDS;
    // A busy channel is not the registry's failure: the retry comes without counting.
    if (code != RESULT_BUSY) heartbeat_failed("heartbeat_request_start_" + std::to_string(code));
}

// One success wipes the count, so the limits apply to failures in a row. It also marks the startup
// phase as over for good, which moves heartbeat_failed to the runtime limit.
void CorvaneDedicatedServer::heartbeat_succeeded(const plume::Dictionary& reply) {
    heartbeat_failures_ = 0;
    heartbeat_interval_ = HEARTBEAT_INTERVAL_SECONDS;
    const bool first = !heartbeat_succeeded_;
    heartbeat_succeeded_ = true;
    if (first) log_registry_out("heartbeat_ok");
    emit(REGISTRY_HEARTBEAT_SUCCEEDED, reply);
}

void CorvaneDedicatedServer::heartbeat_failed(std::string_view reason_in) {
    // A reply may come in after heartbeats were switched off; it must not count or bring the exit
    // closer.
    if (!settings_.heartbeat_enabled) return;
    std::string reason = plume::utf8_substr(plume::strip_edges(reason_in), 0, REGISTRY_ERROR_CHARACTERS);
    if (reason.empty()) reason = "unknown_heartbeat_failure";
    ++heartbeat_failures_;
    heartbeat_interval_ = HEARTBEAT_RETRY_SECONDS;
    plume::print_error(plume::fmt("%sheartbeat_failed | failures=%d | reason=%s | api=%s", REGISTRY_LOG_PREFIX,
                                  heartbeat_failures_, plume::log_safe_text(reason),
                                  plume::log_safe_text(settings_.registry_api_base_url)));
    emit(REGISTRY_HEARTBEAT_FAILED, reason, heartbeat_failures_);
    // With a startup limit of 5 and a runtime limit of 60, a server that has not reached the
    // registry yet gives up at the fifth failure in a row. One that has had a success lasts until
    // the sixtieth.
    const int64_t limit =
        heartbeat_succeeded_ ? settings_.runtime_heartbeat_failure_limit : settings_.startup_heartbeat_failure_limit;
    // The exit_pending_ test keeps further failures from pushing exit_frame_ forward. The
    // listeners of the signal above have already run by the time the exit is decided.
    if (settings_.heartbeat_fail_closed && heartbeat_failures_ >= limit && !exit_pending_) {
        exit_pending_ = true;
        // The process ends in the frame after this one.
        exit_frame_ = (get_tree() ? get_tree()->frame_count() : 0) + 1;
        plume::print_error(plume::fmt("%sheartbeat_failure_limit | failures=%d | exiting=%d", REGISTRY_LOG_PREFIX,
                                      heartbeat_failures_, FAIL_CLOSED_EXIT_CODE));
    }
}

// ---- the registry channel ----

int CorvaneDedicatedServer::post_on_registry_channel(std::string_view path, const plume::Dictionary& body) {
    // The three refusals come before any state changes, so a refused call does not disturb a
    // request in flight. An id other than 0 means the channel is taken.
    if (!http_) return RESULT_NOT_CONFIGURED;
    if (!signing_ready()) return RESULT_NOT_AUTHORISED;
    if (registry_request_id_ != 0) return RESULT_BUSY;
    // finish_registry_request learns from this field which request a reply belongs to. That works
    // because the channel carries one at a time.
    registry_path_ = std::string(path);
    auto request = signed_json_post(settings_.registry_api_base_url + registry_path_, secret_, settings_.server_id,
                                    plume::json_write(body), clock_->unix_seconds(), REGISTRY_TIMEOUT_MS,
                                    REGISTRY_MAX_REPLY_BYTES);
    const int64_t id = request ? http_->request(std::move(*request),
                                                [this](const plume::HttpResponse& r) { finish_registry_request(r); })
                               : 0;
    // Covers both a request that could not be signed and one the HTTP client refused. The path is
    // cleared and the id stays 0, so the next call finds the channel free.
    if (id == 0) {
        const int code = request ? HTTP_START_REFUSED : RESULT_NOT_AUTHORISED;
        plume::print_error(plume::fmt("%srequest_start_failed | path=%s | error=%d | api=%s", REGISTRY_LOG_PREFIX,
                                      registry_path_, code, plume::log_safe_text(settings_.registry_api_base_url)));
        registry_path_.clear();
        return code;
    }
    registry_request_id_ = id;
    return RESULT_OK;
}

void CorvaneDedicatedServer::finish_registry_request(const plume::HttpResponse& response) {
    // The channel is released before the outcome is handled. Listeners of the heartbeat signals
    // may then post again, for example through begin_drain, without meeting a busy channel.
    // clear() follows because a moved-from string has no defined content.
    const std::string path = std::move(registry_path_);
    registry_path_.clear();
    registry_request_id_ = 0;
    const plume::Dictionary reply = reply_record(response);
    const bool ok = succeeded(response, reply);
    // Only heartbeats feed the failure count. A failed drain notice is logged further down and not
    // repeated.
    if (path == HEARTBEAT_PATH) {
        if (ok) heartbeat_succeeded(reply);
        else
            heartbeat_failed(plume::fmt("result=%d http=%d error=%s", static_cast<int>(response.outcome),
                                        response.status, registry_error(reply)));
        return;
    }
    if (!ok) {
        plume::print_error(plume::fmt("%srequest_failed | path=%s | result=%d | http=%d | error=%s | api=%s",
                                      REGISTRY_LOG_PREFIX, path, static_cast<int>(response.outcome), response.status,
                                      plume::log_safe_text(registry_error(reply)),
                                      plume::log_safe_text(settings_.registry_api_base_url)));
    }
}

// ---- drain ----

void CorvaneDedicatedServer::begin_drain(bool offline) {
    // Set before the signal and the request, so listeners and the next heartbeat already see the
    // server as draining. Nothing here disconnects peers.
    draining_ = true;
    emit(DRAIN_STARTED);
    plume::Dictionary body;
    body.set("server_id", settings_.server_id);
    body.set("offline", offline);
    const int code = post_on_registry_channel(DRAIN_PATH, body);
    // A busy channel drops the notice: the next heartbeat says "draining" anyway.
    if (code != RESULT_OK && code != RESULT_BUSY)
        plume::print_error(plume::fmt("Dedicated-server drain update could not start: %d", code));
}

// ---- signed posts ----

int CorvaneDedicatedServer::post_signed(std::string_view path, const plume::Dictionary& body,
                                        const plume::Dictionary& context) {
    // Only paths under this server's own game are signed, and what follows the game root must
    // equal a listed entry in full. A longer path that merely begins with an entry is refused, as
    // is any path while game_key is empty.
    const std::string game_root = "/api/games/" + settings_.game_key;
    const bool allowed = !settings_.game_key.empty() && path.starts_with(game_root) &&
                         std::find(SIGNED_GAME_POST_PATHS.begin(), SIGNED_GAME_POST_PATHS.end(),
                                   path.substr(game_root.size())) != SIGNED_GAME_POST_PATHS.end();
    if (!allowed || !signing_ready()) return RESULT_NOT_AUTHORISED;
    const auto limit = static_cast<size_t>(settings_.max_packet_bytes);
    // Measured before the body is written and signed, so an oversized one costs little. A body of
    // exactly the limit still passes, and the same number bounds the reply.
    if (plume::json_compact_size(body, limit) > limit) return RESULT_INVALID_DATA;
    auto request = signed_json_post(settings_.registry_api_base_url + std::string(path), secret_, settings_.server_id,
                                    plume::json_write(body), clock_->unix_seconds(), SIGNED_POST_TIMEOUT_MS, limit);
    if (!request) return RESULT_NOT_AUTHORISED;
    // The callback has to be built before the request id exists. The shared holder is filled in
    // right after the request starts, and the callback reads the id from it when the reply comes.
    auto id_holder = std::make_shared<int64_t>(0);
    const int64_t id = http_->request(
        std::move(*request), [this, id_holder](const plume::HttpResponse& r) { finish_signed_post(*id_holder, r); });
    if (id == 0) return HTTP_START_REFUSED;
    *id_holder = id;
    // The context is stored as a duplicate until the reply, where it is merged into the payload so
    // the listener can tell what the post was for.
    signed_posts_.emplace(id, SignedPost{std::string(path), context.duplicate(true)});
    return RESULT_OK;
}

void CorvaneDedicatedServer::finish_signed_post(int64_t request_id, const plume::HttpResponse& response) {
    auto it = signed_posts_.find(request_id);
    // A reply whose id is not on record is dropped without a signal.
    if (it == signed_posts_.end()) return;
    // Taken out of the map before the signal is emitted, so a listener can call post_signed again
    // without disturbing an entry still in use.
    const SignedPost post = std::move(it->second);
    signed_posts_.erase(it);
    plume::Dictionary payload = reply_record(response);
    payload.merge(post.context, false);
    const bool ok = succeeded(response, payload);
    // Gives listeners a reason for every failure. A 500 reply without an error field becomes
    // "signed_http_500".
    if (!ok && !payload.has("error")) payload.set("error", "signed_http_" + std::to_string(response.status));
    emit(SIGNED_REQUEST_COMPLETED, post.path, ok, payload);
}

// ---- the transport ----

int CorvaneDedicatedServer::start(int port, const std::string& bind_address) {
    // Returns before anything is opened if configure has not supplied the three ids, or has
    // cleaned one of them down to nothing.
    if (settings_.server_id.empty() || settings_.game_key.empty() || settings_.protocol_version.empty())
        return RESULT_NOT_CONFIGURED;
    // Asks whichever admission check is selected at this moment, so a custom one must be set
    // before this call.
    if (!admission_seam_->ready_for_admission()) return RESULT_NOT_AUTHORISED;
    WireHostLimits limits;
    limits.peers_per_address = static_cast<size_t>(settings_.max_peers_per_address);
    // Allows each address twice its peer limit in new connections per second: with 4 peers per
    // address, that is 8.
    limits.connects_per_address_per_second = 2 * limits.peers_per_address;
    const int code = peers_.open(port, bind_address, limits);
    if (code != 0) return code;
    emit(SERVER_STARTED, peers_.port());
    // The first heartbeat goes out at once and does not wait for the timer. Its failure does not
    // change the result, since the port is already open.
    if (settings_.heartbeat_enabled) send_heartbeat();
    return RESULT_OK;
}

// Null switches back to the built-in check. The pointer is kept and not owned, so the object must
// live for as long as it is selected.
void CorvaneDedicatedServer::set_admission(ListenerAdmission* admission) {
    admission_seam_ = admission ? admission : &client_admission_;
    peers_.set_admission(admission_seam_);
}

void CorvaneDedicatedServer::accept_admission(int64_t peer_id, const plume::Dictionary& claims) {
    // Ids arrive as int64_t while the peer table works with uint32_t. Narrowing alone would turn
    // 4294967297 into 1 and reach another peer, so valid_peer comes first here and in the calls
    // below.
    if (valid_peer(peer_id)) peers_.accept_admission(static_cast<uint32_t>(peer_id), claims);
}

void CorvaneDedicatedServer::reject_admission(int64_t peer_id, const std::string& reason) {
    if (valid_peer(peer_id)) peers_.reject_admission(static_cast<uint32_t>(peer_id), reason);
}

void CorvaneDedicatedServer::disconnect_peer(int64_t peer_id, const std::string& reason, bool notify_registry) {
    if (valid_peer(peer_id)) peers_.disconnect_peer(static_cast<uint32_t>(peer_id), reason, notify_registry);
}

bool CorvaneDedicatedServer::send_snapshot(int64_t peer_id, const plume::Dictionary& snapshot) {
    // False covers a bad id as well as a send that peers_ did not carry out.
    return valid_peer(peer_id) && peers_.send_snapshot(static_cast<uint32_t>(peer_id), snapshot);
}

bool CorvaneDedicatedServer::broadcast_snapshot(const plume::Dictionary& snapshot) {
    return peers_.broadcast_snapshot(snapshot);
}

bool CorvaneDedicatedServer::send_delta(int64_t peer_id, const plume::Dictionary& delta) {
    return valid_peer(peer_id) && peers_.send_delta(static_cast<uint32_t>(peer_id), delta);
}

bool CorvaneDedicatedServer::send_encoded(int64_t peer_id, const EncodedRecord& encoded) {
    return valid_peer(peer_id) && peers_.send_encoded(static_cast<uint32_t>(peer_id), encoded);
}

bool CorvaneDedicatedServer::broadcast_delta(const plume::Dictionary& delta) { return peers_.broadcast_delta(delta); }

bool CorvaneDedicatedServer::send_reliable_event(int64_t peer_id, const plume::Dictionary& event) {
    return valid_peer(peer_id) && peers_.send_reliable_event(static_cast<uint32_t>(peer_id), event);
}

bool CorvaneDedicatedServer::broadcast_reliable_event(const plume::Dictionary& event, const std::string& lobby_id) {
    return peers_.broadcast_reliable_event(event, lobby_id);
}

plume::Dictionary CorvaneDedicatedServer::claims_of(int64_t peer_id) const {
    const Peer* peer = peers_.table().find(peer_id);
    // An unknown peer and one not yet admitted both give an empty dictionary, so unconfirmed
    // claims do not reach game code. The caller gets a duplicate and not the table's own record.
    return peer && peer->state == PeerState::Admitted ? peer->claims.duplicate(true) : plume::Dictionary();
}

void CorvaneDedicatedServer::verification_accepted(int64_t peer_id, const plume::Dictionary& claims) {
    // Reached through the signal connected in the constructor. The answer comes some time after
    // the question, so the id goes through the same check as one from outside.
    if (valid_peer(peer_id)) peers_.verification_accepted(static_cast<uint32_t>(peer_id), claims);
}

void CorvaneDedicatedServer::verification_refused(int64_t peer_id, const std::string& reason) {
    if (valid_peer(peer_id)) peers_.verification_refused(static_cast<uint32_t>(peer_id), reason);
}

}  // namespace corvane
