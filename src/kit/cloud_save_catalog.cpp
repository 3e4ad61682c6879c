/*
 * Tells which files, backups and program objects belong to a game key, and stops a game's network
 * play before a restore. The lookups go through row(), and an unknown key gives empty lists.
 */
#include <map>

#include "kit/cloud_save_client.hpp"
#include "plume/main_loop.hpp"

namespace corvane {

namespace {

using Row = CloudSaveCatalog::Row;

// The games of the maker that use the kit's cloud save, by game key. A test build adds a row of
// its own, under a key no game has.
const std::map<std::string, Row, std::less<>>& rows() {
    // Built on the first call and constant afterwards, so the pointers that row() returns stay
    // valid.
    static const std::map<std::string, Row, std::less<>> table = [] {
        std::map<std::string, Row, std::less<>> t;
#ifdef CORVANE_TEST_CATALOG_ROW
        t.emplace(CloudSaveCatalog::TEST_GAME_KEY, Row{{"kit_test_profile.json", "kit_test_settings.cfg"},
                                                       {"KitTestProfile"},
                                                       {"kit_test_profile.json.bak", "kit_test_profile.json.tmp"},
                                                       "KitTestNetwork",
                                                       "stop_for_restore"});
#endif
        return t;
    }();
    return table;
}

std::vector<std::string> in_user_folder(const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back("user://" + name);
    return paths;
}

// Does nothing when the object is no operation host or does not offer the operation, so callers
// need not check first.
void call_if_offered(const plume::NodeRef& node, std::string_view operation) {
    auto* host = dynamic_cast<CorvaneOperationHost*>(node.get());
    if (host && host->offers_operation(operation)) host->call_operation(operation);
}

}  // namespace

// Null for an unknown key; each caller tests for it.
const Row* CloudSaveCatalog::row(std::string_view game_key) {
    const auto it = rows().find(game_key);
    return it == rows().end() ? nullptr : &it->second;
}

std::vector<std::string> CloudSaveCatalog::files_for(std::string_view game_key) {
    const Row* r = row(game_key);
    return r ? in_user_folder(r->files) : std::vector<std::string>();
}

std::vector<std::string> CloudSaveCatalog::backup_paths_for(std::string_view game_key) {
    const Row* r = row(game_key);
    return r ? in_user_folder(r->backups) : std::vector<std::string>();
}

std::vector<std::string> CloudSaveCatalog::program_objects_for(std::string_view game_key) {
    const Row* r = row(game_key);
    return r ? r->program_objects : std::vector<std::string>();
}

// Leaves the shared room first, whether or not the game has a row, then calls the stop operation
// of the game's own network object.
void CloudSaveCatalog::prepare_network_restore(plume::SceneTree& tree, std::string_view game_key) {
    const plume::NodeRef& root = tree.root();
    if (const plume::NodeRef session = root->find_child("CorvaneRoomSession", false))
        call_if_offered(session, "leave_room");
    const Row* r = row(game_key);
    // A row may leave either name empty when the game has no network object to stop.
    if (!r || r->network_object.empty() || r->network_stop.empty()) return;
    if (const plume::NodeRef network = root->find_child(r->network_object, false))
        call_if_offered(network, r->network_stop);
}

}  // namespace corvane
