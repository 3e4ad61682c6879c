// The officer's drawing: what stands in for the officer, the tint of its state, the walk, the
// shared run's health plate, the rail-gun charge and the CCTV drone.
#include <gtest/gtest.h>

#include <cmath>

#include "actor_probe.hpp"

namespace render_test {
namespace {

// The tint expected while player_hurt_flash is above zero, both for the officer's figure and for a
// disguise drawn as a plain object.
const Color HURT(1.0, 0.72, 0.72, 1.0);

// Two separate states put a car in the officer's place: the driving flag of accordium_state and
// the park_car service task. Each is drawn on its own here, and neither may leave a figure behind.
TEST(PlayerDrawing, AVehicleStandsInForTheOfficerWhileDrivingOrParking) {
    ActorBench b;
    ActorProbe& r = b.probe();
    // The shared run, the steroid timer and the hurt flash would each add something to an ordinary
    // officer. The empty canvas below therefore shows that the driving case is settled before any
    // of them is drawn.
    r.mp_game_active = true;
    r.steroid_timer = 5.0;
    r.player_hurt_flash = 0.2;
    r.accordium = true;
    r.accordium_state = Dictionary{{"driving", true}, {"car_heading", 1.2}};
    b.on([](ActorProbe& p) { p.draw_player(); });
    EXPECT_EQ(r.car_at, r.player_pos);
    EXPECT_TRUE(r.figures.empty());
    EXPECT_TRUE(b.canvas.calls().empty());  // no aura, no plate

    // The driving flag stays in accordium_state, but it no longer counts once accordium is off.
    // The second car can then come only from the service task, and it is recorded as a scaled
    // sprite instead of through car_at.
    r.accordium = false;
    r.selected_game_mode = "unarmed";
    r.service_task = Dictionary{{"id", "park_car"}};
    b.on([](ActorProbe& p) { p.draw_player(); });
    ASSERT_EQ(r.drawn_sprites.size(), 1u);
    EXPECT_EQ(r.drawn_sprites[0].id, "car");
    EXPECT_NEAR(r.drawn_sprites[0].scale, 1.35, 1e-9);
    EXPECT_EQ(r.drawn_sprites[0].tint, Color::white());  // untinted even in a hurt flash
    EXPECT_TRUE(r.figures.empty());
}

// One probe serves all the cases, so each pass rewrites the skin, the flash and the stain. A field
// added to the table must be reset in the same way, or it leaks into the next case.
TEST(PlayerDrawing, TheFiguresTintSizeAndHeldItemsFollowTheOfficersState) {
    struct Case {
        const char* name;
        std::string officer;
        double hurt;
        bool stained;
        Color tint;
        double scale;
    };
    const Case cases[] = {
        {"plain", "company", 0.0, false, Color::white(), 1.0},
        {"hurt", "company", 0.3, false, HURT, 1.0},
        {"stained", "company", 0.0, true, hex("#e4d5a1"), 1.0},
        {"stained and hurt: the flash wins, the mark stays", "company", 0.3, true, HURT, 1.0},
        {"vell is 4% larger", "vell", 0.0, false, Color::white(), 1.04},
    };
    ActorBench b;
    ActorProbe& r = b.probe();
    // The vest sits in the right hand's slot on purpose: it is equipment that is worn, so the
    // figure's right item must come out empty while the pistol yields a part for the left hand.
    r.save_data.set("loadout", Dictionary{{"left", "pistol"}, {"right", "ballistic_vest"}, {"special", ""}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.save_data.set("selected_skin", c.officer);
        r.player_hurt_flash = c.hurt;
        // The stain is read from accordium_state, so the mode flag is switched together with it;
        // the clean cases have both off.
        r.accordium = c.stained;
        r.accordium_state = Dictionary{{"stained", c.stained}};
        b.on([](ActorProbe& p) { p.draw_player(); });
        // The count stays at one on every pass although the probe is reused, so the list holds the
        // latest drawing only. The assertion also guards the index below.
        ASSERT_EQ(r.figures.size(), 1u);
        const Figure& f = r.figures[0];
        EXPECT_EQ(f.archetype, c.officer);
        EXPECT_EQ(f.tint, c.tint);
        EXPECT_NEAR(f.scale, c.scale, 1e-9);
        // Special equipment holds nothing; a weapon is held in its hand.
        EXPECT_EQ(f.items.get("item_left", "?").as_string(), r.item_part_for_loadout("pistol", "left"));
        EXPECT_EQ(f.items.get("item_right", "?").as_string(), "");
        // The mark is found by its exact colour. It is checked apart from the tint because the
        // hurt flash replaces the stain's tint but leaves the mark in place.
        EXPECT_EQ(b.calls_of(CanvasOp::CIRCLE, Color(0.69, 0.57, 0.14, 0.34)).size(), c.stained ? 1u : 0u);
    }
}

// Whether the figure walks follows from the input, not from any change of position. The player's
// position is the same in every drawing of this test.
TEST(PlayerDrawing, AMovementKeyHeldAgainstAWallStillWalks) {
    ActorBench b;
    ActorProbe& r = b.probe();
    // The phase and the clock are chosen so that the two vertical offsets differ clearly. Standing
    // gives 0.6 * sin(0.8), about 0.43, from twice the clock; walking gives 1.4 * sin(1.1), about
    // 1.25, from the phase.
    r.player_move_phase = 1.1;
    r.t = 0.4;
    b.on([](ActorProbe& p) { p.draw_player(); });
    EXPECT_FALSE(r.figures[0].moving);
    EXPECT_NEAR(r.figures[0].center.y, r.player_pos.y + 0.6 * std::sin(0.8), 1e-4);  // breathing

    b.harness.press_key(plume::Key::D);
    b.harness.press_key(plume::Key::A);  // the two cancel out: the officer goes nowhere, yet walks
    b.on([](ActorProbe& p) { p.draw_player(); });
    EXPECT_TRUE(r.figures[0].moving);
    EXPECT_NEAR(r.figures[0].center.y, r.player_pos.y + 1.4 * std::sin(1.1), 1e-4);
    // Both keys are let go so that the checks below depend on the joystick alone.
    b.harness.release_key(plume::Key::D);
    b.harness.release_key(plume::Key::A);

    // A small drift of the stick counts as rest: this vector is about 0.07 long and does not walk,
    // while the next one, 0.1 long, does.
    r.joystick_vector = Vector2(0.05, 0.05);
    b.on([](ActorProbe& p) { p.draw_player(); });
    EXPECT_FALSE(r.figures[0].moving);
    r.joystick_vector = Vector2(0.0, 0.1);
    b.on([](ActorProbe& p) { p.draw_player(); });
    EXPECT_TRUE(r.figures[0].moving);
}

TEST(PlayerDrawing, TheSharedRunsHealthPlateReadsTheLifeState) {
    struct Case {
        double hp, max;
        const char* life;
        const char* label;
        const char* bar;
        float fill;
    };
    // The label rounds up, so 12.2 of 99.5 reads 13 / 100, while the 72 wide bar uses the
    // unrounded ratio. The red bar still applies at 0.35 (72 * 0.35 = 25.2) and is gone at 0.36.
    // Outside "alive" a word replaces the numbers, and "downed" has a bar colour of its own.
    const Case cases[] = {
        {12.2, 99.5, "alive", "13 / 100", "#ee767b", float(72 * 12.2 / 99.5)},
        {35, 100, "alive", "35 / 100", "#ee767b", 25.2f},
        {36, 100, "alive", "36 / 100", "#dce875", 25.92f},
        {0.5, 0, "alive", "1 / 0", "#dce875", 36.0f},  // no maximum: the ratio is taken against 1
        {40, 100, "downed", "Downed", "#efb56a", 28.8f},
        {0, 100, "eliminated", "Eliminated", "#ee767b", 0.0f},
    };
    ActorBench b;
    ActorProbe& r = b.probe();
    r.mp_game_active = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        r.player_hp = c.hp;
        r.player_max_hp = c.max;
        r.mp_local_life_state = c.life;
        b.on([](ActorProbe& p) { p.draw_player(); });
        const CanvasCall* label = b.text(c.label);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->color, hex("#f1f1e7"));
        const auto track = b.calls_of(CanvasOp::RECT, hex("#2c3438"));
        ASSERT_EQ(track.size(), 1u);
        // The bar is looked up by the expected colour, so a wrong colour fails as a missing bar.
        const auto fill = b.calls_of(CanvasOp::RECT, hex(c.bar));
        // At zero health the track is still drawn, but no bar of zero width is added to it.
        if (c.fill > 0) {
            ASSERT_EQ(fill.size(), 1u);
            EXPECT_NEAR(fill[0]->rect.size.x, c.fill, 1e-3);
            EXPECT_EQ(fill[0]->rect.position, track[0]->rect.position);
        } else {
            EXPECT_TRUE(fill.empty());
        }
        const bool alive = std::string(c.life) == "alive";
        // A downed or eliminated officer is grey, half transparent and still.
        ASSERT_EQ(r.figures.size(), 1u);
        EXPECT_EQ(r.figures[0].tint, alive ? Color::white() : Color(0.55, 0.55, 0.58, 0.72));
        // The position is compared only here because a living officer is shifted up or down by the
        // breathing.
        if (!alive) {
            EXPECT_EQ(r.figures[0].center, r.player_pos);
        }
    }
    r.mp_game_active = false;
    b.on([](ActorProbe& p) { p.draw_player(); });
    EXPECT_TRUE(b.calls_of(CanvasOp::RECT, hex("#2c3438")).empty());
}

// The socks_only flag stays set for both rooms, so the room alone decides. Outdoors the overrides
// hold no foot parts, which then read as empty strings, and the label and its two rects are gone
// as well.
TEST(PlayerDrawing, RenovationSiteSocksShowOnlyIndoors) {
    ActorBench b;
    ActorProbe& r = b.probe();
    r.accordium = true;
    r.accordium_state = Dictionary{{"socks_only", true}};
    for (const auto& [room, indoors] : {std::pair{"security_office", true}, std::pair{"parking_lot", false}}) {
        r.current_room = room;
        b.on([](ActorProbe& p) { p.draw_player(); });
        const Dictionary overrides = r.figures[0].look.get("recipe_overrides", Dictionary()).as_dictionary();
        EXPECT_EQ(overrides.get("left_foot", "").as_string(), indoors ? "foot_dirty_left" : "") << room;
        EXPECT_EQ(overrides.get("right_foot", "").as_string(), indoors ? "foot_dirty_right" : "") << room;
        EXPECT_EQ(b.text("SOCKS ONLY") != nullptr, indoors) << room;
        EXPECT_EQ(b.calls_of(CanvasOp::RECT, hex("#f3f1e7")).size(), indoors ? 2u : 0u) << room;
    }
}

TEST(PlayerDrawing, ABackroomsDisguiseReplacesTheFigure) {
    ActorBench b;
    ActorProbe& r = b.probe();
    r.selected_game_mode = "backrooms";
    r.player_hurt_flash = 0.2;
    // The donut has a drawing of its own and is recorded by icing and topping, so the hurt flash
    // set above does not show in this record.
    r.backrooms_player_corruption = Dictionary{{"type", "object"}, {"sprite", "donut"}};
    b.on([](ActorProbe& p) { p.draw_player(); });
    EXPECT_TRUE(r.figures.empty());
    EXPECT_EQ(r.sprites, std::vector<std::string>{"donut:donut_icing_strawberry/donut_topping_sprinkles"});
    EXPECT_TRUE(b.text("OFFICER?"));

    // Without a "sprite" key an object disguise falls back to the crate.
    r.backrooms_player_corruption = Dictionary{{"type", "object"}};
    b.on([](ActorProbe& p) { p.draw_player(); });
    ASSERT_EQ(r.drawn_sprites.size(), 1u);
    EXPECT_EQ(r.drawn_sprites[0].id, "crate");
    EXPECT_EQ(r.drawn_sprites[0].tint, HURT);  // any other object takes the hurt tint

    // A corrupted look is a copy: the state's record is never changed by the socks or anything else.
    const Dictionary look{{"part_colors", Dictionary{{"torso", hex("#ff00ff")}}}};
    r.backrooms_player_corruption = Dictionary{{"type", "humanoid"}, {"appearance", look}};
    b.on([](ActorProbe& p) { p.draw_player(); });
    ASSERT_EQ(r.figures.size(), 1u);
    // The whole dictionary is compared, so a key added to the look on its way to the figure would
    // fail here too.
    EXPECT_EQ(r.figures[0].look, look);
}

TEST(PlayerDrawing, ARailGunChargeGrowsFromTheOfficerAlongItsAim) {
    ActorBench b;
    ActorProbe& r = b.probe();
    r.player_pos = Vector2(400, 400);
    r.save_data.set("loadout", Dictionary{{"left", "rail_gun"}, {"right", "rail_gun"}, {"special", ""}});
    r.railgun_charging = Dictionary{{"left", true}, {"right", true}};
    // The left direction is three long and still gives the same line as a unit vector would, so
    // only its angle counts. The right one is zero and has no angle, which forces the fallback.
    r.railgun_charge_dirs = Dictionary{{"left", Vector2(0, -3)}, {"right", Vector2()}};
    // The hand timer runs down as the charge builds: 1.45 is the very start and 0.0 the full
    // charge.
    r.hand_timers = Dictionary{{"left", 1.45}, {"right", 0.0}};
    b.on([](ActorProbe& p) { p.draw_railgun_charge_effect(); });
    const auto aims = b.canvas.find(CanvasOp::LINE);
    ASSERT_EQ(aims.size(), 2u);
    // Left: just begun, aimed up. Right: no direction given, so to the right, and fully charged.
    EXPECT_EQ(aims[0]->points[0], Vector2(400, 378));
    EXPECT_EQ(aims[0]->points[1], Vector2(400, 308));
    EXPECT_NEAR(aims[0]->width, 2, 1e-6);
    EXPECT_EQ(aims[1]->points[0], Vector2(422, 400));
    EXPECT_EQ(aims[1]->points[1], Vector2(538, 400));
    EXPECT_NEAR(aims[1]->width, 4, 1e-6);

    // A hand that no longer holds the rail gun draws nothing, whatever its flag says.
    r.save_data.set("loadout", Dictionary{{"left", "pistol"}, {"right", "rail_gun"}, {"special", ""}});
    // The left flag is still true here; the one remaining line belongs to the right hand.
    b.on([](ActorProbe& p) { p.draw_railgun_charge_effect(); });
    EXPECT_EQ(b.canvas.find(CanvasOp::LINE).size(), 1u);
}

TEST(PlayerDrawing, TheDroneCirclesTheOfficerClockwise) {
    ActorBench b;
    ActorProbe& r = b.probe();
    r.player_pos = Vector2(400, 400);
    // The orbit has a radius of 58 and turns by 1.6 radians per unit of t, so t = pi / 3.2 is a
    // quarter turn. Since y grows downwards, going from the right of the officer to below is
    // clockwise.
    for (const auto& [t, at] : {std::pair{0.0, Vector2(458, 400)}, std::pair{M_PI / 3.2, Vector2(400, 458)}}) {
        r.t = t;
        b.on([](ActorProbe& p) { p.draw_camera_drone(); });
        const auto body = b.calls_of(CanvasOp::RECT, hex("#39484e"));
        ASSERT_EQ(body.size(), 1u);
        EXPECT_NEAR(body[0]->rect.get_center().x, at.x, 1e-3);
        EXPECT_NEAR(body[0]->rect.get_center().y, at.y, 1e-3);
        const auto lens = b.calls_of(CanvasOp::CIRCLE, hex("#64e7ef"));
        ASSERT_EQ(lens.size(), 1u);
        // The lens sits 6 to the right of the body's centre at both points: the drone moves along
        // the circle without turning.
        EXPECT_NEAR(lens[0]->points[0].x, at.x + 6, 1e-3);
        EXPECT_TRUE(b.text("CCTV"));
    }
}

}  // namespace
}  // namespace render_test
