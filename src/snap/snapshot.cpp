/*
 * Brings a runtime up far enough to draw, puts it into the state a fixture describes, and draws
 * single frames from it. SnapshotSession owns the scene tree, the boot loader and a temporary user
 * data folder; its boot() has to succeed before runtime() may be used. The fixture text goes
 * through parse_fixture, which turns lists and texts into points and colours by their key, and
 * then through apply_fixture, which writes save data, state fields, pinned views and enemies onto
 * the runtime. SnapshotRuntime lays the pinned values over what the base runtime would report. The
 * fixture belongs between boot() and draw(), because boot() steps the tree while draw() does not.
 */
#include "snap/snapshot.hpp"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "boot/boot_loader.hpp"
#include "game/resource_packs.hpp"
#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "plume/files.hpp"
#include "plume/json.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"
#include "plume/resources.hpp"
#include "runtime/render/runtime_render.hpp"

namespace marrowby::snap {

namespace {

// The most tree steps boot() spends waiting for the loader. At 1/60 s a step that is half a second
// of simulated time, however long it really takes.
constexpr int BOOT_FRAMES = 30;

// Overlay variants of a screen: the flags that open them on top of the base screen.
struct Variant {
    // This type is unrelated to plume::Variant, which is written with its namespace throughout
    // this file. The name is what a caller asks for.
    const char* name;
    // The value that ends up in runtime.screen, since a name such as "game+pause" is no screen to
    // the runtime.
    const char* base;
    // Runs after the fixture's state is applied, so it sees the fixture's values and can overwrite
    // them.
    std::function<void(SnapshotRuntime&)> open;
};

// Built on the first call and then shared. The order here is the order in which screen_names()
// lists the variants.
const std::vector<Variant>& variants() {
    static const std::vector<Variant> list = {
        {"game+pause", "game", [](SnapshotRuntime& r) { r.game_paused = true; }},
        {"game+checkpoint", "game", [](SnapshotRuntime& r) { r.checkpoint_resume_prompt = true; }},
        {"game+revive_trial", "game", [](SnapshotRuntime& r) { r.revive_trial_active = true; }},
        {"game+levelup", "game",
         [](SnapshotRuntime& r) {
             // With the list empty, the first three upgrade definitions are offered, or fewer if
             // fewer are defined. Taking them in order instead of drawing at random keeps the
             // picture the same from run to run.
             r.upgrade_open = true;
             // A level-up always offers three; a fixture may name its own.
             if (r.upgrade_choices.empty())
                 for (int i = 0; i < 3 && i < int(r.upgrade_defs.size()); ++i)
                     r.upgrade_choices.push_back(r.upgrade_defs[size_t(i)].as_dictionary().get("key", ""));
         }},
        {"game+onboarding", "game", [](SnapshotRuntime& r) { r.onboarding_active = true; }},
        {"game+downed", "game",
         [](SnapshotRuntime& r) {
             r.mp_game_active = true;
             // Replaces just the "alive" state, so a fixture that sets mp_local_life_state to
             // something else keeps it.
             if (r.mp_local_life_state == "alive") r.mp_local_life_state = "downed";
         }},
        // The hotel's staff and guests as a shift starts, a second and a half on their way.
        {"game+hotel_people", "game",
         [](SnapshotRuntime& r) {
             // The people are put in place first and then moved in 90 steps of 1/60 s, the same
             // step length boot() uses, rather than in one jump of 1.5 s.
             r.init_hotel_population();
             for (int f = 0; f < 90; ++f) r.update_hotel_population(1.0 / 60.0);
             // Variants open after the state values, so floaters set by the fixture are emptied
             // here too.
             r.floaters.clear();  // the discoveries of the people just met
         }},
        {"icons", "game", [](SnapshotRuntime& r) { r.icon_sheet = true; }},
    };
    return list;
}

// Decides by name alone which two-number lists become points. A field set through SNAP_POINT needs
// a name that matches here, or parse_fixture leaves its value a plain array.
bool is_point_key(const std::string& key) {
    return key == "pos" || key == "vel" || key == "target" || key.ends_with("_pos") || key == "screen_shake" ||
           key == "parkour_fx_start" || key == "parkour_fx_end" || key == "joystick_origin" ||
           // actors: a beam's aim, a rush's heading, the virtual stick
           key.ends_with("_target") || key.ends_with("_dir") || key == "joystick_vector";
}
// The counterpart for hex texts. "backrooms_room_tint" matches by its ending, "tint" by the whole
// word; under any other key the text stays a string.
bool is_colour_key(const std::string& key) {
    return key == "color" || key == "tint" || key.ends_with("_tint") || key.ends_with("_color");
}

// Walks the JSON value recursively, with the key it was found under deciding the conversion.
// Values that match no rule come back unchanged.
plume::Variant to_game_value(const std::string& key, const plume::Variant& v) {
    if (v.is_array()) {
        const plume::Array& a = v.arr();
        // Under "pos", [3, 4] becomes the point (3, 4), while [3, 4, 5] stays a list because the
        // size must be exactly two.
        if (is_point_key(key) && a.size() == 2 && a[0].is_number() && a[1].is_number())
            return plume::Vector2(float(a[0].as_float()), float(a[1].as_float()));
        plume::Array out;
        // Items inherit the key of their list, so "beam_target": [[1, 2], [3, 4]] becomes a list
        // of two points: the outer list fails the number test and each inner one passes it.
        for (const plume::Variant& item : a.items()) out.push_back(to_game_value(key, item));
        return out;
    }
    if (v.is_dictionary()) {
        plume::Dictionary out;
        // Inside a record each value is judged by its own key, and the key of the record itself no
        // longer counts.
        for (const auto& [k, value] : v.dict()) out.set(k, to_game_value(k.as_string(), value));
        return out;
    }
    if (v.is_string() && is_colour_key(key) && plume::Color::is_hex(v.str())) return plume::Color::from_hex(v.str());
    return v;
}

using Setter = std::function<void(RuntimeChaos&, const plume::Variant&)>;

// The SNAP_ macros each make one table entry from a field: its name as the text key and a setter
// that converts the value to the field's type. Renaming a field on the runtime therefore renames
// the key that fixtures have to use.
#define SNAP_STRING(name)                                                                \
    {                                                                                    \
#name, [](RuntimeChaos & r, const plume::Variant& v) { r.name = v.as_string(); } \
    }
// The field's present value is passed along as the fallback for the conversion.
#define SNAP_REAL(name)                                                                       \
    {                                                                                         \
#name, [](RuntimeChaos & r, const plume::Variant& v) { r.name = v.as_float(r.name); } \
    }
// Goes through a double, so 2.9 is stored as 2, and whole numbers beyond 2^53 may lose their last
// digits, which matters for a large seed.
#define SNAP_INT(name)                                                                                         \
    {                                                                                                          \
#name, [](RuntimeChaos & r, const plume::Variant& v) { r.name = int64_t(v.as_float(double(r.name))); } \
    }
#define SNAP_BOOL(name)                                                                   \
    {                                                                                     \
#name, [](RuntimeChaos & r, const plume::Variant& v) { r.name = v.booleanize(); } \
    }
// Expects a value that to_game_value has already made a point. The field's present value is the
// fallback.
#define SNAP_POINT(name)                                                                        \
    {                                                                                           \
#name, [](RuntimeChaos & r, const plume::Variant& v) { r.name = v.as_vector2(r.name); } \
    }
#define SNAP_COLOUR(name)                                                                     \
    {                                                                                         \
#name, [](RuntimeChaos & r, const plume::Variant& v) { r.name = v.as_color(r.name); } \
    }
// Replaces the whole array and does not append, which is why apply_fixture spawns enemies after
// the setters have run.
#define SNAP_ARRAY(name)                                                                \
    {                                                                                   \
#name, [](RuntimeChaos & r, const plume::Variant& v) { r.name = v.as_array(); } \
    }
// Replaces the whole record; keys the fixture leaves out are gone, unlike the merge done for save
// values.
#define SNAP_RECORD(name)                                                                    \
    {                                                                                        \
#name, [](RuntimeChaos & r, const plume::Variant& v) { r.name = v.as_dictionary(); } \
    }

// The state values a fixture may set, by their names on the runtime.
const std::map<std::string, Setter>& setters() {
    // A key missing from this table makes apply_fixture fail, so a new runtime field needs a line
    // here before a fixture can set it. A name listed twice still makes one entry, and the
    // repeated lines use the same macro, so it does not matter which is kept.
    static const std::map<std::string, Setter> table = {
        SNAP_STRING(selected_map),
        SNAP_STRING(current_room),
        SNAP_STRING(selected_game_mode),
        SNAP_STRING(story_level_id),
        SNAP_STRING(player_facing),
        SNAP_STRING(achievement_popup_id),
        SNAP_STRING(crate_status_text),
        SNAP_STRING(incident_status_text),
        SNAP_STRING(service_task_status_text),
        SNAP_STRING(story_objective_status_text),
        SNAP_STRING(expedition_action_text),
        SNAP_REAL(t),
        SNAP_REAL(achievement_popup_timer),
        SNAP_REAL(flashlight_fx),
        SNAP_REAL(flashlight_angle),
        SNAP_REAL(flashlight_range),
        SNAP_REAL(flashlight_half_angle),
        SNAP_REAL(parkour_fx_timer),
        SNAP_REAL(radio_fx),
        SNAP_REAL(radio_fx_radius),
        SNAP_REAL(story_power),
        SNAP_REAL(story_blackout_flash),
        SNAP_REAL(backrooms_corruption),
        SNAP_REAL(backrooms_props_rotation),
        SNAP_REAL(incident_capacitor_charge),
        SNAP_REAL(incident_capacitor_fx),
        SNAP_REAL(player_hp),
        SNAP_STRING(shift_clock_text),
        SNAP_STRING(shift_end_clock_text),
        SNAP_STRING(mp_local_life_state),
        SNAP_STRING(mp_local_life_reason),
        SNAP_RECORD(mp_remote_players),
        SNAP_REAL(mp_latency_ms),
        SNAP_REAL(mp_latency_last_at),
        SNAP_REAL(player_max_hp),
        SNAP_REAL(xp),
        SNAP_REAL(xp_next),
        SNAP_REAL(player_dazed_timer),
        SNAP_REAL(player_daze_resist_timer),
        SNAP_REAL(bloodlust),
        SNAP_INT(level),
        SNAP_INT(kills),
        SNAP_INT(onboarding_step),
        SNAP_INT(backrooms_room_count),
        SNAP_INT(revive_trial_total_waves),
        SNAP_INT(touch_id),
        SNAP_BOOL(trainee_recovery_active),
        SNAP_BOOL(mp_game_active),
        SNAP_BOOL(onboarding_active),
        SNAP_BOOL(pause_settings_open),
        SNAP_BOOL(mouse_joystick),
        SNAP_POINT(joystick_origin),
        SNAP_POINT(joystick_vector),
        SNAP_ARRAY(run_statuses),
        SNAP_ARRAY(upgrade_choices),
        SNAP_ARRAY(service_tasks),
        SNAP_RECORD(player_status_effects),
        SNAP_RECORD(upgrade_levels),
        SNAP_INT(selected_shift_start_hour),
        SNAP_INT(backrooms_room_seed),
        SNAP_INT(camera_level),
        SNAP_INT(patrol_wave_index),
        SNAP_INT(revive_trial_wave),
        SNAP_INT(revive_trial_kills),
        SNAP_BOOL(game_paused),
        SNAP_BOOL(upgrade_open),
        SNAP_BOOL(checkpoint_resume_prompt),
        SNAP_BOOL(revive_trial_active),
        SNAP_BOOL(hotel_player_parked_car_visible),
        SNAP_POINT(player_pos),
        SNAP_POINT(screen_shake),
        SNAP_POINT(parkour_fx_start),
        SNAP_POINT(parkour_fx_end),
        SNAP_POINT(hotel_player_parked_car_pos),
        SNAP_COLOUR(backrooms_room_tint),
        SNAP_ARRAY(enemies),
        SNAP_ARRAY(pickups),
        SNAP_ARRAY(reports),
        SNAP_ARRAY(bullets),
        SNAP_ARRAY(enemy_projectiles),
        SNAP_ARRAY(dynamites),
        SNAP_ARRAY(grenades),
        SNAP_ARRAY(carts),
        SNAP_ARRAY(floaters),
        SNAP_ARRAY(backrooms_corruption_props),
        SNAP_RECORD(room_crates),
        SNAP_RECORD(room_incidents),
        SNAP_RECORD(standard_checkpoint),
        // Menu, select, depot and summary screens
        SNAP_STRING(menu_map_id),
        SNAP_STRING(menu_room_id),
        SNAP_STRING(menu_player_facing),
        SNAP_STRING(selected_difficulty),
        SNAP_REAL(menu_scene_hour),
        SNAP_REAL(menu_player_phase),
        SNAP_REAL(menu_hidden_door_progress),
        SNAP_POINT(menu_player_pos),
        SNAP_POINT(menu_hidden_door_pos),
        SNAP_BOOL(menu_ui_minimized),
        SNAP_BOOL(mp_network_selector_enabled),
        SNAP_ARRAY(menu_reward_pickups),
        SNAP_INT(map_select_page),
        SNAP_INT(difficulty_select_page),
        SNAP_INT(depot_page),
        SNAP_INT(pending_shop_purchase_index),
        SNAP_RECORD(last_summary),
        // Officer select, training and the officer list
        SNAP_INT(officer_select_page),
        SNAP_INT(officer_depot_page),
        SNAP_INT(training_page),
        SNAP_INT(pending_officer_purchase_index),
        SNAP_BOOL(mp_in_lobby),
        // Story pages
        SNAP_INT(story_cutscene_index),
        SNAP_INT(story_outro_index),
        SNAP_INT(story_objective_index),
        // The officer, its boosts and the actors around it.
        SNAP_REAL(player_hurt_flash),
        SNAP_REAL(player_move_phase),
        SNAP_REAL(player_max_hp),
        SNAP_REAL(steroid_timer),
        SNAP_REAL(shift_chew_timer),
        SNAP_REAL(coffee_boost_timer),
        SNAP_REAL(coffee_crash_timer),
        SNAP_REAL(flow_state_timer),
        SNAP_REAL(creatine_boost_timer),
        SNAP_REAL(slushie_timer),
        SNAP_REAL(pink_sugar_timer),
        SNAP_REAL(serial_kill_timer),
        SNAP_REAL(buff_notice_timer),
        SNAP_REAL(buff_notice_duration),
        SNAP_REAL(property_manager_shared_max),
        SNAP_INT(serial_kill_count),
        SNAP_STRING(shift_chew_effect),
        SNAP_STRING(buff_notice_title),
        SNAP_STRING(buff_notice_detail),
        SNAP_STRING(mp_local_life_state),
        SNAP_STRING(patrol_wave_phase),
        SNAP_BOOL(buff_notice_negative),
        SNAP_BOOL(mp_game_active),
        SNAP_COLOUR(buff_notice_color),
        SNAP_RECORD(upgrade_levels),
        SNAP_RECORD(accordium_state),
        SNAP_RECORD(backrooms_player_corruption),
        SNAP_RECORD(railgun_charging),
        SNAP_RECORD(hand_timers),
        // Multiplayer entry and lobby screens, the career record and the security database.
        SNAP_STRING(mp_status),
        SNAP_STRING(mp_status_alert),
        SNAP_STRING(mp_flow_context),
        SNAP_BOOL(mp_account_link_return_pending),
        SNAP_BOOL(pause_abandon_armed),
        SNAP_STRING(mp_player_name),
        SNAP_STRING(mp_join_code),
        SNAP_STRING(mp_client_id),
        SNAP_BOOL(mp_create_public),
        SNAP_INT(mp_create_max_players),
        SNAP_BOOL(mp_is_host),
        SNAP_BOOL(mp_shared_configured),
        SNAP_BOOL(mp_lobby_authoritative),
        SNAP_BOOL(mp_ready_desired),
        SNAP_BOOL(mp_ready_authoritative),
        SNAP_BOOL(mp_profile_selected),
        SNAP_STRING(mp_profile_pending_action),
        SNAP_STRING(mp_ready_pending_action),
        SNAP_RECORD(mp_lobby),
        SNAP_RECORD(mp_pending_profile_payload),
        SNAP_ARRAY(mp_public_lobbies),
        SNAP_ARRAY(mp_clockin_single_guards),
        SNAP_ARRAY(mp_clockin_multi_guards),
        SNAP_INT(achievement_page),
        SNAP_STRING(database_category),
        SNAP_STRING(database_selected_id),
        SNAP_INT(database_page),
        // Expedition runs: the objective record and the local officer's air.
        SNAP_RECORD(expedition_state),
        SNAP_REAL(expedition_local_oxygen),
        // The renovation-site shift: its open overlay and the speeding car.
        SNAP_STRING(accordium_overlay),
        SNAP_POINT(accordium_speed_car_pos),
        {"railgun_charge_dirs",
         [](RuntimeChaos& r, const plume::Variant& v) {
             // Starts from an empty record, so hands the fixture does not name have no direction
             // afterwards.
             r.railgun_charge_dirs = plume::Dictionary();
             // The inner keys are hand names, which is_point_key need not match, so parse_fixture
             // may have left the directions as lists. Passing "_dir" as the key forces the
             // conversion: [1, 0] becomes the point (1, 0).
             for (const auto& [hand, dir] : v.as_dictionary())
                 r.railgun_charge_dirs.set(hand, to_game_value("_dir", dir));
         }},
    };
    return table;
}

#undef SNAP_STRING
#undef SNAP_REAL
#undef SNAP_INT
#undef SNAP_BOOL
#undef SNAP_POINT
#undef SNAP_COLOUR
#undef SNAP_ARRAY
#undef SNAP_RECORD

// Save values are merged one level deep, so {"settings": {"graphics": "Low"}} keeps the other
// settings.
void merge_save(plume::Dictionary& save, const plume::Dictionary& values) {
    for (const auto& [key, value] : values) {
        // A key the save does not have yet reads as null here, fails the record test below and is
        // stored whole.
        const plume::Variant current = save.get(key, plume::Variant());
        if (current.is_dictionary() && value.is_dictionary()) {
            plume::Dictionary target = current.as_dictionary();
            for (const auto& [k, v] : value.dict()) target.set(k, v);
        } else {
            // Also taken when just one side is a record: the fixture's value then replaces the old
            // one outright.
            save.set(key, value);
        }
    }
}

// Threats made by the enemy template, as the game makes them (looks, tints, scales), with the
// fixture's keys laid over; never rolled rare, so a fixture shows only the variants it asks for.
void spawn_enemies(RuntimeChaos& runtime, const plume::Array& spawns) {
    // The flag belongs to the runtime and outlives this call, so its old value is kept and put
    // back at the end.
    const bool plain = runtime.enemy_template_plain;
    runtime.enemy_template_plain = true;
    for (const plume::Variant& entry : spawns.items()) {
        const plume::Dictionary overrides = entry.as_dictionary();
        // The template supplies a complete record for the type. The fixture's keys go over it
        // afterwards, so they win wherever both set the same key.
        plume::Dictionary e = runtime.enemy_template(overrides.get("type", "").as_string());
        for (const auto& [key, value] : overrides) e.set(key, value);
        runtime.enemies.push_back(e);
    }
    runtime.enemy_template_plain = plain;
}

// Creates a fresh folder under the system's temporary directory and returns its path, or an empty
// string if that fails. The caller has to remove the folder.
std::string make_temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "marrowby-snap-XXXXXX").string();
    // mkdtemp writes the unique name over the six X characters in place, so it needs the string's
    // own writable buffer and the pattern then holds the real path.
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

}  // namespace

