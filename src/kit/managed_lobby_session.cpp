/*
 * Runs a player's multiplayer room session against the rooms API, with one request in flight at a
 * time. A list, create or join passes through start_action to request, and its answer through
 * complete to succeed, which follows a created or joined room with an allocate call. operation_ is
 * the lock: request does nothing while it is set, and complete clears it before any follow-up.
 * Setting cancelled_ does not stop a running request; cleanup_step later gives back the room and
 * allocation through a queue of release, leave and recover tasks. process drives the timeout and
 * the heartbeat. Browser builds send through web_, others through http_, and both end in complete.
 */
#include "kit/managed_lobby_session.hpp"

#include "kit/kit_build.hpp"
#include "kit/kit_common.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"

namespace corvane {

namespace msg = managed_lobby_message;

namespace {

// Actions without a path of their own are appended to this, so "leave" is posted to
// /api/games/rooms/leave.
constexpr const char* ROOMS_PATH = "/api/games/rooms/";

bool is_browser_build() { return plume::has_feature("web"); }

// All conditions must hold: a 2xx status, no transport error and a boolean true in "ok". A 200
// whose "ok" is missing or is the number 1 counts as a failure.
bool reply_succeeded(int status, const plume::Dictionary& reply, const std::string& transport_error) {
    const plume::Variant& ok = reply.get("ok");
    return status >= 200 && status <= 299 && transport_error.empty() && ok.is_bool() && ok.as_bool();
}

// These actions give something back or look for what must be given back. When they fail, complete
// neither unlinks the account nor abandons the session, and may retry them.
bool is_cleanup(const std::string& action) { return action == "release" || action == "leave" || action == "recover"; }

// Changes a to z only; other bytes, including those of multi-byte characters, pass through as they
// are.
std::string upper_ascii(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

// The name falls back from the host player's name to "host_name", then "name", then "Room " and
// the code. A row with host Ann, code AB12, two players and no maximum gives "Ann · AB12 · 2/4 ·
// Join".
std::string managed_lobby_row_text(const plume::Dictionary& row) {
    const std::string code = row.get_string("room_code");
    std::string name;
    const plume::Variant& players = row.get("players");
    if (players.is_array())
        for (const plume::Variant& p : players.as_array())
            if (p.is_dictionary() && p.as_dictionary().get_string("role") == "host") {
                name = p.as_dictionary().get_string("name");
                // The first host entry decides, even when its name is empty; the fallbacks below
                // then apply.
                break;
            }
    if (name.empty()) name = row.get_string("host_name");
    if (name.empty()) name = row.get_string("name");
    if (name.empty()) name = "Room " + code;
    const std::string occupancy =
        std::to_string(row.get_int("player_count", 0)) + "/" + std::to_string(row.get_int("max_players", 4));
    return name + " · " + code + " · " + occupancy + " · Join";
}

CorvaneManagedLobbySession::CorvaneManagedLobbySession()
    : sandbox(kit_build().is_sandbox),
      account_(std::make_shared<CorvaneBrowserAccountClient>()),
      clock_(plume::system_clock()) {
    set_name("CorvaneManagedLobbySession");
    // Registered at construction, so listeners can connect before the node enters a tree.
    for (const char* name :
         {"status_changed", "admission_ready", "lobbies_received", "lobby_changed", "activity_changed"})
        add_user_signal(name);
    account_->set_name("CorvaneAccount");
}

CorvaneManagedLobbySession::~CorvaneManagedLobbySession() = default;

void CorvaneManagedLobbySession::set_clock(std::shared_ptr<plume::Clock> clock) {
    // The session and the account client share one clock. It is copied here first because the next
    // line moves the pointer away.
    clock_ = clock;
    account_->set_clock(std::move(clock));
}

// Set the page before the node enters the tree: enter_tree hands it to the web transport at the
// moment it creates that transport.
void CorvaneManagedLobbySession::set_page(std::shared_ptr<plume::PageBridge> page) {
    page_ = page;
    account_->set_page(std::move(page));
}

// Can run again when the node is put back into a tree, so each part is guarded against being
// created or connected twice.
void CorvaneManagedLobbySession::enter_tree() {
    // Heartbeats and the request timeout are counted in process, so they must go on while the game
    // is paused.
    set_runs_while_paused(true);
    set_process(true);
    if (!http_) http_ = std::make_shared<plume::HttpClient>(account_->website().http);
    // The HTTP client is serviced by the tree's frames. Remembering the tree adds the client once,
    // and again if the node moves to a different tree.
    if (serviced_by_ != get_tree()) {
        serviced_by_ = get_tree();
        serviced_by_->add_frame_service(http_);
    }
    if (is_browser_build() && !web_) {
        web_ = std::make_shared<CorvaneWebSessionTransport>();
        web_->set_name("CorvaneWebSessionTransport");
        if (page_) web_->set_page(page_);
        add_child(web_);
        // A placeholder value; configure replaces it with the game key.
        web_->configure(CorvaneWebSessionTransport::DEFAULT_HEADER_NAME, "1");
        web_->connect("response_received", [this](const plume::Array& args) { web_reply(args); });
    }
    if (!account_->get_parent()) {
        add_child(account_);
        account_->connect("account_linked", [this](const plume::Array&) {
            if (cancelled_) return;
            // The action the player chose before linking goes out now. The flag is cleared first,
            // so a second link signal cannot send it again.
            if (has_deferred_) {
                has_deferred_ = false;
                request(deferred_action_, deferred_body_);
                return;
            }
            status(msg::LINKED);
        });
        account_->connect("link_state_changed", [this](const plume::Array& args) {
            if (cancelled_) return;
            const std::string state = args.get(0, "").as_text();
            if (state == "expired" || state == "revoked" || state == "rejected") {
                account_failure("The account link " + state + ". Choose Link account for a new code.");
                return;
            }
            if (!account_->pair_code.empty()) status(plume::format(msg::LINK_CODE, {account_->pair_code}));
        });
        account_->connect("request_failed",
                          [this](const plume::Array& args) { account_failure(args.get(0, "").as_text()); });
    }
    // If configure was called before the node entered the tree, web_ did not exist yet, so the
    // settings are applied again here.
    if (!game_key_.empty()) configure(game_key_, protocol_, max_players_);
}

// Zeroing both ids makes a reply that still arrives fail the id checks and be ignored.
void CorvaneManagedLobbySession::exit_tree() {
    if (http_ && http_id_ != 0) http_->cancel(http_id_);
    http_id_ = 0;
    web_id_ = 0;
}

void CorvaneManagedLobbySession::configure(std::string_view game_key, std::string_view protocol_version, int capacity) {
    game_key_ = std::string(game_key);
    protocol_ = std::string(protocol_version);
    // Clamped to 2 to 32 players: 1 becomes 2 and 50 becomes 32.
    max_players_ = capacity < 2 ? 2 : capacity > 32 ? 32 : capacity;
    if (web_) web_->configure(CorvaneWebSessionTransport::DEFAULT_HEADER_NAME, game_key_);
    plume::Dictionary options;
    options.set("api_base_url", account_->website().website_root);
    options.set("game_key", game_key_);
    options.set("client_version", plume::project_setting("application/config/version", "0.1.0"));
    account_->configure(options);
}

// Drops one trailing slash, because the paths added to it begin with a slash.
std::string CorvaneManagedLobbySession::base_url() const {
    std::string root = account_->website().website_root;
    if (!root.empty() && root.back() == '/') root.pop_back();
    return root;
}

// A held room or allocation, an action waiting for a link and unfinished cleanup all count as
// busy, not just a running request.
bool CorvaneManagedLobbySession::idle() const {
    return operation_.empty() && current_lobby_.empty() && allocation_.empty() && !has_deferred_ && queue_.empty() &&
           !has_task_;
}

// wanted_ stays true after a create or join until it fails or is cancelled, so the session also
// counts as active between requests.
bool CorvaneManagedLobbySession::active() const { return wanted_ || !idle(); }

// The text may come straight from a server's "error" field, so its length is cut before listeners
// get it.
void CorvaneManagedLobbySession::status(std::string_view text) {
    emit_signal("status_changed", plume::utf8_cut(text, STATUS_MAX_CHARACTERS));
}

void CorvaneManagedLobbySession::list_lobbies() { start_action("list", plume::Dictionary()); }

void CorvaneManagedLobbySession::create_lobby(std::string_view visibility) {
    plume::Dictionary body;
    // Any value other than "code" makes a public room.
    body.set("visibility", visibility == "code" ? "code" : "public");
    body.set("max_players", max_players_);
    start_action("create", body);
}

void CorvaneManagedLobbySession::join_lobby(std::string_view room_code) {
    // Typed codes are normalised before sending: " ab12 " becomes "AB12". A blank code is reported
    // without using the session.
    const std::string code = upper_ascii(plume::strip_edges(room_code));
    if (code.empty()) {
        status(msg::ENTER_CODE);
        return;
    }
    plume::Dictionary body;
    body.set("room_code", code);
    start_action("join", body);
}

void CorvaneManagedLobbySession::start_action(const std::string& action, const plume::Dictionary& body) {
    if (!idle()) {
        status(msg::BUSY);
        return;
    }
    // Can be cleared here because idle() has just shown that no room, allocation or cleanup task
    // is left that still depends on it.
    cancelled_ = false;
    wanted_ = action != "list";
    // A browser build's calls carry the page's own session, so nothing waits for a link there.
    if (!is_browser_build() && !account_->is_linked()) {
        // The action must be stored before link_account is called: if pairing fails to start,
        // account_failure runs inside that call and has to find the action to drop it.
        has_deferred_ = true;
        deferred_action_ = action;
        deferred_body_ = body.duplicate(true);
        link_account();
        emit_signal("activity_changed");
        return;
    }
    request(action, body);
}

// Callers must make sure that no operation is running, since a second request is dropped silently.
// operation_ is set before sending because a request that cannot start calls complete from within
// this method.
void CorvaneManagedLobbySession::request(const std::string& action, const plume::Dictionary& body) {
    if (!operation_.empty()) return;
    operation_ = action;
    operation_body_ = body.duplicate(true);
    request_started_ms_ = clock_->monotonic_ms();
    timeout_reported_ = false;
    requests_made_.push_back(action);

    plume::Dictionary sent = body.duplicate(true);
    sent.set("game_key", game_key_);
    if (action == "create" || action == "join" || action == "list") sent.set("protocol_version", protocol_);
    // Both are GET requests whose parameters travel in the query, with no body. recover reads the
    // same list as "list" but leaves out the protocol version.
    const bool read_only = action == "list" || action == "recover";
    std::string path;
    if (read_only) {
        path = std::string(ROOMS_PATH) + "list?game_key=" + percent_encode(game_key_);
        if (action == "list") path += "&protocol_version=" + percent_encode(protocol_);
    } else {
        path = action == "allocate"  ? "/api/games/realtime/allocate"
               : action == "release" ? "/api/games/realtime/allocation/release"
                                     : ROOMS_PATH + action;
    }
    const char* method = read_only ? "GET" : "POST";

    if (is_browser_build()) {
        const int64_t id = web_ ? web_->request_json(method, (sandbox ? "/SandBox" : "") + path,
                                                     read_only ? plume::Dictionary() : sent)
                                : CorvaneWebSessionTransport::REFUSED_NOT_BROWSER;
        // No request is under way, so complete is called at once. Otherwise the operation would
        // stay open until the timeout.
        if (id <= 0) {
            complete(0, plume::Dictionary(), std::string(msg::SESSION_UNAVAILABLE));
        } else {
            web_id_ = id;
        }
        emit_signal("activity_changed");
        return;
    }

    plume::HttpRequest req;
    req.method = method;
    req.url = base_url() + path;
    req.timeout_ms = HTTP_TIMEOUT_MS;
    req.max_reply_bytes = MAX_REPLY_BYTES;
    req.headers = {{"Accept", "application/json"},
                   {"Content-Type", "application/json"},
                   {"Authorization", "Bearer " + account_->access_token}};
    if (!read_only) req.body = plume::json_write(plume::Variant(sent));
    const int64_t id = http_ ? http_->request(std::move(req),
                                              [this](const plume::HttpResponse& response) {
                                                  // A reply to a request that was cancelled or
                                                  // replaced no longer matches and is dropped.
                                                  if (response.id != http_id_) return;
                                                  // Must be cleared before complete, which may start
                                                  // the next request and store a new id here.
                                                  http_id_ = 0;
                                                  plume::Dictionary reply;
                                                  const plume::Variant parsed = plume::json_parse_value(response.body);
                                                  // A body that is not a JSON object leaves the reply
                                                  // empty. It then has no "ok" and counts as failed,
                                                  // even with status 200.
                                                  if (parsed.is_dictionary()) reply = parsed.as_dictionary();
                                                  // Status 0 stands for "no answer". complete relies
                                                  // on it to retry cleanup and to look for a room that
                                                  // may exist after all.
                                                  complete(response.completed() ? response.status : 0, reply,
                                                           response.completed() ? "" : msg::UNREACHABLE.data());
                                              })
                             : 0;
    if (id == 0) {
        complete(0, plume::Dictionary(), std::string(msg::NOT_STARTED));
    } else {
        http_id_ = id;
    }
    emit_signal("activity_changed");
}

// Arguments are the request id, status, payload and error text. An id in late_ belongs to a
// request already reported as timed out, so its answer must not complete the operation running
// now.
void CorvaneManagedLobbySession::web_reply(const plume::Array& args) {
    const int64_t id = args.get(0, int64_t(0)).as_int();
    const int status_code = static_cast<int>(args.get(1, int64_t(0)).as_int());
    const plume::Variant payload = args.get(2, plume::Dictionary());
    const plume::Dictionary reply = payload.is_dictionary() ? payload.as_dictionary() : plume::Dictionary();
    const std::string error = args.get(3, "").as_text();
    if (const auto late = late_.find(id); late != late_.end()) {
        const std::string action = late->second.action;
        late_.erase(late);
        const bool succeeded = reply_succeeded(status_code, reply, error);
        // A late success means the server granted something the session has given up on, so it is
        // handed to late_result to be given back. Late answers to other actions are dropped.
        if (succeeded && action == "allocate") late_result(action, reply);
        if (succeeded && (action == "create" || action == "join"))
            late_result(action, reply.get("lobby", plume::Dictionary()).as_dictionary());
        cleanup_step();
        return;
    }
    if (id <= 0 || id != web_id_) return;
    web_id_ = 0;
    complete(status_code, reply, error);
}

// Sets flags only. The room and allocation are given back by the next cleanup_step, which complete
// calls after handling each result.
void CorvaneManagedLobbySession::abandon() {
    wanted_ = false;
    cancelled_ = true;
}

// The single end point for every request, whether answered, refused or timed out. The operation is
// moved out and cleared first, because succeed and cleanup_step call request, which would refuse
// while operation_ is set.
void CorvaneManagedLobbySession::complete(int status_code, const plume::Dictionary& reply,
                                          const std::string& transport_error) {
    if (operation_.empty()) return;
    const std::string action = std::move(operation_);
    const plume::Dictionary body = operation_body_;
    operation_.clear();
    operation_body_ = plume::Dictionary();
    const bool succeeded = reply_succeeded(status_code, reply, transport_error);
    if (!succeeded) {
        // The server's own message comes first, then the transport's, then the general one.
        std::string text = reply.get_string("error");
        if (text.empty()) text = transport_error;
        if (text.empty()) text = msg::UNREACHABLE;
        status(text);
        if (status_code == 401 && !is_cleanup(action)) account_->unlink_local();
        // A failed heartbeat also ends the session, so the room is then left. A failed list holds
        // nothing and leaves the session as it was.
        if (action != "list" && !is_cleanup(action)) abandon();
        if (is_cleanup(action) && has_task_ && task_.action == action && task_.body == body) {
            // Retried only when there was no answer or a server error; a 4xx drops the task.
            // attempts starts at 0, so a task is sent at most CLEANUP_RETRIES + 1 times. A retry
            // joins the back of the queue.
            if ((status_code == 0 || status_code >= 500) && task_.attempts < CLEANUP_RETRIES)
                queue_.push_back({task_.action, task_.body, task_.attempts + 1});
            has_task_ = false;
        } else if ((action == "create" || action == "join") && status_code == 0) {
            plume::Dictionary recovery;
            recovery.set("original_action", action);
            recovery.set("room_code", body.get_string("room_code"));
            queue_cleanup("recover", recovery);
        }
        cleanup_step();
        emit_signal("activity_changed");
        return;
    }
    // Cleared before cleanup_step, which may take the next task and set it again.
    if (is_cleanup(action)) has_task_ = false;
    succeed(action, body, reply);
    cleanup_step();
    emit_signal("activity_changed");
}

void CorvaneManagedLobbySession::succeed(const std::string& action, const plume::Dictionary& body,
                                         const plume::Dictionary& reply) {
    if (action == "list") {
        if (cancelled_) return;
        emit_signal("lobbies_received", reply.get("lobbies", plume::Array()).as_array());
        status(msg::LISTED);
    } else if (action == "create" || action == "join") {
        current_lobby_ = reply.get("lobby", plume::Dictionary()).as_dictionary();
        // Without an id the room can be neither allocated nor left, so nothing of it is kept.
        if (current_lobby_.get_string("lobby_id").empty()) {
            current_lobby_ = plume::Dictionary();
            abandon();
            status(msg::INCOMPLETE);
            return;
        }
        emit_signal("lobby_changed", current_lobby_.duplicate(true));
        // The player may have cancelled while the request ran, or a listener may do so during the
        // signal above. The room stays stored so that cleanup_step can leave it.
        if (cancelled_) return;
        status(msg::CONNECTING);
        plume::Dictionary allocate;
        allocate.set("protocol_version", protocol_);
        allocate.set("lobby_id", current_lobby_.get_string("lobby_id"));
        request("allocate", allocate);
    } else if (action == "allocate") {
        // Stored before the cancel check, because cleanup_step needs the id and token to release
        // it.
        allocation_ = reply.duplicate(true);
        if (cancelled_) return;
        const plume::Dictionary server = reply.get("server", plume::Dictionary()).as_dictionary();
        const plume::Dictionary ticket = reply.get("ticket", plume::Dictionary()).as_dictionary();
        if (server.get_string("protocol_version") != protocol_) {
            abandon();
            status(msg::PROTOCOL_MISMATCH);
        } else if (ticket.get_string("ticket").empty()) {
            abandon();
            status(msg::NO_TICKET);
        } else {
            emit_signal("admission_ready", allocation_.duplicate(true));
        }
    } else if (action == "heartbeat") {
        // A heartbeat reply without a lobby keeps the room data already held.
        const plume::Dictionary lobby = reply.get("lobby", plume::Dictionary()).as_dictionary();
        if (!lobby.empty()) {
            current_lobby_ = lobby;
            emit_signal("lobby_changed", current_lobby_.duplicate(true));
        }
    } else if (action == "recover") {
        // For a lost create, rooms the player hosts match; for a lost join, the room with the same
        // code, so a join of "AB12" ignores a row "CD34".
        const std::string original = body.get_string("original_action");
        const std::string code = body.get_string("room_code");
        for (const plume::Variant& row : reply.get("lobbies", plume::Array()).as_array()) {
            if (!row.is_dictionary()) continue;
            const plume::Dictionary& room = row.as_dictionary();
            if ((original == "create" && room.get_bool("is_host")) ||
                (original == "join" && room.get_string("room_code") == code))
                late_result(original, room);
        }
    }
}

// Queues the return of something granted after the session gave up on it. A result without an id,
// or one the session currently holds, is left alone.
void CorvaneManagedLobbySession::late_result(const std::string& action, const plume::Dictionary& result) {
    if (action == "allocate") {
        const std::string id = result.get_string("allocation_id");
        if (!id.empty() && id != allocation_.get_string("allocation_id")) {
            plume::Dictionary release;
            release.set("allocation_id", id);
            release.set("allocation_token", result.get_string("allocation_token"));
            queue_cleanup("release", release);
        }
        return;
    }
    const std::string id = result.get_string("lobby_id");
    if (id.empty() || id == current_lobby_.get_string("lobby_id")) return;
    // The player is already joining this same room again, and a leave would undo that.
    if (operation_ == "join" && operation_body_.get_string("room_code") == result.get_string("room_code")) return;
    plume::Dictionary leave;
    leave.set("lobby_id", id);
    queue_cleanup("leave", leave);
}

void CorvaneManagedLobbySession::queue_cleanup(const std::string& action, const plume::Dictionary& body) {
    // The same task is not queued twice, for instance when a late reply and a recover both find
    // one room. The task already taken off the queue is not compared.
    for (const Cleanup& c : queue_)
        if (c.action == action && c.body == body) return;
    queue_.push_back({action, body.duplicate(true), 0});
}

// Starts at most one cleanup request; complete calls it again after each result, which works
// through the queue. While a request is running it does nothing, so a cancel takes effect when
// that request ends.
void CorvaneManagedLobbySession::cleanup_step() {
    if (!operation_.empty()) return;
    if (cancelled_ && !allocation_.empty()) {
        plume::Dictionary release;
        release.set("allocation_id", allocation_.get_string("allocation_id"));
        release.set("allocation_token", allocation_.get_string("allocation_token"));
        // Emptied once its id and token are copied, so later calls do not queue the release again.
        // It is queued ahead of the leave below.
        allocation_ = plume::Dictionary();
        queue_cleanup("release", release);
    }
    if (cancelled_ && !current_lobby_.empty()) {
        plume::Dictionary leave;
        leave.set("lobby_id", current_lobby_.get_string("lobby_id"));
        current_lobby_ = plume::Dictionary();
        emit_signal("lobby_changed", plume::Dictionary());
        queue_cleanup("leave", leave);
    }
    while (!queue_.empty()) {
        task_ = queue_.front();
        queue_.erase(queue_.begin());
        has_task_ = true;
        // A queued task can be out of date: if the player has since got the same room or
        // allocation back, the task is dropped rather than sent.
        if (!cancelled_) {
            const bool held_allocation =
                task_.action == "release" && !allocation_.empty() &&
                task_.body.get_string("allocation_id") == allocation_.get_string("allocation_id");
            const bool held_room = task_.action == "leave" && !current_lobby_.empty() &&
                                   task_.body.get_string("lobby_id") == current_lobby_.get_string("lobby_id");
            if (held_allocation || held_room) {
                has_task_ = false;
                continue;
            }
        }
        request(task_.action, task_.body);
        break;
    }
    emit_signal("activity_changed");
}

void CorvaneManagedLobbySession::process(double delta) {
    const int64_t now = clock_->monotonic_ms();
    if (!operation_.empty() && !timeout_reported_ && now - request_started_ms_ >= REQUEST_TIMEOUT_MS) {
        timeout_reported_ = true;
        abandon();
        if (web_id_ != 0) {
            // The browser request is not cancelled here, so its id is kept to recognise a late
            // answer. The time stored is now, so LATE_KEEP_MS counts from the timeout and not from
            // the sending.
            late_[web_id_] = {operation_, now};
            web_id_ = 0;
        } else if (http_ && http_id_ != 0) {
            http_->cancel(http_id_);
            http_id_ = 0;
        }
        // Status 0 makes complete treat the outcome as unknown: a create or join is followed by
        // recover, and a cleanup task may be retried.
        complete(0, plume::Dictionary(), std::string(msg::TOO_LONG));
    }
    std::erase_if(late_, [now](const auto& entry) { return now - entry.second.started_ms > LATE_KEEP_MS; });
    // The clock also runs without a room and is reset only when a heartbeat is sent. The first one
    // can therefore go out as soon as a new room's allocate has finished.
    heartbeat_clock_ += delta;
    if (heartbeat_clock_ >= HEARTBEAT_SECONDS && operation_.empty() && !current_lobby_.empty() && !cancelled_) {
        heartbeat_clock_ = 0.0;
        plume::Dictionary body;
        body.set("lobby_id", current_lobby_.get_string("lobby_id"));
        request("heartbeat", body);
    }
}

// A browser build has no pairing code: it refreshes the page's session and opens the login page if
// an opener is set. Elsewhere pairing starts, but not during a request or while a room is held.
void CorvaneManagedLobbySession::link_account() {
    if (is_browser_build()) {
        account_->refresh_browser_session();
        if (account_->url_opener) account_->url_opener(base_url() + "/login");
        status(msg::SIGN_IN);
        return;
    }
    if (!operation_.empty() || !current_lobby_.empty()) return;
    cancelled_ = false;
    if (account_->begin_pairing() != RESULT_OK) account_failure(msg::LINK_NOT_STARTED);
}

void CorvaneManagedLobbySession::account_failure(std::string_view message) {
    // The waiting action is dropped, so that a later successful link does not start a create or
    // join the player no longer expects.
    has_deferred_ = false;
    deferred_body_ = plume::Dictionary();
    wanted_ = false;
    status(message);
    emit_signal("activity_changed");
}

void CorvaneManagedLobbySession::open_approval() {
    if (!account_->approval_url.empty()) account_->open_approval_page();
}

void CorvaneManagedLobbySession::copy_pair_code() {
    if (account_->pair_code.empty()) return;
    plume::set_clipboard(account_->pair_code);
    status(msg::CODE_COPIED);
}

// The flags must be set before cleanup_step, which gives back the room and allocation only when
// cancelled_ is true. An account that is already linked stays linked.
void CorvaneManagedLobbySession::cancel() {
    cancelled_ = true;
    wanted_ = false;
    has_deferred_ = false;
    deferred_body_ = plume::Dictionary();
    if (!account_->is_linked()) account_->unlink_local();
    cleanup_step();
}

}  // namespace corvane
