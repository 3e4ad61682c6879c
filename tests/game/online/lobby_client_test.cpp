// The website lobby client against the real local service, and against an in-test fake only for
// replies the service never gives and to read what went over the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/marrowby_lobby_client.hpp"
#include "game/page_fetch.hpp"
#include "plume/json.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"
#include "support/https_test_server.hpp"
#include "support/loopback_page.hpp"
#include "support/service_process.hpp"
#include "support/temp_dir.hpp"

namespace marrowby::testing {
namespace {

using plume::Array;
using plume::Dictionary;

// What the client said through its signals, in order.
struct Heard {
    // Entry i of names and entry i of args come from the same signal, so the two vectors must grow
    // together. Only a signal's first argument is kept.
    std::vector<std::string> names;
    std::vector<plume::Variant> args;
    int count(const std::string& name) const { return int(std::count(names.begin(), names.end(), name)); }
    // Searches from the newest entry back. The test i-- > 0 compares before it decrements, so the
    // unsigned index stops after 0 and an empty list never enters the loop. A signal that was
    // never heard gives an empty Variant.
    plume::Variant last(const std::string& name) const {
        for (size_t i = names.size(); i-- > 0;) {
            if (names[i] == name) return args[i];
        }
        return {};
    }
};

// A complete profile in which only the officer varies, so a test can tell from the officer in a
// reply which of its profiles was saved.
Dictionary profile_of(const std::string& officer) {
    Dictionary p;
    p.set("officer", officer);
    p.set("left", "baton");
    p.set("right", "");
    p.set("special", "");
    p.set("skills", Array());
    p.set("extra_specials", Array());
    return p;
}

// Shared base that owns the client, the scene tree that drives it and the record of its signals.
// The derived fixtures decide who answers the requests.
class LobbyClientSuite : public ::testing::Test {
protected:
    // Runs before the members of derived fixtures are destroyed, so the client goes while its
    // server or page still exists. The signal handlers write to heard_ through this, so the client
    // must not outlive the fixture.
    void TearDown() override {
        client_.reset();
        tree_.reset();
    }

    // Signals are connected before the client enters the tree, so nothing it emits from its first
    // frame on is missed. The root ends in a slash here and has none in later configure calls;
    // both must give the same paths, which the wire test checks as
    // /api/games/marrowby-native/lobbies.
    std::shared_ptr<MarrowbyLobbyClient> start_client(const plume::HttpSettings& http, const std::string& token) {
        client_ = std::make_shared<MarrowbyLobbyClient>();
        client_->set_name("LobbyClient");
        client_->set_http_settings(http);
        client_->configure("https://marrowby.test/", token);
        for (const char* signal :
             {"lobbies_received", "lobby_ready", "lobby_updated", "lobby_left", "request_failed"}) {
            // The name is copied into each handler, so one lambda serves all five signals. A
            // signal without arguments still pushes an empty Variant, which keeps names and args
            // the same length.
            client_->connect(signal, [this, name = std::string(signal)](const Array& args) {
                heard_.names.push_back(name);
                heard_.args.push_back(args.get(0, plume::Variant()));
            });
        }
        tree_ = std::make_unique<plume::SceneTree>();
        tree_->root()->add_child(client_);
        return client_;
    }

