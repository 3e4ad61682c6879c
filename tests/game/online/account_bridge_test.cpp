// The account bridge against the real local service (and, for replies the service never gives, a
// fake on the same address): pairing to a link, a restart, expiry, refusals and the reply rule.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "game/online/account_fixture.hpp"
#include "plume/credential_store.hpp"
#include "plume/format.hpp"
#include "plume/files.hpp"
#include "plume/json.hpp"
#include "plume/log.hpp"
#include "support/https_test_server.hpp"

using namespace marrowby;
using namespace marrowby::testing;
using plume::Dictionary;

namespace {

// A missing file gives an empty record, so the caller's expectation on a key fails with a readable
// value instead of the helper touching an empty optional.
Dictionary read_record(const std::string& path) {
    const auto text = plume::read_text_file(path);
    return text ? plume::json_parse_value(*text).as_dictionary() : Dictionary();
}

// Adds nothing to the shared fixture except a suite name of its own. GoogleTest builds a new
// fixture for each test, so the folders, the service and the opened_ list start afresh.
class AccountBridge : public AccountSuite {};

TEST_F(AccountBridge, PairingApprovedOnTheWebsiteLinksAndARestartStaysLinked) {
    // Capturing starts before the bridge exists, so the search for secrets at the end covers its
    // start-up lines too.
    plume::LogCapture log;
    auto bridge = start_bridge_on_service();
    EXPECT_EQ(bridge->state, "unlinked");
    EXPECT_EQ(bridge->status_text, GameAccountBridge::UNLINKED_TEXT);
    EXPECT_EQ(bridge->device_id.size(), 48u);
    EXPECT_EQ(bridge->button_label(), "LINK CORVANE ACCOUNT");

    bridge->primary_action();
    // The flag and the text are set inside the call itself. No frame has been stepped yet, so no
    // reply can have been handled.
    EXPECT_TRUE(bridge->pair_busy);
    EXPECT_EQ(bridge->status_text, "CONTACTING CORVANE // CREATING LINK CODE...");
    // A marker text: if the second start did get through, it would overwrite this with the
    // CONTACTING line.
    bridge->status_text = "UNTOUCHED";
    bridge->start_pairing();  // a start in flight: nothing happens
    EXPECT_EQ(bridge->status_text, "UNTOUCHED");

    ASSERT_TRUE(step_until([&] { return !bridge->pair_busy; }));
    ASSERT_EQ(bridge->state, "pending");
    // Copied while the pairing is pending, because the file and log searches further down need the
    // values whatever the bridge does with its fields once linked.
    const std::string code = bridge->pair_code;
    const std::string secret = bridge->pair_secret;
    EXPECT_EQ(bridge->status_text, "PAIRING " + code + " // SELECT OPEN LINK APPROVAL");
    EXPECT_EQ(bridge->button_label(), "OPEN LINK APPROVAL");
    EXPECT_TRUE(opened_.empty()) << "the approval page opens only from the button";

    // The first poll answers "pending".
    ASSERT_TRUE(step_until([&] { return bridge->status_text == "PAIRING " + code + " // APPROVE IN BROWSER"; }));
    bridge->primary_action();
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], bridge->approval_url);
    EXPECT_EQ(bridge->status_text, "PAIRING " + code + " // BROWSER REOPENED");

    // Plays the website's part: the admin route approves the code, and the bridge finds out
    // through its own polling. The display name, not the username, becomes the account label, and
    // the status line shows it upper-cased.
    Dictionary approve;
    approve.set("pair_code", code);
    approve.set("username", "nightguard");
    approve.set("display_name", "Night Guard");
    ASSERT_TRUE(admin("/_local/pair/approve", approve).get_bool("ok"));
    ASSERT_TRUE(step_until([&] { return bridge->state == "linked"; }));
    EXPECT_TRUE(bridge->is_linked());
    const std::string token = bridge->access_token();
    // Asserted because the searches below look for this token: find("") matches at position 0 of
    // any text and would make them fail for the wrong reason.
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(bridge->account_label, "Night Guard");
    EXPECT_EQ(bridge->status_text, "LINKED // NIGHT GUARD // CORVANE READY");
    EXPECT_EQ(bridge->button_label(), "SYNC CORVANE + CLOUDCORVANE");

    // The token is the service's and lives in the credential store, never in the file.
    Dictionary probe;
    probe.set("game_key", "marrowby");
    EXPECT_EQ(calls().post("/api/games/account/session", probe, token).status, 200);
    // A missing file reads as "" here and would pass both searches. The "linked" state read from
    // the same path afterwards shows that the file is really there.
    const std::string file_text = plume::read_text_file(bridge->state_path()).value_or("");
    EXPECT_EQ(file_text.find(token), std::string::npos);
    EXPECT_EQ(file_text.find(secret), std::string::npos);
    EXPECT_EQ(read_record(bridge->state_path()).get_string("state"), "linked");
    // A second store opened with the bridge's settings reads what was saved, independent of the
    // token the first bridge holds in memory.
    plume::CredentialStore store(bridge->credential_settings);
    EXPECT_EQ(store.get(GameAccountBridge::TOKEN_ENTRY).value_or(""), token);

    // Linked, the button asks for a sync and reopens the stored approval page.
    bridge->primary_action();
    EXPECT_EQ(bridge->status_text, "LINKED // NIGHT GUARD // SYNC REQUESTED");
    EXPECT_EQ(opened_.size(), 2u);

    // The new bridge gets a fresh tree and the same user folder. It is already linked with no
    // frame stepped, so the state comes from the file and the credential store and not from a
    // request.
    auto again = start_bridge_on_service();
    EXPECT_EQ(again->state, "linked");
    EXPECT_EQ(again->access_token(), token);
    EXPECT_EQ(again->status_text, "LINKED // NIGHT GUARD // CORVANE READY");

    for (const std::vector<std::string>& lines : {log.out(), log.err()}) {
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find(token), std::string::npos) << line;
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
            EXPECT_EQ(line.find(code), std::string::npos) << line;
        }
    }
}

