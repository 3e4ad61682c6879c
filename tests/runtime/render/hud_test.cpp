// The in-shift HUD and the shift's panels and modals, on the recording canvas: what each field
// says in each state, and that every control is drawn in the rectangle its input tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "game/map_library.hpp"
#include "render_probe.hpp"

namespace render_test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// The HUD's neighbours that other layers build, as knobs.
class HudProbe : public RenderProbe {
public:
    // Returned by the override of content_equipment_status_text. Left empty, it adds neither text
    // nor a separator to the mode status line.
    std::string equipment_text;
    Dictionary combo;
    Dictionary active_task;
    std::string objective = "SECURE THE ARTIFACT";
    // One entry for each icon call, in call order. HudProbe never empties the list, so a test that
    // compares it whole should draw a single frame.
    std::vector<std::string> icons;  // "id@x,y@scale"
    // Clear, icon calls are only noted in icons and nothing reaches the canvas. Set, they go on to
    // the runtime's own drawing.
    bool real_icons = false;

    // The name follows from the id alone, so expected texts can be written without the item table:
    // pistol reads PISTOL.
    std::string item_short_name(const std::string& id) override { return plume::to_upper(id); }
    std::string content_equipment_status_text() override { return equipment_text; }
    Dictionary get_active_weapon_combo() override { return combo; }
    Dictionary get_active_service_task() override { return active_task; }
    std::string service_task_display_name(Dictionary task) override { return task.get("label", "").as_string(); }
    std::string expedition_objective_text() override { return objective; }
    void draw_item_icon(const std::string& id, Vector2 c, double scale) override {
        // The qualified call skips virtual dispatch; a plain draw_item_icon would come back to
        // this override without end.
        if (real_icons) return RuntimeRender::draw_item_icon(id, c, scale);
        // The casts cut any fraction off the position and the scale keeps two decimals, so an
        // entry pins the place to a whole pixel.
        icons.push_back(plume::format("%s@%d,%d@%.2f", {id, int64_t(c.x), int64_t(c.y), scale}));
    }
};

// Boots a runtime that is a HudProbe and puts it on the game screen, in a known room and mode. A
// test then sets just the fields it is about, and draws through draw() or hud().
struct HudBench {
    marrowby::testing::Harness harness{{.resources_dir = std::string(MARROWBY_BUILD_DIR) + "/res",
                                        .make_runtime = [] { return std::make_shared<HudProbe>(); }}};
    plume::RecordingCanvas canvas;
    HudBench() {
        // A constructor cannot use the ASSERT macros, which return from the function. A failed
        // boot is therefore reported, and the lines below still run.
        EXPECT_TRUE(harness.boot());
        HudProbe& r = probe();
        r.screen = "game";
        r.selected_map = "corvane_plaza";
        r.current_room = "parking_lot";
        r.selected_game_mode = "standard";
    }
    HudProbe& probe() { return harness.runtime_as<HudProbe>(); }
    // Runs one callable as one frame. The runtime holds the canvas pointer just for the duration
    // of the call, and a test that draws again reads the newest frame, not a sum of both.
    template <class Draw>
    void draw(Draw d) {
        canvas.begin_frame();
        probe().draw_canvas = &canvas;
        d(probe());
        probe().draw_canvas = nullptr;
        canvas.end_frame();
    }
    void hud() {
        draw([](HudProbe& r) { r.draw_hud(); });
    }
};