    // Steps frames of 50 ms until nothing is in flight; false after 20 s of real time.
    bool settle() {
        // The limit is real time because replies arrive over real connections, while game time
        // advances 0.05 s per pass. With a 2 ms sleep per pass, 900 passes take at least 1.8 s and
        // move game time by 45 s, the heartbeat's period, so a very slow reply can bring the next
        // heartbeat closer.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        tree_->step(0.05);
        // A waiting profile counts as unfinished work too: the request ahead of it may be done
        // before the profile's own request has started, and stopping there would miss its reply.
        while (client_->request_in_flight() || client_->has_pending_profile()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            tree_->step(0.05);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Game time moves on without waiting for replies (frames are cut to 0.25 s each).
    void advance(double seconds) {
        // 44.5 s becomes 178 frames of 0.25 s, and 0.6 s becomes 0.25, 0.25 and 0.1. The 1e-9
        // bound keeps a rounding remainder from adding a nearly empty frame. There is no sleep
        // here, so a request started on the way is usually still in flight afterwards.
        for (double left = seconds; left > 1e-9; left -= 0.25) tree_->step(std::min(0.25, left));
    }

    std::unique_ptr<plume::SceneTree> tree_;
    std::shared_ptr<MarrowbyLobbyClient> client_;
    Heard heard_;
};

// ---- the real service ----

class LobbyWebClient : public LobbyClientSuite {
protected:
    // One service process runs for the whole suite, so accounts and lobbies of earlier tests are
    // still there in later ones. Tests therefore use their own usernames and look for their own
    // lobby instead of counting rows.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>("marrowby-lobby-service");
        service_ = std::make_unique<ServiceProcess>(MARROWBY_SERVICE_PROGRAM, dir_->path());
        ASSERT_TRUE(service_->start());
    }
    static void TearDownTestSuite() {
        // The process goes before the directory it was started on.
        service_.reset();
        dir_.reset();
    }
    void SetUp() override {
        // If the service did not start or has stopped, each test fails here at once instead of
        // running into the 20 s limit of settle.
        ASSERT_TRUE(service_ && service_->running());
        calls_ = std::make_unique<ServiceCalls>(service_->client_settings());
    }

    Dictionary admin(const std::string& path, const Dictionary& body) {
        return ServiceCalls::record(calls_->post(path, body, service_->admin_token()));
    }
    // Links an account in three calls: start returns a pair code and a secret, the admin route
    // approves the code for the username, and status exchanges code and secret for the access
    // token. Each call needs values from the one before, so the order is fixed.
    std::string link_account(const std::string& username) {
        Dictionary start;
        start.set("game_key", "marrowby");
        start.set("client_version", "0.18.2");
        start.set("device_id", "device-" + username);
        const Dictionary started = ServiceCalls::record(calls_->post("/api/games/account/pair/start", start));
        Dictionary approve;
        approve.set("pair_code", started.get("pair_code", ""));
        approve.set("username", username);
        // EXPECT is used because the ASSERT macros return without a value and so do not compile in
        // a function that returns a string. The caller checks the token for emptiness.
        EXPECT_TRUE(admin("/_local/pair/approve", approve).get_bool("ok"));
        Dictionary status;
        status.set("pair_code", started.get("pair_code", ""));
        status.set("pair_secret", started.get("pair_secret", ""));
        return ServiceCalls::record(calls_->post("/api/games/account/pair/status", status)).get_string("access_token");
    }
    std::shared_ptr<MarrowbyLobbyClient> start_linked(const std::string& username) {
        token_ = link_account(username);
        EXPECT_FALSE(token_.empty());
        return start_client(service_->client_settings(), token_);
    }
    // A public lobby of another account's, by its join code.
    std::string someone_elses_lobby(const std::string& host) {
        // The lobby is made through the admin route, so the test needs neither a second client nor
        // a linked host account.
        Dictionary make;
        make.set("host", host);
        make.set("visibility", "public");
        return admin("/_local/lobbies/make", make).get("lobby", Dictionary()).as_dictionary().get_string("code");
    }

    static inline std::unique_ptr<TempDir> dir_;
    static inline std::unique_ptr<ServiceProcess> service_;
    std::unique_ptr<ServiceCalls> calls_;
    // Kept after linking so that a test can search the log for the exact token.
    std::string token_;
};

TEST_F(LobbyWebClient, AVisitCreatesListsSavesAProfileAndLeavesWithoutLoggingTheToken) {
    // Capturing starts before the client exists, so the lines from linking and configuring are
    // searched as well.
    plume::LogCapture log;
    auto client = start_linked("ann");
    // A result of 0 only means that the request was started. The outcome arrives through a signal
    // or last_failed_operation once settle has run frames.
    ASSERT_EQ(client->create_lobby("public", 3), 0);
    ASSERT_TRUE(settle());
    ASSERT_EQ(heard_.count("lobby_ready"), 1);
    const Dictionary lobby = heard_.last("lobby_ready").as_dictionary();
    EXPECT_EQ(lobby.get_int("max_players"), 3);
    EXPECT_TRUE(lobby.get_bool("is_host"));
    EXPECT_FALSE(client->current_lobby_id().empty());
    EXPECT_TRUE(client->heartbeat_running());

    ASSERT_EQ(client->list_lobbies(), 0);
    ASSERT_TRUE(settle());
    const Array rows = heard_.last("lobbies_received").as_array();
    // Other tests' public lobbies may be listed as well, so the row is found by its join code and
    // not by its position.
    bool listed = false;
    for (size_t i = 0; i < rows.size(); ++i)
        listed |= rows[i].as_dictionary().get_string("code") == lobby.get_string("code");
    EXPECT_TRUE(listed);

    ASSERT_EQ(client->update_profile(profile_of("hopper")), 0);
    ASSERT_TRUE(settle());
    ASSERT_EQ(heard_.count("lobby_updated"), 1);
    const Array players = heard_.last("lobby_updated").as_dictionary().get("players", Array()).as_array();
    // Stops the test before players[0] is read from an empty array.
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].as_dictionary().get_string("officer"), "hopper");

