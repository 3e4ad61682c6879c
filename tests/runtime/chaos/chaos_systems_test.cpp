// The chaos pack's timed systems through their worked cases: buffs and their end notices, the
// shift chew, the headphones, the police call and the UFO beacon.
#include <gtest/gtest.h>

#include <set>

#include "game/map_library.hpp"
#include "support/recording_runtime.hpp"

namespace {

using plume::Array;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

// Steps the chaos systems by hand on a ChaosSystemsProbe, with no booted program. A test sets
// timers, gear or enemies, fixes the draw through a seed where the pick matters, calls an update
// or apply method, and then reads what the probe gathered: floaters, sounds, hits, messages and
// the number of saves. The test passes the frame length itself, so timers can be compared with
// exact values. Saves and messages stop at the probe, and so do hits unless real_damage is set.
class ChaosSystemsProbe : public marrowby::probe::RecordingRuntime {
public:
    std::set<std::string> worn;
    std::vector<std::pair<int64_t, double>> hits;
    std::vector<Dictionary> sent;
    int saves = 0;
    // Hits reach the real outgoing damage only when asked (the shared-run case).
    bool real_damage = false;

    // Gear is whatever the test puts in worn, so putting an item on or taking it off is a plain
    // assignment.
    MARROWBY_OP_has_special_equipment { return worn.contains(item_id); }
    MARROWBY_OP_save_game { ++saves; }
    MARROWBY_OP_mp_send { sent.push_back(message); }
    bool mp_local_player_can_act() override { return true; }
    MARROWBY_OP_discover_room_objects { note("discover " + room_id); }
    // The hit is noted before it is passed on. With real_damage off it changes no enemy, so the
    // noted indices match the array the test built.
    MARROWBY_OP_deal_enemy_damage {
        hits.emplace_back(index, amount);
        if (real_damage) RuntimeChaos::deal_enemy_damage(index, amount);
    }

