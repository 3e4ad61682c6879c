// The heads-up display of a running shift: the top bar over the play field, with an upper row of
// gauges and a lower row of loadout and status lines, then the move pad. It only reads state.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/map_library.hpp"
#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/render/runtime_render.hpp"
#include "runtime/render/render_palette.hpp"

namespace marrowby {

namespace {

using plume::Color;
using plume::Rect2;
using plume::TextAlign;
using plume::Vector2;

using render_palette::hex;

// Whole numbers from values that may be anything a save or a message put there.
int64_t safe_int(double v) {
    // NaN and both infinities become 0 here, because std::clamp would hand a NaN straight back and
    // turning it into an integer is undefined.
    if (!std::isfinite(v)) return 0;
    // The limit of 9.0e15 lies just under 2^53, so a double holds whole numbers in this range
    // exactly and the cast cannot overflow. The cast drops the fraction toward zero, so 29.9
    // becomes 29.
    return int64_t(std::clamp(v, -9.0e15, 9.0e15));
}
// Rounding up keeps a last sliver of health visible: 0.2 shows as 1, not 0.
int64_t ceil_int(double v) { return safe_int(std::ceil(v)); }
int64_t round_int(double v) { return safe_int(std::round(v)); }
// Turns a value into a gauge's share. 45 of 60 gives 0.75, 130 of 100 is held at 1, and a division
// by zero gives 0, which draws an empty bar.
double ratio(double value, double full) {
    const double r = value / full;
    return std::isfinite(r) ? std::clamp(r, 0.0, 1.0) : 0.0;
}

const Color BAR_BACKDROP(0.025, 0.04, 0.046, 0.97);
const Color ROW_RULE(0.32, 0.42, 0.44, 0.35);

// Where the fields sit inside the bar: an upper row of gauges and a lower row of two lines.
constexpr float LEFT = 24.0f;
// The column positions also set text limits: a caption's width is the distance to the next column
// less a gap. The room title gets 300 - 24 - 16 = 260 units, so moving a column changes what fits
// to its left.
constexpr float POWER_X = 300.0f;
constexpr float CONDITION_X = 480.0f;
constexpr float DOCUMENTATION_X = 660.0f;
constexpr float COUNTERS_X = 900.0f;
constexpr float CAPACITOR_X = 1060.0f;
constexpr float GAUGE_CAPTION_Y = 25.0f;
constexpr float GAUGE_BAR_Y = 32.0f;
constexpr float LOWER_LINE_Y = 82.0f;
constexpr float STATUS_LINE_Y = 99.0f;
constexpr float HAND_SLOTS_X = 232.0f;
constexpr float HAND_SLOT_PITCH = 30.0f;
constexpr float HAND_NAMES_X = 312.0f;
constexpr float RIGHT_EDGE = 1256.0f;

// The back covers the whole bar and the fill is painted over its left part, 120 of 160 units for a
// share of 0.75. The share is not limited here, so callers pass it through ratio() first; a share
// above 1 would spill past the bar.
void gauge(plume::Canvas& canvas, Rect2 bar, Color back, Color fill, double share) {
    canvas.draw_rect(bar, back, true);
    if (share > 0.0) canvas.draw_rect(Rect2(bar.position, Vector2(float(bar.size.x * share), bar.size.y)), fill, true);
}

}  // namespace

// Later calls paint over earlier ones, so the backdrop must come first and the texts inside bars
// must follow their gauges.
void RuntimeRender::draw_hud() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    canvas.draw_rect(Rect2(0, 0, float(W), float(GAME_RECT.position.y)), BAR_BACKDROP, true);
    canvas.draw_line({LEFT, 64}, {RIGHT_EDGE, 64}, ROW_RULE, 1.0f);

    // Upper row: where, when, and how the officer is doing.
    std::string room_name;
    // Without a map library, or with a name that is missing, empty or not a text, the title falls
    // back to ACTIVE PATROL.
    if (map_lib) {
        const plume::VariantView name = map_lib->get_room(selected_map, current_room).get("name");
        if (name.is_string()) room_name = name.str();
    }
    canvas.draw_string({LEFT, GAUGE_CAPTION_Y}, "CORVANE // " + (room_name.empty() ? "ACTIVE PATROL" : room_name), 15,
                       hex("#8d9a9c"), TextAlign::LEFT, -1.0f, POWER_X - LEFT - 16.0f);
    // Measured at the size the clock is drawn in, 25, because the end time is placed right after
    // it. For a width of 100 the end time starts at 132 and may take 152 units, ending 16 short of
    // the power column.
    const float clock_width = canvas.string_size(shift_clock_text, 25).x;
    canvas.draw_string({LEFT, 57}, shift_clock_text, 25, hex("#e5ea79"));
    canvas.draw_string({LEFT + clock_width + 8.0f, 55}, "\u2192 " + shift_end_clock_text, 20, hex("#b9c4bf"),
                       TextAlign::LEFT, -1.0f, POWER_X - LEFT - clock_width - 24.0f);

