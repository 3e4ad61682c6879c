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

    // The melee swing over the officer.
    MARROWBY_OP_draw_melee_swing_effect;

    // The screen ids the frame dispatch knows, in table order.
    static const std::vector<std::string>& drawn_screen_ids();

protected:
    // A record belongs to the room shown when its "room" is the current room or it has none.
    bool in_current_room(const plume::Dictionary& record) const;
};

}  // namespace marrowby
