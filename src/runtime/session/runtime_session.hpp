#pragma once
#include "runtime/service_hotel/runtime_service_hotel.hpp"

namespace marrowby {

class RuntimeSession : public RuntimeServiceHotel {
public:
    // Reached from lower layers; real bodies come with this layer's own work.
    MARROWBY_OP_setup_multiplayer_join_input;
    MARROWBY_OP_sync_multiplayer_join_input;

    // Floaters
    MARROWBY_OP_add_floater;
    MARROWBY_OP_update_floaters;

    // Save schema, merge and the irreversible union
    MARROWBY_OP_ensure_save_data_schema;
    MARROWBY_OP_save_data_schema_is_complete;
    MARROWBY_OP_merge_save;
    MARROWBY_OP_get_skin;
    plume::Variant _copy_save_default(const plume::Variant& value);
    bool _merge_missing_save_defaults(plume::Dictionary target, plume::Dictionary defaults);
    std::string _save_array_identity(const plume::Variant& value);
    plume::Array _save_union_arrays(plume::Array current, plume::Array incoming);
    void _save_record_changed(plume::Array changed_fields, const std::string& key);
    void _save_merge_numeric_dictionary_max(plume::Dictionary target, plume::Dictionary source, const std::string& key,
                                            plume::Array changed_fields);
    void _save_merge_officer_training_skills(plume::Dictionary target, plume::Dictionary source,
                                             plume::Array changed_fields);
    void _save_overlay_irreversible(plume::Dictionary target, plume::Dictionary source, plume::Array changed_fields);
    plume::Dictionary _save_merge_irreversible(plume::Dictionary base, plume::Array sources);
    void _apply_runtime_save_snapshot(plume::Dictionary snapshot);

    // Officer records the save carries: loadouts, progression, training and class slots
    MARROWBY_OP_default_officer_loadout;
    MARROWBY_OP_has_gun_sling;
    MARROWBY_OP_enforce_duplicate_weapon_rule;
    MARROWBY_OP_ensure_officer_loadout;
    MARROWBY_OP_ensure_all_officer_loadouts;
    MARROWBY_OP_ensure_officer_progression;
    MARROWBY_OP_save_active_loadout_to_officer;
    MARROWBY_OP_is_valid_loadout_item_for_slot;
    MARROWBY_OP_apply_officer_loadout;
    MARROWBY_OP_default_officer_training;
    MARROWBY_OP_get_training_skill_def;
    MARROWBY_OP_ensure_officer_training;
    MARROWBY_OP_ensure_all_officer_training;
    MARROWBY_OP_ensure_officer_class_slots;

    // Rectangles of the menu, history, achievements, account and officer purchase screens
    MARROWBY_OP_menu_button_rects;
    MARROWBY_OP_menu_restore_rect;
    MARROWBY_OP_history_menu_rects;
    MARROWBY_OP_achievement_page_rects;
    MARROWBY_OP_achievement_account_rect;
    MARROWBY_OP_account_primary_rect;
    plume::Rect2 account_restore_precloud_rect();
    plume::Rect2 account_restore_backup_rect();
    plume::Rect2 account_restore_older_backup_rect();
    plume::Rect2 account_restore_undo_rect();
    MARROWBY_OP_account_mode_rects;
    MARROWBY_OP_officer_purchase_confirm_rects;

    static constexpr int64_t MAX_CRATE_RECEIPTS = 256;
    static constexpr int64_t MAX_CRATE_RECEIPT_CHARS = 320;
    static constexpr int64_t MAX_CENTER_FLOATERS = 4;
};

}  // namespace marrowby