double SnapshotRuntime::get_current_hour_float() {
    // The test is whether an hour is set, not what it is, so a pinned 0.0 (midnight) counts.
    return pinned_hour ? *pinned_hour : RuntimeChaos::get_current_hour_float();
}

void SnapshotRuntime::_draw() {
    if (!icon_sheet) {
        RuntimeChaos::_draw();
        return;
    }
    draw_icon_sheet();
}

void SnapshotRuntime::draw_icon_sheet() {
    // draw_canvas may be null, in which case there is nothing to draw on.
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    canvas.draw_rect(plume::Rect2(0, 0, 1280, 720), plume::Color::from_hex("#0c1114"), true);
    canvas.draw_string({24, 30},
                       plume::fmt("ITEM ICONS // %d ITEMS // SHOP SIZE AND HUD SIZE", int64_t(BASE_SHOP_ICONS.size())),
                       15, plume::Color::from_hex("#e5ea79"));
    // Nine cells of 138 from x = 19 end at 1261, inside the 1280 wide frame. Rows start at 44 and
    // take 168 each, so the fourth ends at 716 of 720; a 37th item would fall below the frame.
    constexpr int COLUMNS = 9;
    const plume::Vector2 cell(138, 168);
    size_t i = 0;
    for (const auto& [id, path] : BASE_SHOP_ICONS) {
        // Both index operations are on whole numbers before the cast. Item 10 gives column 1 and
        // row 1, so its cell starts at (157, 212).
        const plume::Vector2 at(19 + cell.x * float(i % COLUMNS), 44 + cell.y * float(i / COLUMNS));
        // The panel is 8 smaller than its cell each way, which leaves the gap between neighbours.
        const plume::Rect2 box(at, cell - plume::Vector2(8, 8));
        draw_panel(box, plume::Color::from_hex("#10191d"), plume::Color::from_hex("#384a4f"), 1.0);
        draw_item_icon(id.as_string(), box.position + plume::Vector2(box.size.x / 2, 70), 1.5);
        draw_item_icon(id.as_string(), box.position + plume::Vector2(16, 16), 0.28);
        canvas.draw_string({box.position.x, box.end().y - 14}, id.as_string(), 11, plume::Color::from_hex("#c9d4d2"),
                           plume::TextAlign::CENTER, box.size.x, box.size.x - 8);
        ++i;
    }
}

