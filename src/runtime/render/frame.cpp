// The draw callback: the current screen's drawing, the achievement popup over it, and the ready
// signal at the end of the first drawn frame.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "plume/canvas.hpp"
#include "runtime/render/runtime_render.hpp"
#include "game/sprite_library.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

using ScreenDraw = void (RuntimeContract::*)();

// Rows are searched from the top by _draw and copied in order by drawn_screen_ids, so one table
// decides both what can be drawn and what is reported as drawable. The table is built on the first
// call and then shared. A row's id need not resemble its method: "officers" leads to draw_uniforms
// and "history" to draw_incident_history_hub, so go through the table when tracing a screen.
const std::vector<std::pair<std::string, ScreenDraw>>& screen_table() {
    static const std::vector<std::pair<std::string, ScreenDraw>> table = {
        {"menu", &RuntimeContract::draw_menu},
        {"game", &RuntimeContract::draw_game},
        {"depot", &RuntimeContract::draw_depot},
        {"training", &RuntimeContract::draw_training},
        {"depot_items", &RuntimeContract::draw_depot_items},
        {"officers", &RuntimeContract::draw_uniforms},
        {"dlc", &RuntimeContract::draw_dlc},
        {"officer_customize", &RuntimeContract::draw_officer_customize},
        {"officer_classes", &RuntimeContract::draw_officer_classes},
        {"officer_prestige", &RuntimeContract::draw_officer_prestige},
        {"player_mode_select", &RuntimeContract::draw_player_mode_select},
        {"multiplayer_entry", &RuntimeContract::draw_multiplayer_entry},
        {"multiplayer_create", &RuntimeContract::draw_multiplayer_create},
        {"multiplayer_join", &RuntimeContract::draw_multiplayer_join},
        {"multiplayer_lobby", &RuntimeContract::draw_multiplayer_lobby},
        {"mode_select", &RuntimeContract::draw_mode_select},
        {"story_level_select", &RuntimeContract::draw_story_level_select},
        {"map_select", &RuntimeContract::draw_map_select},
        {"difficulty_select", &RuntimeContract::draw_difficulty_select},
        {"officer_select", &RuntimeContract::draw_officer_select},
        {"story_cutscene", &RuntimeContract::draw_story_cutscene},
        {"story_outro", &RuntimeContract::draw_story_outro},
        {"history", &RuntimeContract::draw_incident_history_hub},
        {"stats", &RuntimeContract::draw_stats},
        {"achievements", &RuntimeContract::draw_achievements},
        {"database", &RuntimeContract::draw_security_database},
        {"account", &RuntimeContract::draw_account},
        {"settings", &RuntimeContract::draw_settings},
        {"about", &RuntimeContract::draw_about},
        {"summary", &RuntimeContract::draw_summary},
    };
    return table;
}

}  // namespace

// The ids are copied out of screen_table once, in its order. The list is a function-local static,
// so the returned reference stays valid between calls.
const std::vector<std::string>& RuntimeRender::drawn_screen_ids() {
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> out;
        for (const auto& [id, op] : screen_table()) out.push_back(id);
        return out;
    }();
    return ids;
}

void RuntimeRender::_draw() {
    // Before local boot completes nothing is drawn, and the ready signal below is held back with
    // it.
    if (!runtime_local_boot_complete) return;
    for (const auto& [id, op] : screen_table()) {
        // An id with no row draws no screen, yet the popup and the ready signal below still run.
        if (id != screen) continue;
        (this->*op)();
        // Stopping at the match also means that a drawing method which changed `screen` could not
        // cause a later row to be drawn in the same frame.
        break;
    }
    // A screen may leave its own transform set; the popup's coordinates are canvas ones, so it is
    // dropped first.
    if (draw_canvas) draw_canvas->reset_transform();
    draw_achievement_popup();
    if (runtime_first_frame_ready) return;
    // The flag is set before the signal goes out, so a handler that led back into _draw would not
    // emit it a second time.
    runtime_first_frame_ready = true;
    emit_signal("runtime_boot_ready");
}

// The popup is placed purely from achievement_popup_timer, which is read here and not changed. An
// id that achievement_by_id answers with an empty dictionary draws nothing.
void RuntimeRender::draw_achievement_popup() {
    if (!draw_canvas || achievement_popup_id.empty() || achievement_popup_timer <= 0.0) return;
    const plume::Dictionary def = achievement_by_id(achievement_popup_id);
    if (def.empty()) return;
    plume::Canvas& canvas = *draw_canvas;
    const double timer = achievement_popup_timer;
    // The panel slides in as the timer falls from 4.0 to 3.75, and fades as it falls from 0.45 to
    // 0. At 3.875, slide is 0.125 / 0.25 = 0.5 and x is 1285 - 192.5 = 1092.5. A timer above 4.0
    // is clamped to slide 0, which keeps the panel at 1285.
    const double slide = std::clamp((4.0 - timer) / 0.25, 0.0, 1.0);
    const float fade = float(std::clamp(timer / 0.45, 0.0, 1.0));
    const float x = float(1285.0 + (900.0 - 1285.0) * slide);
    const float y = 120.0f;
    const plume::Rect2 panel(x, y, 350.0f, 78.0f);
    canvas.draw_rect(panel, plume::Color(0.025, 0.04, 0.045, 0.92f * fade), true);
    canvas.draw_rect(panel, plume::Color(0.45, 0.75, 0.78, 0.92f * fade), false, 2.0f);

    // A definition without an icon borrows the first-day one. With no sprite library or no texture
    // the square stays blank and the text keeps its place.
    const std::string icon = def.get("icon", "achievement_first_day").as_string();
    if (sprite_lib) {
        if (plume::TextureRef tex = sprite_lib->get_special(icon))
            canvas.draw_texture_rect(tex, plume::Rect2(x + 10.0f, y + 10.0f, 56.0f, 56.0f),
                                     plume::Color(1, 1, 1, fade));
    }
    // The text column clears the icon: a margin of 10, the icon's 56 and another 10 make 76.
    const float tx = x + 76.0f;
    canvas.draw_string({tx, y + 25.0f}, "ACHIEVEMENT UNLOCKED", 12, plume::Color(0.55, 0.88, 0.9, fade),
                       plume::TextAlign::LEFT, -1.0f, 255.0f);
    canvas.draw_string({tx, y + 50.0f}, def.get("name", "ACHIEVEMENT").as_string(), 17,
                       plume::Color(0.93, 0.95, 0.86, fade), plume::TextAlign::LEFT, -1.0f, 255.0f);
    canvas.draw_string({tx, y + 68.0f}, def.get("desc", "").as_string(), 10, plume::Color(0.66, 0.73, 0.73, fade),
                       plume::TextAlign::LEFT, -1.0f, 255.0f);
}

// A record with no "room" key counts as being in whichever room is current, so leaving the key out
// makes a thing appear everywhere.
bool RuntimeRender::in_current_room(const plume::Dictionary& record) const {
    const plume::Variant* room = record.find("room");
    return room == nullptr || room->as_string() == current_room;
}

}  // namespace marrowby
