/*
 * Keeps a game's save files in step with a copy held by the account service. process runs scan,
 * which settles who is signed in, downloads until decide_download sets initialized_, and then
 * uploads changed files. One request is out at a time, marked by busy_, and its reply reaches
 * handle_response by HTTP or by the page's transport. owner_ is who is signed in and device_owner_
 * is whose progress the files hold; uploads need the two to be equal. Where the code cannot tell
 * which progress to keep it sets choice_, and syncing waits until that is empty again.
 */
#include "kit/cloud_save_client.hpp"

#include <algorithm>
#include <filesystem>

#include "kit/kit_build.hpp"
#include "kit/account_client.hpp"
#include "kit/file_bundle.hpp"
#include "kit/kit_common.hpp"
#include "kit/web_session_transport.hpp"
#include "kit/website.hpp"
#include "plume/crypto.hpp"
#include "plume/files.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"

namespace corvane {

namespace {

constexpr const char* DOWNLOAD_PATH = "/api/games/save/download";
constexpr const char* UPLOAD_PATH = "/api/games/save/upload";

constexpr const char* STATUS_UNAVAILABLE = "Cloud unavailable · device save kept";
constexpr const char* STATUS_TOO_LARGE = "Cloud save is too large · device save kept";
constexpr const char* STATUS_STORAGE_FULL = "Device storage is full · cloud changes paused";
constexpr const char* STATUS_CHOOSE = "Cloud save: choose which progress to keep";

bool is_browser_build() { return plume::has_feature("web"); }

std::string without_trailing_slash(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

// Request paths start with "/api" themselves. The slash is cut first, so "host/SandBox/api/" is
// recognised and becomes "host/SandBox".
std::string without_api(std::string root) {
    root = without_trailing_slash(std::move(root));
    if (root.ends_with("/api")) root.resize(root.size() - 4);
    return root;
}

// An owner is empty before the first identity check, "guest", or an account id in decimal digits.
bool is_account_owner(const std::string& owner) { return !owner.empty() && owner != "guest"; }

// The first key present decides, even when its value is unusable: id 0 beside account_id 7 gives
// 0, which means no id.
int64_t account_id_of(const plume::Dictionary& account) {
    for (const char* key : {"id", "account_id", "user_id"}) {
        if (!account.has(key)) continue;
        const int64_t id = account.get_int(key, 0);
        return id > 0 ? id : 0;
    }
    return 0;
}

// A missing, oversized, unreadable or malformed file gives an empty record, so callers fall back
// to their defaults: owner "guest", revision 0. The size is checked before any text is read.
plume::Dictionary read_dictionary(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > CorvaneCloudSaveClient::MAX_CACHE_FILE_BYTES) return plume::Dictionary();
    const std::optional<std::string> text = plume::read_text_file(path);
    if (!text) return plume::Dictionary();
    const plume::JsonParseResult parsed = plume::json_parse(*text, BUNDLE_REPLY_MAX_DEPTH);
    return parsed.ok && parsed.value.is_dictionary() ? parsed.value.as_dictionary() : plume::Dictionary();
}

}  // namespace

CorvaneCloudSaveClient::CorvaneCloudSaveClient()
    : clock_(plume::system_clock()), http_settings_(website_settings(kit_build().website_base_url).http) {
    add_user_signal("status_changed");
    add_user_signal("choice_pending");
    add_user_signal("restore_applied");
}

CorvaneCloudSaveClient::~CorvaneCloudSaveClient() = default;

int64_t CorvaneCloudSaveClient::now() const { return clock_->monotonic_ms(); }

std::string CorvaneCloudSaveClient::environment_key(std::string_view website_root) {
    // The address is reduced before hashing, so "Host/api/" and "host" share one key, while
    // another website gets a cache folder of its own.
    return plume::sha256_hex(plume::to_lower(without_api(std::string(website_root)))).substr(0, 16);
}

void CorvaneCloudSaveClient::ready() {
    // Built from http_settings_ as they are now, so they must be set before this node joins the
    // tree.
    http_ = std::make_shared<plume::HttpClient>(http_settings_);
    get_tree()->add_frame_service(http_);
    if (is_browser_build()) {
        transport_ = std::make_shared<CorvaneWebSessionTransport>();
        add_child(transport_);
        transport_->configure(CorvaneBrowserAccountClient::MARKER_HEADER, "1");
        transport_->connect("response_received", [this](const plume::Array& args) { on_transport_reply(args); });
    }
    // Scans and request deadlines have to go on while the game is paused, as this client can ask
    // for a pause itself.
    set_runs_while_paused(true);
    overlay_ = std::make_shared<CorvaneCloudSaveOverlay>(*this);
    add_child(overlay_);
    set_process(true);
}

// Whole or not at all: a temporary file, flushed to the disk, renamed over the target, and the
// folder's entry flushed too, so a power cut leaves the old file or the new one.
bool CorvaneCloudSaveClient::write_text(const std::string& path, const std::string& text) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (!file_ops.make_dirs(folder)) return false;
    const std::string temporary = path + ".tmp";
    if (!file_ops.write(temporary, text) || !file_ops.rename(temporary, path)) {
        // Clears away a half-written temporary file; the target still holds its old text.
        file_ops.remove(temporary);
        return false;
    }
    // The rename is done by now, so false here can mean that the new text is in place but its
    // folder entry was not confirmed on disk.
    return file_ops.sync_dir(folder);
}

