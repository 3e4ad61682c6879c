// Outgoing damage: the hit-time multipliers in their order, the critical roll, the solo hit on the
// local record, the shared run's claim, the damage numbers and the call interruption.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plume/log.hpp"
#include "runtime/combat/combat_probe.hpp"
#include "support/protocol_check.hpp"

namespace {

using combat_test::CombatProbe;
using combat_test::Dictionary;

// The threat is a loose record that is not in the enemy list: resolving only computes an amount
// and a critical flag, and applies nothing.
TEST(OutgoingDamage, WithEveryMultiplierAtOneTheRawAmountLandsAndThreePercentAreCritical) {
    CombatProbe rt;
    const Dictionary enemy{{"type", "zombie"}};
    int critical = 0;
    const int hits = 20000;
    for (int i = 0; i < hits; ++i) {
        const Dictionary r = rt.resolve_local_outgoing_damage(12.5, enemy);
        const bool crit = r.get("critical").as_bool();
        critical += crit ? 1 : 0;
        EXPECT_DOUBLE_EQ(r.get("amount").as_float(), crit ? 12.5 * 1.75 : 12.5);
    }
    // The spread of the measured share over 20000 rolls is about 0.0012, so 0.006 leaves some five
    // times that. The probe's fixed seed makes the result repeatable.
    EXPECT_NEAR(static_cast<double>(critical) / hits, 0.03, 0.006);
}

TEST(OutgoingDamage, MultipliersComposeAndALitCloseCriticalTakesThemAll) {
    CombatProbe rt;
    rt.crit_chance = 1.0;
    rt.steroid_timer = 2.0;                           // x1.45
    rt.save_data["selected_skin"] = "director_zero";  // x1.14
    rt.skill_ranks["last_warning"] = 4;
    rt.player_max_hp = 100;
    rt.player_hp = 0;  // x1.2
    // The product is about 46.86. A lit_close above zero brings the x1.35, and the critical x1.75
    // multiplies everything before it.
    const Dictionary r = rt.resolve_local_outgoing_damage(10.0, Dictionary{{"type", "zombie"}, {"lit_close", 0.4}});
    EXPECT_TRUE(r.get("critical").as_bool());
    EXPECT_NEAR(r.get("amount").as_float(), 10.0 * 1.45 * 1.2 * 1.14 * 1.35 * 1.75, 1e-9);
}

// An amount of zero or less skips the critical roll, so the random sequence moves on by the damage
// number's offset alone. A negative amount must not heal.
TEST(OutgoingDamage, NothingToDealDrawsNothingAndStillFlashes) {
    for (double raw : {0.0, -5.0}) {
        CombatProbe rt;
        const int64_t i = rt.add_enemy("zombie", 40.0);
        const uint64_t before = rt.rng.get_state();
        rt.deal_enemy_damage(i, raw);
        EXPECT_EQ(rt.rng.get_state() == before, false);  // the number's sideways draw only
        CombatProbe twin;
        // The twin starts from the same state and makes just that one draw. Equal states
        // afterwards show that no other draw took place.
        twin.rng.set_state(before);
        twin.rng.randf_range(-5.0, 5.0);
        EXPECT_EQ(rt.rng.get_state(), twin.rng.get_state()) << raw;
        EXPECT_DOUBLE_EQ(rt.enemy(i).get("hp").as_float(), 40.0);
        EXPECT_DOUBLE_EQ(rt.enemy(i).get("flash").as_float(), 0.1);
        EXPECT_EQ(rt.floater_texts(), std::vector<std::string>{"0"});
    }
}

TEST(OutgoingDamage, NonFiniteAmountsNeitherHealNorPoisonHealth) {
    plume::LogCapture log;
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double raw : bad) {
        CombatProbe rt;
        const int64_t i = rt.add_enemy("zombie", 40.0);
        rt.deal_enemy_damage(i, raw);
        // This entry takes an amount that is already resolved and bypasses the multipliers, so it
        // needs its own guard against non-finite values.
        rt.apply_enemy_damage_resolved(i, raw, true);
        EXPECT_DOUBLE_EQ(rt.enemy(i).get("hp").as_float(), 40.0) << raw;
    }
    // Six calls, two for each value, leave three log lines. The count is taken before the next
    // case runs.
    EXPECT_EQ(log.count_err("Marrowby outgoing damage: a non-finite amount deals nothing."), 3u);

