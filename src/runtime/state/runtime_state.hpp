#pragma once
// The state layer: the bottom of the runtime object. It holds everything the other layers share
// (signals, constants, held objects, variables, save record, vocabulary tables) as public members
// that every layer reads and writes by name. It has one operation of its own, set_buff_notice.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "game/build_environment.hpp"
#include "plume/clock.hpp"
#include "plume/lru_cache.hpp"
#include "runtime/state/save_version.hpp"
#include "runtime/tables/runtime_tables.hpp"
#include "plume/math.hpp"
#include "plume/node.hpp"
#include "plume/random.hpp"
#include "plume/texture.hpp"
#include "plume/variant.hpp"

// Held objects are named here, not included: a layer or test that calls one includes its header,
// so touching one module rebuilds only its users.
namespace plume {
class Audio;
class Canvas;
}  // namespace plume

namespace marrowby {

class MarrowbyMapLibrary;
class MarrowbyAmbientPlayer;
class ModularSpriteLibrary;
class MarrowbyExpeditionContent;
class MarrowbyChaosContent;
class MarrowbyContentMegaPack;
class GameAccountBridge;
class MarrowbyDlcBridge;
class MarrowbyMultiplayerBridgeBase;
class MarrowbyWebSafeMultiplayerBridge;
class MarrowbySaveWriter;
class UpdateManager;

// The class in each held slot. A subsystem that lands points its alias at the real class (and its
// declaration replaces the stand-in's above); members and callers stay untouched.
using HeldSpriteLibrary = ModularSpriteLibrary;
using HeldMapLibrary = MarrowbyMapLibrary;
using HeldExpeditionContent = MarrowbyExpeditionContent;
using HeldChaosContent = MarrowbyChaosContent;
using HeldContentMegaPack = MarrowbyContentMegaPack;
using HeldAccountBridge = GameAccountBridge;
using HeldContentStatusBridge = MarrowbyDlcBridge;
// The bridge the runtime is created with (the browser bridge); online boot swaps in the native one.
using HeldInitialMultiplayerBridge = MarrowbyWebSafeMultiplayerBridge;

// The static modules (MarrowbyPersistence, MarrowbyNetworking, MarrowbyCombat, MarrowbyEnemyContent,
// MarrowbyResourcePacks, MarrowbyUiFormatting) are classes of static members only; a file that calls
// one includes its header from src/game/ and calls it by class name.

class RuntimeState : public plume::Node {
public:
    RuntimeState();
    ~RuntimeState() override;
    std::string class_name() const override { return "RuntimeState"; }

    // ======== operation ========

    // The one buff/debuff banner. Title and detail are trimmed; the notice lasts at least 0.25 s;
    // a later call replaces the current one outright (no queue).
    void set_buff_notice(const std::string& title, const std::string& detail, double seconds = 2.2,
                         plume::Color color = plume::Color::from_hex("#dfe970"), bool negative = false);

    // Unix time in seconds. Saves, recoveries and the cloud read time only through this: from
    // `clock` (the system clock unless a test or the program set another), or from
    // unix_time_source when one is set, which wins over the clock.
    double unix_time() const;
    std::shared_ptr<plume::Clock> clock = plume::system_clock();
    std::function<double()> unix_time_source;

    // ======== signals and boot flags ========
    // Declared on construction: "runtime_boot_status" (stage, detail) at each boot stage and at a
    // failed server start; "runtime_boot_ready" once, at the first completed draw or server ready;
    // "runtime_reload_requested" when this runtime wants to be dropped and started afresh by the
    // boot loader (after a resource-pack change).
    bool runtime_local_boot_complete = false;
    bool runtime_first_frame_ready = false;

    // The canvas of the draw callback in progress, null outside it.
    plume::Canvas* draw_canvas = nullptr;
    // The panels drawn across the top of the play field so far in this frame (boss and wave
    // banners, buff rows and notice, objective panels), in drawing order: a later banner or notice
    // goes below those it would cover. Emptied as each frame's drawing starts.
    std::vector<plume::Rect2> top_panels;
    // `wanted` moved straight down to `gap` below every noted panel it would meet; noted in turn.
    plume::Rect2 place_top_panel(plume::Rect2 wanted, float gap = 4.0f);

