#pragma once
#include <array>

#include "game/persistence.hpp"
#include "runtime/service_hotel/runtime_service_hotel.hpp"

namespace marrowby {

class RuntimeSession : public RuntimeServiceHotel {
public:
    // The lobby-code field of the join screen (clock_in.cpp): made at boot, placed every frame.
    MARROWBY_OP_setup_multiplayer_join_input;
    MARROWBY_OP_sync_multiplayer_join_input;
    // Only A-Z and 0-9, upper case, at most 6.
    std::string sanitize_multiplayer_join_code(const std::string& value);
    void set_multiplayer_join_code(const std::string& value);
    void focus_multiplayer_join_input();
    void _on_multiplayer_join_code_changed(const std::string& new_text);
    void _on_multiplayer_join_code_submitted(const std::string& new_text);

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

    // Save file family and loading
    MARROWBY_OP_read_save_dictionary;
    MARROWBY_OP_load_save;
    plume::Dictionary read_save_dictionary_exact(const std::string& path);
    plume::Array _local_recovery_candidates();
    bool _save_snapshot_is_complete(plume::Dictionary snapshot);
    int64_t _cloud_saved_ms(plume::Dictionary data);
    bool _save_is_newer(plume::Dictionary candidate, plume::Dictionary current);
    // A family file name ("marrowby_save.json") as a user-folder path; other paths unchanged.
    static std::string save_file_path(const std::string& name);
    // The file steps every read and write of the family goes through: the writer thread's, so a
    // test that hands the runtime a writer over faulty steps sees them everywhere.
    const MarrowbyPersistence::FileOps& save_file_ops() const;

    // The upgrade steps of merge_save, one per version whose meaning of a key changed
    // (src/runtime/state/save_version.hpp).
    void upgrade_counted_charges_and_guest(plume::Dictionary save, const plume::Dictionary& stored);
    void upgrade_refund_legacy_upgrades(plume::Dictionary save);
    void upgrade_shared_loadout(plume::Dictionary save);

    // Save writing, backups and restores
    MARROWBY_OP_save_game;
    MARROWBY_OP__write_save_dictionary;
    bool _write_save_dictionary_checked(const std::string& path, plume::Dictionary data);
    std::string _save_dictionary_fingerprint(plume::Dictionary data);
    void _rotate_local_backup(plume::Dictionary current_primary);
    void _restore_account_save(const std::string& path, const std::string& label);
    // Blocks until the writer thread has written every save handed to it, then runs what its
    // outcomes call for. Quit, restores, loading and pack reloads call it first.
    void wait_for_save_writer();
    // Runs what the writes finished since the last call call for (main thread, every frame).
    void collect_save_outcomes();

    // Security database
    MARROWBY_OP_discover_entity;
    MARROWBY_OP_discover_room_objects;
    MARROWBY_OP_get_database_def;
    MARROWBY_OP_database_entries_for_category;
    MARROWBY_OP_is_database_discovered;

    // Achievements
    MARROWBY_OP_achievement_defs;
    MARROWBY_OP_achievement_by_id;
    MARROWBY_OP_sync_achievements;
    MARROWBY_OP_website_achievement_evidence;
    MARROWBY_OP_queue_website_achievement_sync;
    MARROWBY_OP_update_achievement_popups;

    // Key input, back navigation and the virtual joystick
    MARROWBY_OP__input;
    MARROWBY_OP_handle_touch;
    MARROWBY_OP_handle_pointer_press;
    MARROWBY_OP_go_back_from_screen;
    // The release checker's dialog takes every event while it is open; none is linked yet.
    virtual bool is_modal_open();
    bool local_player_may_act();
    bool shift_controls_live() const;
    void handle_key_press(const plume::KeyEvent& event);
    bool handle_accordium_key(plume::Key key);
    bool handle_join_code_key(const plume::KeyEvent& event);
    void handle_escape();
    void start_joystick(plume::Vector2 pos, int64_t index);
    void steer_joystick(plume::Vector2 point);

