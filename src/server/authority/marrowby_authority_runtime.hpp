#pragma once
// The authority world: the co-op server's own simulation of one shared shift. It shares the map
// library, the content tables and the movement core with the client, never the client runtime,
// and decides every position, hit and reward that counts in a shared shift. Records are engine
// values at its boundary; players, enemies and crates are typed inside, since every step reads them.
//
// Feature files: marrowby_authority_runtime.cpp (set-up, players, sanitising), authority_collision.cpp
// (collision and navigation), authority_movement.cpp (movement input), authority_actions.cpp
// (actions and hit resolution), authority_step.cpp (the step, spawning, enemies, contact damage,
// kills and drops), authority_encounter.cpp (waves, bosses and the end), authority_crates.cpp
// (crates), authority_pursuit.cpp (the waypoint cache and pursuit across rooms),
// authority_bloodlust.cpp, authority_state_packets.cpp (state packets and the match result).
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "game/content_megapack.hpp"
#include "game/expedition_content.hpp"
#include "game/map_library.hpp"
#include "plume/clock.hpp"
#include "plume/math.hpp"
#include "plume/random.hpp"
#include "plume/text_rules.hpp"
#include "plume/variant.hpp"
#include "server/authority/authority_interface.hpp"

namespace marrowby::world_geometry {
struct RoomGeometry;
}

namespace marrowby::authority {

// The play field bounding every position: left 38, top 105, 1204 by 575.
inline constexpr double FIELD_LEFT = 38.0, FIELD_TOP = 105.0, FIELD_RIGHT = 1242.0, FIELD_BOTTOM = 680.0;
inline const plume::Rect2 GAME_RECT{38.0f, 105.0f, 1204.0f, 575.0f};
inline constexpr double MAX_POSITION_DELTA_PER_SECOND = 520.0;
inline constexpr double POSITION_GRACE = 80.0;
inline constexpr double PICKUP_RADIUS = 34.0;
inline constexpr double REPORT_RADIUS = 34.0;
inline constexpr double DEFAULT_PLAYER_HP = 110.0;
inline constexpr double PLAYER_BODY_RADIUS = 20.0;
inline constexpr double CONTACT_RECOVERY_SECONDS = 0.55;
inline constexpr double TRANSITION_RECOVERY_SECONDS = 0.75;
inline constexpr int MAX_PLAYERS = 4;
inline constexpr const char* PLAYER_LIFE_ALIVE = "alive";
inline constexpr const char* PLAYER_LIFE_DOWNED = "downed";
inline constexpr const char* PLAYER_LIFE_ELIMINATED = "eliminated";
inline constexpr const char* DEFAULT_MAP = "corvane_plaza";
inline constexpr double BLOODLUST_REPORT_RESTORE = 1.0;
inline constexpr double STANDARD_SHIFT_SECONDS = 180.0;
inline constexpr double WAVE_INTERMISSION_SECONDS = 4.0;

// One row of the difficulty table.
struct DifficultyRow {
    std::string_view id;
    double hp, damage, speed;
    int64_t room_limit;
    double spawn_interval, reward;
    double wave_goal_factor;
    int64_t boss_every;
};
// The row of a difficulty id; an unknown id reads the first row ("weenie").
const DifficultyRow& difficulty_row(std::string_view id);

// The stats an enemy or boss kind starts from.
struct EnemyStats {
    double hp, speed, damage, radius, xp;
};
// The base row of an ordinary kind; a kind without one takes the first row.
EnemyStats base_enemy_stats(std::string_view kind);
EnemyStats base_boss_stats(std::string_view kind);
// Upper case with "_" turned into spaces: "officer_zombie" -> "OFFICER ZOMBIE".
std::string spelt_out(std::string_view kind);

// A world event for one account (0: everyone) built from its declared payload.
plume::Dictionary authority_event(int64_t target, const protocol::WorldEvent::Message& payload);

// The encounter of a wave mode; "authored" without waves.
struct Encounter {
    std::string phase = "authored";
    int64_t wave_index = 1, wave_kills = 0, wave_goal = 0;
    int64_t boss_cycle = 0, bosses_defeated = 0;
    int64_t active_boss_uid = -1;
    std::string active_boss_kind;
    double encounter_timer = 0.0;
    bool completion_armed = false;
};

// Navigation grid: complete 32-unit cells of the field.
inline constexpr int GRID_CELL = 32;
inline constexpr int GRID_COLUMNS = 37;
inline constexpr int GRID_ROWS = 17;
// The step cache is emptied when a new route takes it past this.
inline constexpr size_t STEP_CACHE_LIMIT = 2400;

struct WeaponRule {
    std::string_view id;
    double damage;
    double range;
    double cooldown;
};
// The server's weapon table, and the rule of a player with nothing in reach within 58 units.
std::span<const WeaponRule> weapon_rules();
const WeaponRule& unarmed_rule();
const WeaponRule* find_weapon_rule(std::string_view id);
bool is_melee_weapon(std::string_view id);

using plume::safe_token;
std::string safe_room(std::string_view text);
std::string safe_facing(std::string_view text);
std::string safe_difficulty(std::string_view text);
plume::Dictionary sanitize_settings(const plume::Dictionary& settings);
plume::Dictionary sanitize_profile(const plume::Dictionary& profile);

// One player of the shift.
struct Player {
    int64_t account_id = 0;
    std::string id;
    std::string display_name;
    std::string role = "player";
    int64_t peer_id = 0;
    bool connected = true;
    std::string room;
    plume::Vector2 pos;
    std::string facing = "front";
    double hp = DEFAULT_PLAYER_HP;
    double max_hp = DEFAULT_PLAYER_HP;
    std::string life_state = PLAYER_LIFE_ALIVE;
    int64_t eliminated_at_ms = 0;
    std::string elimination_reason;
    plume::Dictionary profile;
    int64_t last_input_ms = 0;
    int64_t last_sequence = -1;
    int64_t transition_serial = 0;
    int64_t accepted_transition_serial = 0;
    bool transition_accepted = true;
    double contact_recovery = 1.0;
    plume::Array crate_rewards;
    double steroid_seconds = 0.0;
    double bloodlust = 100.0;
    double bloodlust_damage_timer = 0.0;
    // Weapon id to seconds left, in the order first used.
    std::vector<std::pair<std::string, double>> cooldowns;
    double damage = 0.0;
    int64_t kills = 0, assists = 0, pickups = 0, objectives = 0, reward_points = 0, reconnects = 0;
    int64_t average_ping_ms = 0, jitter_ms = 0;
    double packet_loss_percent = 0.0;

