// The co-op screens and the account screen, pressed the way a player does: each release at the
// centre of the control's laid-out rectangle, on the booted runtime with a recording bridge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plume/os.hpp"
#include "support/coop_probe.hpp"

namespace marrowby::testing {
namespace {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

// Delivered to the runtime as its client id. A lobby whose host has this id makes the player the
// host; any other id makes them a plain member.
const std::string ME = "acct:7";

// Each test boots a fresh game whose bridge records outgoing messages and lets the test deliver
// incoming ones, so both sides of the co-op exchange are visible without a server.
class CoopScreens : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.boot()); }
    CoopProbe& rt() { return h.runtime_as<CoopProbe>(); }
    RecordingBridge& bridge() { return *rt().bridge; }

    // A release on the named control of the current screen, then one frame.
    void press(const std::string& name) {
        // The controls are looked up afresh for the screen now showing, and the search ends at the
        // first match, because the click may already have changed the screen. An unknown name
        // records a failure without stopping the test.
        for (const Variant& control : rt().screen_controls(rt().screen)) {
            if (control.as_dictionary().get_string("name") != name) continue;
            h.click(control.as_dictionary().get("rect").as_rect2().get_center());
            h.step();
            return;
        }
        ADD_FAILURE() << "no control " << name << " on " << rt().screen;
    }
    void show(const std::string& screen) {
        // Sets the screen directly, skipping the navigation that would lead there; the frame lets
        // the runtime settle on it.
        rt().screen = screen;
        h.step();
    }
    // In the server's lobby as a member; `host` names the host's id.
    void in_lobby(const std::string& host, Dictionary extra = {}) {
        // The client id has to arrive before the lobby that lists it, so the runtime can recognise
        // its own entry.
        bridge().deliver(Dictionary{{"type", "connected"}, {"client_id", ME}});
        Dictionary lobby = server_lobby(host, {Dictionary{{"id", ME}, {"connected", true}}});
        // Extra keys replace the defaults, as with a status of saving.
        for (const auto& [k, v] : extra) lobby.set(k, v);
        bridge().deliver(lobby_state(lobby, true));
        show("multiplayer_lobby");
        // A fatal assertion inside a helper ends only the helper; the calling test goes on.
        ASSERT_TRUE(rt().mp_in_lobby);
    }

    Harness h{coop_options()};
};

TEST_F(CoopScreens, TheEntryCardsLinkFirstOrOpenTheirScreen) {
    rt().account->linked = false;
    show("multiplayer_entry");
    press("CREATE LOBBY");
    EXPECT_EQ(rt().screen, "account");
    EXPECT_EQ(rt().mp_status, "LINK CORVANE ACCOUNT BEFORE MULTIPLAYER");

    rt().account->linked = true;
    h.step();  // the link completed: the flow resumes without another press
    EXPECT_EQ(rt().screen, "multiplayer_entry");
    // Lists may have been requested earlier, so only the difference is checked: creating asks for
    // none, and joining asks for one.
    const size_t lists = bridge().sent_of("list_lobbies").size();
    press("CREATE LOBBY");
    EXPECT_EQ(rt().screen, "multiplayer_create");
    EXPECT_EQ(bridge().sent_of("list_lobbies").size(), lists);
    show("multiplayer_entry");
    press("JOIN LOBBY");
    EXPECT_EQ(rt().screen, "multiplayer_join");
    EXPECT_EQ(bridge().sent_of("list_lobbies").size(), lists + 1);
}