// ---- configuration ----

void CorvaneCloudSaveClient::configure(const std::vector<std::string>& files) {
    std::vector<std::string> kept;
    for (const std::string& path : files)
        if (is_safe_save_path(path)) kept.push_back(path);
    // Sorted and without duplicates, so the same files in another order compare equal and cause no
    // new start: b, a, a becomes a, b.
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    if (kept == files_) return;
    files_ = std::move(kept);
    // Another set of files gives another hash, so the cloud copy must be compared again before
    // anything is uploaded.
    initialized_ = false;
    observed_hash_.clear();
}

void CorvaneCloudSaveClient::configure_restore(const std::string&, const std::vector<std::string>& object_names) {
    program_objects_ = object_names;
}

// Call after configure(), as paths are checked against files_. Bare prefixes, paths with ".." or a
// backslash, and the save files themselves are dropped without a message.
void CorvaneCloudSaveClient::configure_backup_paths(const std::vector<std::string>& paths) {
    backup_paths_.clear();
    for (const std::string& path : paths) {
        if (!path.starts_with(SAVE_PATH_PREFIX) || path.size() == SAVE_PATH_PREFIX.size()) continue;
        if (path.find("..") != std::string::npos || path.find('\\') != std::string::npos) continue;
        if (std::find(files_.begin(), files_.end(), path) != files_.end()) continue;
        backup_paths_.push_back(path);
    }
}

// The account is held weakly, so each use has to lock it and cope with its being gone.
void CorvaneCloudSaveClient::bind_account(const std::shared_ptr<CorvaneAccountClient>& client) {
    if (!client) return;
    account_ = client;
    // Pairing polls have to go on during a pause too, or a player could not link from the dialog.
    client->set_runs_while_paused(true);
    // Starts the time that check_identity allows for a link to show up before it settles on a
    // guest.
    bind_ms_ = now();
    const plume::Callable listener =
        plume::Callable::method(this, "on_link_state", &CorvaneCloudSaveClient::on_link_state);
    // Binding the same client twice must not make on_link_state run twice for each signal.
    if (!client->is_connected("link_state_changed", listener)) client->connect("link_state_changed", listener);
    call_deferred([this] { check_identity(); });
}

// explicit_guest_ records a definite answer that there is no link, which lets check_identity skip
// its wait. "pending" and "error" leave it as it was.
void CorvaneCloudSaveClient::on_link_state(const plume::Array& args) {
    const std::string state = args.get(0, "").as_text();
    if (state == "unlinked" || state == "session_required" || state == "revoked" || state == "expired")
        explicit_guest_ = true;
    else if (state == "linked") explicit_guest_ = false;
    if (state == "linked") link_requested_ = false;
    // The dialog opens only when the link was asked for from here, not when an old pairing resumes
    // by itself.
    if (state == "pending" && link_requested_) {
        set_status("Account link: approve the code on the website");
        call_deferred([this] { show_dialog(); });
    }
    check_identity();
}