// Two frames on one runtime. The first sets rival states together to see which one wins the shared
// place; the second takes the winners away and looks for what they were covering.
TEST(Hud, FieldsReadTheirStateAndFallBacks) {
    HudBench b;
    HudProbe& r = b.probe();
    // The map has no name and its room is an empty dictionary, so the place line has nothing to
    // quote and must read ACTIVE PATROL.
    r.map_lib->inject_map_for_tests("nameless",
                                    Dictionary{{"start_room", "yard"}, {"rooms", Dictionary{{"yard", Dictionary()}}}});
    r.selected_map = "nameless";
    r.current_room = "yard";
    // A sliver of health must read 1, not 0: 0.2 of 100 is expected as 1 / 100.
    r.player_hp = 0.2;
    r.player_max_hp = 100;
    // 1.25 lies exactly between two one-decimal readings, so the check below accepts 1.2 as well
    // as 1.3. The resistance timer runs at the same time and must stay hidden behind the daze.
    r.player_dazed_timer = 1.25;
    r.player_daze_resist_timer = 3.0;
    r.trainee_recovery_active = true;
    Dictionary effects;
    // Four effects go in and the line is expected to name the first three in insertion order;
    // static is the one left out.
    for (const char* id : {"poison", "burn", "slime", "static"}) effects.set(id, Dictionary());
    r.player_status_effects = effects;
    r.level = 3;
    r.kills = 12;
    b.hud();
    EXPECT_TRUE(b.canvas.has_text("CORVANE // ACTIVE PATROL"));
    EXPECT_TRUE(b.canvas.has_text("1 / 100"));
    EXPECT_TRUE(b.canvas.has_text("DAZED 1.2s") || b.canvas.has_text("DAZED 1.3s"));
    EXPECT_THAT(b.canvas.texts(), Not(Contains(HasSubstr("DAZE RESIST"))));
    EXPECT_TRUE(b.canvas.has_text("STATUS EFFECTS: POISON, BURN, SLIME"));
    // The recovery flag is already set here, but the status effects occupy its place.
    EXPECT_THAT(b.canvas.texts(), Not(Contains("TRAINEE RECOVERY")));
    EXPECT_TRUE(b.canvas.has_text("DOCUMENTATION LV.3"));
    EXPECT_TRUE(b.canvas.has_text("INCIDENTS 12"));
    EXPECT_TRUE(b.canvas.has_text("CUTTERS x0"));
    EXPECT_FALSE(b.canvas.has_text("CAP 0%"));  // no capacitor worn

    // The daze over, its resistance shows; the effects gone, the recovery takes their place.
    r.player_dazed_timer = 0;
    r.player_status_effects = Dictionary();
    r.selected_map = "corvane_plaza";
    r.current_room = "security_office";
    b.hud();
    EXPECT_TRUE(b.canvas.has_text("DAZE RESIST 3.0s"));
    EXPECT_TRUE(b.canvas.has_text("TRAINEE RECOVERY"));
    EXPECT_TRUE(b.canvas.has_text("CORVANE // Security Office"));
}

// The same pair of numbers feeds the health bar and the documentation bar, so both are held to the
// same rule for half, zero and negative input.
TEST(Hud, BarsFillByTheirShareAndNeverDivideByNothing) {
    struct Case {
        double value, full;
        float condition_fill, documentation_fill;  // widths; 0 for no fill drawn
    };
    // 50 of 100 fills half: 80 of 160 and 110 of 220. With a maximum of 0, a value of 3 fills the
    // bar to its full width and no further. A negative value draws no fill.
    for (const Case& c : {Case{50, 100, 80, 110}, Case{3, 0, 160, 220}, Case{-5, 0.5, 0, 0}}) {
        HudBench b;
        HudProbe& r = b.probe();
        r.player_hp = c.value, r.player_max_hp = c.full;
        r.xp = c.value, r.xp_next = c.full;
        b.hud();
        // Finds the fill by its corner and colour, because its width is the unknown. The colour
        // tells it from other rectangles that start at the same corner. Both returns must stay
        // float, since the lambda's return type is deduced from them.
        auto fill_at = [&](Rect2 bar, const char* colour) {
            for (const CanvasCall* call : rects(b.canvas))
                if (call->rect.position == bar.position && call->color == Color::from_hex(colour))
                    return call->rect.size.x;
            return 0.0f;
        };
        EXPECT_FLOAT_EQ(fill_at(Rect2(480, 32, 160, 18), "#c85c68"), c.condition_fill) << c.value << "/" << c.full;
        EXPECT_FLOAT_EQ(fill_at(Rect2(660, 32, 220, 18), "#dce872"), c.documentation_fill) << c.value << "/" << c.full;
    }
}