TEST_F(CoopScreens, CreatingALobbyKeepsThePlayerLimitsAndSendsTheChoices) {
    show("multiplayer_create");
    auto& r = rt();
    ASSERT_EQ(r.mp_create_max_players, 4);
    // Four is both the starting value and the upper limit, so this press changes nothing. The
    // three presses down go 4, 3, 2 and then stay at 2.
    press(">");
    EXPECT_EQ(r.mp_create_max_players, 4);
    press("<");
    press("<");
    press("<");
    EXPECT_EQ(r.mp_create_max_players, 2);
    press("PRIVACY");
    EXPECT_FALSE(r.mp_create_public);
    const std::string before = r.mp_player_name;
    press("REROLL");
    // Searching backwards from position 0 can only match at the start, so this tests the prefix.
    // GUARD- is 6 characters, and a length of 10 leaves 4 for the rolled part.
    EXPECT_EQ(r.mp_player_name.rfind("GUARD-", 0), 0u);
    EXPECT_EQ(r.mp_player_name.size(), 10u);
    r.sounds.clear();
    press("CREATE LOBBY");
    EXPECT_EQ(r.mp_status, "CREATING LOBBY...");
    EXPECT_TRUE(r.sounds.empty());
    const auto sent = bridge().sent_of("create_lobby");
    ASSERT_EQ(sent.size(), 1u);
    // The default of true makes a message without the key fail as well.
    EXPECT_FALSE(sent[0].get_bool("public", true));
    EXPECT_EQ(sent[0].get_int("max_players"), 2);
    EXPECT_EQ(sent[0].get_string("name"), r.mp_player_name);
    EXPECT_EQ(r.screen, "multiplayer_create");  // until the bridge reports the lobby
}

TEST_F(CoopScreens, TheJoinScreenSendsOnlyAFullCodeAndARowJoinsAtOnce) {
    show("multiplayer_join");
    auto& r = rt();
    // The dash is dropped and the letters raised, leaving AB1. Three characters are not a full
    // code, so pressing JOIN CODE neither sends nor touches the status.
    plume::set_clipboard("ab-1");
    press("PASTE");
    EXPECT_EQ(r.mp_join_code, "AB1");
    r.mp_status = "UNTOUCHED";
    press("JOIN CODE");
    EXPECT_TRUE(bridge().sent_of("join_lobby").empty());
    EXPECT_EQ(r.mp_status, "UNTOUCHED");

    // Without the dash and the space this is AB12CD9X, of which the first six characters are kept.
    plume::set_clipboard("ab-12 cd9x");
    press("PASTE");
    EXPECT_EQ(r.mp_join_code, "AB12CD");
    press("JOIN CODE");
    ASSERT_EQ(bridge().sent_of("join_lobby").size(), 1u);
    EXPECT_EQ(bridge().sent_of("join_lobby")[0].get_string("code"), "AB12CD");
    EXPECT_EQ(r.mp_status, "JOINING AB12CD...");

    const size_t lists = bridge().sent_of("list_lobbies").size();
    press("REFRESH PUBLIC LOBBIES");
    EXPECT_EQ(bridge().sent_of("list_lobbies").size(), lists + 1);

    Array lobbies;
    // The first code is in lower case to show that a row's code is raised like a typed one. Five
    // lobbies are one more than the screen lists.
    for (const char* code : {"row0aa", "ROW1BB", "ROW2CC", "ROW3DD", "ROW4EE"})
        lobbies.push_back(Dictionary{{"code", code},
                                     {"host_name", "HOST"},
                                     {"players", int64_t(1)},
                                     {"max_players", int64_t(4)},
                                     {"configured", false}});
    r.mp_public_lobbies = lobbies;
    r.sounds.clear();
    const std::string status = r.mp_status;
    press("LOBBY 1");
    const auto joins = bridge().sent_of("join_lobby");
    ASSERT_EQ(joins.size(), 2u);
    EXPECT_EQ(joins[1].get_string("code"), "ROW0AA");
    EXPECT_EQ(r.mp_join_code, "ROW0AA");
    // A row's join writes no text of its own, and its send leaves the status line as it was.
    EXPECT_EQ(r.mp_status, status);
    EXPECT_TRUE(r.sounds.empty());
    // Only four rows are listed; the fifth place takes no release.
    h.click(r.multiplayer_public_lobby_rects()[3].as_rect2().get_center() + plume::Vector2(0, 52));
    h.step();
    EXPECT_EQ(bridge().sent_of("join_lobby").size(), 2u);
}

