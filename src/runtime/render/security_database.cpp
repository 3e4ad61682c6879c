// The security database: category tabs, a page of entries with small figures, the selected entry's
// large figure and file, and the figures themselves (silhouettes until discovered).
#include <algorithm>
#include <cmath>
#include <string>

#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/render/render_palette.hpp"
#include "runtime/render/runtime_render.hpp"

namespace marrowby {

namespace {

using plume::Color;
using plume::Dictionary;
using plume::Rect2;
using plume::TextAlign;
using plume::Vector2;

// A tab's label is also the value compared with database_category, so a renamed string here no
// longer lights its tab unless that value changes with it. Tabs pair with the rects by position.
constexpr const char* CATEGORIES[] = {"OFFICERS", "NPCS", "BOSSES", "OBJECTS"};
constexpr double LIST_SCALE = 0.78;
constexpr double DETAIL_SCALE = 2.5;
const Rect2 DETAIL_PANEL(510, 190, 710, 488);
// Measured from the cell's top-left corner to the middle of the figure; the name starts at x 88,
// which leaves the figure 42 pixels on its right.
const Vector2 CELL_FIGURE_OFFSET(46, 50);
constexpr float CELL_NAME_X = 88.0f;
constexpr float CELL_NAME_WIDTH = 112.0f;

const Color CELL_FILL(0.025, 0.045, 0.05, 0.94);
const Color SELECTED_OUTLINE = Color::from_hex("#dce56f");
const Color CELL_OUTLINE = Color::from_hex("#4c5f64");
const Color DETAIL_FILL(0.018, 0.032, 0.036, 0.96);
const Color DETAIL_OUTLINE = Color::from_hex("#536a70");
const Color YELLOW = Color::from_hex("#e4e976");
using render_palette::BODY;
using render_palette::INFO;
using render_palette::LIGHT;
const Color GREY = Color::from_hex("#76878b");
const Color TEAL = Color::from_hex("#6fd6c4");
const Color BROWN = Color::from_hex("#b48a62");

const Color SILHOUETTE(0.035, 0.045, 0.05, 0.3);
const Color ITEM_BAR(0.035, 0.045, 0.05, 0.34);
const Color ITEM_BAR_LINE(0.09, 0.11, 0.12, 0.42);
const Color MARK_DISC(0.015, 0.02, 0.022, 0.42);
const Color MARK_TEXT(0.22, 0.27, 0.28, 0.42);

const char* const WITHHELD_TEXT =
    "Entity has not entered an active CORVANE scene. Database image withheld pending unpaid field observation.";

// Figures of different build drawn alike in size.
double archetype_size_factor(const std::string& a) {
    // The factor multiplies the caller's scale: property_manager_q in the detail panel is drawn at
    // 2.5 * 1.48 = 3.7. Item and expedition entries are drawn before it is applied, and an
    // archetype not listed keeps the plain scale.
    if (a == "property_manager_q") return 1.48;
    if (a == "supervisor") return 1.22;
    if (a == "ghost") return 1.1;
    if (a == "vell" || a == "dog_shepherd" || a == "zombie_dog_shepherd") return 1.04;
    if (a == "demon") return 1.02;
    if (a == "dog_hound" || a == "zombie_dog_hound") return 0.98;
    if (a == "ufo_boss" || a == "child" || a == "child_zombie" || a == "dog_bulldog" || a == "zombie_dog_bulldog")
        return 0.95;
    if (a == "qs_assistant") return 0.92;
    return 1.0;
}

// Tested with the entry's id, not its archetype. A match makes the preview look for a stored
// variant in database_preview_specials.
bool has_generated_special_look(const std::string& id) {
    static const char* const IDS[] = {"rat",
                                      "car",
                                      "donut",
                                      "dog_bulldog",
                                      "dog_shepherd",
                                      "dog_hound",
                                      "zombie_dog_bulldog",
                                      "zombie_dog_shepherd",
                                      "zombie_dog_hound"};
    for (const char* s : IDS)
        if (id == s) return true;
    return false;
}

// Works per channel, alpha included, so a white tint changes nothing and the silhouette tint
// darkens a figure and fades it to 0.3 of its alpha.
Color multiplied(Color a, Color b) { return Color(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a); }

}  // namespace

// Drawing also settles state: it clamps database_page and may fill database_selected_id. Both
// happen before the cells are drawn, so the outline and the detail panel agree within the same
// frame. The canvas check here also covers draw_database_detail, which has none.
void RuntimeRender::draw_security_database() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    draw_security_background();
    draw_cctv_overlay();
    draw_header("SECURITY DATABASE");

    const plume::Array tabs = database_category_rects();
    for (size_t i = 0; i < std::min(tabs.size(), std::size(CATEGORIES)); ++i)
        draw_button(tabs[i].as_rect2(), CATEGORIES[i], database_category == CATEGORIES[i], 17);