    // ======== constants: canvas, play field and interaction ========
    static constexpr double W = 1280.0;
    static constexpr double H = 720.0;
    static constexpr plume::Rect2 GAME_RECT{38, 105, 1204, 575};
    static constexpr double INTERACTION_RANGE = 64.0;
    static constexpr double ENEMY_SEPARATION_CELL_SIZE = 104.0;
    static constexpr double REPORT_COLLECT_RADIUS_SQ = 625.0;
    static constexpr double PICKUP_COLLECT_RADIUS_SQ = 625.0;
    static constexpr int64_t MAX_ACTIVE_WORLD_FLOATERS = 40;
    static constexpr std::array<std::string_view, 16> MODULAR_PART_DRAW_ORDER{
        "left_leg",     "right_leg",     "left_foot",  "right_foot", "torso", "left_arm",
        "right_arm",    "left_hand",     "right_hand", "head",       "face",  "hair",
        "back_overlay", "front_overlay", "item_left",  "item_right"};
    // Item id to its built-in icon (a path in the resources folder), for the 36 shop items.
    plume::Dictionary BASE_SHOP_ICONS;
    // The decoded built-in icons by item id (null: the file is missing), filled on first use.
    std::unordered_map<std::string, plume::TextureRef> shop_icon_textures;

    // ======== constants: shift and clock ========
    static constexpr double DEFAULT_SHIFT_LENGTH = 180.0;
    static constexpr double STANDARD_SHIFT_GAME_HOURS = 6.0;

    // ======== constants: save files and versions (file names in the user data folder) ========
    static constexpr std::string_view SAVE_PATH = "marrowby_save.json";
    static constexpr std::string_view SAVE_BACKUP_PATH = "marrowby_save.backup.json";
    static constexpr std::string_view SAVE_BACKUP_PREVIOUS_PATH = "marrowby_save.backup.previous.json";
    static constexpr std::string_view SAVE_CONFLICT_PATH = "marrowby_save.cloud_conflict.json";
    static constexpr std::string_view SAVE_RECOVERY_PATH = "marrowby_save.recovery.json";
    static constexpr std::string_view SAVE_CLOUD_REMOTE_PATH = "marrowby_save.cloud_remote.json";
    static constexpr int64_t SAVE_SCHEMA_VERSION = int64_t(CURRENT_SAVE_VERSION);
    // The build constants are constant-initialised, so these may be built during static init.
    inline static const std::string APP_DATA_VERSION{BuildEnvironment::RELEASE_VERSION};
    inline static const std::string RESOURCE_PACK_VERSION{BuildEnvironment::RESOURCE_PACK_VERSION};

    // ======== constants: multiplayer ========
    inline static const std::string MP_API_LIVE_URL{BuildEnvironment::WEBSITE_BASE_URL};
    inline static const std::string MP_API_SANDBOX_URL = std::string(BuildEnvironment::WEBSITE_BASE_URL) + "/SandBox";
    static constexpr std::string_view MP_PROTOCOL_VERSION = "marrowby-v1";
    static constexpr std::string_view DEV_NETWORK_SAVE_PATH = "marrowby_dev_network.json";
    static constexpr double MP_ACTION_RECOVERY_SECONDS = 4.0;
    static constexpr int64_t MP_ACTION_MAX_RETRIES = 2;

    // ======== constants: pages of list screens ========
    static constexpr int64_t DATABASE_ENTRIES_PER_PAGE = 8;
    static constexpr int64_t DEPOT_ITEMS_PER_PAGE = 12;
    static constexpr int64_t TRAINING_SKILLS_PER_PAGE = 8;
    static constexpr int64_t OFFICERS_PER_SELECT_PAGE = 6;
    static constexpr int64_t OFFICERS_PER_DEPOT_PAGE = 4;
    static constexpr int64_t MAPS_PER_SELECT_PAGE = 6;
    static constexpr int64_t DIFFICULTIES_PER_SELECT_PAGE = 3;