TEST_F(CoopScreens, CopyingTheLobbyCodeNeedsOne) {
    // One code is empty and the other only spaces; both count as having none.
    in_lobby("acct:1", {{"code", ""}, {"room_code", "  "}});
    rt().sounds.clear();
    press("COPY LOBBY CODE");
    EXPECT_EQ(rt().mp_status, "LOBBY CODE UNAVAILABLE");
    EXPECT_EQ(rt().sound_count("hit@-16"), 1);
    // With code still empty, room_code is used, and its outer spaces are trimmed before it is
    // shown and copied.
    rt().mp_lobby.set("room_code", " QX42LM ");
    press("COPY LOBBY CODE");
    EXPECT_EQ(rt().mp_status, "LOBBY CODE COPIED // QX42LM");
    EXPECT_EQ(plume::clipboard(), "QX42LM");
}

TEST_F(CoopScreens, WhileAPreviousShiftSavesOnlyLeaveAndCopyAct) {
    in_lobby(ME, {{"status", "saving"}});
    auto& r = rt();
    for (const char* button : {"READY", "START", "CONFIGURE", "LOADOUT"}) {
        // Cleared for every button, so each press has to write the message itself.
        r.mp_status = "";
        const size_t sent = bridge().sent.size();
        press(button);
        EXPECT_EQ(r.mp_status, "SAVING PREVIOUS SHIFT // LOBBY REOPENS AUTOMATICALLY") << button;
        EXPECT_EQ(r.screen, "multiplayer_lobby") << button;
        EXPECT_EQ(bridge().sent.size(), sent) << button;
    }
    press("COPY LOBBY CODE");
    EXPECT_EQ(r.mp_status, "LOBBY CODE COPIED // ABC123");
    press("LEAVE LOBBY");
    EXPECT_EQ(r.screen, "multiplayer_entry");
    EXPECT_FALSE(r.mp_in_lobby);
    EXPECT_EQ(bridge().sent_of("leave_lobby").size(), 1u);
}

TEST_F(CoopScreens, TheHostsButtonsDoNothingForOthers) {
    in_lobby("acct:1");
    auto& r = rt();
    // A marker text: if either press wrote a status, even a refusal, it would be gone.
    r.mp_status = "KEPT";
    press("START");
    press("CONFIGURE");
    EXPECT_EQ(r.mp_status, "KEPT");
    EXPECT_EQ(r.screen, "multiplayer_lobby");
    EXPECT_TRUE(bridge().sent_of("start_game").empty());
    // The loadout belongs to each player, so this button works without being the host.
    press("LOADOUT");
    EXPECT_EQ(r.screen, "officer_select");
    EXPECT_EQ(r.mp_flow_context, "player_loadout");
}

TEST_F(CoopScreens, TheHostStartsOnlyAReadyConfiguredLobby) {
    in_lobby(ME);
    auto& r = rt();
    ASSERT_TRUE(r.mp_is_host);
    r.sounds.clear();
    // The host is the only member and is not ready yet, so even a lobby of one is refused.
    press("START");
    EXPECT_EQ(r.mp_status, "ALL JOINED PLAYERS MUST BE READY // EMPTY SLOTS ARE OK");
    EXPECT_EQ(r.sound_count("hit@-16"), 1);
    EXPECT_TRUE(bridge().sent_of("start_game").empty());

    press("CONFIGURE");
    EXPECT_EQ(r.screen, "mode_select");
    EXPECT_EQ(r.mp_flow_context, "host_config");

    // Every member ready with a loadout, the settings sent: the start goes out.
    r.mp_clear_profile_pending();
    r.mp_clear_ready_pending();
    // Readiness alone is not enough; the shift's settings must also have been shared.
    r.mp_shared_configured = true;
    r.mp_lobby.set("players",
                   Array{Dictionary{{"id", ME}, {"connected", true}, {"loadout_selected", true}, {"ready", true}}});
    show("multiplayer_lobby");
    press("START");
    EXPECT_EQ(bridge().sent_of("start_game").size(), 1u);
}