    int64_t stat(const std::string& key) const {
        return save_data.get("stats", Dictionary()).as_dictionary().get(key, 0).as_int();
    }
    double dazed(size_t i) const { return enemies[i].as_dictionary().get("dazed", 0.0).as_float(); }
};

// A seed whose first pick among `count` chew effects is `wanted`: the pick is the first draw.
uint64_t seed_picking(int64_t wanted, int64_t count) {
    // Has no upper limit: wanted has to lie between 0 and count - 1, or no seed can match.
    for (uint64_t seed = 1;; ++seed) {
        // A new generator for each candidate, so the number compared is the first one after
        // seeding, as it will be in chew.
        plume::RandomNumberGenerator rng(seed);
        if (rng.randi_range(0, count - 1) == wanted) return seed;
    }
}

// Positions in the draw of seven effects made outside a shared run. A shared run draws from six,
// where 6 cannot come up.
constexpr int64_t PAID_BREAK = 4, INCIDENT_FREEZE = 5, DISPATCH_ERROR = 6;
constexpr int64_t RAPID_RESPONSE = 0;

void chew(ChaosSystemsProbe& rt, int64_t pick) {
    // Seeds directly before the pick, since a draw in between would shift it. The count has to
    // equal the runtime's own, because the same seed can give another pick from another range.
    rt.rng.set_seed(seed_picking(pick, rt.mp_game_active ? 6 : 7));
    rt.apply_random_shift_chew();
}

TEST(ChaosBuffs, EndNoticesShowTheLastBuffEndingInAFrame) {
    ChaosSystemsProbe rt;
    rt.pink_sugar_timer = 0.05;
    // A frame of 0.1 s overshoots the 0.05 s left; the timer stops at exactly 0 and does not go to
    // -0.05.
    rt.update_chaos_systems(0.1);
    EXPECT_EQ(rt.pink_sugar_timer, 0.0);
    EXPECT_EQ(rt.buff_notice_title, "SUGAR RUSH ENDED");
    EXPECT_EQ(rt.buff_notice_detail, "Movement speed returned to normal.");
    EXPECT_DOUBLE_EQ(rt.buff_notice_duration, 1.2);
    EXPECT_EQ(rt.buff_notice_color, plume::Color::from_hex("#94a7a8"));

    // A buff already at zero announces nothing; of several ending together the last listed wins.
    rt.buff_notice_title.clear();
    rt.update_chaos_systems(0.1);
    EXPECT_EQ(rt.buff_notice_title, "");
    rt.pink_sugar_timer = 0.05;
    rt.steroid_timer = 0.1;
    rt.slushie_timer = 0.02;
    rt.flow_state_timer = 0.3;
    // Three timers run out here, while flow state goes from 0.3 to 0.2. The notice goes to the
    // power injection although the slushie was set after it and had less time left, so neither of
    // those decides the winner.
    rt.update_chaos_systems(0.1);
    EXPECT_EQ(rt.buff_notice_title, "POWER INJECTION ENDED");
    EXPECT_DOUBLE_EQ(rt.buff_notice_duration, 1.35);
    EXPECT_NEAR(rt.flow_state_timer, 0.2, 1e-12);
    rt.update_chaos_systems(0.5);
    EXPECT_EQ(rt.buff_notice_title, "FLOW STATE ENDED");
    EXPECT_DOUBLE_EQ(rt.buff_notice_duration, 1.25);
}

TEST(ShiftChew, PaidBreakHealsOnItsTickUpToTheMaximumAndEndsWithAFloater) {
    ChaosSystemsProbe rt;
    rt.player_max_hp = 110;
    rt.player_hp = 50;
    chew(rt, PAID_BREAK);
    EXPECT_EQ(rt.shift_chew_effect, "paid_break");
    EXPECT_DOUBLE_EQ(rt.shift_chew_timer, 10.0);
    ASSERT_NE(rt.floater("SHIFT CHEW // PAID BREAK // 10s"), nullptr);
    EXPECT_EQ(rt.buff_notice_title, "SHIFT CHEW // PAID BREAK");
    EXPECT_EQ(rt.buff_notice_detail, "Regenerates health while active. // 10s");
    EXPECT_EQ(rt.run_shift_chews, 1);
    EXPECT_EQ(rt.stat("shift_chews_used"), 1);
    EXPECT_EQ(rt.sounds, std::vector<std::string>{"pickup@-6"});
    EXPECT_EQ(rt.saves, 1);

    // First heal after 0.1 s, then every 0.65 s: at 0.1, 0.75, 1.4 over the first 1.5 s.
    for (int i = 0; i < 15; ++i) rt.update_chaos_systems(0.1);
    // Three heals took 50 to 59, so one heal is worth 3.
    EXPECT_DOUBLE_EQ(rt.player_hp, 59.0);
    // From 109 a heal of 3 would give 112, so the cap at 110 shows. About 8.5 s are left, and the
    // limit of 100 steps (10 s) is enough to run them out.
    rt.player_hp = 109;
    for (int i = 0; i < 100 && rt.shift_chew_timer > 0; ++i) rt.update_chaos_systems(0.1);
    EXPECT_DOUBLE_EQ(rt.player_hp, 110.0);
    EXPECT_EQ(rt.shift_chew_effect, "");
    EXPECT_NE(rt.floater("SHIFT CHEW EFFECT ENDED"), nullptr);

    // The server owns health in a shared run.
    ChaosSystemsProbe shared;
    // Set by hand, because a shared run does not draw the paid break.
    shared.shift_chew_effect = "paid_break";
    shared.shift_chew_timer = 5;
    shared.mp_game_active = true;
    shared.player_hp = 50;
    // 2 s cover three heal periods of 0.65 s (1.95 s), and health still stays at 50.
    for (int i = 0; i < 20; ++i) shared.update_chaos_systems(0.1);
    EXPECT_DOUBLE_EQ(shared.player_hp, 50.0);
}

TEST(ShiftChew, ATimedChewReplacesTheRunningOneAndInstantsLeaveItAlone) {
    ChaosSystemsProbe rt;
    chew(rt, RAPID_RESPONSE);
    EXPECT_DOUBLE_EQ(rt.shift_chew_timer, 15.0);
    rt.update_chaos_systems(1.0);
    // 14 s of the first chew are left here. The result is 10, the paid break's own length, not 14
    // or a sum of 24.
    chew(rt, PAID_BREAK);
    EXPECT_EQ(rt.shift_chew_effect, "paid_break");
    EXPECT_DOUBLE_EQ(rt.shift_chew_timer, 10.0);
    EXPECT_DOUBLE_EQ(rt.chaos_attack_speed_mult("baton"), 1.0);

    // No update runs between these two chews, so the 10 s have to come through both untouched.
    chew(rt, INCIDENT_FREEZE);
    chew(rt, DISPATCH_ERROR);
    EXPECT_EQ(rt.shift_chew_effect, "paid_break");
    EXPECT_DOUBLE_EQ(rt.shift_chew_timer, 10.0);
    EXPECT_EQ(rt.run_shift_chews, 4);
}

TEST(ShiftChew, IncidentFreezeDazesOrdinaryThreatsOfTheRoomOnly) {
    ChaosSystemsProbe rt;
    rt.current_room = "lobby";
    rt.enemies = Array{Dictionary{{"room", "lobby"}, {"boss", true}}, Dictionary{{"room", "lobby"}, {"rare", true}},
                       Dictionary{{"room", "lobby"}}, Dictionary{{"room", "vault"}}};
    // The daze is 3.4 s for an ordinary threat and 0.65 of that, 2.21 s, for a rare one. The boss
    // and the enemy in the vault stay at 0, which is why the floater counts two.
    chew(rt, INCIDENT_FREEZE);
    EXPECT_DOUBLE_EQ(rt.dazed(0), 0.0);
    EXPECT_NEAR(rt.dazed(1), 2.21, 1e-12);
    EXPECT_DOUBLE_EQ(rt.dazed(2), 3.4);
    EXPECT_DOUBLE_EQ(rt.dazed(3), 0.0);
    EXPECT_NE(rt.floater("SHIFT CHEW // INCIDENT FREEZE x2"), nullptr);
    EXPECT_EQ(rt.shift_chew_effect, "");
}

TEST(ShiftChew, DispatchErrorIsOneChewAndOneSuccessfulCallSavedTwice) {
    ChaosSystemsProbe rt;
    chew(rt, DISPATCH_ERROR);
    // The order matters: the chew announces itself before the call it sets off. With no enemies
    // about, the call still counts as a success.
    EXPECT_EQ(rt.floater_texts(),
              (std::vector<std::string>{"SHIFT CHEW // DISPATCH ERROR", "POLICE RESPONSE // 0 THREATS ADDRESSED"}));
    EXPECT_EQ(rt.run_shift_chews, 1);
    EXPECT_EQ(rt.run_police_calls, 1);
    EXPECT_EQ(rt.stat("shift_chews_used"), 1);
    EXPECT_EQ(rt.stat("police_calls_used"), 1);
    EXPECT_EQ(rt.stat("police_calls_successful"), 1);
    // One save from the chew and one from the police call inside it.
    EXPECT_EQ(rt.saves, 2);
}

TEST(ShiftChew, ASharedRunNeverPicksThePaidBreak) {
    ChaosSystemsProbe rt;
    rt.mp_game_active = true;
    std::set<std::string> picked;
    // With six effects to draw from, 300 picks make it all but impossible, (5/6)^300, to miss a
    // given one by chance.
    for (int i = 0; i < 300; ++i) {
        // Instant chews leave the running effect in place, so without this their picks would
        // repeat the last name. Cleared, they show up in the set as the empty string.
        rt.shift_chew_effect.clear();
        rt.apply_random_shift_chew();
        picked.insert(rt.shift_chew_effect);
    }
    EXPECT_EQ(picked,
              (std::set<std::string>{"", "rapid_response", "overtime_rush", "paperwork_magnet", "ghost_protocol"}));
}

TEST(PoliceCall, ASuccessHitsEveryThreatOfTheRoomAndBossesLess) {
    ChaosSystemsProbe rt;
    rt.current_room = "lobby";
    rt.enemies = Array{Dictionary{{"room", "lobby"}, {"hp", 40.0}}, Dictionary{{"room", "vault"}, {"hp", 40.0}},
                       Dictionary{{"room", "lobby"}, {"hp", 5000.0}, {"boss", true}},
                       Dictionary{{"room", "lobby"}, {"hp", 1200.0}}};
    rt.apply_police_call(true);
    // The vault enemy at index 1 is left out. 999 is far above 40 hp but would not fell 1200, so
    // that threat takes 1250, 50 more than it has. The boss takes 180 of its 5000.
    EXPECT_EQ(rt.hits, (std::vector<std::pair<int64_t, double>>{{0, 999.0}, {2, 180.0}, {3, 1250.0}}));
    const auto* f = rt.floater("POLICE RESPONSE // 3 THREATS ADDRESSED");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->center);
    EXPECT_EQ(rt.sounds, std::vector<std::string>{"radio@-4"});
    EXPECT_EQ(rt.stat("police_calls_successful"), 1);
    EXPECT_EQ(rt.saves, 1);
}

