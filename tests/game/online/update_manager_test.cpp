// The release checker against the real service's release rows (a fake serves only the statuses and
// bodies the service never gives), its dialog through the tree's input, and the runtime around it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/game_account_bridge.hpp"
#include "game/update_manager.hpp"
#include "online_fixture.hpp"
#include "plume/canvas_recording.hpp"
#include "plume/json.hpp"
#include "plume/text_layout.hpp"
#include "service/service_fixture.hpp"
#include "support/harness.hpp"
#include "support/https_test_server.hpp"

namespace {

using Checker = marrowby::UpdateManager;
using marrowby::testing::step_until;
using plume::Dictionary;

// Puts one release checker on a scene tree of its own, pointed at a test server through the given
// HTTP settings, with links recorded instead of opened. A test changes the checker's fields, runs
// a check, steps the tree until the status label settles, then reads label and dialog or clicks
// the dialog's buttons. Because the opener keeps a pointer to this object, it must not be copied
// or moved.
struct CheckerOnTree {
    explicit CheckerOnTree(const plume::HttpSettings& http) {
        checker = std::make_shared<Checker>();
        checker->http_settings = http;
        checker->api_base_url = "https://marrowby.test/api";
        checker->client_version = "0.18.2";
        checker->store_managed = false;
        checker->os_name = "Linux";
        // The final slash matters: it ends the host name, so a longer host that merely begins with
        // marrowby.test does not match.
        checker->allowed_update_site = "https://marrowby.test/";
        checker->opener = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        // Added after the fields are set, so the checker joins the tree fully configured; its own
        // automatic check comes 2.5 s of game time later.
        tree.root()->add_child(checker);
    }
    // A check, waited for until it ends.
    void check(bool manual) {
        // Relies on the call leaving either the checking label or a final one behind before it
        // returns; with an old label still showing, the wait would end at once. A failed
        // ASSERT_TRUE leaves just this helper, so the calling test goes on.
        checker->check_for_updates(manual);
        ASSERT_TRUE(step_until(tree, [&] { return checker->status_label() != "CHECKING FOR UPDATES..."; }));
    }
    // Stands in a readable text when no dialog is open, so a failed comparison is reported instead
    // of reading through a null pointer.
    std::string body() const { return checker->dialog() ? checker->dialog()->body : std::string("(no dialog)"); }
    // Sends press and release at the same point through the tree's input, the way a player's click
    // arrives, so the dialog's own hit testing is exercised.
    void click(plume::Vector2 at) {
        tree.push_input(plume::MouseButtonEvent{at, plume::MOUSE_BUTTON_LEFT, true});
        tree.push_input(plume::MouseButtonEvent{at, plume::MOUSE_BUTTON_LEFT, false});
    }

