// What the runtime does with each record its bridge hands it, on the booted runtime with a
// recording bridge; game payloads reach the probe's handler.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "plume/log.hpp"
#include "support/coop_probe.hpp"

namespace marrowby::testing {
namespace {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

// The local player's id in these tests. A lobby or start that names it as host makes this runtime
// the host; with any other host id it is a guest.
const std::string ME = "acct:7";

// A crew row in its starting condition: connected, but neither ready nor with a loadout chosen.
// Tests that need another condition set the field on the returned row.
Dictionary member(const std::string& id) {
    return Dictionary{
        {"id", id}, {"name", "Guard"}, {"connected", true}, {"ready", false}, {"loadout_selected", false}};
}

// Records take the same way as in play: the bridge holds them, a step lets the runtime fetch and
// handle them, and the test then reads the runtime's fields, the probe's payload list or the
// bridge's sent list. Most tests connect first, because the runtime must know its own id before it
// can tell host from guest.
class CoopInbound : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.boot()); }
    CoopProbe& rt() { return h.runtime_as<CoopProbe>(); }
    RecordingBridge& bridge() { return *rt().bridge; }
    // Delivering and stepping together means the effect is visible on return, and that successive
    // records fall into different frames.
    void deliver(const Dictionary& record) {
        bridge().deliver(record);
        h.step();
    }
    void connect() { deliver(Dictionary{{"type", "connected"}, {"client_id", ME}}); }

    Harness h{coop_options()};
};

TEST_F(CoopInbound, SimpleRecordsSetTheirStateAndStatus) {
    struct Row {
        Dictionary record;
        std::string status;
    };
    // The rows run on one runtime, so each status must replace the one before. A message is shown
    // in upper case, and an empty one falls back to a fixed text, so the status line never goes
    // blank: an empty error reads MULTIPLAYER ERROR.
    const std::vector<Row> rows = {
        {Dictionary{{"type", "connected"}, {"client_id", ME}}, "CONNECTED // GETTING YOUR CREW READY"},
        {Dictionary{{"type", "lobby_created"}, {"code", "QX42LM"}}, "LOBBY CREATED // QX42LM"},
        {Dictionary{{"type", "notice"}, {"message", "Website lobby profile retry pending"}},
         "WEBSITE LOBBY PROFILE RETRY PENDING"},
        {Dictionary{{"type", "notice"}, {"message", ""}}, "MULTIPLAYER NOTICE"},
        {Dictionary{{"type", "error"}, {"message", ""}}, "MULTIPLAYER ERROR"},
    };
    for (const Row& row : rows) {
        deliver(row.record);
        EXPECT_EQ(rt().mp_status, row.status) << row.record.get_string("type");
    }
    EXPECT_EQ(rt().mp_client_id, ME);

    deliver(Dictionary{{"type", "public_lobbies"}, {"lobbies", Array{Dictionary{{"code", "AAAA11"}}}}});
    EXPECT_EQ(rt().mp_public_lobbies.size(), 1u);
    // An empty list is a valid answer and replaces the old one; otherwise lobbies that have closed
    // would stay on show.
    deliver(Dictionary{{"type", "public_lobbies"}, {"lobbies", Array()}});
    EXPECT_TRUE(rt().mp_public_lobbies.empty());

    const auto metrics = [](double ping) {
        return Dictionary{{"type", "network_metrics"},
                          {"ping_ms", ping},
                          {"jitter_ms", 3.0},
                          {"packet_loss_percent", 0.0},
                          {"reconnects", int64_t(0)}};
    };
    deliver(metrics(42.0));
    EXPECT_EQ(rt().mp_latency_ms, 42.0);
    EXPECT_EQ(rt().mp_latency_last_at, rt().t);
    // A ping of -1 stands for no measurement and overwrites the 42.0, so an outdated latency does
    // not linger.
    deliver(metrics(-1.0));
    EXPECT_EQ(rt().mp_latency_ms, -1.0);

    // Nothing fills the ping table, so a pong changes nothing.
    rt().mp_status = "KEPT";
    deliver(Dictionary{{"type", "pong"}, {"nonce", "n1"}});
    EXPECT_EQ(rt().mp_latency_ms, -1.0);
    EXPECT_EQ(rt().mp_status, "KEPT");

    // A record that is none of the bridge's is refused by name and changes nothing.
    rt().mp_public_lobbies = Array{Dictionary{{"code", "AAAA11"}}};
    // Capturing starts here so that the log holds the refusals of the three bad records and
    // nothing earlier.
    plume::LogCapture log;
    for (const Dictionary& bad :
         {Dictionary{{"type", "surprise"}, {"message", "x"}},
          Dictionary{{"type", "public_lobbies"}, {"lobbies", "not a list"}}, Dictionary{{"type", "network_metrics"}}}) {
        // Called directly and not through the bridge, so no frame runs in between that could
        // change the status or latency by itself.
        rt().handle_multiplayer_message(bad);
    }
    EXPECT_EQ(rt().mp_status, "KEPT");
    EXPECT_EQ(rt().mp_latency_ms, -1.0);
    EXPECT_EQ(rt().mp_public_lobbies.size(), 1u);
    // One line per refused record, in the order given; index 1 therefore belongs to the lobby list
    // of the wrong kind.
    ASSERT_EQ(log.err().size(), 3u);
    EXPECT_NE(log.err()[1].find("public_lobbies lobbies: wrong kind"), std::string::npos) << log.err()[1];
}

