/*
 * Test double on which the door and frame tests build their own probes. The real game code reaches
 * its neighbours through virtual calls, and the overrides here catch them: some append a name,
 * often with arguments, to the call log, others answer from a member, and a few also run a
 * callback that changes state in mid-frame. A test sets the members first, runs a real operation
 * such as check_doors or update_game, then compares the log, whose order is the order of the
 * calls. Names and argument formats are therefore part of what the tests compare, and changing one
 * breaks their expected lists.
 */
#pragma once
// A runtime whose neighbours of the shift's frame are fakes: it records the calls it receives from
// the game update, the movement, the doors, the vault and the exit choice, and answers queries
// from knobs the tests set. The frame's own operations (update_game, update_player, check_doors,
// the vault and the exit choice) stay real unless a test switches one off.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "runtime/runtime.hpp"
#include "support/recording_runtime.hpp"
#include "plume/format.hpp"

namespace frame_test {

using plume::Color;
using plume::Dictionary;
using plume::Rect2;
using plume::Vector2;

using marrowby::probe::FloaterCall;

class FrameProbe : public marrowby::probe::RecordingRuntime {
public:
    // ---- knobs ----
    bool fake_update_player = false;  // record update_player instead of moving the officer
    // When false in a shared run, update_game goes no further than the clock.
    bool can_act = true;
    bool endless = false;
    bool accordium_run = false;
    bool expedition_run = false;
    // Switches patrol waves off even when the selected mode is one that normally has them.
    bool patrol_modes = true;
    std::set<std::string> special_equipment;
    std::set<std::string> existing_tasks;
    // Room ids that count as indoors. The door tests use it to tell an outdoor keycard swipe from
    // a passage between indoor rooms.
    std::set<std::string> interior_rooms;
    std::set<std::string> enemy_types;
    Dictionary active_service_task;
    int64_t flee_rank = 0;
    // Returned for whatever door is asked about. Text here refuses the door and becomes the
    // notice; empty lets the check go on to its later rules.
    std::string block_reason;
    // Collision: blocked(pos, radius) in the current room; default nothing blocks.
    std::function<bool(Vector2, double)> blocked = [](Vector2, double) { return false; };
    // By default the desired position is accepted unchanged, as if there were no walls; the next
    // hook likewise returns its base point as already safe.
    std::function<Vector2(Vector2, Vector2, double)> resolve = [](Vector2, Vector2 desired, double) { return desired; };
    std::function<Vector2(const std::string&, Vector2, double)> safe_position = [](const std::string&, Vector2 base,
                                                                                   double) { return base; };
    // Handed out whatever room id is asked for, so a test needs no room data to place obstacles.
    plume::Array colliders;
    // Rooms of the selected map, by id (what the doors read).
    Dictionary rooms;
    // Side effects a test hangs on a call.
    std::function<void()> on_status_effects, on_chaos, on_update_player, on_world_update, on_begin_trial;

    // Lets a test feed the held keys through the runtime's own input path.
    void feed(const plume::InputEvent& event) { input(event); }
    // Sends a press, or a release when down is false, through the real input handler, so the key
    // state is built as the runtime builds it.
    void hold(plume::Key key, bool down = true) { feed(plume::KeyEvent{key, down, false, 0}); }