// Starts from the base runtime's view and replaces fields one by one, so a fixture need name just
// the values it cares about.
RuntimeRender::AccountScreenView SnapshotRuntime::account_screen_view() {
    AccountScreenView view = RuntimeChaos::account_screen_view();
    if (!pinned_account) return view;
    const plume::Dictionary& a = *pinned_account;
    view.linked = a.get("linked", view.linked).booleanize();
    // The field's present text is the default, so a missing key leaves it as it was.
    auto text = [&](const char* key, std::string& field) { field = a.get(key, field).as_string(); };
    text("account_label", view.account_label);
    text("status_text", view.status_text);
    text("cloud_status_text", view.cloud_status_text);
    text("cloud_mode", view.cloud_mode);
    text("button_label", view.button_label);
    text("cloud_mode_label", view.cloud_mode_label);
    text("cloud_mode_description", view.cloud_mode_description);
    text("approval_url", view.approval_url);
    view.pairing = a.get("pairing", view.pairing).booleanize();
    return view;
}

RuntimeRender::ResourcePackScreenView SnapshotRuntime::resource_pack_screen_view() {
    ResourcePackScreenView view = RuntimeChaos::resource_pack_screen_view();
    if (!pinned_packs) return view;
    const plume::Dictionary& p = *pinned_packs;
    // Lists and records are taken over only when they have the right type; otherwise the base
    // view's value stays.
    if (const plume::Variant* rows = p.find("packs"); rows && rows->is_array()) view.packs = rows->as_array();
    if (const plume::Variant* downloads = p.find("downloads"); downloads && downloads->is_dictionary())
        view.downloads = downloads->as_dictionary();
    view.status_text = p.get("status_text", view.status_text).as_string();
    view.status_busy = p.get("status_busy", view.status_busy).booleanize();
    view.linked = p.get("linked", view.linked).booleanize();
    return view;
}

