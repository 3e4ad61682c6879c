/*
 * Checks how an officer's loadout, extra equipment, prestige, skills and class presets change the
 * save data. A test starts from a fresh RunProbe, writes the records it needs, calls the runtime's
 * operations and reads back the records together with the logged sounds, floaters and save count.
 * Ownership, prestige and trained ranks act as limits on what can be worn, so they are set up
 * before the slots that depend on them. Class presets tie the parts together: they store a whole
 * set-up and are fitted to the current limits when applied.
 */
#include <gtest/gtest.h>

#include "runtime/session/run_probe.hpp"

using plume::Array;
using plume::Dictionary;
using plume::Variant;
using session_test::RunProbe;

namespace {

// Every value cycle_loadout steps through for `slot`, from the empty slot onwards.
std::vector<std::string> offered(RunProbe& rt, const std::string& slot) {
    // Starts from the empty slot so that one full round is seen. This overwrites what the slot
    // held, and the slot is empty again once the round closes.
    rt.save("loadout").set(slot, "");
    std::vector<std::string> seen;
    // The limit of 40 keeps a cycle that never returns to empty from hanging the test.
    for (int i = 0; i < 40; ++i) {
        rt.cycle_loadout(slot, 1);
        const std::string item = rt.loadout().get(slot).as_string();
        if (item.empty()) break;
        seen.push_back(item);
    }
    return seen;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The record has five positions, with an empty string for a free slot, so an index in the result
// is the slot's number.
Array extras_of(const RunProbe& rt, const std::string& officer) {
    return rt.save("officer_extra_equipment").get(officer).as_array();
}

// The order of the result counts: newly equipped skills go to the end.
Array equipped_of(const RunProbe& rt, const std::string& officer) {
    return rt.save("officer_training").get(officer).dict().get("equipped").as_array();
}

}  // namespace

// ---- loadouts and prestige ----

TEST(OfficerLoadouts, HandsRefuseTheOtherHandsWeaponUnlessASlingIsWorn) {
    RunProbe rt;
    rt.save_data.set("owned_items", Array{"flashlight", "baton", "ballistic_vest", "pistol", "gun_sling", "radio"});
    rt.set_loadout("pistol", "", "ballistic_vest");
    // The pistol is missing because the left hand holds it, yet the baton is offered: the rule
    // bars a second copy of the same weapon, not a second weapon. Vest and sling belong to the
    // special slot and don't appear for a hand.
    EXPECT_EQ(offered(rt, "right"), (std::vector<std::string>{"flashlight", "baton", "radio"}));

    rt.set_loadout("pistol", "", "gun_sling");
    EXPECT_TRUE(contains(offered(rt, "right"), "pistol"));

    // Taking the sling away ends the double weapon at once.
    rt.set_loadout("pistol", "pistol", "gun_sling");
    // The sling is the last owned special item, so one step forward wraps to the empty slot. The
    // right-hand pistol has to go in the same call, as nothing permits the pair any more.
    rt.cycle_loadout("special", 1);
    EXPECT_EQ(rt.loadout(), (Dictionary{{"left", "pistol"}, {"right", ""}, {"special", ""}}));
    // The corrected loadout must also reach the officer's own record; otherwise switching officers
    // would bring the second pistol back.
    EXPECT_EQ(rt.save("officer_loadouts").get("company"), Variant(rt.loadout()));

    rt.set_loadout("flashlight", "", "");
    EXPECT_TRUE(contains(offered(rt, "right"), "flashlight"));  // two tools are fine
}

TEST(OfficerLoadouts, SpecialAndExtraSlotsNeverOfferWhatIsAlreadyWorn) {
    RunProbe rt;
    rt.save_data.set("owned_items", Array{"ballistic_vest", "gun_sling", "body_camera", "cctv_drone", "golf_keys"});
    // Prestige 2 makes slots 0 and 1 active. The record below still has golf_keys in slot 2, which
    // is therefore stored but inactive.
    rt.save("officer_prestige").set("company", 2);
    rt.save("officer_extra_equipment").set("company", Array{"body_camera", "", "golf_keys", "", ""});
    rt.set_loadout("", "", "ballistic_vest");
    // Any item in the five extra slots, active or not, is kept out of the special slot.
    EXPECT_EQ(offered(rt, "special"), (std::vector<std::string>{"ballistic_vest", "gun_sling", "cctv_drone"}));

    // The round above left the special slot empty, so the sling is put on again before the extras
    // are cycled.
    rt.set_loadout("", "", "gun_sling");
    std::vector<std::string> second;
    for (int i = 0; i < 10; ++i) {
        // The first argument is the slot index, the second the direction; slot 1 starts empty, and
        // the loop ends when it is empty again.
        rt.cycle_extra_equipment(1, 1);
        const std::string item = extras_of(rt, "company")[1].as_string();
        if (item.empty()) break;
        second.push_back(item);
    }
    // Not the loadout's special nor the other active slot's item; the inactive third slot doesn't count.
    EXPECT_EQ(second, (std::vector<std::string>{"ballistic_vest", "cctv_drone", "golf_keys"}));

    const int saves = rt.saves;
    // Index 2 is the third slot and needs prestige 3, so the call must change nothing and save
    // nothing.
    rt.cycle_extra_equipment(2, 1);  // beyond prestige 2
    EXPECT_EQ(extras_of(rt, "company")[2], Variant("golf_keys"));
    EXPECT_EQ(rt.saves, saves);
    // Slot 1 ended its round empty and slot 2 is inactive, which leaves the body camera from slot
    // 0.
    EXPECT_EQ(rt.active_extra_special_equipment_ids(""), (Array{"body_camera"}));
}

TEST(OfficerLoadouts, SwitchingOfficersKeepsEachOnesOwnLoadout) {
    RunProbe rt;
    rt.save_data.set("owned_skins", Array{"company", "mall"});
    rt.save_data.set("owned_items", Array{"flashlight", "baton", "ballistic_vest", "pistol"});
    rt.set_loadout("pistol", "baton", "");
    rt.select_officer("mall");
    EXPECT_EQ(rt.save_data.get("selected_skin"), Variant("mall"));
    // mall has no stored loadout yet, so it starts from the default and not from what company was
    // wearing.
    EXPECT_EQ(rt.loadout(), rt.default_officer_loadout());
    rt.select_officer("company");
    EXPECT_EQ(rt.loadout(), (Dictionary{{"left", "pistol"}, {"right", "baton"}, {"special", ""}}));
    // One save for each of the two switches.
    EXPECT_EQ(rt.saves, 2);

    rt.select_officer("retro");  // not available
    EXPECT_EQ(rt.save_data.get("selected_skin"), Variant("company"));
    EXPECT_EQ(rt.saves, 2);
    EXPECT_EQ(rt.officer_name_by_id("mall"), "MALL OFFICER MASON");
    // An unknown id has no name to look up, so the id itself is shown in upper case.
    EXPECT_EQ(rt.officer_name_by_id("ghost_unit"), "GHOST_UNIT");
}

TEST(OfficerPrestige, CostsLevelsAndRefusals) {
    // Indexed by the current level: costs[0] is the price of going from 0 to 1. Level 5 is the
    // highest, and its 0 means that there is nothing left to buy, not that a level is free.
    const int64_t costs[] = {5000, 12000, 25000, 45000, 70000, 0};
    RunProbe rt;
    for (int64_t level = 0; level <= 5; ++level) EXPECT_EQ(rt.prestige_cost_for_level(level), costs[level]);
    EXPECT_EQ(rt.prestige_cost_for_level(-1), 0);

    // One credit short of the first price, to test the exact boundary. The refusal may show a
    // message and a sound but must leave credits, level and save count alone.
    rt.save_data.set("credits", 4999);
    rt.buy_officer_prestige();
    EXPECT_EQ(rt.get_officer_prestige("company"), 0);
    EXPECT_EQ(rt.number("credits"), 4999);
    EXPECT_EQ(rt.floater_texts(), std::vector<std::string>{"PRESTIGE REQUIRES 5000 CREDITS"});
    EXPECT_EQ(rt.sounds, std::vector<std::string>{"hit@-14"});
    EXPECT_EQ(rt.saves, 0);

    // Enough for the first level, with exactly the price of the last one left over: 75000 - 5000 =
    // 70000.
    rt.save_data.set("credits", 5000 + 70000);
    rt.buy_officer_prestige();
    EXPECT_EQ(rt.get_officer_prestige("company"), 1);
    EXPECT_EQ(rt.number("credits"), 70000);
    EXPECT_EQ(rt.floater_texts().back(), "OFFICER CORVANE // PRESTIGE 1 // +1 EXTRA EQUIPMENT SLOT");
    EXPECT_EQ(rt.saves, 1);

    // Writes level 4 directly, skipping the three purchases between, so that the remaining 70000
    // pays for level 5 and ends at 0.
    rt.save("officer_prestige").set("company", 4);
    rt.buy_officer_prestige();
    EXPECT_EQ(rt.get_officer_prestige("company"), 5);
    EXPECT_EQ(rt.number("credits"), 0);
    rt.sounds.clear();
    // At level 5 the price reads 0 and credits are 0, so a plain comparison of the two would let
    // this through; the level limit has to stop it.
    rt.buy_officer_prestige();
    EXPECT_EQ(rt.get_officer_prestige("company"), 5);
    EXPECT_EQ(rt.sounds, std::vector<std::string>{"click@-16"});
}

// ---- training ----

TEST(OfficerTraining, HeavyLiftingToItsMaximumCosts2700) {
    RunProbe rt;
    rt.save_data.set("credits", 2700);
    int64_t paid = 0;
    for (int rank = 1; rank <= 5; ++rank) {
        // The cost is for the next rank, 180 times the current rank plus one, so it must be read
        // before training: 180 + 360 + 540 + 720 + 900 = 2700.
        EXPECT_EQ(rt.get_training_cost("heavy_lifting", ""), 180 * rank);
        paid += rt.get_training_cost("heavy_lifting", "");
        rt.train_officer_skill("heavy_lifting");
        EXPECT_EQ(rt.get_officer_skill_rank("heavy_lifting", ""), rank);
    }
    EXPECT_EQ(paid, 2700);
    EXPECT_EQ(rt.number("credits"), 0);
    EXPECT_EQ(rt.saves, 5);
    rt.sounds.clear();
    rt.train_officer_skill("heavy_lifting");  // at its maximum: a click, nothing else
    EXPECT_EQ(rt.sounds, std::vector<std::string>{"click@-16"});
    EXPECT_EQ(rt.saves, 5);
    // The first rank equipped the skill; the four later ones must not add it again.
    EXPECT_EQ(rt.get_equipped_skill_ids(""), Array{"heavy_lifting"});
}

TEST(OfficerTraining, RanksCostsAndLimitsPerSkill) {
    RunProbe rt;
    // Both skills are placed one rank below their maximum, with nothing equipped.
    rt.train("company", Dictionary{{"critical_incident", 4}, {"pistol_tolland", 9}}, Array{});
    EXPECT_EQ(rt.get_training_cost("critical_incident", ""), 230 * 5);
    EXPECT_EQ(rt.get_training_cost("no_such_skill", ""), 0);

    // The fifth rank costs 230 * 5 = 1150, so 1149 is the largest amount that must still be
    // refused.
    rt.save_data.set("credits", 1149);
    rt.train_officer_skill("critical_incident");
    EXPECT_EQ(rt.floater_texts(), std::vector<std::string>{"TRAINING REQUIRES 1150 CREDITS"});
    EXPECT_EQ(rt.get_officer_skill_rank("critical_incident", ""), 4);
    EXPECT_EQ(rt.saves, 0);

    // 1200 pays for the tenth pistol_tolland rank and 1150 for the fifth critical_incident rank.
    // Ending at 0 shows that both prices were taken in full.
    rt.save_data.set("credits", 1200 + 1150);
    rt.train_officer_skill("pistol_tolland");
    rt.train_officer_skill("critical_incident");
    EXPECT_EQ(rt.get_officer_skill_rank("pistol_tolland", ""), 10);
    EXPECT_EQ(rt.get_officer_skill_rank("critical_incident", ""), 5);
    EXPECT_EQ(rt.number("credits"), 0);
    // Neither was a first rank, so neither was equipped on the way.
    EXPECT_TRUE(rt.get_equipped_skill_ids("").empty());
}

TEST(OfficerTraining, FirstRanksEquipUpToFourAndOnlyEquippedSkillsAct) {
    RunProbe rt;
    rt.save_data.set("credits", 100000);
    for (const char* skill : {"flee", "hard_head", "long_arms", "paper_pusher", "heavy_lifting"})
        rt.train_officer_skill(skill);
    // The fifth skill is trained and paid for, but the four places are taken, so it is left out
    // without disturbing the others.
    EXPECT_EQ(rt.get_equipped_skill_ids(""), (Array{"flee", "hard_head", "long_arms", "paper_pusher"}));
    EXPECT_EQ(rt.get_active_skill_rank("heavy_lifting"), 0);  // trained, not equipped

    rt.sounds.clear();
    rt.toggle_officer_skill("heavy_lifting");
    EXPECT_EQ(rt.floater_texts().back(), "FOUR ACTIVE SKILLS MAXIMUM");
    EXPECT_EQ(rt.sounds, std::vector<std::string>{"hit@-16"});

    // Taking flee off frees a place, which heavy_lifting then fills; its rank begins to count only
    // now.
    rt.toggle_officer_skill("flee");
    rt.toggle_officer_skill("heavy_lifting");
    EXPECT_EQ(rt.get_active_skill_rank("heavy_lifting"), 1);
    rt.toggle_officer_skill("flee");  // the four-limit refuses it now
    // Off and on again: the first call frees the fourth place and the second takes it back, at the
    // end of the list.
    rt.toggle_officer_skill("hard_head");
    rt.toggle_officer_skill("hard_head");  // re-equipped: to the end of the order
    EXPECT_EQ(rt.get_equipped_skill_ids(""), (Array{"long_arms", "paper_pusher", "heavy_lifting", "hard_head"}));

    rt.sounds.clear();
    const int saves = rt.saves;
    // A skill without a rank can't be equipped even though the refusal sounds the same as the one
    // for a full list; no save may follow.
    rt.toggle_officer_skill("trigger_discipline");  // untrained
    EXPECT_EQ(rt.sounds, std::vector<std::string>{"hit@-16"});
    EXPECT_EQ(rt.saves, saves);
}

TEST(OfficerTraining, EachOfficerPaysForItsOwnRanks) {
    RunProbe rt;
    rt.save_data.set("owned_skins", Array{"company", "mall"});
    rt.save_data.set("credits", 10000);
    rt.train_officer_skill("flee");
    rt.train_officer_skill("flee");
    EXPECT_EQ(rt.get_officer_skill_rank("flee", "company"), 2);
    EXPECT_EQ(rt.get_officer_skill_rank("flee", "mall"), 0);
    // mall is still at rank 0 and pays 160 for its first rank, while company at rank 2 pays 160 *
    // 3 = 480 for its third.
    EXPECT_EQ(rt.get_training_cost("flee", "mall"), 160);
    EXPECT_EQ(rt.get_training_cost("flee", "company"), 480);

    // The active rank reads the stored record as it is, refusing anything malformed.
    rt.save("officer_training").set("company", Dictionary{{"skills", 3}, {"equipped", Array{"flee"}}});
    EXPECT_EQ(rt.get_active_skill_rank("flee"), 0);
    // Now the whole record has the wrong type. The active rank falls back to 0, and reading the
    // training gives the default instead of failing.
    rt.save_data.set("officer_training", "broken");
    EXPECT_EQ(rt.get_active_skill_rank("flee"), 0);
    EXPECT_EQ(rt.get_officer_training(""), rt.default_officer_training());
}

// ---- classes ----

namespace {

// An officer at prestige 3 with three extras, two skills equipped, a pistol pair on a sling.
void officer_with_a_full_class(RunProbe& rt) {
    rt.save_data.set("owned_skins", Array{"company", "mall"});
    rt.save_data.set("owned_items", Array{"flashlight", "baton", "ballistic_vest", "pistol", "gun_sling", "body_camera",
                                          "cctv_drone", "golf_keys"});
    // Prestige 3 activates exactly the three extra slots filled on the next line. Tests that lower
    // it later check what happens to items that no longer fit.
    rt.save("officer_prestige").set("company", 3);
    rt.save("officer_extra_equipment").set("company", Array{"body_camera", "cctv_drone", "golf_keys", "", ""});
    // The equipped order differs from the order of the ranks, so a preset that lost the order
    // would be noticed.
    rt.train("company", Dictionary{{"flee", 2}, {"hard_head", 1}}, Array{"hard_head", "flee"});
    rt.set_loadout("pistol", "pistol", "gun_sling");
}

}  // namespace

TEST(OfficerClasses, SavingNamesTheSlotAndApplyingRestoresTheWholeSetUp) {
    RunProbe rt;
    officer_with_a_full_class(rt);
    rt.save_current_officer_class(2);
    const Dictionary preset = rt.list("officer_classes")[2].as_dictionary();
    // Index 2 is named CLASS 3, counting from one. The extras are stored without the two unused
    // slots, and the skills in their equipped order.
    EXPECT_EQ(preset, (Dictionary{{"name", "CLASS 3"},
                                  {"officer", "company"},
                                  {"left", "pistol"},
                                  {"right", "pistol"},
                                  {"special", "gun_sling"},
                                  {"extra_specials", Array{"body_camera", "cctv_drone", "golf_keys"}},
                                  {"skills", Array{"hard_head", "flee"}}}));
    EXPECT_EQ(rt.sounds.back(), "levelup@-10");

    // Elsewhere and changed, then back in one press.
    rt.select_officer("mall");
    // company's extras and equipped skills are emptied while mall is selected, so the values found
    // after applying have to come from the preset.
    rt.save("officer_extra_equipment").set("company", Array{"", "", "", "", ""});
    rt.save("officer_training").get("company").dict().get("equipped").as_array().clear();
    rt.class_return_screen = "officer_select";
    rt.screen = "officer_classes";
    rt.apply_officer_class(2);
    EXPECT_EQ(rt.save_data.get("selected_skin"), Variant("company"));
    EXPECT_EQ(rt.loadout(), (Dictionary{{"left", "pistol"}, {"right", "pistol"}, {"special", "gun_sling"}}));
    // The preset's three extras are filled up to the five positions of the record.
    EXPECT_EQ(extras_of(rt, "company"), (Array{"body_camera", "cctv_drone", "golf_keys", "", ""}));
    EXPECT_EQ(equipped_of(rt, "company"), (Array{"hard_head", "flee"}));
    // Applying goes to the class return screen set above, not to a fixed one.
    EXPECT_EQ(rt.screen, "officer_select");
    EXPECT_EQ(rt.list("officer_classes")[2].as_dictionary(), preset);  // applying never changes a preset
}

TEST(OfficerClasses, ApplyingLeavesOutWhatNoLongerFits) {
    RunProbe rt;
    officer_with_a_full_class(rt);
    // The sling rides in the extras; the special is the body camera, the first extra repeats it.
    rt.save_data.set("officer_classes",
                     Array{Dictionary{{"name", "CLASS 1"},
                                      {"officer", "company"},
                                      {"left", "pistol"},
                                      {"right", "pistol"},
                                      {"special", "body_camera"},
                                      {"extra_specials", Array{"body_camera", "", "gun_sling", "cctv_drone"}},
                                      {"skills", Array{"flee", "long_arms", "flee", "hard_head"}}},
                           Dictionary(), Dictionary(), Dictionary()});
    // Prestige 1 leaves one active extra slot. body_camera repeats the special, the next entry is
    // empty, gun_sling takes the slot and cctv_drone finds none left.
    rt.save("officer_prestige").set("company", 1);
    rt.apply_officer_class(0);
    // The repeat and the empty entry are skipped, the sling moves up to slot 1 and lifts the rule.
    EXPECT_EQ(extras_of(rt, "company"), (Array{"gun_sling", "", "", "", ""}));
    // A sling worn as an active extra permits the double pistol just as one in the special slot
    // does.
    EXPECT_EQ(rt.loadout().get("right"), Variant("pistol"));
    // The second flee is dropped as a repeat, and the rest keep the preset's order.
    EXPECT_EQ(equipped_of(rt, "company"), (Array{"flee", "hard_head"}));  // long arms untrained
    EXPECT_EQ(rt.screen, "officer_customize");

    // Without a usable sling the double weapon loses its right hand.
    rt.save_data.set("owned_items", Array{"flashlight", "baton", "ballistic_vest", "pistol", "body_camera"});
    // The same preset gives a different result because it is checked against what is owned now:
    // neither the sling nor the drone is, so the extras stay empty.
    rt.apply_officer_class(0);
    EXPECT_EQ(rt.loadout(), (Dictionary{{"left", "pistol"}, {"right", ""}, {"special", "body_camera"}}));
    EXPECT_EQ(extras_of(rt, "company"), (Array{"", "", "", "", ""}));
}

TEST(OfficerClasses, EmptySlotsLockedOfficersAndClearing) {
    RunProbe rt;
    officer_with_a_full_class(rt);
    // Slot 1 holds no preset, so there is a refusal sound and nothing is changed or saved.
    rt.apply_officer_class(1);
    EXPECT_EQ(rt.sounds, std::vector<std::string>{"hit@-16"});
    EXPECT_EQ(rt.saves, 0);

    rt.save_data.set("officer_classes", Array{Dictionary{{"name", "CLASS 1"}, {"officer", "retro"}}, Dictionary(),
                                              Dictionary(), Dictionary()});
    // retro is not among the owned skins. The refusal has to come before the officer is switched,
    // which the unchanged selection shows.
    rt.apply_officer_class(0);
    EXPECT_EQ(rt.floater_texts(), std::vector<std::string>{"CLASS OFFICER IS LOCKED"});
    EXPECT_EQ(rt.save_data.get("selected_skin"), Variant("company"));

    rt.sounds.clear();
    rt.clear_officer_class(1);  // empty: silent, unsaved
    EXPECT_TRUE(rt.sounds.empty());
    EXPECT_EQ(rt.saves, 0);
    rt.clear_officer_class(0);
    // Clearing leaves an empty dictionary in place rather than removing the entry, so the other
    // presets keep their index.
    EXPECT_EQ(rt.list("officer_classes")[0], Variant(Dictionary()));
    EXPECT_EQ(rt.sounds, std::vector<std::string>{"click@-14"});
    EXPECT_EQ(rt.saves, 1);

    // The first index on either side of the valid range 0 to 3. Neither saving nor applying may
    // react, so the count stays at the one save from clearing.
    for (int64_t bad : {-1, 4}) {
        rt.save_current_officer_class(bad);
        rt.apply_officer_class(bad);
    }
    EXPECT_EQ(rt.saves, 1);
}
