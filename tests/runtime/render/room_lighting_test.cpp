// Room layers, the interior test and the light of the hour, on real forged rooms.
#include <gtest/gtest.h>

#include <cmath>

#include "render_probe.hpp"

namespace render_test {
namespace {

// The wash of the hour is the first full-canvas rect after the room's layers.
const CanvasCall* hour_wash(const plume::RecordingCanvas& canvas) {
    // Full-canvas rects drawn before the first texture are passed over, since a fill beneath the
    // layers would otherwise be taken for the wash. A room without any layer therefore gives null.
    bool past_layers = false;
    for (const CanvasCall& c : canvas.calls()) {
        if (c.op == CanvasOp::TEXTURE_RECT) past_layers = true;
        if (past_layers && c.op == CanvasOp::RECT && c.rect == Rect2(0, 0, 1280, 720)) return &c;
    }
    return nullptr;
}

TEST(TimeLighting, TheHourPicksTheWash) {
    struct Case {
        double hour;
        const char* room;
        Color wash;
    };
    const Color night(0.01, 0.024, 0.052), twilight(0.12, 0.055, 0.02), day(0.16, 0.17, 0.15);
    // A boundary hour belongs to the period it begins: 6.0 and 18.0 are twilight, 8.0 is day and
    // 20.0 is night. Hours outside the day, such as -2 and 25, still come out as night. Indoors
    // the night and twilight washes are weaker (0.34 for 0.5, 0.1 for 0.19), while the day's wash
    // is the same.
    for (const Case& c :
         {Case{20.0, "parking_lot", Color(night, 0.5)}, Case{6.0, "parking_lot", Color(twilight, 0.19)},
          Case{8.0, "parking_lot", Color(day, 0.06)}, Case{18.0, "parking_lot", Color(twilight, 0.19)},
          Case{-2.0, "parking_lot", Color(night, 0.5)}, Case{25.0, "parking_lot", Color(night, 0.5)},
          Case{22.0, "security_office", Color(night, 0.34)}, Case{7.0, "security_office", Color(twilight, 0.1)},
          Case{13.0, "security_office", Color(day, 0.06)}}) {
        RenderBench b;
        plume::RecordingCanvas canvas;
        b.on(canvas, [&](RenderProbe& r) { r.draw_map_room("corvane_plaza", c.room, c.hour); });
        const CanvasCall* wash = hour_wash(canvas);
        ASSERT_NE(wash, nullptr) << c.hour;
        EXPECT_EQ(wash->color, c.wash) << c.room << " at " << c.hour;
        EXPECT_EQ(canvas.find(CanvasOp::TEXTURE_RECT).size(), 4u);
    }
}

// The hot spot of each pool is the one oval of its radii; its alpha carries the strength.
std::vector<float> hot_spot_alphas(const plume::RecordingCanvas& canvas) {
    std::vector<float> out;
    for (const CanvasCall* c : canvas.find(CanvasOp::POLYGON)) {
        // Ovals are recorded as polygons of 24 points. The check on the count also keeps the index
        // 12 below in range.
        if (c->points.size() != 24) continue;
        // Points 0 and 12 lie opposite each other, so half of their distance in x is the
        // horizontal radius. The radius tells the hot spot from the rings around it: 34 + 7 * 2 =
        // 48 at level 2.
        const float rx = (c->points[0].x - c->points[12].x) / 2;
        if (std::fabs(rx - 48.0f) < 0.01f) out.push_back(c->color.a);  // 34 + 7 at "High"
    }
    return out;
}

// Outdoors the pools are absent by day, weaker at twilight and full at night. Indoors they are lit
// at any of the tested hours, only dimmer by day.
TEST(TimeLighting, LightPoolsFollowIndoorsAndTheHour) {
    struct Case {
        const char* room;
        double hour;
        size_t pools;
        double strength;
    };
    // The plaza's lot has three light points, its security office two.
    for (const Case& c :
         {Case{"parking_lot", 13.0, 0, 0.0}, Case{"parking_lot", 23.0, 3, 1.0}, Case{"parking_lot", 19.0, 3, 0.65},
          Case{"security_office", 13.0, 2, 0.62}, Case{"security_office", 19.0, 2, 1.0}}) {
        RenderBench b;
        plume::RecordingCanvas canvas;
        b.on(canvas, [&](RenderProbe& r) { r.draw_map_room("corvane_plaza", c.room, c.hour); });
        const std::vector<float> alphas = hot_spot_alphas(canvas);
        ASSERT_EQ(alphas.size(), c.pools) << c.room << " at " << c.hour;
        // The base alpha at level 2 is 0.055 + 0.024 = 0.079; at twilight outdoors it becomes
        // 0.079 * 0.65, about 0.051. No quality is set in this test, so both the alpha and the
        // radius above depend on the level in force after boot.
        for (float a : alphas) EXPECT_NEAR(a, (0.055 + 0.012 * 2) * c.strength, 1e-5) << c.room;
    }
}

TEST(TimeLighting, QualityLevels) {
    RenderBench b;
    RenderProbe& r = b.probe();
    EXPECT_EQ(r.lighting_quality_level("Low"), 0);
    EXPECT_EQ(r.lighting_quality_level("Medium"), 1);
    EXPECT_EQ(r.lighting_quality_level("High"), 2);
    EXPECT_EQ(r.lighting_quality_level("Ultra"), 3);
    // A name that is not known counts as "High".
    EXPECT_EQ(r.lighting_quality_level("Cinematic"), 2);
    // Low: three rings and the hot spot, no shaft, no lamp glow.
    plume::RecordingCanvas canvas;
    b.on(canvas, [](RenderProbe& p) { p.draw_soft_light_pool({400, 300}, "Low"); });
    EXPECT_EQ(canvas.find(CanvasOp::POLYGON).size(), 4u);
    b.on(canvas, [](RenderProbe& p) { p.draw_soft_light_pool({400, 300}, "Ultra"); });
    // Eleven polygons: eight rings and the hot spot, plus the shaft and the lamp glow that "Low"
    // leaves out. The canvas is reused, and its record starts afresh with each frame, so the four
    // polygons of "Low" are not counted again.
    EXPECT_EQ(canvas.find(CanvasOp::POLYGON).size(), 1u + 8u + 1u + 1u);
}

TEST(RoomIsInterior, ListsAndTheRoomsOwnKey) {
    RenderBench b;
    RenderProbe& r = b.probe();
    EXPECT_FALSE(r.room_is_interior("grand_hotel", "front_parking"));
    EXPECT_TRUE(r.room_is_interior("grand_hotel", "lobby"));
    // For an unknown map the room's name alone has to decide, and it can go either way: the
    // parking court is outdoors, the kitchen indoors.
    EXPECT_FALSE(r.room_is_interior("no_such_map", "parking_court"));
    EXPECT_TRUE(r.room_is_interior("no_such_map", "kitchen"));
    EXPECT_FALSE(r.room_is_interior("vavezira_corvane", "parking_lot"));
    // The plaza's rooms carry an explicit key.
    EXPECT_TRUE(r.room_is_interior("corvane_plaza", "security_office"));
}

TEST(RoomLayers, ARoomWithoutArtShowsTheBaseFillUnderTheLight) {
    RenderBench b;
    plume::RecordingCanvas canvas;
    b.on(canvas, [](RenderProbe& r) { r.draw_map_room("no_such_map", "nowhere", 12.0); });
    EXPECT_TRUE(canvas.find(CanvasOp::TEXTURE_RECT).empty());
    const auto fills = rects(canvas);
    // At least two fills are required before the indexing: the base first, then the wash of noon
    // over it. The order matters, as the opaque base would hide a wash drawn earlier.
    ASSERT_GE(fills.size(), 2u);
    EXPECT_EQ(fills[0]->color, Color::from_hex("#11171a"));
    EXPECT_EQ(fills[1]->color, Color(0.16, 0.17, 0.15, 0.06));
}

TEST(StoryPower, DarknessFollowsThePower) {
    struct Case {
        double power;
        double flash;
        double alpha;
        bool red;
    };
    // A full flash raises 0.06 to 0.34, which is 0.28 more, but lifts the darkness of a power cut
    // only from 0.48 to 0.72. The two effects therefore do not simply add up. The red rect depends
    // on the power and not on the flash.
    for (const Case& c :
         {Case{100, 0, 0.06, false}, Case{0, 0, 0.48, true}, Case{0, 1.0, 0.72, true}, Case{100, 1.0, 0.34, false}}) {
        RenderBench b;
        plume::RecordingCanvas canvas;
        b.probe().story_power = c.power;
        b.probe().story_blackout_flash = c.flash;
        b.probe().t = 0.0;  // sin sums stay below the flicker threshold
        b.on(canvas, [](RenderProbe& r) { r.draw_story_level_2_lighting(); });
        const auto fills = rects(canvas);
        // The second fill is the red one, present only without power. Its colour is not checked,
        // just that it is there.
        ASSERT_EQ(fills.size(), c.red ? 2u : 1u) << c.power;
        // The darkness starts at y = 105 and reaches the bottom edge (105 + 615 = 720), so the
        // strip at the top keeps its brightness.
        EXPECT_EQ(fills[0]->rect, Rect2(0, 105, 1280, 615));
        EXPECT_NEAR(fills[0]->color.a, c.alpha, 1e-5) << c.power << " flash " << c.flash;
    }
}

// Pixel references: a corner of the lot lit at night around a lamp and the same corner by day.
TEST(RoomPixels, LitAndUnlitCornersMatchTheirReferences) {
    // The same corner is cropped at both hours, so the two references differ by the light alone.
    // Any change to the room's art, the wash or the pools shows up here and needs new references.
    for (const auto& [hour, name] : {std::pair{23.0, "lot_corner_lit"}, std::pair{13.0, "lot_corner_unlit"}}) {
        RenderBench b;
        plume::SoftwareCanvas canvas;
        b.on(canvas, [&](RenderProbe& r) { r.draw_map_room("corvane_plaza", "parking_lot", hour); });
        EXPECT_EQ(differing_pixels(crop(canvas.image(), Rect2(240, 380, 180, 120)), name), 0) << name;
    }
}

}  // namespace
}  // namespace render_test