TEST_F(CoopScreens, TheAccountScreensControls) {
    show("account");
    auto& r = rt();
    press("PRE-CLOUD");
    EXPECT_NE(r.account->cloud_status_text.find("PRE-CLOUD COPY"), std::string::npos);
    press("UNDO RESTORE");
    EXPECT_NE(r.account->cloud_status_text.find("PRE-RESTORE COPY"), std::string::npos);
    // The mode in force still queues a save.
    for (const char* mode : {"local_only", "local_only", "cloudcorvane"}) {
        const int saves = r.account->cloud_saves;
        press(mode);
        EXPECT_EQ(r.account->cloud_mode, mode);
        EXPECT_GE(r.account->cloud_saves, saves + 1) << mode;
    }
}

TEST_F(CoopScreens, AHostChoosingTheShiftGetsOnlyModesACrewCanFinish) {
    in_lobby(ME);
    auto& r = rt();
    press("CONFIGURE");
    ASSERT_EQ(r.screen, "mode_select");
    for (const char* mode : {"story", "unarmed", "expedition"}) {
        // Cleared each round, so the single refusal sound belongs to this mode.
        r.sounds.clear();
        press(std::string("MODE ") + mode);
        EXPECT_EQ(r.screen, "mode_select") << mode;
        EXPECT_EQ(r.sound_count("hit@-15"), 1) << mode;
        EXPECT_NE(r.floater("SOLO ONLY // A CREW CANNOT FINISH THIS MODE YET"), nullptr) << mode;
    }
    press("MODE standard");
    EXPECT_EQ(r.screen, "map_select");
    EXPECT_EQ(r.selected_game_mode, "standard");
    // Single player still offers every mode.
    r.mp_enter_local_mode();
    // The flow context is cleared as well, since it still marks the mode screen as a host's
    // configuring.
    r.mp_flow_context.clear();
    show("mode_select");
    press("MODE unarmed");
    EXPECT_EQ(r.selected_game_mode, "unarmed");
    EXPECT_NE(r.screen, "mode_select");
}

TEST_F(CoopScreens, ATapOnAFullCodeStartsANewOne) {
    show("multiplayer_join");
    auto& r = rt();
    // Six characters make a full code, so the tap clears it; the three set below do not.
    r.set_multiplayer_join_code("AB12CD");
    press("CODE");
    EXPECT_EQ(r.mp_join_code, "");
    r.set_multiplayer_join_code("AB1");
    press("CODE");
    EXPECT_EQ(r.mp_join_code, "AB1");  // a code still being typed stays
}

TEST_F(CoopScreens, PlayingAsCrewLeavesThePlayersOwnShiftChoiceAsItWas) {
    auto& r = rt();
    // All three choices differ from the ones the host sends, so a value that was not restored
    // would show.
    r.selected_game_mode = "postal";
    r.selected_map = "southside_quickmart";
    r.selected_difficulty = "crime";
    show("player_mode_select");
    press("MULTIPLAYER");
    ASSERT_EQ(r.screen, "multiplayer_entry");
    in_lobby("acct:1");
    // The host's shift is played.
    bridge().deliver(
        game_start("acct:1", Dictionary{{"game_mode", "standard"}, {"map", "corvane_plaza"}, {"difficulty", "raid"}}));
    h.step();
    // Confirms that the host's settings really took the place of the player's own, without which
    // the checks at the end would prove nothing.
    ASSERT_EQ(r.selected_difficulty, "raid");
    r.end_run(false);
    press("FILE REPORT & RETURN");
    ASSERT_EQ(r.screen, "multiplayer_lobby");
    press("LEAVE LOBBY");
    EXPECT_EQ(r.screen, "multiplayer_entry");
    // The player's choices are back once the lobby has been left.
    EXPECT_EQ(r.selected_game_mode, "postal");
    EXPECT_EQ(r.selected_map, "southside_quickmart");
    EXPECT_EQ(r.selected_difficulty, "crime");
}

}  // namespace
}  // namespace marrowby::testing
