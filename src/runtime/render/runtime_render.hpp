#pragma once
#include "runtime/layout/runtime_layout.hpp"

namespace marrowby {

class RuntimeRender : public RuntimeLayout {
public:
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
};

}  // namespace marrowby
