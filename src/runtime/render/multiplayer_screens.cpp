// The screens between "CLOCK IN" and a lobby: single or multiplayer, create or join, the lobby
// settings and the join code with the open public lobbies.
#include <algorithm>
#include <string>

#include "runtime/render/drawing.hpp"
#include "runtime/render/runtime_render.hpp"

namespace marrowby {

namespace {

// Ordinary status text on these screens uses this colour, while refusals are drawn in WARNING. A
// player can therefore tell the two apart even though both may appear at the same spot.
const Color STATUS = Color::from_hex("#829497");
const Color VALUE = Color::from_hex("#e4e8dc");
const Color ROW_TEXT = Color::from_hex("#dce3de");

// Under the join buttons, above the public list: where a refused join is read.
const Rect2 JOIN_REFUSAL_PANEL(240, 388, 800, 28);

// One figure stands alone on the first card and four share the second, so the shared ones are
// drawn smaller.
constexpr double SINGLE_GUARD_SCALE = 1.55;
constexpr double MULTI_GUARD_SCALE = 1.2;
constexpr float MULTI_GUARD_SPACING = 96.0f;
// This count is tied to the 1.5 in the loop that places the figures, which is the middle of
// indices 0 to 3. Change one and the other must follow, or the row drifts off the card's centre.
constexpr size_t MULTI_GUARDS = 4;

// Picks the id for one figure on the mode cards. A list that is too short and an empty entry both
// give "company", so a list of two ids still yields four figures, the last two being "company".
std::string guard_at(const plume::Array& guards, size_t i) {
    const std::string id = i < guards.size() ? guards[i].as_string() : std::string();
    return id.empty() ? "company" : id;
}

}  // namespace

// Gives the screens one answer to whether the current status is a refusal. The converted status
// may already say so, and a status equal to mp_status_alert counts as well. The empty check
// matters because two empty strings are equal, and an idle screen would otherwise show a refusal.
CoopStatus RuntimeRender::mp_status_shown() const {
    CoopStatus shown = coop_status_for_player(mp_status);
    shown.refusal = shown.refusal || (!mp_status.empty() && mp_status == mp_status_alert);
    return shown;
}

// Draws the two mode cards from one shared layout, and only the figures differ. The backdrop,
// overlay and header come first because the cards are painted on top of them.
void RuntimeRender::draw_player_mode_select() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    draw_security_background();
    draw_cctv_overlay();
    draw_header("CLOCK IN // PLAYER MODE");

    struct Card {
        const char* title;
        const char* desc;
        const char* caption;
    };
    static const Card cards[] = {
        {"SINGLE PLAYER", "One Officer. Same terrible staffing model.", "1 GUARD"},
        {"MULTIPLAYER", "Create or join a lobby with up to four Officers.", "UP TO 4 PLAYERS"},
    };
    const plume::Array rects = player_mode_rects();
    // The loop stops at the shorter of the two lists, so a layout that returns fewer rectangles
    // draws fewer cards rather than reading past its end.
    for (size_t i = 0; i < std::min<size_t>(2, rects.size()); ++i) {
        const Rect2 r = rects[i].as_rect2();
        const float x = r.position.x, y = r.position.y, w = r.size.x, h = r.size.y;
        draw_panel(r, CARD_FILL, CARD_OUTLINE, 3.0);
        canvas.draw_string({x, y + 56.0f}, cards[i].title, 30, TITLE, TextAlign::CENTER, w, w - 32.0f);
        draw_multiline_text(cards[i].desc, {x + 28.0f, y + 96.0f}, w - 56.0f, 16, BODY, 3);

        const Vector2 feet(x + w / 2.0f, y + 236.0f);
        // Cards and rectangles are matched by position, and index 0 is taken to be single player.
        // Reordering the card table without changing this test would put the wrong figures under
        // the title.
        if (i == 0) {
            draw_modular_humanoid(feet, guard_at(mp_clockin_single_guards, 0), "front", 0.0, false, SINGLE_GUARD_SCALE,
                                  Color::white(), true);
        } else {
            // Offsets from the card's centre are 96 * (g - 1.5), which gives -144, -48, 48 and
            // 144, so the four stand evenly about the middle. The extra 10 sets them slightly
            // lower than the lone figure.
            for (size_t g = 0; g < MULTI_GUARDS; ++g)
                draw_modular_humanoid(feet + Vector2(MULTI_GUARD_SPACING * (float(g) - 1.5f), 10.0f),
                                      guard_at(mp_clockin_multi_guards, g), "front", 0.0, false, MULTI_GUARD_SCALE,
                                      Color::white(), true);
        }
        canvas.draw_string({x, y + h - 74.0f}, cards[i].caption, 17, INFO, TextAlign::CENTER, w, w - 32.0f);
        canvas.draw_string({x, y + h - 26.0f}, "SELECT", 18, YELLOW, TextAlign::CENTER, w, w - 32.0f);
    }
}

