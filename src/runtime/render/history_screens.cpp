// The career record: the incident history hub, the paged achievements and the stats rows.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/sprite_library.hpp"
#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/render/render_palette.hpp"
#include "runtime/render/runtime_render.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

using plume::Color;
using plume::Dictionary;
using plume::Rect2;
using plume::TextAlign;

// Eight cards make four rows of two. A fifth row would start at y = 135 + 4 * 120 = 615 and run
// into the account status text at 658, so raising this calls for a new layout.
constexpr int64_t ACHIEVEMENTS_PER_PAGE = 8;
const plume::Vector2 FIRST_ACHIEVEMENT(70, 135);
const plume::Vector2 ACHIEVEMENT_CARD(545, 100);
// The step is measured from corner to corner, so it must exceed the card size: it leaves 30
// between columns and 20 between rows.
const plume::Vector2 ACHIEVEMENT_STEP(575, 120);

const Color HUB_FILL(0.03, 0.05, 0.055, 0.95);
const Color HUB_OUTLINE = Color::from_hex("#63777a");
using render_palette::CARD_FILL;
const Color DONE_OUTLINE = Color::from_hex("#dce870");
const Color LOCKED_OUTLINE = Color::from_hex("#4b5c60");
const Color ROW_FILL(0.04, 0.065, 0.072, 0.92);
using render_palette::ROW_OUTLINE;
const Color YELLOW = Color::from_hex("#e4e976");
const Color CYAN = Color::from_hex("#75ccd5");
using render_palette::BODY;
using render_palette::LIGHT;
const Color GREY = Color::from_hex("#7f9093");
const Color BLUE_GREY = Color::from_hex("#8fa6ab");
// Dims the icon of an achievement not yet earned, so one texture serves both states.
const Color LOCKED_ICON_TINT(0.3, 0.34, 0.35, 0.8);

// Career counters are whole numbers; a real number in the save is cut toward zero.
int64_t whole(const plume::Variant& v) { return int64_t(std::trunc(v.as_float())); }

}  // namespace

void RuntimeRender::draw_incident_history_hub() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    draw_security_background();
    draw_cctv_overlay();
    draw_header("INCIDENT HISTORY");

    const Dictionary stats = save_data.get("stats", Dictionary()).as_dictionary();
    const plume::Array achievements = achievement_defs();
    int64_t unlocked = 0;
    // The flag is added as 0 or 1, and a definition without "done" counts as locked.
    for (const plume::Variant& a : achievements) unlocked += a.as_dictionary().get("done", false).booleanize();

    struct Card {
        const char* title;
        const char* desc;
        std::string summary;
    };
    // Cards are matched to the rectangles of history_menu_rects by index, so the order here must
    // follow the order there. The summary is a std::string because it holds text formatted on the
    // spot, while the title and description point at literals.
    const Card cards[] = {
        {"STATS",
         "Shift totals, incidents resolved, survival records, credits, and other numbers management can "
         "misunderstand.",
         plume::fmt("%d SHIFTS // %d INCIDENTS", whole(stats.get("runs", int64_t(0))),
                    whole(stats.get("total_kills", int64_t(0))))},
        {"ACHIEVEMENTS", "Career milestones and questionable accomplishments recognized by nobody important.",
         plume::fmt("%d / %d UNLOCKED", unlocked, int64_t(achievements.size()))},
    };
    const plume::Array rects = history_menu_rects();
    // The bound protects against fewer than two rectangles and ignores extra ones. A third card
    // needs the 2 raised as well.
    for (size_t i = 0; i < std::min<size_t>(2, rects.size()); ++i) {
        const Rect2 r = rects[i].as_rect2();
        const float x = r.position.x, y = r.position.y, w = r.size.x, h = r.size.y;
        draw_panel(r, HUB_FILL, HUB_OUTLINE, 3.0);
        canvas.draw_string({x, y + 58.0f}, cards[i].title, 30, YELLOW, TextAlign::CENTER, w, w - 32.0f);
        draw_multiline_text(cards[i].desc, {x + 30.0f, y + 104.0f}, w - 60.0f, 18, BODY, 6);
        // The summary and "OPEN" are measured up from the bottom edge and the title down from the
        // top, so a taller card gives its extra room to the description.
        canvas.draw_string({x, y + h - 72.0f}, cards[i].summary, 18, CYAN, TextAlign::CENTER, w, w - 32.0f);
        canvas.draw_string({x, y + h - 28.0f}, "OPEN", 20, YELLOW, TextAlign::CENTER, w, w - 32.0f);
    }
}