    // The page is kept in range, and an empty selection takes the page's first entry.
    const plume::Array entries = database_entries_for_category(database_category);
    // The clamp below needs at least one page even for an empty category; a count of 0 would put
    // its upper bound at -1, under the lower one, which std::clamp does not allow.
    const int64_t pages = database_total_pages(int64_t(entries.size()));
    database_page = std::clamp<int64_t>(database_page, 0, pages - 1);
    const int64_t first = database_page * DATABASE_ENTRIES_PER_PAGE;
    // The last page may be short: if a page held 6, then 14 entries on page index 2 would give
    // first = 12 and shown = 2. An empty category gives 0, and no entry is read below.
    const int64_t shown = std::clamp<int64_t>(int64_t(entries.size()) - first, 0, DATABASE_ENTRIES_PER_PAGE);

    // Counted over the whole database, while the page numbers in the same line of text belong to
    // the chosen category.
    int64_t discovered = 0;
    for (const plume::Variant& row : database_defs)
        discovered += is_database_discovered(row.as_dictionary().get("id", "").as_string());
    canvas.draw_string({62, 194},
                       plume::fmt("DISCOVERED %d / %d // PAGE %d / %d", discovered, int64_t(database_defs.size()),
                                  database_page + 1, pages),
                       13, INFO, TextAlign::LEFT, -1.0f, 430.0f);

    Dictionary page_first;
    if (shown > 0) page_first = entries[size_t(first)].as_dictionary();
    if (database_selected_id.empty() && shown > 0) database_selected_id = page_first.get("id", "").as_string();

    const plume::Array cells = database_entry_rects(shown);
    for (int64_t i = 0; i < std::min<int64_t>(shown, int64_t(cells.size())); ++i) {
        const Dictionary entry = entries[size_t(first + i)].as_dictionary();
        const std::string id = entry.get("id", "").as_string();
        const bool known = is_database_discovered(id);
        const Rect2 cell = cells[size_t(i)].as_rect2();
        draw_panel(cell, CELL_FILL, id == database_selected_id ? SELECTED_OUTLINE : CELL_OUTLINE, 2.0);
        draw_database_entity_preview(entry, cell.position + CELL_FIGURE_OFFSET, known, LIST_SCALE);
        // An undiscovered entry shows its place in the category instead of its name. The number
        // runs on across pages, so the first cell of the second page does not start again at 01.
        const std::string label =
            known ? entry.get("name", "").as_string() : plume::fmt("UNKNOWN // %02d", first + i + 1);
        draw_multiline_text(label, {cell.position.x + CELL_NAME_X, cell.position.y + 30.0f}, CELL_NAME_WIDTH, 14,
                            known ? LIGHT : GREY, 3);
    }

    draw_button(database_prev_rect(), "< PAGE", false, 15);
    draw_button(database_next_rect(), "PAGE >", false, 15);

    draw_panel(DETAIL_PANEL, DETAIL_FILL, DETAIL_OUTLINE, 2.0);
    // An id that finds no record falls back to the page's first entry for drawing, and
    // database_selected_id is left as it is. With no entry on the page either, the panel stays
    // blank.
    Dictionary selected = get_database_def(database_selected_id);
    if (selected.empty()) selected = page_first;
    if (!selected.empty()) draw_database_detail(selected);
}

void RuntimeRender::draw_database_detail(const Dictionary& entry) {
    plume::Canvas& canvas = *draw_canvas;
    const bool known = is_database_discovered(entry.get("id", "").as_string());
    const float x = DETAIL_PANEL.position.x, y = DETAIL_PANEL.position.y, h = DETAIL_PANEL.size.y;
    draw_database_entity_preview(entry, {x + 160.0f, y + 236.0f}, known, DETAIL_SCALE);

    // The text column is 710 - 318 - 24 = 368 pixels wide, and the figure keeps the space to its
    // left.
    const float text_x = x + 318.0f, text_w = DETAIL_PANEL.size.x - 318.0f - 24.0f;
    if (known) {
        draw_multiline_text(entry.get("name", "").as_string(), {text_x, y + 52.0f}, text_w, 25, YELLOW, 2);
        canvas.draw_string({text_x, y + 112.0f}, "CLASSIFICATION: " + entry.get("category", "").as_string(), 14, INFO,
                           TextAlign::LEFT, -1.0f, text_w);
        draw_multiline_text(entry.get("desc", "").as_string(), {text_x, y + 148.0f}, text_w, 17, BODY, 8);
        canvas.draw_string({text_x, y + h - 58.0f}, "STATUS: IDENTIFIED", 15, TEAL, TextAlign::LEFT, -1.0f, text_w);
        if (entry.has("variant"))
            canvas.draw_string({text_x, y + h - 32.0f}, "VARIABLE PROFILE // TAP ENTRY TO RESHUFFLE", 12, GREY,
                               TextAlign::LEFT, -1.0f, text_w);
        return;
    }
    canvas.draw_string({text_x, y + 52.0f}, "IDENTITY UNKNOWN", 25, GREY, TextAlign::LEFT, -1.0f, text_w);
    draw_multiline_text(WITHHELD_TEXT, {text_x, y + 148.0f}, text_w, 17, GREY, 7);
    canvas.draw_string({text_x, y + h - 58.0f}, "STATUS: NO REPORT ON FILE", 15, BROWN, TextAlign::LEFT, -1.0f, text_w);
}

