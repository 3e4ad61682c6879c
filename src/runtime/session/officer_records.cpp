// The officer records the save carries, and the normalisers every road into the save runs them
// through: a missing or malformed entry is replaced, values are clamped and lists resized.
#include <algorithm>

#include "runtime/session/runtime_session.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

namespace {

// The slot names shared by the active loadout and each officer's stored one.
// is_valid_loadout_item_for_slot must know every name listed here, or that slot would be blanked
// whenever a loadout is applied.
constexpr const char* LOADOUT_SLOTS[] = {"left", "right", "special"};

// The save's record under `key`, made a record first when it is anything else.
Dictionary save_record(Dictionary save, const char* key) {
    // Callers write into the returned dictionary without setting it back, and save itself arrives
    // by value. Both rely on copies of a Dictionary sharing the same contents.
    Variant* have = save.find(key);
    if (have && have->is_dictionary()) return have->as_dictionary();
    Dictionary fresh;
    save.set(key, fresh);
    return fresh;
}

}  // namespace

// ---- loadouts and progression ----

Dictionary RuntimeSession::default_officer_loadout() {
    return Dictionary{{"left", "flashlight"}, {"right", "baton"}, {"special", "ballistic_vest"}};
}

bool RuntimeSession::has_gun_sling(Dictionary loadout) {
    return loadout.get_string("special") == "gun_sling" || has_special_equipment("gun_sling");
}

// Only weapons are held to this rule, so the same tool may sit in both hands. The left hand keeps
// its weapon and the right is emptied. The result is true only when something was cleared, which
// tells apply_officer_loadout to store the change.
bool RuntimeSession::enforce_duplicate_weapon_rule(Dictionary loadout) {
    const std::string left = loadout.get_string("left");
    if (left.empty() || loadout.get_string("right") != left) return false;
    if (get_item_category(left) != "weapon" || has_gun_sling(loadout)) return false;
    loadout.set("right", "");
    return true;
}

void RuntimeSession::ensure_officer_loadout(const std::string& officer_id) {
    Dictionary loadouts = save_record(save_data, "officer_loadouts");
    // Any dictionary already stored is kept as it is; its items are checked later, when
    // apply_officer_loadout puts them on.
    if (!loadouts.get(officer_id, Variant()).is_dictionary()) loadouts.set(officer_id, default_officer_loadout());
}

void RuntimeSession::ensure_officer_progression(const std::string& officer_id) {
    Dictionary prestige = save_record(save_data, "officer_prestige");
    // An officer with no entry gets 0, a negative value rises to 0, and anything above
    // PRESTIGE_MAX drops to it.
    prestige.set(officer_id, std::clamp<int64_t>(prestige.get(officer_id, 0).as_int(), 0, PRESTIGE_MAX));

    Dictionary extras = save_record(save_data, "officer_extra_equipment");
    const Variant have = extras.get(officer_id, Variant());
    Array slots = have.is_array() ? have.as_array() : Array();
    // One slot for each possible prestige level, whatever the officer has reached. A longer list
    // loses its tail, and null slots become the empty string, the value that stands for nothing
    // held.
    slots.resize(size_t(PRESTIGE_MAX));
    for (Variant& slot : slots)
        if (slot.is_null()) slot = "";
    extras.set(officer_id, slots);
}

void RuntimeSession::ensure_all_officer_loadouts() {
    const std::string selected = save_data.get("selected_skin", "").as_string();
    const Array owned = save_data.get("owned_skins", Array()).as_array();
    for (const Variant& row : skins) {
        const std::string id = row.as_dictionary().get("id", "").as_string();
        if (id.empty()) continue;
        // Officers the player neither selected, owns nor has available get no records, which keeps
        // the save from filling with entries for every row.
        if (id != selected && !owned.has(id) && !officer_is_available(id)) continue;
        ensure_officer_loadout(id);
        ensure_officer_progression(id);
    }
    // The selected officer always has its records, even one no row names any more.
    if (!selected.empty()) {
        ensure_officer_loadout(selected);
        ensure_officer_progression(selected);
    }
}

void RuntimeSession::save_active_loadout_to_officer(const std::string& officer_id) {
    ensure_officer_loadout(officer_id);
    const Dictionary active = save_record(save_data, "loadout");
    // A new dictionary is filled slot by slot so that later changes to the active loadout do not
    // reach the officer's stored one.
    Dictionary copy;
    for (const char* slot : LOADOUT_SLOTS) copy.set(slot, active.get_string(slot));
    save_record(save_data, "officer_loadouts").set(officer_id, copy);
}

// An empty id is valid in any slot, since that is how a slot is cleared. Otherwise the item must
// be available and its category must suit the slot; tools and weapons are interchangeable between
// the hands. An unknown slot name accepts nothing but the empty id.
bool RuntimeSession::is_valid_loadout_item_for_slot(const std::string& item_id, const std::string& slot) {
    if (item_id.empty()) return true;
    if (!item_is_available(item_id)) return false;
    const std::string category = get_item_category(item_id);
    if (slot == "special") return category == "special";
    if (slot == "left" || slot == "right") return category == "tool" || category == "weapon";
    return false;
}

