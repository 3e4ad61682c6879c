// The small things of the current room: crates, map incidents, pickups, reports, door hints, and
// the flashlight, vault and melee-reach effects around the officer.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/map_library.hpp"
#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/render/runtime_render.hpp"
#include "runtime/render/render_palette.hpp"

namespace marrowby {

namespace {

// Distances from the officer's position, in the same units as the room's coordinates. Crates and
// incidents share the first one.
constexpr double NEAR_OBJECT = 70.0;
constexpr double DOOR_HINT_RANGE = 100.0;

using render_palette::hex;

// Moves a record's position up or down by at most 3 according to the sine of its phase. The phase
// is only read here, so the bobbing depends on its being advanced elsewhere; without one the
// offset is 0, and without a position the record is placed at the origin.
plume::Vector2 bobbed(const plume::Dictionary& record) {
    static const plume::HashedKey POS("pos"), PHASE("phase");
    const plume::Vector2 pos = record.get(POS, plume::Vector2()).as_vector2();
    return pos + plume::Vector2(0.0f, float(std::sin(record.get(PHASE, 0.0).as_float()) * 3.0));
}

// A room without an entry gives an empty array, so the callers can loop over the result with no
// check of their own.
plume::Array room_list(const plume::Dictionary& by_room, const std::string& room) {
    const plume::Variant* list = by_room.find(room);
    return list ? list->as_array() : plume::Array();
}

}  // namespace

void RuntimeRender::draw_room_crates() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    const plume::Array crates = room_list(room_crates, current_room);
    for (const plume::Variant& entry : crates.items()) {
        if (!entry.is_dictionary()) continue;
        const plume::Dictionary& crate = entry.dict();
        const plume::Vector2 pos = crate.get("pos", plume::Vector2()).as_vector2();
        const bool near = pos.distance_to(player_pos) <= NEAR_OBJECT;
        const bool opened = crate.get("opened", false).booleanize();
        // An opened crate stays in the room but is drawn faint, at 0.38 opacity, to tell it from
        // one still to be opened.
        draw_special_sprite("crate", pos, 0.9, opened ? plume::Color(0.58, 0.65, 0.58, 0.38) : plume::Color::white());
        if (opened) {
            if (near)
                canvas.draw_string({pos.x - 90, pos.y - 49}, "Opened", 12, hex("#a7c09c"), plume::TextAlign::CENTER,
                                   180.0f, 180.0f);
            continue;
        }
        const double progress = crate.get("progress", 0.0).as_float();
        // A crate that has been started keeps its bar even when the officer steps away; an
        // untouched one shows its prompt only when near.
        if (!near && !(progress > 0.0)) continue;
        // A progress of 2.5 is a full bar. At 1.0 the ratio is 0.4, so the label says 40% and the
        // bar fills 67.2 of its 168. The clamp keeps the fill inside the bar, and rounding down in
        // the label keeps 100% from appearing early.
        const double ratio = std::clamp(progress / 2.5, 0.0, 1.0);
        canvas.draw_rect(plume::Rect2(pos + plume::Vector2(-105, -75), plume::Vector2(210, 40)),
                         plume::Color(0.025, 0.05, 0.055, 0.94), true);
        const std::string label = progress > 0.0
                                      ? plume::format("Getting the code\u2026 %d%%", {int64_t(std::floor(ratio * 100))})
                                      : std::string("Stay nearby to unlock");
        canvas.draw_string({pos.x - 101, pos.y - 57}, label, 12, hex("#e8ecaa"), plume::TextAlign::CENTER, 202.0f,
                           202.0f);
        const plume::Vector2 bar = pos + plume::Vector2(-84, -47);
        canvas.draw_rect(plume::Rect2(bar, plume::Vector2(168, 6)), hex("#28363a"), true);
        canvas.draw_rect(plume::Rect2(bar, plume::Vector2(float(168 * ratio), 6)), hex("#dfe970"), true);
    }
}

void RuntimeRender::draw_room_incidents() {
    if (!draw_canvas) return;
    const plume::Array incidents = room_list(room_incidents, current_room);
    for (const plume::Variant& entry : incidents.items()) {
        if (!entry.is_dictionary()) continue;
        const plume::Dictionary& incident = entry.dict();
        // A fixed incident is not drawn at all, unlike an opened crate, which stays visible.
        if (incident.get("fixed", false).booleanize()) continue;
        const plume::Vector2 pos = incident.get("pos", plume::Vector2()).as_vector2();
        // There are two pictures for incidents: any type other than "broken_light", a missing one
        // included, is drawn as a broken window.
        const bool light = incident.get("type", "").as_string() == "broken_light";
        draw_special_sprite(light ? "broken_light" : "broken_window", pos, 0.85, plume::Color::white());
        // The bar needs the officer to be near even when work has begun, where a started crate
        // keeps its bar at a distance.
        if (pos.distance_to(player_pos) > NEAR_OBJECT) continue;
        // Here 2.0 is a full bar: a progress of 0.5 gives a ratio of 0.25 and fills 17 of the 68.
        const double ratio = std::clamp(incident.get("progress", 0.0).as_float() / 2.0, 0.0, 1.0);
        const plume::Vector2 bar = pos + plume::Vector2(-34, -46);
        draw_canvas->draw_rect(plume::Rect2(bar, plume::Vector2(68, 7)), hex("#172023"), true);
        draw_canvas->draw_rect(plume::Rect2(bar, plume::Vector2(float(68 * ratio), 7)), hex("#76d4dc"), true);
    }
}

