/*
 * Drives the room calls of a running service over HTTP with several linked accounts, from creating
 * a room to being allocated a game server for it. The fixture's helpers build on one another: a
 * call fills in the game key, its reply is unwrapped to the caller's view of the lobby, and list
 * rows are searched by lobby id. Time limits are tested by shifting the service's clock instead of
 * waiting. The tests share one service, so they use separate account names and look rooms up by id
 * instead of counting rows.
 */
#include "service/realtime_fixture.hpp"

using namespace marrowby::testing;
using plume::Array;
using plume::Dictionary;

namespace {

constexpr const char* GAME = "roomgame";
constexpr const char* PROTOCOL = "roomgame-rooms-v1";

class ServiceRooms : public RealtimeSuite {
protected:
    plume::HttpResponse call(const std::string& token, const std::string& sub, Dictionary body) {
        // Filled in only when the key is absent, so a test can still send an empty game_key and
        // have it reach the service.
        if (!body.has("game_key")) body.set("game_key", GAME);
        return calls_->post("/api/games/rooms/" + sub, body, token);
    }
    Dictionary room_of(const plume::HttpResponse& r) {
        // EXPECT is used because gtest's ASSERT macros need a function returning void. A wrong
        // status is therefore recorded and the test carries on with whatever lobby the reply
        // holds.
        EXPECT_EQ(r.status, 200) << r.body;
        return ServiceCalls::record(r).get("lobby", Dictionary()).as_dictionary();
    }
    Dictionary created(const std::string& token, const std::string& visibility, int64_t max_players) {
        return room_of(
            call(token, "create",
                 rec({{"protocol_version", PROTOCOL}, {"visibility", visibility}, {"max_players", max_players}})));
    }
    // The query is appended straight after the game key, so a non-empty one has to begin with "&".
    Array rows(const std::string& token, const std::string& query) {
        const auto r = calls_->get("/api/games/rooms/list?game_key=" + std::string(GAME) + query,
                                   {{"Authorization", "Bearer " + token}});
        EXPECT_EQ(r.status, 200) << r.body;
        return ServiceCalls::record(r).get("lobbies", Array()).as_array();
    }
    // Copies the match into the caller's out and returns out's address, because callers pass a
    // temporary array that is gone after the statement. The next match overwrites it, and when
    // nothing matches out keeps its old contents, so check the pointer before reading it.
    static const Dictionary* row_for(const Array& rows, const std::string& lobby_id, Dictionary& out) {
        for (const plume::Variant& row : rows)
            if (row.as_dictionary().get_string("lobby_id") == lobby_id) return &(out = row.as_dictionary());
        return nullptr;
    }
};

TEST_F(ServiceRooms, CreateJoinListHeartbeatLeaveAndAllocate) {
    const std::string host = link_account("room_host");
    const std::string guest = link_account("room_guest");
    const std::string other = link_account("room_other");
    // The limit of 3 comes back at the end of the test, in the context of the admission claims.
    const Dictionary hidden = created(host, "code", 3);
    const Dictionary open = created(other, "public", 4);
    const std::string code = hidden.get_string("room_code");
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(hidden.get_string("lobby_id").rfind("room_", 0), 0u);
    EXPECT_TRUE(hidden.get_bool("is_host"));
    EXPECT_EQ(hidden.get_int("player_count"), 1);
    EXPECT_EQ(hidden.get_int("max_players"), 3);

    // Typed in lower case; the reply is the caller's view.
    std::string lower = code;
    // The cast matters because std::tolower is undefined for negative values, which a plain char
    // can hold.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    const Dictionary joined = room_of(call(guest, "join", rec({{"room_code", lower}, {"protocol_version", PROTOCOL}})));
    EXPECT_EQ(joined.get_string("lobby_id"), hidden.get_string("lobby_id"));
    // The fallback is true, so a reply that lacks is_host fails here instead of passing as a
    // guest's view.
    EXPECT_FALSE(joined.get_bool("is_host", true));
    EXPECT_EQ(joined.get_string("host_name"), hidden.get_string("host_name"));
    const Array players = joined.get("players", Array()).as_array();
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0].as_dictionary().get_string("role"), "host");
    EXPECT_EQ(players[1].as_dictionary().get_string("role"), "player");

    // A stranger sees public rooms of the protocol only; members see their own rooms too.
    const std::string stranger = link_account("room_stranger");
    Dictionary row;
    EXPECT_NE(row_for(rows(stranger, "&protocol_version=" + std::string(PROTOCOL)), open.get_string("lobby_id"), row),
              nullptr);
    // The room made with "code" visibility stays out of a stranger's list, while its host and
    // guest both find it below.
    EXPECT_EQ(row_for(rows(stranger, ""), hidden.get_string("lobby_id"), row), nullptr);
    EXPECT_TRUE(rows(stranger, "&protocol_version=other-v9").empty());
    // ASSERT, since the checks that follow read row, which is filled only on a match.
    ASSERT_NE(row_for(rows(host, ""), hidden.get_string("lobby_id"), row), nullptr);
    EXPECT_TRUE(row.get_bool("is_host"));
    EXPECT_EQ(row.get_string("room_code"), code);
    EXPECT_EQ(row.get_int("player_count"), 2);
    ASSERT_NE(row_for(rows(guest, ""), hidden.get_string("lobby_id"), row), nullptr);
    EXPECT_FALSE(row.get_bool("is_host", true));

    EXPECT_EQ(
        room_of(call(guest, "heartbeat", rec({{"lobby_id", hidden.get_string("lobby_id")}}))).get_int("player_count"),
        2);
    // A non-member's heartbeat is answered 404, as for a room that does not exist, whereas
    // allocating for the same room below gives 403.
    EXPECT_EQ(call(stranger, "heartbeat", rec({{"lobby_id", hidden.get_string("lobby_id")}})).status, 404);
    // The guest is already a member and the code is right, so the 409 comes from the protocol
    // version alone.
    EXPECT_EQ(call(guest, "join", rec({{"room_code", code}, {"protocol_version", "other-v9"}})).status, 409);

    // Allocation takes a room's id from its members, and the claims carry what the room server checks.
    Dictionary beat = heartbeat_body("rooms-service-test");
    // The game server has to report in with the same game key and protocol version before the
    // allocation below can be answered with it.
    beat.set("game_key", GAME);
    beat.set("protocol_version", PROTOCOL);
    ASSERT_EQ(heartbeat(beat).status, 200);
    const auto allocate_room = [&](const std::string& token) {
        return calls_->post("/api/games/realtime/allocate",
                            rec({{"game_key", GAME},
                                 {"protocol_version", PROTOCOL},
                                 {"lobby_id", hidden.get_string("lobby_id")},
                                 {"client_transport", "enet"}}),
                            token);
    };
    // A server is already available at this point, so the refusal is about membership and not
    // about a lack of servers.
    EXPECT_EQ(allocate_room(stranger).status, 403);
    const auto allocated = allocate_room(guest);
    ASSERT_EQ(allocated.status, 200) << allocated.body;
    const Dictionary a = ServiceCalls::record(allocated);
    EXPECT_EQ(a.get("server", Dictionary()).as_dictionary().get_string("protocol_version"), PROTOCOL);
    // Consumed under the server id that sent the heartbeat above; the claims returned are those of
    // the guest, who asked for the allocation.
    const auto consumed = consume(a, "rooms-service-test");
    ASSERT_EQ(consumed.status, 200) << consumed.body;
    const Dictionary claims = ServiceCalls::record(consumed);
    EXPECT_EQ(claims.get_string("lobby_id"), hidden.get_string("lobby_id"));
    EXPECT_GT(claims.get_int("account_id"), 0);
    // players[1] is the guest in the join reply, so the name in the claims must match the one the
    // lobby shows.
    EXPECT_EQ(claims.get_string("display_name"), players[1].as_dictionary().get_string("name"));
    EXPECT_EQ(claims.get_string("game_key"), GAME);
    EXPECT_EQ(claims.get_string("protocol_version"), PROTOCOL);
    const Dictionary context = claims.get("context", Dictionary()).as_dictionary();
    EXPECT_GT(context.get_int("host_account_id"), 0);
    // The guest is admitted while the host is someone else, so equal ids would mean the two had
    // been mixed up.
    EXPECT_NE(context.get_int("host_account_id"), claims.get_int("account_id"));
    EXPECT_EQ(context.get_int("max_players"), 3);

    // The guest leaves first and the host last. With both gone the room is no longer listed and
    // its code no longer resolves, hence the 404 on the final join.
    EXPECT_EQ(call(guest, "leave", rec({{"lobby_id", hidden.get_string("lobby_id")}})).status, 200);
    EXPECT_EQ(call(host, "leave", rec({{"lobby_id", hidden.get_string("lobby_id")}})).status, 200);
    EXPECT_EQ(row_for(rows(host, ""), hidden.get_string("lobby_id"), row), nullptr);
    EXPECT_EQ(call(host, "join", rec({{"room_code", code}})).status, 404);
}

