/*
 * Links a device or a browser page to a player's account and reports each step by signals.
 * begin_pairing posts a start request, whose reply brings a pair code and secret; process then
 * posts a status request every two seconds until the answer is linked, expired, revoked or
 * rejected. Replies to both go through on_completed, which updates the link fields that load and
 * save keep between runs. request_id_ marks the one request that may be out. In web builds the
 * derived class asks through the page's transport for a signed-in session instead, with its own
 * request id and deadline.
 */
#include "kit/account_client.hpp"

#include "kit/kit_build.hpp"
#include "kit/cloud_save_client.hpp"
#include "kit/kit_common.hpp"
#include "kit/web_session_transport.hpp"
#include "plume/crypto.hpp"
#include "plume/files.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"

namespace corvane {

namespace {

// Request paths begin with a slash, so a root that kept its own would give a double one: "host//"
// becomes "host".
std::string without_trailing_slash(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

bool is_browser_build() { return plume::has_feature("web"); }

// Only a real JSON true counts; the number 1 or the text "true" gives false.
bool flag_true(const plume::Dictionary& record, const char* key) {
    const plume::Variant& v = record.get(key);
    return v.is_bool() && v.as_bool();
}

// 24 random bytes encode to exactly 32 base64 characters, so the id is "device_" plus 32
// characters.
std::string new_device_id() { return "device_" + base64url_encode(plume::random_bytes(24)); }

// The reply as a record; empty when the body is no JSON object.
plume::Dictionary reply_record(std::string_view body) {
    const plume::JsonParseResult parsed = plume::json_parse(body, 32);
    return parsed.ok && parsed.value.is_dictionary() ? parsed.value.as_dictionary() : plume::Dictionary();
}

}  // namespace

// ---- CorvaneAccountClient ----

CorvaneAccountClient::CorvaneAccountClient()
    : website_(website_settings(kit_build().website_base_url, kit_build().api_base_url)),
      clock_(plume::system_clock()) {
    add_user_signal("link_state_changed");
    add_user_signal("account_linked");
    add_user_signal("request_failed");
    // credentials() builds the store from these settings on first use. Replace them before the
    // client joins the tree, because ready() can already open the store through load().
    credential_settings.application = plume::app_settings().data_folder_name;
}

CorvaneAccountClient::~CorvaneAccountClient() = default;

// The resolved path also seeds the credential names, so after a move of the data folder load()
// looks under new names and does not find the old token.
std::string CorvaneAccountClient::link_path() const {
    return plume::globalize_path(std::string("user://") + SAVE_PATH);
}

// Built on first use. Only load() and save() come here, so a client that keeps no link file never
// creates a store.
plume::CredentialStore& CorvaneAccountClient::credentials() {
    if (!credentials_) credentials_ = std::make_unique<plume::CredentialStore>(credential_settings);
    return *credentials_;
}

// One pair of entries per link file, so two data folders never share a token.
std::string CorvaneAccountClient::credential_name(const char* what) const {
    // Sixteen hex digits of the path's hash keep the name short; the whole looks like
    // "corvane-link-", the digits, then "-token" or "-pair-secret".
    return "corvane-link-" + plume::sha256_hex(link_path()).substr(0, 16) + "-" + what;
}

// Has to run before configure(): configure() makes and saves a new device id when none is held,
// while load() brings back the one in the file.
void CorvaneAccountClient::ready() {
    http_ = std::make_shared<plume::HttpClient>(website_.http);
    get_tree()->add_frame_service(http_);
    if (keeps_link_file()) load();
    set_process(true);
}

// Call again at will: options that are absent leave their fields alone, and the device id is made
// only once. The key is lower-cased, so its spelling in the options does not change which catalog
// row or service entry it names.
void CorvaneAccountClient::configure(const plume::Dictionary& options) {
    if (options.has("api_base_url"))
        api_base_url = without_trailing_slash(plume::strip_edges(options.get_string("api_base_url")));
    if (options.has("game_key")) game_key = safe_token(plume::to_lower(options.get_string("game_key")), 80);
    if (options.has("client_version")) client_version = plume::utf8_cut(options.get_string("client_version"), 40);
    if (device_id.empty()) {
        device_id = new_device_id();
        save();
    }
    // Deferred, so the cloud save client is looked up after this call has returned and all the
    // options are in place.
    call_deferred([this] { bind_cloud_save(); });
}

// The token alone decides; the account summary may still be empty while this is true.
bool CorvaneAccountClient::is_linked() const { return !access_token.empty(); }

plume::HttpHeaders CorvaneAccountClient::authorization_headers() const {
    plume::HttpHeaders headers{{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    // Without a token the header is left out altogether rather than sent with an empty bearer
    // value.
    if (!access_token.empty()) headers.emplace_back("Authorization", "Bearer " + access_token);
    return headers;
}

// Finds the one cloud save client under the root or creates it, then points it at this account. An
// existing client keeps its files and settings and is only bound again.
void CorvaneAccountClient::bind_cloud_save() {
    if (!is_inside_tree() || plume::has_feature("dedicated_server") || plume::is_headless()) return;
    const std::vector<std::string> files = CloudSaveCatalog::files_for(game_key);
    // A game without a catalog row has no files to back up, so no client is made for it.
    if (files.empty()) return;
    const plume::NodeRef& root = get_tree()->root();
    auto cloud =
        std::dynamic_pointer_cast<CorvaneCloudSaveClient>(root->find_child(CorvaneCloudSaveClient::OBJECT_NAME, false));
    if (!cloud) {
        cloud = std::make_shared<CorvaneCloudSaveClient>();
        cloud->set_name(CorvaneCloudSaveClient::OBJECT_NAME);
        // HTTP settings go in before add_child, because the client's ready() builds its HttpClient
        // from them.
        cloud->set_http_settings(website_.http);
        cloud->set_clock(clock_);
        root->add_child(cloud);
        // The save files come before the backup paths, since configure_backup_paths drops a path
        // that is already a save file.
        cloud->configure(files);
        cloud->configure_restore("scene", CloudSaveCatalog::program_objects_for(game_key));
        cloud->configure_backup_paths(CloudSaveCatalog::backup_paths_for(game_key));
    }
    // shared_from_this needs this client to be owned by a shared_ptr.
    cloud->bind_account(std::static_pointer_cast<CorvaneAccountClient>(shared_from_this()));
}

// Returns as soon as the request is out or refused. The code to show the player arrives later,
// with the "pending" state.
int CorvaneAccountClient::begin_pairing() {
    if (api_base_url.empty() || game_key.empty()) {
        emit_signal("request_failed", "Account link is not configured.");
        return RESULT_NOT_CONFIGURED;
    }
    if (request_in_flight()) return RESULT_BUSY;
    // With the old code gone, a poll that comes due before the reply ends the old polling in
    // poll_pairing.
    pair_code.clear();
    pair_secret.clear();
    approval_url.clear();
    expires_at.clear();
    emit_signal("link_state_changed", "requesting", plume::Dictionary());
    plume::Dictionary body;
    body.set("game_key", game_key);
    body.set("client_version", client_version);
    body.set("device_id", device_id);
    const int code = post(Call::START, PAIR_START_PATH, body);
    if (code != RESULT_OK)
        emit_signal("request_failed", plume::format("Account service request could not start (%d).", {code}));
    return code;
}

// Forgets the link on this device only; nothing is sent to the service. The device id stays, so a
// later pairing uses the same one.
void CorvaneAccountClient::unlink_local() {
    // Cancelled first, so a reply still on its way cannot bring the link back after the fields are
    // cleared.
    cancel_request();
    access_token.clear();
    account = plume::Dictionary();
    pair_code.clear();
    pair_secret.clear();
    approval_url.clear();
    expires_at.clear();
    polling_ = false;
    // With the token and secret empty, save() erases their entries in the credential store as
    // well.
    save();
    emit_signal("link_state_changed", "unlinked", plume::Dictionary());
}

void CorvaneAccountClient::cancel_request() {
    if (request_id_ != 0 && http_) http_->cancel(request_id_);
    // Zero means that no request is out, which lets begin_pairing and poll_pairing start the next
    // one.
    request_id_ = 0;
}

void CorvaneAccountClient::start_polling() {
    polling_ = true;
    // The first poll waits a full interval: started at 10000 ms, it comes due at 12000 ms.
    next_poll_ms_ = clock_->monotonic_ms() + static_cast<int64_t>(DEFAULT_POLL_SECONDS * 1000);
}

void CorvaneAccountClient::process(double) {
    if (!polling_ || clock_->monotonic_ms() < next_poll_ms_) return;
    // Counted from now and not from the missed time, so one long frame leads to one poll and not
    // to a burst.
    next_poll_ms_ = clock_->monotonic_ms() + static_cast<int64_t>(DEFAULT_POLL_SECONDS * 1000);
    poll_pairing();
}

void CorvaneAccountClient::poll_pairing() {
    if (pair_code.empty() || pair_secret.empty()) {
        polling_ = false;
        return;
    }
    // A request may last up to 12 seconds while polls come due every 2. Those in between are
    // skipped, so status requests never pile up.
    if (request_in_flight()) return;
    plume::Dictionary body;
    body.set("pair_code", pair_code);
    body.set("pair_secret", pair_secret);
    post(Call::STATUS, PAIR_STATUS_PATH, body);
}

// RESULT_OK means only that the request was accepted; its outcome arrives in on_completed together
// with the call kind.
int CorvaneAccountClient::post(Call call, const char* path, const plume::Dictionary& body) {
    if (!http_) return RESULT_NOT_CONFIGURED;
    plume::HttpRequest request;
    request.method = "POST";
    request.url = api_base_url + path;
    request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    request.body = plume::json_write(body);
    request.timeout_ms = REQUEST_TIMEOUT_MS;
    request.max_reply_bytes = MAX_REPLY_BYTES;
    const int64_t id = http_->request(std::move(request), [this, call](const plume::HttpResponse& response) {
        // Freed before on_completed runs, so a listener to its signals can start a new request at
        // once.
        request_id_ = 0;
        on_completed(call, response);
    });
    if (id == 0) return RESULT_INVALID_PARAMETER;
    request_id_ = id;
    return RESULT_OK;
}

// A reply passes two gates before its content is used: a completed 2xx answer holding a JSON
// object, then "ok" set to true. After either failure polling_ keeps its value, so one lost status
// reply does not end a pairing.
void CorvaneAccountClient::on_completed(Call call, const plume::HttpResponse& response) {
    const plume::JsonParseResult parsed = plume::json_parse(response.body, 32);
    const bool is_record = response.completed() && parsed.ok && parsed.value.is_dictionary();
    const plume::Dictionary reply = is_record ? parsed.value.as_dictionary() : plume::Dictionary();
    if (!response.completed() || response.status < 200 || response.status > 299 || !is_record) {
        // A failed status can still carry a JSON body, and its "error" text is then shown in place
        // of the general message.
        const plume::Variant& error = reply.get("error");
        const std::string message =
            error.is_string() && !error.str().empty() ? error.str() : "Account service request failed.";
        plume::Dictionary payload;
        payload.set("error", message);
        payload.set("response_code", int64_t(response.status));
        emit_signal("request_failed", message);
        emit_signal("link_state_changed", "error", payload);
        return;
    }
    if (!flag_true(reply, "ok")) {
        const plume::Variant& error = reply.get("error");
        const std::string message =
            error.is_string() && !error.str().empty() ? error.str() : "Account service rejected the request.";
        emit_signal("request_failed", message);
        emit_signal("link_state_changed", "error", reply);
        return;
    }
    if (call == Call::START) {
        pair_code = reply.get_string("pair_code");
        pair_secret = reply.get_string("pair_secret");
        approval_url = reply.get_string("approval_url");
        expires_at = reply.get_string("expires_at");
        // Saved before polling starts, so a pairing that is waiting for approval goes on after a
        // restart.
        save();
        emit_signal("link_state_changed", "pending", reply);
        start_polling();
        return;
    }
    // A missing or unknown state counts as pending, and polling goes on.
    const std::string state = reply.has("state") ? reply.get_string("state") : "pending";
    if (state == "linked") {
        access_token = reply.get_string("access_token");
        const plume::Variant& summary = reply.get("account");
        // A deep copy, so the kept summary shares nothing with the reply that is handed to
        // listeners below.
        account = summary.is_dictionary() ? summary.as_dictionary().duplicate(true) : plume::Dictionary();
        pair_code.clear();
        pair_secret.clear();
        approval_url.clear();
        expires_at.clear();
        polling_ = false;
        // Stores the token and erases the used pair secret before the signals go out, so listeners
        // find the link complete.
        save();
        emit_signal("account_linked", account);
        emit_signal("link_state_changed", "linked", reply);
    } else if (state == "expired" || state == "revoked" || state == "rejected") {
        // Only polling stops here; the pair fields keep their values until the next begin_pairing
        // or unlink_local.
        polling_ = false;
        emit_signal("link_state_changed", state, reply);
    } else {
        emit_signal("link_state_changed", "pending", reply);
    }
}

// ---- the link file ----

void CorvaneAccountClient::load() {
    const std::optional<std::string> text = plume::read_text_file(link_path());
    // A file that is absent, unreadable or an empty object leaves the fields as they were.
    if (!text) return;
    const plume::Dictionary data = reply_record(*text);
    if (data.empty()) return;
    device_id = data.get_string("device_id", device_id);
    const plume::Variant& summary = data.get("account");
    if (summary.is_dictionary()) account = summary.as_dictionary().duplicate(true);
    pair_code = data.get_string("pair_code");
    approval_url = data.get_string("approval_url");
    expires_at = data.get_string("expires_at");
    // Older files held the credentials themselves: take them over and write the file without them.
    const bool held_in_file = data.has("access_token") || data.has("pair_secret");
    // A token in the file wins over the one in the store, as an older file may be the only place
    // that holds it.
    access_token = data.has("access_token") ? data.get_string("access_token")
                                            : credentials().get(credential_name("token")).value_or("");
    pair_secret = data.has("pair_secret") ? data.get_string("pair_secret")
                                          : credentials().get(credential_name("pair-secret")).value_or("");
    if (held_in_file) save();
    // Both halves are needed to ask for the status; with one missing the old pairing is not
    // resumed.
    if (!pair_code.empty() && !pair_secret.empty()) call_deferred([this] { start_polling(); });
}

// The file takes only what may be read in plain text; the token and the pair secret go to the
// credential store.
void CorvaneAccountClient::save() {
    if (!keeps_link_file()) return;
    plume::Dictionary data;
    data.set("schema_version", int64_t(1));
    data.set("device_id", device_id);
    data.set("account", account);
    data.set("pair_code", pair_code);
    data.set("approval_url", approval_url);
    data.set("expires_at", expires_at);
    const std::string path = link_path();
    const std::string temporary = path + ".tmp";
    // The chain stops at the first failure, so the rename replaces the old file only after the new
    // text is written and flushed.
    bool written = plume::write_text_file(temporary, plume::json_write_pretty(data)) && plume::fsync_file(temporary) &&
                   plume::rename_file(temporary, path);
    if (!written) plume::remove_file(temporary);
    // An empty value erases its entry, otherwise the next load() would bring back a token that was
    // given up.
    const bool token_kept = access_token.empty() ? credentials().erase(credential_name("token"))
                                                 : credentials().set(credential_name("token"), access_token);
    const bool secret_kept = pair_secret.empty() ? credentials().erase(credential_name("pair-secret"))
                                                 : credentials().set(credential_name("pair-secret"), pair_secret);
    written = written && token_kept && secret_kept;
    // Logged once per client, because save() runs at many steps of a link.
    if (!written && !write_failure_logged_) {
        write_failure_logged_ = true;
        plume::print_error("Corvane account link could not be stored; the link lasts for this run.");
    }
}

// ---- CorvaneBrowserAccountClient ----

CorvaneBrowserAccountClient::CorvaneBrowserAccountClient() {
    url_opener = [](const std::string& url) { return plume::open_url(url); };
}

// In web builds nothing is loaded or saved, so configure() makes a new device id for each client
// that was not given one.
bool CorvaneBrowserAccountClient::keeps_link_file() const { return !is_browser_build(); }

void CorvaneBrowserAccountClient::ready() {
    if (is_browser_build()) {
        transport_ = std::make_shared<CorvaneWebSessionTransport>();
        // The page has to be set before the transport joins the tree.
        if (page_) transport_->set_page(page_);
        add_child(transport_);
        transport_->configure(MARKER_HEADER, "1");
        transport_->connect("response_received", [this](const plume::Array& args) { on_session_reply(args); });
    }
    CorvaneAccountClient::ready();
}

void CorvaneBrowserAccountClient::configure(const plume::Dictionary& options) {
    // The base goes first, because the session check sends the game key and device id it sets.
    CorvaneAccountClient::configure(options);
    if (is_browser_build()) call_deferred([this] { refresh_browser_session(); });
}

bool CorvaneBrowserAccountClient::is_linked() const {
    return is_browser_build() ? browser_session_linked : CorvaneAccountClient::is_linked();
}

bool CorvaneBrowserAccountClient::uses_browser_session() const { return is_browser_build() && browser_session_linked; }

// In web builds there is no pair code. RESULT_OK then says only that the check was asked for, and
// its outcome comes by signal.
int CorvaneBrowserAccountClient::begin_pairing() {
    if (!is_browser_build()) return CorvaneAccountClient::begin_pairing();
    refresh_browser_session();
    return RESULT_OK;
}

void CorvaneBrowserAccountClient::unlink_local() {
    // Dropping the id makes on_session_reply ignore an answer that is still on its way.
    session_request_ = 0;
    browser_session_linked = false;
    CorvaneAccountClient::unlink_local();
}

void CorvaneBrowserAccountClient::refresh_browser_session() {
    // One check at a time; a call while one is out changes nothing.
    if (!is_browser_build() || session_request_ != 0) return;
    if (!transport_ || game_key.empty()) {
        emit_signal("request_failed", "Your account connection is not ready. Please try again.");
        return;
    }
    // The transport gets a path without a host, so the sub-folder must be put back: a base ending
    // in "/SandBox" asks for "/SandBox/api/games/account/session".
    const std::string prefix = api_base_url.ends_with("/SandBox") ? "/SandBox" : "";
    plume::Dictionary body;
    body.set("game_key", game_key);
    body.set("client_version", client_version);
    body.set("device_id", device_id);
    const int64_t id = transport_->request_json("POST", prefix + ACCOUNT_SESSION_PATH, body);
    if (id <= 0) {
        emit_signal("request_failed", "Could not check your CORVANE sign-in. Please try again.");
        return;
    }
    session_request_ = id;
    session_deadline_ms_ = clock()->monotonic_ms() + SESSION_DEADLINE_MS;
    emit_signal("link_state_changed", "requesting", plume::Dictionary());
}

void CorvaneBrowserAccountClient::process(double delta) {
    CorvaneAccountClient::process(delta);
    if (session_request_ != 0 && clock()->monotonic_ms() > session_deadline_ms_) {
        // The session flag keeps its last value; only the wait ends, and a late reply no longer
        // matches.
        session_request_ = 0;
        emit_signal("request_failed", "Your account check timed out. Please try again.");
    }
}

// The arguments are request id, status, payload and error text, in that order.
void CorvaneBrowserAccountClient::on_session_reply(const plume::Array& args) {
    const int64_t id = args.get(0, int64_t(0)).as_int();
    if (session_request_ == 0 || id != session_request_) return;
    session_request_ = 0;
    const int64_t status = args.get(1, int64_t(0)).as_int();
    const plume::Variant payload = args.get(2, plume::Dictionary());
    const std::string error = args.get(3, "").as_text();
    const plume::Dictionary reply = payload.is_dictionary() ? payload.as_dictionary() : plume::Dictionary();
    const plume::Variant& summary = reply.get("account");
    // A 200 reply with "ok" but an empty account does not count as linked.
    const bool linked = error.empty() && status >= 200 && status <= 299 && flag_true(reply, "ok") &&
                        summary.is_dictionary() && !summary.as_dictionary().empty();
    if (linked) {
        account = summary.as_dictionary().duplicate(true);
        browser_session_linked = true;
        emit_signal("account_linked", account);
        emit_signal("link_state_changed", "linked", reply);
        return;
    }
    account = plume::Dictionary();
    browser_session_linked = false;
    // An answer that names no account, such as a 401, means the player has to sign in. A 500 says
    // nothing about the session, so it is reported as a failed check.
    if (status == 401 || status == 403 || (status >= 200 && status <= 299))
        emit_signal("link_state_changed", "session_required", plume::Dictionary());
    else emit_signal("request_failed", "Could not check your CORVANE sign-in. Please try again.");
}

void CorvaneBrowserAccountClient::open_approval_page() {
    const std::string address = plume::strip_edges(approval_url);
    if (address.empty()) return;
    // The address comes from a service reply or the link file, so it is held against the
    // configured website before a browser opens it. The trimmed text is both the one checked and
    // the one opened.
    if (!is_approval_address(address, website().website_root)) {
        plume::print_error("Corvane approval address is not on the website; it was not opened.");
        return;
    }
    if (url_opener) url_opener(address);
}

}  // namespace corvane