    // Read from the profile whenever it changes: the distinct non-empty hand slots in order and
    // the skills the hit rules ask about.
    std::vector<std::string> weapon_slots;
    bool heavy_lifting = false, trigger_discipline = false, critical_incident = false;

    // The stored life state, an unknown one read by health.
    std::string_view life() const;
    bool can_act() const;
    double* cooldown(std::string_view weapon);
    plume::Dictionary record() const;
};

// The door an enemy heads for to reach an occupied room (found: false when no room is).
struct RouteExit {
    bool found = false;
    plume::Rect2 rect;
    std::string to_room;
    // The door's landing point, when it names one.
    std::optional<plume::Vector2> to_pos;
};

// One enemy or boss. Its record (the snapshot's row, and what tests and fuzzers build) is made
// only at the edges; the step reads the fields. The windup fields join the record when first set,
// in that order, as they always have.
struct Enemy {
    int64_t uid = -1;
    std::string type, room;
    plume::Vector2 pos;
    double hp = 0.0, max_hp = 1.0, speed = 80.0, damage = 8.0, radius = 18.0, xp = 3.0;
    bool boss = false, rare = false;
    double touch_cd = 0.0, projectile_cd = 0.0, flash = 0.0, dazed = 0.0, lit_close = 0.0, phase = 0.0;
    // Damage dealt by account, in the order of first hits.
    std::vector<std::pair<int64_t, double>> contributions;