TEST(PoliceCall, UnforcedCallsSucceedAboutSevenTimesInTenAndEveryCallSaves) {
    ChaosSystemsProbe rt;
    rt.rng.set_seed(7);
    for (int i = 0; i < 1000; ++i) rt.apply_police_call();
    EXPECT_EQ(rt.run_police_calls, 1000);
    EXPECT_EQ(rt.stat("police_calls_used"), 1000);
    // The margin accepts 675 to 765, roughly three standard deviations of 14 around a rate of
    // 0.72. The fixed seed makes the result repeatable.
    EXPECT_NEAR(rt.stat("police_calls_successful"), 720, 45);
    EXPECT_EQ(rt.saves, 1000);
    // Failed calls play the radio at -14 and successes do not, so this count and the successes add
    // up to 1000.
    EXPECT_EQ(rt.sound_count("radio@-14"), 1000 - rt.stat("police_calls_successful"));
    EXPECT_NE(rt.floater("POLICE CALL // UNITS UNAVAILABLE"), nullptr);
}

TEST(PoliceCall, InASharedRunTheHitsBecomeDamageClaims) {
    ChaosSystemsProbe rt;
    // Lets the hit through to the real damage method, which posts the claim in a shared run.
    // Otherwise the hit would stop at the probe and sent would stay empty.
    rt.real_damage = true;
    rt.mp_game_active = true;
    rt.current_room = "lobby";
    rt.enemies = Array{Dictionary{{"uid", 11}, {"room", "lobby"}, {"hp", 40.0}},
                       Dictionary{{"uid", 12}, {"room", "lobby"}, {"hp", 900.0}, {"boss", true}}};
    rt.apply_police_call(true);
    std::vector<int64_t> uids;
    for (const Dictionary& m : rt.sent) {
        const Dictionary payload = m.get("payload").as_dictionary();
        EXPECT_EQ(payload.get("kind"), Variant("enemy_damage"));
        uids.push_back(payload.get("uid").as_int());
    }
    EXPECT_EQ(uids, (std::vector<int64_t>{11, 12}));
    // The local hp has not moved: the hit went out as a claim instead of being taken off here.
    EXPECT_DOUBLE_EQ(rt.enemies[0].as_dictionary().get("hp").as_float(), 40.0);
}

