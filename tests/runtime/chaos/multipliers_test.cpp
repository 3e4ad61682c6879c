// The chaos buffs and chews as multipliers, and the control daze shared by every dazing effect.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "support/recording_runtime.hpp"

namespace {

using plume::Dictionary;

// Checks the chaos multipliers and the control daze on a runtime whose equipment query reads a
// plain set and whose outgoing messages are kept in a vector. The table test gives each case a
// fresh runtime, sets timers and effects on it directly and then reads speed, damage and pickup
// radius. The daze test keeps one runtime throughout, so its order matters: rows changed by one
// call stay changed for the next, and the shared game is switched on only at the end.
class ChaosProbe : public marrowby::probe::RecordingRuntime {
public:
    std::set<std::string> special_equipment;
    std::vector<Dictionary> sent;
    MARROWBY_OP_has_special_equipment { return special_equipment.contains(item_id); }
    MARROWBY_OP_mp_send { sent.push_back(message); }
};

TEST(ChaosMultipliers, BuffsAndChewsMultiplyWhileTheyRun) {
    struct Case {
        std::string name;
        std::function<void(ChaosProbe&)> setup;
        // Speed is expected once for a firearm and once for a baton, which separates the ammo
        // belt's firearm-only bonus from buffs that speed up both.
        double pistol_speed, baton_speed, damage, pickup;
    };
    const std::vector<Case> cases = {
        {"nothing", [](ChaosProbe&) {}, 1.0, 1.0, 1.0, 90},
        {"ammo belt", [](ChaosProbe& r) { r.special_equipment = {"ammo_belt"}; }, 1.18, 1.0, 1.0, 90},
        {"flow state", [](ChaosProbe& r) { r.flow_state_timer = 3; }, 1.22, 1.22, 1.18, 90},
        {"power injection", [](ChaosProbe& r) { r.steroid_timer = 3; }, 1.0, 1.0, 1.45, 90},
        {"rapid response",
         [](ChaosProbe& r) {
             r.shift_chew_effect = "rapid_response";
             r.shift_chew_timer = 5;
         },
         1.35, 1.35, 1.0, 90},
        {"overtime rush",
         [](ChaosProbe& r) {
             r.shift_chew_effect = "overtime_rush";
             r.shift_chew_timer = 5;
         },
         1.0, 1.0, 1.35, 90},
        {"paperwork magnet",
         [](ChaosProbe& r) {
             r.shift_chew_effect = "paperwork_magnet";
             r.shift_chew_timer = 5;
         },
         1.0, 1.0, 1.0, 350},
        {"a chew whose time is up",
         [](ChaosProbe& r) {
             // The effect name alone gives nothing: the same chew with 5 on its timer yields 1.35
             // damage, with 0 it yields 1.0.
             r.shift_chew_effect = "overtime_rush";
             r.shift_chew_timer = 0;
         },
         1.0, 1.0, 1.0, 90},
        {"all at once",
         [](ChaosProbe& r) {
             // Running buffs multiply instead of adding: pistol speed is 1.18 * 1.22 = 1.4396,
             // while the baton gets no belt bonus and stays at 1.22.
             r.special_equipment = {"ammo_belt"};
             r.flow_state_timer = 1;
             r.steroid_timer = 1;
         },
         1.18 * 1.22, 1.22, 1.18 * 1.45, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChaosProbe rt;
        c.setup(rt);
        EXPECT_NEAR(rt.chaos_attack_speed_mult("pistol"), c.pistol_speed, 1e-12);
        EXPECT_NEAR(rt.chaos_attack_speed_mult("baton"), c.baton_speed, 1e-12);
        EXPECT_NEAR(rt.chaos_outgoing_damage_mult(), c.damage, 1e-12);
        EXPECT_DOUBLE_EQ(rt.chaos_pickup_radius(), c.pickup);
    }
    ChaosProbe rt;
    for (const char* id :
         {"taser", "pistol", "shotgun", "uzi", "rubber_pistol", "alien_blaster", "rail_gun", "grenade_launcher"})
        EXPECT_TRUE(rt.is_chaos_firearm(id)) << id;
    for (const char* id : {"baton", "dynamite", "grenade", "fists", ""}) EXPECT_FALSE(rt.is_chaos_firearm(id)) << id;
}

TEST(ControlDaze, ShorterOnBossesAndRareThreatsAndNeverCutsALongerDaze) {
    ChaosProbe rt;
    // The calls below pass a position in this array, not a uid, so index 3 means the row with uid
    // 4.
    rt.enemies = plume::Array{Dictionary{{"uid", 1}, {"boss", true}}, Dictionary{{"uid", 2}, {"rare", true}},
                              Dictionary{{"uid", 3}, {"dazed", 5.0}}, Dictionary{{"uid", 4}}};
    EXPECT_DOUBLE_EQ(rt.apply_enemy_control_daze(0, 1.15), 1.15 * 0.4);
    EXPECT_DOUBLE_EQ(rt.apply_enemy_control_daze(1, 1.15), 1.15 * 0.65);
    // The call returns the 2.0 it was asked for, although the row keeps its longer 5.0.
    EXPECT_DOUBLE_EQ(rt.apply_enemy_control_daze(2, 2.0), 2.0);
    EXPECT_DOUBLE_EQ(rt.enemies[2].as_dictionary().get("dazed").as_float(), 5.0);
    EXPECT_DOUBLE_EQ(rt.enemies[0].as_dictionary().get("dazed").as_float(), 0.46);
    // A negative or NaN duration counts as zero and must not even create the dazed key.
    EXPECT_DOUBLE_EQ(rt.apply_enemy_control_daze(3, -1.0), 0.0);
    EXPECT_DOUBLE_EQ(rt.apply_enemy_control_daze(3, std::nan("")), 0.0);
    EXPECT_FALSE(rt.enemies[3].as_dictionary().has("dazed"));
    EXPECT_DOUBLE_EQ(rt.apply_enemy_control_daze(4, 1.0), 0.0);
    EXPECT_DOUBLE_EQ(rt.apply_enemy_control_daze(-1, 1.0), 0.0);
    EXPECT_TRUE(rt.sent.empty());

    rt.mp_game_active = true;
    // The message names the row by its uid, 4, and carries lit_close as 0.0 although the row has
    // no such key.
    rt.apply_enemy_control_daze(3, 1.5);
    ASSERT_EQ(rt.sent.size(), 1u);
    EXPECT_EQ(rt.sent[0],
              (Dictionary{
                  {"type", "game"},
                  {"payload", Dictionary{{"kind", "enemy_effect"}, {"uid", 4}, {"dazed", 1.5}, {"lit_close", 0.0}}}}));
}

}  // namespace
