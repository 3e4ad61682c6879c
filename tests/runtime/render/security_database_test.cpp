// The security database: tabs, pages and the discovered count, the selection and detail panel,
// and the entity previews as figures, shapes, icons and silhouettes.
#include <gtest/gtest.h>

#include "crew_probe.hpp"

namespace render_test {
namespace {

// Figures of undiscovered entries must be drawn in this nearly black, 30 percent opaque tint;
// discovered ones are drawn in plain white.
const Color SILHOUETTE(0.035, 0.045, 0.05, 0.3);

// Replaces the stored list instead of adding to it, so a later call must repeat the ids that are
// to stay discovered.
void discover(CrewProbe& p, std::initializer_list<const char*> ids) {
    plume::Array list;
    for (const char* id : ids) list.push_back(id);
    p.save_data["discovered_database"] = list;
}

// Taking the boss rows out of the table makes the category empty whatever the table holds. Page 3
// stands for a page left over from a longer tab: drawing must write it back to 0, leave nothing
// selected and still count one page.
TEST(SecurityDatabase, AnEmptyCategoryShowsNoCellsAndOnePage) {
    CrewBench b;
    CrewProbe& p = b.probe();
    plume::Array without_bosses;
    for (const plume::Variant& row : p.database_defs)
        if (row.dict().get("category", "").as_string() != "BOSSES") without_bosses.push_back(row);
    // The total in the heading follows this shortened table, so the expected text takes its size
    // from the same array.
    p.database_defs = without_bosses;
    p.database_category = "BOSSES";
    p.database_page = 3;
    discover(p, {"company", "car"});
    const auto& c = b.draw("database");
    EXPECT_EQ(p.database_page, 0);
    EXPECT_TRUE(p.database_selected_id.empty());
    EXPECT_TRUE(c.has_text(plume::fmt("DISCOVERED 2 / %d // PAGE 1 / 1", int64_t(without_bosses.size()))));
    EXPECT_TRUE(p.figures.empty());
    EXPECT_TRUE(c.find_texts_containing("CLASSIFICATION").empty());
    EXPECT_TRUE(c.find_texts_containing("STATUS:").empty());
}

TEST(SecurityDatabase, ThePageIsClampedAndItsFirstEntrySelected) {
    CrewBench b;
    CrewProbe& p = b.probe();
    p.database_category = "NPCS";
    const plume::Array npcs = p.database_entries_for_category("NPCS");
    // Eight entries fill a page and a partly filled page counts, hence the rounding up: 16 entries
    // give 23 / 8 = 2 pages, 17 give 24 / 8 = 3.
    const int64_t pages = (int64_t(npcs.size()) + 7) / 8;
    // With a single page the last page would be page 0, and clamping could not be told from a
    // reset.
    ASSERT_GT(pages, 1);
    p.database_page = 99;
    p.database_selected_id = "";
    const auto& c = b.draw("database");
    EXPECT_EQ(p.database_page, pages - 1);
    // Pages count from 0 here and from 1 in the heading. With 3 pages, page 99 becomes 2, entry 2
    // * 8 = 16 is selected and the heading reads "PAGE 3 / 3".
    EXPECT_EQ(p.database_selected_id, npcs[size_t((pages - 1) * 8)].dict().get("id", "").as_string());
    EXPECT_FALSE(c.find_texts_containing(plume::fmt("// PAGE %d / %d", pages, pages)).empty());
    // The selected cell is outlined in yellow.
    const Rect2 first_cell = p.database_entry_rects(1)[0].as_rect2();
    const auto outline = outlines_at(c, first_cell);
    ASSERT_FALSE(outline.empty());
    EXPECT_TRUE(same_colour(outline[0]->color, Color::from_hex("#dce56f")));
}

TEST(SecurityDatabase, TheDiscoveredCountCoversTheWholeTable) {
    CrewBench b;
    CrewProbe& p = b.probe();
    discover(p, {"company"});
    b.draw("database");
    // Kept as a string because the next draw starts a new frame on the same canvas, which drops
    // the recorded calls. The text serves only the failure message.
    const std::string before = b.canvas.find_texts_containing("DISCOVERED")[0]->text;
    discover(p, {"company", "crate"});
    for (const char* tab : {"OFFICERS", "NPCS", "BOSSES", "OBJECTS"}) {
        p.database_category = tab;
        p.database_page = 0;
        const auto& c = b.draw("database");
        ASSERT_EQ(c.find_texts_containing("DISCOVERED 2 / ").size(), 1u) << tab << " " << before;
    }
}

TEST(SecurityDatabase, AnUndiscoveredEntryIsListedByItsPlaceAndWithheld) {
    CrewBench b;
    CrewProbe& p = b.probe();
    discover(p, {});
    // Index 2 is the third officer, which gives the label its "03": the place in the category,
    // counted from 1 and padded to two digits.
    const plume::Array officers = p.database_entries_for_category("OFFICERS");
    p.database_selected_id = officers[2].dict().get("id", "").as_string();
    const auto& c = b.draw("database");
    EXPECT_TRUE(c.has_text("UNKNOWN // 03"));
    EXPECT_TRUE(c.has_text("IDENTITY UNKNOWN"));
    EXPECT_TRUE(c.has_text("STATUS: NO REPORT ON FILE"));
    EXPECT_TRUE(c.find_texts_containing("CLASSIFICATION").empty());
    EXPECT_FALSE(c.find_texts_containing("Database image").empty());
    for (const Color& tint : p.figure_tints) EXPECT_TRUE(same_colour(tint, SILHOUETTE));
}

TEST(SecurityDatabase, ADiscoveredEntryShowsItsFile) {
    CrewBench b;
    CrewProbe& p = b.probe();
    discover(p, {"hotel_guest"});
    p.database_category = "NPCS";
    p.database_selected_id = "hotel_guest";
    const Dictionary guest = p.get_database_def("hotel_guest");
    const auto& c = b.draw("database");
    EXPECT_TRUE(c.has_text("CLASSIFICATION: NPCS"));
    EXPECT_TRUE(c.has_text("STATUS: IDENTIFIED"));
    EXPECT_TRUE(c.has_text("VARIABLE PROFILE // TAP ENTRY TO RESHUFFLE"));
    EXPECT_FALSE(c.find_texts_containing(guest.get("name", "").as_string()).empty());
}

TEST(SecurityDatabase, PreviewsDrawEachKindOfFigure) {
    struct Case {
        std::string id;
        bool known;
        std::string drawn;  // "figure", "sprite", "icon", "bar" or a shape name
        double scale;       // the figure's own scale
        bool mark;          // the "?" disc
    };
    // An expected figure or shape scale is the preview scale times a factor of that entry, such as
    // 2.5 * 1.48 = 3.7. The sprite, icon and bar rows do not have this column checked.
    const std::vector<Case> cases = {
        {"property_manager_q", true, "figure", 2.5 * 1.48, false},
        {"supervisor", false, "figure", 2.5 * 1.22, true},
        {"ufo_boss", false, "ufo", 2.5 * 0.95, true},
        {"ghost", true, "ghost", 2.5 * 1.1, false},
        {"demon", false, "demon", 2.5 * 1.02, true},
        {"crate", true, "sprite", 2.5, false},
        {"rail_gun", true, "icon", 2.5, false},
        {"rail_gun", false, "bar", 2.5, false},
    };
    for (const Case& k : cases) {
        CrewBench b;
        CrewProbe& p = b.probe();
        const Dictionary entry = p.get_database_def(k.id);
        ASSERT_FALSE(entry.empty()) << k.id;
        // Anything recorded before this point would upset the size checks and the index 0 lookups,
        // which must see the one preview call alone.
        p.figures.clear(), p.figure_tints.clear(), p.shapes.clear(), p.sprites.clear(), p.icons.clear();
        b.canvas.begin_frame();
        p.draw_canvas = &b.canvas;
        p.draw_database_entity_preview(entry, Vector2(400, 300), k.known, 2.5);
        p.draw_canvas = nullptr;
        b.canvas.end_frame();
        SCOPED_TRACE(k.id + (k.known ? " known" : " unknown"));
        if (k.drawn == "figure") {
            ASSERT_EQ(p.figures.size(), 1u);
            EXPECT_NEAR(p.figures[0].scale, k.scale, 1e-9);
            EXPECT_EQ(p.figures[0].direction, "front");
            EXPECT_TRUE(same_colour(p.figure_tints[0], k.known ? Color::white() : SILHOUETTE));
        } else if (k.drawn == "sprite") {
            ASSERT_EQ(p.sprites.size(), 1u);
            EXPECT_EQ(p.sprites[0], entry.get("archetype", "").as_string() + "@2.50");
        } else if (k.drawn == "icon") {
            EXPECT_EQ(p.icons, std::vector<std::string>{"rail_gun@2.50"});
        } else if (k.drawn == "bar") {
            EXPECT_TRUE(p.icons.empty());
            // An item that is not known gets a bar in place of its icon, 86 by 18 before scaling
            // and centred on the preview point: 215 by 45 from (292.5, 277.5).
            EXPECT_EQ(fills_at(b.canvas, Rect2(400 - 43 * 2.5f, 300 - 9 * 2.5f, 86 * 2.5f, 18 * 2.5f)).size(), 1u);
        } else {
            ASSERT_EQ(p.shapes.size(), 1u);
            EXPECT_EQ(p.shapes[0].shape, k.drawn);
            EXPECT_NEAR(p.shapes[0].scale, k.scale, 1e-9);
        }
        // The mark keeps to its caps on the large figure.
        const auto discs = b.canvas.find(CanvasOp::CIRCLE);
        EXPECT_EQ(b.canvas.has_text("?"), k.mark);
        if (k.mark) {
            ASSERT_EQ(discs.size(), 1u);
            // The disc stops growing at 1.6 times its base radius, so it measures 28.8 here, where
            // the full preview scale of 2.5 would make it 45.
            EXPECT_FLOAT_EQ(discs[0]->radius, 18.0f * 1.6f);
            EXPECT_EQ(b.canvas.find_text("?")->font_size, 36);
        }
    }
}

TEST(SecurityDatabase, AGeneratedLookStaysUntilTheEntryIsPressedAgain) {
    CrewBench b;
    CrewProbe& p = b.probe();
    discover(p, {"hotel_guest"});
    p.database_category = "NPCS";
    p.database_selected_id = "hotel_guest";
    // Starts with no stored looks, so the first draw has to generate one and the second has to
    // find and keep it.
    p.database_preview_appearances = Dictionary();
    b.draw("database");
    ASSERT_TRUE(p.database_preview_appearances.has("hotel_guest"));
    const Dictionary first = p.database_preview_appearances.get("hotel_guest", Dictionary()).as_dictionary();
    b.draw("database");
    EXPECT_EQ(p.database_preview_appearances.get("hotel_guest", Dictionary()), plume::Variant(first));
    bool drawn_with_look = false;
    // Storing the look is not enough; it must also reach the figure drawing. Other entries can add
    // looks of their own, so one match anywhere will do.
    for (const Dictionary& look : p.figure_looks)
        drawn_with_look = drawn_with_look || plume::Variant(look) == plume::Variant(first);
    EXPECT_TRUE(drawn_with_look);
}

}  // namespace
}  // namespace render_test