// Sets up two things from one record: the values resource_pack_screen_view() lays over the base
// view, and the loader that answers questions about installed and active packs. "installed" and
// "opened" map a pack's key to its version.
void SnapshotRuntime::pin_resource_packs(const plume::Dictionary& packs) {
    pinned_packs = packs.duplicate(true);
    // The deep copies are captured by value in the loader's functions. These hold no pointer to
    // this runtime, and later edits to the fixture's record do not change their answers.
    const plume::Dictionary installed = packs.get("installed", plume::Dictionary()).as_dictionary().duplicate(true);
    const plume::Dictionary opened = packs.get("opened", plume::Dictionary()).as_dictionary().duplicate(true);
    const std::string selected = packs.get("selected", "base").as_string();
    const std::string boot = packs.get("boot_status", "BASE BUNDLED // PHONE-SAFE").as_string();
    MarrowbyResourcePacks::set_loader({
        .is_installed = [installed](const std::string& key) { return installed.has(key); },
        .is_installed_current =
            [installed](const std::string& key, const std::string& version) {
                // The has() test keeps a pack that is not installed from matching on whatever text
                // a missing entry turns into.
                return installed.get(key, plume::Variant()).as_string() == version && installed.has(key);
            },
        .is_active_current =
            [opened, selected](const std::string& key, const std::string& version) {
                // The base pack is active at any version once selected. Another pack must also
                // have been opened at that version: with "selected" as "a" and "opened" as {"a":
                // "2"}, version "2" is active and "3" is not.
                return key == selected && (key == "base" || opened.get(key, plume::Variant()).as_string() == version);
            },
        .selected_pack = [selected] { return selected; },
        .boot_status = [boot] { return boot; },
    });
}

