/*
 * Drives the HTTP client against a local HTTPS server and checks what reaches the completion
 * callback. A request returns a positive id at once, or 0 if it is refused, and its callback runs
 * later, while the client is being serviced. Most tests service it through `pump`; one lets the
 * scene tree's step do so. The server's handlers run on other threads, and the counters they share
 * with the tests show what really arrived there.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "plume/http.hpp"
#include "plume/main_loop.hpp"
#include "support/https_test_server.hpp"

using namespace plume;
using marrowby::testing::HttpsTestServer;

namespace {

// Services the client until `done` holds, for at most 10 s.
bool pump(HttpClient& client, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the clock, so work that is already finished succeeds even
    // when the deadline has passed.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        client.service_frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// One request to completion.
HttpResponse fetch(HttpClient& client, HttpRequest request) {
    HttpResponse out;
    bool finished = false;
    // The callback writes to this function's locals by reference, so the function has to stay
    // here, pumping, until `finished` is set.
    const int64_t id = client.request(std::move(request), [&](const HttpResponse& r) {
        out = r;
        finished = true;
    });
    EXPECT_GT(id, 0);
    EXPECT_TRUE(pump(client, [&] { return finished; }));
    return out;
}

HttpRequest get(std::string_view path) {
    HttpRequest r;
    r.url = HttpsTestServer::url(path);
    return r;
}

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& http = server.http();
        http.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "/target");
        });
        http.Get("/target", [this](const httplib::Request&, httplib::Response& res) {
            ++target_hits;
            res.set_content("target", "text/plain");
        });
        http.Get("/denied", [](const httplib::Request&, httplib::Response& res) {
            res.status = 401;
            res.set_content(R"({"ok":false,"error":"token_revoked"})", "application/json");
        });
        http.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(2000, 'x'), "text/plain");
        });
        // No Content-Length: the cap must hold while the body streams in.
        http.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
            // Four pieces of 500 bytes make 2000, the same size as /big, so one cap of 1000 suits
            // both tests.
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                const std::string piece(500, 'y');
                for (int i = 0; i < 4; ++i) sink.write(piece.data(), piece.size());
                sink.done();
                return true;
            });
        });
        http.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
            // Parks the handler so that the request is still unanswered when a test lets it time
            // out or cancels it.
            server.hold();
            res.set_content("late", "text/plain");
        });
        http.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(
                req.get_header_value("X-Order") + "|" + req.get_header_value("Content-Type") + "|" + req.body,
                "text/plain");
        });
        // The server closes each connection after one reply, so the handlers at work at once are
        // the client's connections open at once.
        http.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            const int now = ++in_handler;
            // Raises the recorded maximum without a lock. If the exchange fails, `seen` is
            // reloaded and compared again. Say the maximum is 1 and handlers arrive with 2 and 3:
            // if 3 is stored first, the exchange for 2 fails, `seen` becomes 3, and the loop ends
            // with 3 kept.
            for (int seen = most_in_handler; now > seen && !most_in_handler.compare_exchange_weak(seen, now);) {
            }
            // The pause makes handlers overlap; without it they could finish one by one and hide
            // how many connections were open.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Counted out before the reply is sent. Otherwise the client could see the reply and
            // start its next request while this handler still counted, pushing the maximum above
            // the real number.
            --in_handler;
            res.set_content("slow", "text/plain");
        });
        ASSERT_TRUE(server.start());
    }

    HttpsTestServer server;
    // Atomic because handlers on server threads write these while the test's thread reads them.
    std::atomic<int> target_hits{0};
    std::atomic<int> in_handler{0};
    std::atomic<int> most_in_handler{0};
};

}  // namespace

TEST_F(HttpClientTest, StatusesPassThroughAndRedirectsAreNotFollowed) {
    HttpClient client(server.client_settings());
    const HttpResponse moved = fetch(client, get("/redirect"));
    EXPECT_TRUE(moved.completed());
    EXPECT_EQ(moved.status, 302);
    EXPECT_EQ(http_header(moved.headers, "location"), "/target");
    // The 302 alone would not prove that nothing was followed; the untouched counter on /target
    // does.
    EXPECT_EQ(target_hits.load(), 0);

    const HttpResponse denied = fetch(client, get("/denied"));
    // The outcome says whether the exchange ran to its end, and the status says what the server
    // answered, so a 401 is still COMPLETED.
    EXPECT_EQ(denied.outcome, HttpOutcome::COMPLETED);
    EXPECT_EQ(denied.status, 401);
    EXPECT_EQ(denied.body, R"({"ok":false,"error":"token_revoked"})");

    HttpRequest post;
    post.method = "POST";
    post.url = HttpsTestServer::url("/echo");
    post.headers = {{"Content-Type", "application/json"}, {"X-Order", "1"}};
    post.body = R"({"a":1})";
    const HttpResponse echoed = fetch(client, post);
    EXPECT_EQ(echoed.status, 200);
    EXPECT_EQ(echoed.body, R"(1|application/json|{"a":1})");
}

TEST_F(HttpClientTest, RefusalsComeBackAsOutcomesWithStatusZero) {
    HttpClient client(server.client_settings());
    HttpRequest capped = get("/big");
    capped.max_reply_bytes = 1000;
    HttpRequest capped_chunked = get("/big-chunked");
    capped_chunked.max_reply_bytes = 1000;
    HttpRequest slow = get("/hold");
    slow.timeout_ms = 300;

    // A server whose certificate comes from another authority.
    HttpsTestServer stranger(marrowby::testing::other_test_ca_dir());
    stranger.http().Get("/x",
                        [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    ASSERT_TRUE(stranger.start());
    // Built from the stranger's own settings so that the request reaches that server and fails on
    // its certificate, not on a wrong address.
    HttpClient stranger_client(stranger.client_settings());

    struct Case {
        const char* name;
        // A reference, since the last case needs a different client from the others. Both clients
        // outlive the array.
        HttpClient& client;
        HttpRequest request;
        HttpOutcome outcome;
    };
    const Case cases[] = {
        {"oversize reply", client, capped, HttpOutcome::REPLY_TOO_LARGE},
        {"oversize streamed reply", client, capped_chunked, HttpOutcome::REPLY_TOO_LARGE},
        {"timeout", client, slow, HttpOutcome::TIMEOUT},
        {"another authority's certificate", stranger_client, get("/x"), HttpOutcome::TLS_FAILED},
    };
    for (const Case& c : cases) {
        const HttpResponse r = fetch(c.client, c.request);
        EXPECT_EQ(r.outcome, c.outcome) << c.name << ": " << http_outcome_name(r.outcome);
        // The capped replies did begin with a 200 and some body, yet neither may show: a caller
        // never gets a truncated body that looks like a real answer.
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_TRUE(r.body.empty()) << c.name;
    }
    // Exactly the cap passes.
    HttpRequest exact = get("/big");
    // The cap is inclusive: a body of 2000 bytes passes a cap of 2000.
    exact.max_reply_bytes = 2000;
    EXPECT_EQ(fetch(client, exact).body.size(), 2000u);
}

TEST_F(HttpClientTest, FiftyRequestsCompleteOnTheMainThreadThroughTheFrameLoop) {
    SceneTree tree;
    auto client = std::make_shared<HttpClient>(server.client_settings());
    tree.add_frame_service(client);
    const std::thread::id main_thread = std::this_thread::get_id();
    int completed = 0, off_thread = 0;
    for (int i = 0; i < 50; ++i) {
        HttpRequest r;
        r.method = "POST";
        r.url = HttpsTestServer::url("/echo");
        r.body = std::to_string(i);
        ASSERT_GT(client->request(r,
                                  [&, i](const HttpResponse& res) {
                                      if (std::this_thread::get_id() != main_thread) ++off_thread;
                                      // The bar in front of the number makes the match exact: a
                                      // reply ending in "|12" does not end in "|2", though "12"
                                      // does end in "2". A reply handed to the wrong callback is
                                      // therefore not counted.
                                      if (res.status == 200 && res.body.ends_with("|" + std::to_string(i))) ++completed;
                                  }),
                  0);
    }
    // All 50 are still pending because nothing has stepped the tree yet, so no callback has run
    // from inside `request`.
    EXPECT_EQ(client->in_flight(), 50u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (completed < 50 && std::chrono::steady_clock::now() < deadline) {
        tree.step(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(completed, 50);
    EXPECT_EQ(off_thread, 0);
    EXPECT_EQ(client->in_flight(), 0u);
}

TEST_F(HttpClientTest, ABurstTakesTurnsOnTheConnectionsItsCapAllows) {
    plume::HttpSettings settings = server.client_settings();
    settings.max_connections_per_host = 3;
    HttpClient client(settings);
    int completed = 0;
    for (int i = 0; i < 24; ++i) {
        ASSERT_GT(client.request(get("/slow"), [&](const HttpResponse& res) { completed += res.status == 200; }), 0);
    }
    EXPECT_TRUE(pump(client, [&] { return completed == 24; }));
    // At least 1 shows that the handlers recorded anything at all; without it, an idle counter
    // would satisfy the upper bound.
    EXPECT_GE(most_in_handler.load(), 1);
    EXPECT_LE(most_in_handler.load(), 3);
}

TEST_F(HttpClientTest, CancelledRequestNeverCompletesAndBadRequestsDoNotStart) {
    HttpClient client(server.client_settings());
    bool ran = false;
    const int64_t id = client.request(get("/hold"), [&](const HttpResponse&) { ran = true; });
    ASSERT_GT(id, 0);
    // One round of service gives the request a chance to get under way, so the cancel is not
    // limited to one that was merely queued.
    client.service_frame();
    EXPECT_TRUE(client.cancel(id));
    EXPECT_FALSE(client.cancel(id));
    server.release();
    // The handler has just been released, so its late reply gets 20 rounds, about 100 ms, in which
    // to reach the callback wrongly.
    for (int i = 0; i < 20; ++i) {
        client.service_frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(client.in_flight(), 0u);

    HttpRequest injected = get("/echo");
    // Sent as it stands, the line break would end this header and start a second one. The URL is a
    // good one, so the header is the only reason to refuse.
    injected.headers = {{"X-Bad", "a\r\nInjected: 1"}};
    HttpRequest other_method = get("/echo");
    other_method.method = "DELETE";
    HttpRequest ftp;
    ftp.url = "ftp://marrowby.test/x";
    // A request with no URL set, a scheme other than HTTP, a line break in a header and an
    // unsupported method each give id 0.
    for (const HttpRequest& r : {HttpRequest{}, ftp, injected, other_method})
        EXPECT_EQ(client.request(r, [](const HttpResponse&) {}), 0) << r.url << " " << r.method;
}
