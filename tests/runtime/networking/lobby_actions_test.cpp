// Lobby actions on the booted runtime with a recording bridge: the profile and ready changes, their
// acknowledgement by the server's lobby records, errors, the resend schedule and leaving.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plume/format.hpp"

#include "support/coop_probe.hpp"

namespace marrowby::testing {
namespace {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

// Tests here play the server: they deliver connected, lobby and error messages to the bridge, step
// a frame so that the runtime drains them, then compare what it sent with its mp_ fields. A
// profile or ready change gets an action id when it is asked for and stays pending until a lobby
// row echoes that id, an error clears it or the resends run out. The connected message goes first,
// because it tells the runtime which row of the following lobby record is its own. A few tests
// skip the messages and set the mp_ fields by hand to reach one decision.
const std::string ME = "acct:7";

// The default row has no loadout and empty action ids, so it acknowledges nothing and makes the
// runtime submit its loadout on joining.
Dictionary member(const std::string& id, Dictionary extra = {}) {
    Dictionary row{{"id", id},
                   {"name", "Guard"},
                   {"connected", true},
                   {"ready", false},
                   {"loadout_selected", false},
                   {"profile_action_id", ""},
                   {"ready_action_id", ""},
                   {"transport", "enet"}};
    // Extras are written last, so they can replace a default such as ready as well as add a key
    // such as profile.
    for (const auto& [k, v] : extra) row.set(k, v);
    return row;
}

class LobbyActions : public ::testing::Test {
protected:
    void SetUp() override { boot(); }
    // A fresh runtime (the one before it gone first: one harness at a time).
    void boot() {
        // Assignment alone would construct the new harness before destroying the old one, so the
        // reset has to come first.
        harness_.reset();
        harness_ = std::make_unique<Harness>(coop_options());
        ASSERT_TRUE(harness_->boot());
    }
    Harness& h() { return *harness_; }
    // References from rt() and bridge() point into the current harness. They dangle after boot(),
    // so a test that boots again must fetch them again.
    CoopProbe& rt() { return h().runtime_as<CoopProbe>(); }
    RecordingBridge& bridge() { return *rt().bridge; }

    // The server's lobby with the own row (and others), delivered and drained in one frame.
    void server_says(Dictionary own, std::vector<Dictionary> others = {}, const std::string& lobby_id = "lobby-1") {
        // The own row goes in front of the others. The vector is a by-value copy, so the caller's
        // list keeps its contents.
        others.insert(others.begin(), std::move(own));
        bridge().deliver(lobby_state(server_lobby("acct:1", others, lobby_id), true));
        h().step();
    }
    // Connected and in the server's lobby: the first record submits the current loadout.
    void join(const std::string& lobby_id = "lobby-1") {
        bridge().deliver(Dictionary{{"type", "connected"}, {"client_id", ME}});
        // This plain row leaves exactly one profile message sent and one profile change pending, a
        // starting point that the tests calling join() count on.
        server_says(member(ME), {}, lobby_id);
        ASSERT_TRUE(rt().mp_in_lobby);
    }
    std::string pending_profile() { return rt().mp_profile_pending_action; }
    Dictionary own_row() { return rt().mp_local_lobby_player(); }

    std::unique_ptr<Harness> harness_;
};

TEST_F(LobbyActions, TheFirstLobbyRecordSubmitsTheLoadoutWithAFreshActionId) {
    join();
    const auto profiles = bridge().sent_of("profile");
    ASSERT_EQ(profiles.size(), 1u);
    const std::string id = profiles[0].get_string("action_id");
    // The id on the wire must be the one kept as pending, since the server's echo is compared with
    // it.
    EXPECT_EQ(id, pending_profile());
    // 16 lower-case hex digits, the kind and the serial.
    ASSERT_EQ(id.size(), 16u + std::string(":profile:1").size());
    EXPECT_EQ(id.substr(16), ":profile:1");
    // The first character outside the hex set is the colon at index 16, which proves that indexes
    // 0 to 15 are all lower-case hex.
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), 16u);
    EXPECT_EQ(profiles[0].get_string("officer"), rt().mp_profile_payload().get_string("officer"));
    EXPECT_TRUE(profiles[0].get("skills").is_array());
    // The selection and its preview are already in place here, although no server row has
    // acknowledged the profile yet.
    EXPECT_TRUE(rt().mp_profile_selected);
    EXPECT_TRUE(own_row().get("profile_preview").is_dictionary());
}

