// The officer's preparation before a shift: the officer select with its loadout rows and start
// button, and the per-officer training screen with its active skills and skill cards.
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
using render_palette::CYAN;
using render_palette::DIM_TEXT;
using render_palette::YELLOW;
const Color LILAC = Color::from_hex("#d7a7ff");
const Color GREY = Color::from_hex("#8fa0a4");
const Color AMBER = Color::from_hex("#efb56a");
const Color GREEN = Color::from_hex("#8fe08a");
// Handed to the figure for officers who are not available. It keeps about a third of each colour
// channel and full alpha, so it darkens without making anything see-through.
const Color LOCKED_TINT(0.31, 0.31, 0.34, 1.0);

// A field that is missing or holds something other than a string reads as empty, so callers only
// have to test for an empty string before using a fallback.
std::string text_of(const plume::Variant& v) { return v.is_string() ? v.str() : std::string(); }

// Pages of a list of `count`, never fewer than one.
int64_t page_count(int64_t count, int64_t per_page) { return std::max<int64_t>(1, (count + per_page - 1) / per_page); }

}  // namespace

// Draws the two page buttons and the page count between them. The page comes in counted from zero
// and is shown from one, so page 0 of 3 reads "PAGE 1 / 3".
void RuntimeRender::draw_page_strip(const plume::Dictionary& controls, const std::string& prev_label,
                                    const std::string& next_label, int64_t page, int64_t pages, int64_t font_size) {
    const Rect2 prev = controls.get("prev").as_rect2(), next = controls.get("next").as_rect2();
    draw_button(prev, prev_label, false, font_size);
    draw_button(next, next_label, false, font_size);
    const float gap_x = prev.end().x;
    // The label is centred in the gap between the buttons and may fill it up to 8 units short.
    // With prev ending at 200 and next starting at 360, the gap is 160 and the text gets at most
    // 152.
    draw_canvas->draw_string({gap_x, next.position.y + next.size.y / 2.0f + 4.0f},
                             plume::fmt("PAGE %d / %d", page + 1, pages), 12, GREY, TextAlign::CENTER,
                             next.position.x - gap_x, next.position.x - gap_x - 8.0f);
}

// Uses the canvas without testing it, so the caller has to have checked draw_canvas first, as
// draw_officer_select does.
void RuntimeRender::draw_loadout_slot_rows() {
    plume::Canvas& canvas = *draw_canvas;
    const plume::Dictionary loadout = save_data.get("loadout", plume::Dictionary()).as_dictionary();
    // The first of each pair is a key: it finds the item in the saved loadout and is the argument
    // that picks the row's rectangles. Only the second is shown, so labels can change freely but
    // keys cannot.
    static const std::pair<const char*, const char*> SLOTS[] = {
        {"left", "LEFT HAND"}, {"right", "RIGHT HAND"}, {"special", "SPECIAL EQUIPMENT"}};
    for (const auto& [slot, label] : SLOTS) {
        // Here "left" and "right" are the arrow buttons on either side of the row's centre panel,
        // not the hands; the hand is chosen by the slot.
        const plume::Dictionary rects = loadout_control_rects(slot);
        const Rect2 panel = rects.get("center").as_rect2();
        draw_button(rects.get("left").as_rect2(), "<", false, 20);
        draw_button(rects.get("right").as_rect2(), ">", false, 20);
        draw_panel(panel, CARD_FILL, Color::from_hex("#596b70"), 2.0);
        canvas.draw_string({panel.position.x + 12.0f, panel.position.y + 16.0f}, label, 9, GREY, TextAlign::LEFT, -1.0f,
                           150.0f);
        // A slot that is missing from the save becomes an empty id. item_short_name turns that
        // into "EMPTY", and the icon below is skipped.
        const std::string item = text_of(loadout.get(slot, ""));
        // The name keeps clear of the label's corner and of the icon at the right end.
        canvas.draw_string({panel.position.x + 60.0f, panel.position.y + 36.0f}, item_short_name(item), 18, YELLOW,
                           TextAlign::CENTER, panel.size.x - 120.0f, panel.size.x - 120.0f);
        if (!item.empty()) draw_item_icon(item, {panel.end().x - 30.0f, panel.position.y + panel.size.y / 2.0f}, 0.48);
    }
}

