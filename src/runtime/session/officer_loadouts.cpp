// Choosing each officer's gear slot by slot, switching officers, and prestige with the extra
// special slots it opens. Every change is saved at once.
#include <algorithm>

#include "plume/format.hpp"
#include "runtime/session/runtime_session.hpp"

namespace marrowby {

using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

namespace {

// A value of another type reads as empty text, so a malformed save entry is treated as an empty
// slot or a missing name.
std::string text_of(const Variant& v) { return v.is_string() ? v.str() : std::string(); }

// The result is changed in place by the callers, without being set back, so it must share its
// contents with the save. A missing or mistyped record is replaced by an empty one.
Dictionary save_record(Dictionary save, const char* key) {
    Variant* have = save.find(key);
    if (have && have->is_dictionary()) return have->as_dictionary();
    Dictionary fresh;
    save.set(key, fresh);
    return fresh;
}

std::string selected_officer(const Dictionary& save) {
    const std::string id = text_of(save.get("selected_skin", ""));
    return id.empty() ? std::string("company") : id;
}

// The item after (or before) `current` in `choices`, wrapping; from the start when it is not there.
std::string step_through(const Array& choices, const std::string& current, int64_t direction) {
    const int64_t n = int64_t(choices.size());
    if (n == 0) return {};
    // An unknown item counts as index 0 and the step is still taken, so direction 1 lands on index
    // 1.
    const int64_t at = std::max<int64_t>(0, choices.find(Variant(current)));
    // The remainder can be negative, hence the second wrap: with 4 choices, index 0 and direction
    // -1 give -1, then 3, the last entry.
    const int64_t next = ((at + direction % n) % n + n) % n;
    return text_of(choices[size_t(next)]);
}

// An unknown id gives an empty row, from which callers read an empty name.
Dictionary officer_row(const Array& skins, const std::string& officer_id) {
    for (const Variant& row : skins)
        if (row.is_dictionary() && text_of(row.dict().get("id", "")) == officer_id) return row.as_dictionary();
    return {};
}

}  // namespace

void RuntimeSession::cycle_loadout(const std::string& slot, int64_t direction) {
    // The slot name is used as a key in the saved loadout, so any other text is refused before
    // something is written.
    if (slot != "left" && slot != "right" && slot != "special") return;
    const std::string officer = selected_officer(save_data);
    ensure_officer_progression(officer);
    Dictionary active = save_record(save_data, "loadout");

    // The empty first choice is how a slot is cleared.
    Array choices{""};
    if (slot == "special") {
        const Array extras = save_record(save_data, "officer_extra_equipment").get(officer, Array()).as_array();
        // Special items already in one of the officer's extra slots are left out, so the same one
        // is not worn twice.
        for (const Variant& item : available_item_ids())
            if (get_item_category(text_of(item)) == "special" && !extras.has(item)) choices.push_back(item);
    } else {
        const std::string other = text_of(active.get(slot == "left" ? "right" : "left", ""));
        const bool sling = has_gun_sling(active);
        for (const Variant& item : available_item_ids()) {
            const std::string id = text_of(item);
            const std::string category = get_item_category(id);
            if (category != "tool" && category != "weapon") continue;
            // A weapon held in the other hand is offered again only with a sling. Tools are not
            // limited this way.
            if (category == "weapon" && id == other && !sling) continue;
            choices.push_back(item);
        }
    }
    active.set(slot, step_through(choices, text_of(active.get(slot, "")), direction));

    // Run for every slot, since a change of the special item can take away the sling that allowed
    // two equal weapons. It comes before the copy to the officer, so the officer's record gets the
    // corrected loadout.
    enforce_duplicate_weapon_rule(active);
    save_active_loadout_to_officer(officer);
    run_statuses = build_run_statuses();
    save_game();
    play_sfx("click", -14.0);
}

void RuntimeSession::select_officer(const std::string& officer_id) {
    if (officer_id.empty() || !officer_is_available(officer_id)) return;
    // The outgoing officer's gear is stored while selected_skin still names that officer; after
    // the next line it would be filed under the new one.
    save_active_loadout_to_officer(selected_officer(save_data));
    save_data.set("selected_skin", officer_id);
    ensure_officer_loadout(officer_id);
    ensure_officer_training(officer_id);
    ensure_officer_progression(officer_id);
    apply_officer_loadout(officer_id);
    save_game();
}

// Not a pure read: a missing prestige record is added to the save on the way.
int64_t RuntimeSession::get_officer_prestige(const std::string& officer_id) {
    ensure_officer_progression(officer_id);
    return save_record(save_data, "officer_prestige").get(officer_id, 0).as_int();
}

// The index is the current level, so entry 0 pays for the step from 0 to 1. The 0 returned outside
// the range is no price, which is why buy_officer_prestige tests for the maximum first.
int64_t RuntimeSession::prestige_cost_for_level(int64_t level) {
    if (level < 0 || level >= PRESTIGE_MAX) return 0;
    return PRESTIGE_COSTS[size_t(level)];
}

void RuntimeSession::buy_officer_prestige() {
    const std::string officer = selected_officer(save_data);
    const int64_t level = get_officer_prestige(officer);
    if (level >= PRESTIGE_MAX) {
        play_sfx("click", -16.0);
        return;
    }
    const int64_t cost = prestige_cost_for_level(level);
    const int64_t credits = save_data.get("credits", 0).as_int();
    if (credits < cost) {
        add_floater(plume::fmt("PRESTIGE REQUIRES %d CREDITS", cost), NOTICE_POS, REFUSAL_COLOR, 0.9, true);
        play_sfx("hit", -14.0);
        return;
    }
    save_data.set("credits", credits - cost);
    // The new level opens one more slot: going from 2 to 3 makes cycle_extra_equipment accept
    // index 2.
    save_record(save_data, "officer_prestige").set(officer, level + 1);
    save_game();
    const std::string name = text_of(officer_row(skins, officer).get("name", ""));
    add_floater(plume::fmt("%s // PRESTIGE %d // +1 EXTRA EQUIPMENT SLOT", name.empty() ? "OFFICER" : name, level + 1),
                NOTICE_POS, Color::from_hex("#e5e976"), 1.3, true);
    play_sfx("levelup", -5.0);
}

void RuntimeSession::cycle_extra_equipment(int64_t slot_index, int64_t direction) {
    const std::string officer = selected_officer(save_data);
    const int64_t level = get_officer_prestige(officer);
    if (slot_index < 0 || slot_index >= level) return;
    Array slots = save_record(save_data, "officer_extra_equipment").get(officer, Array()).as_array();
    Dictionary active = save_record(save_data, "loadout");

    // Collects what is worn elsewhere. The slot being changed is skipped, so its own item stays
    // among the choices and step_through can start from it.
    Array worn;
    const std::string special = text_of(active.get("special", ""));
    if (!special.empty()) worn.push_back(special);
    // Slots above the prestige level are not counted as worn.
    for (int64_t i = 0; i < std::min<int64_t>(level, int64_t(slots.size())); ++i) {
        const std::string item = text_of(slots[size_t(i)]);
        if (i != slot_index && !item.empty()) worn.push_back(item);
    }
    Array choices{""};
    for (const Variant& item : available_item_ids())
        if (get_item_category(text_of(item)) == "special" && !worn.has(item)) choices.push_back(item);
    slots[size_t(slot_index)] = step_through(choices, text_of(slots[size_t(slot_index)]), direction);

    // A sling taken out of this slot can end a double weapon.
    if (enforce_duplicate_weapon_rule(active)) save_active_loadout_to_officer(officer);
    save_game();
    play_sfx("click", -14.0);
}

// An empty id means the selected officer. Empty and repeated items are dropped, so positions in
// the result are not slot numbers: slots "a", "", "a" at level 3 give just "a".
Array RuntimeSession::active_extra_special_equipment_ids(const std::string& officer_id) {
    const std::string officer = officer_id.empty() ? selected_officer(save_data) : officer_id;
    const int64_t level = std::min<int64_t>(get_officer_prestige(officer), PRESTIGE_MAX);
    const Array slots = save_record(save_data, "officer_extra_equipment").get(officer, Array()).as_array();
    Array ids;
    for (int64_t i = 0; i < std::min<int64_t>(level, int64_t(slots.size())); ++i) {
        const Variant& item = slots[size_t(i)];
        if (!text_of(item).empty() && !ids.has(item)) ids.push_back(item);
    }
    return ids;
}

// An unknown officer, or one without a name, is shown by the id in upper case.
std::string RuntimeSession::officer_name_by_id(const std::string& officer_id) {
    const std::string name = text_of(officer_row(skins, officer_id).get("name", ""));
    return name.empty() ? plume::to_upper(officer_id) : name;
}

}  // namespace marrowby
