#include "service/service_router.hpp"

#include <algorithm>
#include <cctype>

#include "kit/kit_common.hpp"
#include "kit/signed_request.hpp"
#include "plume/crypto.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"

namespace marrowby::service {

using plume::Dictionary;

namespace {

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Constant-time comparison of two hex digests.
bool same_digest(std::string_view a, std::string_view b) {
    if (a.size() != b.size() || a.empty()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

constexpr const char* MARKER_HEADERS[] = {"X-CORVANE-Marrowby-Web", "X-CORVANE-Plume-Web"};
constexpr const char* GAME_MARKER_HEADER = "X-CORVANE-Game-Web";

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

int64_t account_of_token(sqlite3* db, std::string_view token) {
    Statement s(db, "SELECT account_id FROM access_tokens WHERE token_hash = ? AND revoked = 0");
    s.bind(1, hash_secret(token));
    return s.step() ? s.column_int(0) : 0;
}

}  // namespace

std::optional<std::string> ServiceRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (iequals(key, name)) return value;
    }
    return std::nullopt;
}

std::string ServiceRequest::query_value(const std::string& key) const {
    const auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
}

std::string ServiceRequest::cookie(std::string_view name) const {
    const auto value = header("Cookie");
    if (!value) return "";
    std::string_view rest = *value;
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        std::string_view part = rest.substr(0, end);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        const size_t eq = part.find('=');
        if (eq != std::string_view::npos && part.substr(0, eq) == name) return std::string(part.substr(eq + 1));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return "";
}

ServiceReply json_reply(Dictionary record, int status) {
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

std::string hash_secret(std::string_view secret) { return plume::sha256_hex(secret); }

std::string random_token(size_t bytes) {
    const plume::Bytes raw = plume::random_bytes(bytes);
    if (raw.size() != bytes) throw StorageError("the random generator failed");
    return corvane::base64url_encode(raw);
}

int64_t account_of_session(sqlite3* db, std::string_view cookie_value) {
    if (cookie_value.empty()) return 0;
    Statement s(db, "SELECT account_id FROM sessions WHERE session_hash = ? AND revoked = 0");
    s.bind(1, hash_secret(cookie_value));
    return s.step() ? s.column_int(0) : 0;
}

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

int64_t account_by_name(sqlite3* db, std::string_view username, std::string_view display_name, int64_t now) {
    const std::string name = corvane::safe_token(username, 48);
    if (name.empty() || name != username) return 0;
    {
        Statement find(db, "SELECT id FROM accounts WHERE username = ?");
        find.bind(1, name);
        if (find.step()) return find.column_int(0);
    }
    const bool usable = !display_name.empty() && display_name.size() <= 64 && valid_utf8(display_name);
    Statement make(db, "INSERT INTO accounts (username, display_name, created_at) VALUES (?, ?, ?)");
    make.bind(1, name).bind(2, usable ? display_name : std::string_view(name)).bind(3, now);
    make.run();
    return sqlite3_last_insert_rowid(db);
}

bool valid_utf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto n = static_cast<unsigned char>(text[i + k]);
            if ((n & 0xC0) != 0x80) return false;
            code = (code << 6) | (n & 0x3F);
        }
        const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

void Router::add(std::string method, std::string path, RouteOptions options, Handler handler) {
    routes_[std::move(path)].push_back(Route{std::move(method), std::move(options), std::move(handler)});
}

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
    if (!token.empty()) {
        account = context_.db->read([&](sqlite3* db) { return account_of_token(db, token); });
    } else {
        // The kit's managed lobby session marks its calls with the game key in place of "1".
        const bool marked = std::any_of(std::begin(MARKER_HEADERS), std::end(MARKER_HEADERS),
                                        [&](const char* name) { return request.header(name) == "1"; }) ||
                            !plume::strip_edges(request.header(GAME_MARKER_HEADER).value_or("")).empty();
        const std::string cookie = request.cookie(SESSION_COOKIE);
        if (marked && !cookie.empty()) {
            account = context_.db->read([&](sqlite3* db) { return account_of_session(db, cookie); });
        }
    }
    if (account == 0 && auth == Auth::ACCOUNT) return CallError{401, token.empty() ? "unauthorized" : "invalid_token"};
    caller.account_id = account;
    return std::nullopt;
}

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

ServiceReply Router::dispatch(const ServiceRequest& request) const {
    try {
        if (!valid_utf8(request.path)) return error_reply(400, "invalid_path");
        const auto found = routes_.find(request.path);
        if (found == routes_.end()) return error_reply(404, "not_found");
        const Route* route = nullptr;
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
            std::lock_guard<std::mutex> lock(context_.faults_mutex);
            const auto fault = context_.faults.find(route->options.family);
            if (fault != context_.faults.end()) return error_reply(fault->second.first, fault->second.second);
        }
        if (request.body.size() > route->options.body_cap) return error_reply(413, "body_too_large");
        Caller caller;
        if (auto refused = authenticate(request, route->options.auth, caller)) {
            return error_reply(refused->status, refused->error);
        }
        CallInput input{request, Dictionary(), caller, context_};
        if (request.method == "POST" && route->options.json_body) {
            const plume::JsonParseResult parsed = plume::json_parse(request.body, BODY_MAX_DEPTH);
            if (!parsed.ok || !parsed.value.is_dictionary()) return error_reply(400, "invalid_json_object");
            input.body = parsed.value.as_dictionary();
            for (const std::string& key : route->options.required_keys) {
                if (!input.body.has(key)) return error_reply(400, "missing_" + key);
            }
        }
        return route->handler(input);
    } catch (const StorageError&) {
        return error_reply(500, "storage_error");
    } catch (const CallError& refused) {
        return error_reply(refused.status, refused.error);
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

}  // namespace marrowby::service
