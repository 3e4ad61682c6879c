#pragma once
#include "runtime/networking/runtime_networking.hpp"

namespace marrowby {

class RuntimeGameplay : public RuntimeNetworking {
public:
    // Main-menu room
    MARROWBY_OP_setup_main_menu_scene;
    MARROWBY_OP_menu_room_colliders;
    MARROWBY_OP_menu_position_blocked;
    MARROWBY_OP_menu_resolve_collision;
    MARROWBY_OP_menu_find_safe_position;
    MARROWBY_OP_random_menu_safe_point;
    MARROWBY_OP_setup_menu_room_secrets;
    MARROWBY_OP_update_menu_rewards;
    MARROWBY_OP_update_menu_hidden_door;
    MARROWBY_OP_menu_check_doors;
    MARROWBY_OP_update_main_menu_scene;
    // Trainee recovery and onboarding (virtual so spies of the frame order can record them).
    virtual bool trainee_assistance_enabled();
    virtual void update_trainee_recovery(double delta);
    virtual bool onboarding_should_start();
    virtual void onboarding_begin();
    virtual void onboarding_advance(int64_t next_step);
    virtual void onboarding_note_reports(int64_t count);
    virtual void onboarding_note_upgrade();
    virtual void onboarding_complete();
    virtual void update_onboarding(double delta);
    // The shift's frame: the game update and the officer's movement.
    MARROWBY_OP_update_game;
    MARROWBY_OP_update_player;
    // The movement keys held now: A/Left, D/Right, W/Up, S/Down, opposite keys cancel (unnormalised).
    plume::Vector2 held_move_keys_vector() const;

protected:
    // Keeps the held keys current before the input handler sees the event.
    void input(const plume::InputEvent& event) override;

public:
    // Spawn timer and batches, enemy pools, patrol waves.
    MARROWBY_OP_update_spawning;
    MARROWBY_OP_spawn_enemy_of_type;
    MARROWBY_OP_pick_enemy_from_pool;
    MARROWBY_OP_random_animatronic_type;
    MARROWBY_OP_random_vavezira_enemy_type;
    MARROWBY_OP_random_unsecured_enemy_type;
    MARROWBY_OP_difficulty_content_enemy_pool;
    MARROWBY_OP_patrol_wave_mode_enabled;
    MARROWBY_OP_patrol_wave_goal_for;
    MARROWBY_OP_patrol_boss_every_waves;
    MARROWBY_OP_patrol_remaining_non_boss_enemies;
    MARROWBY_OP_patrol_should_spawn_boss;
    MARROWBY_OP_update_patrol_wave_progression;
    MARROWBY_OP_patrol_wave_start_intermission;
    MARROWBY_OP_patrol_wave_start_boss;
    MARROWBY_OP_patrol_wave_on_boss_defeated;
    MARROWBY_OP_difficulty_boss_display_name;
    MARROWBY_OP_draw_wave_progression_overlay;
    // The standard checkpoint: one return point per boss defeat in a solo standard shift (virtual
    // so tests of the officer's death can fake it).
    virtual bool standard_checkpoint_enabled();
    virtual void secure_standard_checkpoint();
    // True when the return prompt is now up (the run goes on paused); false: the caller ends the run.
    virtual bool offer_standard_checkpoint_return();
    virtual void resume_standard_checkpoint();
    virtual void abandon_standard_checkpoint();
};

}  // namespace marrowby