// Clears both waiting times, so the next frame can act. An open choice is shown again; otherwise
// the next scan starts with a fresh download, unless a request is already out.
void CorvaneCloudSaveClient::sync_now() {
    retry_at_ms_ = 0;
    next_scan_ms_ = 0;
    if (!choice_.empty()) {
        dialog_requested_ = true;
        emit_signal("choice_pending", choice_);
        show_dialog();
    } else if (is_account_owner(owner_) && !busy_) {
        initialized_ = false;
    }
}

void CorvaneCloudSaveClient::set_status(const std::string& text) {
    // Scans set the same text again and again; only a change reaches the button and the listeners.
    if (text == status_) return;
    status_ = text;
    update_button_text();
    emit_signal("status_changed", status_);
}

// The choice is stored before the signal goes out and the dialog opens, so both see the new value.
// While it is not empty, scan() neither downloads nor uploads.
void CorvaneCloudSaveClient::set_choice(const std::string& choice, bool open_dialog) {
    choice_ = choice;
    update_button_text();
    if (open_dialog) dialog_requested_ = true;
    emit_signal("choice_pending", choice_);
    if (open_dialog) show_dialog();
}

// ---- the cache ----

std::string CorvaneCloudSaveClient::cache_dir() const {
    return plume::user_data_dir() + "/" + CACHE_FOLDER + "/" + safe_key(game_key_);
}

// One per game and not per website, because the device holds only one set of save files.
std::string CorvaneCloudSaveClient::owner_file() const { return cache_dir() + "/owner.json"; }

// Revision and hash are kept per website and account, so changing accounts does not mix their
// histories.
std::string CorvaneCloudSaveClient::account_state_file(const std::string& owner) const {
    return cache_dir() + "/" + environment_ + "/accounts/" + safe_key(owner) + ".json";
}

// game_key_ and environment_ must be set, as they form the path and the record. device_owner_
// changes only after the write succeeds, so memory never claims an owner the disk does not have.
bool CorvaneCloudSaveClient::set_disk_owner(const std::string& owner) {
    plume::Dictionary data;
    data.set("owner", owner);
    data.set("environment", environment_);
    data.set("game_key", game_key_);
    data.set("schema_version", int64_t(1));
    if (!write_text(owner_file(), plume::json_write_pretty(data))) {
        set_status(STATUS_STORAGE_FULL);
        return false;
    }
    device_owner_ = owner;
    return true;
}

bool CorvaneCloudSaveClient::write_state() {
    // A guest has no cloud history, so there is nothing to write and that counts as success.
    if (!is_account_owner(owner_)) return true;
    plume::Dictionary data;
    data.set("owner", owner_);
    data.set("game_key", game_key_);
    data.set("revision", revision_);
    data.set("synced_hash", synced_hash_);
    if (write_text(account_state_file(owner_), plume::json_write_pretty(data))) return true;
    // Makes the next scan download again, so uploads do not go on from a state that was not
    // stored.
    initialized_ = false;
    set_status(STATUS_STORAGE_FULL);
    return false;
}

// ---- the device files ----

plume::Dictionary CorvaneCloudSaveClient::snapshot(std::string& read_error) const {
    // An empty read_error means success, even when the bundle holds no files. After a failure the
    // bundle is empty as well, so callers have to test the error first.
    read_error.clear();
    plume::Dictionary contents;
    size_t total = 0;
    for (const std::string& path : files_) {
        const std::string file = plume::globalize_path(path);
        // A file that does not exist yet is left out and is no error.
        if (file.empty() || !plume::file_exists(file)) continue;
        std::error_code ec;
        const auto size = std::filesystem::file_size(file, ec);
        if (ec) {
            read_error = "Device save is busy · cloud backup will retry";
            return plume::Dictionary();
        }
        if (size > BUNDLE_MAX_BYTES) {
            read_error = STATUS_TOO_LARGE;
            return plume::Dictionary();
        }
        const std::optional<std::string> text = plume::read_text_file(file);
        if (!text) {
            read_error = "Device save is busy · cloud backup will retry";
            return plume::Dictionary();
        }
        // Checked again after reading, because the game may have written more since the size was
        // taken.
        if (text->size() > BUNDLE_MAX_BYTES) {
            read_error = STATUS_TOO_LARGE;
            return plume::Dictionary();
        }
        total += text->size();
        if (total > BUNDLE_MAX_TOTAL_BYTES || !is_valid_file_text(path, *text)) {
            // One bad file gives up the whole snapshot, so a partial set cannot replace a complete
            // cloud copy.
            read_error = "Device save could not be read · last cloud backup kept";
            return plume::Dictionary();
        }
        contents.set(path, *text);
    }
    return make_bundle(game_key_, contents);
}