    // ---- the frame's neighbours ----
    void begin_employee_month_revive_trial() override {
        note("begin_employee_month_revive_trial");
        // Logged first, then the callback, so entries made by the callback would follow this one.
        // The test for an empty callback is needed because calling an empty std::function throws.
        if (on_begin_trial) on_begin_trial();
    }
    void update_revive_trial(double) override { note("update_revive_trial"); }
    // Plain queries like this one are not logged, so asking more or less often does not disturb
    // the expected lists.
    bool mp_local_player_can_act() override { return can_act; }
    void mp_mark_room_transition() override { note("mp_mark_room_transition"); }
    bool is_endless_game_mode() override { return endless; }
    std::string get_shift_time(double seconds) override {
        note("get_shift_time");
        // Puts the seconds received into the text, so a test can read the passed time back: 0.5
        // gives "T0.5".
        return plume::format("T%.1f", {seconds});
    }
    std::string get_shift_end_time() override {
        note("get_shift_end_time");
        return "END";
    }
    plume::Array build_run_statuses() override {
        note("build_run_statuses");
        return {};
    }
    void update_player_status_effects(double) override {
        note("update_player_status_effects");
        // Lets a test change state between two steps, for example to grant a revive trial and see
        // where the frame stops.
        if (on_status_effects) on_status_effects();
    }
    void update_trainee_recovery(double) override { note("update_trainee_recovery"); }
    void update_onboarding(double) override { note("update_onboarding"); }
    void update_chaos_systems(double) override {
        note("update_chaos_systems");
        if (on_chaos) on_chaos();
    }
    void update_bloodlust(double) override { note("update_bloodlust"); }
    void update_door_dash_perk(double) override { note("update_door_dash_perk"); }
    void update_mime_walls(double) override { note("update_mime_walls"); }
    void update_content_equipment(double) override { note("update_content_equipment"); }
    void update_player(double delta) override {
        // The qualified name calls the real movement directly. An unqualified call would dispatch
        // back to this override and recurse without end.
        if (!fake_update_player) return RuntimeChaos::update_player(delta);
        note("update_player");
        if (on_update_player) on_update_player();
    }
    bool is_expedition_run() override { return expedition_run; }
    void expedition_update_local_environment(double) override { note("expedition_update_local_environment"); }
    void update_door_enemy_transfers(double) override { note("update_door_enemy_transfers"); }
    void update_crates(double) override { note("update_crates"); }
    void update_weapons(double) override { note("update_weapons"); }
    void update_bullets(double) override { note("update_bullets"); }
    void update_dynamites(double) override { note("update_dynamites"); }
    void update_grenades(double) override { note("update_grenades"); }
    void update_launcher_rounds(double) override { note("update_launcher_rounds"); }
    void update_spell_effects(double) override { note("update_spell_effects"); }
    void update_enemy_projectiles(double) override { note("update_enemy_projectiles"); }
    void update_story_level_1(double) override { note("update_story_level_1"); }
    void update_enemies(double) override { note("update_enemies"); }
    void expedition_update_world(double) override {
        note("expedition_update_world");
        if (on_world_update) on_world_update();
    }
    bool is_accordium_run() override { return accordium_run; }
    void update_accordium_level(double) override { note("update_accordium_level"); }
    void update_service_tasks(double) override { note("update_service_tasks"); }
    void update_hotel_population(double) override { note("update_hotel_population"); }
    bool patrol_wave_mode_enabled() override {
        // Needs both the knob and one of these four modes, so story, expedition, unarmed and
        // backrooms never take the patrol branch.
        return patrol_modes && (selected_game_mode == "standard" || selected_game_mode == "endless" ||
                                selected_game_mode == "unsecured" || selected_game_mode == "postal");
    }
    void update_patrol_wave_progression(double delta) override {
        // A patrol frame makes this call twice, first with the frame's delta and then with zero
        // after the enemies have moved. The suffix keeps the two apart in the log.
        note(delta == 0.0 ? "update_patrol_wave_progression(0)" : "update_patrol_wave_progression");
        // Runs on both of those calls, so a callback hung here must bear being repeated in one
        // frame.
        if (on_world_update) on_world_update();
    }
    void update_spawning(double) override { note("update_spawning"); }
    void update_reports(double) override { note("update_reports"); }
    void update_pickups(double) override { note("update_pickups"); }
    void update_map_incidents(double) override { note("update_map_incidents"); }
    void update_carts(double) override { note("update_carts"); }
    // Replaces the real ending, but still leaves the game screen so that code testing the screen
    // sees the shift as over. A second call is logged too and does not touch the screen again.
    void end_run(bool victory) override {
        note(victory ? "end_run(true)" : "end_run(false)");
        if (screen == "game") screen = "summary";
    }

    // ---- movement's neighbours ----
    bool is_position_blocked(Vector2 pos, double radius) override { return blocked(pos, radius); }
    Vector2 resolve_map_collision(Vector2 old_pos, Vector2 desired, double radius) override {
        note("resolve_map_collision");
        return resolve(old_pos, desired, radius);
    }
    Vector2 find_safe_room_position(const std::string& room_id, Vector2 base, double radius) override {
        // Just the room id is logged; the base point shows through the position the officer ends
        // up with.
        note(plume::format("find_safe_room_position(%s)", {room_id}));
        return safe_position(room_id, base, radius);
    }
    // Any skill other than "flee" reports rank 0, so other skills cannot alter a movement result.
    int64_t get_active_skill_rank(const std::string& skill_id) override { return skill_id == "flee" ? flee_rank : 0; }
    // This factor and the next are neutral, so neither fitness nor content bonuses scale the
    // speeds a test computes.
    double fitness_action_speed_multiplier() override { return 1.0; }
    double content_officer_move_multiplier() override { return 1.0; }
    bool has_special_equipment(const std::string& item_id) override { return special_equipment.contains(item_id); }
    Dictionary get_active_service_task() override { return active_service_task; }
    bool service_task_exists(const std::string& id) override { return existing_tasks.contains(id); }
    void fail_hotel_car_crash() override { note("fail_hotel_car_crash"); }
    void update_accordium_driving(double) override { note("update_accordium_driving"); }
    void check_doors() override {
        if (fake_doors) {
            note("check_doors");
            return;
        }
        RuntimeChaos::check_doors();
    }
    // Off by default, so doors are checked for real; switching it on reduces the check to a log
    // entry.
    bool fake_doors = false;
    std::string direction_from_vector(Vector2 v) override {
        // Horizontal wins only when strictly larger, so ties and the zero vector fall to the
        // vertical case: (1, 1) and (0, 0) both give "front", (-1, 0) gives "left". Positive y
        // counts as front.
        if (std::abs(v.x) > std::abs(v.y)) return v.x >= 0 ? "right" : "left";
        return v.y >= 0 ? "front" : "back";
    }