TEST_F(CoopInbound, TheWebsitesRecordIsIgnoredOnceTheServerSpokeForThatLobby) {
    connect();
    Dictionary server = server_lobby("acct:1", {member(ME), member("acct:1")});
    // The second argument marks the record as the server's own word; from here on the runtime
    // holds this lobby as authoritative.
    deliver(lobby_state(server, true));
    ASSERT_TRUE(rt().mp_lobby_authoritative);

    Dictionary website = server_lobby(ME, {member(ME)});
    // This record carries the same lobby id but names the local player as host with a crew of one.
    // Were it accepted, the host would change and the player count would fall from two to one.
    deliver(lobby_state(website, false));
    EXPECT_EQ(rt().mp_host_id(), "acct:1");
    EXPECT_FALSE(rt().mp_is_host);
    EXPECT_EQ(rt().mp_lobby.get("players").as_array().size(), 2u);

    // Another lobby's record replaces it.
    deliver(lobby_state(server_lobby(ME, {member(ME)}, "lobby-2"), false));
    EXPECT_EQ(rt().mp_lobby.get_string("lobby_id"), "lobby-2");
    // The host role follows the new record, so it is worked out again and not carried over from
    // the first lobby.
    EXPECT_TRUE(rt().mp_is_host);
}

TEST_F(CoopInbound, AnEmptyLobbyRecordLeavesTheLobbySendingNothing) {
    connect();
    deliver(lobby_state(server_lobby("acct:1", {member(ME)}), true));
    ASSERT_TRUE(rt().mp_in_lobby);
    // Taken after joining, since joining itself may send records such as a profile.
    const size_t sent = bridge().sent.size();
    deliver(lobby_state(Dictionary(), false));
    EXPECT_FALSE(rt().mp_in_lobby);
    EXPECT_FALSE(rt().mp_is_host);
    // A lobby value that is not a record must be treated like an empty one, even when it is marked
    // authoritative; it neither restores the lobby nor sends anything.
    deliver(Dictionary{{"type", "lobby_state"}, {"lobby", "not a record"}, {"authoritative", true}});
    EXPECT_FALSE(rt().mp_in_lobby);
    EXPECT_EQ(bridge().sent.size(), sent);
}

TEST_F(CoopInbound, TheFirstRecordOfAnActiveLobbySubmitsNoProfile) {
    connect();
    Dictionary lobby = server_lobby("acct:1", {member(ME)});
    // An active status means the crew's shift is already under way when this member first hears of
    // the lobby, so the usual sending of a profile is skipped.
    lobby.set("status", "active");
    lobby.set("settings", Dictionary{{"game_mode", "standard"}});
    rt().screen = "multiplayer_join";
    deliver(lobby_state(lobby, true));
    EXPECT_TRUE(rt().mp_in_lobby);
    EXPECT_TRUE(bridge().sent_of("profile").empty());
    // The settings inside the record count as the shared setup, without any choice made on this
    // device.
    EXPECT_TRUE(rt().mp_shared_configured);
    EXPECT_EQ(rt().screen, "multiplayer_lobby");
}