SnapshotRuntime::~SnapshotRuntime() {
    // The loader is registered globally, so it is cleared here, but just by a runtime that pinned
    // one. With two pinned runtimes alive, the later registration is in force and the first to be
    // destroyed clears it for both.
    if (pinned_packs) MarrowbyResourcePacks::set_loader({});
}

// apply_fixture accepts exactly these names, so a new entry in variants() is listed and accepted
// with no further change.
std::vector<std::string> screen_names() {
    std::vector<std::string> names = RuntimeRender::drawn_screen_ids();
    for (const Variant& v : variants()) names.push_back(v.name);
    return names;
}

plume::Dictionary parse_fixture(const std::string& text, std::string* error) {
    const plume::JsonParseResult parsed = plume::json_parse(text);
    if (!parsed.ok || !parsed.value.is_dictionary()) {
        if (error) *error = "the fixture is not a JSON object";
        return {};
    }
    // The outermost record has no key, and the empty text matches no point or colour rule.
    // Conversion covers the whole fixture, the "save" part included.
    return to_game_value("", parsed.value).as_dictionary();
}

// Names are checked first and values written afterwards. The order of the writes matters: state
// before spawns, and both before the variant's open function.
bool apply_fixture(SnapshotRuntime& runtime, const std::string& screen_name, const plume::Dictionary& fixture,
                   std::string* error) {
    const std::vector<std::string> names = screen_names();
    if (std::find(names.begin(), names.end(), screen_name) == names.end()) {
        if (error) *error = "no screen named \"" + screen_name + "\" (see --list)";
        return false;
    }
    const plume::Dictionary state = fixture.get("state", plume::Dictionary()).as_dictionary();
    // Checks all state keys before the first write, so a false return leaves the runtime untouched
    // and at() below cannot miss.
    for (const auto& [key, value] : state) {
        if (!setters().count(key.as_string())) {
            if (error) *error = "the fixture sets an unknown state value \"" + key.as_string() + "\"";
            return false;
        }
    }
    merge_save(runtime.save_data, fixture.get("save", plume::Dictionary()).as_dictionary());
    for (const auto& [key, value] : state) setters().at(key.as_string())(runtime, value);
    if (const plume::Variant* hour = fixture.find("hour"); hour && hour->is_number())
        runtime.pinned_hour = hour->as_float();
    if (const plume::Variant* account = fixture.find("account"); account && account->is_dictionary())
        runtime.pinned_account = account->dict();
    if (const plume::Variant* packs = fixture.find("resource_packs"); packs && packs->is_dictionary())
        runtime.pin_resource_packs(packs->as_dictionary());
    // Recovery copies named in the fixture exist in the session's own user data folder.
    for (const plume::Variant& name : fixture.get("user_files", plume::Array()).as_array()) {
        const std::string file = name.as_string();
        // Names that are empty or contain a slash or ".." are skipped without an error; the rest
        // of the fixture still applies.
        if (file.empty() || file.find('/') != std::string::npos || file.find("..") != std::string::npos) continue;
        // The content is an empty JSON object, not zero bytes.
        plume::write_text_file(plume::globalize_path("user://" + file), "{}");
    }
    // Comes after the state values because setting "enemies" replaces the list, which would drop
    // threats spawned earlier. A fixture can so combine both.
    spawn_enemies(runtime, fixture.get("spawn", plume::Array()).as_array());

    runtime.screen = screen_name;
    for (const Variant& v : variants()) {
        if (screen_name != v.name) continue;
        // Swaps the variant's name for its base screen before open runs. For "game+pause" the
        // screen becomes "game" and game_paused is set; a plain screen name matches no variant and
        // stays as assigned above.
        runtime.screen = v.base;
        v.open(runtime);
    }
    // The frame step would set the screen's scene up again on a change; the fixture is the scene.
    runtime.previous_screen = runtime.screen;
    // The join screen's code field is shown and placed by the frame step, which a snapshot skips.
    runtime.sync_multiplayer_join_input();
    return true;
}