    // The waypoint kept for a while, and the door kept while pursuing.
    std::optional<plume::Vector2> nav_waypoint, nav_goal;
    std::string nav_room;
    double nav_seconds = 0.0;
    RouteExit route_exit;
    std::string route_room;
    double route_seconds = 0.0;

    double windup_duration() const { return windup_duration_; }
    double windup_remaining() const { return windup_remaining_; }
    int64_t attack_target() const { return attack_target_; }
    void set_windup_duration(double seconds);
    void set_windup_remaining(double seconds);
    void set_attack_target(int64_t account_id);

    // The fields a record names, each missing one left at its default.
    static Enemy from_record(const plume::Dictionary& record);
    // Every field in record order, the contributions among them.
    plume::Dictionary record() const;
    // The snapshot's row: the record without the contributions, each value in the shared codec's form.
    plume::Dictionary public_record() const;

private:
    enum class Late : uint8_t { WindupDuration, WindupRemaining, AttackTarget };
    void note(Late field);
    double windup_duration_ = 0.3, windup_remaining_ = 0.0;
    int64_t attack_target_ = 0;
    Late late_[3] = {};
    uint8_t late_count_ = 0;
};

// A crate of a room, from the map's authored points.
struct Crate {
    std::string uid;
    plume::Vector2 pos;
    bool opened = false;
    double progress = 0.0;
    std::string opener_id, claimed_by;
};

class AuthorityRuntime : public AuthorityWorld {
public:
    AuthorityRuntime();

    // The world reads time only through its clock (the process's system clock unless told).
    void set_clock(std::shared_ptr<plume::Clock> clock);
    int64_t now_ms() const { return clock_->monotonic_ms(); }

    void configure(const std::string& requested_lobby_id, const plume::Dictionary& requested_settings,
                   int64_t seed_value = 0) override;
    void add_player(int64_t account_id, const std::string& display_name, const std::string& role,
                    const plume::Dictionary& profile, int64_t peer_id) override;
    void set_player_connected(int64_t account_id, bool connected) override;
    void update_profile(int64_t account_id, const plume::Dictionary& profile) override;
    void apply_player_state(int64_t account_id, int64_t sequence, const protocol::PlayerState& state) override;
    void update_network_metrics(int64_t account_id, const protocol::NetworkMetrics& metrics) override;
    plume::Array handle_action(int64_t account_id, const protocol::Action::Message& action) override;
    int64_t tick() const override { return tick_; }
    std::string match_id() const override { return match_id_; }
    plume::Dictionary player_record(int64_t account_id) const override;
    plume::Array step(double delta) override;
    bool is_finished() const override { return finished_; }
    bool was_successful() const override { return successful_; }

    // Collision and navigation.
    bool _map_collider_blocks(const plume::Dictionary& collider, plume::Vector2 point, double radius) const;
    bool _map_position_blocked(const std::string& room_id, plume::Vector2 point, double radius);
    bool _point_in_room_door(const std::string& room_id, plume::Vector2 point);
    plume::Vector2 _safe_map_position(const std::string& room_id, plume::Vector2 base, double radius);
    plume::Vector2 _enemy_entry_position(const std::string& room_id, plume::Vector2 anchor, double enemy_radius);
    plume::Vector2 _clamp_position(plume::Vector2 point) const;
    bool _room_exists(const std::string& room_id);
    plume::Vector2 _starting_position();
    double _enemy_navigation_radius(const Enemy& enemy) const;
    bool _segment_clear(const std::string& room_id, plume::Vector2 from, plume::Vector2 to, double radius);
    plume::Vector2 _move_in_room(const std::string& room_id, plume::Vector2 old_pos, plume::Vector2 movement,
                                 double radius);
    plume::Vector2 _navigation_waypoint(const std::string& room_id, plume::Vector2 from, plume::Vector2 target,
                                        double radius);
    plume::Dictionary _pursuit_exit(const std::string& room_id);

