/*
 * Drives the server through the end of a shift and what follows: the result post and its retries,
 * the return to the lobby, disconnected members, drains and the registry's heartbeat lines. Most
 * tests run it in process on a hand-moved clock: RunningShift admits two players, starts a shift
 * and plays the result service by completing recorded posts, so nothing is answered until a test
 * does so. The last test starts the real program beside a local service and lets two network
 * clients play a shift in real time. There LoopbackMember turns the lobby states it receives into
 * the next player action, and the test waits until both members saw the result saved.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/multiplayer.hpp"
#include "plume/log.hpp"
#include "server/marrowby_server.hpp"
#include "server/marrowby_websocket_gateway.hpp"
#include "server/server_fixture.hpp"
#include "server/server_process.hpp"
#include "server/world_wrapper.hpp"
#include "support/child_process.hpp"
#include "support/https_test_server.hpp"
#include "support/service_process.hpp"
#include "support/temp_dir.hpp"

namespace marrowby::testing {
namespace {

using plume::Array;
using plume::Dictionary;

constexpr const char* ENET = TestServer::ENET;
constexpr const char* WEBSOCKET = TestServer::WEBSOCKET;
constexpr int64_t TTL = MarrowbyServer::DISCONNECTED_PLAYER_TTL_MS;

// Counts lines, not occurrences: a line holding `part` twice adds 1. The tests use it to prove
// both that a message was written and how often.
size_t lines_with(const std::vector<std::string>& lines, std::string_view part) {
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != l.npos; }));
}

// A running shift in "lobby-1": the host on the native transport, account 2 in the browser, both
// ready; the result service is the native listener's recorded posts, answered by the test.
struct RunningShift {
    // The order matters: both members must be admitted and ready before _begin_shift is called
    // directly, past the start event a host would send. The world exists only after that call, so
    // it is wrapped last. `env` reaches the server before anything else happens.
    explicit RunningShift(std::map<std::string, std::string> env = {}) : s(std::move(env)) {
        host = s.admit_native(claims_for(1));
        guest = s.admit_web(claims_for(2));
        for (const auto& [transport, peer] : {std::pair<const char*, int64_t>{ENET, host}, {WEBSOCKET, guest}}) {
            const std::string id = "s" + std::to_string(peer) + transport[0] + ":ready:1";
            const Dictionary ready{{"type", "marrowby_ready"}, {"ready", true}, {"action_id", id}};
            if (std::string(transport) == ENET) s.native->event(peer, ready);
            else s.web->event(peer, ready);
        }
        s.node->_begin_shift(s.state());
        world = wrap_world(s.node->worlds, "lobby-1");
    }

    // Ends the shift the way the world does when its guards are down, in the next world step.
    void end_shift() {
        // The world is told to finish one tick ahead of where it stands, so from tick 59 the shift
        // ends at 60. The loop stops at the first step that leaves "active" and gives up after
        // five, leaving it to the test's own checks to notice a shift that did not end.
        world->finish_at_tick = world->tick() + 1;
        for (int i = 0; i < 5 && s.lobby().get_string("phase") == "active"; ++i) s.step();
    }
    const std::vector<Sent>& posts() const { return s.native->signed_posts; }
    // The listener's completion of post `index`: the reply, the post's context filling its gaps.
    void answer(size_t index, bool ok, Dictionary reply = {}) {
        // Merging without overwrite lets a test's own keys win. A reply of match_id "mbm_other"
        // keeps that id and takes lobby_id "lobby-1" from the post's context; an empty reply names
        // exactly the match that was posted.
        reply.merge(posts()[index].record.get("context").as_dictionary(), false);
        if (!ok && !reply.has("error")) reply.set("error", "signed_http_503");
        // The handler runs inside this call, so the tests read the lobby straight after answer()
        // without a step.
        s.native->emit_signal("signed_request_completed", std::string(MarrowbyServer::RESULT_PATH), ok, reply);
    }
    // Steps of 16 ms until the clock reaches `ms` after `from`.
    void step_until(int64_t from, int64_t ms) {
        while (s.clock->monotonic_ms() < from + ms) s.step();
    }

    TestServer s;
    int64_t host = 0;
    int64_t guest = 0;
    // Belongs to the shift started by the constructor. The server lets go of its world once the
    // result is saved or the last member is dropped, so a test must fetch a later world through
    // _world_of instead of using this pointer.
    WorldWrapper* world = nullptr;
};

// A refused result stays pending and is posted again after gaps of 2, 4, 8, 16 and 32 s, then 60 s
// each time. That puts eight posts at 0, 2, 6, 14, 30, 62, 122 and 182 s; the loop stops at 190 s,
// well before a ninth would be due at 242 s.
TEST(ServerResults, RefusedPostsFollowTheScheduleEachWithAWarning) {
    RunningShift r;
    plume::LogCapture log;
    r.end_shift();
    const int64_t ended = r.s.clock->monotonic_ms();
    ASSERT_EQ(r.posts().size(), 1u);
    EXPECT_EQ(r.s.lobby().get_string("phase"), "results");
    const Dictionary body = r.posts()[0].record.get("body").as_dictionary();
    EXPECT_EQ(body, r.world->result_payload().encode());
    EXPECT_EQ(r.posts()[0].record.get("context").as_dictionary(),
              (Dictionary{{"lobby_id", "lobby-1"}, {"match_id", r.world->match_id()}}));
    EXPECT_EQ(r.posts()[0].call, MarrowbyServer::RESULT_PATH);

    // The first post leaves inside end_shift(), before the loop can see it, so its time is entered
    // by hand. `answered` still starts at 0, which gets that post refused in the first round.
    std::vector<int64_t> leaves{0};
    size_t answered = 0;
    while (r.s.clock->monotonic_ms() < ended + 190000) {
        r.s.step(1, 100);
        for (; answered < r.posts().size(); ++answered) r.answer(answered, false);
        if (r.posts().size() > leaves.size()) leaves.push_back(r.s.clock->monotonic_ms() - ended);
    }
    // A second refusal of the first post, long after the later ones. The match is still pending,
    // so it warns too: eight refusals in the loop and this one make the nine lines expected below.
    r.answer(0, false);
    // Each leaves in the first step at or after its time (steps of 100 ms here).
    const std::vector<int64_t> due{0, 2000, 6000, 14000, 30000, 62000, 122000, 182000};
    ASSERT_EQ(leaves.size(), due.size());
    for (size_t i = 0; i < due.size(); ++i) {
        EXPECT_GE(leaves[i], due[i]) << i;
        EXPECT_LT(leaves[i], due[i] + 100) << i;
    }
    EXPECT_EQ(lines_with(log.err(), "Marrowby authoritative result callback failed: signed_http_503"), 9u);
    EXPECT_EQ(r.s.lobby().get_string("phase"), "results");
    // The attempts are counted in the server's own lobby record; the last state the host was sent
    // still shows 0 after eight posts.
    EXPECT_EQ(r.s.last_lobby(ENET, r.host).get_int("result_post_attempts"), 0);
}

// Here the listener refuses to start the post, so no completion follows. The attempt must count
// all the same, otherwise the next one would not be scheduled: after 2000 ms there are two
// attempts, two warnings and two recorded posts.
TEST(ServerResults, APostThatCannotStartWarnsWithItsCodeAndKeepsTheSchedule) {
    RunningShift r;
    r.s.native->post_result = 4;
    plume::LogCapture log;
    r.end_shift();
    const int64_t ended = r.s.clock->monotonic_ms();
    // 2000 ms are 125 steps of 16 ms, so the clock stops exactly on the time of the second post,
    // which shows that a post goes out at its time and not one step later.
    r.step_until(ended, 2000);
    EXPECT_EQ(r.posts().size(), 2u);
    EXPECT_EQ(lines_with(log.err(), "Marrowby authoritative result callback could not start: 4"), 2u);
    EXPECT_EQ(r.s.lobby().get_int("result_post_attempts"), 2);
}

// With no answer for 2 s the same result is posted again, so two successes can arrive for one
// match. The first one that names the pending lobby and match closes it; the second must not
// disturb the lobby that has already been reset.
TEST(ServerResults, ASlowServiceGetsTheResultTwiceAndOnlyTheFirstSuccessResets) {
    RunningShift r;
    r.end_shift();
    const int64_t ended = r.s.clock->monotonic_ms();
    r.step_until(ended, 2000);
    ASSERT_EQ(r.posts().size(), 2u);

    // A success for another match, then a refusal of this one: nothing changes but a warning.
    r.answer(0, true, Dictionary{{"match_id", "mbm_other"}});
    // This reply keeps the posted match id but names another lobby, while the one before it kept
    // the lobby and named another match. Either mismatch is enough for the success to be ignored:
    // the lobby stays in "results" and its world is kept.
    r.answer(0, true, Dictionary{{"lobby_id", "lobby-9"}});
    EXPECT_EQ(r.s.lobby().get_string("phase"), "results");
    ASSERT_TRUE(r.s.node->_world_of(r.s.state()));

    r.s.forget_sent();
    // With no keys of its own the reply carries the posted lobby and match ids, which is what
    // makes it count. The world is dropped and readiness is cleared along with its action id,
    // while the chosen officer and loadout are kept for the next shift.
    r.answer(0, true);
    const Dictionary lobby = r.s.lobby();
    EXPECT_EQ(lobby.get_string("phase"), "lobby");
    EXPECT_EQ(r.s.node->_world_of(r.s.state()), nullptr);
    const Dictionary shown = r.s.last_lobby(WEBSOCKET, r.guest);
    EXPECT_EQ(shown.get_string("status"), "lobby");
    EXPECT_TRUE(shown.get_bool("result_saved"));
    EXPECT_EQ(shown.get_int("result_post_attempts"), 0);
    for (const plume::Variant& p : shown.get("players").as_array()) {
        const Dictionary player = p.as_dictionary();
        EXPECT_FALSE(player.get_bool("ready"));
        EXPECT_EQ(player.get_string("ready_action_id"), "");
        EXPECT_EQ(player.get_string("officer"), "company");
        EXPECT_TRUE(player.get_bool("loadout_selected"));
        EXPECT_EQ(player.get_string("ready_blocker"), "Not ready yet");
    }

    // The answer to the second post finds nothing pending.
    r.s.forget_sent();
    r.answer(1, true);
    EXPECT_TRUE(r.s.events(ENET, r.host, "marrowby_lobby_state").empty());
    // The third post would have been due 6 s after the end; this runs to 12 s, so an unchanged
    // count shows that the success also stopped the retries.
    r.step_until(r.s.clock->monotonic_ms(), 10000);
    EXPECT_EQ(r.posts().size(), 2u);
}

// Pins the order of packets in the step that ends a shift. The first snapshot is the one due at
// tick 60 and the second is sent because the shift ended, so clients hold the final state before
// the lobby state tells them to show results.
TEST(ServerResults, TheEndOfAShiftSendsTheStepsPacketsThenAFullPacketThenTheLobbyState) {
    RunningShift r;
    // The shift ends in the step of tick 60, when a delta and a full packet are due as well.
    run_to_tick(r.s, *r.world, 59);
    r.s.forget_sent();
    r.end_shift();
    ASSERT_EQ(r.world->tick(), 60);
    for (const auto& [transport, peer] : {std::pair<const char*, int64_t>{ENET, r.host}, {WEBSOCKET, r.guest}}) {
        SCOPED_TRACE(transport);
        std::vector<std::string> got;
        for (const Sent& sent : r.s.sent(transport)) {
            if (sent.peer_id != peer) continue;
            // Reliable events share one call name, so they are listed by the type in their record;
            // the other packets are listed by their call.
            got.push_back(sent.call == "reliable_event" ? sent.record.get_string("type") : sent.call);
        }
        EXPECT_EQ(got, (std::vector<std::string>{"marrowby_game_event", "delta", "snapshot", "snapshot",
                                                 "marrowby_lobby_state"}));
        EXPECT_EQ(
            r.s.events(transport, peer, "marrowby_game_event")[0].get("payload").as_dictionary().get_string("kind"),
            "authoritative_match_complete");
        const Dictionary lobby = r.s.last_lobby(transport, peer);
        EXPECT_EQ(lobby.get_string("status"), "results");
        EXPECT_FALSE(lobby.get_bool("result_saved"));
        EXPECT_EQ(lobby.get_int("result_post_attempts"), 0);
    }
    EXPECT_EQ(r.posts().size(), 1u);
    // Not stepped any more, and no further stream.
    r.s.forget_sent();
    r.s.step(30);
    EXPECT_TRUE(r.s.calls(ENET, r.host, "delta").empty());
    EXPECT_EQ(r.world->tick(), 60);
}

// Losing the connection keeps the member, its ready flag included, but sets peer_id to 0 and notes
// the time. The limit is inclusive: at exactly lost + TTL the member is still there, and it goes
// once the clock has passed that point.
TEST(ServerResults, ADisconnectedMemberIsKeptForItsTimeThenDropped) {
    RunningShift r;
    r.s.native->lose(r.host);
    const int64_t lost = r.s.clock->monotonic_ms();
    Dictionary member = r.s.member(1);
    EXPECT_FALSE(member.get_bool("connected"));
    EXPECT_EQ(member.get_int("peer_id"), 0);
    EXPECT_EQ(member.get_int("disconnected_at_ms"), lost);
    EXPECT_TRUE(member.get_bool("ready"));
    EXPECT_FALSE(r.world->player_record(1).get_bool("connected", true));
    EXPECT_EQ(
        r.s.last_lobby(WEBSOCKET, r.guest).get("players").as_array()[0].as_dictionary().get_string("ready_blocker"),
        "Waiting to reconnect");

    r.s.step(1, TTL);
    ASSERT_EQ(r.s.clock->monotonic_ms(), lost + TTL);
    EXPECT_FALSE(r.s.member(1).empty());
    r.s.forget_sent();
    r.s.step(2);
    EXPECT_TRUE(r.s.member(1).empty());
    EXPECT_EQ(r.s.last_lobby(WEBSOCKET, r.guest).get("players").as_array().size(), 1u);
    // The drop is announced to those who remain with a single lobby state, although two steps ran
    // after the limit.
    EXPECT_EQ(r.s.events(WEBSOCKET, r.guest, "marrowby_lobby_state").size(), 1u);
    // The world keeps the officer, and the result its row.
    EXPECT_FALSE(r.world->player_record(1).empty());
    EXPECT_EQ(r.s.lobby().get_string("phase"), "active");
}

// Once dropped, an account counts as a new one, and new ones are turned away both during the shift
// and while its result is pending. Its row stays in the posted result. After the result is saved
// the same account is admitted again.
TEST(ServerResults, ADroppedMemberIsRefusedUntilTheResultIsSaved) {
    RunningShift r;
    r.s.web->close_peer(r.guest);
    r.s.step(1, TTL + 1);
    ASSERT_TRUE(r.s.member(2).empty());
    // Reads the last admission reply sent to the peer; "none" stands for no reply at all, so a
    // missing answer fails the comparison instead of reading past an empty list.
    const auto refused_with = [&](int64_t peer) {
        const auto results = r.s.calls(WEBSOCKET, peer, "admission_result");
        return results.empty() ? std::string("none") : results.back().get_string("reason");
    };
    EXPECT_EQ(refused_with(r.s.admit_web(claims_for(2))), "marrowby_mid_game_join_disabled");
    r.end_shift();
    EXPECT_EQ(refused_with(r.s.admit_web(claims_for(2))), "marrowby_mid_game_join_disabled");
    const Array rows = r.posts()[0].record.get("body").as_dictionary().get("players").as_array();
    EXPECT_EQ(rows.size(), 2u);
    r.answer(0, true);
    const int64_t back = r.s.admit_web(claims_for(2));
    EXPECT_TRUE(r.s.calls(WEBSOCKET, back, "admission_result").back().get_bool("ok"));
    EXPECT_TRUE(r.s.member(2).get_bool("connected"));
}

// Admitting an account again moves its member to the new peer. When the old connection ends later,
// its peer id no longer matches the member's, so it must not mark the member as gone, send a lobby
// state or report a disconnect.
TEST(ServerResults, TheEndOfAReplacedSessionLeavesTheMemberConnectedAndUnreported) {
    RunningShift r;
    const int64_t native_again = r.s.admit_native(claims_for(1));
    const int64_t web_again = r.s.admit_web(claims_for(2));
    r.s.step();
    r.s.forget_sent();
    r.s.native->lose(r.host);
    r.s.web->close_peer(r.guest);
    r.s.step();
    EXPECT_TRUE(r.s.member(1).get_bool("connected"));
    EXPECT_EQ(r.s.member(1).get_int("peer_id"), native_again);
    EXPECT_TRUE(r.s.member(2).get_bool("connected"));
    EXPECT_EQ(r.s.member(2).get_int("peer_id"), web_again);
    EXPECT_TRUE(r.s.events(ENET, native_again, "marrowby_lobby_state").empty());
    EXPECT_TRUE(r.s.events(WEBSOCKET, web_again, "marrowby_lobby_state").empty());
    EXPECT_TRUE(r.s.admission->disconnect_reports.empty());
    EXPECT_TRUE(r.world->player_record(1).get_bool("connected"));

    // A plain end of the new browser connection is reported with its allocation.
    r.s.web->close_peer(web_again);
    EXPECT_EQ(r.s.admission->disconnect_reports, (std::vector<std::string>{"alloc-2"}));
    EXPECT_EQ(r.s.native->external_session_count(), 0);
}

// Disconnected members still hold the shift open, because they may return. When the last one is
// dropped nobody is left to play or to receive a result, so the world is removed and the lobby
// goes back to "lobby" with nothing pending or posted.
TEST(ServerResults, AShiftWhoseMembersAllLeftRunsUntilTheyAreDroppedThenEndsUnposted) {
    RunningShift r;
    r.s.native->lose(r.host);
    r.s.web->close_peer(r.guest);
    run_to_tick(r.s, *r.world, 120);
    EXPECT_EQ(r.world->tick(), 120);
    EXPECT_FALSE(r.world->is_finished());
    EXPECT_EQ(r.s.lobby().get_string("phase"), "active");

    r.s.step(1, TTL);
    const Dictionary lobby = r.s.lobby();
    EXPECT_EQ(lobby.get_string("phase"), "lobby");
    EXPECT_TRUE(lobby.get("players").as_dictionary().empty());
    EXPECT_EQ(r.s.node->_world_of(r.s.state()), nullptr);
    EXPECT_TRUE(lobby.get("pending_result").as_dictionary().empty());
    EXPECT_FALSE(lobby.get_bool("result_reported"));
    EXPECT_TRUE(r.posts().empty());

    // Nobody comes back: the empty lobby goes once its time is up.
    r.s.step(1, MarrowbyServer::EMPTY_LOBBY_TTL_MS);
    // The same inclusive limit as for members: the lobby is still there at exactly its time and is
    // removed in the steps after it.
    EXPECT_TRUE(r.s.node->lobbies.count("lobby-1"));
    r.s.step(2);
    EXPECT_FALSE(r.s.node->lobbies.count("lobby-1"));
}

// Admission 1 s before the empty lobby would go must cancel its removal. The last step goes a full
// EMPTY_LOBBY_TTL_MS further, so a time still counted from when the lobby first became empty would
// remove it under a connected member.
TEST(ServerResults, AnEmptyLobbyWithinItsTimeStillServesALaterAdmission) {
    TestServer s;
    const int64_t first = s.admit_native(claims_for(1));
    s.native->lose(first);
    s.step(1, TTL + 1);
    ASSERT_TRUE(s.lobby().get("players").as_dictionary().empty());
    s.step(1, MarrowbyServer::EMPTY_LOBBY_TTL_MS - 1000);
    const int64_t again = s.admit_native(claims_for(1));
    EXPECT_TRUE(s.member(1).get_bool("connected"));
    EXPECT_EQ(s.member(1).get_int("peer_id"), again);
    s.step(1, MarrowbyServer::EMPTY_LOBBY_TTL_MS + 1);
    EXPECT_TRUE(s.node->lobbies.count("lobby-1"));
}

// The number passed in is the count of failures in a row. Failures 1 to 4 give lines for 1 and 4;
// after a success, 1 to 12 give lines for 1 and for 4 to 12, ten more. Two successes print the
// ONLINE line once.
TEST(ServerResults, HeartbeatLinesOfflineAtTheFirstAndFromTheFourthFailureOnlineOnce) {
    TestServer s;
    plume::LogCapture log;
    const auto offline = [&] {
        return lines_with(log.err(), "Marrowby server remains OFFLINE until its registry heartbeat succeeds");
    };
    for (int64_t n = 1; n <= 4; ++n) s.node->_on_registry_heartbeat_failed("registry_http_503", n);
    EXPECT_EQ(offline(), 2u);
    EXPECT_EQ(lines_with(log.err(), "succeeds (4): registry_http_503"), 1u);
    s.node->_on_registry_heartbeat_succeeded(Dictionary());
    for (int64_t n = 1; n <= 12; ++n) s.node->_on_registry_heartbeat_failed("registry_http_503", n);
    EXPECT_EQ(offline(), 2u + 10u);
    EXPECT_EQ(lines_with(log.err(), "succeeds (3)"), 0u);
    s.node->_on_registry_heartbeat_succeeded(Dictionary());
    EXPECT_EQ(lines_with(log.out(),
                         "Marrowby dedicated server ONLINE: UDP listener and authoritative registry heartbeat "
                         "are both healthy."),
              1u);
}

// Asking for a stop must not cost a result. The process stays up through the shift and through the
// wait for the service's answer, then quits with code 0 in a step after the success, not inside
// the answer itself.
TEST(ServerResults, ASigtermDrainEndsTheProcessOnceTheLastResultIsSaved) {
    RunningShift r;
    r.s.node->stop_after_drain();
    r.s.step(3);
    EXPECT_FALSE(r.s.tree.is_quitting()) << "the shift runs on";
    r.end_shift();
    ASSERT_EQ(r.posts().size(), 1u);
    r.s.step(3);
    EXPECT_FALSE(r.s.tree.is_quitting()) << "the result is not saved yet";
    r.answer(0, true);
    r.s.step();
    EXPECT_TRUE(r.s.tree.is_quitting());
    EXPECT_EQ(r.s.tree.exit_code(), 0);
}

// A drain shuts out admissions, even of a member who is still within the time to reconnect, but
// leaves those already connected free to finish and start again. `dir` is declared before `r` so
// that the drain file's directory outlives the server using it.
TEST(ServerResults, ADrainLetsTheShiftFinishAndANewOneStartButNobodyBackIn) {
    TempDir dir;
    RunningShift r({{"GAME_SERVER_DRAIN_FILE", dir.file("drain")}});
    // Opening the stream is what creates the file; it stays empty. The forty steps that follow
    // give the server 640 ms to notice it.
    std::ofstream(dir.file("drain")) << "";
    r.s.step(40);
    ASSERT_TRUE(r.s.native->draining());
    r.s.web->close_peer(r.guest);
    EXPECT_EQ(r.s.calls(WEBSOCKET, r.s.admit_web(claims_for(2)), "admission_result").back().get_string("reason"),
              "server_draining");
    r.end_shift();
    r.answer(0, true);
    ASSERT_EQ(r.s.lobby().get_string("phase"), "lobby");
    // The host alone is connected and ready again; the dropped guest goes after its time.
    r.s.step(1, TTL + 1);
    // Readiness was cleared when the result was saved, so the host has to ready again. With the
    // guest dropped, the host alone makes the lobby fully ready.
    r.s.native->event(r.host, Dictionary{{"type", "marrowby_ready"}, {"ready", true}, {"action_id", "s9:ready:1"}});
    // The largest state_sequence over both kinds of state packet sent to the host, or -1 if there
    // were none. It must be taken before forget_sent() clears the records.
    const auto highest_sequence = [&] {
        int64_t highest = -1;
        for (const char* call : {"snapshot", "delta"}) {
            for (const Dictionary& p : r.s.calls(ENET, r.host, call)) {
                highest = std::max(highest, p.get_int("state_sequence", -1));
            }
        }
        return highest;
    };
    const int64_t first_shift = highest_sequence();
    // The new sequences are compared with this value, so it has to be clearly above the low
    // numbers a stream begun afresh would use; otherwise a restart of the numbering could pass
    // unnoticed.
    ASSERT_GT(first_shift, 30);
    r.s.forget_sent();
    r.s.native->event(r.host, Dictionary{{"type", "marrowby_start_game"}, {"action_id", "s9:start:1"}});
    EXPECT_EQ(r.s.lobby().get_string("phase"), "active");
    EXPECT_EQ(r.s.events(ENET, r.host, "marrowby_game_start").size(), 1u);
    // The same connection takes the new shift's packets: their sequences go on above the last.
    const auto snapshots = r.s.calls(ENET, r.host, "snapshot");
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_GT(snapshots[0].get_int("state_sequence", -1), first_shift);
    // The world is looked up again here because r.world belongs to the shift that has ended.
    run_to_tick(r.s, *r.s.node->_world_of(r.s.state()), 3);
    EXPECT_GT(r.s.calls(ENET, r.host, "delta").back().get_int("state_sequence", -1), first_shift);
}

// ---- on loopback ----

// A member as the game's native bridge would be one, at the protocol level: the kit's realtime
// client under a place of its own, answering lobby states with its profile and ready.
struct LoopbackMember {
    std::shared_ptr<corvane::CorvaneMultiplayer> net;
    int64_t account_id = 0;
    bool host = false;
    int64_t serial = 0;
    Dictionary last_lobby;
    bool saw_results = false;
    // The lobby came back with the result saved: the member starts nothing more.
    bool saw_saved = false;
    std::map<std::string, std::chrono::steady_clock::time_point> sent_at;

    // The serial is shared by all kinds, so a member's ids do not repeat: a first settings event
    // ends in ":settings:1" and a profile after it in ":profile:2". An event sent again gets a new
    // id.
    std::string id(const char* kind) {
        return "0123456789abcdef:" + std::string(kind) + ":" + std::to_string(++serial);
    }
    // Sends `event` unless one of its kind went out in the last 2 s (an unanswered one goes again).
    void send(const char* kind, Dictionary event) {
        const auto now = std::chrono::steady_clock::now();
        auto it = sent_at.find(kind);
        // review() runs on every lobby state and in every round of the test's loop, so without
        // this pause the same request would go out many times before its answer arrives.
        if (it != sent_at.end() && now - it->second < std::chrono::seconds(2)) return;
        event.set("action_id", id(kind));
        // The time is noted only when the client accepted the event, so a failed send is tried
        // again at the next review and not after 2 s.
        if (net->send_reliable_event(event)) sent_at[kind] = now;
    }
    // What a player does in the waiting lobby: the host sets the hardest shift first (a settings
    // change clears every ready flag), everyone readies, the host starts once all are ready.
    void review() {
        // Decides from the last lobby state alone, which makes it harmless to call at any moment:
        // before the first state the status is empty and nothing is sent.
        if (saw_saved || last_lobby.get_string("status") != "lobby") return;
        const Dictionary settings = last_lobby.get("settings").as_dictionary();
        const bool set = settings.get_string("difficulty") == "nightmare_raid";
        if (host && !set) {
            send("settings", Dictionary{{"type", "marrowby_settings"},
                                        {"settings", Dictionary{{"game_mode", "standard"},
                                                                {"map", "corvane_plaza"},
                                                                {"difficulty", "nightmare_raid"}}}});
        }
        // Both members wait until the difficulty shows in the lobby, since a ready flag sent
        // earlier would be cleared by the settings change.
        if (!set) return;
        bool all_ready = true;
        for (const plume::Variant& p : last_lobby.get("players").as_array()) {
            const Dictionary player = p.as_dictionary();
            all_ready = all_ready && player.get_bool("ready");
            // Readiness is gathered from every row first, then rows of other players are skipped.
            // On its own row a member sends the profile until the loadout shows as selected, and
            // ready after that.
            if (player.get_int("account_id") != account_id || player.get_bool("ready")) continue;
            if (!player.get_bool("loadout_selected")) {
                send("profile",
                     Dictionary{{"type", "marrowby_profile"}, {"profile", Dictionary{{"officer", "company"}}}});
            } else {
                send("ready", Dictionary{{"type", "marrowby_ready"}, {"ready", true}});
            }
        }
        // The size check keeps the host from starting alone: with the guest not yet in the lobby,
        // one ready player would already make all_ready true.
        if (host && all_ready && last_lobby.get("players").as_array().size() == 2) {
            send("start", Dictionary{{"type", "marrowby_start_game"}});
        }
    }
};

// The whole path with real processes: the server registers with the service, two clients are
// allocated onto it, the shift is lost and the service ends up holding exactly one result with
// both accounts.
TEST(ServerResults, ResultReachesTheLocalService) {
    TempDir res{"marrowby-results-res"};
    TempDir data{"marrowby-results-data"};
    TempDir service_dir{"marrowby-results-service"};
    std::filesystem::create_directories(res.file("generated"));
    for (const char* lib : {"libruntime_bundle.so", "libmarrowby_authority_runtime.so"}) {
        std::filesystem::create_symlink(std::string(MARROWBY_BUILD_DIR) + "/res/generated/" + lib,
                                        res.file(std::string("generated/") + lib));
    }
    std::filesystem::copy_file(std::string(MARROWBY_BUILD_DIR) + "/res/project_settings.json",
                               res.file("project_settings.json"));
    const std::string secret_file = service_dir.file("realtime.secret");
    // Service and server read the same secret file, so it must be complete before either starts;
    // the temporary stream closes it at the end of this statement.
    std::ofstream(secret_file) << "realtime-secret-of-the-result-test-0123456789abcdef\n";
    ServiceProcess service(MARROWBY_SERVICE_PROGRAM, service_dir.path(), {"--realtime-secret-file", secret_file});
    ASSERT_TRUE(service.start());
    // Sends connections for marrowby.test:443 to the service's port on loopback, so the server can
    // keep using the https name in its base URL.
    const std::string connect_to = "marrowby.test:443:127.0.0.1:" + std::to_string(service.port());
    ServerProcess server(MARROWBY_PROGRAM,
                         {"--headless", "--resources-dir", res.path(), "--user-data-dir", data.path()},
                         {{"GAME_REALTIME_SERVER_AUTH_SECRET_FILE", secret_file},
                          {"GAME_SERVER_API_BASE_URL", "https://marrowby.test"},
                          {"GAME_CA_FILE", test_ca_dir() + "/ca.pem"},
                          {"GAME_CONNECT_TO", connect_to},
                          {"GAME_SERVER_PORT", std::to_string(free_udp_port())},
                          {"GAME_SERVER_BIND", "127.0.0.1"},
                          {"GAME_SERVER_WEBSOCKET_PORT", std::to_string(free_tcp_port())},
                          {"SDL_AUDIODRIVER", "dummy"}});
    // This line appears after the first accepted heartbeat, so from here on the service knows the
    // server and can allocate players to it.
    ASSERT_TRUE(server.wait_for("Marrowby dedicated server ONLINE", 30000));

    // Two accounts in one lobby of the service, each allocated onto the server.
    ServiceCalls calls(service.client_settings());
    const std::string admin = service.admin_token();
    std::vector<std::string> tokens;
    std::vector<int64_t> accounts;
    // Pairing has a fixed order: start gives a code and a secret, the admin approves the code for
    // a user name, and status then hands out the token and account id. The host comes first, so
    // index 0 is the host in both lists.
    for (const char* name : {"resulthost", "resultguest"}) {
        const Dictionary started = ServiceCalls::record(
            calls.post("/api/games/account/pair/start",
                       Dictionary{{"game_key", "marrowby"}, {"device_id", std::string("d-") + name}}));
        calls.post("/_local/pair/approve", Dictionary{{"pair_code", started.get("pair_code")}, {"username", name}},
                   admin);
        const Dictionary linked = ServiceCalls::record(calls.post(
            "/api/games/account/pair/status",
            Dictionary{{"pair_code", started.get("pair_code")}, {"pair_secret", started.get("pair_secret")}}));
        tokens.push_back(linked.get_string("access_token"));
        accounts.push_back(linked.get("account").as_dictionary().get_int("id"));
    }
    const std::string lobby_id =
        ServiceCalls::record(calls.post("/_local/lobbies/make",
                                        Dictionary{{"host", "resulthost"}, {"members", Array{"resultguest"}}}, admin))
            .get("lobby")
            .as_dictionary()
            .get_string("lobby_id");
    ASSERT_FALSE(lobby_id.empty());

    plume::SceneTree tree;
    // Sized once and not grown afterwards: the event handlers below keep pointers to the elements,
    // which a reallocation would leave dangling.
    std::vector<LoopbackMember> members(2);
    for (size_t i = 0; i < members.size(); ++i) {
        LoopbackMember& m = members[i];
        m.account_id = accounts[i];
        m.host = i == 0;
        auto place = std::make_shared<plume::Node>();
        place->set_name("Member" + std::to_string(i));
        tree.root()->add_child(place);
        m.net = std::make_shared<corvane::CorvaneMultiplayer>(service.client_settings());
        m.net->set_name("Network");
        place->add_child(m.net);
        m.net->configure(Dictionary{{"environment", "sandbox"},
                                    {"game_key", "marrowby"},
                                    {"protocol_version", "marrowby-v1"},
                                    {"api_base_url", "https://marrowby.test"},
                                    {"account_token", tokens[i]},
                                    {"preferred_region", "us-east"}});
        LoopbackMember* self = &m;
        // Connected before allocate_and_connect, so that the first lobby state is not missed.
        m.net->connect("reliable_event_received", [self](const Array& a) {
            const Dictionary event = a[0].as_dictionary();
            if (event.get_string("type") != "marrowby_lobby_state") return;
            self->last_lobby = event.get("lobby").as_dictionary();
            const std::string status = self->last_lobby.get_string("status");
            self->saw_results = self->saw_results || status == "results";
            // A saved flag counts only after this member has seen "results", so a lobby that has
            // not played yet cannot end the wait.
            self->saw_saved = self->saw_saved ||
                              (self->saw_results && status == "lobby" && self->last_lobby.get_bool("result_saved"));
            self->review();
        });
        m.net->allocate_and_connect(lobby_id);
    }

    // Standing still on the hardest difficulty, both guards go down and the shift ends.
    const auto saved = [&] { return members[0].saw_saved && members[1].saw_saved; };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(200);
    while (!saved() && std::chrono::steady_clock::now() < deadline) {
        tree.step(0.01);
        // The text is not expected in any line, so this serves to pass new server output to the
        // log and to pace the loop: it looks, sleeps 20 ms, looks again and gives up, as its 5 ms
        // are over.
        server.wait_for("\x01", 5);
        for (LoopbackMember& m : members) m.review();
    }
    ASSERT_TRUE(saved()) << "status " << members[0].last_lobby.get_string("status");
    for (const LoopbackMember& m : members) {
        EXPECT_EQ(m.last_lobby.get_string("status"), "lobby");
        EXPECT_TRUE(m.last_lobby.get_bool("result_saved"));
        EXPECT_EQ(m.last_lobby.get_int("result_post_attempts"), 0);
    }

    const Array results =
        ServiceCalls::record(calls.post("/_local/realtime/results", Dictionary(), admin)).get("results").as_array();
    ASSERT_EQ(results.size(), 1u);
    const Dictionary result = results[0].as_dictionary().get("result").as_dictionary();
    EXPECT_EQ(result.get_string("lobby_id"), lobby_id);
    EXPECT_EQ(result.get_string("match_id").rfind("mbm_", 0), 0u);
    // The default of true makes a result without the field fail here as well.
    EXPECT_FALSE(result.get_bool("success", true));
    std::vector<int64_t> rows;
    for (const plume::Variant& p : result.get("players").as_array())
        rows.push_back(p.as_dictionary().get_int("account_id"));
    // The order of rows in the result is not part of the check, so both lists are sorted. Sorting
    // accounts is possible only now, after its order has served to tell host from guest.
    std::sort(rows.begin(), rows.end());
    std::sort(accounts.begin(), accounts.end());
    EXPECT_EQ(rows, accounts);
    for (LoopbackMember& m : members) m.net->disconnect_from_server(true);
    tree.step(0.05);
    server.signal(SIGINT);
    // The program reports an end by SIGINT as 128 plus the signal number, 130. A server that hangs
    // gives -1 after the time-out and fails the comparison.
    EXPECT_EQ(server.wait_exit(), 128 + SIGINT);
}

}  // namespace
}  // namespace marrowby::testing
