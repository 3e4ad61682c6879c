#pragma once
#include "runtime/enemies/runtime_enemies.hpp"

namespace marrowby {

class RuntimeCombat : public RuntimeEnemies {
public:
    // Rare variants of freshly built enemies.
    MARROWBY_OP_apply_rare_enemy_variant;

    // Enemy projectiles: firing and the per-frame step.
    MARROWBY_OP_fire_enemy_projectile;
    MARROWBY_OP_update_enemy_projectiles;

    // Level-up upgrades: the offer, the choice and the kill streak.
    MARROWBY_OP_open_upgrade;
    MARROWBY_OP_roll_upgrades;
    MARROWBY_OP_choose_upgrade;
    MARROWBY_OP_get_serial_killer_attack_speed_mult;
    // The weapon combo and the training and buff multipliers.
    MARROWBY_OP_get_active_weapon_combo;
    MARROWBY_OP_get_ranged_damage_multiplier;
    MARROWBY_OP_get_melee_range_multiplier;
    MARROWBY_OP_get_melee_damage_multiplier;
    MARROWBY_OP_fitness_action_speed_multiplier;
    MARROWBY_OP_low_health_training_damage_multiplier;
    MARROWBY_OP_training_critical_chance;
    // One level from the experience held: the level-up of a report pick-up and of a choice made
    // with experience to spare.
    virtual void take_level_up();
    // A counted kill's step of the serial-killer streak (nothing without the upgrade).
    virtual void advance_serial_kill_streak();

    // Selection rules: modes, difficulties and their unlocks, maps per mode, shop items.
    MARROWBY_OP_get_game_mode_def;
    MARROWBY_OP_get_difficulty_def;
    MARROWBY_OP_get_difficulty_def_by_id;
    MARROWBY_OP_difficulty_display_name;
    MARROWBY_OP_difficulty_is_unlocked;
    MARROWBY_OP_difficulty_unlock_requirement_text;
    MARROWBY_OP_record_difficulty_clear;
    MARROWBY_OP_get_selected_map_def;
    MARROWBY_OP_get_map_select_defs;
    MARROWBY_OP_map_select_pages;
    MARROWBY_OP_get_visible_map_select_defs;
    MARROWBY_OP_is_accordium_run;
    MARROWBY_OP_get_shop_item;
    MARROWBY_OP_get_item_category;

    // The shift clock and the zombie kinds' day and night.
    MARROWBY_OP_is_endless_game_mode;
    MARROWBY_OP_get_mode_shift_hours;
    MARROWBY_OP_get_unsecured_clock_hour;
    MARROWBY_OP_get_unarmed_shift_duration_for;
    MARROWBY_OP_get_unarmed_shift_duration;
    MARROWBY_OP_get_current_hour_float;
    MARROWBY_OP_is_night_hour;
    MARROWBY_OP_is_zombie_family;
    MARROWBY_OP_zombie_day_night_speed_multiplier;
    MARROWBY_OP_zombie_day_night_touch_cooldown;
    MARROWBY_OP_format_clock_hour;
    MARROWBY_OP_get_shift_assignment_text;

    // The run's performance, rating and calling card; the run status tags.
    MARROWBY_OP_run_kill_type_count;
    MARROWBY_OP_run_zombie_kills;
    MARROWBY_OP_run_paranormal_kills;
    MARROWBY_OP_global_rating_for_score;
    MARROWBY_OP_calling_card_for_run;
    MARROWBY_OP_calculate_global_run_performance;
    MARROWBY_OP_finalize_global_run_performance;
    MARROWBY_OP_report_points;
    MARROWBY_OP_join_strings;
    MARROWBY_OP_build_run_statuses;

    // Outgoing damage: the one entry point of every hit on a threat.
    MARROWBY_OP_resolve_local_outgoing_damage;
    MARROWBY_OP_deal_enemy_damage;
    MARROWBY_OP_apply_enemy_damage_resolved;

    // Harm to the officer: the one hurt, dodge, the daze and the special items worn.
    MARROWBY_OP_hurt_player;
    MARROWBY_OP_try_apply_player_daze;
    MARROWBY_OP_player_dodge_chance;
    MARROWBY_OP_get_hit_chain_daze_threshold;
    MARROWBY_OP_fitness_incoming_damage_multiplier;
    MARROWBY_OP_active_special_equipment_ids;
    MARROWBY_OP_has_special_equipment;
    MARROWBY_OP_has_slapme_corvane;

    // Timed effects on the officer: poison and burn, bloodlust, the door-dash deliveries.
    MARROWBY_OP_apply_player_status;
    MARROWBY_OP_update_player_status_effects;
    MARROWBY_OP_update_bloodlust;
    MARROWBY_OP_update_door_dash_perk;

