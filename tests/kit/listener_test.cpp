/*
 * Puts an in-process listener through admission, refusal, draining, broadcasts and disconnection,
 * then runs the echo server program against the real service. In the in-process tests a raw client
 * sends a record, the held admission client notes the verify call, and the test itself answers
 * with verification_accepted or verification_refused. Outcomes are read from three places: the
 * records the client received, the captured signals and the ids reported to the admission client.
 * Deadlines follow the test clock, which stands still until advance_ms, while packets need real
 * frames to travel, so a test moves the clock first and pumps frames after.
 */
#include <gtest/gtest.h>

#include "kit/listener_fixture.hpp"
#include "plume/format.hpp"
#include "service/realtime_fixture.hpp"
#include "support/child_process.hpp"

using namespace marrowby::testing;
using corvane::WireCall;

namespace {

// Adds readers for the admission answers a raw client has received. Both look at the whole history
// of that connection, so a second answer shows up as a count of 2 and does not replace the first.
class KitListener : public ListenerFixture {
protected:
    // Gives the latest answer, or an empty dictionary when none has come. Wait for a count from
    // results() first, or a missing answer reads as one without fields.
    plume::Dictionary result_of(RawWireClient& c) {
        const auto results = c.records(WireCall::client_admission_result);
        return results.empty() ? plume::Dictionary() : results.back();
    }
    size_t results(RawWireClient& c) { return c.records(WireCall::client_admission_result).size(); }
};

// Builds option sets and wire payloads inline. Passed to options() or start(), its entries are set
// after the fixture's defaults, so a key given here overrides the default of the same name.
plume::Dictionary record(std::initializer_list<std::pair<const char*, plume::Variant>> entries) {
    plume::Dictionary d;
    for (const auto& [k, v] : entries) d.set(k, v);
    return d;
}

// Walks through the start codes in turn: 3 for an unusable server id, 4 for an admission client
// that is not ready, 0 for success. The failed starts must leave no socket listening and emit no
// server_started, and the same listener can still be started afterwards.
TEST_F(KitListener, StartNeedsIdentityAndAUsableAdmissionClientAndAFreePort) {
    // An id of blanks counts as no id, and is refused even though the admission client is ready.
    listener->configure(options(record({{"server_id", "  "}})));
    EXPECT_EQ(listener->start(0, "127.0.0.1"), 3);
    admission.ready = false;
    listener->configure(options());
    EXPECT_EQ(listener->start(0, "127.0.0.1"), 4);
    EXPECT_FALSE(listener->is_listening());
    EXPECT_TRUE(of("server_started").empty());

    admission.ready = true;
    ASSERT_EQ(listener->start(0, "127.0.0.1"), 0);
    ASSERT_EQ(of("server_started").size(), 1u);
    // The start asked for port 0, so the signal has to carry the port really bound, not the one
    // requested.
    EXPECT_EQ(of("server_started")[0].args[0].as_int(), listener->port());
    // A second listener on the same port gets the transport's own code.
    auto other = std::make_shared<corvane::CorvaneDedicatedServer>();
    other->set_admission(&admission);
    other->configure(options());
    const int code = other->start(listener->port(), "127.0.0.1");
    // The exact value is left to the transport; what matters is that it is not 0 and cannot be
    // mistaken for the listener's own 3 or 4.
    EXPECT_NE(code, 0);
    EXPECT_NE(code, 3);
    EXPECT_NE(code, 4);
    EXPECT_FALSE(other->is_listening());
}

// Checks each deadline from both sides, one millisecond short and then exactly on it, and the drop
// that follows in the same way. Both cases share one listener, so the first client has to be out
// of the pending count before the second connects.
TEST_F(KitListener, SilentClientIsRefusedAfter3sOneThatAskedAfter15sThenDropped150msLater) {
    start();
    struct Case {
        const char* name;
        bool asks;
        int64_t deadline_ms;
    };
    for (const Case& k : {Case{"sent nothing", false, corvane::SILENT_PEER_TIMEOUT_MS},
                          Case{"asked, never answered", true, corvane::CorvaneDedicatedServer::ADMISSION_TIMEOUT_MS}}) {
        SCOPED_TRACE(k.name);
        RawWireClient& c = connect_client();
        EXPECT_EQ(listener->pending_admissions(), 1u);
        if (k.asks) {
            ASSERT_GT(ask_admission(c), 0);
        }
        // The clock has not moved since the client connected, so this stands one millisecond
        // before the deadline. The 50 ms of real frames give an early refusal time to arrive and
        // fail the check.
        clock->advance_ms(k.deadline_ms - 1);
        frames_for(50);
        EXPECT_EQ(results(c), 0u);
        clock->advance_ms(1);
        ASSERT_TRUE(frames_until([&] { return results(c) == 1; }));
        // The default is true, so an answer that lacks "ok" fails here instead of passing as a
        // refusal.
        EXPECT_FALSE(result_of(c).get_bool("ok", true));
        EXPECT_EQ(result_of(c).get_string("reason"), "admission_timeout");
        EXPECT_EQ(listener->pending_admissions(), 0u);
        // The refusal went out while the clock stood at the deadline, so the drop delay counts
        // from there: at 149 ms the client is still connected, and one more makes 150.
        clock->advance_ms(149);
        frames_for(100);
        EXPECT_FALSE(c.was_dropped());
        clock->advance_ms(1);
        EXPECT_TRUE(frames_until([&] { return c.was_dropped(); }));
        // The drop itself adds no second answer.
        EXPECT_EQ(results(c), 1u);
    }
}

// Places are the listener's own admitted peers plus the external sessions. With capacity 2, one
// admitted peer and one external session fill it, and the limit is tested twice: when a request
// arrives and again when its verification is accepted.
TEST_F(KitListener, CapacityHoldsAtAdmissionWithSessionsHeldElsewhere) {
    start(record({{"capacity", 2}}));
    RawWireClient& first = connect_client();
    admit(first, claims("lobby-a", 1, "alloc-1"));
    listener->set_external_session_count(1);
    // Connections still come in above the capacity; their requests are refused unverified.
    RawWireClient& second = connect_client();
    // Noted before the request so that an unchanged count afterwards proves the admission client
    // was never asked.
    const size_t asked = admission.verified.size();
    second.send(WireCall::server_admission, RawWireClient::admission_payload("t", "a", "tok"));
    ASSERT_TRUE(frames_until([&] { return results(second) == 1; }));
    EXPECT_EQ(result_of(second).get_string("reason"), "server_full");
    EXPECT_EQ(admission.verified.size(), asked);

    // A verification that was under way when the place went is refused at acceptance.
    listener->set_external_session_count(0);
    // With the external count back at 0, one of two places is taken, so this request does reach
    // verification. The place is then filled again before the answer is given, which only the
    // check at acceptance can catch.
    RawWireClient& third = connect_client();
    const int64_t peer = ask_admission(third);
    ASSERT_GT(peer, 0);
    listener->set_external_session_count(1);
    listener->verification_accepted(peer, claims("lobby-a", 3, "alloc-3"));
    ASSERT_TRUE(frames_until([&] { return results(third) == 1; }));
    EXPECT_EQ(result_of(third).get_string("reason"), "server_full");
    EXPECT_FALSE(listener->is_admitted(peer));
    EXPECT_EQ(listener->admitted_count(), 1u);
}

// Three undecodable packets are tolerated and a fourth within the same second ends the session.
// The clock stands still throughout, so the packets fall in one window.
TEST_F(KitListener, PeerWhosePacketsKeepFailingToDecodeIsDroppedAndCounted) {
    start();
    RawWireClient& c = connect_client();
    const int64_t peer = admit(c, claims("lobby-a", 1, "alloc-1"));
    const std::vector<uint8_t> junk = {0xde, 0xad, 0xbe, 0xef};
    // A few bad packets now and then are the network's; as many within a second are the sender's.
    for (int i = 0; i < 3; ++i) c.send_raw(0, true, junk);
    // Real frames let the three packets reach the listener before the checks; without them the
    // peer would look healthy just because nothing had arrived.
    frames_for(200);
    EXPECT_FALSE(c.was_dropped());
    EXPECT_EQ(listener->undecodable_drops(), 0u);
    c.send_raw(0, true, junk);
    ASSERT_TRUE(frames_until([&] { return !of("peer_session_disconnected").empty(); }));
    EXPECT_EQ(of("peer_session_disconnected")[0].args[0].as_int(), peer);
    EXPECT_EQ(listener->undecodable_drops(), 1u);
    EXPECT_FALSE(listener->is_admitted(peer));
    // A drop for bad packets ends the session like any other: the signal fires and the allocation
    // is reported once to the admission client.
    EXPECT_EQ(admission.reported, std::vector<std::string>{"alloc-1"});
}

// Covers a repeated request at two stages. While verification is under way it is ignored, with no
// second verify call and no answer; after success it costs the peer its admission.
TEST_F(KitListener, SecondAdmissionInFlightGetsNoAnswerAndDuplicateAfterSuccessIsRefused) {
    start();
    RawWireClient& c = connect_client();
    const int64_t peer = ask_admission(c);
    ASSERT_GT(peer, 0);
    c.send(WireCall::server_admission, RawWireClient::admission_payload("t", "a", "tok"));
    frames_for(100);
    EXPECT_EQ(admission.verified.size(), 1u);
    EXPECT_EQ(results(c), 0u);

    listener->verification_accepted(peer, claims("lobby-1", 7, "alloc-1"));
    ASSERT_TRUE(frames_until([&] { return results(c) == 1; }));
    // Account, lobby and allocation come from the claims given to verification_accepted, while
    // server id and protocol version come from the listener's options.
    const plume::Dictionary ok = result_of(c);
    EXPECT_TRUE(ok.get_bool("ok"));
    EXPECT_EQ(ok.get_string("allocation_id"), "alloc-1");
    EXPECT_EQ(ok.get_int("account_id"), 7);
    EXPECT_EQ(ok.get_string("lobby_id"), "lobby-1");
    EXPECT_EQ(ok.get_string("server_id"), "kit-test-server");
    EXPECT_EQ(ok.get_string("protocol_version"), "marrowby-v1");

    // Duplicate: refused, no longer admitted at once, dropped; its session end still comes.
    c.send(WireCall::server_admission, RawWireClient::admission_payload("t", "a", "tok"));
    ASSERT_TRUE(frames_until([&] { return results(c) == 2; }));
    EXPECT_EQ(result_of(c).get_string("reason"), "duplicate_admission");
    EXPECT_FALSE(listener->is_admitted(peer));
    // The peer is already not admitted, but its session end waits for the actual drop, and that
    // cannot come while the clock stands still.
    EXPECT_TRUE(of("peer_session_disconnected").empty());
    clock->advance_ms(corvane::REFUSAL_DROP_DELAY_MS);
    ASSERT_TRUE(frames_until([&] { return !of("peer_session_disconnected").empty(); }));
    const auto ended = of("peer_session_disconnected");
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].args[0].as_int(), peer);
    // The session end still carries the claims, although is_admitted has been false since the
    // refusal. Clearing them at the refusal would lose the allocation id that is reported here.
    EXPECT_EQ(ended[0].args[1].as_dictionary().get_string("allocation_id"), "alloc-1");
    EXPECT_EQ(admission.reported, std::vector<std::string>{"alloc-1"});
    EXPECT_TRUE(c.was_dropped());
}

