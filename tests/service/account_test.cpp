/*
 * Plays the parties of an account service against each other over HTTP: a game client that pairs
 * and polls, a person with a web browser, and an operator with admin calls. A pairing yields a
 * code and a secret; the code goes to the browser or the operator for a decision, while the secret
 * stays with the polling side, which learns the outcome. Browser carries cookies and the form
 * token from one request to the next, so the order in which pages are opened decides which token a
 * post sends. The remaining tests cover sign-in limits, admin access, browser sessions, badges and
 * tickets.
 */
#include <map>
#include <optional>
#include <regex>

#include "plume/format.hpp"
#include "service/service_fixture.hpp"

using namespace marrowby::testing;
using plume::Dictionary;

namespace {

class LocalServiceAccount : public LocalServiceSuite {
protected:
    // Returns the whole reply, as callers need both halves: pair_code for whoever decides and
    // pair_secret for poll. The check is EXPECT because ASSERT macros only work in functions
    // returning void, so after a failed start the caller still runs on with whatever came back.
    Dictionary start_pairing() {
        const auto r = calls_->post("/api/games/account/pair/start",
                                    rec({{"game_key", "marrowby"}, {"client_version", "0.18.2"}, {"device_id", "d1"}}));
        EXPECT_EQ(r.status, 200);
        return ServiceCalls::record(r);
    }
    // An empty override means the secret from `started`, so this helper cannot send an empty
    // secret in place of a real one. The default status is 200 even for bad codes and secrets,
    // because the outcome is reported in the `state` field and not in the HTTP status.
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
    // regex_match must cover the whole string, so this also fixes the length at eight. The set has
    // no I, L, O, 0 or 1.
    EXPECT_TRUE(std::regex_match(code, std::regex("[ABCDEFGHJKMNPQRSTUVWXYZ23456789]{8}"))) << code;
    EXPECT_EQ(started.get("pair_secret", "").as_string().size(), 43u);
    EXPECT_EQ(started.get("approval_url", "").as_string(), "https://marrowby.test/link?code=" + code);

    EXPECT_EQ(poll(started).get("state", "").as_string(), "pending");
    // The wrong secret reads as expired, yet the right one still gets "linked" further down, so a
    // bad poll must not use up the pairing.
    EXPECT_EQ(poll(started, "wrong-secret").get("state", "").as_string(), "expired");

    const auto approved = admin("/_local/pair/approve", rec({{"pair_code", code}, {"username", "ann"}}));
    ASSERT_EQ(approved.status, 200);
    const Dictionary summary = ServiceCalls::record(approved).get("account", Dictionary()).as_dictionary();

    const Dictionary linked = poll(started);
    EXPECT_EQ(linked.get("state", "").as_string(), "linked");
    const std::string token = linked.get("access_token", "").as_string();
    ASSERT_FALSE(token.empty());
    const Dictionary account = linked.get("account", Dictionary()).as_dictionary();
    // The defaults differ, 0 against -1, so an id absent from both replies fails instead of
    // comparing equal.
    EXPECT_EQ(account.get("id", 0).as_int(), summary.get("id", -1).as_int());
    EXPECT_EQ(account.get("username", "").as_string(), "ann");
    EXPECT_EQ(account.get("display_name", "").as_string(), "ann");
    // Handed out once: the code is spent.
    const Dictionary again = poll(started);
    EXPECT_EQ(again.get("state", "").as_string(), "expired");
    EXPECT_FALSE(again.has("access_token"));

