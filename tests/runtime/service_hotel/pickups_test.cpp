// Pickups: the enemy drop table, spawning, pull and collection, the effects, and boosts that top
// up instead of stacking.
#include <set>

#include "roomlife_probe.hpp"

namespace roomlife_test {
namespace {

class Pickups : public RoomLife {
protected:
    void SetUp() override {
        RoomLife::SetUp();
        rt->current_room = "lobby";
        rt->player_pos = Vector2(400, 400);
        rt->player_max_hp = 110;
        rt->player_hp = 50;
    }
    // Adds the record directly instead of through spawn_pickup, so the phase is a known 0 and
    // neither a random draw nor a discovery call is involved. Position, life and room can then be
    // chosen per test.
    void put(const std::string& kind, Vector2 pos, double life = 18.0, const char* room = "lobby") {
        rt->pickups.push_back(Dictionary{{"type", kind}, {"room", room}, {"pos", pos}, {"life", life}, {"phase", 0.0}});
    }
};

// The expected table, kept apart from the game's own. Each number is a running total, so a kind's
// chance is the gap to the row before: 0.03 lies between 0.022 and 0.04 and gives shift_chew, a
// 1.8% chance.
std::string enemy_drop_for(double r) {
    const std::pair<double, const char*> rows[] = {
        {0.012, "police_call"}, {0.022, "steroid"}, {0.04, "shift_chew"},     {0.058, "handcuffs"}, {0.083, "creatine"},
        {0.118, "coffee"},      {0.153, "slushie"}, {0.208, "pink_doughnut"}, {0.268, "donut"}};
    // The first row above r wins, so the rows must stay in ascending order.
    for (const auto& [below, kind] : rows)
        if (r < below) return kind;
    return "";
}

TEST_F(Pickups, EnemyDropTableAndSpawnedRecord) {
    std::set<std::string> seen;
    int nothing = 0;
    for (uint64_t seed = 1; seed <= 3000; ++seed) {
        rt->rng.set_seed(seed);
        // A copy of the seeded generator draws the same number without advancing the real one.
        // This works only while the drop roll is the first draw that roll_enemy_pickup makes.
        plume::RandomNumberGenerator shadow = rt->rng;
        const std::string want = enemy_drop_for(shadow.randf());
        rt->pickups = Array();
        rt->roll_enemy_pickup(Dictionary{{"pos", Vector2(300, 320)}});
        if (want.empty()) {
            ASSERT_TRUE(rt->pickups.empty());
            ++nothing;
            continue;
        }
        ASSERT_EQ(rt->pickups.size(), 1u);
        ASSERT_EQ(rt->pickups[0].dict().get("type").as_string(), want) << "seed " << seed;
        seen.insert(want);
    }
    // The rarest kind, steroid, has a 1% chance, or about 30 hits in 3000 seeds, so all nine kinds
    // should turn up.
    EXPECT_EQ(seen.size(), 9u);
    // Everything from 0.268 upwards drops nothing, which leaves 1 - 0.268 = 0.732.
    EXPECT_NEAR(nothing / 3000.0, 0.732, 0.03);

    rt->pickups = Array();
    // The rolls above may have logged discoveries, so the log is emptied to count only the spawn
    // that follows.
    rt->calls.clear();
    rt->spawn_pickup("donut", Vector2(250, 260));
    ASSERT_EQ(rt->pickups.size(), 1u);
    const Dictionary p = rt->pickups[0].dict();
    EXPECT_EQ(p.get("room").as_string(), "lobby");
    EXPECT_EQ(p.get("pos").as_vector2(), Vector2(250, 260));
    EXPECT_EQ(p.get("life").as_float(), 18.0);
    EXPECT_GE(p.get("phase").as_float(), 0.0);
    EXPECT_LE(p.get("phase").as_float(), plume::TAU);
    EXPECT_TRUE(p.get("variant").is_dictionary());
    EXPECT_EQ(rt->count("discover_entity(donut)"), 1);
    rt->spawn_pickup("coffee", Vector2(250, 260));
    // Only some kinds carry a "variant": the donut above has one and coffee has no such key at
    // all.
    EXPECT_FALSE(rt->pickups[1].dict().has("variant"));
}

TEST_F(Pickups, CollectedAtExactly25AndExpiredAfter18Seconds) {
    put("donut", Vector2(425, 400));
    put("coffee", Vector2(426, 400));
    // The donut lies exactly 25 units away and is taken, while the coffee at 26 stays. The 15 HP
    // show that the donut's effect was applied too.
    rt->update_pickups(0.016);
    ASSERT_EQ(rt->pickups.size(), 1u);
    EXPECT_EQ(rt->pickups[0].dict().get("type").as_string(), "coffee");
    EXPECT_DOUBLE_EQ(rt->player_hp, 65.0);

    rt->pickups = Array();
    put("donut", Vector2(800, 600));
    for (int i = 0; i < 17; ++i) rt->update_pickups(1.0);
    ASSERT_EQ(rt->pickups.size(), 1u);
    // The phase advances by 3 per second: 17 * 3 = 51. One second of life is left at this point,
    // and the next update brings it to zero and removes the record.
    EXPECT_DOUBLE_EQ(rt->pickups[0].dict().get("phase").as_float(), 51.0);
    rt->update_pickups(1.0);
    EXPECT_TRUE(rt->pickups.empty());
}

TEST_F(Pickups, APickupInAnotherRoomIsFrozen) {
    // It lies right under the officer, so only the room check keeps it from being collected or
    // ageing.
    put("donut", Vector2(400, 400), 5.0, "kitchen");
    rt->pickups.push_back(Dictionary{{"type", "donut"}, {"pos", Vector2(900, 600)}, {"life", 5.0}});
    rt->update_pickups(2.0);
    ASSERT_EQ(rt->pickups.size(), 2u);
    EXPECT_EQ(rt->pickups[0].dict().get("life").as_float(), 5.0);
    // A record without a room lies in the current room.
    EXPECT_EQ(rt->pickups[1].dict().get("life").as_float(), 3.0);
    rt->current_room = "kitchen";
    rt->update_pickups(0.016);
    // The kitchen donut is now in reach and gone. The record without a room counts as lying in the
    // kitchen as well, but it is too far away to collect.
    EXPECT_EQ(rt->pickups.size(), 1u);
}

TEST_F(Pickups, PullTowardTheOfficerUnlessBlocked) {
    rt->pickup_radius_knob = 100;
    put("coffee", Vector2(480, 400));
    // Pulled (220 + (100 - 80) * 5) * 0.1 = 32 units closer.
    rt->update_pickups(0.1);
    EXPECT_NEAR(rt->pickups[0].dict().get("pos").as_vector2().x, 448.0, 1e-3);

    // The hook reports every spot as blocked and also checks what it is asked: a radius of 5 in
    // the pickup's room.
    rt->blocked_in_room = [](Vector2, double radius, const std::string& room) {
        EXPECT_EQ(radius, 5.0);
        EXPECT_EQ(room, "lobby");
        return true;
    };
    rt->update_pickups(0.1);
    EXPECT_NEAR(rt->pickups[0].dict().get("pos").as_vector2().x, 448.0, 1e-3);
    // Walking onto a blocked pickup still collects it.
    rt->player_pos = Vector2(440, 400);
    // The officer is now 8 units from the pickup, inside the reach of 25. Collection must not
    // depend on the pull having moved it.
    rt->update_pickups(0.1);
    EXPECT_TRUE(rt->pickups.empty());
    EXPECT_GT(rt->coffee_boost_timer, 0.0);
}

TEST_F(Pickups, TwoPickupsInOneFramePlayOneSound) {
    put("donut", Vector2(405, 400));
    put("donut", Vector2(395, 400));
    rt->update_pickups(0.016);
    EXPECT_TRUE(rt->pickups.empty());
    // The first pickup sets the 0.055 s sound cooldown, which silences the second one. Both still
    // heal: 50 + 15 + 15 = 80.
    EXPECT_EQ(rt->sound_count("pickup@-10"), 1);
    EXPECT_DOUBLE_EQ(rt->pickup_sound_cd, 0.055);
    EXPECT_DOUBLE_EQ(rt->player_hp, 80.0);
}

TEST_F(Pickups, CoffeeTopsUpAndEndsTheCrash) {
    rt->coffee_crash_timer = 3.0;
    rt->coffee_boost_timer = 5.0;
    rt->collect_pickup("coffee", Vector2(1, 2));
    EXPECT_EQ(rt->coffee_crash_timer, 0.0);
    // The timer is raised to the full 8 seconds, not to 5 + 8 = 13. A longer timer, like the 10
    // below, is kept and not cut back.
    EXPECT_EQ(rt->coffee_boost_timer, 8.0);
    rt->coffee_boost_timer = 10.0;
    rt->start_coffee_boost();
    EXPECT_EQ(rt->coffee_boost_timer, 10.0);

    rt->upgrade_levels.set("coffee", 2);
    // Two levels of the upgrade add 4 seconds to the 8 without it.
    EXPECT_EQ(rt->get_coffee_boost_duration(), 12.0);
    rt->start_coffee_boost();
    EXPECT_EQ(rt->coffee_boost_timer, 12.0);
    EXPECT_EQ(rt->buff_notice_title, "CAFFEINE ACTIVE");
    EXPECT_EQ(rt->buff_notice_detail, "+15% MOVE // +18% ATTACK SPEED // 8s");

    rt->creatine_boost_timer = 4.0;
    rt->collect_pickup("creatine", Vector2(1, 2));
    EXPECT_EQ(rt->creatine_boost_timer, 12.0);
    // A timer already above the full 12 seconds stays as it is, by the same rule as for coffee.
    rt->creatine_boost_timer = 13.0;
    rt->start_creatine_boost();
    EXPECT_EQ(rt->creatine_boost_timer, 13.0);
}

TEST_F(Pickups, EffectsOfTheOtherKinds) {
    rt->player_hp = 110;
    rt->collect_pickup("donut", Vector2(10, 10));
    // Health is capped at the maximum, yet the text still names the full +15 and appears where the
    // pickup lay.
    EXPECT_EQ(rt->player_hp, 110.0);
    ASSERT_NE(rt->floater("DOUGHNUT +15 HP"), nullptr);
    EXPECT_EQ(rt->floater("DOUGHNUT +15 HP")->pos, Vector2(10, 10));

    rt->player_hp = 100;
    rt->pink_sugar_timer = 9;
    rt->collect_pickup("pink_doughnut", Vector2());
    // 100 + 32 would be 132, so the cap at 110 applies. The notice gives the nominal amount here
    // too.
    EXPECT_EQ(rt->player_hp, 110.0);
    EXPECT_EQ(rt->pink_sugar_timer, 9.0);
    EXPECT_EQ(rt->buff_notice_detail, "+32 HP // +12% MOVE // 9s");

    rt->player_status_effects.set("burn", Dictionary{{"time", 3.0}});
    rt->player_status_effects.set("poison", Dictionary{{"time", 3.0}});
    rt->collect_pickup("slushie", Vector2());
    // The slushie puts out burning only; other status effects must survive it.
    EXPECT_FALSE(rt->player_status_effects.has("burn"));
    EXPECT_TRUE(rt->player_status_effects.has("poison"));
    EXPECT_EQ(rt->slushie_timer, 10.0);

    rt->player_dazed_timer = 2.0;
    rt->player_daze_resist_timer = 1.0;
    rt->collect_pickup("steroid", Vector2());
    EXPECT_EQ(rt->steroid_timer, 8.0);
    EXPECT_EQ(rt->player_dazed_timer, 0.0);
    // The steroid ends a running daze and also lifts the resistance from 1 to 8 seconds, the same
    // length as the boost.
    EXPECT_EQ(rt->player_daze_resist_timer, 8.0);
    EXPECT_EQ(rt->buff_notice_detail, "INVULNERABLE // +45% OUTGOING DAMAGE // 8s");
    EXPECT_EQ(rt->sound_count("levelup@-14"), 1);

    rt->collect_pickup("police_call", Vector2());
    rt->collect_pickup("shift_chew", Vector2());
    EXPECT_EQ(rt->count("police_call(false)"), 1);
    EXPECT_EQ(rt->count("shift_chew"), 1);
}

TEST_F(Pickups, HandcuffsDetainOrdinaryEnemiesAndHurtBosses) {
    rt->collect_pickup("handcuffs", Vector2());
    ASSERT_NE(rt->floater("HANDCUFF SWEEP // 0 DETAINED"), nullptr);
    // The sweep reports even when it catches nobody. Its text sits 55 units above the officer and
    // not at the pickup, which was collected at the origin.
    EXPECT_EQ(rt->floater("HANDCUFF SWEEP // 0 DETAINED")->pos, Vector2(400, 345));

    // One enemy per rule: an ordinary one 100 units away, a boss at the same distance, one out of
    // range at 300, and one at the officer's own coordinates but in another room.
    rt->enemies = Array{
        Dictionary{{"type", "trespasser"}, {"room", "lobby"}, {"pos", Vector2(500, 400)}, {"hp", 30.0}},
        Dictionary{{"type", "ufo_boss"}, {"room", "lobby"}, {"boss", true}, {"pos", Vector2(400, 500)}, {"hp", 900.0}},
        Dictionary{{"type", "trespasser"}, {"room", "lobby"}, {"pos", Vector2(700, 400)}, {"hp", 30.0}},
        Dictionary{{"type", "trespasser"}, {"room", "kitchen"}, {"pos", Vector2(400, 400)}, {"hp", 30.0}},
    };
    rt->collect_pickup("handcuffs", Vector2());
    ASSERT_NE(rt->floater("HANDCUFF SWEEP // 1 DETAINED"), nullptr);
    EXPECT_EQ(rt->enemies[0].dict().get("hp").as_float(), 0.0);
    // The boss loses 160 of its 900 HP through deal_enemy_damage and doesn't count as detained,
    // which is why the text says 1.
    EXPECT_EQ(rt->enemies[1].dict().get("hp").as_float(), 740.0);
    EXPECT_EQ(rt->count("deal_enemy_damage(1,160)"), 1);
    EXPECT_EQ(rt->enemies[2].dict().get("hp").as_float(), 30.0);
    EXPECT_EQ(rt->enemies[3].dict().get("hp").as_float(), 30.0);
}

}  // namespace
}  // namespace roomlife_test