TEST_F(LobbyActions, TheSameLoadoutWhileSavingSendsNothing) {
    join();
    // The loadout has not changed since join() sent it, so this call meets its own pending save:
    // it reports that and neither sends nor allots a second id.
    rt().mp_submit_profile();
    EXPECT_EQ(rt().mp_status, "LOADOUT ALREADY SAVING");
    EXPECT_EQ(bridge().sent_of("profile").size(), 1u);
}

TEST_F(LobbyActions, ALoadoutEqualToTheServersWithSkillsReorderedKeepsThePlayerReady) {
    // An officer with two trained and equipped skills.
    auto& r = rt();
    const std::string officer = r.save_data.get_string("selected_skin");
    std::vector<std::string> skills;
    // Takes the first two skill definitions, whichever they are, so the test does not depend on
    // particular skill names.
    for (const Variant& def : r.training_skill_defs)
        if (skills.size() < 2) skills.push_back(def.as_dictionary().get_string("id"));
    ASSERT_EQ(skills.size(), 2u);
    // Both skills are entered as trained and as equipped; the size check on the payload below
    // confirms that both really reach it.
    Dictionary training{{"skills", Dictionary{{skills[0], int64_t(1)}, {skills[1], int64_t(1)}}},
                        {"equipped", Array{skills[0], skills[1]}}};
    r.save_data["officer_training"].as_dictionary().set(officer, training);
    Dictionary profile = r.mp_profile_payload();
    ASSERT_EQ(profile.get("skills").as_array().size(), 2u);
    // The server's copy differs from the local payload in skill order alone, so a comparison that
    // minds the order would send the profile again.
    profile.set("skills", Array{skills[1], skills[0]});

    bridge().deliver(Dictionary{{"type", "connected"}, {"client_id", ME}});
    server_says(member(ME, {{"loadout_selected", true}, {"ready", true}, {"profile", profile}}));
    // Two paths are covered: the automatic submission on the first lobby record, checked here, and
    // the explicit call below. Neither may send, because the server already holds this loadout.
    EXPECT_TRUE(bridge().sent_of("profile").empty());
    r.mp_submit_profile();
    EXPECT_EQ(r.mp_status, "LOADOUT UNCHANGED // READY STATE PRESERVED");
    EXPECT_TRUE(bridge().sent_of("profile").empty());
    // Ready came from the server's row, and the unchanged submission must not take it away.
    EXPECT_TRUE(r.mp_ready);
    EXPECT_FALSE(r.mp_profile_is_pending());
}

TEST_F(LobbyActions, ReadyWaitsBehindTheProfileAndGoesOutInTheFrameOfItsEcho) {
    join();
    const std::string profile_id = pending_profile();
    // The toggle allots its id and flips mp_ready at once, but the message is held back while the
    // profile is still unacknowledged.
    rt().mp_toggle_ready();
    EXPECT_EQ(rt().mp_status, "READY QUEUED // SAVING LOADOUT...");
    EXPECT_TRUE(bridge().sent_of("ready").empty());
    EXPECT_TRUE(own_row().get_bool("ready_pending"));
    EXPECT_TRUE(rt().mp_ready);
    const std::string ready_id = rt().mp_ready_pending_action;
    EXPECT_EQ(ready_id.substr(16), ":ready:2");  // one serial for both kinds

    // This row echoes the profile id while its ready id is still empty. The single frame stepped
    // here therefore has to clear the profile and send the waiting ready change, which itself
    // stays pending.
    server_says(member(ME, {{"loadout_selected", true}, {"profile_action_id", profile_id}}));
    EXPECT_FALSE(rt().mp_profile_is_pending());
    const auto readies = bridge().sent_of("ready");
    ASSERT_EQ(readies.size(), 1u);
    // The held message goes out under the id allotted at the toggle, not under a new one, so the
    // echo can still be matched.
    EXPECT_EQ(readies[0].get_string("action_id"), ready_id);
    EXPECT_TRUE(readies[0].get_bool("ready"));

    // A row echoing an older ready id leaves the change pending, shown as asked.
    server_says(member(ME, {{"loadout_selected", true},
                            {"profile_action_id", profile_id},
                            {"ready_action_id", profile_id.substr(0, 16) + ":ready:1"}}));
    EXPECT_TRUE(rt().mp_ready_is_pending());
    EXPECT_TRUE(rt().mp_ready);
    // mp_ready_authoritative follows the server's row, which still says false, while mp_ready
    // keeps showing the player's wish until the matching echo arrives.
    EXPECT_FALSE(rt().mp_ready_authoritative);
    EXPECT_TRUE(own_row().get_bool("ready_preview"));
    EXPECT_TRUE(own_row().get_bool("ready_pending"));

    // Now the row carries the pending ready id, so the change is settled and both values agree.
    server_says(member(ME, {{"loadout_selected", true},
                            {"ready", true},
                            {"profile_action_id", profile_id},
                            {"ready_action_id", ready_id}}));
    EXPECT_FALSE(rt().mp_ready_is_pending());
    EXPECT_TRUE(rt().mp_ready_authoritative);
    EXPECT_EQ(rt().mp_status, "READY");
}

