// Between-run officer screens: the depot's officer list and its purchase dialog, the selected
// officer's loadout, its prestige slots and the four saved classes.
#include <algorithm>
#include <string>
#include <vector>

#include "game/ui_formatting.hpp"
#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/render/render_palette.hpp"
#include "runtime/render/runtime_render.hpp"

namespace marrowby {

namespace {

using plume::Color;
using plume::Rect2;
using plume::TextAlign;
using plume::Vector2;

using render_palette::CARD_FILL;
using render_palette::PLAIN_OUTLINE;
using render_palette::SELECTED_OUTLINE;
const Color LIGHT_TEXT = render_palette::LIGHT;
const Color BODY_TEXT = Color::from_hex("#99a7a8");
using render_palette::CYAN;
using render_palette::DIM_TEXT;
using render_palette::YELLOW;
const Color GOLD = Color::from_hex("#f0c968");
const Color GREY = Color::from_hex("#8fa0a4");

// Reads a value as text only if it really is a string; null, numbers and other types become empty.
// The screens below lean on this, since an empty result is how they recognise a missing name, an
// empty slot or an unused class.
std::string text_of(const plume::Variant& v) { return v.is_string() ? v.str() : std::string(); }

// Wrapped lines centred in `width` from `x`, `step` apart from the first baseline `y`.
void draw_centred_lines(plume::Canvas& canvas, const std::string& text, float x, float y, float width, int size,
                        int64_t max_lines, float step, Color colour) {
    // The same width is used for wrapping and for centring, so a line that fits the wrap also fits
    // its column. Baselines run down from y: with y at 186 and a step of 22, the second line sits
    // at 208.
    const std::vector<std::string> lines = MarrowbyUiFormatting::wrap_lines(text, width, size, max_lines);
    for (size_t i = 0; i < lines.size(); ++i)
        canvas.draw_string({x, y + step * float(i)}, lines[i], size, colour, TextAlign::CENTER, width, width);
}

// Scales are chosen by officer id so that figures of different build suit the same card. An id not
// listed here gets 1.55, so a new officer needs an entry only if that size does not fit.
double uniform_preview_scale(const std::string& id) {
    if (id == "vell") return 1.74;
    if (id == "hazmat" || id == "knight" || id == "cyborg" || id == "violet_9") return 1.48;
    if (id == "alien_officer") return 1.5;
    return 1.55;
}

}  // namespace

// The shared backdrop of the officer screens. It has to run before anything else on the screen,
// because later drawing lands on top. It does not check draw_canvas itself; the callers here
// return early when that is null.
void RuntimeRender::draw_menu_screen_frame(const std::string& title) {
    draw_security_background();
    draw_cctv_overlay();
    draw_header(title);
    draw_depot_currency_bar();
}

void RuntimeRender::draw_uniform_preview(plume::Vector2 pos, plume::Dictionary officer) {
    if (!draw_canvas) return;
    const std::string id = text_of(officer.get("id", ""));
    draw_modular_humanoid({pos.x, pos.y + 6.0f}, id, "front", 0.0, false, uniform_preview_scale(id), Color::white(),
                          true);
}

// Draws one page of officer cards, then the page strip, the purchase dialog and the floaters, in
// that order so that each can cover what came before.
void RuntimeRender::draw_uniforms() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    draw_menu_screen_frame("OFFICERS");

