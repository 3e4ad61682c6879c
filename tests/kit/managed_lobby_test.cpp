// The managed lobby session against the real local service: the deferred create while unlinked,
// the allocation hand-off, leaving during the allocation, a failed heartbeat, and a create that
// gets no answer (recovery and its retries). Browser rows go through the loopback page, signed in
// at the service, whose held replies arrive as late as a test wants.
#include <gtest/gtest.h>

#include "kit/kit_fixture.hpp"
#include "kit/managed_lobby_session.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"
#include "plume/os.hpp"
#include "support/loopback_page.hpp"
#include "support/temp_dir.hpp"

using namespace marrowby::testing;
using plume::Dictionary;
namespace msg = corvane::managed_lobby_message;

namespace {

// Common ground for the session tests. The session's signals are gathered in `statuses_` and
// `admissions_`, which are not cleared between sessions of one test, so checks use `back()` or
// search the list. Time comes from `clock_`, which the helpers advance, and frames from `tree_`,
// so a session does its waiting work only while a test steps them.
class KitManagedLobby : public RealtimeSuite {
protected:
    void SetUp() override {
        RealtimeSuite::SetUp();
        previous_user_dir_ = plume::user_data_dir();
        plume::set_user_data_dir(device_.path());
    }
    void TearDown() override {
        // The tree goes first, while the vectors that the session's callbacks write to still
        // exist. Left to the destructor, `statuses_` and `admissions_` would be destroyed before
        // `tree_`, since members are destroyed in reverse order of declaration.
        tree_.reset();
        plume::reset_feature_tags();
        plume::set_user_data_dir(previous_user_dir_);
    }