    // Crates, pursuit across rooms and bloodlust.
    void _initialize_crates();
    plume::Array _update_crates(double delta);
    void _spawn_crate_pickup(const std::string& room_id, plume::Vector2 crate_pos);
    // The point an enemy walks toward, kept for a while so the grid search runs seldom.
    plume::Vector2 _enemy_waypoint(Enemy& enemy, plume::Vector2 goal, double delta);
    // An enemy whose room holds no officer who can act heads for the nearest room that does.
    void _pursue_occupied_room(Enemy& enemy, double delta);
    plume::Array _update_bloodlust(double delta);

    // What leaves the world: state packets and the match result.
    protocol::StatePacket snapshot_for(int64_t account_id, bool full = true, int64_t enemy_motion_limit = 8) override;
    protocol::StateBody shared_state(bool full) override;
    protocol::StatePacket member_state(int64_t account_id, bool full, int64_t enemy_motion_limit) override;
    protocol::MatchResult result_payload() const override;
    std::vector<protocol::EnemyMotionRow> _public_enemy_motion(int64_t account_id, int64_t limit) const;
    std::vector<protocol::PlayerRow> _public_players() const;
    std::vector<protocol::PlayerMotionRow> _public_player_motion() const;

    // Players and actions.
    void _increment_contribution(int64_t account_id, std::string_view counter, double amount);
    // The action's room (missing: the player's) and point (each missing coordinate: the player's)
    // within max_distance of a player who can act.
    bool _validate_action_position(int64_t account_id, const std::optional<std::string>& room, std::optional<double> x,
                                   std::optional<double> y, double max_distance);
    const WeaponRule* _best_weapon_rule(const Player& player, double distance) const;
    double _profile_damage_multiplier(const Player& player, const WeaponRule& rule) const;
    plume::Array _handle_enemy_damage(int64_t account_id, const protocol::EnemyDamage& action);
    void _handle_enemy_effect(int64_t account_id, const protocol::EnemyEffect& action);
    // A kind beginning with "interact": no declared message carries one, so only the world's own
    // callers reach it.
    plume::Array _handle_interaction(int64_t account_id, const std::optional<std::string>& room,
                                     std::optional<double> x, std::optional<double> y);
    // The kill rule: credit to the largest contributor, reports and a pickup, the wave's count.
    plume::Array _kill_enemy(int64_t uid, int64_t final_account_id);

    // Enemy stats and the difficulty.
    plume::Dictionary _difficulty_scale() const;
    int64_t _room_enemy_limit() const;
    double _spawn_interval() const;
    double _difficulty_reward_multiplier() const;
    bool _is_wave_mode() const;
    // The base row of the kind, replaced key by key by its authored definition (expedition first).
    EnemyStats _enemy_stats(const std::string& kind, bool boss) const;
    // A fresh enemy, stored under its uid: the one shape both spawns and bosses take.
    Enemy& _add_enemy(int64_t uid, const std::string& kind, const std::string& room, plume::Vector2 pos,
                      const EnemyStats& stats, const DifficultyRow& scale, double hp_growth, bool boss);

    // Spawning.
    std::string _enemy_kind();
    void _spawn_for_each_active_area();
    // The new enemy (already in the table; the reference holds until the next one is added).
    Enemy& _spawn_enemy_near(const std::string& room, plume::Vector2 anchor);

    // Enemies, contact damage and elimination.
    void _update_enemies(double delta, plume::Array& events);
    // The nearest player who can act in the room, not above max_distance; a limit below 99999
    // also wants a clear segment. The later-joined wins a tie.
    Player* _nearest_player_in_room(const std::string& room, plume::Vector2 pos, double max_distance = 999999.0);
    void _eliminate_player(int64_t account_id, const std::string& reason, plume::Array& events);

    // Drops.
    void _spawn_reports_for_enemy(const Enemy& enemy);
    void _roll_pickup(const Enemy& enemy);
    void _update_pickups_and_reports(double delta, plume::Array& events);
    void _apply_pickup_to_player(Player& player, const std::string& type);