    const Dictionary download = rec({{"game_key", "marrowby"}});
    // The same request succeeds before the token is revoked, which ties the 401 below to the
    // revocation and not to the request.
    EXPECT_EQ(calls_->post("/api/games/save/download", download, token).status, 200);
    EXPECT_EQ(admin("/_local/token/revoke", rec({{"access_token", token}})).status, 200);
    const auto refused = calls_->post("/api/games/save/download", download, token);
    EXPECT_EQ(refused.status, 401);
    EXPECT_FALSE(ServiceCalls::record(refused).get("error", "").as_string().empty());
}

TEST_F(LocalServiceAccount, RejectedAndUnknownCodes) {
    const Dictionary started = start_pairing();
    ASSERT_EQ(admin("/_local/pair/reject", rec({{"pair_code", started.get("pair_code", "")}})).status, 200);
    // A rejected code has a state of its own, apart from the "expired" that an unknown code gets
    // below.
    EXPECT_EQ(poll(started).get("state", "").as_string(), "revoked");
    // A decided code cannot be approved after all.
    EXPECT_EQ(
        admin("/_local/pair/approve", rec({{"pair_code", started.get("pair_code", "")}, {"username", "bo"}})).status,
        409);
    // Works on a copy with only the code replaced. Eight Z characters fit the code alphabet and
    // length, so the lookup is tested and not the format.
    Dictionary unknown = started.duplicate();
    unknown.set("pair_code", "ZZZZZZZZ");
    EXPECT_EQ(poll(unknown).get("state", "").as_string(), "expired");
}

// A browser of the site's pages: keeps the cookies it is given and sends forms with the token of
// the page it last opened.
class Browser {
public:
    explicit Browser(ServiceCalls& calls) : calls_(calls) {}
    plume::HttpResponse open(const std::string& path) {
        plume::HttpResponse r = calls_.get(path, cookie_headers());
        keep(r);
        return r;
    }
    // Posts `fields` (already form-encoded) with the last page's token unless `token` says otherwise.
    plume::HttpResponse post(const std::string& path, const std::string& fields,
                             const std::optional<std::string>& token = std::nullopt) {
        // `fields` goes into the body unchanged, so callers must encode it themselves: a space as
        // +, a slash as %2F.
        plume::HttpRequest request;
        request.method = "POST";
        request.url = "https://marrowby.test" + path;
        request.headers = cookie_headers();
        request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        // Leaving `token` out sends the last page's token, while an explicit empty string drops
        // the csrf field altogether. Tests use the second form to post without a token.
        const std::string csrf = token.value_or(token_);
        request.body = fields + (csrf.empty() ? "" : "&csrf=" + csrf);
        plume::HttpResponse r = calls_.send(request);
        keep(r);
        return r;
    }
    // Returns an empty string for a cookie that was never set, which is how a test sees that a
    // refused sign-in gave no session.
    std::string cookie(const std::string& name) const {
        const auto it = cookies_.find(name);
        return it == cookies_.end() ? "" : it->second;
    }
    // Keeps the Set-Cookie lines whole, from all responses so far, because cookies_ drops the
    // attributes that the sign-up test checks.
    std::vector<std::string> set_cookie_lines;
    // Public so that a test can save one browser's token and post it from another, or after a
    // newer page has replaced it.
    std::string token_;

private:
    // Sends all kept cookies with each request, whatever path or lifetime they were given. Two
    // cookies a and b become "a=1; b=2"; with none, the header is left out.
    plume::HttpHeaders cookie_headers() const {
        std::string line;
        for (const auto& [k, v] : cookies_) line += (line.empty() ? "" : "; ") + k + "=" + v;
        return line.empty() ? plume::HttpHeaders{} : plume::HttpHeaders{{"Cookie", line}};
    }
    // Takes in a response: a cookie is cut at the first semicolon and split at the first equals
    // sign, so "a=b=c; Path=/" stores b=c under a. Header names are compared in lower case because
    // HTTP does not distinguish case there.
    void keep(const plume::HttpResponse& r) {
        for (const auto& [k, v] : r.headers) {
            if (plume::to_lower(k) != "set-cookie") continue;
            set_cookie_lines.push_back(v);
            const std::string pair = v.substr(0, v.find(';'));
            cookies_[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
        }
        std::smatch m;
        // A response without a csrf field leaves the earlier token in place, so a refused post
        // does not stop the next one from being sent with a token.
        if (std::regex_search(r.body, m, std::regex("name=\"csrf\" value=\"([0-9a-f]+)\""))) token_ = m[1];
    }
    // Held by reference, so the ServiceCalls object must outlive the browser.
    ServiceCalls& calls_;
    std::map<std::string, std::string> cookies_;
};

TEST_F(LocalServiceAccount, APersonCreatesAnAccountSignsInAndApprovesOnTheLinkPage) {
    const Dictionary started = start_pairing();
    const std::string code = started.get("pair_code", "").as_string();
    Browser erin(*calls_);
    // Opened without a code, the page asks for one.
    const auto bare = erin.open("/link");
    EXPECT_EQ(bare.status, 200);
    EXPECT_EQ(bare.body.find("with the code"), std::string::npos);
    EXPECT_NE(bare.body.find("Type the code"), std::string::npos);
    EXPECT_NE(bare.body.find("name=\"code\""), std::string::npos);
    // The query decodes to a script tag, which must not come back in the page as markup. It goes
    // through calls_ directly, leaving the browser's token and cookies as they were.
    EXPECT_EQ(calls_->get("/link?code=%3Cscript%3E").body.find("<script>"), std::string::npos);

    const auto page = erin.open("/link?code=" + code);
    EXPECT_NE(page.body.find("with the code <b>" + code + "</b>"), std::string::npos);
    EXPECT_NE(page.body.find("name=\"password\""), std::string::npos);
    ASSERT_FALSE(erin.token_.empty());
    // `next` holds the link page with its slash, question mark and equals sign percent-encoded, so
    // that the inner query stays part of one value.
    erin.open("/signup?next=%2Flink%3Fcode%3D" + code);
    struct Refusal {
        const char* fields;
        int status;
    };
    // Each case breaks one rule: a space in the name, a short password, two passwords that differ.
    // The last two use the name that is created just below, so a refusal must not leave it taken.
    for (const Refusal& r : {Refusal{"username=bad+name&password=longenough&password_again=longenough", 400},
                             Refusal{"username=erin&password=short&password_again=short", 400},
                             Refusal{"username=erin&password=longenough&password_again=different", 400}}) {
        EXPECT_EQ(erin.post("/signup", r.fields).status, r.status) << r.fields;
    }
    const auto made = erin.post("/signup",
                                "username=erin&display_name=Erin+V&password=correct+horse&password_again="
                                "correct+horse&next=%2Flink%3Fcode%3D" +
                                    code);
    ASSERT_EQ(made.status, 303) << made.body;
    EXPECT_EQ(plume::http_header(made.headers, "Location").value_or(""), "/link?code=" + code);
    bool session_flags = false;
    // Runs over the session cookies of all responses, so the last such line decides. rfind at
    // position 0 is a prefix test.
    for (const std::string& line : erin.set_cookie_lines) {
        if (line.rfind("marrowby_session=", 0) == 0) {
            session_flags = line.find("; Secure") != std::string::npos &&
                            line.find("; HttpOnly") != std::string::npos &&
                            line.find("; SameSite=Strict") != std::string::npos;
        }
    }
    EXPECT_TRUE(session_flags);
    // The name is taken now.
    Browser other(*calls_);
    other.open("/signup");
    EXPECT_EQ(other.post("/signup", "username=erin&password=another+one&password_again=another+one").status, 409);

    const auto signed_page = erin.open("/link?code=" + code);
    EXPECT_NE(signed_page.body.find("Signed in as <b>erin</b>"), std::string::npos);
    // The form names no user: the account comes from the session cookie, and the poll must then
    // report that same account.
    EXPECT_EQ(erin.post("/link", "code=" + code + "&decision=approve").status, 200);
    const Dictionary linked = poll(started);
    EXPECT_EQ(linked.get("state", "").as_string(), "linked");
    const Dictionary account = linked.get("account", Dictionary()).as_dictionary();
    EXPECT_EQ(account.get("username", "").as_string(), "erin");
    EXPECT_EQ(account.get("display_name", "").as_string(), "Erin V");

    // A code typed on the bare link page before signing in goes on to the link page.
    Browser typed(*calls_);
    typed.open("/link");
    // The code is sent in lower case but must appear in upper case in the redirect, so the service
    // has to normalise it. `next` is the bare link page and the code a separate field, and the
    // redirect joins the two.
    std::string lower = code;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    const auto carried = typed.post("/login", "username=erin&password=correct+horse&next=%2Flink&code=" + lower);
    EXPECT_EQ(plume::http_header(carried.headers, "Location").value_or(""), "/link?code=" + code);

    // Sign-in by password returns only to a path of this site; its cookie is a live session.
    struct Case {
        const char* next;
        const char* location;
    };
    // The first target is a path on the site and is kept. The second starts with two slashes,
    // which a browser reads as another host, and the third is a complete URL; both fall back to
    // the root page.
    for (const Case& c : {Case{"%2FMarrowby%2F", "/Marrowby/"}, Case{"%2F%2Fevil.example%2F", "/"},
                          Case{"https%3A%2F%2Fevil.example%2F", "/"}}) {
        Browser b(*calls_);
        b.open("/login");
        const auto signed_in = b.post("/login", std::string("username=erin&password=correct+horse&next=") + c.next);
        EXPECT_EQ(signed_in.status, 303) << c.next;
        EXPECT_EQ(plume::http_header(signed_in.headers, "Location").value_or(""), c.location) << c.next;
        // Copies the cookie into a plain call, since sign-in alone would not show that the service
        // accepts the session. The marker header is required as well.
        const auto session = calls_->post(
            "/api/games/account/session", rec({{"game_key", "marrowby"}}), "",
            {{"Cookie", "marrowby_session=" + b.cookie("marrowby_session")}, {"X-CORVANE-Marrowby-Web", "1"}});
        EXPECT_EQ(session.status, 200) << c.next;
    }
}

TEST_F(LocalServiceAccount, NobodyButTheSignedInOwnerApprovesAndOtherPagesCannotPost) {
    ASSERT_EQ(admin("/_local/account", rec({{"username", "vic"}, {"password", "vics password"}})).status, 200);
    const std::string code = start_pairing().get("pair_code", "").as_string();
    Browser mallory(*calls_);
    mallory.open("/link?code=" + code);
    // Signing in by name alone, or with a wrong password, or as an operator-made account without
    // one, gets no session; a name never seen is not made.
    ASSERT_EQ(admin("/_local/session", rec({{"username", "nopass"}})).status, 200);
    for (const char* fields : {"username=vic", "username=vic&password=wrong+password",
                               "username=nopass&password=", "username=newcomer&password=whatever+it+is"}) {
        EXPECT_EQ(mallory.post("/login", fields).status, 401) << fields;
        EXPECT_TRUE(mallory.cookie("marrowby_session").empty()) << fields;
    }
    // No session: the old form's "username" field names nobody.
    EXPECT_EQ(mallory.post("/link", "code=" + code + "&username=vic&decision=approve").status, 401);

    // Forms without the page's token, or with another browser's, are refused and change nothing.
    Browser vic(*calls_);
    vic.open("/login");
    // Both tokens are saved now because opening the link page later replaces token_. One belongs
    // to another browser, the other to this browser before its sign-in.
    const std::string foreign = mallory.token_;
    const std::string before_sign_in = vic.token_;
    // The password is right in both refused posts, so 403 can only concern the token; the third
    // post differs in nothing but its token and gets 303.
    EXPECT_EQ(vic.post("/login", "username=vic&password=vics+password", std::string()).status, 403);
    EXPECT_EQ(vic.post("/login", "username=vic&password=vics+password", foreign).status, 403);
    ASSERT_EQ(vic.post("/login", "username=vic&password=vics+password").status, 303);
    vic.open("/link?code=" + code);
    EXPECT_EQ(vic.post("/link", "code=" + code + "&decision=approve", std::string()).status, 403);
    // Signing in must change the token a form needs: the one from the earlier login page no longer
    // works, although it came from this same browser.
    EXPECT_EQ(vic.post("/link", "code=" + code + "&decision=approve", before_sign_in).status, 403);

    // One answer for a code never issued and one already decided.
    const auto unknown = vic.post("/link", "code=ZZZZZZZZ&decision=approve");
    ASSERT_EQ(vic.post("/link", "code=" + code + "&decision=approve").status, 200);
    vic.open("/link");
    const auto decided = vic.post("/link", "code=" + code + "&decision=reject");
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(decided.status, unknown.status);
    EXPECT_NE(decided.body.find("unknown, expired or already used"), std::string::npos);
    // Equal bodies also mean that the page may not repeat the submitted code, which differs
    // between the two posts.
    EXPECT_EQ(decided.body, unknown.body);
}

TEST_F(LocalServiceAccount, GuessesAreLimitedAndAPatientClientIsNot) {
    ASSERT_EQ(admin("/_local/account", rec({{"username", "wes"}, {"password", "wes password"}})).status, 200);
    Browser guesser(*calls_);
    guesser.open("/login");
    // Five wrong guesses at one name, then the name's bucket is empty, for the right password too.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(guesser.post("/login", "username=wes&password=guess+" + std::to_string(i)).status, 401);
    // The sixth try carries the right password and still gets 429, so the limit has to apply
    // before a correct password can help.
    const auto refused = guesser.post("/login", "username=wes&password=wes+password");
    EXPECT_EQ(refused.status, 429);
    // A missing header falls back to 0 and fails this check, as does a wait of zero seconds.
    EXPECT_GE(std::stoi(plume::http_header(refused.headers, "Retry-After").value_or("0")), 1);
    // Waiting as told lets one more through.
    const int64_t wait = std::stoi(plume::http_header(refused.headers, "Retry-After").value_or("0"));
    // Moves the service's clock ahead by the advised wait, so the test need not sleep.
    admin("/_local/clock/shift", rec({{"seconds", wait}}));
    EXPECT_EQ(guesser.post("/login", "username=wes&password=wes+password").status, 303);
    // Undoes the shift, so the pairing below starts at the normal time.
    admin("/_local/clock/shift", rec({{"seconds", -wait}}));

    // The pairing poll answers a wrong secret as it answers an unknown code.
    const Dictionary started = start_pairing();
    Dictionary unknown = started.duplicate();
    unknown.set("pair_code", "ZZZZZZZZ");
    // Comparing the written JSON covers all fields, so an extra field or another wording in one
    // reply would fail.
    EXPECT_EQ(plume::json_write(poll(started, "wrong-secret")), plume::json_write(poll(unknown)));
}

TEST_F(LocalServiceAccount, AdminCallsNeedTheOperatorToken) {
    const Dictionary body = rec({{"pair_code", "ZZZZZZZZ"}});
    EXPECT_EQ(calls_->post("/_local/pair/reject", body).status, 401);
    EXPECT_EQ(calls_->post("/_local/pair/reject", body, "not-the-admin-token").status, 401);
    // The same body with the operator token reaches the lookup and gets 404 for the unknown code.
    // The two 401s above therefore come from the token and not from the body.
    EXPECT_EQ(admin("/_local/pair/reject", body).status, 404);
}

TEST_F(LocalServiceAccount, BrowserSessionNeedsTheCookieAndAMarkerHeader) {
    const auto made = admin("/_local/session", rec({{"username", "cy"}}));
    ASSERT_EQ(made.status, 200);
    // Goes into the Cookie header unchanged, so it must be a complete name=value pair.
    const std::string cookie = ServiceCalls::record(made).get("cookie", "").as_string();
    const Dictionary body = rec({{"game_key", "marrowby"}, {"client_version", "0.18.2"}, {"device_id", "web"}});
    struct Case {
        plume::HttpHeaders headers;
        int status;
    };
    // The cookie and a marker header are both needed, and neither is enough alone. The Game-Web
    // header passes with either 1 or the game key, while the Marrowby-Web header passes with 1 but
    // not with the key.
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
    // All three ids count as received, including the unknown one, which is listed under `rejected`
    // and does not stop the other two from being awarded.
    EXPECT_EQ(first.get("received", 0).as_int(), 3);
    EXPECT_EQ(plume::json_write(first.get("awarded", "")), R"(["first_day","employed"])");
    EXPECT_TRUE(first.get("rejected", Dictionary()).as_dictionary().has("no_such_badge"));
    const Dictionary second = ServiceCalls::record(calls_->post("/api/games/achievements/sync", body, token));
    // The default holds one element, so a reply without the field fails instead of passing as
    // empty.
    EXPECT_EQ(second.get("awarded", plume::Array({1})).as_array().size(), 0u);
    const Dictionary listed = ServiceCalls::record(admin("/_local/badges", rec({{"username", "dee"}})));
    // The listing has its own order: first_day was sent and awarded first, but employed comes
    // first here.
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
    // Compares Unix seconds with this machine's clock, which works only while the service's clock
    // has not been shifted back.
    EXPECT_GT(t.get("expires_at", 0).as_int(), int64_t(std::time(nullptr)));
}

}  // namespace
