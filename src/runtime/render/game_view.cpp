// The "game" screen: the current room and everything in it under the screen shake, then the HUD
// and mode panels in canvas coordinates, then at most one modal.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/render/runtime_render.hpp"
#include "runtime/render/render_palette.hpp"

namespace marrowby {

namespace {

using render_palette::hex;

// Shared by the badge and the checkpoint overlay, so that both show the same colour for the same
// offer.
const plume::Color CHECKPOINT = plume::Color::from_hex("#80d9c7");

// An arc from the top of the circle running clockwise over the given share of a full turn.
void draw_fuse_ring(plume::Canvas& canvas, plume::Vector2 centre, float radius, double share, int points,
                    plume::Color color, float width) {
    // Written as a negation so that a NaN share is turned away along with zero and negative ones.
    if (!(share > 0.0)) return;
    // Angle zero points right and canvas y grows downward, so minus a quarter turn is the top and
    // a growing angle runs clockwise. A share of 0.25 therefore ends at the rightmost point.
    const float start = float(-plume::PI / 2);
    canvas.draw_arc(centre, radius, start, start + float(plume::TAU * share), points, color, width);
}

// Gives the direction of a velocity without its length: (3, 4) becomes (0.6, 0.8). When
// normalizing yields the zero vector the answer is (1, 0), so a projectile that isn't moving still
// gets a visible streak instead of a line of no length.
plume::Vector2 unit_or_right(plume::Vector2 v) {
    const plume::Vector2 n = v.normalized();
    return n == plume::Vector2() ? plume::Vector2(1, 0) : n;
}

}  // namespace

void RuntimeRender::draw_game() {
    if (!draw_canvas) return;
    // The revive trial replaces the whole screen, with its own background, HUD and pause overlay.
    // Returning here means that the shake, the room's contents and the modal choice at the end are
    // not reached during a trial.
    if (revive_trial_active) {
        draw_revive_trial();
        return;
    }
    plume::Canvas& canvas = *draw_canvas;
    // A save without settings reads as an empty dictionary, and a missing "shake" entry counts as
    // on.
    const plume::Dictionary settings = save_data.get("settings", plume::Dictionary()).as_dictionary();
    const bool shake = settings.get("shake", true).booleanize();
    // The transform is set even with shake off, using a zero offset, so that nothing left over
    // from earlier drawing can shift the world.
    canvas.set_transform(shake ? screen_shake : plume::Vector2(), 0.0f, 1.0f);

    // The world, back to front.
    draw_game_background();
    draw_accordium_world_extras();
    draw_accordium_manager_inspection();
    draw_collision_debug_overlay();
    if (selected_game_mode == "unarmed" && current_room == "front_parking" && hotel_player_parked_car_visible)
        draw_special_sprite("car", hotel_player_parked_car_pos, 1.35, hex("#4f5966"));
    draw_hotel_parked_cars();
    draw_room_crates();
    draw_room_incidents();
    draw_expedition_world();
    draw_service_task_markers();
    draw_story_objective_marker();
    // The type test has to come first in this loop and those like it, because in_current_room
    // takes a dictionary. Entries of another kind are passed over.
    for (const plume::Variant& r : reports.items())
        if (r.is_dictionary() && in_current_room(r.dict())) draw_report(r.dict());
    for (const plume::Variant& p : pickups.items())
        if (p.is_dictionary() && in_current_room(p.dict())) draw_pickup(p.dict());
    for (const plume::Variant& c : carts.items())
        if (c.is_dictionary() && in_current_room(c.dict())) draw_golf_cart(c.dict());
    draw_unarmed_room_npcs();
    draw_mime_walls();
    // The manager's shared bar is gathered from the crowd as it is drawn, each record at hand.
    ManagerHealth manager;
    // This is a reference into the live list, and `e` below refers to an element of it.
    // manager.add reads `e` after draw_enemy_record returns, so drawing an enemy must not add to
    // or remove from enemies.
    const std::vector<plume::Variant>& crowd = enemies.items();
    // Built once and kept, since the lookup is repeated for the crowd on every frame.
    static const plume::HashedKey kLook("appearance");
    for (size_t i = 0; i < crowd.size(); ++i) {
        // Each record is read key by key as its enemy is drawn: the next few are asked for ahead,
        // each header first, then its entries, then its look's.
        if (i + 4 < crowd.size() && crowd[i + 4].is_dictionary()) crowd[i + 4].dict().prefetch_header();
        // The three distances form a pipeline. Record 4 has its header asked for at i = 0, its
        // entries at i = 2 and its look at i = 3, then is drawn at i = 4. Bounds are tested as i +
        // n < size, because size - n would wrap around for a crowd shorter than n. Prefetching
        // ignores the room and has no effect on what is drawn.
        if (i + 2 < crowd.size() && crowd[i + 2].is_dictionary()) crowd[i + 2].dict().prefetch();
        // Finding the look already reads the record's entries, so this step comes after the step
        // that asked for them.
        if (i + 1 < crowd.size() && crowd[i + 1].is_dictionary())
            if (const plume::Variant* look = crowd[i + 1].dict().find(kLook); look && look->is_dictionary())
                look->dict().prefetch();
        const plume::Variant& e = crowd[i];
        // The room test comes before manager.add, so a manager record in another room adds nothing
        // to the bar.
        if (!e.is_dictionary() || !in_current_room(e.dict())) continue;
        draw_enemy_record(e.dict());
        manager.add(e.dict());
    }
    // The shared figure is complete only once the whole crowd has been visited. Drawing the bar
    // here also lays it over the enemies.
    if (manager.found) draw_property_manager_bar(manager.hp(), manager.max(property_manager_shared_max));

    for (const plume::Variant& entry : dynamites.items()) {
        if (!entry.is_dictionary() || !in_current_room(entry.dict())) continue;
        const plume::Dictionary& d = entry.dict();
        const plume::Vector2 pos = d.get("pos", plume::Vector2()).as_vector2();
        draw_dynamite_bundle(pos, d.get("angle", 0.0).as_float(), 0.82);
        // The ring shows the part of the fuse still left: half of DYNAMITE_FUSE_SECONDS gives a
        // half circle from the top to the bottom. The clamp holds a longer fuse at one full turn,
        // and a record without a fuse shows no ring.
        draw_fuse_ring(canvas, pos, 15.0f, std::clamp(d.get("fuse", 0.0).as_float() / DYNAMITE_FUSE_SECONDS, 0.0, 1.0),
                       18, hex("#ffb15c"), 2.0f);
    }
    draw_dynamite_explosions();

    for (const plume::Variant& entry : grenades.items()) {
        if (!entry.is_dictionary() || !in_current_room(entry.dict())) continue;
        const plume::Dictionary& g = entry.dict();
        // This is a copy, so the lift applied below moves the drawing and leaves the stored
        // position alone.
        plume::Vector2 pos = g.get("pos", plume::Vector2()).as_vector2();
        const double travel = g.get("travel", 0.0).as_float();
        if (travel > 0.0) {
            // Here travel is what remains of the throw, so p runs from 0 to 1 as it falls, and the
            // sine lifts the grenade by up to 18 at the midpoint. With travel 0.1 of a total 0.4,
            // p is 0.75 and the lift is about 12.7. The floor of 0.01 prevents a division by zero
            // when the total is missing its length. The body and fuse ring below both use the
            // lifted position.
            const double total = g.get("travel_total", GRENADE_THROW_SECONDS).as_float();
            const double p = 1.0 - std::clamp(travel / std::max(0.01, total), 0.0, 1.0);
            pos.y -= float(std::sin(p * plume::PI) * 18.0);
        }
        draw_grenade_body(pos, g.get("angle", 0.0).as_float(), 0.95);
        draw_fuse_ring(canvas, pos, 12.0f, std::clamp(g.get("fuse", 0.0).as_float() / GRENADE_FUSE_SECONDS, 0.0, 1.0),
                       16, hex("#d8e58b"), 1.7f);
    }
    draw_grenade_explosions();
    draw_launcher_rounds();
    draw_spell_effects();

    // These keys are built once and serve both projectile loops, which may run over long lists
    // every frame.
    static const plume::HashedKey POS("pos"), COLOR("color"), RAILGUN("railgun"), VEL("vel"), RADIUS("radius");
    for (const plume::Variant& entry : bullets.items()) {
        if (!entry.is_dictionary() || !in_current_room(entry.dict())) continue;
        const plume::Dictionary& b = entry.dict();
        const plume::Vector2 pos = b.get(POS, plume::Vector2()).as_vector2();
        const plume::Color color = b.get(COLOR, hex("#72e7ee")).as_color(hex("#72e7ee"));
        if (b.get(RAILGUN, false).booleanize()) {
            // Only the direction of the velocity counts, so a faster round has no longer streak.
            // For a round at (100, 100) heading right, the core runs from x = 52 to 107 and the
            // wide, faint halo from 44 to 109, with most of the length behind the round.
            const plume::Vector2 d = unit_or_right(b.get(VEL, plume::Vector2(1, 0)).as_vector2());
            canvas.draw_line(pos - d * 56.0f, pos + d * 9.0f, plume::Color(color, 0.24f), 14.0f);
            canvas.draw_line(pos - d * 48.0f, pos + d * 7.0f, color, 5.0f);
            canvas.draw_circle(pos, 8.0f, hex("#e8feff"));
        } else {
            canvas.draw_circle(pos, 5.0f, color);
            // The glow may go over the core because it has the same colour at low opacity; what
            // shows is the rim between radius 5 and 10.
            canvas.draw_circle(pos, 10.0f, plume::Color(color, 0.15f));
        }
    }
    for (const plume::Variant& entry : enemy_projectiles.items()) {
        if (!entry.is_dictionary() || !in_current_room(entry.dict())) continue;
        const plume::Dictionary& p = entry.dict();
        const plume::Vector2 pos = p.get(POS, plume::Vector2()).as_vector2();
        const plume::Color color = p.get(COLOR, hex("#e4e2cf")).as_color(hex("#e4e2cf"));
        canvas.draw_circle(pos, float(p.get(RADIUS, 5.0).as_float(5.0)), color);
        // Unlike the railgun streak, this line is centred on the projectile, reaching 10 to either
        // side. It sticks out by 5 at the default radius and disappears into the circle once the
        // radius reaches 10.
        const plume::Vector2 n = unit_or_right(p.get(VEL, plume::Vector2(1, 0)).as_vector2());
        canvas.draw_line(pos - n * 10.0f, pos + n * 10.0f, color, 3.0f);
    }

    draw_flashlight();
    draw_melee_range_indicator();
    draw_parkour_vault_effect();
    mp_draw_remote_players();
    draw_player();
    draw_content_equipment_fx();
    draw_incident_capacitor_effect();
    draw_railgun_charge_effect();
    draw_melee_swing_effect();
    draw_ufo_abduction_overlay();
    if (camera_level > 0) draw_camera_drone();
    // The ring widens and fades as radio_fx runs down: it starts at 0.9 of radio_fx_radius with
    // alpha 0.65 and ends at the full radius with alpha 0. At 0.21, a is 0.5, so the radius is
    // 0.95 of full and the alpha 0.325.
    if (radio_fx > 0.0) {
        const double a = std::clamp(radio_fx / 0.42, 0.0, 1.0);
        canvas.draw_arc(player_pos, float(radio_fx_radius * (1.0 - a * 0.1)), 0.0f, float(plume::TAU), 64,
                        plume::Color(0.35, 0.9, 1.0, a * 0.65), 5.0f);
    }
    draw_nearby_door_hint();

    // Canvas coordinates from here on: nothing below shakes, and the HUD lies over the world.
    canvas.reset_transform();
    canvas.begin_cover();
    draw_hud();
    draw_wave_progression_overlay();
    draw_standard_checkpoint_badge();
    draw_network_latency_overlay();
    draw_multiplayer_life_state_overlay();
    draw_onboarding_panel();
    draw_accordium_driving_hud();
    draw_accordium_needs_hud();
    draw_accordium_manager_dialogue();
    draw_service_task_list();
    draw_story_objective_panel();
    draw_expedition_objective_panel();

    // These messages share one box, so the first that isn't empty is shown and the rest wait. The
    // order of the list is the priority: a crate message hides an incident message until it is
    // cleared. Pointers are used so that the strings aren't copied each frame.
    for (const std::string* text : {&crate_status_text, &incident_status_text, &service_task_status_text,
                                    &story_objective_status_text, &expedition_action_text}) {
        if (text->empty()) continue;
        const plume::Rect2 box(365, 626, 550, 42);
        draw_panel(box, plume::Color(0.025, 0.04, 0.045, 0.92), hex("#89936a"), 2.0);
        canvas.draw_string({box.position.x + 10, box.position.y + 27}, *text, 16, hex("#e8ecaa"),
                           plume::TextAlign::CENTER, box.size.x - 20, box.size.x - 20);
        break;
    }
    draw_parkour_vault_control();
    if (selected_game_mode == "unarmed" && !is_accordium_run()) {
        // With no parking task the id comparison fails and no button appears. The "pos" test
        // matters because the default position is the origin, which would offer the button to a
        // player standing near (0, 0). The distance limit of 86 is inclusive.
        const plume::Dictionary task = get_active_service_task();
        if (task.get("id", "").as_string() == "park_car" && in_current_room(task) && task.has("pos") &&
            task.get("pos", plume::Vector2()).as_vector2().distance_to(player_pos) <= 86.0)
            draw_button(park_vehicle_rect(), "PARK VEHICLE", true, 17);
    }
    draw_accordium_action();
    draw_expedition_action();
    draw_floaters();
    draw_cctv_overlay();

    // The order here decides which modal wins when several flags are set. The backrooms choice
    // beats a pause, and a pause beats the Accordium and upgrade overlays. If
    // checkpoint_resume_prompt is set as well, the pause gives way, so the checkpoint overlay
    // appears once neither of those two is open.
    if (backrooms_exit_choice_open) draw_backrooms_exit_choice_overlay();
    else if (game_paused && !checkpoint_resume_prompt)
        draw_pause_overlay();  // over any Accordium overlay: the pause takes the releases
    else if (!accordium_overlay.empty()) draw_accordium_overlay();
    else if (upgrade_open) draw_upgrade_overlay();
    else if (checkpoint_resume_prompt) draw_standard_checkpoint_overlay();
    else if (game_paused) draw_pause_overlay();
}

void RuntimeRender::draw_game_background() {
    draw_map_room(selected_map, current_room, get_current_hour_float(), false);
}

void RuntimeRender::draw_standard_checkpoint_badge() {
    // The badge goes away while the resume prompt is open, since the overlay then presents the
    // same checkpoint.
    if (!draw_canvas || !standard_checkpoint_enabled() || standard_checkpoint.empty() || checkpoint_resume_prompt)
        return;
    // A checkpoint with no wave reads as 0 and shows no badge, whereas the overlay below falls
    // back on patrol_wave_index.
    const int64_t wave = standard_checkpoint.get("wave", int64_t(0)).as_int();
    if (wave <= 0) return;
    // Just under the wave banner, wherever the banner went.
    const plume::Rect2 box = place_top_panel(plume::Rect2(486, 141, 308, 24), 5.0f);
    // Everything is drawn from the box that place_top_panel returned, not from the rectangle
    // passed to it, so the text follows if the badge is moved.
    draw_canvas->draw_rect(box, plume::Color(0.02, 0.035, 0.04, 0.9), true);
    draw_canvas->draw_rect(box, CHECKPOINT, false, 1.0f);
    draw_canvas->draw_string({box.position.x, box.position.y + 16},
                             plume::format("CHECKPOINT READY // WAVE %d // 1 RETURN", {wave}), 10, CHECKPOINT,
                             plume::TextAlign::CENTER, box.size.x, box.size.x - 8);
}

void RuntimeRender::draw_standard_checkpoint_overlay() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    // The current patrol wave is the fallback, so the text and the button still have a number to
    // show when the record lacks one.
    const int64_t wave = standard_checkpoint.get("wave", patrol_wave_index).as_int(patrol_wave_index);
    canvas.draw_rect(plume::Rect2(0, 0, 1280, 720), plume::Color(0.005, 0.01, 0.012, 0.86), true);
    // The panel spans 335 to 945, centred on the 1280-wide canvas. Text heights and both buttons
    // below are absolute numbers, so moving the panel means moving them too.
    const plume::Rect2 panel(335, 180, 610, 390);
    draw_panel(panel, hex("#10191d"), CHECKPOINT, 3.0);
    canvas.draw_string({panel.position.x, 232}, "OFFICER DOWN // CHECKPOINT AVAILABLE", 27, hex("#e4e976"),
                       plume::TextAlign::CENTER, panel.size.x, panel.size.x - 40);
    draw_multiline_text(plume::format("The last patrol boss secured a return point. Resume at Wave %d with your shift "
                                      "upgrades and milestone progress restored. This checkpoint can be used once.",
                                      {wave}),
                        plume::Vector2(390, 276), 500, 16, hex("#c3cdca"), 4);
    canvas.draw_string({panel.position.x, 384}, "RETURN CONDITION // 72% HP // TEMPORARY BUFFS DO NOT REWIND", 12,
                       hex("#dfe970"), plume::TextAlign::CENTER, panel.size.x, panel.size.x - 40);
    draw_button(plume::Rect2(420, 405, 440, 64), plume::format("RETURN TO CHECKPOINT // WAVE %d", {wave}), true, 17);
    draw_button(plume::Rect2(420, 492, 440, 54), "END SHIFT // FILE FAILURE REPORT", false, 14);
}

