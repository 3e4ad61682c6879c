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

    // Run start and end, the shift clock and the summary's way back
    MARROWBY_OP_start_game;
    MARROWBY_OP_end_run;
    MARROWBY_OP_get_shift_time;
    MARROWBY_OP_get_shift_end_time;
    // "FILE REPORT & RETURN": back to the lobby after a shared shift, else to the menu.
    void file_report_and_return();
    // The summary screen's share of the input handler: true when it took the event.
    bool handle_summary_input(const plume::InputEvent& event);

    // Officer loadouts and prestige
    MARROWBY_OP_cycle_loadout;
    MARROWBY_OP_select_officer;
    MARROWBY_OP_get_officer_prestige;
    MARROWBY_OP_prestige_cost_for_level;
    MARROWBY_OP_buy_officer_prestige;
    MARROWBY_OP_cycle_extra_equipment;
    MARROWBY_OP_active_extra_special_equipment_ids;
    MARROWBY_OP_officer_name_by_id;

    // Officer training
    MARROWBY_OP_get_officer_training;
    MARROWBY_OP_get_officer_skill_rank;
    MARROWBY_OP_get_equipped_skill_ids;
    MARROWBY_OP_get_active_skill_rank;
    MARROWBY_OP_get_training_cost;
    MARROWBY_OP_train_officer_skill;
    MARROWBY_OP_toggle_officer_skill;

    // Officer classes
    MARROWBY_OP_save_current_officer_class;
    MARROWBY_OP_clear_officer_class;
    MARROWBY_OP_apply_officer_class;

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
