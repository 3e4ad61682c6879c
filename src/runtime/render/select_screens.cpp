// Three clock-in screens: the game mode, the map and the difficulty (contract) cards, with their
// pages and locked states.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/map_library.hpp"
#include "game/ui_formatting.hpp"
#include "runtime/render/drawing.hpp"
#include "runtime/render/runtime_render.hpp"

namespace marrowby {

namespace {

const Color LOCKED_OUTLINE = Color::from_hex("#3c4548");
const Color VALUE = render_palette::LIGHT;
const Color DIM = Color::from_hex("#7f9093");
const Color GREYED = Color::from_hex("#6c777a");
const Color DARK_RED = Color::from_hex("#a8393c");

// Listed from back to front: draw_map_card paints them in this order, so props cover structures
// and structures cover the ground.
const char* const PREVIEW_LAYERS[] = {"ground", "structures", "props"};

// A mode card's description reads at size 13 in five lines; a longer one steps down a size at a
// time until it fits the room above the credits line, rather than stopping mid-sentence.
constexpr float MODE_DESC_TOP = 58.0f;
constexpr float MODE_DESC_ROOM = 88.0f;  // from the first baseline to the last that clears the foot
constexpr int64_t MODE_DESC_SIZE = 13;
// The search does not measure this size; it is what remains when the larger ones fail.
constexpr int64_t MODE_DESC_SMALLEST = 9;

// Both values go to draw_multiline_text together, because the line limit holds for this size
// alone.
struct FittedText {
    int64_t size;
    int64_t lines;
};

// Tries sizes 13 down to 10 and takes the first whose wrapped text fits. The width must be the one
// the text is later drawn with, or the lines would break elsewhere than measured.
FittedText fit_mode_description(const std::string& text, double width) {
    for (int64_t size = MODE_DESC_SIZE; size > MODE_DESC_SMALLEST; --size) {
        // A line takes size + 7 pixels, and the + 1 counts the first baseline itself: size 13
        // gives 88 / 20 = 4.4, so 4 + 1 = 5 lines, and size 10 gives 88 / 17 = 5.1, so 6.
        const int64_t room = int64_t(MODE_DESC_ROOM / float(size + 7)) + 1;
        // Asks for one line more than there is room for, so that text that is too long shows up as
        // a larger count; a limit of exactly room would hide the overflow.
        if (int64_t(MarrowbyUiFormatting::wrap_lines(text, width, size, room + 1).size()) <= room) return {size, room};
    }
    // Size 9 has room for 88 / 16 = 5.5, so 5 + 1 = 6 lines. Text too long even for that is still
    // held to the limit.
    return {MODE_DESC_SMALLEST, int64_t(MODE_DESC_ROOM / float(MODE_DESC_SMALLEST + 7)) + 1};
}

// The row of a table at `index`, empty when there is none.
plume::Dictionary row_at(const plume::Array& table, int64_t index) {
    // The index is checked while still signed, since -1 cast to size_t would become a huge
    // position. The empty row lets a caller go on with its own defaults.
    if (index < 0 || index >= int64_t(table.size())) return {};
    return table[size_t(index)].as_dictionary();
}

}  // namespace

// Cards pair with their rects by position, and the shorter list sets how many are drawn. The
// canvas check stands here because draw_mode_card uses the canvas without one.
void RuntimeRender::draw_mode_select() {
    if (!draw_canvas) return;
    draw_security_background();
    draw_cctv_overlay();
    draw_header("CLOCK IN // SELECT GAME MODE");
    draw_canvas->draw_string({0, 150}, "ASSIGNED SHIFT: " + get_shift_assignment_text(), 16, INFO, TextAlign::CENTER,
                             1280.0f, 1160.0f);
    const plume::Array rects = mode_rects();
    for (size_t i = 0; i < std::min(rects.size(), game_mode_defs.size()); ++i)
        draw_mode_card(game_mode_defs[i].as_dictionary(), rects[i].as_rect2());
}

void RuntimeRender::draw_mode_card(const plume::Dictionary& mode, Rect2 r) {
    plume::Canvas& canvas = *draw_canvas;
    // A save without the backrooms_unlocked entry counts as locked. The other modes do not depend
    // on this flag.
    const bool locked =
        mode.get("id", "").as_string() == "backrooms" && !save_data.get("backrooms_unlocked", false).booleanize();
    const float x = r.position.x, y = r.position.y, w = r.size.x, h = r.size.y;
    draw_panel(r, CARD_FILL, locked ? LOCKED_OUTLINE : CARD_OUTLINE, 3.0);
    canvas.draw_string({x + 12.0f, y + 34.0f}, mode.get("name", "").as_string(), 21, locked ? GREYED : VALUE,
                       TextAlign::CENTER, w - 24.0f, w - 24.0f);
    if (locked) {
        draw_multiline_text("CLASSIFIED // FIND THE UNMARKED DOOR.", {x + 16.0f, y + MODE_DESC_TOP}, w - 32.0f,
                            MODE_DESC_SIZE, DIM, 5);
        canvas.draw_string({x + 12.0f, y + h - 11.0f}, "LOCKED", 15, DARK_RED, TextAlign::CENTER, w - 24.0f, w - 24.0f);
        return;
    }
    // Comes after the lock, so a mode that is both locked and solo-only shows as locked. The panel
    // and the name keep their normal colours here; the text and the foot line carry the notice.
    if (mode_is_solo_only(mode.get("id", "").as_string())) {
        draw_multiline_text("A CREW CANNOT FINISH THIS MODE YET. PLAY IT FROM SINGLE PLAYER.",
                            {x + 16.0f, y + MODE_DESC_TOP}, w - 32.0f, MODE_DESC_SIZE, DIM, 5);
        canvas.draw_string({x + 12.0f, y + h - 11.0f}, "SOLO ONLY", 15, WARNING, TextAlign::CENTER, w - 24.0f,
                           w - 24.0f);
        return;
    }
    const std::string desc = mode.get("desc", "").as_string();
    // Measured with the same w - 32 that the next call draws with, so the line count found here
    // holds on the card.
    const FittedText fit = fit_mode_description(desc, w - 32.0f);
    draw_multiline_text(desc, {x + 16.0f, y + MODE_DESC_TOP}, w - 32.0f, fit.size, BODY, fit.lines);
    canvas.draw_string({x + 12.0f, y + h - 11.0f}, plume::fmt("CREDITS x%.2f", mode.get("credit_mult", 1.0).as_float()),
                       15, YELLOW, TextAlign::CENTER, w - 24.0f, w - 24.0f);
}

// The page label reads map_select_page after the maps have been listed; swapping the two could
// show a stale page number for a frame. The stored page counts from 0, the label from 1.
void RuntimeRender::draw_map_select() {
    if (!draw_canvas) return;
    draw_security_background();
    draw_cctv_overlay();
    draw_header("CLOCK IN // SELECT MAP");

    // Listing the page first mends a page index left over from another mode.
    const plume::Array maps = get_visible_map_select_defs();
    const int64_t pages = map_select_pages();
    const std::string mode_name = get_game_mode_def().get("name", "PATROL").as_string();
    draw_canvas->draw_string({0, 118}, plume::fmt("%s // PAGE %d / %d", mode_name, map_select_page + 1, pages), 13,
                             INFO, TextAlign::CENTER, 1280.0f, 1000.0f);
    const plume::Array rects = map_select_rects();
    for (size_t i = 0; i < std::min(rects.size(), maps.size()); ++i)
        draw_map_card(maps[i].as_dictionary(), rects[i].as_rect2());

    // A single page gets no buttons, so the control rects are not asked for either.
    if (pages > 1) {
        const plume::Dictionary controls = map_select_page_controls();
        draw_button(controls.get("prev").as_rect2(), "< MAPS", false, 16);
        draw_button(controls.get("next").as_rect2(), "MAPS >", false, 16);
    }
}

void RuntimeRender::draw_map_card(const plume::Dictionary& map, Rect2 r) {
    plume::Canvas& canvas = *draw_canvas;
    const float x = r.position.x, y = r.position.y, w = r.size.x;
    draw_panel(r, CARD_FILL, CARD_OUTLINE, 3.0);

    const std::string id = map.get("id", "").as_string();
    const Rect2 preview(x + 10.0f, y + 10.0f, w - 20.0f, 125.0f);
    // Without a map library, or for a layer without a texture, that part of the preview is left
    // out and the card is still drawn with its name and description.
    if (map_lib) {
        const std::string start = map_lib->get_start_room(id);
        for (const char* layer : PREVIEW_LAYERS)
            if (plume::TextureRef tex = map_lib->get_room_texture(id, start, layer))
                canvas.draw_texture_rect(tex, preview);
    }
    // A map without a name is titled with its id, in capitals like the others.
    const std::string name = map.get("name", "").as_string();
    canvas.draw_string({x + 12.0f, y + 160.0f}, plume::to_upper(name.empty() ? id : name), 15, YELLOW, TextAlign::LEFT,
                       -1.0f, w - 24.0f);
    draw_multiline_text(map.get("desc", "").as_string(), {x + 12.0f, y + 180.0f}, w - 24.0f, 9, BODY, 4);
}

// The listing returns positions in difficulty_defs, not rows. Each card gets its position and
// fetches its own row, and the strip uses the same list to mark the chips of this page.
void RuntimeRender::draw_difficulty_select() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    draw_security_background();
    draw_cctv_overlay();
    draw_header("CLOCK IN // SELECT DIFFICULTY");
    canvas.draw_string({0, 124},
                       "CHOOSE A CONTRACT // CLEAR ONE TO UNLOCK THE NEXT // HOSTED SHIFTS MAY BYPASS YOUR LOCAL LOCK",
                       12, INFO, TextAlign::CENTER, 1280.0f, 1200.0f);

