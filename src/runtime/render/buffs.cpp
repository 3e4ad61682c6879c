// The temporary boosts the officer has running: the stack under the top bar, the banner that
// announces a start or an end, and the pulsing ring around the officer. Everything here only reads.
#include <algorithm>
#include <cmath>
#include <string>

#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/render/runtime_render.hpp"
#include "game/chaos_content.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

using plume::Color;
using plume::Vector2;

// Entries past this count get no row of their own; draw_active_buff_stack sums them up in one
// line. Seven entries give four rows and "+3 MORE".
constexpr int MAX_STACK_ROWS = 4;
const Vector2 STACK_ORIGIN(925, 112);
// ROW_STEP is the distance from one row's top to the next and has to stay above ROW_HEIGHT, or
// boxes overlap. Here it leaves a gap of 4, so the tops fall at 112, 144, 176 and 208.
constexpr float ROW_WIDTH = 330, ROW_HEIGHT = 28, ROW_STEP = 32;

const Color POWER_INJECTION = Color::from_hex("#9be990");
const Color SHIFT_CHEW = Color::from_hex("#dfe66f");
const Color CAFFEINE = Color::from_hex("#d9a868");
const Color CAFFEINE_CRASH = Color::from_hex("#b68a7c");
const Color FLOW_STATE = Color::from_hex("#79ddd4");
const Color CREATINE = Color::from_hex("#96d88a");
const Color BRAIN_FREEZE = Color::from_hex("#86c9ef");
const Color SUGAR_RUSH = Color::from_hex("#ef91bd");
const Color INCIDENT_STREAK = Color::from_hex("#ef8878");
const Color SHIFT_UPGRADES = Color::from_hex("#e5e976");
const Color UNNAMED_ACCENT = Color::from_hex("#dfe970");

// The keys are the ones draw_active_buff_stack reads back, so a rename has to happen in both
// places. A negative time marks an entry without a countdown.
plume::Dictionary entry(const std::string& name, const std::string& detail, double time, Color color) {
    return plume::Dictionary{{"name", name}, {"detail", detail}, {"time", time}, {"color", color}};
}

// The timed chew effects have fixed details; any other takes its row's description.
std::string chew_detail(const std::string& effect, const plume::Dictionary& row) {
    // The figures are plain text and are not computed from the effect, so a change to an effect's
    // strength has to be repeated here by hand.
    if (effect == "rapid_response") return "+35% ATTACK SPEED";
    if (effect == "overtime_rush") return "+35% DAMAGE";
    if (effect == "paperwork_magnet") return "+260 PICKUP RANGE";
    if (effect == "ghost_protocol") return "+20% DODGE";
    if (effect == "paid_break") return "REGENERATING HEALTH";
    const std::string desc = row.get("desc", "").as_string();
    return desc.empty() ? "TEMPORARY EFFECT" : desc;
}

}  // namespace

