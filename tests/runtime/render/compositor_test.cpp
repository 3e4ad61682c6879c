// The humanoid compositor: recipe, looks and held items per slot, the walk, placement and colour of
// every part, the shadow, the overlay choice, special sprites and the small helpers.
#include <cmath>

#include "sprite_probe.hpp"

namespace sprite_test {
namespace {

// Every figure and sprite here is drawn at this point, and the expected rectangles and shadow are
// written as offsets from it. Y grows downwards, so AT.y + 28 lies below the centre.
const Vector2 AT(400, 300);

// The whole list is compared, so a missing, extra or reordered part fails. Order is layering: a
// later part covers an earlier one, which puts the face and cap over the head and the flashlight
// over the hand.
TEST_F(Render, CompanyOfficerDrawsItsRecipeInOrderWithShadowAndFlashlight) {
    rt->draw_modular_humanoid(AT, "company", "front", 0.0, false, 1.0, Color::white());
    EXPECT_EQ(drawn_parts(),
              (std::vector<std::string>{"front/leg_uniform_left", "front/leg_uniform_right", "front/foot_uniform_left",
                                        "front/foot_uniform_right", "front/torso_guard", "front/arm_guard_left",
                                        "front/arm_guard_right", "front/hand_guard_left", "front/hand_guard_right",
                                        "front/head_guard", "front/face_tired", "front/cap_company",
                                        "front/badge_overlay", "front/item_flashlight"}));
    // The shadow comes first: a 24-point oval 28 below the centre, black at 0.3, never tinted.
    const auto polys = canvas.find(CanvasOp::POLYGON);
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_EQ(polys[0]->points.size(), 24u);
    EXPECT_EQ(polys[0]->color, Color(0, 0, 0, 0.3f));
    // The extents start far outside the picture, so the first point replaces all four. The box of
    // the points then gives the oval's centre and its full axes, 38 wide and 12 high.
    float left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (Vector2 p : polys[0]->points)
        left = std::min(left, p.x), right = std::max(right, p.x), top = std::min(top, p.y),
        bottom = std::max(bottom, p.y);
    EXPECT_NEAR((left + right) / 2, AT.x, 0.01);
    EXPECT_NEAR((top + bottom) / 2, AT.y + 28, 0.01);
    EXPECT_NEAR(right - left, 38, 0.01);
    EXPECT_NEAR(bottom - top, 12, 0.01);
    // The left leg is the first part in the list above, so a shadow drawn before it lies under the
    // whole figure.
    EXPECT_LT(canvas.index_of(polys[0]), canvas.index_of(part_call("front/leg_uniform_left")));

    fresh_frame();
    // The final argument is show_shadow. The torso check below proves that a figure was drawn, so
    // the lack of a polygon can't come from an empty frame.
    rt->draw_modular_humanoid(AT, "company", "left", 0.0, false, 1.0, Color::white(), false);
    EXPECT_TRUE(canvas.find(CanvasOp::POLYGON).empty());
    EXPECT_TRUE(part_call("left/torso_guard"));
}

// The offsets follow 2.2 times the sine of the phase while moving, and stay zero while standing
// whatever the phase is. Feet move with their leg; hands and held items move with their arm.
TEST_F(Render, WalkStepsLegsAndSwingsArmsAgainstThem) {
    struct Case {
        double phase;
        bool moving;
        double leg;  // left leg's offset; the right leg has minus this, arms -0.65x it
    };
    const Case cases[] = {
        {0.0, true, 0.0}, {M_PI, true, 0.0}, {M_PI / 2, false, 0.0}, {M_PI / 2, true, 2.2}, {3 * M_PI / 2, true, -2.2}};
    // A scale other than one shows that the step grows with the figure. An unscaled step of 2.2
    // would come back from dy as about 1.47 and fail.
    const double scale = 1.5;
    for (const Case& c : cases) {
        fresh_frame();
        // The left hand is given a pistol while the right one keeps the recipe's flashlight, so
        // both arms have an item that must swing with them.
        rt->draw_modular_humanoid(AT, "company", "front", c.phase, c.moving, scale, Color::white(), true,
                                  Dictionary{{"item_left", "item_pistol_left"}});
        // Gives a part's shift from its resting place in unscaled units. At scale 1.5 the resting
        // top edge is 300 - 42 = 258; with the left leg at 261.3 the result is 3.3 / 1.5 = 2.2. A
        // part that wasn't drawn yields 999, which fails the comparison instead of reading through
        // a null pointer.
        auto dy = [&](const char* part) {
            const CanvasCall* call = part_call(std::string("front/") + part);
            return call ? (call->rect.position.y - (AT.y - 28 * scale)) / scale : 999.0;
        };
        // The arm goes against the leg on its own side: with the left leg 2.2 down, the left arm
        // is 1.43 up and the right arm 1.43 down.
        const double arm = -0.65 * c.leg;
        SCOPED_TRACE(c.phase);
        EXPECT_NEAR(dy("leg_uniform_left"), c.leg, 1e-4);
        EXPECT_NEAR(dy("foot_uniform_left"), c.leg, 1e-4);
        EXPECT_NEAR(dy("leg_uniform_right"), -c.leg, 1e-4);
        EXPECT_NEAR(dy("foot_uniform_right"), -c.leg, 1e-4);
        EXPECT_NEAR(dy("arm_guard_left"), arm, 1e-4);
        EXPECT_NEAR(dy("hand_guard_left"), arm, 1e-4);
        EXPECT_NEAR(dy("item_pistol_left"), arm, 1e-4);
        EXPECT_NEAR(dy("arm_guard_right"), -arm, 1e-4);
        EXPECT_NEAR(dy("item_flashlight"), -arm, 1e-4);
        // The torso and head hold still during the walk, so there is no bobbing to add to their
        // place.
        EXPECT_NEAR(dy("torso_guard"), 0.0, 1e-4);
        EXPECT_NEAR(dy("head_guard"), 0.0, 1e-4);
    }
    // Pose offsets add to the walk, in unscaled units.
    fresh_frame();
    // The pose moves the left leg by (3, -1) on top of the full step of 2.2. At scale 2 that puts
    // its corner at x = 400 - 64 + 6 = 342 and y = 300 - 56 + 2.4 = 246.4.
    rt->draw_modular_humanoid_pose(AT, "company", "front", M_PI / 2, true, 2.0, Color::white(), true, {},
                                   Dictionary{{"left_leg", Vector2(3, -1)}});
    EXPECT_NEAR(part_call("front/leg_uniform_left")->rect.position.x, AT.x - 64 + 6, 1e-4);
    EXPECT_NEAR(part_call("front/leg_uniform_left")->rect.position.y, AT.y - 56 + 2 * (2.2 - 1), 1e-4);
}

TEST_F(Render, AtScaleTwoAPartIsA128SquareAnchoredAt32And28) {
    rt->draw_modular_humanoid(AT, "company", "back", 0.0, false, 2.0, Color::white());
    const CanvasCall* torso = part_call("back/torso_guard");
    ASSERT_TRUE(torso);
    // A part is a 64 square at scale one. Its anchor is centred across but sits above the middle,
    // so at scale 2 the square reaches 56 above the point and 72 below it.
    EXPECT_EQ(torso->rect, Rect2(AT.x - 64, AT.y - 56, 128, 128));
}

// Each slot is settled by itself: a held item comes first, then the look's override, then the
// archetype's recipe. A key that is present with an empty string clears its slot, while a key left
// out lets the next source decide.
TEST_F(Render, HeldItemsAndLookOverridesPickEachSlot) {
    struct Case {
        const char* name;
        Dictionary items, look;
        std::vector<std::string> present, absent;
    };
    // Clearing "hair" takes the cap away, because the company recipe keeps its cap in that slot.
    // The last case covers wrong capitals, an extra letter, a number as key and a longer name that
    // begins like a slot, so keys must match exactly.
    const Case cases[] = {
        {"no held items keep the recipe's flashlight", {}, {}, {"front/item_flashlight"}, {}},
        {"two empty hands hold nothing",
         Dictionary{{"item_left", ""}, {"item_right", ""}},
         {},
         {},
         {"front/item_flashlight"}},
        {"only a right item",
         Dictionary{{"item_right", "item_baton_right"}},
         {},
         {"front/item_baton_right"},
         {"front/item_flashlight"}},
        {"held items win over a look's item",
         Dictionary{{"item_right", "item_baton_right"}},
         Dictionary{
             {"recipe_overrides", Dictionary{{"item_right", "item_pistol_right"}, {"item_left", "item_pistol_left"}}}},
         {"front/item_baton_right", "front/item_pistol_left"},
         {"front/item_pistol_right"}},
        {"a look removes the hair and swaps the head",
         {},
         Dictionary{{"recipe_overrides", Dictionary{{"hair", ""}, {"head", "head_zombie"}}}},
         {"front/head_zombie"},
         {"front/cap_company", "front/head_guard"}},
        {"keys that only resemble a slot's name change nothing",
         {},
         Dictionary{{"recipe_overrides", Dictionary{{"Head", "head_zombie"},
                                                    {"heads", "head_zombie"},
                                                    {int64_t(9), "head_zombie"},
                                                    {"item_lefT", "item_pistol_left"},
                                                    {"front_overlay_and_more", "item_pistol_left"}}}},
         {"front/head_guard", "front/item_flashlight"},
         {"front/head_zombie", "front/item_pistol_left"}},
    };
    for (const Case& c : cases) {
        fresh_frame();
        SCOPED_TRACE(c.name);
        // The copy is deep, so a write into the nested recipe_overrides would show up as a
        // difference after the draw and not just a change to the outer keys.
        const plume::Variant before = c.look.duplicate(true);
        rt->draw_modular_humanoid(AT, "company", "front", 0.0, false, 1.0, Color::white(), true, c.items, c.look);
        // Both lists are checked: a replaced part must be gone, not merely covered by the new one.
        for (const std::string& p : c.present) EXPECT_TRUE(part_call(p)) << p;
        for (const std::string& p : c.absent) EXPECT_FALSE(part_call(p)) << p;
        EXPECT_EQ(plume::Variant(c.look), before);
    }
    // The library's row is never written.
    EXPECT_EQ(rt->sprite_lib->get_archetype("company").get("head").as_string(), "head_guard");
    EXPECT_EQ(rt->sprite_lib->get_archetype("company").get("item_right").as_string(), "item_flashlight");
}

// Each colour channel is tint × min(1, look × 1.28), and the alpha is the tint's alone. For a look
// of 0.5 the factor is 0.64, so the red tint of 0.8 becomes 0.512.
TEST_F(Render, PartColourIsTintTimesTheBoostedLookColour) {
    const Color tint(0.8f, 0.6f, 1.0f, 0.5f);
    struct Case {
        Color palette, expect;
    };
    // A look colour with alpha 0.01 counts as not set and leaves the plain tint. At alpha 0.2 the
    // colour applies in full rather than being blended in. The third case also tests the cap:
    // 0.78125 × 1.28 is exactly 1, while 1.0 and 0.9 would pass it and are held at 1.
    const Case cases[] = {
        {Color(0.9f, 0.1f, 0.1f, 0.01f), tint},
        {Color(0.5f, 0.5f, 0.5f, 1.0f), Color(0.8f * 0.64f, 0.6f * 0.64f, 0.64f, 0.5f)},
        {Color(0.78125f, 1.0f, 0.9f, 0.2f), Color(0.8f, 0.6f, 1.0f, 0.5f)},
    };
    for (const Case& c : cases) {
        fresh_frame();
        // The part is drawn directly with a recipe of one slot and no offset, so neither archetype
        // defaults nor the walk can affect the colour.
        rt->draw_modular_part(Dictionary{{"torso", "torso_guard"}}, "torso", "front", AT, Vector2(), 1.0, tint,
                              c.palette);
        const CanvasCall* call = part_call("front/torso_guard");
        ASSERT_TRUE(call);
        EXPECT_NEAR(call->color.r, c.expect.r, 1e-4);
        EXPECT_NEAR(call->color.g, c.expect.g, 1e-4);
        EXPECT_NEAR(call->color.b, c.expect.b, 1e-4);
        EXPECT_NEAR(call->color.a, c.expect.a, 1e-4);
    }
    // An empty slot and a slot left out both draw nothing.
    fresh_frame();
    rt->draw_modular_part(Dictionary{{"hair", ""}}, "hair", "front", AT, Vector2(), 1.0, tint);
    rt->draw_modular_part(Dictionary{}, "hair", "front", AT, Vector2(), 1.0, tint);
    EXPECT_TRUE(drawn_parts().empty());
}

// The look colours the torso only. The knight's own defaults must fill the other slots without
// replacing that torso colour.
TEST_F(Render, KnightDefaultsColourWhatTheLookLeavesAndTheLookStaysItsOwn) {
    const Color look_torso(0.2f, 0.4f, 0.6f, 1.0f);
    Dictionary look{{"part_colors", Dictionary{{"torso", look_torso}}}};
    rt->draw_modular_humanoid(AT, "knight", "front", 0.0, false, 1.0, Color::white(), true, {}, look);
    const Color torso = part_call("front/torso_guard")->color;
    // Blue is the look's 0.6 raised to 0.768; the white tint changes nothing.
    EXPECT_NEAR(torso.b, std::min(1.0f, 0.6f * 1.28f), 1e-4);
    const Color leg = part_call("front/leg_uniform_left")->color;
    const Color want = Color::from_hex("#485155");
    // Red 0x48 is 72 / 255, about 0.282, and becomes about 0.361 after the same factor.
    EXPECT_NEAR(leg.r, std::min(1.0f, want.r * 1.28f), 1e-4);
    // The defaults must be merged into a copy. Written into the caller's look, they would leave
    // more than the one torso entry here and carry the knight's colours into the next draw that
    // uses it.
    EXPECT_EQ(look.get("part_colors", Dictionary()).dict().size(), 1u);
    // The company officer has no defaults: its parts take the plain tint.
    fresh_frame();
    rt->draw_modular_humanoid(AT, "company", "front", 0.0, false, 1.0, Color::white());
    EXPECT_EQ(part_call("front/leg_uniform_left")->color, Color::white());
}

TEST_F(Render, OverlaysGoToTheirOwnArchetypesOnly) {
    // Overlays draw shapes after the parts; the company officer and an officer zombie draw none.
    auto shapes_after_parts = [&] {
        const auto order = canvas.calls();
        // With no texture in the frame this stays -1 and the count below starts at call 0. The
        // shadow comes before the parts and so is never counted as an overlay.
        int last_texture = -1, shapes = 0;
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i].op == CanvasOp::TEXTURE_RECT) last_texture = int(i);
        // Counts each call after the last texture, whatever its kind.
        for (size_t i = size_t(last_texture + 1); i < order.size(); ++i) ++shapes;
        return shapes;
    };
    for (const char* plain : {"company", "officer_zombie", "night_auditor"}) {
        fresh_frame();
        rt->draw_modular_humanoid(AT, plain, "front", 0.0, false, 1.0, Color::white());
        EXPECT_EQ(shapes_after_parts(), 0) << plain;
    }
    fresh_frame();
    rt->draw_modular_humanoid(AT, "officer_zombie", "front", 0.0, false, 1.0, Color::white());
    // A drawn torso shows that the zero count for this archetype means no overlay, not an empty
    // frame.
    EXPECT_TRUE(part_call("front/torso_guard"));
    fresh_frame();
    rt->draw_modular_humanoid(AT, "vell", "front", 0.0, false, 1.0, Color::white());
    EXPECT_EQ(shapes_after_parts(), 6);  // two eyes of three circles
    // These overlays are held to a lower bound of four shapes, so their details can change without
    // touching this test.
    for (const char* dressed : {"knight", "alien_officer", "hazmat", "brit_constable", "cyborg", "violet_9"}) {
        fresh_frame();
        rt->draw_modular_humanoid(AT, dressed, "front", 0.0, false, 1.0, Color::white());
        EXPECT_GT(shapes_after_parts(), 3) << dressed;
    }
}