// Holds what the session needs behind a pointer, so the header does not have to include the scene
// tree or the boot loader. An empty user_dir means no folder was created.
struct SnapshotSession::Impl {
    std::string user_dir;
    plume::SceneTree tree;
    std::shared_ptr<BootLoader> loader;
};

// Prepares the environment and the loader but creates no runtime yet: runtime_ stays null until
// the loader calls the function given to the source. The data folder is set first, so it is in
// place before the runtime is made.
SnapshotSession::SnapshotSession(Factory make) : impl_(std::make_unique<Impl>()) {
    impl_->user_dir = make_temp_dir();
    if (!impl_->user_dir.empty()) plume::set_user_data_dir(impl_->user_dir);
    // The client role without a window: the runtime draws as it does for a player.
    plume::set_headless(false);
    plume::set_display_driver_name("snapshot");
    // The function captures this and fills runtime_, so the session must outlive the loader; the
    // destructor keeps to that order.
    auto source = std::make_unique<FactoryRuntimeSource>(plume::resource_path(BootLoader::RUNTIME_PATH), [this, make] {
        runtime_ = make ? make() : std::make_shared<SnapshotRuntime>();
        // Both the generator and the source of later seeds are fixed at 1, so reseeding from that
        // source repeats the same numbers and two runs can be compared.
        runtime_->rng.set_seed(1);
        runtime_->rng_seed_source = [] { return uint64_t(1); };
        return plume::NodeRef(runtime_);
    });
    impl_->loader = std::make_shared<BootLoader>(std::move(source));
}

