// The security depot: the hub's four cards, the paged equipment shop and its purchase
// confirmation, each under the currency strip.
#include <algorithm>
#include <string>
#include <vector>

#include "game/ui_formatting.hpp"
#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/render/render_palette.hpp"
#include "runtime/render/runtime_render.hpp"
#include "game/content_megapack.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

using plume::Color;
using plume::Rect2;
using plume::TextAlign;

const Color CURRENCY = Color::from_hex("#dfe970");
using render_palette::CARD_FILL;
const Color MEGA_VIOLET = Color::from_hex("#8e72a6");
const Color OWNED_GREEN = Color::from_hex("#dce870");
const Color PLAIN_GREY = Color::from_hex("#53656a");

// Holds bare pointers to string literals, which live as long as the program, so the table below
// can be constexpr and owns nothing.
struct HubCard {
    const char* title;
    const char* description;
};
// Position ties a card to its rectangle in depot_rects() and its footer in draw_depot, so
// reordering the cards means reordering those too.
constexpr HubCard HUB_CARDS[] = {
    {"TRAINING / OFFICER SKILLS",
     "Train each Officer independently, equip four skills, and save complete Officer Class presets."},
    {"WEAPONS / TOOLS / SPECIAL",
     "Buy tools, weapons, consumables, and special equipment for the two-hand loadout system."},
    {"OFFICERS", "Unlock Officers. Each Officer remembers their own saved loadout."},
    {"DOWNLOADABLE CONTENT / RESOURCE PACKS",
     "Optional Base / High / Ultra resource packs: sharper art and richer sound for the same shifts, downloaded "
     "only if you want them."},
};

// A save with no owned_items, or with something other than an array there, counts as owning
// nothing.
bool owns(const plume::Dictionary& save, const std::string& item_id) {
    const plume::Variant owned = save.get("owned_items", plume::Array());
    return owned.is_array() && owned.arr().has(item_id);
}

}  // namespace

// An item belongs to the mega pack when the pack returns a non-empty definition for its id. With
// no pack loaded the answer is false for any id.
bool RuntimeRender::is_megapack_equipment(const std::string& item_id) {
    return content_megapack && !content_megapack->item_definition(item_id).empty();
}

// y is the baseline of the text, not the top of the strip: the panel starts 24 above it and is 38
// high, so a y of 100 covers 76 to 114.
void RuntimeRender::draw_depot_currency_bar(double y) {
    if (!draw_canvas) return;
    const Rect2 strip(250, float(y) - 24.0f, 780, 38);
    draw_panel(strip, Color(0.025, 0.04, 0.045, 0.92), Color::from_hex("#4f6266"), 1.0);
    draw_canvas->draw_string(
        {strip.position.x, float(y)},
        plume::fmt("SHIFT CREDITS: %d    //    EMPLOYEE APPRECIATION POINTS: %d", save_data.get("credits", 0).as_int(),
                   save_data.get("employee_appreciation_points", 0).as_int()),
        15, CURRENCY, TextAlign::CENTER, strip.size.x, strip.size.x - 20.0f);
}

void RuntimeRender::draw_depot() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    draw_security_background();
    draw_cctv_overlay();
    draw_header("SECURITY DEPOT");
    draw_depot_currency_bar();

    // One footer per entry of HUB_CARDS, in the same order. The loop's limit does not look at this
    // array, so adding a card without a footer would read past its end.
    const std::string footers[] = {
        plume::fmt("%d SKILLS // 4 ACTIVE // OPEN", int64_t(training_skill_defs.size())),
        plume::fmt("%d DEPOT ITEMS // OPEN", int64_t(shop_items.size())),
        plume::fmt("%d OFFICERS // OPEN", int64_t(skins.size())),
        "OPEN",
    };
    const plume::Array rects = depot_rects();
    // Stops at the shorter of the two lists, so a card without a rectangle is left out and a spare
    // rectangle stays empty.
    for (size_t i = 0; i < std::min(rects.size(), std::size(HUB_CARDS)); ++i) {
        const Rect2 r = rects[i].as_rect2();
        // The violet colours follow the position, not the title, so this index has to move with
        // the resource pack card.
        const bool packs = i == 3;
        const float x = r.position.x, y = r.position.y, w = r.size.x, h = r.size.y;
        draw_panel(r, Color(0.03, 0.05, 0.055, 0.94), Color::from_hex(packs ? "#7c6bd8" : "#63777a"), 3.0);
        canvas.draw_string({x + 16.0f, y + 42.0f}, HUB_CARDS[i].title, 20,
                           Color::from_hex(packs ? "#cbbcff" : "#e4e976"), TextAlign::CENTER, w - 32.0f, w - 32.0f);
        draw_multiline_text(HUB_CARDS[i].description, {x + 26.0f, y + 76.0f}, w - 52.0f, 14, Color::from_hex("#aebbbc"),
                            4);
        canvas.draw_string({x + 16.0f, y + h - 18.0f}, footers[i], 13, Color::from_hex("#78ced6"), TextAlign::CENTER,
                           w - 32.0f, w - 32.0f);
    }
}

