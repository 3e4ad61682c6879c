/*
 * Turns a point on a named screen into the name of the control under it. hit_test has
 * screen_controls list the controls that take input in the current state, then walks that list in
 * order and stops at the first rectangle holding the point. Order therefore decides overlaps, and
 * a modal dialog works by returning its own short list before the ordinary controls are added. The
 * rectangles come from the layout methods, and the row names from the game's tables. Building the
 * list can also change state, since some layout methods bring a page number back into range.
 */
#include <algorithm>

#include "plume/format.hpp"
#include "runtime/layout/runtime_layout.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Rect2;

namespace {

class Controls {
public:
    // Drops a value that is not a rectangle, so every entry in the list can be read back with
    // as_rect2 in hit_test.
    void add(const std::string& name, const plume::Variant& rect) {
        if (rect.is_rect2()) list.push_back(Dictionary{{"name", name}, {"rect", rect}});
    }
    // The explicit Variant picks the overload above; passing the bare Rect2 on would make this
    // function call itself without end.
    void add(const std::string& name, Rect2 rect) { add(name, plume::Variant(rect)); }
    // Rectangles of a record, each under its own name.
    void add_keys(const Dictionary& rects, std::initializer_list<std::pair<const char*, std::string>> names) {
        // Entries follow the order of `names`, not of the dictionary. A key left out of `names`,
        // such as the "panel" of a dialog or the "center" of a loadout row, gets no control, so a
        // tap there matches nothing from this record.
        for (const auto& [key, name] : names) add(name, rects.get(key));
    }
    // Rectangle i of a list, named by `name_of(i)`; only as many as `count`.
    template <class F>
    void add_each(const Array& rects, int64_t count, F name_of) {
        // The smaller of the two sizes wins, so `name_of` may index a table of `count` rows
        // without its own check. Some layout methods return one card even when the page has no
        // rows; a count of 0 keeps that card out of the list.
        for (int64_t i = 0; i < std::min<int64_t>(count, int64_t(rects.size())); ++i) add(name_of(i), rects[size_t(i)]);
    }
    Array list;
};

// An index outside the table gives an empty id, and so does a row without the key, so a control
// named from it ends in a bare space, as in "ITEM ".
std::string row_id(const Array& table, int64_t index, const char* key = "id") {
    if (index < 0 || index >= int64_t(table.size())) return {};
    return table[size_t(index)].as_dictionary().get(key, "").as_string();
}

// Rows left for a page once the earlier pages are taken off. With 13 rows and 8 per page, page 0
// gives 8, page 1 gives 5, and page 2 gives -3, raised to 0. A negative page counts as page 0; the
// page variable itself is not changed.
int64_t on_page(int64_t count, int64_t page, int64_t per_page) {
    return std::clamp<int64_t>(count - std::max<int64_t>(0, page) * per_page, 0, per_page);
}

}  // namespace