// Entries are listed in a fixed order, not by time left. That order decides which ones get a row
// when more than MAX_STACK_ROWS are running, so a new entry pushed early can move a later one into
// the "MORE" count.
plume::Array RuntimeRender::active_buff_hud_entries() {
    plume::Array entries;
    if (steroid_timer > 0.0)
        entries.push_back(entry("POWER INJECTION", "INVULN // +45% DAMAGE", steroid_timer, POWER_INJECTION));
    if (shift_chew_timer > 0.0 && !shift_chew_effect.empty()) {
        // Without chaos_content the row is empty. The title then falls back to the effect's id and
        // chew_detail to its own text, so the entry still appears.
        const plume::Dictionary row =
            chaos_content ? chaos_content->chew_effect(shift_chew_effect) : plume::Dictionary();
        std::string name = row.get("name", "").as_string();
        if (name.empty()) name = shift_chew_effect;
        entries.push_back(entry("SHIFT CHEW // " + plume::to_upper(name), chew_detail(shift_chew_effect, row),
                                shift_chew_timer, SHIFT_CHEW));
    }
    // The crash is tested in the else branch, so boost and crash never show together; while both
    // timers run, the boost wins.
    if (coffee_boost_timer > 0.0)
        entries.push_back(entry("CAFFEINE", "+15% MOVE // +18% ATTACK", coffee_boost_timer, CAFFEINE));
    else if (coffee_crash_timer > 0.0)
        entries.push_back(entry("CAFFEINE CRASH", "-12% MOVE // -14% ATTACK", coffee_crash_timer, CAFFEINE_CRASH));
    if (flow_state_timer > 0.0)
        entries.push_back(entry("FLOW STATE", "+15% MOVE // +22% ATTACK // +18% DMG", flow_state_timer, FLOW_STATE));
    if (creatine_boost_timer > 0.0)
        entries.push_back(entry("CREATINE", "+30% MELEE // +15% REACH", creatine_boost_timer, CREATINE));
    if (slushie_timer > 0.0)
        entries.push_back(entry("BRAIN FREEZE", "+8% MOVE // THREATS -28% SPEED", slushie_timer, BRAIN_FREEZE));
    if (pink_sugar_timer > 0.0) entries.push_back(entry("SUGAR RUSH", "+12% MOVE", pink_sugar_timer, SUGAR_RUSH));
    if (upgrade_levels.get("serial_killer", 0).as_int() > 0 && serial_kill_timer > 0.0 && serial_kill_count > 0) {
        // Turns a multiplier into a whole percentage. Rounding matters: 1.15 - 1.0 times 100 comes
        // out just under 15 in floating point, and a bare cast would show 14.
        const int64_t bonus = int64_t(std::round((get_serial_killer_attack_speed_mult() - 1.0) * 100.0));
        entries.push_back(entry(plume::format("INCIDENT STREAK x%d", {serial_kill_count}),
                                plume::format("+%d%% ATTACK SPEED", {bonus}), serial_kill_timer, INCIDENT_STREAK));
    }
    // Adds up the ranks of all upgrades, not the number of different ones. Ranks of 2, 3 and -1
    // give 5, because a negative rank counts as zero instead of lowering the sum.
    int64_t ranks = 0;
    for (const auto& [key, rank] : upgrade_levels) ranks += std::max<int64_t>(0, rank.as_int());
    // The time of -1.0 is a marker, not a duration: it makes the row print "SHIFT" where others
    // print seconds.
    if (ranks > 0)
        entries.push_back(
            entry(plume::format("SHIFT UPGRADES x%d", {ranks}), "ACTIVE UNTIL CLOCK OUT", -1.0, SHIFT_UPGRADES));
    return entries;
}

void RuntimeRender::draw_active_buff_stack() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    const plume::Array entries = active_buff_hud_entries();
    if (entries.empty()) return;
    // The cast to int keeps both arguments of one type and the later comparison with
    // entries.size() signed.
    const int shown = std::min<int>(MAX_STACK_ROWS, int(entries.size()));
    for (int i = 0; i < shown; ++i) {
        const plume::Dictionary row = entries[i].as_dictionary();
        std::string name = row.get("name", "").as_string();
        if (name.empty()) name = "BUFF";
        const Color accent = row.get("color", UNNAMED_ACCENT).as_color(UNNAMED_ACCENT);
        const double time = row.get("time", 0.0).as_float();
        const plume::Rect2 box(STACK_ORIGIN.x, STACK_ORIGIN.y + ROW_STEP * i, ROW_WIDTH, ROW_HEIGHT);
        canvas.draw_rect(box, Color(0.015, 0.028, 0.032, 0.88), true);
        canvas.draw_rect(box, Color(accent, 0.75f), false, 1.0f);
        const float x = box.position.x + 8, y = box.position.y;
        canvas.draw_string({x, y + 11}, name, 9, accent, plume::TextAlign::LEFT, -1.0f, 198.0f);
        canvas.draw_string({x, y + 23}, row.get("detail", "").as_string(), 8, Color::from_hex("#c9d4d2"),
                           plume::TextAlign::LEFT, -1.0f, 252.0f);
        // Zero still prints as "0.0s"; a time below zero is what selects the word.
        const std::string left = time < 0.0 ? std::string("SHIFT") : plume::format("%.1fs", {time});
        canvas.draw_string({box.end().x - 8, y + 18}, left, 10, accent, plume::TextAlign::RIGHT);
    }
    if (int(entries.size()) > shown) {
        // Measured from the bottom of the last drawn row: with four rows, 112 + 96 + 28 + 11 puts
        // the text baseline at 247.
        const float below = STACK_ORIGIN.y + ROW_STEP * (shown - 1) + ROW_HEIGHT + 11;
        canvas.draw_string({STACK_ORIGIN.x + ROW_WIDTH, below},
                           plume::format("+%d MORE", {int64_t(entries.size()) - shown}), 8, Color::from_hex("#94a7a8"),
                           plume::TextAlign::RIGHT);
    }
}