// The life state counts in a shared run, hence mp_game_active. Each state brings its own word and
// colour in place of the health numbers.
TEST(Hud, SharedRunLifeStateReplacesTheConditionTextButNotTheBar) {
    for (const auto& [state, text, colour] :
         {std::tuple{"downed", "DOWNED", "#efb56a"}, std::tuple{"eliminated", "ELIMINATED", "#ef777c"}}) {
        HudBench b;
        HudProbe& r = b.probe();
        r.mp_game_active = true;
        r.mp_local_life_state = state;
        r.player_hp = 40, r.player_max_hp = 110;
        b.hud();
        const CanvasCall* label = b.canvas.find_text(text);
        ASSERT_NE(label, nullptr) << state;
        EXPECT_EQ(label->color, Color::from_hex(colour));
        EXPECT_FALSE(b.canvas.has_text("40 / 110"));
        // The line before rules out the exact numbers; this one rules out any other value in front
        // of the maximum, such as a zero.
        EXPECT_EQ(b.canvas.find_texts_containing("/ 110").size(), 0u);
    }
}

// Each row gives every mode's data to the runtime at once, so a line that picks the wrong source
// shows up as wrong text. The last row sets everything and fixes the order: combo, equipment, then
// the trial, which wins over the postal line.
TEST(Hud, ModeStatusLineTakesTheFirstThatAppliesWithComboAndEquipmentInFront) {
    struct Case {
        const char* mode;
        bool trial;
        const char* equipment;
        const char* combo;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"standard", false, "", "", "STATUS: NIGHT \u2022 ARMED \u2022 VEST"},
        {"backrooms", false, "", "", "ROOMS 7 // CORRUPTION 99% // EVERY DOOR ONE-WAY"},
        {"postal", false, "", "", "BLOODLUST 46% // FILE INCIDENT REPORTS"},
        {"unarmed", false, "", "", "TASKS 2 // FINISH THE SHIFT"},
        {"expedition", false, "", "", "SECURE THE ARTIFACT"},
        {"postal", true, "OVERRIDE 2.5s", "RIOT KIT",
         "RIOT KIT // OVERRIDE 2.5s // HELL REINSTATEMENT // WAVE 2/3 // KILL EVERYTHING"},
    };
    for (const Case& c : cases) {
        HudBench b;
        HudProbe& r = b.probe();
        r.selected_game_mode = c.mode;
        // Standard mode shows three statuses; FOURTH is there to be dropped.
        r.run_statuses = plume::Array{"NIGHT", "ARMED", "VEST", "FOURTH"};
        // Corruption is cut, not rounded: 0.999 reads 99%, so 100% is not announced early.
        // Bloodlust below behaves differently, with 45.5 reading 46%.
        r.backrooms_room_count = 7, r.backrooms_corruption = 0.999;
        r.bloodlust = 45.5;
        // Two empty tasks are enough for the count. With no active task to name, the unarmed line
        // ends in FINISH THE SHIFT.
        r.service_tasks = plume::Array{Dictionary(), Dictionary()};
        r.revive_trial_active = c.trial, r.revive_trial_wave = 2, r.revive_trial_total_waves = 3;
        r.equipment_text = c.equipment;
        // Tests the first character: an empty string starts with its terminator, so the combo
        // stays an empty dictionary, which means no combo.
        if (*c.combo) r.combo = Dictionary{{"name", c.combo}};
        b.hud();
        EXPECT_TRUE(b.canvas.has_text(c.line)) << c.mode << " -> " << r.hud_mode_status_line();
    }
    // The remaining cases ask for the line directly, without a frame. The count comes from
    // service_tasks, still empty here, while the wording comes from the active task, so TASKS 0
    // can stand beside a task's name.
    HudBench b;
    b.probe().selected_game_mode = "unarmed";
    b.probe().active_task = Dictionary{{"label", "PARK THE GUEST'S CAR"}};
    EXPECT_EQ(b.probe().hud_mode_status_line(), "TASKS 0 // PARK THE GUEST'S CAR");
    // A combo that has entries but no name still counts as active and reads plain COMBO.
    b.probe().combo = Dictionary{{"items", plume::Array()}};
    EXPECT_EQ(b.probe().hud_mode_status_line(), "COMBO // TASKS 0 // PARK THE GUEST'S CAR");
}

