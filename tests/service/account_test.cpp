#include <regex>

#include "service/service_fixture.hpp"

using namespace marrowby::testing;
using plume::Dictionary;

namespace {

class LocalServiceAccount : public LocalServiceSuite {
protected:
    Dictionary start_pairing() {
        const auto r = calls_->post("/api/games/account/pair/start",
                                    rec({{"game_key", "marrowby"}, {"client_version", "0.18.2"}, {"device_id", "d1"}}));
        EXPECT_EQ(r.status, 200);
        return ServiceCalls::record(r);
    }
    Dictionary poll(const Dictionary& started, const std::string& secret_override = "", int expect_status = 200) {
        const std::string secret =
            secret_override.empty() ? started.get("pair_secret", "").as_string() : secret_override;
        const auto r = calls_->post("/api/games/account/pair/status",
                                    rec({{"pair_code", started.get("pair_code", "")}, {"pair_secret", secret}}));
        EXPECT_EQ(r.status, expect_status);
        return ServiceCalls::record(r);
    }
};

TEST_F(LocalServiceAccount, PairingLinksOnceThroughTheApprovalAndRevokingEndsTheToken) {
    const Dictionary started = start_pairing();
    const std::string code = started.get("pair_code", "").as_string();
    EXPECT_TRUE(std::regex_match(code, std::regex("[ABCDEFGHJKMNPQRSTUVWXYZ23456789]{8}"))) << code;
    EXPECT_EQ(started.get("pair_secret", "").as_string().size(), 43u);
    EXPECT_EQ(started.get("approval_url", "").as_string(), "https://marrowby.test/link?code=" + code);

    EXPECT_EQ(poll(started).get("state", "").as_string(), "pending");
    EXPECT_EQ(poll(started, "wrong-secret", 401).get("ok", true).as_bool(), false);

    const auto approved = admin("/_local/pair/approve", rec({{"pair_code", code}, {"username", "ann"}}));
    ASSERT_EQ(approved.status, 200);
    const Dictionary summary = ServiceCalls::record(approved).get("account", Dictionary()).as_dictionary();

    const Dictionary linked = poll(started);
    EXPECT_EQ(linked.get("state", "").as_string(), "linked");
    const std::string token = linked.get("access_token", "").as_string();
    ASSERT_FALSE(token.empty());
    const Dictionary account = linked.get("account", Dictionary()).as_dictionary();
    EXPECT_EQ(account.get("id", 0).as_int(), summary.get("id", -1).as_int());
    EXPECT_EQ(account.get("username", "").as_string(), "ann");
    EXPECT_EQ(account.get("display_name", "").as_string(), "ann");
    // Handed out once: the code is spent.
    const Dictionary again = poll(started);
    EXPECT_EQ(again.get("state", "").as_string(), "expired");
    EXPECT_FALSE(again.has("access_token"));

    const Dictionary download = rec({{"game_key", "marrowby"}});
    EXPECT_EQ(calls_->post("/api/games/save/download", download, token).status, 200);
    EXPECT_EQ(admin("/_local/token/revoke", rec({{"access_token", token}})).status, 200);
    const auto refused = calls_->post("/api/games/save/download", download, token);
    EXPECT_EQ(refused.status, 401);
    EXPECT_FALSE(ServiceCalls::record(refused).get("error", "").as_string().empty());
}

TEST_F(LocalServiceAccount, RejectedAndUnknownCodes) {
    const Dictionary started = start_pairing();
    ASSERT_EQ(admin("/_local/pair/reject", rec({{"pair_code", started.get("pair_code", "")}})).status, 200);
    EXPECT_EQ(poll(started).get("state", "").as_string(), "revoked");
    // A decided code cannot be approved after all.
    EXPECT_EQ(
        admin("/_local/pair/approve", rec({{"pair_code", started.get("pair_code", "")}, {"username", "bo"}})).status,
        409);
    Dictionary unknown = started.duplicate();
    unknown.set("pair_code", "ZZZZZZZZ");
    EXPECT_EQ(poll(unknown).get("state", "").as_string(), "expired");
}

TEST_F(LocalServiceAccount, PersonApprovesOnTheLinkPageAndSignsInByName) {
    const Dictionary started = start_pairing();
    const std::string code = started.get("pair_code", "").as_string();
    const auto page = calls_->get("/link?code=" + code);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find(code), std::string::npos);
    EXPECT_EQ(calls_->get("/link?code=%3Cscript%3E").body.find("<script>"), std::string::npos);

    auto form = [&](const std::string& path, const std::string& body) {
        plume::HttpRequest request;
        request.method = "POST";
        request.url = "https://marrowby.test" + path;
        request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
        request.body = body;
        return calls_->send(request);
    };
    EXPECT_EQ(form("/link", "code=" + code + "&username=bad+name&decision=approve").status, 400);
    EXPECT_EQ(poll(started).get("state", "").as_string(), "pending");
    EXPECT_EQ(form("/link", "code=" + code + "&username=erin&decision=approve").status, 200);
    const Dictionary linked = poll(started);
    EXPECT_EQ(linked.get("state", "").as_string(), "linked");
    EXPECT_EQ(linked.get("account", Dictionary()).as_dictionary().get("username", "").as_string(), "erin");