void RuntimeRender::draw_depot_items() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    draw_security_background();
    draw_cctv_overlay();
    draw_header("SECURITY DEPOT // EQUIPMENT");
    draw_depot_currency_bar();
    canvas.draw_string({0, 154}, "Bought equipment and the mega pack's equipment are equipped while clocking in.", 14,
                       Color::from_hex("#9fadaf"), TextAlign::CENTER, 1280.0f, 1200.0f);

    // The page is clamped where it is shown, and the clamped value kept.
    const int64_t count = int64_t(shop_items.size());
    // Division rounded up: one item more than a full page gives two pages. The floor of 1 covers
    // an empty shop, where zero pages would make the upper limit of the clamp -1, below its lower
    // limit, which std::clamp does not allow.
    const int64_t pages = std::max<int64_t>(1, (count + DEPOT_ITEMS_PER_PAGE - 1) / DEPOT_ITEMS_PER_PAGE);
    // Drawing changes state here: a page number left too high after the list shrinks is pulled
    // back to the last page.
    depot_page = std::clamp<int64_t>(depot_page, 0, pages - 1);
    const int64_t first = depot_page * DEPOT_ITEMS_PER_PAGE;
    const int64_t last = std::min(count, first + DEPOT_ITEMS_PER_PAGE);
    const plume::Array rects = shop_item_rects();
    // i counts through the whole shop while the rectangles start again at zero on each page, hence
    // i - first. The second condition stops at the last slot if there are fewer slots than items.
    for (int64_t i = first; i < last && size_t(i - first) < rects.size(); ++i)
        draw_shop_item_card(i, rects[size_t(i - first)].as_rect2());

    if (pages > 1) {
        const plume::Dictionary controls = depot_page_controls();
        const Rect2 prev = controls.get("prev").as_rect2(), next = controls.get("next").as_rect2();
        draw_button(prev, "< DEPOT", false, 13);
        draw_button(next, "DEPOT >", false, 13);
        // The page text is centred in the space between the right edge of one button and the left
        // edge of the other, so it follows them if they move.
        const float gap_x = prev.position.x + prev.size.x;
        canvas.draw_string({gap_x, next.position.y + next.size.y / 2.0f + 4.0f},
                           plume::fmt("PAGE %d / %d", depot_page + 1, pages), 12, Color::from_hex("#8fa0a4"),
                           TextAlign::CENTER, next.position.x - gap_x, next.position.x - gap_x);
    }
    // Has to come after the cards and page buttons, because it dims all that is already drawn.
    draw_shop_purchase_confirmation();
    // A refused purchase is told in the centred stack, over the dialog.
    draw_floaters();
}

