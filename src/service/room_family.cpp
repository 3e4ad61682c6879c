// The kit's rooms: who plays with whom for games whose host player runs the game. A room belongs
// to one game key and protocol, has one host for life, a join code, a visibility and 2 to 32
// places; members heartbeat every 30 s, one silent for 90 s is dropped and an empty room goes.
// Room ids start with "room_", so an allocation knows which store its lobby id names.
#include <algorithm>
#include <cctype>

#include "kit/kit_common.hpp"
#include "service/service_router.hpp"

namespace marrowby::service {

using plume::Array;
using plume::Dictionary;

namespace {

// Three missed heartbeats of 30 s.
constexpr int64_t MEMBER_SILENCE_S = 90;
constexpr int64_t MIN_PLAYERS = 2;
constexpr int64_t MAX_PLAYERS = 32;
constexpr size_t CODE_MAX_CHARACTERS = 12;

// load_room fills this by position, so the order of the fields must match the order of its SELECT
// list.
struct RoomRow {
    std::string lobby_id, code, game_key, protocol, visibility;
    int64_t host = 0, max_players = 4;
};

// Has no timer behind it: list, create, join and as_member call it first in their transactions, so
// what they read next holds no expired member.
void drop_silent_members(sqlite3* db, int64_t now) {
    Statement drop(db, "DELETE FROM room_members WHERE seen_at < ?");
    // The limit itself still counts as present: at now = 1000 a member seen at 910 stays and one
    // seen at 909 goes.
    drop.bind(1, now - MEMBER_SILENCE_S).run();
    // Must come after the member delete, which is what empties a room.
    Statement empty(db, "DELETE FROM rooms WHERE lobby_id NOT IN (SELECT lobby_id FROM room_members)");
    empty.run();
}

// A column name cannot be bound, so it is joined into the SQL text; pass only fixed names such as
// "lobby_id" or "code", never request input. The game key must match too, so a room of another
// game reads as absent.
std::optional<RoomRow> load_room(sqlite3* db, const std::string& column, const std::string& value,
                                 const std::string& game_key) {
    Statement s(db,
                "SELECT lobby_id, code, game_key, protocol_version, visibility, host_account_id, max_players FROM "
                "rooms WHERE " +
                    column + " = ? AND game_key = ?");
    s.bind(1, value).bind(2, game_key);
    if (!s.step()) return std::nullopt;
    return RoomRow{s.column_text(0), s.column_text(1), s.column_text(2), s.column_text(3),
                   s.column_text(4), s.column_int(5),  s.column_int(6)};
}

int64_t member_count(sqlite3* db, const std::string& lobby_id) {
    Statement s(db, "SELECT COUNT(*) FROM room_members WHERE lobby_id = ?");
    s.bind(1, lobby_id);
    // COUNT gives one row even when nobody is in the room, so the result of step needs no test.
    s.step();
    return s.column_int(0);
}

bool is_room_member(sqlite3* db, const std::string& lobby_id, int64_t account) {
    Statement s(db, "SELECT 1 FROM room_members WHERE lobby_id = ? AND account_id = ?");
    s.bind(1, lobby_id).bind(2, account);
    return s.step();
}

// Joining again refreshes seen_at but keeps joined_at, so a returning member keeps its place in
// the player list.
void add_member(sqlite3* db, const std::string& lobby_id, int64_t account, int64_t now) {
    Statement add(db,
                  "INSERT INTO room_members (lobby_id, account_id, joined_at, seen_at) VALUES (?, ?, ?, ?) "
                  "ON CONFLICT (lobby_id, account_id) DO UPDATE SET seen_at = excluded.seen_at");
    add.bind(1, lobby_id).bind(2, account).bind(3, now).bind(4, now).run();
}

Dictionary room_record(sqlite3* db, const RoomRow& room, int64_t viewer) {
    Statement s(db,
                "SELECT m.account_id, a.display_name FROM room_members m JOIN accounts a ON a.id = m.account_id "
                "WHERE m.lobby_id = ? ORDER BY m.joined_at, m.account_id");
    s.bind(1, room.lobby_id);
    Array players;
    while (s.step()) {
        Dictionary p;
        p.set("name", s.column_text(1));
        p.set("role", s.column_int(0) == room.host ? "host" : "player");
        players.push_back(p);
    }
    // Looked up apart from the members, because the host can leave while the room lives on with
    // others. A host without an account row gives an empty name.
    Statement host(db, "SELECT display_name FROM accounts WHERE id = ?");
    host.bind(1, room.host);
    const std::string host_name = host.step() ? host.column_text(0) : std::string();
    Dictionary r;
    r.set("lobby_id", room.lobby_id);
    r.set("room_code", room.code);
    r.set("host_name", host_name);
    r.set("name", host_name);
    r.set("visibility", room.visibility);
    r.set("protocol_version", room.protocol);
    r.set("players", players);
    r.set("player_count", static_cast<int64_t>(players.size()));
    r.set("max_players", room.max_players);
    r.set("is_host", viewer == room.host);
    return r;
}

ServiceReply room_reply(sqlite3* db, const RoomRow& room, int64_t viewer) {
    Dictionary reply;
    reply.set("lobby", room_record(db, room, viewer));
    return json_reply(reply);
}

// Create stores the cleaned key, so every lookup must clean its input the same way to match it.
std::string game_key_of(const std::string& text) { return corvane::safe_token(text, 80); }

// The public rooms of the game (of the protocol, when one is asked for) and every room the caller
// is in, whatever its visibility: a client that lost a reply finds its room there.
ServiceReply list(CallInput& in) {
    const std::string game_key = game_key_of(in.request.query_value("game_key"));
    const std::string protocol = corvane::safe_token(in.request.query_value("protocol_version"), 80);
    if (game_key.empty()) return error_reply(400, "invalid_game_key");
    const int64_t now = in.context.now();
    return in.context.db->transaction([&](sqlite3* db) {
        drop_silent_members(db, now);
        // The protocol is bound twice: an empty one makes the first test true and lets every
        // public room through. The EXISTS branch ignores protocol and visibility, but the game key
        // applies to both branches.
        Statement s(db,
                    "SELECT lobby_id FROM rooms r WHERE game_key = ? AND ((visibility = 'public' AND (? = '' OR "
                    "protocol_version = ?)) OR EXISTS (SELECT 1 FROM room_members m WHERE m.lobby_id = r.lobby_id "
                    "AND m.account_id = ?)) ORDER BY created_at, lobby_id");
        s.bind(1, game_key).bind(2, protocol).bind(3, protocol).bind(4, in.caller.account_id);
        std::vector<std::string> ids;
        while (s.step()) ids.push_back(s.column_text(0));
        Array rows;
        // load_room can be dereferenced untested, since each id was read with the same game key in
        // this same transaction.
        for (const std::string& id : ids)
            rows.push_back(room_record(db, *load_room(db, "lobby_id", id, game_key), in.caller.account_id));
        Dictionary reply;
        reply.set("lobbies", rows);
        return json_reply(reply);
    });
}

ServiceReply create(CallInput& in) {
    const std::string game_key = game_key_of(in.body.get_string("game_key"));
    const std::string protocol = corvane::safe_token(in.body.get_string("protocol_version"), 80);
    if (game_key.empty()) return error_reply(400, "invalid_game_key");
    if (protocol.empty()) return error_reply(400, "invalid_protocol_version");
    RoomRow room;
    room.game_key = game_key;
    room.protocol = protocol;
    room.host = in.caller.account_id;
    // Only the exact word "code" hides the room from the public list; anything else, or nothing,
    // makes it public.
    room.visibility = in.body.get_string("visibility") == "code" ? "code" : "public";
    // A request for 100 places gives 32, one for 0 gives 2, and none at all gives 4.
    room.max_players = std::clamp<int64_t>(in.body.get("max_players", 4).as_int(), MIN_PLAYERS, MAX_PLAYERS);
    const int64_t now = in.context.now();
    return in.context.db->transaction([&](sqlite3* db) {
        drop_silent_members(db, now);
        // The prefix is what is_room_id tests for, so the two must change together.
        room.lobby_id = "room_" + random_token(12);
        // Draws until no stored room has the code. The search covers all games, and the sweep
        // above has already freed the codes of rooms it removed.
        for (;;) {
            room.code = new_join_code();
            Statement taken(db, "SELECT 1 FROM rooms WHERE code = ?");
            taken.bind(1, room.code);
            if (!taken.step()) break;
        }
        Statement add(db,
                      "INSERT INTO rooms (lobby_id, code, game_key, protocol_version, host_account_id, visibility, "
                      "max_players, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        add.bind(1, room.lobby_id).bind(2, room.code).bind(3, room.game_key).bind(4, room.protocol);
        add.bind(5, room.host).bind(6, room.visibility).bind(7, room.max_players).bind(8, now).run();
        // The host must become a member in the same transaction, or the next sweep would delete
        // the new room as empty.
        add_member(db, room.lobby_id, room.host, now);
        return room_reply(db, room, room.host);
    });
}

ServiceReply join(CallInput& in) {
    const std::string game_key = game_key_of(in.body.get_string("game_key"));
    const std::string protocol = corvane::safe_token(in.body.get_string("protocol_version"), 80);
    if (game_key.empty()) return error_reply(400, "invalid_game_key");
    std::string code;
    for (const char c : in.body.get_string("room_code")) {
        // The cast matters: toupper is undefined for negative char values, which bytes outside
        // ASCII can be.
        const char upper = char(std::toupper(static_cast<unsigned char>(c)));
        // Separators are skipped and do not count toward the limit, so "ab-12 cd" becomes
        // "AB12CD". Characters past the twelfth kept one are ignored.
        if (code.size() < CODE_MAX_CHARACTERS && ((upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9')))
            code.push_back(upper);
    }
    if (code.empty()) return error_reply(400, "invalid_room_code");
    const int64_t now = in.context.now();
    return in.context.db->transaction([&](sqlite3* db) -> ServiceReply {
        drop_silent_members(db, now);
        const auto room = load_room(db, "code", code, game_key);
        if (!room) return error_reply(404, "room_not_found");
        // A caller that sends no protocol is let in without this check.
        if (!protocol.empty() && protocol != room->protocol) return error_reply(409, "room_protocol_mismatch");
        // Membership is tested before the count so that a repeated join works in a full room: with
        // 4 of 4 places taken, one of the four gets the room again and a fifth account gets 409.
        if (!is_room_member(db, room->lobby_id, in.caller.account_id) &&
            member_count(db, room->lobby_id) >= room->max_players) {
            return error_reply(409, "room_full");
        }
        add_member(db, room->lobby_id, in.caller.account_id, now);
        return room_reply(db, *room, in.caller.account_id);
    });
}

// Calls of a member on its own room.
template <class Work>
ServiceReply as_member(CallInput& in, Work work) {
    // An empty key is not refused here as in the other calls; create stores no room under one, so
    // it ends as room_not_found.
    const std::string game_key = game_key_of(in.body.get_string("game_key"));
    const std::string lobby_id = lobby_id_of(in.body);
    const int64_t now = in.context.now();
    return in.context.db->transaction([&](sqlite3* db) -> ServiceReply {
        // Sweeping before the membership test means a heartbeat that comes too late cannot revive
        // its member: it gets 404 and the client has to join again.
        drop_silent_members(db, now);
        const auto room = load_room(db, "lobby_id", lobby_id, game_key);
        // A missing room and a room the caller is not in give the same answer, so an outsider
        // cannot tell them apart.
        if (!room || !is_room_member(db, lobby_id, in.caller.account_id)) return error_reply(404, "room_not_found");
        // The work runs inside the transaction, so the room and membership just checked still hold
        // while it writes.
        return work(db, *room, now);
    });
}

ServiceReply heartbeat(CallInput& in) {
    return as_member(in, [&](sqlite3* db, const RoomRow& room, int64_t now) {
        Statement s(db, "UPDATE room_members SET seen_at = ? WHERE lobby_id = ? AND account_id = ?");
        s.bind(1, now).bind(2, room.lobby_id).bind(3, in.caller.account_id).run();
        // The full room goes back each time, so a client learns of players coming and going from
        // its heartbeats alone.
        return room_reply(db, room, in.caller.account_id);
    });
}

ServiceReply leave(CallInput& in) {
    return as_member(in, [&](sqlite3* db, const RoomRow& room, int64_t) {
        Statement s(db, "DELETE FROM room_members WHERE lobby_id = ? AND account_id = ?");
        s.bind(1, room.lobby_id).bind(2, in.caller.account_id).run();
        // The last one out removes the room at once, which frees its code without waiting for a
        // sweep. If others remain the room stays, and its stored host does not change even when
        // the host is the one leaving.
        if (member_count(db, room.lobby_id) == 0) {
            Statement gone(db, "DELETE FROM rooms WHERE lobby_id = ?");
            gone.bind(1, room.lobby_id).run();
        }
        Dictionary reply;
        reply.set("lobby_id", room.lobby_id);
        return json_reply(reply);
    });
}

}  // namespace

// Looks at the prefix only; a true result does not mean that the room exists.
bool is_room_id(std::string_view lobby_id) { return lobby_id.starts_with("room_"); }

void register_room_family(Router& router) {
    const std::string root = "/api/games/rooms";
    // The shared base for all five routes; those that need more extend a copy, so list keeps the
    // plain options.
    const RouteOptions account = RouteOptions().with_auth(Auth::ACCOUNT).in_family("rooms");
    router.add("GET", root + "/list", account, list);
    router.add("POST", root + "/create", RouteOptions(account).needing({"game_key"}), create);
    // Join alone carries limits here, one by address and one by account.
    router.add("POST", root + "/join",
               RouteOptions(account)
                   .needing({"game_key", "room_code"})
                   .limited_by_address(JOIN_BY_ADDRESS)
                   .limited_by_account(JOIN_BY_ACCOUNT),
               join);
    router.add("POST", root + "/heartbeat", RouteOptions(account).needing({"game_key", "lobby_id"}), heartbeat);
    router.add("POST", root + "/leave", RouteOptions(account).needing({"game_key", "lobby_id"}), leave);
}

}  // namespace marrowby::service
