// The about page and the run summary shown after every run, both over the menu backdrop.
#include <string>
#include <vector>

#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/story/runtime_story.hpp"

namespace marrowby {

namespace {

using plume::Color;
using plume::Rect2;
using plume::TextAlign;

// Paints two full-screen pages over the shared backdrop: a fixed about text and the result of the
// last run. The result page takes its content from last_summary, a loose dictionary that is filled
// before the page is shown, for example by finish_level in completion.cpp. Lookups carry a
// default, so a record without some key still draws. draw_summary builds the headline itself and
// asks summary_rows for the table, which picks a row set by the kind of run. Nothing here writes
// to the record.
const Color PANEL_FILL(0.025, 0.04, 0.045, 0.94);
const Color PANEL_OUTLINE = Color::from_hex("#4f6266");
const Color TITLE = Color::from_hex("#e4e976");
const Color HEADING = Color::from_hex("#dce778");
const Color ACCENT = Color::from_hex("#dfe970");
const Color INFO = Color::from_hex("#75ccd5");
const Color BODY = Color::from_hex("#c3cdca");
const Color DIM = Color::from_hex("#7f9093");
const Color WARNING = Color::from_hex("#efb56a");
const Color VICTORY = Color::from_hex("#e5ec75");
const Color FAILURE = Color::from_hex("#ef6b78");

// Bottom edge at 590. Only the text's x follows this rectangle; the heights in draw_about are
// absolute, so moving the panel up or down means moving them too.
const Rect2 ABOUT_PANEL(190, 130, 900, 460);
// Spans x 345 to 935 and y 258 to 514. The table follows it, but the status line below repeats its
// x and width by hand.
const Rect2 SUMMARY_ROWS_PANEL(345, 258, 590, 256);

// The plus is part of the format, not taken from the value's sign, so zero reads "+0".
std::string plus(int64_t v) { return plume::fmt("+%d", v); }

}  // namespace

void RuntimeStory::draw_about() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    draw_security_background();
    draw_cctv_overlay();
    draw_header("ABOUT / PRIVACY");

    draw_panel(ABOUT_PANEL, PANEL_FILL, PANEL_OUTLINE, 2.0);
    const float x = ABOUT_PANEL.position.x + 25.0f;
    // The panel's 900 less the 25 margin on both sides.
    const float wrap = 850.0f;
    canvas.draw_string({x, 178}, "CORVANE: MARROWBY", 30, TITLE, TextAlign::LEFT, -1.0f, wrap);
    draw_multiline_text(
        "A grimy survival game about poor, under-equipped, understaffed security trying to survive an "
        "insane city. Officers use modular pixel-art body parts; maps use modular editable image "
        "layers plus collision/door data.",
        {x, 218}, wrap, 18, BODY, 5);
    canvas.draw_string({x, 360}, "PRIVACY", 22, HEADING, TextAlign::LEFT, -1.0f, wrap);
    // This text tells the player what leaves the machine, so a change to what the account link
    // sends has to be matched here.
    draw_multiline_text(
        "A CORVANE account remains optional. Progress and settings stay local. If you choose Link "
        "CORVANE Account, Marrowby sends earned achievement IDs and small milestone counters to "
        "CORVANE only to verify and award website badges. Multiplayer connects to the CORVANE relay "
        "when used. No ads or location tracking are included.",
        {x, 394}, wrap, 17, BODY, 6);
    canvas.draw_string(
        {x, 566}, plume::fmt("\u00A9 CORVANE SECURITY SERVICES // ALL RIGHTS RESERVED // BUILD %s", APP_DATA_VERSION),
        12, DIM, TextAlign::LEFT, -1.0f, wrap);
}

