#include "service/service_fixture.hpp"

using namespace marrowby::testing;
using plume::Dictionary;

namespace {

class LocalServiceRelease : public LocalServiceSuite {};

TEST_F(LocalServiceRelease, CheckTable) {
    const std::string current = MARROWBY_SERVICE_RELEASE_VERSION;
    struct Case {
        std::string query;
        int status;
        bool available, update_available;
    };
    const Case cases[] = {
        {"game_key=marrowby&platform=linux&version=" + current, 200, true, false},
        {"game_key=marrowby&platform=windows&version=0.0.1", 200, true, true},
        {"game_key=marrowby&platform=linux&version=99.0.0", 200, true, false},
        {"game_key=marrowby&platform=plan9&version=0.0.1", 200, false, false},
        {"game_key=marrowby&version=0.0.1", 400, false, false},
    };
    for (const Case& c : cases) {
        const auto r = calls_->get("/api/games/releases/check?" + c.query, {{"Accept", "application/json"}});
        EXPECT_EQ(r.status, c.status) << c.query;
        const Dictionary reply = ServiceCalls::record(r);
        EXPECT_EQ(reply.get("ok", false).as_bool(), c.status == 200) << c.query;
        if (c.status != 200) continue;
        for (const char* key : {"latest_version", "download_url", "release_url", "available", "update_available",
                                "channel", "size_bytes", "windows_signed"}) {
            EXPECT_TRUE(reply.has(key)) << c.query << " lacks " << key;
        }
        EXPECT_EQ(reply.get("available", !c.available).as_bool(), c.available) << c.query;
        EXPECT_EQ(reply.get("update_available", !c.update_available).as_bool(), c.update_available) << c.query;
        if (c.available) {
            EXPECT_EQ(reply.get("latest_version", "").as_string(), current) << c.query;
            EXPECT_EQ(reply.get("download_url", "").as_string().rfind("https://marrowby.test/", 0), 0u) << c.query;
        }
    }
}

TEST_F(LocalServiceRelease, SeededNewerReleaseIsOffered) {
    ASSERT_EQ(calls_
                  ->post("/_local/releases",
                         rec({{"releases", plume::Array({rec({{"platform", "linux"},
                                                              {"version", "99.1.0"},
                                                              {"channel", "stable"},
                                                              {"size_bytes", 1536},
                                                              {"download_url", "https://marrowby.test/d/99"}})})}}),
                         service_->admin_token())
                  .status,
              200);
    const Dictionary reply =
        ServiceCalls::record(calls_->get("/api/games/releases/check?game_key=marrowby&platform=linux&version=0.18.2"));
    EXPECT_EQ(reply.get("latest_version", "").as_string(), "99.1.0");
    EXPECT_TRUE(reply.get("update_available", false).as_bool());
    EXPECT_EQ(reply.get("size_bytes", 0).as_int(), 1536);
}

}  // namespace