    // ======== constants: officer progression ========
    // Kept with the progression tables; named here so every layer finds them on the state.
    static constexpr int64_t MAX_EQUIPPED_SKILLS = tables::MAX_EQUIPPED_SKILLS;
    static constexpr int64_t OFFICER_CLASS_SLOTS = tables::OFFICER_CLASS_SLOTS;
    static constexpr int64_t PRESTIGE_MAX = tables::PRESTIGE_MAX;
    // Credits to rise from prestige level 0, 1, 2, 3, 4 to the next.
    static constexpr std::array<int64_t, 5> PRESTIGE_COSTS = tables::PRESTIGE_COSTS;

    // ======== constants: combat ========
    static constexpr double BASE_CRITICAL_CHANCE = 0.03;
    static constexpr double CRITICAL_DAMAGE_MULTIPLIER = 1.75;
    static constexpr double RAILGUN_CHARGE_SECONDS = 1.45;
    static constexpr double RAILGUN_RECOVERY_SECONDS = 2.6;
    static constexpr double DYNAMITE_FUSE_SECONDS = 1.65;
    static constexpr double DYNAMITE_THROW_SECONDS = 0.58;
    static constexpr double DYNAMITE_BLAST_RADIUS = 180.0;
    static constexpr double GRENADE_FUSE_SECONDS = 0.9;
    static constexpr double GRENADE_THROW_SECONDS = 0.32;
    static constexpr double GRENADE_BLAST_RADIUS = 118.0;
    static constexpr double MELEE_REACH_PER_RANK = 0.12;
    static constexpr double MAX_WEAPON_RECOVERY_SPEED_MULT = 2.2;
    static constexpr double GRIP_GLOVES_MELEE_RECOVERY_MULT = 1.12;
    static constexpr double TRAUMA_PLATES_DIRECT_DAMAGE_MULT = 0.85;
    static constexpr double TRAUMA_PLATES_MOVE_MULT = 0.94;
    static constexpr double PLAYER_DAZE_RESIST_AFTER_RECOVERY = 3.0;
    static constexpr double INCIDENT_CAPACITOR_STORE_RATIO = 0.35;
    static constexpr double INCIDENT_CAPACITOR_THRESHOLD = 40.0;
    static constexpr double INCIDENT_CAPACITOR_MAX_CHARGE = 80.0;
    static constexpr double INCIDENT_CAPACITOR_RADIUS = 178.0;
    static constexpr double INCIDENT_CAPACITOR_DAZE = 1.25;
    static constexpr double INCIDENT_CAPACITOR_KNOCKBACK = 92.0;

    // ======== constants: boosts from pickups ========
    static constexpr double COFFEE_BASE_DURATION = 8.0;
    static constexpr double COFFEE_MOVE_SPEED_MULT = 1.15;
    static constexpr double COFFEE_WEAPON_SPEED_MULT = 1.18;
    static constexpr double COFFEE_CRASH_DURATION = 4.0;
    static constexpr double COFFEE_CRASH_MOVE_MULT = 0.88;
    static constexpr double COFFEE_CRASH_WEAPON_MULT = 0.86;
    static constexpr double CREATINE_BASE_DURATION = 12.0;
    static constexpr double CREATINE_MELEE_DAMAGE_MULT = 1.3;
    static constexpr double CREATINE_MELEE_RANGE_MULT = 1.15;

    // ======== constants: modes and perks ========
    static constexpr double BLOODLUST_DECAY_PER_SECOND = 2.25;
    static constexpr double BLOODLUST_DANGER_THRESHOLD = 24.0;
    static constexpr double BLOODLUST_REPORT_RESTORE = 1.0;
    static constexpr double SERIAL_KILL_WINDOW = 4.0;
    static constexpr double REVIVE_TRIAL_RETURN_HP_RATIO = 0.35;
    static constexpr double REVIVE_TRIAL_RETURN_INVULN = 4.0;
    static constexpr double PARKOUR_COOLDOWN_SECONDS = 12.0;
    static constexpr double PARKOUR_NEAR_OBSTACLE_DISTANCE = 48.0;
    static constexpr double PARKOUR_MAX_OBSTACLE_DEPTH = 46.0;
    static constexpr double PARKOUR_MAX_LANDING_DISTANCE = 108.0;
    static constexpr double PARKOUR_FX_DURATION = 0.42;

