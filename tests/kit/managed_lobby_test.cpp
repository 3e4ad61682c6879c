// The managed lobby session against the real local service: the deferred create while unlinked,
// the allocation hand-off, leaving during the allocation, a failed heartbeat, and a create that
// gets no answer (recovery and its retries).
#include <gtest/gtest.h>

#include "kit/kit_fixture.hpp"
#include "kit/managed_lobby_session.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"
#include "plume/os.hpp"
#include "support/temp_dir.hpp"

using namespace marrowby::testing;
using plume::Dictionary;
namespace msg = corvane::managed_lobby_message;

namespace {

class KitManagedLobby : public RealtimeSuite {
protected:
    void SetUp() override {
        RealtimeSuite::SetUp();
        previous_user_dir_ = plume::user_data_dir();
        plume::set_user_data_dir(device_.path());
    }
    void TearDown() override {
        tree_.reset();
        plume::set_user_data_dir(previous_user_dir_);
    }

    std::shared_ptr<corvane::CorvaneManagedLobbySession> session_on(const plume::HttpSettings& http) {
        auto s = std::make_shared<corvane::CorvaneManagedLobbySession>();
        corvane::WebsiteSettings website;
        website.website_root = "https://marrowby.test";
        website.api_base_url = "https://marrowby.test/api";
        website.http = http;
        s->account().set_website(website);
        s->account().set_clock(clock_);
        s->account().credential_settings.folder = device_.file("credentials");
        s->account().credential_settings.file_only = true;
        s->connect("status_changed", [this](const plume::Array& a) { statuses_.push_back(a.get(0, "").as_text()); });
        s->connect("admission_ready",
                   [this](const plume::Array& a) { admissions_.push_back(a.get(0, Dictionary()).as_dictionary()); });
        tree_ = std::make_unique<plume::SceneTree>();
        tree_->root()->add_child(s);
        s->configure("marrowby", "marrowby-v1", 4);
        return s;
    }
    // Frames of `delta` (the account's clock moving with them) until `done`; false after 20 s.
    bool run_until(const std::function<bool()>& done, double delta = 0.0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            clock_->advance_ms(static_cast<int64_t>(delta * 1000.0) + 100);
            tree_->step(delta);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    bool idle(const corvane::CorvaneManagedLobbySession& s) {
        return !s.active() && s.operation().empty() && s.cleanup_queue_size() == 0;
    }
    // The rooms of the game the service holds for the caller.
    size_t rooms_of(const std::string& token) {
        const auto reply =
            calls_->get("/api/games/rooms/list?game_key=marrowby", {{"Authorization", "Bearer " + token}});
        return ServiceCalls::record(reply).get("lobbies", plume::Array()).as_array().size();
    }
    // Creates the room through the deferred link: approves the code the session shows.
    void link_and_create(corvane::CorvaneManagedLobbySession& s) {
        s.create_lobby("code");
        ASSERT_TRUE(run_until([&] { return !s.account().pair_code.empty(); }));
        ASSERT_TRUE(run_until([&] { return !statuses_.empty() && statuses_.back().starts_with("Link code: "); }));
        EXPECT_EQ(statuses_.back(), plume::format(msg::LINK_CODE, {s.account().pair_code}));
        EXPECT_TRUE(s.current_lobby().empty()) << "nothing is created before the link";
        ASSERT_EQ(
            admin("/_local/pair/approve", rec({{"pair_code", s.account().pair_code}, {"username", "roomhost"}})).status,
            200);
        ASSERT_TRUE(run_until([&] { return !s.current_lobby().empty(); }));
    }
    void register_server() {
        Dictionary beat = heartbeat_body("managed-lobby-server");
        ASSERT_EQ(heartbeat(beat).status, 200);
    }

    std::shared_ptr<plume::TestClock> clock_ = std::make_shared<plume::TestClock>(plume::system_clock()->unix_time());
    TempDir device_{"kit-managed-lobby"};
    std::string previous_user_dir_;
    std::unique_ptr<plume::SceneTree> tree_;
    std::vector<std::string> statuses_;
    std::vector<Dictionary> admissions_;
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
    EXPECT_EQ(statuses_.back(), msg::BUSY);

    const std::string token = s->account().access_token;
    EXPECT_EQ(rooms_of(token), 1u);
    s->cancel();
    ASSERT_TRUE(run_until([&] { return idle(*s); }));
    EXPECT_EQ(s->requests_made(), (std::vector<std::string>{"create", "allocate", "release", "leave"}));
    EXPECT_EQ(rooms_of(token), 0u);
}

TEST_F(KitManagedLobby, LeaveDuringTheAllocationStoresItThenReleasesAndLeaves) {
    register_server();
    auto s = session_on(service_->client_settings());
    link_and_create(*s);
    ASSERT_EQ(s->operation(), "allocate");
    s->cancel();
    ASSERT_TRUE(run_until([&] { return idle(*s); }));
    EXPECT_TRUE(admissions_.empty()) << "a cancelled allocation is not handed on";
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
    EXPECT_EQ(s->requests_made(),
              (std::vector<std::string>{"create", "allocate", "heartbeat", "heartbeat", "release", "leave"}));
    EXPECT_TRUE(s->current_lobby().empty());
    EXPECT_TRUE(s->allocation().empty());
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
    ASSERT_TRUE(lost->account().is_linked());

    lost->create_lobby();
    ASSERT_TRUE(run_until([&] { return idle(*lost); }, 0.1));
    EXPECT_EQ(lost->requests_made(), (std::vector<std::string>{"create", "recover", "recover", "recover"}));
    EXPECT_EQ(statuses_.back(), msg::UNREACHABLE);
}

TEST_F(KitManagedLobby, RoomActionsAndLimits) {
    auto s = session_on(service_->client_settings());
    s->join_lobby("   ");
    EXPECT_EQ(statuses_.back(), msg::ENTER_CODE);
    EXPECT_FALSE(s->active());
    for (const auto& [asked, kept] : std::vector<std::pair<int, int>>{{1, 2}, {4, 4}, {99, 32}}) {
        s->configure("marrowby", "marrowby-v1", asked);
        EXPECT_EQ(s->max_players(), kept) << asked;
    }
}

TEST(KitManagedLobbyRows, TheRoomListRowNamesTheHostAndTheOccupancy) {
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