// Sends the same kinds of record before and after admission. The early ones must vanish without a
// signal, a pong or a disconnect; the later ones must get through on the same connection.
TEST_F(KitListener, InputsEventsAndPingsBeforeAdmissionAreDropped) {
    start();
    RawWireClient& c = connect_client();
    c.send(WireCall::server_input, record({{"sequence", 1}, {"tick", 1}}));
    c.send(WireCall::server_reliable_event, record({{"type", "ready"}}));
    c.send(WireCall::server_ping, record({{"sequence", 1}, {"client_time_ms", 5}}));
    // Nothing can be waited for when the expected result is silence, so frames run for a fixed
    // time before the checks.
    frames_for(150);
    EXPECT_TRUE(of("input_received").empty());
    EXPECT_TRUE(of("reliable_event_received").empty());
    EXPECT_TRUE(c.records(WireCall::client_pong).empty());
    EXPECT_TRUE(c.is_connected());

    const int64_t peer = admit(c, claims("lobby-1", 7, "alloc-1"));
    // The 70000-byte pad makes the ping larger than an input or event may be, and the new sequence
    // number tells its pong from one for the early ping.
    const plume::Dictionary ping = record({{"sequence", 2}, {"client_time_ms", 9}, {"pad", std::string(70000, 'p')}});
    c.send(WireCall::server_ping, ping);
    c.send(WireCall::server_reliable_event, record({{"type", "ready"}}));
    ASSERT_TRUE(frames_until([&] { return !c.records(WireCall::client_pong).empty(); }));
    // The pong is the ping, unmeasured: this one is over the record limit.
    EXPECT_EQ(c.records(WireCall::client_pong)[0], ping);
    ASSERT_TRUE(frames_until([&] { return !of("reliable_event_received").empty(); }));
    EXPECT_EQ(of("reliable_event_received")[0].args[0].as_int(), peer);
}