// ---- identity ----

void CorvaneCloudSaveClient::check_identity() {
    // Works out who is signed in and, when the game, owner or website has changed, starts the sync
    // state afresh. It is called from scans, link signals and replies, so an unchanged identity
    // has to return without touching anything.
    const std::shared_ptr<CorvaneAccountClient> account = account_.lock();
    if (!account || files_.empty()) return;
    const std::string key = safe_key(account->game_key);
    const std::string root = without_trailing_slash(account->api_base_url);
    if (key.empty() || root.empty()) return;

    std::string identity;
    if (account->is_linked()) {
        const int64_t id = account_id_of(account->account);
        if (id <= 0) {
            // A token without a usable id is not enough to name an owner, so the earlier owner
            // stays until the account summary arrives.
            set_status("Cloud save: verifying account");
            return;
        }
        identity = std::to_string(id);
    } else if (!explicit_guest_ && is_browser_build()) {
        set_status("Device save available · checking account connection");
        // The flag lets the first check go out whatever the clock reads; later ones keep
        // SESSION_REFRESH_MS apart.
        if (!session_refreshed_ || now() - last_session_refresh_ms_ >= SESSION_REFRESH_MS) {
            session_refreshed_ = true;
            last_session_refresh_ms_ = now();
            account->refresh_browser_session();
        }
        return;
    } else if (!explicit_guest_ && now() - bind_ms_ < LINK_WAIT_MS) {
        // The account client may still be loading its link. Settling on a guest now could raise a
        // needless question about who owns the save.
        return;
    } else {
        identity = "guest";
    }
    if (key == game_key_ && identity == owner_ && root == api_base_) return;

    // Replies to requests of the former identity carry the old number, and handle_response drops
    // them.
    ++generation_;
    cancel_request();
    game_key_ = key;
    api_base_ = root;
    owner_ = identity;
    environment_ = environment_key(root);
    initialized_ = false;
    remote_ = plume::Dictionary();
    remote_revision_ = 0;
    choice_.clear();
    update_button_text();
    dialog_requested_ = false;
    revision_ = 0;
    synced_hash_.clear();
    observed_hash_.clear();
    dirty_ = false;
    retry_at_ms_ = 0;
    failures_ = 0;

    // Read only now, because the path depends on the game key set above.
    const plume::Dictionary disk = read_dictionary(owner_file());
    device_owner_ = disk.get_string("owner", "guest");
    if (device_owner_.empty()) device_owner_ = "guest";
    // Ids from two websites can be equal without meaning the same account. Owner "7" of another
    // site becomes "other_environment_7", which matches no account here.
    if (device_owner_ != "guest" && disk.get_string("environment") != environment_)
        device_owner_ = "other_environment_" + device_owner_;

    if (is_account_owner(owner_)) {
        const plume::Dictionary state = read_dictionary(account_state_file(owner_));
        // A missing or negative revision counts as 0, meaning that no cloud copy is known.
        revision_ = std::max<int64_t>(0, state.get_int("revision", 0));
        synced_hash_ = state.get_string("synced_hash");
    }

    if (owner_ == "guest") {
        // The files belong to an account, so a guest may not simply play on with them; the dialog
        // opens and the ownership pause is asked for.
        if (device_owner_ != "guest") {
            set_choice("switch_guest", true);
            set_status("Device save belongs to another account");
            pause_for_ownership();
        } else {
            release_ownership_pause();
            set_status("Device save · sign in for cloud backup");
        }
        return;
    }
    // The files are another account's, so the pause comes before the download that leads to the
    // choice. Guest files ask for no pause here.
    if (device_owner_ != "guest" && device_owner_ != owner_) pause_for_ownership();
    set_status("Cloud save: checking your backup");
    download();
}