void RuntimeRender::draw_pickup(plume::Dictionary pickup) {
    if (!draw_canvas) return;
    static const plume::HashedKey TYPE("type"), VARIANT("variant");
    const plume::Vector2 at = bobbed(pickup);
    const std::string type = pickup.get(TYPE, "").as_string();
    // For everything but a donut the type is itself the name of the sprite, so a new pickup type
    // needs a sprite of the same name. A donut is put together from layers instead.
    if (type != "donut") {
        draw_special_sprite(type, at, 0.62, plume::Color::white());
        return;
    }
    plume::Dictionary look = pickup.get(VARIANT, plume::Dictionary()).as_dictionary();
    // A donut with no recorded variant gets strawberry icing and no topping, so it looks the same
    // in every frame instead of being rolled anew.
    if (look.empty()) {
        look.set("icing", "donut_icing_strawberry");
        look.set("topping", "");
    }
    draw_donut_variant(at, 0.62, look);
}

void RuntimeRender::draw_report(plume::Dictionary report) {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    const plume::Vector2 p = bobbed(report);
    // The sheet is 18 by 24 and centred on the bobbing point. The ink lines and the dot are placed
    // from that same point, so the whole report moves as one.
    canvas.draw_rect(plume::Rect2(p - plume::Vector2(9, 12), plume::Vector2(18, 24)), hex("#e8e4d0"), true);
    const plume::Color ink = hex("#566166");
    canvas.draw_line(p + plume::Vector2(-5, -5), p + plume::Vector2(5, -5), ink, 2.0f);
    canvas.draw_line(p + plume::Vector2(-5, 0), p + plume::Vector2(4, 0), ink, 2.0f);
    canvas.draw_line(p + plume::Vector2(-5, 5), p + plume::Vector2(2, 5), ink, 2.0f);
    canvas.draw_circle(p + plume::Vector2(7, -9), 4.0f, hex("#d9e46f"));
}

void RuntimeRender::draw_nearby_door_hint() {
    if (!draw_canvas || !map_lib || selected_game_mode == "unarmed") return;
    const plume::Array doors = map_lib->get_room(selected_map, current_room).get("doors").arr().duplicate();
    for (const plume::Variant& entry : doors.items()) {
        if (!entry.is_dictionary()) continue;
        const plume::Dictionary& door = entry.dict();
        const plume::Vector2 centre =
            MarrowbyMapLibrary::rect_from_value(door.get("rect", plume::Variant())).get_center();
        // The distance is taken to the middle of the door's rectangle and not to its nearest edge,
        // so a long door must be approached near its centre.
        if (centre.distance_to(player_pos) > DOOR_HINT_RANGE) continue;
        std::string text = selected_game_mode == "backrooms" ? std::string("ONE-WAY // ???")
                                                             : "DOOR // " + door.get("label", "NEXT AREA").as_string();
        plume::Color color = hex("#dfe970");
        const std::string reason = expedition_door_block_reason(door);
        if (!reason.empty()) {
            text = reason;
            color = hex("#efb56a");
        }
        // Over the door, slid inward where a door at the canvas's edge would push it off (the room's
        // view may be moved and scaled onto the canvas).
        const plume::CanvasTransform& view = draw_canvas->transform();
        // The scale is divided by below, so one that is zero or negative is replaced by 1.
        const float scale = view.scale > 0.0f ? view.scale : 1.0f;
        // A room x lands on the canvas at origin + x * scale; this solves for the room x that
        // lands at 4. With an origin of -100 and a scale of 2 it is (4 + 100) / 2 = 52.
        const float lowest = (4.0f - view.origin.x) / scale;
        // The same for the right edge. The text's width of 270 is taken off after the division
        // because it is in room units, like the position passed to draw_string.
        const float highest = (float(W) - 4.0f - view.origin.x) / scale - 270.0f;
        // The hint is centred by starting 135 left of the door. With an unmoved view and a door at
        // x = 50 that would be -85, so it starts at 4. The left limit is applied last and wins
        // where the view is too narrow for both.
        const float left = std::max(lowest, std::min(centre.x - 135.0f, highest));
        draw_canvas->draw_string({left, centre.y - 18}, text, 12, color, plume::TextAlign::CENTER, 270.0f, 270.0f);
    }
}

