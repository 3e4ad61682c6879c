// Every control of the menu, account, summary, select and depot screens is drawn in the very
// rectangle the pointer dispatch tests for it.
#include <gtest/gtest.h>

#include <functional>

#include "screens_probe.hpp"

namespace render_test {
namespace {

struct ScreenCase {
    std::string name;    // for the failure message
    std::string screen;
    std::function<void(ScreensProbe&)> set_up;
    std::set<std::string> undrawn;  // live areas the drawing shows no control for
};

TEST(MenuScreenControls, EachIsDrawnWhereItReacts) {
    const std::vector<ScreenCase> cases = {
        {"menu", "menu", [](ScreensProbe&) {}, {}},
        {"minimised menu", "menu", [](ScreensProbe& r) { r.menu_ui_minimized = true; }, {}},
        {"account", "account", [](ScreensProbe& r) { r.account.cloud_mode = "cloudcorvane"; }, {}},
        // The summary's back area is live but has no button.
        {"summary", "summary", [](ScreensProbe&) {}, {"< BACK"}},
        {"mode select", "mode_select", [](ScreensProbe&) {}, {}},
        {"map select", "map_select", [](ScreensProbe& r) { r.selected_game_mode = "standard"; }, {}},
        {"map select, last page", "map_select",
         [](ScreensProbe& r) {
             r.selected_game_mode = "standard";
             r.map_select_page = 1;
         },
         {}},
        {"difficulty select", "difficulty_select", [](ScreensProbe&) {}, {}},
        {"difficulty select, last page", "difficulty_select", [](ScreensProbe& r) { r.difficulty_select_page = 2; },
         {}},
        {"depot", "depot", [](ScreensProbe&) {}, {}},
        {"shop", "depot_items", [](ScreensProbe&) {}, {}},
        {"shop, last page", "depot_items", [](ScreensProbe& r) { r.depot_page = 2; }, {}},
        {"purchase dialog", "depot_items", [](ScreensProbe& r) { r.pending_shop_purchase_index = 5; }, {}},
        // The multiplayer screens, the career record and the security database.
        {"player mode", "player_mode_select", [](ScreensProbe&) {}, {}},
        {"multiplayer entry", "multiplayer_entry", [](ScreensProbe&) {}, {}},
        {"multiplayer create", "multiplayer_create", [](ScreensProbe&) {}, {}},
        {"multiplayer join", "multiplayer_join",
         [](ScreensProbe& r) {
             for (int i = 0; i < 5; ++i) r.mp_public_lobbies.push_back(Dictionary{{"code", plume::fmt("LOBBY%d", i)}});
         },
         {}},
        {"multiplayer lobby", "multiplayer_lobby",
         [](ScreensProbe& r) { r.mp_lobby = Dictionary{{"code", "HX42QZ"}, {"max_players", 2}}; }, {}},
        {"history", "history", [](ScreensProbe&) {}, {}},
        {"achievements", "achievements", [](ScreensProbe&) {}, {}},
        {"achievements, last page", "achievements", [](ScreensProbe& r) { r.achievement_page = 4; }, {}},
        {"stats", "stats", [](ScreensProbe&) {}, {}},
        {"database", "database", [](ScreensProbe&) {}, {}},
        {"database, last page", "database",
         [](ScreensProbe& r) {
             r.database_category = "NPCS";
             r.database_page = 99;
         },
         {}},
    };
    for (const ScreenCase& c : cases) {
        ScreensBench b;
        c.set_up(b.probe());
        const plume::RecordingCanvas& canvas = b.draw(c.screen);
        const plume::Array controls = b.probe().screen_controls(c.screen);
        EXPECT_FALSE(controls.empty()) << c.name;
        for (const plume::Variant& control : controls) {
            const std::string name = control.dict().get("name").as_string();
            const Rect2 r = control.dict().get("rect").as_rect2();
            const bool drawn = !fills_at(canvas, r).empty();
            if (c.undrawn.count(name))
                EXPECT_FALSE(drawn) << c.name << ": " << name;
            else
                EXPECT_TRUE(drawn) << c.name << ": " << name << " is not drawn at its rectangle";
        }
    }
}

TEST(MenuScreenControls, PageButtonsAreDrawnOnlyWithMoreThanOnePage) {
    struct Case {
        std::string screen;
        std::function<void(ScreensProbe&)> set_up;
        std::string prev, next;
        bool drawn;
    };
    const std::vector<Case> cases = {
        {"map_select", [](ScreensProbe& r) { r.selected_game_mode = "standard"; }, "< MAPS", "MAPS >", true},
        // The unarmed mode offers two maps: one page.
        {"map_select", [](ScreensProbe& r) { r.selected_game_mode = "unarmed"; }, "< MAPS", "MAPS >", false},
        {"depot_items", [](ScreensProbe&) {}, "< DEPOT", "DEPOT >", true},
        {"depot_items", [](ScreensProbe& r) { r.shop_items = r.shop_items.slice(0, 12); }, "< DEPOT", "DEPOT >",
         false},
    };
    for (const Case& c : cases) {
        ScreensBench b;
        c.set_up(b.probe());
        const plume::RecordingCanvas& canvas = b.draw(c.screen);
        EXPECT_EQ(canvas.has_text(c.prev), c.drawn) << c.screen << " " << c.prev;
        EXPECT_EQ(canvas.has_text(c.next), c.drawn) << c.screen << " " << c.next;
    }
}

}  // namespace
}  // namespace render_test