// ---- the scan ----

void CorvaneCloudSaveClient::process(double) { scan(); }

void CorvaneCloudSaveClient::scan() {
    // Nothing is scanned while a reload is pending.
    if (pending_reload || files_.empty()) return;
    // Covers page requests too, which cancel_request cannot abort; it clears their id, so a late
    // reply is ignored.
    if (busy_ && now() > request_deadline_ms_) {
        cancel_request();
        initialized_ = false;
        retry("Connection timed out · device save kept");
    }
    if (now() < next_scan_ms_) return;
    next_scan_ms_ = now() + SCAN_INTERVAL_MS;

    // Comes before the tests below, as it can change the owner, start a download or set a choice.
    check_identity();
    if (!is_account_owner(owner_) || busy_ || !choice_.empty() || now() < retry_at_ms_) return;
    // Nothing is uploaded before the cloud copy has been compared with the device.
    if (!initialized_) {
        download();
        return;
    }
    // The files still belong to someone else, so they must not go into this account.
    if (device_owner_ != owner_) return;
    std::string error;
    const plume::Dictionary bundle = snapshot(error);
    if (!error.empty()) {
        read_error_ = error;
        set_status(error);
        return;
    }
    const std::string hash = bundle_hash(bundle, files_);
    if (hash != observed_hash_) {
        // Every new hash restarts the quiet time, but first_dirty_ms_ is set only on the first
        // change since the last upload.
        observed_hash_ = hash;
        last_change_ms_ = now();
        if (!dirty_) {
            dirty_ = true;
            first_dirty_ms_ = now();
        }
    }
    // An empty bundle is never uploaded, so deleted device files do not wipe the cloud copy.
    const bool has_files = !bundle.get("files").as_dictionary().empty();
    if (hash != synced_hash_ && has_files) {
        // Normally waits until the files have been still for DEBOUNCE_MS. A game that writes all
        // the time would never be still, so MAX_DIRTY_MS after the first change the upload goes
        // out anyway.
        if (now() - last_change_ms_ >= DEBOUNCE_MS || (dirty_ && now() - first_dirty_ms_ >= MAX_DIRTY_MS))
            upload(bundle, hash);
    } else if (!downloaded_once_ || now() - last_download_ms_ >= CLEAN_DOWNLOAD_MS) {
        // With nothing to send, a download now and then picks up progress from another device.
        download();
    }
}

// ---- requests ----

void CorvaneCloudSaveClient::download() {
    if (!is_account_owner(owner_) || busy_) return;
    const std::shared_ptr<CorvaneAccountClient> account = account_.lock();
    if (!account) return;
    plume::Dictionary body;
    body.set("game_key", game_key_);
    body.set("client_version", account->client_version);
    body.set("device_id", account->device_id);
    start_request(Operation::DOWNLOAD, body);
}

void CorvaneCloudSaveClient::upload(const plume::Dictionary& bundle, const std::string& hash) {
    // Repeats the rules of scan(), so no other caller can send files that are not compared, not
    // this account's, or waiting for a choice.
    if (!initialized_ || device_owner_ != owner_ || !choice_.empty()) return;
    const std::shared_ptr<CorvaneAccountClient> account = account_.lock();
    if (!account) return;
    plume::Dictionary body;
    body.set("game_key", game_key_);
    body.set("client_version", account->client_version);
    body.set("device_id", account->device_id);
    // Names the revision this device last knew; the service can answer with a conflict, which
    // handle_response turns into a choice.
    body.set("known_revision", revision_);
    body.set("client_saved_unix", clock_->unix_seconds());
    body.set("save", bundle);
    // Measured on the whole body, as the other fields count as well as the save.
    if (plume::json_compact_size(body, BUNDLE_MAX_BYTES) > BUNDLE_MAX_BYTES) {
        set_status(STATUS_TOO_LARGE);
        return;
    }
    set_status("Cloud save: backing up");
    // The files may change while the upload runs. On success this hash, not a newer one, becomes
    // synced_hash_, so later changes are still seen.
    request_hash_ = hash;
    start_request(Operation::UPLOAD, body);
}

