// The settings screen: one panel per setting, the manual update check and, in development builds,
// the multiplayer server selector. A release anywhere in a row works; the arrows only show which
// half steps which way.
#include <algorithm>
#include <cmath>

#include "game/update_manager.hpp"
#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/story/runtime_story.hpp"

namespace marrowby {

namespace {

using plume::Color;
using plume::Rect2;
using plume::TextAlign;

// A stepped row shows a value between two arrows, the others a plain ON or OFF. default_on is read
// only for the ON/OFF rows.
struct SettingLine {
    const char* label;
    const char* key;
    bool stepped;
    bool default_on;
};

// The order is part of the contract: draw_settings pairs row i with rectangle i from
// settings_rects(). It also treats index 0 as the sound volume and index 2 as the graphics
// quality, so reordering or inserting rows means changing those tests too.
constexpr SettingLine SETTING_LINES[] = {
    {"SFX VOLUME", "sfx_volume", true, false},
    {"MUSIC VOLUME", "music_volume", true, false},
    {"GRAPHICS QUALITY", "graphics", true, false},
    {"SCREEN SHAKE", "shake", false, true},
    {"DAMAGE NUMBERS", "damage_numbers", false, true},
    {"VIBRATION", "vibration", false, true},
    {"COLLISION DEBUG", "collision_debug", false, false},
    {"NETWORK LATENCY HUD", "show_network_latency", false, false},
};

const Color ROW_FILL = Color::from_hex("#10191d");
const Color ROW_OUTLINE = Color::from_hex("#53656a");
const Color LABEL = Color::from_hex("#dfe5e1");
const Color ARROW = Color::from_hex("#75ccd5");
const Color VALUE = Color::from_hex("#dfe970");
const Color OFF = Color::from_hex("#7a898b");
const Color FOOTER = Color::from_hex("#9aa9aa");

// The fraction is cut after the nudge: 0.29 times 100 comes out just under 29 and would otherwise
// read 28%. A non-finite value shows 0%, and the clamp keeps huge ones inside the range the
// integer cast can hold.
std::string percent_text(const plume::Variant& v, double fallback) {
    // Stored tenths such as 0.3 sit a hair under their percentage; the nudge keeps the cut honest.
    const double share = v.as_float(fallback) * 100.0 + 1e-9;
    return plume::fmt("%d%%", std::isfinite(share) ? int64_t(std::clamp(share, -1e9, 1e9)) : int64_t(0));
}

}  // namespace

// Painted back to front: background and camera overlay first, then header, button and rows on top
// of them.
void RuntimeStory::draw_settings() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    draw_security_background();
    draw_cctv_overlay();
    draw_header("SETTINGS");

    const Rect2 update = settings_update_rect();
    draw_button(update, "CHECK UPDATE", false, 14);
    // Without an update manager only the status text is missing; the button is still drawn.
    if (update_manager) {
        // The release checker's last outcome, right-aligned against the button.
        canvas.draw_string({update.position.x - 14, update.position.y + update.size.y / 2 + 5},
                           update_manager->status_label(), 13, FOOTER, TextAlign::RIGHT, -1.0f, 330.0f);
    }

    // Anything stored under "settings" that is not a dictionary is treated as empty, so each row
    // shows its default and the screen still draws.
    const plume::Variant stored = save_data.get("settings", plume::Dictionary());
    const plume::Dictionary settings = stored.is_dictionary() ? stored.as_dictionary() : plume::Dictionary();
    const plume::Array rows = settings_rects();
    for (size_t i = 0; i < rows.size(); ++i) {
        const Rect2 r = rows[i].as_rect2();
        const float baseline = r.position.y + r.size.y / 2 + 7;
        draw_panel(r, ROW_FILL, ROW_OUTLINE, 2.0);
        // A rectangle beyond the eight table rows is the server selector. This has to be known
        // before SETTING_LINES[i] is touched, and the conditions below test selector first for the
        // same reason: the index would run past the table.
        const bool selector = i >= std::size(SETTING_LINES);
        const char* label = selector ? "DEV MULTIPLAYER SERVER" : SETTING_LINES[i].label;
        // The label starts 18 in and may take up to half the row less 30, so it stops 12 short of
        // the left arrow.
        canvas.draw_string({r.position.x + 18, baseline}, label, 18, LABEL, TextAlign::LEFT, -1.0f, r.size.x / 2 - 30);
        if (selector || SETTING_LINES[i].stepped) {
            // The text has three sources: the server environment, the graphics name in capitals,
            // or a percentage. A volume never saved shows 80% for sound and 55% for music.
            std::string shown;
            if (selector) shown = multiplayer_environment_label();
            else if (i == 2) shown = plume::to_upper(settings.get("graphics", "High").as_string());
            else shown = percent_text(settings.get(SETTING_LINES[i].key, i == 0 ? 0.8 : 0.55), i == 0 ? 0.8 : 0.55);
            // The arrows mark the right half of the row, with the value centred between them. A
            // 600-wide row at x 340 has arrows at 640 and 896, and the value's box runs from 664
            // to 884.
            const float left_arrow = r.position.x + r.size.x / 2, right_arrow = r.end().x - 44;
            canvas.draw_string({left_arrow, baseline + 1}, "<", 22, ARROW);
            canvas.draw_string({left_arrow + 24, baseline}, shown, 20, VALUE, TextAlign::CENTER,
                               right_arrow - left_arrow - 36, right_arrow - left_arrow - 40);
            canvas.draw_string({right_arrow, baseline + 1}, ">", 22, ARROW);
        } else {
            // A key missing from the save falls back to the table's default, so shake, damage
            // numbers and vibration read ON until they are switched off.
            const bool on = settings.get(SETTING_LINES[i].key, SETTING_LINES[i].default_on).booleanize();
            canvas.draw_string({r.end().x - 24, baseline}, on ? "ON" : "OFF", 20, on ? VALUE : OFF, TextAlign::RIGHT);
        }
    }

    const std::string footer =
        mp_network_selector_enabled
            ? plume::fmt("DEV ONLY // %s // F8 switches SandBox / Live. Public Release APKs never show this control.",
                         mp_server_url)
            : std::string(
                  "Graphics controls map detail layers, lighting pools, and overlay effects. Pixel-art source "
                  "files remain unchanged.");
    canvas.draw_string({0, 690}, footer, 13, FOOTER, TextAlign::CENTER, 1280.0f, 1200.0f);
}

}  // namespace marrowby