// Ends the tree first, then lets go of the loader and the runtime, and deletes the folder last,
// when the session no longer holds anything that might use files in it.
SnapshotSession::~SnapshotSession() {
    impl_->tree.finish();
    impl_->loader.reset();
    runtime_.reset();
    if (!impl_->user_dir.empty()) {
        // The error code overload reports a failed removal in ec instead of throwing, since an
        // exception leaving a destructor would end the program. The result is ignored.
        std::error_code ec;
        std::filesystem::remove_all(impl_->user_dir, ec);
    }
}

bool SnapshotSession::boot(plume::Canvas& canvas) {
    impl_->tree.root()->add_child(impl_->loader);
    // Stops as soon as the loader reports ready, so a fast boot takes fewer steps. Frames are
    // drawn on the caller's canvas along the way when the tree asks for it.
    for (int i = 0; i < BOOT_FRAMES && !impl_->loader->runtime_ready(); ++i) {
        impl_->tree.step(1.0 / 60.0);
        if (impl_->tree.needs_redraw()) draw(canvas);
    }
    // Covers both a loader that did not get ready within the allowed steps and a source whose
    // function never ran. runtime() dereferences the pointer unchecked, so callers must stop on
    // false.
    if (!impl_->loader->runtime_ready() || !runtime_) return false;
    // The online boot queued after the first frame runs here, so it cannot change the scene later.
    impl_->tree.step(1.0 / 60.0);
    return true;
}

