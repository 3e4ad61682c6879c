/*
 * Checks how players get into a lobby, first through the server's static helpers and then through
 * a running TestServer. The static tests feed settings, room codes, profiles and hand-built
 * lobbies straight to MarrowbyServer and compare what comes back. The node tests admit accounts
 * over ENet and WebSocket with claims from claims_for, then read three places that must agree: the
 * calls and events sent to each peer, the lobby record, and the reports made to the admission
 * service. Time moves on through step, so deadlines and delayed closes need explicit steps before
 * they can be seen. Each test builds its own server, and within a test the order of admissions
 * matters because the first one creates the lobby.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plume/format.hpp"
#include "plume/log.hpp"
#include "plume/variant.hpp"
#include "server/marrowby_server.hpp"
#include "server/server_fixture.hpp"

namespace marrowby::testing {
namespace {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

// A profile as given, held without cleaning.
protocol::LoadoutProfile profile_of(const Dictionary& profile) {
    auto decoded = protocol::LoadoutProfile::decode(profile);
    // EXPECT rather than ASSERT, because a fatal gtest assertion can't be used in a function that
    // returns a value. A failed decode marks the test as failed and the default profile lets it
    // run on.
    EXPECT_TRUE(decoded.ok());
    return decoded ? decoded.value() : protocol::LoadoutProfile();
}

Member member(bool connected, bool ready, const Dictionary& profile) {
    Member m;
    // lobby_of overwrites this id, but the public lobby test keeps it, and its expected "acct:7"
    // for both host and player depends on it.
    m.account_id = 7;
    m.connected = connected;
    m.ready = ready;
    m.profile = profile_of(profile);
    return m;
}

Lobby lobby_of(const std::vector<Member>& members) {
    Lobby lobby = MarrowbyServer::_new_lobby("lobby-1", 1, "AB12", Dictionary());
    int64_t id = 1;
    // Members are copied so that each can be renumbered. Ids run 1, 2, ... in list order, which
    // makes the first member the host, since the lobby is made with host account 1.
    for (Member m : members) {
        m.account_id = id++;
        lobby.players.push_back(std::move(m));
    }
    return lobby;
}

TEST(ServerAdmission, SettingsTakeTheirDefaultsAndClamps) {
    // A null Variant and a plain string both give the full default record, so callers get every
    // setting whatever the input's type.
    const Dictionary defaults = MarrowbyServer::_sanitize_settings(Variant());
    EXPECT_EQ(defaults, (Dictionary{{"game_mode", "standard"},
                                    {"map", "corvane_plaza"},
                                    {"difficulty", "weenie"},
                                    {"shift_start", int64_t(0)},
                                    {"story_level", "story_level_1"}}));
    EXPECT_EQ(MarrowbyServer::_sanitize_settings(Variant("not a record")), defaults);

    // Each value is mended on its own rather than the whole record being refused: an unaccepted
    // difficulty falls back to the default, 30 is clamped to 23, the map loses its spaces and "!",
    // and an unknown key is dropped.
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
    EXPECT_EQ(MarrowbyServer::_new_lobby("l", 1, "C", Dictionary()).settings.encode(), defaults);
}

TEST(ServerAdmission, RoomCodesAndTokensAreCleaned) {
    struct Case {
        const char* in;
        const char* code;
    };
    // Codes are upper-cased, stripped to ASCII letters and digits and cut to 12 characters, so the
    // 20-letter input ends at "L". Input with nothing usable gives an empty code, which admission
    // later refuses as invalid claims.
    for (const Case& c : std::vector<Case>{
             {"ab-12 cd", "AB12CD"}, {"abcdefghijklmnopqrst", "ABCDEFGHIJKL"}, {"  ", ""}, {"é9z", "9Z"}}) {
        EXPECT_EQ(MarrowbyServer::_safe_room_code(c.in), c.code) << c.in;
    }
    // Unlike room codes, tokens keep their case and the characters ":", "_", "." and "-". The
    // second argument is the greatest length, so "abcdef" with 3 gives "abc".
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
    // An absent field takes its default, but an officer that is present must already be well
    // formed: cleaning " rookie" would change it, so the profile is invalid. Hand slots are more
    // lenient, as text is cleaned and may be empty, while a number invalidates the profile. Skills
    // are cut to four before sorting: zeta, alpha, mid, beta survive and gamma is lost, whereas
    // sorting first would have kept gamma and dropped zeta.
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
        // An empty dictionary is how the sanitizer reports an invalid profile, so key and expected
        // are read just for the valid cases.
        EXPECT_EQ(!out.empty(), c.valid) << c.what;
        if (c.valid) {
            EXPECT_EQ(out.get(c.key), c.expected) << c.what;
        }
    }
    // The names are given in reverse to tell the two steps apart: the first eight, "i" to "b", are
    // kept and then sorted. "a" comes ninth and is lost, though it would sort first.
    Array nine;
    for (const char* s : {"i", "h", "g", "f", "e", "d", "c", "b", "a"}) nine.push_back(s);
    EXPECT_EQ(MarrowbyServer::_sanitize_profile(Dictionary{{"extra_specials", nine}}).get("extra_specials"),
              Variant(Array{"b", "c", "d", "e", "f", "g", "h", "i"}));
}

TEST(ServerAdmission, AllReadyNeedsConnectedReadyMembersWithALoadout) {
    // Cleaning an empty profile fills in the defaults, which gives a complete loadout with the
    // officer "company".
    const Dictionary loadout = MarrowbyServer::_sanitize_profile(Dictionary());
    // An empty lobby must not count as ready, although a plain loop over no members would find
    // nobody unready.
    EXPECT_FALSE(MarrowbyServer::_all_ready(lobby_of({})));
    EXPECT_FALSE(MarrowbyServer::_all_ready(lobby_of({member(false, true, loadout)})));
    EXPECT_TRUE(MarrowbyServer::_all_ready(lobby_of({member(true, true, loadout)})));
    EXPECT_FALSE(MarrowbyServer::_all_ready(lobby_of({member(true, true, loadout), member(true, false, loadout)})));

    struct Case {
        Member m;
        const char* blocker;
    };
    // Being marked ready is not enough by itself: a ready member who is disconnected or has no
    // usable officer is still blocked. profile_of skips the cleaning, so the malformed "bad id"
    // reaches the check as it stands. An empty string means nothing blocks the member.
    for (const Case& c : std::vector<Case>{{member(false, true, loadout), "Waiting to reconnect"},
                                           {member(true, true, Dictionary()), "Choose an Officer"},
                                           {member(true, true, Dictionary{{"officer", "bad id"}}), "Choose an Officer"},
                                           {member(true, false, loadout), "Not ready yet"},
                                           {member(true, true, loadout), ""}}) {
        EXPECT_EQ(MarrowbyServer::_member_ready_blocker(c.m), c.blocker);
    }
}

TEST(ServerAdmission, PublicLobbyListsEveryMemberWithItsBlocker) {
    // This member is both disconnected and not ready, so the blocker expected below shows that the
    // connection is checked before readiness.
    Member m = member(false, false, MarrowbyServer::_sanitize_profile(Dictionary{{"skills", Array{"b", "a"}}}));
    m.display_name = "Nell";
    m.role = "host";
    m.transport = Transport::WebSocket;
    Dictionary context{{"max_players", int64_t(9)}, {"visibility", "code"}};
    Lobby lobby = MarrowbyServer::_new_lobby("lobby-9", 7, "AB12", context);
    lobby.players.push_back(m);

    const Dictionary out = MarrowbyServer::_public_lobby(lobby);
    EXPECT_EQ(out.get_string("code"), "AB12");
    EXPECT_EQ(out.get_string("host_id"), "acct:7");
    // The 9 asked for in the context is clamped to 4.
    EXPECT_EQ(out.get_int("max_players"), 4);
    // The fallback is the opposite of the expected value, so a missing "public" key fails the
    // check instead of passing unnoticed.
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

// ---- admission through the node ----

constexpr const char* ENET = TestServer::ENET;
constexpr const char* WEBSOCKET = TestServer::WEBSOCKET;

// Gives the reason of the latest refusal sent to the peer. The transports answer differently:
// WebSocket sends one "admission_result" for both outcomes, ENet a separate "reject". An empty
// string therefore means not refused, which covers a peer that is still waiting as well as one
// that was accepted.
std::string refusal_of(const TestServer& s, const std::string& transport, int64_t peer) {
    if (transport == WEBSOCKET) {
        const auto results = s.calls(WEBSOCKET, peer, "admission_result");
        return results.empty() ? "" : results.back().get_string("reason");
    }
    const auto rejects = s.calls(ENET, peer, "reject");
    return rejects.empty() ? "" : rejects.back().get_string("reason");
}

// Looks for the text inside single lines, so a message broken over two log lines does not match.
bool logged(const plume::LogCapture& log, const std::string& text) {
    for (const std::string& line : log.out()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

// Keeps the order of the list, so comparing the result also checks the order in which players are
// shown.
Array player_ids(const Dictionary& public_lobby) {
    Array ids;
    for (const Variant& p : public_lobby.get("players").as_array()) ids.push_back(p.as_dictionary().get("id"));
    return ids;
}

TEST(ServerAdmission, BothTransportsAdmitIntoOneLobbyWithTheirOwnPeerIds) {
    TestServer s;
    const int64_t host = s.admit_native(claims_for(1));
    const int64_t guest = s.admit_web(claims_for(2));
    ASSERT_EQ(host, 1);
    ASSERT_EQ(guest, 1);  // the transports number apart

    ASSERT_EQ(s.calls(ENET, host, "accept").size(), 1u);
    const auto result = s.calls(WEBSOCKET, guest, "admission_result");
    ASSERT_EQ(result.size(), 1u);
    // Comparing the whole record also fails on an extra key, not just on a wrong or missing one.
    EXPECT_EQ(result[0], (Dictionary{{"ok", true},
                                     {"allocation_id", "alloc-2"},
                                     {"account_id", int64_t(2)},
                                     {"lobby_id", "lobby-1"},
                                     {"server_id", "marrowby-test"},
                                     {"protocol_version", "marrowby-v1"}}));
    // The browser member takes a session in the native listener's count as an external one; the
    // native host is not part of this number.
    EXPECT_EQ(s.native->external_session_count(), 1);

    // The admission-time state carries the stream's rates and whether the member came back.
    const auto first = s.events(WEBSOCKET, guest, "marrowby_lobby_state");
    // The guest gets two states in a fixed order: its own admission state with the rates, then the
    // ordinary lobby state, which leaves them out.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_FALSE(first[0].get_bool("reconnected", true));
    EXPECT_EQ(first[0].get_int("server_tick_rate"), 60);
    EXPECT_EQ(first[0].get_int("snapshot_rate"), 20);
    EXPECT_EQ(first[0].get_int("full_snapshot_rate"), 3);
    EXPECT_FALSE(first[1].has("server_tick_rate"));

    for (const auto& [transport, peer] : {std::pair{ENET, host}, std::pair{WEBSOCKET, guest}}) {
        const Dictionary lobby = s.last_lobby(transport, peer);
        EXPECT_EQ(player_ids(lobby), (Array{"acct:1", "acct:2"})) << transport;
        const Array players = lobby.get("players").as_array();
        EXPECT_EQ(players[0].as_dictionary().get_string("transport"), "enet");
        EXPECT_EQ(players[1].as_dictionary().get_string("transport"), "websocket");
        EXPECT_EQ(players[1].as_dictionary().get_string("ready_blocker"), "Not ready yet");
    }
    // Both peers have id 1, so a member can be found only by transport and id together. Looking up
    // by id alone would mix up accounts 1 and 2.
    ASSERT_NE(s.state().member_at({Transport::Enet, 1}), nullptr);
    EXPECT_EQ(s.state().member_at({Transport::Enet, 1})->account_id, 1);
    ASSERT_NE(s.state().member_at({Transport::WebSocket, 1}), nullptr);
    EXPECT_EQ(s.state().member_at({Transport::WebSocket, 1})->account_id, 2);
}

TEST(ServerAdmission, ClaimsThatDoNotHoldAreRefusedWithTheirReason) {
    struct Case {
        const char* reason;
        // Receives the claims and their context, in that order, and spoils one thing in an
        // otherwise good admission.
        std::function<void(Dictionary&, Dictionary&)> change;
        int64_t account;
    };
    // Account 1 is the host and account 2 a guest. " !! " and "--" clean to nothing and so count
    // as missing, while "OTHER" and host 9 are well formed but disagree with the lobby that exists
    // by then. The claim of role "host" fails for account 2 because the context names another
    // host.
    const std::vector<Case> cases = {
        {"invalid_marrowby_claims", [](Dictionary& c, Dictionary&) { c.set("lobby_id", " !! "); }, 2},
        {"invalid_marrowby_claims", [](Dictionary& c, Dictionary&) { c.set("account_id", int64_t(0)); }, 2},
        {"invalid_marrowby_claims", [](Dictionary&, Dictionary& x) { x.set("host_account_id", "none"); }, 2},
        {"invalid_marrowby_claims", [](Dictionary&, Dictionary& x) { x.set("room_code", "--"); }, 2},
        {"marrowby_play_permission_missing", [](Dictionary&, Dictionary& x) { x.set("role", "admin"); }, 2},
        {"marrowby_play_permission_missing",
         [](Dictionary& c, Dictionary&) { c.set("permissions", Array{"marrowby:input"}); }, 2},
        {"marrowby_play_permission_missing", [](Dictionary& c, Dictionary&) { c.set("permissions", "all"); }, 2},
        {"marrowby_host_identity_mismatch", [](Dictionary&, Dictionary& x) { x.set("role", "host"); }, 2},
        {"marrowby_host_identity_mismatch",
         [](Dictionary& c, Dictionary&) { c.set("permissions", all_permissions(false)); }, 1},
        {"marrowby_invalid_loadout",
         [](Dictionary&, Dictionary& x) {
             x.set("profile", Dictionary{{"officer", "a b"}});
         },
         2},
        {"marrowby_lobby_claims_changed", [](Dictionary&, Dictionary& x) { x.set("room_code", "OTHER"); }, 2},
        {"marrowby_lobby_claims_changed", [](Dictionary&, Dictionary& x) { x.set("host_account_id", int64_t(9)); }, 2},
    };
    for (const Case& c : cases) {
        for (const char* transport : {ENET, WEBSOCKET}) {
            SCOPED_TRACE(std::string(c.reason) + " on " + transport);
            TestServer s;
            // The host goes in first so that a lobby exists for the claims to disagree with. It
            // also makes the later count of one player show that a refused guest left no member
            // behind.
            s.admit_native(claims_for(1));
            Dictionary claims = claims_for(c.account);
            // The admission is given just `claims`, so edits to `context` take effect because the
            // dictionary shares its contents with the one inside the claims. With a deep copy
            // here, the context cases would be admitted unchanged.
            Dictionary context = claims.get("context").as_dictionary();
            c.change(claims, context);
            // The std::string makes this a comparison of text; two const char pointers would be
            // compared by address.
            const int64_t peer = transport == std::string(ENET) ? s.admit_native(claims) : s.admit_web(claims);
            EXPECT_EQ(refusal_of(s, transport, peer), c.reason);
            EXPECT_EQ(s.lobby().get("players").as_dictionary().size(), 1u);
            EXPECT_TRUE(s.events(transport, peer, "marrowby_lobby_state").empty());
        }
    }
}

TEST(ServerAdmission, ARefusedFirstAdmissionLeavesTheLobbyForALaterOne) {
    TestServer s;
    Dictionary claims = claims_for(1);
    Dictionary context = claims.get("context").as_dictionary();
    context.set("profile", Dictionary{{"officer", " rookie"}});
    context.set("room_code", "ab-12 cd");
    context.set("settings", Dictionary{{"difficulty", "hard"}, {"shift_start", int64_t(30)}});
    context.set("max_players", int64_t(2));
    context.set("visibility", "code");
    const int64_t first = s.admit_web(claims);
    EXPECT_EQ(refusal_of(s, WEBSOCKET, first), "marrowby_invalid_loadout");
    // The lobby is created from the claims before the loadout is checked, so the refusal leaves a
    // lobby without players, its code and settings already cleaned.
    const Dictionary made = s.lobby();
    EXPECT_TRUE(made.get("players").as_dictionary().empty());
    EXPECT_EQ(made.get_string("room_code"), "AB12CD");
    EXPECT_EQ(made.get_int("max_players"), 2);
    EXPECT_EQ(made.get("settings").as_dictionary().get_string("difficulty"), "weenie");
    EXPECT_EQ(made.get("settings").as_dictionary().get_int("shift_start"), 23);

    // A later admission with the same host and code uses it; what it says of the lobby is not read.
    context.set("profile", Dictionary{{"officer", "rookie"}});
    // These differ from the first admission on purpose. The expected 2 players and "weenie" below
    // show that the lobby keeps what it was made with.
    context.set("max_players", int64_t(4));
    context.set("settings", Dictionary{{"difficulty", "mega"}});
    const int64_t second = s.admit_native(claims);
    EXPECT_EQ(s.calls(ENET, second, "accept").size(), 1u);
    const Dictionary lobby = s.last_lobby(ENET, second);
    EXPECT_EQ(lobby.get_string("code"), "AB12CD");
    EXPECT_EQ(lobby.get_int("max_players"), 2);
    EXPECT_EQ(lobby.get_string("visibility"), "code");
    EXPECT_EQ(lobby.get("settings").as_dictionary().get_string("difficulty"), "weenie");
    EXPECT_EQ(s.member(1).get("profile").as_dictionary().get_string("officer"), "rookie");
}

TEST(ServerAdmission, ASecondConnectionTakesTheMemberOverAndTheOldOneIsClosed) {
    TestServer s;
    const int64_t host = s.admit_native(claims_for(1));
    const int64_t first = s.admit_native(claims_for(2));

    // Native to browser: the listener closes the old connection with its notice, unreported.
    const int64_t second = s.admit_web(claims_for(2));
    const auto closes = s.calls(ENET, first, "disconnect");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0], (Dictionary{{"reason", "session_replaced_by_reconnect"}, {"notify", false}}));
    Dictionary m = s.member(2);
    EXPECT_EQ(m.get_string("transport"), "websocket");
    EXPECT_EQ(m.get_int("peer_id"), second);
    EXPECT_TRUE(s.events(WEBSOCKET, second, "marrowby_lobby_state")[0].get_bool("reconnected"));

    // The old connection's end changes nothing and tells nobody.
    s.forget_sent();
    // The member now belongs to the WebSocket peer, so the end of its former ENet peer must not
    // mark it disconnected.
    s.native->lose(first);
    EXPECT_TRUE(s.member(2).get_bool("connected"));
    EXPECT_TRUE(s.events(ENET, host, "marrowby_lobby_state").empty());

    // Browser to another browser connection: "disconnect_notice", then the close, unreported.
    const int64_t third = s.admit_web(claims_for(2));
    const auto notices = s.events(WEBSOCKET, second, "disconnect_notice");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].get_string("reason"), "session_replaced_by_reconnect");
    EXPECT_EQ(s.calls(WEBSOCKET, second, "close").size(), 1u);
    // The close has been asked for already; the step lets the listener carry it out before the
    // peer is looked up.
    s.step();
    EXPECT_FALSE(s.web->has_peer(second));
    // A report here would tell the admission service that the allocation had ended while the
    // member is still playing on the newer connection.
    EXPECT_TRUE(s.admission->disconnect_reports.empty());
    m = s.member(2);
    EXPECT_TRUE(m.get_bool("connected"));
    EXPECT_EQ(m.get_int("peer_id"), third);
    EXPECT_FALSE(s.node->web_peers.admitted(second));
    // Still one: the third connection took the second one's session instead of adding to it.
    EXPECT_EQ(s.native->external_session_count(), 1);

    // A browser member's own end is reported by its allocation.
    s.web->close_peer(third);
    EXPECT_EQ(s.admission->disconnect_reports, (std::vector<std::string>{"alloc-2"}));
    EXPECT_FALSE(s.member(2).get_bool("connected"));
}

TEST(ServerAdmission, CapacityCountsConnectedMembersAndOnlyForNewOnes) {
    TestServer s;
    std::map<int64_t, int64_t> peers;
    // Four members fill the lobby. When account 4 drops, three are connected, so account 5 gets in
    // as the fourth. Account 4 may then return although that makes five, because a returning
    // member is not held to the limit. Account 6 is new and is refused.
    for (int64_t account = 1; account <= 4; ++account) peers[account] = s.admit_native(claims_for(account));
    s.native->lose(peers[4]);
    const Dictionary gone = s.member(4);
    EXPECT_FALSE(gone.get_bool("connected"));
    // Peer id 0 marks a member without a connection. The time can be compared exactly because no
    // step runs between the loss and the check.
    EXPECT_EQ(gone.get_int("peer_id"), 0);
    EXPECT_EQ(gone.get_int("disconnected_at_ms"), s.clock->monotonic_ms());

    const int64_t fifth = s.admit_web(claims_for(5));
    EXPECT_EQ(s.calls(WEBSOCKET, fifth, "admission_result").at(0).get_bool("ok"), true);
    const int64_t back = s.admit_native(claims_for(4));
    EXPECT_EQ(s.calls(ENET, back, "accept").size(), 1u);
    EXPECT_EQ(MarrowbyServer::_connected_count(s.state()), 5);

    const int64_t sixth = s.admit_native(claims_for(6));
    EXPECT_EQ(refusal_of(s, ENET, sixth), "marrowby_lobby_capacity_reached");
}

TEST(ServerAdmission, AReturningMemberKeepsItsLoadoutAndReady) {
    TestServer s;
    s.admit_native(claims_for(1));
    const int64_t peer = s.admit_native(claims_for(2));
    s.native->event(peer, Dictionary{{"type", "marrowby_ready"}, {"ready", true}, {"action_id", "s1:ready:1"}});
    ASSERT_TRUE(s.member(2).get_bool("ready"));
    s.native->lose(peer);

    // A return must still claim a valid loadout, but keeps the one it holds.
    Dictionary claims = claims_for(2);
    Dictionary context = claims.get("context").as_dictionary();
    context.set("profile", Dictionary{{"officer", "bad officer"}});
    const int64_t refused = s.admit_web(claims);
    // The loadout in the claims is checked before the held one is considered, so a bad claim is
    // refused even for a member whose stored loadout is good.
    EXPECT_EQ(refusal_of(s, WEBSOCKET, refused), "marrowby_invalid_loadout");

    context.set("profile", Dictionary{{"officer", "rookie"}});
    claims.set("display_name", "Renamed");
    // The return takes the new display name from the claims but ignores their officer: "rookie" is
    // valid, yet the member keeps "company", its ready mark and the action id that set it.
    const int64_t back = s.admit_web(claims);
    const Dictionary m = s.member(2);
    EXPECT_TRUE(m.get_bool("connected"));
    EXPECT_TRUE(m.get_bool("ready"));
    EXPECT_EQ(m.get_string("ready_action_id"), "s1:ready:1");
    EXPECT_EQ(m.get("profile").as_dictionary().get_string("officer"), "company");
    EXPECT_EQ(m.get_string("display_name"), "Renamed");
    EXPECT_TRUE(s.events(WEBSOCKET, back, "marrowby_lobby_state").at(0).get_bool("reconnected"));

    // A new member cannot join a running shift; a returning one can, and is told of the shift.
    s.web->close_peer(back);
    AuthorityWorld* world = s.make_active();
    ASSERT_NE(world, nullptr);
    const int64_t late = s.admit_native(claims_for(3));
    EXPECT_EQ(refusal_of(s, ENET, late), "marrowby_mid_game_join_disabled");
    // Emptied so that the single entry expected below can come just from this admission: one full
    // state, meant for the returning account.
    s.node->state_sends.clear();
    const int64_t during = s.admit_native(claims_for(2));
    const auto starts = s.events(ENET, during, "marrowby_game_start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].get_string("host_id"), "acct:1");
    EXPECT_TRUE(starts[0].get_bool("reconnected"));
    EXPECT_EQ(starts[0].get_string("match_id"), world->match_id());
    EXPECT_EQ(starts[0].get("profile").as_dictionary().get_string("officer"), "company");
    ASSERT_EQ(s.node->state_sends.size(), 1u);
    EXPECT_TRUE(s.node->state_sends[0].full);
    EXPECT_EQ(s.node->state_sends[0].account_id, 2);
    // The running world keeps its own player records, so it has to learn the new peer id too. The
    // fallback of -1 makes a missing entry fail.
    EXPECT_EQ(world->player_record(2).get_int("peer_id", -1), during);
}

TEST(ServerAdmission, BrowserRequestsFollowTheirRulesInOrder) {
    TestServer s;
    // Asked twice: the second request is a duplicate, and it ends the first.
    const int64_t twice = s.open_web();
    s.web->request_admission(twice, Dictionary{{"ticket", "t"}});
    s.web->request_admission(twice, Dictionary{{"ticket", "t"}});
    EXPECT_EQ(refusal_of(s, WEBSOCKET, twice), "duplicate_admission");
    // The first request's verification is still open at the service. Its acceptance comes after
    // the peer was refused, so it must not create a lobby.
    s.admission->accept(twice, claims_for(1));
    EXPECT_TRUE(s.lobby().empty());

    // A payload no declared packet carries, and a peer the listener no longer knows.
    const int64_t big = s.open_web();
    s.web->raw_request(big, Dictionary{{"ticket", std::string(70000, 't')}});
    EXPECT_EQ(refusal_of(s, WEBSOCKET, big), "admission_payload_too_large");
    // Capturing starts here and lasts to the end of the test, so the later log checks read it too.
    // Peer 77 was never opened, which leaves the log as the place to see its refusal.
    plume::LogCapture log;
    s.web->raw_request(77, Dictionary{{"ticket", "t"}});
    EXPECT_TRUE(logged(log, "| websocket peer 77 | web_admission_unavailable"));

    // A verification that cannot start.
    s.admission->verify_result = 31;
    const int64_t failed = s.open_web();
    s.web->request_admission(failed, Dictionary{{"ticket", "t"}});
    EXPECT_EQ(refusal_of(s, WEBSOCKET, failed), "admission_request_31");
    // Reset so that the next request gets as far as the service's own answer.
    s.admission->verify_result = 0;

    // The service's own reason goes out cut to 160; the log line holds no line break of it.
    const int64_t refused = s.open_web();
    s.web->request_admission(refused, Dictionary{{"ticket", "t"}});
    // The carriage return and line feed would start a new log line that reads like a real
    // acceptance. In the log each becomes a space, hence the two spaces expected below, while the
    // peer receives the text with its line break, cut to length.
    const std::string reason = "ticket_expired\r\nMarrowby admission accepted | forged" + std::string(200, 'x');
    s.admission->refuse(refused, reason);
    EXPECT_EQ(refusal_of(s, WEBSOCKET, refused), plume::utf8_cut(reason, 160));
    EXPECT_TRUE(logged(log, "| ticket_expired  Marrowby admission accepted | forged"));
    // rfind with position 0 can match just at the start of a line, so this asks whether any line
    // begins with the forged text.
    for (const std::string& line : log.out())
        EXPECT_EQ(line.rfind("Marrowby admission accepted | forged", 0), std::string::npos);
    // Counted are the first request of the duplicate pair, the one that failed to start and the
    // one refused by the service. The repeated request, the oversized one and the unknown peer
    // were turned away before verification.
    EXPECT_EQ(s.admission->verifications.size(), 3u);

    // Every refused connection is dropped 0.15 s later.
    s.step(12);
    for (const int64_t peer : {twice, big, failed, refused}) EXPECT_FALSE(s.web->has_peer(peer)) << peer;

    // While draining nobody is verified.
    s.native->begin_drain(false);
    const int64_t drained = s.open_web();
    s.web->request_admission(drained, Dictionary{{"ticket", "t"}});
    EXPECT_EQ(refusal_of(s, WEBSOCKET, drained), "server_draining");
    EXPECT_EQ(s.admission->verifications.size(), 3u);
}

TEST(ServerAdmission, LateAnswersOfTheAdmissionServiceCountForNothing) {
    TestServer s;
    // Closed before the answer.
    const int64_t closed = s.open_web();
    s.web->request_admission(closed, Dictionary{{"ticket", "t"}});
    s.web->close_peer(closed);
    s.admission->accept(closed, claims_for(1));
    EXPECT_TRUE(s.lobby().empty());
    // Checks the peer table as well as the lobby, since a late acceptance could leave an entry
    // behind in either.
    EXPECT_EQ(s.node->web_peers.count(corvane::PeerState::Admitted), 0u);

    // Past the 15 s deadline, counted from the request (asked within the 3 s a silent one has).
    s.step(1, 5000);
    const int64_t slow = s.open_web();
    // Two seconds pass before the request, which separates the two possible starting points. After
    // 14990 ms more the peer has been open for 16990 ms but waiting for 14990, so it must still be
    // pending. Two steps of 16 ms bring the wait to 15022 and the refusal is due.
    s.step(1, 2000);
    s.web->request_admission(slow, Dictionary{{"ticket", "t"}});
    s.step(1, 14990);
    EXPECT_EQ(refusal_of(s, WEBSOCKET, slow), "");
    s.step(2, 16);
    EXPECT_EQ(refusal_of(s, WEBSOCKET, slow), "admission_timeout");
    s.admission->accept(slow, claims_for(1));
    s.admission->refuse(slow, "late");
    // Still one result: neither the late acceptance nor the late refusal sends the peer a second
    // answer.
    EXPECT_EQ(s.calls(WEBSOCKET, slow, "admission_result").size(), 1u);
    EXPECT_TRUE(s.lobby().empty());

    // A connection that never asks is closed sooner.
    const int64_t silent = s.open_web();
    // 2990 ms is just inside the limit for a silent connection, and two steps of 16 ms take it to
    // 3022.
    s.step(1, 2990);
    EXPECT_EQ(refusal_of(s, WEBSOCKET, silent), "");
    s.step(2, 16);
    EXPECT_EQ(refusal_of(s, WEBSOCKET, silent), "admission_timeout");
}

TEST(ServerAdmission, ANativeAcceptanceRefusedByTheDrainLeavesTheMemberDisconnected) {
    TestServer s;
    const int64_t host = s.admit_native(claims_for(1));
    s.native->event(host, Dictionary{{"type", "marrowby_ready"}, {"ready", true}});
    ASSERT_TRUE(MarrowbyServer::_all_ready(s.state()));

    // The drain starts between a verification and its acceptance.
    s.native->begin_drain(false);
    s.step(1, 500);
    s.forget_sent();
    const int64_t late = s.admit_native(claims_for(2));
    EXPECT_EQ(refusal_of(s, ENET, late), "server_draining");
    // Unlike the refusals for bad claims, this one comes after the member was entered in the
    // lobby. The record stays, but marked as disconnected and without a peer, as after a lost
    // connection.
    const Dictionary m = s.member(2);
    EXPECT_FALSE(m.get_bool("connected"));
    EXPECT_EQ(m.get_int("peer_id"), 0);
    EXPECT_EQ(m.get_int("disconnected_at_ms"), s.clock->monotonic_ms());
    // The peer's entry in the node's lobby map must be gone too, or a refused connection would
    // still lead to the lobby.
    EXPECT_EQ(s.node->lobby_of.count({Transport::Enet, late}), 0u);
    EXPECT_TRUE(s.events(ENET, late, "marrowby_lobby_state").empty());
    // The host is told about the member even though it never got in, and sees it as waiting to
    // reconnect. That also takes away the readiness the host had alone.
    const Array players = s.last_lobby(ENET, host).get("players").as_array();
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[1].as_dictionary().get_string("ready_blocker"), "Waiting to reconnect");
    EXPECT_FALSE(MarrowbyServer::_all_ready(s.state()));
    EXPECT_EQ(MarrowbyServer::_connected_count(s.state()), 1);

    // During a shift the world hears of it too.
    AuthorityWorld* world = s.make_active();
    ASSERT_NE(world, nullptr);
    s.native->lose(host);
    // The drain is still on, so the host's return is refused the same way. The fallback of true
    // below makes a missing world record fail rather than pass as disconnected.
    s.admit_native(claims_for(1));
    EXPECT_FALSE(s.member(1).get_bool("connected"));
    EXPECT_FALSE(world->player_record(1).get_bool("connected", true));
}
}  // namespace
}  // namespace marrowby::testing