    // Listing the page first mends a page index left too high.
    const plume::Array shown = difficulty_visible_indices();
    const plume::Array rects = difficulty_rects();
    for (size_t i = 0; i < std::min(rects.size(), shown.size()); ++i)
        draw_difficulty_card(shown[i].as_int(), rects[i].as_rect2());

    if (difficulty_select_pages() > 1) {
        const plume::Dictionary controls = difficulty_page_controls();
        draw_button(controls.get("prev").as_rect2(), "< CONTRACTS", false, 15);
        draw_button(controls.get("next").as_rect2(), "CONTRACTS >", false, 15);
    }
    const int64_t total = int64_t(difficulty_defs.size());
    // The + 2 in the label fits a page of three contracts and has to change together with
    // DIFFICULTIES_PER_SELECT_PAGE. At three a page, 10 contracts on page index 3 give first = 10
    // and the label 10-10 / 10, the minimum cutting off the 12.
    const int64_t first = difficulty_select_page * DIFFICULTIES_PER_SELECT_PAGE + 1;
    canvas.draw_string({540, 601}, plume::fmt("CONTRACTS %d-%d / %d", first, std::min(first + 2, total), total), 14,
                       VALUE, TextAlign::CENTER, 200.0f, 200.0f);
    draw_difficulty_progression_strip(shown);
}

