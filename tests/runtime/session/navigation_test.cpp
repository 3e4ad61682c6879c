// Where each menu control and each back step lands, pressed and released the way a player does.
#include "runtime/session/menu_probe.hpp"

namespace {

using marrowby::testing::Harness;
using menu_test::MenuProbe;
using menu_test::press_control;
using plume::Key;

// One row of the table: the starting screen, the layout name of the control to press, and the
// screen expected afterwards.
struct Landing {
    const char* from;
    const char* control;
    const char* to;
};

TEST(MenuNavigation, EachControlLandsWhereItSays) {
    plume::LogCapture quiet;
    Harness h(menu_test::probe_options());
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime_as<MenuProbe>();
    // The last two rows press the same control name on different screens: on officers it opens the
    // customising screen, while on officer_select the press has to stay where it is.
    const Landing landings[] = {
        {"menu", "CLOCK IN", "player_mode_select"},
        {"menu", "SECURITY DEPOT", "depot"},
        {"menu", "SECURITY DATABASE", "database"},
        {"menu", "INCIDENT HISTORY", "history"},
        {"menu", "CORVANE ACCOUNT", "account"},
        {"menu", "SETTINGS", "settings"},
        {"menu", "ABOUT / PRIVACY", "about"},
        {"history", "STATS", "stats"},
        {"history", "ACHIEVEMENTS", "achievements"},
        {"achievements", "CORVANE ACCOUNT", "account"},
        {"depot", "TRAINING", "training"},
        {"depot", "EQUIPMENT SHOP", "depot_items"},
        {"depot", "OFFICERS", "officers"},
        {"depot", "RESOURCE PACKS", "dlc"},
        {"officer_customize", "TRAINING / SKILLS", "training"},
        {"officer_customize", "OFFICER CLASSES", "officer_classes"},
        {"officer_customize", "PRESTIGE", "officer_prestige"},
        {"officers", "OFFICER company", "officer_customize"},
        {"officer_select", "OFFICER company", "officer_select"},
    };
    for (const Landing& l : landings) {
        // The rows share one runtime, so the screen is set afresh for each of them and a wrong
        // landing can't carry over into the next row. The menu is unfolded too, since a minimised
        // one would not react to its buttons.
        rt.screen = l.from;
        rt.menu_ui_minimized = false;
        press_control(h, l.control);
        EXPECT_EQ(rt.screen, l.to) << l.from << " / " << l.control;
    }
    // The screens that opened training and classes are where back returns.
    rt.screen = "depot";
    // The last training row of the table came from officer_customize, so this press has to replace
    // the remembered return screen with depot.
    press_control(h, "TRAINING");
    press_control(h, "< BACK");
    EXPECT_EQ(rt.screen, "depot");
    // Here classes is opened by its button and not by setting the screen, because the press is
    // what records where to return.
    rt.screen = "officer_customize";
    press_control(h, "OFFICER CLASSES");
    press_control(h, "< BACK");
    EXPECT_EQ(rt.screen, "officer_customize");
}

TEST(MenuNavigation, BackAndEscapeLeadToTheParentScreen) {
    plume::LogCapture quiet;
    Harness h(menu_test::probe_options());
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime_as<MenuProbe>();
    // The account row expects menu because no account link is pending at this point; the pending
    // case is checked further down.
    const std::pair<const char*, const char*> parents[] = {
        {"depot", "menu"},
        {"history", "menu"},
        {"settings", "menu"},
        {"about", "menu"},
        {"database", "menu"},
        {"account", "menu"},
        {"player_mode_select", "menu"},
        {"multiplayer_entry", "player_mode_select"},
        {"multiplayer_join", "multiplayer_entry"},
        {"mode_select", "menu"},
        {"stats", "history"},
        {"achievements", "history"},
        {"depot_items", "depot"},
        {"officers", "depot"},
        {"dlc", "depot"},
        {"equipment_upgrades", "depot"},
        {"officer_customize", "officers"},
        {"officer_prestige", "officer_customize"},
        {"map_select", "mode_select"},
        {"difficulty_select", "map_select"},
        {"officer_select", "difficulty_select"},
        {"summary", "menu"},
    };
    // Both ways out are tried for each pair. The screen is put back in between, as the button
    // press has already left it.
    for (const auto& [from, to] : parents) {
        rt.screen = from;
        press_control(h, "< BACK");
        EXPECT_EQ(rt.screen, to) << "back from " << from;
        rt.screen = from;
        h.tap_key(Key::Escape);
        EXPECT_EQ(rt.screen, to) << "Escape from " << from;
    }

    // A return screen that is not one of its parents falls back to the default.
    rt.training_return_screen = "summary";
    // summary is not accepted as a return screen for training, so Escape uses depot instead of
    // jumping to a place that can't open it.
    rt.screen = "training";
    h.tap_key(Key::Escape);
    EXPECT_EQ(rt.screen, "depot");
    rt.class_return_screen = "depot";
    // depot would be a valid return screen for training but is not one for classes, whose default
    // is officer_customize.
    rt.screen = "officer_classes";
    h.tap_key(Key::Escape);
    EXPECT_EQ(rt.screen, "officer_customize");
    rt.mp_account_link_return_pending = true;
    rt.screen = "account";
    h.tap_key(Key::Escape);
    EXPECT_EQ(rt.screen, "player_mode_select");
    // Leaving uses the flag up. If it stayed set, a later visit to the account from the menu would
    // end on the mode choice.
    EXPECT_FALSE(rt.mp_account_link_return_pending);
    // A cutscene steps back a page before it leaves.
    rt.screen = "story_cutscene";
    rt.story_cutscene_index = 1;
    // From page 1 the first Escape goes to page 0 on the same screen; the second finds no earlier
    // page and leaves for officer_select.
    h.tap_key(Key::Escape);
    EXPECT_EQ(rt.screen, "story_cutscene");
    EXPECT_EQ(rt.story_cutscene_index, 0);
    h.tap_key(Key::Escape);
    EXPECT_EQ(rt.screen, "officer_select");
    // Escape on the menu itself goes nowhere.
    rt.screen = "menu";
    // Earlier steps may have made sounds, so the list is emptied to show that this Escape is
    // silent as well as without effect.
    rt.sounds.clear();
    h.tap_key(Key::Escape);
    EXPECT_EQ(rt.screen, "menu");
    EXPECT_TRUE(rt.sounds.empty());
}

TEST(MenuNavigation, MinimisedMenuAndPagedListsReact) {
    plume::LogCapture quiet;
    Harness h(menu_test::probe_options());
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime_as<MenuProbe>();

    // Minimised: only the restore button reacts.
    rt.screen = "menu";
    rt.menu_ui_minimized = true;
    // Clicks where the second menu button would be if the menu were open. The rectangle still
    // exists while minimised, so the runtime itself must ignore the click.
    h.click(rt.menu_button_rects()[1].dict().get("rect").as_rect2().get_center());
    EXPECT_EQ(rt.screen, "menu");
    EXPECT_TRUE(rt.menu_ui_minimized);
    press_control(h, "RESTORE MENU");
    EXPECT_FALSE(rt.menu_ui_minimized);

    // Previous on the first page wraps to the last.
    rt.screen = "depot_items";
    rt.depot_page = 0;
    // Rounds up to pages of twelve: 12 items give 23 / 12 = 1 page, 13 give 24 / 12 = 2. An empty
    // shop gives 0, which is raised to 1 so that pages - 1 stays a valid index.
    const int64_t pages = std::max<int64_t>(1, (int64_t(rt.shop_items.size()) + 11) / 12);
    press_control(h, "< DEPOT");
    EXPECT_EQ(rt.depot_page, pages - 1);
    // From the last page, next wraps round to page 0, the reverse of the step before.
    press_control(h, "DEPOT >");
    EXPECT_EQ(rt.depot_page, 0);
}

TEST(KeyInput, OpenPromptsTakeEveryKey) {
    plume::LogCapture quiet;
    Harness h(menu_test::probe_options());
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime_as<MenuProbe>();
    rt.screen = "game";

    // The checkpoint prompt swallows F3 and Escape.
    rt.checkpoint_resume_prompt = true;
    // The setting may be absent from the save, so false stands in for it; the later checks compare
    // with this value rather than with a fixed one.
    const bool debug_before = rt.save_data.get("settings").dict().get("collision_debug", false).booleanize();
    h.tap_key(Key::F3);
    h.tap_key(Key::Escape);
    EXPECT_EQ(rt.save_data.get("settings").dict().get("collision_debug", false).booleanize(), debug_before);
    EXPECT_FALSE(rt.game_paused);
    // Each prompt flag is lowered before the next part, since a prompt left open would swallow the
    // Escape presses tested there.
    rt.checkpoint_resume_prompt = false;

    // With the level-up cards open Escape neither pauses nor leaves the run.
    rt.upgrade_open = true;
    h.tap_key(Key::Escape);
    EXPECT_EQ(rt.screen, "game");
    EXPECT_FALSE(rt.game_paused);
    rt.upgrade_open = false;

    // Escape toggles the pause and stops the joystick; a held key does not repeat.
    rt.joystick_vector = plume::Vector2(0.5f, 0.0f);
    h.tap_key(Key::Escape);
    EXPECT_TRUE(rt.game_paused);
    EXPECT_EQ(rt.joystick_vector, plume::Vector2());
    // The second true marks the event as a repeat of a held key. Were it handled like a fresh
    // press, the pause would flip straight back off.
    h.inject(plume::KeyEvent{Key::Escape, true, true});
    EXPECT_TRUE(rt.game_paused);
    h.tap_key(Key::Escape);
    EXPECT_FALSE(rt.game_paused);

    // F3 toggles the collision overlay anywhere and saves.
    rt.screen = "menu";
    // Counted as a difference, because the total may already include saves from the steps above.
    const int saves = rt.saves;
    h.tap_key(Key::F3);
    EXPECT_EQ(rt.save_data.get("settings").dict().get("collision_debug").booleanize(), !debug_before);
    EXPECT_EQ(rt.saves, saves + 1);
}

TEST(KeyInput, AccordiumActionKeysRestUnderThePause) {
    plume::LogCapture quiet;
    Harness h(menu_test::probe_options());
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime_as<MenuProbe>();
    rt.screen = "game";
    // Makes the probe report an Accordium run, so that the E key is routed to its action.
    rt.accordium = true;
    rt.game_paused = true;
    h.tap_key(Key::E);
    EXPECT_FALSE(rt.called("accordium_do_action"));
    rt.game_paused = false;
    h.tap_key(Key::E);
    // Exactly one call also shows that the press made during the pause was not kept and replayed.
    EXPECT_EQ(rt.count("accordium_do_action"), 1);
    // With no overlay open Escape is not the Accordium's: it pauses.
    h.tap_key(Key::Escape);
    EXPECT_TRUE(rt.game_paused);
}

TEST(KeyInput, LobbyCodeKeysWithoutTheTextField) {
    plume::LogCapture quiet;
    Harness h(menu_test::probe_options());
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime_as<MenuProbe>();
    rt.screen = "multiplayer_join";
    // With the line edit gone, key events have to be handled by the runtime's own lobby code
    // branch.
    rt.mp_join_code_input.reset();
    rt.mp_join_code = "";
    // Backspace on an empty code must be harmless and not remove from an empty string.
    h.inject(plume::KeyEvent{Key::Backspace, true, false, 0});
    // Only the first entry names std::pair: the element type is deduced from it and the other
    // braces convert to it. Eight keys are sent; the dash is refused, A7BCDE fills the six places
    // and F finds no room.
    for (const auto& [key, ch] : {std::pair{Key::A, U'a'},
                                  {Key::Num7, U'7'},
                                  {Key::Minus, U'-'},
                                  {Key::B, U'b'},
                                  {Key::C, U'c'},
                                  {Key::D, U'd'},
                                  {Key::E, U'e'},
                                  {Key::F, U'f'}})
        h.inject(plume::KeyEvent{key, true, false, ch});
    EXPECT_EQ(rt.mp_join_code, "A7BCDE");  // the dash is not a code character, six at most
    h.inject(plume::KeyEvent{Key::Backspace, true, false, 0});
    EXPECT_EQ(rt.mp_join_code, "A7BCD");
    EXPECT_EQ(rt.screen, "multiplayer_join");
}

TEST(PointerInput, JoystickFollowsItsOwnFingerOnly) {
    plume::LogCapture quiet;
    Harness h(menu_test::probe_options());
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime_as<MenuProbe>();
    rt.screen = "menu";
    // The press point becomes the centre of the stick, and the stick remembers the finger's
    // number.
    h.touch_press({100, 600}, 2);
    EXPECT_EQ(rt.touch_id, 2);
    // 182 - 100 = 82 pixels to the right already gives full deflection. The next drag is 300
    // pixels from the centre and must still give a length of 1.
    h.touch_drag({182, 600}, {82, 0}, 2);
    EXPECT_NEAR(rt.joystick_vector.x, 1.0f, 1e-5);
    h.touch_drag({400, 600}, {218, 0}, 2);
    EXPECT_NEAR(rt.joystick_vector.length(), 1.0f, 1e-5);  // full deflection is the limit
    h.touch_release({900, 100}, 3);                        // another finger leaves the stick alone
    EXPECT_EQ(rt.touch_id, 2);
    h.touch_release({400, 600}, 2);
    // -1 stands for no finger, which lets a later press claim the stick.
    EXPECT_EQ(rt.touch_id, -1);
    EXPECT_EQ(rt.joystick_vector, plume::Vector2());

    // Outside the lower-left zone a press starts nothing.
    h.mouse_press({700, 600});
    EXPECT_FALSE(rt.mouse_joystick);
    h.mouse_release({700, 600});
}

}  // namespace
