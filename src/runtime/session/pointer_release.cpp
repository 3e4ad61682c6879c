// Every button acts when the pointer is released over it. A release is offered to an open dialog
// first, then the back area, then the current screen's controls, through the same rectangle
// operations the drawing uses.
#include <algorithm>

#include "runtime/session/runtime_session.hpp"
#include "game/game_dlc_bridge.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Rect2;
using plume::Variant;
using plume::Vector2;

namespace {

bool inside(const Variant& rect, Vector2 p) { return rect.is_rect2() && rect.as_rect2().has_point(p); }

int64_t page_total(int64_t count, int64_t per_page) { return std::max<int64_t>(1, (count + per_page - 1) / per_page); }

// Wrap-around paging: previous from the first page shows the last.
int64_t step_page(int64_t page, int64_t pages, int64_t direction) {
    const int64_t n = std::max<int64_t>(1, pages);
    return ((page + direction) % n + n) % n;
}

// -1, 1 for a hit on "prev" / "next" of a paging record, 0 for neither.
int64_t page_direction(const Dictionary& controls, Vector2 p) {
    if (inside(controls.get("prev", Variant()), p)) return -1;
    if (inside(controls.get("next", Variant()), p)) return 1;
    return 0;
}

int64_t rect_index(const Array& rects, int64_t count, Vector2 p) {
    for (int64_t i = 0; i < std::min<int64_t>(count, int64_t(rects.size())); ++i)
        if (inside(rects[size_t(i)], p)) return i;
    return -1;
}

std::string row_id(const Array& table, int64_t index) {
    if (index < 0 || index >= int64_t(table.size()) || !table[size_t(index)].is_dictionary()) return {};
    return table[size_t(index)].as_dictionary().get("id", "").as_string();
}

}  // namespace

void RuntimeSession::handle_pointer_release(plume::Vector2 pos, int64_t index) {
    (void)index;
    if (screen == "game") {
        release_in_shift(pos);
        return;
    }
    if (screen == "depot_items" && pending_shop_purchase_index >= 0) {
        const Dictionary r = shop_purchase_confirm_rects();
        if (inside(r.get("confirm", Variant()), pos)) confirm_shop_purchase();
        else if (inside(r.get("cancel", Variant()), pos)) cancel_shop_purchase();
        return;
    }
    if ((screen == "officers" || screen == "officer_select") && pending_officer_purchase_index >= 0) {
        const Dictionary r = officer_purchase_confirm_rects();
        if (inside(r.get("confirm", Variant()), pos)) confirm_officer_purchase();
        else if (inside(r.get("cancel", Variant()), pos)) cancel_officer_purchase();
        return;
    }
    if (screen == "summary" && handle_summary_input(plume::MouseButtonEvent{pos, plume::MOUSE_BUTTON_LEFT, false}))
        return;
    if (screen != "menu" && back_rect().has_point(pos)) {
        go_back_from_screen();
        return;
    }
    const std::string& s = screen;
    if (s == "menu") release_on_menu(pos);
    else if (s == "history" || s == "achievements") release_on_history(pos);
    else if (s == "database") release_on_database(pos);
    else if (s == "depot" || s == "depot_items" || s == "officers") release_on_depot(pos);
    else if (s == "officer_customize" || s == "officer_classes" || s == "officer_prestige") release_on_officer(pos);
    else if (s == "training" || s == "equipment_upgrades") release_on_training(pos);
    else if (s == "officer_select") {
        if (!release_on_officer_setup(pos)) release_on_officer_select(pos);
    } else if (s == "player_mode_select") release_on_player_mode(pos);
    else if (s == "mode_select") release_on_mode_select(pos);
    else if (s == "story_level_select") release_on_story_level(pos);
    else if (s == "map_select") release_on_map_select(pos);
    else if (s == "difficulty_select") release_on_difficulty_select(pos);
    else if (s == "settings") handle_settings_release(pos);
    else if (s == "story_cutscene" || s == "story_outro") {
        // The button and the whole picture turn the page.
        const plume::Rect2 button(920, 628, 210, 48), picture(110, 110, 1060, 500);  // as the layout lists them
        if (!button.has_point(pos) && !picture.has_point(pos)) return;
        if (s == "story_cutscene") advance_story_cutscene();
        else advance_story_outro();
    }
}

