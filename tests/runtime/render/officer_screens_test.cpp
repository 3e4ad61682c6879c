// The officer select, training, officer list and purchase dialog, loadout, prestige, classes and
// resource-pack screens on the recording canvas: labels by state, figure scales, page strips and
// page clamping, and the longest names of the tables kept inside their panels.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

#include "game/resource_packs.hpp"
#include "plume/format.hpp"
#include "screens_probe.hpp"

namespace render_test {
namespace {

using plume::Array;
using plume::Variant;

// Lets a test replace two inputs of the screens, the expedition map and the resource-pack view,
// and leaves the rest to ScreensProbe. Untouched, the map is an empty dictionary, which makes the
// start button fall back to "FIELD ASSIGNMENT".
class OfficerScreensProbe : public ScreensProbe {
public:
    Dictionary expedition_map;
    // Empty means "use the base class's view". An optional is needed because a default-made view
    // is itself a valid value that a test could want to show.
    std::optional<ResourcePackScreenView> packs;

    MARROWBY_OP_expedition_map_definition { return expedition_map; }
    ResourcePackScreenView resource_pack_screen_view() override {
        return packs ? *packs : ScreensProbe::resource_pack_screen_view();
    }
};

// A booted runtime plus a canvas of its own, so that a test can set state directly and draw a
// single screen without clicking through the menu. Each bench builds a new harness, so state set
// on one bench's runtime object does not carry over to the next.
struct OfficerBench {
    marrowby::testing::Harness harness{{.resources_dir = std::string(MARROWBY_BUILD_DIR) + "/res",
                                        .make_runtime = [] { return std::make_shared<OfficerScreensProbe>(); }}};
    plume::RecordingCanvas canvas;
    // Uses EXPECT because the ASSERT macros return from the function they stand in, which a
    // constructor does not allow. A failed boot is therefore reported, but the test body still
    // runs.
    OfficerBench() { EXPECT_TRUE(harness.boot()); }
    OfficerScreensProbe& probe() { return harness.runtime_as<OfficerScreensProbe>(); }
    // Draws one frame of the given screen straight through _draw, with no step of the game in
    // between. The figures are cleared first so that they hold this frame's calls only. The
    // returned reference is to the bench's single canvas, so a reference kept from an earlier draw
    // shows the newest frame: check one frame before drawing the next.
    const plume::RecordingCanvas& draw(const std::string& screen) {
        probe().screen = screen;
        probe().figures.clear();
        canvas.begin_frame();
        probe().draw_canvas = &canvas;
        probe()._draw();
        // The runtime holds the canvas only while it draws. Taking the pointer back here keeps
        // later calls on the probe from recording into a frame that is about to be closed.
        probe().draw_canvas = nullptr;
        canvas.end_frame();
        return canvas;
    }
    // Gives the row of an officer in the skins table, or -1 if the id is missing. As a pending
    // purchase index, -1 means that no dialog is open, so a missing id there shows up as missing
    // dialog texts.
    int skin_index(const std::string& id) {
        for (size_t i = 0; i < probe().skins.size(); ++i)
            if (probe().skins[i].as_dictionary().get("id", "").as_string() == id) return int(i);
        return -1;
    }
};

// A pack loader for the test's life: installed versions by key, the chosen pack, the versions the
// running game opened.
struct PackLoader {
    // The hooks capture their maps and strings by value, because they outlive the constructor's
    // parameters. `installed` and `opened` are kept apart so that a test can describe a pack that
    // is on disk but not in use. The loader is static state of MarrowbyResourcePacks, so a test
    // should hold only one of these at a time.
    PackLoader(std::map<std::string, std::string> installed, std::string selected,
               std::map<std::string, std::string> opened = {}) {
        marrowby::MarrowbyResourcePacks::set_loader({
            .is_installed = [installed](const std::string& k) { return installed.count(k) > 0; },
            .is_installed_current =
                [installed](const std::string& k, const std::string& v) {
                    // The count comes first because at() throws on a missing key. The version must
                    // match exactly: "0.16.9" is installed but not current when "0.16.10" is asked
                    // for.
                    return installed.count(k) > 0 && installed.at(k) == v;
                },
            .is_active_current =
                [selected, opened](const std::string& k, const std::string& v) {
                    // Base is active as soon as it is selected, whatever the version. Another pack
                    // must also have been opened at the version asked for: with "high" selected
                    // and nothing opened, neither "high" nor "base" is active.
                    return k == selected && (k == "base" || (opened.count(k) > 0 && opened.at(k) == v));
                },
            .selected_pack = [selected] { return selected; },
        });
    }
    // Puts an empty loader back so that the hooks do not leak into the tests that run after this
    // one.
    ~PackLoader() { marrowby::MarrowbyResourcePacks::set_loader({}); }
};

// The pointer refers into r.figures, which OfficerBench::draw clears, so it must be looked up
// again after each draw. Null means that the officer was not drawn in this frame.
const FigureCall* figure_of(const ScreensProbe& r, const std::string& id) {
    for (const FigureCall& f : r.figures)
        if (f.archetype == id) return &f;
    return nullptr;
}

// A text drawn exactly so whose baseline starts inside `r`.
bool text_in(const plume::RecordingCanvas& c, const std::string& text, Rect2 r) {
    // The search finds substrings, so the equality test is what tells "EQUIP" from "UNEQUIP" and
    // "LOCKED" from longer labels that contain it.
    for (const CanvasCall* t : c.find_texts_containing(text))
        if (t->text == text && r.has_point(t->global_text_origin())) return true;
    return false;
}

TEST(OfficerSelect, CardStatusFollowsOwnershipUnlockAndPrice) {
    OfficerBench b;
    auto& r = b.probe();
    r.save_data.set("selected_skin", "vell");
    // The cases cover the branches of the card's status line: selected, owned, for sale, and held
    // back by an unlock. Mall and hazmat are left out of the owned list on purpose, and their
    // cards must then show no skill count.
    r.save_data.set("owned_skins", Array{"company", "vell"});
    // Backrooms room 100 reached, hazmat still not owned: the unlock text stays.
    r.save_data.set("stats", Dictionary{{"backrooms_best_rooms", 140}});
    struct Case {
        std::string officer, status;
        bool skills;
    };
    const std::vector<Case> cases = {
        {"vell", "SELECTED", true},
        {"company", "AVAILABLE", true},
        {"mall", "BUY // 450 CREDITS", false},
        {"hazmat", "REACH BACKROOMS ROOM 100", false},
    };
    for (const Case& c : cases) {
        const int index = b.skin_index(c.officer);
        ASSERT_GE(index, 0) << c.officer;
        // The table index is split into a page, which must be set before the draw, and a place on
        // that page, used below to find the card. With six cards to a page, index 7 is on page 1
        // at place 1.
        r.officer_select_page = index / marrowby::RuntimeState::OFFICERS_PER_SELECT_PAGE;
        const auto& canvas = b.draw("officer_select");
        const Rect2 card =
            r.officer_select_rects()[size_t(index % marrowby::RuntimeState::OFFICERS_PER_SELECT_PAGE)].as_rect2();
        EXPECT_TRUE(text_in(canvas, c.status, card)) << c.officer;
        EXPECT_EQ(text_in(canvas, "SKILLS 0/4", card), c.skills) << c.officer;
        const FigureCall* f = figure_of(r, c.officer);
        ASSERT_NE(f, nullptr) << c.officer;
        // The selected officer here is vell, the one figure expected at 1.1. The other three are
        // drawn at 0.92 whether they are owned or not.
        EXPECT_DOUBLE_EQ(f->scale, c.officer == "vell" ? 1.1 : 0.92) << c.officer;
        EXPECT_EQ(f->direction, "front");
        EXPECT_FALSE(f->moving);
    }
}

TEST(OfficerSelect, StartButtonSaysWhatItStarts) {
    struct Case {
        std::string name;
        std::function<void(OfficerScreensProbe&)> set_up;
        std::string label;
    };
    // The first and last cases fix the order of precedence: being in a lobby wins over the story
    // mode that is also set, and an active shared game changes the lobby's label once more.
    const std::vector<Case> cases = {
        {"lobby, any mode",
         [](OfficerScreensProbe& r) {
             r.mp_in_lobby = true;
             r.selected_game_mode = "story";
         },
         "SAVE LOADOUT & RETURN TO LOBBY"},
        {"story level 2",
         [](OfficerScreensProbe& r) {
             r.selected_game_mode = "story";
             r.story_level_id = "story_level_2";
         },
         "START CORVANE NIGHTS AT VAVEZIRA"},
        {"story", [](OfficerScreensProbe& r) { r.selected_game_mode = "story"; }, "START STORY LEVEL 1"},
        {"unarmed", [](OfficerScreensProbe& r) { r.selected_game_mode = "unarmed"; }, "START UNARMED LEVEL 1"},
        {"expedition",
         [](OfficerScreensProbe& r) {
             r.selected_game_mode = "expedition";
             r.expedition_map = Dictionary{{"name", "EGYPTIAN TOMB"}};
         },
         "START EXPEDITION // EGYPTIAN TOMB"},
        {"expedition, unnamed", [](OfficerScreensProbe& r) { r.selected_game_mode = "expedition"; },
         "START EXPEDITION // FIELD ASSIGNMENT"},
        {"shared shift running",
         [](OfficerScreensProbe& r) {
             r.mp_in_lobby = true;
             r.mp_game_active = true;
         },
         "CLOCK IN // START SHIFT"},
    };
    for (const Case& c : cases) {
        // A new bench for each case, since the set-up functions only switch things on. A reused
        // runtime would still have mp_in_lobby set from the first case and would show the lobby
        // label in the story cases.
        OfficerBench b;
        c.set_up(b.probe());
        const auto& canvas = b.draw("officer_select");
        const CanvasCall* label = canvas.find_text(c.label);
        ASSERT_NE(label, nullptr) << c.name;
        // The label is searched for on the whole canvas, so its start must also be checked against
        // the button that a click would hit.
        EXPECT_TRUE(b.probe().start_shift_rect().has_point(label->global_text_origin())) << c.name;
    }
}

TEST(OfficerSelect, StatusTagsAreRebuiltEachFrame) {
    OfficerBench b;
    // Plants a tag that the game does not build itself. If the draw appended to the list or kept
    // the old one, the tag would survive and the size would differ from a newly built list.
    b.probe().run_statuses = Array{"STALE TAG"};
    const auto& canvas = b.draw("officer_select");
    EXPECT_EQ(b.probe().run_statuses.size(), b.probe().build_run_statuses().size());
    EXPECT_FALSE(b.probe().run_statuses.has("STALE TAG"));
    EXPECT_FALSE(canvas.find_texts_containing("STATUS: ").empty());
}

TEST(OfficerScreens, PageStripOnlyWithMoreThanOnePage) {
    struct Case {
        std::string screen;
        int64_t officers;
        bool strip;
    };
    // Each pair sits on both sides of a full page: six cards fit on the officer select and four on
    // the officer list, so the seventh and the fifth officer are the first to need a strip.
    for (const Case& c : std::vector<Case>{{"officer_select", 6, false},
                                           {"officer_select", 7, true},
                                           {"officers", 4, false},
                                           {"officers", 5, true}}) {
        OfficerBench b;
        // Cuts the table before drawing, because the number of pages follows from the number of
        // skins.
        b.probe().skins = b.probe().skins.slice(0, c.officers);
        const auto& canvas = b.draw(c.screen);
        EXPECT_EQ(canvas.has_text("< OFFICERS"), c.strip) << c.screen << " " << c.officers;
        EXPECT_EQ(!canvas.find_texts_containing("PAGE ").empty(), c.strip) << c.screen << " " << c.officers;
    }
}

TEST(OfficerScreens, PagesLeftTooHighAreClampedByTheDraw) {
    struct Case {
        std::string screen;
        // A pointer to member lets one loop set and read a different page field for each screen.
        int64_t marrowby::RuntimeState::*page;
        std::string text;
    };
    // The fifteen officers make three pages of six on the officer select and four pages of four on
    // the officer list, with the last page only partly filled in both.
    const std::vector<Case> cases = {
        {"officer_select", &marrowby::RuntimeState::officer_select_page, "PAGE 3 / 3"},
        {"officers", &marrowby::RuntimeState::officer_depot_page, "PAGE 4 / 4"},
        {"training", &marrowby::RuntimeState::training_page, "SKILL PAGE 2 / 2"},
    };
    for (const Case& c : cases) {
        OfficerBench b;
        b.probe().*c.page = 99;
        const auto& canvas = b.draw(c.screen);
        EXPECT_TRUE(canvas.has_text(c.text)) << c.screen;
        // The draw must write the clamped page back to the state, not just show it. Otherwise the
        // next press of a page arrow would count from 99.
        EXPECT_LT(b.probe().*c.page, 99) << c.screen;
        b.probe().*c.page = -4;
        // Character 9 of "PAGE 3 / 3" is the page total, so the expected text becomes "PAGE 1 /
        // 3". The training strip has a longer prefix, which is why its text is written out in
        // full.
        EXPECT_TRUE(
            b.draw(c.screen).has_text(c.screen == "training" ? "SKILL PAGE 1 / 2" : "PAGE 1 / " + c.text.substr(9)))
            << c.screen;
    }
}

TEST(Training, CardLabelsFollowRankMaximumAndActiveSkills) {
    OfficerBench b;
    auto& r = b.probe();
    // Three card states in one save: skills missing from the dictionary have rank 0, flee is at
    // its maximum but not equipped, and hard_head is both trained and equipped. Only the last one
    // counts towards "1 / 4".
    r.save_data.set("officer_training",
                    Dictionary{{"company", Dictionary{{"skills", Dictionary{{"flee", 5}, {"hard_head", 2}}},
                                                      {"equipped", Array{"hard_head"}}}}});
    const auto& canvas = b.draw("training");
    const Array cards = r.training_skill_card_rects();
    // Table order: heavy_lifting (rank 0), pistol_tolland, flee (max 5), hard_head (rank 2, active).
    const Rect2 untrained = cards[0].as_rect2(), maxed = cards[2].as_rect2(), active = cards[3].as_rect2();
    EXPECT_TRUE(text_in(canvas, "UNLOCK 180", untrained));
    EXPECT_TRUE(text_in(canvas, "LOCKED", untrained));
    EXPECT_TRUE(text_in(canvas, "MAX", maxed));
    EXPECT_TRUE(text_in(canvas, "EQUIP", maxed));
    EXPECT_TRUE(text_in(canvas, "TRAIN 510", active));  // base 170 x (rank 2 + 1)
    EXPECT_TRUE(text_in(canvas, "UNEQUIP", active));
    const Rect2 equip = r.training_skill_action_rects(active).get("equip").as_rect2();
    // Stops the test if the button has no fill, because front() on an empty list is undefined.
    ASSERT_FALSE(fills_at(canvas, equip).empty());
    EXPECT_TRUE(same_colour(fills_at(canvas, equip).front()->color, PRIMARY_FILL));
    bool thick = false;
    // Several outlines may share the card's rectangle, so the loop asks whether one of them has
    // both the width and the colour of an active card.
    for (const CanvasCall* o : outlines_at(canvas, active))
        thick = thick || (o->width == 3.0f && same_colour(o->color, Color::from_hex("#dce870")));
    EXPECT_TRUE(thick);
    EXPECT_TRUE(canvas.has_text("ACTIVE SKILLS // 1 / 4"));
    EXPECT_TRUE(canvas.has_text("RANK 2"));
    // Nothing refunded: no refund line.
    EXPECT_TRUE(canvas.find_texts_containing("REFUNDED").empty());
}

TEST(Training, SecondPageHoldsTheRemainingSkillsAndTheOfficerPanelScalesVell) {
    OfficerBench b;
    auto& r = b.probe();
    r.training_page = 1;
    r.save_data.set("training_legacy_refund", 640);
    r.save_data.set("selected_skin", "vell");
    const auto& canvas = b.draw("training");
    // Nothing is trained in this save, so each card on the page shows rank 0 and counting that
    // prefix counts the cards: three are left for the second page.
    EXPECT_EQ(canvas.find_texts_containing("RANK 0 / ").size(), 3u);
    EXPECT_TRUE(canvas.has_text("OLD EQUIPMENT UPGRADES REFUNDED: +640 CREDITS"));
    ASSERT_NE(figure_of(r, "vell"), nullptr);
    EXPECT_DOUBLE_EQ(figure_of(r, "vell")->scale, 1.52);
    r.save_data.set("selected_skin", "company");
    b.draw("training");
    // Looked up anew because the second draw replaced the recorded figures. Vell has a scale of
    // its own on this panel too, 1.52 against 1.35 for the company officer.
    ASSERT_NE(figure_of(r, "company"), nullptr);
    EXPECT_DOUBLE_EQ(figure_of(r, "company")->scale, 1.35);
}

TEST(OfficerList, PreviewScalesPriceTagsAndTheWiderLastPage) {
    OfficerBench b;
    auto& r = b.probe();
    r.save_data.set("owned_skins", Array{"company"});
    const std::map<std::string, double> scales = {{"vell", 1.74},   {"hazmat", 1.48},       {"knight", 1.48},
                                                  {"cyborg", 1.48}, {"violet_9", 1.48},     {"alien_officer", 1.5},
                                                  {"mall", 1.55},   {"director_zero", 1.55}};
    // Gathers the scale of each officer over the four pages, keyed by archetype, so that the table
    // above need not know which page an officer is on.
    std::map<std::string, double> seen;
    for (int64_t page = 0; page < 4; ++page) {
        r.officer_depot_page = page;
        const auto& canvas = b.draw("officers");
        for (const FigureCall& f : r.figures) {
            seen[f.archetype] = f.scale;
            EXPECT_FALSE(f.moving);
        }
        if (page == 1) {
            // Vell and the knight are priced and buyable: each has the corner tag.
            EXPECT_TRUE(canvas.has_text("2800 CREDITS"));
            EXPECT_TRUE(canvas.has_text("BUY // 2800 CREDITS"));
        }
        if (page == 3) {
            ASSERT_EQ(r.uniform_rects().size(), 3u);
            // The last page has three cards instead of four, and they widen to fill the row: three
            // times 378.67 is 1136.
            EXPECT_NEAR(r.uniform_rects()[0].as_rect2().size.x, 378.67, 0.01);
            // Content-pack officers are always available and never priced.
            EXPECT_TRUE(canvas.find_texts_containing(" CREDITS").size() == 1u);  // only the currency bar
        }
    }
    // An officer that was never drawn reads as 0.0 from the map and so fails its scale check by
    // name.
    for (const auto& [id, scale] : scales) EXPECT_DOUBLE_EQ(seen[id], scale) << id;
    EXPECT_EQ(seen.size(), 15u);
    // Figures on the list are never dimmed, owned or not: the probe notes them all at full size.
}

TEST(OfficerList, PurchaseDialogNamesTheOfficerAndItsPrice) {
    OfficerBench b;
    auto& r = b.probe();
    // Sets the index directly instead of clicking a card. The dialog is drawn on top of the
    // officer list whenever this index names an officer.
    r.pending_officer_purchase_index = b.skin_index("cyborg");
    const auto& canvas = b.draw("officers");
    EXPECT_TRUE(canvas.has_text("CONFIRM OFFICER PURCHASE"));
    EXPECT_TRUE(canvas.has_text("OFFICER UNIT-CORVANE"));
    EXPECT_TRUE(canvas.has_text("COST // 5200 CREDITS"));
    const Dictionary rects = r.officer_purchase_confirm_rects();
    EXPECT_TRUE(text_in(canvas, "CONFIRM PURCHASE", rects.get("confirm").as_rect2()));
    EXPECT_TRUE(text_in(canvas, "CANCEL", rects.get("cancel").as_rect2()));
    // The dialog is the last thing drawn but the floaters: the wash lies over every card.
    const CanvasCall* wash = nullptr;
    // Other fills may cover the whole screen as well, the background for one, so the wash is
    // picked by its colour, black at 0.64. The last match is kept.
    for (const CanvasCall* c : fills_at(canvas, Rect2(0, 0, 1280, 720)))
        if (same_colour(c->color, Color(0, 0, 0, 0.64f))) wash = c;
    ASSERT_NE(wash, nullptr);
    // Being later in the canvas order means being painted over the card's button, which is what
    // dims the list behind the dialog.
    EXPECT_GT(canvas.index_of(wash), canvas.index_of(canvas.find_text("BUY // 450 CREDITS")));
}

TEST(Prestige, LockedSlotsAtZeroArrowsForEverySlotAtFive) {
    OfficerBench b;
    auto& r = b.probe();
    // Both names in this test refer to the same canvas, so the checks for prestige 0 must all
    // stand before the second draw.
    const auto& at_zero = b.draw("officer_prestige");
    EXPECT_TRUE(at_zero.has_text("PRESTIGE // 5000 CREDITS"));
    for (int i = 1; i <= 5; ++i) EXPECT_TRUE(at_zero.has_text(plume::fmt("LOCKED // PRESTIGE %d", int64_t(i))));
    EXPECT_TRUE(at_zero.find_texts_containing("<").size() == 1u);  // only "< BACK"

    r.save_data.set("officer_prestige", Dictionary{{"company", 5}});
    const auto& at_five = b.draw("officer_prestige");
    EXPECT_TRUE(at_five.has_text("MAX PRESTIGE // FIVE EXTRA SLOTS"));
    // At the maximum there is nothing left to buy, so the button loses its fill and only the text
    // remains.
    EXPECT_TRUE(fills_at(at_five, r.prestige_buy_rect()).empty());
    EXPECT_TRUE(at_five.find_texts_containing("LOCKED").empty());
    // The left arrow of each equipment row has to be filled. At prestige 0 the search for "<"
    // above found only the back button, so the arrows come with the unlocked slots.
    for (const Variant& row : r.prestige_equipment_control_rects())
        EXPECT_FALSE(fills_at(at_five, row.dict().get("left").as_rect2()).empty());
}

TEST(OfficerClasses, UnknownSkillsDropAndNonRecordsShowEmpty) {
    OfficerBench b;
    auto& r = b.probe();
    // Four entries, each damaged in its own way or not at all. The first loses one unknown skill
    // and keeps the other two in order, the second loses its only skill, and the string and the
    // number are not dictionaries at all.
    r.save_data.set("officer_classes",
                    Array{Dictionary{{"officer", "vell"},
                                     {"left", "flashlight"},
                                     {"right", ""},
                                     {"special", ""},
                                     {"extra_specials", Array{"body_camera"}},
                                     {"skills", Array{"gone_skill", "flee", "hard_head"}}},
                          Dictionary{{"officer", "company"}, {"skills", Array{"gone_skill"}}}, "not a record", 7});
    const auto& canvas = b.draw("officer_classes");
    EXPECT_TRUE(canvas.has_text("FLEE // HARD HEAD"));
    EXPECT_TRUE(canvas.has_text("NO ACTIVE SKILLS"));
    EXPECT_TRUE(canvas.has_text("PRESTIGE EXTRAS: 1"));
    EXPECT_TRUE(canvas.has_text("L: DUTY FLASHLIGHT   R: EMPTY   SPECIAL: EMPTY"));
    EXPECT_EQ(canvas.find_texts_containing("EMPTY PRESET").size(), 2u);
    // Drawing must only skip what it cannot show. The saved list keeps its four entries, including
    // the two that are drawn as empty presets.
    EXPECT_EQ(r.save_data.get("officer_classes", Array()).as_array().size(), 4u);
}

// Returns the texts that start inside the card, in the order the canvas recorded them. Comparing
// the whole list also catches an extra text, which a search for single labels would miss.
std::vector<std::string> pack_texts_in(const plume::RecordingCanvas& c, Rect2 card) {
    std::vector<std::string> out;
    for (const CanvasCall* t : c.find(CanvasOp::TEXT))
        if (card.has_point(t->global_text_origin())) out.push_back(t->text);
    return out;
}

// The expected layout, written out here independently of the screen: cards start at x 60, 460 and
// 860, each 360 wide with a gap of 40, and the last ends at 1220. If the screen's cards move, this
// must move with them.
Rect2 pack_card(int i) { return Rect2(60.0f + 400.0f * float(i), 344, 360, 190); }

TEST(ResourcePacks, OfflineRowsShowBaseActiveAndTheOthersUnavailable) {
    OfficerBench b;
    // Nothing is installed, yet base counts as active because the loader asks for no opened
    // version of it.
    PackLoader loader({}, "base");
    const auto& canvas = b.draw("dlc");
    EXPECT_TRUE(text_in(canvas, "ACTIVE // MENU RELOADED", pack_card(0)));
    EXPECT_TRUE(text_in(canvas, "SERVER FILE UNAVAILABLE", pack_card(1)));
    EXPECT_TRUE(text_in(canvas, "SERVER FILE UNAVAILABLE", pack_card(2)));
    const Array buttons = b.probe().dlc_pack_button_rects();
    EXPECT_TRUE(text_in(canvas, "ACTIVE", buttons[0].as_rect2()));
    EXPECT_TRUE(text_in(canvas, "DOWNLOAD PACK", buttons[1].as_rect2()));
    EXPECT_TRUE(text_in(canvas, "DOWNLOAD PACK", buttons[2].as_rect2()));
    EXPECT_FALSE(canvas.has_text("REMOVE"));
    EXPECT_TRUE(canvas.has_text("LINK CORVANE ACCOUNT"));
}

TEST(ResourcePacks, ShortCatalogLeavesAnEmptyCardWithoutButtons) {
    OfficerBench b;
    PackLoader loader({}, "base");
    marrowby::RuntimeRender::ResourcePackScreenView view;
    // Only two rows for a screen with three cards. The third card must fall back to default texts
    // and a violet outline, and must not offer a button that would act on a row that does not
    // exist.
    view.packs = Array{Dictionary{{"pack_key", "base"}, {"bundled", true}, {"label", "Base"}},
                       Dictionary{{"pack_key", "high"}, {"label", "High"}, {"downloadable", true}}};
    view.linked = true;
    b.probe().packs = view;
    const auto& canvas = b.draw("dlc");
    EXPECT_EQ(pack_texts_in(canvas, pack_card(2)),
              (std::vector<std::string>{"RESOURCE PACK", "BUNDLED", "SERVER FILE UNAVAILABLE"}));
    EXPECT_TRUE(text_in(canvas, "DOWNLOAD READY", pack_card(1)));
    EXPECT_TRUE(fills_at(canvas, b.probe().dlc_pack_button_rects()[2].as_rect2()).empty());
    bool violet = false;
    for (const CanvasCall* o : outlines_at(canvas, pack_card(2)))
        violet = violet || same_colour(o->color, Color::from_hex("#8c73da"));
    EXPECT_TRUE(violet);
    EXPECT_FALSE(canvas.has_text("LINK CORVANE ACCOUNT"));
}

TEST(ResourcePacks, ChosenPackNotRunningIsPendingAndDownloadsStayInRange) {
    OfficerBench b;
    // High chosen, but the game runs with base because the chosen file failed to open at start.
    PackLoader loader({{"high", "0.16.10"}, {"ultra", "0.16.10"}}, "high");
    marrowby::RuntimeRender::ResourcePackScreenView view;
    // Takes the runtime's own rows before the view is replaced, so the pack keys and versions are
    // the ones the screen would use anyway. Only the download state is made up.
    view.packs = b.probe().dlc_display_packs();
    view.downloads = Dictionary{{"ultra", Dictionary{{"state", "downloading"}, {"received", 900}, {"total", 0}}}};
    b.probe().packs = view;
    const auto& canvas = b.draw("dlc");
    EXPECT_TRUE(text_in(canvas, "UPDATED PACK INSTALLED // APPLY & RELOAD", pack_card(1)));
    bool orange = false;
    for (const CanvasCall* o : outlines_at(canvas, pack_card(1)))
        orange = orange || same_colour(o->color, Color::from_hex("#d69a55"));
    EXPECT_TRUE(orange);
    // 900 bytes of a total of 0 count against 1: held at 100.
    EXPECT_TRUE(text_in(canvas, "DOWNLOADING // 100%", pack_card(2)));
    const Array buttons = b.probe().dlc_pack_button_rects(), removes = b.probe().dlc_pack_remove_rects();
    EXPECT_TRUE(text_in(canvas, "PLEASE WAIT", buttons[2].as_rect2()));
    // Ultra is installed too, but while its download runs the remove button must not look usable.
    // High has no download, so its remove button keeps the primary fill.
    EXPECT_FALSE(same_colour(fills_at(canvas, removes[2].as_rect2()).front()->color, PRIMARY_FILL));
    EXPECT_TRUE(same_colour(fills_at(canvas, removes[1].as_rect2()).front()->color, PRIMARY_FILL));
    EXPECT_TRUE(fills_at(canvas, removes[0].as_rect2()).empty());  // base is never removed

    view.downloads = Dictionary{{"ultra", Dictionary{{"state", "starting"}, {"received", 0}, {"total", 0}}}};
    // The probe holds a copy of the view, so each change to the local one has to be assigned again
    // before the next draw.
    b.probe().packs = view;
    EXPECT_TRUE(text_in(b.draw("dlc"), "DOWNLOADING // 0%", pack_card(2)));
    view.downloads =
        Dictionary{{"ultra", Dictionary{{"state", "error"}, {"message", "PACK VALIDATION FAILED // RETRY"}}}};
    b.probe().packs = view;
    EXPECT_TRUE(text_in(b.draw("dlc"), "PACK VALIDATION FAILED // RETRY", pack_card(2)));
}

// Every text lies within the panel it is drawn on (the last filled rectangle under the start of
// its baseline): nothing spills over a card, a button, a dialog or the screen.
void expect_texts_inside_panels(const plume::RecordingCanvas& c, const std::string& screen) {
    std::vector<const CanvasCall*> panels;
    for (const CanvasCall* call : c.draw_order()) {
        // Rectangles and text origins are compared in screen coordinates, so calls drawn under a
        // transform, such as scaled or rotated ones, are left out.
        if (!call->transform.is_identity()) continue;
        if (call->op == CanvasOp::RECT && call->filled) panels.push_back(call);
        if (call->op != CanvasOp::TEXT || call->text.empty()) continue;
        // Tests a point 2 above the baseline, inside the body of the letters, so that a text
        // standing right on a panel's lower edge is still matched to that panel.
        const Vector2 at = call->global_text_origin() - Vector2(0, 2);
        Rect2 under(0, 0, 1280, 720);
        // Searches backwards because the panel drawn last lies on top. A button's label is thus
        // held to the button and not to the wider card beneath it. With no panel under it, a text
        // is held to the screen.
        for (auto it = panels.rbegin(); it != panels.rend(); ++it)
            if ((*it)->rect.has_point(at)) {
                under = (*it)->rect;
                break;
            }
        const float right = at.x + call->text_width * call->text_scale;
        // A text matched to a panel starts inside it by definition, so this check matters for
        // texts that fell back to the screen and may start left of it. The right edge is the real
        // test of length: from x 80 with a width of 345, a text reaches 425 and fails in a panel
        // that ends at 420.
        EXPECT_GE(at.x, under.position.x - 0.5f) << screen << ": \"" << call->text << "\"";
        EXPECT_LE(right, under.end().x + 0.5f) << screen << ": \"" << call->text << "\" in " << under.size.x;
    }
}

std::string longest(const Array& rows, const char* key) {
    std::string out;
    for (const Variant& row : rows) {
        const std::string v = row.as_dictionary().get(key, "").as_string();
        // Length is counted in characters, not bytes, so accented letters do not make a name look
        // longer than it is. On a tie the first row wins.
        if (plume::utf8_length(v) > plume::utf8_length(out)) out = v;
    }
    return out;
}

// Every row of the table takes the longest value of `key`, so each card shows the worst case.
void give_all(Array& rows, const char* key, const std::string& value) {
    for (size_t i = 0; i < rows.size(); ++i) {
        // Edits a copy and stores it back, so a dictionary that is also held elsewhere is not
        // changed along with this table.
        Dictionary row = rows[i].as_dictionary().duplicate();
        row.set(key, value);
        rows[i] = row;
    }
}

TEST(OfficerScreens, LongestNamesOfTheTablesStayInsideTheirPanels) {
    OfficerBench b;
    auto& r = b.probe();
    const std::string officer_name = longest(r.skins, "name"), officer_desc = longest(r.skins, "desc");
    const std::string skill_name = longest(r.training_skill_defs, "name"),
                      skill_desc = longest(r.training_skill_defs, "desc");
    std::string item;  // the longest short name among the shop's items
    for (const Variant& row : r.shop_items) {
        const std::string id = row.as_dictionary().get("id", "").as_string();
        // The search starts from the empty id, whose short name is "EMPTY", so an item replaces it
        // only with a name of more than five letters.
        if (r.item_short_name(id).size() > r.item_short_name(item).size()) item = id;
    }
    give_all(r.skins, "name", officer_name);
    give_all(r.skins, "desc", officer_desc);
    give_all(r.training_skill_defs, "name", skill_name);
    give_all(r.training_skill_defs, "desc", skill_desc);
    r.save_data.set("loadout", Dictionary{{"left", item}, {"right", item}, {"special", item}});
    // Prestige 5 opens all five extra slots, which lets the five copies of the longest item set
    // below appear on screen.
    r.save_data.set("officer_prestige", Dictionary{{"company", 5}});
    r.save_data.set("officer_extra_equipment", Dictionary{{"company", Array{item, item, item, item, item}}});
    r.save_data.set("credits", 9999999);
    Array all_skills;
    for (const Variant& row : r.training_skill_defs) all_skills.push_back(row.as_dictionary().get("id", ""));
    r.save_data.set(
        "officer_training",
        Dictionary{{"company", Dictionary{{"skills", Dictionary{}}, {"equipped", all_skills.slice(0, 4)}}}});
    const Dictionary full_class{{"officer", "company"},
                                {"left", item},
                                {"right", item},
                                {"special", item},
                                {"extra_specials", Array{item, item}},
                                {"skills", all_skills.slice(0, 4)}};
    r.save_data.set("officer_classes", Array{full_class, full_class, full_class, full_class});
    PackLoader loader({{"high", "0.16.10"}, {"ultra", "0.16.9"}}, "high");

    for (const char* screen : {"officer_select", "training", "officers", "officer_customize", "officer_prestige",
                               "officer_classes", "dlc"}) {
        const auto& canvas = b.draw(screen);
        expect_texts_inside_panels(canvas, screen);
    }
    r.pending_officer_purchase_index = 1;
    expect_texts_inside_panels(b.draw("officers"), "purchase dialog");

    // The names are whole: every word of the longest officer name is on the officer list.
    r.pending_officer_purchase_index = -1;
    std::string shown;
    // Joins the texts with spaces because a long name may be wrapped over several lines, each
    // drawn as a text of its own. Joined again, the lines give back the full name.
    for (const std::string& t : b.draw("officers").texts()) shown += t + " ";
    EXPECT_NE(shown.find(officer_name), std::string::npos) << officer_name;
}

}  // namespace
}  // namespace render_test
