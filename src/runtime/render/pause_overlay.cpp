// The paused shift's modal: the pause menu, or the quick settings that change the settings screen's
// values without leaving the shift. Both are drawn in the rectangles the pointer dispatch tests.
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
using plume::Rect2;
using plume::TextAlign;

using render_palette::hex;

const Color CO_OP_NOTE = Color::from_hex("#efbd82");
const Color PLAIN_NOTE = Color::from_hex("#9dacaf");
const Color HEADING = Color::from_hex("#e5ea79");

// The key is the name looked up in the saved settings, and stepped picks between a value shown
// between arrows and a plain ON or OFF.
struct SettingRow {
    const char* label;
    const char* key;
    bool stepped;  // shown between arrows: a tap left or right steps it
};

// Order matters: row i is drawn in rectangle i of pause_settings_rects(), and the draw loop treats
// index 2 as text instead of a percentage. Moving GRAPHICS QUALITY means changing that index too.
constexpr SettingRow QUICK_SETTING_ROWS[] = {
    {"SFX VOLUME", "sfx_volume", true},
    {"MUSIC VOLUME", "music_volume", true},
    {"GRAPHICS QUALITY", "graphics", true},
    {"SCREEN SHAKE", "shake", false},
    {"DAMAGE NUMBERS", "damage_numbers", false},
    {"VIBRATION", "vibration", false},
    {"COLLISION DEBUG", "collision_debug", false},
    {"NETWORK LATENCY HUD", "show_network_latency", false},
};

// A value of 0.29 times 100 comes out as 28.999999999999996, which an integer cut would show as
// 28%; with the nudge it shows 29%.
std::string percent_of(const plume::Variant& v) {
    // Stored tenths such as 0.29 sit a hair under their percentage; the nudge keeps the cut honest.
    const double share = v.as_float(0.0) * 100.0 + 1e-9;
    // Casting a double outside the int64 range is undefined, so the share is clamped first, and
    // infinity or NaN reads as 0%.
    return plume::fmt("%d%%", std::isfinite(share) ? int64_t(std::clamp(share, -1e9, 1e9)) : int64_t(0));
}

}  // namespace

void RuntimeRender::draw_pause_overlay() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    canvas.draw_rect(Rect2(0, 0, float(W), float(H)), Color(0.005, 0.01, 0.012, 0.78), true);
    // Co-op changes the wording, the note colour and the abandon button, because the shared shift
    // goes on behind this modal.
    const bool co_op = mp_game_active;

    if (!pause_settings_open) {
        canvas.draw_string({0, 246}, co_op ? "YOUR SHIFT IS STILL LIVE" : "PATROL TEMPORARILY SUSPENDED", 34, HEADING,
                           TextAlign::CENTER, float(W), float(W) - 80);
        canvas.draw_string({0, 286},
                           co_op ? "Co-op keeps running. Find a safe spot before opening this menu."
                                 : "Management has been notified unnecessarily.",
                           17, co_op ? CO_OP_NOTE : PLAIN_NOTE, TextAlign::CENTER, float(W), float(W) - 80);
        draw_button(PAUSE_RESUME_RECT, co_op ? "RETURN TO PATROL" : "RESUME PATROL", true, 20);
        draw_button(PAUSE_SETTINGS_RECT, "SETTINGS", true, 20);
        // The armed flag counts only in co-op, where leaving takes a second tap. Solo play shows
        // the plain button whatever the flag holds.
        if (co_op && pause_abandon_armed) {
            draw_button(PAUSE_ABANDON_RECT, "LEAVE THE SHIFT", true, 20);
            canvas.draw_string({0, 590}, "Tap LEAVE THE SHIFT again to go. Your crew plays on without you.", 16,
                               render_palette::WARNING, TextAlign::CENTER, float(W), float(W) - 80);
        } else {
            draw_button(PAUSE_ABANDON_RECT, "ABANDON SHIFT", false, 20);
        }
        // The menu and the quick settings share the same screen area, so the menu branch must end
        // here.
        return;
    }

    canvas.draw_string({0, 150}, co_op ? "LIVE SHIFT // QUICK SETTINGS" : "PAUSED // QUICK SETTINGS", 30, HEADING,
                       TextAlign::CENTER, float(W), float(W) - 80);
    canvas.draw_string({0, 182},
                       co_op ? "Your co-op shift keeps running. You can still take damage."
                             : "Adjust settings without leaving the shift.",
                       16, co_op ? CO_OP_NOTE : PLAIN_NOTE, TextAlign::CENTER, float(W), float(W) - 80);

    const plume::Dictionary settings = save_data.get("settings", plume::Dictionary()).as_dictionary();
    const plume::Array rows = pause_settings_rects();
    // The shorter list sets the count, so a rectangle without a row, or a row without a rectangle,
    // is skipped and neither is read past its end.
    for (size_t i = 0; i < std::min(rows.size(), std::size(QUICK_SETTING_ROWS)); ++i) {
        const Rect2 r = rows[i].as_rect2();
        const SettingRow& row = QUICK_SETTING_ROWS[i];
        const float baseline = r.position.y + r.size.y / 2 + 6;
        draw_panel(r, hex("#10191d"), hex("#53656a"), 2.0);
        // The label starts 18 in and may take half the row less 30, so it stops 12 short of the
        // middle, where the value column begins.
        canvas.draw_string({r.position.x + 18, baseline}, row.label, 17, hex("#dfe5e1"), TextAlign::LEFT, -1.0f,
                           r.size.x / 2 - 30);
        const plume::Variant value = settings.get(row.key);
        if (row.stepped) {
            const std::string shown = i == 2 ? plume::to_upper(value.as_string()) : percent_of(value);
            // For a row at x 300 that is 600 wide, the arrows stand at 600 and 856, and the value
            // is centred from 624 across 220 with its text held to 216, clear of both.
            const float left_arrow = r.position.x + r.size.x / 2, right_arrow = r.end().x - 44;
            canvas.draw_string({left_arrow, baseline + 1}, "<", 22, hex("#75ccd5"));
            canvas.draw_string({left_arrow + 24, baseline}, shown, 20, hex("#dfe970"), TextAlign::CENTER,
                               right_arrow - left_arrow - 36, right_arrow - left_arrow - 40);
            canvas.draw_string({right_arrow, baseline + 1}, ">", 22, hex("#75ccd5"));
        } else {
            const bool on = value.booleanize();
            canvas.draw_string({r.end().x - 24, baseline}, on ? "ON" : "OFF", 20, on ? hex("#dfe970") : hex("#7a898b"),
                               TextAlign::RIGHT);
        }
    }
    draw_button(QUICK_SETTINGS_BACK_RECT, co_op ? "BACK TO SHIFT MENU" : "BACK TO PAUSE MENU", true, 17);
}

}  // namespace marrowby
