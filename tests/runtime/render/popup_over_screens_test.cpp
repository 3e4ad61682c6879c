// The achievement popup at rest lies inside the canvas on every screen, whatever transform the
// screen under it drew with: the game view's camera shake and zoom included.
#include <gtest/gtest.h>

#include "screens_probe.hpp"

namespace render_test {
namespace {

// Each name is handed to the bench's draw in turn. A screen that is not listed here is not
// covered, so a new one has to be added by hand.
const char* const SCREENS[] = {"menu",
                               "game",
                               "depot",
                               "training",
                               "depot_items",
                               "officers",
                               "dlc",
                               "officer_customize",
                               "officer_classes",
                               "officer_prestige",
                               "player_mode_select",
                               "multiplayer_entry",
                               "multiplayer_create",
                               "multiplayer_join",
                               "multiplayer_lobby",
                               "mode_select",
                               "story_level_select",
                               "map_select",
                               "difficulty_select",
                               "officer_select",
                               "story_cutscene",
                               "story_outro",
                               "history",
                               "stats",
                               "achievements",
                               "database",
                               "account",
                               "settings",
                               "about",
                               "summary"};

TEST(AchievementPopup, RestsInsideTheCanvasOverEveryScreen) {
    ScreensBench b;
    ScreensProbe& r = b.probe();
    // The shake and the zoom are set once and stay for all the screens, so a transform that leaks
    // from the screen into the popup would move it off its resting place.
    r.screen_shake = Vector2(40, 20);
    r.camera_level = 2;
    r.achievements =
        Dictionary{{"first_day", Dictionary{{"name", "FIRST DAY"}, {"desc", "Attempt your first shift."}}}};
    const Rect2 canvas_rect(0, 0, 1280, 720);
    for (const char* screen : SCREENS) {
        SCOPED_TRACE(screen);
        // Id and timer are set again for each screen, so every drawing starts from the same moment
        // of the popup whatever the previous one did to them.
        r.achievement_popup_id = "first_day";
        r.achievement_popup_timer = 2.0;
        const auto& c = b.draw(screen);
        const CanvasCall* title = nullptr;
        for (const CanvasCall* t : c.find(CanvasOp::TEXT))
            if (t->text == "ACHIEVEMENT UNLOCKED") title = t;
        ASSERT_NE(title, nullptr);
        const CanvasCall* panel = nullptr;
        // The panel has no text to search for and is known by its size alone. The last match is
        // kept, because the popup is drawn over the screen. A change of the panel's size must be
        // repeated here.
        for (const CanvasCall* f : c.find(CanvasOp::RECT))
            if (f->filled && f->rect.size == Vector2(350, 78)) panel = f;
        ASSERT_NE(panel, nullptr);
        // The recorded rect is in the coordinates of the transform in force when it was drawn.
        // Both corners are mapped to the canvas, so a zoom would change the size as well as the
        // position.
        const Rect2 on_canvas(panel->global(panel->rect.position),
                              panel->global(panel->rect.end()) - panel->global(panel->rect.position));
        EXPECT_TRUE(canvas_rect.encloses(on_canvas)) << on_canvas.position.x << "," << on_canvas.position.y;
        EXPECT_TRUE(on_canvas.has_point(title->global_text_origin()));
    }
}

}  // namespace
}  // namespace render_test
