// The kit's account client: its options, pairing against the real local service (and a fake for
// replies the service never gives), the link file, the browser session check and the approval page.
#include <gtest/gtest.h>

#include <atomic>

#include "kit/cloud_fixture.hpp"
#include "kit/kit_common.hpp"
#include "plume/json.hpp"
#include "service/service_fixture.hpp"
#include "support/https_test_server.hpp"
#include "support/loopback_page.hpp"

using namespace marrowby::testing;
using plume::Dictionary;

namespace {

// What watch() collects adds up over all clients of a test, so a test that makes a second client
// reads the last entry or clears the lists first.
class KitAccountClient : public LocalServiceSuite, public CloudClientsTest {
protected:
    // Each new client needs its own call, since the connections belong to the client. states_ and
    // payloads_ grow together, one entry per signal, and share their index.
    void watch(corvane::CorvaneAccountClient& client) {
        client.connect("link_state_changed", [this](const plume::Array& args) {
            states_.push_back(args.get(0, "").as_text());
            payloads_.push_back(args.get(1, Dictionary()).as_dictionary());
        });
        client.connect("request_failed",
                       [this](const plume::Array& args) { failures_.push_back(args.get(0, "").as_text()); });
    }
    std::vector<std::string> states_, failures_;
    std::vector<Dictionary> payloads_;
    CloudDevice device_{"kit-account"};
    plume::LogCapture log_;
};

TEST_F(KitAccountClient, ConfigureCleansTheKeyCutsTheVersionAndKeepsAbsentOptions) {
    auto client = account_on(device_, {});
    Dictionary o;
    o.set("api_base_url", "https://marrowby.test/");
    // The cleaned key is lower case and loses blanks, "!", "/" and the accented letter but keeps
    // ":", "_", "." and "-". That leaves 24 characters before the z's, so the cut at 80 keeps 56
    // of the 100.
    o.set("game_key", "  My Game!: Two_Parts.v2-beta/é " + std::string(100, 'z'));
    o.set("client_version", std::string(50, '9'));
    client->configure(o);
    EXPECT_EQ(client->api_base_url, "https://marrowby.test");
    EXPECT_EQ(client->game_key.size(), 80u);
    EXPECT_TRUE(client->game_key.starts_with("mygame:two_parts.v2-betazz"));
    EXPECT_EQ(client->client_version, std::string(40, '9'));
    EXPECT_TRUE(client->device_id.starts_with("device_"));
    // The 7 characters of "device_" are followed by 32 of base64url, which decode to 24 bytes.
    EXPECT_EQ(client->device_id.size(), 39u);
    ASSERT_TRUE(corvane::base64url_decode(client->device_id.substr(7)).has_value());

    // A second configure merges into the first: an option that is absent keeps its earlier value,
    // and the device id is not made anew.
    Dictionary only_key;
    only_key.set("game_key", "Other");
    const std::string device = client->device_id;
    client->configure(only_key);
    EXPECT_EQ(client->client_version, std::string(40, '9'));
    EXPECT_EQ(client->api_base_url, "https://marrowby.test");
    EXPECT_EQ(client->game_key, "other");
    EXPECT_EQ(client->device_id, device);
}

TEST_F(KitAccountClient, PairingLinksKeepsSecretsOutOfTheFileAndUnlinkStopsThePoll) {
    auto client = account_on(device_, service_->client_settings());
    watch(*client);
    client->configure(options());
    EXPECT_EQ(client->begin_pairing(), corvane::RESULT_OK);
    // No frame has run between the two calls, so the first request is still out and a second start
    // is turned away.
    EXPECT_EQ(client->begin_pairing(), corvane::RESULT_BUSY);
    ASSERT_TRUE(settle([&] { return !client->request_in_flight(); }));
    ASSERT_EQ(states_, (std::vector<std::string>{"requesting", "pending"}));
    ASSERT_FALSE(client->pair_code.empty());
    EXPECT_TRUE(client->is_polling());
    // Finding the code proves that the file was read. A missing file gives an empty text, in which
    // a search for the secret alone would find nothing and prove nothing.
    const std::string link = plume::read_text_file(client->link_path()).value_or("");
    EXPECT_NE(link.find(client->pair_code), std::string::npos);
    EXPECT_EQ(link.find(client->pair_secret), std::string::npos);

    // Unlinked while pending: the poll stops, and a restart does not poll.
    client->unlink_local();
    EXPECT_EQ(states_.back(), "unlinked");
    EXPECT_FALSE(client->is_polling());
    // The approved pairing below is polled after 2000 ms, so 5000 ms would bring a request to
    // light if the poll were still running.
    tick(5000);
    EXPECT_FALSE(client->request_in_flight());
    // A new client on the same device acts as the restart: what it knows of the pairing can only
    // come from what the first one stored.
    client = account_on(device_, service_->client_settings());
    tree_->step(0.0);
    EXPECT_FALSE(client->is_polling());

    // Approved on the website: the poll links; the token stays out of the file.
    watch(*client);
    client->configure(options());
    ASSERT_EQ(client->begin_pairing(), corvane::RESULT_OK);
    ASSERT_TRUE(settle([&] { return !client->pair_code.empty() && !client->request_in_flight(); }));
    // Plays the website's part. The service learns who approved the code, and the client hears of
    // it through its next poll, due once the test clock has moved on by 2000 ms.
    ASSERT_EQ(admin("/_local/pair/approve", rec({{"pair_code", client->pair_code}, {"username", "kitguard"}})).status,
              200);
    clock_->advance_ms(2000);
    ASSERT_TRUE(settle([&] { return client->is_linked(); }));
    EXPECT_EQ(states_.back(), "linked");
    EXPECT_GT(client->account.get_int("id"), 0);
    EXPECT_FALSE(client->is_polling());
    // Copied because client is replaced below. Were the token empty, the search in the file would
    // return 0 and fail the check, so it cannot pass by accident.
    const std::string token = client->access_token;
    EXPECT_EQ(plume::read_text_file(client->link_path()).value_or("").find(token), std::string::npos);
    EXPECT_EQ(plume::http_header(client->authorization_headers(), "Authorization").value_or(""), "Bearer " + token);
    // A restart reads the token back from the credential store.
    client = account_on(device_, service_->client_settings());
    EXPECT_EQ(client->access_token, token);
}

TEST_F(KitAccountClient, AnOlderLinkFileHoldingSecretsHandsThemOver) {
    // Both secrets sit in the plain file here. Making the client is enough to move them out, as no
    // configure call comes before the checks.
    device_.write("corvane-account-link.json",
                  "{\"schema_version\": 1, \"device_id\": \"device_old\", \"account\": {\"id\": 5}, "
                  "\"access_token\": \"old-token\", \"pair_secret\": \"old-secret\", \"pair_code\": \"\"}");
    auto client = account_on(device_, {});
    EXPECT_EQ(client->access_token, "old-token");
    EXPECT_EQ(client->device_id, "device_old");
    const std::string text = plume::read_text_file(client->link_path()).value_or("");
    EXPECT_EQ(text.find("old-token"), std::string::npos);
    EXPECT_EQ(text.find("old-secret"), std::string::npos);
    // The file no longer holds the token, so this second client must have it from somewhere else.
    EXPECT_EQ(account_on(device_, {})->access_token, "old-token");
}

TEST_F(KitAccountClient, AnUnwritableLinkFileLogsOneLineAndKeepsTheValues) {
    ASSERT_TRUE(plume::make_dirs(device_.dir().file("corvane-account-link.json")));  // a folder in its place
    auto client = account_on(device_, {});
    // Two calls give two chances to complain, yet one line is expected, and none of the captured
    // lines may show the device id.
    client->configure(options());
    client->configure(options());
    EXPECT_FALSE(client->device_id.empty());
    int lines = 0;
    for (const std::string& line : log_.err()) {
        if (line.starts_with("Corvane account link could not be stored")) ++lines;
        EXPECT_EQ(line.find(client->device_id), std::string::npos);
    }
    EXPECT_EQ(lines, 1);
}

TEST_F(KitAccountClient, ServiceErrorsAndRepliesTheServiceNeverGives) {
    // A 500 with an "error" from the real service.
    {
        auto client = account_on(device_, service_->client_settings());
        watch(*client);
        client->configure(options());
        // The failure stays switched on in the service until the call with status 0 below, which
        // therefore comes before the checks that might end the test's interest in it.
        ASSERT_EQ(
            admin("/_local/fail", rec({{"family", "account"}, {"status", 500}, {"error", "pairing_down"}})).status,
            200);
        client->begin_pairing();
        ASSERT_TRUE(settle([&] { return !client->request_in_flight(); }));
        admin("/_local/fail", rec({{"family", "account"}, {"status", 0}}));
        EXPECT_EQ(failures_, (std::vector<std::string>{"pairing_down"}));
        EXPECT_EQ(states_.back(), "error");
        // The service's own error text reaches both signals; the state's payload also carries the
        // HTTP status.
        EXPECT_EQ(payloads_.back().get_string("error"), "pairing_down");
        EXPECT_EQ(payloads_.back().get_int("response_code"), 500);
    }
    // A fake for the rest: "ok" false without "error", a poll without "state", then "expired".
    HttpsTestServer fake;
    // Atomic because the handlers run on the server's threads while the test reads and sets these
    // values.
    std::atomic<int> polls{0};
    std::atomic<bool> refuse{true};
    fake.http().Post("/api/games/account/pair/start", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(refuse ? "{\"ok\": false}"
                               : "{\"ok\": true, \"pair_code\": \"ABCD\", \"pair_secret\": \"s3cret\", "
                                 "\"approval_url\": \"https://marrowby.test/pair\", \"expires_at\": \"later\"}",
                        "application/json");
    });
    fake.http().Post("/api/games/account/pair/status", [&](const httplib::Request&, httplib::Response& res) {
        // The count runs on across clients: poll 1 has no state and every later one says expired,
        // so the restarted client below is answered by poll 3.
        res.set_content(++polls == 1 ? "{\"ok\": true}" : "{\"ok\": true, \"state\": \"expired\"}", "application/json");
    });
    ASSERT_TRUE(fake.start());
    states_.clear();
    failures_.clear();
    auto client = account_on(device_, fake.client_settings());
    watch(*client);
    client->configure(options());
    client->begin_pairing();
    ASSERT_TRUE(settle([&] { return !client->request_in_flight(); }));
    // The reply carries no error text, so the client fills in a sentence of its own.
    EXPECT_EQ(failures_, (std::vector<std::string>{"Account service rejected the request."}));
    refuse = false;
    client->begin_pairing();
    ASSERT_TRUE(settle([&] { return !client->request_in_flight(); }));
    tick(2000);
    // The counter rises in the handler, before the reply is back, so the wait must also see the
    // request end.
    ASSERT_TRUE(settle([&] { return polls == 1 && !client->request_in_flight(); }));
    EXPECT_EQ(states_.back(), "pending") << "no state counts as pending";
    tick(2000);
    ASSERT_TRUE(settle([&] { return polls == 2 && !client->request_in_flight(); }));
    EXPECT_EQ(states_.back(), "expired");
    EXPECT_FALSE(client->is_polling());
    EXPECT_EQ(client->pair_code, "ABCD") << "the pairing data stays stored";