void SnapshotSession::draw(plume::Canvas& canvas) {
    // No tree step is taken here, so the frame logic does not move an applied fixture on between
    // draws.
    canvas.begin_frame();
    canvas.clear(plume::Color(0, 0, 0));
    impl_->tree.draw(canvas);
    canvas.end_frame();
}

plume::Image letterbox(const plume::Image& frame, int width, int height) {
    // An empty frame or a size of zero or less gives an empty image, which also keeps the
    // divisions below from dividing by zero.
    if (frame.is_empty() || width <= 0 || height <= 0) return {};
    if (width == frame.width() && height == frame.height()) return frame;
    plume::Image out = plume::Image::create(width, height, plume::Color(0, 0, 0, 1));
    // The smaller ratio makes both sides fit. For 1280 x 720 into 800 x 600 the ratios are 0.625
    // and 0.833, so 0.625 is used and the picture is 800 x 450.
    const double scale = std::min(double(width) / frame.width(), double(height) / frame.height());
    // Very flat frames would round down to nothing: 1000 x 1 into 100 x 100 has a scale of 0.1 and
    // a height of 0.1, which is raised to 1.
    const int w = std::max(1, int(frame.width() * scale)), h = std::max(1, int(frame.height() * scale));
    // Centres the picture; in the 800 x 600 case oy is 75, with equal bars above and below. An odd
    // remainder puts the extra line at the bottom or right.
    const int ox = (width - w) / 2, oy = (height - h) / 2;
    for (int y = 0; y < h; ++y) {
        // Samples at the middle of the target pixel: row 449 of 450 gives 449.5 / 0.625 = 719.2,
        // so source row 719. The clamp matters when a side was raised to 1: in the 1000 x 1 case
        // row 0 would map to source row 5.
        const int sy = std::min(frame.height() - 1, int((y + 0.5) / scale));
        for (int x = 0; x < w; ++x) {
            const int sx = std::min(frame.width() - 1, int((x + 0.5) / scale));
            // Copies the pixel's four channels as they are, with no blending between neighbours.
            std::copy_n(frame.pixel_ptr(sx, sy), 4, out.pixel_ptr(ox + x, oy + y));
        }
    }
    return out;
}

}  // namespace marrowby::snap
