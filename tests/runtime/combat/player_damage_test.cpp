/*
 * Drives hurt_player and try_apply_player_daze on a probe and checks what a hit does to health,
 * timers, floating texts and sounds. A hit first has to get past the guards and the dodge roll, is
 * then scaled, and may lengthen the hit chain, charge the capacitor or bring the officer down. A
 * full chain leads into the daze, which has its own reductions and a period of immunity. Tests
 * that need a hit to land set dodge_override to 0, and either let time pass or clear invuln
 * between hits, since a landed hit blocks the next one.
 */
#include <gtest/gtest.h>

#include "runtime/combat/harm_probe.hpp"

namespace {

using harm_test::HarmProbe;
using harm_test::Quiet;
using plume::Array;
using plume::Dictionary;

// One hit with its modifiers and the health it should cost; expected is also what the damage total
// of the run has to show.
struct ScaleCase {
    const char* name;
    double amount;
    bool direct;
    int64_t fitness_rank;
    double director;
    bool plates;
    double expected;
};

// The factors multiply: fitness adds 2% a rank, so rank 5 gives 1.1, the director 1.08 and plates
// 0.85. All three turn 10 into 10.098. A tick keeps its 10 and does not count towards the hit
// chain.
TEST(PlayerDamage, ModifiersApplyInOrderAndOnlyDirectHitsTakeFitnessAndPlates) {
    const ScaleCase cases[] = {
        {"plain hit", 10, true, 0, 1.0, false, 10.0},
        {"fitness rank 5", 10, true, 5, 1.0, false, 11.0},
        {"director", 10, true, 0, 1.08, false, 10.8},
        {"trauma plates", 10, true, 0, 1.0, true, 8.5},
        {"all three", 10, true, 5, 1.08, true, 10.0 * 1.1 * 1.08 * 0.85},
        {"a tick takes none of them", 10, false, 5, 1.08, true, 10.0},
        {"negative counts as nothing", -4, true, 5, 1.08, true, 0.0},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        Quiet quiet;
        HarmProbe rt;
        rt.dodge_override = 0.0;
        rt.skill_ranks["fitness_test"] = c.fitness_rank;
        rt.director_mult = c.director;
        if (c.plates) rt.wear("trauma_plates");
        // A hit of nothing still lands: the row with -4 returns true, costs 0 health, and yet
        // starts the invulnerability and counts in the chain.
        EXPECT_TRUE(rt.hurt_player(c.amount, "HIT", true, c.direct));
        EXPECT_NEAR(100.0 - rt.player_hp, c.expected, 1e-9);
        EXPECT_NEAR(rt.run_damage_taken, c.expected, 1e-9);
        EXPECT_DOUBLE_EQ(rt.invuln, 0.55);
        EXPECT_DOUBLE_EQ(rt.player_hurt_flash, 0.16);
        EXPECT_EQ(rt.hit_chain_count, c.direct ? 1 : 0);
        ASSERT_FALSE(rt.floaters.empty());
        // The floating number drops the fraction, so 8.5 shows as -8 and 10.8 as -10, while health
        // loses the exact amount.
        EXPECT_EQ(rt.floaters.back().text, plume::fmt("-%d", static_cast<int64_t>(c.expected)));
        EXPECT_EQ(rt.sound_count("hit@-12"), 1);
    }
}

// Each row closes one gate in front of the damage. A refused hit returns false and leaves health,
// chain and hit sound alone, but power injection and a dodge still grant a short invulnerability
// of their own, 0.12 and 0.22 s.
TEST(PlayerDamage, HarmThatDoesNotLandChangesNothing) {
    struct Case {
        const char* name;
        void (*setup)(HarmProbe&);
    };
    const Case cases[] = {
        {"shared run", [](HarmProbe& rt) { rt.mp_game_active = true; }},
        {"invulnerable", [](HarmProbe& rt) { rt.invuln = 0.01; }},
        {"summary screen", [](HarmProbe& rt) { rt.screen = "summary"; }},
        {"power injection", [](HarmProbe& rt) { rt.steroid_timer = 3.0; }},
        {"dodged", [](HarmProbe& rt) { rt.dodge_override = 1.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quiet quiet;
        HarmProbe rt;
        if (std::string(c.name) != "dodged") rt.dodge_override = 0.0;
        c.setup(rt);
        // Read after the setup, because the invulnerable row starts at 0.01 and must keep exactly
        // that.
        const double invuln_before = rt.invuln;
        EXPECT_FALSE(rt.hurt_player(30.0));
        EXPECT_EQ(rt.player_hp, 100.0);
        EXPECT_EQ(rt.hit_chain_count, 0);
        EXPECT_EQ(rt.sound_count("hit@-12"), 0);
        if (std::string(c.name) == "power injection") {
            EXPECT_DOUBLE_EQ(rt.invuln, 0.12);
            EXPECT_NE(rt.floater("POWER INJECTION // DAMAGE IGNORED"), nullptr);
            EXPECT_FALSE(rt.hurt_player(2.0, "POISON", false, false));  // ticks too
        } else if (std::string(c.name) == "dodged") {
            EXPECT_DOUBLE_EQ(rt.invuln, 0.22);
            EXPECT_NE(rt.floater("DODGED // 100%"), nullptr);
            EXPECT_EQ(rt.sound_count("click@-20"), 1);
        } else {
            EXPECT_EQ(rt.invuln, invuln_before);
        }
    }
}

// The parts are summed: base 0.03, zephyrs 0.11, gucci_sneakers 0.07 and the chew 0.20 give 0.41.
// The override stays unset here so that the real sum is read.
TEST(PlayerDamage, DodgeChanceAddsEachWornItemOnceAndTheChew) {
    Quiet quiet;
    HarmProbe rt;
    EXPECT_DOUBLE_EQ(rt.player_dodge_chance(), 0.03);
    rt.wear("zephyrs");
    EXPECT_DOUBLE_EQ(rt.player_dodge_chance(), 0.14);
    rt.save_data["selected_skin"] = "company";
    rt.save_data["officer_extra_equipment"] = Dictionary{{"company", Array{"gucci_sneakers", "", "", "", ""}}};
    // Prestige opens the extra slots one by one; without this the sneakers stored in the first
    // slot would not count.
    rt.prestige = 1;
    EXPECT_DOUBLE_EQ(rt.player_dodge_chance(), 0.21);
    rt.shift_chew_effect = "ghost_protocol";
    rt.shift_chew_timer = 4.0;
    EXPECT_DOUBLE_EQ(rt.player_dodge_chance(), 0.41);
    rt.prestige = 2;
    rt.save_data["officer_extra_equipment"] = Dictionary{{"company", Array{"gucci_sneakers", "zephyrs", "", "", ""}}};
    // Zephyrs in a prestige slot as well as the loadout count once.
    EXPECT_DOUBLE_EQ(rt.player_dodge_chance(), 0.41);
}

// The list is the loadout item, then as many of the selected officer's stored slots as the
// prestige allows, in slot order. At prestige 3 the open slots hold zephyrs, an empty string and a
// second trauma_plates, so just zephyrs is added. Prestige 9 goes beyond the five slots and simply
// yields all of them.
TEST(PlayerDamage, SpecialEquipmentIsTheLoadoutSlotThenThePrestigeSlots) {
    Quiet quiet;
    HarmProbe rt;
    rt.wear("trauma_plates");
    rt.save_data["selected_skin"] = "vell";
    rt.save_data["officer_extra_equipment"] =
        Dictionary{{"vell", Array{"zephyrs", "", "trauma_plates", "slapme_corvane", "golf_keys"}},
                   {"company", Array{"incident_capacitor", "", "", "", ""}}};
    struct Case {
        int64_t prestige;
        Array expected;
    };
    const Case cases[] = {
        {0, Array{"trauma_plates"}},
        {1, Array{"trauma_plates", "zephyrs"}},
        {3, Array{"trauma_plates", "zephyrs"}},  // an empty slot and a repeat are skipped
        {4, Array{"trauma_plates", "zephyrs", "slapme_corvane"}},
        {9, Array{"trauma_plates", "zephyrs", "slapme_corvane", "golf_keys"}},
    };
    for (const Case& c : cases) {
        rt.prestige = c.prestige;
        EXPECT_EQ(rt.active_special_equipment_ids(), c.expected) << "prestige " << c.prestige;
    }
    // Holds because the loop left prestige at 9; the vest sits in the fourth slot and would be
    // closed below prestige 4.
    EXPECT_TRUE(rt.has_slapme_corvane());
    EXPECT_FALSE(rt.has_special_equipment("incident_capacitor"));  // another officer's slot
}

// The spacing of 0.6 s is what makes this work: longer than the 0.55 s of invulnerability, so each
// hit lands, and shorter than the chain's 1.2 s, so the count goes on.
TEST(PlayerDamage, FourQuickHitsOnCrimeDazeOnceThenTheImmunityResists) {
    Quiet quiet;
    HarmProbe rt;
    rt.dodge_override = 0.0;
    rt.selected_difficulty = "crime";
    EXPECT_EQ(rt.get_hit_chain_daze_threshold(), 4);
    for (int hit = 1; hit <= 4; ++hit) {
        ASSERT_TRUE(rt.hurt_player(1.0)) << hit;
        // The fourth hit is left out because the daze has already reset the count. Until then the
        // shake grows with the chain: the second hit gives 0.45 + 3.35 x 2 / 4 = 2.125.
        if (hit < 4) {
            EXPECT_EQ(rt.hit_chain_count, hit);
            EXPECT_DOUBLE_EQ(rt.shake_trauma, hit / 4.0);
            EXPECT_NEAR(rt.shake_target_strength, 0.45 + 3.35 * hit / 4.0, 1e-12);
        }
        rt.pass(0.6);
    }
    // The chain ended in the daze: 1.0 s from the fourth hit, immune 3 s after it wears off.
    EXPECT_EQ(rt.hit_chain_count, 0);
    EXPECT_NE(rt.floater("DAZED // HIT LIMIT REACHED"), nullptr);
    EXPECT_NEAR(rt.player_dazed_timer, 0.4, 1e-9);
    EXPECT_NEAR(rt.player_daze_resist_timer, 3.4, 1e-9);

    // Cleared so that the text of the first daze cannot pass for a second one.
    rt.floaters.clear();
    // The fourth of these hits comes 1.8 s on, when 3.4 - 1.8 = 1.6 s of immunity are left. The
    // daze is refused, and the chain is used up all the same.
    for (int hit = 1; hit <= 4; ++hit) {
        ASSERT_TRUE(rt.hurt_player(1.0));
        rt.pass(0.6);
    }
    EXPECT_EQ(rt.hit_chain_count, 0);
    EXPECT_NE(rt.floater("DAZE RESISTED"), nullptr);
    EXPECT_EQ(rt.floater("DAZED // HIT LIMIT REACHED"), nullptr);

    // A gap longer than the chain's 1.2 s starts it over.
    rt.hurt_player(1.0);
    rt.pass(1.3);
    rt.hurt_player(1.0);
    EXPECT_EQ(rt.hit_chain_count, 1);
}

// The duration is base x vest x training x status, with a minimum of 0.1 s. Training takes 5% a
// rank down to one half: rank 4 gives 0.8, and rank 30 gives 0.5 instead of a negative factor. The
// immunity runs 3 s beyond the resulting duration.
TEST(PlayerDamage, DazeDurationTakesVestTrainingAndOfficerAndNeverStacks) {
    struct Case {
        const char* name;
        bool vest;
        int64_t shake_rank;
        double status;
        double base;
        double expected;
    };
    const Case cases[] = {
        {"plain", false, 0, 1.0, 1.0, 1.0},
        {"vest", true, 0, 1.0, 1.0, 0.9},
        {"shake it off 4", false, 4, 1.0, 1.0, 0.8},
        {"training floor at half", false, 30, 1.0, 1.0, 0.5},
        {"rift marshal", false, 0, 0.62, 0.55, 0.55 * 0.62},
        {"all", true, 4, 0.62, 1.0, 0.9 * 0.8 * 0.62},
        {"never below 0.1", false, 0, 1.0, 0.02, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quiet quiet;
        HarmProbe rt;
        if (c.vest) {
            rt.wear("slapme_corvane");
            // A seed whose first roll passes the vest's 30% block.
            for (uint64_t seed = 1;; ++seed) {
                rt.rng.set_seed(seed);
                if (rt.rng.randf() >= 0.3) {
                    // Trying the seed used up its first roll; setting it again makes the daze draw
                    // that same number.
                    rt.rng.set_seed(seed);
                    break;
                }
            }
        }
        rt.skill_ranks["shake_it_off"] = c.shake_rank;
        rt.status_mult = c.status;
        ASSERT_TRUE(rt.try_apply_player_daze(c.base, "PARANORMAL SHOCK"));
        EXPECT_NEAR(rt.player_dazed_timer, c.expected, 1e-9);
        EXPECT_NEAR(rt.player_daze_resist_timer, c.expected + 3.0, 1e-9);
        EXPECT_NE(rt.floater("DAZED // PARANORMAL SHOCK"), nullptr);
        // A second daze while immune is refused and leaves the first as it was.
        EXPECT_FALSE(rt.try_apply_player_daze(5.0));
        EXPECT_NEAR(rt.player_dazed_timer, c.expected, 1e-9);
        EXPECT_NE(rt.floater("DAZE RESISTED"), nullptr);
    }
}

TEST(PlayerDamage, TheVestBlocksADazeOnALowRoll) {
    Quiet quiet;
    HarmProbe rt;
    rt.wear("slapme_corvane");
    for (uint64_t seed = 1;; ++seed) {
        rt.rng.set_seed(seed);
        if (rt.rng.randf() < 0.3) {
            rt.rng.set_seed(seed);
            break;
        }
    }
    EXPECT_FALSE(rt.try_apply_player_daze(1.0));
    EXPECT_EQ(rt.player_dazed_timer, 0.0);
    // A blocked daze starts the immunity too: no daze time, plus the usual 3 s.
    EXPECT_DOUBLE_EQ(rt.player_daze_resist_timer, 3.0);
    EXPECT_NE(rt.floater("SLAPME CORVANE // DAZE BLOCKED"), nullptr);
    EXPECT_EQ(rt.sound_count("radio@-17"), 1);
}

// Time never passes in this test, so the cooldown stays at 5 until it is cleared by hand. A hit
// adds 0.35 of its damage: five hits of 24 give 42, and six more would reach 92.4 but stop at 80.
TEST(PlayerDamage, CapacitorChargeWaitsOutTheCooldownAndGoesOffBeforeTheDamage) {
    Quiet quiet;
    HarmProbe rt;
    rt.dodge_override = 0.0;
    rt.wear("incident_capacitor");
    rt.incident_capacitor_cooldown = 5.0;
    for (int i = 0; i < 5; ++i) {
        rt.hurt_player(24.0);  // 8.4 of charge a hit
        // Without these two resets the next hit would be refused as invulnerable, and five hits of
        // 24 would bring the officer down.
        rt.invuln = 0.0;
        rt.player_hp = 100.0;
    }
    EXPECT_NEAR(rt.incident_capacitor_charge, 42.0, 1e-9);
    EXPECT_EQ(rt.capacitor_releases, 0);
    for (int i = 0; i < 6; ++i) {
        rt.hurt_player(24.0);
        rt.invuln = 0.0;
        rt.player_hp = 100.0;
    }
    EXPECT_DOUBLE_EQ(rt.incident_capacitor_charge, 80.0);  // capped
    rt.hurt_player(1.0, "POISON", false, false);           // a tick charges nothing and releases nothing
    rt.invuln = 0.0;
    EXPECT_EQ(rt.capacitor_releases, 0);
    rt.incident_capacitor_cooldown = 0.0;
    // With the cooldown gone and the charge full, even a hit of 1 sets it off, so the size of the
    // hit plays no part.
    rt.hurt_player(1.0);
    EXPECT_EQ(rt.capacitor_releases, 1);
}

// One probe falls three times, and each fall finds one way out fewer. The fields cleared in
// between stand for what the trial and the prompt would have settled.
TEST(PlayerDamage, AFallToZeroGoesToTheTrialThenTheCheckpointThenTheEnd) {
    Quiet quiet;
    HarmProbe rt;
    rt.dodge_override = 0.0;
    rt.upgrade_levels["employee_month"] = 1;
    rt.standard_checkpoint = Dictionary{{"wave", 4}};

    // The revive wins over the stored checkpoint, and a second hit in that frame lands nowhere.
    EXPECT_TRUE(rt.hurt_player(150.0));
    EXPECT_TRUE(rt.revive_trial_pending);
    EXPECT_EQ(rt.player_hp, 1.0);
    EXPECT_FALSE(rt.hurt_player(150.0));
    EXPECT_EQ(rt.player_hp, 1.0);
    EXPECT_FALSE(rt.checkpoint_resume_prompt);

    // Spent: the next fall is the checkpoint prompt.
    rt.revive_trial_pending = false;
    rt.invuln = 0.0;
    EXPECT_TRUE(rt.hurt_player(150.0));
    EXPECT_TRUE(rt.checkpoint_resume_prompt);
    EXPECT_TRUE(rt.game_paused);
    EXPECT_EQ(rt.player_hp, 0.0);
    EXPECT_TRUE(rt.ended_runs.empty());

    // Without a checkpoint the run ends, once, however many hits follow in the frame.
    rt.checkpoint_resume_prompt = false;
    rt.game_paused = false;
    rt.standard_checkpoint = Dictionary();
    rt.player_hp = 10.0;
    rt.invuln = 0.0;
    EXPECT_TRUE(rt.hurt_player(150.0));
    // Invulnerability and screen are put back so that neither can be what refuses the second hit;
    // the ended run itself has to.
    rt.invuln = 0.0;
    rt.screen = "game";  // even were the end not to leave the game screen at once
    EXPECT_FALSE(rt.hurt_player(150.0));
    EXPECT_EQ(rt.ended_runs, std::vector<bool>{false});
}

// Health is held at 1 and the invulnerability set to 99, which keeps further hits out until the
// trial reads the pending failure. No run is ended from here.
TEST(PlayerDamage, InsideTheTrialAFallHoldsTheOfficerForTheTrialToFail) {
    Quiet quiet;
    HarmProbe rt;
    rt.dodge_override = 0.0;
    rt.revive_trial_active = true;
    rt.expedition = true;
    EXPECT_TRUE(rt.hurt_player(500.0));
    EXPECT_EQ(rt.player_hp, 1.0);
    EXPECT_EQ(rt.invuln, 99.0);
    EXPECT_TRUE(rt.revive_trial_failure_pending);
    EXPECT_TRUE(rt.ended_runs.empty());
    EXPECT_FALSE(rt.called("expedition_hurt 500.00"));  // the expedition does not see trial damage
}

}  // namespace
