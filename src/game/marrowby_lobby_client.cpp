/*
 * Sends lobby requests to the website one at a time and turns their replies into signals and an
 * updated current_lobby. The public calls check that a request may go out, build a small JSON body
 * and hand it to send, which uses the native HTTP client or, after use_page, the page's fetch
 * channel; both routes end in complete. While a request runs, in_flight_ holds its name, and a
 * profile change made meanwhile waits in pending_profile_ until a reply lets it go. Creating or
 * joining a lobby starts a heartbeat that process drives. configure supplies the address and token
 * the requests are checked for.
 */
#include "game/marrowby_lobby_client.hpp"

#include <algorithm>

#include "game/build_environment.hpp"
#include "game/page_fetch.hpp"
#include "kit/kit_common.hpp"
#include "kit/website.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"

namespace marrowby {

namespace {

constexpr size_t ROOM_CODE_MAX_CHARS = 12;
// Lobby replies are small records; anything nested deeper is not one.
constexpr int REPLY_MAX_DEPTH = 64;

constexpr const char* NOT_CONFIGURED_TEXT = "Marrowby lobby service is not configured.";
constexpr const char* NO_ACCOUNT_TEXT = "Marrowby multiplayer requires a linked CORVANE account.";
constexpr const char* BUSY_TEXT = "A Marrowby lobby request is already running.";

// Removes a single slash, so "root//" becomes "root/". send joins root and path without adding a
// separator of its own.
std::string without_one_trailing_slash(std::string text) {
    if (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

// Other characters are dropped rather than refused, and the limit counts the ones kept: "ab-12 cd"
// gives "AB12CD". Text without a letter or digit gives an empty code.
std::string lobby_room_code(std::string_view text) {
    std::string code;
    for (const char c : text) {
        if (code.size() >= ROOM_CODE_MAX_CHARS) break;
        const char upper = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        if ((upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9')) code.push_back(upper);
    }
    return code;
}

MarrowbyLobbyClient::MarrowbyLobbyClient() {
    add_signal(LOBBIES_RECEIVED);
    add_signal(LOBBY_READY);
    add_signal(LOBBY_UPDATED);
    add_signal(LOBBY_LEFT);
    add_signal(REQUEST_FAILED);
}

MarrowbyLobbyClient::~MarrowbyLobbyClient() {
    // The pending callback holds a bare pointer to this object, so it must not run once the object
    // is gone.
    if (http_ && request_id_ > 0) http_->cancel(request_id_);
}

void MarrowbyLobbyClient::use_page(std::shared_ptr<plume::PageBridge> page) {
    browser_ = true;
    page_ = std::move(page);
    page_fetch_ = std::make_unique<PageFetchChannel>(lobby_page_fetch(), page_);
    page_request_id_ = 0;
    // Outside the tree the channel is only made, and enter_tree installs it; so use_page may be
    // called before or after the client is added.
    if (is_inside_tree()) page_fetch_->install();
}

void MarrowbyLobbyClient::enter_tree() {
    if (page_fetch_ && !page_fetch_->is_installed()) page_fetch_->install();
}

void MarrowbyLobbyClient::set_http_settings(plume::HttpSettings settings) {
    // Dropping an idle client makes the next send build a new one from these settings.
    http_settings_ = std::move(settings);
    // A request in flight finishes on the client it started on.
    if (!request_in_flight()) http_.reset();
}

// Frame processing is needed for the heartbeat, which counts its time in process.
void MarrowbyLobbyClient::ready() { set_process(true); }

void MarrowbyLobbyClient::configure(const std::string& website_root, const std::string& token) {
    // The page's own root keeps its calls same-origin, where the site session rides along.
    api_base_url = browser_ ? page_website_root(page_.get(), website_root) : without_one_trailing_slash(website_root);
    // A token of nothing but spaces becomes empty here and so counts as no account in the later
    // checks.
    access_token = plume::strip_edges(token);
}

std::string MarrowbyLobbyClient::current_lobby_id() const { return current_lobby.get_string("lobby_id"); }

// The request ids are zeroed before complete runs, and complete clears in_flight_ first, so a
// signal handler can start the next request from inside the reply to the last one.
bool MarrowbyLobbyClient::request_in_flight() const {
    if (!in_flight_.empty()) return true;
    if (browser_) return page_request_id_ != 0;
    return http_ && request_id_ > 0 && http_->in_flight() > 0;
}

// For calls turned down before anything is sent. last_failed_operation stays as it was, unlike in
// fail.
void MarrowbyLobbyClient::refuse(const std::string& message) {
    plume::print_error("Marrowby lobby request refused: " + message);
    emit(REQUEST_FAILED, message);
}

void MarrowbyLobbyClient::fail(const std::string& operation, const std::string& message) {
    // Set before the signal goes out, so handlers can read which operation failed.
    last_failed_operation = operation;
    // The service's own texts reach the log cleaned, never with a header or a token.
    plume::print_error("Marrowby lobby " + operation + " failed: " + plume::log_safe_text(message));
    emit(REQUEST_FAILED, message);
}

// Returns true once the reason has been emitted, so callers just return. They give
// RESULT_UNCONFIGURED for all three reasons; what tells a busy client from a missing address or
// account is the signal's text.
bool MarrowbyLobbyClient::refused_by_readiness(bool account_needed) {
    if (api_base_url.empty()) {
        refuse(NOT_CONFIGURED_TEXT);
        return true;
    }
    // The parameter hides the method of the same name, so this-> is needed to reach the method.
    if (this->account_needed(account_needed) && access_token.empty()) {
        refuse(NO_ACCOUNT_TEXT);
        return true;
    }
    if (request_in_flight()) {
        refuse(BUSY_TEXT);
        return true;
    }
    return false;
}

int MarrowbyLobbyClient::send(const std::string& operation, const std::string& method, const std::string& path,
                              const std::optional<plume::Dictionary>& body) {
    // Marked busy before the transport is touched, because a page may answer before its call
    // returns. Each path that fails to start must clear it again, or later requests would be
    // refused as busy.
    in_flight_ = operation;
    // The page route does not pass access_token on.
    if (browser_)
        return send_through_page(operation, method, api_base_url + path, body ? plume::json_write(*body) : "");
    if (!http_) {
        // Settings given earlier through set_http_settings win; the build's own are filled in when
        // there are none.
        if (!http_settings_) {
            http_settings_ =
                corvane::website_settings(BuildEnvironment::WEBSITE_BASE_URL, BuildEnvironment::API_BASE_URL).http;
        }
        http_ = std::make_shared<plume::HttpClient>(*http_settings_);
        if (plume::SceneTree* tree = get_tree()) tree->add_frame_service(http_);
    }
    plume::HttpRequest request;
    request.method = method;
    request.url = api_base_url + path;
    request.headers = {{"Accept", "application/json"}, {"Cache-Control", "no-store"}};
    if (method == "POST") request.headers.emplace_back("Content-Type", "application/json");
    // Without a token the header is left out instead of being sent with an empty value.
    if (!access_token.empty()) request.headers.emplace_back("Authorization", "Bearer " + access_token);
    if (body) request.body = plume::json_write(*body);
    request.timeout_ms = REQUEST_TIMEOUT_MS;
    request.max_reply_bytes = MAX_REPLY_BYTES;
    // The operation is captured by value because complete clears in_flight_ before it looks at the
    // name. The id is stored after request() returns, so the callback has to come later than that;
    // otherwise a finished request's id would be kept as a live one.
    request_id_ = http_->request(std::move(request), [this, operation](const plume::HttpResponse& response) {
        request_id_ = 0;
        complete(operation, response.completed(), response.status, response.body);
    });
    if (request_id_ > 0) return RESULT_OK;
    // Cleared before fail emits, so a handler may try again at once.
    in_flight_.clear();
    fail(operation, plume::format("Marrowby lobby request could not start (%d).", {RESULT_START_FAILED}));
    return RESULT_START_FAILED;
}

int MarrowbyLobbyClient::send_through_page(const std::string& operation, const std::string& method,
                                           const std::string& url, const std::string& body) {
    // Tries the installation once more if the channel is not in place yet, so an earlier failed
    // attempt does not rule out this request.
    const bool usable = page_fetch_ && (page_fetch_->is_installed() || page_fetch_->install());
    // The channel hands on only the newest request's reply, and none after a local clear. A page
    // may answer before its call returns (a fetch it refuses at once).
    const auto answered = std::make_shared<bool>(false);
    // The flag is shared with the callback, which may run long after this function has returned.
    // An id of 0 stands for a request that did not start.
    const int64_t id = usable ? page_fetch_->send(method, url, body, "",
                                                  [this, operation, answered](const PageFetchReply& reply) {
                                                      *answered = true;
                                                      page_request_id_ = 0;
                                                      complete(operation, reply.connected, reply.status, reply.body);
                                                  })
                              : 0;
    if (id == 0) {
        in_flight_.clear();
        fail(operation, "Marrowby browser lobby transport is unavailable.");
        return RESULT_UNCONFIGURED;
    }
    // After an early answer, complete has already run. Storing the id then would leave the client
    // busy with a finished request, or overwrite the id of a new one that a handler started
    // meanwhile.
    if (!*answered) page_request_id_ = id;
    return RESULT_OK;
}

int MarrowbyLobbyClient::list_lobbies() {
    if (refused_by_readiness(false)) return RESULT_UNCONFIGURED;
    return send("list", "GET", LOBBIES_PATH, std::nullopt);
}

int MarrowbyLobbyClient::create_lobby(const std::string& visibility, int64_t max_players) {
    if (refused_by_readiness(true)) return RESULT_UNCONFIGURED;
    plume::Dictionary body;
    // Anything other than "code" becomes "public", an empty or misspelt value included.
    body.set("visibility", visibility == "code" ? "code" : "public");
    // Brought into 1 to 4 rather than refused: 0 becomes 1 and 9 becomes 4.
    body.set("max_players", std::clamp<int64_t>(max_players, 1, 4));
    // A new lobby's shift settings; the host changes them later through the game server.
    body.set("game_mode", "standard");
    body.set("map", "corvane_plaza");
    body.set("difficulty", "weenie");
    body.set("shift_start", int64_t(0));
    body.set("story_level", "story_level_1");
    return send("create", "POST", std::string(LOBBIES_PATH) + "/create", body);
}

int MarrowbyLobbyClient::join_lobby(const std::string& room_code, const std::string& lobby_id) {
    if (refused_by_readiness(true)) return RESULT_UNCONFIGURED;
    plume::Dictionary body;
    // Both fields are sent even when one is empty; nothing here demands a code or an id.
    body.set("room_code", lobby_room_code(room_code));
    body.set("lobby_id", corvane::safe_token(lobby_id, LOBBY_ID_MAX_CHARS));
    return send("join", "POST", std::string(LOBBIES_PATH) + "/join", body);
}

int MarrowbyLobbyClient::update_profile(const plume::Dictionary& profile) {
    const std::string lobby_id = current_lobby_id();
    if (lobby_id.empty()) {
        fail("profile", "Marrowby lobby profile cannot be saved before joining a lobby.");
        return RESULT_UNCONFIGURED;
    }
    if (request_in_flight()) {
        // RESULT_OK here means kept for later, not sent. One profile is held, so a newer one
        // replaces an older, and the deep copy shields it from later changes by the caller. The
        // lobby id is stored with it so that a profile meant for one lobby is not saved to the
        // next.
        pending_profile_ = profile.duplicate(true);
        pending_lobby_id_ = lobby_id;
        return RESULT_OK;
    }
    // A page client passes without a token, since the site session stands in for it.
    if (api_base_url.empty() || (!browser_ && access_token.empty())) {
        fail("profile", NO_ACCOUNT_TEXT);
        return RESULT_UNCONFIGURED;
    }
    plume::Dictionary body;
    body.set("lobby_id", corvane::safe_token(lobby_id, LOBBY_ID_MAX_CHARS));
    body.set("profile", profile.duplicate(true));
    return send("profile", "POST", std::string(LOBBIES_PATH) + "/profile", body);
}

int MarrowbyLobbyClient::leave_current() {
    const std::string lobby_id = current_lobby_id();
    // Having no lobby to leave counts as success, and LOBBY_LEFT is not emitted.
    if (lobby_id.empty()) return RESULT_OK;
    // Stopped before the request so that no beat goes out for a lobby being left. When the request
    // is refused or cannot start, the player is still in the lobby, so the beat is started again
    // with a full interval ahead.
    stop_heartbeat();
    if (refused_by_readiness(true)) {
        start_heartbeat();
        return RESULT_UNCONFIGURED;
    }
    plume::Dictionary body;
    body.set("lobby_id", corvane::safe_token(lobby_id, LOBBY_ID_MAX_CHARS));
    const int result = send("leave", "POST", std::string(LOBBIES_PATH) + "/leave", body);
    if (result != RESULT_OK) start_heartbeat();
    return result;
}

// Forgets the lobby on this side alone: the service is not told and no signal is emitted. A
// waiting profile is dropped with it.
void MarrowbyLobbyClient::clear_local_lobby() {
    current_lobby = plume::Dictionary();
    pending_profile_.reset();
    pending_lobby_id_.clear();
    in_flight_.clear();
    if (http_ && request_id_ > 0) http_->cancel(request_id_);
    request_id_ = 0;
    // A late page reply then matches nothing.
    page_request_id_ = 0;
    if (page_fetch_) page_fetch_->stop_waiting();
    stop_heartbeat();
}

void MarrowbyLobbyClient::start_heartbeat() {
    heartbeat_running_ = true;
    heartbeat_elapsed_ = 0.0;
}

void MarrowbyLobbyClient::stop_heartbeat() {
    heartbeat_running_ = false;
    heartbeat_elapsed_ = 0.0;
}

void MarrowbyLobbyClient::process(double delta) {
    if (!heartbeat_running_) return;
    heartbeat_elapsed_ += delta;
    if (heartbeat_elapsed_ < HEARTBEAT_SECONDS) return;
    // Subtracting keeps the remainder, so beats do not drift with the frame rate: were the
    // interval 10 seconds, 10.3 elapsed would leave 0.3 towards the next. After a long stall the
    // surplus is worked off one beat per frame.
    heartbeat_elapsed_ -= HEARTBEAT_SECONDS;
    heartbeat();
}

void MarrowbyLobbyClient::heartbeat() {
    const std::string lobby_id = current_lobby_id();
    // Asked here before refused_by_readiness, which would emit REQUEST_FAILED for a busy client. A
    // beat that meets a running request is skipped, not queued.
    if (lobby_id.empty() || request_in_flight()) return;
    if (refused_by_readiness(true)) return;
    plume::Dictionary body;
    body.set("lobby_id", corvane::safe_token(lobby_id, LOBBY_ID_MAX_CHARS));
    send("heartbeat", "POST", std::string(LOBBIES_PATH) + "/heartbeat", body);
}

void MarrowbyLobbyClient::complete(const std::string& operation, bool connected, int status, std::string_view body) {
    // Cleared before any signal is emitted, so handlers already find the client free.
    in_flight_.clear();
    const int shown_status = connected ? status : 0;
    const plume::JsonParseResult parsed = plume::json_parse(body, REPLY_MAX_DEPTH);
    const bool is_record = parsed.ok && parsed.value.is_dictionary();
    const plume::Dictionary reply = is_record ? parsed.value.as_dictionary() : plume::Dictionary();

    // A success status with a body that is not a JSON object fails too. For status 403 with
    // {"error": "Lobby is full"}, the message starts as the HTTP 403 text and is then replaced by
    // "Lobby is full"; without a usable error text the first message stands.
    if (!connected || status < 200 || status > 299 || !is_record) {
        std::string message = shown_status <= 0
                                  ? std::string("Marrowby lobby request could not reach the website.")
                                  : plume::format("Marrowby lobby request failed (HTTP %d).", {shown_status});
        const plume::Variant& error = reply.get("error");
        if (error.is_string() && !error.str().empty()) message = error.str();
        fail(operation, message);
        // A waiting profile does not depend on how this request ended, so it is tried after a
        // failure as well.
        queue_pending_flush();
        return;
    }
    const plume::Variant& ok = reply.get("ok");
    // Only a boolean true passes; a number 1 or the text "true" counts as a rejection.
    if (!(ok.is_bool() && ok.booleanize())) {
        const plume::Variant& error = reply.get("error");
        fail(operation, error.is_string() && !error.str().empty()
                            ? error.str()
                            : std::string("Marrowby lobby request was rejected."));
        queue_pending_flush();
        return;
    }
    last_completed_operation = operation;
    last_failed_operation.clear();

    if (operation == "list") {
        const plume::Variant& lobbies = reply.get("lobbies");
        // A reply without a list of lobbies is reported as an empty list, not as a failure.
        emit(LOBBIES_RECEIVED, lobbies.is_array() ? lobbies.as_array().duplicate(true) : plume::Array());
        queue_pending_flush();
        return;
    }
    if (operation == "leave") {
        // Read before clear_local_lobby empties current_lobby. The signal follows the clearing, so
        // handlers already see a client without a lobby.
        const std::string left = current_lobby_id();
        clear_local_lobby();
        emit(LOBBY_LEFT, left);
        return;
    }
    const plume::Variant& lobby = reply.get("lobby");
    // An empty record is refused as well, and current_lobby keeps its former value.
    if (!lobby.is_dictionary() || lobby.as_dictionary().empty()) {
        fail(operation, "Marrowby lobby response did not include a lobby.");
        return;
    }
    // A heartbeat's reply refreshes the record too, but emits no signal. The signals below carry
    // copies of their own, so a listener cannot alter the client's record.
    current_lobby = lobby.as_dictionary().duplicate(true);
    if (operation == "create" || operation == "join") {
        start_heartbeat();
        emit(LOBBY_READY, current_lobby.duplicate(true));
    } else if (operation == "profile") {
        emit(LOBBY_UPDATED, current_lobby.duplicate(true));
    }
    queue_pending_flush();
}

// Outside the tree the flush runs at once instead of being deferred.
void MarrowbyLobbyClient::queue_pending_flush() {
    if (!pending_profile_) return;
    // After the handlers of the signal just emitted, which may start a request of their own.
    if (is_inside_tree()) call_deferred([this] { flush_pending_profile(); });
    else flush_pending_profile();
}

void MarrowbyLobbyClient::flush_pending_profile() {
    // If a handler has started another request, the profile stays where it is, and that request's
    // completion can queue the flush again.
    if (!pending_profile_ || request_in_flight()) return;
    const plume::Dictionary profile = *pending_profile_;
    const std::string lobby_id = pending_lobby_id_;
    // Emptied before update_profile is called, which may fill both again; hence the copies above.
    pending_profile_.reset();
    pending_lobby_id_.clear();
    // The player has left or changed lobby since the profile was set aside, so it is dropped
    // without a signal.
    if (lobby_id.empty() || lobby_id != current_lobby_id()) return;
    update_profile(profile);
}

}  // namespace marrowby
