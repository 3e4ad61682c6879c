/*
 * Works out where the controls of the runtime's screens stand, in canvas units. Fixed controls are
 * plain constants, while cards and rows that depend on a table are computed from its size and the
 * current page. Arrays carry meaning by position and dictionaries by key, and screen_controls
 * names its controls by those positions and keys, so reordering a list or renaming a key here
 * changes what a tap does. Methods built on visible_indices also write the page member they read.
 */
#include <algorithm>

#include "runtime/layout/runtime_layout.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Rect2;

namespace {

// Keeps the order given; callers treat the position as the identity of the card.
Array rect_list(std::initializer_list<Rect2> rects) {
    Array out;
    for (const Rect2& r : rects) out.push_back(r);
    return out;
}

Dictionary keyed(std::initializer_list<std::pair<const char*, Rect2>> rects) {
    Dictionary out;
    for (const auto& [key, r] : rects) out.set(key, r);
    return out;
}

// Rounds up, with at least one page. With 4 per page, 8 rows give 11 / 4 = 2 pages, 9 rows give 12
// / 4 = 3, and none give 0, raised to 1. `per_page` must be above 0, as it is the divisor.
int64_t page_count(int64_t count, int64_t per_page) {
    return std::max<int64_t>(1, (std::max<int64_t>(0, count) + per_page - 1) / per_page);
}

// The indices 0 .. count - 1 that fall on `page`; the page is first brought back into range, so
// a page left too high after its table shrank is mended by the next draw or tap.
Array visible_indices(int64_t& page, int64_t count, int64_t per_page) {
    // `page` is a reference, so the caller's member is changed. page_count never falls below 1,
    // which keeps the upper bound at 0 or more and the clamp valid. Page 5 of 9 rows at 4 per page
    // becomes page 2.
    page = std::clamp<int64_t>(page, 0, page_count(count, per_page) - 1);
    Array out;
    // The smaller bound cuts the last page short: page 2 of 9 rows at 4 per page runs from 8 up to
    // 9 and holds the index 8 alone.
    for (int64_t i = page * per_page; i < std::min(count, (page + 1) * per_page); ++i) out.push_back(i);
    return out;
}

// Column i mod `columns`, row i div `columns`, at the given pitches.
Array grid(int64_t count, int64_t columns, double x, double y, double pitch_x, double pitch_y, double w, double h) {
    // A pitch runs from one left or top edge to the next, so the gap is the pitch less the size. A
    // count of 0 gives an empty list; `columns` must not be 0.
    Array out;
    for (int64_t i = 0; i < count; ++i)
        out.push_back(Rect2(x + pitch_x * double(i % columns), y + pitch_y * double(i / columns), w, h));
    return out;
}

// A row of n equal cards centred on the canvas width.
Array centred_row(int64_t n, double y, double w, double h, double gap) {
    // There is one gap fewer than there are cards: 3 cards of 350 with gaps of 28 take 1050 + 56 =
    // 1106. The inner maximum keeps an empty row from counting a gap of -1.
    const double total = double(n) * w + double(std::max<int64_t>(0, n - 1)) * gap;
    const double x0 = (RuntimeState::W - total) / 2.0;
    Array out;
    for (int64_t i = 0; i < n; ++i) out.push_back(Rect2(x0 + double(i) * (w + gap), y, w, h));
    return out;
}

// A card's bottom-anchored buttons, placed from its left edge so they move with it.
Dictionary card_buttons(Rect2 card, double up, double h,
                        std::initializer_list<std::tuple<const char*, double, double>> buttons) {
    // `up` is measured from the card's bottom edge to the top of the button, not to its foot. A
    // class card at y 170, 205 high, with `up` 48 puts the buttons at 327; being 34 high, they end
    // 14 above the card's edge.
    const double y = double(card.position.y) + double(card.size.y) - up;
    Dictionary out;
    for (const auto& [key, dx, w] : buttons) out.set(key, Rect2(double(card.position.x) + dx, y, w, h));
    return out;
}

}  // namespace

// The one place that sets a public lobby row, used both for the full list of rows and for the tap
// areas, so the two cannot drift apart. Row 3 starts at 450 + 156 = 606, and rows are 8 apart.
Rect2 RuntimeLayout::public_lobby_row_rect(int64_t i) { return Rect2(140, 450 + 52 * i, 1000, 44); }

// ---- common controls and in-shift buttons ----