// An oversized input is left out without renumbering: inputs 1, 2 and 3 are sent, 2 carries a
// 70000-byte pad, and the game sees 1 and 3.
TEST_F(KitListener, OverLimitInputLeavesAGapInTheSequenceNumbers) {
    start();
    RawWireClient& c = connect_client();
    admit(c, claims("lobby-1", 7, "alloc-1"));
    for (int64_t seq = 1; seq <= 3; ++seq) {
        plume::Dictionary input = record({{"sequence", seq}, {"tick", seq}});
        if (seq == 2) input.set("input", record({{"pad", std::string(70000, 'x')}}));
        c.send(WireCall::server_input, input);
        frames_for(30);  // one at a time, so sequencing drops none of them
    }
    ASSERT_TRUE(frames_until([&] { return of("input_received").size() == 2; }));
    // The wait above ends as soon as two inputs are in; these extra frames would reveal a late
    // third one.
    frames_for(50);
    const auto inputs = of("input_received");
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].args[1].as_dictionary().get_int("sequence"), 1);
    EXPECT_EQ(inputs[1].args[1].as_dictionary().get_int("sequence"), 3);
}

// Sends a mix of broadcasts and single sends to two admitted peers in different lobbies and one
// that is not admitted, then compares what each received. Reliable events must also arrive in the
// order they were sent.
TEST_F(KitListener, BroadcastWithLobbyIdReachesOnlyThatLobbysPeers) {
    start();
    RawWireClient& a = connect_client();
    const int64_t pa = admit(a, claims("lobby-a", 1, "alloc-a"));
    RawWireClient& b = connect_client();
    admit(b, claims("lobby-b", 2, "alloc-b"));
    RawWireClient& loner = connect_client();  // connected, never admitted

    EXPECT_TRUE(listener->broadcast_reliable_event(record({{"type", "to_a"}}), "lobby-a"));
    EXPECT_TRUE(listener->broadcast_reliable_event(record({{"type", "to_all"}})));
    EXPECT_TRUE(listener->broadcast_snapshot(record({{"state_sequence", 4}})));
    EXPECT_TRUE(listener->broadcast_delta(record({{"state_sequence", 4}, {"packet_sequence", 1}})));
    EXPECT_TRUE(listener->send_reliable_event(pa, record({{"type", "only_a"}})));
    // The return value tells whether the record could be sent: false for one over the size limit
    // or for an unknown peer such as 999. A broadcast to a lobby with no peers still returns true.
    EXPECT_FALSE(listener->broadcast_snapshot(record({{"pad", std::string(70000, 's')}})));
    EXPECT_FALSE(listener->send_delta(pa, record({{"pad", std::string(70000, 'd')}})));
    EXPECT_FALSE(listener->send_snapshot(999, record({{"state_sequence", 1}})));
    EXPECT_TRUE(listener->broadcast_reliable_event(record({{"type", "nobody"}}), "lobby-none"));
    // Peer a is due three events (its lobby's, the general one and its own) and peer b one.
    // Waiting for the deltas as well leaves time for both kinds of traffic.
    ASSERT_TRUE(frames_until([&] {
        return a.records(WireCall::client_reliable_event).size() == 3 &&
               b.records(WireCall::client_reliable_event).size() == 1 && !a.records(WireCall::client_delta).empty() &&
               !b.records(WireCall::client_delta).empty();
    }));
    frames_for(50);
    std::vector<std::string> types_a, types_b;
    for (const auto& e : a.records(WireCall::client_reliable_event)) types_a.push_back(e.get_string("type"));
    for (const auto& e : b.records(WireCall::client_reliable_event)) types_b.push_back(e.get_string("type"));
    EXPECT_EQ(types_a, (std::vector<std::string>{"to_a", "to_all", "only_a"}));
    EXPECT_EQ(types_b, (std::vector<std::string>{"to_all"}));
    // Exactly one snapshot: the oversized broadcast must not have reached anyone.
    EXPECT_EQ(b.records(WireCall::client_snapshot).size(), 1u);
    EXPECT_TRUE(loner.received().empty());
}