void RuntimeStory::draw_summary() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    const plume::Dictionary& s = last_summary;
    // The default is handed over twice: to get for a key that is not there, and to as_int as the
    // fallback of the conversion.
    auto integer = [&](const char* key, int64_t absent) { return s.get(key, absent).as_int(absent); };
    // The default covers only an absent key. A key stored with an empty string comes back empty,
    // which the crew test below relies on.
    auto text = [&](const char* key, const char* absent) { return s.get(key, absent).as_string(); };

    draw_security_background();
    draw_cctv_overlay();

    const bool victory = s.get("victory", false).booleanize();
    // A player who walked out of a shared shift did not go down: the crew may still be playing it.
    const bool left = !victory && s.get("left_shift", false).booleanize();
    canvas.draw_string({0, 118},
                       victory ? "SHIFT COMPLETE"
                       : left  ? "LEFT THE SHIFT"
                               : "OFFICER DOWN",
                       38,
                       victory ? VICTORY
                       : left  ? WARNING
                               : FAILURE,
                       TextAlign::CENTER, 1280.0f, 1200.0f);
    // A crew's win reads the server's reason for it.
    const bool crew_win = victory && s.get("crew").is_dictionary() && !text("failure_reason", "").empty();
    // Three cases: a crew win with a reason shows that reason, another win shows the fixed line,
    // and a loss or a left shift shows its reason or the paperwork line. Records from finish_level
    // carry neither "crew" nor "failure_reason", so a story win gets the fixed line.
    const std::string subtitle = crew_win  ? text("failure_reason", "")
                                 : victory ? std::string("NO INCIDENTS AND NOTHING FURTHER TO REPORT.")
                                           : text("failure_reason", "THIS WILL REQUIRE ADDITIONAL PAPERWORK.");
    // Two lines land at 150 and 171. A third would land at 192 and crowd the larger rating line at
    // 206. The 740 wide box starts at 270, which centres it on 640, the middle of the screen.
    const std::vector<std::string> lines = wrap_text_lines(subtitle, 740, 14, 2);
    for (size_t i = 0; i < lines.size(); ++i)
        canvas.draw_string({270, 150.0f + 21.0f * float(i)}, lines[i], 14, Color::from_hex("#d8ddda"),
                           TextAlign::CENTER, 740.0f, 740.0f);

    canvas.draw_string({0, 206},
                       plume::fmt("RATING %s    //    SCORE %d    //    +%d REPORT PTS", text("rating", "-F"),
                                  integer("final_score", 0), integer("score_points", 0)),
                       22, TITLE, TextAlign::CENTER, 1280.0f, 1200.0f);
    canvas.draw_string({0, 234}, "CALLING CARD // " + text("calling_card", "Officer"), 16, INFO, TextAlign::CENTER,
                       1280.0f, 1200.0f);

    draw_panel(SUMMARY_ROWS_PANEL, PANEL_FILL, PANEL_OUTLINE, 2.0);
    const float label_x = SUMMARY_ROWS_PANEL.position.x + 30.0f;
    // Values are right-aligned in a 170 wide column that ends 30 inside the panel: 345 + 590 - 30
    // - 170 = 735. Labels start at 375 and get 735 - 375 - 10 = 350, so a long label stops short
    // of its value.
    const float value_x = SUMMARY_ROWS_PANEL.position.x + SUMMARY_ROWS_PANEL.size.x - 30.0f - 170.0f;
    const std::vector<SummaryRow> rows = summary_rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        // Six rows land at 294 to 494, inside the panel's bottom edge at 514. A seventh would land
        // at 534, outside the panel and close to the status line.
        const float y = SUMMARY_ROWS_PANEL.position.y + 36.0f + 40.0f * float(i);
        canvas.draw_string({label_x, y}, rows[i].label, 14, DIM, TextAlign::LEFT, -1.0f, value_x - label_x - 10.0f);
        canvas.draw_string({value_x, y}, rows[i].value, 17, ACCENT, TextAlign::RIGHT, 170.0f, 170.0f);
    }

    // Anything but an array counts as no statuses, and the line then shows its prefix alone.
    const plume::Variant statuses = s.get("statuses", plume::Array());
    const std::string joined = join_strings(statuses.is_array() ? statuses.arr() : plume::Array(), " // ");
    draw_multiline_text("SHIFT STATUS: " + joined, {345, 548}, 590, 11, WARNING, 2);

    draw_button(SUMMARY_RETURN_RECT, "FILE REPORT & RETURN", true);
}

