#pragma once
#include <array>
#include <string_view>

#include "game/persistence.hpp"
#include "runtime/service_hotel/runtime_service_hotel.hpp"

namespace marrowby {

class RuntimeSession : public RuntimeServiceHotel {
    // Every operation of the layer with its signature and what it does, generated from the
    // operation list (runtime/contract/runtime_contract.ops) into the build folder.
#include "runtime/session/runtime_session_ops.hpp"

public:
    // Only A-Z and 0-9, upper case, at most 6.
    std::string sanitize_multiplayer_join_code(const std::string& value);
    void set_multiplayer_join_code(const std::string& value);
    void focus_multiplayer_join_input();
    void _on_multiplayer_join_code_changed(const std::string& new_text);
    void _on_multiplayer_join_code_submitted(const std::string& new_text);

    // Save schema, merge and the irreversible union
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

    // "FILE REPORT & RETURN": back to the lobby after a shared shift, else to the menu.
    void file_report_and_return();
    // The summary screen's share of the input handler: true when it took the event.
    bool handle_summary_input(const plume::InputEvent& event);

    // The account screen's restore buttons.
    plume::Rect2 account_restore_precloud_rect();
    plume::Rect2 account_restore_backup_rect();
    plume::Rect2 account_restore_older_backup_rect();
    plume::Rect2 account_restore_undo_rect();

    // Save file family and loading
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
    bool _write_save_dictionary_checked(const std::string& path, plume::Dictionary data);
    std::string _save_dictionary_fingerprint(plume::Dictionary data);
    void _rotate_local_backup(plume::Dictionary current_primary);
    void _restore_account_save(const std::string& path, const std::string& label);
    // The local and the cloud copy as one save: the newer complete copy is the base, what either
    // side earned survives, and the stamps make it newer than both. Changes neither argument.
    plume::Dictionary reconcile_cloud_save(plume::Dictionary local_save, plume::Dictionary remote_save, bool conflict);
    // Blocks until the writer thread has written every save handed to it, then runs what its
    // outcomes call for. Quit, restores, loading and pack reloads call it first.
    void wait_for_save_writer();
    // Runs what the writes finished since the last call call for (main thread, every frame).
    void collect_save_outcomes();

    // The release checker's dialog takes every event while it is open.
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
    void release_on_menu(plume::Vector2 pos);
    void release_on_history(plume::Vector2 pos);
    void release_on_database(plume::Vector2 pos);
    void release_on_depot(plume::Vector2 pos);
    // The resource-pack screen: refresh, the account link, remove and the packs' action buttons.
    void release_on_dlc(plume::Vector2 pos);
    void release_on_officer(plume::Vector2 pos);
    bool release_on_loadout_rows(plume::Vector2 pos);
    void release_on_training(plume::Vector2 pos);
    void release_on_officer_select(plume::Vector2 pos);
    // The co-op screens and the account screen.
    void release_on_multiplayer_entry(plume::Vector2 pos);
    void release_on_multiplayer_create(plume::Vector2 pos);
    void release_on_multiplayer_join(plume::Vector2 pos);
    void release_on_multiplayer_lobby(plume::Vector2 pos);
    void release_on_account(plume::Vector2 pos);
    // Sends a lobby request; once the bridge took it, `progress` replaces the connection's text.
    void send_lobby_request(const plume::Dictionary& message, const std::string& progress);
    void join_lobby_by_code(const std::string& progress);
    // Run set-up chain (run_setup.cpp).
    void choose_run_map(const std::string& map_id);
    void release_on_player_mode(plume::Vector2 pos);
    void release_on_mode_select(plume::Vector2 pos);
    // The host choosing a lobby's shift is offered only the modes the co-op server can finish.
    bool mode_is_solo_only(std::string_view mode) const;
    // The player's own shift choice, kept across the multiplayer flow and put back after a lobby.
    void keep_solo_shift_choice();
    void restore_solo_shift_choice();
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
    void confirm_shop_purchase();
    void cancel_shop_purchase();
    bool shop_row_at(int64_t index, plume::Dictionary& row) const;
    bool is_megapack_item(const std::string& item_id) const;

    // Officer purchase and unlocks
    bool officer_row_at(int64_t index, plume::Dictionary& row) const;
    bool is_megapack_officer(const std::string& officer_id) const;
    bool officer_owned(const std::string& officer_id) const;
    void refuse_locked_officer(const plume::Dictionary& officer);
    void open_officer_purchase(int64_t index, const std::string& return_screen);
    // A card of the pre-shift officer select: a usable officer is selected and the screen stays.
    void tap_officer_select_card(int64_t index);

    // Settings
    static const std::array<const char*, 8> SETTING_KEYS;
    plume::Dictionary settings_record();
    void toggle_setting(const std::string& key);
    // Row 0..7 of the settings table; false for any other row.
    bool apply_setting_row(int64_t row, plume::Vector2 pos, plume::Rect2 rect);
    // After every release that reaches the rows: audio applied, saved, a soft click.
    void settings_changed();
    void handle_settings_release(plume::Vector2 pos);
    // The manual release check of the settings screen's update button.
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
