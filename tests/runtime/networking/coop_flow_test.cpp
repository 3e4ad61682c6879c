// The co-op client's per-frame service and the local officer's standing, on the booted runtime with
// a recording bridge.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "plume/format.hpp"
#include "support/clock_in.hpp"
#include "support/coop_probe.hpp"

namespace marrowby::testing {
namespace {

using plume::Array;
using plume::Dictionary;

// Each test boots the runtime afresh, then works in one of two ways: it queues server records on
// the recording bridge and steps a frame so the runtime takes them in, or it sets runtime fields
// directly and calls one co-op method. Results are read from the runtime's own fields and from
// what the bridge recorded. The bridge's lists grow over the whole test, so checks compare against
// a count taken beforehand.
class CoopFlow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.boot()); }
    CoopProbe& rt() { return h.runtime_as<CoopProbe>(); }
    RecordingBridge& bridge() { return *rt().bridge; }

    // A shared shift started by the server's event, as a member that is not the host.
    void start_shared_shift() {
        // Both records wait on the bridge until the single step below. The client id acct:2
        // differs from the host id acct:1 in the start record, and that difference makes this
        // member a guest.
        bridge().deliver(Dictionary{{"type", "connected"}, {"client_id", "acct:2"}});
        bridge().deliver(game_start("acct:1"));
        h.step();
        ASSERT_TRUE(rt().mp_game_active);
        ASSERT_EQ(rt().screen, "game");
    }

    Harness h{coop_options()};
};

TEST_F(CoopFlow, ASinglePlayerShiftIsLocalModeOnEveryFrame) {
    ASSERT_TRUE(bridge().is_open());
    ASSERT_TRUE(clock_in_to_mode(h, "standard"));
    ASSERT_TRUE(start_on_map(h, rt().selected_map));
    // Counted after the shift has started, so disconnects asked for while clocking in do not enter
    // the sum of five.
    const size_t before = bridge().disconnects.size();
    for (int frame = 0; frame < 5; ++frame) {
        // Both fields are spoiled before each step. If local mode were entered once and not on
        // each frame, the second pass would still read SOMETHING ELSE and 80.0.
        rt().mp_status = "SOMETHING ELSE";
        rt().mp_latency_ms = 80.0;
        h.step();
        EXPECT_EQ(rt().mp_status, "LOCAL MODE");
        EXPECT_EQ(rt().mp_latency_ms, -1.0);
    }
    // The bridge reports open while configured, so it is asked again every frame.
    EXPECT_EQ(bridge().disconnects.size(), before + 5);
    // A shift without a crew must not leak the officer's position to the bridge, even though the
    // bridge reports open.
    EXPECT_EQ(bridge().game_sent("player_state").size(), 0u);
}

TEST_F(CoopFlow, AnUnlinkedSendIsStillHandedToTheConfiguredBridge) {
    rt().account->linked = false;
    const size_t before = bridge().sent.size();
    rt().mp_send(Dictionary{{"type", "list_lobbies"}});
    // The status asks for a link, yet the record count still rises by one: the unlinked account
    // changes what the player reads, not whether a configured bridge receives the record.
    EXPECT_EQ(rt().mp_status, "LINK CORVANE ACCOUNT BEFORE MULTIPLAYER");
    EXPECT_EQ(bridge().sent.size(), before + 1);
}

TEST_F(CoopFlow, TwoRoomChangesInOneFrameRaiseTheSerialByTwoAndSendOnce) {
    start_shared_shift();
    h.step(6);  // the send timer runs through its first round
    // The serial may already have moved during the start, so the test checks the difference and
    // not an absolute number.
    const int64_t serial = rt().mp_room_transition_serial;
    const size_t before = bridge().game_sent("player_state").size();
    // Marking only raises the serial and makes the send due; the sending itself waits for the next
    // step. With a serial of 4, two marks give 6, and the one state sent carries 6.
    rt().mp_mark_room_transition();
    rt().mp_mark_room_transition();
    h.step();
    const auto states = bridge().game_sent("player_state");
    ASSERT_EQ(states.size(), before + 1);
    const Dictionary own = states.back().get("payload").as_dictionary();
    EXPECT_EQ(own.get_int("transition_serial"), serial + 2);
    EXPECT_TRUE(own.get_bool("room_transition"));
    EXPECT_EQ(own.get_string("room"), rt().current_room);
}

TEST_F(CoopFlow, ADownedOfficerSendsNoStateUntilAliveAgain) {
    start_shared_shift();
    rt().mp_apply_local_life_state("downed", "bitten");
    const size_t before = bridge().game_sent("player_state").size();
    // Thirty frames are far more than one send interval, so a state that slipped through while
    // downed would show in the count.
    h.step(30);
    EXPECT_EQ(bridge().game_sent("player_state").size(), before);
    // The timer rests at zero while downed, which makes a send due at once: a single step after
    // the return to alive adds exactly one state.
    EXPECT_EQ(rt().mp_state_send_timer, 0.0);
    rt().mp_apply_local_life_state("alive");
    h.step();
    EXPECT_EQ(bridge().game_sent("player_state").size(), before + 1);
}