    // These are indices into skins, not officers. Entry i is drawn in card rectangle i, so the two
    // arrays have to be in the same order.
    const plume::Array shown = officer_depot_visible_indices();
    const plume::Array cards = uniform_rects();
    const std::string selected_id = text_of(save_data.get("selected_skin", ""));
    for (size_t i = 0; i < std::min(shown.size(), cards.size()); ++i) {
        const int64_t index = shown[i].as_int();
        // A bad index or a malformed record leaves its card blank. The officers after it keep
        // their own places, because the card is chosen by i and not by how many were drawn.
        if (index < 0 || index >= int64_t(skins.size()) || !skins[size_t(index)].is_dictionary()) continue;
        const plume::Dictionary officer = skins[size_t(index)].as_dictionary();
        const Rect2 r = cards[i].as_rect2();
        const float x = r.position.x, y = r.position.y, w = r.size.x, h = r.size.y;
        const std::string id = text_of(officer.get("id", ""));
        const bool selected = id == selected_id;
        const bool available = officer_is_available(id);
        const int64_t price = officer.get("price", 0).as_int();

        draw_panel(r, CARD_FILL, selected ? SELECTED_OUTLINE : PLAIN_OUTLINE, selected ? 4.0 : 2.0);
        draw_uniform_preview({x + w / 2.0f, y + 92.0f}, officer);
        draw_centred_lines(canvas, text_of(officer.get("name", "")), x + 14.0f, y + 186.0f, w - 28.0f, 16, 2, 22.0f,
                           LIGHT_TEXT);
        draw_multiline_text(text_of(officer.get("desc", "")), {x + 14.0f, y + 238.0f}, w - 28.0f, 12, BODY_TEXT, 4);

        std::string status;
        // The order of these tests decides the label. Selection wins over availability, and an
        // officer who is not yet available shows the unlock condition before any price, so BUY
        // appears only once the unlock is met.
        if (selected) status = "CUSTOMIZE LOADOUT";
        else if (available) status = "SELECT + CUSTOMIZE";
        else if (!skin_unlock_available(officer)) status = skin_unlock_text(officer);
        else status = plume::fmt("BUY // %d CREDITS", price);
        canvas.draw_string({x + 10.0f, y + h - 16.0f}, status, 12, selected ? YELLOW : CYAN, TextAlign::CENTER,
                           w - 20.0f, w - 20.0f);

        // The tag follows the BUY case but also needs a price above zero, so an officer who costs
        // nothing gets no price tag.
        if (!available && skin_unlock_available(officer) && price > 0) {
            // The tag is 118 wide and starts 128 in from the right, which leaves a margin of 10.
            // On a card spanning 100 to 340 it runs from 212 to 330.
            const Rect2 tag(x + w - 128.0f, y + 10.0f, 118.0f, 28.0f);
            draw_panel(tag, Color(0.02, 0.04, 0.045, 0.94), Color::from_hex("#d9c35e"), 2.0);
            canvas.draw_string({tag.position.x, tag.position.y + 19.0f}, plume::fmt("%d CREDITS", price), 11, GOLD,
                               TextAlign::CENTER, tag.size.x, tag.size.x - 10.0f);
        }
    }
    // Rounds up so that a partly filled last page still counts. If a page held 8, then 17 officers
    // would give (17 + 7) / 8 = 3 pages. The lower bound of 1 covers an empty list.
    const int64_t pages =
        std::max<int64_t>(1, (int64_t(skins.size()) + OFFICERS_PER_DEPOT_PAGE - 1) / OFFICERS_PER_DEPOT_PAGE);
    if (pages > 1)
        draw_page_strip(officer_depot_page_controls(), "< OFFICERS", "OFFICERS >", officer_depot_page, pages, 12);

    // Called on every draw, since it returns at once when no purchase is pending. It must follow
    // the cards and the page strip, or they would be painted over the dialog.
    draw_officer_purchase_confirmation();
    draw_floaters();
}

