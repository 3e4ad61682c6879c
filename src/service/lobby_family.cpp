// The native lobby store: who is in which lobby before a game server exists. A lobby has one host
// for life, a join code, up to four members; members that stop heartbeating are dropped and an
// empty lobby goes.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "kit/kit_common.hpp"
#include "plume/crypto.hpp"
#include "plume/json.hpp"
#include "service/service_router.hpp"

namespace marrowby::service {

using plume::Array;
using plume::Dictionary;

namespace {

// Three missed heartbeats of 45 s.
constexpr int64_t MEMBER_SILENCE_S = 135;
constexpr std::string_view JOIN_CODE_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// The only body fields that create copies into a lobby's settings; admin_make stores its settings
// dictionary without this filter.
constexpr const char* SETTING_KEYS[] = {"game_mode", "map", "difficulty", "shift_start", "story_level"};

// The public form of an account id, such as "acct:7". Host, viewer and player ids all pass through
// here, so a client can compare them as text.
std::string player_id(int64_t account) { return "acct:" + std::to_string(account); }

// Members go first, because the second statement finds the empty lobbies by the members that
// remain. At 1000 the cut is 865: a member last seen at 864 is dropped, one seen at 865 stays. A
// silent host is dropped like anyone else, and the lobby lives on while another member remains.
void drop_silent_members(sqlite3* db, int64_t now) {
    Statement drop(db, "DELETE FROM lobby_members WHERE seen_at < ?");
    drop.bind(1, now - MEMBER_SILENCE_S).run();
    Statement empty(db, "DELETE FROM lobbies WHERE lobby_id NOT IN (SELECT lobby_id FROM lobby_members)");
    empty.run();
}

// Builds the player list in joining order, with the account id settling ties. After the host has
// left, no entry has the role "host", since the role comes from comparing with the lobby's fixed
// host.
Array lobby_players(sqlite3* db, const std::string& lobby_id, int64_t host) {
    Statement s(db,
                "SELECT m.account_id, a.display_name, m.profile_json FROM lobby_members m JOIN accounts a ON "
                "a.id = m.account_id WHERE m.lobby_id = ? ORDER BY m.joined_at, m.account_id");
    s.bind(1, lobby_id);
    Array players;
    while (s.step()) {
        // The member's own profile is the base and the server's fields are set over it. In the
        // other order a profile could replace the id, name or role that others see. A profile that
        // is not a JSON object counts as empty.
        const plume::Variant profile = plume::json_parse_value(s.column_text(2));
        Dictionary p = profile.is_dictionary() ? profile.as_dictionary() : Dictionary();
        p.set("id", player_id(s.column_int(0)));
        p.set("name", s.column_text(1));
        p.set("role", s.column_int(0) == host ? "host" : "player");
        p.set("connected", true);
        players.push_back(p);
    }
    return players;
}

// One row of the lobbies table. The settings stay JSON text and are parsed only when a reply is
// built.
struct LobbyRow {
    std::string lobby_id, code, visibility, settings_json;
    int64_t host = 0, max_players = 4;
};

// `where` becomes part of the SQL text, so it must be a column name written in the code, as "code"
// and "lobby_id" are here; only `value` may come from a request, because it is bound. The result
// is empty when no row matches.
std::optional<LobbyRow> load_lobby(sqlite3* db, const std::string& where, const std::string& value) {
    Statement s(db,
                "SELECT lobby_id, code, visibility, settings_json, host_account_id, max_players FROM lobbies "
                "WHERE " +
                    where + " = ?");
    s.bind(1, value);
    if (!s.step()) return std::nullopt;
    // Filled by position: the selected columns must keep the order of LobbyRow's fields.
    return LobbyRow{s.column_text(0), s.column_text(1), s.column_text(2),
                    s.column_text(3), s.column_int(4),  s.column_int(5)};
}

// The full view of a lobby, including the members' profiles. It is made for one viewer, as
// viewer_id and is_host depend on who asks, so a record built for one member must not be handed to
// another. The join code goes out under two names with the same value.
Dictionary lobby_record(sqlite3* db, const LobbyRow& lobby, int64_t viewer) {
    Dictionary r;
    r.set("lobby_id", lobby.lobby_id);
    r.set("code", lobby.code);
    r.set("room_code", lobby.code);
    r.set("viewer_id", player_id(viewer));
    r.set("is_host", viewer == lobby.host);
    r.set("host_id", player_id(lobby.host));
    r.set("status", "lobby");
    r.set("visibility", lobby.visibility);
    r.set("max_players", lobby.max_players);
    const plume::Variant settings = plume::json_parse_value(lobby.settings_json);
    r.set("settings", settings.is_dictionary() ? settings : plume::Variant(Dictionary()));
    r.set("players", lobby_players(db, lobby.lobby_id, lobby.host));
    return r;
}

// Whether anyone is still in the lobby: a member counts unless every game server session it
// had for the lobby has ended (the server reports each end) or was released, so a lobby whose
// crew all quit is not offered while the server still keeps their places for their return.
bool has_present_member(sqlite3* db, const std::string& lobby_id) {
    // A member without any allocation for this lobby counts as present, and so does one with an
    // old ended allocation and a newer open one. A member whose allocations are all ended or
    // released does not. One present member is enough.
    Statement s(db,
                "SELECT 1 FROM lobby_members m WHERE m.lobby_id = ? AND (NOT EXISTS (SELECT 1 FROM allocations a "
                "WHERE a.lobby_id = m.lobby_id AND a.account_id = m.account_id) OR EXISTS (SELECT 1 FROM "
                "allocations a WHERE a.lobby_id = m.lobby_id AND a.account_id = m.account_id AND "
                "a.session_ended_at IS NULL AND a.released_at IS NULL)) LIMIT 1");
    s.bind(1, lobby_id);
    return s.step();
}

int64_t member_count(sqlite3* db, const std::string& lobby_id) {
    Statement s(db, "SELECT COUNT(*) FROM lobby_members WHERE lobby_id = ?");
    s.bind(1, lobby_id);
    // The step needs no check for a missing row: COUNT gives one row even for an unknown lobby,
    // with the value 0.
    s.step();
    return s.column_int(0);
}

// Joining again is harmless. The conflict branch refreshes only seen_at, so a returning member
// keeps its profile and its place in the joining order.
void add_member(sqlite3* db, const std::string& lobby_id, int64_t account, int64_t now) {
    Statement add(
        db,
        "INSERT INTO lobby_members (lobby_id, account_id, profile_json, joined_at, seen_at) "
        "VALUES (?, ?, '{}', ?, ?) ON CONFLICT (lobby_id, account_id) DO UPDATE SET seen_at = excluded.seen_at");
    add.bind(1, lobby_id).bind(2, account).bind(3, now).bind(4, now).run();
}

// A new lobby with its host as the first member.
LobbyRow make_lobby(sqlite3* db, int64_t host, const std::string& visibility, int64_t max_players,
                    const Dictionary& settings, int64_t now) {
    LobbyRow lobby;
    lobby.lobby_id = "lobby_" + random_token(12);
    lobby.host = host;
    // Anything except "code", an empty value included, makes the lobby public. The size is forced
    // into range instead of refused: 0 becomes 1 and 9 becomes 4.
    lobby.visibility = visibility == "code" ? "code" : "public";
    lobby.max_players = std::clamp<int64_t>(max_players, 1, 4);
    lobby.settings_json = plume::json_write(settings);
    // Draws until the code is free. The insert below must share a transaction with this check,
    // which the callers provide.
    for (;;) {
        lobby.code = new_join_code();
        Statement taken(db, "SELECT 1 FROM lobbies WHERE code = ?");
        taken.bind(1, lobby.code);
        if (!taken.step()) break;
    }
    Statement add(db,
                  "INSERT INTO lobbies (lobby_id, code, host_account_id, visibility, max_players, settings_json, "
                  "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
    add.bind(1, lobby.lobby_id).bind(2, lobby.code).bind(3, host).bind(4, lobby.visibility);
    add.bind(5, lobby.max_players).bind(6, lobby.settings_json).bind(7, now).run();
    // The host has to be added in the same transaction: a lobby without members is deleted by the
    // next drop_silent_members.
    add_member(db, lobby.lobby_id, host, now);
    return lobby;
}

ServiceReply lobby_reply(sqlite3* db, const LobbyRow& lobby, int64_t viewer) {
    Dictionary reply;
    reply.set("lobby", lobby_record(db, lobby, viewer));
    return json_reply(reply);
}

// Although it serves a GET, this writes: silent members are swept first, so the lobbies and counts
// shown are current. It needs a transaction for that, where admin_list manages with a read.
ServiceReply list(CallInput& in) {
    const int64_t now = in.context.now();
    return in.context.db->transaction([&](sqlite3* db) {
        drop_silent_members(db, now);
        std::vector<LobbyRow> rows;
        Statement s(db, "SELECT lobby_id FROM lobbies WHERE visibility = 'public' ORDER BY created_at, lobby_id");
        while (s.step()) rows.push_back(*load_lobby(db, "lobby_id", s.column_text(0)));
        Array lobbies;
        for (const LobbyRow& lobby : rows) {
            if (!has_present_member(db, lobby.lobby_id)) continue;
            Dictionary row;
            row.set("lobby_id", lobby.lobby_id);
            row.set("code", lobby.code);
            row.set("player_count", member_count(db, lobby.lobby_id));
            row.set("max_players", lobby.max_players);
            const plume::Variant settings = plume::json_parse_value(lobby.settings_json);
            row.set("settings", settings.is_dictionary() ? settings : plume::Variant(Dictionary()));
            // The list may be read without signing in, so players are cut down to name and role;
            // ids and profiles stay with lobby_record.
            Array players;
            const Array full = lobby_players(db, lobby.lobby_id, lobby.host);
            for (size_t i = 0; i < full.size(); ++i) {
                Dictionary p;
                p.set("name", full[i].as_dictionary().get("name", ""));
                p.set("role", full[i].as_dictionary().get("role", ""));
                players.push_back(p);
            }
            row.set("players", players);
            lobbies.push_back(row);
        }
        Dictionary reply;
        reply.set("lobbies", lobbies);
        return json_reply(reply);
    });
}

// Unknown fields of the body are ignored, not refused. A missing max_players becomes 4, and
// make_lobby clamps whatever was sent.
ServiceReply create(CallInput& in) {
    Dictionary settings;
    for (const char* key : SETTING_KEYS) {
        if (in.body.has(key)) settings.set(key, in.body.get(key, plume::Variant()));
    }
    const int64_t max_players = in.body.get("max_players", 4).as_int();
    const int64_t now = in.context.now();
    return in.context.db->transaction([&](sqlite3* db) {
        const LobbyRow lobby =
            make_lobby(db, in.caller.account_id, in.body.get_string("visibility"), max_players, settings, now);
        return lobby_reply(db, lobby, in.caller.account_id);
    });
}

ServiceReply join(CallInput& in) {
    std::string code;
    for (const char c : in.body.get_string("room_code")) {
        // The cast is needed because toupper is undefined for negative char values. Letters are
        // raised and everything except A to Z and 0 to 9 is skipped, so "ab-12 c3" becomes
        // "AB12C3".
        const char upper = char(std::toupper(static_cast<unsigned char>(c)));
        if (code.size() < 12 && ((upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9')))
            code.push_back(upper);
    }
    const std::string lobby_id = lobby_id_of(in.body);
    const int64_t now = in.context.now();
    return in.context.db->transaction([&](sqlite3* db) -> ServiceReply {
        drop_silent_members(db, now);
        // A usable code wins over a lobby id. If that code is unknown the call fails, without
        // falling back to the id.
        auto lobby = !code.empty() ? load_lobby(db, "code", code) : load_lobby(db, "lobby_id", lobby_id);
        if (!lobby) return error_reply(404, "lobby_not_found");
        Statement member(db, "SELECT 1 FROM lobby_members WHERE lobby_id = ? AND account_id = ?");
        member.bind(1, lobby->lobby_id).bind(2, in.caller.account_id);
        // Someone already in the lobby gets through even when it is full. With 4 of 4 places
        // taken, a member joins again and a newcomer gets 409. The sweep above has already freed
        // the places of silent members.
        if (!member.step() && member_count(db, lobby->lobby_id) >= lobby->max_players) {
            return error_reply(409, "lobby_full");
        }
        add_member(db, lobby->lobby_id, in.caller.account_id, now);
        return lobby_reply(db, *lobby, in.caller.account_id);
    });
}

// Calls of a member on its own lobby.
template <class Work>
ServiceReply as_member(CallInput& in, Work work) {
    // Runs `work` only for a current member, in the same transaction as the check. The sweep comes
    // first and can remove the caller itself: after more than 135 s of silence its next call gets
    // 404 and it has to join again. A stranger gets that same answer, as if the lobby did not
    // exist.
    const std::string lobby_id = lobby_id_of(in.body);
    const int64_t now = in.context.now();
    return in.context.db->transaction([&](sqlite3* db) -> ServiceReply {
        drop_silent_members(db, now);
        const auto lobby = load_lobby(db, "lobby_id", lobby_id);
        Statement member(db, "SELECT 1 FROM lobby_members WHERE lobby_id = ? AND account_id = ?");
        member.bind(1, lobby_id).bind(2, in.caller.account_id);
        if (!lobby || !member.step()) return error_reply(404, "lobby_not_found");
        return work(db, *lobby, now);
    });
}

ServiceReply profile(CallInput& in) {
    const plume::Variant& profile = in.body.get("profile", plume::Variant());
    if (!profile.is_dictionary()) return error_reply(400, "invalid_profile");
    return as_member(in, [&](sqlite3* db, const LobbyRow& lobby, int64_t now) {
        // The stored profile is replaced as a whole, not merged, so a field the client leaves out
        // is gone. The update also sets seen_at and thus counts as a heartbeat.
        Statement s(db, "UPDATE lobby_members SET profile_json = ?, seen_at = ? WHERE lobby_id = ? AND account_id = ?");
        s.bind(1, plume::json_write(profile)).bind(2, now).bind(3, lobby.lobby_id).bind(4, in.caller.account_id).run();
        return lobby_reply(db, lobby, in.caller.account_id);
    });
}

// Besides keeping the member alive, the reply carries the whole lobby, so a client learns of
// arrivals and departures from its own heartbeats.
ServiceReply heartbeat(CallInput& in) {
    return as_member(in, [&](sqlite3* db, const LobbyRow& lobby, int64_t now) {
        Statement s(db, "UPDATE lobby_members SET seen_at = ? WHERE lobby_id = ? AND account_id = ?");
        s.bind(1, now).bind(2, lobby.lobby_id).bind(3, in.caller.account_id).run();
        return lobby_reply(db, lobby, in.caller.account_id);
    });
}

// When the host leaves, nobody takes over: the host field stays as it is and the others remain
// members.
ServiceReply leave(CallInput& in) {
    return as_member(in, [&](sqlite3* db, const LobbyRow& lobby, int64_t) {
        Statement s(db, "DELETE FROM lobby_members WHERE lobby_id = ? AND account_id = ?");
        s.bind(1, lobby.lobby_id).bind(2, in.caller.account_id).run();
        // The last one out removes the lobby at once, so its join code is free without waiting for
        // a sweep.
        if (member_count(db, lobby.lobby_id) == 0) {
            Statement gone(db, "DELETE FROM lobbies WHERE lobby_id = ?");
            gone.bind(1, lobby.lobby_id).run();
        }
        Dictionary reply;
        reply.set("lobby_id", lobby.lobby_id);
        return json_reply(reply);
    });
}

// The operator's lobby: "host" and "members" are user names (made on first use).
ServiceReply admin_make(CallInput& in) {
    const int64_t now = in.context.now();
    const plume::Variant& settings = in.body.get("settings", Dictionary());
    return in.context.db->transaction([&](sqlite3* db) -> ServiceReply {
        const int64_t host = account_by_name(db, in.body.get_string("host"), "", now);
        // Nothing of the lobby exists yet at this point, so an ordinary error reply will do.
        if (host == 0) return error_reply(400, "invalid_username");
        const LobbyRow lobby =
            make_lobby(db, host, in.body.get_string("visibility"), in.body.get("max_players", 4).as_int(),
                       settings.is_dictionary() ? settings.as_dictionary() : Dictionary(), now);
        const Array members = in.body.get("members", Array()).as_array();
        for (size_t i = 0; i < members.size(); ++i) {
            const int64_t account = account_by_name(db, members[i].as_string(), "", now);
            // The lobby is already inserted by now, so a bad name leaves by exception and not as a
            // normal result of the transaction. Naming the host again among the members is
            // harmless, thanks to the upsert in add_member.
            if (account == 0) throw CallError{400, "invalid_username"};
            add_member(db, lobby.lobby_id, account, now);
        }
        return lobby_reply(db, lobby, host);
    });
}

// Shows lobbies of every visibility and does not sweep, so members past their silence limit can
// still appear. Each record is built as its host sees it, hence is_host is true throughout.
ServiceReply admin_list(CallInput& in) {
    return in.context.db->read([&](sqlite3* db) {
        std::vector<LobbyRow> rows;
        Statement s(db, "SELECT lobby_id FROM lobbies ORDER BY created_at, lobby_id");
        while (s.step()) rows.push_back(*load_lobby(db, "lobby_id", s.column_text(0)));
        Array lobbies;
        for (const LobbyRow& lobby : rows) lobbies.push_back(lobby_record(db, lobby, lobby.host));
        Dictionary reply;
        reply.set("lobbies", lobbies);
        return json_reply(reply);
    });
}

// Moves the service's clock for lifetimes that are read through context.now(). Shifting by 136 s
// makes the next sweep drop a member seen just before; 135 s does not.
ServiceReply admin_clock(CallInput& in) {
    // A century either way is more than any expiry test needs and keeps `now` far from overflow.
    constexpr double MAX_SHIFT_S = 100.0 * 366 * 86400;
    const double asked = in.body.get("seconds", 0).as_float();
    // NaN would pass through the clamp, and turning it into an integer is undefined.
    if (!std::isfinite(asked)) return error_reply(400, "invalid_seconds");
    // Shifts add up: 100 and then 50 give 150, and -150 brings the clock back. The bound applies
    // to the total, not to each step. Fractions are cut, so a total of 1.9 is stored as 1.
    const double total = std::clamp(double(in.context.clock_shift.load()) + asked, -MAX_SHIFT_S, MAX_SHIFT_S);
    in.context.clock_shift = int64_t(total);
    Dictionary reply;
    reply.set("clock_shift", in.context.clock_shift.load());
    // Read after the store, so the reply shows the shifted time.
    reply.set("now", in.context.now());
    return json_reply(reply);
}

}  // namespace

// Byte 251 gives index 35, the final '9', and 252 to 255 are thrown away. The result may already
// be in use; make_lobby checks that. Six characters fit within the twelve that join keeps of a
// typed code.
std::string new_join_code() {
    std::string code;
    while (code.size() < 6) {
        const plume::Bytes raw = plume::random_bytes(12);
        if (raw.empty()) throw StorageError("the random generator failed");
        for (uint8_t b : raw) {
            // 252 = 7 * 36: rejection keeps every character equally likely.
            if (b < 252 && code.size() < 6) code.push_back(JOIN_CODE_ALPHABET[b % JOIN_CODE_ALPHABET.size()]);
        }
    }
    return code;
}

void register_lobby_family(Router& router) {
    const std::string root = "/api/games/marrowby-native/lobbies";
    // A shared base. Each route that needs more copies it first, so its extra limits or fields do
    // not leak into the others.
    const RouteOptions account = RouteOptions().with_auth(Auth::ACCOUNT).in_family("lobbies");
    router.add("GET", root, RouteOptions().with_auth(Auth::OPTIONAL).in_family("lobbies"), list);
    router.add("POST", root + "/create", account, create);
    // No field is declared as needed, because either room_code or lobby_id will do; join answers
    // 404 when neither finds a lobby.
    router.add("POST", root + "/join",
               RouteOptions(account).limited_by_address(JOIN_BY_ADDRESS).limited_by_account(JOIN_BY_ACCOUNT), join);
    router.add("POST", root + "/profile", RouteOptions(account).needing({"lobby_id", "profile"}), profile);
    router.add("POST", root + "/leave", RouteOptions(account).needing({"lobby_id"}), leave);
    router.add("POST", root + "/heartbeat", RouteOptions(account).needing({"lobby_id"}), heartbeat);
    const RouteOptions admin = RouteOptions().with_auth(Auth::ADMIN);
    router.add("POST", "/_local/lobbies/make", RouteOptions(admin).needing({"host"}), admin_make);
    router.add("POST", "/_local/lobbies", admin, admin_list);
    router.add("POST", "/_local/clock/shift", RouteOptions(admin).needing({"seconds"}), admin_clock);
}

}  // namespace marrowby::service
