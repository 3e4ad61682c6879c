// The expedition run's state record: its start, the content rows it reads and the list helpers
// every expedition rule goes through. Lists and records are replaced by changed copies, never
// edited in place, so a copy handed to a peer or a snapshot stays as it was.
#include <string>
#include <unordered_set>

#include "game/expedition_content.hpp"
#include "game/map_library.hpp"
#include "runtime/expedition/runtime_expedition.hpp"
#include "runtime/session/save_values.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

namespace {

// Builds the complete record a run starts from, so nothing carries over from the run before.
// Readers elsewhere still check the type of a value and fall back to a default, so a record with a
// key absent is tolerated.
Dictionary fresh_state(const std::string& map_id, const Dictionary& row) {
    const Variant theme = row.get("theme", "");
    return Dictionary{{"map_id", map_id},
                      {"theme", theme.is_string() && !theme.str().empty() ? theme.str() : std::string("expedition")},
                      {"stage", int64_t(0)},
                      {"objective_carried", false},
                      {"carrier_id", ""},
                      {"objective_integrity", 100.0},
                      {"defense_timer", 45.0},
                      {"defense_wave_timer", 7.0},
                      {"defense_wave_index", int64_t(0)},
                      {"defense_pause_notified", false},
                      {"beacon_integrity", 100.0},
                      {"beacon_active", false},
                      {"wave_remaining", int64_t(0)},
                      {"room_events", Dictionary()},
                      {"bosses_spawned", Array()},
                      {"bosses_defeated", Array()},
                      {"secrets_found", Array()},
                      {"secret_caches_claimed", Array()},
                      {"secret_bonus", int64_t(0)},
                      {"active_rifts", Array()},
                      {"sealed_rifts", Array()},
                      {"rift_waves", Dictionary()},
                      {"containment_stabilized", false},
                      {"chew_dispenser_claimed", false},
                      {"relays_restored", int64_t(0)},
                      {"restored_relays", Array()},
                      {"nest_nodes_destroyed", int64_t(0)},
                      {"destroyed_nest_nodes", Array()},
                      {"gauntlet_trials_cleared", Array()},
                      {"completed", false}};
}

// Shared by the object and hazard lookups. No library, an unknown room or a value that is not a
// list gives an empty array, so callers can loop over the result without a check.
Array room_list(MarrowbyMapLibrary* lib, const std::string& map_id, const std::string& room_id, const char* key) {
    // The library answers an unknown room with the start room; a reported room must be one of the map's.
    if (!lib || !lib->get_map(map_id).get("rooms").dict().has(room_id)) return {};
    const plume::VariantView list = lib->get_room(map_id, room_id).get(key);
    // Hands out a new array, so a caller that adds or removes entries does not change the
    // library's own list.
    return list.is_array() ? list.arr().duplicate() : Array();
}

}  // namespace

// Adds the expedition's rows to the shared database list. Ids already present are gathered first,
// so an existing row wins over an expedition row with the same id, and a second call adds nothing.
void RuntimeExpedition::register_expedition_database_entries() {
    if (!expedition_content) return;
    std::unordered_set<std::string> known;
    for (const Variant& row : database_defs)
        if (row.is_dictionary()) known.insert(row.as_dictionary().get("id", "").as_string());
    for (const Variant& row : expedition_content->database_entries()) {
        if (!row.is_dictionary()) continue;
        const std::string id = row.as_dictionary().get("id", "").as_string();
        // insert reports false for an id already in the set. As it also adds each new id, two
        // expedition rows sharing one id yield a single entry.
        if (id.empty() || !known.insert(id).second) continue;
        database_defs.append(row);
    }
}

// True only with the mode chosen, the content loaded and the map belonging to it. Callers may use
// expedition_content without a null check once this has returned true.
bool RuntimeExpedition::is_expedition_run() {
    return selected_game_mode == "expedition" && expedition_content &&
           expedition_content->is_expedition_map(selected_map);
}

// A multiplayer game whose client id is still empty also falls back to "local", so the result is
// not empty.
std::string RuntimeExpedition::expedition_local_actor_id() {
    return mp_game_active && !mp_client_id.empty() ? mp_client_id : "local";
}

// Without content the row is empty, and the defaults given to get by its readers take over.
Dictionary RuntimeExpedition::expedition_map_definition() {
    return expedition_content ? expedition_content->map_definition(selected_map) : Dictionary();
}

// A missing or non-numeric stage counts as 0, the stage a fresh run begins with.
int64_t RuntimeExpedition::expedition_stage() {
    const Variant stage = expedition_state.get("stage", 0);
    return stage.is_number() ? stage.as_int() : 0;
}