Rect2 RuntimeLayout::back_rect() { return Rect2(46, 42, 145, 52); }
Rect2 RuntimeLayout::pause_rect() { return Rect2(1176, 26, 62, 52); }
Array RuntimeLayout::upgrade_card_rects() {
    return rect_list({Rect2(95, 238, 340, 330), Rect2(470, 238, 340, 330), Rect2(845, 238, 340, 330)});
}
Rect2 RuntimeLayout::parkour_vault_rect() { return Rect2(1050, 522, 170, 52); }
Rect2 RuntimeLayout::park_vehicle_rect() { return Rect2(1020, 590, 190, 58); }

// ---- security depot and its screens ----

Array RuntimeLayout::depot_rects() {
    // Left to right, then down. screen_controls names these cards by position, from TRAINING to
    // RESOURCE PACKS.
    return rect_list(
        {Rect2(115, 190, 500, 185), Rect2(665, 190, 500, 185), Rect2(115, 405, 500, 185), Rect2(665, 405, 500, 185)});
}
// Always a full page of cells. Cell 5 is column 1 of row 1, at x 42 + 309 = 351 and y 158 + 128 =
// 286.
Array RuntimeLayout::shop_item_rects() { return grid(DEPOT_ITEMS_PER_PAGE, 4, 42, 158, 309, 128, 285, 120); }
Dictionary RuntimeLayout::depot_page_controls() {
    return keyed({{"prev", Rect2(450, 560, 150, 40)}, {"next", Rect2(680, 560, 150, 40)}});
}
// "panel" is the dialog's own area and encloses the two buttons; screen_controls gives it no name.
Dictionary RuntimeLayout::shop_purchase_confirm_rects() {
    return keyed({{"panel", Rect2(335, 175, 610, 380)},
                  {"confirm", Rect2(390, 465, 230, 58)},
                  {"cancel", Rect2(660, 465, 230, 58)}});
}
Array RuntimeLayout::officer_depot_visible_indices() {
    return visible_indices(officer_depot_page, int64_t(skins.size()), OFFICERS_PER_DEPOT_PAGE);
}
Dictionary RuntimeLayout::officer_depot_page_controls() {
    return keyed({{"prev", Rect2(415, 570, 120, 36)}, {"next", Rect2(745, 570, 120, 36)}});
}
Array RuntimeLayout::uniform_rects() {
    // At least 1, since the next line divides by it. The call also brings officer_depot_page back
    // into range.
    const int64_t n = std::max<int64_t>(1, int64_t(officer_depot_visible_indices().size()));
    // The cards share a strip 1164 wide, less the gaps of 14. Four cards are (1164 - 42) / 4 =
    // 280.5 wide and one card is 1164, so the row ends at 58 + 1164 = 1222 for any number of
    // cards.
    const double c = (1164.0 - 14.0 * double(n - 1)) / double(n);
    Array out;
    for (int64_t i = 0; i < n; ++i) out.push_back(Rect2(58.0 + double(i) * (c + 14.0), 214, c, 344));
    return out;
}
Dictionary RuntimeLayout::officer_customize_nav_rects() {
    return keyed({{"training", Rect2(325, 610, 250, 48)},
                  {"classes", Rect2(595, 610, 250, 48)},
                  {"prestige", Rect2(865, 610, 250, 48)}});
}
Dictionary RuntimeLayout::loadout_control_rects(const std::string& slot) {
    // Any slot name other than "right" or "special" falls to the top row, and that is how "left"
    // gets its place.
    const double y = slot == "right" ? 460 : slot == "special" ? 530 : 390;
    return keyed(
        {{"left", Rect2(325, y, 60, 52)}, {"center", Rect2(395, y, 490, 52)}, {"right", Rect2(895, y, 60, 52)}});
}
Array RuntimeLayout::officer_class_rects() {
    return rect_list(
        {Rect2(55, 170, 565, 205), Rect2(660, 170, 565, 205), Rect2(55, 405, 565, 205), Rect2(660, 405, 565, 205)});
}
Dictionary RuntimeLayout::officer_class_action_rects(Rect2 card) {
    // The offsets leave 12 between buttons: 18 + 160 = 178, then 190, and 190 + 190 = 380, then
    // 392. The last ends at 547 of a card 565 wide, so a wider button needs the others moved.
    return card_buttons(card, 48, 34, {{"apply", 18, 160}, {"save", 190, 190}, {"clear", 392, 155}});
}
Rect2 RuntimeLayout::prestige_buy_rect() { return Rect2(75, 535, 310, 58); }
Array RuntimeLayout::prestige_equipment_control_rects() {
    Array out;
    for (int64_t i = 0; i < PRESTIGE_MAX; ++i) {
        const double y = 185 + 78 * double(i);
        out.push_back(keyed(
            {{"left", Rect2(470, y, 54, 48)}, {"center", Rect2(534, y, 520, 48)}, {"right", Rect2(1064, y, 54, 48)}}));
    }
    return out;
}
Array RuntimeLayout::training_skill_card_rects() {
    // A full page of cells as well; callers must stop at the number of skills on the page.
    return grid(TRAINING_SKILLS_PER_PAGE, 4, 35, 340, 309, 170, 285, 158);
}
Dictionary RuntimeLayout::training_skill_action_rects(Rect2 card) {
    return card_buttons(card, 39, 29, {{"train", 12, 124}, {"equip", 146, 127}});
}
Dictionary RuntimeLayout::training_page_controls() {
    return keyed({{"prev", Rect2(930, 300, 112, 34)}, {"next", Rect2(1082, 300, 112, 34)}});
}
Rect2 RuntimeLayout::dlc_refresh_rect() { return Rect2(970, 126, 190, 42); }
Rect2 RuntimeLayout::dlc_account_rect() { return Rect2(110, 126, 360, 42); }
Array RuntimeLayout::dlc_pack_button_rects() {
    return rect_list({Rect2(75, 546, 230, 48), Rect2(475, 546, 230, 48), Rect2(875, 546, 230, 48)});
}
Array RuntimeLayout::dlc_pack_remove_rects() {
    // Entry i belongs to the same pack as entry i of dlc_pack_button_rects and starts 10 to the
    // right of that button: 75 + 230 = 305, then 315.
    return rect_list({Rect2(315, 546, 90, 48), Rect2(715, 546, 90, 48), Rect2(1115, 546, 90, 48)});
}