// Walks one pending code through a refused poll, a recovery and an expiry. The refusal changes the
// status line alone, while the expiry also ends the polling.
TEST_F(AccountBridge, APollAnswered401KeepsPollingAndAnExpiredCodeStopsIt) {
    auto bridge = start_bridge_on_service();
    bridge->start_pairing();
    ASSERT_TRUE(step_until([&] { return bridge->state == "pending" && !bridge->pair_busy; }));
    const std::string code = bridge->pair_code;

    // The service answers account calls with this status and error until a status of 0 is posted.
    // Setting it after the pairing has started makes it hit the polls and not the start.
    Dictionary fault;
    fault.set("family", "account");
    fault.set("status", 401);
    fault.set("error", "invalid_pair_secret");
    ASSERT_TRUE(admin("/_local/fail", fault).get_bool("ok"));
    ASSERT_TRUE(step_until([&] { return bridge->status_text == "PAIRING " + code + " // WAITING FOR CORVANE"; }));
    // A 401 on a poll must not be taken for a revoked or failed link, since the player may still
    // approve the code.
    EXPECT_EQ(bridge->state, "pending");

    // Status 0 lifts the fault. The status line changing back shows that polling went on
    // throughout.
    fault.set("status", 0);
    ASSERT_TRUE(admin("/_local/fail", fault).get_bool("ok"));
    ASSERT_TRUE(step_until([&] { return bridge->status_text == "PAIRING " + code + " // APPROVE IN BROWSER"; }));

    Dictionary shift;
    // Moves the service's clock on by an hour, so the code runs out without the test having to
    // wait for it.
    shift.set("seconds", 3600);
    ASSERT_TRUE(admin("/_local/clock/shift", shift).get_bool("ok"));
    ASSERT_TRUE(step_until([&] { return bridge->state == "expired"; }));
    EXPECT_EQ(bridge->status_text, "LINK CODE EXPIRED // SELECT RELINK");
    EXPECT_EQ(bridge->button_label(), "RELINK CORVANE");
    // 60 frames of 0.05 s make 3 s of tree time. A poll still scheduled would come due within that
    // span and show up as status_busy or as a changed text.
    step(60);  // three poll intervals: no poll goes out any more
    EXPECT_FALSE(bridge->status_busy);
    EXPECT_EQ(bridge->status_text, "LINK CODE EXPIRED // SELECT RELINK");
}

