// The chaos pack's shop items, database rows and archive map row merged behind the runtime's own
// rows at boot. An id already present keeps its row, so registering twice adds nothing.
#include <string>
#include <unordered_set>

#include "game/chaos_content.hpp"
#include "runtime/chaos/runtime_chaos.hpp"

namespace marrowby {

namespace {

std::string id_of(const plume::Variant& row) {
    if (!row.is_dictionary()) return {};
    const plume::Variant* id = row.dict().find("id");
    return id != nullptr && id->is_string() ? id->str() : std::string();
}

// The set is filled from the table first, so a pack row repeating an earlier pack id is dropped too.
void append_unknown_rows(plume::Array& table, const plume::Array& rows) {
    std::unordered_set<std::string> known;
    for (const plume::Variant& row : table) known.insert(id_of(row));
    for (const plume::Variant& row : rows) {
        if (!row.is_dictionary()) continue;
        const std::string id = id_of(row);
        if (id.empty() || !known.insert(id).second) continue;
        table.append(row);
    }
}

}  // namespace

void RuntimeChaos::register_chaos_content() {
    if (!chaos_content) return;
    append_unknown_rows(shop_items, chaos_content->shop_items());
    append_unknown_rows(database_defs, chaos_content->database_entries());
    for (const plume::Variant& row : map_defs)
        if (id_of(row) == "paranormal_archive") return;
    map_defs.append(MarrowbyChaosContent::archive_map_row());
}

}  // namespace marrowby