void RuntimeRender::draw_flashlight() {
    if (!draw_canvas || !(flashlight_fx > 0.0)) return;
    const float a0 = float(flashlight_angle - flashlight_half_angle),
                a1 = float(flashlight_angle + flashlight_half_angle);
    const float range = float(flashlight_range);
    const plume::Vector2 left = player_pos + plume::Vector2::from_angle(a0) * range;
    const plume::Vector2 right = player_pos + plume::Vector2::from_angle(a1) * range;
    // The filled part is a plain triangle whose far side is the straight line between the two
    // corners, while the arc drawn next marks the full range and bulges beyond it.
    draw_canvas->draw_colored_polygon({player_pos, left, right}, plume::Color(0.96, 0.92, 0.48, 0.15));
    draw_canvas->draw_arc(player_pos, range, a0, a1, 18, plume::Color(0.95, 0.92, 0.55, 0.32), 2.0f);
}

void RuntimeRender::draw_parkour_vault_effect() {
    if (!draw_canvas || !(parkour_fx_timer > 0.0)) return;
    plume::Canvas& canvas = *draw_canvas;
    // The share of the effect still to run, from 1 down to 0. It fades every colour below, and q,
    // its complement, is how far the ghost has travelled.
    const float a = float(std::clamp(parkour_fx_timer / PARKOUR_FX_DURATION, 0.0, 1.0));
    const float q = 1.0f - a;
    // The middle of the vault lifted by 38; y grows downwards, so up is a subtraction.
    const plume::Vector2 apex = (parkour_fx_start + parkour_fx_end) * 0.5f - plume::Vector2(0, 38);
    // The trail is two straight legs joined at the apex: u from 0 to 0.5 covers the first and the
    // rest the second. At u = 0.25 the point is halfway up the first leg.
    auto along = [&](float u) {
        return u <= 0.5f ? parkour_fx_start.lerp(apex, 2 * u) : apex.lerp(parkour_fx_end, 2 * u - 1);
    };
    plume::Vector2 from = parkour_fx_start;
    // With eight pieces the fourth ends at u = 0.5, exactly on the apex. An odd number would cut
    // that corner off.
    for (int i = 1; i <= 8; ++i) {
        const plume::Vector2 to = along(float(i) / 8.0f);
        canvas.draw_line(from, to, plume::Color(0.46, 0.8, 0.84, 0.3f * a), 3.0f);
        from = to;
    }
    // The ghost follows a sine curve with the same height of 38, so it meets the trail's apex at q
    // = 0.5 and touches the ground line at both ends.
    const plume::Vector2 ghost =
        parkour_fx_start.lerp(parkour_fx_end, q) - plume::Vector2(0, float(std::sin(q * plume::PI) * 38));
    canvas.draw_circle(ghost, 17.0f, plume::Color(0.47, 0.84, 0.88, 0.16f * a));
    canvas.draw_arc(ghost, 22.0f, float(-0.85 * plume::PI), float(0.15 * plume::PI), 18,
                    plume::Color(0.65, 0.95, 0.97, 0.66f * a), 3.0f);
}

void RuntimeRender::draw_melee_range_indicator() {
    if (!draw_canvas) return;
    const double r = get_active_melee_indicator_range();
    // A range of 1 or less means there is nothing to show. Written this way round, the test turns
    // away a NaN as well.
    if (!(r > 1.0)) return;
    const double c = facing_angle_radians();
    // Half of the fan's opening, in radians: it spans 52 degrees to each side of the facing, 104
    // in all.
    const double half = 52.0 * plume::PI / 180.0;
    // The officer's position is the first corner, then come 15 points along the rim: i = 0 is one
    // edge, i = 7 the facing direction and i = 14 the other edge. That is why fan[1] and
    // fan.back() serve as the two side lines below.
    std::vector<plume::Vector2> fan{player_pos};
    for (int i = 0; i <= 14; ++i)
        fan.push_back(player_pos + plume::Vector2::from_angle(c - half + 2 * half * i / 14.0) * float(r));
    plume::Canvas& canvas = *draw_canvas;
    canvas.draw_colored_polygon(fan, plume::Color(0.33, 0.43, 0.45, 0.14));
    canvas.draw_arc(player_pos, float(r), float(c - half), float(c + half), 14, plume::Color(0.58, 0.72, 0.73, 0.5),
                    2.5f);
    const plume::Color edge(0.52, 0.67, 0.68, 0.32);
    canvas.draw_line(player_pos, fan[1], edge, 1.5f);
    canvas.draw_line(player_pos, fan.back(), edge, 1.5f);
}

}  // namespace marrowby
