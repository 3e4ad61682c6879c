#include <regex>

#include "service/realtime_fixture.hpp"

using namespace marrowby::testing;
using plume::Array;
using plume::Dictionary;

namespace {

class LocalServiceLobbies : public RealtimeSuite {
protected:
    static constexpr const char* ROOT = "/api/games/marrowby-native/lobbies";
    plume::HttpResponse call(const std::string& token, const std::string& sub, const Dictionary& body) {
        return calls_->post(std::string(ROOT) + sub, body, token);
    }
    Dictionary lobby_of(const plume::HttpResponse& r) {
        return ServiceCalls::record(r).get("lobby", Dictionary()).as_dictionary();
    }
    // Anyone may list, signed in or not.
    Array public_rows() {
        const auto r = calls_->get(ROOT);
        EXPECT_EQ(r.status, 200) << r.body;
        return ServiceCalls::record(r).get("lobbies", Array()).as_array();
    }
    static int64_t account_of(const std::string& player_id) { return std::stoll(player_id.substr(5)); }
};

TEST_F(LocalServiceLobbies, CreateJoinListProfileAndLeave) {
    const std::string host = link_account("lob_host");
    const std::string guest = link_account("lob_guest");
    const std::string third = link_account("lob_third");
    const auto created = call(host, "/create",
                              rec({{"visibility", "public"},
                                   {"max_players", 2},
                                   {"game_mode", "standard"},
                                   {"map", "corvane_plaza"},
                                   {"difficulty", "weenie"},
                                   {"shift_start", 0},
                                   {"story_level", "story_level_1"}}));
    ASSERT_EQ(created.status, 200) << created.body;
    const Dictionary lobby = lobby_of(created);
    const std::string code = lobby.get("code", "").as_string();
    const std::string lobby_id = lobby.get("lobby_id", "").as_string();
    EXPECT_TRUE(std::regex_match(code, std::regex("[A-Z0-9]{6}"))) << code;
    EXPECT_TRUE(lobby.get("is_host", false).as_bool());
    EXPECT_EQ(lobby.get("viewer_id", "").as_string().rfind("acct:", 0), 0u);
    EXPECT_EQ(lobby.get("settings", Dictionary()).as_dictionary().get("map", "").as_string(), "corvane_plaza");

    // Typed in lower case with a stray separator.
    std::string lower = code.substr(0, 3) + "-" + code.substr(3);
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    const Dictionary joined = lobby_of(call(guest, "/join", rec({{"room_code", lower}, {"lobby_id", ""}})));
    EXPECT_EQ(joined.get("lobby_id", "").as_string(), lobby_id);
    EXPECT_FALSE(joined.get("is_host", true).as_bool());
    EXPECT_EQ(joined.get("host_id", "").as_string(), lobby.get("viewer_id", "x").as_string());
    const Array players = joined.get("players", Array()).as_array();
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[1].as_dictionary().get("id", "").as_string(), joined.get("viewer_id", "x").as_string());

    const auto full = call(third, "/join", rec({{"room_code", code}}));
    EXPECT_EQ(full.status, 409);
    EXPECT_EQ(error_of(full), "lobby_full");
    EXPECT_EQ(call(third, "/join", rec({{"room_code", "ZZZZZZ"}})).status, 404);

    const Array rows = public_rows();
    ASSERT_EQ(rows.size(), 1u);
    const Dictionary row = rows[0].as_dictionary();
    EXPECT_EQ(row.get("code", "").as_string(), code);
    EXPECT_EQ(row.get("player_count", 0).as_int(), 2);
    EXPECT_EQ(row.get("max_players", 0).as_int(), 2);
    EXPECT_EQ(row.get("players", Array()).as_array()[0].as_dictionary().get("role", "").as_string(), "host");

    const auto profiled = call(guest, "/profile", rec({{"lobby_id", lobby_id}, {"profile", rec({{"weapon", "mop"}})}}));
    ASSERT_EQ(profiled.status, 200);
    EXPECT_EQ(lobby_of(profiled).get("players", Array()).as_array()[1].as_dictionary().get("weapon", "").as_string(),
              "mop");
    EXPECT_EQ(call(third, "/profile", rec({{"lobby_id", lobby_id}, {"profile", Dictionary()}})).status, 404);

    // Every call cleans the id the way join does: padding and stray characters find the same lobby.
    const std::string padded = "  " + lobby_id + "\t";
    const std::string stray = lobby_id.substr(0, 3) + "!" + lobby_id.substr(3);
    for (const std::string& id : {padded, stray}) {
        EXPECT_EQ(call(guest, "/heartbeat", rec({{"lobby_id", id}})).status, 200) << id;
        EXPECT_EQ(call(guest, "/profile", rec({{"lobby_id", id}, {"profile", rec({{"weapon", "mop"}})}})).status, 200)
            << id;
        EXPECT_EQ(lobby_of(call(guest, "/join", rec({{"lobby_id", id}}))).get("lobby_id", "").as_string(), lobby_id);
    }

