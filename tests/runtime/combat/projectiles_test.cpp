// Bullets and explosives in flight: which threat a bullet meets, stun and knock-back, piercing rail
// shots, frozen bullets, the damage colour, walls that bullets ignore and launcher rounds do not,
// where thrown explosives land, the blast's fall-off and blasts in a room the officer has left.
#include <gtest/gtest.h>

#include "runtime/combat/hand_items_probe.hpp"

namespace {

using combat_test::Dictionary;
using combat_test::HandProbe;
using combat_test::Vector2;

// One frame at 60 a second; the loops below count frames, so 60 of them are one second.
constexpr double kDt = 1.0 / 60.0;

// A mime wall is a wall the real collision knows without a map.
void wall(HandProbe& rt, Vector2 centre, Vector2 size = Vector2(22, 148)) {
    // The position is the centre, so the default 22 wide wall at x 800 has its near face at 789.
    // It needs the current room to stand in the officer's way.
    rt.mime_walls.append(Dictionary{{"room", rt.current_room}, {"pos", centre}, {"size", size}, {"life", 9.0}});
}

// Both threats already touch the bullet at 705: the one at 700 is 5 away, the rat at 715 is 10
// away. The rat is hit because it comes first in the list, and the bullet is spent on it.
TEST(Bullets, ABulletMeetsTheEarlierRecordNotTheNearer) {
    HandProbe rt;
    const int64_t later_listed = rt.enemy_at(0, 0, 1e6, Dictionary{{"pos", Vector2(700, 400)}});
    rt.enemies.insert(0, Dictionary{{"uid", 99},
                                    {"type", "rat"},
                                    {"room", "lobby"},
                                    {"pos", Vector2(715, 400)},
                                    {"hp", 50.0},
                                    {"radius", 18.0}});
    rt.bullets.append(Dictionary{{"room", "lobby"},
                                 {"pos", Vector2(705, 400)},
                                 {"vel", Vector2(600, 0)},
                                 {"damage", 10.0},
                                 {"life", 1.0},
                                 {"radius", 5.0},
                                 {"stun", 0.0}});
    // A step of zero time checks for hits without moving the bullet, so the distances stay as set
    // up.
    rt.update_bullets(0.0);
    EXPECT_DOUBLE_EQ(rt.enemy(0).get("hp").as_float(), 40.0);
    // The insert at the front moved this record up by one, hence the index plus one.
    EXPECT_DOUBLE_EQ(rt.hp(later_listed + 1), 1e6);
    EXPECT_TRUE(rt.bullets.empty());
}

// A threat 530 away is out of the pistol's reach. The hand still waits the full 0.52 s, unlike the
// explosives at the end, which ask again sooner.
TEST(Bullets, PistolWithNothingInRangeWaitsItsRecovery) {
    HandProbe rt;
    rt.enemy_at(530);
    EXPECT_DOUBLE_EQ(rt.fire_hand_item("pistol", "right"), 0.52);
    EXPECT_TRUE(rt.bullets.empty());
}

// A boss is dazed for 0.4 of the time, 0.72 x 0.4 = 0.288, but is pushed the full 58 like the
// others.
TEST(Bullets, RubberRoundsDazeByRankAndPushUnlessAWallStops) {
    struct Row {
        bool boss;
        bool walled;
        double dazed;
        // Not read in the walled row, which checks a range instead of a point.
        float pushed_to;
    };
    const Row rows[] = {{false, false, 0.72, 740 + 58}, {true, false, 0.288, 740 + 58}, {false, true, 0.72, 0}};
    for (const Row& r : rows) {
        HandProbe rt;
        const int64_t i = rt.enemy_at(100, 0, 1e6, Dictionary{{"boss", r.boss}});
        if (r.walled) wall(rt, Vector2(770, 400));
        rt.fire_projectile_weapon(10, 420, 680, 0.72, 58, plume::Color::from_hex("#e9b94f"));
        // Stops as soon as the bullet is gone, with 30 frames as a limit so that a miss cannot
        // hang the test.
        for (int f = 0; f < 30 && !rt.bullets.empty(); ++f) rt.update_bullets(kDt);
        EXPECT_NEAR(rt.enemy(i).get("dazed").as_float(), r.dazed, 1e-12);
        const float x = rt.enemy(i).get("pos").as_vector2().x;
        if (r.walled) {
            EXPECT_GT(x, 740.0f);  // it moves until its body meets the wall's face
            // The wall at 770 has its face at 759, and the full push to 798 would go through it.
            // The threat's centre has to stop at least 12 before the face.
            EXPECT_LT(x, 759.0f - 12.0f);
        } else {
            EXPECT_NEAR(x, r.pushed_to, 0.01);
        }
        EXPECT_TRUE(rt.floater("BONK"));
        EXPECT_DOUBLE_EQ(rt.enemy(i).get("flash").as_float(), 0.14);
    }
}

// The wall at 740 stands between the officer at 640 and the threat at 840, yet the bullet arrives.
TEST(Bullets, WallsDoNotStopBulletsAndOtherRoomsFreezeThem) {
    HandProbe rt;
    const int64_t i = rt.enemy_at(200);
    wall(rt, Vector2(740, 400));
    rt.fire_projectile_weapon(32, 520, 720, 0, 0);
    for (int f = 0; f < 30 && !rt.bullets.empty(); ++f) rt.update_bullets(kDt);
    EXPECT_DOUBLE_EQ(rt.hp(i), 1e6 - 32);

    rt.fire_projectile_weapon(32, 520, 720, 0, 0);
    const Dictionary shot = rt.bullets[0].as_dictionary();
    rt.current_room = "hall";
    // Two seconds in another room, which must cost the bullet neither distance nor life: it waits
    // at 660 and hits once the officer is back.
    for (int f = 0; f < 120; ++f) rt.update_bullets(kDt);
    EXPECT_EQ(rt.bullets.size(), 1u);
    EXPECT_EQ(shot.get("pos").as_vector2(), Vector2(660, 400));
    rt.current_room = "lobby";
    for (int f = 0; f < 30 && !rt.bullets.empty(); ++f) rt.update_bullets(kDt);
    EXPECT_DOUBLE_EQ(rt.hp(i), 1e6 - 64);
}

TEST(Bullets, ShotgunPelletsFanOutAndCanAllHitOneThreat) {
    HandProbe rt;
    // The wide body makes all five hit: at 60 away a pellet 10 degrees off is about 11 to the
    // side, well inside a radius of 30.
    const int64_t i = rt.enemy_at(60, 0, 1e6, Dictionary{{"radius", 30.0}});
    rt.fire_shotgun();
    ASSERT_EQ(rt.bullets.size(), 5u);
    const double angles[] = {-10, -5, 0, 5, 10};
    for (size_t k = 0; k < 5; ++k)
        EXPECT_NEAR(rt.bullets[k].as_dictionary().get("vel").as_vector2().angle() * 180 / plume::PI, angles[k], 1e-4);
    for (int f = 0; f < 10; ++f) rt.update_bullets(kDt);
    // Each pellet deals its own 17, 85 together; one hit does not shield the threat from the next.
    EXPECT_DOUBLE_EQ(rt.hp(i), 1e6 - 5 * 17);
    EXPECT_EQ(rt.floaters.size(), 5u);  // a number per pellet
}

TEST(Bullets, EveryPlayerProjectileTakesTheOvertimeColour) {
    HandProbe rt;
    rt.upgrade_levels["overtime"] = 3;
    rt.enemy_at(100);
    // The green passed in has to give way to the overtime colour, and so does the colour of the
    // camera's shot.
    rt.fire_projectile_weapon(46, 610, 930, 0.12, 12, plume::Color::from_hex("#7cff7a"));
    rt.camera_level = 1;
    rt.fire_camera();
    ASSERT_EQ(rt.bullets.size(), 2u);
    for (const auto& b : rt.bullets)
        EXPECT_EQ(b.as_dictionary().get("color").as_color(), plume::Color::from_hex("#ffd166"));
}

// The slug stays in flight after a hit and passes through each body over several frames, so it
// must remember whom it has struck. Exactly 118 lost and two recorded hits show that. The dead
// threat, with 0 health, is struck as well and goes to -118.
TEST(RailGun, PiercesEachThreatOnItsLineOnceIncludingTheAlreadyDead) {
    HandProbe rt;
    const int64_t dead = rt.enemy_at(150, 0, 0.0);
    const int64_t a = rt.enemy_at(300);
    const int64_t off_line = rt.enemy_at(300, 30);
    rt.railgun_charge_dirs["right"] = Vector2(1, 0);
    rt.fire_railgun("right");
    for (int f = 0; f < 60; ++f) rt.update_bullets(kDt);
    EXPECT_DOUBLE_EQ(rt.hp(dead), -118);
    EXPECT_DOUBLE_EQ(rt.hp(a), 1e6 - 118);
    EXPECT_DOUBLE_EQ(rt.hp(off_line), 1e6);
    EXPECT_EQ(rt.hits.size(), 2u);
    EXPECT_TRUE(rt.bullets.empty());  // 0.82 s of life
}

// The landing point is the threat's place, shortened to the reach of 470 or 400, then held inside
// the field on each axis by itself: the grenade aimed at (400, 675) keeps x 400 and moves to y
// 662.
TEST(Explosives, ThrowsLandOnTheLineAtMostTheirReachAndInsideTheField) {
    struct Row {
        const char* item;
        Vector2 officer;
        Vector2 threat;
        Vector2 landing;
    };
    const Row rows[] = {
        {"dynamite", {300, 400}, {900, 400}, {770, 400}},    // 600 away: 470 out
        {"dynamite", {300, 400}, {400, 400}, {400, 400}},    // 100 away: on it
        {"dynamite", {900, 400}, {1235, 400}, {1220, 400}},  // 22 inside the field's right edge
        {"grenade", {300, 400}, {400, 675}, {400, 662}},     // 18 inside the bottom
        {"grenade", {300, 400}, {850, 400}, {700, 400}},     // 400 out at most
    };
    for (const Row& r : rows) {
        HandProbe rt;
        rt.player_pos = r.officer;
        rt.enemy_at(0, 0, 1e6, Dictionary{{"pos", r.threat}});
        const bool dynamite = std::string(r.item) == "dynamite";
        ASSERT_TRUE(dynamite ? rt.throw_dynamite() : rt.throw_grenade());
        // 40 frames are about 0.67 s, enough to land but too short for the fuse, so the record is
        // still there to be read.
        for (int f = 0; f < 40; ++f) dynamite ? rt.update_dynamites(kDt) : rt.update_grenades(kDt);
        const plume::Array& list = dynamite ? rt.dynamites : rt.grenades;
        ASSERT_EQ(list.size(), 1u);
        const Vector2 at = list[0].as_dictionary().get("pos").as_vector2();
        EXPECT_NEAR(at.x, r.landing.x, 0.01) << r.item;
        EXPECT_NEAR(at.y, r.landing.y, 0.01) << r.item;
    }
}

// Damage falls in a straight line from the centre to the edge: dynamite gives 122 at 0, 46 at 180,
// and 84 halfway at 90. Beyond that a body still counts while it touches the blast: with radius
// 18, 190 takes the edge's 46, and 199 is past 180 + 18 and takes nothing.
TEST(Explosives, BlastFallsOffToTheEdgeAndTouchingBodiesTakeTheEdgeDamage) {
    struct Row {
        const char* kind;
        double distance;
        double radius;
        double damage;
    };
    const Row rows[] = {{"dynamite", 0, 18, 122}, {"dynamite", 180, 18, 46}, {"dynamite", 190, 18, 46},
                        {"dynamite", 90, 18, 84}, {"dynamite", 199, 18, 0},  {"grenade", 0, 18, 86},
                        {"grenade", 118, 18, 34}, {"grenade", 130, 18, 34}};
    for (const Row& r : rows) {
        HandProbe rt;
        // Doubled so that the check also shows the damage factor reaching the whole blast, edge
        // included.
        rt.damage_mult = 2.0;
        const Vector2 centre(600, 400);
        const int64_t i = rt.enemy_at(0, 0, 1e6, Dictionary{{"pos", centre + Vector2(float(r.distance), 0)}});
        const Dictionary record{{"room", "lobby"}, {"pos", centre}};
        std::string(r.kind) == "dynamite" ? rt.explode_dynamite(record) : rt.explode_grenade(record);
        EXPECT_NEAR(rt.hp(i), 1e6 - 2 * r.damage, 1e-6) << r.kind << " at " << r.distance;
    }
}

TEST(Explosives, AFuseEndingInTheFrameOfARoomChangeGoesOffInItsOwnRoom) {
    HandProbe rt;
    const int64_t here = rt.enemy_at(100);
    // The same spot in the other room; it would be hit if the blast went by the officer's room
    // instead of its own.
    rt.enemy_at(0, 0, 1e6, Dictionary{{"room", "hall"}, {"pos", Vector2(740, 400)}});
    ASSERT_TRUE(rt.throw_dynamite());
    // Less than one frame, so the single update below ends the fuse.
    rt.dynamites[0].as_dictionary()["fuse"] = 0.01;
    // Shake is switched on so that the zero shake below comes from the room and not from the
    // setting.
    rt.save_data["settings"] = Dictionary{{"shake", true}};
    rt.current_room = "hall";  // the officer walks out in this frame
    rt.update_dynamites(kDt);
    EXPECT_TRUE(rt.dynamites.empty());
    EXPECT_LT(rt.hp(here), 1e6 - 46);
    EXPECT_DOUBLE_EQ(rt.hp(1), 1e6);
    EXPECT_FALSE(rt.floater("BOOM"));
    EXPECT_EQ(rt.screen_shake, Vector2());
    ASSERT_EQ(rt.dynamite_explosions.size(), 1u);
    EXPECT_EQ(rt.dynamite_explosions[0].as_dictionary().get("room").as_string(), "lobby");
}

// The first round flies at 540 a second, 9 a frame, which is why its last free position may lie up
// to about 9 short of the wall.
TEST(Launcher, ARoundMeetsTheWallAndOneMeetingNothingBurstsAtTheEndOfItsFlight) {
    HandProbe rt;
    rt.enemy_at(300);
    wall(rt, Vector2(800, 400));
    ASSERT_TRUE(rt.fire_grenade_launcher());
    for (int f = 0; f < 120 && !rt.launcher_rounds.empty(); ++f) rt.update_launcher_rounds(kDt);
    ASSERT_EQ(rt.launcher_explosions.size(), 1u);
    const Vector2 at = rt.launcher_explosions[0].as_dictionary().get("pos").as_vector2();
    // Its last free position: one step short of the wall's face.
    EXPECT_LE(at.x, 789 - 7.6 + 0.01);
    EXPECT_GT(at.x, 789 - 7.6 - 9.1);
    EXPECT_TRUE(rt.floater("LAUNCHER IMPACT"));
    EXPECT_EQ(rt.sound_count("defeat@-13"), 1);
    EXPECT_DOUBLE_EQ(rt.shake_target_strength, 4.2);

    HandProbe open;
    open.player_pos = Vector2(100, 400);
    open.enemy_at(640, 0, 1e6, Dictionary{{"pos", Vector2(740, 400)}});
    ASSERT_TRUE(open.fire_grenade_launcher());
    // Moved after the shot, because firing needs a threat in reach; the round keeps the direction
    // it was given.
    open.enemies[0].as_dictionary()["pos"] = Vector2(100, 200);  // it steps out of the way
    // Three steps a hair over 0.45 s end its 1.35 s of life.
    for (int f = 0; f < 3; ++f) open.update_launcher_rounds(0.4500001);
    ASSERT_TRUE(open.launcher_rounds.empty());
    const Vector2 burst = open.launcher_explosions[0].as_dictionary().get("pos").as_vector2();
    // It starts 24 ahead of the officer at x 124 and covers 540 x 1.35 = 729, so it bursts near
    // 853.
    EXPECT_NEAR(burst.x - 124, 729, 0.05);
}

// With no threat there is nothing to throw at, and a short wait is returned for the next try. The
// wait goes with the item named in the call: grenade and dynamite differ in the same hand,
// whatever the loadout holds.
TEST(Explosives, NothingInReachRetriesSoon) {
    HandProbe rt;
    rt.set_loadout("dynamite", "grenade_launcher");
    EXPECT_DOUBLE_EQ(rt.fire_hand_item("dynamite", "left"), 0.25);
    EXPECT_DOUBLE_EQ(rt.fire_hand_item("grenade", "left"), 0.2);
    EXPECT_DOUBLE_EQ(rt.fire_hand_item("grenade_launcher", "right"), 0.22);
    EXPECT_DOUBLE_EQ(rt.fire_hand_item("wizard_focus", "right"), 0.22);
    EXPECT_DOUBLE_EQ(rt.fire_hand_item("rail_gun", "right"), 0.2);
}

}  // namespace
