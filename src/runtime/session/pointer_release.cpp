// Every button acts when the pointer is released over it. A release is offered to an open dialog
// first, then the back area, then the current screen's controls, through the same rectangle
// operations the drawing uses.
#include <algorithm>

#include "runtime/session/runtime_session.hpp"
#include "game/game_account_bridge.hpp"
#include "game/game_dlc_bridge.hpp"
#include "game/protocol/marrowby_protocol.hpp"
#include "game/resource_packs.hpp"
#include "plume/format.hpp"
#include "plume/line_edit.hpp"
#include "plume/os.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Rect2;
using plume::Variant;
using plume::Vector2;

namespace {

// Anything that is not a rectangle counts as a miss. Handlers can therefore look up a control the
// layout left out, get an empty Variant and carry on without a separate check.
bool inside(const Variant& rect, Vector2 p) { return rect.is_rect2() && rect.as_rect2().has_point(p); }

// Rounds up, and an empty list still has one page: 17 items at 8 a page give (17 + 7) / 8 = 3.
// per_page must be above 0.
int64_t page_total(int64_t count, int64_t per_page) { return std::max<int64_t>(1, (count + per_page - 1) / per_page); }

// Wrap-around paging: previous from the first page shows the last.
int64_t step_page(int64_t page, int64_t pages, int64_t direction) {
    const int64_t n = std::max<int64_t>(1, pages);
    // The remainder of a negative number is negative in C++, hence the added n and second
    // remainder. From page 0 of 3 going back, -1 % 3 is -1, plus 3 is 2, the last page. From page
    // 2 going forward, 3 % 3 is 0. A page number beyond the end is folded into range as well.
    return ((page + direction) % n + n) % n;
}

// -1, 1 for a hit on "prev" / "next" of a paging record, 0 for neither.
int64_t page_direction(const Dictionary& controls, Vector2 p) {
    if (inside(controls.get("prev", Variant()), p)) return -1;
    if (inside(controls.get("next", Variant()), p)) return 1;
    return 0;
}

// The first rectangle under the point wins. count is the number of rows that really have data, so
// a rectangle laid out for an empty place cannot be hit. A miss, or a count of 0, gives -1.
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
    // During a shift nothing below applies, not even the back area.
    if (screen == "game") {
        release_in_shift(pos);
        return;
    }
    // While the dialog is open it takes every release on this screen. One that lands on neither
    // button is swallowed, so the cards and the back area beneath do not react.
    if (screen == "depot_items" && pending_shop_purchase_index >= 0) {
        const Dictionary r = shop_purchase_confirm_rects();
        if (inside(r.get("confirm", Variant()), pos)) confirm_shop_purchase();
        else if (inside(r.get("cancel", Variant()), pos)) cancel_shop_purchase();
        return;
    }
    // The same dialog serves both officer screens. Its pending index is cleared by both confirm
    // and cancel, which is what hands input back to the cards.
    if ((screen == "officers" || screen == "officer_select") && pending_officer_purchase_index >= 0) {
        const Dictionary r = officer_purchase_confirm_rects();
        if (inside(r.get("confirm", Variant()), pos)) confirm_officer_purchase();
        else if (inside(r.get("cancel", Variant()), pos)) cancel_officer_purchase();
        return;
    }
    // The summary may decline a release, and only then do the back area and the rest get it.
    if (screen == "summary" && handle_summary_input(plume::MouseButtonEvent{pos, plume::MOUSE_BUTTON_LEFT, false}))
        return;
    // The menu is the root and has no back area. Testing this before the screen handlers means a
    // control drawn under the back rectangle would never receive a release.
    if (screen != "menu" && back_rect().has_point(pos)) {
        go_back_from_screen();
        return;
    }
    // This is a reference, so s changes as soon as a handler switches screens. The chain relies on
    // choosing one branch before calling it; a plain series of ifs could run the next screen's
    // handler on the same release.
    const std::string& s = screen;
    if (s == "menu") release_on_menu(pos);
    else if (s == "history" || s == "achievements") release_on_history(pos);
    else if (s == "database") release_on_database(pos);
    else if (s == "depot" || s == "depot_items" || s == "officers") release_on_depot(pos);
    else if (s == "officer_customize" || s == "officer_classes" || s == "officer_prestige") release_on_officer(pos);
    else if (s == "training" || s == "equipment_upgrades") release_on_training(pos);
    else if (s == "officer_select") {
        // The run set-up controls have first claim on the release, and the officer cards see only
        // what those did not take.
        if (!release_on_officer_setup(pos)) release_on_officer_select(pos);
    } else if (s == "player_mode_select") release_on_player_mode(pos);
    else if (s == "mode_select") release_on_mode_select(pos);
    else if (s == "story_level_select") release_on_story_level(pos);
    else if (s == "map_select") release_on_map_select(pos);
    else if (s == "difficulty_select") release_on_difficulty_select(pos);
    else if (s == "multiplayer_entry") release_on_multiplayer_entry(pos);
    else if (s == "multiplayer_create") release_on_multiplayer_create(pos);
    else if (s == "multiplayer_join") release_on_multiplayer_join(pos);
    else if (s == "multiplayer_lobby") release_on_multiplayer_lobby(pos);
    else if (s == "account") release_on_account(pos);
    else if (s == "settings") handle_settings_release(pos);
    else if (s == "dlc") release_on_dlc(pos);
    else if (s == "story_cutscene" || s == "story_outro") {
        // The button and the whole picture turn the page.
        const plume::Rect2 button(920, 628, 210, 48), picture(110, 110, 1060, 500);  // as the layout lists them
        if (!button.has_point(pos) && !picture.has_point(pos)) return;
        if (s == "story_cutscene") advance_story_cutscene();
        else advance_story_outro();
    }
}

