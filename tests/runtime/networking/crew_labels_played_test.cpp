// A crew of four played through the real runtime: on the one spot a shared shift starts them on,
// the teammates' labels keep apart from one another and from the officer's own plate and stay on
// screen; the summary tells the crew's result; leaving the live shift asks once and says so.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "plume/canvas_recording.hpp"
#include "plume/text_layout.hpp"
#include "support/coop_probe.hpp"

namespace marrowby::testing {
namespace {

using plume::Array;
using plume::Dictionary;
using plume::Vector2;

// The co-op probe with the real payload handler: teammates' rows reach the replication code.
class CrewRuntime : public probe::RecordingRuntime {
public:
    // The fixture's hooks and the runtime share one account object through two pointers, so a
    // change made through either is seen by both.
    CrewRuntime() {
        account = std::make_shared<TestAccount>();
        account_bridge = account;
    }
    // Hands the runtime the very bridge the tests hold; records delivered there are the ones the
    // runtime fetches.
    std::shared_ptr<MarrowbyMultiplayerBridgeBase> _load_native_multiplayer_bridge() override { return bridge; }
    std::shared_ptr<RecordingBridge> bridge = std::make_shared<RecordingBridge>();
    std::shared_ptr<TestAccount> account;
};

// Ids and names of the three teammates. The lengths differ on purpose of the check: the longest
// has 23 characters, which makes a label wide enough to clash with its neighbours or run off the
// screen.
const char* const MATES[][2] = {
    {"acct:2", "NIGHTSHIFT DALE THE 3RD"},
    {"acct:3", "Rook"},
    {"acct:4", "Bishop"},
};

// Setup plays a whole entry into a shared shift as the host of a crew of four. Tests then move the
// crew through game records, act through the screen's own controls and judge the recorded frame,
// so that they cover the way from a network row to the drawn text. The runtime and its bridge live
// as long as the harness.
class CrewLabels : public ::testing::Test {
protected:
    void SetUp() override {
        HarnessOptions o;
        o.make_runtime = [] { return std::make_shared<CrewRuntime>(); };
        h = std::make_unique<Harness>(o);
        ASSERT_TRUE(h->boot());
        // The officer's own row comes first and the loop adds three more. These four rows are
        // where the labels' names and the crew size in the summary come from.
        Array rows{Dictionary{{"id", "acct:1"}, {"name", "GUARD-1001"}}};
        for (const auto& mate : MATES) rows.push_back(Dictionary{{"id", mate[0]}, {"name", mate[1]}});
        bridge().deliver(Dictionary{{"type", "connected"}, {"client_id", "acct:1"}});
        bridge().deliver(
            Dictionary{{"type", "lobby_state"},
                       {"lobby", Dictionary{{"lobby_id", "l-1"}, {"host_id", "acct:1"}, {"players", rows}}},
                       {"authoritative", true}});
        // The start follows the lobby record in the queue, so the crew is known by the time the
        // shift begins; one step handles all three records.
        bridge().deliver(game_start("acct:1"));
        h->step();
        ASSERT_TRUE(rt().mp_game_active);
        ASSERT_EQ(rt().screen, "game");
    }
    CrewRuntime& rt() { return h->runtime_as<CrewRuntime>(); }
    RecordingBridge& bridge() { return *rt().bridge; }

    // Every teammate reported where the officer stands, one of them downed.
    void crew_on_the_officer() {
        for (const auto& mate : MATES) {
            // Rook is the downed one, with no hit points left, so the layout is also tested with a
            // label for that state among the living.
            const bool downed = std::string(mate[1]) == "Rook";
            bridge().deliver(Dictionary{{"type", "game"},
                                        {"from", mate[0]},
                                        {"payload", Dictionary{{"kind", "player_state"},
                                                               {"id", mate[0]},
                                                               {"room", rt().current_room},
                                                               {"x", rt().player_pos.x},
                                                               {"y", rt().player_pos.y},
                                                               {"hp", downed ? 0.0 : 90.0},
                                                               {"max_hp", 110.0},
                                                               {"life_state", downed ? "downed" : "alive"}}}});
        }
        // One step after the whole loop brings all three rows in together, so no frame shows a
        // half-placed crew.
        h->step();
    }

    void from_server(Dictionary payload) {
        bridge().deliver(Dictionary{{"type", "game"}, {"from", "server"}, {"payload", payload}});
    }
    // Looks a control up by name on the current screen and clicks the middle of its area, so the
    // tests do not depend on coordinates. The step afterwards lets the click take effect before
    // the next lookup.
    void tap(const std::string& control) {
        for (const plume::Variant& c : rt().screen_controls(rt().screen))
            if (c.as_dictionary().get_string("name") == control) {
                h->click(c.as_dictionary().get("rect").as_rect2().get_center());
                h->step();
                // Leaves after the first match; the click may have changed the screen, and the
                // list being walked belongs to the old one.
                return;
            }
        // Records a failure without stopping the test, so the message names the missing control
        // and the screen while later checks still run.
        ADD_FAILURE() << "no control " << control << " on " << rt().screen;
    }