TEST(Headphones, FlowStateEighteenSecondsAfterPuttingThemOnAndNoWaitDuringIt) {
    ChaosSystemsProbe rt;
    rt.worn = {"headphones"};
    // Uses up 17 of the 18 s, so a single step more would start the flow state.
    for (int i = 0; i < 17; ++i) rt.update_chaos_systems(1.0);
    EXPECT_DOUBLE_EQ(rt.flow_state_timer, 0.0);
    // Taken off and put back on: the wait starts over.
    rt.worn.clear();
    // This update sees the headphones off, and that sets the wait back to its full 18 s.
    rt.update_chaos_systems(1.0);
    EXPECT_DOUBLE_EQ(rt.headphones_cycle_timer, 18.0);
    rt.worn = {"headphones"};
    for (int i = 0; i < 17; ++i) rt.update_chaos_systems(1.0);
    EXPECT_DOUBLE_EQ(rt.flow_state_timer, 0.0);
    rt.update_chaos_systems(1.0);
    EXPECT_DOUBLE_EQ(rt.flow_state_timer, 10.0);
    EXPECT_NE(rt.floater("HEADPHONES // FLOW STATE // +MOVE +ATTACK +DAMAGE"), nullptr);
    EXPECT_EQ(rt.buff_notice_title, "FLOW STATE");
    EXPECT_EQ(rt.sounds, std::vector<std::string>{"levelup@-12"});
    const double next = rt.headphones_cycle_timer;
    EXPECT_GE(next, 26.0);
    EXPECT_LE(next, 34.0);
    // Nine steps take the flow state from 10 s to 1 s, and the next wait stands still meanwhile.
    for (int i = 0; i < 9; ++i) rt.update_chaos_systems(1.0);
    EXPECT_DOUBLE_EQ(rt.headphones_cycle_timer, next);
    rt.update_chaos_systems(1.0);  // the flow state ends in this frame's buff step
    EXPECT_EQ(rt.buff_notice_title, "FLOW STATE ENDED");
    // Down by 1 in the very frame in which the flow state ended, so the buffs are stepped before
    // the headphones.
    EXPECT_DOUBLE_EQ(rt.headphones_cycle_timer, next - 1.0);
}