void RuntimeSession::release_on_menu(plume::Vector2 pos) {
    // With the menu minimised, the restore rectangle is the sole control, and releases elsewhere
    // do nothing.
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
        // Apart from play and database, an action is itself the name of the screen to open. A new
        // menu entry therefore needs an action spelled like a screen that handle_pointer_release
        // dispatches. An empty action only clicks.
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
        // Achievements open on the first page, whatever page was left showing earlier.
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
        // Eight achievements make a page, so 20 of them give 3 pages and going back from the first
        // shows the third.
        achievement_page = step_page(achievement_page, page_total(int64_t(achievement_defs().size()), 8), d);
        play_sfx("click");
    }
}

void RuntimeSession::release_on_database(plume::Vector2 pos) {
    // The order must match the rectangles from database_category_rects, since the index of the tab
    // hit picks the name.
    static const char* const CATEGORIES[] = {"OFFICERS", "NPCS", "BOSSES", "OBJECTS"};
    const int64_t tab = rect_index(database_category_rects(), 4, pos);
    if (tab >= 0) {
        database_category = CATEGORIES[tab];
        // The selected id and the page belong to the old category and would point at unrelated
        // entries in the new one.
        database_selected_id.clear();
        database_page = 0;
        if (database_category == "NPCS" || database_category == "OBJECTS") refresh_database_npc_preview();
        play_sfx("click", -14.0);
        return;
    }
    const Array entries = database_entries_for_category(database_category);
    const int64_t count = int64_t(entries.size());
    // Previous is tested first; 0 means neither arrow was hit and the release goes on to the
    // entries.
    const int64_t d = database_prev_rect().has_point(pos) ? -1 : database_next_rect().has_point(pos) ? 1 : 0;
    if (d != 0) {
        database_page = step_page(database_page, database_total_pages(count), d);
        // The selected entry would not be on the page being turned to, so the selection goes with
        // it.
        database_selected_id.clear();
        play_sfx("click", -14.0);
        return;
    }
    const int64_t first = std::max<int64_t>(0, database_page) * DATABASE_ENTRIES_PER_PAGE;
    // The last page may be partly filled: with 10 to a page and 23 entries, page 2 starts at 20
    // and shows 3. A page past the end gives a negative difference, which the clamp turns into 0,
    // so no cell can be hit and the lookup below stays within the list.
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
        // Indexed by the card hit, so it must keep the order of depot_rects.
        static const char* const NEXT[] = {"training", "depot_items", "officers", "dlc"};
        const int64_t card = rect_index(depot_rects(), 4, pos);
        if (card < 0) return;
        // The training screen is reached from here and from officer_customize, so each records
        // where back should lead.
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
        // Limits hits to cards that have an item on this page; adding first then turns the card's
        // place on the page into its index in shop_items.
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
    // The visible list holds indices into skins, so the card's position is looked up there instead
    // of being added to a page start. buy_or_select_skin expects that skins index.
    const Array shown = officer_depot_visible_indices();
    const int64_t card = rect_index(uniform_rects(), int64_t(shown.size()), pos);
    if (card >= 0) buy_or_select_skin(shown[size_t(card)].as_int());
}

