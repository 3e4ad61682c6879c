// The page fetch channels and the kit's page transport, through a loopback page that serves the
// page objects natively: id rules, stale and short callbacks, refusals, the same-origin rule,
// network failures, and the browser build's session probe against the local service.
#include <gtest/gtest.h>

#include "game/online/account_fixture.hpp"
#include "game/page_fetch.hpp"
#include "kit/web_session_transport.hpp"
#include "plume/json.hpp"
#include "support/loopback_page.hpp"

using namespace marrowby;
using namespace marrowby::testing;
using plume::Array;
using plume::Variant;

namespace {

// Runs page channels and the kit transport against a LoopbackPage instead of a browser. Most tests
// hold the page's requests and answer the recorded calls by hand, so they choose the order, the
// repeats and the shape of callbacks. The last two let calls fail at once or reach the local
// service, and read the result from the account bridge's status text. Feature tags and the page
// bridge are global settings, so they are set before the bridge starts.
class PageBridge : public AccountSuite {};

// Builds a page that records requests in calls without answering them. A test must pass a recorded
// call to LoopbackPage::answer before a handler can run, which makes late and duplicate replies
// repeatable.
std::shared_ptr<LoopbackPage> held_page(std::string path = "/Marrowby/") {
    auto page = std::make_shared<LoopbackPage>("https://marrowby.test", std::move(path), plume::HttpSettings{});
    page->hold_requests = true;
    return page;
}

// Builds the three values a game channel's callback takes, in order: id, status, body text. The
// kit transport's callback takes a fourth, so this shape would be too short for it.
Array reply_args(int64_t id, int64_t status = 200, std::string body = R"({"ok":true})") {
    return Array{Variant(id), Variant(status), Variant(std::move(body))};
}

TEST_F(PageBridge, IdRulesAndPendingRulesOfTheGameChannels) {
    struct Case {
        const char* what;
        PageFetchSettings settings;
        // Either 1, where the settings wrap, or 2,000,000,001, where ids simply go on counting.
        int64_t after_limit;  // the id after 2,000,000,000
        // 3 means replies to several sends can be awaited together; 1 means a newer send takes the
        // place of the older one.
        size_t waiting_after_three;
    };
    // The two rules are independent: the lobby wraps its ids like the account channel, yet awaits
    // one reply like content status and crossplay.
    const Case cases[] = {
        {"account", account_page_fetch(), 1, 3},
        {"content status", content_status_page_fetch(), 2'000'000'001, 1},
        {"lobby", lobby_page_fetch(), 1, 1},
        {"crossplay", crossplay_page_fetch(), 2'000'000'001, 1},
    };
    for (const Case& c : cases) {
        // A new page and channel for each case make ids start at 1, so calls[0] to calls[2] belong
        // to ids 1 to 3.
        auto page = held_page();
        PageFetchChannel channel(c.settings, page);
        std::vector<int64_t> handled;
        const auto handler = [&](const PageFetchReply& r) { handled.push_back(r.id); };
        for (int64_t expected = 1; expected <= 3; ++expected) {
            EXPECT_EQ(channel.send("POST", "https://marrowby.test/api/x", "{}", "", handler), expected) << c.what;
        }
        EXPECT_EQ(channel.waiting_count(), c.waiting_after_three) << c.what;
        // Giving up on an older reply does not hold back its request: three calls reach the page
        // even where one reply is awaited.
        EXPECT_EQ(page->calls.size(), 3u) << c.what;
        // The oldest reply reaches its handler only where many are awaited.
        LoopbackPage::answer(page->calls[0], reply_args(1));
        LoopbackPage::answer(page->calls[2], reply_args(3));
        LoopbackPage::answer(page->calls[2], reply_args(3));  // a duplicate is dropped
        // With three awaited, replies 1 and 3 are handled and the second 3 is dropped. With one
        // awaited, id 1 was already replaced, which leaves just 3.
        const std::vector<int64_t> expected =
            c.waiting_after_three == 3 ? std::vector<int64_t>{1, 3} : std::vector<int64_t>{3};
        EXPECT_EQ(handled, expected) << c.what;

        // Moves the counter to 2,000,000,000 so that a single send shows the step past the limit:
        // account and lobby return 1, the other two 2,000,000,001.
        channel.set_last_id(PageFetchChannel::WRAP_AFTER);
        EXPECT_EQ(channel.send("POST", "https://marrowby.test/api/x", "{}", "", handler), c.after_limit) << c.what;
    }
}

TEST_F(PageBridge, LateShortAndUnawaitedCallbacksAreDropped) {
    auto page = held_page();
    PageFetchChannel status(content_status_page_fetch(), page);
    std::vector<std::string> bodies;
    const auto handler = [&](const PageFetchReply& r) { bodies.push_back(r.body); };
    status.send("POST", "u", "{}", "", handler);
    // This second send becomes the awaited one, so the reply to id 1 below counts as late although
    // it is well formed.
    status.send("POST", "u", "{}", "", handler);
    LoopbackPage::answer(page->calls[0], reply_args(1, 200, "late"));
    // Carries the awaited id but no body. It must be dropped without ending the wait; otherwise
    // the full reply that follows would find nobody waiting.
    LoopbackPage::answer(page->calls[1], Array{Variant(int64_t(2)), Variant(int64_t(200))});  // short
    EXPECT_TRUE(bodies.empty());
    EXPECT_TRUE(status.is_waiting_for(2));
    // Answers the same call again, now with all three values. It gets through because the short
    // callback left id 2 awaited.
    LoopbackPage::answer(page->calls[1], reply_args(2, 200, "newest"));
    EXPECT_EQ(bodies, std::vector<std::string>{"newest"});

    // Crossplay: a release sent while an allocation is awaited leaves it awaited; its reply is ignored.
    PageFetchChannel crossplay(crossplay_page_fetch(), page);
    const int64_t allocation = crossplay.send("POST", "u", "{}", "", handler);
    // A null handler marks a send whose reply nobody wants, so it does not take the waiting place
    // from the allocation. With a handler it would have replaced it, as the one-awaited rule above
    // shows.
    const int64_t release = crossplay.send("POST", "u", "{}", "", nullptr);
    LoopbackPage::answer(page->calls.back(), reply_args(release, 200, "release"));
    // The page is shared with the status channel, so calls also holds that channel's two entries.
    // Counting from the end finds the allocation just before the release.
    LoopbackPage::answer(page->calls[page->calls.size() - 2], reply_args(allocation, 200, "allocation"));
    EXPECT_EQ(bodies, (std::vector<std::string>{"newest", "allocation"}));
}

TEST_F(PageBridge, AMissingObjectIsInstalledOnceMoreAndElseRefusedBeforeAnyId) {
    auto page = held_page();
    page->installs = false;
    PageFetchChannel channel(account_page_fetch(), page);
    EXPECT_FALSE(channel.install());
    // 0 is the refusal value, as real ids start at 1. The refusal comes before the counter moves,
    // so last_id stays 0 and the next successful send still gets 1.
    EXPECT_EQ(channel.send("POST", "u", "{}", "", nullptr), 0);
    EXPECT_EQ(channel.last_id(), 0);
    EXPECT_TRUE(page->calls.empty());

    page->installs = true;  // the page is ready now: the next send installs first
    EXPECT_EQ(channel.send("POST", "u", "{}", "", nullptr), 1);
    EXPECT_EQ(page->calls.size(), 1u);
    // A second channel of the same name shares the page's object: its script does not replace it.
    PageFetchChannel other(account_page_fetch(), page);
    // Taken before the second install, so the comparison shows that the object stayed the same
    // one. Replacing it would cut off the first channel's callbacks.
    const auto before = page->get_object("CorvaneGameAccountTransport");
    ASSERT_TRUE(other.install());
    EXPECT_EQ(page->get_object("CorvaneGameAccountTransport"), before);
}

TEST_F(PageBridge, KitTransportRefusesInOrderWithoutAPageCallAndCleansItsMarker) {
    auto page = held_page();
    auto kit = std::make_shared<corvane::CorvaneWebSessionTransport>();
    kit->set_page(page);
    // The path and method are valid here, so the missing "web" tag is the one reason for refusal.
    // The tag is set afterwards to reach the later checks.
    EXPECT_EQ(kit->request_json("GET", "/api/x"), corvane::CorvaneWebSessionTransport::REFUSED_NOT_BROWSER);
    plume::set_feature_tags({"web"});
    struct Refusal {
        const char* method;
        const char* path;
        int64_t result;
    };
    // "//x" starts with a slash but names another host in a URL, so it is refused like "x". The
    // two HEAD rows fix the order: with a bad path as well, the path refusal wins over the method
    // refusal.
    for (const Refusal& r : {Refusal{"GET", "//x", corvane::CorvaneWebSessionTransport::REFUSED_PATH},
                             Refusal{"GET", "x", corvane::CorvaneWebSessionTransport::REFUSED_PATH},
                             Refusal{"HEAD", "/x", corvane::CorvaneWebSessionTransport::REFUSED_METHOD},
                             Refusal{"HEAD", "x", corvane::CorvaneWebSessionTransport::REFUSED_PATH}}) {
        EXPECT_EQ(kit->request_json(r.method, r.path), r.result) << r.method << " " << r.path;
    }
    page->installs = false;
    EXPECT_EQ(kit->request_json("GET", "/x"), corvane::CorvaneWebSessionTransport::REFUSED_NO_PAGE);
    // Covers all the refusals so far: none of them may have reached the page.
    EXPECT_TRUE(page->calls.empty());
    page->installs = true;

    struct Marker {
        const char* name;
        const char* value;
        const char* kept_name;
        const char* kept_value;
    };
    // Letters, digits and hyphens stay in the name: " X_CORVANE Plume.Web! " loses its spaces,
    // underscore, dot and exclamation mark. Name and value fall back together, so "_ !?_" with
    // value "7" gives the default name and "1", not "7", and a blank value also discards the valid
    // name "X-Mine".
    for (const Marker& m :
         {Marker{" X_CORVANE Plume.Web! ", " 1 ", "XCORVANEPlumeWeb", "1"},
          Marker{"X-CORVANE-Game-Web", "marrowby", "X-CORVANE-Game-Web", "marrowby"},
          Marker{"_ !?_", "7", "X-CORVANE-Game-Web", "1"}, Marker{"X-Mine", "  ", "X-CORVANE-Game-Web", "1"}}) {
        kit->configure(m.name, m.value);
        EXPECT_EQ(kit->custom_header_name, m.kept_name) << m.name;
        EXPECT_EQ(kit->custom_header_value, m.kept_value) << m.name;
    }
    // A name of 100 valid characters is cut to its first 80 rather than replaced by the default.
    kit->configure(std::string(100, 'h'));
    EXPECT_EQ(kit->custom_header_name.size(), 80u);

    // Ids: after 1,999,999,999 comes 1; the limit itself is never used.
    kit->set_last_id(1'999'999'998);
    EXPECT_EQ(kit->request_json("post", "/api/a"), 1'999'999'999);
    EXPECT_EQ(kit->request_json("DELETE", "/api/a"), 1);
    ASSERT_EQ(page->calls.size(), 2u);
    // Argument 1 is the method, sent in capitals although the caller wrote "post".
    EXPECT_EQ(page->calls[0].args.get(1).as_text(), "POST");

    // Every callback is reported, whatever its id, decoded by the kit itself.
    std::vector<Array> seen;
    kit->connect("response_received", [&](const Array& args) { seen.push_back(args); });
    // Id 77 was not handed out by this kit, and the same call is answered several times; the kit
    // still reports it. Matching ids to requests is left to whoever listens to the signal.
    LoopbackPage::answer(page->calls[0],
                         Array{Variant(int64_t(77)), Variant(int64_t(200)), Variant(R"({"a":1})"), Variant("")});
    LoopbackPage::answer(page->calls[0],
                         Array{Variant(int64_t(1)), Variant(int64_t(502)), Variant("<html>"), Variant("")});
    LoopbackPage::answer(page->calls[0], Array{Variant(int64_t(1)), Variant(int64_t(0)), Variant(""), Variant("")});
    LoopbackPage::answer(page->calls[0], Array{Variant(int64_t(1)), Variant(int64_t(200)), Variant("{}")});  // short
    // Four callbacks went in and three came out: the last has three values instead of four and is
    // dropped.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].get(0).as_int(), 77);
    EXPECT_EQ(seen[0].get(2).as_dictionary().get_int("a"), 1);
    EXPECT_EQ(seen[1].get(3).as_text(), "Server response was not valid JSON.");
    // An empty body is not valid JSON either, so this text shows that status 0 is judged before
    // the body is parsed.
    EXPECT_EQ(seen[2].get(3).as_text(), "Browser request failed.");
}

TEST_F(PageBridge, SameOriginRuleForSandBoxPagesAndTheFallback) {
    struct Case {
        const char* path;
        const char* root;
    };
    // The folder must match as a whole path segment and in exact case: "/SandBox" and
    // "/SandBox/Marrowby/" keep it in the root, while "/SandBoxed/" and "/sandbox/" give the bare
    // origin.
    for (const Case& c :
         {Case{"/SandBox", "https://marrowby.test/SandBox"},
          Case{"/SandBox/Marrowby/", "https://marrowby.test/SandBox"},
          Case{"/SandBoxed/Marrowby/", "https://marrowby.test"}, Case{"/sandbox/Marrowby/", "https://marrowby.test"},
          Case{"/Marrowby/", "https://marrowby.test"}}) {
        auto page = held_page(c.path);
        EXPECT_EQ(page_website_root(page.get(), "https://fallback.example"), c.root) << c.path;
        EXPECT_EQ(page_api_base(page.get(), "https://fallback.example/api"), std::string(c.root) + "/api") << c.path;
    }
    // Without a page the fallback is tidied first: outer spaces, the final slash and "/api" go for
    // the website root, and the API base gets a single "/api" back.
    EXPECT_EQ(page_website_root(nullptr, " https://fallback.example/api/ "), "https://fallback.example");
    EXPECT_EQ(page_api_base(nullptr, " https://fallback.example/api/ "), "https://fallback.example/api");
}

TEST_F(PageBridge, ANetworkFailureCarriesThePrefixedBody) {
    struct Case {
        PageFetchSettings settings;
        const char* error;
    };
    for (const Case& c : {Case{account_page_fetch(), "WEB REQUEST FAILED: Failed to fetch"},
                          Case{content_status_page_fetch(), "Failed to fetch"},
                          Case{lobby_page_fetch(), "WEB LOBBY REQUEST FAILED: Failed to fetch"},
                          Case{crossplay_page_fetch(), "WEB CROSSPLAY REQUEST FAILED: Failed to fetch"}}) {
        // This page does not hold requests. Being offline, it runs the handler before send
        // returns, which is why got can be read without stepping anything.
        auto page = std::make_shared<LoopbackPage>("https://marrowby.test", "/Marrowby/", plume::HttpSettings{});
        page->offline = true;
        PageFetchChannel channel(c.settings, page);
        std::optional<PageFetchReply> got;
        channel.send("POST", "https://marrowby.test/api/x", "{}", "", [&](const PageFetchReply& r) { got = r; });
        ASSERT_TRUE(got) << c.error;
        EXPECT_FALSE(got->connected);
        EXPECT_EQ(got->status, 0);
        const plume::Dictionary body = plume::json_parse_value(got->body).as_dictionary();
        // The default is true so that a body without "ok", or one that did not parse, fails the
        // test instead of passing as a refusal.
        EXPECT_FALSE(body.get_bool("ok", true));
        EXPECT_EQ(body.get_string("error"), c.error);
    }

    // The account bridge shows it as its pairing error.
    plume::set_feature_tags({"web"});
    auto page = std::make_shared<LoopbackPage>("https://marrowby.test", "/Marrowby/", plume::HttpSettings{});
    page->offline = true;
    // Must come before start_bridge, since the start-up probe already goes through this page.
    plume::set_page_bridge(page);
    auto bridge = start_bridge({});
    step(2);  // the start-up probe fails the same way
    EXPECT_EQ(bridge->status_text, "WEB ACCOUNT SESSION ERROR // RETRY");
    bridge->start_pairing();
    // The channel's prefixed error passes through whole, in capitals, behind the bridge's own
    // prefix.
    EXPECT_EQ(bridge->status_text, "CORVANE LINK ERROR // WEB REQUEST FAILED: FAILED TO FETCH");
}

TEST_F(PageBridge, BrowserSessionProbeThroughThePageWithAndWithoutTheCookie) {
    plume::set_feature_tags({"web"});
    // Takes the service's client settings, so requests to marrowby.test reach the local service.
    auto page = std::make_shared<LoopbackPage>("https://marrowby.test", "/Marrowby/", service().client_settings());
    plume::set_page_bridge(page);
    auto bridge = start_bridge({}, "https://fallback.example/api");
    tree_->add_frame_service(page);
    // The page's origin wins over the fallback address given to start_bridge.
    EXPECT_EQ(bridge->api_base_url, "https://marrowby.test/api");
    EXPECT_EQ(bridge->status_text, "CHECKING LOGGED-IN CORVANE SESSION...");
    EXPECT_EQ(bridge->button_label(), "SIGN IN TO CORVANE");

    // Waits for the request to be sent as well as for the bridge to be idle, so an idle moment
    // before the probe cannot end the wait.
    ASSERT_TRUE(step_until([&] { return page->sent.size() == 1 && !bridge->session_busy; }));
    EXPECT_FALSE(bridge->is_linked());
    EXPECT_EQ(bridge->status_text, "LOG IN TO CORVANE // WEB CLOUD SYNC OFF");

    ASSERT_TRUE(page->sign_in(service().admin_token(), "webguard", "Web Guard"));
    bridge->manual_sync();
    ASSERT_TRUE(step_until([&] { return !bridge->session_busy; }));
    EXPECT_TRUE(bridge->is_linked());
    EXPECT_TRUE(bridge->browser_session_linked);
    // The link rests on browser_session_linked alone: state stays "unlinked" and no access token
    // is kept, although is_linked() is true.
    EXPECT_EQ(bridge->state, "unlinked");
    EXPECT_EQ(bridge->access_token(), "");
    EXPECT_EQ(bridge->account_label, "Web Guard");
    EXPECT_EQ(bridge->status_text, "LINKED // WEB GUARD // CORVANE READY");
    EXPECT_EQ(bridge->button_label(), "SYNC CORVANE + CLOUDCORVANE");

    ASSERT_EQ(page->sent.size(), 2u);
    const plume::HttpHeaders& headers = page->sent[1].headers;
    EXPECT_EQ(page->sent[1].url, "https://marrowby.test/api/games/account/session");
    EXPECT_EQ(plume::http_header(headers, "X-CORVANE-Marrowby-Web").value_or(""), "1");
    EXPECT_EQ(plume::http_header(headers, "Cache-Control").value_or(""), "no-store");
    EXPECT_FALSE(plume::http_header(headers, "Authorization").has_value());
    EXPECT_EQ(page->calls[1].args.get(3).as_text(), "") << "no bearer from a browser build";

    // Signed in, the primary button syncs; the sign-in page is only for the signed-out player.
    page->cookie.clear();
    // Cleared by hand along with the cookie, so the bridge counts as signed out without another
    // probe.
    bridge->browser_session_linked = false;
    const size_t scripts = page->scripts.size();
    bridge->primary_action();
    ASSERT_EQ(page->scripts.size(), scripts + 1);
    // The login address carries the page's path, "/Marrowby/", percent-encoded as its next value.
    EXPECT_NE(page->scripts.back().find("https://marrowby.test/login?next=%2FMarrowby%2F"), std::string::npos);
}

}  // namespace
