// The realtime side: game servers heartbeat into the registry, a lobby's members get an
// allocation on one server with a single-use ticket, the server trades the ticket for the
// admission claims, reports session ends and posts match results. Server calls are signed.
#include <algorithm>

#include "kit/kit_common.hpp"
#include "kit/signed_request.hpp"
#include "plume/json.hpp"
#include "service/service_router.hpp"

namespace marrowby::service {

using plume::Array;
using plume::Dictionary;

namespace {

// A heartbeat seen at 1000 counts until 1044; at 1045 the server gets no new allocations.
// free_places, pick_server and admin_servers all draw the line at the same second.
constexpr int64_t SERVER_FRESH_S = 45;
// Also how long an unused allocation keeps a place reserved on its server.
constexpr int64_t TICKET_LIFETIME_S = 120;
// Counted from the end of the session, or from the ticket's expiry when the ticket was never used.
// prune_realtime adds it to its own margin.
constexpr int64_t RESUMABLE_AFTER_END_S = 300;
// A nonce is refused while it was seen in the last ten minutes.
constexpr int64_t NONCE_MEMORY_S = 600;

// Nonces in the service's own table, so a restart forgets none; expired ones go as new ones come.
class StoredNonces : public corvane::NonceStore {
public:
    // Keeps a reference, so the context must outlive this store and the verifier that owns it.
    explicit StoredNonces(ServiceContext& context) : context_(context) {}
    // True when the nonce is new, false when it is still remembered.
    bool remember(std::string_view nonce, int64_t keep_until_unix, int64_t now_unix) override {
        const int64_t until = std::max(keep_until_unix, now_unix + NONCE_MEMORY_S);
        return context_.db->transaction([&](sqlite3* db) {
            // Runs before the insert: an expired row with the same nonce would otherwise make the
            // insert be ignored and a new request look like a repeat.
            Statement prune(db, "DELETE FROM realtime_nonces WHERE keep_until < ?");
            prune.bind(1, now_unix).run();
            Statement add(db, "INSERT OR IGNORE INTO realtime_nonces (nonce, keep_until) VALUES (?, ?)");
            add.bind(1, nonce).bind(2, until).run();
            // An ignored insert changes no row. The count is read right after the insert, so the
            // rows deleted above do not enter into it.
            return sqlite3_changes(db) == 1;
        });
    }

private:
    ServiceContext& context_;
};

// A missing or non-numeric value reads as 0, so a heartbeat without a capacity registers a server
// that gets no players.
int64_t int_of(const Dictionary& body, const char* key) {
    const plume::Variant& v = body.get(key, plume::Variant());
    return v.is_number() ? v.as_int() : 0;
}

// The result is always a dictionary, even for broken JSON or a bare list, so callers can convert
// it without checking.
plume::Variant parsed_or_empty(const std::string& json) {
    const plume::Variant v = plume::json_parse_value(json);
    return v.is_dictionary() ? v : plume::Variant(Dictionary());
}

// The free places of a server: capacity less its sessions and its allocations still holding an
// unconsumed ticket. Negative when it is not allocatable for this game and protocol at all.
int64_t free_places(sqlite3* db, const std::string& server_id, const std::string& game_key, const std::string& protocol,
                    int64_t now) {
    // An open ticket is counted here until consume marks it used and raises current_sessions, so
    // the place passes from one count to the other. Capacity 10 with 7 sessions and 2 open tickets
    // leaves 1.
    Statement s(db,
                "SELECT capacity - current_sessions - (SELECT COUNT(*) FROM allocations a WHERE a.server_id = "
                "g.server_id AND a.ticket_used = 0 AND a.released_at IS NULL AND a.ticket_expires_at > ?) "
                "FROM game_servers g WHERE server_id = ? AND status = 'online' AND seen_at > ? AND game_key = ? "
                "AND protocol_version = ?");
    // The ticket time is bound first because the subquery's placeholder comes first in the text.
    s.bind(1, now).bind(2, server_id).bind(3, now - SERVER_FRESH_S).bind(4, game_key).bind(5, protocol);
    if (!s.step()) return -1;
    // A full server also gives -1, so the result is either positive or -1, never 0.
    return s.column_int(0) > 0 ? s.column_int(0) : -1;
}

// A server for a new binding: the preferred region first, then the most free places.
std::string pick_server(sqlite3* db, const std::string& game_key, const std::string& protocol,
                        const std::string& region, int64_t now) {
    // The bracketed condition sorts as 1 or 0. With 2 places free in "eu" and 9 in "us", asking
    // for "eu" picks "eu", while "default" makes the condition 0 for every row and picks "us". The
    // server id settles ties, so equal servers give a repeatable choice.
    Statement s(db,
                "SELECT server_id FROM (SELECT g.server_id, g.region_id, g.capacity - g.current_sessions - "
                "(SELECT COUNT(*) FROM allocations a WHERE a.server_id = g.server_id AND a.ticket_used = 0 AND "
                "a.released_at IS NULL AND a.ticket_expires_at > ?) AS free FROM game_servers g WHERE g.status = "
                "'online' AND g.seen_at > ? AND g.game_key = ? AND g.protocol_version = ?) WHERE free > 0 "
                "ORDER BY (? AND region_id = ?) DESC, free DESC, server_id LIMIT 1");
    s.bind(1, now).bind(2, now - SERVER_FRESH_S).bind(3, game_key).bind(4, protocol);
    s.bind(5, int64_t(region != "default")).bind(6, region);
    // An empty string means that no server has room.
    return s.step() ? s.column_text(0) : std::string();
}

// A member of a game lobby, or of a kit room.
bool is_member(sqlite3* db, const std::string& lobby_id, int64_t account) {
    // Both queries take the same two values in the same order, so one bind serves either table.
    Statement s(db, is_room_id(lobby_id) ? "SELECT 1 FROM room_members WHERE lobby_id = ? AND account_id = ?"
                                         : "SELECT 1 FROM lobby_members WHERE lobby_id = ? AND account_id = ?");
    s.bind(1, lobby_id).bind(2, account);
    return s.step();
}

// Gives an empty record when the server has no row.
Dictionary server_record(sqlite3* db, const std::string& server_id) {
    Statement s(db, "SELECT endpoint, region_id, protocol_version FROM game_servers WHERE server_id = ?");
    s.bind(1, server_id);
    Dictionary server;
    if (s.step()) {
        server.set("endpoint", s.column_text(0));
        server.set("region_id", s.column_text(1));
        server.set("protocol_version", s.column_text(2));
    }
    return server;
}

// Registers the server or refreshes its row. The id in the body must be the one the signed call
// was made under, so a server can write only its own row.
ServiceReply heartbeat(CallInput& in) {
    const std::string server_id = in.body.get_string("server_id");
    if (server_id != in.caller.server_id) return error_reply(403, "server_id_mismatch");
    // Anything but "draining" counts as online. This overwrites what drain stored, so a server
    // that wants to stay out of allocation has to keep reporting "draining".
    const std::string status = in.body.get_string("status") == "draining" ? "draining" : "online";
    const int64_t capacity = std::max<int64_t>(0, int_of(in.body, "capacity"));
    // Capacity is raised to at least 0 first because std::clamp needs its lower bound not above
    // the upper. With capacity 10, a report of 12 becomes 10 and -3 becomes 0.
    const int64_t sessions = std::clamp<int64_t>(int_of(in.body, "current_sessions"), 0, capacity);
    const int64_t now = in.context.now();
    in.context.db->transaction([&](sqlite3* db) {
        // Replaces the whole row, including the session count that consume and
        // session_disconnected have adjusted since the last heartbeat. The full body is kept as
        // JSON for admin_servers.
        Statement s(
            db,
            "INSERT OR REPLACE INTO game_servers (server_id, game_key, region_id, endpoint, protocol_version, "
            "status, capacity, current_sessions, heartbeat_json, seen_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.bind(1, server_id).bind(2, in.body.get_string("game_key")).bind(3, in.body.get_string("region_id"));
        s.bind(4, in.body.get_string("endpoint")).bind(5, in.body.get_string("protocol_version")).bind(6, status);
        s.bind(7, capacity).bind(8, sessions).bind(9, plume::json_write(in.body)).bind(10, now).run();
    });
    Dictionary reply;
    reply.set("server_id", server_id);
    reply.set("status", status);
    return json_reply(reply);
}

// Takes a server out of allocation, since new and resumed allocations both require 'online'.
// Tickets already handed out still work: consume does not look at the server's status.
ServiceReply drain(CallInput& in) {
    const std::string server_id = in.body.get_string("server_id");
    if (server_id != in.caller.server_id) return error_reply(403, "server_id_mismatch");
    const bool offline = in.body.get("offline", false).as_bool();
    const std::string status = offline ? "offline" : "draining";
    const int changed = in.context.db->transaction([&](sqlite3* db) {
        Statement s(db, "UPDATE game_servers SET status = ? WHERE server_id = ?");
        s.bind(1, status).bind(2, server_id).run();
        return sqlite3_changes(db);
    });
    // Unlike a heartbeat, this never creates the row.
    if (changed == 0) return error_reply(404, "unknown_server");
    Dictionary reply;
    reply.set("server_id", server_id);
    reply.set("status", status);
    return json_reply(reply);
}

// `consumed` and `ticket_used` are not the same: a resume resets ticket_used to 0 but leaves
// consumed_at set, so the pair tells a returning player from one who never arrived.
struct AllocationRow {
    std::string token_hash, lobby_id, server_id;
    int64_t account_id = 0, ticket_expires_at = 0, ticket_used = 0;
    bool consumed = false, ended = false, released = false;
    int64_t session_ended_at = 0;
};

std::optional<AllocationRow> load_allocation(sqlite3* db, const std::string& id) {
    Statement s(db,
                "SELECT token_hash, lobby_id, server_id, account_id, ticket_expires_at, ticket_used, consumed_at, "
                "session_ended_at, released_at FROM allocations WHERE allocation_id = ?");
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    AllocationRow a;
    a.token_hash = s.column_text(0);
    a.lobby_id = s.column_text(1);
    a.server_id = s.column_text(2);
    a.account_id = s.column_int(3);
    a.ticket_expires_at = s.column_int(4);
    a.ticket_used = s.column_int(5);
    a.consumed = !s.column_is_null(6);
    a.ended = !s.column_is_null(7);
    // Holds a time only when `ended` is true; the 0 otherwise is just a filler.
    a.session_ended_at = a.ended ? s.column_int(7) : 0;
    a.released = !s.column_is_null(8);
    return a;
}

// Released, ended too long ago, or never used and its ticket long gone.
bool allocation_expired(const AllocationRow& a, int64_t now) {
    // The order matters, as a released allocation is finished whatever its other times say.
    if (a.released) return true;
    // A session ended at 1000 can be resumed through 1300 and is expired from 1301.
    if (a.ended) return now - a.session_ended_at > RESUMABLE_AFTER_END_S;
    if (!a.consumed) return now - a.ticket_expires_at > RESUMABLE_AFTER_END_S;
    // Used and not ended means that the session is running, and that has no time limit here.
    return false;
}

// Gives a lobby member a ticket for the lobby's server, either by renewing an earlier allocation
// that the client can prove it holds or by making a new one. Both paths end in the same reply,
// with a new ticket each time.
ServiceReply allocate(CallInput& in) {
    const std::string game_key = corvane::safe_token(in.body.get_string("game_key"), 80);
    const std::string protocol = corvane::safe_token(in.body.get_string("protocol_version"), 80);
    std::string region = corvane::safe_token(in.body.get_string("preferred_region"), 48);
    if (region.empty()) region = "default";
    const std::string lobby_id = lobby_id_of(in.body);
    const std::string resume_id = corvane::safe_token(in.body.get_string("resume_allocation_id"), 64);
    const std::string resume_token = in.body.get_string("resume_allocation_token");
    if (game_key.empty()) return error_reply(400, "invalid_game_key");
    if (protocol.empty()) return error_reply(400, "invalid_protocol_version");
    if (lobby_id.empty()) return error_reply(400, "invalid_lobby_id");
    const int64_t account = in.caller.account_id;
    const int64_t now = in.context.now();
    // Made for either path. The table gets only its hash, so the plain ticket is seen once, in
    // this reply.
    const std::string ticket = random_token(32);
    // Membership, binding, free places and the insert share one transaction, so the place counted
    // as free is the one then taken.
    return in.context.db->transaction([&](sqlite3* db) -> ServiceReply {
        if (!is_member(db, lobby_id, account)) return error_reply(403, "not_a_lobby_member");
        // Stays empty when the lobby has no server yet.
        std::string bound;
        {
            Statement s(db, "SELECT server_id FROM lobby_servers WHERE lobby_id = ?");
            s.bind(1, lobby_id);
            if (s.step()) bound = s.column_text(0);
        }
        Dictionary reply;
        std::string allocation_id, token;
        if (!resume_id.empty()) {
            const auto a = load_allocation(db, resume_id);
            // Every failed part of the proof gets the same answer, so the caller does not learn
            // which one was wrong.
            if (!a || a->account_id != account || a->lobby_id != lobby_id || resume_token.empty() ||
                a->token_hash != hash_secret(resume_token)) {
                return error_reply(403, "resume proof was rejected");
            }
            if (allocation_expired(*a, now)) return error_reply(410, "allocation expired");
            const bool bound_usable = !bound.empty() && free_places(db, bound, game_key, protocol, now) > 0;
            // A resume never moves the lobby. If the binding now names another server, or the
            // bound one cannot take players, the client has to ask again without a resume id,
            // which is the path that may pick a server.
            if (a->server_id != bound || !bound_usable) return error_reply(409, "lobby/server binding changed");
            // Overwriting the hash ends the earlier ticket, used or not. consumed_at and
            // session_ended_at stay as they are until the new ticket is consumed.
            Statement fresh(db,
                            "UPDATE allocations SET ticket_hash = ?, ticket_expires_at = ?, ticket_used = 0 "
                            "WHERE allocation_id = ?");
            fresh.bind(1, hash_secret(ticket)).bind(2, now + TICKET_LIFETIME_S).bind(3, resume_id).run();
            allocation_id = resume_id;
            token = resume_token;
        } else {
            // A retry replaces the calling client's earlier allocations for this lobby whose ticket
            // was never used, so each client holds one place however often it asks (another
            // device of the same account is another client).
            Statement replace(db,
                              "UPDATE allocations SET released_at = ? WHERE account_id = ? AND client_hash = ? AND "
                              "lobby_id = ? AND ticket_used = 0 AND consumed_at IS NULL AND released_at IS NULL");
            // Has to run before free places are counted: on a server with one place left, the
            // client's own unused ticket would otherwise make its retry find none. The consumed_at
            // test spares an allocation that was resumed and is waiting for its player to return.
            replace.bind(1, now).bind(2, account).bind(3, in.caller.client_hash).bind(4, lobby_id).run();
            const bool bound_usable = !bound.empty() && free_places(db, bound, game_key, protocol, now) > 0;
            // A usable bound server wins over the preferred region, so later members join the
            // first one's server. The region counts only when a server has to be picked.
            std::string server = bound_usable ? bound : pick_server(db, game_key, protocol, region, now);
            if (server.empty()) return error_reply(503, "no_game_server_available");
            // Replaces a binding whose server became unusable. Allocations made on that server
            // then fail to resume with the 409 above.
            Statement bind(db, "INSERT OR REPLACE INTO lobby_servers (lobby_id, server_id) VALUES (?, ?)");
            bind.bind(1, lobby_id).bind(2, server).run();
            // The id names the allocation in later calls and the token proves ownership; only the
            // token is stored hashed.
            allocation_id = "alloc_" + random_token(12);
            token = random_token(32);
            Statement add(db,
                          "INSERT INTO allocations (allocation_id, token_hash, account_id, lobby_id, server_id, "
                          "game_key, protocol_version, ticket_hash, ticket_expires_at, created_at, client_hash) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            add.bind(1, allocation_id).bind(2, hash_secret(token)).bind(3, account).bind(4, lobby_id);
            add.bind(5, server).bind(6, game_key).bind(7, protocol).bind(8, hash_secret(ticket));
            add.bind(9, now + TICKET_LIFETIME_S).bind(10, now).bind(11, in.caller.client_hash).run();
            // Makes the reply below describe the server just chosen, not the previous binding.
            bound = server;
        }
        reply.set("allocation_id", allocation_id);
        reply.set("allocation_token", token);
        reply.set("lobby_id", lobby_id);
        reply.set("server", server_record(db, bound));
        Dictionary ticket_record;
        ticket_record.set("ticket", ticket);
        ticket_record.set("expires_at", now + TICKET_LIFETIME_S);
        reply.set("ticket", ticket_record);
        return json_reply(reply);
    });
}

// Gives an allocation up for good, since a released one can be neither resumed nor consumed. The
// server's session count is left alone: a player already admitted is counted down by
// session_disconnected.
ServiceReply release(CallInput& in) {
    const std::string id = corvane::safe_token(in.body.get_string("allocation_id"), 64);
    const std::string token = in.body.get_string("allocation_token");
    const int64_t now = in.context.now();
    return in.context.db->transaction([&](sqlite3* db) -> ServiceReply {
        const auto a = load_allocation(db, id);
        // Another account's allocation looks the same as one that does not exist.
        if (!a || a->account_id != in.caller.account_id) return error_reply(404, "unknown_allocation");
        if (token.empty() || a->token_hash != hash_secret(token)) return error_reply(403, "allocation_token_invalid");
        // COALESCE keeps the first release time, so a repeated call succeeds without pushing back
        // the row's removal.
        Statement end(db, "UPDATE allocations SET released_at = COALESCE(released_at, ?) WHERE allocation_id = ?");
        end.bind(1, now).bind(2, id).run();
        Dictionary reply;
        reply.set("allocation_id", id);
        return json_reply(reply);
    });
}

Array member_permissions(bool host) {
    Array permissions;
    if (host) {
        permissions.push_back("marrowby:host");
        permissions.push_back("marrowby:start");
    }
    for (const char* p :
         {"marrowby:play", "marrowby:input", "marrowby:combat", "marrowby:interact", "diagnostics:ping"})
        permissions.push_back(p);
    return permissions;
}

// Trades a ticket for the claims a game server admits the player with. All the checks come before
// the first write, so a refused attempt uses nothing up and the ticket stays good for the right
// server.
ServiceReply consume(CallInput& in) {
    const std::string ticket = in.body.get_string("ticket");
    const std::string id = in.body.get_string("allocation_id");
    const std::string token = in.body.get_string("allocation_token");
    if (ticket.empty() || id.empty() || token.empty()) return error_reply(400, "admission_credentials_incomplete");
    const int64_t now = in.context.now();
    return in.context.db->transaction([&](sqlite3* db) -> ServiceReply {
        const auto a = load_allocation(db, id);
        if (!a || a->token_hash != hash_secret(token)) return error_reply(403, "allocation_invalid");
        // A ticket is good only on the server it was allocated to.
        if (a->server_id != in.caller.server_id) return error_reply(403, "allocation_server_mismatch");
        // Fetches the columns that load_allocation does not carry. The step result needs no check,
        // because the row was just loaded in this transaction.
        Statement current(db,
                          "SELECT ticket_hash, game_key, protocol_version FROM allocations WHERE allocation_id = ?");
        current.bind(1, id);
        current.step();
        // Compared before the state checks, so a ticket replaced by a resume is reported as
        // invalid, not as used or expired.
        if (current.column_text(0) != hash_secret(ticket)) return error_reply(403, "ticket_invalid");
        if (a->released) return error_reply(410, "allocation_released");
        if (a->ticket_used) return error_reply(409, "ticket_already_used");
        // A ticket expiring at 1120 is still accepted at 1120 and refused at 1121.
        if (now > a->ticket_expires_at) return error_reply(410, "ticket_expired");
        const std::string game_key = current.column_text(1);
        const std::string protocol = current.column_text(2);

        // A kit room has no settings or profiles: the same columns, empty records in their place.
        Statement lobby(db, is_room_id(a->lobby_id)
                                ? "SELECT r.code, r.host_account_id, r.visibility, r.max_players, '{}', '{}', "
                                  "acc.display_name FROM rooms r JOIN room_members m ON m.lobby_id = r.lobby_id AND "
                                  "m.account_id = ? JOIN accounts acc ON acc.id = m.account_id WHERE r.lobby_id = ?"
                                : "SELECT l.code, l.host_account_id, l.visibility, l.max_players, l.settings_json, "
                                  "m.profile_json, acc.display_name FROM lobbies l JOIN lobby_members m ON "
                                  "m.lobby_id = l.lobby_id AND m.account_id = ? JOIN accounts acc ON acc.id = "
                                  "m.account_id WHERE l.lobby_id = ?");
        // Both queries use the same placeholder order and column positions, which the numbered
        // reads below depend on.
        lobby.bind(1, a->account_id).bind(2, a->lobby_id);
        // Asked again because the player may have left the lobby between getting the ticket and
        // arriving.
        if (!lobby.step()) return error_reply(403, "not_a_lobby_member");
        // Decided by who hosts now, not by who did at allocation time.
        const bool host = lobby.column_int(1) == a->account_id;

        // Clearing session_ended_at makes a resumed allocation live again. With the old end time
        // left in place, it would expire during play and its next disconnect would not be counted.
        Statement use(db,
                      "UPDATE allocations SET ticket_used = 1, consumed_at = ?, session_ended_at = NULL "
                      "WHERE allocation_id = ?");
        use.bind(1, now).bind(2, id).run();
        // The session counts at once; the server's next heartbeat reports the real number.
        Statement count(db,
                        "UPDATE game_servers SET current_sessions = MIN(capacity, current_sessions + 1) "
                        "WHERE server_id = ?");
        count.bind(1, a->server_id).run();

        Dictionary context;
        context.set("role", host ? "host" : "player");
        context.set("host_account_id", lobby.column_int(1));
        context.set("room_code", lobby.column_text(0));
        context.set("profile", parsed_or_empty(lobby.column_text(5)));
        context.set("settings", parsed_or_empty(lobby.column_text(4)));
        context.set("max_players", lobby.column_int(3));
        context.set("visibility", lobby.column_text(2));
        Dictionary claims;
        claims.set("account_id", a->account_id);
        claims.set("display_name", lobby.column_text(6));
        claims.set("lobby_id", a->lobby_id);
        claims.set("allocation_id", id);
        claims.set("game_key", game_key);
        claims.set("protocol_version", protocol);
        claims.set("permissions", member_permissions(host));
        claims.set("context", context);
        return json_reply(claims);
    });
}

// Starts the time in which the player may resume, and frees the place on the server.
ServiceReply session_disconnected(CallInput& in) {
    const std::string id = corvane::safe_token(in.body.get_string("allocation_id"), 64);
    const int64_t now = in.context.now();
    return in.context.db->transaction([&](sqlite3* db) -> ServiceReply {
        const auto a = load_allocation(db, id);
        if (!a || a->server_id != in.caller.server_id) return error_reply(404, "unknown_allocation");
        // Makes the report repeatable: a second one for the same session finds `ended` set,
        // changes nothing and still succeeds, so the count drops once. An allocation whose ticket
        // was never used is left alone too.
        if (a->consumed && !a->ended) {
            Statement end(db, "UPDATE allocations SET session_ended_at = ? WHERE allocation_id = ?");
            end.bind(1, now).bind(2, id).run();
            // Stops at 0 because a heartbeat may already have reported the lower number.
            Statement count(db,
                            "UPDATE game_servers SET current_sessions = MAX(0, current_sessions - 1) "
                            "WHERE server_id = ?");
            count.bind(1, a->server_id).run();
        }
        Dictionary reply;
        reply.set("allocation_id", id);
        return json_reply(reply);
    });
}

// Stores the first result for a match id and ignores later ones. A repeat still gets a success,
// marked as duplicate, so a server unsure whether its first try arrived can send it again.
ServiceReply match_result(CallInput& in) {
    const std::string match_id = in.body.get_string("match_id");
    const std::string lobby_id = in.body.get_string("lobby_id");
    if (match_id.empty() || match_id.size() > 128) return error_reply(400, "invalid_match_id");
    const int64_t now = in.context.now();
    const bool stored = in.context.db->transaction([&](sqlite3* db) {
        Statement add(db,
                      "INSERT OR IGNORE INTO match_results (match_id, lobby_id, server_id, result_json, stored_at) "
                      "VALUES (?, ?, ?, ?, ?)");
        add.bind(1, match_id).bind(2, lobby_id).bind(3, in.caller.server_id).bind(4, plume::json_write(in.body));
        add.bind(5, now).run();
        // 1 when the row went in, 0 when the match id was already there.
        return sqlite3_changes(db) == 1;
    });
    Dictionary reply;
    reply.set("lobby_id", lobby_id);
    reply.set("match_id", match_id);
    reply.set("duplicate", !stored);
    return json_reply(reply);
}

ServiceReply admin_servers(CallInput& in) {
    const int64_t now = in.context.now();
    Array rows = in.context.db->read([&](sqlite3* db) {
        Array out;
        Statement s(db,
                    "SELECT heartbeat_json, status, seen_at, current_sessions FROM game_servers ORDER BY server_id");
        while (s.step()) {
            // Starts from the last heartbeat's body, then lays the table's columns over it,
            // because drain, consume and session_disconnected change those without touching the
            // stored JSON.
            Dictionary row = parsed_or_empty(s.column_text(0)).as_dictionary();
            row.set("status", s.column_text(1));
            row.set("seen_at", s.column_int(2));
            row.set("current_sessions", s.column_int(3));
            // The same limit as allocation uses, so a server shown as not fresh gets no new
            // players.
            row.set("fresh", now - s.column_int(2) < SERVER_FRESH_S);
            out.push_back(row);
        }
        return out;
    });
    Dictionary reply;
    reply.set("servers", rows);
    return json_reply(reply);
}

ServiceReply admin_allocations(CallInput& in) {
    Array rows = in.context.db->read([&](sqlite3* db) {
        Array out;
        Statement s(db,
                    "SELECT allocation_id, account_id, lobby_id, server_id, ticket_used, consumed_at, "
                    "session_ended_at, released_at FROM allocations ORDER BY created_at, allocation_id");
        while (s.step()) {
            Dictionary row;
            row.set("allocation_id", s.column_text(0));
            row.set("account_id", s.column_int(1));
            row.set("lobby_id", s.column_text(2));
            row.set("server_id", s.column_text(3));
            row.set("ticket_used", s.column_int(4) != 0);
            for (int c = 5; c <= 7; ++c) {
                const char* key = c == 5 ? "consumed_at" : c == 6 ? "session_ended_at" : "released_at";
                // A time not reached yet is sent as null, so it cannot be taken for a time of 0.
                row.set(key, s.column_is_null(c) ? plume::Variant() : plume::Variant(s.column_int(c)));
            }
            out.push_back(row);
        }
        return out;
    });
    Dictionary reply;
    reply.set("allocations", rows);
    return json_reply(reply);
}

ServiceReply admin_results(CallInput& in) {
    Array rows = in.context.db->read([&](sqlite3* db) {
        Array out;
        Statement s(db, "SELECT result_json, server_id, stored_at FROM match_results ORDER BY stored_at, match_id");
        while (s.step()) {
            Dictionary row;
            row.set("result", parsed_or_empty(s.column_text(0)));
            row.set("server_id", s.column_text(1));
            row.set("stored_at", s.column_int(2));
            out.push_back(row);
        }
        return out;
    });
    Dictionary reply;
    reply.set("results", rows);
    return json_reply(reply);
}

// Makes a family answer `status` and "error" until a status of 0 clears it.
ServiceReply admin_fail(CallInput& in) {
    const std::string family = in.body.get_string("family");
    // The first four are the families named in register_realtime_family. A route in a family not
    // listed here cannot be made to fail by this call.
    static const char* const FAMILIES[] = {"registry", "admission", "results", "allocation", "lobbies", "account"};
    if (std::find(std::begin(FAMILIES), std::end(FAMILIES), family) == std::end(FAMILIES)) {
        return error_reply(400, "unknown_family");
    }
    // A call without a status reads as 0 and so clears the fault.
    const int64_t status = int_of(in.body, "status");
    std::string error = in.body.get_string("error");
    if (status != 0 && (status < 400 || status > 599)) return error_reply(400, "invalid_status");
    // The fault table is shared with other calls, so it is changed only under its mutex.
    std::lock_guard<std::mutex> lock(in.context.faults_mutex);
    if (status == 0) {
        in.context.faults.erase(family);
    } else {
        in.context.faults[family] = {int(status), error.empty() ? "injected_failure" : error};
    }
    Dictionary reply;
    reply.set("family", family);
    reply.set("status", status);
    return json_reply(reply);
}

}  // namespace

void prune_realtime(sqlite3* db, int64_t now) {
    // Past every answer that names them (a resume is refused as expired for a day after).
    constexpr int64_t KEPT_AFTER_EXPIRY_S = 86400;
    // A comparison with NULL is never true in SQL, so a session still running, used but neither
    // ended nor released, matches none of the three conditions and is kept however old it is.
    Statement allocations(db,
                          "DELETE FROM allocations WHERE released_at < ? OR session_ended_at < ? OR (consumed_at IS "
                          "NULL AND ticket_expires_at < ?)");
    // 86700 seconds in all: at 100000, rows whose time is before 13300 go.
    const int64_t before = now - RESUMABLE_AFTER_END_S - KEPT_AFTER_EXPIRY_S;
    allocations.bind(1, before).bind(2, before).bind(3, before).run();
    Statement nonces(db, "DELETE FROM realtime_nonces WHERE keep_until < ?");
    nonces.bind(1, now).run();
}

// Gives nullptr when the configured secret is not usable, so the caller must check before using
// the result.
std::shared_ptr<corvane::SignedRequestVerifier> make_realtime_verifier(ServiceContext& context) {
    if (!corvane::secret_is_usable(context.config.realtime_secret)) return nullptr;
    return std::make_shared<corvane::SignedRequestVerifier>(context.config.realtime_secret,
                                                            std::make_shared<StoredNonces>(context));
}

// Shared options are copied before each route adds its own, so the base sets stay unchanged. The
// family names are what admin_fail refers to.
void register_realtime_family(Router& router) {
    const RouteOptions signed_call = RouteOptions().with_auth(Auth::SIGNED);
    const RouteOptions registry = RouteOptions(signed_call).in_family("registry").needing({"server_id"});
    router.add("POST", "/api/games/realtime/server/heartbeat", registry, heartbeat);
    router.add("POST", "/api/games/realtime/server/drain", registry, drain);
    // No required fields are listed, as consume answers missing credentials with an error of its
    // own.
    router.add("POST", "/api/games/realtime/server/admission/consume", RouteOptions(signed_call).in_family("admission"),
               consume);
    router.add("POST", "/api/games/realtime/server/session/disconnected",
               RouteOptions(signed_call).in_family("admission").needing({"allocation_id"}), session_disconnected);
    router.add("POST", "/api/games/marrowby/server/result",
               RouteOptions(signed_call).in_family("results").needing({"match_id"}), match_result);
    const RouteOptions account = RouteOptions().with_auth(Auth::ACCOUNT).in_family("allocation");
    router.add("POST", "/api/games/realtime/allocate", RouteOptions(account).needing({"lobby_id"}), allocate);
    router.add("POST", "/api/games/realtime/allocation/release", RouteOptions(account).needing({"allocation_id"}),
               release);
    const RouteOptions admin = RouteOptions().with_auth(Auth::ADMIN);
    router.add("POST", "/_local/realtime/servers", admin, admin_servers);
    router.add("POST", "/_local/realtime/allocations", admin, admin_allocations);
    router.add("POST", "/_local/realtime/results", admin, admin_results);
    router.add("POST", "/_local/fail", RouteOptions(admin).needing({"family"}), admin_fail);
}

}  // namespace marrowby::service
