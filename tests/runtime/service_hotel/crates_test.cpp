// Crate and incident placement, unlocking by time or bolt cutters, crate rewards and drops,
// incident rewards and the server's crate receipts.
#include <set>

#include "roomlife_probe.hpp"
#include "plume/format.hpp"

namespace roomlife_test {
namespace {

// Usable and broken entries are mixed. [100, 200] and [300, 400, 9] become crates, the third
// number being ignored; [5] has no y and "x" is no list. An incident needs a pos but not a type:
// the first gets the default kind, the second is dropped, and so is the bare 7.
const char* kCrateMap = R"({
  "start_room": "lobby",
  "rooms": {
    "lobby": {"crates": [[100, 200], [5], "x", [300, 400, 9]],
              "incidents": [{"pos": [10, 20]}, {"type": "window"}, {"type": "window", "pos": [50, 60]}, 7]},
    "empty": {}
  }
})";

Dictionary crate_at(Vector2 pos, double progress = 0.0) {
    return Dictionary{{"pos", pos}, {"opened", false}, {"progress", progress}};
}

using Crates = RoomLife;

TEST_F(Crates, PlacementFollowsTheMapAndSkipsMalformedEntries) {
    add_map("crate_map", kCrateMap);
    rt->selected_map = "crate_map";
    rt->init_room_crates();
    rt->init_room_incidents();

    const Array lobby = rt->room_crates.get("lobby").as_array();
    ASSERT_EQ(lobby.size(), 2u);
    EXPECT_EQ(lobby[0].dict().get("pos").as_vector2(), Vector2(100, 200));
    EXPECT_EQ(lobby[1].dict().get("pos").as_vector2(), Vector2(300, 400));
    EXPECT_FALSE(lobby[0].dict().get("opened").as_bool());
    EXPECT_EQ(lobby[0].dict().get("progress").as_float(), 0.0);
    // A room without crates gets an empty list, not a missing key.
    ASSERT_TRUE(rt->room_crates.has("empty"));
    EXPECT_TRUE(rt->room_crates.get("empty").as_array().empty());

    const Array incidents = rt->room_incidents.get("lobby").as_array();
    ASSERT_EQ(incidents.size(), 2u);
    EXPECT_EQ(incidents[0].dict().get("type").as_string(), "broken_light");
    EXPECT_EQ(incidents[0].dict().get("pos").as_vector2(), Vector2(10, 20));
    EXPECT_FALSE(incidents[0].dict().get("fixed").as_bool());
    EXPECT_EQ(incidents[1].dict().get("type").as_string(), "window");
}

TEST_F(Crates, SharedRunTakesCratesFromTheServerButKeepsIncidents) {
    add_map("crate_map", kCrateMap);
    rt->selected_map = "crate_map";
    // This room isn't in the map, so an empty result shows that old crates are thrown out and also
    // that the map's crates are not placed.
    rt->room_crates.set("stale", Array{crate_at(Vector2(1, 1))});
    rt->mp_game_active = true;
    rt->init_room_crates();
    rt->init_room_incidents();
    EXPECT_TRUE(rt->room_crates.empty());
    EXPECT_EQ(rt->room_incidents.get("lobby").as_array().size(), 2u);
}

class CrateUnlock : public RoomLife {
protected:
    void SetUp() override {
        RoomLife::SetUp();
        rt->current_room = "lobby";
        rt->player_pos = Vector2(500, 400);
        // The crates lie 40 to either side of the player, so both are in reach at once and neither
        // is nearer.
        rt->room_crates.set("lobby", Array{crate_at(Vector2(540, 400)), crate_at(Vector2(460, 400))});
    }
    // Cutters work with the item in a hand and at least one charge. The helper sets both together;
    // the test that needs them apart writes to the save directly.
    void equip_cutters(int64_t charges, const char* hand = "left") {
        rt->save_data.get("loadout").as_dictionary().set(hand, "bolt_cutters");
        rt->save_data.get("consumables").as_dictionary().set("bolt_cutters", charges);
    }
    // Dictionary copies share their contents, so the returned value is a live handle: it shows
    // what update_crates did, and a set() on it changes the crate in room_crates.
    Dictionary crate(size_t i) { return rt->room_crates.get("lobby").arr()[i].dict(); }
};