    // ======== held objects: created with the runtime, kept for its whole life ========
    std::shared_ptr<HeldSpriteLibrary> sprite_lib;
    std::shared_ptr<HeldMapLibrary> map_lib;
    std::shared_ptr<HeldExpeditionContent> expedition_content;
    std::shared_ptr<HeldChaosContent> chaos_content;
    std::shared_ptr<HeldContentMegaPack> content_megapack;
    plume::RandomNumberGenerator rng;
    // Where the client start takes rng's seed; empty: the OS's entropy, so every start differs.
    // Tests pin it.
    std::function<uint64_t()> rng_seed_source;
    // Replaced once, at online boot, outside browser builds.
    std::shared_ptr<MarrowbyMultiplayerBridgeBase> mp_bridge;
    std::shared_ptr<HeldAccountBridge> account_bridge;
    std::shared_ptr<HeldContentStatusBridge> dlc_bridge;
    // The program's release checker (its own when the program made none); joins the tree at
    // online boot.
    std::shared_ptr<UpdateManager> update_manager;
    // The save family's writer thread; save_game hands it snapshots (src/game/save_writer.hpp).
    std::shared_ptr<MarrowbySaveWriter> save_writer;
    // Sound name to loaded sound.
    plume::Dictionary sfx;
    // The looping ambient track's player (a child node), none until the audio set-up.
    std::shared_ptr<MarrowbyAmbientPlayer> ambient_player;
    // The engine's sound service. Silent until the program hands over its own; tests read the
    // requests off the NullAudio.
    std::shared_ptr<plume::Audio> audio;

    // ======== buff notice ========
    std::string buff_notice_title;
    std::string buff_notice_detail;
    double buff_notice_timer = 0.0;
    double buff_notice_duration = 0.0;
    plume::Color buff_notice_color = plume::Color::from_hex("#dfe970");
    bool buff_notice_negative = false;

    // ======== save record ========
    // The live record, and the record as first built (never changed; a run starts from a deep copy).
    plume::Dictionary save_data;
    plume::Dictionary save_data_defaults;
    // A brand-new player's record, built fresh on every call.
    static plume::Dictionary make_default_save_data();
    // The one writer of a record's version: "save_schema" is this build's and "app_data_version"
    // its release. Every save, load, restore and fill of the defaults stamps through it.
    static void stamp_save_version(plume::Dictionary record);
    // A shift, its story pages and its summary hold a delivered cloud save back; every other
    // screen takes it at once.
    static bool screen_holds_cloud_save(const std::string& screen_name);

    // ======== vocabulary tables (in screen order; content packs append at boot) ========
    plume::Array skins;
    plume::Array shop_items;
    plume::Array weapon_combo_defs;
    plume::Array game_mode_defs;
    plume::Array map_defs;
    plume::Array difficulty_defs;
    plume::Array shift_start_options;
    plume::Array training_skill_defs;
    plume::Array meta_defs;
    plume::Array upgrade_defs;
    plume::Array database_defs;

    // ======== palettes for generated looks ========
    plume::Array npc_skin_palette;
    plume::Array npc_shirt_palette;
    plume::Array npc_pants_palette;
    plume::Array npc_hair_palette;
    plume::Array npc_shoe_palette;
    plume::Array npc_dingy_shirt_palette;
    plume::Array npc_dingy_pants_palette;
    plume::Array zombie_skin_palette;
    plume::Array zombie_clothes_palette;
    plume::Array zombie_hair_palette;
    plume::Array rat_color_palette;
    plume::Array car_color_palette;
    plume::Array alien_color_palette;

    // ======== shift: run clock, room and result ========
    double elapsed = 0.0;
    double shift_length = DEFAULT_SHIFT_LENGTH;
    double run_credit_mult = 1.0;
    plume::Array run_statuses;
    std::string run_failure_reason;
    std::string shift_clock_text = "12:00 AM";
    std::string shift_end_clock_text = "6:00 AM";
    std::string current_room = "parking_lot";
    double door_cooldown = 0.0;
    int64_t kills = 0;
    double run_damage_taken = 0.0;
    plume::Dictionary run_kill_types;
    int64_t run_boss_kills = 0;
    int64_t run_rare_kills = 0;
    int64_t run_crate_credits = 0;
    int64_t run_incident_credits = 0;
    int64_t run_incidents_fixed = 0;
    int64_t run_police_calls = 0;
    int64_t run_shift_chews = 0;
    plume::Dictionary last_summary;

