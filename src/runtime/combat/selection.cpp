// The run's rules looked up by the current selection, with their fall-backs; the difficulty
// unlock chain; the maps each mode offers, in pages; the shop item lookup.
#include <algorithm>

#include "plume/format.hpp"
#include "runtime/combat/runtime_combat.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

// The first row of `table` whose `key` is `id`, else an empty record.
plume::Dictionary find_row(const plume::Array& table, const char* key, const std::string& id) {
    // Rows that are no record, or whose value under the key is no string, are passed over, so a
    // malformed entry neither matches nor ends the search. Of two rows with the same id the
    // earlier one wins.
    for (const plume::Variant& row : table) {
        if (!row.is_dictionary()) continue;
        const plume::Variant& value = row.dict().get(key);
        if (value.is_string() && value.str() == id) return row.dict();
    }
    return {};
}

// An index past the end gives an empty record, so the fall-backs that use this also hold for an
// empty table.
plume::Dictionary row_at(const plume::Array& table, size_t index) {
    return index < table.size() ? table[index].as_dictionary() : plume::Dictionary();
}

}  // namespace

// A selection that no row has reads as the first mode. Only the returned row falls back;
// selected_game_mode keeps its value.
plume::Dictionary RuntimeCombat::get_game_mode_def() {
    plume::Dictionary row = find_row(game_mode_defs, "id", selected_game_mode);
    return row.empty() ? row_at(game_mode_defs, 0) : row;
}

plume::Dictionary RuntimeCombat::get_difficulty_def() {
    plume::Dictionary row = find_row(difficulty_defs, "id", selected_difficulty);
    if (!row.empty()) return row;
    // The "standard" contract stands in for an id no row has.
    return difficulty_defs.size() > 1 ? row_at(difficulty_defs, 1) : row_at(difficulty_defs, 0);
}

// Unlike the lookup by selection there is no fall-back here: an empty record means the id is
// unknown, and difficulty_is_unlocked depends on that.
plume::Dictionary RuntimeCombat::get_difficulty_def_by_id(const std::string& difficulty_id) {
    return find_row(difficulty_defs, "id", difficulty_id);
}

std::string RuntimeCombat::difficulty_display_name(const std::string& difficulty_id) {
    const std::string name = get_difficulty_def_by_id(difficulty_id).get("name", "").as_string();
    if (!name.empty()) return name;
    // A row without a name, or no row at all, is shown by its id: "nightmare_raid" becomes
    // "NIGHTMARE RAID".
    return plume::to_upper(plume::replace_all(difficulty_id, "_", " "));
}

bool RuntimeCombat::difficulty_is_unlocked(const std::string& difficulty_id) {
    const plume::Dictionary row = get_difficulty_def_by_id(difficulty_id);
    // An unknown id stays locked, while a known row that names no requirement is open from the
    // start.
    if (row.empty()) return false;
    const std::string required = row.get("unlock_requires", "").as_string();
    if (required.empty()) return true;
    // Only the direct requirement is looked up among the saved clears; the difficulties before it
    // in the chain are not checked again.
    return save_data.get("difficulty_clears", plume::Array()).as_array().has(required);
}

// Names the requirement whether or not it has been met; difficulty_is_unlocked decides that.
std::string RuntimeCombat::difficulty_unlock_requirement_text(const std::string& difficulty_id) {
    const std::string required = get_difficulty_def_by_id(difficulty_id).get("unlock_requires", "").as_string();
    if (required.empty()) return "OPEN";
    return plume::fmt("BEAT %s", difficulty_display_name(required));
}