TEST_F(CoopFlow, LifeStatesTheirFloatersAndWhatADownedOfficerLoses) {
    struct Row {
        const char* given;
        double hp;
        const char* state;
        double hp_after;
        const char* floater;
    };
    // A known state wins over the hit points, whatever its letter case. "unknown" is settled by
    // them: 0 gives eliminated, 25 gives alive. Downed keeps its 40 points, while eliminated at 60
    // drops to 0.
    const Row rows[] = {
        {"DOWNED", 40.0, "downed", 40.0, "DOWNED // WAITING FOR TEAM"},
        {"unknown", 0.0, "eliminated", 0.0, "ELIMINATED // WAITING FOR TEAM"},
        {"unknown", 25.0, "alive", 25.0, nullptr},
        {"eliminated", 60.0, "eliminated", 0.0, "ELIMINATED // WAITING FOR TEAM"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.given) + " at " + std::to_string(row.hp));
        auto& r = rt();
        // The rows share one runtime, so the state must go back to alive first; a row that
        // repeated the previous state would add no floater.
        r.mp_local_life_state = "alive";
        r.floaters.clear();
        r.player_hp = row.hp;
        r.bullets = Array{Dictionary{{"pos", plume::Vector2(1, 1)}}};
        r.joystick_vector = plume::Vector2(1, 0);
        r.hit_chain_count = 3;
        r.mp_apply_local_life_state(row.given, std::string(200, 'r'));
        EXPECT_EQ(r.mp_local_life_state, row.state);
        EXPECT_EQ(r.player_hp, row.hp_after);
        // The 200 characters handed in are cut to 120. This holds for the alive row as well, so
        // the reason is stored before or apart from the losses below.
        EXPECT_EQ(plume::utf8_length(r.mp_local_life_reason), 120u);
        if (!row.floater) {
            EXPECT_TRUE(r.floaters.empty());
            // An officer who stays alive keeps bullets in flight; the clearing belongs to the two
            // waiting states.
            EXPECT_EQ(r.bullets.size(), 1u);
            continue;
        }
        EXPECT_TRUE(r.bullets.empty());
        EXPECT_EQ(r.joystick_vector, plume::Vector2());
        EXPECT_EQ(r.hit_chain_count, 0);
        ASSERT_EQ(r.floater_texts(), std::vector<std::string>{row.floater});
        EXPECT_EQ(r.floater(row.floater)->pos, plume::Vector2(640, 185));
        // The same state again adds no second floater.
        r.mp_apply_local_life_state(row.state);
        EXPECT_EQ(r.floaters.size(), 1u);
    }
}

TEST_F(CoopFlow, TheGraceWindowFollowsTheLatency) {
    // The flag is enough for marking a room change; no start record or lobby is needed here.
    rt().mp_game_active = true;
    // Pairs of latency in milliseconds and window in seconds. An unmeasured latency of -1 and a
    // quick 50 both give 1.2, 250 gives 1.65 and 1000 gives 3.0.
    const std::pair<double, double> rows[] = {{-1.0, 1.2}, {250.0, 1.65}, {1000.0, 3.0}, {50.0, 1.2}};
    for (const auto& [latency, window] : rows) {
        rt().mp_latency_ms = latency;
        // Set above zero so that the zero checked below can only come from the mark, which makes
        // the next state due at once.
        rt().mp_state_send_timer = 0.04;
        rt().mp_mark_room_transition();
        EXPECT_NEAR(rt().mp_room_transition_grace_until - rt().t, window, 1e-9) << latency;
        EXPECT_EQ(rt().mp_state_send_timer, 0.0);
    }
    // Outside a shared shift a room change marks nothing.
    rt().mp_game_active = false;
    const int64_t serial = rt().mp_room_transition_serial;
    rt().mp_mark_room_transition();
    EXPECT_EQ(rt().mp_room_transition_serial, serial);
}

TEST_F(CoopFlow, TheBridgesLastErrorShowsOnlyWhileItIsNotOpen) {
    bridge().last_error = "Marrowby dedicated server connection failed: gone";
    h.step();
    EXPECT_NE(rt().mp_status, "MARROWBY DEDICATED SERVER CONNECTION FAILED: GONE");
    // An unconfigured bridge no longer reports open. The stored error has not changed since the
    // first step, so the new status comes from the open check alone, shown in upper case.
    bridge().configured = false;
    h.step();
    EXPECT_EQ(rt().mp_status, "MARROWBY DEDICATED SERVER CONNECTION FAILED: GONE");
}

TEST_F(CoopFlow, LocalModeKeepsTheLoadoutFlagAndClearsTheLinkReturn) {
    auto& r = rt();
    // The fields are filled with values that differ from the cleared ones, so that keeping and
    // clearing can be told apart.
    r.mp_profile_selected = true;
    r.mp_shared_configured = true;
    r.mp_account_link_return_pending = true;
    r.mp_room_transition_grace_until = 50.0;
    r.mp_ping_sent = Dictionary{{"n", int64_t(1)}};
    r.mp_enter_local_mode();
    EXPECT_TRUE(r.mp_profile_selected);
    EXPECT_TRUE(r.mp_shared_configured);
    EXPECT_FALSE(r.mp_account_link_return_pending);
    // An end time far below any running time means no grace window is open.
    EXPECT_EQ(r.mp_room_transition_grace_until, -999.0);
    EXPECT_TRUE(r.mp_ping_sent.empty());
    EXPECT_EQ(r.mp_status, "LOCAL MODE");
}

}  // namespace
}  // namespace marrowby::testing
