// The player's settings live in the save's "settings" record, so they travel with the save and its
// copies. Both the settings screen and the pause menu's quick settings change them through here.
#include <algorithm>
#include <array>
#include <cmath>

#include "game/update_manager.hpp"
#include "plume/log.hpp"
#include "runtime/session/runtime_session.hpp"

namespace marrowby {

using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

namespace {

constexpr std::array<const char*, 4> GRAPHICS_LEVELS{"Low", "Medium", "High", "Ultra"};

}  // namespace

// The order is the row number: apply_setting_row treats rows 0 and 1 as volumes, row 2 as graphics
// and the rest as switches, so a key that moves here needs its branch there moved too.
const std::array<const char*, 8> RuntimeSession::SETTING_KEYS{"sfx_volume",      "music_volume",        "graphics",
                                                              "shake",           "damage_numbers",      "vibration",
                                                              "collision_debug", "show_network_latency"};

// Hands back a handle on the record inside the save, so the setters below change the save without
// writing the record back. A missing or non-dictionary entry is first replaced by an empty record.
plume::Dictionary RuntimeSession::settings_record() {
    Variant* have = save_data.find("settings");
    if (have && have->is_dictionary()) return have->as_dictionary();
    Dictionary fresh;
    save_data.set("settings", fresh);
    return fresh;
}

void RuntimeSession::adjust_setting_value(const std::string& key, plume::Vector2 pos, plume::Rect2 rect) {
    Dictionary settings = settings_record();
    const Variant stored = settings.get(key, 0.8);
    double value = stored.is_int() || stored.is_float() ? stored.as_float() : 0.8;
    // A NaN would pass through the clamp below and be stored, so anything not finite restarts from
    // the default.
    if (!std::isfinite(value)) value = 0.8;
    value += pos.x < rect.get_center().x ? -0.1 : 0.1;
    // Snaps to the nearest tenth, so steps don't pile up rounding error: a stored 0.42 raised to
    // 0.52 gives floor(5.7) = 5, stored as 0.5.
    value = std::clamp(std::floor(value / 0.1 + 0.5) * 0.1, 0.0, 1.0);
    settings.set(key, value);
}

void RuntimeSession::cycle_graphics_setting(plume::Vector2 pos, plume::Rect2 rect) {
    Dictionary settings = settings_record();
    const Variant stored = settings.get("graphics", "High");
    // High stands in for a stored value that is not a string or matches no level.
    int index = 2;
    for (size_t i = 0; i < GRAPHICS_LEVELS.size(); ++i)
        if (stored.is_string() && stored.str() == GRAPHICS_LEVELS[i]) index = int(i);
    const bool back = pos.x < rect.position.x + 0.7f * rect.size.x;
    // Adding 3 modulo 4 is one step back without going negative: Low (0) wraps to Ultra (3), and
    // High (2) becomes Medium (1).
    index = (index + (back ? 3 : 1)) % 4;
    settings.set("graphics", GRAPHICS_LEVELS[size_t(index)]);
}

void RuntimeSession::toggle_setting(const std::string& key) {
    Dictionary settings = settings_record();
    // A key not stored yet flips from its default, so the first toggle of shake stores false and
    // that of collision_debug stores true.
    const bool default_on = key != "collision_debug" && key != "show_network_latency";
    settings.set(key, !settings.get(key, default_on).booleanize());
}

// Changes the record only; the caller must follow with settings_changed to apply and save it. True
// means the row exists, even if a volume was already at its limit.
bool RuntimeSession::apply_setting_row(int64_t row, plume::Vector2 pos, plume::Rect2 rect) {
    if (row < 0 || row >= int64_t(SETTING_KEYS.size())) return false;
    const std::string key = SETTING_KEYS[size_t(row)];
    if (row <= 1) adjust_setting_value(key, pos, rect);
    else if (row == 2) cycle_graphics_setting(pos, rect);
    else toggle_setting(key);
    return true;
}

void RuntimeSession::settings_changed() {
    apply_audio_settings();
    save_game();
    play_sfx("click", -14.0);
}

void RuntimeSession::handle_settings_release(plume::Vector2 pos) {
    if (settings_update_rect().has_point(pos)) {
        request_manual_update_check();
        play_sfx("click", -14.0);
        return;
    }
    const plume::Array rows = settings_rects();
    for (size_t i = 0; i < rows.size(); ++i) {
        const plume::Rect2 r = rows[i].as_rect2();
        if (!r.has_point(pos)) continue;
        // Rows past the keys have no setting behind them; they switch the network environment, and
        // only while the selector is enabled.
        if (i < SETTING_KEYS.size()) apply_setting_row(int64_t(i), pos, r);
        else if (mp_network_selector_enabled) cycle_development_network_environment();
        break;
    }
    settings_changed();
}

void RuntimeSession::request_manual_update_check() {
    if (update_manager) update_manager->check_for_updates(true);
}

}  // namespace marrowby
