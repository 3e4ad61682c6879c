/*
 * Posts the catalog request, runs one thread per pack download and turns the results into state
 * that listeners read after a signal. A download goes from begin_download to a DownloadRun, which
 * checks the address and sizes, continues the ".part" file, verifies it and renames it. Its
 * reports travel through WorkerLink::post to download_progress, install_downloaded_pack and
 * download_finished, so the download records are touched on the main thread only. Leaving the tree
 * or destroying the bridge ends in stop_workers, which cuts that route before the tree pointer can
 * go stale.
 */
#include "game/game_dlc_bridge.hpp"

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "game/page_fetch.hpp"
#include "game/resource_packs.hpp"
#include "kit/kit_common.hpp"
#include "kit/website.hpp"
#include "plume/crypto.hpp"
#include "plume/files.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"

namespace marrowby {

using plume::Dictionary;

// What a worker shares with the bridge: the way to the main thread, closed when the bridge leaves
// its tree, and the stop request of the program's end.
struct MarrowbyDlcBridge::WorkerLink {
    // Guards tree and ended. The abort flag is atomic instead, because the transfer is handed its
    // address and reads it without this lock.
    std::mutex mutex;
    plume::SceneTree* tree = nullptr;
    std::weak_ptr<MarrowbyDlcBridge> bridge;
    std::atomic<bool> abort{false};
    std::condition_variable ended_cv;
    bool ended = false;