void RuntimeSession::release_on_menu(plume::Vector2 pos) {
    if (menu_ui_minimized) {
        if (menu_restore_rect().has_point(pos)) {
            menu_ui_minimized = false;
            play_sfx("click", -14.0);
        }
        return;
    }
    for (const Variant& entry : menu_button_rects()) {
        if (!entry.is_dictionary()) continue;
        const Dictionary b = entry.as_dictionary();
        if (!inside(b.get("rect", Variant()), pos)) continue;
        const std::string action = b.get("action", "").as_string();
        play_sfx("click");
        if (action == "play") {
            begin_clock_in_flow();
        } else if (action == "database") {
            refresh_database_npc_preview();
            screen = "database";
        } else if (!action.empty()) {
            screen = action;
        }
        return;
    }
}

void RuntimeSession::release_on_history(plume::Vector2 pos) {
    if (screen == "history") {
        const int64_t card = rect_index(history_menu_rects(), 2, pos);
        if (card < 0) return;
        if (card == 1) achievement_page = 0;
        play_sfx("click");
        screen = card == 0 ? "stats" : "achievements";
        return;
    }
    if (achievement_account_rect().has_point(pos)) {
        play_sfx("click", -14.0);
        screen = "account";
        return;
    }
    if (const int64_t d = page_direction(achievement_page_rects(), pos)) {
        achievement_page = step_page(achievement_page, page_total(int64_t(achievement_defs().size()), 8), d);
        play_sfx("click");
    }
}

void RuntimeSession::release_on_database(plume::Vector2 pos) {
    static const char* const CATEGORIES[] = {"OFFICERS", "NPCS", "BOSSES", "OBJECTS"};
    const int64_t tab = rect_index(database_category_rects(), 4, pos);
    if (tab >= 0) {
        database_category = CATEGORIES[tab];
        database_selected_id.clear();
        database_page = 0;
        if (database_category == "NPCS" || database_category == "OBJECTS") refresh_database_npc_preview();
        play_sfx("click", -14.0);
        return;
    }
    const Array entries = database_entries_for_category(database_category);
    const int64_t count = int64_t(entries.size());
    const int64_t d = database_prev_rect().has_point(pos) ? -1 : database_next_rect().has_point(pos) ? 1 : 0;
    if (d != 0) {
        database_page = step_page(database_page, database_total_pages(count), d);
        database_selected_id.clear();
        play_sfx("click", -14.0);
        return;
    }
    const int64_t first = std::max<int64_t>(0, database_page) * DATABASE_ENTRIES_PER_PAGE;
    const int64_t shown = std::clamp<int64_t>(count - first, 0, DATABASE_ENTRIES_PER_PAGE);
    const int64_t cell = rect_index(database_entry_rects(shown), shown, pos);
    if (cell < 0) return;
    const Variant entry = entries[size_t(first + cell)];
    database_selected_id = entry.is_dictionary() ? entry.as_dictionary().get("id", "").as_string() : std::string();
    refresh_database_npc_preview(database_selected_id);
    play_sfx("click", -14.0);
}

void RuntimeSession::release_on_depot(plume::Vector2 pos) {
    if (screen == "depot") {
        static const char* const NEXT[] = {"training", "depot_items", "officers", "dlc"};
        const int64_t card = rect_index(depot_rects(), 4, pos);
        if (card < 0) return;
        if (card == 0) training_return_screen = "depot";
        play_sfx("click");
        if (card == 3 && dlc_bridge) dlc_bridge->refresh();
        screen = NEXT[card];
        return;
    }
    if (screen == "depot_items") {
        const int64_t count = int64_t(shop_items.size());
        if (const int64_t d = page_direction(depot_page_controls(), pos)) {
            depot_page = step_page(depot_page, page_total(count, DEPOT_ITEMS_PER_PAGE), d);
            play_sfx("click", -14.0);
            return;
        }
        const int64_t first = std::max<int64_t>(0, depot_page) * DEPOT_ITEMS_PER_PAGE;
        const int64_t shown = std::clamp<int64_t>(count - first, 0, DEPOT_ITEMS_PER_PAGE);
        const int64_t card = rect_index(shop_item_rects(), shown, pos);
        if (card >= 0) buy_shop_item(first + card);
        return;
    }
    if (const int64_t d = page_direction(officer_depot_page_controls(), pos)) {
        officer_depot_page =
            step_page(officer_depot_page, page_total(int64_t(skins.size()), OFFICERS_PER_DEPOT_PAGE), d);
        play_sfx("click", -14.0);
        return;
    }
    const Array shown = officer_depot_visible_indices();
    const int64_t card = rect_index(uniform_rects(), int64_t(shown.size()), pos);
    if (card >= 0) buy_or_select_skin(shown[size_t(card)].as_int());
}

