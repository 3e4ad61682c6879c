/*
 * Draws reference pages of the sprite art, each a titled grid of labelled cells. page_size works
 * out the height from the number of entries, and draw_page places the entries with the same cell
 * constants and column count, so the two must change together. Part and special pages list the PNG
 * files present at the time of the call, with family_of deciding the page of each part. Figures
 * are drawn through the callbacks in Sources, and part and special pictures come from its library.
 */
#include "game/sprite_contact_sheet.hpp"

#include <algorithm>
#include <filesystem>

#include "game/sprite_library.hpp"
#include "plume/resources.hpp"

namespace marrowby::sprite_sheet {

namespace {

using plume::Color;
using plume::Rect2;
using plume::Vector2;

const Color BACKDROP = Color::from_hex("#15191e");
const Color CELL = Color::from_hex("#232a31");
const Color LABEL = Color::from_hex("#dce3e8");
const Color TITLE = Color::from_hex("#e5e97a");
const Color FAINT(1, 1, 1, 0.28f);
constexpr float WIDTH = 1280;
constexpr float TITLE_H = 40;
constexpr const char* FACINGS[] = {"front", "back", "left", "right"};

std::vector<std::string> listed(const std::string& folder) {
    std::vector<std::string> ids;
    std::error_code ec;
    const std::string dir = plume::resource_path(ModularSpriteLibrary::BASE_PATH + "/" + folder);
    if (dir.empty()) return ids;
    // With the error code, a folder that cannot be opened yields an empty list instead of an
    // exception.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".png") ids.push_back(e.path().stem().string());
    // Directory order is unspecified; sorting keeps each sprite in the same cell from run to run.
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool starts(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
bool ends(const std::string& s, const char* p) {
    const std::string e = p;
    // The size test comes first because the unsigned subtraction would wrap for an id shorter than
    // the ending.
    return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

// Which part page a part id belongs on.
std::string family_of(const std::string& id) {
    // The first match wins, so the order matters: an id starting with "arm_" and ending in
    // "_overlay" goes to bodies. "torso_guard" gives bodies, while "head_guard" matches nothing
    // and falls through to heads, so every id lands on some page.
    if (starts(id, "item_")) return "items";
    if (starts(id, "torso_") || starts(id, "arm_") || id.find("_arm_") != std::string::npos) return "bodies";
    if (starts(id, "hand_") || starts(id, "leg_") || starts(id, "foot_") || id.find("_hand_") != std::string::npos ||
        id.find("_leg_") != std::string::npos || id.find("_foot_") != std::string::npos)
        return "limbs";
    if (ends(id, "_overlay") || starts(id, "glasses_") || starts(id, "zombie_officer_damage") || id == "cloak_vell")
        return "overlays";
    return "heads";
}

// The family is also the page name, so the names family_of returns must match those in pages().
std::vector<std::string> parts_of(const std::string& family) {
    std::vector<std::string> out;
    for (const std::string& id : painted_part_ids())
        if (family_of(id) == family) out.push_back(id);
    return out;
}

// Figure pages: four facings per cell.
constexpr float FIG_SCALE = 1.25f, FIG_W = 68, FIG_CELL_W = 4 * FIG_W + 24, FIG_CELL_H = 120;
// Part pages: four facings of one part at scale 1.
constexpr float PART_W = 66, PART_CELL_W = 4 * PART_W + 14, PART_CELL_H = 92;
// Special sprites at scale 1.5.
constexpr float SPECIAL_CELL = 124;

// Figure cells are 4 * 68 + 24 = 296 wide, and 1280 / 296 truncates to 4 columns. The minimum of 1
// keeps the callers' divisions valid for a cell wider than the page.
int columns(float cell_w) { return std::max(1, int(WIDTH / cell_w)); }
float rows_height(size_t n, float cell_w, float cell_h) {
    const int cols = columns(cell_w);
    // Rounds the row count up: 9 figures in 4 columns give (9 + 3) / 4 = 3 rows, so 40 + 3 * 120 +
    // 8 = 408. No entries give 0 rows and a height of 48.
    return TITLE_H + float((n + cols - 1) / cols) * cell_h + 8;
}

// The label is only printed; the archetype goes to src.figure and the kind to src.look.
struct LookCell {
    std::string label, archetype, kind;
};
std::vector<LookCell> look_cells() {
    std::vector<LookCell> cells;
    // The four guests share one archetype and kind, so they differ only if src.look varies its
    // answer between calls.
    for (int i = 1; i <= 4; ++i) cells.push_back({"guest " + std::to_string(i), "hotel_guest", "guest"});
    cells.push_back({"guest child", "child", "child"});
    cells.push_back({"angry guest", "angry_guest", "angry_guest"});
    cells.push_back({"hotel staff", "hotel_staff", "staff"});
    cells.push_back({"hotel cook", "hotel_cook", "cook"});
    for (const char* k : {"trespasser", "shoplifter", "zombie", "child_zombie", "officer_zombie", "homeless",
                          "gang_red", "gang_blue", "gang_green"}) {
        const std::string kind = k;
        // These four kinds are drawn with the archetype of their own name; the other five, such as
        // "gang_red", use "company" and rely on the look.
        const bool own_row = kind == "trespasser" || kind == "shoplifter" || kind == "zombie" || kind == "child_zombie";
        cells.push_back({kind, own_row ? kind : "company", kind});
    }
    return cells;
}

void title(plume::Canvas& canvas, const std::string& text) { canvas.draw_string(Vector2(16, 28), text, 20, TITLE); }

void figure_cell(plume::Canvas& canvas, Vector2 origin, const std::string& label, const std::string& archetype,
                 const plume::Dictionary& look, const Sources& src) {
    canvas.draw_rect(Rect2(origin.x, origin.y, FIG_CELL_W - 8, FIG_CELL_H - 8), CELL);
    canvas.draw_string(origin + Vector2(8, 16), label, 12, LABEL);
    for (int d = 0; d < 4; ++d) {
        // Centres each facing in its 68-wide slot after a margin of 12: x offsets 46, 114, 182 and
        // 250.
        const Vector2 center = origin + Vector2(12 + FIG_W * (d + 0.5f), 64);
        // Without a figure callback the cell still shows its box and label.
        if (src.figure) src.figure(center, archetype, FACINGS[d], FIG_SCALE, look);
    }
}

void part_cell(plume::Canvas& canvas, Vector2 origin, const std::string& id, const std::string& family,
               ModularSpriteLibrary& lib) {
    canvas.draw_rect(Rect2(origin.x, origin.y, PART_CELL_W - 6, PART_CELL_H - 6), CELL);
    canvas.draw_string(origin + Vector2(6, 13), id, 11, LABEL);
    for (int d = 0; d < 4; ++d) {
        // Squares of 64 at a step of 66 leave a gap of 2; the last ends at 6 + 198 + 64 = 268,
        // inside the 272-wide box.
        const Rect2 square(origin.x + 6 + PART_W * d, origin.y + 18, 64, 64);
        canvas.draw_rect(square, Color::from_hex("#2c353e"));
        // Faces, hair and overlays read better on a faint body.
        if (family == "heads" || family == "overlays") {
            // Drawn before the part itself, so the part stays on top.
            for (const char* base : {"torso_guard", "head_guard"})
                canvas.draw_texture_rect(lib.get_part(base, FACINGS[d]), square, FAINT);
        }
        canvas.draw_texture_rect(lib.get_part(id, FACINGS[d]), square);
    }
}

}  // namespace

// Only the front folder is listed, so a part without a front picture appears on no page; the other
// facings are requested under the same id.
std::vector<std::string> painted_part_ids() { return listed("humanoid/front"); }
std::vector<std::string> painted_special_ids() { return listed("special"); }

std::vector<std::string> pages() {
    return {"figures", "looks", "heads", "bodies", "limbs", "overlays", "items", "specials"};
}

plume::Vector2 page_size(const std::string& page) {
    if (page == "figures")
        return {WIDTH, rows_height(ModularSpriteLibrary().archetype_ids().size(), FIG_CELL_W, FIG_CELL_H)};
    if (page == "looks") return {WIDTH, rows_height(look_cells().size(), FIG_CELL_W, FIG_CELL_H)};
    if (page == "specials") return {WIDTH, rows_height(painted_special_ids().size(), SPECIAL_CELL, SPECIAL_CELL)};
    const auto all = pages();
    // The empty size marks an unknown page, and draw_page turns it into false before drawing
    // anything.
    if (std::find(all.begin(), all.end(), page) == all.end()) return {};
    return {WIDTH, rows_height(parts_of(page).size(), PART_CELL_W, PART_CELL_H)};
}

bool draw_page(plume::Canvas& canvas, const std::string& page, const Sources& src) {
    const Vector2 size = page_size(page);
    if (size.x <= 0 || !src.library) return false;
    canvas.draw_rect(Rect2(0, 0, size.x, size.y), BACKDROP);
    ModularSpriteLibrary& lib = *src.library;
    // Turns an index into the top left corner of its cell, row by row: figure 5 is column 1, row
    // 1, at (8 + 296, 40 + 120) = (304, 160).
    auto at = [](size_t i, float cell_w, float cell_h) {
        const int cols = columns(cell_w);
        return Vector2(8 + cell_w * float(i % cols), TITLE_H + cell_h * float(i / cols));
    };
    if (page == "figures") {
        const auto ids = lib.archetype_ids();
        title(canvas, "ARCHETYPES // FRONT, BACK, LEFT, RIGHT");
        for (size_t i = 0; i < ids.size(); ++i)
            figure_cell(canvas, at(i, FIG_CELL_W, FIG_CELL_H), ids[i], ids[i], {}, src);
    } else if (page == "looks") {
        const auto cells = look_cells();
        title(canvas, "GENERATED LOOKS // FRONT, BACK, LEFT, RIGHT");
        for (size_t i = 0; i < cells.size(); ++i) {
            // Without a look callback the dictionary is empty, the same as the figures page
            // passes.
            const plume::Dictionary look = src.look ? src.look(cells[i].kind) : plume::Dictionary();
            figure_cell(canvas, at(i, FIG_CELL_W, FIG_CELL_H), cells[i].label, cells[i].archetype, look, src);
        }
    } else if (page == "specials") {
        const auto ids = painted_special_ids();
        title(canvas, "SPECIAL SPRITES");
        for (size_t i = 0; i < ids.size(); ++i) {
            const Vector2 o = at(i, SPECIAL_CELL, SPECIAL_CELL);
            canvas.draw_rect(Rect2(o.x, o.y, SPECIAL_CELL - 6, SPECIAL_CELL - 6), CELL);
            // The margin of 11 centres the 96-wide picture in the 118-wide box.
            canvas.draw_texture_rect(lib.get_special(ids[i]), Rect2(o.x + 11, o.y + 4, 96, 96));
            canvas.draw_string(o + Vector2(4, SPECIAL_CELL - 12), ids[i], 10, LABEL, plume::TextAlign::LEFT, -1,
                               SPECIAL_CELL - 12);
        }
    } else {
        // page_size has already refused unknown names, so the page is one of the five part
        // families here.
        const auto ids = parts_of(page);
        title(canvas, "PARTS // " + page + " // FRONT, BACK, LEFT, RIGHT");
        for (size_t i = 0; i < ids.size(); ++i) part_cell(canvas, at(i, PART_CELL_W, PART_CELL_H), ids[i], page, lib);
    }
    return true;
}

}  // namespace marrowby::sprite_sheet