    // ======== shift: the officer ========
    plume::Vector2 player_pos{640, 360};
    double player_hp = 100.0;
    double player_max_hp = 100.0;
    double player_speed = 230.0;
    double player_radius = 20.0;
    double player_move_phase = 0.0;
    std::string player_facing = "front";
    double player_hurt_flash = 0.0;
    double invuln = 0.0;
    double player_dazed_timer = 0.0;
    double player_daze_resist_timer = 0.0;
    double hit_chain_timer = 0.0;
    int64_t hit_chain_count = 0;
    plume::Dictionary player_status_effects;
    double trainee_recovery_delay = 0.0;
    bool trainee_recovery_active = false;
    double trainee_recovery_notice_cooldown = 0.0;
    bool onboarding_active = false;
    int64_t onboarding_step = 0;
    plume::Vector2 onboarding_start_pos;
    double onboarding_final_timer = 0.0;

    // ======== shift: level, upgrades and pauses ========
    int64_t level = 1;
    double xp = 0.0;
    double xp_next = 14.0;
    double xp_mult = 1.0;
    double pickup_radius = 90.0;
    double damage_mult = 1.0;
    plume::Dictionary upgrade_levels;
    bool upgrade_open = false;
    plume::Array upgrade_choices;
    bool game_paused = false;
    bool pause_settings_open = false;

    // ======== shift: hands, weapons and equipment ========
    plume::Dictionary hand_timers;
    plume::Dictionary railgun_charging;
    plume::Dictionary railgun_charge_dirs;
    double fist_timer = 0.0;
    int64_t flashlight_level = 1;
    double flashlight_angle = -plume::PI / 2.0;
    double flashlight_range = 320.0;
    double flashlight_half_angle = 22.0 * plume::PI / 180.0;
    double flashlight_rate_mult = 1.0;
    double flashlight_fx = 0.0;
    int64_t radio_level = 0;
    double radio_timer = 0.0;
    double radio_fx = 0.0;
    double radio_fx_radius = 0.0;
    int64_t camera_level = 0;
    double camera_timer = 0.0;
    int64_t golf_level = 0;
    double golf_timer = 0.0;
    double melee_swing_timer = 0.0;
    double melee_swing_duration = 0.18;
    double melee_swing_angle = 0.0;
    double melee_swing_range = 0.0;
    std::string melee_swing_style = "baton";
    std::string melee_swing_side = "right";
    int64_t wizard_spell_index = 0;
    double content_equipment_cooldown = 0.0;
    double content_equipment_active_timer = 0.0;
    double content_equipment_fx = 0.0;
    plume::Color content_equipment_fx_color = plume::Color::white();
    std::string content_equipment_fx_label;
    double incident_capacitor_charge = 0.0;
    double incident_capacitor_fx = 0.0;
    double incident_capacitor_cooldown = 0.0;
    double parkour_cooldown = 0.0;
    double parkour_fx_timer = 0.0;
    plume::Vector2 parkour_fx_start;
    plume::Vector2 parkour_fx_end;

    // ======== shift: boosts and timed effects ========
    double coffee_boost_timer = 0.0;
    double coffee_crash_timer = 0.0;
    double creatine_boost_timer = 0.0;
    double pink_sugar_timer = 0.0;
    double slushie_timer = 0.0;
    double steroid_timer = 0.0;
    double flow_state_timer = 0.0;
    double headphones_cycle_timer = 18.0;
    double ufo_cycle_timer = 32.0;
    double ufo_abduction_fx = 0.0;
    std::string ufo_abduction_target_room;
    bool ufo_abduction_moved = false;
    std::string shift_chew_effect;
    double shift_chew_timer = 0.0;
    double shift_chew_heal_tick = 0.0;
    double door_dash_timer = 0.0;
    double pickup_sound_cd = 0.0;

    // ======== shift: perks, mode meters and the revive trial ========
    double bloodlust = 100.0;
    double bloodlust_damage_timer = 0.0;
    int64_t serial_kill_count = 0;
    double serial_kill_timer = 0.0;
    bool employee_month_revive_used = false;
    bool revive_trial_pending = false;
    bool revive_trial_active = false;
    bool revive_trial_failure_pending = false;
    int64_t revive_trial_wave = 0;
    int64_t revive_trial_total_waves = 3;
    double revive_trial_intermission = 0.0;
    double revive_trial_clear_timer = 0.0;
    int64_t revive_trial_kills = 0;
    plume::Dictionary revive_trial_saved_world;