void RuntimeRender::draw_multiplayer_entry() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    draw_security_background();
    draw_cctv_overlay();
    draw_header("MULTIPLAYER // CREATE OR JOIN");

    const CoopStatus shown = mp_status_shown();
    // A refusal takes over the whole line, larger and without the RELAY prefix, so it reads as a
    // message and not as a connection state.
    if (shown.refusal) canvas.draw_string({0, 150}, shown.text, 16, WARNING, TextAlign::CENTER, 1280.0f, 1100.0f);
    else canvas.draw_string({0, 150}, "RELAY: " + shown.text, 14, STATUS, TextAlign::CENTER, 1280.0f, 1100.0f);
    if (mp_network_selector_enabled)
        canvas.draw_string({0, 176},
                           plume::fmt("%s // SERVER: %s // F8 QUICK SWITCH", multiplayer_build_channel_label(),
                                      multiplayer_environment_label()),
                           13, INFO, TextAlign::CENTER, 1280.0f, 1100.0f);

    struct Card {
        const char* title;
        const char* desc;
    };
    static const Card cards[] = {
        {"CREATE LOBBY", "Choose public/private, player limit, then share the generated lobby code."},
        {"JOIN LOBBY", "Enter a lobby code or pick an open public lobby."},
    };
    const plume::Array rects = multiplayer_entry_rects();
    for (size_t i = 0; i < std::min<size_t>(2, rects.size()); ++i) {
        const Rect2 r = rects[i].as_rect2();
        const float x = r.position.x, y = r.position.y, w = r.size.x, h = r.size.y;
        draw_panel(r, CARD_FILL, CARD_OUTLINE, 3.0);
        canvas.draw_string({x, y + 60.0f}, cards[i].title, 30, TITLE, TextAlign::CENTER, w, w - 32.0f);
        draw_multiline_text(cards[i].desc, {x + 30.0f, y + 110.0f}, w - 60.0f, 18, BODY, 5);
        canvas.draw_string({x, y + h - 28.0f}, "OPEN", 18, INFO, TextAlign::CENTER, w, w - 32.0f);
    }
}

void RuntimeRender::draw_multiplayer_create() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    draw_security_background();
    draw_cctv_overlay();
    draw_header("MULTIPLAYER // CREATE LOBBY");
    // Every control's rectangle is looked up by key in this dictionary, so the names used below
    // must match those that multiplayer_create_controls sets.
    const plume::Dictionary controls = multiplayer_create_controls();

    const Rect2 privacy = controls.get("privacy").as_rect2();
    draw_panel(privacy, CARD_FILL, CARD_OUTLINE, 2.0);
    // The label and the value share this baseline, 8 below the panel's middle, so that the text
    // looks vertically centred.
    const float privacy_base = privacy.position.y + privacy.size.y / 2.0f + 8.0f;
    canvas.draw_string({privacy.position.x + 28.0f, privacy_base}, "PRIVACY", 18, BODY, TextAlign::LEFT, -1.0f, 200.0f);
    // The value is centred over the full panel width, not over the space left by the label, so it
    // keeps its place whether it reads PUBLIC or PRIVATE.
    canvas.draw_string({privacy.position.x, privacy_base}, mp_create_public ? "PUBLIC" : "PRIVATE", 24, YELLOW,
                       TextAlign::CENTER, privacy.size.x, 300.0f);

    const Rect2 minus = controls.get("minus").as_rect2(), plus = controls.get("plus").as_rect2();
    draw_button(minus, "<", false, 22);
    draw_button(plus, ">", false, 22);
    // The player limit sits in the gap between the two buttons, from the right edge of minus to
    // the left edge of plus. With minus ending at 500 and plus starting at 780, the text gets 280
    // to centre in and a limit of 264. It needs plus to lie to the right of minus.
    const float between_x = minus.end().x, between_w = plus.position.x - minus.end().x;
    canvas.draw_string({between_x, minus.position.y + minus.size.y / 2.0f + 8.0f},
                       plume::fmt("MAX PLAYERS: %d", mp_create_max_players), 22, VALUE, TextAlign::CENTER, between_w,
                       between_w - 16.0f);

    const Rect2 name = controls.get("name").as_rect2();
    draw_panel(name, CARD_FILL, CARD_OUTLINE, 2.0);
    canvas.draw_string({name.position.x, name.position.y + name.size.y / 2.0f + 6.0f}, "CALLSIGN: " + mp_player_name,
                       18, TITLE, TextAlign::CENTER, name.size.x, name.size.x - 24.0f);
    draw_button(controls.get("reroll").as_rect2(), "REROLL", false, 14);

    draw_button(controls.get("create").as_rect2(), "CREATE LOBBY", true, 20);
    const CoopStatus shown = mp_status_shown();
    canvas.draw_string({0, 640}, shown.text, shown.refusal ? 16 : 14, shown.refusal ? WARNING : STATUS,
                       TextAlign::CENTER, 1280.0f, 1100.0f);
}