void RuntimeRender::draw_officer_purchase_confirmation() {
    if (!draw_canvas) return;
    // A negative index means that no dialog is open. The upper bound keeps an index that no longer
    // fits the list from reading past its end.
    if (pending_officer_purchase_index < 0 || pending_officer_purchase_index >= int64_t(skins.size())) return;
    plume::Canvas& canvas = *draw_canvas;
    const plume::Dictionary officer = skins[size_t(pending_officer_purchase_index)].as_dictionary();
    const plume::Dictionary rects = officer_purchase_confirm_rects();
    const Rect2 panel = rects.get("panel").as_rect2();
    const float x = panel.position.x, y = panel.position.y, w = panel.size.x;

    // Darkens the whole 1280 by 720 screen at 64 percent opacity, so the cards stay faintly
    // visible behind. It has to come before the panel, which would otherwise be dimmed too.
    canvas.draw_rect(Rect2(0, 0, 1280, 720), Color(0, 0, 0, 0.64), true);
    draw_panel(panel, CARD_FILL, Color::from_hex("#d9c35e"), 4.0);
    canvas.draw_string({x + 20.0f, y + 50.0f}, "CONFIRM OFFICER PURCHASE", 24, Color::from_hex("#e8ea80"),
                       TextAlign::CENTER, w - 40.0f, w - 40.0f);
    const std::string name = text_of(officer.get("name", ""));
    // A missing or non-text name becomes OFFICER, so the dialog still says what is being bought.
    draw_centred_lines(canvas, name.empty() ? "OFFICER" : name, x + 40.0f, y + 104.0f, w - 80.0f, 21, 2, 28.0f,
                       LIGHT_TEXT);
    canvas.draw_string({x + 20.0f, y + 190.0f}, plume::fmt("COST // %d CREDITS", officer.get("price", 0).as_int()), 20,
                       GOLD, TextAlign::CENTER, w - 40.0f, w - 40.0f);
    draw_button(rects.get("confirm").as_rect2(), "CONFIRM PURCHASE", true, 16);
    draw_button(rects.get("cancel").as_rect2(), "CANCEL", false, 16);
}

void RuntimeRender::draw_officer_customize() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    draw_menu_screen_frame("OFFICER LOADOUT + TRAINING");

    // The name comes from get_skin, while the figure and the prestige rank use the id stored in
    // the save.
    const plume::Dictionary officer = get_skin();
    const std::string id = text_of(save_data.get("selected_skin", ""));
    // With no saved loadout this is an empty dictionary, so both hands are looked up with an empty
    // item name.
    const plume::Dictionary loadout = save_data.get("loadout", plume::Dictionary()).as_dictionary();

    const Rect2 panel(55, 150, 250, 508);
    draw_panel(panel, CARD_FILL, SELECTED_OUTLINE, 3.0);
    plume::Dictionary items;
    // The keys item_left and item_right hand the figure its held items. The side is passed along
    // as well, because the part is looked up per hand.
    items.set("item_left", item_part_for_loadout(text_of(loadout.get("left", "")), "left"));
    items.set("item_right", item_part_for_loadout(text_of(loadout.get("right", "")), "right"));
    draw_modular_humanoid({180, 300}, id, "front", 0.0, false, 2.15, Color::white(), true, items);
    // The text column runs from 70 to 290, inside a panel that spans 55 to 305, so there is a
    // margin of 15 on each side.
    draw_centred_lines(canvas, text_of(officer.get("name", "")), 70, 430, 220, 20, 2, 27.0f, LIGHT_TEXT);
    canvas.draw_string({70, 500}, "SAVED PER-OFFICER LOADOUT", 12, CYAN, TextAlign::CENTER, 220.0f, 220.0f);

    draw_panel(Rect2(325, 150, 790, 84), Color(0.025, 0.04, 0.045, 0.92), Color::from_hex("#4f6266"), 2.0);
    draw_multiline_text(
        "This Officer keeps an independent loadout, Training ranks, four active skills, and prestige equipment.",
        {345, 184}, 750, 15, BODY_TEXT, 2);
    draw_loadout_slot_rows();

    const plume::Dictionary nav = officer_customize_nav_rects();
    draw_button(nav.get("training").as_rect2(), "TRAINING / SKILLS", false, 14);
    draw_button(nav.get("classes").as_rect2(), "OFFICER CLASSES", false, 14);
    draw_button(nav.get("prestige").as_rect2(), plume::fmt("PRESTIGE %d / %d", get_officer_prestige(id), PRESTIGE_MAX),
                true, 14);
    draw_floaters();
}