void RuntimeSession::release_on_dlc(plume::Vector2 pos) {
    if (dlc_refresh_rect().has_point(pos)) {
        // The bridge ignores a refresh while one runs.
        if (dlc_bridge) dlc_bridge->refresh();
        play_sfx("click", -14.0);
        return;
    }
    if (dlc_account_rect().has_point(pos)) {
        // Drawn only while no account is linked; a linked account leaves the area dead.
        if (account_bridge && account_bridge->is_linked()) return;
        screen = "account";
        play_sfx("click", -14.0);
        return;
    }
    const Array packs = dlc_display_packs();
    // At most three packs respond, and the same row count limits both the remove and the action
    // rectangles, so row_at is never asked for an index past the list.
    const int64_t rows = std::min<int64_t>(3, int64_t(packs.size()));
    // A malformed pack reads as an empty dictionary, so its key and flags come back blank and it
    // falls through to the last case below.
    auto row_at = [&packs](int64_t i) {
        return packs[size_t(i)].is_dictionary() ? packs[size_t(i)].as_dictionary() : Dictionary();
    };
    // Without a bridge nothing can be downloading. Otherwise both the starting and the running
    // state count, which keeps a pack from being removed while its files are on the way.
    auto downloading = [this](const std::string& key) {
        if (!dlc_bridge) return false;
        const std::string state = dlc_bridge->download_info(key).get_string("state");
        return state == "starting" || state == "downloading";
    };

    const int64_t remove = rect_index(dlc_pack_remove_rects(), rows, pos);
    // A hit here ends the handling even when the removal is refused, so it cannot also trigger the
    // row's action button. Only high and ultra can be removed; the base pack has no such road.
    if (remove >= 0) {
        const std::string key = row_at(remove).get_string("pack_key");
        if ((key == "high" || key == "ultra") && MarrowbyResourcePacks::is_installed(key) && !downloading(key))
            remove_resource_pack_and_reload(key);
        return;
    }

    const int64_t action = rect_index(dlc_pack_button_rects(), rows, pos);
    if (action < 0) return;
    const Dictionary row = row_at(action);
    const std::string key = row.get_string("pack_key");
    const std::string version = row.get_string("version_label");
    // The cases run from least to most work and their order matters. The pack already in use only
    // clicks, a bundled one switches to base, and an installed one is applied without another
    // download. A pack that is installed but does not pass the current-version test falls on to
    // the download case, which is how it gets updated.
    if (MarrowbyResourcePacks::is_active_current(key, version)) {
        play_sfx("click", -14.0);
    } else if (row.get_bool("bundled")) {
        apply_resource_pack_and_reload("base");
    } else if (MarrowbyResourcePacks::is_installed_current(key, version)) {
        apply_resource_pack_and_reload(key);
    } else if (row.get_bool("downloadable")) {
        // The bridge refuses a second download of a pack that is starting or running.
        if (dlc_bridge) dlc_bridge->begin_download(row);
        play_sfx("click", -14.0);
        queue_redraw();
    } else {
        if (dlc_bridge) dlc_bridge->status_text = "RESOURCE PACK // SERVER FILE UNAVAILABLE";
        play_sfx("click", -14.0);
        queue_redraw();
    }
}

