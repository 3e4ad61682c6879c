// Release check: the newest published build per platform, compared with the caller's version.
#include <cstdlib>

#include "kit/kit_common.hpp"
#include "service/service_router.hpp"

namespace marrowby::service {

using plume::Dictionary;

namespace {

// Dotted numbers compared part by part ("0.18.10" after "0.18.9"); anything else compares as 0.
int compare_versions(std::string_view a, std::string_view b) {
    // Cuts the first part off v and moves v past the dot; the lambda takes v by reference, so each
    // call goes on where the last one stopped. An exhausted view yields an empty part, which
    // strtoll reads as 0. The copy into a string is needed because strtoll wants a terminated
    // text.
    auto next = [](std::string_view& v) {
        const size_t dot = v.find('.');
        const std::string part(v.substr(0, dot));
        v = dot == std::string_view::npos ? std::string_view() : v.substr(dot + 1);
        return std::strtoll(part.c_str(), nullptr, 10);
    };
    // Runs until both sides are used up, so a missing part counts as 0: "1.2" and "1.2.0" compare
    // equal, while "1.2.1" comes after "1.2".
    while (!a.empty() || !b.empty()) {
        const long long x = next(a), y = next(b);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

ServiceReply check(CallInput& in) {
    for (const char* key : {"game_key", "platform", "version"}) {
        if (in.request.query_value(key).empty()) return error_reply(400, std::string("missing_") + key);
    }
    const std::string game_key = in.request.query_value("game_key");
    const std::string platform = in.request.query_value("platform");
    const std::string version = in.request.query_value("version");
    Dictionary reply;
    // These values stand when no row matches, so the reply has the same fields whether or not a
    // build is found.
    reply.set("latest_version", "");
    reply.set("download_url", "");
    reply.set("release_url", "");
    reply.set("available", false);
    reply.set("update_available", false);
    reply.set("channel", in.context.config.environment == "live" ? "stable" : "sandbox");
    reply.set("size_bytes", 0);
    reply.set("windows_signed", false);
    in.context.db->read([&](sqlite3* db) {
        Statement s(db,
                    "SELECT version, download_url, release_url, channel, size_bytes, windows_signed, available "
                    "FROM releases WHERE game_key = ? AND platform = ? AND available = 1");
        s.bind(1, game_key).bind(2, platform);
        std::string best;
        while (s.step()) {
            const std::string candidate = s.column_text(0);
            // The choice is made here and not by SQL ordering, since as text "0.18.9" sorts after
            // "0.18.10". An empty best means no row was taken yet; on equal versions the row read
            // first stays.
            if (!best.empty() && compare_versions(candidate, best) <= 0) continue;
            best = candidate;
            reply.set("latest_version", candidate);
            reply.set("download_url", s.column_text(1));
            reply.set("release_url", s.column_text(2));
            reply.set("channel", s.column_text(3));
            reply.set("size_bytes", s.column_int(4));
            reply.set("windows_signed", s.column_int(5) != 0);
            reply.set("available", true);
        }
        // True only for a strictly newer build: best "0.18.10" against a caller's "0.18.9" gives
        // true, while an equal or newer caller gives false.
        if (!best.empty()) reply.set("update_available", compare_versions(best, version) > 0);
    });
    return json_reply(reply);
}

ServiceReply admin_releases(CallInput& in) {
    const plume::Variant& releases = in.body.get("releases", plume::Variant());
    if (!releases.is_array()) return error_reply(400, "invalid_releases");
    const plume::Array rows = releases.as_array();
    in.context.db->transaction([&](sqlite3* db) {
        for (size_t i = 0; i < rows.size(); ++i) {
            // The callback returns nothing, so a bad row leaves it as a thrown CallError, and the
            // rows after it are not tried.
            if (auto e = upsert_release(db, rows[i].as_dictionary())) throw *e;
        }
    });
    return json_reply(Dictionary());
}

}  // namespace

// Hands a refusal back as a value and opens no transaction, so the caller decides how far a
// failure reaches.
std::optional<CallError> upsert_release(sqlite3* db, const Dictionary& row) {
    const std::string platform = corvane::safe_token(row.get("platform", "").as_string(), 32);
    const std::string version = corvane::safe_token(row.get("version", "").as_string(), 32);
    if (platform.empty() || version.empty()) return CallError{400, "invalid_release"};
    // REPLACE swaps the whole conflicting row. A field left out of the input therefore gets its
    // default below and does not keep its stored value.
    Statement s(db,
                "INSERT OR REPLACE INTO releases (game_key, platform, channel, version, download_url, release_url, "
                "size_bytes, windows_signed, available) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, row.get("game_key", "marrowby").as_string()).bind(2, platform);
    s.bind(3, row.get("channel", "stable").as_string()).bind(4, version);
    s.bind(5, row.get("download_url", "").as_string()).bind(6, row.get("release_url", "").as_string());
    s.bind(7, row.get("size_bytes", 0).as_int()).bind(8, int64_t(row.get("windows_signed", false).as_bool()));
    // Sending available as false withdraws a build without deleting it, because check reads only
    // rows where available is 1.
    s.bind(9, int64_t(row.get("available", true).as_bool())).run();
    return std::nullopt;
}

void register_release_family(Router& router) {
    router.add("GET", "/api/games/releases/check", RouteOptions(), check);
    router.add("POST", "/_local/releases", RouteOptions().with_auth(Auth::ADMIN).needing({"releases"}), admin_releases);
}

}  // namespace marrowby::service
