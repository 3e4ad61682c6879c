// Website badges for the game's achievements, and short-lived realtime tickets.
#include <algorithm>

#include "kit/kit_common.hpp"
#include "runtime/session/achievement_ids.hpp"
#include "service/service_router.hpp"

namespace marrowby::service {

using plume::Array;
using plume::Dictionary;

namespace {

constexpr int64_t TICKET_LIFETIME_S = 300;
// Bounds the work of one sync, which runs an insert for each known id inside a single transaction.
constexpr size_t MAX_SYNC_IDS = 500;

// Awards what it can and reports the rest, so one bad id does not fail the call. With a new known
// id A sent twice and an unknown X, `received` is 3, `awarded` holds A once and `rejected` holds
// X.
ServiceReply sync(CallInput& in) {
    const plume::Variant& ids_value = in.body.get("achievement_ids", plume::Variant());
    if (!ids_value.is_array()) return error_reply(400, "invalid_achievement_ids");
    const Array ids = ids_value.as_array();
    if (ids.size() > MAX_SYNC_IDS) return error_reply(400, "too_many_achievement_ids");
    static const std::vector<std::string_view> known = achievement_ids();

    Dictionary rejected;
    Array awarded;
    const int64_t now = in.context.now();
    in.context.db->transaction([&](sqlite3* db) {
        for (size_t i = 0; i < ids.size(); ++i) {
            const std::string id = ids[i].is_string() ? ids[i].str() : ids[i].as_string();
            // A value that is not a string is refused even if its text would match a known id.
            // Rejections are keyed by the first 96 characters, so repeated ids, or long ones that
            // share that prefix, end up as one entry.
            if (!ids[i].is_string() || std::find(known.begin(), known.end(), id) == known.end()) {
                rejected.set(id.substr(0, 96), "unknown_achievement");
                continue;
            }
            Statement add(db, "INSERT OR IGNORE INTO badges (account_id, achievement_id, awarded_at) VALUES (?, ?, ?)");
            add.bind(1, in.caller.account_id).bind(2, id).bind(3, now).run();
            // An insert that was ignored changes no row, so a badge the account already holds is
            // neither awarded again nor rejected.
            if (sqlite3_changes(db) > 0) awarded.push_back(id);
        }
    });
    Dictionary reply;
    reply.set("received", int64_t(ids.size()));
    reply.set("rejected", rejected);
    reply.set("awarded", awarded);
    return json_reply(reply);
}

// Issues a ticket bound to the caller, game, scope and protocol. The client gets the text and the
// table only its hash. The expiry is an absolute time: a ticket made at 1000 carries 1300.
ServiceReply ticket(CallInput& in) {
    const std::string game_key = corvane::safe_token(in.body.get("game_key", "").as_string(), 48);
    const std::string scope = corvane::safe_token(in.body.get("lobby_scope", "broker").as_string(), 64);
    const std::string protocol = corvane::safe_token(in.body.get("protocol_version", "").as_string(), 48);
    if (game_key.empty()) return error_reply(400, "invalid_game_key");
    const std::string ticket_text = random_token(32);
    const int64_t now = in.context.now();
    const int64_t expires_at = now + TICKET_LIFETIME_S;
    in.context.db->transaction([&](sqlite3* db) {
        Statement add(db,
                      "INSERT INTO realtime_tickets (ticket_hash, account_id, game_key, lobby_scope, "
                      "protocol_version, expires_at) VALUES (?, ?, ?, ?, ?, ?)");
        add.bind(1, hash_secret(ticket_text)).bind(2, in.caller.account_id).bind(3, game_key);
        // The scope can be empty even though a missing one defaults to broker, because cleaning
        // may leave nothing of what was sent; both cases end as broker.
        add.bind(4, scope.empty() ? std::string("broker") : scope).bind(5, protocol).bind(6, expires_at).run();
    });
    Dictionary reply;
    reply.set("ticket", ticket_text);
    reply.set("expires_at", expires_at);
    return json_reply(reply);
}

// An unknown username gives an empty list, not an error. Badges from one sync share their
// timestamp, so the id settles their order.
ServiceReply admin_badges(CallInput& in) {
    const std::string username = in.body.get("username", "").as_string();
    Array list;
    in.context.db->read([&](sqlite3* db) {
        Statement s(db,
                    "SELECT b.achievement_id FROM badges b JOIN accounts a ON a.id = b.account_id "
                    "WHERE a.username = ? ORDER BY b.awarded_at, b.achievement_id");
        s.bind(1, username);
        while (s.step()) list.push_back(s.column_text(0));
    });
    Dictionary reply;
    reply.set("badges", list);
    return json_reply(reply);
}

}  // namespace

// A ticket whose expiry equals `now` survives this sweep and goes in the next one after it.
void prune_badges(sqlite3* db, int64_t now) {
    Statement prune(db, "DELETE FROM realtime_tickets WHERE expires_at < ?");
    prune.bind(1, now).run();
}

void register_badge_family(Router& router) {
    router.add("POST", "/api/games/achievements/sync",
               RouteOptions().with_auth(Auth::ACCOUNT).needing({"achievement_ids"}), sync);
    router.add("POST", "/api/games/realtime/ticket", RouteOptions().with_auth(Auth::ACCOUNT).needing({"game_key"}),
               ticket);
    router.add("POST", "/_local/badges", RouteOptions().with_auth(Auth::ADMIN).needing({"username"}), admin_badges);
}

}  // namespace marrowby::service