// Paints from back to front, so the order of the blocks matters: the panel, the tier's effects,
// then badge, art, texts and status bar on top of them.
void RuntimeRender::draw_difficulty_card(int64_t index, Rect2 r) {
    plume::Canvas& canvas = *draw_canvas;
    // A position outside the table gives an empty row; the card is then drawn with the defaults in
    // the calls below.
    const plume::Dictionary def = row_at(difficulty_defs, index);
    const std::string id = def.get("id", "").as_string();
    // The position stands in for a missing tier, so the accent and the effects still have a number
    // to work with.
    const int64_t tier = def.get("tier", index).as_int(index);
    const bool locked = !difficulty_is_unlocked(id);
    const Color accent = difficulty_card_accent(tier);
    const float x = r.position.x, y = r.position.y, w = r.size.x, h = r.size.y;

    // Panel and the tier's decorations.
    draw_panel(r, Color::from_hex(locked ? "#080b0d" : "#0c1114"), with_alpha(accent, locked ? 0.3 : 0.92), 4.0);
    draw_difficulty_card_fx(r, tier, locked);

    // Number badge and pool label.
    const Rect2 badge(x + 14.0f, y + 14.0f, 58.0f, 28.0f);
    draw_panel(badge, Color(0.02, 0.03, 0.035, 0.9), locked ? LOCKED_OUTLINE : accent, 2.0);
    canvas.draw_string({badge.position.x, badge.position.y + 20.0f}, plume::fmt("%02d", index + 1), 16,
                       locked ? GREYED : VALUE, TextAlign::CENTER, badge.size.x, badge.size.x);
    canvas.draw_string({x + 82.0f, y + 33.0f}, plume::to_upper(def.get("pool_label", "STANDARD").as_string()), 12,
                       with_alpha(accent, locked ? 0.35 : 0.92), TextAlign::RIGHT, w - 98.0f, w - 98.0f);

    // Art box with its scan lines; a padlock over it while locked.
    const Rect2 art(x + 12.0f, y + 50.0f, w - 24.0f, 150.0f);
    // Locked art is darkened twice: by this tint, and by the veil laid over it after the outline
    // and scan lines. The padlock follows the veil so that it stays bright. Without a texture a
    // flat fill keeps the box.
    if (plume::TextureRef tex = difficulty_art_texture(id))
        canvas.draw_texture_rect(tex, art, locked ? Color(0.3, 0.31, 0.32, 1.0) : Color::white());
    else canvas.draw_rect(art, Color::from_hex("#182025"), true);
    canvas.draw_rect(art, with_alpha(accent, locked ? 0.2 : 0.68), false, 2.0f);
    // From 3 pixels down in steps of 6, the 150 pixel box gets lines at 3, 9 and so on to 147, 25
    // in all.
    for (float ly = art.position.y + 3.0f; ly < art.position.y + art.size.y; ly += 6.0f)
        canvas.draw_line({art.position.x + 2.0f, ly}, {art.position.x + art.size.x - 2.0f, ly}, Color(0, 0, 0, 0.1),
                         1.0f);
    if (locked) {
        canvas.draw_rect(art, Color(0.015, 0.02, 0.022, 0.6), true);
        draw_difficulty_lock_icon(art.position + art.size / 2.0f, Color::from_hex("#d85e5e"));
    }

    // Name, description and the divider under them.
    const float text_x = x + 16.0f, text_w = w - 32.0f;
    const int64_t name_size = id == "nightmare_raid" ? 17 : 20;
    const std::string name = def.get("name", "").as_string();
    // At least one line is counted even for an empty name; with 0 the unsigned name_lines - 1
    // below would wrap round to a huge offset.
    const size_t name_lines = std::max<size_t>(1, MarrowbyUiFormatting::wrap_lines(name, text_w, name_size, 2).size());
    draw_multiline_text(name, {text_x, y + 228.0f}, text_w, name_size, locked ? GREYED : VALUE, 2);
    // The description moves down with the name. One line puts it at y + 250; two lines at size 20
    // add 27 and put it at y + 277, still above the divider at y + 322. The step of size + 7 has
    // to match the line spacing of draw_multiline_text.
    const float desc_y = y + 228.0f + float(name_lines - 1) * float(name_size + 7) + 22.0f;
    draw_multiline_text(def.get("desc", "").as_string(), {text_x, desc_y}, text_w, 9, locked ? DIM : BODY, 3);
    canvas.draw_line({text_x, y + 322.0f}, {x + w - 16.0f, y + 322.0f}, with_alpha(accent, locked ? 0.16 : 0.38), 1.0f);

    // The three factors.
    const float dim = locked ? 0.45f : 1.0f;
    // In the unarmed mode the shift length takes the place of the health factor. It is divided by
    // 60 and rounded to the nearest whole minute, halves upward: 450 gives 7.5 and shows as 8.
    const std::string first =
        selected_game_mode == "unarmed"
            ? plume::fmt("SHIFT ~%d MIN", int64_t(std::llround(get_unarmed_shift_duration_for(id) / 60.0)))
            : plume::fmt("NON-BOSS HP  x%.2f", def.get("enemy_hp", 1.0).as_float());
    canvas.draw_string({text_x, y + 344.0f}, first, 10, Color(Color::from_hex("#e2c25a"), dim), TextAlign::LEFT, -1.0f,
                       text_w);
    canvas.draw_string({text_x, y + 362.0f}, plume::fmt("SPAWN RATE   x%.2f", def.get("spawn", 1.0).as_float()), 10,
                       Color(INFO, dim), TextAlign::LEFT, -1.0f, text_w);
    canvas.draw_string({text_x, y + 380.0f}, plume::fmt("PAY / SCORE  x%.2f", def.get("credits", 1.0).as_float()), 10,
                       Color(Color::from_hex("#7fd68a"), dim), TextAlign::LEFT, -1.0f, text_w);

    // The status bar along the foot.
    const Rect2 bar(x + 14.0f, y + h - 36.0f, w - 28.0f, 24.0f);
    std::string status;
    Color status_color;
    // The locked branch keeps this small size whatever the length of its requirement text; the
    // other branch picks its own.
    int status_size = 9;
    if (locked) {
        canvas.draw_rect(bar, Color::from_hex("#13090b"), true);
        canvas.draw_rect(bar, Color::from_hex("#8a3036"), false, 2.0f);
        status = "LOCKED // " + difficulty_unlock_requirement_text(id);
        status_color = Color::from_hex("#f29a9a");
    } else {
        canvas.draw_rect(bar, Color(accent.r * 0.15f, accent.g * 0.15f, accent.b * 0.15f, 0.94f), true);
        canvas.draw_rect(bar, with_alpha(accent, 0.82), false, 2.0f);
        // The guidance note needs all three: this contract, the standard mode and unfinished
        // onboarding. A save without the onboarding entry counts as unfinished.
        const bool guided = id == "weenie" && selected_game_mode == "standard" &&
                            !save_data.get("onboarding_completed", false).booleanize();
        status = guided ? "AVAILABLE // FIRST RUN INCLUDES GUIDANCE" : "AVAILABLE // SELECT CONTRACT";
        status_color = VALUE;
        // The guidance text has 40 characters and takes size 9; the plain one has 28 and takes 10.
        status_size = plume::utf8_length(status) > 30 ? 9 : 10;
    }
    canvas.draw_string({bar.position.x, bar.position.y + 16.0f}, status, status_size, status_color, TextAlign::CENTER,
                       bar.size.x, bar.size.x - 8.0f);
}