    // A multiplier that went bad is caught the same way.
    CombatProbe rt;
    rt.skill_ranks["last_warning"] = 5;
    // Infinity divided by infinity is not a number, so a health share worked out from these two
    // values spoils the multiplier, although the raw amount of 10 is fine.
    rt.player_max_hp = std::numeric_limits<double>::infinity();
    rt.player_hp = std::numeric_limits<double>::infinity();
    const int64_t i = rt.add_enemy("zombie", 40.0);
    rt.deal_enemy_damage(i, 10.0);
    // Only the bounds are checked: health must stay finite and must not rise. How much damage
    // lands is left open.
    EXPECT_TRUE(std::isfinite(rt.enemy(i).get("hp").as_float()));
    EXPECT_LE(rt.enemy(i).get("hp").as_float(), 40.0);
}

TEST(OutgoingDamage, SoloHitsSubtractShowNumbersAndNeverRemoveTheThreat) {
    CombatProbe rt;
    rt.crit_chance = 0.0;
    const int64_t i = rt.add_enemy("zombie", 5.0, Dictionary{{"pos", plume::Vector2(300, 200)}, {"radius", 22.0}});
    rt.deal_enemy_damage(i, 7.9);
    rt.deal_enemy_damage(i, 7.9);
    // Health is not clamped at zero: 5 - 15.8 gives -10.8, and the record stays in the list
    // because removal belongs to the kill.
    EXPECT_NEAR(rt.enemy(i).get("hp").as_float(), 5.0 - 15.8, 1e-9);
    EXPECT_EQ(rt.enemies.size(), 1u);
    // The number shown drops the fraction, so 7.9 reads 7, while health loses the full amount.
    ASSERT_EQ(rt.floater_texts(), (std::vector<std::string>{"7", "7"}));
    const auto& number = rt.floaters[0];
    EXPECT_FALSE(number.center);
    EXPECT_DOUBLE_EQ(number.life, 0.45);
    EXPECT_EQ(number.color, plume::Color::from_hex("#f6ec7f"));
    EXPECT_NEAR(number.pos.y, 200 - 30, 1e-4);
    EXPECT_LE(std::abs(number.pos.x - 300), 5.0f);

    // The critical flag changes only the look here, with its own text, colour and longer life. The
    // amount of 30.6 lands as given and is not multiplied by 1.75 again.
    rt.apply_enemy_damage_resolved(i, 30.6, true);
    EXPECT_EQ(rt.floaters.back().text, "CRIT 30");
    EXPECT_DOUBLE_EQ(rt.floaters.back().life, 0.58);
    EXPECT_EQ(rt.floaters.back().color, plume::Color::from_hex("#ffcf65"));
    EXPECT_DOUBLE_EQ(rt.enemy(i).get("flash").as_float(), 0.14);

    // Numbers off: the hit lands unseen. A bad index is ignored.
    rt.save_data["settings"] = Dictionary{{"damage_numbers", false}};
    rt.deal_enemy_damage(i, 1.0);
    rt.deal_enemy_damage(5, 1.0);
    rt.deal_enemy_damage(-1, 1.0);
    // Still the three numbers from before: the hidden hit and the two bad indices add none. Health
    // shows that only the hidden hit landed.
    EXPECT_EQ(rt.floaters.size(), 3u);
    EXPECT_NEAR(rt.enemy(i).get("hp").as_float(), 5.0 - 15.8 - 30.6 - 1.0, 1e-9);
}