    // The employee-of-the-month revive trial.
    MARROWBY_OP_try_consume_employee_month_revive;
    MARROWBY_OP_begin_employee_month_revive_trial;
    MARROWBY_OP_update_revive_trial;
    MARROWBY_OP_revive_trial_enemy_count;
    MARROWBY_OP_spawn_revive_trial_wave;
    MARROWBY_OP_spawn_revive_trial_enemy;
    MARROWBY_OP_restore_revive_trial_world;
    MARROWBY_OP_complete_revive_trial;
    MARROWBY_OP_fail_revive_trial;

    // Kills, dropped reports and experience.
    MARROWBY_OP_get_enemy_index_by_uid;
    MARROWBY_OP_kill_enemy;
    MARROWBY_OP_update_reports;
    MARROWBY_OP_gain_xp;

    // Hand items: the per-frame timers of both hands, the fists and the two timed specials, and
    // the dispatch of an item whose hand has recovered.
    MARROWBY_OP_update_weapons;
    MARROWBY_OP_fire_hand_item;
    MARROWBY_OP_is_melee_weapon;
    MARROWBY_OP_is_explosive_weapon;
    MARROWBY_OP_is_heavy_melee_weapon;
    MARROWBY_OP_apply_paired_heavy_weapon_recovery;
    MARROWBY_OP_get_melee_base_range;
    MARROWBY_OP_get_active_melee_indicator_range;
    MARROWBY_OP_facing_angle_radians;
    MARROWBY_OP_get_nearest_enemy;
    MARROWBY_OP_has_enemy_type;
    // Close range: the flashlight, the pepper spray, the melee weapons, the fists and the swing.
    MARROWBY_OP_fire_flashlight;
    MARROWBY_OP_fire_pepper_spray;
    MARROWBY_OP_fire_melee_weapon;
    MARROWBY_OP_fire_medieval_sword;
    MARROWBY_OP_fire_fists;
    MARROWBY_OP_start_melee_swing_fx;
    // Firearms, the rail gun and the bullets in flight.
    MARROWBY_OP_damage_upgrade_projectile_color;
    MARROWBY_OP_fire_projectile_weapon;
    MARROWBY_OP_fire_shotgun;
    MARROWBY_OP_start_railgun_charge;
    MARROWBY_OP_fire_railgun;
    MARROWBY_OP_update_bullets;
    // Thrown explosives: dynamite and grenades, their blasts and their drawing.
    MARROWBY_OP_throw_dynamite;
    MARROWBY_OP_update_dynamites;
    MARROWBY_OP_explode_dynamite;
    MARROWBY_OP_draw_dynamite_bundle;
    MARROWBY_OP_draw_dynamite_explosions;
    MARROWBY_OP_throw_grenade;
    MARROWBY_OP_update_grenades;
    MARROWBY_OP_explode_grenade;
    MARROWBY_OP_draw_grenade_body;
    MARROWBY_OP_draw_grenade_explosions;
    // Equipment that fights without aiming a hand: radio, drone, capacitor and golf cart.
    MARROWBY_OP_fire_radio;
    MARROWBY_OP_fire_camera;
    MARROWBY_OP_release_incident_capacitor;
    MARROWBY_OP_spawn_golf_cart;
    MARROWBY_OP_update_carts;

    // The skeleton threat's figure.
    MARROWBY_OP_draw_skeleton_enemy;

protected:
    int64_t upgrade_rank(const std::string& key) const;
    // The item id in a slot of the current loadout ("left", "right", "special"), "" for none.
    std::string loadout_item(const std::string& slot) const;

    // Hand items' shared pieces (the chaos pack's scythe, launcher and spells use them too).
    // The officer turns toward `direction`.
    void face_toward(plume::Vector2 direction);
    // Index of the record in `enemies` with this uid (or, without a uid, this very record); -1.
    int64_t enemy_index_of(const plume::Dictionary& enemy) const;
    // Threats of the current room within `reach` plus their radius and, unless on the officer,
    // within `half_angle` of `angle`: at most `limit`, nearest first (ties: the earlier record).
    std::vector<int64_t> sweep_targets(double reach, double angle, double half_angle, size_t limit) const;
    // Every threat of `room` within `radius` plus its own takes the blast's damage, falling from
    // `centre_damage` to `edge_damage` at the radius; gives how many were hit.
    int64_t blast_threats(const std::string& room, plume::Vector2 pos, double radius, double centre_damage,
                          double edge_damage);
    // The screen-shake setting is on.
    bool screen_shake_enabled() const;
    // A random offset of up to `extent` units on each axis.
    plume::Vector2 random_shake(double extent);

private:
    double hand_speed_multiplier(const std::string& item_id);
    double fist_speed_multiplier();
    void apply_upgrade_rank(const std::string& key);
    void interrupt_property_manager_call(plume::Dictionary enemy);
    void show_damage_number(const plume::Dictionary& enemy, double amount, bool critical);
};

}  // namespace marrowby