    // ======== shift: screen shake ========
    plume::Vector2 screen_shake;
    double shake_trauma = 0.0;
    double shake_phase = 0.0;
    double shake_strength = 0.0;
    double shake_target_strength = 0.0;

    // ======== shift: world lists ========
    plume::Array enemies;
    int64_t next_enemy_uid = 1;
    plume::Array reports;
    plume::Array pickups;
    plume::Array bullets;
    plume::Array enemy_projectiles;
    plume::Array dynamites;
    plume::Array dynamite_explosions;
    plume::Array grenades;
    plume::Array grenade_explosions;
    plume::Array launcher_rounds;
    plume::Array launcher_explosions;
    plume::Array spell_effects;
    plume::Array carts;
    plume::Array mime_walls;
    plume::Dictionary room_crates;
    plume::Dictionary room_incidents;
    std::string crate_status_text;
    std::string incident_status_text;
    plume::Array door_enemy_transfers;
    plume::Array floaters;
    int64_t floater_sequence = 0;

    // ======== shift: spawning, waves, bosses and the checkpoint ========
    double spawn_timer = 0.6;
    std::string patrol_wave_phase = "wave";
    int64_t patrol_wave_index = 1;
    int64_t patrol_wave_kills = 0;
    int64_t patrol_wave_goal = 0;
    int64_t patrol_wave_boss_cycle = 0;
    std::string patrol_wave_boss_name;
    double patrol_wave_intermission = 0.0;
    bool patrol_wave_completion_armed = false;
    bool patrol_wave_finish_pending = false;
    plume::Dictionary standard_checkpoint;
    bool checkpoint_resume_prompt = false;
    int64_t property_manager_q_uid = -1;
    int64_t property_manager_assistant_uid = -1;
    double property_manager_shared_max = 0.0;
    // Set while a spawner builds a record that must not roll a rare variant (UFO reinforcements).
    bool enemy_template_plain = false;

    // ======== shift: navigation caches ========
    // "map|room|radius" -> grid. A map has at most 13 rooms and enemies come in a handful of
    // radii, so a whole map's grids fit with room to spare.
    static constexpr size_t NAVIGATION_GRID_BOUND = 128;
    plume::StringLruCache<plume::Variant> navigation_grid_cache{NAVIGATION_GRID_BOUND};
    // grid key + "|from>to" cells -> next cell; a crowd of chasers over a room's cells stays well
    // inside it.
    static constexpr size_t NAVIGATION_STEP_BOUND = 2400;
    plume::StringLruCache<plume::Variant> navigation_step_cache{NAVIGATION_STEP_BOUND};

    // ======== modes: selection of the next run ========
    std::string selected_game_mode = "standard";
    std::string selected_map = "corvane_plaza";
    std::string selected_difficulty = "weenie";
    std::string story_level_id = "story_level_1";
    int64_t selected_shift_start_hour = 0;

    // ======== modes: story ========
    int64_t story_cutscene_index = 0;
    int64_t story_outro_index = 0;
    int64_t story_objective_index = 0;
    double story_objective_progress = 0.0;
    std::string story_objective_status_text;
    bool story_level_finished = false;
    double story_power = 100.0;
    double story_defense_wave_timer = 0.0;
    int64_t story_defense_wave_count = 0;
    double story_blackout_flash = 0.0;
    // A cutscene has a handful of pages; a level's intro and outro fit together.
    plume::StringLruCache<plume::Variant> cutscene_texture_cache{32};

    // ======== modes: backrooms ========
    int64_t backrooms_room_count = 0;
    double backrooms_corruption = 0.0;
    int64_t backrooms_room_seed = 0;
    plume::Dictionary backrooms_player_corruption;
    plume::Array backrooms_corruption_props;
    plume::Color backrooms_room_tint = plume::Color::white();
    double backrooms_props_rotation = 0.0;
    bool backrooms_secret_exit_ready = false;
    bool backrooms_exit_choice_open = false;

