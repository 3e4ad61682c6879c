// What a renovation-site shift adds to the game view: the room's decorations under the actors, the
// manager and his assistant, the procedural car, the driving, needs and dialogue panels, and the
// police stop's overlay.
#include <algorithm>
#include <cmath>

#include "runtime/accordium/runtime_accordium.hpp"
#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/render/render_palette.hpp"

namespace marrowby {

using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Rect2;
using plume::TextAlign;
using plume::Variant;
using plume::Vector2;

namespace {

using render_palette::hex;

// Replaces the colour's opacity outright; it does not multiply the one it already had.
Color alpha(Color c, float a) { return Color(c.r, c.g, c.b, a); }

// Lets drawing go on when a state entry is missing or is not a vector, by using the fallback,
// which is the origin unless one is given.
Vector2 as_point(const Variant& v, Vector2 fallback = Vector2()) { return v.is_vector2() ? v.as_vector2() : fallback; }

// A flag that was never set reads as false, so the drawing code needs no check for missing keys.
bool flag(const Dictionary& s, const char* key) { return s.get(key, false).booleanize(); }

const Color PANEL_BG(0.04f, 0.05f, 0.06f, 0.86f);
const Color PANEL_EDGE = hex("#5d6b72");
const Color TEXT = hex("#dfe5df");
const Color DIM = hex("#97a4a6");
const Color GREEN = hex("#79d98b");
const Color YELLOW = hex("#e9d66b");

// Three possible spots for loose building material in one room. Two of them are used in any shift.
struct ClutterRoom {
    const char* room;
    Vector2 points[3];
};

// Rooms not listed here get no clutter. A new row needs exactly three points, because the drawing
// loop indexes 0 to 2.
const ClutterRoom CLUTTER[] = {
    {"accordium_lobby", {{205, 470}, {1010, 470}, {780, 565}}},
    {"accordium_west_hall", {{170, 455}, {655, 560}, {1080, 470}}},
    {"accordium_east_hall", {{180, 455}, {680, 560}, {1060, 470}}},
    {"accordium_common", {{170, 575}, {1075, 575}, {1090, 220}}},
    {"accordium_dining", {{180, 565}, {1050, 565}, {1110, 235}}},
    {"accordium_utility", {{285, 565}, {860, 565}, {1100, 460}}},
    {"accordium_bathroom", {{340, 565}, {650, 565}, {1160, 535}}},
};

// The point is the crate's centre. The shadow goes down first, offset by (2, 4), so that the body
// covers all but its lower right edge.
void draw_crate(plume::Canvas& c, Vector2 p) {
    const Rect2 r(p - Vector2(18, 12), Vector2(36, 24));
    c.draw_rect(Rect2(r.position + Vector2(2, 4), r.size), Color(0, 0, 0, 0.22f), true);
    c.draw_rect(r, hex("#8a6a44"), true);
    c.draw_rect(r, hex("#4f3b25"), false, 2.0f);
    c.draw_line(r.position + Vector2(0, 12), r.position + Vector2(36, 12), hex("#5f4830"), 2.0f);  // slat
}

void draw_bucket(plume::Canvas& c, Vector2 p) {
    c.draw_circle(p + Vector2(1, 3), 10, Color(0, 0, 0, 0.22f));
    c.draw_circle(p, 9, hex("#3a8c8f"));
    c.draw_arc(p, 9, 0.0f, float(2 * M_PI), 20, hex("#a9d6d4"), 2.0f);                                   // rim
    // With y pointing down, the angles from 1.1 to 1.9 pi run across the top, so the handle arches
    // over the bucket.
    c.draw_arc(p + Vector2(0, -4), 11, float(M_PI * 1.1), float(M_PI * 1.9), 10, hex("#2c3436"), 1.5f);  // handle
}

// The point lies inside the cone: its tip is 16 above and its base plate starts 6 below. The plate
// is drawn first so the cone stands on it.
void draw_cone(plume::Canvas& c, Vector2 p) {
    c.draw_rect(Rect2(p + Vector2(-11, 6), Vector2(22, 6)), hex("#2a2d30"), true);
    c.draw_colored_polygon({p + Vector2(-8, 7), p + Vector2(0, -16), p + Vector2(8, 7)}, hex("#e9792f"));
    c.draw_line(p + Vector2(-4, -2), p + Vector2(4, -2), hex("#f2efe4"), 3.0f);
}

}  // namespace

// ---- the world pass ----

void RuntimeAccordium::draw_accordium_detail_variation() {
    if (!draw_canvas) return;
    const int64_t variant = accordium_state.get("detail_variant", 0).as_int();
    for (const ClutterRoom& room : CLUTTER) {
        if (current_room != room.room) continue;
        // Adding 3 and taking the remainder again keeps a negative variant in range: -1 gives 2,
        // where a plain remainder would give -1 and no spot would be skipped.
        const int64_t skipped = ((variant % 3) + 3) % 3;
        const int64_t name_len = int64_t(current_room.size());
        for (int64_t i = 0; i < 3; ++i) {
            if (i == skipped) continue;
            // Variant 4 in "accordium_lobby", 15 letters long, skips spot 1, puts a bucket at spot
            // 0 (19 % 3 = 1) and a crate at spot 2 (21 % 3 = 0). The two spots in use never get
            // the same kind.
            const int64_t kind = ((variant + i + name_len) % 3 + 3) % 3;
            if (kind == 0) draw_crate(*draw_canvas, room.points[i]);
            else if (kind == 1) draw_bucket(*draw_canvas, room.points[i]);
            else draw_cone(*draw_canvas, room.points[i]);
        }
    }
}

// Draws markers over the room image for windows that are unlocked or within the player's reach. A
// window can be both, and the two states are combined from separate cues: fill, pane line and
// ring.
void RuntimeAccordium::draw_accordium_window_states() {
    if (!draw_canvas) return;
    plume::Canvas& c = *draw_canvas;
    const std::string near_id = accordium_near_window.get("id", "").as_string();
    for (const plume::VariantView w : accordium_site_room(current_room).get("windows").arr()) {
        const Dictionary window = w.duplicate().as_dictionary();
        const std::string id = window.get("id", "").as_string();
        const bool unlocked = accordium_window_unlocked(id);
        // The empty test matters when no window is near, since a window without an id would
        // otherwise match the empty near_id.
        const bool near = !near_id.empty() && id == near_id;
        if (!unlocked && !near) continue;  // the room image shows a closed window
        const Vector2 p = accordium_window_draw_pos(window);
        const bool vertical = window.get("orientation", "").as_string() == "vertical";
        c.draw_circle(p, near ? 18 : 12, alpha(GREEN, unlocked ? 0.3f : 0.14f));
        const Vector2 size = vertical ? Vector2(12, 36) : Vector2(36, 12);
        c.draw_rect(Rect2(p - size * 0.5f, size), hex("#1f2629"), true);
        // The pane line reaches 14 either way from the centre along the window's long side. The
        // slant moves its ends 4 in opposite directions across it, so an unlocked window shows a
        // tilted pane and a locked one a straight line.
        const Vector2 half = vertical ? Vector2(0, 14) : Vector2(14, 0);
        const Vector2 slant = vertical ? Vector2(4, 0) : Vector2(0, 4);
        if (unlocked) c.draw_line(p - half + slant, p + half - slant, hex("#a9eef2"), 2.5f);
        else c.draw_line(p - half, p + half, hex("#8c969a"), 2.5f);
        // The ring marks the window in reach, and its colour tells whether that window is unlocked
        // (blue) or locked (orange).
        if (near) c.draw_arc(p, 24, 0.0f, float(2 * M_PI), 28, unlocked ? hex("#7fe3ef") : hex("#efb25a"), 2.0f);
    }
}

// Draws a short green pulse where access_flash_pos points, in the flash's own room. The timer is
// just read here; counting it down happens elsewhere.
void RuntimeAccordium::draw_accordium_access_flash() {
    if (!draw_canvas) return;
    const Dictionary& s = accordium_state;
    const double timer = s.get("access_flash_timer", 0.0).as_float();
    // Written as a negated comparison so that a NaN timer is turned away as well as zero and
    // negative ones.
    if (!(timer > 0.0) || current_room != s.get("access_flash_room", "").as_string()) return;
    // r falls from 1 to 0 over the last 0.62 of the timer while the shapes grow and fade. At 0.31
    // r is 0.5, so the disc has radius 34 and the ring 41.
    const float r = float(std::clamp(timer / 0.62, 0.0, 1.0));
    const Vector2 p = as_point(s.get("access_flash_pos", Variant()));
    draw_canvas->draw_circle(p, 20 + 28 * (1 - r), alpha(GREEN, 0.1f * r));
    draw_canvas->draw_arc(p, 24 + 34 * (1 - r), 0.0f, float(2 * M_PI), 32, alpha(GREEN, 0.75f * r), 3.0f);
}

// Draws a car centred on pos. The heading is in radians with 0 pointing right and pi pointing
// left; the quarter turn added below makes up for the nose being modelled upwards.
void RuntimeAccordium::draw_accordium_car(Vector2 pos, double heading, Color tint) {
    if (!draw_canvas) return;
    plume::Canvas& c = *draw_canvas;
    // Drawn nose up (-y) in a frame turned so the nose points along the heading.
    c.set_transform(draw_canvas->transform().origin + pos, float(heading + M_PI / 2), 1.0f);
    const Color dark = hex("#1c2124");
    // From here to the final transform, coordinates are relative to the car's centre, and the
    // shapes are layered from the shadow upwards.
    draw_oval(Vector2(3, 6), Vector2(30, 48), Color(0, 0, 0, 0.28f));
    for (Vector2 w : {Vector2(-23, -28), Vector2(17, -28), Vector2(-23, 16), Vector2(17, 16)})
        c.draw_rect(Rect2(w, Vector2(6, 16)), dark, true);
    c.draw_rect(Rect2(-22, -43, 44, 86), dark, true);
    // The tinted body is 3 smaller than the dark rectangle on each side, which leaves an outline
    // without a separate stroke.
    c.draw_rect(Rect2(-19, -40, 38, 80), tint, true);
    c.draw_rect(Rect2(-17, -38, 34, 22), tint.lightened(0.12f), true);  // hood
    c.draw_colored_polygon({Vector2(0, -34), Vector2(-6, -25), Vector2(6, -25)}, hex("#e8cf52"));
    c.draw_line(Vector2(0, -25), Vector2(0, -19), hex("#e8cf52"), 2.0f);
    c.draw_rect(Rect2(-15, -14, 30, 30), hex("#5c7283"), true);  // cabin glass
    c.draw_line(Vector2(-15, 1), Vector2(15, 1), hex("#b8c8d2"), 2.0f);
    c.draw_rect(Rect2(-17, 20, 34, 18), tint.darkened(0.12f), true);  // rear panel
    c.draw_rect(Rect2(-16, -42, 7, 4), hex("#f4f0cf"), true);         // headlights
    c.draw_rect(Rect2(9, -42, 7, 4), hex("#f4f0cf"), true);
    c.draw_rect(Rect2(-16, 38, 7, 4), hex("#d8403a"), true);  // tail lights
    c.draw_rect(Rect2(9, 38, 7, 4), hex("#d8403a"), true);
    c.draw_rect(Rect2(-19, -45, 38, 3), hex("#e8cf52"), true);
    const bool shake = save_data.get("settings", Dictionary()).as_dictionary().get("shake", true).booleanize();
    // set_transform replaces the current transform, so the view's own offset has to be put back.
    // Without this line whatever is drawn next would be turned and moved with the car.
    c.set_transform(shake ? screen_shake : Vector2(), 0.0f, 1.0f);
}

// Draws the shift's additions from the floor upwards, so clutter, window marks and puddles lie
// beneath intruders and cars. Most blocks test current_room themselves and draw nothing elsewhere.
void RuntimeAccordium::draw_accordium_world_extras() {
    if (!draw_canvas || !is_accordium_run()) return;
    plume::Canvas& c = *draw_canvas;
    const Dictionary& s = accordium_state;
    const bool driving = flag(s, "driving");

    draw_accordium_detail_variation();
    draw_accordium_ambient_encounters();
    draw_accordium_window_states();
    draw_accordium_access_flash();

    const Variant puddles = s.get("puddles", Array());
    if (puddles.is_array())
        for (const Variant& entry : puddles.as_array()) {
            // The non-dictionary test must come first, because the room is read from the entry in
            // the same condition.
            if (!entry.is_dictionary() || entry.as_dictionary().get("room", "").as_string() != current_room) continue;
            const Vector2 p = as_point(entry.as_dictionary().get("pos", Variant()));
            draw_oval(p, Vector2(21, 13), Color(0.86f, 0.78f, 0.22f, 0.42f));
            draw_oval(p + Vector2(13, 4), Vector2(11, 7), Color(0.9f, 0.82f, 0.26f, 0.38f));
        }

    const Variant intruders = s.get("intruders", Array());
    if (intruders.is_array())
        for (const Variant& entry : intruders.as_array()) {
            if (!entry.is_dictionary()) continue;
            const Dictionary who = entry.as_dictionary();
            if (who.get("room", "").as_string() != current_room) continue;
            const Vector2 p = as_point(who.get("pos", Variant()));
            // An intruder without a usable appearance dictionary is drawn with an empty one
            // instead of being skipped.
            const Variant look = who.get("appearance", Dictionary());
            draw_modular_humanoid(p, "homeless", "front", who.get("phase", 0.0).as_float(), true, 0.9, Color::white(),
                                  true, Dictionary(), look.is_dictionary() ? look.as_dictionary() : Dictionary());
            c.draw_string(p + Vector2(0, -48), "STEALING STUFF", 8, hex("#ef8a6f"), TextAlign::CENTER);
        }

    if (current_room == "accordium_nurse_hub_a" && flag(s, "fire_alarm_active"))
        c.draw_arc(Vector2(935, 253), float(27 + 3 * std::sin(7 * t)), 0.0f, float(2 * M_PI), 30, hex("#ef4a3f"), 3.0f);

    if (current_room == "accordium_front" && driving) {
        const Rect2 space = accordium_parking_rect();
        c.draw_rect(space, Color(0.95f, 0.85f, 0.3f, 0.1f), true);
        // The outline uses the same accordium_parking_ready test as the guidance line in the
        // driving panel, so both turn green together.
        c.draw_rect(space, accordium_parking_ready() ? GREEN : YELLOW, false, 2.5f);
        const float cx = space.position.x + space.size.x * 0.5f;
        // Three chevrons stand below the space, 12 apart. Their middle point is the highest, so
        // they point up into it.
        for (int i = 0; i < 3; ++i) {
            const float y = space.position.y + space.size.y + 18 + 12 * float(i);
            c.draw_polyline({Vector2(cx - 12, y + 6), Vector2(cx, y - 4), Vector2(cx + 12, y + 6)}, YELLOW, 2.5f);
        }
    }
    // If the parked position or heading was not stored, the car is drawn in the middle of the
    // space at the space's own heading.
    if (current_room == "accordium_front" && flag(s, "parked"))
        draw_accordium_car(as_point(s.get("parked_car_pos", Variant()), accordium_parking_center()),
                           s.get("parked_car_heading", accordium_parking_heading()).as_float(), hex("#596774"));

    // The speeding car is visible from its trigger until it is marked done.
    if (current_room == "accordium_turn" && flag(s, "speed_car_triggered") && !flag(s, "speed_car_done")) {
        const Vector2 p = accordium_speed_car_pos;
        draw_accordium_car(p, s.get("speed_car_heading", M_PI).as_float(), hex("#b14a43"));
        // The arcs open around the leftward direction from a point 46 left of the car's centre, so
        // they read as horn waves ahead of a car with the default heading of pi.
        for (float radius : {20.0f, 30.0f, 40.0f})
            c.draw_arc(p + Vector2(-46, 0), radius, float(M_PI * 0.75), float(M_PI * 1.25), 10,
                       Color(0.98f, 0.86f, 0.45f, 0.8f), 2.0f);
        const Rect2 tag(p + Vector2(-68, -72), Vector2(136, 26));
        c.draw_rect(tag, Color(0.08f, 0.05f, 0.05f, 0.88f), true);
        c.draw_rect(tag, hex("#d8453c"), false, 2.0f);
        c.draw_string(tag.position + Vector2(0, 19), "BEEEEEP!!  >:(", 15, hex("#ffd9cf"), TextAlign::CENTER,
                      tag.size.x);
    }

    if (current_room == "accordium_road") {
        const Vector2 fixture = accordium_meta_vector("traffic_fixture_pos", Vector2(232, 198));
        // The light has two states, so the middle lamp stays dim and the banner follows the same
        // flag as the outer lamps.
        const bool red = flag(s, "traffic_red");
        const Vector2 middle = fixture - Vector2(0, 8);
        c.draw_rect(Rect2(middle - Vector2(35, 11), Vector2(70, 22)), hex("#1b1e20"), true);
        c.draw_circle(middle - Vector2(21, 0), 7, red ? hex("#f0443a") : hex("#4a2624"));
        c.draw_circle(middle, 7, hex("#4a3e22"));
        c.draw_circle(middle + Vector2(21, 0), 7, red ? hex("#22402a") : hex("#4fe07a"));
        const Rect2 banner(92, 126, 155, 48);
        c.draw_rect(banner, PANEL_BG, true);
        c.draw_rect(banner, red ? hex("#e0564a") : GREEN, false, 2.0f);
        c.draw_string(banner.position + Vector2(0, 29), red ? "WAIT FOR GREEN" : "GREEN // CONTINUE", 11,
                      red ? hex("#f07a6e") : GREEN, TextAlign::CENTER, banner.size.x);
    }

    // The pulsing ring draws the player to the lockbox. It waits until driving is over and goes
    // away once the lockbox is resolved.
    if (current_room == "accordium_front" && !flag(s, "lockbox_resolved") && !driving)
        c.draw_arc(accordium_lockbox_position(), float(26 + 3 * std::sin(2.7 * t)), 0.0f, float(2 * M_PI), 30, YELLOW,
                   2.5f);
}

void RuntimeAccordium::draw_accordium_manager_inspection() {
    if (!draw_canvas || !is_accordium_run()) return;
    const Dictionary& s = accordium_state;
    if (!flag(s, "inspection_active") || s.get("inspection_manager_room", "").as_string() != current_room) return;
    plume::Canvas& c = *draw_canvas;
    const Vector2 p = as_point(s.get("inspection_manager_pos", Variant()));
    // A missing target falls back to the manager's own position, which makes the distance 0 and
    // leaves him standing.
    const Vector2 target = as_point(s.get("inspection_manager_target", Variant()), p);
    const std::string facing = s.get("inspection_manager_facing", "front").as_string();
    // The margin of 16 stops the walking animation just short of the target, so small remaining
    // distances do not keep his legs moving.
    const bool walking = p.distance_to(target) > 16.0f;
    c.draw_circle(p + Vector2(0, 24), 39, Color(0.94f, 0.8f, 0.4f, 0.1f));
    c.draw_arc(p + Vector2(0, 24), 39, 0.0f, float(2 * M_PI), 36, Color(0.94f, 0.8f, 0.4f, 0.55f), 2.0f);
    draw_modular_humanoid(p, "property_manager_q", facing, 1.4 * t, walking, 1.72, Color::white(), true);
    c.draw_string(p + Vector2(0, -58), "PROPERTY MANAGER Q", 11, hex("#f0cf76"), TextAlign::CENTER);
    // Without a stored position the assistant stands to the left of the manager and slightly
    // lower. Facing and walking are taken from the manager, so the pair move alike.
    const Vector2 a = as_point(s.get("inspection_assistant_pos", Variant()), p + Vector2(-52, 20));
    draw_modular_humanoid(a, "qs_assistant", facing, 1.8 * t, walking, 0.92, Color::white(), true);
    c.draw_string(a + Vector2(0, -36), "Q'S ASSISTANT", 9, hex("#d9c79a"), TextAlign::CENTER);
}

// ---- screen panels ----

void RuntimeAccordium::draw_accordium_manager_dialogue() {
    if (!draw_canvas || !is_accordium_run()) return;
    const Dictionary& s = accordium_state;
    const std::string line = s.get("inspection_dialogue", "").as_string();
    // The line needs a running inspection, some text and time left on its timer. The manager's
    // room is not tested, so his words can be read from another room, unlike his figure.
    if (!flag(s, "inspection_active") || line.empty() || !(s.get("inspection_dialogue_timer", 0.0).as_float() > 0.0))
        return;
    const Rect2 panel(210, 92, 670, 86);
    draw_panel(panel, Color(0.06f, 0.05f, 0.03f, 0.9f), hex("#d9b25a"), 2.0);
    draw_canvas->draw_string(panel.position + Vector2(18, 22), "PROPERTY MANAGER Q", 12, hex("#f0cf76"));
    draw_multiline_text(line, panel.position + Vector2(18, 44), 635, 13, TEXT, 3);
}

// Shown while driving is set, the opposite of the needs panel. The two occupy the same corner of
// the screen, so those opposite tests are what keeps them from overlapping.
void RuntimeAccordium::draw_accordium_driving_hud() {
    if (!draw_canvas || !is_accordium_run() || !flag(accordium_state, "driving")) return;
    plume::Canvas& c = *draw_canvas;
    const Dictionary& s = accordium_state;
    const Rect2 panel(858, 108, 372, 118);
    const double speed = s.get("car_speed", 0.0).as_float();
    draw_panel(panel, PANEL_BG, PANEL_EDGE, 2.0);
    const Vector2 o = panel.position;
    // Speeds down to -2 still read as DRIVE, so the label does not flicker when the car is almost
    // at rest.
    c.draw_string(o + Vector2(14, 22),
                  plume::format("ACCORDIUM ARRIVAL // %s", {std::string(speed < -2.0 ? "REVERSE" : "DRIVE")}), 12, DIM);
    // The sign is dropped and the speed scaled by 0.16: a car_speed of 250 shows 40 MPH, and -100
    // shows 16 MPH beside the word REVERSE.
    c.draw_string(o + Vector2(14, 60), plume::format("%02d MPH", {int64_t(std::lround(std::fabs(speed) * 0.16))}), 24,
                  TEXT);
    draw_multiline_text(accordium_route_instruction(), o + Vector2(132, 44), 225, 14, YELLOW, 2);
    c.draw_string(o + Vector2(14, 88), "W/S THROTTLE + BRAKE   A/D STEER", 11, DIM);
    // Parking guidance belongs to the front area alone; on the other driving rooms this row stays
    // empty.
    if (current_room == "accordium_front")
        c.draw_string(o + Vector2(14, 108), accordium_parking_guidance(), 11,
                      accordium_parking_ready() ? GREEN : YELLOW, TextAlign::LEFT, -1, panel.size.x - 28);
}

void RuntimeAccordium::draw_accordium_needs_hud() {
    if (!draw_canvas || !is_accordium_run() || flag(accordium_state, "driving")) return;
    plume::Canvas& c = *draw_canvas;
    const Dictionary& s = accordium_state;
    const Rect2 panel(930, 106, 300, 72);
    draw_panel(panel, PANEL_BG, PANEL_EDGE, 2.0);
    // Both values are clamped before drawing, since the bar's width is computed straight from them
    // and would otherwise run out of its frame.
    const double heat = std::clamp(s.get("heat", 0.0).as_float(), 0.0, 100.0);
    const double pee = std::clamp(s.get("pee", 0.0).as_float(), 0.0, 100.0);
    // Draws one labelled bar at height y within the panel. The value is a percentage of a width of
    // 210, so 50 fills 105.
    auto row = [&](float y, const char* name, double value, Color fill, const char* warning, bool warn) {
        c.draw_string(panel.position + Vector2(12, y + 10), name, 11, TEXT);
        const Rect2 bar(panel.position + Vector2(50, y), Vector2(210, 12));
        c.draw_rect(bar, hex("#20272a"), true);
        c.draw_rect(Rect2(bar.position, Vector2(float(210.0 * value / 100.0), 12)), fill, true);
        c.draw_rect(bar, hex("#3c474c"), false, 1.0f);
        if (warn) {  // on a dark tag over the bar's end, readable on any fill
            // The tag is as wide as its measured text plus 10 and is placed back from the bar's
            // right end, so a longer warning grows to the left.
            const float w = c.string_size(warning, 9).x + 10;
            const Rect2 tag(bar.position + Vector2(bar.size.x - w, -1), Vector2(w, 14));
            c.draw_rect(tag, hex("#161b1d"), true);
            c.draw_rect(tag, fill, false, 1.0f);
            c.draw_string(tag.position + Vector2(0, 11), warning, 9, fill.lightened(0.35f), TextAlign::CENTER, w);
        }
    };
    // Heat changes colour at 70 and gains its warning at 84, so the player sees two steps before
    // the maximum of 100.
    row(10, "HEAT", heat, heat >= 70.0 ? hex("#e0493c") : hex("#e58a3a"), "GET INSIDE", heat >= 84.0);
    row(30, "PEE", pee, hex("#e2cf45"), "EMERGENCY", pee >= 90.0);
    if (flag(s, "socks_only"))
        c.draw_string(panel.position + Vector2(12, 64), "T.O.X ORDER // SOCKS ONLY INDOORS", 10, hex("#e6d2a6"));
}

// ---- the police stop ----

void RuntimeAccordium::draw_accordium_cop_overlay() {
    if (!draw_canvas) return;
    plume::Canvas& c = *draw_canvas;
    const Dictionary& s = accordium_state;
    const std::string stage = s.get("cop_stage", "").as_string();
    // Waiting shows a banner and returns early, leaving the game view undimmed and without a
    // button, as the player has nothing to press at this stage.
    if (stage == "waiting") {
        const Rect2 banner(390, 84, 500, 76);
        draw_panel(banner, PANEL_BG, hex("#5c86c9"), 2.0);
        c.draw_string(banner.position + Vector2(0, 24), "TRAFFIC STOP // OFFICER AT CRUISER", 15, hex("#b9d2f5"),
                      TextAlign::CENTER, banner.size.x);
        c.draw_string(banner.position + Vector2(0, 46), "Please remain stopped while the officer runs your ID.", 12,
                      TEXT, TextAlign::CENTER, banner.size.x);
        c.draw_string(banner.position + Vector2(0, 66), "...", 14, DIM, TextAlign::CENTER, banner.size.x);
        return;
    }
    const Dictionary skin = get_skin();
    const std::string skin_id = save_data.get("selected_skin", "").as_string();
    // Dims the whole screen before the panel is drawn, so the panel and its button stand out from
    // the game view.
    c.draw_rect(Rect2(0, 0, float(W), float(H)), Color(0, 0, 0, 0.68f), true);
    const Rect2 panel(330, 70, 620, 520);
    draw_panel(panel, Color(0.05f, 0.06f, 0.08f, 0.96f), hex("#5c86c9"), 2.0);
    c.draw_string({panel.position.x, 110}, "ACCORDIUM POLICE STOP", 24, hex("#cfe0f7"), TextAlign::CENTER,
                  panel.size.x);
    c.draw_string({panel.position.x, 140}, "Officer: \"Evening. You know why I stopped you?\"", 14, TEXT,
                  TextAlign::CENTER, panel.size.x);

    // Both branches below must set this label, because the shared button at the end is drawn with
    // whatever it holds.
    std::string button;
    if (stage == "receipt") {
        const Rect2 card(440, 160, 400, 300);
        c.draw_rect(Rect2(card.position + Vector2(5, 6), card.size), Color(0, 0, 0, 0.35f), true);
        c.draw_rect(card, hex("#f1ead7"), true);
        c.draw_rect(card, hex("#8c7f63"), false, 2.0f);
        c.draw_string(card.position + Vector2(0, 30), "CORVANE COURT // CITATION", 17, hex("#2b2620"),
                      TextAlign::CENTER, card.size.x);
        c.draw_line(card.position + Vector2(20, 42), card.position + Vector2(380, 42), hex("#8c7f63"), 1.5f);
        const Rect2 photo(card.position + Vector2(22, 58), Vector2(96, 112));
        c.draw_rect(photo, hex("#c9c0aa"), true);
        c.draw_rect(photo, hex("#6d6350"), false, 1.5f);
        // Uses the selected skin, as the window scene does, so the citation's photo matches the
        // figure seen there. It is centred in the 96-wide frame.
        draw_modular_humanoid(photo.position + Vector2(48, 62), skin_id, "front", 0.0, false, 0.55, Color::white(),
                              false);
        std::string name = skin.get("name", "").as_string();
        if (name.empty()) name = "OFFICER";
        const Color ink = hex("#2b2620");
        const Vector2 at = card.position + Vector2(134, 76);
        // The width limit keeps a long name on the card: the text starts 134 in and may run 250,
        // ending at 384 of 400.
        c.draw_string(at, "DEFENDANT: " + name, 13, ink, TextAlign::LEFT, -1, 250);
        c.draw_string(at + Vector2(0, 24),
                      plume::format("FINE: %d SHIFT CREDITS", {s.get("ticket_amount", 0).as_int()}), 13,
                      hex("#8a2f28"));
        c.draw_string(at + Vector2(0, 48), "APPEAR IN CORVANE COURT", 13, ink);
        c.draw_string(at + Vector2(0, 72), "DATE: EVENTUALLY", 13, ink);
        c.draw_string(card.position + Vector2(22, 214), "Reason: Driving suspiciously near employment.", 13, ink);
        c.draw_string(card.position + Vector2(22, 240), "Officer photo: unfortunately attached.", 12, hex("#5e5444"));
        c.draw_line(card.position + Vector2(200, 272), card.position + Vector2(378, 272), hex("#8c7f63"), 1.0f);
        c.draw_string(card.position + Vector2(200, 288), "ISSUING OFFICER", 9, hex("#7b705b"));
        c.draw_circle(card.position + Vector2(80, 262), 22, Color(0.62f, 0.16f, 0.14f, 0.25f));  // the court's stamp
        c.draw_arc(card.position + Vector2(80, 262), 22, 0.0f, float(2 * M_PI), 24, Color(0.62f, 0.16f, 0.14f, 0.7f),
                   2.0f);
        button = "PUT TICKET AWAY";
    } else {
        // Seen through the rolled-down window: night behind, the cruiser's lights washing in.
        const Rect2 window(470, 168, 340, 250);
        c.draw_rect(window, hex("#121a26"), true);
        // The two lights test opposite signs of the same sine, so exactly one is bright at any
        // moment, with opacity 0.26 against 0.16.
        c.draw_circle(window.position + Vector2(70, 66), 56,
                      Color(0.85f, 0.2f, 0.2f, 0.16f + 0.1f * float(std::sin(6 * t) > 0)));
        c.draw_circle(window.position + Vector2(270, 66), 56,
                      Color(0.2f, 0.35f, 0.95f, 0.16f + 0.1f * float(std::sin(6 * t) <= 0)));
        c.draw_rect(Rect2(window.position + Vector2(0, 196), Vector2(window.size.x, 54)), hex("#2a2f36"),
                    true);  // door sill
        draw_modular_humanoid(Vector2(640, 330), skin_id, "front", 0.0, false, 0.82, Color::white(), false);
        // The frame is drawn after the figure and the lights, so it covers whatever reaches across
        // the window's edge.
        c.draw_rect(window, hex("#3b4654"), false, 6.0f);  // the door frame
        c.draw_rect(window.grow(-6), hex("#1a1f26"), false, 2.0f);
        // Any stage other than "roll" and "id" gets the paperwork line, and the button label below
        // falls back the same way. A new stage needs a case in both.
        const char* line = stage == "roll" ? "The officer is standing at the window."
                           : stage == "id" ? "They would like to see your identification."
                                           : "The officer returned with paperwork.";
        c.draw_string({panel.position.x, 470}, line, 16, TEXT, TextAlign::CENTER, panel.size.x);
        button = stage == "roll" ? "CLICK TO ROLL DOWN WINDOW"
                 : stage == "id" ? "CLICK TO SHOW ID"
                                 : "CLICK TO RECEIVE TICKET";
    }
    // The button sits in the same rectangle at each stage that has one; only its label changes.
    draw_button(accordium_overlay_primary_rect(), button, true, 16);
}

}  // namespace marrowby