TEST_F(Render, MissingPicturesDrawNothingAndSayNothing) {
    // One humanoid part and one special sprite are made unavailable. The face comes after the head
    // in the recipe, so finding it below shows that drawing goes on past a missing picture.
    missing = {"assets/sprites/humanoid/left/head_guard.png", "assets/sprites/special/rat.png"};
    // The capture must exist before the draws, or a message written by them would be missed.
    plume::LogCapture log;
    rt->draw_modular_humanoid(AT, "company", "left", 0.0, false, 1.0, Color::white());
    rt->draw_special_sprite("rat", AT, 1.0, Color::white());
    EXPECT_FALSE(part_call("left/head_guard"));
    EXPECT_TRUE(part_call("left/face_tired"));
    EXPECT_FALSE(part_call("special/rat"));
    EXPECT_TRUE(log.err().empty());
}

TEST_F(Render, SpecialSpritesFillTheSquareCentredOnThePoint) {
    const Color tint(1, 0.5f, 0.5f, 1);
    rt->draw_special_sprite("crate", AT, 0.9, tint);
    const CanvasCall* crate = part_call("special/crate");
    ASSERT_TRUE(crate);
    // The side is 64 × 0.9 = 57.6 and half of it is 28.8. Unlike a humanoid part, the square is
    // centred on the point in both directions.
    EXPECT_EQ(crate->rect, Rect2(AT.x - 28.8f, AT.y - 28.8f, 57.6f, 57.6f));
    EXPECT_EQ(crate->color, tint);
}