TEST_F(CoopInbound, AStartWithoutSettingsPlaysTheDefaultsAndAReconnectedOneOnlyWelcomes) {
    connect();
    deliver(lobby_state(server_lobby("acct:1", {member(ME)}), true));
    ASSERT_TRUE(rt().mp_profile_is_pending());
    // Leftovers of an earlier local choice. They differ from the defaults, so the checks below
    // prove that a start without settings resets them and does not simply leave them alone.
    rt().selected_game_mode = "expedition";
    rt().selected_difficulty = "nightmare_raid";
    rt().selected_shift_start_hour = 20;
    deliver(game_start("acct:1"));
    auto& r = rt();
    EXPECT_EQ(r.starts, 1);
    EXPECT_TRUE(r.mp_game_active);
    // The start also settles the profile that was still waiting after the lobby record.
    EXPECT_FALSE(r.mp_profile_is_pending());
    EXPECT_EQ(r.selected_game_mode, "standard");
    EXPECT_EQ(r.selected_map, "corvane_plaza");
    EXPECT_EQ(r.selected_difficulty, "weenie");
    EXPECT_EQ(r.story_level_id, "story_level_1");
    EXPECT_EQ(r.screen, "game");
    const auto* floater = r.floater("MULTIPLAYER SHIFT // CLIENT");
    ASSERT_NE(floater, nullptr);
    EXPECT_EQ(floater->pos, plume::Vector2(640, 205));
    EXPECT_TRUE(floater->center);

    // The record is flagged as reconnected and names the local player as host. With a shift
    // already running it is taken as a welcome: the start count stays at 1 and the guest does not
    // become host.
    deliver(game_start(ME, {}, true));
    EXPECT_EQ(r.starts, 1);
    EXPECT_EQ(r.mp_status, "BACK WITH YOUR CREW");
    EXPECT_FALSE(r.mp_is_host);
}

// A notice stays on the status line through the shift's own-state sends, and shows in the shift
// itself, where no status line is drawn.
TEST_F(CoopInbound, AShiftsNoticesOutliveItsSendsAndShowInTheShift) {
    connect();
    deliver(lobby_state(server_lobby("acct:1", {member(ME)}), true));
    deliver(game_start("acct:1"));
    // Set before the second start so that the frames that follow run with a bridge that counts as
    // admitted.
    bridge().admitted = true;
    deliver(game_start("acct:1", {}, true));
    h.step_seconds(1.0);
    // At least ten game records in one second show that the sends really ran; without them the
    // status check below would prove nothing.
    EXPECT_GE(bridge().sent_of("game").size(), 10u);
    EXPECT_EQ(rt().mp_status, "BACK WITH YOUR CREW");
    // The same words must exist as a floater too, since that is what the player can see during
    // play.
    EXPECT_NE(rt().floater("BACK WITH YOUR CREW"), nullptr);
}

// While the bridge still tries to get a lost link back the shift goes on; an error after it gave
// up ends the shift with that error as the reason.
TEST_F(CoopInbound, AShiftWhoseLinkIsGoneForGoodEnds) {
    connect();
    deliver(lobby_state(server_lobby("acct:1", {member(ME)}), true));
    deliver(game_start("acct:1"));
    ASSERT_EQ(rt().screen, "game");
    // The flag, not the error's text, decides: while it is set, even a rejected admission leaves
    // the player in the shift.
    bridge().connecting = true;
    deliver(Dictionary{{"type", "error"}, {"message", "Marrowby server admission rejected: admission_rejected:x"}});
    EXPECT_EQ(rt().screen, "game");
    bridge().connecting = false;
    deliver(Dictionary{{"type", "error"}, {"message", "Marrowby dedicated server connection failed: server_silent"}});
    EXPECT_EQ(rt().screen, "summary");
    // The reason joins a fixed opening with the error in upper case, so the summary tells the
    // player both what happened and why.
    EXPECT_EQ(rt().last_summary.get_string("failure_reason"),
              "CONNECTION TO THE SHIFT LOST // MARROWBY DEDICATED SERVER CONNECTION FAILED: SERVER_SILENT");
}

// A session the server ended for good (another device took it) leaves the lobby, here only, and
// says why.
TEST_F(CoopInbound, ASessionTheServerEndedLeavesTheLobbyHere) {
    connect();
    deliver(lobby_state(server_lobby("acct:1", {member(ME)}), true));
    rt().screen = "multiplayer_lobby";
    // The bridge's session is ended before the error is delivered, so the runtime finds it already
    // closed when it reads the message.
    bridge().end_session_by_server();
    const size_t sent = bridge().sent.size();
    deliver(Dictionary{{"type", "error"},
                       {"message", "Marrowby server disconnected this session: session_replaced_by_reconnect"}});
    EXPECT_FALSE(rt().mp_in_lobby);
    EXPECT_EQ(rt().screen, "multiplayer_entry");
    EXPECT_EQ(rt().mp_status, "MARROWBY SERVER DISCONNECTED THIS SESSION: SESSION_REPLACED_BY_RECONNECT");
    // Leaving is local only. A leave record would concern a membership that another device may now
    // be using.
    EXPECT_TRUE(bridge().sent_of("leave_lobby").empty());
    EXPECT_GE(bridge().sent.size(), sent);
}