TEST_F(CrateUnlock, TwoCratesWithCuttersOpenTogetherForTwoCharges) {
    equip_cutters(2);
    // One step of 0.016 seconds is far below the 2.5 that waiting takes, so a crate opened here
    // was opened by the cutters.
    rt->update_crates(0.016);
    EXPECT_TRUE(crate(0).get("opened").as_bool());
    EXPECT_TRUE(crate(1).get("opened").as_bool());
    EXPECT_EQ(rt->get_bolt_cutter_count(), 0);
    EXPECT_EQ(rt->crate_status_text, "BOLT CUTTERS: CORPORATE OVERRIDE");
    EXPECT_NE(rt->floater("BOLT CUTTER USED // 1 LEFT"), nullptr);
    EXPECT_NE(rt->floater("BOLT CUTTER USED // 0 LEFT"), nullptr);
    // Two charges and two crate rewards, each saved at once.
    EXPECT_EQ(rt->saves, 4);
    EXPECT_EQ(rt->pickups.size(), 2u);
}

TEST_F(CrateUnlock, WithOneChargeTheSecondCrateGoesOnByTime) {
    equip_cutters(1);
    // Crates are handled in list order. The first takes the single charge and the second gains the
    // 0.5 seconds of the same update. 0.5 / 2.5 is 20%, and the text is that of the crate still
    // being unlocked.
    rt->update_crates(0.5);
    EXPECT_TRUE(crate(0).get("opened").as_bool());
    EXPECT_FALSE(crate(1).get("opened").as_bool());
    EXPECT_DOUBLE_EQ(crate(1).get("progress").as_float(), 0.5);
    EXPECT_EQ(rt->crate_status_text, "GETTING CODE FROM HEADQUARTERS... 20%");
    EXPECT_EQ(rt->get_bolt_cutter_count(), 0);
}

TEST_F(CrateUnlock, CuttersWithoutChargesOrNotInHandAreNotUsed) {
    equip_cutters(0, "right");
    EXPECT_FALSE(rt->has_bolt_cutters());
    // A cutter without charges falls back to waiting, and the step counts in full.
    rt->update_crates(1.0);
    EXPECT_FALSE(crate(0).get("opened").as_bool());
    EXPECT_DOUBLE_EQ(crate(0).get("progress").as_float(), 1.0);

    // Charges in the save but the cutter not in either hand.
    rt->save_data.get("loadout").as_dictionary().set("right", "");
    rt->save_data.get("consumables").as_dictionary().set("bolt_cutters", 3);
    EXPECT_FALSE(rt->has_bolt_cutters());
    // This second adds to the first one: 2.0 / 2.5 = 80%. The three charges stay untouched because
    // neither hand holds the cutters.
    rt->update_crates(1.0);
    EXPECT_EQ(rt->get_bolt_cutter_count(), 3);
    EXPECT_DOUBLE_EQ(crate(0).get("progress").as_float(), 2.0);
    EXPECT_EQ(rt->crate_status_text, "GETTING CODE FROM HEADQUARTERS... 80%");
}