    // ======== modes: service tasks and the hotel shift ========
    plume::Array service_tasks;
    int64_t active_service_task_index = -1;
    std::string service_task_status_text;
    int64_t service_task_uid = 1;
    plume::Dictionary service_task_family_cooldowns;
    plume::Array scheduled_service_defs;
    int64_t scheduled_service_cursor = 0;
    double hotel_rng_task_timer = 0.0;
    bool hotel_clocked_in = false;
    plume::Array hotel_population;
    int64_t hotel_npc_uid = 1;
    int64_t hotel_group_uid = 1;
    plume::Dictionary hotel_parked_cars;
    bool hotel_player_parked_car_visible = false;
    plume::Vector2 hotel_player_parked_car_pos;
    double hotel_npc_spawn_timer = 0.0;
    bool hotel_worker_hidden = false;
    double hotel_worker_hide_until = 0.0;
    double hotel_next_worker_hide = 0.0;
    double hotel_background_tick_timer = 0.0;

    // ======== modes: the renovation-site shift ========
    plume::Dictionary accordium_state;
    plume::Dictionary accordium_near_window;
    plume::Dictionary accordium_near_fixture;
    std::string accordium_overlay;
    std::string accordium_overlay_status;
    plume::Vector2 accordium_speed_car_pos;
    std::string accordium_door_guard_room;
    plume::Rect2 accordium_door_guard_rect;
    bool accordium_door_guard_active = false;

    // ======== modes: expeditions ========
    plume::Dictionary expedition_state;
    std::string expedition_status_text;
    std::string expedition_action_text;
    double expedition_spawn_timer = 0.0;
    double expedition_local_oxygen = 100.0;
    double expedition_local_move_mult = 1.0;
    double expedition_local_hazard_cooldown = 0.0;
    double expedition_local_oxygen_damage_cooldown = 0.0;
    double expedition_room_notice_timer = 0.0;
    bool expedition_local_completion_recorded = false;

    // ======== screens: clock and screen ========
    double t = 0.0;
    std::string screen = "menu";
    std::string previous_screen = "menu";

    // ======== screens: pointer, touch and joystick ========
    bool mouse_down = false;
    bool mouse_joystick = false;
    int64_t touch_id = -1;
    plume::Vector2 joystick_origin;
    plume::Vector2 joystick_current;
    plume::Vector2 joystick_vector;
    // Keys held right now, fed with every input event before the input handler sees it; the
    // officer's movement and the vault direction poll it.
    plume::Input held_input;

    // ======== screens: main-menu room ========
    std::string menu_map_id = "corvane_plaza";
    std::string menu_room_id = "parking_lot";
    plume::Vector2 menu_player_pos{640, 430};
    std::string menu_player_facing = "front";
    double menu_player_phase = 0.0;
    double menu_scene_hour = 22.0;
    plume::Array menu_reward_pickups;
    plume::Dictionary menu_rewarded_rooms;
    plume::Vector2 menu_hidden_door_pos;
    double menu_hidden_door_progress = 0.0;
    double menu_hidden_door_required = 1.8;
    bool menu_ui_minimized = false;

    // ======== screens: menu pages, selections and confirmations ========
    int64_t achievement_page = 0;
    std::string database_category = "OFFICERS";
    std::string database_selected_id;
    int64_t database_page = 0;
    int64_t depot_page = 0;
    int64_t training_page = 0;
    std::string training_return_screen = "depot";
    std::string class_return_screen = "officer_customize";
    int64_t officer_select_page = 0;
    int64_t officer_depot_page = 0;
    int64_t map_select_page = 0;
    int64_t difficulty_select_page = 0;
    int64_t pending_officer_purchase_index = -1;
    std::string pending_officer_purchase_return_screen = "officers";
    int64_t pending_shop_purchase_index = -1;
    plume::Dictionary database_preview_appearances;
    plume::Dictionary database_preview_specials;
    // One picture per difficulty.
    plume::StringLruCache<plume::Variant> difficulty_art_cache{16};

    // ======== screens: achievements ========
    plume::Array achievement_popup_queue;
    std::string achievement_popup_id;
    double achievement_popup_timer = 0.0;
    double achievement_check_timer = 0.0;

    // ======== screens: held cloud restore ========
    plume::Dictionary pending_cloud_restore;
    bool pending_cloud_restore_conflict = false;

