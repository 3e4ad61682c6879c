// The allocation client against the real service, and against the in-test fake for the replies
// the service never gives and for the bodies it sends.
#include <gtest/gtest.h>

#include <mutex>

#include "kit/kit_fixture.hpp"
#include "kit/realtime_ticket_client.hpp"
#include "support/https_test_server.hpp"

namespace marrowby::testing {
namespace {

using corvane::CorvaneRealtimeTicketClient;
using plume::Dictionary;

// A default Outcome, with its empty signal, is what finish() returns when a request ended without
// a signal, so a comparison with any signal name then fails.
struct Outcome {
    std::string signal;  // "" until one came
    plume::Variant value;
};

// The list of outcomes belongs to the fixture and not to one client, so signals from several
// clients in one test land in it in order of arrival. Start a request, then call finish() before
// starting the next one.
class KitTicketClient : public KitServiceSuite {
protected:
    // Puts the client into the tree, without which allocate() and release() answer 44, and
    // connects the handlers before handing the client out, so that no signal of a later request is
    // missed.
    std::shared_ptr<CorvaneRealtimeTicketClient> client(plume::HttpSettings http) {
        auto c = std::make_shared<CorvaneRealtimeTicketClient>(std::move(http));
        tree_.root()->add_child(c);
        for (const char* name : {"allocation_received", "allocation_failed", "allocation_released"}) {
            const std::string n = name;
            // The name is captured by value because the handler outlives this turn of the loop.
            // The first signal argument alone is kept: the reply, the error text or the released
            // id.
            c->connect(n, [this, n](const plume::Array& args) { outcomes_.push_back({n, args[0]}); });
        }
        return c;
    }
    // The next signal, after the request in flight finished.
    Outcome finish(const CorvaneRealtimeTicketClient& c) {
        // Counting before the wait tells a new signal from an older one. A signal emitted before
        // finish() is called would already be counted here and be reported as none.
        const size_t before = outcomes_.size();
        EXPECT_TRUE(step_until(tree_, [&] { return !c.busy(); }));
        return outcomes_.size() > before ? outcomes_.back() : Outcome{};
    }
    // A server the registry offers and a lobby of a linked account; the account's token.
    std::string lobby_with_server(const std::string& who, std::string& lobby_id) {
        EXPECT_EQ(heartbeat(heartbeat_body("ticket-test-server")).status, 200);
        const std::string token = link_account(who);
        lobby_id = ServiceCalls::record(calls_->post("/api/games/marrowby-native/lobbies/create",
                                                     rec({{"visibility", "code"}, {"max_players", 4}}), token))
                       .get("lobby", Dictionary())
                       .as_dictionary()
                       .get_string("lobby_id");
        EXPECT_FALSE(lobby_id.empty());
        return token;
    }
    // Reads the service's own record through its admin route, so a release can be checked beyond
    // the client's signal. An id that is not in the list gives an empty dictionary.
    plume::Dictionary allocation_row(const std::string& allocation_id) {
        const auto rows = ServiceCalls::record(admin("/_local/realtime/allocations", Dictionary()))
                              .get("allocations", plume::Array());
        for (const plume::Variant& row : rows.as_array())
            if (row.as_dictionary().get_string("allocation_id") == allocation_id) return row.as_dictionary();
        return Dictionary();
    }