TEST(OutgoingDamage, ASharedRunClaimsTheHitAndLeavesHealthToTheServer) {
    CombatProbe rt;
    rt.mp_game_active = true;
    rt.crit_chance = 1.0;
    const int64_t i = rt.add_enemy("property_manager_q", 300.0, Dictionary{{"uid", 77}, {"ability_state", "calling"}});
    rt.deal_enemy_damage(i, 20.0);
    // The local record keeps its health, and only the flash and the number give the officer
    // immediate feedback.
    EXPECT_DOUBLE_EQ(rt.enemy(i).get("hp").as_float(), 300.0);
    EXPECT_DOUBLE_EQ(rt.enemy(i).get("flash").as_float(), 0.1);
    EXPECT_EQ(rt.enemy(i).get("ability_state").as_string(), "calling");  // the server decides
    // The claim carries the resolved amount, 20 * 1.75 = 35, together with the critical flag, so
    // the roll is made on this side before sending.
    ASSERT_EQ(rt.sent.size(), 1u);
    EXPECT_EQ(rt.sent[0],
              (Dictionary{{"type", "game"},
                          {"payload",
                           Dictionary{{"kind", "enemy_damage"}, {"uid", 77}, {"amount", 35.0}, {"critical", true}}}}));
    EXPECT_EQ(protocol_check::bridge_refusal(rt.sent[0]), "");
    EXPECT_EQ(protocol_check::keys(rt.sent[0].get("payload").as_dictionary()),
              (std::vector<std::string>{"kind", "uid", "amount", "critical"}));
    EXPECT_EQ(rt.floater_texts(), std::vector<std::string>{"CRIT 35"});

    // Downed: nothing is claimed or shown.
    rt.can_act = false;
    // The checks that follow find the counts unchanged, so the hit is dropped before the claim and
    // before the number.
    rt.deal_enemy_damage(i, 20.0);
    EXPECT_EQ(rt.sent.size(), 1u);
    EXPECT_EQ(rt.floaters.size(), 1u);
}

TEST(OutgoingDamage, AnyHitInterruptsThePropertyManagersCall) {
    CombatProbe rt;
    const int64_t q = rt.add_enemy(
        "property_manager_q", 300.0,
        Dictionary{
            {"ability_state", "calling"}, {"state_timer", 2.0}, {"dazed", 0.1}, {"pos", plume::Vector2(500, 400)}});
    const int64_t other = rt.add_enemy("zombie", 30.0, Dictionary{{"ability_state", "calling"}});
    // The zombie is in the same state as the manager but keeps it, so the interruption depends on
    // the kind of threat and not on the state alone.
    rt.deal_enemy_damage(other, 1.0);
    EXPECT_EQ(rt.enemy(other).get("ability_state").as_string(), "calling");

    // A hit of zero damage is enough, so the interruption does not depend on health being lost.
    rt.deal_enemy_damage(q, 0.0);
    const Dictionary e = rt.enemy(q);
    EXPECT_EQ(e.get("ability_state").as_string(), "normal");
    EXPECT_DOUBLE_EQ(e.get("state_timer").as_float(), 0.0);
    // The next call's cool-down is drawn at random between 11 and 14, so only the range is
    // checked.
    EXPECT_GE(e.get("call_cd").as_float(), 11.0);
    EXPECT_LE(e.get("call_cd").as_float(), 14.0);
    // The daze is raised to at least 0.35 from the 0.1 it had. It is a minimum, not an addition,
    // which would give 0.45.
    EXPECT_DOUBLE_EQ(e.get("dazed").as_float(), 0.35);
    const auto* f = rt.floater("CALL INTERRUPTED");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->pos, plume::Vector2(500, 336));
    EXPECT_DOUBLE_EQ(f->life, 0.8);

    // A longer daze stays.
    rt.enemies[static_cast<size_t>(q)].as_dictionary()["ability_state"] = "calling";
    rt.enemies[static_cast<size_t>(q)].as_dictionary()["dazed"] = 2.0;
    rt.deal_enemy_damage(q, 1.0);
    EXPECT_DOUBLE_EQ(rt.enemy(q).get("dazed").as_float(), 2.0);
}

}  // namespace