// Picks the table by the first test that matches: expedition, then accordium, then crew, then the
// ordinary shift. A record with both an expedition map and a crew therefore shows the expedition
// rows. Every branch returns six rows, the number the panel has room for.
std::vector<RuntimeStory::SummaryRow> RuntimeStory::summary_rows() {
    const plume::Dictionary& s = last_summary;
    auto integer = [&](const char* key, int64_t absent) { return s.get(key, absent).as_int(absent); };
    const std::string time = format_duration(s.get("time", 0.0).as_float());
    const int64_t earned = integer("earned", 0);

    if (!s.get("expedition_map", "").as_string().empty()) {
        // -1 stands for "not recorded" and shows N/A, while a real 0 shows "0%".
        const int64_t integrity = integer("expedition_integrity", -1);
        return {{"TIME IN FIELD", time},
                {"INCIDENTS RESOLVED", plume::fmt("%d", integer("kills", 0))},
                {"THEME BOSSES DEFEATED", plume::fmt("%d", integer("expedition_bosses", 0))},
                {"SECRETS FOUND", plume::fmt("%d", integer("expedition_secrets", 0))},
                {"ARTIFACT INTEGRITY", integrity >= 0 ? plume::fmt("%d%%", integrity) : std::string("N/A")},
                {"EXPEDITION CREDITS", plus(earned)}};
    }
    // The test is for presence, not success: a stored score of 0 still selects these rows, and
    // only an absent or negative one falls through.
    const int64_t accordium_score = integer("accordium_score", -1);
    if (accordium_score >= 0) {
        return {{"TIME ON PROPERTY", time},
                {"TASKS COMPLETED", plume::fmt("%d", integer("accordium_tasks", 0))},
                {"ACCORDIUM LOCAL SCORE", plume::fmt("%d PTS", accordium_score)},
                {"ACCORDIUM LOCAL RATING", s.get("accordium_rating", "INCOMPLETE").as_string()},
                {"SHIFT PAY + LOCAL BONUS", plus(earned)},
                {"TASK CREDITS", plus(integer("incident_credits", 0))}};
    }
    // Above zero, this replaces the repairs row in the ordinary list at the end. The crew list
    // does not use it.
    const int64_t backrooms = integer("backrooms_rooms", 0);
    // A shared shift: the kills row and the repairs row (the server keeps no repairs) tell the
    // crew's result beside the player's own.
    const plume::Variant crew = s.get("crew", plume::Variant());
    if (crew.is_dictionary()) {
        // c may refer into crew, so crew has to stay a named local until the rows are built.
        const plume::Dictionary& c = crew.dict();
        return {{"TIME ON PROPERTY", time},
                {plume::fmt("INCIDENTS RESOLVED // CREW OF %d // YOURS", c.get("officers", int64_t(1)).as_int(1)),
                 plume::fmt("%d // %d", c.get("kills", int64_t(0)).as_int(), integer("kills", 0))},
                {"CREW WAVE REACHED // BOSSES DEFEATED", plume::fmt("%d // %d", c.get("wave", int64_t(0)).as_int(),
                                                                    c.get("bosses_defeated", int64_t(0)).as_int())},
                {"DOCUMENTATION LEVEL", plume::fmt("%d", integer("level", 1))},
                {"SHIFT CREDITS EARNED", plus(earned)},
                {"CRATE + REPAIR CREDITS", plus(integer("crate_credits", 0) + integer("incident_credits", 0))}};
    }
    // Story wins end up here too, since finish_level writes none of the keys tested above. The
    // last row adds two amounts: 30 from crates and 45 from repairs read "+75".
    return {{"TIME ON PROPERTY", time},
            {"INCIDENTS RESOLVED", plume::fmt("%d", integer("kills", 0))},
            backrooms > 0 ? SummaryRow{"BACKROOMS ROOMS", plume::fmt("%d", backrooms)}
                          : SummaryRow{"MAP REPAIRS", plume::fmt("%d", integer("incidents_fixed", 0))},
            {"DOCUMENTATION LEVEL", plume::fmt("%d", integer("level", 1))},
            {"SHIFT CREDITS EARNED", plus(earned)},
            {"CRATE + REPAIR CREDITS", plus(integer("crate_credits", 0) + integer("incident_credits", 0))}};
}

}  // namespace marrowby
