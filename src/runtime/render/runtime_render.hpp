#pragma once
#include "runtime/layout/runtime_layout.hpp"

namespace marrowby {

class RuntimeRender : public RuntimeLayout {
public:
    // The level-up cards' row of an upgrade.
    MARROWBY_OP_get_upgrade_def;

    // Frame dispatch and the achievement popup.
    MARROWBY_OP__draw;
    MARROWBY_OP_draw_achievement_popup;

    // The game view.
    MARROWBY_OP_draw_game;
    MARROWBY_OP_draw_game_background;
    MARROWBY_OP_draw_revive_trial;
    virtual void draw_standard_checkpoint_badge();
    virtual void draw_standard_checkpoint_overlay();

    // Room layers and lighting.
    MARROWBY_OP_draw_map_room;
    MARROWBY_OP_draw_security_background;
    MARROWBY_OP_room_is_interior;
    MARROWBY_OP_draw_time_lighting;
    MARROWBY_OP_draw_soft_light_pool;
    MARROWBY_OP_lighting_quality_level;
    MARROWBY_OP_draw_story_level_2_lighting;
    MARROWBY_OP_draw_backrooms_environment_corruption;
    MARROWBY_OP_draw_collision_debug_overlay;
    MARROWBY_OP_draw_incident_capacitor_effect;

    // World objects.
    MARROWBY_OP_draw_room_crates;
    MARROWBY_OP_draw_room_incidents;
    MARROWBY_OP_draw_pickup;
    MARROWBY_OP_draw_report;
    MARROWBY_OP_draw_nearby_door_hint;
    MARROWBY_OP_draw_flashlight;
    MARROWBY_OP_draw_parkour_vault_effect;
    MARROWBY_OP_draw_melee_range_indicator;

    // The in-shift HUD and item icons.
    MARROWBY_OP_draw_hud;
    // Where the objective panel of the running mode is drawn this frame; no area when none is.
    virtual plume::Rect2 open_objective_panel() { return {}; }
    MARROWBY_OP_get_item_icon;
    MARROWBY_OP_draw_item_icon;
    // The HUD's lower status line: combo, worn equipment, then the mode's or the run's line.
    std::string hud_mode_status_line();
    void draw_move_pad();

    // Shift panels and modals: training steps, the co-op life state, level-up cards, pause.
    virtual plume::Dictionary onboarding_panel_text();
    virtual void draw_onboarding_panel();
    virtual void draw_multiplayer_life_state_overlay();
    MARROWBY_OP_draw_upgrade_overlay;
    MARROWBY_OP_draw_pause_overlay;

    // The melee swing over the officer.
    MARROWBY_OP_draw_melee_swing_effect;

    // The screen ids the frame dispatch knows, in table order.
    static const std::vector<std::string>& drawn_screen_ids();

    // Humanoid compositor, special sprites and held items
    MARROWBY_OP_direction_from_vector;
    MARROWBY_OP_draw_modular_part;
    MARROWBY_OP_draw_modular_humanoid;
    MARROWBY_OP_draw_modular_humanoid_pose;
    MARROWBY_OP_vell_enemy_is_nearby;
    MARROWBY_OP_draw_special_sprite;
    MARROWBY_OP_item_part_for_loadout;
    // Officer archetype overlays and item short names
    MARROWBY_OP_draw_vell_eye_glow;
    MARROWBY_OP_draw_violet_animatronic_shell;
    MARROWBY_OP_draw_cyborg_officer_armor;
    MARROWBY_OP_draw_hazmat_officer_mask;
    MARROWBY_OP_draw_knight_larper_armor;
    MARROWBY_OP_draw_british_constable_helmet;
    MARROWBY_OP_draw_alien_officer_head;
    MARROWBY_OP_item_short_name;

    // Main menu and account screens
    MARROWBY_OP_draw_menu;
    MARROWBY_OP_draw_account;
    MARROWBY_OP_draw_menu_secrets;
    MARROWBY_OP_draw_menu_officer;
    // What the account screen shows of the account bridge, read once per frame; a probe or a
    // snapshot fixture stands in for a bridge state here.
    struct AccountScreenView {
        bool linked = false;
        std::string account_label, status_text, cloud_status_text, cloud_mode = "local_only";
        std::string button_label, cloud_mode_label, cloud_mode_description;
    };
    virtual AccountScreenView account_screen_view();
    // Mode, map and difficulty select
    MARROWBY_OP_draw_mode_select;
    MARROWBY_OP_draw_map_select;
    MARROWBY_OP_draw_difficulty_select;
    // Depot hub and equipment shop
    MARROWBY_OP_draw_depot_currency_bar;
    MARROWBY_OP_draw_depot;
    MARROWBY_OP_draw_depot_items;
    virtual void draw_shop_purchase_confirmation();
    // Officer select, training, the officer list and purchase, loadout, prestige and classes
    MARROWBY_OP_draw_officer_select;
    MARROWBY_OP_draw_training;
    MARROWBY_OP_draw_uniforms;
    MARROWBY_OP_draw_uniform_preview;
    MARROWBY_OP_draw_officer_purchase_confirmation;
    MARROWBY_OP_draw_officer_customize;
    MARROWBY_OP_draw_officer_prestige;
    MARROWBY_OP_draw_officer_classes;
    std::string officer_select_start_label();
    // The resource-pack screen and what it shows of the content-status and account bridges, read
    // once per frame; a probe or a snapshot fixture stands in for the bridges here.
    MARROWBY_OP_draw_dlc;
    struct ResourcePackScreenView {
        plume::Array packs;
        plume::Dictionary downloads;  // pack key -> its download record
        std::string status_text;
        bool status_busy = false;
        bool linked = false;
    };
    virtual ResourcePackScreenView resource_pack_screen_view();