// Each entry is a dictionary with "name" and "rect". Past the early returns the back control goes
// in first, so it wins over whatever overlaps it, and a screen name that matches no branch below
// yields the back control alone.
Array RuntimeLayout::screen_controls(const std::string& s) {
    Controls c;
    auto n = [](const char* prefix, const std::string& what) { return std::string(prefix) + " " + what; };

    // Screens whose dialog or overlay takes every release.
    if (s == "menu") {
        // A minimized menu leaves one live control; its ordinary buttons are not listed until it
        // is restored.
        if (menu_ui_minimized) {
            c.add("RESTORE MENU", menu_restore_rect());
            return c.list;
        }
        for (const plume::Variant& b : menu_button_rects())
            c.add(b.dict().get("label").as_string(), b.dict().get("rect"));
        return c.list;
    }
    if (s == "game") {
        // The order is the precedence when several flags are set at once: the checkpoint prompt
        // beats the backrooms choice, which beats the upgrade cards, which beat the pause screens.
        // The in-shift buttons are live when none of these is open.
        if (checkpoint_resume_prompt) {
            c.add("RETURN TO CHECKPOINT", CHECKPOINT_RETURN_RECT);
            c.add("END SHIFT", CHECKPOINT_END_RECT);
        } else if (backrooms_exit_choice_open) {
            c.add_keys(backrooms_exit_choice_rects(), {{"leave", "LEAVE BACKROOMS"}, {"continue", "CONTINUE DEEPER"}});
        } else if (upgrade_open) {
            // Upgrade names count from 1, while the SETTING names below count from 0. Code that
            // reads the number back out of a name has to keep the two apart.
            c.add_each(upgrade_card_rects(), 3, [](int64_t i) { return plume::fmt("UPGRADE %d", i + 1); });
        } else if (game_paused && pause_settings_open) {
            // This case must stand before the plain paused one, which is also true while the
            // settings are open and would hide them.
            c.add("BACK TO PAUSE MENU", QUICK_SETTINGS_BACK_RECT);
            c.add_each(pause_settings_rects(), 8, [](int64_t i) { return plume::fmt("SETTING %d", i); });
        } else if (game_paused) {
            c.add("RESUME PATROL", PAUSE_RESUME_RECT);
            c.add("SETTINGS", PAUSE_SETTINGS_RECT);
            c.add("ABANDON SHIFT", PAUSE_ABANDON_RECT);
        } else {
            c.add("II", pause_rect());
            c.add("VAULT", parkour_vault_rect());
            c.add("PARK VEHICLE", park_vehicle_rect());
        }
        return c.list;
    }
    // An index of 0 or more means a purchase is waiting for an answer. Returning here keeps the
    // back control and the item cards from taking the tap behind the dialog.
    if (s == "depot_items" && pending_shop_purchase_index >= 0) {
        c.add_keys(shop_purchase_confirm_rects(), {{"confirm", "CONFIRM PURCHASE"}, {"cancel", "CANCEL"}});
        return c.list;
    }
    // Both officer screens share one pending index and one dialog, so the check covers the two
    // names together.
    if ((s == "officers" || s == "officer_select") && pending_officer_purchase_index >= 0) {
        c.add_keys(officer_purchase_confirm_rects(), {{"confirm", "CONFIRM"}, {"cancel", "CANCEL"}});
        return c.list;
    }

    // The back area is live on every other screen, drawn or not.
    c.add("< BACK", back_rect());

    // Gives each slot two arrows, named like "left <" and "left >". The first word is the slot and
    // the sign is the direction, so "right <" is the left-hand arrow of the right slot.
    auto loadout_rows = [&] {
        for (const char* slot : {"left", "right", "special"}) {
            const Dictionary rects = loadout_control_rects(slot);
            c.add(plume::fmt("%s <", slot), rects.get("left"));
            c.add(plume::fmt("%s >", slot), rects.get("right"));
        }
    };
    // A card's place on the page is not its row in `skins`: `indices` translates. If the page
    // shows rows 6 and 7, card 0 is named from skins[6].
    auto officer_cards = [&](const Array& rects, const Array& indices) {
        c.add_each(rects, int64_t(indices.size()),
                   [&](int64_t i) { return n("OFFICER", row_id(skins, indices[size_t(i)].as_int())); });
    };

    if (s == "summary") {
        c.add("FILE REPORT & RETURN", SUMMARY_RETURN_RECT);
    } else if (s == "history") {
        c.add_each(history_menu_rects(), 2, [](int64_t i) { return std::string(i == 0 ? "STATS" : "ACHIEVEMENTS"); });
    } else if (s == "achievements") {
        c.add("CORVANE ACCOUNT", achievement_account_rect());
        c.add_keys(achievement_page_rects(), {{"prev", "PREV"}, {"next", "NEXT"}});
    } else if (s == "account") {
        c.add("ACCOUNT ACTION", account_primary_rect());
        c.add("PRE-CLOUD", account_restore_precloud_rect());
        c.add("PREVIOUS LOCAL", account_restore_backup_rect());
        c.add("OLDER LOCAL", account_restore_older_backup_rect());
        c.add("UNDO RESTORE", account_restore_undo_rect());
        static const char* const modes[] = {"local_only", "local_cloud", "cloudcorvane"};
        // The count of 3 also keeps `i` inside `modes`; the fixed name tables further down rely on
        // their counts in the same way.
        c.add_each(account_mode_rects(), 3, [](int64_t i) { return std::string(modes[i]); });
    } else if (s == "database") {
        static const char* const tabs[] = {"OFFICERS", "NPCS", "BOSSES", "OBJECTS"};
        c.add_each(database_category_rects(), 4, [](int64_t i) { return std::string(tabs[i]); });
        c.add("< PAGE", database_prev_rect());
        c.add("PAGE >", database_next_rect());
        // This page number is not corrected here. One past the end gives 0 entries, and so no
        // entry controls, while the two page buttons stay live.
        const int64_t entries = on_page(int64_t(database_entries_for_category(database_category).size()), database_page,
                                        DATABASE_ENTRIES_PER_PAGE);
        c.add_each(database_entry_rects(entries), entries, [](int64_t i) { return plume::fmt("ENTRY %d", i); });
    } else if (s == "depot") {
        static const char* const cards[] = {"TRAINING", "EQUIPMENT SHOP", "OFFICERS", "RESOURCE PACKS"};
        c.add_each(depot_rects(), 4, [](int64_t i) { return std::string(cards[i]); });
    } else if (s == "depot_items") {
        c.add_keys(depot_page_controls(), {{"prev", "< DEPOT"}, {"next", "DEPOT >"}});
        // Uses the same floor of 0 as on_page, so that the names and the count speak of the same
        // page even if depot_page is negative.
        const int64_t first = std::max<int64_t>(0, depot_page) * DEPOT_ITEMS_PER_PAGE;
        // shop_item_rects returns a full page of cells whatever the stock; the on_page count drops
        // the cells past the last item.
        c.add_each(shop_item_rects(), on_page(int64_t(shop_items.size()), depot_page, DEPOT_ITEMS_PER_PAGE),
                   [&](int64_t i) { return n("ITEM", row_id(shop_items, first + i)); });
    } else if (s == "officers") {
        c.add_keys(officer_depot_page_controls(), {{"prev", "< OFFICERS"}, {"next", "OFFICERS >"}});
        // Both calls clamp officer_depot_page to the same value, so it does not matter which
        // argument is evaluated first.
        officer_cards(uniform_rects(), officer_depot_visible_indices());
    } else if (s == "officer_customize") {
        loadout_rows();
        c.add_keys(officer_customize_nav_rects(),
                   {{"training", "TRAINING / SKILLS"}, {"classes", "OFFICER CLASSES"}, {"prestige", "PRESTIGE"}});
    } else if (s == "officer_classes") {
        // The buttons are worked out from each card's own rectangle, so moving a card moves its
        // tap areas too. Class numbers in the names start at 1.
        const Array cards = officer_class_rects();
        for (int64_t i = 0; i < int64_t(cards.size()); ++i)
            c.add_keys(officer_class_action_rects(cards[size_t(i)].as_rect2()),
                       {{"apply", plume::fmt("APPLY %d", i + 1)},
                        {"save", plume::fmt("SAVE CURRENT %d", i + 1)},
                        {"clear", plume::fmt("CLEAR %d", i + 1)}});
    } else if (s == "officer_prestige") {
        c.add("PRESTIGE", prestige_buy_rect());
        // One row for each possible prestige level, listed whether or not the player has reached
        // it; the name does not say if the row is unlocked.
        const Array rows = prestige_equipment_control_rects();
        for (int64_t i = 0; i < int64_t(rows.size()); ++i)
            c.add_keys(rows[size_t(i)].as_dictionary(),
                       {{"left", plume::fmt("EXTRA %d <", i + 1)}, {"right", plume::fmt("EXTRA %d >", i + 1)}});
    } else if (s == "training" || s == "equipment_upgrades") {
        c.add_keys(training_page_controls(), {{"prev", "< SKILLS"}, {"next", "SKILLS >"}});
        const int64_t first = std::max<int64_t>(0, training_page) * TRAINING_SKILLS_PER_PAGE;
        const int64_t shown = on_page(int64_t(training_skill_defs.size()), training_page, TRAINING_SKILLS_PER_PAGE);
        const Array cards = training_skill_card_rects();
        // Written out instead of using add_each because each card carries two controls. The bound
        // does the same work: no card without a skill and no skill without a card.
        for (int64_t i = 0; i < std::min<int64_t>(shown, int64_t(cards.size())); ++i) {
            const std::string skill = row_id(training_skill_defs, first + i);
            c.add_keys(training_skill_action_rects(cards[size_t(i)].as_rect2()),
                       {{"train", n("TRAIN", skill)}, {"equip", n("EQUIP", skill)}});
        }
    } else if (s == "dlc") {
        c.add("REFRESH ACCESS", dlc_refresh_rect());
        c.add("ACCOUNT", dlc_account_rect());
        c.add_each(dlc_pack_button_rects(), 3, [](int64_t i) { return plume::fmt("PACK %d", i + 1); });
        c.add_each(dlc_pack_remove_rects(), 3, [](int64_t i) { return plume::fmt("REMOVE %d", i + 1); });
    } else if (s == "settings") {
        c.add("CHECK UPDATE", settings_update_rect());
        // The number of rows depends on the network selector, so the names run to SETTING 7
        // without it and to SETTING 8 with it.
        const Array rows = settings_rects();
        c.add_each(rows, int64_t(rows.size()), [](int64_t i) { return plume::fmt("SETTING %d", i); });
    } else if (s == "player_mode_select") {
        c.add_each(player_mode_rects(), 2,
                   [](int64_t i) { return std::string(i == 0 ? "SINGLE PLAYER" : "MULTIPLAYER"); });
    } else if (s == "mode_select") {
        const Array rects = mode_rects();
        c.add_each(rects, int64_t(rects.size()), [&](int64_t i) { return n("MODE", row_id(game_mode_defs, i)); });
    } else if (s == "story_level_select") {
        c.add_each(story_level_rects(), 5, [](int64_t i) { return plume::fmt("LEVEL %d", i + 1); });
    } else if (s == "map_select") {
        c.add_keys(map_select_page_controls(), {{"prev", "< MAPS"}, {"next", "MAPS >"}});
        // Names come from the visible maps, not from the full table. The list may be longer than
        // the cards on screen, in which case add_each stops at the last card.
        const Array maps = get_visible_map_select_defs();
        c.add_each(map_select_rects(), int64_t(maps.size()), [&](int64_t i) { return n("MAP", row_id(maps, i)); });
    } else if (s == "difficulty_select") {
        c.add_keys(difficulty_page_controls(), {{"prev", "< CONTRACTS"}, {"next", "CONTRACTS >"}});
        // Chips stand for the whole difficulty table, so `i` is the row itself. The cards below
        // show one page and must go through `shown` to find their row.
        const Array chips = difficulty_progression_rects();
        c.add_each(chips, int64_t(chips.size()), [&](int64_t i) { return n("CHIP", row_id(difficulty_defs, i)); });
        const Array shown = difficulty_visible_indices();
        c.add_each(difficulty_rects(), int64_t(shown.size()),
                   [&](int64_t i) { return n("DIFFICULTY", row_id(difficulty_defs, shown[size_t(i)].as_int())); });
    } else if (s == "officer_select") {
        c.add_keys(officer_select_page_controls(), {{"prev", "< OFFICERS"}, {"next", "OFFICERS >"}});
        officer_cards(officer_select_rects(), officer_select_visible_indices());
        loadout_rows();
        c.add_keys(officer_select_quick_rects(), {{"training", "TRAINING / SKILLS"}, {"classes", "OFFICER CLASSES"}});
        c.add("START SHIFT", start_shift_rect());
    } else if (s == "story_cutscene" || s == "story_outro") {
        // Two areas share one name, so the caller gets the same answer whichever is tapped.
        c.add("NEXT PAGE", STORY_PAGE_BUTTON_AREA);
        c.add("NEXT PAGE", STORY_PAGE_PICTURE_AREA);
    } else if (s == "multiplayer_entry") {
        c.add_each(multiplayer_entry_rects(), 2,
                   [](int64_t i) { return std::string(i == 0 ? "CREATE LOBBY" : "JOIN LOBBY"); });
    } else if (s == "multiplayer_create") {
        c.add_keys(multiplayer_create_controls(), {{"privacy", "PRIVACY"},
                                                   {"minus", "<"},
                                                   {"plus", ">"},
                                                   {"name", "CALLSIGN"},
                                                   {"reroll", "REROLL"},
                                                   {"create", "CREATE LOBBY"}});
    } else if (s == "multiplayer_join") {
        c.add_keys(
            multiplayer_join_controls(),
            {{"code", "CODE"}, {"paste", "PASTE"}, {"join", "JOIN CODE"}, {"refresh", "REFRESH PUBLIC LOBBIES"}});
        // Lobbies beyond the listing limit get no control, as there is no row for them. The number
        // is a place in mp_public_lobbies, counted from 1.
        for (int64_t i = 0; i < std::min<int64_t>(MAX_LISTED_PUBLIC_LOBBIES, int64_t(mp_public_lobbies.size())); ++i)
            c.add(plume::fmt("LOBBY %d", i + 1), public_lobby_row_rect(i));
    } else if (s == "multiplayer_lobby") {
        // All six buttons are listed whatever the state of the lobby, so a returned name does not
        // mean that the action is allowed at that moment.
        c.add_keys(multiplayer_lobby_button_rects(), {{"configure", "CONFIGURE"},
                                                      {"loadout", "LOADOUT"},
                                                      {"ready", "READY"},
                                                      {"start", "START"},
                                                      {"leave", "LEAVE LOBBY"},
                                                      {"copy_code", "COPY LOBBY CODE"}});
    }
    return c.list;
}

// Rebuilds the list on each call, so the answer follows the state of the moment. An empty string
// means that no control was hit.
std::string RuntimeLayout::hit_test(const std::string& screen, plume::Vector2 point) {
    for (const plume::Variant& control : screen_controls(screen))
        if (control.dict().get("rect").as_rect2().has_point(point)) return control.dict().get("name").as_string();
    return {};
}

}  // namespace marrowby