void CorvaneCloudSaveClient::start_request(Operation operation, plume::Dictionary body) {
    const std::shared_ptr<CorvaneAccountClient> account = account_.lock();
    if (!account || !account->is_linked() || !is_account_owner(owner_)) return;
    // stoll cannot meet "guest" or an empty text here, as is_account_owner was tested above and
    // ids come from std::to_string.
    body.set("expected_account_id", std::stoll(owner_));
    busy_ = true;
    operation_ = operation;
    // Generation and owner are noted with the request, so its reply can be matched to the identity
    // that sent it.
    request_generation_ = generation_;
    request_owner_ = owner_;
    request_deadline_ms_ = now() + REQUEST_DEADLINE_MS;
    const char* path = operation == Operation::UPLOAD ? UPLOAD_PATH : DOWNLOAD_PATH;
    const std::string root = without_api(api_base_);
    int64_t id = 0;
    if (account->uses_browser_session()) {
        request_by_page_ = true;
        // The page's transport gets only a path, so a website in the "/SandBox" folder needs that
        // part put in front.
        const std::string prefix = root.ends_with("/SandBox") ? "/SandBox" : "";
        id = transport_ ? transport_->request_json("POST", prefix + path, body) : 0;
    } else {
        request_by_page_ = false;
        plume::HttpRequest request;
        request.method = "POST";
        request.url = root + path;
        request.headers = account->authorization_headers();
        request.body = plume::json_write(body);
        request.timeout_ms = HTTP_TIMEOUT_MS;
        request.max_reply_bytes = MAX_REPLY_BYTES;
        // The id is known only once request() has returned, so the callback reads it through this
        // shared holder. A reply whose id is no longer the current one is dropped.
        auto holder = std::make_shared<int64_t>(0);
        id = http_ ? http_->request(std::move(request),
                                    [this, holder](const plume::HttpResponse& response) {
                                        if (*holder != request_id_) return;
                                        request_id_ = 0;
                                        plume::Dictionary reply;
                                        const plume::JsonParseResult parsed =
                                            plume::json_parse(response.body, BUNDLE_REPLY_MAX_DEPTH);
                                        if (parsed.ok && parsed.value.is_dictionary())
                                            reply = parsed.value.as_dictionary();
                                        const std::string error =
                                            response.completed() ? "" : http_outcome_name(response.outcome);
                                        handle_response(response.status, reply, error);
                                    })
                   : 0;
        *holder = id;
    }
    // Both ways of sending report failure by an id of 0 or less. busy_ has to be cleared, or no
    // later request could start.
    if (id <= 0) {
        busy_ = false;
        request_id_ = 0;
        retry(STATUS_UNAVAILABLE);
        return;
    }
    request_id_ = id;
}

void CorvaneCloudSaveClient::cancel_request() {
    if (busy_ && !request_by_page_ && request_id_ != 0 && http_) http_->cancel(request_id_);
    busy_ = false;
    // A page request cannot be called back from here; without an id its reply is ignored in
    // on_transport_reply.
    request_id_ = 0;
    operation_ = Operation::NONE;
}

void CorvaneCloudSaveClient::on_transport_reply(const plume::Array& args) {
    if (!request_by_page_ || request_id_ == 0 || args.get(0, int64_t(0)).as_int() != request_id_) return;
    request_id_ = 0;
    const plume::Variant payload = args.get(2, plume::Dictionary());
    handle_response(args.get(1, int64_t(0)).as_int(),
                    payload.is_dictionary() ? payload.as_dictionary() : plume::Dictionary(), args.get(3, "").as_text());
}

