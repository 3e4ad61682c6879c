#include "runtime/session/runtime_session.hpp"

namespace marrowby {

namespace {

// Adds what `data` lacks from `defaults` (deep copies), recursing into records; a value whose
// default is a record or a list but which is not of that kind is replaced. True when anything changed.
bool fill_from_defaults(plume::Dictionary data, const plume::Dictionary& defaults) {
    bool changed = false;
    for (size_t i = 0; i < defaults.size(); ++i) {
        const plume::Variant& key = defaults.key_at(i);
        const plume::Variant& def = defaults.value_at(i);
        plume::Variant* have = data.find(key);
        if (!have) {
            data.set(key, def.duplicate(true));
            changed = true;
        } else if (def.is_dictionary()) {
            if (!have->is_dictionary()) {
                *have = def.duplicate(true);
                changed = true;
            } else if (fill_from_defaults(have->as_dictionary(), def.dict())) {
                changed = true;
            }
        } else if (def.is_array() && !have->is_array()) {
            *have = def.duplicate(true);
            changed = true;
        }
    }
    return changed;
}

}  // namespace

// The join-code field comes with the menu screens; until then there is nothing to set up.
void RuntimeSession::setup_multiplayer_join_input() { contract_missing("setup_multiplayer_join_input"); }
void RuntimeSession::sync_multiplayer_join_input() { contract_missing("sync_multiplayer_join_input"); }

bool RuntimeSession::ensure_save_data_schema() {
    const bool changed = fill_from_defaults(save_data, save_data_defaults);
    save_data["save_schema"] = SAVE_SCHEMA_VERSION;
    save_data["app_data_version"] = APP_DATA_VERSION;
    return changed;
}

bool RuntimeSession::save_data_schema_is_complete() {
    for (const char* key : {"loadout", "settings", "stats", "meta", "owned_items", "owned_skins", "officer_loadouts",
                            "officer_training", "officer_classes"})
        if (!save_data.has(key)) return false;
    for (const char* key : {"loadout", "settings", "stats"})
        if (!save_data.get(key).is_dictionary()) return false;
    return true;
}

}  // namespace marrowby
