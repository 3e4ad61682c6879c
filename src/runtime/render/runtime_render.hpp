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

protected:
    // A record belongs to the room shown when its "room" is the current room or it has none.
    bool in_current_room(const plume::Dictionary& record) const;
};

}  // namespace marrowby