TEST_F(CrateUnlock, TimeOpensAtTwoAndAHalfSecondsAndDecaysSlowlyAway) {
    rt->update_crates(2.0);
    rt->player_pos = Vector2(900, 600);
    // The player is now over 400 from either crate, where progress drains at 0.25 per second: 2.0
    // - 4 * 0.25 = 1.0.
    for (int i = 0; i < 4; ++i) rt->update_crates(1.0);
    EXPECT_NEAR(crate(0).get("progress").as_float(), 1.0, 1e-9);
    // Ten more seconds would take 2.5 from the 1.0 that is left, so an exact zero shows that
    // progress stops there and never goes negative.
    for (int i = 0; i < 10; ++i) rt->update_crates(1.0);
    EXPECT_EQ(crate(0).get("progress").as_float(), 0.0);

    rt->player_pos = Vector2(500, 400);
    // From zero again, 2.0 is too short and the next 0.5 lands on 2.5 exactly. Floating point
    // holds these sums without rounding, so the test pins that reaching the limit is enough.
    rt->update_crates(2.0);
    EXPECT_FALSE(crate(0).get("opened").as_bool());
    rt->update_crates(0.5);
    EXPECT_TRUE(crate(0).get("opened").as_bool());
    EXPECT_EQ(rt->crate_status_text, "GETTING CODE FROM HEADQUARTERS... 100%");
    // An opened crate stays open and pays once.
    const int64_t credits = rt->save_int("credits");
    // Both crates opened in the same update, so five more seconds in reach must pay for neither.
    rt->update_crates(5.0);
    EXPECT_EQ(rt->save_int("credits"), credits);
}

TEST_F(CrateUnlock, SharedRunShowsServerProgressAndOpensNothing) {
    rt->mp_game_active = true;
    // Plays the server's part: in a shared run, progress is given to the client and not counted by
    // it.
    crate(0).set("progress", 1.0);
    equip_cutters(2);
    // In a solo run the three seconds or the charges would be enough to open the crate. Here the
    // client just shows 1.0 / 2.5 = 40% and spends nothing.
    rt->update_crates(3.0);
    EXPECT_EQ(rt->crate_status_text, "GETTING THE CODE... 40% \u00b7 STAY NEARBY");
    EXPECT_FALSE(crate(0).get("opened").as_bool());
    EXPECT_DOUBLE_EQ(crate(0).get("progress").as_float(), 1.0);
    EXPECT_EQ(rt->get_bolt_cutter_count(), 2);

    // Cleared so that text from the last update can't be mistaken for new text; a downed officer
    // gets none.
    rt->crate_status_text.clear();
    rt->mp_local_life_state = "downed";
    rt->update_crates(3.0);
    EXPECT_EQ(rt->crate_status_text, "");
}

// The crate drop for a draw r, as the drop table gives it.
std::string crate_drop_for(double r) {
    const std::pair<double, const char*> rows[] = {{0.16, "coffee"},        {0.29, "creatine"}, {0.43, "donut"},
                                                   {0.56, "pink_doughnut"}, {0.68, "slushie"},  {0.78, "shift_chew"},
                                                   {0.87, "police_call"},   {0.93, "steroid"}};
    // The bounds are cumulative and strict, and the first one above r wins. r = 0.30 passes 0.16
    // and 0.29 and gives donut, while r = 0.16 exactly gives creatine. From 0.93 upwards no row
    // matches, which leaves 0.07 of the range to handcuffs.
    for (const auto& [below, kind] : rows)
        if (r < below) return kind;
    return "handcuffs";
}

TEST_F(Crates, OpeningPaysSavesAndDropsFromTheNineRowTable) {
    std::set<std::string> seen;
    for (uint64_t seed = 1; seed <= 400; ++seed) {
        rt->rng.set_seed(seed);
        // The copy is made after seeding and before open_crate, so both generators start from the
        // same state. The forecast depends on the order of draws, credits first and the drop
        // second. A draw added before either one in open_crate, or a swap of the two, has to be
        // mirrored here.
        plume::RandomNumberGenerator shadow = rt->rng;
        const int64_t expect_credits = shadow.randi_range(35, 110);
        const std::string expect_kind = crate_drop_for(shadow.randf());

        rt->pickups = Array();
        const int64_t before = rt->save_int("credits");
        const int saves = rt->saves;
        rt->open_crate(Vector2(200, 300));
        ASSERT_EQ(rt->save_int("credits") - before, expect_credits);
        ASSERT_GE(expect_credits, 35);
        ASSERT_LE(expect_credits, 110);
        ASSERT_EQ(rt->saves, saves + 1);
        ASSERT_EQ(rt->pickups.size(), 1u);
        const Dictionary drop = rt->pickups[0].dict();
        ASSERT_EQ(drop.get("type").as_string(), expect_kind) << "seed " << seed;
        // The drop lies 26 to the right of the crate, at the same height.
        ASSERT_EQ(drop.get("pos").as_vector2(), Vector2(226, 300));
        seen.insert(expect_kind);
    }
    // The narrowest row, steroid, still covers 0.06 of the range, so 400 seeds are plenty to meet
    // each kind.
    EXPECT_EQ(seen.size(), 9u);
    EXPECT_EQ(rt->sound_count("levelup@-8"), 400);
    ASSERT_FALSE(rt->floaters.empty());
    EXPECT_EQ(rt->floaters.back().pos, Vector2(200, 270));
    EXPECT_FALSE(rt->floaters.back().center);

    // The run's own counter only reports what the save already holds; no credit multiplier.
    rt->run_credit_mult = 1.5;
    rt->run_crate_credits = 0;
    const int64_t before = rt->save_int("credits");
    rt->open_crate(Vector2(0, 0));
    EXPECT_EQ(rt->run_crate_credits, rt->save_int("credits") - before);

    rt->mp_game_active = true;
    const int saves = rt->saves;
    // In a shared run open_crate writes no save; there the credits arrive as receipts, which the
    // Receipts tests cover.
    rt->open_crate(Vector2(0, 0));
    EXPECT_EQ(rt->saves, saves);
}

