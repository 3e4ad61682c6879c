// The main menu over its walkable room, and the account screen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plume/os.hpp"
#include "plume/text_layout.hpp"
#include "screens_probe.hpp"

namespace render_test {
namespace {

using ::testing::Contains;
using ::testing::Not;

// Goes through the harness, with real resources and a booted runtime, where the other menu tests
// draw on a bench. It shows that start-up by itself leads to the menu, as no test code picks the
// screen.
TEST(MainMenu, ThePlayedProgramDrawsTheMenuOnItsFirstFrame) {
    marrowby::testing::Harness h({.resources_dir = std::string(MARROWBY_BUILD_DIR) + "/res"});
    // Stops the test if start-up fails, since the steps and the runtime read below depend on it.
    ASSERT_TRUE(h.boot());
    h.step(2);
    EXPECT_EQ(h.runtime().screen, "menu");
    const plume::RecordingCanvas& canvas = h.recording_canvas();
    for (const char* text : {"CORVANE", "MARROWBY", "CURRENT ROSTER ASSIGNMENT", "CLOCK IN", "ABOUT / PRIVACY", "MOVE"})
        EXPECT_TRUE(canvas.has_text(text)) << text;
    // The room's pictures lie under the portal.
    EXPECT_FALSE(canvas.find(CanvasOp::TEXTURE_RECT).empty());
}

// Covers what stays and what goes: three texts must be present, four texts of the full menu must
// be absent, and the door must still be drawn.
TEST(MainMenu, TheMinimisedMenuShowsOnlyTheBannerTheRestoreButtonAndTheDoor) {
    ScreensBench b;
    ScreensProbe& r = b.probe();
    r.menu_ui_minimized = true;
    r.menu_hidden_door_pos = Vector2(300, 300);
    // About 36 units from the door (30 across, 20 down), near enough for the progress line to
    // appear.
    r.menu_player_pos = Vector2(330, 320);
    r.menu_hidden_door_progress = 0.9;
    const auto& canvas = b.draw("menu");
    const std::vector<std::string> texts = canvas.texts();
    EXPECT_THAT(texts, Contains("BACKROOMS ACCESS // FIND THE UNMARKED DOOR"));
    EXPECT_THAT(texts, Contains("RESTORE MENU"));
    // Progress 0.9 out of a full 1.8 gives 50%.
    EXPECT_THAT(texts, Contains("UNMARKED DOOR // 50%"));
    for (const char* hidden : {"CLOCK IN", "CORVANE", "CURRENT ROSTER ASSIGNMENT", "MOVE"})
        EXPECT_THAT(texts, Not(Contains(hidden)));
    // The rectangle is centred on the door position: 282 + 36 / 2 = 300 and 272 + 56 / 2 = 300.
    EXPECT_EQ(fills_at(canvas, Rect2(282, 272, 36, 56)).size(), 1u);  // the door
}

// The cases pin both the reach of the door and the cap on its progress. An officer 75 units below
// still gets the bar and one at 76 does not, while a progress of 4.0 shows 100% just as 1.8 does.
TEST(MainMenu, TheDoorsProgressShowsOnlyNearTheDoor) {
    struct Case {
        Vector2 officer;
        double progress;
        std::string text;  // "" when no bar
    };
    const Vector2 door(600, 300);
    for (const Case& c : {Case{{600, 375}, 0.9, "UNMARKED DOOR // 50%"}, Case{{650, 300}, 1.8, "UNMARKED DOOR // 100%"},
                          Case{{620, 310}, 4.0, "UNMARKED DOOR // 100%"}, Case{{600, 376}, 1.0, ""}}) {
        ScreensBench b;
        ScreensProbe& r = b.probe();
        r.menu_hidden_door_pos = door;
        r.menu_player_pos = c.officer;
        r.menu_hidden_door_progress = c.progress;
        const auto& canvas = b.draw("menu");
        // Searches for the fixed part of the label, so the last case proves that no bar is shown
        // at any percentage.
        const auto bars = canvas.find_texts_containing("UNMARKED DOOR //");
        if (c.text.empty()) {
            EXPECT_TRUE(bars.empty());
            continue;
        }
        ASSERT_EQ(bars.size(), 1u) << c.text;
        EXPECT_EQ(bars[0]->text, c.text);
        // Same cap as the label: 0.9 fills 35 of the 70 units, and 4.0 is held at 70 instead of
        // running past the end.
        const double filled = std::min(1.0, c.progress / 1.8) * 70.0;
        int yellow = 0;
        // The bar starts 35 units left of the door (600 - 35 = 565), so a full one is centred on
        // it. Counting yellow fills alone ignores a fill of another colour on the same rectangle.
        for (const CanvasCall* fill : fills_at(canvas, Rect2(565, 258, float(filled), 7)))
            yellow += same_colour(fill->color, Color::from_hex("#e9e66c"));
        EXPECT_EQ(yellow, 1) << c.text;
    }
}

TEST(MainMenu, RosterAndCornerLinesFollowTheirState) {
    ScreensBench b;
    ScreensProbe& r = b.probe();
    // An id that matches no map must leave the property name blank, not print the id or fail.
    r.menu_map_id = "no_such_map";
    r.mp_network_selector_enabled = false;
    // Held by reference because the second draw below is read through the same variable. The
    // counts of exactly one after that draw also rely on the canvas starting anew each time.
    auto& canvas = b.draw("menu");
    EXPECT_TRUE(canvas.has_text("PROPERTY:  "));
    EXPECT_TRUE(canvas.find_texts_containing("DEV NET:").empty());
    EXPECT_EQ(canvas.find_texts_containing("// NETWORK CHANNELS").size(), 1u);

    r.menu_map_id = "corvane_plaza";
    r.mp_network_selector_enabled = true;
    b.draw("menu");
    EXPECT_TRUE(canvas.has_text("PROPERTY:  CORVANE PLAZA"));
    EXPECT_EQ(canvas.find_texts_containing("DEV NET:").size(), 1u);
    EXPECT_EQ(canvas.find_texts_containing("// NETWORK CHANNELS").size(), 1u);
    // Only "CLOCK IN" is drawn in the primary look.
    int primary = 0;
    // Counts primary fills over the whole button list. The total says that one button has the
    // look, and the check on the fixed rectangle afterwards says which.
    for (const plume::Variant& row : r.menu_button_rects())
        for (const CanvasCall* fill : fills_at(canvas, row.dict().get("rect").as_rect2()))
            primary += same_colour(fill->color, PRIMARY_FILL);
    EXPECT_EQ(primary, 1);
    EXPECT_TRUE(same_colour(fills_at(canvas, Rect2(760, 238, 420, 50))[0]->color, PRIMARY_FILL));
}

// Each draw adds one recorded figure, so the three draws can be compared by index: stick barely
// moved, stick pushed, key held.
TEST(MainMenu, TheOfficerWalksWithTheStickOrAWalkingKeyAndHoldsItsOwnLoadout) {
    ScreensBench b;
    ScreensProbe& r = b.probe();
    r.save_data.set("selected_skin", "vell");
    // The active loadout differs from the officer's own in both hands, so taking items from the
    // wrong one shows up at once.
    r.save_data.set("loadout", Dictionary{{"left", "flashlight"}, {"right", ""}});
    r.save_data.set("officer_loadouts", Dictionary{{"vell", Dictionary{{"left", "baton"}, {"right", "taser"}}}});
    r.menu_player_facing = "left";
    r.figures.clear();

    // A deflection of 0.05 must count as standing still, whereas 0.5 below counts as walking.
    r.joystick_vector = Vector2(0.05f, 0.0f);
    b.draw("menu");
    r.joystick_vector = Vector2(0.0f, 0.5f);
    b.draw("menu");
    // The stick is centred first, so that movement in the third draw can come from the key alone.
    r.joystick_vector = Vector2();
    r.held_input.inject(plume::KeyEvent{plume::Key::Left, true, false, 0});
    b.draw("menu");
    // Releases the key so that it is not still held in the later draw.
    r.held_input.inject(plume::KeyEvent{plume::Key::Left, false, false, 0});

    ASSERT_EQ(r.figures.size(), 3u);
    EXPECT_FALSE(r.figures[0].moving);
    EXPECT_TRUE(r.figures[1].moving);
    EXPECT_TRUE(r.figures[2].moving);
    // Clearing the figures further down ends the life of this reference, which is why the last
    // checks index the list again.
    const FigureCall& f = r.figures[0];
    EXPECT_EQ(f.archetype, "vell");
    EXPECT_EQ(f.direction, "left");
    EXPECT_DOUBLE_EQ(f.scale, 1.04);
    // The figure of the first draw is compared with the position after the third, so drawing alone
    // must not move the officer, even with a walking input held.
    EXPECT_EQ(f.center, r.menu_player_pos);
    EXPECT_EQ(f.items.get("item_left").as_string(), r.item_part_for_loadout("baton", "left"));
    EXPECT_EQ(f.items.get("item_right").as_string(), r.item_part_for_loadout("taser", "right"));

    // Without a saved loadout of its own the officer holds the active one, at the plain scale.
    r.figures.clear();
    // This officer has no entry in officer_loadouts, so the left hand falls back to the active
    // loadout's flashlight.
    r.save_data.set("selected_skin", "company");
    b.draw("menu");
    ASSERT_EQ(r.figures.size(), 1u);
    EXPECT_DOUBLE_EQ(r.figures[0].scale, 1.0);
    EXPECT_EQ(r.figures[0].items.get("item_left").as_string(), r.item_part_for_loadout("flashlight", "left"));
}

// Three states matter: linked with a name, linked without one, where a general line stands in, and
// not linked with a name left over, which must not be shown as the account.
TEST(AccountScreen, TheAccountLineAndButtonLookFollowTheLink) {
    struct Case {
        bool linked;
        std::string label, line;
    };
    for (const Case& c : {Case{true, "NIGHTSHIFT_DALE", "NIGHTSHIFT_DALE"}, Case{true, "", "Linked CORVANE account"},
                          Case{false, "STALE_NAME", "Not linked"}}) {
        ScreensBench b;
        b.probe().account.linked = c.linked;
        b.probe().account.account_label = c.label;
        // The test supplies the button text itself, so this checks that the screen prints it, not
        // how it is chosen.
        b.probe().account.button_label = c.linked ? "SYNC CORVANE + CLOUDCORVANE" : "LINK CORVANE ACCOUNT";
        const auto& canvas = b.draw("account");
        EXPECT_TRUE(canvas.has_text(c.line)) << c.line;
        EXPECT_TRUE(canvas.has_text(b.probe().account.button_label));
        const auto button = fills_at(canvas, b.probe().account_primary_rect());
        ASSERT_EQ(button.size(), 1u);
        // Works both ways: the button has the primary look when linked and must not have it
        // otherwise.
        EXPECT_EQ(same_colour(button[0]->color, PRIMARY_FILL), c.linked) << c.line;
    }
}

TEST(AccountScreen, RecoveryButtonsArePrimaryExactlyWhenTheirCopyExists) {
    ScreensBench b;
    ScreensProbe& r = b.probe();
    // The user folder can hold copies from earlier runs, so the four files are removed first.
    // Removing one that does not exist merely returns an error, which is ignored here.
    for (std::string_view name :
         {r.SAVE_BACKUP_PATH, r.SAVE_RECOVERY_PATH, r.SAVE_CONFLICT_PATH, r.SAVE_BACKUP_PREVIOUS_PATH})
        std::remove(plume::globalize_path("user://" + std::string(name)).c_str());
    // Two of the four copies are written, before the draw. The expected looks then alternate down
    // the list, so a button tied to its neighbour's file fails.
    ASSERT_TRUE(plume::write_text_file(plume::globalize_path("user://" + std::string(r.SAVE_BACKUP_PATH)), "{}"));
    ASSERT_TRUE(plume::write_text_file(plume::globalize_path("user://" + std::string(r.SAVE_RECOVERY_PATH)), "{}"));
    const auto& canvas = b.draw("account");
    const std::vector<std::pair<Rect2, bool>> buttons = {{r.account_restore_precloud_rect(), false},
                                                         {r.account_restore_backup_rect(), true},
                                                         {r.account_restore_older_backup_rect(), false},
                                                         {r.account_restore_undo_rect(), true}};
    for (const auto& [rect, present] : buttons) {
        const auto fill = fills_at(canvas, rect);
        ASSERT_EQ(fill.size(), 1u);
        EXPECT_EQ(same_colour(fill[0]->color, PRIMARY_FILL), present) << rect.position.x << "," << rect.position.y;
    }
}

// Checks three modes against three panels, nine comparisons in all, so a second highlighted panel
// fails as surely as a missing one.
TEST(AccountScreen, ExactlyTheBridgesSaveModeIsHighlighted) {
    const Color selected = Color::from_hex("#dce870");
    // The order has to match that of account_mode_rects, because mode m is expected on panel m.
    const char* const modes[] = {"local_only", "local_cloud", "cloudcorvane"};
    for (int m = 0; m < 3; ++m) {
        ScreensBench b;
        b.probe().account.cloud_mode = modes[m];
        const auto& canvas = b.draw("account");
        const plume::Array panels = b.probe().account_mode_rects();
        for (int i = 0; i < 3; ++i) {
            const auto outline = outlines_at(canvas, panels[size_t(i)].as_rect2());
            ASSERT_EQ(outline.size(), 1u);
            EXPECT_EQ(same_colour(outline[0]->color, selected), i == m) << modes[m] << " panel " << i;
        }
    }
}

// The status text is set in both passes and only the pending flag differs, so the line must depend
// on the flag and not on there being a text.
TEST(AccountScreen, SentByMultiplayerItSaysWhyAndShowsWhereToApprove) {
    for (bool from_multiplayer : {false, true}) {
        SCOPED_TRACE(from_multiplayer);
        ScreensBench b;
        ScreensProbe& r = b.probe();
        r.mp_account_link_return_pending = from_multiplayer;
        r.mp_status = "LINK CORVANE ACCOUNT BEFORE MULTIPLAYER";
        r.account.pairing = true;
        r.account.status_text = "PAIRING FK3XPSAY // SELECT OPEN LINK APPROVAL";
        r.account.approval_url = "https://marrowby.test/link?code=FK3XPSAY";
        const auto& canvas = b.draw("account");
        const plume::CanvasCall* why = canvas.find_text("LINK CORVANE ACCOUNT BEFORE MULTIPLAYER");
        EXPECT_EQ(why != nullptr, from_multiplayer);
        // In the pass without the flag the line is rightly null, so its colour is read only when
        // it was found.
        if (why) {
            EXPECT_EQ(why->color, Color::from_hex("#efb56a"));
        }
        // The address can be read whether or not a browser opened it.
        EXPECT_TRUE(canvas.has_text("https://marrowby.test/link?code=FK3XPSAY"));
        // Comparing descriptions with an empty list, instead of testing for emptiness, makes a
        // failure print the layout problems.
        EXPECT_EQ(plume::describe_text_layout(plume::check_text_layout(canvas)), std::vector<std::string>{});
    }
}

TEST(MainMenu, ThePortalSubtitleStandsOnItsOwnPlateOverTheScene) {
    ScreensBench b;
    const auto& canvas = b.draw("menu");
    const plume::CanvasCall* subtitle = canvas.find_text("SECURITY SERVICES // EMPLOYEE PORTAL");
    ASSERT_NE(subtitle, nullptr);
    // Crates and props of the menu room pass under it: an opaque plate drawn right before it
    // holds the whole line.
    bool plated = false;
    // One rectangle has to meet all the conditions at once: filled, at least 0.8 opaque, enclosing
    // the text box and narrower than 400. The width limit keeps a large panel or backdrop from
    // passing as the plate.
    for (const plume::CanvasCall* rect : canvas.find(plume::CanvasOp::RECT))
        plated = plated || (rect->filled && rect->color.a >= 0.8f && rect->rect.encloses(subtitle->text_box()) &&
                            rect->rect.size.x < 400.0f);
    EXPECT_TRUE(plated);
}

}  // namespace
}  // namespace render_test
