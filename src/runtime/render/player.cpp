// The local officer (or the vehicle or object standing in for the officer), the rail-gun charge and
// the CCTV drone circling the officer. State shows as a tint of the whole figure; nothing here
// changes state.
#include <algorithm>
#include <cmath>
#include <string>

#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/render/runtime_render.hpp"
#include "runtime/render/render_palette.hpp"

namespace marrowby {

namespace {

using plume::Color;
using plume::Key;
using plume::Vector2;

using render_palette::hex;

const Color HURT_TINT(1.0, 0.72, 0.72, 1.0);
const Color DOWNED_TINT(0.55, 0.55, 0.58, 0.72);

// Only a first letter from a to z changes, so "downed" becomes "Downed"; an empty string or any
// other first character comes back as it was.
std::string capitalised(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 'a' + 'A');
    return s;
}

}  // namespace

// Stick and keyboard both count, and the stick must pass 0.08 so that slight drift does not start
// the walk. Opposite keys held together still count as walking.
bool RuntimeRender::player_is_walking(bool alive) const {
    if (!alive) return false;
    // The input decides, not the speed: an officer pushing against a wall still walks on the spot.
    if (joystick_vector.length() > 0.08f) return true;
    for (Key key : {Key::A, Key::D, Key::W, Key::S, Key::Left, Key::Right, Key::Up, Key::Down})
        if (held_input.is_key_pressed(key)) return true;
    return false;
}

// The two vehicle cases return early, so a car gets no bob, aura, tint or health plate. Otherwise
// the order is aura, figure or object, then plate, each over the one before.
void RuntimeRender::draw_player() {
    if (!draw_canvas) return;
    const bool accordium = is_accordium_run();
    if (accordium && accordium_state.get("driving", false).booleanize()) {
        draw_accordium_car(player_pos, accordium_state.get("car_heading", 0.0).as_float(), hex("#596774"));
        return;
    }
    if (selected_game_mode == "unarmed" && !accordium &&
        get_active_service_task().get("id", "").as_string() == "park_car") {
        draw_special_sprite("car", player_pos, 1.35, Color::white());
        return;
    }

    // Outside a multiplayer game the officer counts as able to act here, so the downed look and
    // the state label appear only in multiplayer.
    const bool alive = !mp_game_active || mp_local_player_can_act();
    const bool moving = player_is_walking(alive);
    // Walking bobs by up to 1.4 in step with the same phase that moves the limbs, while standing
    // still sways by 0.6 on the clock. An officer who cannot act stays at 0.
    double bob = 0.0;
    if (moving) bob = std::sin(player_move_phase) * 1.4;
    else if (alive) bob = std::sin(2 * t) * 0.6;
    // The bob goes into a copy used for drawing, so player_pos, which other drawing here reads,
    // stays steady.
    const Vector2 p = player_pos + Vector2(0.0f, float(bob));

    draw_player_buff_aura(p);
    // The hurt flash is tested first, so a hit shows even on an officer who cannot act.
    Color tint = player_hurt_flash > 0.0 ? HURT_TINT : (alive ? Color::white() : DOWNED_TINT);
    // In other modes an empty dictionary stands in, so the type reads as "" and the normal figure
    // is drawn even if corruption data is still held.
    const plume::Dictionary corruption =
        selected_game_mode == "backrooms" ? backrooms_player_corruption : plume::Dictionary();
    if (corruption.get("type", "").as_string() == "object") {
        const std::string sprite = corruption.get("sprite", "crate").as_string();
        if (sprite == "donut")
            draw_donut_variant(
                p, 0.82,
                plume::Dictionary{{"icing", "donut_icing_strawberry"}, {"topping", "donut_topping_sprinkles"}});
        else draw_special_sprite(sprite, p, 0.9, tint);
        draw_canvas->draw_string({p.x - 58, p.y - 48}, "OFFICER?", 10, hex("#dfe970"), plume::TextAlign::CENTER, 116,
                                 116);
    } else {
        draw_player_figure(p, tint, moving);
    }
    if (mp_game_active) draw_player_health_plate(p, alive);
}