TEST_F(Crates, FixedIncidentPaysAndNamesItsKind) {
    rt->complete_map_incident(Dictionary{{"pos", Vector2(300, 300)}, {"type", "broken_light"}});
    rt->complete_map_incident(Dictionary{{"pos", Vector2(100, 100)}, {"type", "window"}});
    EXPECT_EQ(rt->run_incidents_fixed, 2);
    // The save starts without credits, so its whole balance is what the two repairs paid. The
    // bounds below are for both payments together.
    EXPECT_EQ(rt->run_incident_credits, rt->save_int("credits"));
    EXPECT_GE(rt->run_incident_credits, 50);
    EXPECT_LE(rt->run_incident_credits, 140);
    EXPECT_EQ(rt->saves, 2);
    EXPECT_EQ(rt->sound_count("levelup@-10"), 2);
    ASSERT_EQ(rt->floaters.size(), 2u);
    EXPECT_TRUE(plume::starts_with(rt->floaters[0].text, "LIGHT RESTORED // +"));
    // The text stands 42 above the incident, against 30 for a crate.
    EXPECT_EQ(rt->floaters[0].pos, Vector2(300, 258));
    EXPECT_TRUE(plume::starts_with(rt->floaters[1].text, "WINDOW SECURED // +"));
}

class Receipts : public RoomLife {
protected:
    void SetUp() override {
        RoomLife::SetUp();
        rt->mp_game_active = true;
        rt->mp_client_id = "acct:7";
        rt->current_room = "lobby";
        rt->player_pos = Vector2(400, 400);
    }
    static Dictionary receipt(const std::string& uid, int64_t credits = 60) {
        // The opener, match and crate ids make up the key under which a receipt is remembered,
        // here "acct:7|m1|" and the uid. A test gets a new receipt by changing the uid alone.
        return Dictionary{{"opener_id", "acct:7"}, {"match_id", "m1"}, {"crate_uid", uid}, {"credits", credits},
                          {"room", "lobby"},       {"x", 100.0},       {"y", 200.0}};
    }
    Array saved() const { return rt->save_data.get("multiplayer_crate_receipts").as_array(); }
};