TEST_F(AccountBridge, RefusedPairingStartsShowTheShortError) {
    // The two lengths sit around the limit of 54 characters. Sixty are cut to 51 plus "...", which
    // is 54 again, while exactly 54 pass whole. The fixed prefix is not part of the count.
    const std::string sixty(60, 'x');
    const std::string fifty_four = "y" + std::string(53, 'z');
    struct Case {
        const char* what;
        int status;
        std::string error;
        std::string shown;
    };
    // Trimming applies to the ends of the text. The line break inside the last error stays in the
    // status line, although the log shows the same text on one line.
    const Case cases[] = {
        {"a 60-character error is cut", 503, sixty, "CORVANE LINK ERROR // " + std::string(51, 'X') + "..."},
        {"a 54-character error is whole", 429, fifty_four, "CORVANE LINK ERROR // " + plume::to_upper(fifty_four)},
        {"the text is trimmed and upper-cased", 400, "  pairing_paused ", "CORVANE LINK ERROR // PAIRING_PAUSED"},
        {"a line break", 400, "line one\nline two", "CORVANE LINK ERROR // LINE ONE\nLINE TWO"},
    };
    for (const Case& c : cases) {
        plume::LogCapture log;
        // The cases share one user folder. A bridge can start unlinked here because the failed
        // start before it saved nothing.
        auto bridge = start_bridge_on_service();
        Dictionary fault;
        fault.set("family", "account");
        fault.set("status", c.status);
        fault.set("error", c.error);
        // Posted before start_pairing so that the start request itself meets the fault; each pass
        // replaces the one before.
        ASSERT_TRUE(admin("/_local/fail", fault).get_bool("ok")) << c.what;
        bridge->start_pairing();
        ASSERT_TRUE(step_until([&] { return !bridge->pair_busy; })) << c.what;
        EXPECT_EQ(bridge->state, "error") << c.what;
        EXPECT_EQ(bridge->status_text, c.shown) << c.what;
        EXPECT_EQ(bridge->button_label(), "RELINK CORVANE") << c.what;
        // Nothing is saved on a failed start.
        EXPECT_EQ(read_record(bridge->state_path()).get_string("state"), "unlinked") << c.what;
        // The service's text reaches the log cleaned, on one line.
        const std::string logged = plume::log_safe_text(c.error);
        EXPECT_TRUE(
            log.has_err("Marrowby account pairing start refused (HTTP " + std::to_string(c.status) + "): " + logged))
            << c.what;
    }
}

// Replies the local service never gives, from a fake on the same address.
class FakeAccountService {
public:
    // Handlers are registered before start(), and the constructor body runs after the members have
    // their defaults, so the first request already finds valid replies. The handlers run on the
    // server's threads while the test changes the replies from its own, hence the lock in every
    // accessor.
    FakeAccountService() {
        server_.http().Post("/api/games/account/pair/start",
                            [this](const httplib::Request& req, httplib::Response& res) {
                                std::lock_guard<std::mutex> lock(mutex_);
                                // Replaced by each start request, so start_header() reports on the
                                // latest one.
                                start_headers_ = req.headers;
                                res.status = start_status_;
                                res.set_content(start_body_, "application/json");
                            });
        server_.http().Post("/api/games/account/pair/status", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex_);
            ++polls_;
            // No status is set, so httplib answers 200; a test varies the poll's body alone.
            res.set_content(status_body_, "application/json");
        });
        // An EXPECT because the ASSERT macros return from the function, which a constructor does
        // not allow.
        EXPECT_TRUE(server_.start());
    }
    void answer_start(int status, std::string body) {
        std::lock_guard<std::mutex> lock(mutex_);
        start_status_ = status;
        start_body_ = std::move(body);
    }
    void answer_status(std::string body) {
        std::lock_guard<std::mutex> lock(mutex_);
        status_body_ = std::move(body);
    }
    int polls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return polls_;
    }
    std::string start_header(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = start_headers_.find(name);
        return found == start_headers_.end() ? "<none>" : found->second;
    }
    plume::HttpSettings settings() const { return server_.client_settings(); }

private:
    HttpsTestServer server_;
    std::mutex mutex_;
    int start_status_ = 200;
    std::string start_body_ = "{}";
    std::string status_body_ = R"({"ok":true})";
    int polls_ = 0;
    httplib::Headers start_headers_;
};

// A start counts as successful only if the reply is a JSON object whose "ok" is the boolean true.
// A 200 status is not enough, and neither is "ok" as text beside a pair code. The reply's own
// error text is shown if there is one, otherwise TRY AGAIN.
TEST_F(AccountBridge, RepliesThatBreakTheReplyRuleFail) {
    FakeAccountService fake;
    struct Case {
        const char* what;
        int status;
        std::string body;
        std::string shown;
    };
    const Case cases[] = {
        {"no error text", 500, R"({"ok":false})", "CORVANE LINK ERROR // TRY AGAIN"},
        {"200 with ok false", 200, R"({"ok":false,"error":"slow down"})", "CORVANE LINK ERROR // SLOW DOWN"},
        {"200 without ok", 200, R"({"pair_code":"ABC","pair_secret":"s"})", "CORVANE LINK ERROR // TRY AGAIN"},
        {"a list body", 200, R"([{"ok":true}])", "CORVANE LINK ERROR // TRY AGAIN"},
        {"not JSON", 200, "<html>ok</html>", "CORVANE LINK ERROR // TRY AGAIN"},
        {"ok as text", 200, R"({"ok":"true","pair_code":"ABC"})", "CORVANE LINK ERROR // TRY AGAIN"},
    };
    for (const Case& c : cases) {
        auto bridge = start_bridge(fake.settings());
        fake.answer_start(c.status, c.body);
        bridge->start_pairing();
        ASSERT_TRUE(step_until([&] { return !bridge->pair_busy; })) << c.what;
        EXPECT_EQ(bridge->state, "error") << c.what;
        EXPECT_EQ(bridge->status_text, c.shown) << c.what;
    }
    EXPECT_EQ(fake.start_header("Content-Type"), "application/json");
    EXPECT_EQ(fake.start_header("Accept"), "application/json");
    EXPECT_EQ(fake.start_header("Cache-Control"), "no-store");
    // A pairing start goes out before any token exists, so it must carry no Authorization header.
    EXPECT_EQ(fake.start_header("Authorization"), "<none>");
}