    // The next start polls the stored code once more, and the reply stops it again.
    client = account_on(device_, fake.client_settings());
    client->configure(options());
    tree_->step(0.0);
    EXPECT_TRUE(client->is_polling());
    tick(2000);
    ASSERT_TRUE(settle([&] { return polls == 3 && !client->request_in_flight(); }));
    EXPECT_FALSE(client->is_polling());
    // Long enough for two more polls at the 2000 ms pace, so an unchanged count means that polling
    // has really ended.
    tick(4000);
    EXPECT_EQ(polls, 3);
}

TEST_F(KitAccountClient, BrowserSessionCheck401SignInAndThe15000MsDeadline) {
    plume::set_feature_tags({"web"});
    auto page = std::make_shared<LoopbackPage>("https://marrowby.test", "/Game/", service_->client_settings());
    // Built by hand rather than through account_on, because this client sends its requests through
    // a page. Page and clock are handed over before it joins the tree, so its first frame already
    // has both.
    auto client = std::make_shared<corvane::CorvaneBrowserAccountClient>();
    tree_ = std::make_unique<plume::SceneTree>();
    plume::set_user_data_dir(device_.dir().path());
    client->set_page(page);
    client->set_clock(clock_);
    tree_->add_frame_service(page);
    tree_->root()->add_child(client);
    watch(*client);
    client->configure(options());
    tree_->step(0.0);
    EXPECT_EQ(states_, (std::vector<std::string>{"requesting"}));
    client->refresh_browser_session();  // one check at a time
    EXPECT_EQ(page->calls.size(), 1u);
    ASSERT_TRUE(settle([&] { return !client->session_check_outstanding(); }));
    EXPECT_EQ(states_.back(), "session_required") << "401 without a session";
    EXPECT_FALSE(client->is_linked());
    EXPECT_FALSE(plume::file_exists(client->link_path())) << "a browser build keeps no link file";

    ASSERT_TRUE(page->sign_in(service_->admin_token(), "webkit", "Web Kit"));
    // For this client begin_pairing runs another session check instead of asking for a pair code,
    // and the page that is now signed in gets the account back.
    client->begin_pairing();
    ASSERT_TRUE(settle([&] { return !client->session_check_outstanding(); }));
    EXPECT_EQ(states_.back(), "linked");
    EXPECT_TRUE(client->is_linked());
    EXPECT_TRUE(client->uses_browser_session());
    EXPECT_EQ(plume::http_header(page->sent.back().headers, "X-CORVANE-Plume-Web").value_or(""), "1");

    // The page now leaves calls unanswered, so the client's own deadline is what ends the check.
    page->hold_requests = true;
    client->refresh_browser_session();
    // The limit itself still counts as in time: at exactly 15000 ms the check goes on waiting, and
    // one more millisecond ends it.
    tick(15000);
    EXPECT_TRUE(failures_.empty());
    tick(1);
    EXPECT_EQ(failures_, (std::vector<std::string>{"Your account check timed out. Please try again."}));
    const size_t states = states_.size();
    // The late answer is a proper 200 with an account and repeats the first argument of the held
    // call, so it is its lateness and not its content that gets it ignored.
    LoopbackPage::answer(page->calls.back(),
                         plume::Array{plume::Variant(page->calls.back().args.get(0)), plume::Variant(int64_t(200)),
                                      plume::Variant("{\"ok\": true, \"account\": {\"id\": 9}}"), plume::Variant("")});
    tree_->step(0.0);
    EXPECT_EQ(states_.size(), states) << "a reply after the deadline is ignored";
}

TEST_F(KitAccountClient, OpenApprovalPageOnlyForTheWebsitesHttpsHost) {
    auto client = account_on(device_, {});
    struct Case {
        const char* url;
        bool opened;
    };
    // Blanks around the address are dropped and the host is compared without regard to case.
    // Refused are plain http, another host, a user name and password before the host, a host that
    // merely begins with the right name, and an empty address.
    const Case cases[] = {
        {"https://marrowby.test/pair?code=ABCD", true},
        {"  https://MARROWBY.test/pair ", true},
        {"http://marrowby.test/pair", false},
        {"https://evil.example/pair", false},
        {"https://user:pw@marrowby.test/pair", false},
        {"https://marrowby.test.evil.example/pair", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // opened_ collects over the rows, so it is emptied to count this one alone.
        opened_.clear();
        client->approval_url = c.url;
        client->open_approval_page();
        EXPECT_EQ(opened_.size(), c.opened ? 1u : 0u) << c.url;
    }
}

}  // namespace
