// Every control of the menu, account, summary, select, depot, officer and resource-pack screens is
// drawn in the very rectangle the pointer dispatch tests for it.
#include <gtest/gtest.h>

#include <functional>

#include "game/resource_packs.hpp"
#include "screens_probe.hpp"

namespace render_test {
namespace {

// A case is one screen in one state. Several cases share a screen, as the three for depot_items
// do, so the name and not the screen tells failures apart.
struct ScreenCase {
    std::string name;  // for the failure message
    std::string screen;
    // Runs on a fresh bench before the drawing. An empty lambda leaves the probe in its starting
    // state.
    std::function<void(ScreensProbe&)> set_up;
    std::set<std::string> undrawn;  // live areas the drawing shows no control for
};

// Draws a screen, asks the same probe for its controls and looks for a fill at the rectangle of
// each one. Both sides come from one state, so a button moved in the drawing but not in the
// control list, or the reverse, fails here.
TEST(MenuScreenControls, EachIsDrawnWhereItReacts) {
    const std::vector<ScreenCase> cases = {
        {"menu", "menu", [](ScreensProbe&) {}, {}},
        {"minimised menu", "menu", [](ScreensProbe& r) { r.menu_ui_minimized = true; }, {}},
        {"account", "account", [](ScreensProbe& r) { r.account.cloud_mode = "cloudcorvane"; }, {}},
        // The summary's back area is live but has no button.
        {"summary", "summary", [](ScreensProbe&) {}, {"< BACK"}},
        {"mode select", "mode_select", [](ScreensProbe&) {}, {}},
        {"map select", "map_select", [](ScreensProbe& r) { r.selected_game_mode = "standard"; }, {}},
        {"map select, last page",
         "map_select",
         [](ScreensProbe& r) {
             r.selected_game_mode = "standard";
             r.map_select_page = 1;
         },
         {}},
        {"difficulty select", "difficulty_select", [](ScreensProbe&) {}, {}},
        {"difficulty select, last page",
         "difficulty_select",
         [](ScreensProbe& r) { r.difficulty_select_page = 2; },
         {}},
        {"depot", "depot", [](ScreensProbe&) {}, {}},
        {"shop", "depot_items", [](ScreensProbe&) {}, {}},
        {"shop, last page", "depot_items", [](ScreensProbe& r) { r.depot_page = 2; }, {}},
        {"purchase dialog", "depot_items", [](ScreensProbe& r) { r.pending_shop_purchase_index = 5; }, {}},
        // The multiplayer screens, the career record and the security database.
        {"player mode", "player_mode_select", [](ScreensProbe&) {}, {}},
        {"multiplayer entry", "multiplayer_entry", [](ScreensProbe&) {}, {}},
        {"multiplayer create", "multiplayer_create", [](ScreensProbe&) {}, {}},
        {"multiplayer join",
         "multiplayer_join",
         [](ScreensProbe& r) {
             // Five lobbies are one more than the four rows of the join screen, so no row stays
             // empty. An empty row joins nothing and would leave less to compare.
             for (int i = 0; i < 5; ++i) r.mp_public_lobbies.push_back(Dictionary{{"code", plume::fmt("LOBBY%d", i)}});
         },
         {}},
        {"multiplayer lobby",
         "multiplayer_lobby",
         [](ScreensProbe& r) {
             r.mp_lobby = Dictionary{{"code", "HX42QZ"}, {"max_players", 2}};
         },
         {}},
        {"history", "history", [](ScreensProbe&) {}, {}},
        {"achievements", "achievements", [](ScreensProbe&) {}, {}},
        {"achievements, last page", "achievements", [](ScreensProbe& r) { r.achievement_page = 4; }, {}},
        {"stats", "stats", [](ScreensProbe&) {}, {}},
        {"database", "database", [](ScreensProbe&) {}, {}},
        {"database, last page",
         "database",
         [](ScreensProbe& r) {
             r.database_category = "NPCS";
             r.database_page = 99;
         },
         {}},
        // The officer screens and the resource packs.
        {"officer select", "officer_select", [](ScreensProbe&) {}, {}},
        {"officer select, last page", "officer_select", [](ScreensProbe& r) { r.officer_select_page = 2; }, {}},
        {"officer purchase over the select",
         "officer_select",
         [](ScreensProbe& r) { r.pending_officer_purchase_index = 3; },
         {}},
        {"training", "training", [](ScreensProbe&) {}, {}},
        {"training, last page", "training", [](ScreensProbe& r) { r.training_page = 1; }, {}},
        {"officer list", "officers", [](ScreensProbe&) {}, {}},
        {"officer list, last page", "officers", [](ScreensProbe& r) { r.officer_depot_page = 3; }, {}},
        {"officer purchase over the list",
         "officers",
         [](ScreensProbe& r) { r.pending_officer_purchase_index = 2; },
         {}},
        {"officer loadout", "officer_customize", [](ScreensProbe&) {}, {}},
        {"officer classes", "officer_classes", [](ScreensProbe&) {}, {}},
        // Locked extra slots have no arrows; the buy button stands until the last level.
        {"prestige 0",
         "officer_prestige",
         [](ScreensProbe&) {},
         {"EXTRA 1 <", "EXTRA 1 >", "EXTRA 2 <", "EXTRA 2 >", "EXTRA 3 <", "EXTRA 3 >", "EXTRA 4 <", "EXTRA 4 >",
          "EXTRA 5 <", "EXTRA 5 >"}},
        {"prestige 5",
         "officer_prestige",
         [](ScreensProbe& r) {
             // Levels are stored by officer id. At level 5 the arrows of the extra slots are no
             // longer excused, while the buy button now has to be absent.
             r.save_data.set("officer_prestige", Dictionary{{"company", 5}});
         },
         {"PRESTIGE"}},
        // The base pack is never removed; the account button shows while no account is linked.
        {"resource packs", "dlc", [](ScreensProbe&) {}, {"REMOVE 1"}},
    };
    // High and Ultra installed, so their remove buttons are drawn.
    marrowby::MarrowbyResourcePacks::set_loader({.is_installed = [](const std::string& key) { return key != "base"; }});
    // The checks in this loop are EXPECTs, which do not leave the test. One bad control therefore
    // hides no others, and the loader reset after the loop is still reached.
    for (const ScreenCase& c : cases) {
        // A new bench for each case keeps a page number or pending purchase from leaking into the
        // next one.
        ScreensBench b;
        c.set_up(b.probe());
        const plume::RecordingCanvas& canvas = b.draw(c.screen);
        const plume::Array controls = b.probe().screen_controls(c.screen);
        // Without this check a screen that reports no controls would pass, since the loop below
        // would have nothing to test.
        EXPECT_FALSE(controls.empty()) << c.name;
        for (const plume::Variant& control : controls) {
            const std::string name = control.dict().get("name").as_string();
            const Rect2 r = control.dict().get("rect").as_rect2();
            // Any fill at the rectangle counts as drawn; colour and label are not looked at.
            const bool drawn = !fills_at(canvas, r).empty();
            // The exceptions are tested the other way round: a listed control that does get a fill
            // fails. So when the summary gains a visible back button, its "< BACK" entry has to
            // go.
            if (c.undrawn.count(name)) {
                EXPECT_FALSE(drawn) << c.name << ": " << name;
            } else {
                EXPECT_TRUE(drawn) << c.name << ": " << name << " is not drawn at its rectangle";
            }
        }
    }
    // The loader is static and outlives the benches, so it is put back for the tests that run
    // later in the same process.
    marrowby::MarrowbyResourcePacks::set_loader({});
}

// Looks for the labels as text instead of going through the control list, and pairs a state with
// several pages with a state of one page for both screens.
TEST(MenuScreenControls, PageButtonsAreDrawnOnlyWithMoreThanOnePage) {
    struct Case {
        std::string screen;
        std::function<void(ScreensProbe&)> set_up;
        std::string prev, next;
        // One flag covers both buttons. No case sets a page, so the previous button is expected on
        // the opening page too, not just the next one.
        bool drawn;
    };
    // The second shop case cuts the item list to its first 12 entries, which fit on one page.
    const std::vector<Case> cases = {
        {"map_select", [](ScreensProbe& r) { r.selected_game_mode = "standard"; }, "< MAPS", "MAPS >", true},
        // The unarmed mode offers two maps: one page.
        {"map_select", [](ScreensProbe& r) { r.selected_game_mode = "unarmed"; }, "< MAPS", "MAPS >", false},
        {"depot_items", [](ScreensProbe&) {}, "< DEPOT", "DEPOT >", true},
        {"depot_items", [](ScreensProbe& r) { r.shop_items = r.shop_items.slice(0, 12); }, "< DEPOT", "DEPOT >", false},
    };
    for (const Case& c : cases) {
        ScreensBench b;
        c.set_up(b.probe());
        const plume::RecordingCanvas& canvas = b.draw(c.screen);
        // Comparing with the flag tests both directions: a missing label fails when there are more
        // pages, and a label left standing fails when there is one.
        EXPECT_EQ(canvas.has_text(c.prev), c.drawn) << c.screen << " " << c.prev;
        EXPECT_EQ(canvas.has_text(c.next), c.drawn) << c.screen << " " << c.next;
    }
}

}  // namespace
}  // namespace render_test