    if (selected_game_mode == "story" && story_level_id == "story_level_2") {
        // The threshold is tested on the exact value and the text below cuts the fraction off, so
        // 29.9 reads 29% in the warning colour, while exactly 30 reads 30% in the normal one.
        const bool low = story_power < 30.0;
        canvas.draw_string({POWER_X, 18}, "VAVEZIRA FACILITY POWER", 11, hex("#9fb0b0"), TextAlign::LEFT, -1.0f,
                           160.0f);
        canvas.draw_string({POWER_X, 42}, plume::fmt("%d%%", safe_int(story_power)), 22,
                           low ? hex("#ef6d72") : hex("#e8ee79"));
        gauge(canvas, Rect2(POWER_X, 48, 150, 8), hex("#1d2b2c"), low ? hex("#e66470") : hex("#d7df70"),
              ratio(story_power, 100.0));
    }

    canvas.draw_string({CONDITION_X, GAUGE_CAPTION_Y}, "OFFICER CONDITION", 12, hex("#b6c2c0"));
    const Rect2 condition(CONDITION_X, GAUGE_BAR_Y, 160, 18);
    // The bar's share is held at 1 but the text is not: 120 health of 100 shows a full bar with
    // "120 / 100" on it.
    gauge(canvas, condition, hex("#2a1f23"), hex("#c85c68"), ratio(player_hp, std::max(1.0, player_max_hp)));
    std::string condition_text = plume::fmt("%d / %d", ceil_int(player_hp), ceil_int(player_max_hp));
    Color condition_color = hex("#f0e8df");
    // In a multiplayer game the life state replaces the numbers, while the bar behind still
    // follows player_hp. Any state other than "alive" and "downed" reads ELIMINATED.
    if (mp_game_active && mp_local_life_state != "alive") {
        const bool downed = mp_local_life_state == "downed";
        condition_text = downed ? "DOWNED" : "ELIMINATED";
        condition_color = downed ? hex("#efb56a") : hex("#ef777c");
    }
    canvas.draw_string({condition.position.x, condition.position.y + 14}, condition_text, 13, condition_color,
                       TextAlign::CENTER, condition.size.x, condition.size.x - 6);

    canvas.draw_string({DOCUMENTATION_X, GAUGE_CAPTION_Y}, plume::fmt("DOCUMENTATION LV.%d", level), 12,
                       hex("#b6c2c0"));
    // A zero or negative threshold would divide by nothing: count it as 1, as the health bar does.
    gauge(canvas, Rect2(DOCUMENTATION_X, GAUGE_BAR_Y, 220, 18), hex("#1d2b2c"), hex("#dce872"),
          ratio(xp, std::max(1.0, xp_next)));

    canvas.draw_string({COUNTERS_X, 30}, plume::fmt("INCIDENTS %d", kills), 16, hex("#e3e9e5"), TextAlign::LEFT, -1.0f,
                       CAPACITOR_X - COUNTERS_X - 10.0f);
    canvas.draw_string({COUNTERS_X, 53}, plume::fmt("CUTTERS x%d", get_bolt_cutter_count()), 15, hex("#75ccd5"),
                       TextAlign::LEFT, -1.0f, CAPACITOR_X - COUNTERS_X - 10.0f);

    if (has_special_equipment("incident_capacitor")) {
        // One clamped share feeds both the text and the bar, so they agree, and a charge beyond
        // the threshold still reads 100%.
        const double r = ratio(incident_capacitor_charge, INCIDENT_CAPACITOR_THRESHOLD);
        canvas.draw_string({CAPACITOR_X, 33}, plume::fmt("CAP %d%%", round_int(r * 100.0)), 9, hex("#8eeaff"));
        gauge(canvas, Rect2(CAPACITOR_X, 38, 80, 9), hex("#1d3038"), hex("#75e7ff"), r);
    }

    draw_button(pause_rect(), "II", false, 19);

    // Lower row: effects, the hands, the mode's line and the daze.
    if (player_dazed_timer > 0.0) {
        // Daze and daze resistance share one spot at the right edge, so the resistance shows only
        // once the daze has run out.
        canvas.draw_string({RIGHT_EDGE, STATUS_LINE_Y}, plume::fmt("DAZED %.1fs", player_dazed_timer), 13,
                           hex("#9de8f0"), TextAlign::RIGHT);
    } else if (player_daze_resist_timer > 0.0) {
        canvas.draw_string({RIGHT_EDGE, STATUS_LINE_Y}, plume::fmt("DAZE RESIST %.1fs", player_daze_resist_timer), 12,
                           hex("#84d9c3"), TextAlign::RIGHT);
    }

    if (!player_status_effects.empty()) {
        plume::Array names;
        for (const auto& [key, value] : player_status_effects) {
            // Three names at most, in the order the dictionary yields them; further effects are
            // left out of the line.
            if (names.size() == 3) break;
            names.push_back(key.as_string());
        }
        // Starting at 24, a limit of 185 ends the text at 209, clear of the first hand icon, whose
        // left edge is near 223.
        canvas.draw_string({LEFT, LOWER_LINE_Y}, plume::to_upper("STATUS EFFECTS: " + plume::join(names, ", ")), 10,
                           hex("#b5d880"), TextAlign::LEFT, -1.0f, 185.0f);
    } else if (trainee_recovery_active) {
        canvas.draw_string({LEFT, LOWER_LINE_Y}, "TRAINEE RECOVERY", 10, hex("#8fe6a8"), TextAlign::LEFT, -1.0f,
                           185.0f);
    }