    // ---- doors' neighbours ----
    Dictionary door_room(const std::string& room_id) override {
        // An unknown id yields an empty dictionary, so a door may lead to a room the fixture does
        // not describe.
        return rooms.get(room_id, Dictionary()).as_dictionary();
    }
    std::string expedition_door_block_reason(Dictionary) override { return block_reason; }
    bool room_is_interior(const std::string&, const std::string& room_id) override {
        return interior_rooms.contains(room_id);
    }
    bool is_bathroom_blocked_for_officer(const std::string& room_id) override {
        // One bathroom is closed for each officer: bathroom_a for "female", bathroom_b for any
        // other answer.
        return room_id == (officer_gender() == "female" ? "bathroom_a" : "bathroom_b");
    }
    bool has_enemy_type(const std::string& kind) override { return enemy_types.contains(kind); }
    // Logs without touching the room count or the cooldown, so a test sees just what the door
    // check itself changed.
    void advance_backrooms_room() override { note("advance_backrooms_room"); }
    void cancel_reverse_door_transfers(const std::string& from, const std::string& to) override {
        note(plume::format("cancel_reverse_door_transfers(%s,%s)", {from, to}));
    }
    void schedule_enemy_door_follow(const std::string& from, const std::string& to, Rect2 door,
                                    Vector2 target) override {
        // Writes the door's rect, then the target, as whole numbers, as in 600,300,60,60,320,410.
        // The target arrives before the safe position is looked up, so it is the door's arrival
        // point without that correction.
        note(plume::format("schedule_enemy_door_follow(%s,%s,%d,%d,%d,%d,%d,%d)",
                           {from, to, door.position.x, door.position.y, door.size.x, door.size.y, target.x, target.y}));
    }
    void discover_room_objects(const std::string& room_id) override {
        note(plume::format("discover_room_objects(%s)", {room_id}));
    }
    // Leaves the guard members alone, so a guard set by a test still holds when the doors are
    // searched.
    void accordium_refresh_transition_guard() override { note("accordium_refresh_transition_guard"); }
    void accordium_set_transition_guard(const std::string& old_room, const std::string& new_room, Vector2) override {
        note(plume::format("accordium_set_transition_guard(%s,%s)", {old_room, new_room}));
    }
    void accordium_record_access_flash(const std::string& room_id, Vector2) override {
        note(plume::format("accordium_record_access_flash(%s)", {room_id}));
    }
    void accordium_on_enter_building() override { note("accordium_on_enter_building"); }
    std::string expedition_local_actor_id() override { return "local"; }
    // Default arguments come from the static type of the call, so the ones here apply to calls
    // made through this class. The flag is left out of the log.
    void expedition_on_actor_enter_room(const std::string& room_id, const std::string& actor_id = "",
                                        bool = false) override {
        note(plume::format("expedition_on_actor_enter_room(%s,%s)", {room_id, actor_id}));
    }

    // ---- the vault's neighbours ----
    plume::Array get_room_colliders(const std::string&) override { return colliders; }
    bool collider_blocks_point(Dictionary collider, Vector2 pos, double radius) override {
        // Grows the rect by the radius and tests the point against it, so corners stay square. A
        // rect from 0 to 10 with radius 5 blocks (14, 14), although that point is more than 5 away
        // from the corner.
        return collider.get("rect").as_rect2().grow(static_cast<float>(radius)).has_point(pos);
    }

    // ---- drawing primitives of the exit choice ----
    void draw_panel(Rect2 r, Color, Color, double width = 2.0) override {
        // Geometry and border width are logged but the colours are not, so a change of palette
        // does not alter the log.
        note(plume::format("draw_panel(%d,%d,%d,%d,%s)", {r.position.x, r.position.y, r.size.x, r.size.y, width}));
    }
    void draw_button(Rect2 r, const std::string& label, bool primary = false, int64_t font_size = 20) override {
        note(plume::format("draw_button(%s,%d,%d,%s,%d)", {label, r.position.x, r.position.y, primary, font_size}));
    }
    void draw_multiline_text(const std::string&, Vector2 pos, double width, int64_t font_size, Color,
                             int64_t max_lines = 99) override {
        // The text itself is left out, so rewording it does not break a layout test; position,
        // width, font size and line limit remain.
        note(plume::format("draw_multiline_text(%d,%d,%d,%d,%d)", {pos.x, pos.y, width, font_size, max_lines}));
    }
};

}  // namespace frame_test