void RuntimeRender::draw_buff_notice_overlay() {
    if (!draw_canvas || buff_notice_timer <= 0.0 || buff_notice_title.empty()) return;
    plume::Canvas& canvas = *draw_canvas;
    // Fades in over its first 0.12 s and out over its last 0.32 s; a short notice never reaches full.
    const double elapsed = std::max(0.0, buff_notice_duration - buff_notice_timer);
    // The lower of the two ramps wins. With a duration of 2.0, a timer of 1.94 gives 0.06 / 0.12 =
    // 0.5 while fading in, and a timer of 0.16 gives 0.5 while fading out. Full opacity needs a
    // duration of at least 0.12 + 0.32 = 0.44; a notice of 0.3 peaks near 0.68.
    const float a =
        float(std::min(std::clamp(elapsed / 0.12, 0.0, 1.0), std::clamp(buff_notice_timer / 0.32, 0.0, 1.0)));
    const plume::Rect2 banner(350, 148, 560, 72);
    canvas.draw_rect(banner, Color(0.012, 0.025, 0.03, 0.92f * a), true);
    canvas.draw_rect(banner, Color(buff_notice_color, 0.92f * a), false, 2.0f);
    // A negative notice gets a solid bar 6 wide along its left edge. The text starts at 18, so it
    // stays clear of the bar.
    if (buff_notice_negative)
        canvas.draw_rect(plume::Rect2(banner.position, Vector2(6, banner.size.y)), Color(buff_notice_color, 0.78f * a),
                         true);
    const float x = banner.position.x + 18;
    canvas.draw_string({x, banner.position.y + 28}, buff_notice_title, 15, Color(buff_notice_color, a),
                       plume::TextAlign::LEFT, -1.0f, banner.size.x - 36);
    draw_multiline_text(buff_notice_detail, Vector2(x, banner.position.y + 48), banner.size.x - 36, 10,
                        Color(0.84, 0.89, 0.87, a), 2);
}

void RuntimeRender::draw_player_buff_aura(plume::Vector2 center) {
    if (!draw_canvas) return;
    // The strongest running buff colours the ring; the crash, the streak and the upgrades give none.
    const std::pair<double, Color> by_priority[] = {
        {steroid_timer, POWER_INJECTION}, {flow_state_timer, FLOW_STATE}, {shift_chew_timer, SHIFT_CHEW},
        {slushie_timer, BRAIN_FREEZE},    {pink_sugar_timer, SUGAR_RUSH}, {coffee_boost_timer, CAFFEINE},
        {creatine_boost_timer, CREATINE},
    };
    // Points into by_priority, which lives until the function returns. The loop binds by reference
    // for this reason; binding by value would leave the pointer aimed at a loop variable that is
    // gone after the break.
    const Color* accent = nullptr;
    for (const auto& [timer, colour] : by_priority)
        if (timer > 0.0) {
            accent = &colour;
            break;
        }
    if (!accent) return;
    // Moves the sine from -1..1 to 0..1, so the disc's radius runs from 28 to 30 and the ring's
    // from 31 to 34, and the two swell together.
    const float pulse = float((std::sin(t * 5.5) + 1.0) / 2.0);
    draw_canvas->draw_circle(center, 28 + 2 * pulse, Color(*accent, 0.055f));
    draw_canvas->draw_arc(center, 31 + 3 * pulse, 0.0f, float(plume::TAU), 32, Color(*accent, 0.34f), 2.0f);
}

}  // namespace marrowby