// ---- security database ----

Array RuntimeLayout::database_category_rects() { return grid(4, 4, 60, 118, 295, 0, 270, 54); }
// `count` is the number of entries on the page, not in the category. Entry 3 is column 1 of row 1,
// at x 62 + 225 = 287 and y 202 + 108 = 310.
Array RuntimeLayout::database_entry_rects(int64_t count) {
    return grid(std::max<int64_t>(0, count), 2, 62, 202, 225, 108, 205, 94);
}
Rect2 RuntimeLayout::database_prev_rect() { return Rect2(62, 640, 100, 38); }
Rect2 RuntimeLayout::database_next_rect() { return Rect2(372, 640, 100, 38); }
int64_t RuntimeLayout::database_total_pages(int64_t count) { return page_count(count, DATABASE_ENTRIES_PER_PAGE); }

// ---- clock-in and run set-up ----

Array RuntimeLayout::player_mode_rects() { return rect_list({Rect2(120, 180, 470, 410), Rect2(690, 180, 470, 410)}); }
Array RuntimeLayout::mode_rects() { return grid(int64_t(game_mode_defs.size()), 4, 43, 195, 304, 198, 282, 176); }
Array RuntimeLayout::story_level_rects() {
    // The first level has the wide card on top; levels 2 to 5 share the row beneath it.
    return rect_list({Rect2(85, 175, 1110, 170), Rect2(85, 375, 250, 190), Rect2(365, 375, 250, 190),
                      Rect2(645, 375, 250, 190), Rect2(925, 375, 250, 190)});
}
Array RuntimeLayout::map_select_rects() {
    // Capped at one page of cards, and with no visible maps the list is empty, unlike the officer
    // and difficulty cards, which keep one.
    const int64_t n = std::min<int64_t>(MAPS_PER_SELECT_PAGE, int64_t(get_visible_map_select_defs().size()));
    return grid(n, 3, 235, 125, 280, 265, 250, 250);
}
Dictionary RuntimeLayout::map_select_page_controls() {
    return keyed({{"prev", Rect2(385, 650, 170, 38)}, {"next", Rect2(725, 650, 170, 38)}});
}
int64_t RuntimeLayout::difficulty_select_pages() {
    return page_count(int64_t(difficulty_defs.size()), DIFFICULTIES_PER_SELECT_PAGE);
}
Array RuntimeLayout::difficulty_visible_indices() {
    return visible_indices(difficulty_select_page, int64_t(difficulty_defs.size()), DIFFICULTIES_PER_SELECT_PAGE);
}
Array RuntimeLayout::difficulty_rects() {
    // Still one centred card with nothing on the page: callers pair cards with visible indices.
    const int64_t n = std::max<int64_t>(1, int64_t(difficulty_visible_indices().size()));
    return centred_row(n, 134, 350, 424, 28);
}
Dictionary RuntimeLayout::difficulty_page_controls() {
    return keyed({{"prev", Rect2(344, 575, 190, 42)}, {"next", Rect2(746, 575, 190, 42)}});
}
Array RuntimeLayout::difficulty_progression_rects() {
    // Sized by the whole table and not by the page, so a chip keeps its place while the cards
    // change.
    return centred_row(int64_t(difficulty_defs.size()), 650, 148, 34, 8);
}
Array RuntimeLayout::officer_select_visible_indices() {
    return visible_indices(officer_select_page, int64_t(skins.size()), OFFICERS_PER_SELECT_PAGE);
}
Dictionary RuntimeLayout::officer_select_page_controls() {
    return keyed({{"prev", Rect2(470, 352, 105, 28)}, {"next", Rect2(705, 352, 105, 28)}});
}
Array RuntimeLayout::officer_select_rects() {
    const int64_t n = std::max<int64_t>(1, int64_t(officer_select_visible_indices().size()));
    // Cards are at most 188 wide. Six would have room for (1180 - 50) / 6 = 188.3 and stay at 188;
    // seven shrink to (1180 - 60) / 7 = 160. A short row starts at x 50 and is not centred.
    const double c = std::min(188.0, (1180.0 - 10.0 * double(n - 1)) / double(n));
    Array out;
    for (int64_t i = 0; i < n; ++i) out.push_back(Rect2(50.0 + double(i) * (c + 10.0), 126, c, 220));
    return out;
}
Dictionary RuntimeLayout::officer_select_quick_rects() {
    return keyed({{"training", Rect2(70, 615, 300, 50)}, {"classes", Rect2(910, 615, 300, 50)}});
}
Rect2 RuntimeLayout::start_shift_rect() { return Rect2(465, 610, 350, 62); }

