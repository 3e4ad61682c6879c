/*
 * Turns a transport-neutral request into a reply: dispatch finds the route by path and method,
 * runs the shared checks in a fixed order, then calls the route's handler. Refusals travel as
 * CallError, returned or thrown, and end up in the same JSON envelope. The checks share one
 * ServiceContext, which holds the database, clock, rate limits, faults and signature verifier. The
 * remaining functions are account, session, secret and password helpers; account id 0 means "no
 * account" in all their lookups. Expired rows and refilled rate buckets are cleared separately, by
 * prune_expired.
 */
#include "service/service_router.hpp"

#include <algorithm>
#include <cctype>

#include "kit/kit_common.hpp"
#include "kit/signed_request.hpp"
#include "plume/bytes_codec.hpp"
#include "plume/crypto.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"
#include "service/passwords.hpp"

namespace marrowby::service {

using plume::Dictionary;

namespace {

// Sizes are compared first because this form of std::equal reads as many characters from `b` as
// `a` has. The casts matter too: std::tolower is undefined for negative char values.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

constexpr const char* MARKER_HEADERS[] = {"X-CORVANE-Marrowby-Web", "X-CORVANE-Plume-Web"};
// Unlike the headers above, which must equal "1", this one marks a call with any value that is not
// blank.
constexpr const char* GAME_MARKER_HEADER = "X-CORVANE-Game-Web";

// Yields the token, or "" when the header is absent, has another scheme or holds nothing after the
// prefix. The scheme matches in any letter case and trailing blanks are dropped, so "bearer abc  "
// gives "abc".
std::string bearer_of(const ServiceRequest& request) {
    const auto value = request.header("Authorization");
    if (!value) return "";
    constexpr std::string_view prefix = "Bearer ";
    if (value->size() <= prefix.size() || !iequals(std::string_view(*value).substr(0, prefix.size()), prefix)) {
        return "";
    }
    std::string token = value->substr(prefix.size());
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t')) token.pop_back();
    return token;
}

// Whether every text in `value` (keys too) is UTF-8; JSON text may spell a lone surrogate.
bool all_utf8(const plume::Variant& value, int depth = 0) {
    // Bounds the recursion: a value nested more than 32 levels below the starting one makes the
    // whole check fail.
    if (depth > BODY_MAX_DEPTH) return false;
    if (value.is_string()) return plume::is_valid_utf8(value.str());
    if (value.is_array()) {
        const plume::Array& items = value.as_array();
        for (size_t i = 0; i < items.size(); ++i) {
            if (!all_utf8(items[i], depth + 1)) return false;
        }
    } else if (value.is_dictionary()) {
        const Dictionary& record = value.as_dictionary();
        const plume::Array keys = record.keys();
        for (size_t i = 0; i < keys.size(); ++i) {
            if (!all_utf8(keys[i], depth + 1) || !all_utf8(record.get(keys[i]), depth + 1)) return false;
        }
    }
    return true;
}

// Tokens are looked up by hash, so the plain token is never compared in SQL. A revoked token gives
// 0, just as an unknown one does.
int64_t account_of_token(sqlite3* db, std::string_view token) {
    Statement s(db, "SELECT account_id FROM access_tokens WHERE token_hash = ? AND revoked = 0");
    s.bind(1, hash_secret(token));
    return s.step() ? s.column_int(0) : 0;
}

}  // namespace

// Names match in any letter case, and the first of several equal headers wins. An absent header
// gives nullopt, which callers can tell apart from an empty value.
std::optional<std::string> ServiceRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (iequals(key, name)) return value;
    }
    return std::nullopt;
}

// An absent key and an empty value both give "".
std::string ServiceRequest::query_value(const std::string& key) const {
    const auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
}

// Walks the "a=1; b=2" pairs and returns the first match. Cookie names, unlike header names, are
// case-sensitive.
std::string ServiceRequest::cookie(std::string_view name) const {
    const auto value = header("Cookie");
    if (!value) return "";
    std::string_view rest = *value;
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        std::string_view part = rest.substr(0, end);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        const size_t eq = part.find('=');
        // Splits at the first "=", so a value that itself contains "=" comes back whole.
        if (eq != std::string_view::npos && part.substr(0, eq) == name) return std::string(part.substr(eq + 1));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return "";
}

ServiceReply json_reply(Dictionary record, int status) {
    // A handler's own "ok" is kept; otherwise it follows the status, so 299 gives true and 300
    // gives false.
    if (!record.has("ok")) record.set("ok", status >= 200 && status < 300);
    ServiceReply reply;
    reply.status = status;
    reply.body = plume::json_write(record);
    return reply;
}