// A patrol map of three rooms with no walls.
Dictionary three_room_map() {
    return Dictionary{{"start_room", "lobby"},
                      {"rooms", Dictionary{{"lobby", Dictionary{{"spawn", Array{300, 300}}}},
                                           {"vault", Dictionary{{"spawn", Array{500, 400}}}},
                                           {"roof", Dictionary{{"spawn", Array{700, 200}}}}}}};
}

class UfoBeacon : public ::testing::Test {
protected:
    void SetUp() override {
        rt.map_lib->inject_map_for_tests("test_patrol", three_room_map());
        rt.map_lib->inject_map_for_tests("one_room", Dictionary{{"rooms", Dictionary{{"lobby", Dictionary()}}}});
        // Together with the fields below, this meets the conditions for a relocation, so a test
        // can take one away and see the beacon refuse.
        rt.worn = {"ufo_beacon"};
        rt.screen = "game";
        rt.selected_game_mode = "standard";
        rt.selected_map = "test_patrol";
        rt.current_room = "lobby";
    }
    ChaosSystemsProbe rt;
};

TEST_F(UfoBeacon, RelocatesOnlyOnMultiRoomPatrolMapsInAShift) {
    EXPECT_TRUE(rt.can_ufo_beacon_relocate());
    for (const char* mode : {"endless", "unsecured", "postal"}) {
        rt.selected_game_mode = mode;
        EXPECT_TRUE(rt.can_ufo_beacon_relocate()) << mode;
    }
    for (const char* mode : {"story", "unarmed", "backrooms", "expedition"}) {
        rt.selected_game_mode = mode;
        EXPECT_FALSE(rt.can_ufo_beacon_relocate()) << mode;
    }
    // One condition is broken at a time and the earlier one restored, so a refusal has a single
    // cause. The gear then stays off for the timer part that follows.
    rt.selected_game_mode = "standard";
    rt.screen = "pause";
    EXPECT_FALSE(rt.can_ufo_beacon_relocate());
    rt.screen = "game";
    rt.selected_map = "one_room";
    EXPECT_FALSE(rt.can_ufo_beacon_relocate());
    rt.selected_map = "test_patrol";
    rt.worn.clear();
    EXPECT_FALSE(rt.can_ufo_beacon_relocate());

    // Blocked, the wait is held at 8 s at least; a longer one runs on once the beacon can act.
    rt.ufo_cycle_timer = 2.0;
    rt.update_ufo_beacon(1.0);
    EXPECT_DOUBLE_EQ(rt.ufo_cycle_timer, 8.0);
    rt.ufo_cycle_timer = 20.0;
    rt.update_ufo_beacon(1.0);
    EXPECT_DOUBLE_EQ(rt.ufo_cycle_timer, 20.0);
    rt.worn = {"ufo_beacon"};
    rt.update_ufo_beacon(1.0);
    EXPECT_DOUBLE_EQ(rt.ufo_cycle_timer, 19.0);
}