    // Read before leaving, because the client forgets its lobby when the leave completes, while
    // lobby_left still has to name the lobby that was left.
    const std::string id = client->current_lobby_id();
    ASSERT_EQ(client->leave_current(), 0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(heard_.last("lobby_left").as_string(), id);
    EXPECT_TRUE(client->current_lobby.empty());
    EXPECT_FALSE(client->heartbeat_running());
    EXPECT_EQ(client->last_completed_operation, "leave");
    // Leaving with no lobby is done at once.
    EXPECT_EQ(client->leave_current(), 0);
    EXPECT_FALSE(client->request_in_flight());

    // A refusal from the service is logged too; none of the lines carries the token.
    EXPECT_EQ(client->join_lobby("ZZZZZZZZ"), 0);
    // The unknown code was accepted for sending; the refusal comes only with the service's reply.
    ASSERT_TRUE(settle());
    EXPECT_EQ(heard_.last("request_failed").as_string(), "lobby_not_found");
    EXPECT_EQ(client->last_failed_operation, "join");
    // Without this check the loop below would pass on an empty log and prove nothing.
    ASSERT_FALSE(log.err().empty());
    for (const auto& line : log.err()) EXPECT_EQ(line.find(token_), std::string::npos) << line;
    for (const auto& line : log.out()) EXPECT_EQ(line.find(token_), std::string::npos) << line;
}

TEST_F(LobbyWebClient, AProfileGivenDuringAListIsSentAfterItAndASecondReplacesIt) {
    auto client = start_linked("bo");
    ASSERT_EQ(client->create_lobby("code", 4), 0);
    ASSERT_TRUE(settle());
    ASSERT_EQ(client->list_lobbies(), 0);
    // Both calls return 0 although the list is still running. The client holds one waiting
    // profile, so the second overwrites the first.
    EXPECT_EQ(client->update_profile(profile_of("first")), 0);
    EXPECT_EQ(client->update_profile(profile_of("second")), 0);
    EXPECT_EQ(client->operation_in_flight(), "list");
    ASSERT_TRUE(settle());
    EXPECT_EQ(heard_.count("lobbies_received"), 1);
    // Exactly one update shows that the first profile was never sent; two requests would have
    // given two signals.
    ASSERT_EQ(heard_.count("lobby_updated"), 1);
    const Array players = heard_.last("lobby_updated").as_dictionary().get("players", Array()).as_array();
    EXPECT_EQ(players[0].as_dictionary().get_string("officer"), "second");
    // Only the list came before it: the profile waited rather than being refused.
    EXPECT_EQ(heard_.count("request_failed"), 0);
}

TEST_F(LobbyWebClient, APendingProfileForALobbyThatWasReplacedIsDropped) {
    const std::string other = someone_elses_lobby("cy-host");
    auto client = start_linked("cy");
    ASSERT_EQ(client->create_lobby("public", 4), 0);
    ASSERT_TRUE(settle());
    const std::string first = client->current_lobby_id();
    ASSERT_EQ(client->join_lobby(other), 0);
    // The join is still in flight, so the client is in its first lobby and the profile is kept for
    // that one. When the reply makes the other lobby current, the profile no longer matches and
    // must not be sent there.
    EXPECT_EQ(client->update_profile(profile_of("stale")), 0);
    ASSERT_TRUE(settle());
    EXPECT_NE(client->current_lobby_id(), first);
    // One for the create and one for the join.
    EXPECT_EQ(heard_.count("lobby_ready"), 2);
    EXPECT_EQ(heard_.count("lobby_updated"), 0);
    EXPECT_FALSE(client->request_in_flight());
}

TEST_F(LobbyWebClient, ALeaveDuringTheHeartbeatIsRefusedAndTheHeartbeatReplacesTheLobbyQuietly) {
    auto client = start_linked("di");
    ASSERT_EQ(client->create_lobby("code", 4), 0);
    ASSERT_TRUE(settle());
    const std::string code = client->current_lobby.get_string("code");
    // A second member arrives on the website; only the heartbeat's reply shows them.
    const std::string friend_token = link_account("di-friend");
    Dictionary join;
    join.set("room_code", code);
    ASSERT_EQ(calls_->post("/api/games/marrowby-native/lobbies/join", join, friend_token).status, 200);
    // Forgets the signals of the create, so the comparison of all names at the end covers only the
    // refused leave and the heartbeat.
    heard_ = {};

    // The friend was linked and joined by direct calls that step no frames, so no game time has
    // passed since the create settled. After 44.5 s nothing may run; the next 0.5 s completes the
    // 45 s period and starts the heartbeat.
    advance(44.5);
    EXPECT_FALSE(client->request_in_flight());
    advance(0.5);
    ASSERT_EQ(client->operation_in_flight(), "heartbeat");
    EXPECT_EQ(client->leave_current(), MarrowbyLobbyClient::RESULT_UNCONFIGURED);
    EXPECT_EQ(heard_.last("request_failed").as_string(), "A Marrowby lobby request is already running.");
    // A refusal because the client is busy is not a failure of the leave, so no failed operation
    // is recorded and the heartbeat goes on.
    EXPECT_EQ(client->last_failed_operation, "");
    EXPECT_TRUE(client->heartbeat_running());
    ASSERT_TRUE(settle());

    EXPECT_EQ(client->current_lobby.get("players", Array()).as_array().size(), 2u);
    EXPECT_EQ(client->last_completed_operation, "heartbeat");
    // The heartbeat put the second player into current_lobby without emitting a signal; the one
    // name left is from the refused leave.
    EXPECT_EQ(heard_.names, std::vector<std::string>{"request_failed"});
    EXPECT_FALSE(client->current_lobby_id().empty());
}

TEST_F(LobbyWebClient, ReadinessRefusalsLeaveTheFailedOperationAlone) {
    auto client = start_client(service_->client_settings(), "");
    // A marker no real operation uses, so any write to the field by a refusal shows up below.
    client->last_failed_operation = "earlier";
    struct Case {
        std::string root, token;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        int (*call)(MarrowbyLobbyClient&);
        std::string text;
    };
    // Each row lacks one thing: the first has a token but no root, the other two a root but no
    // usable token. A token of one space counts as missing.
    const std::vector<Case> cases = {
        {"", "t", [](MarrowbyLobbyClient& c) { return c.list_lobbies(); }, "Marrowby lobby service is not configured."},
        {"https://marrowby.test", "", [](MarrowbyLobbyClient& c) { return c.create_lobby("public", 4); },
         "Marrowby multiplayer requires a linked CORVANE account."},
        {"https://marrowby.test", " ", [](MarrowbyLobbyClient& c) { return c.join_lobby("ABC"); },
         "Marrowby multiplayer requires a linked CORVANE account."},
    };
    for (const Case& c : cases) {
        client->configure(c.root, c.token);
        EXPECT_EQ(c.call(*client), MarrowbyLobbyClient::RESULT_UNCONFIGURED) << c.text;
        EXPECT_EQ(heard_.last("request_failed").as_string(), c.text);
        EXPECT_EQ(client->last_failed_operation, "earlier");
    }
    // A profile outside a lobby is a failure of its own operation.
    client->configure("https://marrowby.test", "t");
    // Root and token are both present now, so the call gets past the readiness checks and fails
    // for want of a lobby. That is why the failed operation changes here and not in the table
    // above.
    EXPECT_EQ(client->update_profile(profile_of("x")), MarrowbyLobbyClient::RESULT_UNCONFIGURED);
    EXPECT_EQ(heard_.last("request_failed").as_string(),
              "Marrowby lobby profile cannot be saved before joining a lobby.");
    EXPECT_EQ(client->last_failed_operation, "profile");
    // The list needs no account, but only one request runs at a time.
    client->configure("https://marrowby.test", "");
    ASSERT_EQ(client->list_lobbies(), 0);
    // Being busy returns the same code as being unconfigured, so only the text tells the two
    // apart.
    EXPECT_EQ(client->list_lobbies(), MarrowbyLobbyClient::RESULT_UNCONFIGURED);
    EXPECT_EQ(heard_.last("request_failed").as_string(), "A Marrowby lobby request is already running.");
    ASSERT_TRUE(settle());
    EXPECT_EQ(heard_.count("lobbies_received"), 1);
}

// ---- a browser build: the page's fetch with the site session ----

class BrowserLobbyClient : public LobbyWebClient {
protected:
    // A client on the loopback page, signed in at the service; configured with another site and a
    // token, neither of which a browser request may use.
    std::shared_ptr<MarrowbyLobbyClient> start_browser(const std::string& username) {
        // The page stands for the browser: it has its own origin and its own sign-in at the
        // service, and it records the calls the client makes and the requests it sends on.
        page_ = std::make_shared<LoopbackPage>("https://marrowby.test", "/Marrowby/", service_->client_settings());
        EXPECT_TRUE(page_->sign_in(service_->admin_token(), username));
        client_ = std::make_shared<MarrowbyLobbyClient>();
        client_->set_name("LobbyClient");
        client_->use_page(page_);
        for (const char* signal :
             {"lobbies_received", "lobby_ready", "lobby_updated", "lobby_left", "request_failed"}) {
            client_->connect(signal, [this, name = std::string(signal)](const Array& args) {
                heard_.names.push_back(name);
                heard_.args.push_back(args.get(0, plume::Variant()));
            });
        }
        tree_ = std::make_unique<plume::SceneTree>();
        // Makes the page run with the tree's frames, so settle drives the page and the client
        // together.
        tree_->add_frame_service(page_);
        tree_->root()->add_child(client_);
        client_->configure("https://elsewhere.test/api/", "not-for-the-page");
        return client_;
    }
    // Argument 0 of a recorded call is the request id. A missing call throws through at() and
    // fails the test instead of reading past the end.
    int64_t call_id(size_t i) const { return page_->calls.at(i).args.get(0).as_int(); }