// A reduced version of draw_game with a fixed background. It stays in canvas coordinates
// throughout, so there is no shake and no reset before the HUD. Several records are drawn more
// simply: dynamite and grenades have no fuse ring, and a thrown grenade isn't lifted. Carts are
// drawn above the projectiles here, while draw_game puts them beneath the enemies.
void RuntimeRender::draw_revive_trial() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    canvas.reset_transform();
    canvas.draw_rect(plume::Rect2(0, 0, 1280, 720), hex("#0b0507"), true);
    canvas.draw_rect(GAME_RECT, hex("#241014"), true);
    const float left = GAME_RECT.position.x + 20, right = GAME_RECT.end().x - 20;
    // Nine lines run from y = 160 to 624. The left ends are fixed and the right ends swing by up
    // to 12, with the 0.7 * i term keeping neighbours out of step.
    for (int i = 0; i < 9; ++i) {
        const float y = 105 + 55 + 58 * i;
        canvas.draw_line({left, y}, {right, y + float(std::sin(2.2 * t + 0.7 * i) * 12)},
                         plume::Color(0.58, 0.12, 0.05, 0.32), 3.0f);
    }
    const plume::Color base = hex("#7a1f13"), tip = hex("#f08b36");
    // Twelve flames stand on y = 708, the first starting at x = 73 and the last at 1151. The inner
    // expression stays between 0 and 1, so the height moves between 24 and 34; adding i to the
    // phase stops the tips from rising together.
    for (int i = 0; i < 12; ++i) {
        const float x = 38 + 35 + 98 * i;
        const float h = float(24 + 10 * (0.5 + 0.5 * std::sin(4 * t + i)));
        canvas.draw_triangle({x, 708}, {x + 18, 708}, {x + 9, 708 - h}, base, base, tip);
    }
    canvas.draw_arc({640, 420}, 360, 0, float(plume::TAU), 72, plume::Color(0.85, 0.27, 0.12, 0.32), 5.0f);
    canvas.draw_arc({640, 420}, 330, 0, float(plume::TAU), 72, plume::Color(0.95, 0.58, 0.2, 0.12), 2.0f);

    // The same enemy drawing as in draw_game, but no manager health is gathered and no shared bar
    // follows.
    for (const plume::Variant& e : enemies.items())
        if (e.is_dictionary() && in_current_room(e.dict())) draw_enemy_record(e.dict());
    for (const plume::Variant& d : dynamites.items())
        if (d.is_dictionary() && in_current_room(d.dict()))
            draw_dynamite_bundle(d.dict().get("pos", plume::Vector2()).as_vector2(),
                                 d.dict().get("angle", 0.0).as_float(), 0.82);
    draw_dynamite_explosions();
    for (const plume::Variant& g : grenades.items())
        if (g.is_dictionary() && in_current_room(g.dict()))
            draw_grenade_body(g.dict().get("pos", plume::Vector2()).as_vector2(), g.dict().get("angle", 0.0).as_float(),
                              0.95);
    draw_grenade_explosions();
    draw_launcher_rounds();
    draw_spell_effects();
    // Velocity and the railgun flag aren't read here, so a railgun round looks like an ordinary
    // bullet during the trial.
    for (const plume::Variant& b : bullets.items())
        if (b.is_dictionary() && in_current_room(b.dict()))
            canvas.draw_circle(b.dict().get("pos", plume::Vector2()).as_vector2(), 5.0f,
                               b.dict().get("color", hex("#72e7ee")).as_color(hex("#72e7ee")));
    for (const plume::Variant& p : enemy_projectiles.items())
        if (p.is_dictionary() && in_current_room(p.dict()))
            canvas.draw_circle(p.dict().get("pos", plume::Vector2()).as_vector2(),
                               float(p.dict().get("radius", 5.0).as_float(5.0)),
                               p.dict().get("color", hex("#e4e2cf")).as_color(hex("#e4e2cf")));
    for (const plume::Variant& c : carts.items())
        if (c.is_dictionary() && in_current_room(c.dict())) draw_golf_cart(c.dict());
    draw_flashlight();
    draw_melee_range_indicator();
    draw_player();
    draw_content_equipment_fx();
    draw_incident_capacitor_effect();
    draw_railgun_charge_effect();
    draw_melee_swing_effect();
    if (camera_level > 0) draw_camera_drone();

    draw_hud();
    const plume::Rect2 banner(335, 118, 610, 78);
    draw_panel(banner, plume::Color(0.08, 0.02, 0.02, 0.94), hex("#d85b2c"), 3.0);
    canvas.draw_string({banner.position.x, banner.position.y + 32}, "EMPLOYEE OF THE MONTH // HELL REINSTATEMENT", 20,
                       hex("#ffb15d"), plume::TextAlign::CENTER, banner.size.x, banner.size.x - 24);
    // An empty enemy list alone doesn't mean success: the last wave must have been reached too.
    // With 3 waves, wave 1 and no enemies still reads "WAVE 1 / 3"; wave 3 changes from "WAVE 3 /
    // 3" to the approval text when the list empties.
    std::string wave_label;
    if (revive_trial_wave <= 0) wave_label = "PREPARE FOR REINSTATEMENT";
    else if (enemies.empty() && revive_trial_wave >= revive_trial_total_waves) wave_label = "REINSTATEMENT APPROVED";
    else wave_label = plume::format("WAVE %d / %d", {revive_trial_wave, revive_trial_total_waves});
    // The threat count is the size of the whole list, including records that the room test above
    // kept from being drawn.
    canvas.draw_string({banner.position.x, banner.position.y + 60},
                       plume::format("%s  //  THREATS %d  //  HELL KILLS %d",
                                     {wave_label, int64_t(enemies.size()), revive_trial_kills}),
                       14, hex("#e4e8de"), plume::TextAlign::CENTER, banner.size.x, banner.size.x - 24);
    draw_floaters();
    // Pause is the one modal this view handles, as draw_game returns before its own modal choice.
    if (game_paused) draw_pause_overlay();
}

}  // namespace marrowby
