#pragma once
#include "runtime/story/runtime_story.hpp"

namespace marrowby {

class RuntimeExpedition : public RuntimeStory {
public:
    // Run state: the content rows the run reads, the state record and its list helpers.
    MARROWBY_OP_register_expedition_database_entries;
    MARROWBY_OP_is_expedition_run;
    MARROWBY_OP_expedition_local_actor_id;
    MARROWBY_OP_expedition_map_definition;
    MARROWBY_OP_expedition_stage;
    MARROWBY_OP_expedition_accent;
    MARROWBY_OP_init_expedition_mode;
    MARROWBY_OP_expedition_objective_text;
    MARROWBY_OP_expedition_room_objects;
    MARROWBY_OP_expedition_room_hazards;
    MARROWBY_OP_expedition_vector_from_array;
    MARROWBY_OP_expedition_event_seen;
    MARROWBY_OP_expedition_mark_event;
    MARROWBY_OP_expedition_list_has;
    MARROWBY_OP_expedition_list_size;
    MARROWBY_OP_expedition_list_add;

    // Spawning: single threats, waves, bosses, rift surges and beacon defence waves.
    MARROWBY_OP_expedition_room_enemy_count;
    MARROWBY_OP_expedition_spawn_enemy;
    MARROWBY_OP_expedition_spawn_wave;
    MARROWBY_OP_expedition_rift_wave_index;
    MARROWBY_OP_expedition_set_rift_wave_index;
    MARROWBY_OP_expedition_rift_wave_tag;
    MARROWBY_OP_expedition_rift_threat_count;
    MARROWBY_OP_expedition_spawn_rift_wave;
    MARROWBY_OP_expedition_spawn_lunar_defense_wave;
    MARROWBY_OP_expedition_spawn_boss;

    // Rooms: entry events, secret areas and door locks.
    MARROWBY_OP_expedition_on_actor_enter_room;
    MARROWBY_OP_expedition_door_block_reason;

    // Interactions with the objects of a room.
    MARROWBY_OP_expedition_object_is_interactable;
    MARROWBY_OP_expedition_nearby_object_at;
    MARROWBY_OP_expedition_extraction_label;
    MARROWBY_OP_expedition_object_action_label;
    MARROWBY_OP_expedition_do_action;
    MARROWBY_OP_expedition_do_action_at;

    // Environment and world update: oxygen, hazards, the beacon clock, ambient threats, artifact wear.
    MARROWBY_OP_expedition_update_local_environment;
    MARROWBY_OP_expedition_update_world;
    MARROWBY_OP_expedition_on_player_hurt;
    MARROWBY_OP_expedition_apply_artifact_damage;

    // Enemy abilities and the kill hook.
    MARROWBY_OP_expedition_update_enemy_abilities;
    MARROWBY_OP_expedition_enemy_projectile_ready;
    MARROWBY_OP_expedition_enemy_projectile_interval;
    MARROWBY_OP_expedition_apply_contact_effect;
    MARROWBY_OP_expedition_on_enemy_killed;
    MARROWBY_OP_expedition_wave_enemy_count;

    // Completion, failure and the host's payload to its peers.
    MARROWBY_OP_expedition_record_local_completion;
    MARROWBY_OP_expedition_completion_text;
    MARROWBY_OP_expedition_complete;
    MARROWBY_OP_expedition_fail;
    MARROWBY_OP_mp_build_expedition_state_payload;

    // Drawing: hazards and objects, the HUD panel and button, officer gear, enemies and previews.
    MARROWBY_OP_expedition_action_rect;
    MARROWBY_OP_draw_expedition_world;
    MARROWBY_OP_draw_expedition_object;
    MARROWBY_OP_draw_expedition_objective_panel;
    plume::Rect2 open_objective_panel() override;
    MARROWBY_OP_draw_expedition_action;
    MARROWBY_OP_draw_expedition_officer_gear;
    MARROWBY_OP_draw_expedition_enemy_shape;
    MARROWBY_OP_draw_expedition_enemy;
    MARROWBY_OP_draw_expedition_database_preview;
};

}  // namespace marrowby