// A crewmate whose connection the server saw end or come back is named; a host who is gone comes
// with what the crew can do, since only the host can start.
TEST_F(CoopInbound, ACrewmateWhoDropsOrReturnsIsAnnounced) {
    connect();
    Dictionary host = member("acct:1"), mate = member("acct:3");
    host.set("name", "Dale");
    mate.set("name", "Mara");
    // Copies, as the bridge hands over: the held record must not change with the next one.
    const auto send = [&] {
        deliver(lobby_state(server_lobby("acct:1", {host.duplicate(true), member(ME), mate.duplicate(true)}), true));
    };
    // The first record sets the state to compare with: all three are connected, and nobody has
    // dropped or returned yet.
    send();
    // The rows build on one another: Mara drops, then returns, then the host drops while she is
    // connected. Reordering them would change which step is a change and so which status appears.
    const std::vector<std::tuple<Dictionary*, bool, std::string>> rows = {
        {&mate, false, "MARA LOST CONNECTION // WAITING FOR THEM TO RECONNECT"},
        {&mate, true, "MARA IS BACK WITH THE CREW"},
        {&host, false, "DALE (HOST) LOST CONNECTION // WAIT FOR THE HOST OR LEAVE THE LOBBY"},
    };
    for (const auto& [row, connected, status] : rows) {
        row->set("connected", connected);
        send();
        EXPECT_EQ(rt().mp_status, status);
    }
    // The same record again says nothing new.
    rt().mp_status = "QUIET";
    send();
    EXPECT_EQ(rt().mp_status, "QUIET");
}

TEST_F(CoopInbound, TheStartsProfileBecomesTheLocalLoadout) {
    connect();
    auto& r = rt();
    // Read from the save so that the profile names an officer the save already has selected, with
    // a fallback if the save has none.
    const std::string officer = r.save_data.get_string("selected_skin", "company");
    // The empty right hand is deliberate: an empty slot in the profile must also replace whatever
    // the local loadout holds there.
    const Dictionary profile{{"officer", officer},          {"left", "flashlight"}, {"right", ""},
                             {"special", "ballistic_vest"}, {"skills", Array()},    {"extra_specials", Array()}};
    deliver(game_start(ME, Dictionary{{"difficulty", "nightmare_raid"}, {"shift_start", int64_t(22)}}, true, profile));
    EXPECT_EQ(r.starts, 1);  // reconnected, but no shift ran: a normal start
    EXPECT_TRUE(r.mp_is_host);
    EXPECT_NE(r.floater("MULTIPLAYER SHIFT // HOST"), nullptr);
    EXPECT_EQ(r.selected_difficulty, "nightmare_raid");
    const Dictionary loadout = r.save_data.get("loadout").as_dictionary();
    EXPECT_EQ(loadout.get_string("left"), "flashlight");
    EXPECT_EQ(loadout.get_string("right"), "");
    EXPECT_EQ(loadout.get_string("special"), "ballistic_vest");
}

TEST_F(CoopInbound, AGameBatchIsHandledAsItsPayloadsFromTheServerInOrder) {
    // The text in the middle is not a record and is dropped without stopping the rest. The numbers
    // skip it, so the three survivors carry 1, 2 and 3, matching index plus one.
    const Array payloads{Dictionary{{"kind", "authoritative_damage"}, {"n", int64_t(1)}}, "not a record",
                         Dictionary{{"kind", "player_damage"}, {"n", int64_t(2)}},
                         Dictionary{{"kind", "authoritative_kill"}, {"n", int64_t(3)}}};
    deliver(Dictionary{{"type", "game_batch"}, {"from", "server"}, {"payloads", payloads}});
    // A reference to the probe's own list, so the later size of 4 sees the payload delivered after
    // it was taken.
    auto& got = rt().payloads;
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, "server");
        EXPECT_EQ(got[i].second.as_dictionary().get_int("n"), int64_t(i + 1));
    }
    deliver(Dictionary{{"type", "game"}, {"from", "acct:3"}, {"payload", Dictionary{{"kind", "player_state"}}}});
    ASSERT_EQ(got.size(), 4u);
    // A single payload keeps its own sender, unlike the batch above, whose payloads share the
    // sender of the batch.
    EXPECT_EQ(got[3].first, "acct:3");
}

}  // namespace
}  // namespace marrowby::testing