TEST(Hud, AnEmptySlotLeavesItsPlaceAndIsNamedEmpty) {
    HudBench b;
    b.probe().save_data.set("loadout", Dictionary{{"left", ""}, {"right", "pistol"}, {"special", "gun_sling"}});
    b.hud();
    // The whole list is compared, so the empty left slot must make no icon call. The other two
    // keep their places 30 pixels apart and do not move left to fill the gap.
    EXPECT_EQ(b.probe().icons, (std::vector<std::string>{"pistol@262,77@0.28", "gun_sling@292,77@0.28"}));
    EXPECT_TRUE(b.canvas.has_text("L: EMPTY  //  R: PISTOL  //  SPECIAL: GUN_SLING"));
}

TEST(Hud, CapacitorAndFacilityPowerShowOnlyWhenTheyApply) {
    HudBench b;
    HudProbe& r = b.probe();
    r.special_equipment = {"incident_capacitor"};
    // The percentage given here puts a full charge at 40.
    r.incident_capacitor_charge = 30.1;  // 75.25 %
    r.selected_game_mode = "story";
    r.story_level_id = "story_level_2";
    // Cut to a whole number this reads 29%; rounding would show 30%. The colour checked below is
    // the one expected at this low level.
    r.story_power = 29.9;
    b.hud();
    EXPECT_TRUE(b.canvas.has_text("CAP 75%"));
    const CanvasCall* power = b.canvas.find_text("29%");
    ASSERT_NE(power, nullptr);
    EXPECT_EQ(power->color, Color::from_hex("#ef6d72"));
    // The mode stays story and the power stays set, so the level alone must remove the panel.
    r.story_level_id = "story_level_1";
    b.hud();
    EXPECT_FALSE(b.canvas.has_text("VAVEZIRA FACILITY POWER"));
}

// The rectangle a control is drawn in: the first filled rectangle at that place.
bool drawn_at(const plume::RecordingCanvas& canvas, Rect2 r) {
    // Position and size must both be equal, so a control drawn even slightly off its input area
    // does not count.
    for (const CanvasCall* call : rects(canvas))
        if (call->rect == r) return true;
    return false;
}

// Every control the pointer dispatch tests on the game screen, drawn exactly where it reacts.
void expect_controls_drawn(HudBench& b, size_t expected) {
    // The list follows the runtime's present state. Call this after drawing and before changing a
    // flag, or the controls of one state are compared with the picture of another.
    const plume::Array controls = b.probe().screen_controls("game");
    size_t checked = 0;
    for (const plume::Variant& c : controls) {
        const std::string name = c.dict().get("name").as_string();
        if (name == "VAULT" || name == "PARK VEHICLE") continue;  // drawn only beside their objects
        EXPECT_TRUE(drawn_at(b.canvas, c.dict().get("rect").as_rect2())) << name;
        ++checked;
    }
    // Without the count, an empty control list would pass with nothing compared.
    EXPECT_EQ(checked, expected);
}

TEST(ShiftControls, EachIsDrawnInTheRectangleItsInputTests) {
    HudBench b;
    HudProbe& r = b.probe();
    b.draw([](HudProbe& p) { p.draw_hud(); });
    expect_controls_drawn(b, 1);  // the pause button

    r.game_paused = true;
    for (bool co_op : {false, true}) {
        r.mp_game_active = co_op;
        r.pause_settings_open = false;
        // The qualified name runs RuntimeRender's own overlay, whatever a probe class may
        // override.
        b.draw([](HudProbe& p) { p.RuntimeRender::draw_pause_overlay(); });
        expect_controls_drawn(b, 3);
        r.pause_settings_open = true;
        b.draw([](HudProbe& p) { p.RuntimeRender::draw_pause_overlay(); });
        // Opening the settings replaces the three menu buttons. Nine fits the eight settings rows
        // the next test reads plus the button that leads back.
        expect_controls_drawn(b, 9);
    }

    r.game_paused = false;
    r.upgrade_open = true;
    // The same upgrade three times still has to give three cards, each in its own rectangle.
    r.upgrade_choices = plume::Array{"coffee", "coffee", "coffee"};
    b.draw([](HudProbe& p) { p.draw_upgrade_overlay(); });
    expect_controls_drawn(b, 3);
}

