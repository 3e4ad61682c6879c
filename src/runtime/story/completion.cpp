// A won story level ends here rather than through the ordinary run end: its own pay, the level
// recorded as completed, a summary record of its own and the outro pages; and the level select.
#include <algorithm>
#include <cmath>

#include "game/ambient_player.hpp"
#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/session/save_values.hpp"
#include "runtime/story/runtime_story.hpp"

namespace marrowby {

using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Rect2;
using plume::TextAlign;
using plume::Variant;

namespace {

// Closes a won story level and draws the level select. Both finish methods pass a LevelFinish, the
// fixed numbers and status lines of one level, to finish_level. That pays the officer, updates the
// statistics and the list of completed levels, builds last_summary for the summary page, saves,
// and switches to the outro pages of cutscenes.cpp. The flag story_level_finished lets this happen
// once until it is cleared elsewhere. The level select reads the same completed list to decide
// what is done and what is unlocked.
struct LevelFinish {
    const char* level_id;
    double base_pay;
    double pay_per_kill;
    std::vector<const char*> statuses;
};

// With 12 kills and a credit multiplier of 1.25 this pays (220 + 8 * 12) * 1.25 = 395. The id is
// what goes into the save, so it has to match the strings the level select looks up.
const LevelFinish FIRST_SHIFT{"story_level_1", 220.0, 8.0, {"FIRST SHIFT", "STORY LEVEL 1 COMPLETE"}};
const LevelFinish CORVANE_NIGHTS{
    "story_level_2", 380.0, 10.0, {"CORVANE NIGHTS AT VAVEZIRA", "STORY LEVEL 2 COMPLETE", "POWER BILL PENDING"}};

// Turns a computed pay into whole credits, halves rounding away from zero: 316.5 becomes 317. The
// clamp comes before the cast because converting a double outside the integer's range is undefined
// in C++.
int64_t round_pay(double amount) {
    // NaN would pass through the clamp unchanged, so it is turned into no pay here, along with the
    // infinities.
    if (!std::isfinite(amount)) return 0;
    const double limit = double(save_values::INTEGER_LIMIT);
    return int64_t(std::round(std::clamp(amount, -limit, limit)));
}

// A save without the list, or with something else under that key, counts as no level completed.
// Entries that are not strings are skipped rather than converted.
bool has_level(const Dictionary& save, const std::string& level_id) {
    const Variant levels = save.get("story_completed_levels", Variant());
    if (!levels.is_array()) return false;
    for (const Variant& id : levels.as_array())
        if (id.is_string() && id.str() == level_id) return true;
    return false;
}

void finish_level(RuntimeStory& rt, const LevelFinish& level) {
    // A second call in the same shift would pay again and count another win.
    if (rt.story_level_finished) return;
    rt.story_level_finished = true;
    if (rt.ambient_player) rt.ambient_player->stop();

    const int64_t earned = round_pay((level.base_pay + level.pay_per_kill * double(rt.kills)) * rt.run_credit_mult);
    // Pay below zero adds nothing, so finishing a level cannot take credits away. The clamp bounds
    // the new total, not just this payment.
    rt.save_data.set(
        "credits", save_values::clamp_integer(rt.save_data.get("credits", 0).as_int() + std::max<int64_t>(0, earned)));

    // Cleaned before use because the value goes into the stored best time as well as the rating
    // and the summary.
    const double seconds = std::isfinite(rt.elapsed) ? std::max(0.0, rt.elapsed) : 0.0;
    Dictionary stats = save_values::stats_record(rt.save_data);
    stats.set("total_kills", save_values::clamp_integer(stats.get("total_kills", 0).as_int() + rt.kills));
    // Bests only go up while totals add: with a best of 40, a run of 32 kills leaves 40 and raises
    // total_kills by 32.
    stats.set("best_kills", std::max(stats.get("best_kills", 0).as_int(), rt.kills));
    stats.set("best_time", std::max(save_values::real_or(stats, "best_time", 0.0), seconds));
    stats.set("wins", stats.get("wins", 0).as_int() + 1);
    rt.record_difficulty_clear(rt.selected_difficulty);

    Variant levels = rt.save_data.get("story_completed_levels", Variant());
    // A list that is absent or of the wrong type is replaced by an empty one, so the push below
    // has an array to work on.
    if (!levels.is_array()) {
        levels = Array();
        rt.save_data.set("story_completed_levels", levels);
    }
    // Replaying a finished level adds no second entry.
    if (!has_level(rt.save_data, level.level_id)) levels.as_array().push_back(level.level_id);

    const Dictionary performance = rt.finalize_global_run_performance(true, seconds);
    Array statuses;
    for (const char* s : level.statuses) statuses.push_back(s);
    // The defaults cover absent keys only; the is_string checks in the record below replace a
    // value of another type with the same text.
    const Variant rating = performance.get("rating", "-F");
    const Variant card = performance.get("calling_card", "Officer");
    // The record is replaced whole, so keys of an earlier run, such as "crew" or "expedition_map",
    // cannot steer the summary page to the wrong rows. "score" and "points" are stored under the
    // names draw_summary reads, "final_score" and "score_points".
    rt.last_summary = Dictionary{
        {"victory", true},
        {"earned", std::max<int64_t>(0, earned)},
        {"crate_credits", rt.run_crate_credits},
        {"incident_credits", rt.run_incident_credits},
        {"incidents_fixed", rt.run_incidents_fixed},
        {"kills", rt.kills},
        {"time", seconds},
        {"level", rt.level},
        {"statuses", statuses},
        {"final_score", performance.get("score", 0).as_int()},
        {"rating", rating.is_string() ? rating.str() : std::string("-F")},
        {"score_points", performance.get("points", 0).as_int()},
        {"calling_card", card.is_string() ? card.str() : std::string("Officer")},
    };

    // The loadout goes to its officer first so that save_game includes it. Changes to save_data
    // belong above that call, or they would wait for a later save.
    rt.save_active_loadout_to_officer(rt.content_current_officer_id());
    rt.save_game();

    // Nothing of the shift may act behind the outro pages.
    rt.enemies = Array();
    rt.bullets = Array();
    rt.dynamites = Array();
    rt.dynamite_explosions = Array();
    rt.grenades = Array();
    rt.grenade_explosions = Array();
    rt.carts = Array();
    rt.door_enemy_transfers = Array();

    // The outro counts its pages from zero and does not reset the index itself. Its last page
    // leads on to the summary built above.
    rt.story_outro_index = 0;
    rt.screen = "story_outro";
    rt.play_sfx("victory", -4.0);
}

// Some of these names also exist in about_summary.cpp with other values, BODY for one. The unnamed
// namespaces keep them apart.
const Color CARD_FILL = Color::from_hex("#10191d");
const Color CARD_OUTLINE = Color::from_hex("#617176");
const Color DIM_OUTLINE = Color::from_hex("#3c4548");
const Color VIOLET = Color::from_hex("#a77bd6");
const Color TITLE = Color::from_hex("#e4e976");
const Color VALUE = Color::from_hex("#e4e8de");
const Color BODY = Color::from_hex("#aebbbc");
const Color GREYED = Color::from_hex("#6c777a");
const Color GREEN = Color::from_hex("#8fdc8a");
const Color INFO = Color::from_hex("#75ccd5");
const Color DARK_RED = Color::from_hex("#a8393c");

}  // namespace

// Serves as the entry for either level: when level 2 is the one being played, the call is passed
// on, so the pay and the completed id are those of level 2.
void RuntimeStory::finish_story_level_1() {
    if (story_level_id == "story_level_2") {
        finish_story_level_2();
        return;
    }
    finish_level(*this, FIRST_SHIFT);
}

void RuntimeStory::finish_story_level_2() { finish_level(*this, CORVANE_NIGHTS); }

void RuntimeStory::draw_story_level_select() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    draw_security_background();
    draw_cctv_overlay();
    draw_header("STORY MODE // SELECT LEVEL");
    const Array rects = story_level_rects();
    // The cards below index rects 0 to 4 directly, so a shorter list leaves just the backdrop and
    // header.
    if (rects.size() < 5) return;
    const bool first_done = has_level(save_data, "story_level_1");
    const bool second_done = has_level(save_data, "story_level_2");