bool RuntimeSession::release_on_loadout_rows(plume::Vector2 pos) {
    for (const char* slot : {"left", "right", "special"}) {
        const Dictionary arrows = loadout_control_rects(slot);
        if (inside(arrows.get("left", Variant()), pos)) {
            cycle_loadout(slot, -1);
            return true;
        }
        if (inside(arrows.get("right", Variant()), pos)) {
            cycle_loadout(slot, 1);
            return true;
        }
    }
    return false;
}

void RuntimeSession::release_on_officer(plume::Vector2 pos) {
    if (screen == "officer_customize") {
        if (release_on_loadout_rows(pos)) return;
        const Dictionary nav = officer_customize_nav_rects();
        if (inside(nav.get("training", Variant()), pos)) {
            training_return_screen = "officer_customize";
            play_sfx("click", -14.0);
            screen = "training";
        } else if (inside(nav.get("classes", Variant()), pos)) {
            class_return_screen = "officer_customize";
            play_sfx("click", -14.0);
            screen = "officer_classes";
        } else if (inside(nav.get("prestige", Variant()), pos)) {
            play_sfx("click", -14.0);
            screen = "officer_prestige";
        }
        return;
    }
    if (screen == "officer_classes") {
        const Array cards = officer_class_rects();
        for (int64_t i = 0; i < std::min<int64_t>(4, int64_t(cards.size())); ++i) {
            const Dictionary b = officer_class_action_rects(cards[size_t(i)].as_rect2());
            if (inside(b.get("apply", Variant()), pos)) return apply_officer_class(i);
            if (inside(b.get("save", Variant()), pos)) return save_current_officer_class(i);
            if (inside(b.get("clear", Variant()), pos)) return clear_officer_class(i);
        }
        return;
    }
    if (prestige_buy_rect().has_point(pos)) {
        buy_officer_prestige();
        return;
    }
    const std::string officer = save_data.get("selected_skin", "").as_string();
    const int64_t unlocked =
        std::min<int64_t>(PRESTIGE_MAX, get_officer_prestige(officer.empty() ? "company" : officer));
    const Array rows = prestige_equipment_control_rects();
    for (int64_t i = 0; i < std::min<int64_t>(unlocked, int64_t(rows.size())); ++i) {
        const Dictionary arrows = rows[size_t(i)].as_dictionary();
        if (inside(arrows.get("left", Variant()), pos)) return cycle_extra_equipment(i, -1);
        if (inside(arrows.get("right", Variant()), pos)) return cycle_extra_equipment(i, 1);
    }
}

void RuntimeSession::release_on_training(plume::Vector2 pos) {
    const int64_t count = int64_t(training_skill_defs.size());
    if (const int64_t d = page_direction(training_page_controls(), pos)) {
        training_page = step_page(training_page, page_total(count, TRAINING_SKILLS_PER_PAGE), d);
        play_sfx("click", -14.0);
        return;
    }
    const int64_t first = std::max<int64_t>(0, training_page) * TRAINING_SKILLS_PER_PAGE;
    const int64_t shown = std::clamp<int64_t>(count - first, 0, TRAINING_SKILLS_PER_PAGE);
    const Array cards = training_skill_card_rects();
    for (int64_t i = 0; i < std::min<int64_t>(shown, int64_t(cards.size())); ++i) {
        const Dictionary b = training_skill_action_rects(cards[size_t(i)].as_rect2());
        const std::string skill = row_id(training_skill_defs, first + i);
        if (inside(b.get("train", Variant()), pos)) return train_officer_skill(skill);
        if (inside(b.get("equip", Variant()), pos)) return toggle_officer_skill(skill);
    }
}

// Only the officer cards belong here; the rest of the pre-shift screen is the run set-up's.
void RuntimeSession::release_on_officer_select(plume::Vector2 pos) {
    const Array shown = officer_select_visible_indices();
    const int64_t card = rect_index(officer_select_rects(), int64_t(shown.size()), pos);
    if (card >= 0) tap_officer_select_card(shown[size_t(card)].as_int());
}

}  // namespace marrowby