ServiceReply error_reply(int status, std::string_view error) {
    Dictionary record;
    record.set("ok", false);
    record.set("error", std::string(error));
    return json_reply(record, status);
}

ServiceReply error_reply(const CallError& refused) {
    ServiceReply reply = error_reply(refused.status, refused.error);
    // The header is sent for positive waits alone, which here come from rate_limited.
    if (refused.retry_after > 0) reply.headers.emplace_back("Retry-After", std::to_string(refused.retry_after));
    return reply;
}

std::optional<CallError> rate_limited(ServiceContext& context, const RateRule& rule, std::string_view who) {
    // Taking from the bucket is also the check: 0 means the call was let through, and any other
    // result is the wait in seconds passed on as retry_after.
    const int64_t wait = context.limits.take(rule, who, context.now());
    if (wait == 0) return std::nullopt;
    return CallError{429, "rate_limited", wait};
}

std::string lobby_id_of(const Dictionary& body) { return corvane::safe_token(body.get_string("lobby_id"), 96); }

// Differences are gathered over the whole length instead of stopping at the first, so the time
// taken does not tell where two digests part. For example 'a' (0x61) against 'c' (0x63) leaves
// 0x02 in `diff`, which no later byte can clear. Because empty input is refused, a blank
// configured hash matches nothing.
bool same_digest(std::string_view a, std::string_view b) {
    if (a.size() != b.size() || a.empty()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string hash_secret(std::string_view secret) { return plume::sha256_hex(secret); }

std::string random_token(size_t bytes) {
    const plume::Bytes raw = plume::random_bytes(bytes);
    // A short read must not become a weaker token; the StorageError turns into a 500 when thrown
    // under dispatch.
    if (raw.size() != bytes) throw StorageError("the random generator failed");
    return corvane::base64url_encode(raw);
}

int64_t account_of_session(sqlite3* db, std::string_view cookie_value, int64_t now) {
    if (cookie_value.empty()) return 0;
    Statement s(db, "SELECT account_id FROM sessions WHERE session_hash = ? AND revoked = 0 AND created_at > ?");
    // The lifetime is 30 * 86400 = 2592000 seconds and the comparison is strict. A session created
    // at 1000000 still works at 3591999 and is refused at 3592000.
    s.bind(1, hash_secret(cookie_value)).bind(2, now - SESSION_LIFETIME_S);
    return s.step() ? s.column_int(0) : 0;
}

// An unknown id gives an empty record, without even an "id" key.
Dictionary account_summary(sqlite3* db, int64_t account_id) {
    Dictionary account;
    Statement s(db, "SELECT username, display_name FROM accounts WHERE id = ?");
    s.bind(1, account_id);
    if (s.step()) {
        account.set("id", account_id);
        account.set("username", s.column_text(0));
        account.set("display_name", s.column_text(1));
    }
    return account;
}

// A name passes only if cleaning leaves it unchanged, so an unusual name is refused rather than
// silently stored as a different one.
bool usable_username(std::string_view username) {
    return !username.empty() && corvane::safe_token(username, 48) == username;
}

int64_t account_named(sqlite3* db, std::string_view username) {
    Statement find(db, "SELECT id FROM accounts WHERE username = ?");
    find.bind(1, username);
    return find.step() ? find.column_int(0) : 0;
}

int64_t create_account(sqlite3* db, std::string_view username, std::string_view display_name,
                       std::string_view password_hash, int64_t now) {
    if (!usable_username(username)) throw CallError{400, "invalid_username"};
    // An empty display name is accepted here and replaced by the username below. The limit of 64
    // counts bytes, so accented or non-Latin text reaches it with fewer characters.
    if (!display_name.empty() && (display_name.size() > 64 || !plume::is_valid_utf8(display_name))) {
        throw CallError{400, "invalid_display_name"};
    }
    if (account_named(db, username) != 0) throw CallError{409, "username_taken"};
    Statement make(db, "INSERT INTO accounts (username, display_name, created_at, password_hash) VALUES (?, ?, ?, ?)");
    make.bind(1, username).bind(2, display_name.empty() ? username : display_name).bind(3, now);
    make.bind(4, password_hash).run();
    // SQLite reports the latest insert on this connection, so no other insert may come between
    // run() and this call.
    return sqlite3_last_insert_rowid(db);
}

std::string checked_password_hash(std::string_view password) {
    // Checking first spares the slow hash for a password that would be refused anyway.
    if (!password_problem(password).empty()) throw CallError{400, "invalid_password"};
    return hash_password(password);
}

// An id that matches no account updates no row and raises no error, so callers must pass an
// existing one.
void set_password_hash(sqlite3* db, int64_t account_id, std::string_view password_hash) {
    Statement s(db, "UPDATE accounts SET password_hash = ? WHERE id = ?");
    s.bind(1, password_hash).bind(2, account_id).run();
}

int64_t account_signing_in(ServiceDb& storage, std::string_view username, std::string_view password) {
    // For an unknown name this gives id 0 and an empty hash. The password check below still runs,
    // and whatever it answers the result is 0.
    const auto [id, stored] = storage.read([&](sqlite3* db) {
        Statement s(db, "SELECT id, password_hash FROM accounts WHERE username = ?");
        s.bind(1, username);
        return s.step() ? std::make_pair(s.column_int(0), s.column_text(1)) : std::make_pair(int64_t(0), std::string());
    });
    // The slow check runs outside any transaction.
    return password_matches(password, stored) ? id : 0;
}

// Finds before it creates: an existing account is returned as it stands, and `display_name` is
// then ignored.
int64_t account_by_name(sqlite3* db, std::string_view username, std::string_view display_name, int64_t now) {
    if (!usable_username(username)) return 0;
    const std::string name(username);
    {
        Statement find(db, "SELECT id FROM accounts WHERE username = ?");
        find.bind(1, name);
        if (find.step()) return find.column_int(0);
    }
    // A bad display name falls back to the username here, whereas create_account throws for it.
    const bool usable = !display_name.empty() && display_name.size() <= 64 && plume::is_valid_utf8(display_name);
    Statement make(db, "INSERT INTO accounts (username, display_name, created_at) VALUES (?, ?, ?)");
    make.bind(1, name).bind(2, usable ? display_name : std::string_view(name)).bind(3, now);
    make.run();
    return sqlite3_last_insert_rowid(db);
}

// Routes are grouped by path, which lets dispatch tell an unknown path (404) from a wrong method
// (405). `routes_` has no lock, so registration must be finished before other threads dispatch.
// The options keep pointers to their rate rules, which must outlive the router.
void Router::add(std::string method, std::string path, RouteOptions options, Handler handler) {
    routes_[std::move(path)].push_back(Route{std::move(method), std::move(options), std::move(handler)});
}

// Returns the refusal, or nullopt after filling in what is known of the caller. An admin call
// leaves `caller` empty, and a signed call sets `server_id` instead of an account.
std::optional<CallError> Router::authenticate(const ServiceRequest& request, Auth auth, Caller& caller) const {
    if (auth == Auth::NONE) return std::nullopt;
    if (auth == Auth::ADMIN) {
        if (!request.from_loopback) return CallError{403, "loopback_only"};
        const std::string token = bearer_of(request);
        if (token.empty() || !same_digest(hash_secret(token), context_.config.admin_token_hash)) {
            return CallError{401, "admin_token_required"};
        }
        return std::nullopt;
    }
    if (auth == Auth::SIGNED) return check_signature(request, caller);
    const std::string token = bearer_of(request);
    int64_t account = 0;
    // A bearer token, even an invalid one, rules out the cookie: the session is not tried as a
    // fallback.
    if (!token.empty()) {
        account = context_.db->read([&](sqlite3* db) { return account_of_token(db, token); });
        if (account) caller.client_hash = hash_secret(token);
    } else {
        // The kit's managed lobby session marks its calls with the game key in place of "1".
        const bool marked = std::any_of(std::begin(MARKER_HEADERS), std::end(MARKER_HEADERS),
                                        [&](const char* name) { return request.header(name) == "1"; }) ||
                            !plume::strip_edges(request.header(GAME_MARKER_HEADER).value_or("")).empty();
        const std::string cookie = request.cookie(SESSION_COOKIE);
        // Browsers attach cookies on their own, so a cookie without a marker header is ignored and
        // the call counts as not signed in.
        if (marked && !cookie.empty()) {
            const int64_t now = context_.now();
            account = context_.db->read([&](sqlite3* db) { return account_of_session(db, cookie, now); });
            // The "session:" prefix keeps a cookie's client hash distinct from that of a bearer
            // token with the same text.
            if (account) caller.client_hash = hash_secret("session:" + cookie);
        }
    }
    // Under OPTIONAL a bad token or session is no error; the call goes on with account 0.
    if (account == 0 && auth == Auth::ACCOUNT) return CallError{401, token.empty() ? "unauthorized" : "invalid_token"};
    caller.account_id = account;
    return std::nullopt;
}

// Two verifier reasons get their own public error and all others become "signature_invalid".
// `server_id` is set only after the check succeeds, so handlers never see an unverified one.
std::optional<CallError> Router::check_signature(const ServiceRequest& request, Caller& caller) const {
    if (!context_.verifier) return CallError{503, "realtime_unconfigured"};
    const auto header = [&](std::string_view name) { return request.header(name).value_or(""); };
    const corvane::VerifyResult result = context_.verifier->verify(header, request.body, context_.now());
    if (result.ok) {
        caller.server_id = header(corvane::SIGNED_SERVER_HEADER);
        return std::nullopt;
    }
    if (result.reason == "timestamp_outside_window") return CallError{401, "timestamp_out_of_window"};
    if (result.reason == "nonce_reused") return CallError{401, "nonce_replayed"};
    return CallError{401, "signature_invalid"};
}

// The order of the checks decides what a refused call costs. Faults and oversized bodies are
// turned away before any bucket is spent, while failed sign-ins and malformed JSON have already
// spent from the address buckets.
ServiceReply Router::dispatch(const ServiceRequest& request) const {
    try {
        if (!plume::is_valid_utf8(request.path)) return error_reply(400, "invalid_path");
        const auto found = routes_.find(request.path);
        if (found == routes_.end()) return error_reply(404, "not_found");
        const Route* route = nullptr;
        // The loop does not stop at a match, so if a method was added twice for a path, the later
        // route wins.
        for (const Route& r : found->second) {
            if (r.method == request.method) route = &r;
        }
        if (!route) {
            ServiceReply reply = error_reply(405, "method_not_allowed");
            std::string allow;
            for (const Route& r : found->second) allow += (allow.empty() ? "" : ", ") + r.method;
            reply.headers.emplace_back("Allow", allow);
            return reply;
        }
        if (!route->options.family.empty()) {
            // The lock covers just this block and is released before the handler runs.
            std::lock_guard<std::mutex> lock(context_.faults_mutex);
            const auto fault = context_.faults.find(route->options.family);
            if (fault != context_.faults.end()) return error_reply(fault->second.first, fault->second.second);
        }
        if (request.body.size() > route->options.body_cap) return error_reply(413, "body_too_large");
        for (const RateRule* rule : route->options.address_limits) {
            if (auto refused = rate_limited(context_, *rule, request.remote_address)) return error_reply(*refused);
        }
        Caller caller;
        if (auto refused = authenticate(request, route->options.auth, caller)) {
            return error_reply(refused->status, refused->error);
        }
        // Callers without an account, such as signed or admin ones, skip these buckets.
        if (caller.account_id != 0) {
            for (const RateRule* rule : route->options.account_limits) {
                if (auto refused = rate_limited(context_, *rule, std::to_string(caller.account_id))) {
                    return error_reply(*refused);
                }
            }
        }
        CallInput input{request, Dictionary(), caller, context_};
        // For other methods and form posts `input.body` stays empty and `required_keys` is not
        // checked; such handlers read the raw request.
        if (request.method == "POST" && route->options.json_body) {
            const plume::JsonParseResult parsed = plume::json_parse(request.body, BODY_MAX_DEPTH);
            if (!parsed.ok || !parsed.value.is_dictionary()) return error_reply(400, "invalid_json_object");
            input.body = parsed.value.as_dictionary();
            // Text that is not UTF-8 is refused, naming the top-level field that holds it.
            const plume::Array keys = input.body.keys();
            for (size_t i = 0; i < keys.size(); ++i) {
                if (all_utf8(keys[i]) && all_utf8(input.body.get(keys[i]))) continue;
                Dictionary refusal;
                refusal.set("ok", false);
                refusal.set("error", "invalid_utf8");
                // A key that is itself not UTF-8 is reported as "", since the reply is JSON text
                // too.
                refusal.set("field", all_utf8(keys[i]) ? keys[i] : plume::Variant(""));
                return json_reply(refusal, 400);
            }
            for (const std::string& key : route->options.required_keys) {
                // Only presence is tested; the type and content of a value are left to the
                // handler. A missing "lobby_id" gives "missing_lobby_id".
                if (!input.body.has(key)) return error_reply(400, "missing_" + key);
            }
        }
        return route->handler(input);
    } catch (const StorageError&) {
        return error_reply(500, "storage_error");
    } catch (const CallError& refused) {
        return error_reply(refused);
    }
}

void register_all_families(Router& router) {
    register_account_family(router);
    register_save_family(router);
    register_badge_family(router);
    register_pack_family(router);
    register_release_family(router);
    register_site_pages(router);
    register_realtime_family(router);
    register_lobby_family(router);
    register_room_family(router);
}

void prune_expired(ServiceContext& context) {
    // One reading of the clock serves all the steps, so every table and the rate limits are pruned
    // against the same moment.
    const int64_t now = context.now();
    context.db->transaction([&](sqlite3* db) {
        prune_accounts(db, now);
        prune_badges(db, now);
        prune_packs(db, now);
        prune_realtime(db, now);
    });
    // The buckets are not database rows, so they are pruned outside the transaction, after it has
    // finished.
    context.limits.prune(now);
}

}  // namespace marrowby::service