// The tests run from the most special case down. Being in a lobby with no game running wins over
// the selected mode, because the button then leads back to the lobby instead of into a shift.
std::string RuntimeRender::officer_select_start_label() {
    if (mp_in_lobby && !mp_game_active) return "SAVE LOADOUT & RETURN TO LOBBY";
    // Any story level id other than story_level_2, an empty one included, gets the level 1 label.
    if (selected_game_mode == "story")
        return story_level_id == "story_level_2" ? "START CORVANE NIGHTS AT VAVEZIRA" : "START STORY LEVEL 1";
    if (selected_game_mode == "unarmed") return "START UNARMED LEVEL 1";
    if (selected_game_mode == "expedition") {
        const std::string name = text_of(expedition_map_definition().get("name", ""));
        // A map definition without a usable name still gives a full label, "START EXPEDITION //
        // FIELD ASSIGNMENT".
        return plume::fmt("START EXPEDITION // %s", name.empty() ? std::string("FIELD ASSIGNMENT") : name);
    }
    // Reached by every mode not named above, so a new mode shows the plain shift label until it
    // gets its own test.
    return "CLOCK IN // START SHIFT";
}

// Draws one officer at the given rectangle, with every offset taken from its top left corner.
// Selection sets the outline, while availability sets the tint, the name's colour and whether the
// skills line appears. The caller has to have checked draw_canvas.
void RuntimeRender::draw_officer_select_card(const plume::Dictionary& officer, Rect2 r) {
    plume::Canvas& canvas = *draw_canvas;
    const std::string id = text_of(officer.get("id", ""));
    const bool selected = id == text_of(save_data.get("selected_skin", ""));
    const bool available = officer_is_available(id);
    const float x = r.position.x, y = r.position.y, w = r.size.x;

    draw_panel(r, CARD_FILL, selected ? SELECTED_OUTLINE : PLAIN_OUTLINE, selected ? 3.0 : 2.0);
    draw_modular_humanoid({x + w / 2.0f, y + 78.0f}, id, "front", 0.0, false, id == "vell" ? 1.1 : 0.92,
                          available ? Color::white() : LOCKED_TINT, true);

    // Wrapping uses the same size 12 and width as the drawing below, so the measured breaks fit.
    // Two lines at most put the baselines at 138 and 156, which leaves the status at 182 clear.
    const std::vector<std::string> lines =
        MarrowbyUiFormatting::wrap_lines(text_of(officer.get("name", "")), w - 16.0f, 12, 2);
    for (size_t i = 0; i < lines.size(); ++i)
        canvas.draw_string({x + 8.0f, y + 138.0f + 18.0f * float(i)}, lines[i], 12, available ? LIGHT_TEXT : DIM_TEXT,
                           TextAlign::CENTER, w - 16.0f, w - 16.0f);

    std::string status;
    // The three branches for officers who are neither selected nor available leave this colour as
    // it is; the other two replace it.
    Color status_colour = LILAC;
    const std::string unlock = skin_unlock_text(officer);
    const int64_t price = officer.get("price", 0).as_int();
    // The order decides which text wins. An officer with an unlock text who is not owned shows
    // that text even with a price set. "BUY" needs both the unlock met and a price above zero, so
    // an unavailable officer priced 0 ends at "LOCKED".
    if (selected) {
        status = "SELECTED";
        status_colour = YELLOW;
    } else if (available) {
        status = "AVAILABLE";
        status_colour = GREY;
    } else if (!unlock.empty() && !officer_owned(id)) {
        status = unlock;
    } else if (skin_unlock_available(officer) && price > 0) {
        status = plume::fmt("BUY // %d CREDITS", price);
    } else {
        status = "LOCKED";
    }
    canvas.draw_string({x + 6.0f, y + 182.0f}, status, 9, status_colour, TextAlign::CENTER, w - 12.0f, w - 12.0f);
    if (available)
        canvas.draw_string({x + 6.0f, y + 204.0f},
                           plume::fmt("SKILLS %d/%d", int64_t(get_equipped_skill_ids(id).size()), MAX_EQUIPPED_SKILLS),
                           10, CYAN, TextAlign::CENTER, w - 12.0f, w - 12.0f);
}