void CorvaneCloudSaveClient::retry(const std::string& message) {
    failures_ = std::min(MAX_FAILURES, failures_ + 1);
    // The wait doubles with each failure: 5000 shifted by 1, 2 and 3 gives 10, 20 and 40 seconds,
    // and no wait is longer than 60. The limit on failures_ also bounds the shift.
    retry_at_ms_ = now() + std::min<int64_t>(60000, int64_t(5000) << failures_);
    set_status(message);
}

// The copy is checked against this game and its files before it replaces remote_; a bad one leaves
// the former copy in place.
bool CorvaneCloudSaveClient::accept_remote(const plume::Variant& save, int64_t revision) {
    if (!is_valid_bundle(save, game_key_, files_)) return false;
    remote_ = save.as_dictionary().duplicate(true);
    remote_revision_ = revision;
    return true;
}

void CorvaneCloudSaveClient::handle_response(int64_t status, const plume::Dictionary& reply, const std::string& error) {
    // Drops replies that were cancelled or belong to an earlier identity.
    if (!busy_ || request_generation_ != generation_ || request_owner_ != owner_) return;
    const Operation operation = operation_;
    // Cleared before check_identity, because a change of owner there starts a download, and
    // download() does nothing while busy_ is set.
    busy_ = false;
    operation_ = Operation::NONE;
    check_identity();
    // check_identity may just have moved to another owner, and this reply must not touch the new
    // one's state.
    if (request_generation_ != generation_ || request_owner_ != owner_) return;

    if (!error.empty() || status <= 0) {
        initialized_ = false;
        retry(STATUS_UNAVAILABLE);
        return;
    }
    // Outside the browser a 401 drops the link, while a 403 keeps it. A browser build asks the
    // page for its session again in both cases.
    if (status == 401 || status == 403) {
        initialized_ = false;
        if (const std::shared_ptr<CorvaneAccountClient> account = account_.lock()) {
            if (is_browser_build()) account->refresh_browser_session();
            else if (status == 401) account->unlink_local();
        }
        retry("Cloud save needs your account connection");
        return;
    }
    const plume::Variant& conflict = reply.get("conflict");
    // Tested before the status range, since a conflict can come as a 409 or as a flag in a reply
    // with another status.
    if (operation == Operation::UPLOAD && (status == 409 || (conflict.is_bool() && conflict.as_bool()))) {
        initialized_ = false;
        if (accept_remote(reply.get("save"), std::max<int64_t>(0, reply.get_int("revision", 0)))) {
            set_choice("conflict", false);
            set_status(STATUS_CHOOSE);
        } else {
            // The copy that won is unreadable: the next scan downloads it afresh.
            retry_at_ms_ = 0;
        }
        return;
    }
    const plume::Variant& ok = reply.get("ok");
    if (status < 200 || status > 299 || !(ok.is_bool() && ok.as_bool())) {
        initialized_ = false;
        retry(STATUS_UNAVAILABLE);
        return;
    }
    failures_ = 0;
    retry_at_ms_ = 0;
    if (operation == Operation::UPLOAD) {
        // A reply without a revision leaves the known one standing.
        if (reply.has("revision")) revision_ = std::max<int64_t>(0, reply.get_int("revision", revision_));
        synced_hash_ = request_hash_;
        dirty_ = false;
        if (write_state()) set_status("Cloud save: backed up");
        const plume::Variant& merged = reply.get("recovery_merged");
        // With this flag the cloud may hold more than was sent, so the next scan downloads before
        // it uploads again.
        if (merged.is_bool() && merged.as_bool()) initialized_ = false;
        return;
    }
    downloaded_once_ = true;
    last_download_ms_ = now();
    // A download always takes the service's revision, so an upload after a choice builds on the
    // copy that was seen.
    revision_ = remote_revision_ = std::max<int64_t>(0, reply.get_int("revision", 0));
    decide_download(reply);
}