// A tie goes to the vertical part, so (3, -3) is back and not right. Positive y faces front, and a
// zero vector falls to front as well.
TEST_F(Render, DirectionFollowsTheLargerPartOfTheVector) {
    const std::pair<Vector2, const char*> cases[] = {
        {{0, 0}, "front"}, {{1, 1}, "front"},    {{-1, -1}, "back"}, {{2, -1}, "right"}, {{-2, 1}, "left"},
        {{0, -3}, "back"}, {{0.5f, 3}, "front"}, {{-3, -3}, "back"}, {{3, -3}, "back"},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(rt->direction_from_vector(v), want) << v.x << "," << v.y;
}

// The part name is built from the item and the side. An item of another kind, an unknown id and an
// empty id all give an empty string, which leaves a slot bare when used as a held item.
TEST_F(Render, HeldItemPartsAreForToolsAndWeaponsOnly) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"pistol", "left", "item_pistol_left"}, {"flashlight", "right", "item_flashlight_right"},
        {"ballistic_vest", "right", ""},        {"", "left", ""},
        {"no_such_item", "right", ""},
    };
    for (const auto& [item, side, want] : cases) EXPECT_EQ(rt->item_part_for_loadout(item, side), want) << item;
}

TEST_F(Render, VellSeesLivingEnemiesOfTheRoomWithin255) {
    rt->screen = "game";
    rt->save_data.set("selected_skin", "vell");
    rt->current_room = "lobby";
    rt->player_pos = Vector2(100, 100);
    struct Case {
        const char* name;
        Dictionary enemy;
        bool nearby;
    };
    // The limit is inclusive: from x = 100 an enemy at 355 is exactly 255 away and counts, while
    // one at 356 doesn't. A missing hp is read as alive, but an hp of zero is dead.
    const Case cases[] = {
        {"exactly 255 away", Dictionary{{"room", "lobby"}, {"pos", Vector2(355, 100)}, {"hp", 5.0}}, true},
        {"no hp counts as alive", Dictionary{{"room", "lobby"}, {"pos", Vector2(150, 100)}}, true},
        {"dead", Dictionary{{"room", "lobby"}, {"pos", Vector2(150, 100)}, {"hp", 0.0}}, false},
        {"another room", Dictionary{{"room", "kitchen"}, {"pos", Vector2(150, 100)}, {"hp", 5.0}}, false},
        {"too far", Dictionary{{"room", "lobby"}, {"pos", Vector2(356, 100)}, {"hp", 5.0}}, false},
    };
    for (const Case& c : cases) {
        // The plain number in front is not a dictionary. The search must step over it and still
        // find the enemy behind it.
        rt->enemies = plume::Array{42, c.enemy};
        EXPECT_EQ(rt->vell_enemy_is_nearby(), c.nearby) << c.name;
    }
    // This enemy was just found nearby, so each false below is due to the screen or the skin
    // alone.
    rt->enemies = plume::Array{cases[0].enemy};
    rt->screen = "menu";
    EXPECT_FALSE(rt->vell_enemy_is_nearby());
    // The screen is put back first, so that the last check depends on the skin only.
    rt->screen = "game";
    rt->save_data.set("selected_skin", "company");
    EXPECT_FALSE(rt->vell_enemy_is_nearby());
}

}  // namespace
}  // namespace sprite_test