void RuntimeRender::draw_achievements() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    draw_security_background();
    draw_cctv_overlay();
    draw_header("INCIDENT HISTORY // ACHIEVEMENTS");

    const plume::Array achievements = achievement_defs();
    const int64_t count = int64_t(achievements.size());
    // The division rounds up: 16 achievements give 23 / 8 = 2 pages and 17 give 24 / 8 = 3. An
    // empty list still gets one page, which keeps the clamp below from having an upper limit of
    // -1.
    const int64_t pages = std::max<int64_t>(1, (count + ACHIEVEMENTS_PER_PAGE - 1) / ACHIEVEMENTS_PER_PAGE);
    // The result is stored back in the member, so a page number that has gone past either end is
    // corrected when the screen is drawn.
    achievement_page = std::clamp<int64_t>(achievement_page, 0, pages - 1);

    const int64_t first = achievement_page * ACHIEVEMENTS_PER_PAGE;
    // The last page may be short: with 17 achievements, page index 2 starts at 16 and draws min(8,
    // 1) = 1 card. With none, the loop doesn't run.
    for (int64_t i = 0; i < std::min<int64_t>(ACHIEVEMENTS_PER_PAGE, count - first); ++i) {
        const Dictionary def = achievements[size_t(first + i)].as_dictionary();
        const bool done = def.get("done", false).booleanize();
        // Cards fill left to right, then down. For i = 5 the column is 1 and the row is 2, which
        // puts the card at (645, 375).
        const float x = FIRST_ACHIEVEMENT.x + ACHIEVEMENT_STEP.x * float(i % 2);
        const float y = FIRST_ACHIEVEMENT.y + ACHIEVEMENT_STEP.y * float(i / 2);
        const Rect2 card({x, y}, ACHIEVEMENT_CARD);
        draw_panel(card, CARD_FILL, done ? DONE_OUTLINE : LOCKED_OUTLINE, 2.0);

        const Rect2 icon(x + 14.0f, y + 8.0f, 70.0f, 70.0f);
        // Without a sprite library or a texture the icon's place stays empty, and the label and
        // text are drawn as usual.
        if (sprite_lib)
            if (plume::TextureRef tex = sprite_lib->get_special(def.get("icon", "achievement_first_day").as_string()))
                canvas.draw_texture_rect(tex, icon, done ? Color::white() : LOCKED_ICON_TINT);
        canvas.draw_string({icon.position.x, y + 92.0f}, done ? "UNLOCKED" : "LOCKED", 11, done ? YELLOW : GREY,
                           TextAlign::CENTER, icon.size.x, icon.size.x + 8.0f);

        // The icon ends at x + 84, so the text starts 18 beyond it. The width of 427 ends the
        // column 16 short of the card's right edge.
        const float text_x = x + 102.0f, text_w = ACHIEVEMENT_CARD.x - 118.0f;
        canvas.draw_string({text_x, y + 32.0f}, def.get("name", "").as_string(), 17, done ? LIGHT : GREY,
                           TextAlign::LEFT, -1.0f, text_w);
        draw_multiline_text(def.get("desc", "").as_string(), {text_x, y + 58.0f}, text_w, 12, done ? BODY : GREY, 2);
    }

    const Dictionary page_rects = achievement_page_rects();
    const Rect2 prev = page_rects.get("prev").as_rect2(), next = page_rects.get("next").as_rect2();
    draw_button(prev, "< PAGE", false, 16);
    draw_button(next, "PAGE >", false, 16);
    // The page label is centred in the space between the buttons, so the previous button must lie
    // to the left of the next one for the gap to be positive.
    const float gap = next.position.x - prev.end().x;
    // The stored page counts from zero and the label from one.
    canvas.draw_string({prev.end().x, prev.position.y + 28.0f}, plume::fmt("PAGE %d / %d", achievement_page + 1, pages),
                       14, LIGHT, TextAlign::CENTER, gap, gap - 6.0f);

    const AccountScreenView account = account_screen_view();
    draw_multiline_text(account.status_text, {70, 658}, 330.0, 11, BLUE_GREY, 2);
    draw_button(achievement_account_rect(), "CORVANE ACCOUNT", account.linked, 17);
}

void RuntimeRender::draw_stats() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    draw_security_background();
    draw_cctv_overlay();
    draw_header(plume::fmt("INCIDENT HISTORY // %d REPORT PTS", report_points()));

    const Dictionary stats = save_data.get("stats", Dictionary()).as_dictionary();
    struct Row {
        const char* label;
        std::string value;
    };
    // The first six values come from the "stats" part of the save and the last two from its top
    // level. A missing counter shows as 0. The survival time is cut to a whole number before
    // formatting, so 125.9 is shown as 125.
    const Row rows[] = {
        {"SHIFTS ATTEMPTED", plume::fmt("%d", whole(stats.get("runs", int64_t(0))))},
        {"SHIFTS COMPLETED", plume::fmt("%d", whole(stats.get("wins", int64_t(0))))},
        {"TOTAL INCIDENTS RESOLVED", plume::fmt("%d", whole(stats.get("total_kills", int64_t(0))))},
        {"BEST SINGLE-SHIFT INCIDENTS", plume::fmt("%d", whole(stats.get("best_kills", int64_t(0))))},
        {"LONGEST SURVIVAL", format_duration(double(whole(stats.get("best_time", int64_t(0)))))},
        {"BEST FINAL SCORE", plume::fmt("%d", whole(stats.get("best_run_score", int64_t(0))))},
        {"SHIFT CREDITS", plume::fmt("%d", whole(save_data.get("credits", int64_t(0))))},
        {"EMPLOYEE APPRECIATION POINTS",
         plume::fmt("%d", whole(save_data.get("employee_appreciation_points", int64_t(0))))},
    };
    // Rows are 50 high and 66 apart, leaving a gap of 16. The eighth ends at 654; a ninth would
    // end exactly at 720, the bottom of the canvas, so there is no room for a tenth.
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Rect2 r(260, 142.0f + 66.0f * float(i), 760, 50);
        draw_panel(r, ROW_FILL, ROW_OUTLINE, 1.0);
        canvas.draw_string({r.position.x + 22.0f, r.position.y + 32.0f}, rows[i].label, 17, GREY, TextAlign::LEFT,
                           -1.0f, 440.0f);
        // The value column runs from 480 to 738 within the 760-wide row, leaving the same margin
        // of 22 as the label has on the left. The label's limit of 440 ends at 462, so the two
        // don't meet.
        canvas.draw_string({r.position.x + 480.0f, r.position.y + 34.0f}, rows[i].value, 23, YELLOW, TextAlign::RIGHT,
                           258.0f, 258.0f);
    }
}

}  // namespace marrowby