TEST(PauseOverlay, WordingFollowsTheRunAndRowsShowTheSavedSettings) {
    HudBench b;
    HudProbe& r = b.probe();
    r.game_paused = true;
    b.draw([](HudProbe& p) { p.RuntimeRender::draw_pause_overlay(); });
    for (const char* text : {"PATROL TEMPORARILY SUSPENDED", "Management has been notified unnecessarily.",
                             "RESUME PATROL", "SETTINGS", "ABANDON SHIFT"})
        EXPECT_TRUE(b.canvas.has_text(text)) << text;
    r.mp_game_active = true;
    b.draw([](HudProbe& p) { p.RuntimeRender::draw_pause_overlay(); });
    for (const char* text : {"YOUR SHIFT IS STILL LIVE", "RETURN TO PATROL"}) EXPECT_TRUE(b.canvas.has_text(text));

    // In floating point 0.29 times 100 comes out just under 29, so plain truncation would show
    // 28%. The row must read 29%. The graphics name is saved in mixed case and shown in capitals.
    Dictionary settings{{"sfx_volume", 0.29}, {"music_volume", 0.55},   {"graphics", "Potato"},
                        {"shake", false},     {"damage_numbers", true}, {"vibration", true}};
    r.save_data.set("settings", settings);
    r.pause_settings_open = true;
    b.draw([](HudProbe& p) { p.RuntimeRender::draw_pause_overlay(); });
    for (const char* text : {"LIVE SHIFT // QUICK SETTINGS", "BACK TO SHIFT MENU", "29%", "55%", "POTATO"})
        EXPECT_TRUE(b.canvas.has_text(text)) << text;
    // Rows 3 to 7: shake off, two on, and the two flags the save does not hold read off.
    std::vector<std::string> flags;
    // Texts come back in the order they were drawn, which is how a list of bare ON and OFF words
    // can be matched to rows.
    for (const std::string& t : b.canvas.texts())
        if (t == "ON" || t == "OFF") flags.push_back(t);
    EXPECT_EQ(flags, (std::vector<std::string>{"OFF", "ON", "ON", "OFF", "OFF"}));
    r.mp_game_active = false;
    b.draw([](HudProbe& p) { p.RuntimeRender::draw_pause_overlay(); });
    EXPECT_TRUE(b.canvas.has_text("PAUSED // QUICK SETTINGS"));
    EXPECT_TRUE(b.canvas.has_text("BACK TO PAUSE MENU"));
}

TEST(UpgradeOverlay, CardsShowRanksInChoiceOrderAndTheTrainingLineOnlyAtItsStep) {
    HudBench b;
    HudProbe& r = b.probe();
    r.upgrade_choices = plume::Array{"coffee", "coffee", "coffee"};
    // The stored level is the rank already held, so a card offers the step from it: 2 to 3.
    r.upgrade_levels = Dictionary{{"coffee", 2}};
    r.onboarding_active = true;
    r.onboarding_step = 3;
    b.draw([](HudProbe& p) { p.draw_upgrade_overlay(); });
    EXPECT_EQ(b.canvas.find_texts_containing("RANK 2 \u2192 3").size(), 3u);
    EXPECT_EQ(b.canvas.find_texts_containing("TAP TO AUTHORIZE").size(), 3u);
    // One line for the whole overlay, not one for each card. Only the step number changes before
    // the next frame, so the step alone must remove it.
    EXPECT_EQ(b.canvas.find_texts_containing("TRAINING // THIS BUFF").size(), 1u);
    r.onboarding_step = 4;
    b.draw([](HudProbe& p) { p.draw_upgrade_overlay(); });
    EXPECT_TRUE(b.canvas.find_texts_containing("TRAINING // THIS BUFF").empty());
    EXPECT_TRUE(b.canvas.has_text("INCIDENT REPORT COMPLETE"));
}

