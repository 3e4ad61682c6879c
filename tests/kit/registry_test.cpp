// The registry reporter against the real service: heartbeats, their failures and the fail-closed
// exit, the drain notice and signed result posts.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kit/kit_fixture.hpp"

namespace marrowby::testing {
namespace {

using corvane::CorvaneDedicatedServer;
using plume::Dictionary;

class KitRegistry : public KitServiceSuite {};

// Counts lines and not occurrences: a line that holds the part twice still adds one.
size_t count_lines(const std::vector<std::string>& lines, const std::string& part) {
    size_t n = 0;
    for (const auto& line : lines) n += line.find(part) != std::string::npos;
    return n;
}

TEST_F(KitRegistry, FirstHeartbeatCarriesEveryKeyAndCapsSessions) {
    auto l = listener("kit-first");
    // Far above the capacity of 4, so the reported number has to be capped.
    l->set_external_session_count(5000);
    l->send_heartbeat();
    ASSERT_TRUE(settle(*l));
    l->send_heartbeat();
    ASSERT_TRUE(settle(*l));
    EXPECT_EQ(l->heartbeat_failures(), 0);
    EXPECT_TRUE(l->heartbeat_ever_succeeded());

    const Dictionary row = server_row("kit-first");
    for (const char* key : {"server_id", "game_key", "region_id", "endpoint", "transport", "protocol_version", "status",
                            "capacity", "current_sessions", "tick_rate", "snapshot_rate", "build_version", "metadata"})
        EXPECT_TRUE(row.has(key)) << key;
    EXPECT_EQ(row.get_string("transport"), "enet_udp");
    EXPECT_EQ(row.get_string("status"), "online");
    EXPECT_EQ(row.get_int("capacity"), 4);
    EXPECT_EQ(row.get_int("current_sessions"), 4);
    // The body that was sent already says 4, so the cap is applied by the reporter and not first
    // by the service.
    EXPECT_EQ(l->heartbeat_body().get_int("current_sessions"), 4);
    const Dictionary meta = row.get("metadata", Dictionary()).as_dictionary();
    EXPECT_EQ(meta.get_string("runtime_instance_id"), l->runtime_instance_id());
    EXPECT_EQ(l->runtime_instance_id().size(), 8u + 24u);
    EXPECT_EQ(meta.get_int("process_started_unix"), clock_->unix_seconds());
    EXPECT_EQ(meta.get_int("pending_admissions"), 0);

    const std::string attempt =
        "CORVANE_SERVER_REGISTRY | heartbeat_attempt | server=kit-first | game=marrowby | version=0.18.2 | "
        "api=https://marrowby.test";
    const std::string ok =
        "CORVANE_SERVER_REGISTRY | heartbeat_ok | server=kit-first | game=marrowby | "
        "version=0.18.2 | api=https://marrowby.test";
    // Two heartbeats succeeded, yet each of these lines appears once: only the first attempt and
    // the first success are logged. The output is copied once, so that both ends of the range
    // belong to the same vector.
    const std::vector<std::string> out = log_.out();
    EXPECT_EQ(std::count(out.begin(), out.end(), attempt), 1);
    EXPECT_EQ(std::count(out.begin(), out.end(), ok), 1);
    // The shared secret must not appear in either log stream.
    EXPECT_EQ(count_lines(log_.out(), REALTIME_SECRET) + count_lines(log_.err(), REALTIME_SECRET), 0u);
}

// The fail-closed exit ends a process, so these run in a child (gtest's death tests, started
// afresh: the child has a service of its own, which it ends before it exits).
class KitRegistryExit : public KitRegistry {
protected:
    void SetUp() override {
        // The "threadsafe" style runs the test binary again from the start of this test, SetUp
        // included. The other style would go on in a forked copy that has only the forking thread.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        KitRegistry::SetUp();
    }
    [[noreturn]] void exit_child(int code) {
        // What the listener logged, for the parent to read.
        for (const std::string& line : log_.err()) fprintf(stderr, "%s\n", line.c_str());
        // Ended by hand, because std::_Exit runs no destructors and the child's service would
        // otherwise not be taken down.
        service_.reset();
        std::_Exit(code);
    }
    // Frames of 0.25 s until the tree quits; then the process ends with the tree's code, once it
    // is checked that the quit came in the frame after the last failure, after `failures` of them.
    [[noreturn]] void run_to_exit(CorvaneDedicatedServer& l, int64_t failures) {
        uint64_t failed_in_frame = 0;
        // Overwritten at each failure, so at the end it holds the frame of the last one.
        l.connect("registry_heartbeat_failed", [&](const plume::Array&) { failed_in_frame = tree_.frame_count(); });
        // 4000 frames of 0.25 s are 1000 s of frame time. The bound ends the loop if the tree
        // never quits, and the check below then reports it.
        for (int frame = 0; frame < 4000 && !tree_.is_quitting(); ++frame) {
            tree_.step(0.25);
            // Lets a request that has started finish before the next timed frame, so each failure
            // is counted before the timer goes on.
            step_until(tree_, [&] { return !l.registry_request_in_flight() || tree_.is_quitting(); });
        }
        const size_t logged = count_lines(log_.err(), "CORVANE_SERVER_REGISTRY | heartbeat_failed | ");
        // The frame count was read inside the failing frame. The end of that frame adds one and
        // the following frame, in which the tree quits, adds the other.
        if (!tree_.is_quitting() || logged != static_cast<size_t>(failures) ||
            tree_.frame_count() != failed_in_frame + 2) {
            fprintf(stderr, "quit=%d failure lines=%zu last failure in frame %llu, ended after frame %llu\n",
                    int(tree_.is_quitting()), logged, static_cast<unsigned long long>(failed_in_frame),
                    static_cast<unsigned long long>(tree_.frame_count()));
            // Exit code 1 does not match the 78 the parent expects, so the parent's test fails and
            // shows the line printed above.
            exit_child(1);
        }
        exit_child(tree_.exit_code());
    }
};

// Nothing listens on the port the listener is pointed at, so no heartbeat ever succeeds and the
// lower limit of 4 applies.
TEST_F(KitRegistryExit, FailClosedExitsAfterFourStartupFailures) {
    EXPECT_EXIT(
        {
            auto l =
                listener(listener_options("kit-closed", REALTIME_SECRET), settings_for_port(closed_loopback_port()));
            run_to_exit(*l, 4);
        },
        ::testing::ExitedWithCode(78), "heartbeat_failure_limit \\| failures=4 \\| exiting=78");
}

// One success raises the limit from 4 to 12. The child makes sure of that success first and leaves
// with code 3 without it, which tells a failed preparation from the code 1 of run_to_exit().
// Stopping the service then makes all later heartbeats fail.
TEST_F(KitRegistryExit, FailClosedTakesTwelveFailuresAfterOneSuccess) {
    EXPECT_EXIT(
        {
            auto l = listener("kit-after-ok");
            l->send_heartbeat();
            if (!settle(*l) || !l->heartbeat_ever_succeeded()) exit_child(3);
            service_->stop();
            run_to_exit(*l, 12);
        },
        ::testing::ExitedWithCode(78), "heartbeat_failure_limit \\| failures=12 \\| exiting=78");
}

TEST_F(KitRegistry, UnusableSecretsAndDisabledHeartbeats) {
    // 47 characters once trimmed: nothing is ever signed, and every heartbeat counts a failure.
    auto short_secret = listener("kit-short", "  " + std::string(47, 's') + "\n");
    ASSERT_FALSE(corvane::secret_is_usable("  " + std::string(47, 's') + "\n"));
    // Both calls fail on the spot, before a request is made, so there is nothing to wait for: two
    // failures and no attempt.
    short_secret->send_heartbeat();
    short_secret->send_heartbeat();
    EXPECT_FALSE(short_secret->registry_request_in_flight());
    EXPECT_EQ(short_secret->heartbeat_attempts(), 0);
    EXPECT_EQ(short_secret->heartbeat_failures(), 2);
    EXPECT_EQ(count_lines(log_.err(), "| reason=server_auth_secret_missing_or_too_short |"), 2u);
    EXPECT_EQ(short_secret->heartbeat_interval(), CorvaneDedicatedServer::HEARTBEAT_RETRY_SECONDS);

    // Signed with another secret: the service's refusal is in the reason.
    auto wrong = listener("kit-wrong", std::string(48, 'w'));
    std::string reason;
    wrong->connect("registry_heartbeat_failed", [&](const plume::Array& a) { reason = a[0].as_string(); });
    wrong->send_heartbeat();
    ASSERT_TRUE(settle(*wrong));
    // The request itself went through, hence result=0. The refusal shows in the HTTP status and in
    // the error taken from the service's reply.
    EXPECT_EQ(reason, "result=0 http=401 error=signature_invalid");

    // Disabled: neither the timer nor a direct call sends or counts anything.
    Dictionary off = listener_options("kit-off", REALTIME_SECRET);
    off.set("heartbeat_enabled", false);
    auto disabled = listener(off, service_->client_settings());
    // 50 s of frame time, more than three heartbeat intervals, so a timer that was still running
    // would have fired.
    tree_.step_frames(200, 0.25);
    disabled->send_heartbeat();
    EXPECT_FALSE(disabled->registry_request_in_flight());
    EXPECT_EQ(disabled->heartbeat_attempts() + disabled->heartbeat_failures(), 0);
    EXPECT_TRUE(server_row("kit-off").empty());
}

TEST_F(KitRegistry, HeartbeatTimerWaitsItsIntervalAndRetriesSooner) {
    auto l = listener("kit-timer");
    int sent = 0;
    l->connect("registry_heartbeat_succeeded", [&](const plume::Array&) { ++sent; });
    // One frame short of the 15 s interval. The single step after the check completes it and sends
    // the first heartbeat.
    tree_.step_frames(59, 0.25);  // 14.75 s
    EXPECT_EQ(l->heartbeat_attempts(), 0);
    tree_.step(0.25);
    EXPECT_EQ(l->heartbeat_attempts(), 1);
    ASSERT_TRUE(settle(*l));
    EXPECT_EQ(sent, 1);

    // A failed heartbeat brings the next one 3 s on; a success puts it back to 15 s.
    admin("/_local/fail", rec({{"family", "registry"}, {"status", 503}, {"error", "registry_down"}}));
    // 60 frames are the full 15 s again, because the first heartbeat succeeded. The forced refusal
    // then turns this one into a failure.
    tree_.step_frames(60, 0.25);
    ASSERT_TRUE(settle(*l));
    EXPECT_EQ(l->heartbeat_failures(), 1);
    admin("/_local/fail", rec({{"family", "registry"}, {"status", 0}}));
    // 12 frames are 3 s, the shorter wait after a failure. The long interval would not have run
    // out here and the attempts would stay at 2.
    tree_.step_frames(12, 0.25);
    ASSERT_TRUE(settle(*l));
    EXPECT_EQ(l->heartbeat_failures(), 0);
    EXPECT_EQ(l->heartbeat_interval(), CorvaneDedicatedServer::HEARTBEAT_INTERVAL_SECONDS);
    // Sent at 15 s, 30 s and 33 s of the frame time stepped here.
    EXPECT_EQ(l->heartbeat_attempts(), 3);
}

TEST_F(KitRegistry, DrainDuringHeartbeatSendsNoNoticeAndTheNextHeartbeatSaysDraining) {
    auto l = listener("kit-drain");
    int drains = 0;
    l->connect("drain_started", [&](const plume::Array&) { ++drains; });
    l->send_heartbeat();
    // The rest depends on this: the drain has to begin while the channel is still taken by the
    // heartbeat.
    ASSERT_TRUE(l->registry_request_in_flight());
    l->begin_drain(true);  // an "offline" notice would show in the registry's status
    EXPECT_TRUE(l->draining());
    EXPECT_EQ(drains, 1);
    ASSERT_TRUE(settle(*l));
    // The heartbeat was already on its way when the drain began, so it still says "online". The
    // drain notice was left out and not tried on the busy channel, so no failed start is logged
    // below.
    EXPECT_EQ(server_row("kit-drain").get_string("status"), "online");
    EXPECT_EQ(count_lines(log_.err(), "could not start"), 0u);

    l->send_heartbeat();
    ASSERT_TRUE(settle(*l));
    EXPECT_EQ(server_row("kit-drain").get_string("status"), "draining");

    // With the channel free the notice goes out.
    l->begin_drain(true);
    // The listener was draining already, but a second call still sends the notice it could not
    // send before.
    ASSERT_TRUE(settle(*l));
    EXPECT_EQ(server_row("kit-drain").get_string("status"), "offline");
}

TEST_F(KitRegistry, SignedPostFollowsTheAllowListAndTheSizeLimit) {
    auto l = listener("kit-post");
    std::vector<std::pair<bool, Dictionary>> done;
    l->connect("signed_request_completed", [&](const plume::Array& a) {
        EXPECT_EQ(a[0].as_string(), "/api/games/marrowby/server/result");
        done.emplace_back(a[1].as_bool(), a[2].as_dictionary());
    });
    const Dictionary context = rec({{"lobby_id", "ctx-lobby"}, {"match_id", "ctx-match"}});

    // The heartbeat path and the result path of another game are both off the allow-list and give
    // 4, although the body is harmless in size.
    EXPECT_EQ(l->post_signed("/api/games/realtime/server/heartbeat", rec({{"x", 1}}), context), 4);
    EXPECT_EQ(l->post_signed("/api/games/other/server/result", rec({{"x", 1}}), context), 4);
    EXPECT_EQ(l->post_signed("/api/games/marrowby/server/result", rec({{"pad", std::string(65536, 'p')}}), context),
              30);
    // Refused posts are turned away before anything is queued, so they leave no entry behind and
    // cause no completion signal.
    EXPECT_EQ(l->signed_posts_in_flight(), 0u);

    // Two at once: one stored, one refused by the service with its own error.
    EXPECT_EQ(l->post_signed("/api/games/marrowby/server/result",
                             rec({{"match_id", "m-kit-1"}, {"lobby_id", "own-lobby"}}), context),
              0);
    EXPECT_EQ(l->post_signed("/api/games/marrowby/server/result", rec({{"lobby_id", "x"}}), context), 0);
    EXPECT_EQ(l->signed_posts_in_flight(), 2u);
    ASSERT_TRUE(settle(*l));
    ASSERT_EQ(done.size(), 2u);
    // The two replies may arrive in either order. Sorting puts the successful one first, so the
    // checks below can use fixed positions.
    std::sort(done.begin(), done.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    EXPECT_TRUE(done[0].first);
    EXPECT_EQ(done[0].second.get_string("lobby_id"), "own-lobby");  // the reply's own is kept
    EXPECT_EQ(done[0].second.get_string("match_id"), "m-kit-1");
    EXPECT_FALSE(done[1].first);
    EXPECT_EQ(done[1].second.get_string("error"), "missing_match_id");

    // Asks the service what it stored: only the accepted result. The posted body names no server,
    // so the id in the row is the listener's own.
    const auto results = ServiceCalls::record(admin("/_local/realtime/results", Dictionary())).get("results", 0);
    ASSERT_EQ(results.as_array().size(), 1u);
    EXPECT_EQ(results.as_array()[0].as_dictionary().get_string("server_id"), "kit-post");
}

// Replies the service never gives, from the in-test fake.
TEST_F(KitRegistry, SignedPostAndHeartbeatReadRepliesWithoutTheirKeys) {
    HttpsTestServer fake;
    // Status 200 and valid JSON, but without an "ok" key. The heartbeat must count this as a
    // failure.
    fake.http().Post("/api/games/realtime/server/heartbeat", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"server_id\":\"kit-fake\"}", "application/json");
    });
    int result_calls = 0;
    fake.http().Post("/api/games/marrowby/server/result", [&](const httplib::Request&, httplib::Response& res) {
        // The first call gets a success that names neither lobby nor match, later ones a 502 whose
        // body is not JSON.
        if (result_calls++ == 0) res.set_content("{\"ok\":true}", "application/json");
        else {
            res.status = 502;
            res.set_content("<html>bad gateway</html>", "text/html");
        }
    });
    ASSERT_TRUE(fake.start());
    auto l = listener(listener_options("kit-fake", REALTIME_SECRET), fake.client_settings());
    std::string reason;
    l->connect("registry_heartbeat_failed", [&](const plume::Array& a) { reason = a[0].as_string(); });
    l->send_heartbeat();
    ASSERT_TRUE(settle(*l));
    EXPECT_EQ(reason, "result=0 http=200 error=no_json_error");