// Puts one peer in each state before the drain begins: verified but waiting for acceptance, and
// fully admitted. A third asks after it. The first and third are refused with the same reason and
// the second stays.
TEST_F(KitListener, DrainRefusesNewAdmissionsWithServerDraining) {
    start(record({{"defer_admission_acceptance", true}}));
    RawWireClient& verifying = connect_client();
    const int64_t peer = ask_admission(verifying);
    listener->verification_accepted(peer, claims("lobby-1", 1, "alloc-1"));
    // With deferral on, a good verification only emits admission_verified, at once and without a
    // frame; the peer stays unadmitted until accept_admission.
    ASSERT_EQ(of("admission_verified").size(), 1u);
    RawWireClient& kept = connect_client();
    // Set after start, since an unready admission client would make start itself fail with 4. From
    // here on a request surfaces as admission_requested.
    admission.ready = false;  // the user decides, so the peer can be admitted by hand
    const size_t asked = of("admission_requested").size();
    kept.send(WireCall::server_admission, RawWireClient::admission_payload("t", "b", "tok"));
    ASSERT_TRUE(frames_until([&] { return of("admission_requested").size() > asked; }));
    // The wait ended on a new signal, so the last one belongs to this request, and its first
    // argument is the peer id.
    const int64_t kept_peer = of("admission_requested").back().args[0].as_int();
    listener->accept_admission(kept_peer, claims("lobby-1", 2, "alloc-2"));

    listener->begin_drain();
    // At acceptance: the verified peer is refused instead.
    listener->accept_admission(peer, claims("lobby-1", 1, "alloc-1"));
    ASSERT_TRUE(frames_until([&] { return results(verifying) == 1; }));
    EXPECT_EQ(result_of(verifying).get_string("reason"), "server_draining");
    // At the request.
    RawWireClient& late = connect_client();
    late.send(WireCall::server_admission, RawWireClient::admission_payload("t", "c", "tok"));
    ASSERT_TRUE(frames_until([&] { return results(late) == 1; }));
    EXPECT_EQ(result_of(late).get_string("reason"), "server_draining");
    // Admitted peers stay.
    EXPECT_TRUE(listener->is_admitted(kept_peer));
    EXPECT_TRUE(result_of(kept).get_bool("ok"));
}

