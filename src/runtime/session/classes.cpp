// Officer classes: four saved set-ups of an officer with its gear, extra specials and equipped
// skills, switched with one press. Applying keeps only what the preset still allows.
#include "plume/format.hpp"
#include "runtime/session/runtime_session.hpp"

namespace marrowby {

using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

namespace {

// These keys are the same in the active loadout and in a preset, which lets saving and applying
// share one loop over them.
constexpr const char* LOADOUT_SLOTS[] = {"left", "right", "special"};

// A value that is not a string counts as empty text, so a damaged preset entry is treated like an
// unset one.
std::string text_of(const Variant& v) { return v.is_string() ? v.str() : std::string(); }

std::string selected_officer(const Dictionary& save) {
    const std::string id = text_of(save.get("selected_skin", ""));
    return id.empty() ? std::string("company") : id;
}

Array list_of(const Dictionary& d, const char* key) {
    const Variant v = d.get(key, Variant());
    return v.is_array() ? v.as_array() : Array();
}

// Slots count from 0 here, while their names count from 1.
bool valid_slot(int64_t slot_index) { return slot_index >= 0 && slot_index < RuntimeState::OFFICER_CLASS_SLOTS; }

}  // namespace

// Replaces whatever the slot held. The officer's own loadout is stored first, then the preset is
// built from the active one.
void RuntimeSession::save_current_officer_class(int64_t slot_index) {
    if (!valid_slot(slot_index)) return;
    ensure_officer_class_slots();
    const std::string officer = selected_officer(save_data);
    save_active_loadout_to_officer(officer);
    const Dictionary active = save_data.get("loadout").as_dictionary();
    Dictionary preset{{"name", plume::fmt("CLASS %d", slot_index + 1)}, {"officer", officer}};
    // Each slot key is written even when nothing is worn there, as empty text.
    for (const char* slot : LOADOUT_SLOTS) preset.set(slot, text_of(active.get(slot, "")));
    preset.set("extra_specials", active_extra_special_equipment_ids(officer));
    preset.set("skills", get_equipped_skill_ids(officer));
    save_data.get("officer_classes").as_array()[size_t(slot_index)] = preset;
    save_game();
    play_sfx("levelup", -10.0);
}

void RuntimeSession::clear_officer_class(int64_t slot_index) {
    if (!valid_slot(slot_index)) return;
    ensure_officer_class_slots();
    Array slots = save_data.get("officer_classes").as_array();
    // Clearing an empty slot neither saves nor plays a sound.
    if (slots[size_t(slot_index)].dict().empty()) return;
    slots[size_t(slot_index)] = Dictionary();
    save_game();
    play_sfx("click", -14.0);
}

// Both refusals, an empty class and a locked officer, come before the first change to officer or
// gear. After that the order matters: officer, loadout, extra specials, then skills, since each
// later step is checked for the new officer.
void RuntimeSession::apply_officer_class(int64_t slot_index) {
    if (!valid_slot(slot_index)) return;
    ensure_officer_class_slots();
    const Dictionary preset = save_data.get("officer_classes").as_array()[size_t(slot_index)].as_dictionary();
    if (preset.empty()) {
        play_sfx("hit", -16.0);
        return;
    }
    const std::string officer = text_of(preset.get("officer", ""));
    if (officer.empty() || !officer_is_available(officer)) {
        add_floater("CLASS OFFICER IS LOCKED", Vector2(640, 185), Color::from_hex("#ef8c75"), 0.9, true);
        play_sfx("hit", -16.0);
        return;
    }

    // Switch to the class's officer.
    save_active_loadout_to_officer(selected_officer(save_data));
    // Changed only after the outgoing officer's gear has been stored. The other way round, that
    // gear would be filed under the new officer.
    save_data.set("selected_skin", officer);
    ensure_officer_loadout(officer);

    // Its gear, slot by slot, as far as each item is still valid there.
    Dictionary loadout;
    // An item that no longer fits leaves its slot as empty text, not as a missing key.
    for (const char* slot : LOADOUT_SLOTS) {
        const std::string item = text_of(preset.get(slot, ""));
        loadout.set(slot, is_valid_loadout_item_for_slot(item, slot) ? item : std::string());
    }
    save_data.set("loadout", loadout);

    // Extra specials up to the officer's prestige level, never one already worn.
    const int64_t level = get_officer_prestige(officer);
    // Goes into the save while still blank and is filled below through the same handle. It has
    // PRESTIGE_MAX places whatever the officer's level, and the unused ones stay empty text.
    Array extras;
    for (int64_t i = 0; i < PRESTIGE_MAX; ++i) extras.push_back("");
    save_data.get("officer_extra_equipment").as_dictionary().set(officer, extras);
    Array worn;
    // The item in the special slot counts as worn, so it can't be repeated as an extra.
    if (!text_of(loadout.get("special")).empty()) worn.push_back(loadout.get("special"));
    int64_t filled = 0;
    for (const Variant& entry : list_of(preset, "extra_specials")) {
        // `filled` moves on only for accepted items, so there are no gaps. At level 2, a list of
        // "", A, A, B, C puts A in place 0 and B in place 1, then stops before C.
        if (filled >= level) break;
        const std::string item = text_of(entry);
        if (item.empty() || worn.has(Variant(item))) continue;
        if (!item_is_available(item) || get_item_category(item) != "special") continue;
        extras[size_t(filled++)] = item;
        worn.push_back(item);
    }

    // Runs before the officer's copy is stored, so that the copy is taken after the rule has been
    // applied.
    enforce_duplicate_weapon_rule(loadout);
    save_active_loadout_to_officer(officer);

    // Its equipped skills among those it has trained; the ranks stay as they are.
    ensure_officer_training(officer);
    Array equipped;
    for (const Variant& skill : list_of(preset, "skills")) {
        if (int64_t(equipped.size()) >= MAX_EQUIPPED_SKILLS) break;
        const std::string id = text_of(skill);
        // Skips blanks, repeats and skills this officer has no rank in; a skipped entry doesn't
        // use up one of the MAX_EQUIPPED_SKILLS places.
        if (id.empty() || equipped.has(Variant(id)) || get_officer_skill_rank(id, officer) < 1) continue;
        equipped.push_back(id);
    }
    save_data.get("officer_training").dict().get(officer).as_dictionary().set("equipped", equipped);

    // Rebuilt last, once officer, gear and skills are all in place.
    run_statuses = build_run_statuses();
    save_game();
    const std::string& back = class_return_screen;
    // Only these three screens are accepted as a way back; any other value leads to
    // officer_customize.
    screen = back == "officer_customize" || back == "officer_select" || back == "officers" ? back : "officer_customize";
    play_sfx("levelup", -10.0);
}

}  // namespace marrowby