TEST_F(LobbyActions, ReadyWithoutAnyLoadoutIsRefused) {
    // The lobby flag is set by hand because join() would submit a loadout at once, and then the
    // toggle would be queued instead of refused.
    rt().mp_in_lobby = true;
    rt().sounds.clear();
    rt().mp_toggle_ready();
    EXPECT_EQ(rt().mp_status, "CHOOSE YOUR OFFICER + LOADOUT FIRST");
    EXPECT_EQ(rt().sound_count("hit@-16"), 1);
    // A refused toggle must leave no action id behind, otherwise it would count as a pending
    // change.
    EXPECT_TRUE(rt().mp_ready_pending_action.empty());
}

TEST_F(LobbyActions, ErrorsClearWhatTheyNameAndStaleOnesNothing) {
    struct Row {
        const char* what;
        std::string message;
        std::string action_id;  // "profile" / "ready": the pending one's id
        bool profile_cleared, ready_cleared, shown;
    };
    // An id that matches nothing pending drops the whole error, status line and sound included.
    // Refusing the profile also clears the ready change queued behind it, while refusing the ready
    // change leaves the profile pending. Without an id the text decides: a lost transport or an
    // unavailable server clears both, and "Lobby is full" is shown but clears neither.
    const std::vector<Row> rows = {
        {"an unknown id", "Rejected", "s:ready:99", false, false, false},
        {"the profile's id", "Profile refused", "profile", true, true, true},
        {"the ready change's id", "Not now", "ready", false, true, true},
        {"transport in any case", "Lost the TRANSPORT link", "", true, true, true},
        {"server unavailable", "game server unavailable", "", true, true, true},
        {"none of the four words", "Lobby is full", "", false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row needs its own boot, since pending changes left by one error would carry over
        // into the next case.
        boot();
        auto& r = rt();
        r.bridge->deliver(Dictionary{{"type", "connected"}, {"client_id", ME}});
        r.bridge->deliver(lobby_state(server_lobby("acct:1", {member(ME)}), true));
        h().step();
        // Toggling while the profile is unacknowledged makes both changes pending, so each case
        // can show exactly which of them its error clears.
        r.mp_toggle_ready();
        ASSERT_TRUE(r.mp_profile_is_pending());
        ASSERT_TRUE(r.mp_ready_is_pending());
        // Real ids are generated at run time, so the table's words "profile" and "ready" are
        // swapped for them here; other values are sent as they stand.
        const std::string id = row.action_id == "profile" ? r.mp_profile_pending_action
                               : row.action_id == "ready" ? r.mp_ready_pending_action
                                                          : row.action_id;
        // The toggle has just written its own status line. A known text and an empty sound list
        // make a dropped error visible as no change at all.
        r.mp_status = "BEFORE";
        r.sounds.clear();
        r.bridge->deliver(Dictionary{{"type", "error"}, {"message", row.message}, {"action_id", id}});
        h().step();
        EXPECT_EQ(!r.mp_profile_is_pending(), row.profile_cleared);
        EXPECT_EQ(!r.mp_ready_is_pending(), row.ready_cleared);
        EXPECT_EQ(r.mp_status, row.shown ? plume::to_upper(row.message) : std::string("BEFORE"));
        EXPECT_EQ(r.sound_count("hit@-15"), row.shown ? 1 : 0);
        // What was cleared falls back to the server's row: not ready.
        if (row.ready_cleared) {
            EXPECT_FALSE(r.mp_ready);
        }
    }
}

TEST_F(LobbyActions, AnUnacknowledgedChangeIsSentAtZeroFourAndEightAndGivenUpAtTwelve) {
    struct Row {
        const char* kind;
        const char* give_up;
    };
    for (const Row row : {Row{"profile", "LOADOUT SAVE DID NOT CONFIRM // TRY AGAIN"},
                          Row{"ready", "READY CHANGE DID NOT CONFIRM // TRY AGAIN"}}) {
        SCOPED_TRACE(row.kind);
        boot();
        auto& r = rt();
        r.bridge->deliver(Dictionary{{"type", "connected"}, {"client_id", ME}});
        Dictionary own = member(ME);
        // The ready case needs a row with a chosen loadout; otherwise the join would submit one
        // and hold the ready change behind it.
        if (std::string(row.kind) == "ready") own.set("loadout_selected", true);
        // A loadout the server already holds is not sent again, so only the ready change waits.
        if (std::string(row.kind) == "ready") own.set("profile", r.mp_profile_payload());
        r.bridge->deliver(lobby_state(server_lobby("acct:1", {own}), true));
        h().step();
        if (std::string(row.kind) == "ready") r.mp_toggle_ready();
        // The clock is read after the first send, so that send counts as time 0 and the later ones
        // are measured from it.
        const double start = r.t;
        std::vector<double> sends;
        size_t seen = r.bridge->sent_of(row.kind).size();
        ASSERT_EQ(seen, 1u);
        sends.push_back(0.0);
        double gave_up = -1.0;
        // Runs one second past the expected give-up at 12, so a fourth send in place of giving up
        // would be caught.
        while (r.t - start < 13.0) {
            h().step();
            const size_t now = r.bridge->sent_of(row.kind).size();
            // The count is compared frame by frame, and a rise marks a resend. The times carry the
            // frame's granularity, hence the 0.05 s tolerance below.
            if (now > seen) sends.push_back(r.t - start);
            seen = now;
            // The negative start value means not given up yet, so the first frame that shows the
            // message is the one kept.
            if (gave_up < 0.0 && r.mp_status == row.give_up) gave_up = r.t - start;
        }
        ASSERT_EQ(sends.size(), 3u);
        EXPECT_NEAR(sends[1], 4.0, 0.05);
        EXPECT_NEAR(sends[2], 8.0, 0.05);
        EXPECT_NEAR(gave_up, 12.0, 0.05);
        // The resends kept their id.
        const auto sent = r.bridge->sent_of(row.kind);
        // With one id across the resends, an echo of any of them settles the change.
        EXPECT_EQ(sent[1].get_string("action_id"), sent[0].get_string("action_id"));
        EXPECT_FALSE(r.mp_profile_is_pending());
        EXPECT_FALSE(r.mp_ready_is_pending());
    }
}

TEST_F(LobbyActions, NoResendWhileTheLobbyIsNotAuthoritative) {
    bridge().deliver(Dictionary{{"type", "connected"}, {"client_id", ME}});
    // The last argument marks the lobby as not authoritative. The first submission still goes out;
    // the repeats are what this holds back.
    bridge().deliver(lobby_state(server_lobby("acct:1", {member(ME)}), false));
    h().step();
    ASSERT_TRUE(rt().mp_profile_is_pending());
    // Nine seconds pass both resend times, 4 and 8, so a running schedule would have left three
    // messages instead of one.
    h().step_seconds(9.0);
    EXPECT_EQ(bridge().sent_of("profile").size(), 1u);
}

TEST_F(LobbyActions, LeavingKeepsTheIdAndStatusAndTheNextLobbyStartsAFreshSession) {
    join();
    const std::string first = pending_profile();
    // The grace time and the status line get recognisable values here, so the checks below can
    // tell whether leaving overwrote them.
    rt().mp_room_transition_grace_until = 77.0;
    rt().mp_status = "LOBBY CODE COPIED // HX42QZ";
    rt().mp_leave_lobby();
    EXPECT_EQ(bridge().sent_of("leave_lobby").size(), 1u);
    EXPECT_FALSE(rt().mp_in_lobby);
    EXPECT_FALSE(rt().mp_profile_selected);
    EXPECT_TRUE(rt().mp_lobby.empty());
    EXPECT_EQ(rt().mp_client_id, ME);
    // Neither the leave's send nor leaving itself writes a status line.
    EXPECT_EQ(rt().mp_status, "LOBBY CODE COPIED // HX42QZ");
    EXPECT_EQ(rt().mp_room_transition_grace_until, 77.0);
    // Leaving sends leave_lobby over the link but keeps the link itself open.
    EXPECT_TRUE(bridge().disconnects.empty());

    join("lobby-2");
    const std::string second = pending_profile();
    // The serial starts again at 1, so the hex prefix must differ. Otherwise the first profile id
    // of both lobbies would be identical and a late echo from the old one could match.
    EXPECT_EQ(second.substr(16), ":profile:1");
    EXPECT_NE(second.substr(0, 16), first.substr(0, 16));
}

TEST_F(LobbyActions, AllJoinedReadyAsksEveryMemberAndNoPendingChange) {
    const Dictionary ready{{"loadout_selected", true}, {"ready", true}};
    struct Row {
        const char* what;
        std::vector<Dictionary> rows;
        std::string status;
        bool authoritative, want;
    };
    // The first row is the one passing case, and each later row breaks it in one place: a member
    // not ready, a member disconnected, a lobby status other than "lobby", or a lobby that is not
    // authoritative.
    const std::vector<Row> rows = {
        {"all ready", {member(ME, ready), member("acct:1", ready)}, "lobby", true, true},
        {"one unready", {member(ME, ready), member("acct:1")}, "lobby", true, false},
        {"one gone",
         {member(ME, ready), member("acct:1", {{"loadout_selected", true}, {"ready", true}, {"connected", false}})},
         "lobby",
         true,
         false},
        {"saving a shift", {member(ME, ready), member("acct:1", ready)}, "active", true, false},
        {"website only", {member(ME, ready), member("acct:1", ready)}, "lobby", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // All rows share one runtime, so the id, the lobby and the authority flag are set again
        // for each of them.
        auto& r = rt();
        Dictionary lobby = server_lobby("acct:1", row.rows);
        lobby.set("status", row.status);
        r.mp_client_id = ME;
        r.mp_lobby = lobby;
        r.mp_lobby_authoritative = row.authoritative;
        EXPECT_EQ(r.mp_all_joined_ready(), row.want);
    }
    // Everything else here would pass, so the pending id alone must turn the answer to false.
    rt().mp_ready_pending_action = "s:ready:3";
    rt().mp_lobby = server_lobby("acct:1", {member(ME, ready)});
    rt().mp_lobby_authoritative = true;
    EXPECT_FALSE(rt().mp_all_joined_ready());
    rt().mp_ready_pending_action.clear();
    // A check over no members would be true by default; an empty lobby must still count as not
    // ready.
    rt().mp_lobby = server_lobby("acct:1", {});
    EXPECT_FALSE(rt().mp_all_joined_ready());
}

TEST_F(LobbyActions, TheHostsSettingsCarryTheSelection) {
    join();
    // First as a guest: the same call must send nothing before the host flag is set.
    rt().mp_is_host = false;
    rt().mp_submit_shared_settings();
    EXPECT_TRUE(bridge().sent_of("settings").empty());
    rt().mp_is_host = true;
    rt().selected_game_mode = "standard";
    rt().selected_map = "corvane_plaza";
    rt().selected_difficulty = "nightmare_raid";
    rt().selected_shift_start_hour = 22;
    rt().mp_submit_shared_settings();
    const auto sent = bridge().sent_of("settings");
    ASSERT_EQ(sent.size(), 1u);
    const Dictionary settings = sent[0].get("settings").as_dictionary();
    EXPECT_EQ(settings.get_string("difficulty"), "nightmare_raid");
    EXPECT_EQ(settings.get_int("shift_start"), 22);
    // The test never picks a story level, so this value comes from the runtime's own state.
    EXPECT_EQ(settings.get_string("story_level"), "story_level_1");
    EXPECT_TRUE(rt().mp_shared_configured);
}

}  // namespace
}  // namespace marrowby::testing