    std::vector<Outcome> outcomes_;
};

TEST_F(KitTicketClient, AllocatesAndReleasesAgainstTheServiceWithAnUpperCaseKeyAndAPunctuationRegion) {
    std::string lobby_id;
    const std::string token = lobby_with_server("ticket_host", lobby_id);
    auto c = client(service_->client_settings());
    // The service only knows "marrowby": an upper-case key reaches it lower-cased.
    c->configure("https://marrowby.test/", "  " + token + "\n", "MarRowBy", "marrowby-v1", " !!?? ");
    EXPECT_EQ(c->preferred_region(), "default");
    // A return of 0 means that the request has started; its result comes later by signal. ASSERT
    // stops the test here because finish() would otherwise have nothing to wait for.
    ASSERT_EQ(c->allocate(lobby_id), 0);
    EXPECT_EQ(c->allocate(lobby_id), 44);  // one request at a time
    const Outcome got = finish(*c);
    ASSERT_EQ(got.signal, "allocation_received") << plume::to_string(got.value);
    const Dictionary reply = got.value.as_dictionary();
    EXPECT_TRUE(reply.get_bool("ok"));
    EXPECT_EQ(reply.get_string("lobby_id"), lobby_id);
    EXPECT_FALSE(reply.get("ticket", Dictionary()).as_dictionary().get_string("ticket").empty());
    const std::string id = reply.get_string("allocation_id");

    ASSERT_EQ(c->release(id, reply.get_string("allocation_token")), 0);
    EXPECT_EQ(c->allocate(lobby_id), 44);  // busy with the release
    const Outcome released = finish(*c);
    EXPECT_EQ(released.signal, "allocation_released");
    EXPECT_EQ(released.value.str(), id);
    EXPECT_FALSE(allocation_row(id).get("released_at").is_null());

    // The service's own refusal text comes through.
    ASSERT_EQ(c->allocate(lobby_id, id, reply.get_string("allocation_token")), 0);
    // The id and token are those of the allocation released above. The client still starts the
    // request with 0, and the refusal arrives as a signal carrying the service's text.
    const Outcome refused = finish(*c);
    EXPECT_EQ(refused.signal, "allocation_failed");
    EXPECT_EQ(refused.value.str(), "allocation expired");
}

TEST_F(KitTicketClient, RefusesOutsideTheTreeUnconfiguredAndUnreachable) {
    // Built directly and not through client(), so it never enters the tree. It is fully
    // configured, which shows that 44 comes from the missing tree and not from missing settings,
    // which would give 3.
    CorvaneRealtimeTicketClient outside(service_->client_settings());
    outside.configure("https://marrowby.test", "token", "marrowby", "marrowby-v1");
    EXPECT_EQ(outside.allocate("lobby"), 44);
    EXPECT_EQ(outside.release("a", "b"), 44);

    auto c = client(service_->client_settings());
    EXPECT_EQ(c->allocate("lobby"), 3);
    EXPECT_TRUE(outcomes_.empty());
    // An empty protocol version counts as not configured even though the other three values are
    // present.
    c->configure("https://marrowby.test", "token", "marrowby", "");
    EXPECT_EQ(c->allocate("lobby"), 3);
    c->configure("not a url", "token", "marrowby", "marrowby-v1");
    EXPECT_EQ(c->allocate("lobby"), 31);  // the HTTP client's own refusal, no signal
    // A request refused at the start must not leave the client busy, or each later call would
    // answer 44.
    EXPECT_FALSE(c->busy());
    EXPECT_TRUE(outcomes_.empty());

    // Nobody listens: status 0 is a failure like any other.
    auto gone = client(settings_for_port(closed_loopback_port()));
    gone->configure("https://marrowby.test", "token", "marrowby", "marrowby-v1");
    // The URL is well formed, so the request starts with 0 and the failed connection shows up in
    // the signal, with the client's fallback message because there is no reply to take a text
    // from.
    ASSERT_EQ(gone->allocate("lobby"), 0);
    const Outcome failed = finish(*gone);
    EXPECT_EQ(failed.signal, "allocation_failed");
    EXPECT_EQ(failed.value.str(), corvane::ALLOCATION_FAILED_MESSAGE);
}

// What the service never answers, and the bodies as they leave.
TEST_F(KitTicketClient, FakeRepliesAndTheBodiesSent) {
    HttpsTestServer fake;
    // Guards `bodies`, `headers`, `status` and `answer`, which the handler uses on the server's
    // thread while the test body reads and changes them.
    std::mutex mutex;
    std::vector<Dictionary> bodies;
    std::vector<httplib::Headers> headers;
    int status = 200;
    std::string answer;
    const auto serve = [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(mutex);
        bodies.push_back(plume::json_parse_value(req.body).as_dictionary());
        headers.push_back(req.headers);
        res.status = status;
        if (!answer.empty()) res.set_content(answer, "application/json");
    };
    fake.http().Post("/api/games/realtime/allocate", serve);
    fake.http().Post("/api/games/realtime/allocation/release", serve);
    ASSERT_TRUE(fake.start());
    auto c = client(fake.client_settings());
    // These values return cleaned in bodies[0]: the key is lower-cased, the protocol version keeps
    // its case, and "EU West!" loses its space and "!" and becomes "euwest".
    c->configure("https://marrowby.test", "tok", "MARROWBY", "Marrowby-V1", "EU West!");

    struct Row {
        const char* name;
        bool release;
        int status;
        std::string answer;
        std::string signal;
        std::string value;
    };
    const Row rows[] = {
        {"200 with ok false", false, 200, R"({"ok":false,"error":"lobby is full"})", "allocation_failed",
         "lobby is full"},
        {"503 without a body", false, 503, "", "allocation_failed", corvane::ALLOCATION_FAILED_MESSAGE},
        {"200 that is no record", false, 200, "[1,2]", "allocation_failed", corvane::ALLOCATION_FAILED_MESSAGE},
        {"500 with an error", true, 500, R"({"ok":false,"error":"down"})", "allocation_failed", "down"},
        {"release without an id", true, 200, R"({"ok":true})", "allocation_released", ""},
    };
    // Dropping "*" leaves 74 characters, of which the first 64 are kept: "abcd" and 60 times "x",
    // the `cut_id` below.
    const std::string long_id = "ab*cd" + std::string(70, 'x');
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            // The lock ends with this block. Held across finish(), it would keep the handler from
            // answering and the wait could not succeed.
            std::lock_guard<std::mutex> lock(mutex);
            status = row.status;
            answer = row.answer;
        }
        ASSERT_EQ(row.release ? c->release(long_id, " t0k ") : c->allocate(" lobby/one ", long_id, " t0k "), 0);
        const Outcome got = finish(*c);
        EXPECT_EQ(got.signal, row.signal);
        EXPECT_EQ(got.value.str(), row.value);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // One body per row also shows that the failed replies, the 503 and the 500 among them,
        // were not followed by a second request. The index of a body is therefore the index of its
        // row.
        ASSERT_EQ(bodies.size(), std::size(rows));
        const std::string cut_id = "abcd" + std::string(60, 'x');
        EXPECT_EQ(bodies[0], (Dictionary{{"game_key", "marrowby"},
                                         {"protocol_version", "Marrowby-V1"},
                                         {"preferred_region", "euwest"},
                                         {"lobby_id", "lobbyone"},
                                         {"resume_allocation_id", cut_id},
                                         {"resume_allocation_token", "t0k"}}));
        EXPECT_EQ(bodies[4], (Dictionary{{"allocation_id", cut_id}, {"allocation_token", "t0k"}}));
        for (const auto& h : headers) {
            EXPECT_EQ(h.find("Authorization")->second, "Bearer tok");
            EXPECT_EQ(h.find("Cache-Control")->second, "no-store");
            EXPECT_EQ(h.find("Accept")->second, "application/json");
            EXPECT_EQ(h.find("Content-Type")->second, "application/json");
        }
        answer = R"({"ok":true})";
        status = 200;
    }

    // A lobby id past 96 safe characters is cut there.
    c->configure("https://marrowby.test", "tok", "marrowby", "v1", "");
    ASSERT_EQ(c->allocate(std::string(100, 'L')), 0);
    EXPECT_EQ(finish(*c).signal, "allocation_received");
    // Taken after finish(), since the handler needs the same mutex to answer the request.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(bodies.back().get_string("lobby_id"), std::string(96, 'L'));
    EXPECT_EQ(bodies.back().get_string("preferred_region"), "default");
}

}  // namespace
}  // namespace marrowby::testing
