#pragma once
// The service's calls, free of any transport: a request goes in, a reply comes out. The HTTPS
// front end (service_main.cpp) and the router's fuzz target both drive it this way.
//
// Each family of calls registers its routes in its own file (register_*_family); the router owns
// what every keyed call shares: the envelope ("ok", "error"), body caps, JSON parsing,
// authentication and the statuses of unknown paths and wrong methods.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plume/variant.hpp"
#include "service/service_db.hpp"

namespace corvane {
class SignedRequestVerifier;
}

namespace marrowby::service {

inline constexpr size_t DEFAULT_BODY_CAP = 1 << 20;      // 1 MiB
inline constexpr size_t SAVE_UPLOAD_BODY_CAP = 4 << 20;  // 4 MiB
// Keyed bodies are shallow; anything deeper is refused before it costs stack.
inline constexpr int BODY_MAX_DEPTH = 32;

struct ServiceRequest {
    std::string method;  // "GET", "POST", ...
    std::string path;    // decoded, without the query
    std::map<std::string, std::string> query;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool from_loopback = false;

    std::optional<std::string> header(std::string_view name) const;
    std::string query_value(const std::string& key) const;
    std::string cookie(std::string_view name) const;
};

// A pack file streamed as the reply body.
struct FileBody {
    std::string path;
    int64_t offset = 0;
    int64_t length = 0;
    // Misbehaviour for download tests: bytes sent past the file's end, a stall after the first
    // piece.
    int64_t extra_bytes = 0;
    bool stall = false;
};

struct ServiceReply {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<FileBody> file;
};

// What a handler knows about who calls.
struct Caller {
    int64_t account_id = 0;  // 0: nobody signed in
    std::string server_id;   // signed calls: the game server that signed
};

struct ServiceConfig {
    std::string data_dir;
    std::string website_root = "https://marrowby.test";
    std::string environment = "sandbox";
    std::string admin_token_hash;  // SHA-256 hex of DIR/admin.token
    std::string release_version;   // the game's current release
    std::string realtime_secret;   // signs the game servers' calls; "" leaves them unconfigured
};

struct ServiceContext {
    ServiceConfig config;
    std::unique_ptr<ServiceDb> db;
    // Seconds since the Unix epoch; tests may move it.
    std::function<int64_t()> now;
    // Checks the game servers' signed calls; none without a usable realtime secret.
    std::shared_ptr<corvane::SignedRequestVerifier> verifier;
    // Seconds the operator moved the clock by, for expiry tests; `now` adds it.
    std::atomic<int64_t> clock_shift{0};
    // Families the operator made fail: family name -> (status, "error").
    std::mutex faults_mutex;
    std::map<std::string, std::pair<int, std::string>> faults;
};

// A refusal in the envelope's words.
struct CallError {
    int status;
    std::string error;
};

// JSON replies: the record gets "ok" (true unless the handler set it).
ServiceReply json_reply(plume::Dictionary record, int status = 200);
ServiceReply error_reply(int status, std::string_view error);

enum class Auth {
    NONE,      // anyone
    OPTIONAL,  // a token or session is read when there is one, never required
    ACCOUNT,   // a bearer token or the session cookie with a marker header
    ADMIN,     // loopback, with the admin token
    SIGNED,    // a game server's call, signed with the realtime secret
};

struct RouteOptions {
    Auth auth = Auth::NONE;
    size_t body_cap = DEFAULT_BODY_CAP;
    // POST calls: the body must be a JSON object holding these keys.
    std::vector<std::string> required_keys;
    bool json_body = true;
    // The operator can make every call of a family fail ("" for none).
    std::string family;

    RouteOptions& with_auth(Auth a) {
        auth = a;
        return *this;
    }
    RouteOptions& capped(size_t cap) {
        body_cap = cap;
        return *this;
    }
    RouteOptions& needing(std::vector<std::string> keys) {
        required_keys = std::move(keys);
        return *this;
    }
    RouteOptions& in_family(std::string name) {
        family = std::move(name);
        return *this;
    }
    RouteOptions& form_body() {
        json_body = false;
        return *this;
    }
};

struct CallInput {
    const ServiceRequest& request;
    plume::Dictionary body;  // empty for GET and form posts
    Caller caller;
    ServiceContext& context;
};

using Handler = std::function<ServiceReply(CallInput&)>;

class Router {
public:
    explicit Router(ServiceContext& context) : context_(context) {}
    void add(std::string method, std::string path, RouteOptions options, Handler handler);
    // Never throws: storage failures answer 500 with "storage_error".
    ServiceReply dispatch(const ServiceRequest& request) const;
    ServiceContext& context() { return context_; }

private:
    struct Route {
        std::string method;
        RouteOptions options;
        Handler handler;
    };
    std::optional<CallError> authenticate(const ServiceRequest& request, Auth auth, Caller& caller) const;
    std::optional<CallError> check_signature(const ServiceRequest& request, Caller& caller) const;
    ServiceContext& context_;
    std::map<std::string, std::vector<Route>> routes_;
};

// The families of calls; each adds its routes and owns its tables' use.
void register_account_family(Router& router);
void register_save_family(Router& router);
void register_badge_family(Router& router);
void register_pack_family(Router& router);
void register_release_family(Router& router);
void register_site_pages(Router& router);
void register_realtime_family(Router& router);
void register_lobby_family(Router& router);
void register_room_family(Router& router);

// Every family at once: what the program serves.
void register_all_families(Router& router);

// The schema, in order; a new family appends its own steps.
const std::vector<Migration>& service_migrations();

// Shared helpers of the families.
std::string hash_secret(std::string_view secret);  // SHA-256 hex
std::string random_token(size_t bytes);            // base64url of secure random bytes
// Six characters of A-Z and 0-9, each equally likely.
std::string new_join_code();
// Whether a lobby id names a kit room (else a game lobby).
bool is_room_id(std::string_view lobby_id);
// The signed-in account of a session cookie value (0 when none).
int64_t account_of_session(sqlite3* db, std::string_view cookie_value);
inline constexpr const char* SESSION_COOKIE = "marrowby_session";
plume::Dictionary account_summary(sqlite3* db, int64_t account_id);
// The account named `username` (made on first use); 0 for a name that is empty or unsafe.
int64_t account_by_name(sqlite3* db, std::string_view username, std::string_view display_name, int64_t now);
bool valid_utf8(std::string_view text);
// The verifier of signed calls, its nonces kept in the service's storage.
std::shared_ptr<corvane::SignedRequestVerifier> make_realtime_verifier(ServiceContext& context);

}  // namespace marrowby::service

namespace marrowby::service {
// Approves (for `account_id`) or rejects a pending code.
std::optional<CallError> decide_pairing(sqlite3* db, std::string_view code, bool approve, int64_t account_id,
                                        int64_t now);
// A new sign-in session; its cookie value (stored only hashed).
std::string new_session(sqlite3* db, int64_t account_id, int64_t now);
}  // namespace marrowby::service

namespace marrowby::service {
// Adds or replaces one catalog row ("pack_key", "label", "description", "version_label",
// "file_name" inside DIR/packs/).
std::optional<CallError> upsert_pack(sqlite3* db, const plume::Dictionary& row);
// Adds or replaces one release row ("platform", "version", "channel", "download_url",
// "release_url", "size_bytes", "windows_signed", "available").
std::optional<CallError> upsert_release(sqlite3* db, const plume::Dictionary& row);
}  // namespace marrowby::service