// ---- multiplayer ----

Array RuntimeLayout::multiplayer_entry_rects() {
    return rect_list({Rect2(180, 220, 420, 300), Rect2(680, 220, 420, 300)});
}
Dictionary RuntimeLayout::multiplayer_create_controls() {
    return keyed({{"privacy", Rect2(275, 205, 730, 72)},
                  {"minus", Rect2(410, 320, 70, 58)},
                  {"plus", Rect2(800, 320, 70, 58)},
                  {"name", Rect2(410, 405, 460, 58)},
                  {"reroll", Rect2(885, 405, 120, 58)},
                  {"create", Rect2(430, 520, 420, 66)}});
}
Dictionary RuntimeLayout::multiplayer_join_controls() {
    return keyed({{"code", Rect2(360, 165, 560, 70)},
                  {"paste", Rect2(940, 165, 150, 70)},
                  {"join", Rect2(430, 255, 420, 62)},
                  {"refresh", Rect2(430, 330, 420, 52)}});
}
Array RuntimeLayout::multiplayer_public_lobby_rects() {
    Array rows;
    // Gives all the rows that can be listed, however many lobbies there are; screen_controls asks
    // for single rows instead and stops at the last lobby.
    for (int64_t i = 0; i < MAX_LISTED_PUBLIC_LOBBIES; ++i) rows.push_back(public_lobby_row_rect(i));
    return rows;
}
// A single row of four, so the vertical pitch is never used and can be 0.
Array RuntimeLayout::multiplayer_lobby_slot_rects() { return grid(4, 4, 55, 185, 300, 0, 270, 302); }
Dictionary RuntimeLayout::multiplayer_lobby_button_rects() {
    return keyed({{"configure", Rect2(55, 555, 270, 56)},
                  {"loadout", Rect2(355, 555, 270, 56)},
                  {"ready", Rect2(655, 555, 270, 56)},
                  {"start", Rect2(955, 555, 270, 56)},
                  {"leave", Rect2(55, 627, 240, 48)},
                  {"copy_code", Rect2(315, 627, 240, 48)}});
}

// ---- settings ----

Rect2 RuntimeLayout::settings_update_rect() { return Rect2(1015, 42, 215, 52); }
Array RuntimeLayout::settings_rects() {
    // The developer server selector adds a ninth row, so the rows close up.
    if (mp_network_selector_enabled) return grid(9, 1, 290, 92, 0, 60, 700, 48);
    // Both forms fill nearly the same height: eight rows end at 101 + 7 * 66 + 52 = 615, nine at
    // 92 + 8 * 60 + 48 = 620.
    return grid(8, 1, 290, 101, 0, 66, 700, 52);
}
// Tighter than the full settings screen: the last row starts at 210 + 7 * 45 = 525 and ends at
// 563. screen_controls reads eight rows here, so the count must change in both places.
Array RuntimeLayout::pause_settings_rects() { return grid(8, 1, 290, 210, 0, 45, 700, 38); }

}  // namespace marrowby