// The canvas is used without a check, so callers must have tested draw_canvas first, as
// draw_player does. The look is built up before the body is drawn: corruption first, then the
// socks on top.
void RuntimeRender::draw_player_figure(plume::Vector2 p, plume::Color tint, bool moving) {
    plume::Canvas& canvas = *draw_canvas;
    const bool accordium = is_accordium_run();
    const std::string officer = save_data.get("selected_skin", "").as_string();
    const plume::Dictionary loadout = save_data.get("loadout", plume::Dictionary()).as_dictionary();
    const plume::Dictionary items{{"item_left", item_part_for_loadout(loadout.get("left", "").as_string(), "left")},
                                  {"item_right", item_part_for_loadout(loadout.get("right", "").as_string(), "right")}};
    // The same size goes to the body and to the expedition gear, so the gear keeps fitting the
    // larger officer.
    const double size = officer == "vell" ? 1.04 : 1.0;

    plume::Dictionary look;
    // The deep copy matters because the socks code below writes into look; without it the changes
    // could reach the stored corruption.
    if (selected_game_mode == "backrooms")
        look = backrooms_player_corruption.get("appearance", plume::Dictionary()).as_dictionary().duplicate(true);
    // Socks show only indoors, so the same run draws the usual feet once the officer steps into an
    // outdoor room.
    const bool socks = accordium && accordium_state.get("socks_only", false).booleanize() &&
                       room_is_interior(selected_map, current_room);
    if (socks) {
        // Existing overrides are copied and only the two feet replaced, so corruption of other
        // body parts survives the socks.
        plume::Dictionary overrides = look.get("recipe_overrides", plume::Dictionary()).as_dictionary().duplicate(true);
        overrides.set("left_foot", "foot_dirty_left");
        overrides.set("right_foot", "foot_dirty_right");
        plume::Dictionary colours = look.get("part_colors", plume::Dictionary()).as_dictionary().duplicate(true);
        colours.set("left_foot", hex("#d9d7ce"));
        colours.set("right_foot", hex("#d9d7ce"));
        look.set("recipe_overrides", overrides);
        look.set("part_colors", colours);
    }
    const bool stained = accordium && accordium_state.get("stained", false).booleanize();
    // The hurt flash wins over the stain.
    if (stained && !(player_hurt_flash > 0.0)) tint = hex("#e4d5a1");

    draw_modular_humanoid(p, officer, player_facing, player_move_phase, moving, size, tint, true, items, look);
    if (selected_game_mode == "expedition") draw_expedition_officer_gear(p, player_facing, size);
    if (socks) {
        // Each sock is 16 wide, so they span -19 to -3 and 3 to 19, leaving an even gap of 3 on
        // either side of the officer's centre.
        for (float x : {-19.0f, 3.0f}) {
            const plume::Rect2 sock(p + Vector2(x, 28), Vector2(16, 22));
            canvas.draw_rect(sock, hex("#f3f1e7"), true);
            canvas.draw_rect(sock, hex("#777a78"), false, 2.0f);
        }
        canvas.draw_string({p.x - 40, p.y + 54}, "SOCKS ONLY", 8, hex("#e6d2a6"), plume::TextAlign::CENTER, 80, 80);
    }
    if (stained) canvas.draw_circle(p + Vector2(0, 24), 9, Color(0.69, 0.57, 0.14, 0.34));
}

