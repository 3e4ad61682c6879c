/*
 * Links the game to a CORVANE account and keeps that link across runs. An installed build asks for
 * a pairing code, polls until the player approves it in a browser, and then holds a bearer token;
 * a browser build relies on the website's own session and probes it instead. configure() must come
 * before ready(), which loads the saved state and picks the transport; process() then drives
 * polling and syncing. Requests go through send_request(), and each reply returns as a
 * ServiceReply to a handler that changes state, status_text and the saved file together.
 */
#include "game/game_account_bridge.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "game/build_environment.hpp"
#include "game/page_fetch.hpp"
#include "game/persistence.hpp"
#include "kit/kit_common.hpp"
#include "plume/crypto.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"

namespace marrowby {

using plume::Dictionary;

namespace {

constexpr size_t SHORT_ERROR_LIMIT = 54;
// Leaves room for the three dots: 51 + 3 is the limit of 54.
constexpr size_t SHORT_ERROR_KEPT = 51;

// Takes off one slash at most. Request paths start with "/", so the base must not end with one.
std::string without_trailing_slash(std::string text) {
    if (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

// Ignores case and turns an unknown word into "local_only", so a damaged or foreign setting does
// not switch the cloud on.
std::string known_cloud_mode(const std::string& mode) {
    const std::string m = plume::to_lower(mode);
    return m == "local_cloud" || m == "cloudcorvane" ? m : "local_only";
}

// The account's display name, else its user name; "" when "account" is not a record.
std::string account_label_of(const Dictionary& record) {
    const plume::Variant account = record.get("account", plume::Variant());
    if (!account.is_dictionary()) return {};
    const Dictionary a = account.as_dictionary();
    const std::string display = plume::strip_edges(a.get_string("display_name"));
    return display.empty() ? plume::strip_edges(a.get_string("username")) : display;
}

}  // namespace

// ---- the reply rule ----

ServiceReply ServiceReply::decode(bool connected, int status, std::string_view body) {
    // A reply without a connection gets status 0, whatever was passed in. A body that is not a
    // JSON object leaves the record empty, so handlers can read keys without checking the parse.
    ServiceReply reply;
    reply.connected = connected;
    reply.status = connected ? status : 0;
    const plume::JsonParseResult parsed = plume::json_parse(body, 64);
    if (parsed.ok && parsed.value.is_dictionary()) reply.record = parsed.value.as_dictionary();
    return reply;
}

// All three must hold: a connection, a 2xx status and a record whose "ok" is the boolean true. A
// 200 with an HTML page, or with "ok" as the text "true", is a failure.
bool ServiceReply::ok() const {
    const plume::Variant& flag = record.get("ok");
    return connected && status >= 200 && status <= 299 && flag.is_bool() && flag.booleanize();
}

// Gives the service's error text, or the fallback if there is none, in upper case for a status
// line. Length is counted in characters, not bytes, so the cut does not split a UTF-8 sequence: 60
// characters become 51 plus the dots.
std::string ServiceReply::short_error(std::string_view fallback) const {
    const plume::Variant& error = record.get("error");
    const std::string text = plume::to_upper(plume::strip_edges(error.is_string() ? error.str() : fallback));
    if (plume::utf8_length(text) <= SHORT_ERROR_LIMIT) return text;
    return plume::utf8_substr(text, 0, SHORT_ERROR_KEPT) + "...";
}

// ---- set-up ----

GameAccountBridge::GameAccountBridge() {
    add_user_signal("cloud_save_received");
    add_user_signal("realtime_ticket_received");
    // Must be set before the first credentials() call, which builds the store from these settings.
    credential_settings.application = "marrowby";
    // Kept as a replaceable function; open_approval_url() also copes with an empty one.
    url_opener = [](const std::string& url) { return plume::open_url(url); };
}

// Destroying what the unique_ptr members hold needs complete types, and they are complete in this
// file.
GameAccountBridge::~GameAccountBridge() = default;

bool GameAccountBridge::is_browser_build() const { return plume::has_feature("web"); }

// A page object set on this bridge takes precedence over the program-wide one. The result can be
// null, so callers check it.
std::shared_ptr<plume::PageBridge> GameAccountBridge::page() const { return page_ ? page_ : plume::page_bridge(); }

// Worked out on first use and then kept, so later calls return the same settings.
const corvane::WebsiteSettings& GameAccountBridge::website() {
    if (!website_) {
        website_ = corvane::website_settings(BuildEnvironment::WEBSITE_BASE_URL, BuildEnvironment::API_BASE_URL);
    }
    return *website_;
}

// Created on first use, so a browser build that does not touch stored secrets does not open a
// store.
plume::CredentialStore& GameAccountBridge::credentials() {
    if (!credentials_) credentials_ = std::make_unique<plume::CredentialStore>(credential_settings);
    return *credentials_;
}

std::string GameAccountBridge::state_path() const { return plume::globalize_path(std::string("user://") + STATE_FILE); }

// Sets the service address and the values sent with each pairing or session request. It has to run
// before ready(), because load_state() compares the saved address with this one to decide whether
// the saved link still applies.
void GameAccountBridge::configure(const std::string& base_url, const std::string& requested_game_key,
                                  const std::string& version) {
    if (is_browser_build()) {
        api_base_url = page_api_base(page().get(), base_url);
    } else {
        api_base_url = without_trailing_slash(plume::strip_edges(base_url));
    }
    game_key = requested_game_key;
    client_version = version;
}

// Sets up the transport first, since what follows may send, then restores the saved link and
// decides where to resume: linked, still waiting for approval, or unlinked.
void GameAccountBridge::ready() {
    const bool browser = is_browser_build();
    if (browser) {
        page_fetch_ = std::make_unique<PageFetchChannel>(account_page_fetch(), page());
        page_fetch_->install();
    } else {
        http_ = std::make_shared<plume::HttpClient>(website().http);
        get_tree()->add_frame_service(http_);
    }
    load_state();
    // The id is made once and saved at once, so the service sees the same device on later runs.
    if (device_id.empty()) {
        device_id = plume::random_hex(24);
        save_state();
    }
    // A saved "linked" counts only together with its token, and only in an installed build; in a
    // browser the session probe decides.
    if (!browser && state == "linked" && !bearer_token.empty()) {
        adopt_linked_cloud_default();
        prepare_cloud();
        status_text = "LINKED" + account_suffix() + " // CORVANE READY";
        save_state();
    } else if (state == "pending" && !pair_code.empty() && !pair_secret.empty()) {
        status_text = plume::format("PAIRING %s // APPROVE IN BROWSER", {pair_code});
        // A short first wait, so an approval given while the game was closed is noticed soon
        // instead of after a full interval.
        poll_timer = 0.25;
    } else {
        // Also reached by a saved "expired", "revoked" or "error", and by "linked" without a
        // token: after a restart these become a plain unlinked state.
        state = "unlinked";
        status_text = browser ? "CHECKING LOGGED-IN CORVANE SESSION..." : UNLINKED_TEXT;
        reset_cloud_initialized();
    }
    // Deferred, so the probe starts after ready() has finished setting up.
    if (browser) call_deferred([this] { probe_session(); });
    set_process(true);
}

// The poll timer stands still while a status request is out, so requests do not pile up on a slow
// connection. The timer is reset before the poll is sent.
void GameAccountBridge::process(double delta) {
    if (state == "pending" && !status_busy) {
        poll_timer -= delta;
        if (poll_timer <= 0.0) {
            poll_timer = POLL_INTERVAL;
            poll_status();
        }
    }
    step_badge_sync(delta);
    step_cloud(delta);
}

// ---- what the screens call ----

bool GameAccountBridge::is_linked() const {
    // The two builds have different proof: a browser build relies on the last session answer, an
    // installed one needs both the state and a token.
    if (is_browser_build()) return browser_session_linked;
    return state == "linked" && !bearer_token.empty();
}

// Empty in a browser build even when linked, because no token is held there; use is_linked() to
// ask about the link itself.
std::string GameAccountBridge::access_token() const {
    if (is_browser_build() || !is_linked()) return {};
    return bearer_token;
}

// Returns the address only while pairing and only if it lies on the website, so the screen does
// not show an address that open_approval_url() would refuse.
std::string GameAccountBridge::approval_address_to_show() {
    if (state != "pending") return {};
    const std::string address = plume::strip_edges(approval_url);
    return corvane::is_approval_address(address, website().website_root) ? address : std::string();
}

std::string GameAccountBridge::linked_account_label() const { return is_linked() ? account_label : std::string(); }

// The order of the tests matters: a link wins over everything, and a browser build is answered
// before the pairing states, which belong to installed builds.
std::string GameAccountBridge::button_label() const {
    if (is_linked()) return "SYNC CORVANE + CLOUDCORVANE";
    if (is_browser_build()) return "SIGN IN TO CORVANE";
    if (state == "pending") return "OPEN LINK APPROVAL";
    if (state == "expired" || state == "revoked" || state == "error") return "RELINK CORVANE";
    return "LINK CORVANE ACCOUNT";
}

// Made to follow "LINKED": the label "Player1" gives "LINKED // PLAYER1", and no label gives just
// "LINKED".
std::string GameAccountBridge::account_suffix() const {
    return account_label.empty() ? std::string() : " // " + plume::to_upper(account_label);
}

std::string GameAccountBridge::cloud_mode_label() const {
    if (cloud_mode == "local_cloud") return "Local + CloudCorvane";
    if (cloud_mode == "cloudcorvane") return "CloudCorvane";
    return "Local Only";
}

std::string GameAccountBridge::cloud_mode_description() const {
    if (cloud_mode == "local_cloud")
        return "Recommended. Web and installed builds reconcile through the same CORVANE account. Earned "
               "unlocks/career progress are protected; spendable balances, settings, and active loadouts follow the "
               "newest complete save.";
    if (cloud_mode == "cloudcorvane")
        return "CloudCorvane synchronizes the same CORVANE account across devices while local, pre-cloud, and "
               "rolling recovery copies remain available.";
    return "Save only on this device. Nothing from the full save is uploaded to CloudCorvane.";
}

// The one button behind button_label(): it syncs when linked, opens the sign-in page in a browser,
// reopens the approval page while pairing and otherwise starts a new pairing.
void GameAccountBridge::primary_action() {
    if (is_linked()) {
        manual_sync();
        if (!is_browser_build() && !approval_url.empty()) open_approval_url(approval_url);
        return;
    }
    if (is_browser_build()) {
        open_sign_in_page();
        return;
    }
    if (state == "pending") {
        // Without an address there is nothing to open, so the press asks for the status at once
        // instead of waiting for the timer.
        if (approval_url.empty()) {
            poll_status();
        } else if (open_approval_url(approval_url)) {
            status_text = plume::format("PAIRING %s // BROWSER REOPENED", {pair_code});
        } else if (!approval_address_to_show().empty()) {
            // No browser to open it: the screen shows the address to type into one.
            status_text = plume::format("PAIRING %s // NO BROWSER OPENED // TYPE THE ADDRESS BELOW", {pair_code});
        } else {
            // An address we will not open: the player types the code on the website instead.
            status_text = plume::format("PAIRING %s", {pair_code});
        }
        return;
    }
    start_pairing();
}

// When linked, this sends nothing itself. It forgets the last synced signature and clears the
// waiting times; the cloud part is reset only if the player has chosen a cloud mode.
void GameAccountBridge::manual_sync() {
    if (!is_linked()) {
        if (is_browser_build()) probe_session();
        else start_pairing();
        return;
    }
    last_synced_signature.clear();
    sync_retry_timer = 0.0;
    if (cloud_mode != "local_only") {
        cloud_initialized = false;
        cloud_retry_timer = 0.0;
    }
    status_text = "LINKED" + account_suffix() + " // SYNC REQUESTED";
}

// ---- pairing ----

void GameAccountBridge::start_pairing() {
    // A second press while a request is out does nothing, so two codes are not requested at the
    // same time.
    if (pair_busy || api_base_url.empty()) return;
    pair_busy = true;
    status_text = "CONTACTING CORVANE // CREATING LINK CODE...";
    Dictionary body;
    body.set("game_key", game_key);
    body.set("client_version", client_version);
    body.set("device_id", device_id);
    const bool sent = send_request(AccountChannel::PAIR_START, "/games/account/pair/start", body, false,
                                   [this](const ServiceReply& reply) { on_pair_start(reply); });
    // A request that was not accepted brings no reply to clear the flag, so it is cleared here;
    // otherwise the button would stay dead.
    if (!sent) {
        pair_busy = false;
        status_text = "CORVANE LINK ERROR // TRY AGAIN";
    }
}

void GameAccountBridge::on_pair_start(const ServiceReply& reply) {
    pair_busy = false;
    if (!reply.ok()) {
        log_refusal("pairing start", reply);
        // Held in memory only: a failed start does not overwrite the saved state, and the button
        // offers a relink.
        state = "error";
        status_text = "CORVANE LINK ERROR // " + reply.short_error("TRY AGAIN");
        return;
    }
    pair_code = reply.record.get_string("pair_code");
    pair_secret = reply.record.get_string("pair_secret");
    approval_url = reply.record.get_string("approval_url");
    // Everything tied to the earlier account goes before the save, so a new account does not
    // inherit its token, label, signature or revision. With the token empty, save_state() also
    // erases the stored one.
    bearer_token.clear();
    account_label.clear();
    last_synced_signature.clear();
    cloud_revision = 0;
    reset_cloud_initialized();
    state = "pending";
    poll_timer = 0.5;
    save_state();
    status_text = plume::format(
        approval_url.empty() ? "PAIRING %s // APPROVE IN BROWSER" : "PAIRING %s // SELECT OPEN LINK APPROVAL",
        {pair_code});
}

// Needs both the code and its secret. The secret is what proves the request here, so no bearer
// token is sent.
void GameAccountBridge::poll_status() {
    if (status_busy || pair_code.empty() || pair_secret.empty() || api_base_url.empty()) return;
    status_busy = true;
    Dictionary body;
    body.set("pair_code", pair_code);
    body.set("pair_secret", pair_secret);
    const bool sent = send_request(AccountChannel::PAIR_STATUS, "/games/account/pair/status", body, false,
                                   [this](const ServiceReply& reply) { on_pair_status(reply); });
    if (!sent) {
        status_busy = false;
        // Starts the wait again, so a request that could not be sent is retried instead of ending
        // the polling.
        poll_timer = POLL_INTERVAL;
    }
}

void GameAccountBridge::on_pair_status(const ServiceReply& reply) {
    status_busy = false;
    if (!reply.ok()) {
        // 401 included: the code may still be approved, so polling goes on.
        status_text = plume::format("PAIRING %s // WAITING FOR CORVANE", {pair_code});
        poll_timer = POLL_INTERVAL;
        return;
    }
    std::string answer = plume::to_lower(reply.record.get_string("state"));
    // A good reply without a state is read as still waiting.
    if (answer.empty()) answer = "pending";
    if (answer == "linked") {
        bearer_token = reply.record.get_string("access_token");
        account_label = account_label_of(reply.record);
        // is_linked() needs the token and the state together, so both are set before the cloud
        // set-up begins.
        state = "linked";
        adopt_linked_cloud_default();
        prepare_cloud();
        status_text = "LINKED" + account_suffix() + " // CORVANE READY";
        save_state();
        sync_retry_timer = 0.0;
    } else if (answer == "expired") {
        state = "expired";
        status_text = "LINK CODE EXPIRED // SELECT RELINK";
        save_state();
    } else if (answer == "revoked") {
        state = "revoked";
        // Cleared before the save, which then removes the token from the credential store as well.
        bearer_token.clear();
        status_text = "CORVANE ACCESS REVOKED // SELECT RELINK";
        save_state();
    } else {
        // Any other answer, known or not, keeps the pairing alive and asks again after the
        // interval.
        state = "pending";
        status_text = plume::format("PAIRING %s // APPROVE IN BROWSER", {pair_code});
        poll_timer = POLL_INTERVAL;
        save_state();
    }
}

// ---- the browser's session ----

void GameAccountBridge::probe_session() {
    // Called from several places, so the flag keeps a second probe from starting before the first
    // has answered.
    if (session_busy || api_base_url.empty()) return;
    session_busy = true;
    Dictionary body;
    body.set("game_key", game_key);
    body.set("client_version", client_version);
    body.set("device_id", device_id);
    const bool sent = send_request(AccountChannel::SESSION, "/games/account/session", body, false,
                                   [this](const ServiceReply& reply) { on_session(reply); });
    if (!sent) {
        session_busy = false;
        browser_session_linked = false;
        status_text = "CORVANE WEBSITE SESSION UNAVAILABLE // LOG IN + RELOAD";
    }
}

// Turns the website's answer into the browser build's link. A 401 means nobody is logged in and
// asks for a login; other failures show as an error. Both switch the link off and reset the cloud
// start.
void GameAccountBridge::on_session(const ServiceReply& reply) {
    session_busy = false;
    if (!reply.ok()) {
        browser_session_linked = false;
        status_text =
            reply.status == 401 ? "LOG IN TO CORVANE // WEB CLOUD SYNC OFF" : "WEB ACCOUNT SESSION ERROR // RETRY";
        reset_cloud_initialized();
        return;
    }
    browser_session_linked = true;
    account_label = account_label_of(reply.record);
    adopt_linked_cloud_default();
    status_text = "LINKED" + account_suffix() + " // CORVANE READY";
    prepare_cloud();
    save_state();
}

// ---- refusals of calls that carry the link ----

void GameAccountBridge::handle_unauthorised(AccountChannel channel) {
    // Decides what a refused login means for each purpose. An installed build loses its token,
    // while a browser build only marks its session as ended, since a new login on the site
    // restores it.
    const bool browser = is_browser_build();
    switch (channel) {
        case AccountChannel::BADGE_SYNC:
            if (!browser) return mark_revoked();
            browser_session_linked = false;
            status_text = "CORVANE WEBSITE SESSION EXPIRED // LOG IN + RELOAD";
            // A fresh probe finds out whether the session is really gone; it is deferred so that
            // it does not run inside the reply being handled.
            call_deferred([this] { probe_session(); });
            return;
        case AccountChannel::CLOUD_DOWNLOAD:
        case AccountChannel::CLOUD_UPLOAD:
            if (!browser) return mark_revoked();
            browser_session_linked = false;
            cloud_initialized = false;
            status_text = "CORVANE WEBSITE SESSION EXPIRED // LOG IN + RELOAD";
            cloud_status_text = plume::to_upper(cloud_mode_label()) + " // WEBSITE SESSION REQUIRED";
            return;
        case AccountChannel::REALTIME_TICKET: return mark_revoked();
        // The pairing and session calls treat a 401 in their own handlers: for a pairing code it
        // only means "not approved yet".
        default: return;
    }
}

// Drops the link but keeps the chosen cloud mode, so a relink continues with the same setting. The
// save comes last, so file and credential store match the cleared values.
void GameAccountBridge::mark_revoked() {
    state = "revoked";
    bearer_token.clear();
    browser_session_linked = false;
    cloud_initialized = false;
    status_text = "CORVANE LINK EXPIRED/REVOKED // RELINK";
    cloud_status_text = plume::to_upper(cloud_mode_label()) + " // ACCOUNT LINK REQUIRED";
    save_state();
}

// ---- sending ----

bool GameAccountBridge::send_request(AccountChannel channel, const std::string& path, const Dictionary& body,
                                     bool with_bearer, ReplyHandler on_reply) {
    // The channel names the purpose; its busy flag is the caller's. Native requests share one
    // client, browser ones the page's object, routed back by id.
    (void)channel;
    if (api_base_url.empty()) return false;
    const std::string url = api_base_url + path;
    const std::string text = plume::json_write(body);
    if (is_browser_build()) {
        if (!page_fetch_) return false;
        // The site's session authenticates a browser build: no call carries a token.
        const int64_t id =
            page_fetch_->send("POST", url, text, "", [handler = std::move(on_reply)](const PageFetchReply& reply) {
                handler(ServiceReply::decode(reply.connected, reply.status, reply.body));
            });
        return id > 0;
    }
    if (!http_) return false;
    plume::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {
        {"Content-Type", "application/json"}, {"Accept", "application/json"}, {"Cache-Control", "no-store"}};
    // Added only when the caller asks for it and a token exists. The pairing calls do not ask, so
    // an old token does not travel with them.
    if (with_bearer && !bearer_token.empty()) request.headers.emplace_back("Authorization", "Bearer " + bearer_token);
    request.body = text;
    const int64_t id =
        http_->request(std::move(request), [handler = std::move(on_reply)](const plume::HttpResponse& r) {
            handler(ServiceReply::decode(r.completed(), r.status, r.body));
        });
    return id > 0;
}

// Separates "could not reach" from "refused", which call for different help. The service's text
// comes from outside, so it passes through log_safe_text() before it is printed.
void GameAccountBridge::log_refusal(std::string_view call, const ServiceReply& reply) const {
    if (!reply.connected) {
        plume::print_error(plume::format("Marrowby account %s could not reach the service.", {std::string(call)}));
        return;
    }
    const plume::Variant& error = reply.record.get("error");
    plume::print_error(plume::format(
        "Marrowby account %s refused (HTTP %d): %s",
        {std::string(call), reply.status, plume::log_safe_text(error.is_string() ? error.str() : "no error text")}));
}

// ---- pages ----

bool GameAccountBridge::open_approval_url(const std::string& url) {
    const std::string address = plume::strip_edges(url);
    if (address.empty()) return false;
    // The address came from a reply or from the saved file, so it is checked against the website
    // root before anything opens it.
    if (!corvane::is_approval_address(address, website().website_root)) {
        plume::print_error("Marrowby account approval address is not on the website; it was not opened.");
        return false;
    }
    if (is_browser_build()) {
        const std::shared_ptr<plume::PageBridge> p = page();
        if (!p) return false;
        // json_write() turns the address into a quoted and escaped string literal that can stand
        // inside the script.
        p->evaluate("window.open(" + plume::json_write(address) + ", \"_blank\", \"noopener,noreferrer\")");
        return true;
    }
    return url_opener && url_opener(address);
}

void GameAccountBridge::open_sign_in_page() {
    std::string root = without_trailing_slash(api_base_url);
    // The login page sits beside the API, so the last four characters are cut: a base ending in
    // "/SandBox/api" becomes one ending in "/SandBox", and the player returns to
    // "/SandBox/Marrowby/".
    if (root.ends_with("/api")) root.resize(root.size() - 4);
    const std::string next = root.find("/SandBox") != std::string::npos ? "/SandBox/Marrowby/" : "/Marrowby/";
    const std::string address = root + "/login?next=" + corvane::percent_encode(next);
    const std::string target = plume::json_write(address);
    const std::shared_ptr<plume::PageBridge> p = page();
    // Moves the top window, because the game may run inside a frame. The browser can forbid that
    // with an exception; the script then answers false and a new window is tried below.
    const plume::Variant moved = p ? p->evaluate("(function () { try { window.top.location.assign(" + target +
                                                 "); return true; } catch (e) { return false; } })()")
                                   : plume::Variant();
    if (moved.is_bool() && moved.booleanize()) return;
    if (p) p->evaluate("window.open(" + target + ", \"_blank\", \"noopener,noreferrer\")");
}

// ---- the state file ----

void GameAccountBridge::load_state() {
    // Runs after configure(). A missing or empty file leaves the defaults in place, and ready()
    // then creates the device id.
    const Dictionary data = MarrowbyPersistence::read_dictionary(state_path());
    if (data.empty()) return;
    device_id = data.get_string("device_id");
    cloud_mode = known_cloud_mode(data.get_string("cloud_mode", "local_only"));
    cloud_mode_explicit = data.get_bool("cloud_mode_explicit");
    const std::string stored_base = without_trailing_slash(data.get_string("api_base_url"));
    // The device id and cloud mode were read above and survive a change of service. A file without
    // an address is taken as belonging to the current one.
    if (!stored_base.empty() && stored_base != api_base_url) {
        // Another service: its link means nothing here.
        state = "unlinked";
        pair_code.clear();
        pair_secret.clear();
        approval_url.clear();
        bearer_token.clear();
        account_label.clear();
        last_synced_signature.clear();
        cloud_revision = 0;
        reset_cloud_initialized();
        save_state();
        return;
    }
    state = plume::to_lower(data.get_string("state", "unlinked"));
    pair_code = data.get_string("pair_code");
    approval_url = data.get_string("approval_url");
    account_label = data.get_string("account_label");
    last_synced_signature = data.get_string("last_synced_signature");
    // A negative revision in the file is raised to 0.
    cloud_revision = std::max<int64_t>(0, data.get_int("cloud_revision"));
    // Files of earlier versions held the secrets themselves: take them and move them out.
    const bool held_in_file = data.has("bearer_token") || data.has("pair_secret");
    bearer_token =
        data.has("bearer_token") ? data.get_string("bearer_token") : credentials().get(TOKEN_ENTRY).value_or("");
    pair_secret =
        data.has("pair_secret") ? data.get_string("pair_secret") : credentials().get(PAIR_SECRET_ENTRY).value_or("");
    // save_state() writes the file without these two keys and puts the values in the credential
    // store, so this happens once per old file.
    if (held_in_file) save_state();
}

// Writes the ordinary fields to the state file and the two secrets to the credential store. It is
// called after each lasting change and reports a failure in the log once per run, though it goes
// on trying to write each time.
void GameAccountBridge::save_state() {
    Dictionary data;
    data.set("device_id", device_id);
    data.set("api_base_url", api_base_url);
    data.set("state", state);
    data.set("pair_code", pair_code);
    data.set("approval_url", approval_url);
    data.set("account_label", account_label);
    data.set("last_synced_signature", last_synced_signature);
    data.set("cloud_mode", cloud_mode);
    data.set("cloud_mode_explicit", cloud_mode_explicit);
    data.set("cloud_revision", cloud_revision);

    // The reason of the first step that failed, for the one log line.
    std::string reason;
    // Reads errno right after the failed step, before another call can change it, and keeps only
    // the first reason.
    const auto note = [&reason](const char* step) {
        if (reason.empty()) reason = std::string(step) + ": " + std::strerror(errno);
    };
    MarrowbyPersistence::FileOps ops = MarrowbyPersistence::FileOps::posix();
    // The capture copies the original function before the member is replaced; calling
    // ops.open_for_write inside would call this wrapper again without end.
    ops.open_for_write = [open = ops.open_for_write, note](const std::string& path) {
        const int handle = open(path);
        if (handle < 0) note("cannot open for writing");
        return handle;
    };
    ops.write = [write = ops.write, note](int handle, std::string_view text) {
        const bool done = write(handle, text);
        if (!done) note("cannot write");
        return done;
    };
    ops.rename = [rename = ops.rename, note](const std::string& from, const std::string& to) {
        const bool done = rename(from, to);
        if (!done) note("cannot replace the file");
        return done;
    };
    const bool written = MarrowbyPersistence::write_dictionary(state_path(), data, ops);
    // An empty value is erased rather than stored, so clearing a field and saving is enough to
    // remove a secret.
    const bool token_kept =
        bearer_token.empty() ? credentials().erase(TOKEN_ENTRY) : credentials().set(TOKEN_ENTRY, bearer_token);
    const bool secret_kept = pair_secret.empty() ? credentials().erase(PAIR_SECRET_ENTRY)
                                                 : credentials().set(PAIR_SECRET_ENTRY, pair_secret);
    if (write_failure_logged_) return;
    if (!written) {
        write_failure_logged_ = true;
        plume::print_error(
            plume::format("Marrowby account state %s could not be written (%s); the link lasts for this run.",
                          {state_path(), reason.empty() ? std::string("it did not read back") : reason}));
    } else if (!token_kept || !secret_kept) {
        write_failure_logged_ = true;
        plume::print_error("Marrowby account credentials could not be stored; the link lasts for this run.");
    }
}

}  // namespace marrowby