    // Pointer release dispatch
    MARROWBY_OP_handle_pointer_release;
    MARROWBY_OP_roll_clock_in_guard_previews;
    MARROWBY_OP_begin_clock_in_flow;
    MARROWBY_OP_begin_single_player_flow;
    MARROWBY_OP_begin_multiplayer_flow;
    void release_on_menu(plume::Vector2 pos);
    void release_on_history(plume::Vector2 pos);
    void release_on_database(plume::Vector2 pos);
    void release_on_depot(plume::Vector2 pos);
    void release_on_officer(plume::Vector2 pos);
    bool release_on_loadout_rows(plume::Vector2 pos);
    void release_on_training(plume::Vector2 pos);
    void release_on_officer_select(plume::Vector2 pos);
    // Run set-up chain (run_setup.cpp).
    void choose_run_map(const std::string& map_id);
    void release_on_player_mode(plume::Vector2 pos);
    void release_on_mode_select(plume::Vector2 pos);
    void release_on_story_level(plume::Vector2 pos);
    void release_on_map_select(plume::Vector2 pos);
    void release_on_difficulty_select(plume::Vector2 pos);
    bool release_on_officer_setup(plume::Vector2 pos);
    // In-shift buttons and overlays (shift_controls.cpp).
    void release_in_shift(plume::Vector2 pos);
    void release_on_pause_menu(plume::Vector2 pos);
    void release_on_quick_settings(plume::Vector2 pos);
    void release_on_park_vehicle();

    // Depot shop purchases
    MARROWBY_OP_buy_shop_item;
    void confirm_shop_purchase();
    void cancel_shop_purchase();
    bool shop_row_at(int64_t index, plume::Dictionary& row) const;
    bool is_megapack_item(const std::string& item_id) const;

    // Officer purchase and unlocks
    MARROWBY_OP_skin_unlock_text;
    MARROWBY_OP_skin_unlock_available;
    MARROWBY_OP_buy_or_select_skin;
    MARROWBY_OP_confirm_officer_purchase;
    MARROWBY_OP_cancel_officer_purchase;
    bool officer_row_at(int64_t index, plume::Dictionary& row) const;
    bool is_megapack_officer(const std::string& officer_id) const;
    bool officer_owned(const std::string& officer_id) const;
    void refuse_locked_officer(const plume::Dictionary& officer);
    void open_officer_purchase(int64_t index, const std::string& return_screen);
    // A card of the pre-shift officer select: a usable officer is selected and the screen stays.
    void tap_officer_select_card(int64_t index);

    // Settings
    MARROWBY_OP_adjust_setting_value;
    MARROWBY_OP_cycle_graphics_setting;
    static const std::array<const char*, 8> SETTING_KEYS;
    plume::Dictionary settings_record();
    void toggle_setting(const std::string& key);
    // Row 0..7 of the settings table; false for any other row.
    bool apply_setting_row(int64_t row, plume::Vector2 pos, plume::Rect2 rect);
    // After every release that reaches the rows: audio applied, saved, a soft click.
    void settings_changed();
    void handle_settings_release(plume::Vector2 pos);
    // The manual release check; the update manager is not linked into this build.
    virtual void request_manual_update_check();

    static constexpr double ACHIEVEMENT_CHECK_SECONDS = 0.45;
    static constexpr double ACHIEVEMENT_POPUP_SECONDS = 4.0;
    static constexpr double DATABASE_FLOATER_SECONDS = 1.1;

    static constexpr int64_t MAX_CRATE_RECEIPTS = 256;
    static constexpr int64_t MAX_CRATE_RECEIPT_CHARS = 320;
    static constexpr int64_t MAX_CENTER_FLOATERS = 4;

protected:
    // Where the menus' notices and refusals show, and the refusals' colour.
    inline static const plume::Vector2 NOTICE_POS{640, 185};
    inline static const plume::Color REFUSAL_COLOR = plume::Color::from_hex("#ef8c75");

    // Quitting waits for the save writer, so the newest save is on disk before the program ends.
    void exit_tree() override;

private:
    // Stamps the save time, never earlier than `previous_ms` + 1 (a clock that steps back must not
    // make a newer save look older than the copies it replaced).
    void stamp_save_time(plume::Dictionary record, int64_t previous_ms);
};

}  // namespace marrowby