// A refusal reason is limited to 160 characters, both in the answer to the client and in the
// admission_rejected signal.
TEST_F(KitListener, RefusalOf200CharactersArrivesCutTo160) {
    start();
    RawWireClient& c = connect_client();
    const int64_t peer = ask_admission(c);
    // Multi-byte characters: the cut counts characters, not bytes.
    std::string reason;
    // Alternates one-byte and two-byte characters: 200 characters make 300 bytes, and the first
    // 160 make 80 + 160 = 240 bytes. A cut at 160 bytes would give a much shorter text.
    for (int i = 0; i < 200; ++i) reason += (i % 2) ? "\xc3\xa9" : "r";
    listener->verification_refused(peer, reason);
    ASSERT_TRUE(frames_until([&] { return results(c) == 1; }));
    const std::string cut = plume::utf8_cut(reason, 160);
    EXPECT_EQ(result_of(c).get_string("reason"), cut);
    ASSERT_EQ(of("admission_rejected").size(), 1u);
    EXPECT_EQ(of("admission_rejected")[0].args[1].as_string(), cut);
}

// A nonzero return from verify becomes a refusal whose reason ends in that code, here 31. If the
// refusal was already given during the call, the code must not produce another.
TEST_F(KitListener, AdmissionThatCannotStartOrIsRefusedAtOnceGetsOneRefusal) {
    start();
    admission.start_code = 31;
    RawWireClient& c = connect_client();
    ask_admission(c);
    ASSERT_TRUE(frames_until([&] { return results(c) == 1; }));
    EXPECT_EQ(result_of(c).get_string("reason"), "admission_request_31");

    // start_code is still 31, so this verify both refuses from inside the call and returns an
    // error. The reason given first wins, and the count stays at 1.
    admission.refuse_at_once = "admission_credentials_incomplete";
    RawWireClient& d = connect_client();
    ask_admission(d);
    ASSERT_TRUE(frames_until([&] { return results(d) == 1; }));
    frames_for(50);
    EXPECT_EQ(results(d), 1u);
    EXPECT_EQ(result_of(d).get_string("reason"), "admission_credentials_incomplete");
}

// When the admission client is not ready at the time of a request, the listener hands the
// unchanged payload to the game through admission_requested and calls no verify.
TEST_F(KitListener, UnreadyAdmissionClientLeavesTheRequestToTheUser) {
    start();
    admission.ready = false;
    RawWireClient& c = connect_client();
    const plume::Dictionary payload = RawWireClient::admission_payload("t", "a", "tok");
    c.send(WireCall::server_admission, payload);
    ASSERT_TRUE(frames_until([&] { return !of("admission_requested").empty(); }));
    EXPECT_EQ(of("admission_requested")[0].args[1].as_dictionary(), payload);
    EXPECT_TRUE(admission.verified.empty());
}