    // Builds a session with its settings and callbacks in place before it joins a tree, then
    // configures it last. Each call replaces `tree_`, so a test that calls it twice steps only the
    // newest session.
    std::shared_ptr<corvane::CorvaneManagedLobbySession> session_on(const plume::HttpSettings& http,
                                                                    std::shared_ptr<LoopbackPage> page = nullptr) {
        auto s = std::make_shared<corvane::CorvaneManagedLobbySession>();
        s->set_clock(clock_);
        corvane::WebsiteSettings website;
        website.website_root = "https://marrowby.test";
        website.api_base_url = "https://marrowby.test/api";
        website.http = http;
        s->account().set_website(website);
        // Sessions of one test share this folder inside the temporary directory. A later session
        // given the same credential settings can thus start out linked, which the native recovery
        // test relies on.
        s->account().credential_settings.folder = device_.file("credentials");
        s->account().credential_settings.file_only = true;
        s->account().url_opener = [this](const std::string& url) {
            opened_.push_back(url);
            return true;
        };
        // Connected before the session enters the tree, so a status sent while it enters or is
        // configured is recorded too.
        s->connect("status_changed", [this](const plume::Array& a) { statuses_.push_back(a.get(0, "").as_text()); });
        s->connect("admission_ready",
                   [this](const plume::Array& a) { admissions_.push_back(a.get(0, Dictionary()).as_dictionary()); });
        tree_ = std::make_unique<plume::SceneTree>();
        if (page) {
            s->set_page(page);
            tree_->add_frame_service(page);
        }
        tree_->root()->add_child(s);
        s->configure("marrowby", "marrowby-v1", 4);
        return s;
    }
    // A browser build's session on a page signed in at the service as `username`, once the page's
    // session has linked its account.
    std::shared_ptr<corvane::CorvaneManagedLobbySession> browser_session(const std::string& username) {
        // Set before the session is made, so it is a browser build from its construction on.
        // `TearDown` resets the tags for the next test.
        plume::set_feature_tags({"web"});
        page_ = std::make_shared<LoopbackPage>("https://marrowby.test", "/Game/", service_->client_settings());
        EXPECT_TRUE(page_->sign_in(service_->admin_token(), username));
        auto s = session_on(service_->client_settings(), page_);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
        // function has to return the session.
        EXPECT_TRUE(run_until([&] { return s->account().is_linked(); }));
        return s;
    }
    // Frames of `delta` until `done`, the clock moving 10 ms a frame; false after 20 s.
    bool run_until(const std::function<bool()>& done, double delta = 0.0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            clock_->advance_ms(10);
            tree_->step(delta);
            // Real time for the service to answer; stepping without a pause would move the test
            // clock far ahead of the replies.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Nothing held, nothing running and no cleanup left to send. Requests that timed out but may
    // still be answered are not counted: a session can be idle while `late_request_count()` is 1,
    // so a test of late replies must check that number or `requests_made()` as well.
    bool idle(const corvane::CorvaneManagedLobbySession& s) {
        return !s.active() && s.operation().empty() && s.cleanup_queue_size() == 0;
    }
    // One frame after the clock jumps by `ms`.
    void jump_ms(int64_t ms) {
        clock_->advance_ms(ms);
        tree_->step(0.0);
    }
    // The rooms of the game the service holds for the caller (a token, or a page's cookie).
    size_t rooms_of(const std::string& token) { return rooms_with({{"Authorization", "Bearer " + token}}).size(); }
    plume::Array rooms_with(const plume::HttpHeaders& headers) {
        const auto reply = calls_->get("/api/games/rooms/list?game_key=marrowby", headers);
        return ServiceCalls::record(reply).get("lobbies", plume::Array()).as_array();
    }
    static plume::HttpHeaders page_session(const std::string& cookie) {
        return {{"Cookie", cookie}, {"X-CORVANE-Game-Web", "1"}};
    }
    // The service's allocation row of that id.
    Dictionary allocation_row(const std::string& id) {
        // Kept in a named variable so that the array outlives the loop below; before C++23,
        // temporaries inside a range-for's initialiser can be gone by the first pass.
        const auto rows = ServiceCalls::record(admin("/_local/realtime/allocations", Dictionary()))
                              .get("allocations", plume::Array());
        for (const plume::Variant& row : rows.as_array())
            if (row.as_dictionary().get_string("allocation_id") == id) return row.as_dictionary();
        return Dictionary();
    }
    bool has_status(std::string_view text) const {
        return std::find(statuses_.begin(), statuses_.end(), std::string(text)) != statuses_.end();
    }
    // Creates the room through the deferred link: approves the code the session shows.
    void link_and_create(corvane::CorvaneManagedLobbySession& s) {
        s.create_lobby("code");
        ASSERT_TRUE(run_until([&] { return !s.account().pair_code.empty(); }));
        // A second wait, since the code can be set on the account before the status that shows it
        // has been sent.
        ASSERT_TRUE(run_until([&] { return !statuses_.empty() && statuses_.back().starts_with("Link code: "); }));
        EXPECT_EQ(statuses_.back(), plume::format(msg::LINK_CODE, {s.account().pair_code}));
        EXPECT_TRUE(s.current_lobby().empty()) << "nothing is created before the link";
        ASSERT_EQ(
            admin("/_local/pair/approve", rec({{"pair_code", s.account().pair_code}, {"username", "roomhost"}})).status,
            200);
        ASSERT_TRUE(run_until([&] { return !s.current_lobby().empty(); }));
    }
    // Gives the service a game server to allocate. Tests that get as far as an allocation call it
    // before the room is created or joined.
    void register_server() {
        Dictionary beat = heartbeat_body("managed-lobby-server");
        ASSERT_EQ(heartbeat(beat).status, 200);
    }

    // Starts at the real time, so the session's idea of now is close to that of the service, which
    // does not follow this clock. The service's own time is moved with `shift_clock`.
    std::shared_ptr<plume::TestClock> clock_ = std::make_shared<plume::TestClock>(plume::system_clock()->unix_time());
    TempDir device_{"kit-managed-lobby"};
    std::string previous_user_dir_;
    std::unique_ptr<plume::SceneTree> tree_;
    std::vector<std::string> statuses_;
    std::vector<Dictionary> admissions_;
    std::vector<std::string> opened_;
    // Set by `browser_session` alone; a page handed straight to `session_on` is not kept here.
    std::shared_ptr<LoopbackPage> page_;
};

TEST_F(KitManagedLobby, UnlinkedCreateIsDeferredCreatedOnApprovalAllocatedAndCancelReleasesAndLeaves) {
    register_server();
    auto s = session_on(service_->client_settings());
    link_and_create(*s);
    EXPECT_EQ(s->current_lobby().get_string("room_code").size() > 0, true);
    ASSERT_TRUE(run_until([&] { return !admissions_.empty(); }));
    EXPECT_NE(std::find(statuses_.begin(), statuses_.end(), std::string(msg::CONNECTING)), statuses_.end());
    EXPECT_FALSE(admissions_[0].get("ticket", Dictionary()).as_dictionary().get_string("ticket").empty());

    // A second action is refused while a room is held.
    s->list_lobbies();
    // The refused listing sends nothing either: no list request shows up in the `requests_made()`
    // check at the end of this test.
    EXPECT_EQ(statuses_.back(), msg::BUSY);

    // Taken before the cancel, so that the count afterwards asks for the same account whatever the
    // session does meanwhile.
    const std::string token = s->account().access_token;
    EXPECT_EQ(rooms_of(token), 1u);
    s->cancel();
    ASSERT_TRUE(run_until([&] { return idle(*s); }));
    // The release comes before the leave, so the allocation is given back while the caller is
    // still a member of the room.
    EXPECT_EQ(s->requests_made(), (std::vector<std::string>{"create", "allocate", "release", "leave"}));
    EXPECT_EQ(rooms_of(token), 0u);
}

TEST_F(KitManagedLobby, LeaveDuringTheAllocationStoresItThenReleasesAndLeaves) {
    register_server();
    auto s = session_on(service_->client_settings());
    link_and_create(*s);
    // Holds because `link_and_create` steps no frame after the room appears. One more wait before
    // this line could let the allocation finish, and the test would then repeat the one above.
    ASSERT_EQ(s->operation(), "allocate");
    s->cancel();
    ASSERT_TRUE(run_until([&] { return idle(*s); }));
    EXPECT_TRUE(admissions_.empty()) << "a cancelled allocation is not handed on";
    // The cancel does not cut the allocation short. Its reply has to be read first, for without it
    // there would be nothing to name in the release.
    EXPECT_EQ(s->requests_made(), (std::vector<std::string>{"create", "allocate", "release", "leave"}));
    EXPECT_EQ(rooms_of(s->account().access_token), 0u);
}

TEST_F(KitManagedLobby, AFailedHeartbeatReleasesAndLeavesAndA404LeaveIsNotRetried) {
    register_server();
    auto s = session_on(service_->client_settings());
    link_and_create(*s);
    ASSERT_TRUE(run_until([&] { return !admissions_.empty(); }));
    // The first heartbeat comes at once; the member timeout then passes on the service.
    ASSERT_TRUE(run_until([&] { return s->requests_made().size() >= 3 && s->operation().empty(); }, 30.0));
    EXPECT_EQ(s->requests_made()[2], "heartbeat");
    shift_clock(91);
    ASSERT_TRUE(run_until([&] { return idle(*s); }, 30.0));
    // The second heartbeat fails after the shift and starts the cleanup. The leave appears once
    // although the service has already dropped the member: a 404 means there is no membership left
    // to end, so the leave counts as done.
    EXPECT_EQ(s->requests_made(),
              (std::vector<std::string>{"create", "allocate", "heartbeat", "heartbeat", "release", "leave"}));
    EXPECT_TRUE(s->current_lobby().empty());
    EXPECT_TRUE(s->allocation().empty());
}

TEST_F(KitManagedLobby, ARelease503IsTriedThreeTimesWhileTheLeaveGoesThrough) {
    register_server();
    auto s = session_on(service_->client_settings());
    link_and_create(*s);
    ASSERT_TRUE(run_until([&] { return !admissions_.empty(); }));
    // Set only once the allocation has succeeded, so the fault meets the release alone. The leave
    // belongs to another family and is answered as usual.
    ASSERT_EQ(admin("/_local/fail", rec({{"family", "allocation"}, {"status", 503}})).status, 200);
    s->cancel();
    ASSERT_TRUE(run_until([&] { return idle(*s); }));
    // The failed release does not hold up the leave, which goes out before the second try. After
    // the third 503 the release is given up, which empties the queue and lets `idle` become true.
    EXPECT_EQ(s->requests_made(),
              (std::vector<std::string>{"create", "allocate", "release", "leave", "release", "release"}));
    EXPECT_EQ(rooms_of(s->account().access_token), 0u);
}

TEST_F(KitManagedLobby, ACreateWithNoAnswerRunsTheRecoveryTriedThreeTimesNative) {
    // Linked at the real service, then the website goes away.
    auto s = session_on(service_->client_settings());
    s->link_account();
    ASSERT_TRUE(run_until([&] { return !s->account().pair_code.empty(); }));
    ASSERT_EQ(
        admin("/_local/pair/approve", rec({{"pair_code", s->account().pair_code}, {"username", "roomlost"}})).status,
        200);
    ASSERT_TRUE(run_until([&] { return s->account().is_linked(); }, 0.1));
    EXPECT_EQ(statuses_.back(), msg::LINKED);

    // A second session takes over the stored link but has an address where nothing listens, so its
    // requests fail without any reply. Only the `http` part of the website differs from the first
    // session's settings.
    auto lost = std::make_shared<corvane::CorvaneManagedLobbySession>();
    corvane::WebsiteSettings website = s->account().website();
    website.http = settings_for_port(closed_loopback_port());
    lost->account().set_website(website);
    lost->account().set_clock(clock_);
    lost->account().credential_settings = s->account().credential_settings;
    lost->connect("status_changed", [this](const plume::Array& a) { statuses_.push_back(a.get(0, "").as_text()); });
    s->queue_free();
    tree_->root()->add_child(lost);
    lost->configure("marrowby", "marrowby-v1", 4);
    // Checked before any frame is stepped, so the link can only come from the credentials the
    // first session saved.
    ASSERT_TRUE(lost->account().is_linked());

    lost->create_lobby();
    ASSERT_TRUE(run_until([&] { return idle(*lost); }, 0.1));
    // The create itself is not sent again. With no reply it is unknown whether the service made
    // the room, and a second create might make another, so the recovery asks what exists; after
    // three failed tries it ends.
    EXPECT_EQ(lost->requests_made(), (std::vector<std::string>{"create", "recover", "recover", "recover"}));
    EXPECT_EQ(statuses_.back(), msg::UNREACHABLE);
}

TEST_F(KitManagedLobby, BrowserCreateWithNoReplyTimesOutAfter20sThenRecoveryLeavesTheRoom) {
    auto s = browser_session("webhost");
    page_->hold_replies_to = "/api/games/rooms/create";
    // Read before the request goes out, so the timeout's edge can be worked out exactly however
    // many frames the wait takes.
    const int64_t sent_at = clock_->monotonic_ms();
    s->create_lobby("code");
    ASSERT_TRUE(run_until([&] { return page_->held.size() == 1; }));
    EXPECT_EQ(page_->sent.back().url, "https://marrowby.test/api/games/rooms/create");
    EXPECT_EQ(plume::http_header(page_->sent.back().headers, "X-CORVANE-Game-Web").value_or(""), "marrowby");
    EXPECT_EQ(rooms_with(page_session(page_->cookie)).size(), 1u) << "the service made the room all the same";

    // Jumps by what is left. If the wait above took 50 frames, 500 ms have gone and the jump is
    // 19499 ms, which lands on 19999; the next millisecond completes the 20 s and ends the
    // request.
    jump_ms(sent_at + 19999 - clock_->monotonic_ms());
    EXPECT_EQ(s->operation(), "create");
    jump_ms(1);
    EXPECT_TRUE(has_status(msg::TOO_LONG));
    // The timed-out create is not forgotten: it moves to the late requests, where its reply can
    // still be matched.
    EXPECT_EQ(s->late_request_count(), 1u);
    ASSERT_TRUE(run_until([&] { return idle(*s); }));
    EXPECT_EQ(s->requests_made(), (std::vector<std::string>{"create", "recover", "leave"}));
    EXPECT_TRUE(rooms_with(page_session(page_->cookie)).empty());

    // The create's reply, late, names a room already left: one leave, and its 404 is not retried.
    ASSERT_TRUE(page_->deliver_held());
    // Being idle is not enough to wait for, as the session is already idle before it handles the
    // late reply. The fourth request shows that the leave was really sent.
    ASSERT_TRUE(run_until([&] { return idle(*s) && s->requests_made().size() == 4; }));
    EXPECT_EQ(s->requests_made().back(), "leave");
    EXPECT_EQ(s->late_request_count(), 0u);
}

TEST_F(KitManagedLobby, BrowserLateAllocationIsReleasedWithinTenMinutesAndIgnoredLater) {
    register_server();
    // One case on each side of the ten-minute limit for late replies: 5 minutes is 300000 ms and
    // 11 minutes is 660000 ms, against a limit of 600000 ms.
    const struct Case {
        int64_t minutes;
        bool released;
    } cases[] = {{5, true}, {11, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minutes);
        // A user of its own for each case, so no room or allocation of the first case counts in
        // the second. The page is new as well, so `held` starts empty.
        auto s = browser_session("weblate" + std::to_string(c.minutes));
        page_->hold_replies_to = "/api/games/realtime/allocate";
        s->create_lobby("code");
        ASSERT_TRUE(run_until([&] { return page_->held.size() == 1; }));
        jump_ms(20000);
        ASSERT_TRUE(run_until([&] { return idle(*s); }));
        // No release yet, because the allocation's id is in the reply that is still held. The room
        // is known, so it can be left at once without a recovery.
        EXPECT_EQ(s->requests_made(), (std::vector<std::string>{"create", "allocate", "leave"}));
        EXPECT_TRUE(admissions_.empty());

        jump_ms(c.minutes * 60000);
        EXPECT_EQ(s->late_request_count(), c.released ? 1u : 0u);
        // The held reply's third argument is its body. The id is read here, before delivery, so
        // that the service's row can be checked even in the case where the session ignores the
        // reply.
        const Dictionary late = plume::json_parse_value(page_->held.front().args.get(2).as_text()).as_dictionary();
        const std::string id = late.get_string("allocation_id");
        ASSERT_FALSE(id.empty());
        ASSERT_TRUE(page_->deliver_held());
        ASSERT_TRUE(run_until([&] { return idle(*s); }));
        if (c.released) {
            EXPECT_EQ(s->requests_made().back(), "release");
            EXPECT_FALSE(allocation_row(id).get("released_at").is_null());
        } else {
            EXPECT_EQ(s->requests_made().size(), 3u) << "a reply after ten minutes is ignored";
            EXPECT_TRUE(allocation_row(id).get("released_at").is_null());
        }
    }
}

TEST_F(KitManagedLobby, BrowserLateJoinDuringANewJoinForThatCodeDoesNotLeaveIt) {
    register_server();
    // The host's room is made with direct calls under a separate session cookie, so
    // `requests_made()` below shows only what the guest does.
    const std::string host =
        ServiceCalls::record(admin("/_local/session", rec({{"username", "roomowner"}}))).get_string("cookie");
    const auto made = calls_->post("/api/games/rooms/create",
                                   rec({{"game_key", "marrowby"},
                                        {"protocol_version", "marrowby-v1"},
                                        {"visibility", "code"},
                                        {"max_players", 4}}),
                                   "", page_session(host));
    const std::string code =
        ServiceCalls::record(made).get("lobby", Dictionary()).as_dictionary().get_string("room_code");
    ASSERT_FALSE(code.empty());

    auto s = browser_session("webguest");
    page_->hold_replies_to = "/api/games/rooms/join";
    s->join_lobby(code);
    ASSERT_TRUE(run_until([&] { return page_->held.size() == 1; }));
    jump_ms(20000);
    // The recovery finds the room joined all the same and leaves it.
    ASSERT_TRUE(run_until([&] { return idle(*s); }));
    EXPECT_EQ(s->requests_made(), (std::vector<std::string>{"join", "recover", "leave"}));
    EXPECT_TRUE(rooms_with(page_session(page_->cookie)).empty());

    s->join_lobby(code);
    // Two replies are held now, the first join's in front. Delivering one therefore hands the old
    // reply to a session that is busy with the new join.
    ASSERT_TRUE(run_until([&] { return page_->held.size() == 2; }));
    ASSERT_TRUE(page_->deliver_held());  // the first join's reply, late
    tree_->step(0.0);
    EXPECT_EQ(s->late_request_count(), 0u);
    EXPECT_EQ(s->cleanup_queue_size(), 0u) << "no leave queued for the room being joined again";
    // Join, recover, leave and the second join. A leave for the late reply would be the fifth, and
    // would take the guest out of the room it is joining.
    EXPECT_EQ(s->requests_made().size(), 4u);
    page_->hold_replies_to.clear();
    ASSERT_TRUE(page_->deliver_held());
    ASSERT_TRUE(run_until([&] { return !admissions_.empty(); }));
    EXPECT_EQ(s->requests_made(), (std::vector<std::string>{"join", "recover", "leave", "join", "allocate"}));
    EXPECT_EQ(s->current_lobby().get_string("room_code"), code);
    EXPECT_EQ(rooms_with(page_session(page_->cookie)).size(), 1u);
}

TEST_F(KitManagedLobby, BrowserPathsSignInAndARefusedPage) {
    auto s = browser_session("webpaths");
    page_->hold_requests = true;
    // The page has already carried calls for the sign-in, so the listing is recognised by the
    // count growing by one.
    const size_t before = page_->calls.size();
    s->sandbox = true;
    s->list_lobbies();
    ASSERT_EQ(page_->calls.size(), before + 1);
    // A reference into the page's own record, so it is read before anything else can add a call.
    const plume::Array& args = page_->calls.back().args;
    EXPECT_EQ(args.get(1).as_text(), "GET");
    EXPECT_EQ(args.get(2).as_text(), "/SandBox/api/games/rooms/list?game_key=marrowby&protocol_version=marrowby-v1");
    EXPECT_EQ(args.get(4).as_text(), "X-CORVANE-Game-Web");
    EXPECT_EQ(args.get(5).as_text(), "marrowby");
    s->cancel();
    // The page holds the listing and never answers it, so the clock is taken to the 20 s timeout
    // for the session to come to rest.
    jump_ms(20000);
    ASSERT_TRUE(run_until([&] { return idle(*s); }));

    s->link_account();
    EXPECT_EQ(opened_, (std::vector<std::string>{"https://marrowby.test/login"}));
    EXPECT_EQ(statuses_.back(), msg::SIGN_IN);

    // A page without the fetch object refuses: the create and its recoveries end at once.
    auto bare = std::make_shared<LoopbackPage>("https://marrowby.test", "/Game/", service_->client_settings());
    bare->installs = false;
    auto refused = session_on(service_->client_settings(), bare);
    tree_->step(0.0);
    refused->create_lobby();
    // Checked without stepping a frame: the refusals come back inside `create_lobby`, so the
    // create and its three recoveries are over when it returns.
    EXPECT_TRUE(idle(*refused));
    EXPECT_EQ(refused->requests_made(), (std::vector<std::string>{"create", "recover", "recover", "recover"}));
    EXPECT_EQ(statuses_.back(), msg::SESSION_UNAVAILABLE);
}

TEST_F(KitManagedLobby, RoomActionsAndLimits) {
    auto s = session_on(service_->client_settings());
    s->join_lobby("   ");
    EXPECT_EQ(statuses_.back(), msg::ENTER_CODE);
    EXPECT_FALSE(s->active());
    // The player limit is held between 2 and 32: 1 is raised to 2, 4 stays, and 99 is lowered to
    // 32.
    for (const auto& [asked, kept] : std::vector<std::pair<int, int>>{{1, 2}, {4, 4}, {99, 32}}) {
        s->configure("marrowby", "marrowby-v1", asked);
        EXPECT_EQ(s->max_players(), kept) << asked;
    }
}

TEST(KitManagedLobbyRows, TheRoomListRowNamesTheHostAndTheOccupancy) {
    // The cases show which name wins: a player with the role host, then `host_name`, then the
    // room's `name`, then "Room" with the code. In the last row the 7 is no dictionary and is
    // passed over, Bo is only a member, so Cy is shown rather than Ann. Missing counts read as 0
    // of 4.
    struct Case {
        const char* json;
        const char* text;
    } cases[] = {
        {R"({"room_code":"ABCD"})", "Room ABCD · ABCD · 0/4 · Join"},
        {R"({"room_code":"ABCD","name":"Den","player_count":2,"max_players":6})", "Den · ABCD · 2/6 · Join"},
        {R"({"room_code":"ABCD","name":"Den","host_name":"Ann"})", "Ann · ABCD · 0/4 · Join"},
        {R"({"room_code":"ABCD","host_name":"Ann","players":[7,{"role":"member","name":"Bo"},{"role":"host","name":"Cy"}]})",
         "Cy · ABCD · 0/4 · Join"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(corvane::managed_lobby_row_text(plume::json_parse_value(c.json).as_dictionary()), c.text) << c.json;
}

}  // namespace