// Draws from back to front: background, cards, loadout rows, status line, buttons, then the
// purchase confirmation and floaters on top. It also rewrites run_statuses, so it does more than
// draw.
void RuntimeRender::draw_officer_select() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    draw_security_background();
    draw_cctv_overlay();
    draw_header("CLOCK IN // OFFICER + LOADOUT");

    // The two arrays are matched by position: shown holds indices into skins, cards holds the
    // rectangles. The loop stops at the shorter one, so neither is read past its end.
    const plume::Array shown = officer_select_visible_indices();
    const plume::Array cards = officer_select_rects();
    for (size_t i = 0; i < std::min(shown.size(), cards.size()); ++i) {
        const int64_t index = shown[i].as_int();
        // The negative test comes before the cast to size_t, which would turn -1 into a huge
        // index. A skipped entry leaves its place blank, and the later cards do not move up.
        if (index < 0 || index >= int64_t(skins.size()) || !skins[size_t(index)].is_dictionary()) continue;
        draw_officer_select_card(skins[size_t(index)].as_dictionary(), cards[i].as_rect2());
    }
    // Pages are counted over the whole officer list, not over the indices shown now. The strip is
    // left out when everything fits on one page.
    const int64_t pages = page_count(int64_t(skins.size()), OFFICERS_PER_SELECT_PAGE);
    if (pages > 1)
        draw_page_strip(officer_select_page_controls(), "< OFFICERS", "OFFICERS >", officer_select_page, pages, 11);

    draw_loadout_slot_rows();

    // The tags follow the loadout and choices as they change, so they are rebuilt on every frame.
    run_statuses = build_run_statuses();
    // The box starts at 50 and is 1180 wide, so the line is centred on x 640.
    canvas.draw_string({50, 598}, plume::fmt("STATUS: %s", MarrowbyUiFormatting::join_strings(run_statuses, " // ")),
                       13, AMBER, TextAlign::CENTER, 1180.0f, 1180.0f);

    const plume::Dictionary quick = officer_select_quick_rects();
    draw_button(quick.get("training").as_rect2(), "TRAINING / SKILLS", false, 13);
    draw_button(quick.get("classes").as_rect2(), "OFFICER CLASSES", false, 13);
    draw_button(start_shift_rect(), officer_select_start_label(), true, 18);

    // Comes after the buttons so that the confirmation covers them; drawn earlier, they would show
    // through it.
    draw_officer_purchase_confirmation();
    draw_floaters();
}

// Draws the training of the officer selected in the save. Before drawing, it prepares that
// officer's training data and pulls training_page back into range, so both can change here.
void RuntimeRender::draw_training() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    draw_security_background();
    draw_cctv_overlay();
    draw_header("OFFICER TRAINING // INDIVIDUAL SKILLS");
    draw_depot_currency_bar();

    const plume::Dictionary officer = get_skin();
    const std::string id = text_of(save_data.get("selected_skin", ""));
    // Has to run before the equipped ids and the ranks are read further down, so that those reads
    // see the prepared data.
    ensure_officer_training(id);
    const int64_t count = int64_t(training_skill_defs.size());
    const int64_t pages = page_count(count, TRAINING_SKILLS_PER_PAGE);
    // page_count gives at least 1, so the upper bound is at least 0 and the clamp has a valid
    // range even with no skills. If the list shrinks to 2 pages while page 4 is stored, the page
    // becomes 1.
    training_page = std::clamp<int64_t>(training_page, 0, pages - 1);
    const plume::Array active = get_equipped_skill_ids(id);

    // The officer whose training this is.
    const Rect2 panel(35, 150, 380, 176);
    draw_panel(panel, CARD_FILL, SELECTED_OUTLINE, 3.0);
    draw_modular_humanoid({105, 240}, id, "front", 0.0, false, id == "vell" ? 1.52 : 1.35, Color::white(), true);
    const std::string name = text_of(officer.get("name", ""));
    draw_multiline_text(name.empty() ? "OFFICER" : name, {180, 196}, 220, 17, LIGHT_TEXT, 3);
    canvas.draw_string({180, 306}, "TRAINING IS INDIVIDUAL", 12, CYAN, TextAlign::LEFT, -1.0f, 220.0f);

    canvas.draw_string({440, 172}, plume::fmt("ACTIVE SKILLS // %d / %d", int64_t(active.size()), MAX_EQUIPPED_SKILLS),
                       15, YELLOW, TextAlign::LEFT, -1.0f, 500.0f);
    // Runs over the slots rather than the active skills, so unused slots are drawn too and marked
    // "EMPTY".
    for (int64_t n = 0; n < MAX_EQUIPPED_SKILLS; ++n) {
        // Slots are 181 wide with a step of 191, which leaves 10 between them: the first three
        // start at 440, 631 and 822.
        const Rect2 slot(440.0f + 191.0f * float(n), 184, 181, 100);
        draw_panel(slot, Color::from_hex("#0c1518"), Color::from_hex("#5c6d70"), 2.0);
        const float sx = slot.position.x, sy = slot.position.y, sw = slot.size.x;
        canvas.draw_string({sx + 10.0f, sy + 18.0f}, plume::fmt("SLOT %d", n + 1), 10, GREY);
        if (n >= int64_t(active.size())) {
            canvas.draw_string({sx, sy + 60.0f}, "EMPTY", 14, DIM_TEXT, TextAlign::CENTER, sw, sw);
            continue;
        }
        const std::string skill = active[size_t(n)].as_string();
        const plume::Dictionary def = get_training_skill_def(skill);
        // An equipped skill whose definition has no name shows its id, so the slot still tells
        // what is in it.
        const std::string skill_name = def.has("name") ? text_of(def.get("name", "")) : skill;
        draw_multiline_text(skill_name, {sx + 10.0f, sy + 42.0f}, sw - 20.0f, 14, YELLOW, 2);
        canvas.draw_string({sx + 10.0f, sy + 90.0f}, plume::fmt("RANK %d", get_officer_skill_rank(skill, id)), 11, CYAN,
                           TextAlign::LEFT, -1.0f, sw - 20.0f);
    }

    // The amount is only read here, not cleared, so the line stays for as long as the saved value
    // is above zero.
    const int64_t refund = save_data.get("training_legacy_refund", 0).as_int();
    if (refund > 0)
        canvas.draw_string({440, 322}, plume::fmt("OLD EQUIPMENT UPGRADES REFUNDED: +%d CREDITS", refund), 12, GREEN,
                           TextAlign::LEFT, -1.0f, 320.0f);
    // The page label sits apart from the buttons on this screen, so the parts are drawn one by one
    // instead of through draw_page_strip. The buttons appear even when there is a single page.
    const plume::Dictionary controls = training_page_controls();
    const Rect2 prev = controls.get("prev").as_rect2(), next = controls.get("next").as_rect2();
    canvas.draw_string({770, 322}, plume::fmt("SKILL PAGE %d / %d", training_page + 1, pages), 12, GREY,
                       TextAlign::RIGHT, 150.0f, 150.0f);
    draw_button(prev, "< SKILLS", false, 12);
    draw_button(next, "SKILLS >", false, 12);

    const plume::Array cards = training_skill_card_rects();
    const int64_t first = training_page * TRAINING_SKILLS_PER_PAGE;
    // The index runs over the whole skill list, and i - first is the card's place on the page.
    // With 6 per page and 14 skills, page 2 starts at 12 and draws skills 12 and 13 on cards 0 and
    // 1.
    for (int64_t i = first; i < std::min(count, first + TRAINING_SKILLS_PER_PAGE); ++i) {
        if (size_t(i - first) >= cards.size() || !training_skill_defs[size_t(i)].is_dictionary()) continue;
        draw_training_skill_card(training_skill_defs[size_t(i)].as_dictionary(), cards[size_t(i - first)].as_rect2(),
                                 id, active);
    }
    draw_floaters();
}