// Acceptance in two steps: verification leaves the peer unadmitted, accept_admission admits it.
// The claims the listener keeps must not follow later changes to the caller's dictionary.
TEST_F(KitListener, DeferredAcceptanceAsksTheUserAndKeepsADeepCopyOfTheClaims) {
    start(record({{"defer_admission_acceptance", true}}));
    RawWireClient& c = connect_client();
    const int64_t peer = ask_admission(c);
    plume::Dictionary given = claims("lobby-1", 3, "alloc-3");
    listener->verification_accepted(peer, given);
    ASSERT_EQ(of("admission_verified").size(), 1u);
    EXPECT_FALSE(listener->is_admitted(peer));
    listener->accept_admission(peer, given);
    ASSERT_EQ(of("admission_accepted").size(), 1u);
    // Changes one nested and one top-level value. A copy of the outer dictionary alone would keep
    // the lobby id but could still share the context, and the role would then read "host".
    given.get("context").as_dictionary().set("role", "host");
    given.set("lobby_id", "changed");
    EXPECT_EQ(listener->claims_of(peer).get_string("lobby_id"), "lobby-1");
    EXPECT_EQ(listener->claims_of(peer).get("context").as_dictionary().get_string("role"), "player");
}

// Verification can answer after the request is over. Three ways to get there are tried: the window
// ran out, the game refused, the peer left. Deferral is on so that an answer wrongly taken as
// valid would show as admission_verified.
TEST_F(KitListener, LateVerificationAnswerAdmitsNobody) {
    start(record({{"defer_admission_acceptance", true}}));
    // After the window closed.
    RawWireClient& timed_out = connect_client();
    const int64_t p1 = ask_admission(timed_out);
    clock->advance_ms(corvane::CorvaneDedicatedServer::ADMISSION_TIMEOUT_MS);
    ASSERT_TRUE(frames_until([&] { return results(timed_out) == 1; }));
    listener->verification_accepted(p1, claims("lobby-1", 1, "alloc-1"));
    // After a refusal by the user.
    RawWireClient& refused = connect_client();
    const int64_t p2 = ask_admission(refused);
    listener->reject_admission(p2, "not_today");
    listener->verification_accepted(p2, claims("lobby-1", 2, "alloc-2"));
    listener->accept_admission(p2, claims("lobby-1", 2, "alloc-2"));
    // After the peer left.
    RawWireClient& gone = connect_client();
    const int64_t p3 = ask_admission(gone);
    // Covers the departed peer alone; a wrong acceptance of one of the earlier two would show in
    // admitted_count at the end.
    const size_t admitted_before = of("admission_accepted").size();
    gone.leave();
    // Waits until the listener has noticed the departure. Otherwise the answer below would reach a
    // peer that is still pending, and be a valid one.
    ASSERT_TRUE(frames_until([&] { return listener->pending_admissions() == 0; }));
    listener->verification_accepted(p3, claims("lobby-1", 3, "alloc-3"));
    listener->accept_admission(p3, claims("lobby-1", 3, "alloc-3"));

    frames_for(100);
    EXPECT_TRUE(of("admission_verified").empty());
    EXPECT_EQ(of("admission_accepted").size(), admitted_before);
    EXPECT_EQ(listener->admitted_count(), 0u);
    // The late accept calls must not add a success after the refusal, so each client has one
    // answer and it is negative.
    for (RawWireClient* c : {&timed_out, &refused}) {
        ASSERT_EQ(results(*c), 1u);
        EXPECT_FALSE(result_of(*c).get_bool("ok", true));
    }
}

// A disconnect drops any peer after the same delay, but a peer that was never admitted gets no
// notice and causes no session end. An admitted one gets both.
TEST_F(KitListener, DisconnectPeerNotifiesOnlyAdmittedPeersAndAlwaysDrops) {
    start();
    RawWireClient& waiting = connect_client();
    const int64_t pw = ask_admission(waiting);
    listener->disconnect_peer(pw, "bye");
    clock->advance_ms(corvane::DISCONNECT_DROP_DELAY_MS - 1);
    frames_for(60);
    EXPECT_FALSE(waiting.was_dropped());
    clock->advance_ms(1);
    ASSERT_TRUE(frames_until([&] { return waiting.was_dropped(); }));
    EXPECT_TRUE(waiting.received().empty());
    EXPECT_TRUE(of("peer_session_disconnected").empty());
    // connect_client takes the current pending count as its baseline and waits for it to grow. If
    // the old peer were still counted and left during that wait, the new one would only bring the
    // count back to the baseline.
    ASSERT_TRUE(frames_until([&] { return listener->pending_admissions() == 0; }));

    RawWireClient& member = connect_client();
    const int64_t pm = admit(member, claims("lobby-1", 4, "alloc-4"));
    // The last argument keeps the session end from being reported to the admission client, while
    // the signal still fires. The 130-character reason arrives cut to 120.
    listener->disconnect_peer(pm, std::string(130, 'q'), false);
    clock->advance_ms(corvane::DISCONNECT_DROP_DELAY_MS);
    ASSERT_TRUE(frames_until([&] { return member.was_dropped() && !of("peer_session_disconnected").empty(); }));
    const auto notices = member.records(WireCall::client_reliable_event);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].get_string("type"), "disconnect_notice");
    EXPECT_EQ(notices[0].get_string("reason"), std::string(120, 'q'));
    EXPECT_TRUE(admission.reported.empty());
    EXPECT_EQ(of("peer_session_disconnected")[0].args[0].as_int(), pm);
}