// The sprite kind picks the route: expedition and item entries are finished first, humanoids next,
// and what remains, including an entry without a sprite, is chosen by archetype.
void RuntimeRender::draw_database_entity_preview(plume::Dictionary entry, plume::Vector2 centre, bool known,
                                                 double scale) {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    const Color tint = known ? Color::white() : SILHOUETTE;
    const std::string id = entry.get("id", "").as_string();
    const std::string kind = entry.get("sprite", "special").as_string();
    const std::string archetype = entry.get("archetype", "").as_string();

    if (kind == "expedition") {
        draw_expedition_database_preview(archetype, centre, known, scale);
        return;
    }
    if (kind == "item") {
        if (known) {
            draw_item_icon(archetype, centre, scale);
            return;
        }
        // An undiscovered item gets a neutral bar, so its icon does not give it away. The line's
        // floor of 2 pixels matters below scale 0.4; the list's 0.78 gives 3.9.
        const float s = float(scale);
        canvas.draw_rect(Rect2(centre.x - 43.0f * s, centre.y - 9.0f * s, 86.0f * s, 18.0f * s), ITEM_BAR, true);
        canvas.draw_line({centre.x - 38.0f * s, centre.y}, {centre.x + 38.0f * s, centre.y}, ITEM_BAR_LINE,
                         std::max(2.0f, 5.0f * s));
        return;
    }

    const double adjusted = scale * archetype_size_factor(archetype);
    // Uses the plain scale, so the mark has one size whatever the archetype. The caps hold it down
    // in the detail panel: at 2.5 the radius is 18 * 1.6 = 28.8 and the text size 36, against
    // 14.04 and 15 in the list.
    auto question_mark = [&] {
        if (known) return;
        canvas.draw_circle(centre - Vector2(0, 5), float(18.0 * std::min(scale, 1.6)), MARK_DISC);
        const int size = int(20.0 * std::min(scale, 1.8));
        canvas.draw_string(centre + Vector2(0, 5), "?", size, MARK_TEXT, TextAlign::CENTER);
    };

    if (kind == "humanoid") {
        Dictionary look;
        if (known && entry.has("variant")) {
            // The look is made when none is stored for this id and then reused, so the figure does
            // not change from frame to frame. An undiscovered entry skips this and is drawn with
            // an empty look.
            if (!database_preview_appearances.has(id)) refresh_database_npc_preview(id);
            look = database_preview_appearances.get(id, Dictionary()).as_dictionary();
        }
        draw_modular_humanoid(centre, archetype, "front", 0.0, false, adjusted, tint, false,
                              Dictionary{{"item_left", ""}, {"item_right", ""}}, look);
        question_mark();
        return;
    }

    if (archetype == "ufo_boss") {
        draw_ufo_saucer(centre, adjusted, tint, 0.0);
    } else if (archetype == "ghost") {
        const Color ghost = multiplied(Color::from_hex("#b9e8f1"), tint);
        // The ghost's own translucency is combined with the tint's: 0.72 when known, 0.72 * 0.3 =
        // 0.216 as a silhouette.
        draw_ghost_shape(centre, adjusted, Color(ghost, 0.72f * tint.a), 0.0, 0.0);
    } else if (archetype == "demon") {
        draw_demon_shape(centre, adjusted, multiplied(Color::from_hex("#b63228"), tint), 0.0);
    } else {
        Color sprite_tint = tint;
        double sprite_scale = adjusted;
        if (known && has_generated_special_look(id)) {
            if (!database_preview_specials.has(id)) refresh_database_npc_preview(id);
            const Dictionary variant = database_preview_specials.get(id, Dictionary()).as_dictionary();
            // The variant's scale comes on top of the archetype's factor; a variant without one
            // leaves the size alone.
            sprite_scale *= variant.get("scale", 1.0).as_float(1.0);
            // Leaving early loses no question mark, since this branch runs for known entries. An
            // undiscovered donut goes through draw_special_sprite as a silhouette.
            if (id == "donut") {
                draw_donut_variant(centre, sprite_scale, variant, tint);
                return;
            }
            sprite_tint = multiplied(sprite_tint, variant.get("tint", Color::white()).as_color(Color::white()));
        }
        draw_special_sprite(archetype, centre, sprite_scale, sprite_tint);
    }
    // Drawn last so that the mark lies over the silhouette.
    question_mark();
}

}  // namespace marrowby
