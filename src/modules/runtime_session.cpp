#include "modules/runtime_session.hpp"

namespace marrowby {

// Placeholders until the runs-and-saves layer is built: they report themselves like any missing
// operation and answer neutrally.
void RuntimeSession::setup_multiplayer_join_input() { contract_missing("setup_multiplayer_join_input"); }
void RuntimeSession::sync_multiplayer_join_input() { contract_missing("sync_multiplayer_join_input"); }
bool RuntimeSession::ensure_save_data_schema() {
    contract_missing("ensure_save_data_schema");
    return false;
}
bool RuntimeSession::save_data_schema_is_complete() {
    contract_missing("save_data_schema_is_complete");
    return false;
}

}  // namespace marrowby