void CorvaneCloudSaveClient::decide_download(const plume::Dictionary& reply) {
    const plume::Variant& has_save = reply.get("has_save");
    // Guest progress is not another account's: it may be claimed, while a foreign save calls for a
    // switch.
    const bool another_account = device_owner_ != "guest" && device_owner_ != owner_;
    std::string error;
    if (!(has_save.is_bool() && has_save.as_bool())) {
        // The cloud is empty and the files are ours. With synced_hash_ cleared, the next scans see
        // a difference and send the first backup.
        if (device_owner_ == owner_) {
            initialized_ = true;
            synced_hash_.clear();
            if (write_state()) set_status("Cloud save: first backup pending");
            return;
        }
        const plume::Dictionary device = snapshot(error);
        if (!error.empty()) {
            read_error_ = error;
            set_status(error);
            return;
        }
        // An unowned device without files has nothing to lose, so it is taken over without a
        // question.
        if (device_owner_ == "guest" && device.get("files").as_dictionary().empty()) {
            if (!set_disk_owner(owner_)) return;
            initialized_ = true;
            synced_hash_.clear();
            set_status("Cloud save: ready");
            return;
        }
        // Guest files can become the account's first save; files of another account must not, so
        // that case gets its own choice.
        set_choice(device_owner_ == "guest" ? "claim_guest" : "switch_empty", true);
        set_status("Cloud save: choose a starting save");
        return;
    }
    if (!accept_remote(reply.get("save"), remote_revision_)) {
        initialized_ = false;
        retry("Cloud copy could not be read · device save kept");
        return;
    }
    const plume::Dictionary device = snapshot(error);
    if (!error.empty()) {
        read_error_ = error;
        // The cloud copy is already in remote_, so it can be offered although the device files
        // cannot be read.
        set_choice("recover", false);
        set_status("Device save needs recovery · cloud copy available");
        return;
    }
    const std::string local = bundle_hash(device, files_);
    const std::string cloud = bundle_hash(remote_, files_);
    if (device_owner_ == owner_ && local == cloud) {
        initialized_ = true;
        // Both sides hold the same content, so this hash becomes the new common base and no upload
        // follows.
        synced_hash_ = observed_hash_ = local;
        if (!write_state()) return;
        release_ownership_pause();
        set_status("Cloud save: up to date");
        return;
    }
    // The cloud still holds what was last synced, so only the device has moved on: with synced A,
    // cloud A and device B, the next scans upload B without asking.
    if (device_owner_ == owner_ && cloud == synced_hash_) {
        initialized_ = true;
        set_status("Cloud save: device changes waiting");
        return;
    }
    // The cloud holds something this device never synced, or the files are not this account's, so
    // the player decides: with synced A and cloud C this asks even when the device still has A.
    // The dialog opens by itself only for another account's save.
    set_choice(another_account ? "switch_cloud" : "conflict", another_account);
    set_status(STATUS_CHOOSE);
}

// ---- the bootstrap ----

CorvaneCloudSaveBootstrap::CorvaneCloudSaveBootstrap() = default;

// Without the call to set_process, servers and headless runs never reach the steps in process().
void CorvaneCloudSaveBootstrap::ready() {
    if (plume::has_feature("dedicated_server") || plume::is_headless()) return;
    set_process(true);
}

void CorvaneCloudSaveBootstrap::process(double) {
    // Lets one frame pass, so a program that sets up its own cloud save client at start comes
    // first.
    if (!waited_) {
        waited_ = true;
        return;
    }
    // The rest runs once, whichever way it ends.
    set_process(false);
    if (get_tree()->root()->find_child(CorvaneCloudSaveClient::OBJECT_NAME, false)) return;
    std::string key = plume::project_setting("corvane/cloud/game_key", "");
    // The online key serves as a fallback; with neither set, no client is made.
    if (key.empty()) key = plume::project_setting("corvane/online/game_key", "");
    if (key.empty()) return;
    auto client = std::make_shared<CorvaneBrowserAccountClient>();
    client->set_name(ACCOUNT_OBJECT_NAME);
    // The hook runs before add_child, as ready() already uses the website and credential settings.
    if (prepare_client) prepare_client(*client);
    add_child(client);
    plume::Dictionary options;
    options.set("api_base_url", client->website().website_root);
    options.set("game_key", key);
    options.set("client_version", plume::project_setting("application/config/version", ""));
    // Comes after add_child, so the link file can be loaded first. It also queues bind_cloud_save,
    // which creates the cloud save client for a game in the catalog.
    client->configure(options);
}

}  // namespace corvane
