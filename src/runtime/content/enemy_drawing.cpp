// The content pack's threats: each kind's sprite at its size, the incident mark the containment
// equipment puts on a threat, and a boss's bar, name and phase.
#include <string>

#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/content/runtime_content.hpp"
#include "game/content_megapack.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

using plume::Color;
using plume::Vector2;

double sprite_scale(const std::string& kind, bool boss) {
    if (boss) return kind == "board_chair_anomaly" ? 1.62 : 1.45;
    if (kind == "audit_gremlin") return 0.82;
    if (kind == "rift_leech") return 1.08;
    return 1.0;
}

void centred_text(plume::Canvas& canvas, Vector2 p, float left, float above, float width, const std::string& text,
                  int size, Color color) {
    canvas.draw_string({p.x - left, p.y - above}, text, size, color, plume::TextAlign::CENTER, width, width);
}

}  // namespace

void RuntimeContent::draw_content_enemy(plume::Dictionary e, plume::Vector2 p, plume::Color hit_tint) {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    static const plume::HashedKey TYPE("type"), BOSS("boss"), MARKED("incident_marked"), RADIUS("radius"),
        BOSS_PHASE("content_boss_phase");
    const std::string kind = e.get(TYPE, "").as_string();
    const bool boss = e.get(BOSS, false).booleanize();
    draw_special_sprite(kind, p, sprite_scale(kind, boss), hit_tint);

    if (e.get(MARKED, false).booleanize()) {
        const float radius = float(e.get(RADIUS, 18.0).as_float(18.0));
        const Color mark = Color::from_hex("#79d7d0");
        canvas.draw_arc(p, radius + 15, 0.0f, float(plume::TAU), 32, mark, 3.0f);
        centred_text(canvas, p, 55, radius + 30, 110, "INCIDENT MARK", 9, mark);
    }
    if (!boss) return;
    draw_boss_bar(e, p);
    // A record from a server snapshot carries no phase: it shows the first.
    const float top = float(e.get(RADIUS, 48.0).as_float(48.0));
    const std::string name = content_megapack ? content_megapack->enemy_name(kind) : kind;
    // Above the incident mark's label while the boss carries one.
    const float name_above = e.get(MARKED, false).booleanize() ? top + 47 : top + 36;
    centred_text(canvas, p, 120, name_above, 240, name, 11, Color::from_hex("#efc85e"));
    // Under the bar, between it and the body: over it, the label would sit on the bar's top half.
    centred_text(canvas, p, 45, top + 8, 90, plume::format("PHASE %d", {e.get(BOSS_PHASE, int64_t(1)).as_int(1)}), 9,
                 Color::from_hex("#d9b8ff"));
}

}  // namespace marrowby