    // The host leaving keeps the host; the last one out removes the lobby.
    EXPECT_EQ(call(host, "/leave", rec({{"lobby_id", lobby_id}})).status, 200);
    EXPECT_EQ(lobby_of(call(guest, "/heartbeat", rec({{"lobby_id", lobby_id}}))).get("host_id", "").as_string(),
              lobby.get("viewer_id", "x").as_string());
    EXPECT_EQ(call(guest, "/leave", rec({{"lobby_id", lobby_id}})).status, 200);
    EXPECT_TRUE(public_rows().empty());
}

TEST_F(LocalServiceLobbies, SilentMembersAreDroppedAndMaxPlayersIsClamped) {
    const std::string host = link_account("quiet_host");
    const std::string guest = link_account("quiet_guest");
    struct Case {
        int64_t asked, kept;
    };
    for (const Case c : {Case{0, 1}, Case{-3, 1}, Case{9, 4}, Case{3, 3}}) {
        const Dictionary lobby =
            lobby_of(call(host, "/create", rec({{"visibility", "code"}, {"max_players", c.asked}})));
        EXPECT_EQ(lobby.get("max_players", 0).as_int(), c.kept) << c.asked;
        call(host, "/leave", rec({{"lobby_id", lobby.get("lobby_id", "")}}));
    }
    const Dictionary lobby = lobby_of(call(host, "/create", rec({{"visibility", "code"}, {"max_players", 4}})));
    const std::string lobby_id = lobby.get("lobby_id", "").as_string();
    ASSERT_EQ(call(guest, "/join", rec({{"room_code", lobby.get("code", "")}})).status, 200);
    // The host keeps heartbeating, the guest falls silent past three missed beats.
    shift_clock(100);
    ASSERT_EQ(call(host, "/heartbeat", rec({{"lobby_id", lobby_id}})).status, 200);
    shift_clock(36);
    const Dictionary after = lobby_of(call(host, "/heartbeat", rec({{"lobby_id", lobby_id}})));
    EXPECT_EQ(after.get("players", Array()).as_array().size(), 1u);
    EXPECT_EQ(call(guest, "/heartbeat", rec({{"lobby_id", lobby_id}})).status, 404);
    // Everyone silent: the lobby goes.
    shift_clock(136);
    EXPECT_EQ(call(host, "/heartbeat", rec({{"lobby_id", lobby_id}})).status, 404);
    const auto listed = ServiceCalls::record(admin("/_local/lobbies", Dictionary()));
    for (const auto& l : listed.get("lobbies", Array()).as_array()) {
        EXPECT_NE(l.as_dictionary().get("lobby_id", "").as_string(), lobby_id);
    }
    shift_clock(-272);
}

TEST_F(LocalServiceLobbies, GuessingJoinCodesIsLimitedAndAPatientPlayerIsNot) {
    const std::string guesser = link_account("code_guesser");
    int tried = 0;
    plume::HttpResponse refused;
    for (; tried < 40; ++tried) {
        refused = call(guesser, "/join", rec({{"room_code", "ZZZZZZ"}}));
        if (refused.status == 429) break;
        EXPECT_EQ(refused.status, 404);
    }
    // A burst of guesses runs the account's bucket dry.
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(tried, 20);
    const int wait = std::atoi(plume::http_header(refused.headers, "Retry-After").value_or("0").c_str());
    EXPECT_GE(wait, 1);
    // Waiting as told lets the next try through.
    shift_clock(wait);
    EXPECT_EQ(call(guesser, "/join", rec({{"room_code", "ZZZZZZ"}})).status, 404);
    shift_clock(-wait);
}

}  // namespace

namespace {

// A crew that all left the game server still holds its places there for their return, but the
// lobby is offered to nobody: its members are gone until one of them comes back.
TEST_F(LocalServiceLobbies, ALobbyWhoseCrewAllLeftTheServerIsNotListed) {
    ASSERT_EQ(heartbeat(heartbeat_body("srv-ghosts")).status, 200);
    const std::string host = link_account("ghost_host");
    const std::string id =
        lobby_of(call(host, "/create", rec({{"visibility", "public"}, {"max_players", 2}}))).get_string("lobby_id");
    ASSERT_FALSE(id.empty());
    const auto listed = [&] {
        for (const plume::Variant& row : public_rows())
            if (row.as_dictionary().get_string("lobby_id") == id) return true;
        return false;
    };
    EXPECT_TRUE(listed());  // no server session yet: the host is about to get one
    const Dictionary allocation = ServiceCalls::record(allocate(host, id));
    const std::string allocation_id = allocation.get_string("allocation_id");
    ASSERT_EQ(consume(allocation, "srv-ghosts").status, 200);
    EXPECT_TRUE(listed());
    ASSERT_EQ(signed_post("/api/games/realtime/server/session/disconnected", rec({{"allocation_id", allocation_id}}),
                          "srv-ghosts")
                  .status,
              200);
    EXPECT_FALSE(listed());
    // Back on the same allocation: offered again.
    const Dictionary resumed = ServiceCalls::record(
        allocate(host, id, "marrowby-v1", "default", allocation_id, allocation.get_string("allocation_token")));
    ASSERT_EQ(consume(resumed, "srv-ghosts").status, 200);
    EXPECT_TRUE(listed());
}

}  // namespace