// Chips cover the whole contract table as far as there are rects, not just the page shown. The
// caller has already checked the canvas.
void RuntimeRender::draw_difficulty_progression_strip(const plume::Array& shown) {
    plume::Canvas& canvas = *draw_canvas;
    const plume::Array chips = difficulty_progression_rects();
    for (size_t i = 0; i < std::min(chips.size(), difficulty_defs.size()); ++i) {
        const plume::Dictionary def = difficulty_defs[i].as_dictionary();
        const std::string id = def.get("id", "").as_string();
        const Color accent = difficulty_card_accent(def.get("tier", int64_t(i)).as_int(int64_t(i)));
        const bool unlocked = difficulty_is_unlocked(id);
        bool on_page = false;
        // An entry that is not a number reads as -1, which matches no chip.
        for (const plume::Variant& v : shown) on_page = on_page || v.as_int(-1) == int64_t(i);
        const Rect2 chip = chips[i].as_rect2();
        canvas.draw_rect(chip, Color::from_hex(unlocked ? "#0b1114" : "#080a0c"), true);
        // Being on the page decides the strong outline even for a locked contract, so there the
        // lock shows in the fill and the text colour alone.
        if (on_page) canvas.draw_rect(chip, with_alpha(accent, 0.9), false, 3.0f);
        else canvas.draw_rect(chip, with_alpha(accent, unlocked ? 0.48 : 0.18), false, 1.0f);
        // Numbered by position plus one, like the card's badge, so a chip and its card carry the
        // same number.
        canvas.draw_string({chip.position.x, chip.position.y + 22.0f},
                           plume::fmt("%02d  %s", int64_t(i + 1), difficulty_short_label(id)), 12,
                           unlocked ? VALUE : GREYED, TextAlign::CENTER, chip.size.x, chip.size.x - 10.0f);
    }
}

}  // namespace marrowby