TEST_F(ServiceRooms, AMemberSilentFor90SecondsIsDroppedAndAnEmptyRoomRemoved) {
    const std::string host = link_account("silent_host");
    const std::string guest = link_account("silent_guest");
    const Dictionary room = created(host, "code", 4);
    const std::string id = room.get_string("lobby_id");
    // This join leaves out protocol_version and is still expected to succeed.
    room_of(call(guest, "join", rec({{"room_code", room.get_string("room_code")}})));
    shift_clock(60);
    // Renews the host alone at 60 s; the guest's last sign of life remains its join at 0 s.
    room_of(call(host, "heartbeat", rec({{"lobby_id", id}})));
    shift_clock(31);
    // The guest has been silent 91 s, the host 31 s.
    EXPECT_EQ(room_of(call(host, "heartbeat", rec({{"lobby_id", id}}))).get_int("player_count"), 1);
    EXPECT_EQ(call(guest, "heartbeat", rec({{"lobby_id", id}})).status, 404);
    // The host last reported at 91 s, so another 91 s takes it over the limit too and leaves the
    // room without members.
    shift_clock(91);
    Dictionary row;
    EXPECT_EQ(row_for(rows(host, ""), id, row), nullptr);
    EXPECT_EQ(call(host, "heartbeat", rec({{"lobby_id", id}})).status, 404);
}