plume::Color RuntimeExpedition::expedition_accent() {
    return expedition_content ? expedition_content->accent_color(selected_map) : plume::Color::from_hex("#dfe970");
}

// Starts a run. The mode, map and current room must be set beforehand, because the fresh state and
// the closing room entry are both built from them.
void RuntimeExpedition::init_expedition_mode() {
    // Replacing the whole record also clears the seen events and the spawned bosses, so the map's
    // arrivals can happen again in the new run.
    expedition_state = fresh_state(selected_map, expedition_map_definition());
    expedition_action_text = "";
    // Set before the room entry below, which may raise it to 2.4 for a contact wave; set
    // afterwards, it would cut that wait back to 1.2.
    expedition_spawn_timer = 1.2;
    expedition_local_oxygen = 100.0;
    expedition_local_move_mult = 1.0;
    expedition_local_hazard_cooldown = 0.0;
    expedition_local_oxygen_damage_cooldown = 0.0;
    expedition_local_completion_recorded = false;
    Dictionary stats = save_values::stats_record(save_data);
    stats.set("expedition_runs", stats.get("expedition_runs", 0).as_int() + 1);
    // The starting room goes through the same entry hook as the others, so an arrival scripted for
    // it at stage 0 fires too. This has to stay after the new state, which the hook both reads and
    // changes.
    expedition_on_actor_enter_room(current_room, expedition_local_actor_id());
}

std::string RuntimeExpedition::expedition_objective_text() {
    if (!is_expedition_run()) return "";
    return expedition_content->objective_text(selected_map, expedition_stage(), expedition_state);
}

// Only a missing room id means the current room. An empty string is looked up as given, and gives
// an empty list if the map has no such room.
Array RuntimeExpedition::expedition_room_objects(std::optional<std::string> room_id) {
    return room_list(map_lib.get(), selected_map, room_id.value_or(current_room), "expedition_objects");
}

Array RuntimeExpedition::expedition_room_hazards(std::optional<std::string> room_id) {
    return room_list(map_lib.get(), selected_map, room_id.value_or(current_room), "expedition_hazards");
}

// Reads the first two numbers and ignores the rest: [930, 360, 5] gives (930, 360). A value that
// is no array, is too short or holds a non-number among those two gives the whole fallback, not a
// mix of both.
plume::Vector2 RuntimeExpedition::expedition_vector_from_array(const Variant& value, plume::Vector2 fallback) {
    if (!value.is_array() || value.as_array().size() < 2) return fallback;
    const Array a = value.as_array();
    if (!a[0].is_number() || !a[1].is_number()) return fallback;
    return plume::Vector2(float(a[0].as_float()), float(a[1].as_float()));
}

// An event without a record, or a state without the record table, counts as not seen.
bool RuntimeExpedition::expedition_event_seen(const std::string& event_id) {
    const Variant events = expedition_state.get("room_events", Variant());
    return events.is_dictionary() && events.as_dictionary().get(event_id, false).booleanize();
}

// Copies the table, marks the copy and puts it back, so whoever still holds the former table does
// not see it change. Marking an event twice leaves the same result.
void RuntimeExpedition::expedition_mark_event(const std::string& event_id) {
    const Variant events = expedition_state.get("room_events", Variant());
    Dictionary changed = events.is_dictionary() ? events.as_dictionary().duplicate(true) : Dictionary();
    changed.set(event_id, true);
    expedition_state.set("room_events", changed);
}

bool RuntimeExpedition::expedition_list_has(const std::string& key, const Variant& value) {
    const Variant list = expedition_state.get(key, Variant());
    // A missing key or a value that is not a list holds nothing, so the answer is false.
    return list.is_array() && list.as_array().has(value);
}

int64_t RuntimeExpedition::expedition_list_size(const std::string& key) {
    const Variant list = expedition_state.get(key, Variant());
    return list.is_array() ? int64_t(list.as_array().size()) : 0;
}

// Adds a value at most once and tells whether it was new, which lets a caller use it as the gate
// for a one-time reward, as the secret credit does. A missing list is started here.
bool RuntimeExpedition::expedition_list_add(const std::string& key, const Variant& value) {
    if (expedition_list_has(key, value)) return false;
    const Variant list = expedition_state.get(key, Variant());
    // The deep copy comes before the append; appending to the stored list itself would also alter
    // it for anyone who shares it.
    Array changed = list.is_array() ? list.as_array().duplicate(true) : Array();
    changed.append(value);
    expedition_state.set(key, changed);
    return true;
}

}  // namespace marrowby