    std::vector<std::pair<bool, Dictionary>> done;
    l->connect("signed_request_completed",
               [&](const plume::Array& a) { done.emplace_back(a[1].as_bool(), a[2].as_dictionary()); });
    const Dictionary context = rec({{"lobby_id", "ctx-lobby"}, {"match_id", "ctx-match"}});
    ASSERT_EQ(l->post_signed("/api/games/marrowby/server/result", rec({{"match_id", "m"}}), context), 0);
    ASSERT_TRUE(settle(*l));
    ASSERT_EQ(l->post_signed("/api/games/marrowby/server/result", rec({{"match_id", "m"}}), context), 0);
    ASSERT_TRUE(settle(*l));
    ASSERT_EQ(done.size(), 2u);
    EXPECT_TRUE(done[0].first);
    // Ids missing from the reply are filled in from the context given with the post. The match id
    // shows that they do not come from the body, which said "m".
    EXPECT_EQ(done[0].second.get_string("lobby_id"), "ctx-lobby");
    EXPECT_EQ(done[0].second.get_string("match_id"), "ctx-match");
    EXPECT_FALSE(done[1].first);
    // With no JSON to take an error from, the error is built from the HTTP status. The context is
    // added to a failure as well, so a handler can still tell which lobby it concerns.
    EXPECT_EQ(done[1].second.get_string("error"), "signed_http_502");
    EXPECT_EQ(done[1].second.get_string("lobby_id"), "ctx-lobby");
}

}  // namespace
}  // namespace marrowby::testing