    std::shared_ptr<Checker> checker;
    std::vector<std::string> opened;
    // Declared last and so destroyed first, while the list the opener writes to still exists.
    plume::SceneTree tree;
};

// The suite's own real service, for the release rows.
class UpdateManager : public marrowby::testing::LocalServiceSuite {
protected:
    // Stores one stable linux release through the service's local admin route. Its 1536 bytes are
    // what the dialog later shows as 1.5 KB, and download and release addresses differ so a test
    // can tell which was opened.
    void seed(const std::string& version, bool available = true) {
        ASSERT_EQ(admin("/_local/releases",
                        rec({{"releases", plume::Array({rec({{"platform", "linux"},
                                                             {"version", version},
                                                             {"channel", "stable"},
                                                             {"download_url", "https://marrowby.test/download/x"},
                                                             {"release_url", "https://marrowby.test/releases/x"},
                                                             {"size_bytes", int64_t(1536)},
                                                             {"available", available}})})}}))
                      .status,
                  200);
    }
};

TEST_F(UpdateManager, SizeTextTable) {
    // Zero and negative sizes count as unknown. Below 1024 the bytes are shown whole, above that
    // with one decimal: 1536 / 1024 = 1.5 KB. GB is the largest unit, so 2 << 40 bytes become
    // 2048.0 GB rather than a larger unit.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "SIZE UNKNOWN"}, {-5, "SIZE UNKNOWN"},   {1, "1 B"},
        {1023, "1023 B"},    {1024, "1.0 KB"},       {1536, "1.5 KB"},
        {1048576, "1.0 MB"}, {1073741824, "1.0 GB"}, {int64_t(2) << 40, "2048.0 GB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(Checker::format_bytes(bytes), text) << bytes;
}

TEST_F(UpdateManager, PlatformKeys) {
    // The BSD systems share the linux key and so are offered the linux builds.
    for (const char* os : {"Linux", "FreeBSD", "NetBSD", "OpenBSD"}) EXPECT_EQ(Checker::platform_key_for(os), "linux");
    EXPECT_EQ(Checker::platform_key_for("Windows"), "windows");
    EXPECT_EQ(Checker::platform_key_for("Android"), "android");
    // An empty key means that updates are not used on the platform; the tests below use "Haiku" to
    // reach that same path.
    EXPECT_EQ(Checker::platform_key_for("Web"), "");
    EXPECT_EQ(Checker::platform_key_for("macOS"), "");
}

// Checks stopped before any request: the fake counts what reaches it.
TEST_F(UpdateManager, StoreNoPlatformAndNoServiceMakeNoRequest) {
    marrowby::testing::HttpsTestServer server;
    int requests = 0;
    server.http().Get("/api/games/releases/check", [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.set_content(R"({"ok":true})", "application/json");
    });
    ASSERT_TRUE(server.start());
    struct Case {
        const char* name;
        bool store;
        const char* os;
        const char* api;
        const char* status;
        const char* body;
    };
    // Each row has one reason to stop. The store row has a usable platform and address, so the
    // store rule alone must prevent the request.
    const Case cases[] = {
        {"store", true, "Windows", "https://marrowby.test/api", "MANAGED BY MICROSOFT STORE",
         "This copy of Marrowby is installed through Microsoft Store. Microsoft Store manages installation and "
         "updates for this build."},
        {"no platform key", false, "Haiku", "https://marrowby.test/api", "UPDATES NOT USED ON THIS PLATFORM",
         "UPDATES NOT USED ON THIS PLATFORM"},
        {"no API base", false, "Linux", "", "UPDATE SERVICE UNAVAILABLE", "UPDATE SERVICE UNAVAILABLE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both kinds of check end with the same status; they differ in that a manual one also
        // opens the dialog to answer the player.
        for (const bool manual : {false, true}) {
            CheckerOnTree t(server.client_settings());
            t.checker->store_managed = c.store;
            t.checker->os_name = c.os;
            t.checker->api_base_url = c.api;
            t.checker->check_for_updates(manual);
            // Gives a wrongly started request a chance to go out. Three frames are 0.05 s of game
            // time, well before the automatic check at 2.5 s could disturb the count.
            t.tree.step_frames(3, 1.0 / 60.0);
            EXPECT_EQ(t.checker->status_label(), c.status);
            EXPECT_EQ(t.checker->is_modal_open(), manual);
            if (manual) {
                EXPECT_EQ(t.checker->dialog()->title, "UPDATE CHECK");
                EXPECT_EQ(t.body(), c.body);
                EXPECT_FALSE(t.checker->dialog()->offer_download);
            }
        }
    }
    // Read after all six checks, so one stray request from any row fails the test.
    EXPECT_EQ(requests, 0);
}

// Replies the service never gives: other statuses, broken bodies, an update without a build.
TEST_F(UpdateManager, RepliesOtherThanAGood200FailTheCheck) {
    marrowby::testing::HttpsTestServer server;
    // The handler holds these by reference, so one server plays all the rows: the loop sets status
    // and body before a check and changes them once that check has ended.
    int status = 200;
    std::string body;
    std::string query;
    server.http().Get("/api/games/releases/check", [&](const httplib::Request& req, httplib::Response& res) {
        query = req.target;
        res.status = status;
        res.set_content(body, "application/json");
    });
    ASSERT_TRUE(server.start());
    struct Case {
        int status;
        std::string body;
        const char* label;
        const char* dialog;
    };
    // A complete, valid answer. Sent with 201 and 503 it shows that the status decides before the
    // body is looked at.
    const std::string good = R"({"ok":true,"available":true,"update_available":false,"channel":"stable"})";
    // Only status 200 is accepted, so 201 and 204 fail as well. "[true]" is valid JSON but not a
    // record, which makes it invalid here. The last row is no failure: with "available" false
    // there is no build to offer, even though "update_available" is true and a newer version is
    // named.
    const Case cases[] = {
        {201, good, "UPDATE CHECK FAILED", "CORVANE returned update status 201."},
        {204, "", "UPDATE CHECK FAILED", "CORVANE returned update status 204."},
        {503, good, "UPDATE CHECK FAILED", "CORVANE returned update status 503."},
        {200, R"({"ok":false})", "UPDATE CHECK FAILED", "The update response was not valid."},
        {200, "not json", "UPDATE CHECK FAILED", "The update response was not valid."},
        {200, R"([true])", "UPDATE CHECK FAILED", "The update response was not valid."},
        {200, R"({"ok":true,"available":false,"update_available":true,"channel":"stable","latest_version":"9.0.0"})",
         "NO VERIFIED UPDATE BUILD", "No verified LINUX build is currently published for this STABLE channel."},
    };
    CheckerOnTree t(server.client_settings());
    // The space is there for the query check at the end, where it must arrive as %20.
    t.checker->client_version = "0.18.2 beta";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        SCOPED_TRACE(c.body);
        status = c.status;
        body = c.body;
        t.check(true);
        EXPECT_EQ(t.checker->status_label(), c.label);
        EXPECT_EQ(t.body(), c.dialog);
        // Without this the manual check's dialog would still be open and the is_modal_open test
        // after the automatic check would fail.
        t.checker->close_dialog();
        // An automatic check says nothing of a failure but the status.
        t.check(false);
        EXPECT_EQ(t.checker->status_label(), c.label);
        EXPECT_FALSE(t.checker->is_modal_open());
    }
    // The handler keeps the last request target. It is the same for all rows, since the checker's
    // platform and version do not change in the loop.
    EXPECT_EQ(query, "/api/games/releases/check?game_key=marrowby&platform=linux&version=0.18.2%20beta");
}

TEST_F(UpdateManager, ServiceRowsGiveUpToDateAndUpdate) {
    CheckerOnTree t(service_->client_settings());
    // Above both versions this suite seeds, 0.19.0 and 0.20.1, so the check finds nothing newer.
    t.checker->client_version = "9.9.9";
    t.check(true);
    EXPECT_EQ(t.checker->status_label(), "UP TO DATE \u2022 v9.9.9");
    EXPECT_EQ(t.body(), "UP TO DATE \u2022 v9.9.9");
    EXPECT_FALSE(t.checker->update_available());
    t.checker->close_dialog();

    t.checker->client_version = "0.18.2";
    // The client goes back to 0.18.2, which makes 0.19.0 an update. The check is automatic on
    // purpose, as an update must open the dialog unasked.
    seed("0.19.0");
    t.check(false);
    EXPECT_EQ(t.checker->status_label(), "UPDATE 0.19.0 AVAILABLE");
    EXPECT_TRUE(t.checker->update_available());
    EXPECT_EQ(t.checker->latest_version(), "0.19.0");
    ASSERT_TRUE(t.checker->is_modal_open()) << "an update shows even without asking";
    EXPECT_EQ(t.checker->dialog()->title, "MARROWBY UPDATE AVAILABLE");
    // Combines the client's version, the seeded version, the channel in capitals and the size:
    // 1536 bytes give 1.5 KB.
    EXPECT_EQ(t.body(), "Current: v0.18.2\nLatest: v0.19.0\nSTABLE build \u2022 1.5 KB");
    EXPECT_TRUE(t.checker->dialog()->offer_download);

    // The download button opens the page and leaves the dialog; LATER closes it.
    t.click(t.checker->download_button_rect().get_center());
    // The download address is taken, not the release page, because both are on the allowed site
    // and the download comes first.
    EXPECT_EQ(t.opened, std::vector<std::string>{"https://marrowby.test/download/x"});
    EXPECT_TRUE(t.checker->is_modal_open());
    t.click(t.checker->close_button_rect().get_center());
    EXPECT_FALSE(t.checker->is_modal_open());

    // A failed check keeps what the last good one said.
    t.checker->api_base_url = "https://marrowby.test/api/nothing-here";
    t.check(false);
    EXPECT_EQ(t.checker->status_label(), "UPDATE CHECK FAILED");
    // A failure changes the label but leaves the known update in place, so a passing network fault
    // does not take the offer away.
    EXPECT_TRUE(t.checker->update_available());
    EXPECT_EQ(t.checker->latest_version(), "0.19.0");
}

TEST_F(UpdateManager, AutoCheckShowsTheDialogOnlyForAnUpdate) {
    {
        CheckerOnTree t(service_->client_settings());
        t.checker->client_version = "9.9.9";
        // 120 frames at 60 a second are 2.0 s of game time, still short of the 2.5 s delay.
        t.tree.step_frames(120, 1.0 / 60.0);
        EXPECT_EQ(t.checker->status_label(), "CHECKING LATER") << "nothing before 2.5 s";
        // No check is called here: stepping on past 2.5 s starts it by itself.
        ASSERT_TRUE(step_until(t.tree, [&] { return t.checker->status_label() == "UP TO DATE \u2022 v9.9.9"; }));
        EXPECT_FALSE(t.checker->is_modal_open());
    }
    seed("0.20.1");
    // Needs a new checker, since the first has already made its automatic check. This one keeps
    // the default version 0.18.2, so 0.20.1 is newer.
    CheckerOnTree t(service_->client_settings());
    ASSERT_TRUE(step_until(t.tree, [&] { return t.checker->status_label() == "UPDATE 0.20.1 AVAILABLE"; }));
    EXPECT_TRUE(t.checker->is_modal_open());
}

TEST_F(UpdateManager, OpenUpdateUrlOnlyOnTheAllowedSite) {
    marrowby::testing::HttpsTestServer server;
    std::string reply;
    server.http().Get("/api/games/releases/check", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(reply, "application/json");
    });
    ASSERT_TRUE(server.start());
    struct Case {
        const char* download;
        const char* release;
        const char* opened;  // "" for nothing
    };
    // The download address is tried first, then the release page, and nothing opens if neither is
    // on the site. Outer spaces and letter case are ignored in the comparison, yet the address is
    // passed on unchanged. The last two rows show the work of the site's final slash: a longer
    // host and an address without any path both fail.
    const Case cases[] = {
        {"https://marrowby.test/d", "https://marrowby.test/r", "https://marrowby.test/d"},
        {"https://elsewhere.test/d", "https://marrowby.test/r", "https://marrowby.test/r"},
        {"https://elsewhere.test/d", "https://elsewhere.test/r", ""},
        {" HTTPS://Marrowby.Test/D ", "", " HTTPS://Marrowby.Test/D "},
        {"https://marrowby.test.elsewhere.test/d", "", ""},
        {"https://marrowby.test", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.download);
        Dictionary r{{"ok", true},
                     {"available", true},
                     {"update_available", true},
                     {"channel", "stable"},
                     {"latest_version", "0.19.0"},
                     {"download_url", c.download},
                     {"release_url", c.release}};
        reply = plume::json_write(r);
        CheckerOnTree t(server.client_settings());
        t.check(false);
        // The check was automatic; the dialog is open because the reply names an update.
        ASSERT_TRUE(t.checker->is_modal_open());
        t.checker->open_update();
        EXPECT_EQ(t.opened.empty() ? "" : t.opened[0], std::string(c.opened));
    }

    // Without an opener of its own the checker opens through the account bridge's.
    Dictionary r{{"ok", true},          {"available", true},          {"update_available", true},
                 {"channel", "stable"}, {"latest_version", "0.19.0"}, {"download_url", "https://marrowby.test/d"}};
    reply = plume::json_write(r);
    CheckerOnTree t(server.client_settings());
    // Takes away the recording opener, so the checker has to look for the account bridge's.
    t.checker->opener = nullptr;
    t.check(false);
    t.checker->open_update();  // no account bridge yet: nothing opens
    auto account = std::make_shared<marrowby::GameAccountBridge>();
    std::vector<std::string> through_account;
    account->url_opener = [&](const std::string& url) {
        through_account.push_back(url);
        return true;
    };
    t.checker->use_account_opener(account);
    t.checker->open_update();
    // Exactly one entry: the call made before the bridge was attached was dropped, not kept for
    // later.
    EXPECT_EQ(through_account, std::vector<std::string>{"https://marrowby.test/d"});
    EXPECT_TRUE(t.opened.empty());
}

// The dialog over the real settings screen: the update button opens it, the game takes no input
// while it shows, and its text stays on its panel.
TEST_F(UpdateManager, DialogOverTheSettingsScreenHoldsEveryInput) {
    marrowby::testing::HarnessOptions options;
    options.canvas = marrowby::testing::HarnessCanvas::Software;
    marrowby::testing::Harness h(options);
    ASSERT_TRUE(h.boot());
    marrowby::RuntimeChaos& rt = h.runtime();
    ASSERT_TRUE(rt.update_manager);
    EXPECT_EQ(rt.update_manager->get_parent(), &rt);
    // Has no platform key, so the button's check ends without a request and the dialog text does
    // not depend on any service.
    rt.update_manager->os_name = "Haiku";
    rt.screen = "settings";
    h.step(2);
    h.click(rt.settings_update_rect().get_center());
    h.step(1);
    ASSERT_TRUE(rt.update_manager->is_modal_open());
    // The runtime counts the checker's dialog as its own modal state, which is what keeps input
    // from the screen below.
    EXPECT_TRUE(rt.is_modal_open());
    EXPECT_EQ(rt.update_manager->dialog()->body, "UPDATES NOT USED ON THIS PLATFORM");

    EXPECT_FALSE(h.save_frame_png("update_dialog_over_settings").empty());
    const plume::RecordingCanvas& frame = h.record_frame();
    // The check returns the layout problems it finds, so an empty result means the drawn text
    // fits.
    EXPECT_TRUE(plume::check_text_layout(frame).empty());

    h.tap_key(plume::Key::Escape);
    // The update button lies under the dialog now; this click and the Escape before it must both
    // leave the settings screen as it was.
    h.click(rt.settings_update_rect().get_center());
    h.step(1);
    EXPECT_EQ(rt.screen, "settings") << "Escape is ignored under the dialog";
    h.click(rt.update_manager->close_button_rect().get_center());
    h.step(1);
    EXPECT_FALSE(rt.is_modal_open());
    // The counterpart to the Escape above: with the dialog closed the same key leaves the
    // settings, so it was the dialog that held it back.
    h.tap_key(plume::Key::Escape);
    h.step(1);
    EXPECT_NE(rt.screen, "settings");
}

}  // namespace