void RuntimeSession::apply_officer_loadout(const std::string& officer_id) {
    const Variant saved = save_record(save_data, "officer_loadouts").get(officer_id, Variant());
    const Dictionary from = saved.is_dictionary() ? saved.as_dictionary() : default_officer_loadout();
    Dictionary active = save_record(save_data, "loadout");
    for (const char* slot : LOADOUT_SLOTS) {
        const std::string item = from.get_string(slot);
        // An item that fails the check is blanked in the active loadout only. The officer's stored
        // copy still names it, so it can come back on a later apply once it is available again.
        active.set(slot, is_valid_loadout_item_for_slot(item, slot) ? item : std::string());
    }
    // The duplicate rule runs after all slots are filled because it compares both hands and looks
    // at the special slot. When it clears the right hand, the whole active loadout is stored,
    // including any slot blanked above.
    if (enforce_duplicate_weapon_rule(active)) save_active_loadout_to_officer(officer_id);
}

// ---- training ----

Dictionary RuntimeSession::default_officer_training() {
    return Dictionary{{"skills", Dictionary()}, {"equipped", Array()}};
}

Dictionary RuntimeSession::get_training_skill_def(const std::string& skill_id) {
    for (const Variant& row : training_skill_defs)
        if (row.is_dictionary() && row.dict().get("id", Variant()) == Variant(skill_id)) return row.as_dictionary();
    return {};
}

// The record is rebuilt from the skill table instead of being patched, so skills no row defines
// disappear, along with any other stray keys.
void RuntimeSession::ensure_officer_training(const std::string& officer_id) {
    Dictionary all = save_record(save_data, "officer_training");
    const Variant stored = all.get(officer_id, Variant());
    const Dictionary record = stored.is_dictionary() ? stored.as_dictionary() : Dictionary();
    const Variant stored_skills = record.get("skills", Variant());
    const Dictionary skills = stored_skills.is_dictionary() ? stored_skills.as_dictionary() : Dictionary();

    // Known skills only, each rank within 1 .. its row's maximum.
    Dictionary ranks;
    for (const Variant& row : training_skill_defs) {
        const std::string id = row.as_dictionary().get("id", "").as_string();
        const int64_t max_rank = row.as_dictionary().get("max", 0).as_int();
        // The inner max keeps the upper bound from falling below 0, which std::clamp does not
        // permit. With a maximum of 3, a stored 5 becomes 3; a stored -2 becomes 0 and is then
        // left out, as is every skill whose row has no maximum.
        const int64_t rank = std::clamp<int64_t>(skills.get(id, 0).as_int(), 0, std::max<int64_t>(0, max_rank));
        if (rank > 0) ranks.set(id, rank);
    }

    const Variant stored_equipped = record.get("equipped", Variant());
    Array equipped;
    if (stored_equipped.is_array()) {
        for (const Variant& id : stored_equipped.arr()) {
            // The limit counts entries kept, not entries read, so a rejected one does not use up a
            // place. With ranks for a and b and room for two, a stored list of a, x, a, b becomes
            // a, b. Stored order decides which skills survive when there are too many.
            if (int64_t(equipped.size()) >= MAX_EQUIPPED_SKILLS) break;
            if (id.is_string() && ranks.has(id) && !equipped.has(id)) equipped.push_back(id);
        }
    }
    all.set(officer_id, Dictionary{{"skills", ranks}, {"equipped", equipped}});
}

void RuntimeSession::ensure_all_officer_training() {
    const std::string selected = save_data.get("selected_skin", "").as_string();
    const Array owned = save_data.get("owned_skins", Array()).as_array();
    for (const Variant& row : skins) {
        const std::string id = row.as_dictionary().get("id", "").as_string();
        if (id.empty()) continue;
        if (id == selected || owned.has(id) || officer_is_available(id)) ensure_officer_training(id);
    }
    // Covers a selected officer whose id is in no row. If a row did name it, this second pass
    // finds an already normalised record and changes nothing.
    if (!selected.empty()) ensure_officer_training(selected);
}

// ---- class slots ----

void RuntimeSession::ensure_officer_class_slots() {
    const Variant stored = save_data.get("officer_classes", Variant());
    // The work is done on a duplicate that replaces the stored list at the end. Each unusable slot
    // receives its own new dictionary, so filling one class later does not show up in another.
    Array slots = stored.is_array() ? stored.as_array().duplicate(true) : Array();
    slots.resize(size_t(OFFICER_CLASS_SLOTS));
    for (Variant& slot : slots)
        if (!slot.is_dictionary()) slot = Dictionary();
    save_data.set("officer_classes", slots);
}

}  // namespace marrowby
