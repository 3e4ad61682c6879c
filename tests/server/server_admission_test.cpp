#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plume/variant.hpp"
#include "server/marrowby_server.hpp"

namespace marrowby::testing {
namespace {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

Dictionary member(bool connected, bool ready, const Variant& profile) {
    Dictionary m;
    m.set("account_id", int64_t(7));
    m.set("connected", connected);
    m.set("ready", ready);
    m.set("profile", profile);
    return m;
}

Dictionary lobby_of(const std::vector<Dictionary>& members) {
    Dictionary players;
    int64_t id = 1;
    for (const Dictionary& m : members) players.set(std::to_string(id++), m);
    Dictionary lobby = MarrowbyServer::_new_lobby("lobby-1", 1, "AB12", Dictionary());
    lobby.set("players", players);
    return lobby;
}

TEST(ServerAdmission, SettingsTakeTheirDefaultsAndClamps) {
    const Dictionary defaults = MarrowbyServer::_sanitize_settings(Variant());
    EXPECT_EQ(defaults, (Dictionary{{"game_mode", "standard"},
                                    {"map", "corvane_plaza"},
                                    {"difficulty", "weenie"},
                                    {"shift_start", int64_t(0)},
                                    {"story_level", "story_level_1"}}));
    EXPECT_EQ(MarrowbyServer::_sanitize_settings(Variant("not a record")), defaults);

    const Dictionary given = MarrowbyServer::_sanitize_settings(Dictionary{
        {"difficulty", "hard"}, {"shift_start", int64_t(30)}, {"map", " back rooms!"}, {"extra", "dropped"}});
    EXPECT_EQ(given.get_string("difficulty"), "weenie");
    EXPECT_EQ(given.get_int("shift_start"), 23);
    EXPECT_EQ(given.get_string("map"), "backrooms");
    EXPECT_FALSE(given.has("extra"));
    EXPECT_EQ(MarrowbyServer::_sanitize_settings(Dictionary{{"difficulty", "Raid"}}).get_string("difficulty"),
              "weenie");
    EXPECT_EQ(MarrowbyServer::_sanitize_settings(Dictionary{{"difficulty", "mega"}}).get_string("difficulty"), "mega");
    EXPECT_EQ(MarrowbyServer::_sanitize_settings(Dictionary{{"shift_start", int64_t(-4)}}).get_int("shift_start"), 0);
    // A lobby made without settings holds the defaults.
    EXPECT_EQ(MarrowbyServer::_new_lobby("l", 1, "C", Dictionary()).get("settings"), Variant(defaults));
}

TEST(ServerAdmission, RoomCodesAndTokensAreCleaned) {
    struct Case {
        const char* in;
        const char* code;
    };
    for (const Case& c : std::vector<Case>{
             {"ab-12 cd", "AB12CD"}, {"abcdefghijklmnopqrst", "ABCDEFGHIJKL"}, {"  ", ""}, {"é9z", "9Z"}}) {
        EXPECT_EQ(MarrowbyServer::_safe_room_code(c.in), c.code) << c.in;
    }
    EXPECT_EQ(MarrowbyServer::_safe_token("  Lobby:One_2.b-c d!  ", 96), "Lobby:One_2.b-cd");
    EXPECT_EQ(MarrowbyServer::_safe_token("abcdef", 3), "abc");
}

TEST(ServerAdmission, ProfilesAreCleanedOrInvalid) {
    struct Case {
        const char* what;
        Dictionary in;
        bool valid;
        const char* key;
        Variant expected;
    };
    const std::vector<Case> cases = {
        {"absent officer", {}, true, "officer", "company"},
        {"default left", {}, true, "left", "flashlight"},
        {"default right", {}, true, "right", "baton"},
        {"default special", {}, true, "special", "ballistic_vest"},
        {"leading space in the officer", {{"officer", " rookie"}}, false, "", {}},
        {"space inside the officer", {{"officer", "roo kie"}}, false, "", {}},
        {"empty officer", {{"officer", ""}}, false, "", {}},
        {"numeric officer", {{"officer", int64_t(3)}}, false, "", {}},
        {"six skills keep the first four, sorted",
         {{"skills", Array{"zeta", "alpha", "mid", "beta", "omega", "gamma"}}},
         true,
         "skills",
         Array{"alpha", "beta", "mid", "zeta"}},
        {"numeric and repeated skills are skipped",
         {{"skills", Array{int64_t(5), "b", "b", " a ", "!!"}}},
         true,
         "skills",
         Array{"a", "b"}},
        {"skills that are not a list", {{"skills", "alpha"}}, true, "skills", Array()},
        {"numeric left", {{"left", int64_t(4)}}, false, "", {}},
        {"empty left stays empty", {{"left", ""}}, true, "left", ""},
        {"left is cleaned", {{"left", " taser gun "}}, true, "left", "tasergun"},
    };
    for (const Case& c : cases) {
        const Dictionary out = MarrowbyServer::_sanitize_profile(c.in);
        EXPECT_EQ(!out.empty(), c.valid) << c.what;
        if (c.valid) {
            EXPECT_EQ(out.get(c.key), c.expected) << c.what;
        }
    }
    Array nine;
    for (const char* s : {"i", "h", "g", "f", "e", "d", "c", "b", "a"}) nine.push_back(s);
    EXPECT_EQ(MarrowbyServer::_sanitize_profile(Dictionary{{"extra_specials", nine}}).get("extra_specials"),
              Variant(Array{"b", "c", "d", "e", "f", "g", "h", "i"}));
}

TEST(ServerAdmission, AllReadyNeedsConnectedReadyMembersWithALoadout) {
    const Dictionary loadout = MarrowbyServer::_sanitize_profile(Dictionary());
    EXPECT_FALSE(MarrowbyServer::_all_ready(lobby_of({})));
    EXPECT_FALSE(MarrowbyServer::_all_ready(lobby_of({member(false, true, loadout)})));
    EXPECT_TRUE(MarrowbyServer::_all_ready(lobby_of({member(true, true, loadout)})));
    EXPECT_FALSE(MarrowbyServer::_all_ready(lobby_of({member(true, true, loadout), member(true, false, loadout)})));

    struct Case {
        Dictionary m;
        const char* blocker;
    };
    for (const Case& c : std::vector<Case>{{member(false, true, loadout), "Waiting to reconnect"},
                                           {member(true, true, Dictionary()), "Choose an Officer"},
                                           {member(true, true, Dictionary{{"officer", "bad id"}}), "Choose an Officer"},
                                           {member(true, false, loadout), "Not ready yet"},
                                           {member(true, true, loadout), ""}}) {
        EXPECT_EQ(MarrowbyServer::_member_ready_blocker(c.m), c.blocker);
    }
}

TEST(ServerAdmission, PublicLobbyListsEveryMemberWithItsBlocker) {
    Dictionary m = member(false, false, MarrowbyServer::_sanitize_profile(Dictionary{{"skills", Array{"b", "a"}}}));
    m.set("display_name", "Nell");
    m.set("role", "host");
    m.set("transport", "websocket");
    Dictionary context{{"max_players", int64_t(9)}, {"visibility", "code"}};
    Dictionary lobby = MarrowbyServer::_new_lobby("lobby-9", 7, "AB12", context);
    lobby.set("players", Dictionary{{"7", m}});

    const Dictionary out = MarrowbyServer::_public_lobby(lobby);
    EXPECT_EQ(out.get_string("code"), "AB12");
    EXPECT_EQ(out.get_string("host_id"), "acct:7");
    EXPECT_EQ(out.get_int("max_players"), 4);
    EXPECT_EQ(out.get_bool("public", true), false);
    EXPECT_EQ(out.get_string("status"), "lobby");
    EXPECT_EQ(out.get_string("protocol_version"), "marrowby-v1");
    const Array players = out.get("players").as_array();
    ASSERT_EQ(players.size(), 1u);
    const Dictionary p = players[0].as_dictionary();
    EXPECT_EQ(p.get_string("id"), "acct:7");
    EXPECT_EQ(p.get_string("name"), "Nell");
    EXPECT_EQ(p.get_string("transport"), "websocket");
    EXPECT_EQ(p.get_string("ready_blocker"), "Waiting to reconnect");
    EXPECT_TRUE(p.get_bool("loadout_selected"));
    EXPECT_EQ(p.get_string("officer"), "company");
    EXPECT_EQ(p.get("skills"), Variant(Array{"a", "b"}));
}

}  // namespace
}  // namespace marrowby::testing