TEST_F(Receipts, ARepeatedReceiptIsCreditedOnceEvenAcrossRuns) {
    // Once as its own payload, then again inside the next state packet.
    rt->mp_apply_crate_reward(receipt("c1"));
    rt->mp_apply_crate_reward(receipt("c1"));
    // The repeat adds no credits, no save and no sound.
    EXPECT_EQ(rt->save_int("credits"), 60);
    EXPECT_EQ(rt->run_crate_credits, 60);
    EXPECT_EQ(rt->saves, 1);
    EXPECT_EQ(rt->sound_count("levelup@-8"), 1);
    ASSERT_EQ(saved().size(), 1u);
    EXPECT_EQ(saved()[0].as_string(), "acct:7|m1|c1");
    const FloaterCall* f = rt->floater("CRATE OPEN \u00b7 +60 CREDITS");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->pos, Vector2(100, 170));
    EXPECT_FALSE(f->center);

    // A new run forgets its handled set; the saved list still holds the key.
    rt->mp_claimed_crate_rewards = Dictionary();
    // With the run's set emptied, the saved list alone has to stop this receipt. The key then
    // returns to the set.
    rt->mp_apply_crate_reward(receipt("c1"));
    EXPECT_EQ(rt->save_int("credits"), 60);
    EXPECT_TRUE(rt->mp_claimed_crate_rewards.has("acct:7|m1|c1"));
}

TEST_F(Receipts, CreditsAreClampedAndZeroOrForeignReceiptsChangeNothing) {
    // 500 is cut to 110, the most that a crate opened in a solo run can pay.
    rt->mp_apply_crate_reward(receipt("big", 500));
    EXPECT_EQ(rt->save_int("credits"), 110);

    Dictionary other = receipt("o1");
    other.set("opener_id", "acct:8");
    rt->mp_apply_crate_reward(other);
    Dictionary no_match = receipt("o2");
    no_match.set("match_id", "");
    rt->mp_apply_crate_reward(no_match);
    // The one key belongs to "big". A receipt for another opener or with a blank match id is
    // turned away before it is noted.
    EXPECT_EQ(rt->mp_claimed_crate_rewards.size(), 1u);

    rt->mp_apply_crate_reward(receipt("zero", 0));
    rt->mp_apply_crate_reward(receipt("neg", -40));
    EXPECT_EQ(rt->save_int("credits"), 110);
    // The -40 is not deducted, and neither worthless receipt takes up a place in the saved list.
    EXPECT_EQ(saved().size(), 1u);
    // Worth nothing, but looked at: in the run's set only.
    EXPECT_TRUE(rt->mp_claimed_crate_rewards.has("acct:7|m1|zero"));

    rt->mp_game_active = false;
    rt->mp_apply_crate_reward(receipt("solo"));
    EXPECT_FALSE(rt->mp_claimed_crate_rewards.has("acct:7|m1|solo"));
}

TEST_F(Receipts, TheNewest256KeysAreKept) {
    // A value of the wrong type must not block the payment; it gives way to a proper list.
    rt->save_data.set("multiplayer_crate_receipts", "not a list");
    // Keys k0 to k256 are one more than the list holds, so the oldest, k0, drops off the front.
    // The total of 257 shows that its credit stays paid, and that a receipt below 35 is not raised
    // to the solo minimum.
    for (int i = 0; i < 257; ++i) rt->mp_apply_crate_reward(receipt(plume::fmt("k%d", i), 1));
    ASSERT_EQ(saved().size(), 256u);
    EXPECT_EQ(saved()[0].as_string(), "acct:7|m1|k1");
    EXPECT_EQ(saved()[255].as_string(), "acct:7|m1|k256");
    EXPECT_EQ(rt->save_int("credits"), 257);
}

TEST_F(Receipts, ACrateInAnotherRoomIsAnnouncedCentred) {
    Dictionary r = receipt("far");
    r.set("room", "vault");
    rt->mp_apply_crate_reward(r);
    Dictionary bare{{"opener_id", "acct:7"}, {"match_id", "m1"}, {"crate_uid", "bare"}, {"credits", 5}};
    rt->mp_apply_crate_reward(bare);
    ASSERT_EQ(rt->floaters.size(), 2u);
    EXPECT_TRUE(rt->floaters[0].center);
    // A crate in another room has no spot in the current view, so the text goes to a fixed point
    // and not to (100, 170).
    EXPECT_EQ(rt->floaters[0].pos, Vector2(640, 185));
    // Missing room and point: the current room, above the officer.
    EXPECT_FALSE(rt->floaters[1].center);
    EXPECT_EQ(rt->floaters[1].pos, Vector2(400, 370));
}

}  // namespace
}  // namespace roomlife_test
