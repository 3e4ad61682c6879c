// The vault button of the shift view: a hurdle glyph and two lines saying whether a vault would go.
#include <cmath>

#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/layout/runtime_layout.hpp"

namespace marrowby {

using plume::Color;
using plume::Rect2;
using plume::Vector2;

namespace {

struct VaultTexts {
    std::string label;
    std::string detail;
};

}  // namespace

void RuntimeLayout::draw_parkour_vault_control() {
    plume::Canvas* canvas = draw_canvas;
    if (!canvas || !parkour_unlocked()) return;
    const bool ready = parkour_action_available();
    VaultTexts t;
    if (parkour_cooldown > 0.0)
        t = {plume::format("VAULT // %ds", {int64_t(std::ceil(parkour_cooldown))}), "RECOVERING"};
    else if (player_dazed_timer > 0.0) t = {"VAULT DISABLED", "OFFICER DAZED"};
    else if (parkour_is_driving_or_parking()) t = {"VAULT DISABLED", "VEHICLE TASK"};
    else if (game_paused || upgrade_open || backrooms_exit_choice_open) t = {"VAULT PAUSED", "CLOSE CURRENT OVERLAY"};
    else t = {"VAULT READY", "FACE A SHORT OBSTACLE"};

    const Rect2 r = parkour_vault_rect();
    const Color accent = Color::from_hex(ready ? "#75ccd5" : "#53656a");
    canvas->draw_rect(r, Color(0.02f, 0.03f, 0.035f, ready ? 0.9f : 0.78f));
    canvas->draw_rect(r, accent, false, 3);

    // The hurdle: a bar on two posts, the arc of the jump over it and the officer's dot at its top.
    const Vector2 g = r.position + Vector2(30, r.size.y * 0.5f + 8);
    canvas->draw_line(g + Vector2(-13, 0), g + Vector2(13, 0), accent, 3);
    canvas->draw_line(g + Vector2(-10, 0), g + Vector2(-10, 9), accent, 2);
    canvas->draw_line(g + Vector2(10, 0), g + Vector2(10, 9), accent, 2);
    canvas->draw_arc(g + Vector2(0, -4), 15, float(plume::PI) * 1.1f, float(plume::PI) * 1.9f, 12, accent, 2);
    canvas->draw_circle(g + Vector2(0, -19), 3, accent);

    const float tx = r.position.x + 54;
    const float tw = r.size.x - 62;
    canvas->draw_string({tx, r.position.y + 24}, t.label, 13,
                        ready ? Color(0.9f, 0.94f, 0.92f) : Color(0.6f, 0.65f, 0.66f), plume::TextAlign::LEFT, -1.0f,
                        tw);
    canvas->draw_string({tx, r.position.y + 40}, t.detail, 8, accent, plume::TextAlign::LEFT, -1.0f, tw);
}

}  // namespace marrowby