    std::unique_ptr<Harness> h;
};

TEST_F(CrewLabels, FourOfficersOnOneSpotReadNameByName) {
    struct Spot {
        const char* where;
        Vector2 at;
    };
    for (const Spot& spot :
         {Spot{"the start", rt().player_pos}, Spot{"the left edge", Vector2(14, 400)},
          Spot{"the right edge", Vector2(1270, 640)}, Spot{"under the top bar", Vector2(640, 150)}}) {
        SCOPED_TRACE(spot.where);
        // The officer is moved first, because the teammates' rows copy this position.
        rt().player_pos = spot.at;
        crew_on_the_officer();
        ASSERT_EQ(rt().mp_remote_players.size(), 3u);
        const plume::RecordingCanvas& frame = h->record_frame();
        // An empty list means the layout check found nothing to report in the frame, whichever
        // texts are involved; the loop below then looks at the names one by one.
        EXPECT_EQ(plume::describe_text_layout(plume::check_text_layout(frame)), std::vector<std::string>{});
        for (const auto& mate : MATES) {
            const plume::CanvasCall* name = frame.find_text(mate[1]);
            ASSERT_NE(name, nullptr) << mate[1];
            const plume::Rect2 box = name->text_box();
            EXPECT_GE(box.position.x, 0.0f) << mate[1];
            // The box must fit the screen's width of 1280. At the right edge the officer stands at
            // 1270, so a label centred there would reach past it unless it is shifted inward.
            EXPECT_LE(box.end().x, 1280.0f) << mate[1];
            // Names must stay below the top bar, hence 105 and not 0 as the limit.
            EXPECT_GE(box.position.y, 105.0f) << mate[1];
        }
    }
}

TEST_F(CrewLabels, TheSummaryOfACrewsWinCountsTheWholeCrew) {
    crew_on_the_officer();
    // Five kills by the crew, one reported twice; the officer's own tally is two.
    for (int64_t uid : {1, 2, 3, 3, 4, 5})
        from_server(Dictionary{{"kind", "authoritative_kill"},
                               {"uid", uid},
                               {"killer_id", uid < 3 ? "acct:1" : "acct:2"},
                               {"room", rt().current_room},
                               {"server_tick", uid * 10}});
    // Set by hand, since this test sends no own state row to carry the tally. It matches the two
    // kills, uid 1 and 2, credited to acct:1 above.
    rt().mp_authoritative_kills = 2;  // as the own state rows leave it
    from_server(Dictionary{{"kind", "authoritative_match_complete"},
                           {"success", true},
                           {"reason", "SHIFT COMPLETE // FINAL BOSS CLEARED"},
                           {"duration_seconds", 200.0},
                           {"wave", int64_t(6)},
                           {"bosses_defeated", int64_t(2)},
                           {"encounter", Dictionary()}});
    h->step();
    ASSERT_EQ(rt().screen, "summary");
    const plume::RecordingCanvas& frame = h->record_frame();
    EXPECT_TRUE(frame.has_text("SHIFT COMPLETE // FINAL BOSS CLEARED"));
    // The crew of 4 is the officer's lobby row plus the three teammates.
    EXPECT_TRUE(frame.has_text("INCIDENTS RESOLVED // CREW OF 4 // YOURS"));
    // Six reports arrive, but uid 3 came twice and counts once: 1, 2, 3, 4 and 5 make five for the
    // crew, beside the officer's two.
    EXPECT_TRUE(frame.has_text("5 // 2"));
    // Wave 6 and two bosses, both taken from the completion payload.
    EXPECT_TRUE(frame.has_text("6 // 2"));
    EXPECT_EQ(plume::describe_text_layout(plume::check_text_layout(frame)), std::vector<std::string>{});
}

TEST_F(CrewLabels, AbandoningALiveShiftAsksOnceAndIsCalledLeaving) {
    tap("II");
    ASSERT_TRUE(rt().game_paused);
    tap("ABANDON SHIFT");
    // The first tap must not end the shift; it only changes the wording on the menu, while the
    // control keeps the name used for lookup.
    EXPECT_EQ(rt().screen, "game");
    EXPECT_TRUE(h->record_frame().has_text("LEAVE THE SHIFT"));
    // Closing the menu forgets the question.
    tap("RESUME PATROL");
    tap("II");
    // After the menu was closed and opened again, this counts as a first tap once more. Had the
    // question been remembered, the shift would end here.
    tap("ABANDON SHIFT");
    EXPECT_EQ(rt().screen, "game");
    tap("ABANDON SHIFT");
    ASSERT_EQ(rt().screen, "summary");
    const plume::RecordingCanvas& frame = h->record_frame();
    EXPECT_TRUE(frame.has_text("LEFT THE SHIFT"));
    // Leaving by choice must not be reported as a defeat.
    EXPECT_FALSE(frame.has_text("OFFICER DOWN"));
    EXPECT_TRUE(frame.has_text("YOU LEFT THE SHIFT // YOUR CREW PLAYED ON WITHOUT YOU"));
}

}  // namespace
}  // namespace marrowby::testing