    // Player-mode, multiplayer entry, create, join and lobby screens
    MARROWBY_OP_draw_player_mode_select;
    MARROWBY_OP_draw_multiplayer_entry;
    MARROWBY_OP_draw_multiplayer_create;
    MARROWBY_OP_draw_multiplayer_join;
    MARROWBY_OP_draw_multiplayer_lobby;
    // Whether the local player's loadout or ready change still waits for the server's echo
    // (virtual so a probe stands in the multiplayer client's pending state).
    virtual bool lobby_profile_change_pending();
    virtual bool lobby_ready_change_pending();
    // Incident history hub, achievements and stats
    MARROWBY_OP_draw_incident_history_hub;
    MARROWBY_OP_draw_achievements;
    MARROWBY_OP_draw_stats;
    // Security database and its entity previews
    MARROWBY_OP_draw_security_database;
    MARROWBY_OP_draw_database_entity_preview;

    // The officer, the rail-gun charge and the camera drone.
    MARROWBY_OP_draw_player;
    MARROWBY_OP_draw_railgun_charge_effect;
    MARROWBY_OP_draw_camera_drone;
    // Enemies and their procedural shapes.
    MARROWBY_OP_draw_enemy;
    MARROWBY_OP_draw_ghost_shape;
    MARROWBY_OP_draw_ghost_enemy;
    MARROWBY_OP_draw_demon_shape;
    MARROWBY_OP_draw_demon_enemy;
    MARROWBY_OP_draw_jolly_roger_pirate;
    MARROWBY_OP_draw_backrooms_enemy_corruption;
    // Bosses, boss bars and the golf cart.
    MARROWBY_OP_draw_boss_bar;
    MARROWBY_OP_draw_ufo_saucer;
    MARROWBY_OP_draw_ufo_boss;
    MARROWBY_OP_draw_property_manager_q;
    MARROWBY_OP_draw_qs_assistant;
    MARROWBY_OP_draw_pixel_heart;
    MARROWBY_OP_get_property_manager_shared_health;
    MARROWBY_OP_draw_property_manager_boss_hud;
    MARROWBY_OP_draw_golf_cart;
    // Buff stack, notice and aura.
    virtual plume::Array active_buff_hud_entries();
    virtual void draw_active_buff_stack();
    virtual void draw_buff_notice_overlay();
    virtual void draw_player_buff_aura(plume::Vector2 center);

protected:
    void draw_menu_portal();
    void draw_mode_card(const plume::Dictionary& mode, plume::Rect2 r);
    void draw_map_card(const plume::Dictionary& map, plume::Rect2 r);
    void draw_difficulty_card(int64_t index, plume::Rect2 r);
    void draw_difficulty_progression_strip(const plume::Array& shown);
    void draw_shop_item_card(int64_t index, plume::Rect2 r);
    void draw_menu_screen_frame(const std::string& title);
    void draw_page_strip(const plume::Dictionary& controls, const std::string& prev_label,
                         const std::string& next_label, int64_t page, int64_t pages, int64_t font_size);
    void draw_loadout_slot_rows();
    void draw_officer_select_card(const plume::Dictionary& officer, plume::Rect2 r);
    void draw_training_skill_card(const plume::Dictionary& skill, plume::Rect2 r, const std::string& officer,
                                  const plume::Array& active);
    void draw_pack_card(const plume::Dictionary& pack, const plume::Dictionary& download, plume::Rect2 r);
    // Mega-pack equipment is shown as available and never offered for purchase.
    virtual bool is_megapack_equipment(const std::string& item_id);

    // A record belongs to the room shown when its "room" is the current room or it has none.
    bool in_current_room(const plume::Dictionary& record) const;

    // Phases of one enemy's drawing; the canvas is set when they run.
    void draw_enemy_windup(const plume::Dictionary& e, plume::Vector2 p, float radius);
    void draw_enemy_body(const plume::Dictionary& e, plume::Vector2 p, const std::string& facing, plume::Color hit);
    void draw_enemy_marks(const plume::Dictionary& e, plume::Vector2 p, const std::string& facing, float radius);
    void draw_vampire_marks(plume::Vector2 p, const std::string& facing);
    void draw_animatronic(const plume::Dictionary& e, const std::string& kind, plume::Vector2 p, plume::Color hit);
    // Phases of the lobby screen and the database.
    void draw_lobby_place(int64_t index, plume::Rect2 r, const plume::Dictionary& lobby, int64_t& ready_count,
                          plume::Array& blockers);
    void draw_lobby_buttons(const plume::Dictionary& lobby, bool start_allowed);
    void draw_database_detail(const plume::Dictionary& entry);
    // Phases of the officer's drawing.
    bool player_is_walking(bool alive) const;
    void draw_player_figure(plume::Vector2 p, plume::Color tint, bool moving);
    void draw_player_health_plate(plume::Vector2 p, bool alive);
};

}  // namespace marrowby