    std::shared_ptr<LoopbackPage> page_;
};

TEST_F(BrowserLobbyClient, RequestsGoThroughThePageWithoutATokenAndTheirIdsWrap) {
    auto client = start_browser("web_ann");
    EXPECT_EQ(client->api_base_url, "https://marrowby.test");
    EXPECT_TRUE(page_->has_object("CorvaneMarrowbyLobbyTransport"));
    // Puts the counter one below its limit: the create gets WRAP_AFTER itself and the list after
    // it gets 1, so the numbering restarts at 1 and not at 0.
    client->page_fetch()->set_last_id(PageFetchChannel::WRAP_AFTER - 1);
    ASSERT_EQ(client->create_lobby("public", 2), 0);
    EXPECT_EQ(client->page_request_id(), PageFetchChannel::WRAP_AFTER);
    ASSERT_TRUE(settle());
    ASSERT_EQ(heard_.count("lobby_ready"), 1);
    EXPECT_FALSE(client->current_lobby_id().empty());
    ASSERT_EQ(client->list_lobbies(), 0);
    EXPECT_EQ(client->page_request_id(), 1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(heard_.count("lobbies_received"), 1);
    ASSERT_EQ(page_->calls.size(), 2u);
    EXPECT_EQ(call_id(0), PageFetchChannel::WRAP_AFTER);
    EXPECT_EQ(call_id(1), 1);
    // Argument 4 is where a token would be handed to the page. It must be empty even though
    // configure was given one.
    for (const LoopbackPage::Call& call : page_->calls) EXPECT_EQ(call.args.get(4).as_text(), "");
    for (const LoopbackPage::Sent& sent : page_->sent) {
        EXPECT_TRUE(sent.url.starts_with("https://marrowby.test/api/games/marrowby-native/lobbies")) << sent.url;
        for (const auto& [name, value] : sent.headers) EXPECT_NE(name, "Authorization");
    }
    EXPECT_EQ(page_->sent[0].method, "POST");
    EXPECT_EQ(page_->sent[1].method, "GET");
}

TEST_F(BrowserLobbyClient, AReplyAfterTheLocalClearIsIgnored) {
    auto client = start_browser("web_bea");
    // Keeps the call recorded but unanswered, so the test itself decides when the reply comes.
    page_->hold_requests = true;
    ASSERT_EQ(client->create_lobby("public", 2), 0);
    ASSERT_EQ(page_->calls.size(), 1u);
    EXPECT_TRUE(client->request_in_flight());
    client->clear_local_lobby();
    EXPECT_FALSE(client->request_in_flight());
    // The reply has the right id, status 200 and a usable lobby, so only the earlier clear can be
    // the reason it is ignored.
    LoopbackPage::answer(page_->calls[0], Array{plume::Variant(call_id(0)), plume::Variant(int64_t(200)),
                                                plume::Variant(R"({"ok":true,"lobby":{"lobby_id":"lobby_late"}})")});
    // Gives a reply that was merely queued a frame in which to show itself before the checks.
    tree_->step(0.05);
    EXPECT_TRUE(heard_.names.empty());
    EXPECT_TRUE(client->current_lobby_id().empty());

    page_->hold_requests = false;
    // The abandoned request must not block the client: a new one starts and completes as usual.
    ASSERT_EQ(client->list_lobbies(), 0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(heard_.count("lobbies_received"), 1);
}

TEST_F(BrowserLobbyClient, APageThatCannotFetchOrHasNoTransportReportsIt) {
    auto client = start_browser("web_cas");
    page_->offline = true;
    page_->offline_message = "NetworkError when attempting to fetch resource.";
    // The page accepts the call, so the request starts and its failure comes later as a signal.
    // With no page at all, as below, the call fails at once.
    ASSERT_EQ(client->list_lobbies(), 0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(heard_.last("request_failed").as_string(),
              "WEB LOBBY REQUEST FAILED: NetworkError when attempting to fetch resource.");
    EXPECT_EQ(client->last_failed_operation, "list");
    EXPECT_FALSE(client->request_in_flight());

    client->use_page(nullptr);
    EXPECT_EQ(client->create_lobby("code", 2), MarrowbyLobbyClient::RESULT_UNCONFIGURED);
    EXPECT_EQ(heard_.last("request_failed").as_string(), "Marrowby browser lobby transport is unavailable.");
    // Unlike the readiness refusals, a missing transport is recorded as a failure of the operation
    // that was asked for.
    EXPECT_EQ(client->last_failed_operation, "create");
    EXPECT_FALSE(client->request_in_flight());
}

// ---- a fake for what goes over the wire and replies the service never gives ----

class LobbyWebClientFake : public LobbyClientSuite {
protected:
    // The parts of one request the tests compare. A header that was not sent is stored as an empty
    // string.
    struct Seen {
        std::string method, path, body, authorization, content_type, accept, cache;
    };
    void SetUp() override {
        // The handler runs on the server's side while the test changes the reply and reads the
        // requests, so both go through mutex_.
        auto answer = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back({req.method, req.path, req.body, req.get_header_value("Authorization"),
                             req.get_header_value("Content-Type"), req.get_header_value("Accept"),
                             req.get_header_value("Cache-Control")});
            res.status = status_;
            res.set_content(reply_, "application/json");
        };
        server_.http().Get(MarrowbyLobbyClient::LOBBIES_PATH, answer);
        // GET is matched on the exact list path and POST on anything below it. A request to
        // another path does not reach the handler and is not recorded.
        server_.http().Post(R"(/api/games/marrowby-native/lobbies/.*)", answer);
        ASSERT_TRUE(server_.start());
    }
    void answer_with(int status, std::string body) {
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = status;
        reply_ = std::move(body);
    }
    // Returns a copy made under the lock, so the caller can read it while further requests arrive.
    // Before the first request it is an empty Seen.
    Seen last_seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_.empty() ? Seen{} : seen_.back();
    }
    Dictionary last_body() { return plume::json_parse_value(last_seen().body).as_dictionary(); }

    HttpsTestServer server_;
    std::mutex mutex_;
    std::vector<Seen> seen_;
    int status_ = 200;
    // This default answers GET and POST alike. Its lobby_x is the id the heartbeat is expected to
    // send back later.
    std::string reply_ = R"({"ok":true,"lobby":{"lobby_id":"lobby_x","code":"ABC123","viewer_id":"acct:1"}})";
};

TEST_F(LobbyWebClientFake, RequestsCarryTheirPathsBodiesAndHeaders) {
    auto client = start_client(server_.client_settings(), "");
    ASSERT_EQ(client->list_lobbies(), 0);
    ASSERT_TRUE(settle());
    Seen list = last_seen();
    EXPECT_EQ(list.method, "GET");
    EXPECT_EQ(list.path, "/api/games/marrowby-native/lobbies");
    EXPECT_EQ(list.body, "");
    EXPECT_EQ(list.authorization, "");
    EXPECT_EQ(list.content_type, "");
    EXPECT_EQ(list.accept, "application/json");
    EXPECT_EQ(list.cache, "no-store");

    client->configure("https://marrowby.test", " tok-1 ");
    ASSERT_EQ(client->list_lobbies(), 0);
    ASSERT_TRUE(settle());
    // The spaces around the configured token are cut off before it goes into the header.
    EXPECT_EQ(last_seen().authorization, "Bearer tok-1");

    ASSERT_EQ(client->join_lobby("ab-c12 xyz0123456789", " lobby id/../x "), 0);
    ASSERT_TRUE(settle());
    Seen join = last_seen();
    EXPECT_EQ(join.path, "/api/games/marrowby-native/lobbies/join");
    EXPECT_EQ(join.content_type, "application/json");
    EXPECT_EQ(join.authorization, "Bearer tok-1");
    // The dash and the space are dropped, letters become capitals and the rest is cut to 12
    // characters: ABC12XYZ0123456789 becomes ABC12XYZ0123.
    EXPECT_EQ(last_body().get_string("room_code"), "ABC12XYZ0123");
    // The lobby id loses its spaces and slashes but keeps its dots and its case, so " lobby
    // id/../x " becomes lobbyid..x.
    EXPECT_EQ(last_body().get_string("lobby_id"), "lobbyid..x");

    struct Clamp {
        std::string visibility;
        int64_t players;
        std::string sent_visibility;
        int64_t sent_players;
    };
    // Player counts are held to 1 through 4: 9 becomes 4, while 0 and -5 become 1. Only the exact
    // lower-case "code" keeps a lobby off the public list; "CODE" and "friends" are sent as
    // public.
    for (const Clamp& c : std::vector<Clamp>{{"public", 9, "public", 4},
                                             {"friends", 0, "public", 1},
                                             {"CODE", 2, "public", 2},
                                             {"code", -5, "code", 1}}) {
        ASSERT_EQ(client->create_lobby(c.visibility, c.players), 0);
        ASSERT_TRUE(settle());
        const Dictionary body = last_body();
        EXPECT_EQ(body.get_string("visibility"), c.sent_visibility) << c.visibility;
        EXPECT_EQ(body.get_int("max_players"), c.sent_players) << c.players;
        EXPECT_EQ(body.get_string("map"), "corvane_plaza");
        EXPECT_EQ(body.get_string("story_level"), "story_level_1");
    }
    // The heartbeat's first tick comes 45 s after the last create.
    const Seen create = last_seen();
    // 179 frames of 0.25 s end just short of the 45 s, and one more reaches them. Earlier creates
    // in the loop must not leave a timer behind that fires sooner.
    advance(44.75);
    EXPECT_EQ(last_seen().path, create.path);
    advance(0.25);
    ASSERT_TRUE(settle());
    EXPECT_EQ(last_seen().path, "/api/games/marrowby-native/lobbies/heartbeat");
    EXPECT_EQ(last_body().get_string("lobby_id"), "lobby_x");
}

TEST_F(LobbyWebClientFake, FailedRepliesReportTheirTexts) {
    auto client = start_client(server_.client_settings(), "tok");
    struct Case {
        int status;
        std::string body, text;
    };
    // Valid JSON, but the 100 nested arrays sit inside two objects and go deeper than the client
    // accepts. The reply is then treated like one that is no JSON object, although its lobby has
    // an id.
    const std::string nested =
        R"({"ok":true,"lobby":{"lobby_id":"deep","a":)" + std::string(100, '[') + std::string(100, ']') + "}}";
    // The run of x alone is MAX_REPLY_BYTES long, so the JSON around it pushes the reply over the
    // limit.
    const std::string oversize =
        R"({"ok":true,"lobbies":[")" + std::string(MarrowbyLobbyClient::MAX_REPLY_BYTES, 'x') + R"("]})";
    // The error text of the reply wins when there is one. Without it, an object that was not ok
    // counts as rejected, and a body that is no usable object is reported with its HTTP status.
    // Only a true ok counts as success, so the string "yes" does not.
    const std::vector<Case> cases = {
        {200, R"({"ok":true})", "Marrowby lobby response did not include a lobby."},
        {200, R"({"ok":true,"lobby":{}})", "Marrowby lobby response did not include a lobby."},
        {503, R"({"ok":false,"error":"lobby_store_down"})", "lobby_store_down"},
        {503, "<html>busy</html>", "Marrowby lobby request failed (HTTP 503)."},
        {200, R"({"ok":false})", "Marrowby lobby request was rejected."},
        {200, R"({"ok":"yes","error":"half"})", "half"},
        {200, "[1,2]", "Marrowby lobby request failed (HTTP 200)."},
        {200, nested, "Marrowby lobby request failed (HTTP 200)."},
        {200, oversize, "Marrowby lobby request could not reach the website."},
    };
    for (const Case& c : cases) {
        answer_with(c.status, c.body);
        // Cleared for each case, so the names must be exactly one request_failed and no signal
        // from the case before can hide a missing one.
        heard_ = {};
        ASSERT_EQ(client->create_lobby("public", 4), 0);
        ASSERT_TRUE(settle());
        EXPECT_EQ(heard_.names, std::vector<std::string>{"request_failed"}) << c.text;
        EXPECT_EQ(heard_.last("request_failed").as_string(), c.text);
        EXPECT_EQ(client->last_failed_operation, "create");
        EXPECT_TRUE(client->current_lobby.empty());
    }
    // A success clears the failed operation.
    answer_with(200, R"({"ok":true,"lobby":{"lobby_id":"lobby_y"}})");
    ASSERT_EQ(client->create_lobby("public", 4), 0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(client->last_failed_operation, "");
    EXPECT_EQ(client->current_lobby_id(), "lobby_y");
}

TEST_F(LobbyWebClientFake, ServiceTextsReachTheLogWithoutControlCharacters) {
    plume::LogCapture log;
    auto client = start_client(server_.client_settings(), "secret-token-value");
    // The newline and the escape character are JSON escapes here, so they become real control
    // characters only when the client parses the reply.
    answer_with(409, "{\"ok\":false,\"error\":\"full\\nMarrowby forged line\\u001b[31m\"}");
    ASSERT_EQ(client->create_lobby("public", 4), 0);
    ASSERT_TRUE(settle());
    // The player sees the text as the service sent it; the log sees it on one clean line.
    EXPECT_EQ(heard_.last("request_failed").as_string(), "full\nMarrowby forged line\x1b[31m");
    bool found = false;
    for (const auto& line : log.err()) {
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_EQ(line.find('\x1b'), std::string::npos);
        EXPECT_EQ(line.find("secret-token-value"), std::string::npos);
        // The newline has become a single space, so both halves of the text stand on one line. The
        // flag makes sure the refusal was logged at all; the checks above would also pass if it
        // were missing.
        found |= line.find("full Marrowby forged line") != std::string::npos;
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace marrowby::testing