TEST_F(ServiceRooms, AFullRoomRefusesAJoinAndSizesClamp) {
    const std::string host = link_account("full_host");
    const std::string guest = link_account("full_guest");
    const std::string late = link_account("full_late");
    // Out-of-range sizes are adjusted instead of refused: 1 becomes 2 and 40 becomes 32. The
    // smallest room is then full as soon as one guest joins its host.
    const Dictionary room = created(host, "public", 1);
    EXPECT_EQ(room.get_int("max_players"), 2);
    EXPECT_EQ(created(late, "public", 40).get_int("max_players"), 32);
    room_of(call(guest, "join", rec({{"room_code", room.get_string("room_code")}})));
    const auto full = call(late, "join", rec({{"room_code", room.get_string("room_code")}}));
    EXPECT_EQ(full.status, 409);
    EXPECT_EQ(error_of(full), "room_full");
    // A member joining again keeps its place.
    EXPECT_EQ(call(guest, "join", rec({{"room_code", room.get_string("room_code")}})).status, 200);
    // A plausible code that matches no room gives 404, while one that cannot be a code gives 400.
    EXPECT_EQ(call(late, "join", rec({{"room_code", "ZZZZZZZZ"}})).status, 404);
    EXPECT_EQ(call(late, "join", rec({{"room_code", "--"}})).status, 400);
    EXPECT_EQ(call(late, "create", rec({{"game_key", ""}, {"protocol_version", PROTOCOL}})).status, 400);
}

}  // namespace