TEST_F(AccountBridge, APollReplyWithoutStateOrWithAnUnknownOneKeepsPolling) {
    FakeAccountService fake;
    // The empty approval_url matters twice: the status goes straight to APPROVE IN BROWSER,
    // skipping the OPEN LINK APPROVAL text, and the button later has no page to open.
    fake.answer_start(200, R"({"ok":true,"pair_code":"QWERTY23","pair_secret":"s3cret","approval_url":""})");
    auto bridge = start_bridge(fake.settings());
    bridge->start_pairing();
    ASSERT_TRUE(step_until([&] { return !bridge->pair_busy; }));
    EXPECT_EQ(bridge->status_text, "PAIRING QWERTY23 // APPROVE IN BROWSER");
    // Two polls are awaited because the second proves that the first reply, which has no "state",
    // did not stop the polling.
    ASSERT_TRUE(step_until([&] { return fake.polls() >= 2; }));
    EXPECT_EQ(bridge->state, "pending");
    fake.answer_status(R"({"ok":true,"state":"Thinking"})");
    // Read after the new body is set, so polls counted beyond this number were answered with
    // "Thinking". The second of them shows that the first was survived.
    const int before = fake.polls();
    ASSERT_TRUE(step_until([&] { return fake.polls() >= before + 2; }));
    EXPECT_EQ(bridge->state, "pending");
    EXPECT_EQ(bridge->status_text, "PAIRING QWERTY23 // APPROVE IN BROWSER");

    // Pending without an approval address: the button polls at once instead of opening a page.
    step_until([&] { return !bridge->status_busy; }, 0.0);
    const int now = fake.polls();
    // Puts the timed poll out of reach. With frames of 0 s, a rise in the poll count can then come
    // only from the button.
    bridge->poll_timer = 100.0;
    bridge->primary_action();
    ASSERT_TRUE(step_until([&] { return fake.polls() > now && !bridge->status_busy; }, 0.0));
    EXPECT_TRUE(opened_.empty());

    // The state is matched without regard to case, so "REVOKED" ends the pairing just as "revoked"
    // would.
    fake.answer_status(R"({"ok":true,"state":"REVOKED"})");
    // Makes the next poll due at once instead of after the long wait set above.
    bridge->poll_timer = 0.0;
    ASSERT_TRUE(step_until([&] { return bridge->state == "revoked"; }));
    EXPECT_EQ(bridge->status_text, "CORVANE ACCESS REVOKED // SELECT RELINK");
}

TEST_F(AccountBridge, AStartThatCannotBeSentOrReachNobodyShowsTryAgain) {
    // Built without the fixture's start_bridge, so configure() was not called and the bridge is in
    // no tree.
    auto unconfigured = std::make_shared<GameAccountBridge>();
    unconfigured->start_pairing();  // no API base: nothing happens
    EXPECT_EQ(unconfigured->status_text, GameAccountBridge::UNLINKED_TEXT);
    EXPECT_FALSE(unconfigured->pair_busy);

    // Redirects the site's port 443 to port 1 of this machine, where no server is expected. The
    // attempt ends without an HTTP reply, so there is no error text to show.
    plume::HttpSettings nowhere;
    nowhere.connect_to = {"marrowby.test:443:127.0.0.1:1"};
    auto bridge = start_bridge(nowhere);
    bridge->start_pairing();
    ASSERT_TRUE(step_until([&] { return !bridge->pair_busy; }));
    EXPECT_EQ(bridge->state, "error");
    EXPECT_EQ(bridge->status_text, "CORVANE LINK ERROR // TRY AGAIN");
}

}  // namespace