    // ======== multiplayer client ========
    // The build constants the environment choice reads, copied at construction so a test can
    // stand in for another kind of build.
    struct MultiplayerBuild {
        bool generated_by_web_admin = BuildEnvironment::GENERATED_BY_WEB_ADMIN;
        std::string environment{BuildEnvironment::ENVIRONMENT};
        std::string website_base_url{BuildEnvironment::WEBSITE_BASE_URL};
    };
    MultiplayerBuild mp_build;
    std::string mp_server_url = MP_API_LIVE_URL;
    std::string mp_network_environment = "live";
    std::string mp_network_build_default = "live";
    bool mp_network_selector_enabled = false;
    std::string mp_client_id;
    std::string mp_player_name;
    std::string mp_status = "OFFLINE";
    // The status text last set by a failure or refusal; the line is drawn as a warning while it still
    // holds that text.
    std::string mp_status_alert;
    plume::Dictionary mp_lobby;
    plume::Array mp_public_lobbies;
    std::string mp_join_code;
    // The join-code text field, created at the local boot's menu stage; none before.
    std::shared_ptr<plume::Node> mp_join_code_input;
    bool mp_join_code_input_syncing = false;
    bool mp_create_public = true;
    int64_t mp_create_max_players = 4;
    bool mp_is_host = false;
    bool mp_in_lobby = false;
    bool mp_game_active = false;
    std::string mp_local_life_state = "alive";
    std::string mp_local_life_reason;
    bool mp_profile_selected = false;
    bool mp_ready = false;
    bool mp_ready_authoritative = false;
    bool mp_ready_desired = false;
    std::string mp_profile_pending_action;
    std::string mp_ready_pending_action;
    bool mp_lobby_authoritative = false;
    std::string mp_action_session;
    int64_t mp_action_serial = 0;
    double mp_profile_pending_since = -999.0;
    double mp_ready_pending_since = -999.0;
    int64_t mp_profile_retry_count = 0;
    int64_t mp_ready_retry_count = 0;
    plume::Dictionary mp_pending_profile_payload;
    bool mp_account_link_return_pending = false;
    std::string mp_flow_context;
    bool mp_shared_configured = false;
    plume::Array mp_clockin_single_guards;
    plume::Array mp_clockin_multi_guards;
    plume::Dictionary mp_remote_players;
    double mp_state_send_timer = 0.0;
    double mp_latency_ms = -1.0;
    double mp_latency_last_at = -999.0;
    // Pings in flight by nonce (their send time in platform milliseconds); nothing fills it yet.
    plume::Dictionary mp_ping_sent;
    double mp_room_transition_grace_until = -999.0;
    int64_t mp_room_transition_serial = 0;
    int64_t mp_authoritative_damage = 0;
    int64_t mp_authoritative_kills = 0;
    // Threats the whole crew resolved this shift: the server's kill events, each uid once.
    int64_t mp_crew_kills = 0;
    // The pause menu's abandon asked to be pressed again: a live co-op shift asks once.
    bool pause_abandon_armed = false;
    // The player's own shift choice from before the multiplayer flow: a lobby's settings replace it
    // for shared shifts and it comes back when the player leaves the lobby. Empty when none is kept.
    plume::Dictionary solo_shift_choice;
    int64_t mp_authoritative_assists = 0;
    int64_t mp_authoritative_pickups = 0;
    int64_t mp_authoritative_objectives = 0;
    int64_t mp_authoritative_reward_points = 0;
    int64_t mp_last_local_health_tick = -1;
    int64_t mp_last_local_health_snapshot_tick = -1;
    plume::Dictionary mp_enemy_removed_ticks;
    plume::Dictionary mp_enemy_health_ticks;
    plume::Dictionary mp_enemy_health_snapshot_ticks;
    int64_t mp_last_world_tick = -1;
    plume::Dictionary mp_claimed_crate_rewards;
    std::string mp_wave_phase;
    int64_t mp_wave_index = 0;
    int64_t mp_wave_kills = 0;
    int64_t mp_wave_goal = 0;
    int64_t mp_wave_boss_cycle = 0;
    std::string mp_wave_boss_name;
    double mp_wave_intermission = 0.0;

private:
    void load_vocabulary_tables();
};

}  // namespace marrowby
