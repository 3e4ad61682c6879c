// The security database: every thing met in play is discovered once, saved at once and kept for good.
#include "runtime/session/runtime_session.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

namespace {

// Records first encounters in the save's discovered_database list, using the rows of database_defs
// as the set of valid ids. discover_room_objects turns the selected map and a room into ids
// through the table below and passes them to discover_entity, which drops ids already held or
// without a row, so repeated reports add nothing. A new id is appended, saved, and then announced
// if the game screen is showing.
struct RoomObjects {
    const char* map;
    const char* room;
    std::initializer_list<const char*> ids;
};

const RoomObjects ROOM_OBJECTS[] = {
    {"corvane_plaza", "parking_lot", {"car", "shopping_cart"}},
    {"corvane_plaza", "security_office", {"security_camera"}},
    {"southside_quickmart", "street", {"car", "shopping_cart"}},
    {"southside_quickmart", "market", {"shopping_cart", "security_camera"}},
};

const plume::Vector2 DISCOVERY_NOTICE_POS{640, 150};
const plume::Color DISCOVERY_NOTICE_COLOR = plume::Color::from_hex("#9fe3ff");

}  // namespace

// The first row with the id wins; an empty dictionary means there is none, which discover_entity
// tests for.
Dictionary RuntimeSession::get_database_def(const std::string& entity_id) {
    for (const Variant& row : database_defs)
        if (row.is_dictionary() && row.dict().get("id", Variant()) == Variant(entity_id)) return row.as_dictionary();
    return Dictionary();
}

Array RuntimeSession::database_entries_for_category(const std::string& category) {
    Array rows;
    for (const Variant& row : database_defs)
        if (row.is_dictionary() && row.dict().get("category", Variant()) == Variant(category)) rows.push_back(row);
    return rows;
}

bool RuntimeSession::is_database_discovered(const std::string& entity_id) {
    const Variant& list = save_data.get("discovered_database", Variant());
    return list.is_array() && list.arr().has(entity_id);
}

void RuntimeSession::discover_entity(const std::string& entity_id) {
    // Callers report any kind they meet; only rows of the table are ever recorded.
    if (entity_id.empty() || is_database_discovered(entity_id)) return;
    const Dictionary row = get_database_def(entity_id);
    if (row.empty()) return;
    Variant& list = save_data["discovered_database"];
    if (!list.is_array()) list = Array();
    list.as_array().push_back(entity_id);
    // The id must be in the list before the save is taken. Saving precedes the screen test, so a
    // find made on another screen is kept without a notice.
    save_game();
    if (screen != "game") return;
    const std::string name = row.get("name", "").as_string();
    add_floater("DATABASE UPDATED // " + (name.empty() ? entity_id : name), DISCOVERY_NOTICE_POS,
                DISCOVERY_NOTICE_COLOR, DATABASE_FLOATER_SECONDS, true);
}

void RuntimeSession::discover_room_objects(const std::string& room_id) {
    for (const RoomObjects& row : ROOM_OBJECTS) {
        if (selected_map != row.map || room_id != row.room) continue;
        for (const char* id : row.ids) discover_entity(id);
    }
    // Crates depend on the room's contents, not the table: southside_quickmart's market reports
    // shopping_cart and security_camera, then crate only if its room_crates list has entries.
    const Variant& crates = room_crates.get(room_id, Variant());
    if (crates.is_array() && !crates.arr().empty()) discover_entity("crate");
}

}  // namespace marrowby
