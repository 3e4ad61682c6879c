// The content pack's rows merged into the runtime's tables at boot, and what the save makes
// available: the pack's officers, items and every map are open to everyone.
#include <string>

#include "game/content_megapack.hpp"
#include "runtime/content/runtime_content.hpp"

namespace marrowby {

namespace {

constexpr const char* EXPEDITION_MODE_DESC =
    "Five finished Expedition selections: pyramid, wreck, lunar outpost, paranormal archive, and the "
    "sequential escalating Incident Gauntlet.";

struct ColourDefault {
    const char* key;
    const char* hex;
};
const ColourDefault OFFICER_COLOUR_DEFAULTS[] = {{"shirt", "#384a54"}, {"pants", "#161c22"}, {"accent", "#d7df74"}};

std::string id_of(const plume::Variant& row) {
    // An empty string stands for "no usable id": the row is no dictionary, has no "id", or holds
    // one that is not text. Callers must test for it before treating the result as an id.
    if (!row.is_dictionary()) return {};
    const plume::Variant* id = row.dict().find("id");
    return id != nullptr && id->is_string() ? id->str() : std::string();
}

bool has_row_with_id(const plume::Array& table, const std::string& id) {
    for (const plume::Variant& row : table)
        if (id_of(row) == id) return true;
    return false;
}

// Rows arrive already deep-copied from the pack, so they can be stored as they are.
template <class Prepare>
void append_new_rows(plume::Array& table, const plume::Array& rows, Prepare prepare) {
    for (const plume::Variant& row : rows) {
        const std::string id = id_of(row);
        // The search runs over the table as it grows, so a row already there wins over the pack's,
        // and of two pack rows with one id the first is kept. Merging the same rows again adds
        // nothing.
        if (id.empty() || has_row_with_id(table, id)) continue;
        plume::Dictionary copy = row.dict().duplicate(true);
        // The incoming row is const, so prepare edits the copy, and does so before the append: a
        // row enters the table finished.
        prepare(copy);
        table.append(copy);
    }
}

// Officer colours are stored as colours; a row missing one (or holding unreadable text) gets the
// company uniform's.
void parse_officer_colours(plume::Dictionary& row) {
    for (const ColourDefault& c : OFFICER_COLOUR_DEFAULTS) {
        const plume::Variant* v = row.find(c.key);
        // The null test must come first, since the later ones read through v. A value already
        // turned into a colour is not text and would be replaced by the default, so run this once
        // per row.
        const bool readable = v != nullptr && v->is_string() && plume::Color::is_hex(v->str());
        row.set(c.key, plume::Color::from_hex(readable ? v->str() : std::string(c.hex)));
    }
}

}  // namespace

void RuntimeContent::register_content_megapack() {
    if (!content_megapack) return;
    const auto keep = [](plume::Dictionary&) {};
    append_new_rows(skins, content_megapack->officer_definitions(), parse_officer_colours);
    append_new_rows(shop_items, content_megapack->shop_definitions(), keep);
    append_new_rows(map_defs, content_megapack->map_definitions(), keep);
    append_new_rows(database_defs, content_megapack->database_entries(), keep);
    for (const plume::Variant& row : game_mode_defs) {
        if (id_of(row) != "expedition") continue;
        // A copied Dictionary shares its storage with the row, so set() changes the entry in
        // game_mode_defs although the loop variable is const. Taking a duplicate here would lose
        // the new text.
        plume::Dictionary mode = row.dict();
        mode.set("desc", EXPEDITION_MODE_DESC);
    }
}

bool RuntimeContent::officer_is_available(const std::string& officer_id) {
    // An empty definition means the pack does not know the id. Only then, or without a pack, does
    // the save's owned list decide.
    if (content_megapack && !content_megapack->officer_definition(officer_id).empty()) return true;
    return save_data.get("owned_skins", plume::Array()).as_array().has(officer_id);
}

bool RuntimeContent::item_is_available(const std::string& item_id) {
    if (content_megapack && !content_megapack->item_definition(item_id).empty()) return true;
    return save_data.get("owned_items", plume::Array()).as_array().has(item_id);
}

// Unknown and empty ids are answered with true as well, so this cannot serve as a test that a map
// exists.
bool RuntimeContent::map_is_available(const std::string& map_id) {
    (void)map_id;
    return true;
}

plume::Array RuntimeContent::available_item_ids() {
    plume::Array ids;
    // Saved items come first, in saved order, without repeats or entries that are not text. The
    // pack's ids follow, skipping those already listed.
    for (const plume::Variant& item : save_data.get("owned_items", plume::Array()).as_array())
        if (item.is_string() && !ids.has(item)) ids.append(item);
    if (!content_megapack) return ids;
    for (const plume::Variant& row : content_megapack->shop_definitions()) {
        const std::string id = id_of(row);
        if (!id.empty() && !ids.has(id)) ids.append(id);
    }
    return ids;
}

}  // namespace marrowby
