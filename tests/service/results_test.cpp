/*
 * Posts signed match results to a running service and reads the stored rows back through the admin
 * call, checking that repeated posts of one match keep a single row and that an unsigned post
 * leaves the rows unchanged.
 */
#include "service/realtime_fixture.hpp"

using namespace marrowby::testing;
using plume::Dictionary;

namespace {

class LocalServiceResults : public RealtimeSuite {};

TEST_F(LocalServiceResults, AResultPostedThreeTimesIsStoredOnce) {
    const Dictionary result =
        rec({{"match_id", "match-7"}, {"lobby_id", "lobby-7"}, {"outcome", "cleared"}, {"players", plume::Array()}});
    for (int i = 0; i < 3; ++i) {
        const auto r = signed_post("/api/games/marrowby/server/result", result, "srv-results");
        ASSERT_EQ(r.status, 200) << i;
        const Dictionary reply = ServiceCalls::record(r);
        EXPECT_TRUE(reply.get("ok", false).as_bool()) << i;
        EXPECT_EQ(reply.get("match_id", "").as_string(), "match-7") << i;
        EXPECT_EQ(reply.get("lobby_id", "").as_string(), "lobby-7") << i;
    }
    // The lobby is the same as before and only the match id differs, so a second row here shows
    // that results are not merged by lobby.
    const auto other = signed_post("/api/games/marrowby/server/result",
                                   rec({{"match_id", "match-8"}, {"lobby_id", "lobby-7"}}), "srv-results");
    EXPECT_EQ(other.status, 200);
    const auto rows =
        ServiceCalls::record(admin("/_local/realtime/results", Dictionary())).get("results", plume::Array());
    // Three posts of match-7 and one of match-8 give 2 rows; the size must hold before rows[0] is
    // read below.
    ASSERT_EQ(rows.as_array().size(), 2u);
    const Dictionary first = rows.as_array()[0].as_dictionary();
    EXPECT_EQ(first.get("server_id", "").as_string(), "srv-results");
    EXPECT_EQ(first.get("result", Dictionary()).as_dictionary().get("outcome", "").as_string(), "cleared");
    // Unsigned, it is refused and stores nothing.
    EXPECT_EQ(calls_->post("/api/games/marrowby/server/result", rec({{"match_id", "match-9"}})).status, 401);
    EXPECT_EQ(ServiceCalls::record(admin("/_local/realtime/results", Dictionary()))
                  .get("results", plume::Array())
                  .as_array()
                  .size(),
              2u);
}

}  // namespace