// The officer's id and the active list are passed in by draw_training, so the cards of one frame
// share the same list. The rank is looked up per card, for that officer.
void RuntimeRender::draw_training_skill_card(const plume::Dictionary& skill, Rect2 r, const std::string& officer,
                                             const plume::Array& active) {
    plume::Canvas& canvas = *draw_canvas;
    const std::string id = text_of(skill.get("id", ""));
    const bool equipped = active.has(id);
    const int64_t rank = get_officer_skill_rank(id, officer);
    // A skill without a max counts as 0, so any rank of 0 or more is already at the limit and the
    // train button reads "MAX".
    const int64_t max_rank = skill.get("max", 0).as_int();
    const float x = r.position.x, y = r.position.y, w = r.size.x;

    draw_panel(r, CARD_FILL, equipped ? SELECTED_OUTLINE : PLAIN_OUTLINE, equipped ? 3.0 : 2.0);
    // Falls back to the id when the skill has no name entry.
    draw_multiline_text(text_of(skill.get("name", id)), {x + 12.0f, y + 22.0f}, w - 24.0f, 14, LIGHT_TEXT, 2);
    draw_multiline_text(text_of(skill.get("desc", "")), {x + 12.0f, y + 64.0f}, w - 24.0f, 10,
                        Color::from_hex("#99a7a8"), 3);
    canvas.draw_string({x + 12.0f, y + 113.0f}, plume::fmt("RANK %d / %d", rank, max_rank), 11, CYAN, TextAlign::LEFT,
                       -1.0f, w - 24.0f);

    const plume::Dictionary buttons = training_skill_action_rects(r);
    // The cost is asked for only below the maximum rank. With a max of 5 and a cost of 300, rank 0
    // gives "UNLOCK 300", rank 2 gives "TRAIN 300" and rank 5 gives "MAX".
    const std::string train =
        rank >= max_rank ? std::string("MAX")
                         : (rank == 0 ? "UNLOCK " : "TRAIN ") + plume::fmt("%d", get_training_cost(id, officer));
    draw_button(buttons.get("train").as_rect2(), train, false, 11);
    // Equipped is tested first, so an equipped skill offers "UNEQUIP" whatever its rank. Otherwise
    // a skill needs rank 1 before it reads "EQUIP".
    draw_button(buttons.get("equip").as_rect2(), equipped ? "UNEQUIP" : rank > 0 ? "EQUIP" : "LOCKED", equipped, 11);
}

}  // namespace marrowby