    const plume::Dictionary loadout = save_data.get("loadout", plume::Dictionary()).as_dictionary();
    std::string names[3];
    // The order matters: names[] is filled by position and read back below as left, right and
    // special.
    const char* const slots[3] = {"left", "right", "special"};
    for (int i = 0; i < 3; ++i) {
        const std::string id = loadout.get(slots[i], "").as_string();
        names[i] = id.empty() ? "EMPTY" : item_short_name(id);
        // At 0.28 the 64-unit icon is about 18 wide, so a pitch of 30 leaves a gap of 12, and the
        // third icon ends near 301, before the names at 312. An empty slot keeps its place without
        // an icon.
        if (!id.empty()) draw_item_icon(id, Vector2(HAND_SLOTS_X + HAND_SLOT_PITCH * float(i), LOWER_LINE_Y - 5), 0.28);
    }
    canvas.draw_string({HAND_NAMES_X, LOWER_LINE_Y},
                       plume::fmt("L: %s  //  R: %s  //  SPECIAL: %s", names[0], names[1], names[2]), 12,
                       hex("#d9e0dc"), TextAlign::LEFT, -1.0f, 615.0f);
    // Ends by 767, which leaves the right part of this line to the daze timers.
    canvas.draw_string({HAND_NAMES_X, STATUS_LINE_Y}, hud_mode_status_line(), 11, hex("#e0b96c"), TextAlign::LEFT,
                       -1.0f, 455.0f);

    draw_move_pad();
    // Last, over the rest of the HUD.
    draw_active_buff_stack();
    draw_buff_notice_overlay();
}

std::string RuntimeRender::hud_mode_status_line() {
    // The default, kept by any mode without a branch below; the other branches replace it whole.
    std::string line = "STATUS: " + join_strings(run_statuses, " \u2022 ", 3);
    // Tested before the modes, so a running trial takes over the line whichever mode is selected.
    if (revive_trial_active) {
        line = plume::fmt("HELL REINSTATEMENT // WAVE %d/%d // KILL EVERYTHING", revive_trial_wave,
                          revive_trial_total_waves);
    } else if (selected_game_mode == "unarmed") {
        const plume::Dictionary task = get_active_service_task();
        line = plume::fmt("TASKS %d // %s", int64_t(service_tasks.size()),
                          task.empty() ? std::string("FINISH THE SHIFT") : service_task_display_name(task));
    } else if (selected_game_mode == "backrooms") {
        // Corruption is held as a fraction and cut down after scaling, so 0.999 reads 99%.
        // Bloodlust below is shown as it is held, only rounded, so 99.5 reads 100%.
        line = plume::fmt("ROOMS %d // CORRUPTION %d%% // EVERY DOOR ONE-WAY", backrooms_room_count,
                          safe_int(backrooms_corruption * 100.0));
    } else if (selected_game_mode == "postal") {
        line = plume::fmt("BLOODLUST %d%% // FILE INCIDENT REPORTS", round_int(bloodlust));
    } else if (selected_game_mode == "expedition") {
        line = expedition_objective_text();
    }
    const std::string equipment = content_equipment_status_text();
    // Each prefix goes in front of what is there, so the finished line reads combo, then
    // equipment, then the mode's text. Swapping the two steps would swap their places.
    if (!equipment.empty()) line = equipment + " // " + line;
    const plume::Dictionary combo = get_active_weapon_combo();
    if (!combo.empty()) line = combo.get("name", "COMBO").as_string() + " // " + line;
    return line;
}

void RuntimeRender::draw_move_pad() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    // While a touch or the mouse steers, the pad is drawn where that drag has its origin;
    // otherwise a fainter resting pad marks a fixed place.
    if (touch_id >= 0 || mouse_joystick) {
        canvas.draw_circle(joystick_origin, 82.0f, Color(0.8, 0.86, 0.82, 0.08));
        canvas.draw_arc(joystick_origin, 82.0f, 0.0f, float(plume::TAU), 48, Color(0.8, 0.86, 0.82, 0.2), 3.0f);
        // A vector of length 1 puts the knob's centre 62 from the origin, so with its radius of 32
        // it reaches 12 units past the ring.
        canvas.draw_circle(joystick_origin + joystick_vector * 62.0f, 32.0f, Color(0.85, 0.9, 0.75, 0.24));
        return;
    }
    const Vector2 pad(115, 600);
    canvas.draw_circle(pad, 66.0f, Color(0.8, 0.86, 0.82, 0.055));
    canvas.draw_arc(pad, 66.0f, 0.0f, float(plume::TAU), 48, Color(0.8, 0.86, 0.82, 0.13), 2.0f);
    canvas.draw_string({pad.x, pad.y + 5}, "MOVE", 13, hex("#718184"), TextAlign::CENTER);
}

}  // namespace marrowby