    // Runs fn on the main thread at the next flush, unless the bridge is gone by then.
    void post(std::function<void(MarrowbyDlcBridge&)> fn) {
        // The lock is held through call_deferred, so stop_workers cannot clear the tree between
        // the null test and its use. Once it has cleared it, later posts are dropped here.
        std::lock_guard<std::mutex> lock(mutex);
        if (!tree) return;
        // Only a weak reference travels with the queued call, so a pending report neither keeps
        // the bridge alive nor runs on a destroyed one.
        tree->call_deferred([weak = bridge, fn = std::move(fn)] {
            if (const auto held = weak.lock()) fn(*held);
        });
    }
    void mark_ended() {
        {
            // The flag changes under the mutex that stop_workers waits with; otherwise the
            // notification could fall between its test of ended and its sleep, and be missed.
            std::lock_guard<std::mutex> lock(mutex);
            ended = true;
        }
        ended_cv.notify_all();
    }
};

// The bridge's side of one download. The link is shared with the thread, so it outlives this
// struct when the thread is detached. A std::thread that is still joinable on destruction
// terminates the program, so each removal from workers_ joins or detaches first.
struct MarrowbyDlcBridge::Worker {
    std::string pack_key;
    std::shared_ptr<WorkerLink> link;
    std::thread thread;
};

namespace {

// substr clamps to the text's length, so a text shorter than the prefix compares unequal instead
// of throwing.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string without_trailing_slash(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

// Accepts exactly 64 hex digits in either letter case, which is why hash_matches lowers both sides
// before comparing.
bool is_sha256_hex(const std::string& text) {
    if (text.size() != 64) return false;
    for (const char c : text) {
        // The cast matters: isxdigit has undefined behaviour for a negative char, which a
        // non-ASCII byte can be.
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// A name part with every character a file name may not hold replaced.
std::string safe_name_part(const std::string& text, const char* fallback) {
    // Edges are stripped before the empty test, so a name of blanks also takes the fallback. "
    // hd:rocks " becomes "hd_rocks".
    std::string part = plume::strip_edges(text);
    if (part.empty()) part = fallback;
    for (char& c : part) {
        if (std::string_view(":/\\?*\"|%<>").find(c) != std::string_view::npos) c = '_';
    }
    return part;
}

// The file's length, or -1 when it is not a regular file that can be looked at.
int64_t file_length(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return int64_t(st.st_size);
}

// The file name and the install call both take the version from here, so an entry without a label
// is "current" in both places.
std::string version_or_current(const Dictionary& pack) {
    const std::string version = pack.get_string("version_label");
    return version.empty() ? std::string("current") : version;
}

std::string format_or_pck(const Dictionary& pack) {
    const std::string format = pack.get_string("format");
    return format.empty() ? std::string("pck") : format;
}

// Called only for outcomes other than COMPLETED. An outcome without a case of its own reads as a
// failed transfer.
const char* outcome_message(plume::DownloadOutcome outcome) {
    using plume::DownloadOutcome;
    switch (outcome) {
        case DownloadOutcome::CONNECT_FAILED: return "CONNECT FAILED";
        case DownloadOutcome::CONNECT_TIMEOUT: return "CONNECT TIMEOUT";
        case DownloadOutcome::REQUEST_FAILED: return "REQUEST FAILED";
        case DownloadOutcome::RESPONSE_TIMEOUT: return "RESPONSE TIMEOUT";
        case DownloadOutcome::IDLE_TIMEOUT: return "IDLE TIMEOUT";
        case DownloadOutcome::TOTAL_TIMEOUT: return "TOTAL TIMEOUT";
        case DownloadOutcome::BYTE_LIMIT: return "RECEIVED BYTE LIMIT FAILED";
        default: return "TRANSFER FAILED";
    }
}

// One download, start to hand-off, on its own thread. Everything it reads is its own copy.
class DownloadRun {
public:
    using Link = MarrowbyDlcBridge::WorkerLink;

    DownloadRun(Dictionary pack, MarrowbyDlcBridge::DownloadSettings settings, std::shared_ptr<Link> link)
        : pack_(std::move(pack)), settings_(std::move(settings)), link_(std::move(link)) {
        // The key is kept apart from the entry because each report copies it into its closure to
        // find the record on the main thread.
        key_ = pack_.get_string("pack_key");
    }

    // The clock starts before anything else, so time spent hashing a leftover file counts against
    // the total timeout. mark_ended comes last: when ended is true, the final report has already
    // been posted or dropped, and a join returns quickly.
    void run() {
        started_ = std::chrono::steady_clock::now();
        transfer();
        link_->mark_ended();
    }

private:
    void finish(const std::string& state, const std::string& message, const std::string& path = "") {
        // All values are captured by copy, since this object may be gone when the main thread runs
        // the closure.
        link_->post([key = key_, state, message, path](MarrowbyDlcBridge& bridge) {
            bridge.download_finished(key, state, message, path);
        });
    }

    // The verified file goes to the loader on the main thread; without a hash it stays uninstalled.
    void hand_off() {
        if (!has_hash_) {
            finish("complete", "DOWNLOADED // INTEGRITY METADATA REQUIRED TO ACTIVATE", pack_path_);
            return;
        }
        // No final state is reported here. The record stays as it was until
        // install_downloaded_pack ends in download_finished, so begin_download keeps refusing the
        // same pack in the meantime.
        link_->post([key = key_, pack = pack_, path = pack_path_](MarrowbyDlcBridge& bridge) {
            bridge.install_downloaded_pack(key, pack, path);
        });
    }

    bool hash_matches(const std::string& path) const {
        return plume::to_lower(plume::sha256_file_hex(path)) == plume::to_lower(sha256_);
    }

    bool move_into_place() {
        // An earlier file of the same name is removed first, so the rename meets no existing
        // target. If the rename then fails, that earlier file is already gone.
        if (plume::file_exists(pack_path_)) plume::remove_file(pack_path_);
        return plume::rename_file(part_path_, pack_path_);
    }

    void transfer() {
        // The address is settled before any folder is made or file touched, so a refused entry
        // leaves nothing on disk.
        const auto target = MarrowbyDlcBridge::trusted_download_target(settings_.website_base_url,
                                                                       pack_.get_string("download_url"), key_);
        if (!target) return finish("error", "UNTRUSTED DOWNLOAD URL");
        std::string path = target->path;
        if (!settings_.client_version.empty()) {
            // Appending with "&" is right because an accepted target already carries a query.
            path += "&client_version=" + corvane::percent_encode(settings_.client_version);
        }
        const std::string& dir = settings_.packs_dir;
        plume::make_dirs(dir);
        pack_path_ = dir + "/" + MarrowbyDlcBridge::pack_file_name(pack_);
        // Unfinished bytes live under their own name; the final name appears only after the size
        // check and, where the entry has a hash, the hash check. The name includes the version, so
        // a new version does not resume from the old one's bytes.
        part_path_ = pack_path_ + ".part";

        const plume::Variant& size_value = pack_.get("size_bytes", plume::Variant());
        const plume::Variant& limit_value = pack_.get("download_max_bytes", plume::Variant());
        // Missing or non-numeric values become 0 and -1, which the next test refuses. The size
        // must be positive, at most 512 MiB and equal to the entry's own byte limit: size 1000
        // with limit 2000 fails, as does size 1000 with no limit.
        expected_ = size_value.is_number() ? size_value.as_int() : 0;
        const int64_t limit = limit_value.is_number() ? limit_value.as_int() : -1;
        if (expected_ <= 0 || expected_ > MarrowbyDlcBridge::MAX_RESOURCE_PACK_BYTES || limit != expected_) {
            return finish("error", "PACK SIZE LIMIT FAILED");
        }
        sha256_ = pack_.get_string("sha256");
        has_hash_ = is_sha256_hex(sha256_);

        int64_t offset = 0;
        // file_length gives -1 for something that exists but is not a regular file; the clamp
        // turns that into a start from zero.
        if (plume::file_exists(part_path_)) offset = std::max<int64_t>(0, file_length(part_path_));
        // A leftover of full length needs no request: if its hash matches it is moved and handed
        // off at once. A longer one, one that fails the hash or one with no hash to check against
        // is deleted and fetched from the start.
        if (offset >= expected_) {
            if (offset == expected_ && has_hash_ && hash_matches(part_path_) && move_into_place()) return hand_off();
            plume::remove_file(part_path_);
            offset = 0;
        }

        // The result of make_dirs is not looked at above; this test is what catches a folder that
        // could not be created.
        if (!plume::dir_exists(dir)) return finish("error", "LOCAL STORAGE ERROR");
        const int64_t free = settings_.free_space ? settings_.free_space(dir) : 0;
        // Only the missing bytes plus a 32 MiB reserve are required. For a 100 MiB pack with 40
        // MiB already on disk, that is 60 + 32 = 92 MiB. A measure of 0 means unknown and skips
        // the check.
        if (free > 0 && free < expected_ - offset + MarrowbyDlcBridge::DOWNLOAD_FREE_SPACE_RESERVE_BYTES) {
            return finish("error", "NOT ENOUGH FREE SPACE");
        }

        plume::HttpDownloadRequest request;
        request.url = "https://" + target->host + path;
        request.headers = {{"Accept", "application/octet-stream"}, {"X-CORVANE-DLC-Client", settings_.client_version}};
        // The range is left open at its end; on_head checks that the server's answer covers
        // exactly the rest of the file.
        if (offset > 0) request.headers.emplace_back("Range", "bytes=" + std::to_string(offset) + "-");
        const MarrowbyDlcBridge::DownloadTimeouts& t = settings_.timeouts;
        request.connect_timeout_ms = t.connect_ms;
        request.response_timeout_ms = t.response_ms;
        request.idle_timeout_ms = t.idle_ms;
        const int64_t spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_).count();
        // The steps so far are taken off the total. The floor of 1 keeps an overspent budget from
        // becoming zero or negative.
        request.total_timeout_ms = std::max<int64_t>(1, t.total_ms - spent);
        request.max_body_bytes = expected_;

        const bool resumed = offset > 0;
        std::string failure;
        bool over_limit = false;
        std::FILE* file = nullptr;
        // Runs before the first body byte and decides whether the answer fits the partial file. A
        // refusal leaves its reason in failure, which is reported ahead of the general transfer
        // outcome.
        const auto on_head = [&](const plume::DownloadHead& head) {
            if (head.status != 200 && head.status != 206) {
                failure = plume::fmt("SERVER %d", int64_t(head.status));
                return false;
            }
            // A 200 answer to a range request carries the whole file. The old bytes must go, since
            // the file is opened for appending and the new body would otherwise land behind them.
            if (head.status == 200 && resumed) {
                offset = 0;
                plume::remove_file(part_path_);
            }
            // With 1000 bytes expected and 400 on disk, a 206 must announce 600 bytes and the
            // range "bytes 400-999/1000", while a 200 must announce 1000 because offset was just
            // reset.
            if (head.content_length != expected_ - offset) {
                failure = "CONTENT LENGTH FAILED";
                return false;
            }
            if (head.status == 206) {
                const std::string wanted = plume::fmt("bytes %d-%d/%d", offset, expected_ - 1, expected_);
                if (plume::to_lower(plume::strip_edges(head.content_range)) != wanted) {
                    failure = "CONTENT RANGE FAILED";
                    return false;
                }
            }
            // Append mode serves both cases: it creates a missing file and continues an existing
            // one at its end.
            file = std::fopen(part_path_.c_str(), "ab");
            if (!file) {
                failure = "LOCAL STORAGE ERROR";
                return false;
            }
            return true;
        };
        const auto on_body = [&](const char* data, size_t size) {
            // offset counts the resumed bytes too, so the limit applies to the whole file. The
            // test comes before the write, and bytes beyond the expected size never reach the
            // disk.
            offset += int64_t(size);
            if (offset > expected_ || offset > MarrowbyDlcBridge::MAX_RESOURCE_PACK_BYTES) {
                over_limit = true;
                return false;
            }
            if (std::fwrite(data, 1, size, file) != size) {
                failure = "LOCAL STORAGE ERROR";
                return false;
            }
            // The reported figure is the total on disk so far, not this chunk: 400 resumed bytes
            // and a first chunk of 100 report 500.
            link_->post([key = key_, received = offset](MarrowbyDlcBridge& bridge) {
                bridge.download_progress(key, received);
            });
            return true;
        };
        const plume::HttpDownload download(settings_.http);
        // The callbacks run inside this call and use its locals by reference. The abort flag lives
        // in the link, which this object co-owns, so its address stays valid even after the bridge
        // has let go of the worker.
        const plume::DownloadResult result = download.run(request, on_head, on_body, &link_->abort);
        // Closing comes before any removal, length check or hash, because buffered bytes reach the
        // file only then. A failing close can be the first sign of a full disk, so its result is
        // kept.
        const bool closed_ok = !file || std::fclose(file) == 0;

        // Too many bytes discards the partial file, as its content cannot belong to this entry.
        // The failures handled next leave it in place, so another attempt can resume from it.
        if (over_limit || result.outcome == plume::DownloadOutcome::BYTE_LIMIT) {
            plume::remove_file(part_path_);
            return finish("error", "RECEIVED BYTE LIMIT FAILED");
        }
        // The callbacks' own reason goes first: a transfer they stopped did not complete either,
        // and the outcome text would hide why.
        if (!failure.empty()) return finish("error", failure);
        if (result.outcome != plume::DownloadOutcome::COMPLETED)
            return finish("error", outcome_message(result.outcome));
        if (result.head.status == 0) return finish("error", "NO RESPONSE");
        if (!closed_ok) return finish("error", "LOCAL STORAGE ERROR");

        // Measures the file on disk rather than trusting the counter. A wrong length cannot be
        // repaired by resuming, so the file is deleted and the next attempt starts over.
        if (file_length(part_path_) != expected_) {
            plume::remove_file(part_path_);
            return finish("error", "SIZE CHECK FAILED // RETRY");
        }
        // The hash covers the whole file, including bytes left by earlier attempts, so a bad
        // leftover is found here even when this transfer went well.
        if (has_hash_ && !hash_matches(part_path_)) {
            plume::remove_file(part_path_);
            return finish("error", "SHA-256 CHECK FAILED // RETRY");
        }
        if (!move_into_place()) return finish("error", "INSTALL MOVE FAILED");
        hand_off();
    }

    Dictionary pack_;
    MarrowbyDlcBridge::DownloadSettings settings_;
    std::shared_ptr<Link> link_;
    std::string key_, pack_path_, part_path_, sha256_;
    int64_t expected_ = 0;
    bool has_hash_ = false;
    std::chrono::steady_clock::time_point started_;
};

}  // namespace

MarrowbyDlcBridge::MarrowbyDlcBridge() {
    // Both signals are registered before anything can emit them. status_updated has no argument;
    // download_updated carries the pack key.
    add_user_signal("status_updated");
    add_user_signal("download_updated");
}

// After exit_tree has run this finds an empty list and does nothing; it matters for a bridge
// destroyed without leaving its tree first.
MarrowbyDlcBridge::~MarrowbyDlcBridge() { stop_workers(); }

void MarrowbyDlcBridge::configure_with_token(const std::string& api_url, const std::string& website_url,
                                             const std::string& version, std::function<std::string()> bearer_token) {
    // Request paths are appended with a leading slash, so trailing ones are dropped here to avoid
    // a double slash.
    api_base_url_ = without_trailing_slash(api_url);
    website_base_url_ = without_trailing_slash(website_url);
    client_version_ = version;
    bearer_token_ = std::move(bearer_token);
    http_settings = corvane::website_settings(website_base_url_, api_base_url_).http;
}

std::shared_ptr<plume::PageBridge> MarrowbyDlcBridge::page() const { return page_ ? page_ : plume::page_bridge(); }

void MarrowbyDlcBridge::enter_tree() {
    // The channel or client is created on the first entry and kept on exit, so entering a tree
    // again neither builds a second one nor repeats the initial refresh.
    if (!http_ && !page_fetch_) {
        if (plume::has_feature("web")) {
            page_fetch_ = std::make_unique<PageFetchChannel>(content_status_page_fetch(), page());
            page_fetch_->install();
        } else {
            http_ = std::make_shared<plume::HttpClient>(http_settings);
            get_tree()->add_frame_service(http_);
        }
        // The one refresh of the start, after whoever added the bridge is done.
        std::weak_ptr<MarrowbyDlcBridge> weak = std::static_pointer_cast<MarrowbyDlcBridge>(self());
        get_tree()->call_deferred([weak] {
            if (const auto held = weak.lock()) held->refresh();
        });
    }
    for (const auto& worker : workers_) {
        std::lock_guard<std::mutex> lock(worker->link->mutex);
        worker->link->tree = get_tree();
    }
}

void MarrowbyDlcBridge::exit_tree() { stop_workers(); }

// ---- catalog ----

void MarrowbyDlcBridge::refresh() {
    // One request at a time: on_status_reply clears the flag, and so does the failed start below.
    // With no API address set, nothing changes, not even the status text.
    if (status_busy || api_base_url_.empty()) return;
    status_busy = true;
    status_text = "DLC STATUS // CHECKING CORVANE...";
    const std::string token = bearer_token_ ? bearer_token_() : std::string();

    Dictionary body;
    body.set("game_key", "marrowby");
    body.set("client_version", client_version_);
    int64_t id = 0;
    if (page_fetch_) {
        id = send_through_page(plume::json_write(body));
    } else if (http_) {
        plume::HttpRequest request;
        request.method = "POST";
        request.url = api_base_url_ + "/games/dlc/status";
        request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
        if (!token.empty()) request.headers.emplace_back("Authorization", "Bearer " + token);
        request.body = plume::json_write(body);
        std::weak_ptr<MarrowbyDlcBridge> weak = std::static_pointer_cast<MarrowbyDlcBridge>(self());
        id = http_->request(std::move(request), [weak](const plume::HttpResponse& response) {
            if (const auto held = weak.lock()) {
                held->on_status_reply(response.completed(), response.status, response.body);
            }
        });
    }
    // An id of 0 means no request was started and no reply will come, so the busy flag is released
    // here; otherwise every later refresh would return at once.
    if (id == 0) {
        status_busy = false;
        status_text = "DLC STATUS // RETRY AVAILABLE";
        emit_signal("status_updated");
    }
}

int64_t MarrowbyDlcBridge::send_through_page(const std::string& body) {
    // Installing is tried again at each send, so a page that was not ready when the bridge entered
    // the tree can still serve a later refresh.
    if (!page_fetch_->is_installed() && !page_fetch_->install()) return 0;
    // Same-origin, where the site session rides along: the page's own API base, asked anew each
    // time. The channel hands on the newest request's reply only, so a late one changes nothing.
    const std::string url = page_api_base(page().get(), api_base_url_) + "/games/dlc/status";
    std::weak_ptr<MarrowbyDlcBridge> weak = std::static_pointer_cast<MarrowbyDlcBridge>(self());
    return page_fetch_->send("POST", url, body, "", [weak](const PageFetchReply& reply) {
        if (const auto held = weak.lock()) held->on_status_reply(reply.connected, reply.status, reply.body);
    });
}

void MarrowbyDlcBridge::on_status_reply(bool connected, int status, const std::string& body) {
    status_busy = false;
    // The body is parsed only for a connected 2xx reply. Anything else becomes an empty value and
    // takes the same path as a malformed body.
    const plume::Variant reply =
        connected && status >= 200 && status <= 299 ? plume::json_parse_value(body) : plume::Variant();
    const plume::Variant ok = reply.is_dictionary() ? reply.as_dictionary().get("ok", false) : plume::Variant(false);
    // Only a real boolean true counts; a number or string under "ok" does not. On failure the
    // previous catalog stays, so packs() goes on listing the last good answer.
    if (ok.is_bool() && ok.as_bool()) {
        catalog_ = reply.as_dictionary();
        status_text = plume::fmt("DLC STATUS // %d PACKS LISTED", int64_t(packs().size()));
    } else {
        status_text = "DLC STATUS // OFFLINE OR UNAVAILABLE";
    }
    emit_signal("status_updated");
}

plume::Array MarrowbyDlcBridge::packs() const {
    // A catalog that is still empty, or whose list is not an array, gives an empty array, so
    // callers need no check of their own.
    const plume::Variant& list = catalog_.get("resource_packs", plume::Variant());
    return list.is_array() ? list.as_array() : plume::Array();
}

// ---- downloads ----

plume::Dictionary MarrowbyDlcBridge::download_info(const std::string& pack_key) const {
    // Callers get a deep copy and cannot alter the bridge's record through it. An unknown key
    // gives an empty dictionary, whose state begin_download reads as not running.
    const plume::Variant& record = download_state_.get(pack_key, plume::Variant());
    return record.is_dictionary() ? record.as_dictionary().duplicate(true) : Dictionary();
}

std::string MarrowbyDlcBridge::packs_dir() const {
    const std::string base = user_data_dir.empty() ? plume::user_data_dir() : user_data_dir;
    return base + "/resource_packs";
}

// Each part is cleaned separately, then joined. Key "hd/rocks" with no version and no format gives
// "hd_rocks-current.pck".
std::string MarrowbyDlcBridge::pack_file_name(const plume::Dictionary& pack) {
    return safe_name_part(pack.get_string("pack_key"), "") + "-" + safe_name_part(version_or_current(pack), "current") +
           "." + safe_name_part(format_or_pck(pack), "pck");
}

// Accepts an address only on the configured site's origin, below its base path, at the one
// download endpoint. With a base path of "/site", the path must begin
// "/site/api/games/dlc/resource-pack?". The returned host comes from the configured address, never
// from the entry.
std::optional<MarrowbyDlcBridge::DownloadTarget> MarrowbyDlcBridge::trusted_download_target(
    const std::string& website_base_url, const std::string& download_url, const std::string& pack_key) {
    constexpr std::string_view scheme = "https://";
    const std::string base = without_trailing_slash(website_base_url);
    if (!starts_with(base, scheme) || download_url.empty()) return std::nullopt;
    const size_t authority_end = base.find('/', scheme.size());
    const std::string authority = plume::to_lower(base.substr(
        scheme.size(), authority_end == std::string::npos ? std::string::npos : authority_end - scheme.size()));
    // User info and explicit ports are refused, so a site configured with a port accepts no
    // downloads.
    if (authority.empty() || authority.find_first_of("@:") != std::string::npos) return std::nullopt;
    const std::string origin = std::string(scheme) + authority;
    const std::string base_path = authority_end == std::string::npos ? std::string() : base.substr(authority_end);

    // A relative address is completed with the origin alone, so it must already include the site's
    // base path.
    const std::string candidate = download_url.front() == '/' ? origin + download_url : download_url;
    const std::string expected = origin + base_path + "/api/games/dlc/resource-pack?";
    // The comparison is case-sensitive against a lowered host, so an absolute address must spell
    // its host in lower case. The "?" ending the prefix rules out longer endpoint names such as
    // "resource-pack-old".
    if (!starts_with(candidate, expected) || candidate.find_first_of("#\\") != std::string::npos) return std::nullopt;
    const std::string query = candidate.substr(expected.size());
    // The three parts may stand in any order. The key is compared in percent-encoded form, as it
    // appears in a query.
    for (const std::string& part :
         {std::string("game_key=marrowby"), "pack_key=" + corvane::percent_encode(pack_key), std::string("grant=")}) {
        if (query.find(part) == std::string::npos) return std::nullopt;
    }
    return DownloadTarget{authority, candidate.substr(origin.size())};
}

bool MarrowbyDlcBridge::begin_download(const plume::Dictionary& pack) {
    const std::string key = pack.get_string("pack_key");
    const plume::Variant& downloadable = pack.get("downloadable", false);
    // The tree is required because a worker's reports reach the main thread through it.
    if (key.empty() || !(downloadable.is_bool() && downloadable.as_bool()) || !is_inside_tree()) return false;
    const std::string state = download_info(key).get_string("state");
    if (state == "starting" || state == "downloading") return false;
    // A finished worker of this pack is joined before the next starts.
    for (auto it = workers_.begin(); it != workers_.end(); ++it) {
        if ((*it)->pack_key != key) continue;
        if ((*it)->thread.joinable()) (*it)->thread.join();
        workers_.erase(it);
        break;
    }

    Dictionary record;
    record.set("state", "starting");
    record.set("received", int64_t(0));
    record.set("total", pack.get_int("size_bytes"));
    record.set("message", "CONNECTING");
    record.set("path", "");
    // The record exists before the thread starts, since download_progress ignores a key that has
    // none.
    download_state_.set(key, record);
    emit_signal("download_updated", key);

    // The settings are gathered now, so changing the bridge's public fields later affects the next
    // download only.
    DownloadSettings settings;
    settings.website_base_url = website_base_url_;
    settings.client_version = client_version_;
    settings.packs_dir = packs_dir();
    settings.http = http_settings;
    settings.timeouts = download_timeouts;
    settings.free_space = free_space_probe ? free_space_probe : [](const std::string& dir) {
        // A negative measure is raised to 0, the value the worker reads as unknown.
        return std::max<int64_t>(0, plume::free_space_bytes(dir));
    };

    auto worker = std::make_unique<Worker>();
    worker->pack_key = key;
    worker->link = std::make_shared<WorkerLink>();
    // The link is filled in before the thread exists, so no lock is needed yet.
    worker->link->tree = get_tree();
    worker->link->bridge = std::static_pointer_cast<MarrowbyDlcBridge>(self());
    auto run = std::make_shared<DownloadRun>(pack.duplicate(true), std::move(settings), worker->link);
    // The closure shares ownership of the run, which keeps it alive for a detached thread. Adding
    // the worker to the list after the start is fine: its reports wait for a later flush on this
    // same thread.
    worker->thread = std::thread([run] { run->run(); });
    workers_.push_back(std::move(worker));
    return true;
}

void MarrowbyDlcBridge::download_progress(const std::string& pack_key, int64_t received) {
    const plume::Variant& held = download_state_.get(pack_key, plume::Variant());
    if (!held.is_dictionary()) return;
    // The record is changed in place through a copied handle and not stored again, which relies on
    // Dictionary copies sharing their contents. download_finished depends on this too.
    Dictionary record = held.as_dictionary();
    record.set("state", "downloading");
    record.set("received", received);
    record.set("message", "DOWNLOADING");
    emit_signal("download_updated", pack_key);
}

void MarrowbyDlcBridge::install_downloaded_pack(const std::string& pack_key, const plume::Dictionary& pack,
                                                const std::string& path) {
    const std::string sha256 = pack.get_string("sha256");
    const int64_t size = pack.get_int("size_bytes");
    // Version and format go through the same defaults as the file name, so the loader is told what
    // the name says.
    const bool installed = installer
                               ? installer(pack_key, version_or_current(pack), path, sha256, size, format_or_pck(pack))
                               : MarrowbyResourcePacks::install_verified_pack(pack_key, version_or_current(pack), path,
                                                                              sha256, size, format_or_pck(pack));
    if (installed) return download_finished(pack_key, "complete", "INSTALLED // APPLY & RELOAD", path);
    // The partial file was renamed to this path, so removing it leaves nothing to resume, and a
    // retry fetches the pack from the start.
    plume::remove_file(path);
    download_finished(pack_key, "error", "PACK VALIDATION FAILED // RETRY", "");
}

void MarrowbyDlcBridge::download_finished(const std::string& pack_key, const std::string& state,
                                          const std::string& message, const std::string& path) {
    for (auto it = workers_.begin(); it != workers_.end(); ++it) {
        if ((*it)->pack_key != pack_key) continue;
        // This runs from the worker's last report, after which only mark_ended remains, so the
        // join is short. Erasing the entry lets the same pack start again.
        if ((*it)->thread.joinable()) (*it)->thread.join();
        workers_.erase(it);
        break;
    }
    const plume::Variant& held = download_state_.get(pack_key, plume::Variant());
    Dictionary record = held.is_dictionary() ? held.as_dictionary() : Dictionary();
    if (!held.is_dictionary()) download_state_.set(pack_key, record);
    record.set("state", state);
    record.set("message", message);
    record.set("path", path);
    emit_signal("download_updated", pack_key);
}

// Each running worker is told to stop and given a second to end; one that does not (a long hash)
// is left to finish on its own, with its way back to the bridge closed.
void MarrowbyDlcBridge::stop_workers() {
    // All workers are told to stop before any is waited for, and they share one deadline: three
    // slow workers cost about one second together, not three.
    for (const auto& worker : workers_) worker->link->abort = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WORKER_STOP_WAIT_MSEC);
    for (const auto& worker : workers_) {
        std::unique_lock<std::mutex> lock(worker->link->mutex);
        worker->link->ended_cv.wait_until(lock, deadline, [&] { return worker->link->ended; });
        const bool ended = worker->link->ended;
        // Cleared under the lock, so a post either finished queuing before this point or finds no
        // tree. That holds for a detached thread as well, which may still run for a while.
        worker->link->tree = nullptr;
        lock.unlock();
        if (!worker->thread.joinable()) continue;
        if (ended) worker->thread.join();
        else worker->thread.detach();
    }
    workers_.clear();
}

}  // namespace marrowby
