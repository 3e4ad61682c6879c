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
#include "service/rate_limits.hpp"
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
    std::string remote_address;  // the client's address, which rate limits count by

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
    // Which of the account's devices or browser sessions calls: the hash of its token or cookie.
    std::string client_hash;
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
    RateLimiter limits;
};

// A refusal in the envelope's words.
struct CallError {
    int status;
    std::string error;
    int64_t retry_after = 0;  // seconds, sent as "Retry-After" when not 0
};

// A refusal with 429 when `who` has spent its bucket of `rule`.
std::optional<CallError> rate_limited(ServiceContext& context, const RateRule& rule, std::string_view who);

// JSON replies: the record gets "ok" (true unless the handler set it).
ServiceReply json_reply(plume::Dictionary record, int status = 200);
ServiceReply error_reply(int status, std::string_view error);
ServiceReply error_reply(const CallError& refused);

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
    // Buckets the call spends from: by the client's address (before authentication), by the
    // signed-in account (after it).
    std::vector<const RateRule*> address_limits, account_limits;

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
    RouteOptions& limited_by_address(const RateRule& rule) {
        address_limits.push_back(&rule);
        return *this;
    }
    RouteOptions& limited_by_account(const RateRule& rule) {
        account_limits.push_back(&rule);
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

// Each family's rows past their time; prune_expired runs them all (the program does so on a
// timer) and forgets the rate limits' refilled buckets.
void prune_accounts(sqlite3* db, int64_t now);
void prune_badges(sqlite3* db, int64_t now);
void prune_packs(sqlite3* db, int64_t now);
void prune_realtime(sqlite3* db, int64_t now);
void prune_expired(ServiceContext& context);

// The schema, in order; a new family appends its own steps.
const std::vector<Migration>& service_migrations();

// Shared helpers of the families.
std::string hash_secret(std::string_view secret);  // SHA-256 hex
// Constant-time comparison of two digests (false when either is empty).
bool same_digest(std::string_view a, std::string_view b);
std::string random_token(size_t bytes);  // base64url of secure random bytes
// Six characters of A-Z and 0-9, each equally likely.
std::string new_join_code();
// The lobby id of a call, cleaned to its safe token: every lobby and room call reads it so.
std::string lobby_id_of(const plume::Dictionary& body);
// Whether a lobby id names a kit room (else a game lobby).
bool is_room_id(std::string_view lobby_id);
// The signed-in account of a session cookie value (0 when none, or when it is older than
// SESSION_LIFETIME_S).
int64_t account_of_session(sqlite3* db, std::string_view cookie_value, int64_t now);
inline constexpr const char* SESSION_COOKIE = "marrowby_session";
inline constexpr int64_t SESSION_LIFETIME_S = 30 * 86400;
plume::Dictionary account_summary(sqlite3* db, int64_t account_id);
// Letters, digits, ".", "_", ":" and "-", up to 48 characters.
bool usable_username(std::string_view username);
int64_t account_named(sqlite3* db, std::string_view username);  // 0 when none
// The stored form of a new password (slow: outside any transaction); throws CallError
// "invalid_password" for one too short, too long or not UTF-8.
std::string checked_password_hash(std::string_view password);
// A new account with a password hash; throws CallError for a bad name or a taken one.
int64_t create_account(sqlite3* db, std::string_view username, std::string_view display_name,
                       std::string_view password_hash, int64_t now);
void set_password_hash(sqlite3* db, int64_t account_id, std::string_view password_hash);
// The account whose name and password these are, else 0 (an unknown name costs as much time).
int64_t account_signing_in(ServiceDb& storage, std::string_view username, std::string_view password);
// The operator's calls only: the account named `username`, made without a password on first use
// (so nobody can sign in to it until the operator sets one); 0 for a name that is empty or unsafe.
int64_t account_by_name(sqlite3* db, std::string_view username, std::string_view display_name, int64_t now);
// The verifier of signed calls, its nonces kept in the service's storage.
std::shared_ptr<corvane::SignedRequestVerifier> make_realtime_verifier(ServiceContext& context);

}  // namespace marrowby::service

namespace marrowby::service {
// Approves (for `account_id`) or rejects a pending code.
std::optional<CallError> decide_pairing(sqlite3* db, std::string_view code, bool approve, int64_t account_id,
                                        int64_t now);
// The operator's account ("username", "password", optional "display_name"): made, or given the
// new password when it exists; its summary. Throws CallError for a bad name or password.
plume::Dictionary put_account(ServiceContext& context, const plume::Dictionary& row);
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