    // Waves, bosses and the end.
    int64_t _wave_goal_for(int64_t index) const;
    int64_t _boss_every_waves() const;
    void _update_encounter(double delta, plume::Array& events);
    bool _should_boss_after_wave();
    void _start_intermission(plume::Array& events);
    void _start_next_wave(plume::Array& events);
    void _start_boss(plume::Array& events);
    std::string _boss_kind_for_cycle(int64_t cycle) const;
    std::string _boss_display_name(const std::string& kind) const;
    Enemy& _spawn_authoritative_boss(const std::string& kind);
    void _on_boss_defeated(plume::Array& events);
    bool _all_active_players_down() const;
    void _finish_match(bool success, const std::string& reason, plume::Array& events) override;
    plume::Dictionary _public_encounter() const;

    const Player* player(int64_t account_id) const;
    Player* player(int64_t account_id);
    const std::deque<Player>& players() const { return players_; }
    const plume::Dictionary& settings() const { return settings_; }
    const std::string& map_id() const { return map_id_; }
    const std::string& lobby_id() const { return lobby_id_; }
    bool started() const { return started_; }
    // The enemies in the order they were made.
    std::vector<Enemy>& enemy_list() { return enemies_; }
    const std::vector<Enemy>& enemy_list() const { return enemies_; }
    Enemy* enemy(int64_t uid);
    // In place of the one with the same uid, else after the others.
    Enemy& put_enemy(Enemy enemy);
    bool remove_enemy(int64_t uid);
    // Their records keyed by uid in decimal, and each room's crate records: built for the edges.
    plume::Dictionary enemies() const;
    plume::Dictionary room_crates() const;
    std::vector<std::pair<std::string, std::vector<Crate>>>& crates_by_room() { return room_crates_; }
    plume::Dictionary& pickups() { return pickups_; }
    plume::Dictionary& reports() { return reports_; }
    const Encounter& encounter() const { return encounter_; }
    Encounter& encounter() { return encounter_; }
    double elapsed() const { return elapsed_; }
    double spawn_timer() const { return spawn_timer_; }
    const std::string& completion_reason() const { return completion_reason_; }
    plume::RandomNumberGenerator& rng() { return rng_; }
    MarrowbyMapLibrary& map_library() { return map_lib_; }
    size_t navigation_grid_count() const { return navigation_grids_.size(); }
    size_t navigation_step_count() const { return navigation_steps_.size(); }

protected:
    std::string lobby_id_;
    plume::Dictionary settings_;
    std::string map_id_ = DEFAULT_MAP;
    // A deque: a player record stays where it is while others join.
    std::deque<Player> players_;
    std::vector<Enemy> enemies_;
    plume::Dictionary pickups_, reports_;
    std::vector<std::pair<std::string, std::vector<Crate>>> room_crates_;
    double elapsed_ = 0.0;
    int64_t tick_ = 0, state_sequence_ = 0;
    bool started_ = false, finished_ = false, successful_ = false;
    std::string completion_reason_, match_id_;
    int64_t next_enemy_uid_ = 1, next_pickup_uid_ = 1, next_report_uid_ = 1;
    double spawn_timer_ = 0.0;
    Encounter encounter_;
    plume::RandomNumberGenerator rng_;
    MarrowbyMapLibrary map_lib_;
    MarrowbyExpeditionContent expedition_content_;
    MarrowbyContentMegaPack megapack_content_;

private:
    // The room's shapes by their collider records; the reference holds until the next lookup.
    const world_geometry::RoomGeometry& room_geometry(const std::string& room_id);
    const std::vector<uint8_t>& navigation_grid(const std::string& grid_key, const std::string& room_id, int radius);

    std::unordered_map<std::string, std::vector<uint8_t>> navigation_grids_;
    std::unordered_map<std::string, plume::Vector2> navigation_steps_;
    std::shared_ptr<plume::Clock> clock_;
};

}  // namespace marrowby::authority