    const Rect2 a = rects[0].as_rect2();
    draw_panel(a, CARD_FILL, CARD_OUTLINE, 3.0);
    canvas.draw_string({a.position.x + 24, a.position.y + 40}, "LEVEL 1 // FIRST SHIFT", 26, TITLE);
    draw_multiline_text(
        "Your first assignment sends you through the Eastgate retail district. Report in, patrol the strip, follow a "
        "disturbance through the service route, investigate the store alarm, and file the report.",
        {a.position.x + 24, a.position.y + 74}, 780.0, 15, BODY, 4);
    // The 260 wide box starts 284 from the right edge, so right-aligned text ends 24 inside the
    // card, matching the left margin.
    canvas.draw_string({a.position.x + a.size.x - 284, a.position.y + 40}, first_done ? "COMPLETED" : "AVAILABLE", 20,
                       first_done ? GREEN : INFO, TextAlign::RIGHT, 260.0f, 260.0f);
    canvas.draw_string({a.position.x + a.size.x - 284, a.position.y + a.size.y - 22}, "NO BOSS // FIRST NIGHT", 15,
                       Color::from_hex("#efb56a"), TextAlign::RIGHT, 260.0f, 260.0f);

    // Level 2 opens once level 1 is in the completed list; until then its outline and titles are
    // grey.
    const Rect2 b = rects[1].as_rect2();
    const float bx = b.position.x, by = b.position.y, bw = b.size.x, bh = b.size.y;
    draw_panel(b, CARD_FILL, first_done ? VIOLET : DIM_OUTLINE, 3.0);
    const Color b_title = first_done ? Color::from_hex("#e6c8ff") : GREYED;
    canvas.draw_string({bx + 12, by + 38}, "LEVEL 2", 22, first_done ? VALUE : GREYED, TextAlign::CENTER, bw - 24,
                       bw - 24);
    canvas.draw_string({bx + 12, by + 84}, "CORVANE NIGHTS", 19, b_title, TextAlign::CENTER, bw - 24, bw - 24);
    canvas.draw_string({bx + 12, by + 110}, "AT VAVEZIRA", 19, b_title, TextAlign::CENTER, bw - 24, bw - 24);
    // Completion is tested first: with both levels done first_done is true as well, and the card
    // would otherwise read AVAILABLE.
    const char* state = second_done ? "COMPLETED" : first_done ? "AVAILABLE" : "LOCKED";
    canvas.draw_string({bx + 12, by + bh - 18}, state, 16,
                       second_done  ? GREEN
                       : first_done ? INFO
                                    : DARK_RED,
                       TextAlign::CENTER, bw - 24, bw - 24);

    // These cards are locked whatever the save holds. The index counts from zero, so rects[2] is
    // labelled LEVEL 3.
    for (size_t i = 2; i < 5; ++i) {
        const Rect2 r = rects[i].as_rect2();
        const float x = r.position.x, y = r.position.y, w = r.size.x, h = r.size.y;
        draw_panel(r, CARD_FILL, DIM_OUTLINE, 3.0);
        canvas.draw_string({x + 12, y + 38}, plume::fmt("LEVEL %d", int64_t(i + 1)), 22, GREYED, TextAlign::CENTER,
                           w - 24, w - 24);
        canvas.draw_string({x + 12, y + 97}, "CLASSIFIED", 19, GREYED, TextAlign::CENTER, w - 24, w - 24);
        canvas.draw_string({x + 12, y + h - 18}, "LOCKED", 16, DARK_RED, TextAlign::CENTER, w - 24, w - 24);
    }
}

}  // namespace marrowby
