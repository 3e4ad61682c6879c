// Panels that speak to the player during a shift: the first-shift training steps and the co-op
// panel of an officer who is down or out.
#include <string>

#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/render/runtime_render.hpp"

namespace marrowby {

namespace {

using plume::Color;
using plume::Rect2;
using plume::TextAlign;

// One row of the training panel: title is its first line and detail the smaller second one, each
// drawn on a single line.
struct TrainingStep {
    const char* title;
    const char* detail;
};

// The row index is onboarding_step. Rows 0 to 4 are the numbered steps and row 5 is the completion
// message, which draw_onboarding_panel picks out in green by its own test for 5, so a row added or
// removed here has to move that threshold too.
constexpr TrainingStep TRAINING_STEPS[] = {
    {"1 / 5  MOVE", "WASD / ARROWS OR DRAG THE MOVE PAD // WALK AROUND THE PATROL AREA"},
    {"2 / 5  COMBAT", "YOUR EQUIPPED WEAPONS AUTO-ENGAGE THREATS IN RANGE // STAY MOBILE"},
    {"3 / 5  REPORTS + MATERIALS", "WALK OVER DROPS TO COLLECT THEM // REPORTS FILL DOCUMENTATION XP"},
    {"4 / 5  SHIFT BUFF", "DOCUMENTATION LEVEL-UPS OFFER THREE IN-SHIFT UPGRADES // PICK ONE"},
    {"5 / 5  OBJECTIVE", "TOP BAR = HP + XP // WAVE BAR = CURRENT GOAL // CLEAR THIS AREA"},
    {"TRAINING COMPLETE // MULTIPLAYER", "CLOCK IN > MULTIPLAYER // CREATE OR JOIN, PICK YOUR LOADOUT, THEN READY UP"},
};

// Both panels are centred on x = 640 and use the same strip of the canvas, y 548 to 614 here and
// 535 to 617 below, so moving one means looking at the other.
constexpr Rect2 TRAINING_PANEL{315, 548, 650, 66};
constexpr Rect2 LIFE_STATE_PANEL{390, 535, 500, 82};

}  // namespace

plume::Dictionary RuntimeRender::onboarding_panel_text() {
    // A step outside the table gives an empty dictionary, which the drawing takes as nothing to
    // show. The size is cast so that the comparison stays signed.
    if (onboarding_step < 0 || onboarding_step >= int64_t(std::size(TRAINING_STEPS))) return {};
    const TrainingStep& step = TRAINING_STEPS[onboarding_step];
    return plume::Dictionary{{"title", step.title}, {"detail", step.detail}};
}

void RuntimeRender::draw_onboarding_panel() {
    if (!draw_canvas || !onboarding_active || game_paused || revive_trial_active) return;
    const plume::Dictionary text = onboarding_panel_text();
    if (text.empty()) return;
    const Color accent = Color::from_hex(onboarding_step >= 5 ? "#8fe6a8" : "#8fdbe5");
    const Rect2 panel = TRAINING_PANEL;
    draw_panel(panel, Color(0.018, 0.035, 0.04, 0.95), accent, 2.0);
    // A margin of 16 on both sides: the text starts at x = 331 and has 618 of the 650 to fill.
    const float x = panel.position.x + 16, limit = panel.size.x - 32;
    draw_canvas->draw_string({x, panel.position.y + 26}, text.get("title", "").as_string(), 14, accent, TextAlign::LEFT,
                             -1.0f, limit);
    draw_canvas->draw_string({x, panel.position.y + 49}, text.get("detail", "").as_string(), 10,
                             Color::from_hex("#d8e2df"), TextAlign::LEFT, -1.0f, limit);
}

void RuntimeRender::draw_multiplayer_life_state_overlay() {
    if (!draw_canvas || !mp_game_active || mp_local_life_state == "alive") return;
    // Only "downed" gets the amber DOWNED look. Whatever else gets past the "alive" test, an empty
    // state included, is shown as ELIMINATED in red.
    const bool downed = mp_local_life_state == "downed";
    const Color accent = Color::from_hex(downed ? "#efb56a" : "#ef777c");
    const Rect2 panel = LIFE_STATE_PANEL;
    draw_panel(panel, Color(0.02, 0.03, 0.035, 0.94), accent, 2.0);
    const float limit = panel.size.x - 24;
    const Color detail_color = Color::from_hex("#c8d1d0");
    const std::string detail = "WAITING FOR TEAM // MOVEMENT, WEAPONS AND INTERACTIONS DISABLED";
    const std::string line = mp_local_life_reason.empty() ? detail : mp_local_life_reason + " // " + detail;
    // A reason that would crowd the line gets a line of its own rather than shrinking both.
    const bool split = draw_canvas->string_size(line, 11).x > limit;
    // The heading rises by 4 when the text is split, so that baselines at 30, 52 and 69 fit the
    // height of 82; unsplit they are at 34 and 62.
    draw_canvas->draw_string({panel.position.x, panel.position.y + (split ? 30 : 34)}, downed ? "DOWNED" : "ELIMINATED",
                             22, accent, TextAlign::CENTER, panel.size.x, limit);
    if (!split) {
        draw_canvas->draw_string({panel.position.x, panel.position.y + 62}, line, 11, detail_color, TextAlign::CENTER,
                                 panel.size.x, limit);
        return;
    }
    draw_canvas->draw_string({panel.position.x, panel.position.y + 52}, mp_local_life_reason + " //", 11, detail_color,
                             TextAlign::CENTER, panel.size.x, limit);
    draw_canvas->draw_string({panel.position.x, panel.position.y + 69}, detail, 11, detail_color, TextAlign::CENTER,
                             panel.size.x, limit);
}

}  // namespace marrowby