// True tells the caller the release is used up.
bool RuntimeSession::release_on_loadout_rows(plume::Vector2 pos) {
    for (const char* slot : {"left", "right", "special"}) {
        // The left and right looked up here are the arrows beside one slot, not the hands: the
        // left-hand slot has a right arrow too, which steps it forward.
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
        // The loadout arrows come first, and the navigation buttons are tried only if no arrow was
        // hit.
        if (release_on_loadout_rows(pos)) return;
        const Dictionary nav = officer_customize_nav_rects();
        if (inside(nav.get("training", Variant()), pos)) {
            training_return_screen = "officer_customize";
            play_sfx("click", -14.0);
            screen = "training";
        } else if (inside(nav.get("classes", Variant()), pos)) {
            // The classes screen goes back to the screen named here, so it has to be set together
            // with the switch.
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
        // Bounded by the rectangles as well as by the four class places, so a shorter layout is
        // not read past its end. The loop index is passed on as the class slot number.
        for (int64_t i = 0; i < std::min<int64_t>(4, int64_t(cards.size())); ++i) {
            const Dictionary b = officer_class_action_rects(cards[size_t(i)].as_rect2());
            if (inside(b.get("apply", Variant()), pos)) return apply_officer_class(i);
            if (inside(b.get("save", Variant()), pos)) return save_current_officer_class(i);
            if (inside(b.get("clear", Variant()), pos)) return clear_officer_class(i);
        }
        return;
    }
    // Only officer_prestige reaches this point, as the other two screens have returned above.
    if (prestige_buy_rect().has_point(pos)) {
        buy_officer_prestige();
        return;
    }
    const std::string officer = save_data.get("selected_skin", "").as_string();
    // Only equipment slots the officer's prestige has opened respond: at prestige 2, rows 0 and 1
    // do, and the rest ignore the release. With no officer selected, the company officer's
    // prestige counts.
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
    // Cards beyond the last skill are left out, so on a partly filled last page the unused places
    // do nothing.
    const int64_t shown = std::clamp<int64_t>(count - first, 0, TRAINING_SKILLS_PER_PAGE);
    const Array cards = training_skill_card_rects();
    for (int64_t i = 0; i < std::min<int64_t>(shown, int64_t(cards.size())); ++i) {
        const Dictionary b = training_skill_action_rects(cards[size_t(i)].as_rect2());
        // The card's place on the page plus the page start gives the row in the skill table. A row
        // that is not a dictionary yields an empty id.
        const std::string skill = row_id(training_skill_defs, first + i);
        if (inside(b.get("train", Variant()), pos)) return train_officer_skill(skill);
        if (inside(b.get("equip", Variant()), pos)) return toggle_officer_skill(skill);
    }
}

// Only the officer cards belong here; the rest of the pre-shift screen is the run set-up's.
void RuntimeSession::release_on_officer_select(plume::Vector2 pos) {
    const Array shown = officer_select_visible_indices();
    // As in the depot, the card's position is translated through the visible list into a skins
    // index before it is passed on.
    const int64_t card = rect_index(officer_select_rects(), int64_t(shown.size()), pos);
    if (card >= 0) tap_officer_select_card(shown[size_t(card)].as_int());
}

// ---- the co-op screens ----

void RuntimeSession::send_lobby_request(const Dictionary& message, const std::string& progress) {
    mp_status = progress;
    mp_send(message);
    // The send's connection step wrote its own line; while the request is under way, say so.
    if (mp_bridge && mp_bridge->is_open() && account_bridge && account_bridge->is_linked()) mp_status = progress;
}

// Sends the code held in mp_join_code, so callers must store it first. An empty progress text
// sends the request without touching the status line here.
void RuntimeSession::join_lobby_by_code(const std::string& progress) {
    // The cast gives null when there is no input field or it is of another type, and the join then
    // goes ahead without a focus change.
    if (auto* field = dynamic_cast<plume::LineEdit*>(mp_join_code_input.get())) field->release_focus();
    protocol::JoinLobby join;
    join.code = mp_join_code;
    join.name = mp_player_name;
    if (progress.empty()) mp_send(join.encode());
    else send_lobby_request(join.encode(), progress);
}

void RuntimeSession::release_on_multiplayer_entry(Vector2 pos) {
    const int64_t card = rect_index(multiplayer_entry_rects(), 2, pos);
    if (card < 0) return;
    // Both cards need a linked account. Without one, the choice of card is dropped and the general
    // multiplayer flow starts instead.
    if (!account_bridge || !account_bridge->is_linked()) {
        begin_multiplayer_flow();
        return;
    }
    // The connection is asked for before either branch, so the lobby list request below comes
    // after it.
    mp_connect_if_needed();
    if (card == 0) {
        screen = "multiplayer_create";
    } else {
        mp_send(protocol::ListLobbies{}.encode());
        screen = "multiplayer_join";
    }
}

void RuntimeSession::release_on_multiplayer_create(Vector2 pos) {
    const Dictionary c = multiplayer_create_controls();
    if (inside(c.get("privacy", Variant()), pos)) {
        mp_create_public = !mp_create_public;
        play_sfx("click", -14.0);
    } else if (inside(c.get("minus", Variant()), pos)) {
        // Minus stops at 2 and plus at 4, so a release at either limit still clicks but changes
        // nothing.
        mp_create_max_players = std::max<int64_t>(2, mp_create_max_players - 1);
        play_sfx("click", -14.0);
    } else if (inside(c.get("plus", Variant()), pos)) {
        mp_create_max_players = std::min<int64_t>(4, mp_create_max_players + 1);
        play_sfx("click", -14.0);
    } else if (inside(c.get("reroll", Variant()), pos)) {
        // The range starts at 1000, so the number already has four digits and the zero padding
        // does not come into play.
        mp_player_name = plume::format("GUARD-%04d", {rng.randi_range(1000, 9999)});
        play_sfx("click", -14.0);
    } else if (inside(c.get("create", Variant()), pos)) {
        protocol::CreateLobby create;
        create.public_ = mp_create_public;
        // Clamped again at the point of sending, so the request stays within 2 to 4 whatever value
        // the field was given elsewhere.
        create.max_players = std::clamp<int64_t>(mp_create_max_players, 2, 4);
        create.name = mp_player_name;
        // The screen changes when the bridge reports the new lobby.
        send_lobby_request(create.encode(), "CREATING LOBBY...");
    }
}

void RuntimeSession::release_on_multiplayer_join(Vector2 pos) {
    const Dictionary c = multiplayer_join_controls();
    if (inside(c.get("code", Variant()), pos)) {
        focus_multiplayer_join_input();
        play_sfx("click", -14.0);
    } else if (inside(c.get("paste", Variant()), pos)) {
        // Pasted text goes through the same setter as a tapped lobby row, so both are treated
        // alike before anything reads mp_join_code.
        set_multiplayer_join_code(plume::clipboard());
        play_sfx("click", -14.0);
    } else if (inside(c.get("join", Variant()), pos)) {
        // A short code does nothing here; the field's own Enter says why.
        if (mp_join_code.size() >= 4) join_lobby_by_code("JOINING " + mp_join_code + "...");
    } else if (inside(c.get("refresh", Variant()), pos)) {
        mp_send(protocol::ListLobbies{}.encode());
        play_sfx("click", -14.0);
    } else {
        // The public list is tried only when none of the controls was hit. The count comes from
        // the lobbies received, so blank rows do nothing.
        const int64_t row = rect_index(multiplayer_public_lobby_rects(), int64_t(mp_public_lobbies.size()), pos);
        if (row < 0 || !mp_public_lobbies[size_t(row)].is_dictionary()) return;
        // The row's code has to be stored before the join, which reads it from mp_join_code. This
        // road does not apply the four-character minimum of the join button.
        set_multiplayer_join_code(mp_public_lobbies[size_t(row)].as_dictionary().get_string("code"));
        join_lobby_by_code("");
    }
}

void RuntimeSession::release_on_multiplayer_lobby(Vector2 pos) {
    const Dictionary b = multiplayer_lobby_button_rects();
    // Leaving and copying the code are handled before the status check further down, so both work
    // while the previous shift is still being saved.
    if (inside(b.get("leave", Variant()), pos)) {
        mp_leave_lobby();
        // The lobby may have replaced the player's shift settings, so the solo choice is put back
        // before the entry screen shows.
        restore_solo_shift_choice();
        screen = "multiplayer_entry";
        return;
    }
    if (inside(b.get("copy_code", Variant()), pos)) {
        // The code is looked for under two keys, code first. Stripping before the test makes a
        // value of blanks count as empty, so the second key gets its turn and blanks are never
        // copied.
        std::string code = plume::strip_edges(mp_lobby.get_string("code"));
        if (code.empty()) code = plume::strip_edges(mp_lobby.get_string("room_code"));
        if (code.empty()) {
            mp_status = "LOBBY CODE UNAVAILABLE";
            play_sfx("hit", -16.0);
            return;
        }
        plume::set_clipboard(code);
        mp_status = "LOBBY CODE COPIED // " + code;
        play_sfx("click", -14.0);
        return;
    }
    const char* buttons[] = {"configure", "loadout", "ready", "start"};
    // The button is only noted here and acted on later, so one status check covers all four.
    // Should two rectangles overlap, the later name in the list wins.
    std::string hit;
    for (const char* key : buttons)
        if (inside(b.get(key, Variant()), pos)) hit = key;
    if (hit.empty()) return;
    // A lobby record without a status counts as open. Any other status holds back all four buttons
    // and explains the wait.
    if (mp_lobby.get_string("status", "lobby") != "lobby") {
        mp_status = "SAVING PREVIOUS SHIFT // LOBBY REOPENS AUTOMATICALLY";
        return;
    }
    if (hit == "configure") {
        // Only the host may set up the shift; for other players the button does nothing.
        if (!mp_is_host) return;
        // The context records that the mode, officer and other set-up screens are being visited on
        // behalf of the lobby and in which role.
        mp_flow_context = "host_config";
        // The host's start hour is drawn at random each time set-up is opened. The upper bound is
        // size minus 1, so four options draw an index from 0 to 3; with no options the previous
        // hour stands.
        if (!shift_start_options.empty())
            selected_shift_start_hour =
                shift_start_options[size_t(rng.randi_range(0, int64_t(shift_start_options.size()) - 1))].as_int();
        play_sfx("click", -14.0);
        screen = "mode_select";
    } else if (hit == "loadout") {
        mp_flow_context = "player_loadout";
        play_sfx("click", -14.0);
        screen = "officer_select";
    } else if (hit == "ready") {
        mp_toggle_ready();
    } else if (hit == "start") {
        if (!mp_is_host) return;
        // The request goes out only when every joined player is ready and the shared set-up has
        // been made.
        if (mp_all_joined_ready() && mp_shared_configured) {
            mp_send(protocol::StartGameRequest{}.encode());
        } else {
            mp_status = "ALL JOINED PLAYERS MUST BE READY // EMPTY SLOTS ARE OK";
            play_sfx("hit", -16.0);
        }
    }
}

void RuntimeSession::release_on_account(Vector2 pos) {
    if (account_primary_rect().has_point(pos)) {
        // Without a bridge the button still clicks but has no effect.
        if (account_bridge) account_bridge->primary_action();
        play_sfx("click", -14.0);
        return;
    }
    // Each reacts whether its copy exists or not: the restore reports a missing one itself.
    const struct {
        Rect2 rect;
        std::string_view path;
        const char* label;
    } restores[] = {
        {account_restore_precloud_rect(), SAVE_CONFLICT_PATH, "PRE-CLOUD COPY"},
        {account_restore_backup_rect(), SAVE_BACKUP_PATH, "PREVIOUS LOCAL SAVE"},
        {account_restore_older_backup_rect(), SAVE_BACKUP_PREVIOUS_PATH, "OLDER LOCAL SAVE"},
        {account_restore_undo_rect(), SAVE_RECOVERY_PATH, "PRE-RESTORE COPY"},
    };
    // The first rectangle under the point decides which copy is restored, and nothing further is
    // tried, so a restore cannot also change the cloud mode.
    for (const auto& restore : restores) {
        if (!restore.rect.has_point(pos)) continue;
        _restore_account_save(std::string(restore.path), restore.label);
        return;
    }
    // The order must follow account_mode_rects, because the index of the button hit selects the
    // name passed to the bridge.
    static const char* const modes[] = {"local_only", "local_cloud", "cloudcorvane"};
    const int64_t mode = rect_index(account_mode_rects(), 3, pos);
    if (mode < 0 || !account_bridge) return;
    // The mode already in force still queues a save: that is how a player pushes one by hand.
    account_bridge->set_cloud_mode(modes[mode]);
    // The mode is set first, so the save is queued under the new choice. A duplicate is handed
    // over, so play that goes on changing save_data does not alter what was queued.
    account_bridge->queue_cloud_save(save_data.duplicate(true));
    play_sfx("click", -14.0);
}

}  // namespace marrowby
