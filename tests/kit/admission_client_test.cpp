// The server admission client against the real service, and against the in-test fake for
// replies the service never gives.
#include <gtest/gtest.h>

#include <atomic>

#include "kit/kit_fixture.hpp"

namespace marrowby::testing {
namespace {

using corvane::CorvaneServerAdmissionClient;
using plume::Dictionary;

enum class Target { Service, Fake, ClosedPort };
// Read for rows aimed at the fake. Echo takes the handler's default branch, which accepts the
// request and notes the token it received; Held also asks for a shorter time-out.
enum class FakeReply { None, BadGateway, LongError, RejectedQuietly, Held, Echo };

// verify answers in two ways and a row expects both: the code it returns and the signal that
// follows. A code of 0 only means that a request went out, so such a row can still end in a
// refusal.
struct Row {
    const char* name;
    Target target;
    FakeReply fake;
    // From the allocation made for the row ("" keys are left out): which credentials it presents.
    std::function<Dictionary(const Dictionary& allocation)> payload;
    int code;             // verify's result
    std::string refusal;  // "" when the claims are expected
    bool posts = true;    // whether a request goes out
};

// The ticket text sits one level deeper than the other credentials, in a record that is itself
// called "ticket".
std::string ticket_of(const Dictionary& allocation) {
    return allocation.get("ticket", Dictionary()).as_dictionary().get_string("ticket");
}
Dictionary full_payload(const Dictionary& a) {
    return Dictionary{{"ticket", ticket_of(a)},
                      {"allocation_id", a.get_string("allocation_id")},
                      {"allocation_token", a.get_string("allocation_token")}};
}
// Rows that use this make no allocation, so the argument is ignored. The fake answers by the row's
// reply kind and not by these values.
Dictionary fake_payload(const Dictionary&) {
    return Dictionary{{"ticket", "t"}, {"allocation_id", "a"}, {"allocation_token", "k"}};
}

class KitAdmissionClient : public KitServiceSuite {
protected:
    // A fresh allocation onto "kit-admit" for a new player of a new lobby.
    Dictionary allocation() {
        // Counts on across the tests of the process, so each allocation gets a player and a lobby
        // of its own.
        static int serial = 0;
        const std::string name = "kit_player_" + std::to_string(++serial);
        // The server reports in before an allocation onto it is asked for, under the same id that
        // client() configures. EXPECT is used throughout because ASSERT cannot leave a function
        // that returns a value.
        EXPECT_EQ(heartbeat(heartbeat_body("kit-admit")).status, 200);
        const std::string token = link_account(name);
        const std::string lobby_id = make_lobby(name).get_string("lobby_id");
        const auto reply = allocate(token, lobby_id, "marrowby-v1", "eu");
        EXPECT_EQ(reply.status, 200) << reply.body;
        return ServiceCalls::record(reply);
    }
    // The client joins the tree so that stepping the tree drives it. The time-out passes through
    // configure's limits: the 1.0 of the held row becomes 2.0 seconds.
    std::shared_ptr<CorvaneServerAdmissionClient> client(plume::HttpSettings http, double timeout = 10.0) {
        auto c = std::make_shared<CorvaneServerAdmissionClient>(std::move(http), clock_);
        tree_.root()->add_child(c);
        c->configure(rec({{"registry_api_base_url", "https://marrowby.test"},
                          {"server_id", "kit-admit"},
                          {"server_auth_secret", REALTIME_SECRET},
                          {"request_timeout_seconds", timeout}}));
        return c;
    }
};

TEST_F(KitAdmissionClient, TicketsAreVerifiedOrRefused) {
    // Rows with 31 lack a credential and are refused inside verify, with nothing sent. Otherwise
    // the refusal is the reply's own error, cut to 160 characters, or admission_rejected if it
    // gives none. A reply that is not JSON is named by its status, and no reply at all counts as
    // status 0, whether the port is closed or time ran out.
    const Row rows[] = {
        {"good ticket", Target::Service, FakeReply::None, full_payload, 0, "", true},
        {"missing ticket", Target::Service, FakeReply::None,
         [](const Dictionary& a) {
             Dictionary p = full_payload(a);
             p.erase("ticket");
             return p;
         },
         31, "admission_credentials_incomplete", false},
        {"empty allocation token beside a resume token", Target::Service, FakeReply::None,
         [](const Dictionary& a) {
             // The resume token holds the genuine value, but it is not consulted: an allocation
             // token that is present and empty counts as missing.
             Dictionary p = full_payload(a);
             p.set("allocation_token", "");
             p.set("resume_token", a.get_string("allocation_token"));
             return p;
         },
         31, "admission_credentials_incomplete", false},
        {"resume token standing in for an absent allocation token", Target::Fake, FakeReply::Echo,
         [](const Dictionary&) {
             // With the allocation token's key absent, the resume token is sent in its place under
             // the name allocation_token, which the fake reads back.
             return Dictionary{{"ticket", "t"}, {"allocation_id", "a"}, {"resume_token", "resume-proof"}};
         },
         0, "", true},
        {"closed port", Target::ClosedPort, FakeReply::None, fake_payload, 0, "admission_http_0", true},
        {"502 that is not JSON", Target::Fake, FakeReply::BadGateway, fake_payload, 0, "admission_http_502", true},
        {"200-character error", Target::Fake, FakeReply::LongError, fake_payload, 0, std::string(160, 'e'), true},
        {"ok false without error", Target::Fake, FakeReply::RejectedQuietly, fake_payload, 0, "admission_rejected",
         true},
        {"reply held past the time-out", Target::Fake, FakeReply::Held, fake_payload, 0, "admission_http_0", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HttpsTestServer fake;
        // Counted on the server's thread and read by the test, hence atomic.
        std::atomic<int> fake_calls{0};
        std::string echoed_token;
        fake.http().Post(std::string(corvane::ADMISSION_CONSUME_PATH), [&](const httplib::Request& req,
                                                                           httplib::Response& res) {
            ++fake_calls;
            switch (row.fake) {
                case FakeReply::BadGateway:
                    res.status = 502;
                    res.set_content("<html>bad gateway</html>", "text/html");
                    break;
                case FakeReply::LongError:
                    res.status = 403;
                    res.set_content("{\"ok\":false,\"error\":\"" + std::string(200, 'e') + "\"}", "application/json");
                    break;
                case FakeReply::RejectedQuietly: res.set_content("{\"ok\":false}", "application/json"); break;
                case FakeReply::Held:
                    // Blocks the handler until release() further down, after the client has given
                    // up, so this ok arrives too late.
                    fake.hold();
                    res.set_content("{\"ok\":true}", "application/json");
                    break;
                default:
                    echoed_token = plume::json_parse_value(req.body).as_dictionary().get_string("allocation_token");
                    res.set_content("{\"ok\":true,\"account_id\":7}", "application/json");
            }
        });
        plume::HttpSettings http = service_->client_settings();
        Dictionary alloc;
        if (row.target == Target::Fake) {
            ASSERT_TRUE(fake.start());
            http = fake.client_settings();
        } else if (row.target == Target::ClosedPort) {
            http = settings_for_port(closed_loopback_port());
        } else {
            // Only these rows need a real ticket, and each makes its own because an accepted
            // ticket is used up.
            alloc = allocation();
        }
        auto c = client(http, row.fake == FakeReply::Held ? 1.0 : 10.0);
        std::vector<std::string> refusals;
        std::vector<Dictionary> accepted;
        c->connect("admission_rejected", [&](const plume::Array& a) {
            // The 11 given to verify comes back as the first argument of either signal, so an
            // answer can be matched to its call.
            EXPECT_EQ(a[0].as_int(), 11);
            refusals.push_back(a[1].as_string());
        });
        c->connect("admission_accepted", [&](const plume::Array& a) {
            EXPECT_EQ(a[0].as_int(), 11);
            accepted.push_back(a[1].as_dictionary());
        });

        const int code = c->verify(11, row.payload(alloc));
        EXPECT_EQ(code, row.code);
        // Read before any frame runs, so it shows whether verify itself sent a request.
        EXPECT_EQ(c->requests_in_flight(), row.posts ? 1u : 0u);
        if (code != 0) {
            // Refused before verify returned.
            EXPECT_EQ(refusals, std::vector<std::string>{row.refusal});
        }
        ASSERT_TRUE(step_until(tree_, [&] { return c->requests_in_flight() == 0; }));
        if (row.fake == FakeReply::Held) {
            // Lets the blocked handler finish. The 20 frames of 0.05 s give the late ok a second
            // to show up, and the checks below still expect the single time-out refusal and no
            // acceptance.
            fake.release();
            tree_.step_frames(20, 0.05);  // nothing comes later
        }
        if (row.refusal.empty()) {
            // The streamed front() is evaluated only when the check fails, and then there is an
            // entry to print.
            EXPECT_TRUE(refusals.empty()) << refusals.front();
            ASSERT_EQ(accepted.size(), 1u);
            if (row.target == Target::Service) {
                const Dictionary& claims = accepted[0];
                EXPECT_EQ(claims.get_string("allocation_id"), alloc.get_string("allocation_id"));
                EXPECT_GT(claims.get_int("account_id"), 0);
                EXPECT_FALSE(claims.get_string("lobby_id").empty());
                EXPECT_EQ(claims.get_string("game_key"), "marrowby");
                EXPECT_EQ(claims.get("context", Dictionary()).as_dictionary().get_string("role"), "host");
                EXPECT_TRUE(claims.get("permissions", plume::Array()).as_array().has("marrowby:host"));

                // The same ticket again: the service's own refusal.
                EXPECT_EQ(c->verify(11, row.payload(alloc)), 0);
                ASSERT_TRUE(step_until(tree_, [&] { return c->requests_in_flight() == 0; }));
                EXPECT_EQ(refusals, std::vector<std::string>{"ticket_already_used"});
            } else {
                EXPECT_EQ(echoed_token, "resume-proof");
            }
        } else {
            EXPECT_EQ(refusals, std::vector<std::string>{row.refusal});
            EXPECT_TRUE(accepted.empty());
        }
        if (!row.posts && row.target == Target::Fake) {
            EXPECT_EQ(fake_calls.load(), 0);
        }
        // Takes this row's client out of the shared tree, so the next row does not step it too.
        tree_.root()->remove_child(c);
    }
}

TEST_F(KitAdmissionClient, ConfigureKeepsAbsentOptionsAndClampsTheTimeout) {
    auto c = client(service_->client_settings());
    EXPECT_TRUE(c->ready_for_admission());
    EXPECT_EQ(c->api_base_url(), "https://marrowby.test");
    // The time-out is held between 2 and 30 seconds: 1 becomes 2, 60 becomes 30 and 12.5 stays.
    // Each call passes this one option, so the earlier settings have to survive all three.
    for (auto [given, kept] : {std::pair{1.0, 2.0}, {60.0, 30.0}, {12.5, 12.5}}) {
        c->configure(rec({{"request_timeout_seconds", given}}));
        EXPECT_EQ(c->request_timeout_seconds(), kept);
    }
    // Nothing else moved; an explicit root wins over the registry's.
    EXPECT_TRUE(c->ready_for_admission());
    // With both roots given, api_base_url is taken, less its trailing slash.
    c->configure(rec({{"api_base_url", "https://a.test/"}, {"registry_api_base_url", "https://b.test"}}));
    EXPECT_EQ(c->api_base_url(), "https://a.test");
    // The new secret replaces the fixture's, and with its 47 characters the client no longer
    // counts as ready.
    c->configure(rec({{"server_auth_secret", std::string(47, 'x')}}));
    EXPECT_FALSE(c->ready_for_admission());
    std::vector<std::string> refusals;
    c->connect("admission_rejected", [&](const plume::Array& a) { refusals.push_back(a[1].as_string()); });
    // Readiness is checked before the credentials: for a ready client the empty payload would give
    // 31 and admission_credentials_incomplete.
    EXPECT_EQ(c->verify(3, Dictionary()), 3);
    EXPECT_EQ(refusals, std::vector<std::string>{"admission_service_unconfigured"});
    EXPECT_EQ(c->notify_disconnected("alloc-1"), 31);
}

TEST_F(KitAdmissionClient, DisconnectionReportsReachTheService) {
    auto c = client(service_->client_settings());
    const Dictionary alloc = allocation();
    std::vector<std::string> recorded;
    c->connect("disconnect_recorded", [&](const plume::Array& a) { recorded.push_back(a[0].as_string()); });
    int accepted = 0;
    c->connect("admission_accepted", [&](const plume::Array&) { ++accepted; });
    // The allocation has to be admitted first, so that there is a session whose end can be
    // recorded.
    ASSERT_EQ(c->verify(5, full_payload(alloc)), 0);
    ASSERT_TRUE(step_until(tree_, [&] { return c->requests_in_flight() == 0; }));
    ASSERT_EQ(accepted, 1);

    EXPECT_EQ(c->notify_disconnected(" !!! "), 31);  // cleans to nothing
    EXPECT_EQ(c->requests_in_flight(), 0u);
    const std::string id = alloc.get_string("allocation_id");
    EXPECT_EQ(c->notify_disconnected(id), 0);
    // 0 says only that the report went out. The service's refusal raises no disconnect_recorded
    // signal, so the known id alone is expected below.
    EXPECT_EQ(c->notify_disconnected("unknown-allocation"), 0);  // refused by the service: dropped
    ASSERT_TRUE(step_until(tree_, [&] { return c->requests_in_flight() == 0; }));
    EXPECT_EQ(recorded, std::vector<std::string>{id});
    // The signal shows what the client was told; this asks the service for its own record of the
    // allocation.
    const auto rows =
        ServiceCalls::record(admin("/_local/realtime/allocations", Dictionary())).get("allocations", plume::Array());
    bool ended = false;
    // A missing session_ended_at falls back to null and counts as not ended, and ended also stays
    // false if the id is not listed at all.
    for (const plume::Variant& row : rows.as_array())
        if (row.as_dictionary().get_string("allocation_id") == id)
            ended = !row.as_dictionary().get("session_ended_at", plume::Variant()).is_null();
    EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace marrowby::testing