void RuntimeRender::draw_multiplayer_join() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    draw_security_background();
    draw_cctv_overlay();
    draw_header("MULTIPLAYER // JOIN LOBBY");
    const plume::Dictionary controls = multiplayer_join_controls();

    // The on-screen text field, where there is one, draws the code itself inside this panel.
    const Rect2 code = controls.get("code").as_rect2();
    draw_panel(code, CARD_FILL, CARD_OUTLINE, 2.0);
    // Drawing the text here as well would print the code twice when the input field exists.
    // Without one, an empty code is shown as six underscores.
    if (!mp_join_code_input)
        canvas.draw_string({code.position.x, code.position.y + code.size.y / 2.0f + 9.0f},
                           "LOBBY CODE: " + (mp_join_code.empty() ? std::string("______") : mp_join_code), 25, TITLE,
                           TextAlign::CENTER, code.size.x, code.size.x - 24.0f);
    draw_button(controls.get("paste").as_rect2(), "PASTE", false, 16);
    draw_button(controls.get("join").as_rect2(), "JOIN CODE", true, 20);
    draw_button(controls.get("refresh").as_rect2(), "REFRESH PUBLIC LOBBIES", false, 16);

    canvas.draw_string({140, 436}, "PUBLIC LOBBIES", 20, INFO, TextAlign::LEFT, -1.0f, 1000.0f);
    // Lobbies beyond the cap are left out without any notice on screen. Both sides are int64_t
    // because std::min needs one type.
    const int64_t listed = std::min<int64_t>(MAX_LISTED_PUBLIC_LOBBIES, int64_t(mp_public_lobbies.size()));
    for (int64_t i = 0; i < listed; ++i) {
        const plume::Dictionary lobby = mp_public_lobbies[size_t(i)].as_dictionary();
        const Rect2 row = public_lobby_row_rect(i);
        draw_panel(row, CARD_FILL, ROW_OUTLINE, 1.0);
        const std::string host = lobby.get("host_name", "HOST").as_string();
        // Each field has a default, so an incomplete entry still makes a readable row. One holding
        // only the code "ABCD" becomes "ABCD  //  HOST  //  0/4 PLAYERS", and the CONFIGURED
        // suffix appears only when that flag is true.
        const std::string text =
            plume::fmt("%s  //  %s  //  %d/%d PLAYERS%s", lobby.get("code", "").as_string(), host,
                       lobby.get("players", int64_t(0)).as_int(), lobby.get("max_players", int64_t(4)).as_int(4),
                       lobby.get("configured", false).booleanize() ? "  // CONFIGURED" : "");
        canvas.draw_string({row.position.x + 18.0f, row.position.y + 28.0f}, text, 15, ROW_TEXT, TextAlign::LEFT, -1.0f,
                           row.size.x - 36.0f);
    }
    // The notice borrows the first row's rectangle, which is free because the loop above drew
    // nothing.
    if (listed == 0) {
        const Rect2 row = public_lobby_row_rect(0);
        draw_panel(row, CARD_FILL, ROW_OUTLINE, 1.0);
        canvas.draw_string({row.position.x + 18.0f, row.position.y + 28.0f},
                           "NONE OPEN RIGHT NOW // CREATE ONE OR REFRESH THE LIST", 15, BODY, TextAlign::LEFT, -1.0f,
                           row.size.x - 36.0f);
    }
    // A refusal stands under the buttons that caused it; the foot line keeps the hint.
    const CoopStatus shown = mp_status_shown();
    const std::string hint = "TAP THE CODE FIELD TO TYPE ON MOBILE // PASTE ALSO WORKS";
    if (shown.refusal) {
        // The panel covers 388 to 416, which keeps it clear of the PUBLIC LOBBIES heading whose
        // baseline is at 436. The text baseline at 407 is set by hand, so moving the panel means
        // moving that number too.
        draw_panel(JOIN_REFUSAL_PANEL, CARD_FILL, WARNING, 1.0);
        canvas.draw_string({JOIN_REFUSAL_PANEL.position.x, 407}, shown.text, 16, WARNING, TextAlign::CENTER,
                           JOIN_REFUSAL_PANEL.size.x, JOIN_REFUSAL_PANEL.size.x - 24.0f);
        canvas.draw_string({0, 690}, hint, 12, STATUS, TextAlign::CENTER, 1280.0f, 1200.0f);
    } else {
        // With no refusal there is no panel, so the status joins the hint on the foot line. The
        // other branch leaves it out there, and the message is never shown twice.
        canvas.draw_string({0, 690}, hint + " // " + shown.text, 12, STATUS, TextAlign::CENTER, 1280.0f, 1200.0f);
    }
}

}  // namespace marrowby