// Expects a canvas and an index inside shop_items and checks neither; draw_depot_items ensures
// both before calling.
void RuntimeRender::draw_shop_item_card(int64_t index, Rect2 r) {
    plume::Canvas& canvas = *draw_canvas;
    const plume::Dictionary item = shop_items[size_t(index)].as_dictionary();
    const std::string id = item.get("id", "").as_string();
    const bool mega = is_megapack_equipment(id);
    const bool owned = owns(save_data, id);
    const int64_t price = item.get("price", 0).as_int();
    const float x = r.position.x, y = r.position.y, w = r.size.x, h = r.size.y;

    // The pack's colour comes first, so a pack item keeps violet whatever item_is_available says.
    // The outline asks about availability, while the status line below asks about ownership.
    draw_panel(r, CARD_FILL, mega ? MEGA_VIOLET : item_is_available(id) ? OWNED_GREEN : PLAIN_GREY, 2.0);
    draw_item_icon(id, {x + 36.0f, y + 48.0f}, 0.76);

    const float tx = x + 72.0f, tw = w - 82.0f;
    const std::string name = item.get("name", id).as_string();
    draw_multiline_text(name, {tx, y + 20.0f}, tw, 13, Color::from_hex("#e4e8de"), 2);
    // Finds the last line of the name so that the category and description move down with it: y +
    // 20 for one line, y + 40 for two. The wrap arguments have to match those of the call above.
    // An empty name may wrap to no lines, and the clamp to 1 keeps the unsigned subtraction from
    // wrapping round to a huge number.
    const float name_bottom =
        y + 20.0f +
        20.0f * float(std::clamp<size_t>(MarrowbyUiFormatting::wrap_lines(name, tw, 13, 2).size(), 1, 2) - 1);
    canvas.draw_string({tx, name_bottom + 16.0f}, plume::to_upper(item.get("category", "").as_string()), 11,
                       Color::from_hex("#75ccd5"), TextAlign::LEFT, -1.0f, tw);
    draw_multiline_text(item.get("desc", "").as_string(), {tx, name_bottom + 30.0f}, tw, 9, Color::from_hex("#99a7a8"),
                        3);

    std::string status;
    // The order decides the text. Bolt cutters come before the ownership test because they are
    // sold in charges, so they show their count and price even when listed as owned. Ownership
    // comes before price, so an owned free item reads "OWNED".
    if (mega) status = "ACTIVE // EQUIP IN LOADOUT";
    else if (id == "bolt_cutters")
        status = plume::fmt("CUTTERS x%d // +3 FOR %d CREDITS", get_bolt_cutter_count(), price);
    else if (owned) status = "OWNED";
    else if (price == 0) status = "FREE";
    else status = plume::fmt("%d CREDITS", price);
    canvas.draw_string({x + 12.0f, y + h - 7.0f}, status, 11, Color::from_hex(mega ? "#d7a7ff" : "#dfe970"),
                       TextAlign::LEFT, -1.0f, w - 24.0f);
}

void RuntimeRender::draw_shop_purchase_confirmation() {
    if (!draw_canvas) return;
    // An index outside the list, such as a negative one, means no purchase is waiting and no
    // dialog is drawn.
    if (pending_shop_purchase_index < 0 || pending_shop_purchase_index >= int64_t(shop_items.size())) return;
    plume::Canvas& canvas = *draw_canvas;
    const plume::Dictionary item = shop_items[size_t(pending_shop_purchase_index)].as_dictionary();
    const std::string id = item.get("id", "").as_string();
    const plume::Dictionary rects = shop_purchase_confirm_rects();
    const Rect2 panel = rects.get("panel").as_rect2();

    // Covers the full 1280 by 720 area and leaves the shop dimly visible behind the panel, which
    // is drawn next.
    canvas.draw_rect(Rect2(0, 0, 1280, 720), Color(0, 0, 0, 0.64), true);
    draw_panel(panel, CARD_FILL, Color::from_hex("#d9c35e"), 4.0);
    const float x = panel.position.x, y = panel.position.y, w = panel.size.x;
    canvas.draw_string({x + 20.0f, y + 50.0f}, "CONFIRM EQUIPMENT PURCHASE", 23, Color::from_hex("#e8ea80"),
                       TextAlign::CENTER, w - 40.0f, w - 40.0f);
    draw_item_icon(id, {640.0f, y + 112.0f}, 1.05);

    // A name that is absent, not a string or empty gives way to the id.
    const plume::Variant name_v = item.get("name", plume::Variant());
    const std::string name = name_v.is_string() && !name_v.str().empty() ? name_v.str() : id;
    // Wrapped here so that each line can be centred by itself. At most two lines come back, with
    // baselines at y + 186 and y + 213, which leaves room above the cost at y + 262.
    const std::vector<std::string> lines = MarrowbyUiFormatting::wrap_lines(name, w - 80.0f, 20, 2);
    for (size_t i = 0; i < lines.size(); ++i)
        canvas.draw_string({x + 40.0f, y + 186.0f + 27.0f * float(i)}, lines[i], 20, Color::from_hex("#e4e8de"),
                           TextAlign::CENTER, w - 80.0f, w - 80.0f);
    const int64_t price = item.get("price", 0).as_int();
    const std::string cost = id == "bolt_cutters" ? plume::fmt("BUY +3 CUTTER CHARGES // %d CREDITS", price)
                                                  : plume::fmt("COST // %d CREDITS", price);
    canvas.draw_string({x + 20.0f, y + 262.0f}, cost, 17, Color::from_hex("#f0c968"), TextAlign::CENTER, w - 40.0f,
                       w - 40.0f);

    draw_button(rects.get("confirm").as_rect2(), "CONFIRM PURCHASE", true, 16);
    draw_button(rects.get("cancel").as_rect2(), "CANCEL", false, 16);
}

}  // namespace marrowby
