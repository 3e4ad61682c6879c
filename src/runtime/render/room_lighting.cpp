// A room as its layer pictures shaded for the hour, and the effects that belong to the room itself.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/map_library.hpp"
#include "game/world_geometry.hpp"
#include "plume/canvas.hpp"
#include "runtime/render/runtime_render.hpp"

namespace marrowby {

namespace {

// Back to front: each picture covers those before it. The names are also the keys for the texture
// lookup, and draw_map_room compares against "props" and "overlay".
const char* const ROOM_LAYERS[] = {"ground", "structures", "props", "overlay"};
// The room space is 1280 by 720. The turned layers in draw_map_room spell out its half sizes, 640
// and 360, so a new size must be changed there too.
const plume::Rect2 CANVAS_RECT(0, 0, 1280, 720);

struct PoolLevel {
    int rings;
    float outer_x, outer_y;
};
// Indexed directly by lighting_quality_level(), whose results run from 0 to 3, so there must be an
// entry for each of them.
constexpr PoolLevel POOL_LEVELS[] = {{3, 110, 66}, {4, 132, 78}, {6, 158, 92}, {8, 188, 108}};

// std::fmod keeps the sign of its first argument, so -3 over 24 gives -3, which is lifted to 21.
// The divisor must be positive.
double positive_mod(double v, double m) {
    const double r = std::fmod(v, m);
    return r < 0 ? r + m : r;
}

}  // namespace

// The order builds the picture: backing colour, layers, time of day, story darkness, corruption,
// then the menu dim over everything. The room need not be the one being played, as the security
// background shows.
void RuntimeRender::draw_map_room(const std::string& map_id, const std::string& room_id, double hour, bool menu_dim) {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    canvas.draw_rect(CANVAS_RECT, plume::Color::from_hex("#11171a"), true);

    // The corruption belongs to the room the player stands in, so any other room drawn through
    // here, or the same one behind another screen, stays normal.
    const bool live_backrooms =
        screen == "game" && selected_game_mode == "backrooms" && map_id == selected_map && room_id == current_room;
    const plume::Color tint = live_backrooms ? backrooms_room_tint : plume::Color::white();
    const bool turned = live_backrooms && std::fabs(backrooms_props_rotation) > 0.001;
    for (const char* layer : ROOM_LAYERS) {
        // Without a map library the layers are skipped but the washes below still go over the
        // backing colour. A single missing picture skips only its own layer.
        if (!map_lib) break;
        const plume::TextureRef tex = map_lib->get_room_texture(map_id, room_id, layer);
        if (!tex) continue;
        const std::string name(layer);
        // Only props and overlay turn; ground and structures stay put, so the room's contents slip
        // out of line with its walls.
        if (turned && (name == "props" || name == "overlay")) {
            const plume::CanvasTransform before = canvas.transform();
            // The origin moves to the room's centre and the picture is placed from -640, -360, so
            // it spins about the middle and not the top left corner.
            canvas.set_transform(before.xform({640, 360}), before.rotation + float(backrooms_props_rotation),
                                 before.scale);
            canvas.draw_texture_rect(tex, plume::Rect2(-640, -360, 1280, 720), tint);
            // Later layers and effects use the same canvas, so without this they would be drawn
            // turned and shifted as well.
            canvas.set_transform(before.origin, before.rotation, before.scale);
        } else {
            canvas.draw_texture_rect(tex, CANVAS_RECT, tint);
        }
    }

    const plume::Dictionary settings = save_data.get("settings", plume::Dictionary()).as_dictionary();
    draw_time_lighting(map_id, room_id, hour, settings.get("graphics", "High").as_string());
    // The power cut darkens only the room being played in that level, on top of the ordinary light
    // for the hour.
    if (screen == "game" && selected_game_mode == "story" && story_level_id == "story_level_2" &&
        map_id == selected_map && room_id == current_room)
        draw_story_level_2_lighting();
    if (live_backrooms) draw_backrooms_environment_corruption();
    if (menu_dim) canvas.draw_rect(CANVAS_RECT, plume::Color(0, 0, 0, 0.16), true);
}

void RuntimeRender::draw_security_background() {
    if (!draw_canvas) return;
    const std::string start = map_lib ? map_lib->get_start_room(selected_map) : std::string("parking_lot");
    draw_map_room(selected_map, start, double(selected_shift_start_hour), true);
    // This comes on top of the 0.16 menu dim, so the room keeps about 55% of its brightness: 0.84
    // times 0.66.
    draw_canvas->draw_rect(CANVAS_RECT, plume::Color(0.005, 0.012, 0.015, 0.34), true);
}

// The room's own "interior" entry wins. The name rules are a fallback, and a name they do not list
// counts as indoors.
bool RuntimeRender::room_is_interior(const std::string& map_id, const std::string& room_id) {
    if (map_lib) {
        const plume::DictionaryView room = map_lib->get_room(map_id, room_id);
        if (room.has("interior")) return room.get("interior").booleanize();
    }
    if (map_id == "grand_hotel") return room_id != "outer_parking" && room_id != "front_parking";
    if (map_id == "vavezira_corvane") return room_id != "parking_lot";
    static const char* const OUTDOOR[] = {"parking_lot",  "street",        "arrival_street",
                                          "retail_strip", "service_alley", "parking_court"};
    for (const char* outdoor : OUTDOOR)
        if (room_id == outdoor) return false;
    return true;
}

// "High" has no line of its own: it and any unknown name fall through to 2. The result indexes
// POOL_LEVELS, so it must stay within that table.
int64_t RuntimeRender::lighting_quality_level(const std::string& quality) {
    if (quality == "Low") return 0;
    if (quality == "Medium") return 1;
    if (quality == "Ultra") return 3;
    return 2;
}

// A wash for the hour goes over the whole room first, and the light pools are then laid on top so
// that they brighten it.
void RuntimeRender::draw_time_lighting(const std::string& map_id, const std::string& room_id, double hour,
                                       const std::string& quality) {
    if (!draw_canvas) return;
    // Any finite hour wraps into 0 up to 24: 25.5 becomes 1.5 and -3 becomes 21. A value that is
    // not finite counts as midnight.
    const double h = std::isfinite(hour) ? positive_mod(hour + 24.0, 24.0) : 0.0;
    // Night crosses midnight, so its two halves are joined with "or". Twilight fills the gaps from
    // 6 to 8 and from 18 to 20, which leaves 8 to 18 as day.
    const bool night = h >= 20.0 || h < 6.0;
    const bool twilight = (h >= 6.0 && h < 8.0) || (h >= 18.0 && h < 20.0);
    const bool interior = room_is_interior(map_id, room_id);

    if (night) draw_canvas->draw_rect(CANVAS_RECT, plume::Color(0.01, 0.024, 0.052, interior ? 0.34 : 0.5), true);
    else if (twilight)
        draw_canvas->draw_rect(CANVAS_RECT, plume::Color(0.12, 0.055, 0.02, interior ? 0.1 : 0.19), true);
    else draw_canvas->draw_rect(CANVAS_RECT, plume::Color(0.16, 0.17, 0.15, 0.06), true);

    // Outdoor lamps are off by day, while rooms indoors keep theirs on at every hour.
    const bool lights_on = interior || night || twilight;
    if (!lights_on || !map_lib) return;
    // Full strength is for night, and for twilight indoors. Outdoors at twilight it is 0.65, and
    // indoors by day 0.62, since the lamps compete with other light.
    double strength = 1.0;
    if (twilight && !interior) strength = 0.65;
    if (!night && !twilight) strength = 0.62;
    const plume::Array lights = map_lib->get_room(map_id, room_id).get("lights").arr().duplicate();
    for (const plume::Variant& light : lights.items()) {
        plume::Vector2 p;
        // An entry that cannot be read as a point is skipped, and the remaining lamps are still
        // drawn.
        if (world_geometry::point_from_value(light, p)) draw_soft_light_pool(p, quality, strength);
    }
}

void RuntimeRender::draw_soft_light_pool(plume::Vector2 center, const std::string& quality, double strength) {
    if (!draw_canvas) return;
    const int64_t level = lighting_quality_level(quality);
    const float L = float(level);
    const PoolLevel& pool = POOL_LEVELS[level];
    // The pool lies 38 below the lamp, so the beam and the rings are placed from two different
    // points.
    const plume::Vector2 floor = center + plume::Vector2(0, 38);

    // Low quality leaves out the beam. At level 2 it widens from 8 either side at the lamp to 42
    // at the floor, ending 43.2 below the pool's centre.
    if (level >= 1) {
        const float w = 24.0f + 9.0f * L, h = 72.0f + 18.0f * L;
        draw_canvas->draw_colored_polygon({center + plume::Vector2(-8, -2), center + plume::Vector2(8, -2),
                                           floor + plume::Vector2(w, 0.4f * h), floor + plume::Vector2(-w, 0.4f * h)},
                                          plume::Color(1.0, 0.92, 0.72, (0.016 + 0.006 * L) * strength));
    }
    const int n = pool.rings;
    // The rings go from largest to smallest and overlap, so their faint layers add up towards the
    // middle. With four rings the scales are 1, 0.75, 0.5 and 0.25, and each inner ring is also a
    // little stronger.
    for (int i = 0; i < n; ++i) {
        const float k = float(n - i) / float(n);
        draw_oval(floor, plume::Vector2(pool.outer_x * k, pool.outer_y * k),
                  plume::Color(1.0, 0.91, 0.72, (0.008 + i * (0.007 + 0.0015 * L)) * strength));
    }
    draw_oval(floor + plume::Vector2(0, 3), plume::Vector2(34 + 7 * L, 18 + 3 * L),
              plume::Color(1.0, 0.95, 0.8, (0.055 + 0.012 * L) * strength));
    if (level >= 2)
        draw_oval(center + plume::Vector2(0, 4), plume::Vector2(24 + 5 * L, 10 + 2 * L),
                  plume::Color(1.0, 0.96, 0.8, 0.055 * strength));
}

void RuntimeRender::draw_story_level_2_lighting() {
    if (!draw_canvas) return;
    const double p = std::clamp(story_power / 100.0, 0.0, 1.0);
    // Darkness falls in a straight line as power rises: 0.48 with none, 0.27 at 50 and 0.06 at
    // 100.
    const double darkness = 0.48 + (0.06 - 0.48) * p;
    double flicker = 0.0;
    // The two waves run at different rates and together reach 2 at most, so they pass 1.35 only in
    // short, uneven bursts. Below 72% power each burst darkens more as power falls, up to 0.26.
    if (p < 0.72 && std::sin(17 * t) + std::sin(41 * t + 1.7) > 1.35) flicker = 0.13 + (1 - p) * 0.13;
    // A blackout sets a floor of 0.28 at any power. With no power the sum would be 0.76, which the
    // clamp below holds at 0.72 so the room stays faintly visible.
    if (story_blackout_flash > 0.0) flicker = std::max(flicker, 0.28);
    // The band starts at 105 and reaches the bottom edge at 720, leaving the top strip undimmed.
    const plume::Rect2 band(0, 105, 1280, 615);
    draw_canvas->draw_rect(band, plume::Color(0.008, 0.004, 0.014, std::clamp(darkness + flicker, 0.0, 0.72)), true);
    // Below 32% power a red wash pulses between 44% and 100% of its strength, which itself grows
    // as power drops.
    if (p < 0.32)
        draw_canvas->draw_rect(
            band, plume::Color(0.32, 0.015, 0.02, (0.035 + (0.32 - p) * 0.12) * (0.72 + 0.28 * std::sin(4 * t))), true);
}

// Corrupted props are drawn at any level, while the static bars need corruption above 0.12.
// Positions come from the room seed and the clock, so nothing is stored between frames.
void RuntimeRender::draw_backrooms_environment_corruption() {
    if (!draw_canvas) return;
    for (const plume::Variant& entry : backrooms_corruption_props.items()) {
        if (!entry.is_dictionary()) continue;
        const plume::Dictionary& prop = entry.dict();
        const plume::Vector2 pos = prop.get("pos", plume::Vector2()).as_vector2();
        const double scale = prop.get("scale", 0.8).as_float(0.8);
        const std::string sprite = prop.get("sprite", "").as_string();
        if (sprite == "donut") {
            plume::Dictionary look;
            look.set("icing", "donut_icing_chocolate");
            look.set("topping", "donut_topping_sprinkles");
            draw_donut_variant(pos, scale, look);
        } else {
            draw_special_sprite(sprite, pos, scale,
                                prop.get("tint", plume::Color::white()).as_color(plume::Color::white()));
        }
    }
    const double c = backrooms_corruption;
    // Written as a negated test so that NaN also stops here, before it could reach the integer
    // cast below.
    if (!(c > 0.12)) return;
    const double s = double(backrooms_room_seed);
    // The fraction is cut off: corruption of 0.5 gives 7 bars and 1.0 gives 12.
    const int bars = int(2 + 10 * c);
    for (int k = 0; k < bars; ++k) {
        // The bars slide down with time, faster as corruption grows, and wrap within 105 to 680.
        // The seed shifts the starting height, so rooms with different seeds can differ.
        const double y = positive_mod(positive_mod(s, 251) + 71.0 * k + t * (7 + 18 * c), 575) + 105;
        const double width = 80 + positive_mod(91.0 * k + s, 420);
        // Wrapping at 1280 less the width keeps the bar's right edge on the screen.
        const double x = positive_mod(173.0 * k + s, 1280 - width);
        const double height = 2 + (k % 3);
        plume::Color color(0.92, 0.92, 0.92, 0.04 + 0.1 * c);
        // Above 0.48 every third bar, starting with the first, takes a colour whose hue drifts
        // with time.
        if (c > 0.48 && k % 3 == 0)
            color = plume::Color::from_hsv(float(positive_mod(0.13 * k + 0.03 * t, 1.0)), 0.75f, 0.95f,
                                           float(0.05 + 0.12 * c));
        draw_canvas->draw_rect(plume::Rect2(x, y, width, height), color, true);
    }
}

// This is what the COLLISION DEBUG row in the quick settings switches; a missing setting counts as
// off.
void RuntimeRender::draw_collision_debug_overlay() {
    if (!draw_canvas) return;
    const plume::Dictionary settings = save_data.get("settings", plume::Dictionary()).as_dictionary();
    if (!settings.get("collision_debug", false).booleanize()) return;
    plume::Canvas& canvas = *draw_canvas;
    const plume::Color fill(1.0, 0.1, 0.1, 0.18), edge(1.0, 0.3, 0.3, 0.9);
    const plume::Array colliders = get_room_colliders(current_room);
    for (const plume::Variant& entry : colliders.items()) {
        if (!entry.is_dictionary()) continue;
        const plume::Dictionary& collider = entry.dict();
        const std::string shape = collider.get("shape", "rect").as_string();
        plume::Vector2 centre;
        // A circle whose centre cannot be read does not stop here but falls through to the
        // rectangle below, so it still shows.
        if (shape == "circle" && world_geometry::point_from_value(collider.get("center", plume::Variant()), centre)) {
            const float radius = float(collider.get("radius", 0.0).as_float());
            canvas.draw_circle(centre, radius, fill);
            std::vector<plume::Vector2> ring;
            for (int i = 0; i < 24; ++i)
                ring.push_back(centre + plume::Vector2::from_angle(float(plume::TAU * i / 24)) * radius);
            canvas.draw_polyline(ring, plume::Color(1.0, 0.3, 0.3, 0.85), 2.0f, true);
            continue;
        }
        if (shape == "polygon") {
            std::vector<plume::Vector2> points;
            const plume::Array raw = collider.get("points", plume::Array()).as_array();
            for (const plume::Variant& p : raw.items()) {
                plume::Vector2 q;
                if (world_geometry::point_from_value(p, q)) points.push_back(q);
            }
            // Fewer than three readable points enclose no area, so such a polygon also falls
            // through to the rectangle.
            if (points.size() >= 3) {
                canvas.draw_colored_polygon(points, fill);
                canvas.draw_polyline(points, edge, 2.0f, true);
                continue;
            }
        }
        const plume::Rect2 r = effective_rect_collider(collider);
        canvas.draw_rect(r, fill, true);
        canvas.draw_rect(r, edge, false, 2.0f);
        // Only true rectangles are labelled, so a box without a name marks a shape that fell back
        // to one.
        if (shape == "rect")
            canvas.draw_string(r.position + plume::Vector2(3, 13), collider.get("name", "SOLID").as_string(), 10,
                               plume::Color(1.0, 0.75, 0.75, 0.85), plume::TextAlign::LEFT, -1.0f, r.size.x);
    }
    if (!map_lib) return;
    const plume::Array doors = map_lib->get_room(selected_map, current_room).get("doors").arr().duplicate();
    for (const plume::Variant& door : doors.items()) {
        if (!door.is_dictionary()) continue;
        const plume::Rect2 r = MarrowbyMapLibrary::rect_from_value(door.dict().get("rect", plume::Variant()));
        canvas.draw_rect(r, plume::Color(0.1, 1.0, 0.3, 0.16), true);
        canvas.draw_rect(r, plume::Color(0.2, 1.0, 0.45, 0.9), false, 2.0f);
    }
}

void RuntimeRender::draw_incident_capacitor_effect() {
    if (!draw_canvas || !has_special_equipment("incident_capacitor")) return;
    plume::Canvas& canvas = *draw_canvas;
    // Charge past the threshold counts as full, so the standing ring grows from radius 28 to 36
    // and no further.
    const double r = std::clamp(incident_capacitor_charge / INCIDENT_CAPACITOR_THRESHOLD, 0.0, 1.0);
    canvas.draw_arc(player_pos, float(28 + 8 * r), 0.0f, float(plume::TAU), 32,
                    plume::Color(0.45, 0.91, 1.0, 0.18 + 0.28 * r), float(2 + 2 * r));
    if (!(incident_capacitor_fx > 0.0)) return;
    // The effect timer runs down, so q rises from 0 to 1 as the burst spreads. At 0.26 left, q is
    // 0.5: the outer ring has radius 106, opacity 0.39 and width 4.2, with the inner ring at 74.2.
    const double q = 1.0 - std::clamp(incident_capacitor_fx / 0.52, 0.0, 1.0);
    const double radius = 34 + (178 - 34) * q;
    canvas.draw_arc(player_pos, float(radius), 0.0f, float(plume::TAU), 64,
                    plume::Color(0.45, 0.92, 1.0, 0.78 * (1 - q)), float(6 * (1 - 0.6 * q)));
    canvas.draw_arc(player_pos, float(radius * 0.7), 0.0f, float(plume::TAU), 48,
                    plume::Color(0.88, 0.91, 0.44, 0.5 * (1 - q)), 3.0f);
}

}  // namespace marrowby