// Every upgrade's card shows its whole description above the card's foot line.
TEST(UpgradeOverlay, EveryDescriptionIsShownWholeAboveTheFootLine) {
    HudBench b;
    HudProbe& r = b.probe();
    // One upgrade is offered at a time, so its text falls into the first card.
    const Rect2 card = r.upgrade_card_rects()[0].as_rect2();
    for (const plume::Variant& row : r.upgrade_defs) {
        const Dictionary def = row.as_dictionary();
        SCOPED_TRACE(def.get("key").as_string());
        r.upgrade_choices = plume::Array{def.get("key")};
        b.draw([](HudProbe& p) { p.draw_upgrade_overlay(); });
        const CanvasCall* foot = b.canvas.find_text("TAP TO AUTHORIZE");
        ASSERT_NE(foot, nullptr);
        std::string shown;
        for (const CanvasCall* t : b.canvas.find(CanvasOp::TEXT)) {
            // Keeps the texts that start inside the card and more than 150 pixels below its top,
            // which passes over the heading part, and leaves out the foot line itself.
            if (!card.has_point(t->text_origin) || t->text_origin.y <= card.position.y + 150.0f || t == foot) continue;
            // Joins the wrapped lines with single spaces in drawing order. A lost word, a cut
            // ending or a word broken over two lines makes the result differ from the table's
            // text.
            shown += (shown.empty() ? "" : " ") + t->text;
            // The origin is the baseline: about 0.3 of the size hangs below it and 0.8 stands
            // above. With both texts at size 10, the baselines must be at least 11 pixels apart.
            EXPECT_LE(t->text_origin.y + 0.3f * float(t->text_draw_size),
                      foot->text_origin.y - 0.8f * float(foot->text_draw_size))
                << t->text;
        }
        EXPECT_EQ(shown, def.get("desc").as_string());
    }
}

TEST(ShiftPanels, TrainingHidesWhilePausedAndTheCoOpPanelCarriesTheReason) {
    HudBench b;
    HudProbe& r = b.probe();
    r.onboarding_active = true;
    r.onboarding_step = 5;
    b.draw([](HudProbe& p) { p.draw_onboarding_panel(); });
    const CanvasCall* title = b.canvas.find_text("TRAINING COMPLETE // MULTIPLAYER");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->color, Color::from_hex("#8fe6a8"));
    // Pointers to the two flags let each be tried alone. Each is cleared again at the end of its
    // pass, so the second cannot pass thanks to the first.
    for (auto hide : {&HudProbe::game_paused, &HudProbe::revive_trial_active}) {
        r.*hide = true;
        b.draw([](HudProbe& p) { p.draw_onboarding_panel(); });
        EXPECT_TRUE(b.canvas.texts().empty());
        r.*hide = false;
    }
    // The step after the last one has no text, which ends the training.
    r.onboarding_step = 6;
    EXPECT_TRUE(r.onboarding_panel_text().empty());

    const std::string detail = "WAITING FOR TEAM // MOVEMENT, WEAPONS AND INTERACTIONS DISABLED";
    r.mp_game_active = true;
    r.mp_local_life_state = "downed";
    b.draw([](HudProbe& p) { p.draw_multiplayer_life_state_overlay(); });
    EXPECT_EQ(b.canvas.texts(), (std::vector<std::string>{"DOWNED", detail}));
    r.mp_local_life_state = "eliminated";
    r.mp_local_life_reason = "HIT BY A CART";
    b.draw([](HudProbe& p) { p.draw_multiplayer_life_state_overlay(); });
    // Together they do not fit one line: the reason and its separator take a line of their own.
    EXPECT_EQ(b.canvas.texts(), (std::vector<std::string>{"ELIMINATED", "HIT BY A CART //", detail}));
    // The reason is still set and the shared run still active, so being alive is what must silence
    // the overlay.
    r.mp_local_life_state = "alive";
    b.draw([](HudProbe& p) { p.draw_multiplayer_life_state_overlay(); });
    EXPECT_TRUE(b.canvas.texts().empty());
}

}  // namespace
}  // namespace render_test