TEST_F(UfoBeacon, LockThenMoveAtTheTurningPointOnceThenClear) {
    rt.ufo_cycle_timer = 0.5;
    rt.joystick_vector = Vector2(1, 0);
    // The 0.5 s wait runs out in this step. That locks the target and starts the 1.45 s effect,
    // which is not shortened until the next update.
    rt.update_ufo_beacon(0.5);
    EXPECT_DOUBLE_EQ(rt.ufo_abduction_fx, 1.45);
    const std::string target = rt.ufo_abduction_target_room;
    EXPECT_TRUE(target == "vault" || target == "roof") << target;
    EXPECT_GE(rt.ufo_cycle_timer, 38.0);
    EXPECT_LE(rt.ufo_cycle_timer, 55.0);
    EXPECT_NE(rt.floater("UFO BEACON LOCKED // ABDUCTION IN PROGRESS"), nullptr);
    EXPECT_EQ(rt.sounds, std::vector<std::string>{"radio@-8"});

    // The officer walks through a door into the chosen room meanwhile: the move still happens.
    rt.current_room = target;
    // 1.45 - 0.7 leaves 0.75 s, just short of the turning point.
    rt.update_ufo_beacon(0.7);
    EXPECT_FALSE(rt.ufo_abduction_moved);
    rt.update_ufo_beacon(0.03);  // 0.72 left: the turning point
    EXPECT_TRUE(rt.ufo_abduction_moved);
    EXPECT_EQ(rt.current_room, target);
    // The room already matched, so the spawn point, (500, 400) in the vault or (700, 200) on the
    // roof, is what proves the move.
    EXPECT_EQ(rt.player_pos, rt.map_lib->get_room_spawn("test_patrol", target));
    EXPECT_EQ(rt.joystick_vector, Vector2());
    EXPECT_DOUBLE_EQ(rt.door_cooldown, 0.9);
    EXPECT_EQ(rt.stat("ufo_abductions"), 1);
    EXPECT_TRUE(rt.called("discover " + target));
    EXPECT_NE(rt.floater("UFO RELOCATION // WRONG ROOM, SAME SHIFT"), nullptr);

    const double wait = rt.ufo_cycle_timer;
    // Leaves 0.22 s, past the turning point but not at the end: the target is still kept, and no
    // second move is counted.
    rt.update_ufo_beacon(0.5);
    EXPECT_EQ(rt.stat("ufo_abductions"), 1);
    EXPECT_EQ(rt.ufo_abduction_target_room, target);
    rt.update_ufo_beacon(0.5);
    EXPECT_DOUBLE_EQ(rt.ufo_abduction_fx, 0.0);
    EXPECT_EQ(rt.ufo_abduction_target_room, "");
    // The cycle did not run during the abduction.
    EXPECT_DOUBLE_EQ(rt.ufo_cycle_timer, wait);
}

TEST_F(UfoBeacon, OneLongFrameStillMovesAndEnds) {
    rt.ufo_cycle_timer = 0.0;
    rt.update_ufo_beacon(0.01);
    // 5 s skip past both the turning point at 0.72 and the end. The move has to come before the
    // target is cleared, or there would be no room to go to.
    rt.update_ufo_beacon(5.0);
    EXPECT_TRUE(rt.ufo_abduction_moved);
    EXPECT_NE(rt.current_room, "lobby");
    EXPECT_EQ(rt.ufo_abduction_target_room, "");
}

}  // namespace
