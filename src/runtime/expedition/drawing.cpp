// What an expedition adds to the picture, from simple shapes in the map's accent colour: the
// current room's hazards and objects, the objective panel and interact button, the issued gear,
// the fourteen expedition threats with their boss labels, and their database previews.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/expedition/runtime_expedition.hpp"
#include "runtime/state/stand_ins.hpp"
#include "runtime/render/render_palette.hpp"

namespace marrowby {

using plume::Color;
using plume::Dictionary;
using plume::Rect2;
using plume::TextAlign;
using plume::Variant;
using plume::Vector2;

namespace {

using render_palette::hex;
// Replaces the colour's own alpha instead of scaling it.
Color with_alpha(Color c, double a) { return Color(c.r, c.g, c.b, float(a)); }
// Alpha is multiplied along with the colour channels, so a half transparent tint makes the whole
// shape half transparent.
Color rgb_times(Color c, Color tint) { return Color(c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a); }

void ring(plume::Canvas& canvas, Vector2 c, float r, Color color, float width) {
    canvas.draw_arc(c, r, 0.0f, float(plume::TAU), 40, color, width);
}

// The y value is the baseline of the text, not its middle. The text is centred in a box max_width
// wide: around x = 500 with 220, the box starts at 390.
void centred(plume::Canvas& canvas, Vector2 baseline_centre, const std::string& text, int size, Color color,
             float max_width = 220.0f) {
    canvas.draw_string({baseline_centre.x - max_width * 0.5f, baseline_centre.y}, text, size, color, TextAlign::CENTER,
                       max_width, max_width);
}

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

double real_of(const Dictionary& d, const char* key, double fallback) {
    const Variant v = d.get(key, fallback);
    return v.is_number() ? v.as_float() : fallback;
}

// A missing key or a value that is not an array reads as an empty list, so objects appear
// untouched until the state names them. Items that are not strings are passed over.
bool list_holds(const Dictionary& state, const char* key, const std::string& value) {
    const Variant v = state.get(key, Variant());
    if (!v.is_array()) return false;
    for (const Variant& item : v.as_array())
        if (item.is_string() && item.str() == value) return true;
    return false;
}

// Gives 0 for a missing key or for a value that is not an array.
int64_t list_length(const Dictionary& state, const char* key) {
    const Variant v = state.get(key, Variant());
    return v.is_array() ? int64_t(v.as_array().size()) : 0;
}

// Types that share a colour are grouped, and a type not named here still gets the orange at the
// end, so it stays visible.
Color hazard_color(const std::string& type) {
    if (type == "current" || type == "thermal") return hex("#5fd8e6");
    if (type == "electric" || type == "radiation") return hex("#b6d4ff");
    if (type == "acid" || type == "curse") return hex("#b46fe0");
    if (type == "quicksand" || type == "crater") return hex("#c49a5c");
    return hex("#ee8a3e");
}

// Corners run top, right, bottom, left. Polygon and outline both join them in this order, and y
// grows downwards.
std::vector<Vector2> diamond(Vector2 c, float rx, float ry) {
    return {c + Vector2(0, -ry), c + Vector2(rx, 0), c + Vector2(0, ry), c + Vector2(-rx, 0)};
}

// Five corners: a cut gem seen from the side.
std::vector<Vector2> gem(Vector2 c, float r) {
    // Drawing code elsewhere uses positions in this list: 0 and 1 are the two upper corners and 3
    // is the bottom tip, from which the facet lines rise. Reordering the corners would bend those
    // lines.
    return {c + Vector2(-r * 0.6f, -r * 0.7f), c + Vector2(r * 0.6f, -r * 0.7f), c + Vector2(r, -r * 0.15f),
            c + Vector2(0, r), c + Vector2(-r, -r * 0.15f)};
}

}  // namespace

// Covers x from 965 to 1215 and y from 610 to 660, in the same fixed coordinates as the objective
// panel.
Rect2 RuntimeExpedition::expedition_action_rect() { return Rect2(965, 610, 250, 50); }

// Hazards are drawn first, so the room's objects stay visible on top of them.
void RuntimeExpedition::draw_expedition_world() {
    if (!draw_canvas || !is_expedition_run()) return;
    plume::Canvas& canvas = *draw_canvas;
    for (const Variant& v : expedition_room_hazards(current_room)) {
        if (!v.is_dictionary()) continue;
        const Dictionary h = v.as_dictionary();
        const Vector2 pos = expedition_vector_from_array(h.get("pos", Variant()));
        const float r = float(real_of(h, "radius", 50.0));
        const std::string type = h.get("type", "").as_string();
        const Color c = hazard_color(type);
        // Only the soft fill breathes, by 3 units either way. The ring that follows stays at the
        // hazard's given radius, so the marked edge does not move.
        canvas.draw_circle(pos, r + 3.0f * float(std::sin(2.4 * t)), with_alpha(c, 0.16));
        ring(canvas, pos, r, with_alpha(c, 0.7), 2.0f);
        if (type == "current") {
            Vector2 dir = expedition_vector_from_array(h.get("direction", Variant()), Vector2(1, 0));
            // A direction of almost no length cannot be normalised to anything useful, so it falls
            // back to pointing right.
            dir = dir.length() >= 0.01 ? dir.normalized() : Vector2(1, 0);
            // The direction turned by a quarter, used to set the streaks beside each other.
            const Vector2 side(-dir.y, dir.x);
            // Three parallel streaks, at -24, 0 and 24 units to the side of the centre, each 70
            // units long.
            for (int i = -1; i <= 1; ++i) {
                const Vector2 mid = pos + side * float(24 * i);
                canvas.draw_line(mid - dir * 35.0f, mid + dir * 35.0f, with_alpha(c, 0.75), 2.0f);
                // Half an arrowhead: it runs from the front end 8 units back and 5 to the side,
                // enough to show which way the current pushes.
                canvas.draw_line(mid + dir * 35.0f, mid + dir * 27.0f + side * 5.0f, with_alpha(c, 0.75), 2.0f);
            }
        }
    }
    const bool carried = expedition_state.get("objective_carried", false).booleanize();
    const Color accent = expedition_accent();
    for (const Variant& v : expedition_room_objects(current_room)) {
        if (!v.is_dictionary()) continue;
        const Dictionary o = v.as_dictionary();
        const std::string type = o.get("type", "").as_string();
        const Vector2 pos = expedition_vector_from_array(o.get("pos", Variant()));
        // While the objective is carried it is left out of the room, and
        // draw_expedition_officer_gear draws it beside its carrier.
        if (type == "artifact" && carried) continue;
        // A claimed cache is drawn here as an open box with its own caption, and the loop moves
        // on. Without that, the closed box and the usual label would be drawn over it.
        if (type == "secret_cache" &&
            list_holds(expedition_state, "secret_caches_claimed", o.get("id", "").as_string())) {
            canvas.draw_rect(Rect2(pos.x - 20, pos.y - 12, 40, 24), hex("#1c1a17"), true);
            canvas.draw_rect(Rect2(pos.x - 20, pos.y - 12, 40, 24), hex("#4a4336"), false, 2.0f);
            canvas.draw_line(pos + Vector2(-20, -12), pos + Vector2(-14, -24), hex("#4a4336"), 2.0f);
            canvas.draw_line(pos + Vector2(20, -12), pos + Vector2(14, -24), hex("#4a4336"), 2.0f);
            centred(canvas, pos + Vector2(0, -30), "CACHE OPEN", 11, with_alpha(accent, 0.7));
            continue;
        }
        draw_expedition_object(type, pos, o);
        static const char* const UNLABELLED[] = {"boss_marker", "extraction"};
        // A new object type needs an entry here as well as a branch in draw_expedition_object, or
        // it appears without a label.
        static const char* const KNOWN[] = {
            "artifact",    "power_relay",      "beacon",         "ecto_rift",  "containment_console",
            "nest_node",   "gauntlet_console", "chew_dispenser", "extraction", "oxygen",
            "secret_seal", "secret_cache",     "boss_marker"};
        bool labelled = std::find(std::begin(KNOWN), std::end(KNOWN), type) != std::end(KNOWN);
        // Runs after the first list because both of these types are in it too. The extraction pad
        // writes its own caption inside its circle, and the boss marker is only a ring.
        if (std::find(std::begin(UNLABELLED), std::end(UNLABELLED), type) != std::end(UNLABELLED)) labelled = false;
        if (!labelled) continue;
        const Variant label = o.get("label", "");
        // An object whose label is missing, empty or not a string still gets a general caption.
        const std::string shown = label.is_string() && !label.str().empty() ? upper(label.str()) : "EXPEDITION OBJECT";
        centred(canvas, pos + Vector2(0, -44), shown, 12, accent);
    }
}

// Draws one object around pos, picking the state of relays, rifts, nests and seals from
// expedition_state by their ids. A type without a branch draws nothing.
void RuntimeExpedition::draw_expedition_object(const std::string& object_type, Vector2 pos, Dictionary object_data) {
    if (!draw_canvas || !is_expedition_run()) return;
    plume::Canvas& canvas = *draw_canvas;
    const Color accent = expedition_accent();
    // Swings between 0.94 and 1.06 with the shared clock t, so all the objects that use it breathe
    // in step.
    const float pulse = float(1.0 + 0.06 * std::sin(3.1 * t));
    const std::string id = object_data.get("id", "").as_string();
    const Dictionary& st = expedition_state;
    const Color steel = hex("#59656b");

    if (object_type == "artifact") {
        // Only the tomb shows the golden disc; the artifact of each other map is drawn as the cut
        // gem.
        if (selected_map == "egyptian_tomb") {
            canvas.draw_circle(pos, 30 * pulse, hex("#f3cf5a") * Color(1, 1, 1, 0.18f));
            canvas.draw_circle(pos, 19 * pulse, hex("#e3ad2f"));
            canvas.draw_circle(pos, 9 * pulse, hex("#fff1b0"));
            ring(canvas, pos, 20 * pulse, hex("#8c5a22"), 3.0f);
        } else {
            canvas.draw_circle(pos, 26 * pulse, hex("#6fe6f0") * Color(1, 1, 1, 0.16f));
            const std::vector<Vector2> g = gem(pos, 17 * pulse);
            canvas.draw_colored_polygon(g, hex("#45c8dc"));
            canvas.draw_polyline(g, hex("#d8fbff"), 2.0f, true);
            // The facets run from the two upper corners down to the bottom tip.
            canvas.draw_line(g[0], g[3], hex("#9af0fa"), 1.0f);
            canvas.draw_line(g[1], g[3], hex("#9af0fa"), 1.0f);
        }
    } else if (object_type == "power_relay") {
        // A relay counts as on once its id is in restored_relays; the screen, the lamp and the
        // outer ring all follow from this.
        const bool on = list_holds(st, "restored_relays", id);
        canvas.draw_rect(Rect2(pos.x - 18, pos.y - 26, 36, 50), hex("#2c3338"), true);
        canvas.draw_rect(Rect2(pos.x - 18, pos.y - 26, 36, 50), steel, false, 2.0f);
        canvas.draw_rect(Rect2(pos.x - 12, pos.y - 18, 24, 18), on ? hex("#8fd0ff") : hex("#20282d"), true);
        canvas.draw_circle(pos + Vector2(0, 12), 4, on ? hex("#b5ff9a") : hex("#4a3a3a"));
        if (on) ring(canvas, pos, 34 * pulse, with_alpha(accent, 0.55), 2.0f);
    } else if (object_type == "beacon") {
        canvas.draw_rect(Rect2(pos.x - 14, pos.y + 14, 28, 8), steel, true);
        canvas.draw_rect(Rect2(pos.x - 3, pos.y - 22, 6, 38), hex("#9aa6ad"), true);
        canvas.draw_circle(pos + Vector2(0, -26), 8, hex("#6f9dff"));
        canvas.draw_circle(pos + Vector2(0, -26), 4, hex("#e1ebff"));
        ring(canvas, pos + Vector2(0, -26), 16 * pulse, with_alpha(hex("#6f9dff"), 0.6), 2.0f);
    } else if (object_type == "ecto_rift") {
        const bool sealed = list_holds(st, "sealed_rifts", id);
        const bool active = list_holds(st, "active_rifts", id);
        // Sealed is tested first, so a rift still listed as active after its sealing shows grey.
        const Color c = sealed ? hex("#7c8483") : active ? hex("#e35fd8") : hex("#4fd6bf");
        canvas.draw_circle(pos, 32 * pulse, with_alpha(c, 0.2));
        const float spin = float(t * 1.8);
        canvas.draw_arc(pos, 24, spin, spin + 2.2f, 16, c, 3.0f);
        // Turns against the outer arc and 1.3 times as fast, which gives the rift its swirl.
        canvas.draw_arc(pos, 17, -spin * 1.3f, -spin * 1.3f + 2.4f, 16, c, 3.0f);
        canvas.draw_circle(pos, 8, hex("#130d18"));
        const int64_t surges = expedition_rift_wave_index(id);
        for (int i = 0; i < 3; ++i) {
            // One lamp for each of three surges. With an index of 2 the first two are magenta and
            // the third is grey; sealing turns all three teal.
            const Color lamp = sealed ? hex("#4fd6bf") : (i < surges ? hex("#e35fd8") : hex("#5c6064"));
            canvas.draw_circle(pos + Vector2(float(-14 + 14 * i), 40), 4, lamp);
        }
    } else if (object_type == "containment_console") {
        canvas.draw_rect(Rect2(pos.x - 26, pos.y - 18, 52, 36), hex("#28302f"), true);
        canvas.draw_rect(Rect2(pos.x - 26, pos.y - 18, 52, 36), steel, false, 2.0f);
        canvas.draw_rect(Rect2(pos.x - 20, pos.y - 13, 40, 14), hex("#1d4a44"), true);
        const int64_t sealed = list_length(st, "sealed_rifts");
        for (int i = 0; i < 4; ++i)
            canvas.draw_circle(pos + Vector2(float(-15 + 10 * i), 10), 3, i < sealed ? hex("#4fd6bf") : hex("#4a4f52"));
        ring(canvas, pos, 38 * pulse, with_alpha(accent, 0.5), 2.0f);
    } else if (object_type == "nest_node") {
        // A destroyed node keeps its shape and only loses its colour, so the player can still see
        // where it stood.
        const Color c = list_holds(st, "destroyed_nest_nodes", id) ? hex("#6c6a70") : hex("#a65cf0");
        canvas.draw_circle(pos, 26 * pulse, with_alpha(c, 0.22));
        ring(canvas, pos, 18, c, 5.0f);
        canvas.draw_circle(pos, 8, c * Color(1.3f, 1.3f, 1.3f, 1.0f));
    } else if (object_type == "gauntlet_console") {
        canvas.draw_rect(Rect2(pos.x - 28, pos.y - 20, 56, 40), hex("#2f2b22"), true);
        canvas.draw_rect(Rect2(pos.x - 28, pos.y - 20, 56, 40), hex("#7e6a3a"), false, 2.0f);
        canvas.draw_rect(Rect2(pos.x - 22, pos.y - 14, 44, 18), hex("#e0a63c"), true);
        centred(canvas, pos + Vector2(0, 0), "START", 11, hex("#2a1b05"), 44);
        ring(canvas, pos, 40 * pulse, with_alpha(accent, 0.55), 2.0f);
    } else if (object_type == "chew_dispenser") {
        canvas.draw_rect(Rect2(pos.x - 22, pos.y + 12, 44, 8), steel, true);
        // The tray is drawn before the sprite, which therefore stands in front of it.
        draw_special_sprite("shift_chew", pos, 0.85, Color::white());
    } else if (object_type == "extraction") {
        canvas.draw_circle(pos, 38 * pulse, with_alpha(accent, 0.22));
        ring(canvas, pos, 38, accent, 3.0f);
        centred(canvas, pos + Vector2(0, 5), expedition_extraction_label(), 13, hex("#f4f1e2"), 120);
    } else if (object_type == "oxygen") {
        canvas.draw_rect(Rect2(pos.x - 10, pos.y - 22, 20, 38), hex("#d8dfe2"), true);
        canvas.draw_rect(Rect2(pos.x - 10, pos.y - 22, 20, 38), hex("#6b7a80"), false, 2.0f);
        canvas.draw_rect(Rect2(pos.x - 4, pos.y - 28, 8, 6), hex("#6b7a80"), true);
        canvas.draw_rect(Rect2(pos.x - 10, pos.y - 8, 20, 6), hex("#4fb8d6"), true);
        centred(canvas, pos + Vector2(0, 32), "O2", 13, hex("#80dfe0"), 60);
    } else if (object_type == "secret_seal") {
        // Looks up the object's secret_id, not its id, because secrets_found lists secrets and not
        // the seals that hide them.
        const bool open = list_holds(st, "secrets_found", object_data.get("secret_id", "").as_string());
        canvas.draw_rect(Rect2(pos.x - 22, pos.y - 16, 44, 32), open ? hex("#17191a") : hex("#4a4438"), true);
        if (!open) ring(canvas, pos, 12, accent, 2.0f);
        centred(canvas, pos + Vector2(0, 5), open ? "OPEN" : "?", open ? 11 : 15,
                open ? with_alpha(accent, 0.7) : accent, 44);
    } else if (object_type == "secret_cache") {
        // In the room only an unclaimed cache reaches this branch, since draw_expedition_world
        // handles the claimed ones itself.
        canvas.draw_rect(Rect2(pos.x - 20, pos.y - 14, 40, 28), hex("#5a4630"), true);
        canvas.draw_rect(Rect2(pos.x - 20, pos.y - 14, 40, 28), hex("#2f2418"), false, 2.0f);
        canvas.draw_line(pos + Vector2(-20, -4), pos + Vector2(20, -4), hex("#2f2418"), 2.0f);
        canvas.draw_rect(Rect2(pos.x - 4, pos.y - 8, 8, 9), accent, true);
    } else if (object_type == "boss_marker") {
        ring(canvas, pos, 56 * pulse, with_alpha(accent, 0.25), 3.0f);
    }
}

// Shows the objective text with one line of readings under it, which is put together according to
// the map and the state of the run.
void RuntimeExpedition::draw_expedition_objective_panel() {
    if (!draw_canvas || !is_expedition_run()) return;
    plume::Canvas& canvas = *draw_canvas;
    const Color accent = expedition_accent();
    // Spans x from 748 to 1216 and y from 112 to 218. The texts stand 14 units in from the left
    // and may be 468 - 28 = 440 wide.
    const Rect2 box(748, 112, 468, 106);
    draw_panel(box, Color(0.03, 0.04, 0.045, 0.9), accent, 2.0);
    canvas.draw_string({box.position.x + 14, box.position.y + 22}, "EXPEDITION OBJECTIVE", 13, accent, TextAlign::LEFT,
                       -1.0f, box.size.x - 28);
    draw_multiline_text(expedition_objective_text(), {box.position.x + 14, box.position.y + 44}, box.size.x - 28, 15,
                        hex("#eef0e4"), 2);

    // The gear part is present on each map, with a general name when the expedition content is not
    // loaded, so the line is never empty.
    std::string metrics = "ISSUED GEAR // " + (expedition_content ? expedition_content->outfit_label(selected_map)
                                                                  : std::string("EXPEDITION PPE"));
    // Each further reading brings its own gap in front, which works because the gear part always
    // comes first.
    const auto add = [&metrics](const std::string& part) { metrics += "   " + part; };
    if (selected_map == "sunken_ship" || selected_map == "lunar_outpost")
        add(plume::fmt("O2 %d%%", int(std::lround(expedition_local_oxygen))));
    // Shown only while the objective is being carried. An integrity that is missing or not a
    // number reads as 100%.
    if (expedition_state.get("objective_carried", false).booleanize())
        add(plume::fmt("ARTIFACT %d%%", int(std::lround(real_of(expedition_state, "objective_integrity", 100.0)))));
    // The beacon's reading belongs to stage 2 of the lunar map and disappears with the next stage.
    if (selected_map == "lunar_outpost" && expedition_stage() == 2)
        add(plume::fmt("BEACON %d%%", int(std::lround(real_of(expedition_state, "beacon_integrity", 100.0)))));
    if (selected_map == "paranormal_archive")
        add(plume::fmt("RIFTS %d/3", int(list_length(expedition_state, "sealed_rifts"))));
    // Placed from the bottom of the box, with its baseline at 112 + 106 - 14 = 204.
    canvas.draw_string({box.position.x + 14, box.position.y + box.size.y - 14}, metrics, 12, hex("#b9c6c0"),
                       TextAlign::LEFT, -1.0f, box.size.x - 28);
}

void RuntimeExpedition::draw_expedition_action() {
    // The action text decides only whether the button is there; its caption is the same for each
    // action.
    if (!draw_canvas || !is_expedition_run() || expedition_action_text.empty()) return;
    draw_button(expedition_action_rect(), "INTERACT // E", true, 18);
}

// Draws the map's equipment over an officer at pos. The facing parameter is unnamed and unused, so
// the gear looks the same from each side.
void RuntimeExpedition::draw_expedition_officer_gear(Vector2 pos, const std::string&, double scale,
                                                     const std::string& actor_id) {
    if (!draw_canvas || !is_expedition_run()) return;
    plume::Canvas& canvas = *draw_canvas;
    const float s = float(scale);
    // Turns offsets measured at scale 1 into canvas positions. Sizes and line widths are scaled
    // separately, so a new shape has to multiply them by s itself.
    auto at = [&](float x, float y) { return pos + Vector2(x, y) * s; };
    const std::string& map = selected_map;
    if (map == "egyptian_tomb") {
        canvas.draw_line(at(-15, 4), at(15, 4), hex("#5b3d22"), 4 * s);
        canvas.draw_rect(Rect2(at(10, 2), Vector2(12, 12) * s), hex("#8a6a3e"), true);
        draw_oval(at(0, -33), Vector2(25, 6) * s, hex("#b48d57"));
        draw_oval(at(0, -39), Vector2(13, 8) * s, hex("#c9a46b"));
        canvas.draw_line(at(-12, -35), at(12, -35), hex("#6e4b26"), 2 * s);
    } else if (map == "sunken_ship") {
        canvas.draw_rect(Rect2(at(-20, -18), Vector2(9, 26) * s), hex("#d2b23c"), true);
        canvas.draw_arc(at(-8, -14), 14 * s, 1.6f, 3.4f, 12, hex("#3b4a52"), 2.5f * s);
        // The low alpha lets the officer's head show through the helmet glass, and the ring drawn
        // next gives it a rim.
        canvas.draw_circle(at(0, -31), 19 * s, Color(0.6, 0.9, 1.0, 0.22));
        ring(canvas, at(0, -31), 19 * s, hex("#c8a34a"), 2.5f * s);
        canvas.draw_arc(at(-5, -37), 9 * s, 3.6f, 4.6f, 8, Color(1, 1, 1, 0.6), 2 * s);
    } else if (map == "lunar_outpost") {
        canvas.draw_rect(Rect2(at(-21, -20), Vector2(10, 28) * s), hex("#d8dce2"), true);
        canvas.draw_rect(Rect2(at(-9, -8), Vector2(18, 14) * s), Color(0, 0, 0, 0), false, 1.5f * s);
        canvas.draw_polyline({at(-9, -8), at(9, -8), at(9, 6), at(-9, 6)}, hex("#e8ecf2"), 1.5f * s, true);
        canvas.draw_circle(at(0, -31), 18 * s, Color(0.35, 0.4, 0.65, 0.45));
        ring(canvas, at(0, -31), 18 * s, hex("#eef1f6"), 3 * s);
    } else if (map == "paranormal_archive") {
        canvas.draw_rect(Rect2(at(-22, -18), Vector2(11, 24) * s), hex("#3e4a48"), true);
        canvas.draw_circle(at(-16, -22), 4 * s, hex("#6ff0d6"));
        canvas.draw_line(at(15, 0), at(26, -18), hex("#9aa09e"), 2.5f * s);
        canvas.draw_circle(at(26, -18), 2.5f * s, hex("#b9fff0"));
        canvas.draw_rect(Rect2(at(-10, 6), Vector2(14, 10) * s), hex("#26302e"), true);
        const float a = float(5.0 * t);
        // The meter's needle. Taking the negative absolute sine keeps it in the upper half, so it
        // swings from right to left over the top and back again instead of turning in a full
        // circle.
        canvas.draw_line(at(-3, 15), at(-3, 15) + Vector2(std::cos(a), -std::abs(std::sin(a))) * 6.0f * s,
                         hex("#8be0cd"), 1.5f * s);
    }
    // An empty actor id stands for the local player.
    const std::string who = actor_id.empty() ? expedition_local_actor_id() : actor_id;
    // Both tests are needed: one tells that somebody has the objective, the other that it is this
    // officer, so only the carrier is shown with it.
    if (expedition_state.get("objective_carried", false).booleanize() &&
        expedition_state.get("carrier_id", "").as_string() == who) {
        const Vector2 side = at(24, 6);
        // The same choice as for the artifact in the room, in a smaller form: the disc for the
        // tomb, a diamond for the others.
        if (map == "egyptian_tomb") {
            canvas.draw_circle(side, 8 * s, hex("#e3ad2f"));
            canvas.draw_circle(side, 3.5f * s, hex("#fff1b0"));
        } else {
            const std::vector<Vector2> d = diamond(side, 6 * s, 9 * s);
            canvas.draw_colored_polygon(d, hex("#45c8dc"));
            canvas.draw_polyline(d, hex("#d8fbff"), 1.5f, true);
        }
    }
}

// Draws the body first and then the ring, bar and captions over it. The flash, the form and the
// variant are only read here; nothing in the enemy's record is changed.
void RuntimeExpedition::draw_expedition_enemy(Dictionary enemy, Vector2 pos, const std::string& facing, Color tint) {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    const std::string kind = enemy.get("type", "").as_string();
    const bool boss = enemy.get("boss", false).booleanize();
    // The stored form is used instead of working one out from health, so the size and caption
    // match the form that expedition_update_enemy_abilities acts on.
    const int64_t form = std::clamp<int64_t>(enemy.get("expedition_boss_phase", 1).as_int(1), 1, 3);
    // A boss grows with its form, from 1.12 through 1.20 to 1.28. Its radius field is not touched,
    // so the ring and captions keep their distance.
    const double scale = boss ? 1.12 + 0.08 * double(form - 1) : 1.0;
    draw_expedition_enemy_shape(kind, pos, facing, scale, tint, real_of(enemy, "phase", 0.0));
    const Color accent = expedition_accent();
    const float radius = float(real_of(enemy, "radius", 24.0));
    // Lasts as long as the flash timer, which the ability update sets when a boss casts or changes
    // form and then runs down.
    if (real_of(enemy, "ability_flash", 0.0) > 0.0) ring(canvas, pos, radius + 16.0f, accent, 3.0f);
    if (boss) {
        draw_boss_bar(enemy, pos);
        // Everything above a boss is placed from its radius: with 24 this is 50 above pos, with
        // the form caption at 55 and the name at 68.
        const float bar_y = pos.y - (radius + 26.0f);
        const std::string name = expedition_content ? expedition_content->boss_name(kind) : upper(kind);
        centred(canvas, {pos.x, bar_y - 18}, name, 13, accent, 260);
        centred(canvas, {pos.x, bar_y - 5}, plume::fmt("FORM %d", int(form)), 10, accent, 120);
        // Bosses leave here, so a variant name is shown only on ordinary enemies.
        return;
    }
    const std::string variant = enemy.get("expedition_variant", "").as_string();
    if (!variant.empty()) centred(canvas, {pos.x, pos.y - radius - 12}, upper(variant), 11, hex("#efe2a8"), 120);
}

// Builds each threat from simple shapes for a given pose. It needs a canvas but no running
// expedition, which lets the database preview use it as well. An unknown kind draws nothing.
void RuntimeExpedition::draw_expedition_enemy_shape(const std::string& kind, Vector2 pos, const std::string& facing,
                                                    double scale, Color tint, double phase) {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    const float s = float(scale);
    // The whole body bobs by up to 1.5 units with the phase. All parts are placed from c, so they
    // move together; a part placed from pos would come loose.
    const Vector2 c = pos + Vector2(0, float(1.5 * std::sin(phase) * scale));
    auto at = [&](float x, float y) { return c + Vector2(x, y) * s; };
    // Passes every fixed colour through the tint, which is what lets the preview darken a whole
    // figure. Colours that start with their own alpha call rgb_times directly.
    auto col = [&](const char* h) { return rgb_times(hex(h), tint); };
    // Only the figures built on draw_modular_humanoid use the facing; the others look the same
    // whichever way they go.
    const std::string dir = facing.empty() ? "front" : facing;

    if (kind == "spectral_supervisor") {
        // The hat, tie and eyes come after the ghost body because they lie on top of it.
        draw_ghost_shape(c, 1.5 * scale, rgb_times(Color(0.45, 0.95, 0.85, 0.7), tint), phase);
        canvas.draw_rect(Rect2(at(-14, -42), Vector2(28, 7) * s), col("#1f3b3a"), true);
        canvas.draw_rect(Rect2(at(-16, -36), Vector2(32, 3) * s), col("#1f3b3a"), true);
        canvas.draw_line(at(0, -10), at(0, 10), col("#e0c050"), 3 * s);
        canvas.draw_circle(at(-7, -22), 3 * s, col("#eaffff"));
        canvas.draw_circle(at(7, -22), 3 * s, col("#eaffff"));
    } else if (kind == "mummy") {
        draw_modular_humanoid(c, "zombie", dir, phase, true, 0.98 * scale, rgb_times(hex("#e8dcb8"), tint));
        const Color wrap = rgb_times(Color(0.95, 0.92, 0.8, 0.55), tint);
        // Six bandages, at y = -22, -14, -6, 2, 10 and 18, each falling 4 units from left to
        // right.
        for (float y = -22; y <= 18; y += 8) canvas.draw_line(at(-10, y), at(10, y + 4), wrap, 1.5f * s);
    } else if (kind == "scarab_swarm") {
        for (int i = 0; i < 8; ++i) {
            // Eight beetles sit an eighth of a turn apart on a flat ellipse, and the whole ring
            // turns by two radians for each unit of phase.
            const double a = phase * 2.0 + double(i) * plume::TAU / 8.0;
            const Vector2 b = at(float(18 * std::cos(a)), float(13 * std::sin(a)));
            draw_oval(b, Vector2(5, 4) * s, col("#2a2116"));
            // The smaller gold oval sits one unit higher, which leaves the dark one showing as a
            // rim.
            draw_oval(b + Vector2(0, -1) * s, Vector2(3, 2.5f) * s, col("#d6a93a"));
        }
    } else if (kind == "pharaoh_boss") {
        draw_modular_humanoid(c, "supervisor", dir, phase, true, 1.35 * scale, rgb_times(hex("#f0d58a"), tint));
        // The striped headdress with its two lappets down beside the face.
        canvas.draw_colored_polygon({at(-14, -47), at(14, -47), at(21, -30), at(-21, -30)}, col("#e6b93b"));
        // Multiplying x by -1 and 1 draws a mirrored pair from one set of numbers.
        for (float side : {-1.0f, 1.0f})
            canvas.draw_colored_polygon(
                {at(side * 14, -32), at(side * 21, -32), at(side * 19, -14), at(side * 14, -14)}, col("#e6b93b"));
        // The stripes spread with the cloth: one that starts at x = 9 on top ends at about 13 on
        // the lower edge.
        for (float x : {-9.0f, 0.0f, 9.0f}) canvas.draw_line(at(x, -47), at(x * 1.45f, -30), col("#2f5fb0"), 2 * s);
        // With y growing downwards these angles cover the lower half of the circle, so the arc
        // forms a collar. Its ends are even because 2.84 is close to pi - 0.3.
        canvas.draw_arc(at(0, -14), 16 * s, 0.3f, 2.84f, 12, col("#2f5fb0"), 5 * s);
    } else if (kind == "anubis_boss") {
        draw_modular_humanoid(c, "corporate", dir, phase, true, 1.45 * scale, rgb_times(hex("#2b2a2e"), tint));
        // The two ears are mirror images with their tips at y = -66, far above the headband at
        // -30.
        canvas.draw_colored_polygon({at(-12, -38), at(-8, -66), at(-2, -40)}, col("#161518"));
        canvas.draw_colored_polygon({at(12, -38), at(8, -66), at(2, -40)}, col("#161518"));
        canvas.draw_colored_polygon({at(-8, -36), at(8, -36), at(0, -20)}, col("#1c1b1f"));
        canvas.draw_line(at(-14, -30), at(14, -30), col("#e1b957"), 3 * s);
    } else if (kind == "shark") {
        // The shark always points right, with its eye at x = 22 and its tail fin reaching back to
        // -48.
        draw_oval(c, Vector2(34, 13) * s, col("#6d879a"));
        draw_oval(at(4, 4), Vector2(24, 6) * s, col("#b9c8cf"));
        canvas.draw_colored_polygon({at(-30, 0), at(-48, -12), at(-44, 0), at(-48, 12)}, col("#5a7384"));
        canvas.draw_colored_polygon({at(-4, -11), at(6, -11), at(-8, -26)}, col("#587085"));
        canvas.draw_circle(at(22, -3), 2.2f * s, col("#101418"));
    } else if (kind == "mermaid") {
        canvas.draw_colored_polygon({at(-9, 6), at(9, 6), at(4, 30), at(-4, 30)}, col("#2f7fb8"));
        canvas.draw_colored_polygon({at(0, 28), at(-13, 40), at(13, 40)}, col("#3a9ad6"));
        canvas.draw_rect(Rect2(at(-9, -12), Vector2(18, 19) * s), col("#3fae6e"), true);
        canvas.draw_circle(at(0, -20), 9 * s, col("#e8c3a2"));
        // The angles between 3.3 and 6.1 lie above the centre, so the thick arc covers the top of
        // the head as hair.
        canvas.draw_arc(at(0, -22), 10 * s, 3.3f, 6.1f, 10, col("#7a3b7e"), 4 * s);
    } else if (kind == "giant_crab_boss") {
        draw_oval(c, Vector2(46, 26) * s, col("#b8382e"));
        draw_oval(at(0, -5), Vector2(36, 16) * s, col("#d6523f"));
        // Each pass draws one arm, the claw over its end and the dark slit that makes the claw
        // look open.
        for (float side : {-1.0f, 1.0f}) {
            canvas.draw_line(at(side * 40, -6), at(side * 58, -26), col("#a8322a"), 7 * s);
            canvas.draw_circle(at(side * 62, -32), 12 * s, col("#c9443a"));
            canvas.draw_line(at(side * 58, -40), at(side * 66, -30), col("#5a1712"), 3 * s);
        }
        // The stalk comes first, so that the eye covers its upper end.
        for (float x : {-10.0f, 10.0f}) {
            canvas.draw_line(at(x, -22), at(x, -32), col("#5a1712"), 2 * s);
            canvas.draw_circle(at(x, -33), 3.5f * s, col("#101010"));
        }
    } else if (kind == "whale_boss") {
        // Like the shark it always faces right. The tips of the tail reach x = -92, which is why
        // the database preview draws the whale smaller.
        draw_oval(c, Vector2(70, 30) * s, col("#536c80"));
        draw_oval(at(6, 10), Vector2(52, 14) * s, col("#a9b9c2"));
        canvas.draw_colored_polygon({at(-64, 0), at(-92, -20), at(-82, 0), at(-92, 20)}, col("#465d70"));
        canvas.draw_circle(at(44, -6), 3.5f * s, col("#0d1216"));
        canvas.draw_line(at(20, -30), at(14, -48), col("#bfe8f4"), 3 * s);
        canvas.draw_line(at(20, -30), at(26, -48), col("#bfe8f4"), 3 * s);
    } else if (kind == "poseidon_boss") {
        draw_modular_humanoid(c, "brit_constable", dir, phase, true, 1.45 * scale, rgb_times(hex("#8ad0d4"), tint));
        canvas.draw_line(at(26, 34), at(26, -52), col("#d9b44a"), 3 * s);
        // Three prongs at x = 19, 26 and 33 around the shaft at 26; the crossbar drawn after them
        // joins their lower ends.
        for (float x : {-7.0f, 0.0f, 7.0f})
            canvas.draw_line(at(26 + x, -52), at(26 + x, -64), col("#e8c35a"), 2.5f * s);
        canvas.draw_line(at(19, -52), at(33, -52), col("#e8c35a"), 2.5f * s);
    } else if (kind == "moon_alien") {
        draw_special_sprite("alien", c, 0.92 * scale, rgb_times(hex("#c9b6f2"), tint));
    } else if (kind == "squid_alien") {
        // The arms are drawn before the head, which hides where they begin.
        for (int i = 0; i < 5; ++i) {
            const float x = float(-16 + 8 * i);
            // Adding i shifts each arm in time against its neighbour, so they do not swing as one.
            // The sway is added at the middle and taken off at the tip, which gives an S shape.
            const float sway = float(5 * std::sin(phase * 2.0 + i));
            canvas.draw_polyline({at(x, 6), at(x + sway, 20), at(x - sway, 32)}, col("#7c3f9e"), 4 * s);
        }
        draw_oval(at(0, -6), Vector2(20, 18) * s, col("#9a4fc4"));
        canvas.draw_circle(at(-7, -8), 4 * s, col("#eae4ff"));
        canvas.draw_circle(at(7, -8), 4 * s, col("#eae4ff"));
    } else if (kind == "hostile_astronaut") {
        draw_modular_humanoid(c, "hazmat", dir, phase, true, 1.02 * scale, rgb_times(hex("#e4e8ee"), tint));
        // A mostly transparent circle, so the head stays visible behind the visor.
        canvas.draw_circle(at(0, -30), 17 * s, rgb_times(Color(0.7, 0.85, 1.0, 0.25), tint));
        ring(canvas, at(0, -30), 17 * s, col("#f0f4f8"), 2 * s);
    } else if (kind == "large_alien_boss") {
        // Four limbs at x = -27, -9, 9 and 27, slower and wider in their swing than the squid's,
        // and drawn first so that the sprite covers their upper ends.
        for (int i = 0; i < 4; ++i) {
            const float x = float(-27 + 18 * i);
            const float sway = float(8 * std::sin(phase * 1.6 + i * 1.3));
            canvas.draw_polyline({at(x, 14), at(x + sway, 34), at(x - sway, 52)}, col("#5f3a8c"), 8 * s);
        }
        draw_special_sprite("xeno_stalker", c, 1.45 * scale, rgb_times(hex("#b48ef0"), tint));
    }
}

// Draws objects by their own branches and passes all other kinds to draw_expedition_enemy_shape.
// An entry that is not yet known keeps its outline but loses its colours.
void RuntimeExpedition::draw_expedition_database_preview(const std::string& kind, Vector2 center, bool known,
                                                         double scale) {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    // Multiplying by this tint makes every colour nearly black, so an unknown entry appears as a
    // silhouette. The alpha of 0.82 is multiplied in as well.
    const Color tint = known ? Color::white() : Color(0.06, 0.06, 0.07, 0.82);
    const float s = float(scale);
    if (kind == "sacred_sun_disc") {
        canvas.draw_circle(center, 20 * s, rgb_times(hex("#e3ad2f"), tint));
        canvas.draw_circle(center, 9 * s, rgb_times(hex("#fff1b0"), tint));
    } else if (kind == "abyssal_diamond") {
        const std::vector<Vector2> d = diamond(center, 15 * s, 21 * s);
        canvas.draw_colored_polygon(d, rgb_times(hex("#45c8dc"), tint));
        canvas.draw_polyline(d, rgb_times(hex("#d8fbff"), tint), 2.0f, true);
    } else if (kind == "distress_beacon") {
        canvas.draw_rect(Rect2(center.x - 4 * s, center.y - 14 * s, 8 * s, 34 * s), rgb_times(hex("#9aa6ad"), tint),
                         true);
        canvas.draw_circle(center + Vector2(0, -18) * s, 9 * s, rgb_times(hex("#6f9dff"), tint));
    } else if (kind == "ecto_rift") {
        draw_special_sprite("ecto_rift", center, scale, tint);
    } else {
        // The widest bodies are shrunk to sit inside a database card like the others.
        const double fit = kind == "whale_boss" ? 0.5 : kind == "giant_crab_boss" ? 0.7 : 1.0;
        // A phase of zero stops the bobbing, so the figure stands still in its card.
        draw_expedition_enemy_shape(kind, center, "front", scale * fit, tint, 0.0);
    }
    if (!known) {
        // The plate stops growing at scale 1.6 and the question mark at 1.8. At scale 2 the radius
        // is 28.8 instead of 36 and the text size 36 instead of 40.
        canvas.draw_circle(center, 18.0f * std::min(s, 1.6f), Color(0.04, 0.04, 0.05, 0.9));
        const int size = int(std::lround(20.0 * std::min(scale, 1.8)));
        // The text is placed by its baseline, so it is moved down by about a third of its size to
        // look centred: 7 units for size 20.
        centred(canvas, center + Vector2(0, float(size) * 0.35f), "?", size, Color(0.55, 0.55, 0.55, 0.8), 40);
    }
}

}  // namespace marrowby