// Shows the selected officer's rank, the purchase button and the extra slots. The rank read at the
// top drives both the button and which rows are open.
void RuntimeRender::draw_officer_prestige() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    draw_menu_screen_frame("OFFICER PRESTIGE // EXTRA EQUIPMENT");

    const plume::Dictionary officer = get_skin();
    const std::string id = text_of(save_data.get("selected_skin", ""));
    const int64_t level = get_officer_prestige(id);

    const Rect2 panel(55, 150, 350, 370);
    draw_panel(panel, CARD_FILL, Color::from_hex("#d5bd69"), 3.0);
    draw_modular_humanoid({230, 268}, id, "front", 0.0, false, 1.85, Color::white(), true);
    draw_centred_lines(canvas, text_of(officer.get("name", "")), 70, 400, 320, 22, 2, 29.0f, LIGHT_TEXT);
    canvas.draw_string({70, 490}, plume::fmt("PRESTIGE %d / %d", level, PRESTIGE_MAX), 18, GOLD, TextAlign::CENTER,
                       320.0f, 320.0f);

    const Rect2 buy = prestige_buy_rect();
    // The cost is looked up only below the maximum. At the maximum the same rectangle carries a
    // plain message instead of a button.
    if (level < PRESTIGE_MAX)
        draw_button(buy, plume::fmt("PRESTIGE // %d CREDITS", prestige_cost_for_level(level)), true, 15);
    else
        canvas.draw_string({buy.position.x, buy.position.y + 35.0f}, "MAX PRESTIGE // FIVE EXTRA SLOTS", 14, GOLD,
                           TextAlign::CENTER, buy.size.x, buy.size.x);

    // The rows read the record as it is after the clamp, exactly five slots.
    ensure_officer_progression(id);
    // Each missing level of the record falls back to an empty container, so an officer without an
    // entry gives an empty list here and not an error.
    const plume::Array extras = save_data.get("officer_extra_equipment", plume::Dictionary())
                                    .as_dictionary()
                                    .get(id, plume::Array())
                                    .as_array();
    const plume::Array rows = prestige_equipment_control_rects();
    for (int64_t i = 0; i < int64_t(rows.size()); ++i) {
        const plume::Dictionary row = rows[size_t(i)].as_dictionary();
        const Rect2 centre = row.get("center").as_rect2();
        // Row i opens at rank i + 1. At rank 2, rows 0 and 1 are open, and the third reads "LOCKED
        // // PRESTIGE 3".
        const bool unlocked = i < level;
        draw_panel(centre, CARD_FILL, Color::from_hex(unlocked ? "#5f7074" : "#343d40"), 2.0);
        canvas.draw_string({centre.position.x + 12.0f, centre.position.y + 16.0f}, plume::fmt("EXTRA SLOT %d", i + 1),
                           9, GREY, TextAlign::LEFT, -1.0f, 120.0f);
        if (!unlocked) {
            canvas.draw_string({centre.position.x, centre.position.y + 32.0f},
                               plume::fmt("LOCKED // PRESTIGE %d", i + 1), 13, DIM_TEXT, TextAlign::CENTER,
                               centre.size.x, centre.size.x - 20.0f);
            // A locked row ends here, without arrows, item name or icon.
            continue;
        }
        draw_button(row.get("left").as_rect2(), "<", false, 20);
        draw_button(row.get("right").as_rect2(), ">", false, 20);
        // The rows come from the layout and the items from the save, so their lengths are checked
        // against each other. A row without an item reads as empty.
        const std::string item = size_t(i) < extras.size() ? text_of(extras[size_t(i)]) : std::string();
        // The name is inset by 90 on both sides, which keeps it centred and leaves room for the
        // slot label on the left and the icon on the right. A row 400 wide leaves 220 for it.
        canvas.draw_string({centre.position.x + 90.0f, centre.position.y + 32.0f}, item_short_name(item), 16, YELLOW,
                           TextAlign::CENTER, centre.size.x - 180.0f, centre.size.x - 180.0f);
        if (!item.empty())
            draw_item_icon(item, {centre.end().x - 28.0f, centre.position.y + centre.size.y / 2.0f}, 0.35);
    }

    draw_panel(Rect2(470, 566, 648, 84), Color(0.025, 0.04, 0.045, 0.92), Color::from_hex("#4f6266"), 2.0);
    draw_multiline_text(
        "Prestige is a permanent money sink for each Officer. Every rank unlocks one extra passive "
        "SPECIAL-equipment slot; it does not erase progression.",
        {486, 600}, 616, 14, BODY_TEXT, 3);
    draw_floaters();
}

