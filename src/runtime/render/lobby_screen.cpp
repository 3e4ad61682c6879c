// The co-op lobby: the join code and head count, the host's shift, four places with each
// player's officer, gear and ready state, what still blocks the start, and the crew's buttons.
#include <algorithm>
#include <string>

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
using plume::Vector2;

// Both drawing functions clamp max_players to this and the places loop stops at it, so a record
// that claims 8 is drawn as a lobby of 4 and one that claims 0 as a lobby of 1.
constexpr int64_t LOBBY_PLACES = 4;
constexpr double FIGURE_SCALE = 1.12;
const Rect2 TITLE_PANEL(55, 110, 1170, 66);
const Rect2 STATUS_BAR(55, 495, 1170, 52);

const Color PANEL_FILL(0.025, 0.04, 0.045, 0.92);
const Color PANEL_OUTLINE = Color::from_hex("#4f6266");
using render_palette::TITLE;
const Color VALUE = render_palette::LIGHT;
using render_palette::BODY;
const Color GREY_BLUE = Color::from_hex("#8fa6ab");
const Color GREY = Color::from_hex("#6f7f83");
const Color RECONNECT_ROLE = Color::from_hex("#efbc82");

const Color OPEN_FILL = Color::from_hex("#101d22");
const Color CLOSED_FILL = Color::from_hex("#0a1013");
const Color CLOSED_OUTLINE = Color::from_hex("#293438");
const Color WAITING_OUTLINE = Color::from_hex("#60777d");
const Color READY_OUTLINE = Color::from_hex("#9eae61");
const Color LOCAL_OUTLINE = Color::from_hex("#78ced6");
const Color DISCONNECTED_OUTLINE = Color::from_hex("#8d6756");

// Both tints have an alpha below one, so the scene shows through the figure: an open spot's is the
// faintest, a disconnected player's somewhat stronger, and a connected player is drawn in plain
// white.
const Color STANDBY_TINT(0.2, 0.25, 0.27, 0.45);
const Color DISCONNECTED_TINT(0.55, 0.58, 0.59, 0.65);

