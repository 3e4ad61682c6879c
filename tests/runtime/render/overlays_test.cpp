// The officer overlays: the vell eyes' states, the hurt tint carried into every overlay colour but
// the eyes', the minimum line width, and the short item names.
#include <cmath>

#include "sprite_probe.hpp"

namespace sprite_test {
namespace {

const Vector2 AT(500, 400);
// Leaves red alone and cuts green and blue to 0.72, so a colour multiplied by it can be told apart
// by those two channels.
const Color HURT(1.0f, 0.72f, 0.72f, 1.0f);

// The colour of the eyes' core circles (the second circle drawn).
Color eye_core(const plume::RecordingCanvas& canvas) {
    const auto circles = canvas.find(CanvasOp::CIRCLE);
    return circles.size() >= 2 ? circles[1]->color : Color();
}

TEST_F(Render, VellEyesShowTheLiveOfficersState) {
    const Color green = Color::from_hex("#62ef76"), purple = Color::from_hex("#a95cff"),
                red = Color::from_hex("#ff3b35");
    struct Case {
        const char* name;
        const char* screen;
        Vector2 figure;
        double hurt;
        bool enemy_near;
        Color eye;
    };
    // The later cases set the hurt flash and the enemy together, so they test which state wins and
    // not just that each one works. The last figure stands 9 away from the player at (100, 100),
    // beyond the limit of 8, so it is not taken for the live officer and stays green.
    const Case cases[] = {
        {"idle in a shift", "game", Vector2(100, 100), 0.0, false, green},
        {"enemy near", "game", Vector2(100, 100), 0.0, true, purple},
        {"hurt wins over the enemy", "game", Vector2(100, 100), 0.3, true, red},
        {"on the officer select, even hurt", "officer_select", Vector2(100, 100), 0.3, true, green},
        {"another figure more than 8 away", "game", Vector2(109, 100), 0.3, true, green},
    };
    rt->save_data.set("selected_skin", "vell");
    rt->player_pos = Vector2(100, 100);
    for (const Case& c : cases) {
        fresh_frame();
        rt->screen = c.screen;
        rt->player_hurt_flash = c.hurt;
        // The enemy is put in the player's current room, 20 to the right of the player, close
        // enough to count as near.
        rt->enemies = c.enemy_near ? plume::Array{Dictionary{{"room", rt->current_room}, {"pos", Vector2(120, 100)}}}
                                   : plume::Array();
        // The tint is passed in each case, yet the expected colours are the plain ones: the eyes
        // must ignore it.
        rt->draw_vell_eye_glow(c.figure, "front", 1.0, HURT);
        const Color core = eye_core(canvas);
        EXPECT_NEAR(core.r, c.eye.r, 1e-4) << c.name;
        EXPECT_NEAR(core.g, c.eye.g, 1e-4) << c.name;
        EXPECT_NEAR(core.b, c.eye.b, 1e-4) << c.name;
        EXPECT_EQ(canvas.find(CanvasOp::CIRCLE).size(), 6u) << c.name;
    }
    fresh_frame();
    rt->draw_vell_eye_glow(AT, "back", 1.0, Color::white());
    EXPECT_TRUE(canvas.calls().empty());
    // No new frame is needed here, since the back view has just been shown to draw nothing. A side
    // view shows one eye of three circles, half of the six counted from the front.
    rt->draw_vell_eye_glow(AT, "left", 1.0, Color::white());
    EXPECT_EQ(canvas.find(CanvasOp::CIRCLE).size(), 3u);
    EXPECT_EQ(canvas.find(CanvasOp::CIRCLE)[0]->points[0], AT + Vector2(-5, -10.5f));
}

TEST_F(Render, HurtTintReachesEveryOverlayColourButTheEyes) {
    using Draw = void (SpriteProbe::*)(Vector2, const std::string&, double, Color);
    // The overlays share one signature, so pointers to them let a single loop try each one in all
    // four directions.
    const std::pair<const char*, Draw> overlays[] = {
        {"knight", &SpriteProbe::draw_knight_larper_armor},  {"alien", &SpriteProbe::draw_alien_officer_head},
        {"hazmat", &SpriteProbe::draw_hazmat_officer_mask},  {"constable", &SpriteProbe::draw_british_constable_helmet},
        {"cyborg", &SpriteProbe::draw_cyborg_officer_armor}, {"violet", &SpriteProbe::draw_violet_animatronic_shell},
    };
    const Color human_eye = Color::from_hex("#30251f");
    for (const auto& [name, draw] : overlays) {
        for (const char* facing : {"front", "back", "left", "right"}) {
            fresh_frame();
            ((*rt).*draw)(AT, facing, 1.0, HURT);
            // An overlay that drew nothing would pass the colour checks below without testing
            // anything.
            ASSERT_FALSE(canvas.calls().empty()) << name;
            for (const CanvasCall& c : canvas.calls()) {
                if (c.color == human_eye) continue;  // the cyborg's human eye keeps its colour
                // A tinted colour has its green and blue at most 0.72 of full.
                EXPECT_LE(c.color.g, 0.7201f) << name << " " << facing << " " << plume::canvas_op_name(c.op);
                // White times the tint gives exactly 0.72, the highest value a tinted channel can
                // reach. The extra 0.0001 is room for float rounding.
                EXPECT_LE(c.color.b, 0.7201f) << name << " " << facing;
            }
        }
    }
    fresh_frame();
    rt->draw_cyborg_officer_armor(AT, "front", 1.0, HURT);
    bool eye_found = false;
    // Looks for the untinted colour in a frame drawn with the tint. Had the eye been tinted, its
    // green and blue would be lower and the comparison would fail, so this proves the exception
    // made in the loop above.
    for (const CanvasCall& c : canvas.calls()) eye_found |= c.color == human_eye;
    EXPECT_TRUE(eye_found);
}

TEST_F(Render, SmallFiguresKeepVisibleLinesAndTheKnightsMark) {
    // At half scale, widths that simply followed the figure's size could drop below one pixel. The
    // three overlays share one frame, so the check covers the lines of all of them.
    rt->draw_knight_larper_armor(AT, "front", 0.5, Color::white());
    rt->draw_alien_officer_head(AT, "front", 0.5, Color::white());
    rt->draw_violet_animatronic_shell(AT, "front", 0.5, Color::white());
    for (const CanvasCall* c : canvas.find(CanvasOp::LINE)) EXPECT_GE(c->width, 1.0f);
    const CanvasCall* mark = canvas.find_text("CORVANE");
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->font_size, 6);
    // The violet officer's ears stay at least 2 wide.
    int ears = 0;
    for (const CanvasCall* c : canvas.find(CanvasOp::LINE))
        if (c->color == Color::from_hex("#4b245c")) {
            ++ears;
            EXPECT_GE(c->width, 2.0f);
        }
    // The ears are recognised by colour alone, so the count makes sure that the width check really
    // ran, once for each ear.
    EXPECT_EQ(ears, 2);
}

TEST_F(Render, ShortItemNames) {
    // An empty id stands for an empty slot and has its own label, while an id missing from the
    // tables comes back unchanged, so a save that names an unknown item still shows something.
    const std::pair<const char*, const char*> cases[] = {
        {"", "EMPTY"},
        {"shotgun", "SHOTGUN"},
        {"baton", "BATON"},
        {"flashlight", "DUTY FLASHLIGHT"},
        {"grenade_launcher", "INCIDENT GRENADE LAUNCHER"},
        {"no_such_item", "no_such_item"},
    };
    for (const auto& [id, want] : cases) EXPECT_EQ(rt->item_short_name(id), want) << id;
}

}  // namespace
}  // namespace sprite_test