    // Sign-in returns only to a path of this site; its cookie is a live session.
    struct Case {
        const char* next;
        const char* location;
    };
    for (const Case& c : {Case{"%2FMarrowby%2F", "/Marrowby/"}, Case{"%2F%2Fevil.example%2F", "/"},
                          Case{"https%3A%2F%2Fevil.example%2F", "/"}}) {
        const auto signed_in = form("/login", std::string("username=erin&next=") + c.next);
        EXPECT_EQ(signed_in.status, 303) << c.next;
        EXPECT_EQ(plume::http_header(signed_in.headers, "Location").value_or(""), c.location) << c.next;
        const std::string cookie = plume::http_header(signed_in.headers, "Set-Cookie").value_or("");
        const auto session =
            calls_->post("/api/games/account/session", rec({{"game_key", "marrowby"}}), "",
                         {{"Cookie", cookie.substr(0, cookie.find(';'))}, {"X-CORVANE-Marrowby-Web", "1"}});
        EXPECT_EQ(session.status, 200) << c.next;
    }
}

TEST_F(LocalServiceAccount, AdminCallsNeedTheOperatorToken) {
    const Dictionary body = rec({{"pair_code", "ZZZZZZZZ"}});
    EXPECT_EQ(calls_->post("/_local/pair/reject", body).status, 401);
    EXPECT_EQ(calls_->post("/_local/pair/reject", body, "not-the-admin-token").status, 401);
    EXPECT_EQ(admin("/_local/pair/reject", body).status, 404);
}

TEST_F(LocalServiceAccount, BrowserSessionNeedsTheCookieAndAMarkerHeader) {
    const auto made = admin("/_local/session", rec({{"username", "cy"}}));
    ASSERT_EQ(made.status, 200);
    const std::string cookie = ServiceCalls::record(made).get("cookie", "").as_string();
    const Dictionary body = rec({{"game_key", "marrowby"}, {"client_version", "0.18.2"}, {"device_id", "web"}});
    struct Case {
        plume::HttpHeaders headers;
        int status;
    };
    const Case cases[] = {
        {{{"Cookie", cookie}, {"X-CORVANE-Marrowby-Web", "1"}}, 200},
        {{{"Cookie", cookie}, {"X-CORVANE-Plume-Web", "1"}}, 200},
        {{{"Cookie", cookie}, {"X-CORVANE-Game-Web", "1"}}, 200},
        {{{"Cookie", cookie}, {"X-CORVANE-Game-Web", "marrowby"}}, 200},
        {{{"Cookie", cookie}, {"X-CORVANE-Marrowby-Web", "marrowby"}}, 401},
        {{{"Cookie", cookie}}, 401},
        {{{"Cookie", "marrowby_session=forged"}, {"X-CORVANE-Game-Web", "1"}}, 401},
        {{{"X-CORVANE-Game-Web", "1"}}, 401},
    };
    for (const Case& c : cases) {
        const auto r = calls_->post("/api/games/account/session", body, "", c.headers);
        EXPECT_EQ(r.status, c.status) << plume::json_write(plume::Variant(int(c.headers.size())));
        if (c.status == 200) {
            EXPECT_EQ(
                ServiceCalls::record(r).get("account", Dictionary()).as_dictionary().get("username", "").as_string(),
                "cy");
        }
    }
}

TEST_F(LocalServiceAccount, BadgeSyncAwardsKnownIdsOnceAndTicketsExpire) {
    const std::string token = link_account("dee");
    ASSERT_FALSE(token.empty());
    const Dictionary body = rec({{"game_key", "marrowby"},
                                 {"client_version", "0.18.2"},
                                 {"achievement_ids", plume::Array({"first_day", "employed", "no_such_badge"})},
                                 {"evidence", Dictionary()}});
    const Dictionary first = ServiceCalls::record(calls_->post("/api/games/achievements/sync", body, token));
    EXPECT_EQ(first.get("received", 0).as_int(), 3);
    EXPECT_EQ(plume::json_write(first.get("awarded", "")), R"(["first_day","employed"])");
    EXPECT_TRUE(first.get("rejected", Dictionary()).as_dictionary().has("no_such_badge"));
    const Dictionary second = ServiceCalls::record(calls_->post("/api/games/achievements/sync", body, token));
    EXPECT_EQ(second.get("awarded", plume::Array({1})).as_array().size(), 0u);
    const Dictionary listed = ServiceCalls::record(admin("/_local/badges", rec({{"username", "dee"}})));
    EXPECT_EQ(plume::json_write(listed.get("badges", "")), R"(["employed","first_day"])");

    const auto ticket = calls_->post("/api/games/realtime/ticket",
                                     rec({{"game_key", "marrowby"},
                                          {"client_version", "0.18.2"},
                                          {"lobby_scope", "broker"},
                                          {"protocol_version", "marrowby-legacy-v2"}}),
                                     token);
    ASSERT_EQ(ticket.status, 200);
    const Dictionary t = ServiceCalls::record(ticket);
    EXPECT_FALSE(t.get("ticket", "").as_string().empty());
    EXPECT_GT(t.get("expires_at", 0).as_int(), int64_t(std::time(nullptr)));
}

}  // namespace
