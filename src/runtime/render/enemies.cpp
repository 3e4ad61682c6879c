// The threats of the current room: each kind's body (a person through the compositor, a special
// sprite, a procedural shape or another drawing's boss), under the transform a scaled or
// upside-down body asks for, then the marks every kind shares, always upright. Every enemy faces
// the local officer; the drawing reads the record and never writes it.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "game/sprite_library.hpp"
#include "plume/canvas.hpp"
#include "runtime/render/runtime_render.hpp"
#include "game/content_megapack.hpp"
#include "runtime/state/stand_ins.hpp"
#include "runtime/render/render_palette.hpp"

namespace marrowby {

namespace {

using plume::Color;
using plume::Vector2;

using render_palette::hex;

// Multiplied into a body's colours: red stays as it is while green and blue drop to 72%, so the
// body flushes red without losing its shading.
const Color HIT_TINT(1.0, 0.72, 0.72, 1.0);
// Colours every enemy may need each frame, read once.
const Color HP_BACK = hex("#24191c"), HP_FILL = hex("#de6570"), WINDUP_ARC = hex("#ffb15d");

// Kinds drawn as a person with their own generated look.
bool is_person_kind(const std::string& kind) {
    // These are the same names body_of maps to Body::PERSON. This list serves the "wrong_part"
    // corruption, so a new person kind has to be added in both places to get its body and that
    // effect.
    static const char* const PEOPLE[] = {"trespasser",   "shoplifter",    "zombie",   "officer_zombie",
                                         "child_zombie", "homeless",      "gang_red", "gang_blue",
                                         "gang_green",   "hazmat_zombie", "vampire"};
    for (const char* k : PEOPLE)
        if (kind == k) return true;
    return false;
}

// How a kind's body is drawn. Kinds named here come before a content pack's or an expedition's
// own, except the last group, which those may take over.
enum class Body {
    // The order carries meaning: draw_enemy_body tests body >= Body::SKELETON to decide whether
    // outside content may claim the kind. A new value placed above SKELETON cannot be taken over;
    // one placed below it can.
    PERSON,
    ANGRY_GUEST,
    PROPERTY_MANAGER,
    ASSISTANT,
    SUPERVISOR,
    RAT,
    DOG,
    CART,
    ALIEN,
    XENO_STALKER,
    GHOST,
    DEMON,
    SKELETON,  // from here on, a pack's or an expedition's kind of the same name wins
    UFO_BOSS,
    JOLLY_ROGER,
    ANIMATRONIC,
    // Stands for any kind the table in body_of does not know. It sits after SKELETON so that packs
    // and expeditions are still asked about it; if neither claims it, no body is drawn, though the
    // windup and shared marks still are.
    OTHER
};

// The kind looked up once rather than compared with every name in turn: the crowd is asked each frame.
Body body_of(const std::string& kind) {
    // Built on the first call and kept. The string_view keys do not own their text, which works
    // because they all point to string literals; a key made from a temporary string would dangle.
    static const std::unordered_map<std::string_view, Body> bodies = [] {
        std::unordered_map<std::string_view, Body> m{
            {"angry_guest", Body::ANGRY_GUEST},
            {"property_manager_q", Body::PROPERTY_MANAGER},
            {"qs_assistant", Body::ASSISTANT},
            {"supervisor", Body::SUPERVISOR},
            {"rat", Body::RAT},
            {"cart", Body::CART},
            {"alien", Body::ALIEN},
            {"xeno_stalker", Body::XENO_STALKER},
            {"ghost", Body::GHOST},
            {"demon", Body::DEMON},
            {"skeleton", Body::SKELETON},
            {"ufo_boss", Body::UFO_BOSS},
            {"jolly_roger", Body::JOLLY_ROGER},
        };
        // emplace leaves an existing key alone, so a name that is also in the list above would
        // keep the body given there.
        for (const char* k : {"trespasser", "shoplifter", "zombie", "officer_zombie", "child_zombie", "homeless",
                              "gang_red", "gang_blue", "gang_green", "hazmat_zombie", "vampire"})
            m.emplace(k, Body::PERSON);
        for (const char* k : {"dog_bulldog", "dog_shepherd", "dog_hound", "zombie_dog_bulldog", "zombie_dog_shepherd",
                              "zombie_dog_hound"})
            m.emplace(k, Body::DOG);
        for (const char* k : {"animatronic_bear", "animatronic_bunny", "animatronic_chicken", "animatronic_fox"})
            m.emplace(k, Body::ANIMATRONIC);
        return m;
    }();
    const auto it = bodies.find(kind);
    return it == bodies.end() ? Body::OTHER : it->second;
}

void ring(plume::Canvas& canvas, Vector2 centre, float radius, int points, Color color, float width) {
    canvas.draw_arc(centre, radius, 0.0f, float(plume::TAU), points, color, width);
}

// left and above are distances from p to the text's left edge and baseline. The text is centred on
// p when width is twice left, as in 90 and 180.
void centred_text(plume::Canvas& canvas, Vector2 p, float left, float above, float width, const std::string& text,
                  int size, Color color) {
    canvas.draw_string({p.x - left, p.y - above}, text, size, color, plume::TextAlign::CENTER, width, width);
}

// The record keys read for every enemy every frame, hashed once.
struct Keys {
    // A key's text has to match the record's spelling exactly. A mismatch raises no error: the
    // helpers below would simply return their fallback.
    plume::HashedKey pos{"pos"}, type{"type"}, phase{"phase"}, flash{"flash"}, radius{"radius"},
        visual_scale{"visual_scale"}, corruption{"corruption_effect"}, windup_remaining{"windup_remaining"},
        windup_duration{"windup_duration"}, appearance{"appearance"}, special_scale{"special_scale"},
        special_tint{"special_tint"}, dazed{"dazed"}, rare{"rare"}, rare_tint{"rare_tint"}, rare_label{"rare_label"},
        hp{"hp"}, max_hp{"max_hp"}, boss{"boss"}, rush_windup{"rush_windup"}, rush_active{"rush_active"},
        rush_dir{"rush_dir"}, anim_trait{"anim_trait"}, story_name{"story_name"}, phase_dash_fx{"phase_dash_fx"};
};
// A static inside a function is built on first use, so it does not depend on the order in which
// other files set up their globals.
const Keys& K() {
    static const Keys keys;
    return keys;
}

// Works on a pointer into the record, so a missing key costs one lookup and gives the fallback
// without copying or inserting anything.
double real(const plume::Dictionary& e, const plume::HashedKey& key, double fallback) {
    const plume::Variant* v = e.find(key);
    return v ? v->as_float(fallback) : fallback;
}

bool flag(const plume::Dictionary& e, const plume::HashedKey& key) {
    const plume::Variant* v = e.find(key);
    return v && v->booleanize();
}

// A value that is not a string counts as no match and is not converted to text first.
bool text_is(const plume::Dictionary& e, const plume::HashedKey& key, std::string_view text) {
    const plume::Variant* v = e.find(key);
    return v && v->is_string() && v->str() == text;
}

Color colour(const plume::Dictionary& e, const plume::HashedKey& key, Color fallback) {
    const plume::Variant* v = e.find(key);
    return v ? v->as_color(fallback) : fallback;
}

// Red, green and blue of the tint times the hit tint; alpha stays the tint's times the hit's.
Color rgb_times(Color a, Color b) { return a * b; }

}  // namespace

// Takes the record by value and passes it on by reference; code that already holds a record can
// call draw_enemy_record and spare the copy.
void RuntimeRender::draw_enemy(plume::Dictionary e) { draw_enemy_record(e); }

// The order sets the layers: windup warning, body, then shared marks on top. The canvas transform
// is changed for the body alone and put back before the marks, which keeps them upright and at
// normal size.
void RuntimeRender::draw_enemy_record(const plume::Dictionary& e) {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    const Keys& k = K();
    const plume::Variant* at = e.find(k.pos);
    const Vector2 pos = at ? at->as_vector2() : Vector2();
    const double phase = real(e, k.phase, 0.0);
    // The body sways by up to one unit up and down. Windup, body and marks all use p, so they move
    // as one, while facing is taken from the unswayed position.
    const Vector2 p = pos + Vector2(0.0f, float(std::sin(phase)));
    const std::string facing = direction_from_vector(player_pos - pos);
    const Color hit = real(e, k.flash, 0.0) > 0.0 ? HIT_TINT : Color::white();
    const float radius = float(real(e, k.radius, 18.0));

    draw_enemy_windup(e, p, radius);

    // Body transform: the body and whatever it adds turn and scale about p together.
    const double s = std::max(0.7, real(e, k.visual_scale, 1.0));
    const bool upside_down = text_is(e, k.corruption, "upside_down");
    // The small tolerance lets an ordinary enemy, with scale 1 and not upside down, skip both
    // transform changes.
    const bool transformed = upside_down || std::fabs(s - 1.0) > 0.001;
    const plume::CanvasTransform world = canvas.transform();
    Vector2 body_at = p;
    if (transformed) {
        // Puts the canvas origin on the enemy, so turning and scaling happen about its own centre.
        // The world transform is applied to p first: if the world is only shifted by (100, 50), a
        // p of (10, 20) gives an origin of (110, 70).
        canvas.set_transform(world.xform(p), world.rotation + (upside_down ? float(plume::PI) : 0.0f),
                             world.scale * float(s));
        // The origin now carries the position, so the body is drawn at zero; passing p again would
        // shift it twice.
        body_at = Vector2();
    }
    draw_enemy_body(e, body_at, facing, hit);
    // Puts back the saved transform; without this the marks and whatever is drawn next would
    // inherit the turn and scale.
    if (transformed) canvas.set_transform(world.origin, world.rotation, world.scale);

    draw_enemy_marks(e, p, facing, radius);
}

void RuntimeRender::draw_enemy_windup(const plume::Dictionary& e, plume::Vector2 p, float radius) {
    const double remaining = real(e, K().windup_remaining, 0.0);
    // Written as a negated test so that a NaN timer also leaves here.
    if (!(remaining > 0.0)) return;
    plume::Canvas& canvas = *draw_canvas;
    // The lower limit avoids dividing by zero when a record holds a zero duration.
    const double duration = std::max(0.01, real(e, K().windup_duration, 0.3));
    // Runs from 0 at the start of the windup to 1 at the strike. With 0.1 left of 0.3 it is about
    // 0.67, which gives a disc alpha of 0.2 and an arc of about 240 degrees.
    const double progress = 1.0 - std::clamp(remaining / duration, 0.0, 1.0);
    // Keeps the warning 13 outside the body, with a floor of 26 for small ones: a radius of 18
    // gives 31, a radius of 10 gives 26.
    const float r = std::max(26.0f, radius + 13.0f);
    canvas.draw_circle(p, r, Color(1.0, 0.27, 0.13, 0.12 + 0.12 * progress));
    ring(canvas, p, r, 32, Color(1.0, 0.38, 0.18, 0.25), 2.0f);
    const float top = float(-plume::PI / 2);
    // Starts at the top and, as y grows downward, fills clockwise. The minimum of 0.02 of a turn,
    // about 7 degrees, makes the arc visible from the first frame.
    canvas.draw_arc(p, r, top, top + float(plume::TAU * std::max(0.02, progress)), 32, WINDUP_ARC, 3.0f);
}

// p is the zero point when draw_enemy_record has moved the canvas onto the enemy, so it is a place
// to draw at, not a world position. A body that needs the real position has to read it from the
// record.
void RuntimeRender::draw_enemy_body(const plume::Dictionary& e, plume::Vector2 p, const std::string& facing,
                                    plume::Color hit) {
    plume::Canvas& canvas = *draw_canvas;
    const Keys& k = K();
    const plume::Variant* type = e.find(k.type);
    // kind refers straight to the record's text in the usual case. kind_text is filled when the
    // type is not a string and has to outlive that reference. A missing type leaves kind empty,
    // which ends as Body::OTHER.
    const std::string kind_text = type && !type->is_string() ? type->as_string() : std::string();
    const std::string& kind = type && type->is_string() ? type->str() : kind_text;
    const double phase = real(e, k.phase, 0.0);
    const plume::Variant* appearance = e.find(k.appearance);
    const plume::Dictionary& none = no_entries();
    // Refers to the record's own appearance or to the shared empty dictionary, so no look is
    // copied; anything but a dictionary counts as no look.
    const plume::Dictionary& look = appearance && appearance->is_dictionary() ? appearance->dict() : none;

    const Body body = body_of(kind);
    if (body >= Body::SKELETON) {
        // The mega pack is asked before the expedition, so it wins a name both know. Returning
        // here skips the switch, so a claimed kind does not get the built-in body as well.
        if (content_megapack && content_megapack->is_content_enemy(kind)) return draw_content_enemy(e, p, hit);
        if (expedition_content && expedition_content->is_expedition_enemy(kind))
            return draw_expedition_enemy(e, p, facing, hit);
    }
    switch (body) {
        case Body::PERSON:
            draw_modular_humanoid(p, kind, facing, 2 * phase, true, kind == "child_zombie" ? 0.95 : 0.92, hit, true,
                                  none, look);
            if (kind == "vampire") draw_vampire_marks(p, facing);
            break;
        case Body::ANGRY_GUEST:
            draw_modular_humanoid(p, "angry_guest", facing, 2 * phase, true, 0.96, hit, true, none, look);
            break;
        case Body::PROPERTY_MANAGER: draw_property_manager_q(p, e, facing, hit); break;
        case Body::ASSISTANT: draw_qs_assistant(p, e, facing, hit); break;
        // Passes an empty look, so an appearance stored in the record has no effect on him.
        case Body::SUPERVISOR:
            draw_modular_humanoid(p, "supervisor", facing, 1.5 * phase, true, 1.55, hit, true, none, none);
            draw_boss_bar(e, p);
            centred_text(canvas, p, 90, 112, 180, "NIGHT SUPERVISOR", 12, hex("#e5e97a"));
            break;
        case Body::RAT:
            // The record's tint and the hit tint are multiplied, so a coloured rat still flushes
            // when struck; with no special_tint, white leaves the hit tint alone.
            draw_special_sprite("rat", p, real(e, k.special_scale, 0.8),
                                rgb_times(hit, colour(e, k.special_tint, Color::white())));
            break;
        case Body::DOG: draw_special_sprite(kind, p, real(e, k.special_scale, 1.0), hit); break;
        // The sprite's name differs from the kind here, "cart_enemy" for "cart", whereas dogs and
        // animatronics use their kind as the sprite name.
        case Body::CART: draw_special_sprite("cart_enemy", p, 0.9, hit); break;
        case Body::ALIEN:
            draw_special_sprite("alien", p, real(e, k.special_scale, 0.88),
                                rgb_times(hit, colour(e, k.special_tint, Color::white())));
            break;
        case Body::XENO_STALKER: {
            draw_special_sprite("xeno_stalker", p, real(e, k.special_scale, 1.04),
                                rgb_times(hit, colour(e, k.special_tint, Color::white())));
            // The tail is two lines meeting at (-38, 24), the second thinner. It takes the hit
            // tint as well, so it flashes together with the sprite.
            const Color tail = hex("#52615a") * hit;
            canvas.draw_line(p + Vector2(-17, 12), p + Vector2(-38, 24), tail, 4.0f);
            canvas.draw_line(p + Vector2(-38, 24), p + Vector2(-48, 13), tail, 3.0f);
            break;
        }
        case Body::GHOST: draw_ghost_enemy(p, e, hit); break;
        case Body::DEMON: draw_demon_enemy(p, e, hit); break;
        case Body::SKELETON: draw_skeleton_enemy(p, facing, hit); break;
        case Body::UFO_BOSS: draw_ufo_boss(p, e, hit); break;
        case Body::JOLLY_ROGER: draw_jolly_roger_pirate(e, p, facing, hit); break;
        case Body::ANIMATRONIC: draw_animatronic(e, kind, p, hit); break;
        case Body::OTHER: break;
    }
}

void RuntimeRender::draw_vampire_marks(plume::Vector2 p, const std::string& facing) {
    plume::Canvas& canvas = *draw_canvas;
    ring(canvas, p, 27, 24, Color(0.58, 0.08, 0.16, 0.28), 2.0f);
    // The ring shows from any side, but eyes and fangs belong to the face and are left out unless
    // he is turned to the viewer.
    if (facing != "front") return;
    const Color eye = hex("#ff4052"), fang = hex("#f5f0e8");
    canvas.draw_circle(p + Vector2(-5, -18), 1.6f, eye);
    canvas.draw_circle(p + Vector2(5, -18), 1.6f, eye);
    canvas.draw_line(p + Vector2(-3, -10), p + Vector2(-1, -6), fang, 1.3f);
    canvas.draw_line(p + Vector2(3, -10), p + Vector2(1, -6), fang, 1.3f);
}

void RuntimeRender::draw_animatronic(const plume::Dictionary& e, const std::string& kind, plume::Vector2 p,
                                     plume::Color hit) {
    plume::Canvas& canvas = *draw_canvas;
    const Keys& k = K();
    const double phase = real(e, k.phase, 0.0);
    const bool boss = flag(e, k.boss);
    // The default serves the bunny and the chicken. Being a boss enlarges the bear alone, from
    // 1.16 to 1.34; other bosses keep their normal scale.
    double scale = 1.02;
    if (kind == "animatronic_bear") scale = boss ? 1.34 : 1.16;
    else if (kind == "animatronic_fox") scale = 1.06;

    // The rush goes under the sprite, so the sprite covers where it starts.
    if (real(e, k.rush_windup, 0.0) > 0.0) {
        ring(canvas, p, float(28 + 4 * std::sin(18 * t)), 28, Color(1.0, 0.45, 0.18, 0.7), 3.0f);
        centred_text(canvas, p, 42, 58, 84, "RUSH", 9, hex("#ffb05a"));
    } else if (flag(e, k.rush_active)) {
        Vector2 d = e.get(k.rush_dir, Vector2()).as_vector2();
        // A direction of almost no length cannot be normalized, so it is replaced by left. The
        // streaks run against the direction, behind the body: a rush to the right, (1, 0), draws
        // the first from 10 to 38 left of p.
        d = d.length() < 0.01f ? Vector2(-1, 0) : d.normalized();
        canvas.draw_line(p - d * 10, p - d * 38, Color(1.0, 0.34, 0.12, 0.34), 7.0f);
        canvas.draw_line(p - d * 5 + Vector2(0, 8), p - d * 30 + Vector2(0, 8), Color(1.0, 0.65, 0.22, 0.24), 3.0f);
    }
    Vector2 at = p;
    // The sine is above 0.58 for about 30% of the time, so the jitter comes in short bursts of at
    // most 1.4 sideways. Adding phase keeps animatronics with different phases from twitching in
    // step.
    if (e.get(k.anim_trait, "").as_string() == "stutter" && std::sin(12 * t + phase) > 0.58)
        at.x += float(1.4 * std::sin(47 * t + 3 * phase));
    draw_special_sprite(kind, at, scale, hit);
    if (boss) {
        // Uses p, not the jittered position, so the bar and name stay steady while the sprite
        // stutters.
        draw_boss_bar(e, p);
        centred_text(canvas, p, 90, 78, 180, e.get(k.story_name, "ANIMATRONIC UNIT").as_string(), 11, hex("#e5e97a"));
    }
}

void RuntimeRender::draw_enemy_marks(const plume::Dictionary& e, plume::Vector2 p, const std::string& facing,
                                     float radius) {
    plume::Canvas& canvas = *draw_canvas;
    const Keys& k = K();
    // Asked here rather than by the drawing, which would take a copy of every record to say no.
    if (selected_game_mode == "backrooms") draw_backrooms_enemy_corruption(e, p, facing);
    if (real(e, k.dazed, 0.0) > 0.0) {
        ring(canvas, p + Vector2(0, -30), 15, 20, hex("#9de8f0"), 2.0f);
        centred_text(canvas, p, 24, 48, 48, "DAZED", 9, hex("#a8edf2"));
    }
    // The marks grow with the body's radius: at 18 the ring is drawn at 29, the faint disc at 23
    // and the label 42 above the centre.
    if (flag(e, k.rare)) {
        const Color c = colour(e, k.rare_tint, hex("#f0c85f"));
        ring(canvas, p, radius + 11, 28, c, 3.0f);
        canvas.draw_circle(p, radius + 5, Color(c, 0.08f));
        centred_text(canvas, p, 52, radius + 24, 104, e.get("rare_label", "RARE").as_string(), 10, c);
    }
    const double hp = real(e, k.hp, 0.0), max_hp = real(e, k.max_hp, 0.0);
    // Bosses are left out here. Others show the bar once they are hurt, so full health hides it,
    // and a record with neither value compares 0 with 0 and gets none.
    if (!flag(e, k.boss) && hp < max_hp) {
        const Vector2 corner(p.x - 18, p.y - 42);
        canvas.draw_rect(plume::Rect2(corner, Vector2(36, 4)), HP_BACK, true);
        // The clamp keeps the fill inside its 36 wide back even when hp is negative: 12 of 48
        // gives 9. The test of max_hp guards the division.
        const double ratio = max_hp > 0.0 ? std::clamp(hp / max_hp, 0.0, 1.0) : 0.0;
        canvas.draw_rect(plume::Rect2(corner, Vector2(float(36 * ratio), 4)), HP_FILL, true);
    }
}

void RuntimeRender::draw_backrooms_enemy_corruption(plume::Dictionary e, plume::Vector2 p, const std::string& facing) {
    // draw_enemy_marks already asks for this mode before calling; the test here covers a direct
    // call.
    if (!draw_canvas || selected_game_mode != "backrooms") return;
    plume::Canvas& canvas = *draw_canvas;
    const std::string effect = e.get("corruption_effect", "").as_string();
    if (effect == "wrong_part") {
        const std::string kind = e.get("type", "").as_string();
        // The angry guest is named separately because is_person_kind does not list it, although it
        // is built from the same kind of parts. Without the sprite library there is no recipe to
        // take parts from.
        if (!sprite_lib || !(is_person_kind(kind) || kind == "angry_guest")) return;
        // A foot where the head is and a shrunken pale head at the feet, from the plain recipe.
        const plume::DictionaryView recipe = sprite_lib->get_archetype(kind);
        const plume::Dictionary parts{{"left_foot", recipe.get("left_foot").as_string()},
                                      {"head", recipe.get("head").as_string()}};
        draw_modular_part(parts, "left_foot", facing, p, Vector2(0, -31), 0.95, Color::white());
        draw_modular_part(parts, "head", facing, p, Vector2(0, 29), 0.72, Color(1.0, 0.82, 0.82, 0.78));
        return;
    }
    // "upside_down" also leaves here, since draw_enemy_record has already dealt with it by turning
    // the body.
    if (effect != "static_bw" && effect != "rainbow_static") return;
    // Six bars 12 apart cover the body from about 34 above p to 30 below. Adding k inside the
    // sines gives each bar its own sway.
    for (int k = 0; k < 6; ++k) {
        const double top = -34 + 12 * k + 3 * std::sin(8 * t + k);
        // Moves and narrows a bar at once. A w of 10 puts its left edge at -13 with a width of 36,
        // a w of -10 at -33 with the same width, so the bars look torn to either side.
        const double w = 10 * std::sin(11 * t + 2.3 * k);
        Color c;
        if (effect == "static_bw") c = k % 2 == 0 ? Color(0.9, 0.9, 0.9, 0.58) : Color(0.04, 0.04, 0.04, 0.68);
        else c = Color::from_hsv(float(std::fmod(0.4 * t + 0.17 * k, 1.0)), 0.85f, 0.95f, 0.62f);
        canvas.draw_rect(plume::Rect2(p.x + float(-23 + w), p.y + float(top), float(46 - std::fabs(w)), 4), c, true);
    }
}

void RuntimeRender::draw_ghost_shape(plume::Vector2 center, double scale, plume::Color tint, double phase,
                                     double dash_fx) {
    if (!draw_canvas) return;
    const float s = float(scale);
    // Opacity breathes between 62% and 94% of the tint's own alpha, so a tint of 0.66 runs from
    // about 0.41 to 0.62. The clamp keeps a faint tint visible and a solid one see-through.
    double alpha = std::clamp(tint.a * (0.78 + 0.16 * std::sin(3.6 * t + phase)), 0.18, 0.86);
    // Applied after the clamp, so a dash can lift the ghost above the usual 0.86, up to 0.94.
    if (dash_fx > 0.0) alpha = std::min(0.94, alpha + 0.2);
    const float a = float(alpha);
    const Color body(tint.r, tint.g, tint.b, a);
    const Color edge(std::min(1.0f, tint.r * 1.1f), std::min(1.0f, tint.g * 1.1f), std::min(1.0f, tint.b * 1.1f),
                     std::min(0.92f, a + 0.14f));
    const Color eyes(0.08, 0.16, 0.2, std::min(1.0f, a + 0.22f));
    // The float up and down grows with scale. The parts are placed from c, not from center, so the
    // whole figure moves as one.
    const Vector2 c = center + Vector2(0.0f, float(3.2 * scale * std::sin(2.8 * t + phase)));
    // Turns the shape's own units into canvas positions around c. At scale 2, (0, -11) lands 22
    // above c.
    auto at = [&](double x, double y) { return c + Vector2(float(x), float(y)) * s; };

    // Drawn first so that the body covers most of it, leaving a faint smear low on the left.
    if (dash_fx > 0.0) draw_oval(at(-13, 7), Vector2(24, 16) * s, Color(tint, 0.1f));
    draw_oval(at(0, -11), Vector2(16, 17) * s, body);
    draw_oval(at(0, 8), Vector2(18, 25) * s, body);
    // Three lumps form the hem at x -12, 0 and 12. Adding i to the sine delays each one, so a
    // ripple passes along it.
    for (int i = 0; i < 3; ++i)
        draw_canvas->draw_circle(at(-12 + 12 * i, 29 + 3 * std::sin(4.1 * t + phase + i)), 7 * s, body);
    draw_oval(at(-5, -13), Vector2(2.2f, 3.6f) * s, eyes);
    draw_oval(at(5, -13), Vector2(2.2f, 3.6f) * s, eyes);
    // With y growing downward, angles from just above 0 to just below pi trace the lower half of a
    // circle. The width stays at 1 or more so that a small ghost keeps its outline.
    draw_canvas->draw_arc(at(0, -2), 18 * s, 0.12f, float(plume::PI - 0.12), 18, edge, std::max(1.0f, 1.3f * s));
}

void RuntimeRender::draw_ghost_enemy(plume::Vector2 p, plume::Dictionary e, plume::Color hit_tint) {
    const Color base = colour(e, K().special_tint, hex("#b9e8f1"));
    // The tint's own alpha is dropped for a fixed 0.66, so special_tint changes a ghost's colour
    // but not how transparent it is.
    const Color tint(base.r * hit_tint.r, base.g * hit_tint.g, base.b * hit_tint.b, 0.66f * hit_tint.a);
    draw_ghost_shape(p, real(e, K().special_scale, 1.0), tint, real(e, K().phase, 0.0),
                     real(e, K().phase_dash_fx, 0.0));
}

void RuntimeRender::draw_demon_shape(plume::Vector2 center, double scale, plume::Color tint, double phase) {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    const float s = float(scale);
    const Vector2 c = center + Vector2(0.0f, float(1.5 * scale * std::sin(2.4 * t + phase)));
    auto at = [&](double x, double y) { return c + Vector2(float(x), float(y)) * s; };
    const Color dark = hex("#24181b"), horn = hex("#d6c8a4"), ember = hex("#ff7a2e");

    // Four embers, a quarter turn apart, circle on a path 24 wide and 13 high to each side, which
    // reads as an orbit seen at a slant. They come before the body, so it hides those passing
    // across it.
    for (int i = 0; i < 4; ++i) {
        const double a = 1.8 * t + phase + i * plume::PI / 2;
        canvas.draw_circle(at(24 * std::cos(a), 13 * std::sin(a) + 5), 2.4f * s, Color(ember, 0.52f));
    }
    draw_oval(at(0, 7), Vector2(19, 24) * s, dark);
    draw_oval(at(0, -14), Vector2(14, 15) * s, tint);
    // Draws horn, arm, leg and eye once per side by flipping the sign of x. They follow the torso
    // and head ovals and so lie over them.
    for (float side : {-1.0f, 1.0f}) {
        canvas.draw_colored_polygon({at(-10 * side, -25), at(-24 * side, -38), at(-17 * side, -18)}, horn);
        canvas.draw_line(at(15 * side, 0), at(27 * side, 18), tint, 6 * s);
        canvas.draw_line(at(8 * side, 27), at(12 * side, 43), dark, 7 * s);
        canvas.draw_circle(at(5 * side, -16), 2 * s, hex("#ffd24a"));
    }
    ring(canvas, c, 27 * s, 24, Color(ember, 0.18f), 2 * s);
}

void RuntimeRender::draw_demon_enemy(plume::Vector2 p, plume::Dictionary e, plume::Color hit_tint) {
    // The tint colours the head and arms alone; a record without special_tint gets the dark red.
    // The hit tint reaches the demon through this product, so its dark body, horns and eyes do not
    // flash.
    draw_demon_shape(p, real(e, K().special_scale, 1.0), colour(e, K().special_tint, hex("#b63228")) * hit_tint,
                     real(e, K().phase, 0.0));
}

void RuntimeRender::draw_jolly_roger_pirate(plume::Dictionary e, plume::Vector2 p, const std::string& facing,
                                            plume::Color hit_tint) {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    // Mirrors the eye patch and cutlass when he faces left; front, back and right all use the
    // unmirrored side.
    const float s = facing == "left" ? -1.0f : 1.0f;
    auto at = [&](float x, float y) { return p + Vector2(x, y); };
    const Color brim = hex("#d9c56b") * hit_tint, ink = hex("#20262a"), patch = hex("#11171c");

    canvas.draw_circle(at(0, 18), 54, Color(0.32, 0.76, 0.73, 0.09));
    // Comes after the halo and before the hat, patch and cutlass, which are placed by fixed
    // offsets fitted over a body of this scale. Changing 1.62 means moving them too.
    draw_modular_humanoid(p, "jolly_roger", facing, 1.4 * real(e, K().phase, 0.0), true, 1.62, hit_tint, true);
    // The two-peaked hat with its skull badge.
    canvas.draw_colored_polygon({at(-34, -42), at(-18, -66), at(0, -50), at(18, -66), at(34, -42), at(0, -48)},
                                hex("#151b22") * hit_tint);
    canvas.draw_line(at(-38, -42), at(38, -42), brim, 5.0f);
    canvas.draw_circle(at(0, -51), 7, hex("#e6e0c3") * hit_tint);
    canvas.draw_circle(at(-2, -53), 1.4f, ink);
    canvas.draw_circle(at(2, -53), 1.4f, ink);
    canvas.draw_line(at(-4, -47), at(4, -47), ink, 1.4f);
    canvas.draw_line(at(-10 * s, -29), at(10 * s, -20), patch, 2.0f);
    canvas.draw_circle(at(6 * s, -25), 4, patch);
    // The cutlass on the side he faces.
    const Vector2 g = at(18 * s, 8);
    canvas.draw_line(g, g + Vector2(10 * s, -5), hex("#9b6f3e"), 5.0f);
    canvas.draw_line(g + Vector2(5 * s, -10), g + Vector2(15 * s, 0), brim, 3.0f);
    std::vector<Vector2> blade;
    for (int i = 0; i <= 8; ++i) {
        const double u = i / 8.0;
        // Nine points run from (11, -7) to (53, -30) off the grip. The sine is zero at both ends
        // and adds 7 downward in the middle, so the halfway point sits at -11.5 and not at the
        // straight line's -18.5, which gives the blade its curve.
        blade.push_back(g + Vector2(float(s * (11 + 42 * u)), float(-7 - 23 * u + 7 * std::sin(plume::PI * u))));
    }
    canvas.draw_polyline(blade, hex("#e8f1ee") * hit_tint, 4.0f);
    draw_boss_bar(e, p);
    centred_text(canvas, p, 115, 98, 230, "JOLLY ROGER // FLOOR 100 PIRATE", 12, hex("#dce776"));
}

}  // namespace marrowby