// Draws one card per class rectangle, showing either the saved build or an empty notice. The slots
// are prepared before the save is read, so the array fetched below reflects that step.
void RuntimeRender::draw_officer_classes() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    draw_menu_screen_frame("OFFICER CLASSES // COMPLETE BUILDS");
    ensure_officer_class_slots();
    canvas.draw_string({0, 158},
                       "Save or recall an Officer, both hands, primary + prestige equipment, and four active Training "
                       "skills.",
                       14, BODY_TEXT, TextAlign::CENTER, 1280.0f, 1180.0f);

    const plume::Array classes = save_data.get("officer_classes", plume::Array()).as_array();
    const plume::Array cards = officer_class_rects();
    for (size_t i = 0; i < cards.size(); ++i) {
        const Rect2 r = cards[i].as_rect2();
        const float x = r.position.x, y = r.position.y, w = r.size.x;
        draw_panel(r, CARD_FILL, Color::from_hex("#596b70"), 3.0);
        canvas.draw_string({x + 18.0f, y + 30.0f}, plume::fmt("CLASS SLOT %d", int64_t(i) + 1), 16, YELLOW);

        // A slot beyond the saved list and an entry that is not a dictionary both end as an empty
        // preset, which the officer test below turns into EMPTY PRESET.
        const plume::Variant entry = i < classes.size() ? classes[i] : plume::Variant();
        const plume::Dictionary preset = entry.is_dictionary() ? entry.as_dictionary() : plume::Dictionary();
        const std::string officer = text_of(preset.get("officer", ""));
        // The officer id alone decides whether a slot counts as filled. A preset with items but no
        // officer is still shown as empty.
        if (officer.empty()) {
            canvas.draw_string({x + 18.0f, y + 66.0f}, "EMPTY PRESET", 18, DIM_TEXT);
            draw_multiline_text("SAVE CURRENT stores the full Officer build you are customizing right now.",
                                {x + 18.0f, y + 96.0f}, w - 36.0f, 12, BODY_TEXT, 2);
        } else {
            canvas.draw_string({x + 18.0f, y + 62.0f}, officer_name_by_id(officer), 18, LIGHT_TEXT, TextAlign::LEFT,
                               -1.0f, w - 36.0f);
            canvas.draw_string(
                {x + 18.0f, y + 88.0f},
                plume::fmt("L: %s   R: %s   SPECIAL: %s", item_short_name(text_of(preset.get("left", ""))),
                           item_short_name(text_of(preset.get("right", ""))),
                           item_short_name(text_of(preset.get("special", "")))),
                12, CYAN, TextAlign::LEFT, -1.0f, w - 36.0f);
            plume::Array names;
            for (const plume::Variant& skill : preset.get("skills", plume::Array()).as_array()) {
                const plume::Dictionary def = get_training_skill_def(text_of(skill));
                // A skill id without a definition is dropped from the line, and a definition
                // without a name shows the id instead. If none are left, the card says NO ACTIVE
                // SKILLS.
                if (!def.empty()) names.push_back(def.get("name", skill));
            }
            draw_multiline_text(
                names.empty() ? std::string("NO ACTIVE SKILLS") : MarrowbyUiFormatting::join_strings(names, " // ", 4),
                {x + 18.0f, y + 114.0f}, w - 36.0f, 12, LIGHT_TEXT, 2);
            canvas.draw_string({x + 18.0f, y + 150.0f},
                               plume::fmt("PRESTIGE EXTRAS: %d",
                                          int64_t(preset.get("extra_specials", plume::Array()).as_array().size())),
                               11, GOLD);
        }
        // The buttons are placed from the card's own rectangle and drawn for empty slots as well,
        // since SAVE CURRENT is how an empty one gets filled.
        const plume::Dictionary buttons = officer_class_action_rects(r);
        draw_button(buttons.get("apply").as_rect2(), "APPLY", false, 13);
        draw_button(buttons.get("save").as_rect2(), "SAVE CURRENT", false, 13);
        draw_button(buttons.get("clear").as_rect2(), "CLEAR", false, 13);
    }
    draw_floaters();
}

}  // namespace marrowby