// Like the figure, this relies on the caller having checked draw_canvas. It takes the bobbed
// position, so the plate moves with the officer.
void RuntimeRender::draw_player_health_plate(plume::Vector2 p, bool alive) {
    plume::Canvas& canvas = *draw_canvas;
    // A maximum below 1 is treated as 1 to avoid dividing by zero, and the clamp keeps the bar
    // inside its track: 130 of 100 fills it and no more.
    const double ratio = std::clamp(player_hp / std::max(1.0, player_max_hp), 0.0, 1.0);
    std::string label;
    Color bar;
    if (alive) {
        // Rounding up means 0.4 health reads as 1, so an officer still standing with a sliver left
        // is not shown at 0.
        label = plume::format("%d / %d", {std::ceil(player_hp), std::ceil(player_max_hp)});
        // The limit itself counts as low: 35 of 100 is already red.
        bar = ratio > 0.35 ? hex("#dce875") : hex("#ee767b");
    } else {
        label = capitalised(mp_local_life_state);
        bar = mp_local_life_state == "downed" ? hex("#efb56a") : hex("#ee767b");
    }
    canvas.draw_rect(plume::Rect2(p.x - 44, p.y - 65, 88, 29), Color(0.025, 0.045, 0.05, 0.9), true);
    canvas.draw_string({p.x - 42, p.y - 51}, label, 11, hex("#f1f1e7"), plume::TextAlign::CENTER, 84, 84);
    canvas.draw_rect(plume::Rect2(p.x - 36, p.y - 44, 72, 5), hex("#2c3438"), true);
    // The track is 72 wide, so half health fills 36 from the left.
    canvas.draw_rect(plume::Rect2(p.x - 36, p.y - 44, float(72 * ratio), 5), bar, true);
}

// Each hand is judged alone, so two rail guns charging at once draw two effects.
void RuntimeRender::draw_railgun_charge_effect() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    const plume::Dictionary loadout = save_data.get("loadout", plume::Dictionary()).as_dictionary();
    for (const char* hand : {"left", "right"}) {
        // Both tests are needed: the charging flag alone would keep the glow on a hand whose
        // weapon is no longer the rail gun.
        if (!railgun_charging.get(hand, false).booleanize() || loadout.get(hand, "").as_string() != "rail_gun")
            continue;
        Vector2 d = railgun_charge_dirs.get(hand, Vector2(1, 0)).as_vector2(Vector2(1, 0)).normalized();
        // A zero direction has no heading and would collapse the line onto the officer, so it
        // points right instead.
        if (d == Vector2()) d = Vector2(1, 0);
        // The hand timer runs down, so progress is what has gone from it. With half the time left,
        // progress is 0.5, the line is 93 long and 3 wide, and the glow swings around a radius of
        // 8.5. A missing timer reads as fully charged.
        const double remaining = std::clamp(hand_timers.get(hand, 0.0).as_float() / RAILGUN_CHARGE_SECONDS, 0.0, 1.0);
        const float progress = float(1.0 - remaining);
        // Follows the officer without the walk bob.
        const Vector2 origin = player_pos + d * 22;
        const float pulse = float(5 + 7 * progress + 1.5 * std::sin(18 * t));
        canvas.draw_line(origin, origin + d * (70 + 46 * progress), Color(0.35, 0.92, 1.0, 0.1 + 0.24 * progress),
                         2 + 2 * progress);
        const Vector2 glow = origin + d * 12;
        canvas.draw_circle(glow, pulse, Color(0.4, 0.95, 1.0, 0.12 + 0.28 * progress));
        canvas.draw_arc(glow, pulse + 6, 0.0f, float(plume::TAU), 20, Color(0.68, 0.98, 1.0, 0.38 + 0.38 * progress),
                        2.0f);
    }
}

// The drone circles at 58 from the officer, its angle taken from the clock, so no position is
// stored. Changing the radius or speed here alone would part the drawing from the firing point.
void RuntimeRender::draw_camera_drone() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    // The same point the drone fires from, so its shots leave the drawn drone.
    const Vector2 d = player_pos + Vector2(float(std::cos(1.6 * t)), float(std::sin(1.6 * t))) * 58;
    // The tether goes first so that the drone's body covers its far end.
    canvas.draw_line(player_pos, d, Color(0.25, 0.8, 0.86, 0.15), 2.0f);
    canvas.draw_rect(plume::Rect2(d.x - 12, d.y - 8, 24, 16), hex("#39484e"), true);
    canvas.draw_circle(d + Vector2(6, 0), 5, hex("#64e7ef"));
    canvas.draw_string(d + Vector2(-9, -14), "CCTV", 8, hex("#b9c8c9"));
}

}  // namespace marrowby
