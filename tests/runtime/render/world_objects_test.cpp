// World objects and the game view's layering, on the recording canvas.
#include <gtest/gtest.h>

#include <cmath>

#include "render_probe.hpp"

namespace render_test {
namespace {

// Progress runs up to 2.5, the value at which a crate is fully unlocked, so 1.25 shows as 50%.
Dictionary crate(Vector2 pos, bool opened, double progress) {
    Dictionary c;
    c.set("pos", pos);
    c.set("opened", opened);
    c.set("progress", progress);
    return c;
}

// Replaces the room's whole list, so the crate given here is the only one drawn.
void put_crate(RenderProbe& r, const Dictionary& c) {
    plume::Array list;
    list.push_back(c);
    r.room_crates.set(r.current_room, list);
}

TEST(Crates, UnlockPanelShowsTheProgress) {
    struct Case {
        Vector2 pos;
        bool opened;
        double progress;
        const char* label;  // "" for no panel
        float bar;          // filled width
    };
    // The panel appears for a closed crate that is near or already has progress. The player at
    // (640, 400) is 20 away from the first position and about 412 from the second, so the far
    // crate shows a panel at 0.5 but none at 0. An opened far crate shows none even at full
    // progress.
    for (const Case& c : {Case{{640, 380}, false, 1.25, "Getting the code\u2026 50%", 84.0f},
                          Case{{640, 380}, false, 0.0, "Stay nearby to unlock", 0.0f},
                          Case{{1000, 200}, false, 0.5, "Getting the code\u2026 20%", 33.6f},
                          Case{{1000, 200}, false, 0.0, "", 0.0f}, Case{{1000, 200}, true, 2.5, "", 0.0f}}) {
        RenderBench b;
        plume::RecordingCanvas canvas;
        b.probe().player_pos = Vector2(640, 400);
        put_crate(b.probe(), crate(c.pos, c.opened, c.progress));
        b.on(canvas, [](RenderProbe& r) { r.draw_room_crates(); });
        // The crate itself is drawn the same way in every case; only the panel depends on distance
        // and progress.
        EXPECT_EQ(b.probe().sprites, std::vector<std::string>{"crate@0.90"});
        if (std::string(c.label).empty()) {
            EXPECT_TRUE(canvas.calls().size() == 1) << c.progress;  // only the clear
            continue;
        }
        ASSERT_TRUE(canvas.has_text(c.label)) << c.progress;
        const auto fills = rects(canvas);
        const CanvasCall* fill = fills.back();
        if (c.bar > 0.0f) {
            // A full bar is 168 wide: 1.25 / 2.5 gives 84 and 0.5 / 2.5 gives 33.6. It grows from
            // a left edge 84 to the left of the crate, so the full bar is centred on it.
            EXPECT_NEAR(fill->rect.size.x, c.bar, 1e-4);
            EXPECT_EQ(fill->rect.position, c.pos + Vector2(-84, -47));
        } else {
            EXPECT_EQ(fill->color, Color::from_hex("#28363a"));  // the empty track is the last rect
        }
    }
}

TEST(Crates, AnOpenedCrateNearbyIsPaleAndSaysSo) {
    RenderBench b;
    plume::RecordingCanvas canvas;
    b.probe().player_pos = Vector2(640, 400);
    // About 22 away from the player. The progress is still at its full value, yet "Opened" must be
    // the single text, with no percentage beside it.
    put_crate(b.probe(), crate({650, 420}, true, 2.5));
    b.on(canvas, [](RenderProbe& r) { r.draw_room_crates(); });
    EXPECT_EQ(canvas.texts(), std::vector<std::string>{"Opened"});
}

TEST(Incidents, FixedOnesDrawNothingAndNearOnesShowTheRepairBar) {
    RenderBench b;
    plume::RecordingCanvas canvas;
    RenderProbe& r = b.probe();
    r.player_pos = Vector2(100, 100);
    plume::Array list;
    Dictionary fixed;
    fixed.set("type", "broken_light");
    fixed.set("pos", Vector2(110, 100));
    // This one is nearer to the player than the window, so its absence from the drawing can only
    // come from the flag.
    fixed.set("fixed", true);
    Dictionary window;
    window.set("type", "smashed");
    window.set("pos", Vector2(120, 100));
    window.set("progress", 1.0);
    list.push_back(fixed);
    list.push_back(window);
    r.room_incidents.set(r.current_room, list);
    b.on(canvas, [](RenderProbe& p) { p.draw_room_incidents(); });
    // The incident type "smashed" is drawn with the sprite named "broken_window".
    EXPECT_EQ(r.sprites, std::vector<std::string>{"broken_window@0.85"});
    const auto fills = rects(canvas);
    ASSERT_EQ(fills.size(), 2u);
    // The first rectangle is the track, the second the repaired share of it.
    EXPECT_FLOAT_EQ(fills[1]->rect.size.x, 34.0f);
}

TEST(Pickups, ADonutWithoutLookIsStrawberryAndEverythingBobs) {
    RenderBench b;
    plume::RecordingCanvas canvas;
    Dictionary donut;
    donut.set("type", "donut");
    donut.set("pos", Vector2(200, 200));
    Dictionary coffee;
    coffee.set("type", "coffee");
    coffee.set("pos", Vector2(300, 200));
    b.on(canvas, [&](RenderProbe& r) {
        r.draw_pickup(donut);
        r.draw_pickup(coffee);
    });
    EXPECT_EQ(b.probe().sprites, (std::vector<std::string>{"donut:donut_icing_strawberry/", "coffee@0.62"}));

    Dictionary report;
    report.set("pos", Vector2(400, 300));
    report.set("phase", plume::PI / 2);  // lowest point of the bob
    b.on(canvas, [&](RenderProbe& r) { r.draw_report(report); });
    // At rest the 18 by 24 sheet is centred on the report, with its corner at (391, 288). A phase
    // of PI / 2 makes the sine 1 and moves it 3 down, to 291.
    EXPECT_EQ(rects(canvas).front()->rect, Rect2(391, 291, 18, 24));
}

TEST(DoorHints, ModesDecideTheText) {
    struct Case {
        const char* mode;
        const char* reason;
        const char* text;  // "" for none
    };
    // A block reason takes the place of the mode's own text, as the two backrooms rows show. That
    // mode otherwise hides where the door leads, and the unarmed mode gives no hint.
    for (const Case& c : {Case{"standard", "", "DOOR // BARGAIN CENTER"}, Case{"backrooms", "", "ONE-WAY // ???"},
                          Case{"backrooms", "LOCKED", "LOCKED"}, Case{"unarmed", "", ""}}) {
        RenderBench b;
        plume::RecordingCanvas canvas;
        RenderProbe& r = b.probe();
        r.selected_map = "corvane_plaza";
        r.current_room = "parking_lot";
        r.selected_game_mode = c.mode;
        r.block_reason = c.reason;
        r.player_pos = Vector2(640, 260);  // 60 below the bargain centre's door, far from the others
        b.on(canvas, [](RenderProbe& p) { p.draw_nearby_door_hint(); });
        if (std::string(c.text).empty()) {
            EXPECT_TRUE(canvas.texts().empty()) << c.mode;
            continue;
        }
        ASSERT_EQ(canvas.texts(), std::vector<std::string>{c.text}) << c.mode;
        const CanvasCall* hint = canvas.find_text(c.text);
        // An open door's hint is yellow, a blocked one's orange.
        EXPECT_EQ(hint->color, Color::from_hex(std::string(c.reason).empty() ? "#dfe970" : "#efb56a"));
        // The door lies at y = 260 - 60 = 200, and the hint stands 18 above it.
        EXPECT_FLOAT_EQ(hint->global_text_origin().y, 200.0f - 18.0f);
    }
}

TEST(GameView, ShakeMovesTheWorldButNotTheHudLayer) {
    for (const bool shake : {true, false}) {
        RenderBench b;
        plume::RecordingCanvas canvas;
        RenderProbe& r = b.probe();
        r.screen = "game";
        r.selected_map = "corvane_plaza";
        r.current_room = "parking_lot";
        r.screen_shake = Vector2(7, -4);
        // The settings are read, changed and stored back whole, so the other entries keep their
        // values.
        plume::Dictionary settings = r.save_data.get("settings", Dictionary()).as_dictionary();
        settings.set("shake", shake);
        r.save_data.set("settings", settings);
        Dictionary here, elsewhere;
        here.set("pos", Vector2(300, 300));
        elsewhere.set("pos", Vector2(500, 300));
        // A report without a room counts as being in the current one. This one names another room
        // and must be left out, which is why a single sheet is expected below.
        elsewhere.set("room", "security_office");
        r.reports.push_back(here);
        r.reports.push_back(elsewhere);
        plume::Array floaters;
        Dictionary f;
        f.set("text", "+5");
        f.set("pos", Vector2(300, 260));
        f.set("color", Color(1, 1, 1));
        f.set("life", 0.4);
        f.set("max_life", 0.8);
        r.RuntimeState::floaters.push_back(f);
        b.on(canvas, [](RenderProbe& p) { p.draw_game(); });

        const auto layers = canvas.find(CanvasOp::TEXTURE_RECT);
        ASSERT_FALSE(layers.empty());
        // The offset is set in both passes, so with the setting off the zero origin shows that the
        // drawing ignores it.
        EXPECT_EQ(layers[0]->transform.origin, shake ? Vector2(7, -4) : Vector2()) << shake;
        const CanvasCall* floater = canvas.find_text("+5");
        ASSERT_NE(floater, nullptr);
        EXPECT_TRUE(floater->transform.is_identity());
        // A floater fades with its remaining life: 0.4 of 0.8 leaves half the opacity.
        EXPECT_NEAR(floater->color.a, 0.5, 1e-5);
        EXPECT_TRUE(canvas.find_text("CAM 09 // LOT A")->transform.is_identity());
        int sheets = 0;
        // Report sheets are recognised by their size of 18 by 24.
        for (const CanvasCall* c : rects(canvas)) sheets += c->rect.size == Vector2(18, 24);
        EXPECT_EQ(sheets, 1);
    }
}

// Sets two competing states for each place. The crate's line wins over the incident's, and the
// checkpoint prompt keeps the pause overlay from being drawn although the game is paused.
TEST(GameView, OneInteractionLineAndOneModal) {
    RenderBench b;
    plume::RecordingCanvas canvas;
    RenderProbe& r = b.probe();
    r.screen = "game";
    r.crate_status_text = "CRATE TEXT";
    r.incident_status_text = "INCIDENT TEXT";
    r.checkpoint_resume_prompt = true;
    r.game_paused = true;
    r.standard_checkpoint.set("wave", int64_t(3));
    b.on(canvas, [](RenderProbe& p) { p.draw_game(); });
    EXPECT_TRUE(canvas.has_text("CRATE TEXT"));
    EXPECT_FALSE(canvas.has_text("INCIDENT TEXT"));
    EXPECT_TRUE(canvas.has_text("RETURN TO CHECKPOINT // WAVE 3"));
    EXPECT_FALSE(r.called("draw_pause_overlay"));
}

TEST(Effects, VaultGhostStartsOnTheTakeOffAndPeaksHalfway) {
    struct Case {
        double timer;
        Vector2 ghost;
        float alpha;
    };
    // The timer counts down from 0.42. At the full value the ghost is at the start with alpha
    // 0.16. At 0.21 it is halfway along, x = 150, and 38 above the line between the two points, y
    // = 262, with the alpha halved.
    for (const Case& c : {Case{0.42, {100, 300}, 0.16f}, Case{0.21, {150, 262}, 0.08f}}) {
        RenderBench b;
        plume::RecordingCanvas canvas;
        RenderProbe& r = b.probe();
        r.parkour_fx_timer = c.timer;
        r.parkour_fx_start = Vector2(100, 300);
        r.parkour_fx_end = Vector2(200, 300);
        b.on(canvas, [](RenderProbe& p) { p.draw_parkour_vault_effect(); });
        EXPECT_EQ(canvas.find(CanvasOp::LINE).size(), 8u);
        const auto circles = canvas.find(CanvasOp::CIRCLE);
        ASSERT_EQ(circles.size(), 1u);
        EXPECT_NEAR(circles[0]->points[0].x, c.ghost.x, 1e-3);
        EXPECT_NEAR(circles[0]->points[0].y, c.ghost.y, 1e-3);
        EXPECT_NEAR(circles[0]->color.a, c.alpha, 1e-5);
    }
}

TEST(Effects, MeleeFanOnlyWithReach) {
    RenderBench b;
    plume::RecordingCanvas canvas;
    // A reach this small counts as none: the frame's clear must remain the single recorded call.
    b.probe().melee_range = 1.0;
    b.on(canvas, [](RenderProbe& p) { p.draw_melee_range_indicator(); });
    EXPECT_EQ(canvas.calls().size(), 1u);
    b.probe().melee_range = 90.0;
    b.probe().player_pos = Vector2(500, 500);
    b.on(canvas, [](RenderProbe& p) { p.draw_melee_range_indicator(); });
    const auto fan = canvas.find(CanvasOp::POLYGON);
    ASSERT_EQ(fan.size(), 1u);
    // The points are the player's position followed by 15 on the rim, so index 8 is the middle
    // one. With a reach of 90 and the player at x = 500 it lies at 590.
    EXPECT_EQ(fan[0]->points.size(), 16u);
    EXPECT_NEAR(fan[0]->points[8].x, 590.0f, 1e-3);  // the middle rim point lies straight ahead
    EXPECT_EQ(canvas.find(CanvasOp::LINE).size(), 2u);
}

}  // namespace
}  // namespace render_test