// The count stays between 0 and the capacity, so with 8 places -5 is kept as 0 and 5000 as 8. The
// listener need not be started for this.
TEST_F(KitListener, ExternalSessionCountIsClampedToCapacity) {
    listener->configure(options(record({{"capacity", 8}})));
    const std::pair<int64_t, int64_t> cases[] = {{-5, 0}, {3, 3}, {8, 8}, {9, 8}, {5000, 8}};
    for (const auto& [given, kept] : cases) {
        listener->set_external_session_count(given);
        EXPECT_EQ(listener->external_session_count(), kept) << given;
    }
}

// Reconfigures one unstarted listener case by case and reads back the settings it keeps.
// Out-of-range values are moved to the nearest allowed one and do not cause a failure.
TEST_F(KitListener, OptionsClampsAndAbsentKeys) {
    using Settings = corvane::ServerSettings;
    struct Case {
        const char* name;
        plume::Dictionary options;
        std::function<void(const Settings&)> check;
    };
    // The order matters for the last two cases: deferral is switched on and then left out, which
    // shows that configure starts from defaults and does not carry the previous value over.
    const Case cases[] = {
        {"capacity 0", record({{"capacity", 0}}), [](const Settings& o) { EXPECT_EQ(o.capacity, 1); }},
        {"capacity 5000", record({{"capacity", 5000}}), [](const Settings& o) { EXPECT_EQ(o.capacity, 1000); }},
        {"snapshot above tick", record({{"tick_rate", 30}, {"snapshot_rate", 100}}),
         [](const Settings& o) {
             // The snapshot rate is held to the tick rate, so 100 becomes 30 while the tick rate
             // keeps its value.
             EXPECT_EQ(o.tick_rate, 30);
             EXPECT_EQ(o.snapshot_rate, 30);
         }},
        {"runtime limit under start-up", record({{"runtime_heartbeat_failure_limit", 2}}),
         [](const Settings& o) { EXPECT_EQ(o.runtime_heartbeat_failure_limit, 4); }},
        {"max packet 1000", record({{"max_packet_bytes", 1000}}),
         [](const Settings& o) { EXPECT_EQ(o.max_packet_bytes, 4096); }},
        {"server id keeps case, loses signs", record({{"server_id", "  EU West #1 / Main "}}),
         [](const Settings& o) { EXPECT_EQ(o.server_id, "EUWest1Main"); }},
        {"deferral on", record({{"defer_admission_acceptance", true}}),
         [](const Settings& o) { EXPECT_TRUE(o.defer_admission_acceptance); }},
        {"deferral absent is off again", plume::Dictionary(),
         [](const Settings& o) { EXPECT_FALSE(o.defer_admission_acceptance); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listener->configure(options(c.options));
        c.check(listener->settings());
    }
    // The size rule follows the clamped setting.
    listener->configure(options(record({{"max_packet_bytes", 1000}})));
    ASSERT_EQ(listener->start(0, "127.0.0.1"), 0);
    RawWireClient& c = connect_client();
    const int64_t peer = admit(c, claims("lobby-1", 1, "alloc-1"));
    EXPECT_TRUE(listener->send_reliable_event(peer, record({{"pad", std::string(4000, 'x')}})));
    EXPECT_FALSE(listener->send_reliable_event(peer, record({{"pad", std::string(4100, 'x')}})));
}

// The real program against the real service: a lobby host allocates, is sent to the echo
// server, presents the ticket and is admitted through the service's verification.
class KitEchoServer : public RealtimeSuite {
protected:
    // Lets the child process use the website's name while its connections go to the service's
    // loopback port, and gives it the test CA file.
    std::vector<std::string> website_env() const {
        return {"GAME_WEBSITE_ROOT=https://marrowby.test", "GAME_CA_FILE=" + test_ca_dir() + "/ca.pem",
                "GAME_CONNECT_TO=marrowby.test:443:127.0.0.1:" + std::to_string(service_->port())};
    }
};

// Goes through the whole chain with separate processes: the server registers, a lobby host is
// allocated to it, and the ticket and token from that reply are what the client presents.
TEST_F(KitEchoServer, AdmitsThroughTheRealAllocationChainEchoesAndStreams) {
    // Chosen here and passed on the command line, so the endpoint in the allocation can be
    // compared with it further down.
    const int udp = free_udp_port();
    ChildProcess server(MARROWBY_KIT_ECHO_SERVER,
                        {"--port", std::to_string(udp), "--secret-file", dir_->file("realtime.secret")},
                        dir_->file("echo.log"), website_env());
    ASSERT_TRUE(server.wait_for_output("KIT_ECHO_SERVER | listening")) << server.log();
    // Listening alone is not enough: the allocation is asked for only once the server has logged a
    // good heartbeat.
    ASSERT_TRUE(server.wait_for_output("heartbeat_ok")) << server.log();

    const std::string host = link_account("echo_host");
    const auto lobby = ServiceCalls::record(calls_->post("/api/games/marrowby-native/lobbies/create",
                                                         rec({{"visibility", "code"}, {"max_players", 4}}), host))
                           .get("lobby", plume::Dictionary())
                           .as_dictionary();
    const std::string lobby_id = lobby.get_string("lobby_id");
    const auto reply = allocate(host, lobby_id);
    ASSERT_EQ(reply.status, 200) << reply.body << server.log();
    const plume::Dictionary allocation = ServiceCalls::record(reply);
    std::string endpoint_host;
    int endpoint_port = 0;
    ASSERT_TRUE(corvane::parse_wire_endpoint(
        allocation.get("server", plume::Dictionary()).as_dictionary().get_string("endpoint"), endpoint_host,
        endpoint_port));
    EXPECT_EQ(endpoint_port, udp);

    RawWireClient c;
    ASSERT_TRUE(c.connect(endpoint_port));
    // The server runs in its own process and moves itself along, so only the client's transport
    // needs pumping here.
    const auto pump = [&] { c.pump(); };
    ASSERT_TRUE(pump_until([&] { return c.is_connected(); }, pump));
    c.send(WireCall::server_admission,
           RawWireClient::admission_payload(
               allocation.get("ticket", plume::Dictionary()).as_dictionary().get_string("ticket"),
               allocation.get_string("allocation_id"), allocation.get_string("allocation_token")));
    ASSERT_TRUE(pump_until([&] { return !c.records(WireCall::client_admission_result).empty(); }, pump, 15000))
        << server.log();
    const plume::Dictionary result = c.records(WireCall::client_admission_result)[0];
    ASSERT_TRUE(result.get_bool("ok")) << plume::json_write(plume::Variant(result));
    EXPECT_EQ(result.get_string("lobby_id"), lobby_id);
    EXPECT_EQ(result.get_string("allocation_id"), allocation.get_string("allocation_id"));
    EXPECT_EQ(result.get_string("server_id"), "kit-echo-server");

    c.send(WireCall::server_reliable_event, record({{"type", "hello"}, {"n", 3}}));
    // The event must come back unchanged, whereas the delta and snapshot come without the client
    // asking for them.
    ASSERT_TRUE(pump_until(
        [&] {
            return !c.records(WireCall::client_reliable_event).empty() && !c.records(WireCall::client_delta).empty() &&
                   !c.records(WireCall::client_snapshot).empty();
        },
        pump));
    EXPECT_EQ(c.records(WireCall::client_reliable_event)[0], record({{"type", "hello"}, {"n", 3}}));
    EXPECT_EQ(server.stop(), 0) << server.log();
}

// Takes away the website root and the secret in turn. Both end the program with 4, the code start
// gives when the admission client is not ready, so the exit status shows why it stopped.
TEST_F(KitEchoServer, ListenerThatCannotStartEndsTheProgramWithItsCode) {
    struct Case {
        const char* name;
        bool website;
        bool secret;
    };
    for (const Case& c : {Case{"no website root", false, true}, Case{"no secret", true, false}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--port", std::to_string(free_udp_port())};
        if (c.secret) args.insert(args.end(), {"--secret-file", dir_->file("realtime.secret")});
        std::vector<std::string> env = c.website ? website_env() : std::vector<std::string>{"GAME_WEBSITE_ROOT="};
        ChildProcess server(MARROWBY_KIT_ECHO_SERVER, args, dir_->file("refused.log"), env);
        EXPECT_EQ(server.wait_exit(), 4) << server.log();
    }
}

}  // namespace