void RuntimeCombat::record_difficulty_clear(const std::string& difficulty_id) {
    if (difficulty_id.empty()) return;
    plume::Array clears = save_data.get("difficulty_clears", plume::Array()).as_array();
    if (!clears.has(difficulty_id)) {
        clears.append(difficulty_id);
        // The list has to be stored back: on a first clear it began as the default array, which is
        // not part of the save.
        save_data["difficulty_clears"] = clears;
        // The search runs backwards along the chain, for the row that requires the difficulty just
        // beaten. If several do, only the first is announced; if none does, the name is empty and
        // no notice appears.
        const plume::Dictionary unlocked = find_row(difficulty_defs, "unlock_requires", difficulty_id);
        const std::string name = unlocked.get("name", "").as_string();
        if (!name.empty())
            add_floater(plume::fmt("DIFFICULTY UNLOCKED // %s", name), plume::Vector2(640, 185),
                        plume::Color::from_hex("#dfe970"), 2.6, true);
    }
    // Repeated clears still count for the achievements.
    sync_achievements(true);
}

plume::Dictionary RuntimeCombat::get_selected_map_def() {
    plume::Dictionary row = find_row(map_defs, "id", selected_map);
    return row.empty() ? row_at(map_defs, 0) : row;
}

plume::Array RuntimeCombat::get_map_select_defs() {
    // Without expedition content the list is empty: the expedition mode then offers nothing, and
    // no map is held back from the other modes as an expedition map.
    const plume::Array expedition_maps = expedition_content ? expedition_content->map_ids() : plume::Array();
    const std::string& mode = selected_game_mode;
    plume::Array offered;
    for (const plume::Variant& row : map_defs) {
        if (!row.is_dictionary()) continue;
        const std::string id = row.dict().get("id", "").as_string();
        const bool expedition_map = expedition_maps.has(id);
        // The rule goes by mode: unarmed has two fixed maps, standard and endless take every map,
        // and a mode not named here gets all but the accordium and the expedition maps. Offered
        // rows keep the order of map_defs.
        bool offer;
        if (mode == "unarmed") offer = id == "grand_hotel" || id == "the_accordium";
        else if (mode == "expedition") offer = expedition_map;
        else if (mode == "standard" || mode == "endless") offer = true;
        else offer = id != "the_accordium" && !expedition_map;
        if (offer) offered.append(row);
    }
    return offered;
}

int64_t RuntimeCombat::map_select_pages() {
    const int64_t count = static_cast<int64_t>(get_map_select_defs().size());
    // Division rounded up, so one map more than a full page makes a second page. An empty offer
    // still counts as one page.
    return std::max<int64_t>(1, (count + MAPS_PER_SELECT_PAGE - 1) / MAPS_PER_SELECT_PAGE);
}

plume::Array RuntimeCombat::get_visible_map_select_defs() {
    const plume::Array offered = get_map_select_defs();
    const int64_t count = static_cast<int64_t>(offered.size());
    const int64_t pages = std::max<int64_t>(1, (count + MAPS_PER_SELECT_PAGE - 1) / MAPS_PER_SELECT_PAGE);
    // The stored page is corrected here, so reading the visible maps also changes state: after a
    // switch to a mode with fewer maps, a page beyond the end becomes the last one. At least one
    // page exists, so the upper bound is never below zero.
    map_select_page = std::clamp<int64_t>(map_select_page, 0, pages - 1);
    const int64_t begin = map_select_page * MAPS_PER_SELECT_PAGE;
    return offered.slice(begin, std::min(count, begin + MAPS_PER_SELECT_PAGE));
}

// Both tests are needed, since the standard and endless modes offer the same map.
bool RuntimeCombat::is_accordium_run() { return selected_game_mode == "unarmed" && selected_map == "the_accordium"; }

plume::Dictionary RuntimeCombat::get_shop_item(const std::string& item_id) {
    return find_row(shop_items, "id", item_id);
}

// An empty slot, an id the shop does not list and a row without a category all read as "empty", so
// callers can compare the result without a lookup of their own.
std::string RuntimeCombat::get_item_category(const std::string& item_id) {
    if (item_id.empty()) return "empty";
    const std::string category = get_shop_item(item_id).get("category", "").as_string();
    return category.empty() ? std::string("empty") : category;
}

}  // namespace marrowby