// These tests know only ASCII. An accented letter is neither upper nor lower case here, so
// title_case copies it unchanged and puts no word break beside it.
bool is_upper(char32_t c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char32_t c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_letter(char32_t c) { return is_upper(c) || is_lower(c); }

// Underscores become blanks, words also break at a lower-case letter before a capital and at a
// letter before a digit, and every word gets a capital first letter and a lower-case rest.
std::string title_case(const std::string& text) {
    // Works on code points rather than bytes, so a multi-byte character stays whole.
    // "corvane_plaza" becomes "Corvane Plaza" and "nightShift2" becomes "Night Shift 2".
    const std::u32string in = plume::utf8_decode(text);
    std::u32string out;
    // Zero is neither a letter nor lower case, so no blank is ever put before the first character.
    char32_t prev = 0;
    for (char32_t c : in) {
        if (c == U'_') c = U' ';
        // A run of capitals is not split, and neither is a digit followed by a letter: "EMF2"
        // becomes "EMF 2" here, while "2ND" stays one word.
        if ((is_lower(prev) && is_upper(c)) || (is_letter(prev) && is_digit(c))) out.push_back(U' ');
        out.push_back(c);
        prev = c;
    }
    bool word_start = true;
    for (char32_t& c : out) {
        if (c == U' ') {
            word_start = true;
            continue;
        }
        // Only a blank opens a word, and whatever character follows it uses the opening up, be it
        // a letter, digit or bracket. So "2ND" ends as "2nd" and "(HOST)" as "(host)".
        if (word_start && is_lower(c)) c = c - U'a' + U'A';
        if (!word_start && is_upper(c)) c = c - U'A' + U'a';
        word_start = false;
    }
    return plume::utf8_encode(out);
}

bool is_code_char(char32_t c) { return is_letter(c) || is_digit(c); }

// A lobby notice in title case with every run of letters and digits that is the lobby's code left
// as it is: a code is read out and typed, so "HX42QZ" must not become "Hx 42qz".
std::string notice_title_case(const std::string& text, const std::string& code) {
    // A run holds at least one character, so an empty code could match none of them and the whole
    // text can be cased in one go.
    if (code.empty()) return title_case(text);
    const std::u32string in = plume::utf8_decode(text), wanted = plume::utf8_decode(code);
    std::string out;
    // Start of the text not yet written to out. Runs that do not match stay behind it and are
    // cased together with their surroundings. For "JOINED HX42QZ NOW" with the code "HX42QZ", the
    // match writes "Joined " and the code and moves this to 13; the return then adds " Now".
    size_t plain_from = 0;
    for (size_t i = 0; i < in.size();) {
        if (!is_code_char(in[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < in.size() && is_code_char(in[end])) ++end;
        // The whole run is compared, case included, so the code inside a longer run such as
        // "AHX42QZ" does not count, nor does "hx42qz". A code holding anything but ASCII letters
        // and digits can never match a run.
        if (in.compare(i, end - i, wanted) == 0) {
            out += title_case(plume::utf8_encode(in.substr(plain_from, i - plain_from)));
            out += code;
            plain_from = end;
        }
        // Skips the run whether or not it matched, so the search never restarts in the middle of a
        // word.
        i = end;
    }
    // When the notice ends with the code, plain_from equals the length; substr accepts that
    // position and yields an empty tail.
    return out + title_case(plume::utf8_encode(in.substr(plain_from)));
}

// The code the copy button puts on the clipboard: "code", else "room_code", trimmed.
std::string shared_lobby_code(const Dictionary& lobby) {
    // Trimming comes before the empty test, so a "code" of blanks alone also falls back to
    // "room_code". With neither present the result is empty, and notice_title_case then cases the
    // whole notice.
    const std::string code = plume::strip_edges(lobby.get("code", "").as_string());
    return code.empty() ? plume::strip_edges(lobby.get("room_code", "").as_string()) : code;
}

// What one occupied place says about its player: text goes in the band at the foot of the card,
// blocker follows the player's name in the status bar, and colour serves the band and its text.
// The blocker is empty only for a ready player.
struct PlaceState {
    std::string text, blocker;
    Color colour;
};

}  // namespace

// The place cards and the ready button both ask through these two, so they agree on whether a
// change is still unconfirmed.
bool RuntimeRender::lobby_profile_change_pending() { return mp_profile_is_pending(); }
bool RuntimeRender::lobby_ready_change_pending() { return mp_ready_is_pending(); }

// The places must be drawn before the status bar, because draw_lobby_place fills the ready count
// and the blockers that the bar reads. The null test here also covers draw_lobby_place, which uses
// draw_canvas without a test of its own.
void RuntimeRender::draw_multiplayer_lobby() {
    if (!draw_canvas) return;
    plume::Canvas& canvas = *draw_canvas;
    draw_security_background();
    draw_cctv_overlay();
    draw_header("MULTIPLAYER // THE NIGHT CREW");

    const Dictionary lobby = mp_lobby;
    const plume::Array players = lobby.get("players", plume::Array()).as_array();
    // A missing limit reads as 4. draw_lobby_place repeats this same clamp, so change both
    // together or the head count and the closed places will disagree.
    const int64_t max_players = std::clamp<int64_t>(lobby.get("max_players", int64_t(4)).as_int(4), 1, LOBBY_PLACES);
    const std::string phase = lobby.get("status", "lobby").as_string();
    // Taken from the multiplayer state, not from the places drawn below. The two can differ for a
    // while, which is why the status bar has a branch for no blockers but no start either.
    const bool start_allowed = mp_all_joined_ready() && mp_shared_configured;
    // The website's record names only its visibility; the server's says "public" as well.
    const bool is_public =
        lobby.has("public") ? lobby.get("public", false).booleanize() : lobby.get_string("visibility") == "public";

    // Title panel: code, visibility and head count, and the shift on the right.
    draw_panel(TITLE_PANEL, PANEL_FILL, PANEL_OUTLINE, 2.0);
    const float tx = TITLE_PANEL.position.x + 20.0f, ty = TITLE_PANEL.position.y;
    canvas.draw_string({tx, ty + 30.0f}, "LOBBY " + lobby.get("code", "------").as_string(), 22, TITLE, TextAlign::LEFT,
                       -1.0f, 520.0f);
    // The head count is the number of player rows, so those marked as disconnected are counted as
    // well.
    canvas.draw_string({tx, ty + 54.0f},
                       plume::fmt("%s · %d / %d officers", is_public ? "Public lobby" : "Private lobby",
                                  int64_t(players.size()), max_players),
                       14, BODY, TextAlign::LEFT, -1.0f, 520.0f);
    // Settings without a game mode count as no shift chosen: even if they name a map, the prompt
    // above stays.
    const Dictionary settings = lobby.get("settings", Dictionary()).as_dictionary();
    const std::string mode = settings.get("game_mode", "").as_string();
    std::string shift_text = mp_is_host ? "Choose a shift to begin" : "The host is choosing the shift";
    if (!settings.empty() && !mode.empty()) {
        const std::string map_id = settings.get("map", "corvane_plaza").as_string();
        // The cased id is the fallback name. It is also the default for the lookup below, so a
        // matching map row without a name keeps it.
        std::string map_name = title_case(map_id);
        for (const plume::Variant& row : map_defs)
            if (row.is_dictionary() && row.dict().get("id", "").as_string() == map_id)
                map_name = row.dict().get("name", map_name).as_string();
        shift_text = plume::fmt("%s · %s · %s", title_case(mode), map_name,
                                title_case(settings.get("difficulty", "standard").as_string()));
    }
    draw_multiline_text(shift_text, {620.0f, ty + 28.0f}, 585.0, 16, VALUE, 2);

    // The places, counting the ready and naming what blocks the others.
    int64_t ready_count = 0;
    // Holds one entry for each occupied place that is not ready, in the order of the places.
    plume::Array blockers;
    const plume::Array slots = multiplayer_lobby_slot_rects();
    // The bound also respects the number of rectangles, so a shorter slot list is never read past
    // its end.
    for (int64_t i = 0; i < std::min<int64_t>(LOBBY_PLACES, int64_t(slots.size())); ++i)
        draw_lobby_place(i, slots[size_t(i)].as_rect2(), lobby, ready_count, blockers);

    // Status bar. A lobby without its game server says so, whatever record it holds.
    const bool link_lost = mp_in_lobby && mp_bridge && !mp_bridge->is_server_connected();
    const int64_t rows = int64_t(players.size());
    // The second number is the players present, not the limit: one ready out of two in a lobby for
    // four reads "1 / 2 ready". Each branch below sets detail, while the last four keep this
    // status.
    std::string status = plume::fmt("%d / %d ready", ready_count, rows), detail;
    // The first match wins, from the broadest cause to the narrowest. The phase must come first:
    // outside "lobby" no place counts as ready, so the blockers would list the whole crew. A lost
    // link and an unconfirmed record come next, as the player details may then be out of date.
    if (phase == "active") {
        status = "Shift in progress";
        detail = "The crew is still on the shift. The lobby reopens when it ends and its results are saved.";
    } else if (phase != "lobby") {
        status = "Saving shift results";
        detail = "The lobby will reopen when the results are saved.";
    } else if (link_lost && mp_bridge->is_reconnecting()) {
        status = "Finding a server";
        detail = mp_lobby_authoritative
                     ? "The game server stopped answering. Trying again; the line below says how far."
                     : "No game server has taken this lobby yet. Trying again.";
    } else if (link_lost && !mp_bridge->is_connecting() && !mp_bridge->last_error.empty()) {
        // Reached only when no attempt is under way and an error was left behind. A lost link that
        // is connecting, or has no error, falls through to the checks below.
        status = "No game server";
        detail = "None can take this lobby now. Press a lobby button to try again, or leave the lobby.";
    } else if (!mp_lobby_authoritative) {
        status = "Updating the crew";
        detail = "Waiting for the latest lobby details.";
    } else if (!mp_shared_configured) {
        detail =
            mp_is_host ? "Choose the game mode, map, and difficulty." : "Waiting for the host to choose the shift.";
    } else if (!blockers.empty()) {
        // Reads, for example, "Officer — choosing a loadout · Officer — reconnecting".
        detail = plume::join(blockers, " · ");
    } else if (!start_allowed) {
        detail = "Confirming the crew is ready.";
    } else {
        detail = "All set. The host can start the shift.";
    }
    draw_panel(STATUS_BAR, PANEL_FILL, PANEL_OUTLINE, 2.0);
    const float sx = STATUS_BAR.position.x, sy = STATUS_BAR.position.y;
    canvas.draw_string({sx + 20.0f, sy + 33.0f}, status, 20,
                       start_allowed ? Color::from_hex("#dfe990") : Color::from_hex("#a9d5d9"), TextAlign::LEFT, -1.0f,
                       230.0f);
    draw_multiline_text(detail, {sx + 270.0f, sy + 22.0f}, 880.0, 13, BODY, 2);

    // Gets the same start_allowed as the status bar, so the start button and the text above it
    // follow one answer.
    draw_lobby_buttons(lobby, start_allowed);

    // The two lines beside the bottom row: the hint and the connection line or a lobby notice.
    std::string connection = "Everyone can change their own Officer and loadout.";
    // Three texts compete for this line, each replacing the one before: the standing hint, the
    // latency text if the setting is on, and last a lobby notice.
    if (save_data.get("settings", Dictionary()).as_dictionary().get("show_network_latency", false).booleanize())
        connection = multiplayer_latency_text();
    const std::string notice = plume::strip_edges(mp_status);
    const CoopStatus shown = mp_status_shown();
    // Routine statuses are filtered out so they do not push the hint or the latency off the line.
    // The first three must match whole and in capitals; the last two are prefixes, so whatever
    // follows them is dropped too.
    const bool noticed = !notice.empty() && notice != "CONNECTED" && notice != "READY" && notice != "NOT READY" &&
                         !plume::starts_with(notice, "MULTIPLAYER READY") &&
                         !plume::starts_with(notice, "LOBBY CREATED");
    // The separator is replaced before the casing, so "JOINED // HX42QZ" is shown as "Joined ·
    // HX42QZ" when that is the lobby's code.
    if (noticed)
        connection = notice_title_case(plume::replace_all(plume::strip_edges(shown.text), " // ", " · "),
                                       shared_lobby_code(lobby));
    canvas.draw_string({580, 648}, "Your saved Officer is here. Change your gear, then press I'M READY.", 13, BODY,
                       TextAlign::LEFT, -1.0f, 645.0f);
    // The warning colour needs both a notice and a refusal, so the hint and the latency text stay
    // grey-blue.
    canvas.draw_string({580, 670}, connection, 13, noticed && shown.refusal ? render_palette::WARNING : GREY_BLUE,
                       TextAlign::LEFT, -1.0f, 645.0f);
}

// Draws one card and adds its result to the caller's totals: an occupied place either raises
// ready_count or appends one blocker. Closed and open places touch neither, so an empty spot does
// not hold up the crew.
void RuntimeRender::draw_lobby_place(int64_t index, Rect2 r, const Dictionary& lobby, int64_t& ready_count,
                                     plume::Array& blockers) {
    plume::Canvas& canvas = *draw_canvas;
    const plume::Array players = lobby.get("players", plume::Array()).as_array();
    const int64_t max_players = std::clamp<int64_t>(lobby.get("max_players", int64_t(4)).as_int(4), 1, LOBBY_PLACES);
    const float x = r.position.x, y = r.position.y, w = r.size.x, h = r.size.y;
    const Vector2 figure_at(x + w / 2.0f, y + 116.0f);

    // The strip along the top edge goes over the panel, so it has to be drawn second. Each path
    // calls this once before its figure and text, which the fill would otherwise hide.
    auto frame = [&](Color fill, Color outline) {
        draw_panel(r, fill, outline, 2.0);
        canvas.draw_rect(Rect2(x, y, w, 4.0f), outline, true);
    };

    // Tested before the player row, so the limit decides even if a row exists. With a limit of 2,
    // places 0 and 1 are usable, and 2 and 3 read "2 officer limit".
    if (index >= max_players) {
        frame(CLOSED_FILL, CLOSED_OUTLINE);
        canvas.draw_string({x, y + h / 2.0f}, "Not in this lobby", 16, GREY, TextAlign::CENTER, w, w - 28.0f);
        canvas.draw_string({x, y + h / 2.0f + 24.0f}, plume::fmt("%d officer limit", max_players), 13, GREY,
                           TextAlign::CENTER, w, w - 28.0f);
        return;
    }
    // An index past the last player and a row that is not a dictionary both end up as an open
    // spot.
    const plume::Variant row_value = index < int64_t(players.size()) ? players[size_t(index)] : plume::Variant();
    if (!row_value.is_dictionary()) {
        frame(OPEN_FILL, WAITING_OUTLINE);
        draw_modular_humanoid(figure_at, "company", "front", 0.0, false, FIGURE_SCALE, STANDBY_TINT, true,
                              Dictionary{{"item_left", ""}, {"item_right", ""}});
        canvas.draw_string({x, y + 206.0f}, "Open spot", 17, BODY, TextAlign::CENTER, w, w - 28.0f);
        canvas.draw_string({x, y + 230.0f}, "Share the lobby code to join.", 13, GREY, TextAlign::CENTER, w, w - 28.0f);
        return;
    }

    // The place's flags.
    const Dictionary row = row_value.as_dictionary();
    const std::string id = row.get("id", "").as_string();
    // The id must not be empty; otherwise a row without an id would pass for the local player
    // while mp_client_id is empty too. The host test below has the same guard.
    const bool local = !id.empty() && id == mp_client_id;
    // A record without this field counts as connected, while a missing loadout_selected or ready
    // counts as false.
    const bool connected = row.get("connected", true).booleanize();
    const bool selected = row.get("loadout_selected", false).booleanize();
    // A pending change is known only for this client's own player, so these flags stay false on
    // everyone else's card.
    const bool pending_profile = local && lobby_profile_change_pending();
    const bool pending_ready = local && lobby_ready_change_pending();
    // While an own change is unconfirmed, the record's ready flag may describe the state before
    // it, so it is not counted until the answer is in.
    const bool ready = selected && connected && row.get("ready", false).booleanize() && !pending_profile &&
                       !pending_ready && lobby.get("status", "lobby").as_string() == "lobby";
    const bool host = !id.empty() && id == lobby.get("host_id", "").as_string();

    // A running shift keeps its members' ready flags until the lobby reopens: they are on it.
    const std::string phase = lobby.get("status", "lobby").as_string();
    // The first match wins. A lost connection outranks the phase, and the phase outranks pending
    // changes. With a loadout and a ready both waiting, the combined text must be tested before
    // the plain loadout one, or it would never show. The last branch is left with a connected
    // player who has a loadout, nothing pending, and no ready flag.
    PlaceState state;
    if (!connected) state = {"Reconnecting…", "reconnecting", Color::from_hex("#efb881")};
    else if (phase == "active") state = {"On the shift", "still on the shift", Color::from_hex("#8bd8df")};
    else if (phase != "lobby") state = {"Saving results…", "saving results", Color::from_hex("#8bd8df")};
    else if (pending_profile && pending_ready && mp_ready_desired)
        state = {"Saving loadout, then ready…", "saving loadout", Color::from_hex("#8bd8df")};
    else if (pending_profile) state = {"Saving loadout…", "saving loadout", Color::from_hex("#8bd8df")};
    else if (pending_ready && mp_ready_desired)
        state = {"Confirming ready…", "confirming ready", Color::from_hex("#8bd8df")};
    else if (pending_ready) state = {"Changing to not ready…", "changing ready status", Color::from_hex("#8bd8df")};
    else if (!selected) state = {"Choose your loadout", "choosing a loadout", Color::from_hex("#c1cfd1")};
    else if (ready) state = {"Ready for the shift", "", Color::from_hex("#e0eb95")};
    else {
        // A reason given in the record goes to the status bar only; the card says "Not ready yet"
        // either way.
        const std::string blocker = row.get("ready_blocker", "").as_string();
        state = {"Not ready yet", blocker.empty() ? "not ready" : blocker, Color::from_hex("#c1cfd1")};
    }

    std::string name = plume::strip_edges(row.get("name", "Officer").as_string());
    // The default above covers a missing name only; this covers one that is empty or nothing but
    // blanks.
    if (name.empty()) name = "Officer";
    if (ready) ready_count += 1;
    else blockers.push_back(name + " — " + state.blocker);

    // Ready outranks local, so the player's own card changes colour once ready. Disconnected is
    // applied last and replaces the local outline; it cannot hide a ready one, since ready
    // requires a connection.
    Color outline = WAITING_OUTLINE;
    if (ready) outline = READY_OUTLINE;
    else if (local) outline = LOCAL_OUTLINE;
    if (!connected) outline = DISCONNECTED_OUTLINE;
    frame(OPEN_FILL, outline);

    // Name and role.
    const int name_size = canvas.string_size(name, 18).x > w - 28.0f ? 15 : 18;
    canvas.draw_string({x, y + 34.0f}, name, name_size, VALUE, TextAlign::CENTER, w, w - 28.0f);
    std::string role = host ? "Host" : "Crew";
    if (local) role += " · You";
    if (!connected) role += " · Reconnecting";
    canvas.draw_string({x, y + 54.0f}, role, 13, connected ? GREY_BLUE : RECONNECT_ROLE, TextAlign::CENTER, w,
                       w - 28.0f);

    // The officer of the shown profile: the unacknowledged loadout while one is pending.
    Dictionary profile = row;
    // The row's own preview is preferred, then the payload this client holds. The candidate
    // replaces the row whole and is not merged, so a field it lacks reads as its default; an empty
    // candidate leaves the row in use.
    if (pending_profile) {
        const plume::Variant preview = row.get("profile_preview", plume::Variant());
        const Dictionary candidate = preview.is_dictionary() ? preview.as_dictionary() : mp_pending_profile_payload;
        if (!candidate.empty()) profile = candidate;
    }
    // The default covers a missing officer only. An empty string gets past it and is turned into
    // "company" at both uses below.
    const std::string officer = profile.get("officer", "company").as_string();
    const std::string left = profile.get("left", "").as_string(), right = profile.get("right", "").as_string();
    const std::string special = profile.get("special", "").as_string();
    draw_modular_humanoid(figure_at, officer.empty() ? "company" : officer, "front", 0.0, false, FIGURE_SCALE,
                          connected ? Color::white() : DISCONNECTED_TINT, true,
                          Dictionary{{"item_left", item_part_for_loadout(left, "left")},
                                     {"item_right", item_part_for_loadout(right, "right")}});
    canvas.draw_string({x, y + 184.0f}, officer_name_by_id(officer.empty() ? "company" : officer), 14, TITLE,
                       TextAlign::CENTER, w, w - 28.0f);

    // Hands, special and skills, or the wait for the saved loadout.
    if (selected || pending_profile) {
        // The text starts at 46 with an icon and at 18 without, and its width is worked out from
        // that start, so both end 14 short of the card's right edge. On a card 280 wide that
        // leaves 220 or 248.
        auto hand_line = [&](const char* label, const std::string& item, float line_y) {
            float text_x = x + 18.0f;
            if (!item.empty()) {
                draw_item_icon(item, {x + 30.0f, line_y - 5.0f}, 0.23);
                text_x = x + 46.0f;
            }
            canvas.draw_string({text_x, line_y}, plume::fmt("%s: %s", label, item_short_name(item)), 13, BODY,
                               TextAlign::LEFT, -1.0f, x + w - 14.0f - text_x);
        };
        hand_line("Left", left, y + 208.0f);
        hand_line("Right", right, y + 230.0f);
        const plume::Variant skills = profile.get("skills", plume::Variant());
        // Anything but an array counts as no skills, and a longer array is cut to 4 so the line
        // never reads "5 / 4".
        const int64_t skill_count = std::min<int64_t>(4, skills.is_array() ? int64_t(skills.arr().size()) : 0);
        std::string gear = plume::fmt("%d / 4 skills", skill_count);
        if (!special.empty()) gear = plume::fmt("%s · %s", item_short_name(special), gear);
        canvas.draw_string({x, y + 252.0f}, gear, 12, GREY_BLUE, TextAlign::CENTER, w, w - 28.0f);
    } else {
        canvas.draw_string({x, y + 230.0f}, "Preparing saved loadout…", 13, GREY, TextAlign::CENTER, w, w - 28.0f);
    }

    const Rect2 band(x + 10.0f, y + h - 38.0f, w - 20.0f, 28.0f);
    canvas.draw_rect(band, Color(state.colour, 0.1f), true);
    canvas.draw_string({band.position.x, band.position.y + 19.0f}, state.text, 14, state.colour, TextAlign::CENTER,
                       band.size.x, band.size.x - 12.0f);
}

// Chooses only labels and highlights; the positions come from multiplayer_lobby_button_rects under
// the same keys, so a renamed key must change in both places.
void RuntimeRender::draw_lobby_buttons(const Dictionary& lobby, bool start_allowed) {
    const Dictionary rects = multiplayer_lobby_button_rects();
    // While a shift runs or its results are saved the buttons stay what they are; the status bar
    // says why the lobby is not open yet.
    const std::string phase = lobby.get("status", "lobby").as_string();
    auto button = [&](const char* key, const std::string& label, bool primary, int64_t size) {
        draw_button(rects.get(key).as_rect2(), label, primary, size);
    };
    // Only a host who has not yet chosen a shift gets this button highlighted, as that is the next
    // step.
    if (!mp_is_host) button("configure", "HOST CHOOSES SHIFT", false, 17);
    else if (mp_shared_configured) button("configure", "CHANGE SHIFT", false, 17);
    else button("configure", "CHOOSE SHIFT", true, 17);
    button("loadout", "OFFICER & LOADOUT", false, 17);

    const bool pending = lobby_profile_change_pending() || lobby_ready_change_pending();
    // While a change is pending the label follows the wanted state, so it turns over without
    // waiting for the answer. It names the opposite of that state: a player who is ready sees "NOT
    // READY".
    const bool shown_ready = pending ? mp_ready_desired : mp_ready_authoritative;
    std::string ready_label = shown_ready ? "NOT READY" : "I'M READY";
    // Overrides the label when no loadout is selected, unless one is already on its way.
    if (!mp_profile_selected && !lobby_profile_change_pending()) ready_label = "CHOOSE LOADOUT FIRST";
    // The highlight waits for the confirmed state, so after pressing ready the label changes first
    // and the highlight follows.
    button("ready", ready_label, mp_ready_authoritative && !pending && phase == "lobby", 17);

    // The phase is tested before start_allowed, so "START SHIFT" appears only in an open lobby.
    // start_allowed includes a configured shift, so the last branch means the shift is chosen and
    // only the crew is missing.
    if (!mp_is_host) button("start", "HOST STARTS THE SHIFT", false, 17);
    else if (phase == "active") button("start", "SHIFT IN PROGRESS", false, 17);
    else if (phase != "lobby") button("start", "SAVING RESULTS", false, 17);
    else if (start_allowed) button("start", "START SHIFT", true, 17);
    else if (!mp_shared_configured) button("start", "CHOOSE SHIFT FIRST", false, 17);
    else button("start", "WAITING FOR THE CREW", false, 17);
    button("leave", "LEAVE LOBBY", false, 16);
    button("copy_code", "COPY LOBBY CODE", false, 16);
}

}  // namespace marrowby
