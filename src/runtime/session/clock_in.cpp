// Clock-in: the choice between a single-player and a multiplayer shift, and the lobby code rule.
#include <algorithm>
#include <cctype>
#include <utility>

#include "plume/format.hpp"
#include "game/game_account_bridge.hpp"
#include "game/protocol/marrowby_protocol.hpp"
#include "plume/line_edit.hpp"
#include "plume/os.hpp"
#include "runtime/session/runtime_session.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

namespace {

constexpr size_t MULTIPLAYER_PREVIEW_GUARDS = 4;

// Walks from the last place down to the second and swaps each with a random place at or before it,
// itself included. The signed index matters: an empty list starts at -1 and skips the loop, where
// an unsigned one would wrap round.
void shuffle_ids(std::vector<std::string>& ids, plume::RandomNumberGenerator& rng) {
    for (int64_t i = int64_t(ids.size()) - 1; i > 0; --i) std::swap(ids[size_t(i)], ids[size_t(rng.randi_range(0, i))]);
}

// The longest code kept. Codes from JOIN_CODE_MIN_LENGTH up to this length can be submitted.
constexpr size_t JOIN_CODE_LENGTH = 6;
constexpr size_t JOIN_CODE_MIN_LENGTH = 4;
constexpr float JOIN_FIELD_INSET = 8.0f;
// The join screen's code box; the field sits inside it.
constexpr plume::Rect2 JOIN_CODE_BOX{360, 165, 560, 70};

// Gives null both when the field has not been created yet and when the node is not a LineEdit, so
// callers test a single pointer.
plume::LineEdit* join_field(const std::shared_ptr<plume::Node>& node) {
    return dynamic_cast<plume::LineEdit*>(node.get());
}

}  // namespace

void RuntimeSession::roll_clock_in_guard_previews() {
    std::vector<std::string> ids;
    for (const Variant& row : skins)
        if (row.is_dictionary()) ids.push_back(row.as_dictionary().get("id", "").as_string());
    shuffle_ids(ids, rng);
    // With no skins loaded the preview falls back to "company".
    mp_clockin_single_guards = Array{Variant(ids.empty() ? std::string("company") : ids.front())};
    // Shuffled again so that the multiplayer card doesn't always begin with the officer on the
    // single-player card.
    shuffle_ids(ids, rng);
    Array multi;
    // One officer for each of the four places a lobby holds, as the card's caption says.
    for (size_t i = 0; i < MULTIPLAYER_PREVIEW_GUARDS; ++i)
        multi.push_back(i < ids.size() ? ids[i] : std::string("company"));
    // With only three skins the fourth place shows "company", even if that officer is already
    // among the three.
    mp_clockin_multi_guards = multi;
}

void RuntimeSession::begin_clock_in_flow() {
    menu_ui_minimized = false;
    roll_clock_in_guard_previews();
    screen = "player_mode_select";
    play_sfx("radio", -12.0);
}

// Puts the solo settings aside before a lobby can change them. The first copy wins: inside a
// lobby, or with a copy already held, the current values may be the lobby's and must not replace
// it.
void RuntimeSession::keep_solo_shift_choice() {
    if (mp_in_lobby || !solo_shift_choice.empty()) return;
    solo_shift_choice = Dictionary{{"game_mode", selected_game_mode},   {"map", selected_map},
                                   {"difficulty", selected_difficulty}, {"shift_start", selected_shift_start_hour},
                                   {"story_level", story_level_id},     {"room", current_room}};
}

void RuntimeSession::restore_solo_shift_choice() {
    if (solo_shift_choice.empty()) return;
    // Takes the copy and empties the member in one step, so a second restore does nothing and the
    // next multiplayer visit can keep a new one.
    const Dictionary kept = std::exchange(solo_shift_choice, Dictionary());
    // The current value serves as the default, so a key absent from the copy leaves its setting as
    // it is.
    selected_game_mode = kept.get_string("game_mode", selected_game_mode);
    selected_map = kept.get_string("map", selected_map);
    selected_difficulty = kept.get_string("difficulty", selected_difficulty);
    selected_shift_start_hour = kept.get_int("shift_start", selected_shift_start_hour);
    story_level_id = kept.get_string("story_level", story_level_id);
    current_room = kept.get_string("room", current_room);
    // Rebuilt after the settings are back, so it doesn't reflect the lobby's.
    run_statuses = build_run_statuses();
}

// The solo settings come back before the switch to local mode, and the statuses are built again at
// the end because the starting hour may have changed since.
void RuntimeSession::begin_single_player_flow() {
    restore_solo_shift_choice();
    mp_enter_local_mode();
    // If there are options, a random one replaces the hour just restored. An empty list has to be
    // skipped, as the upper bound of the roll would be -1.
    if (!shift_start_options.empty())
        selected_shift_start_hour =
            shift_start_options[size_t(rng.randi_range(0, int64_t(shift_start_options.size()) - 1))].as_int();
    run_statuses = build_run_statuses();
    screen = "mode_select";
    play_sfx("radio", -12.0);
}

// Keeps the solo choice first, on both paths. A linked account goes on to the lobby list;
// otherwise the player is sent to the account screen, and a missing bridge counts as not linked.
void RuntimeSession::begin_multiplayer_flow() {
    keep_solo_shift_choice();
    mp_game_active = false;
    mp_flow_context.clear();
    if (!account_bridge || !account_bridge->is_linked()) {
        // The flow resumes from the frame step once the link completes.
        mp_account_link_return_pending = true;
        const bool web = plume::has_feature("web");
        mp_status = web ? "SIGN IN TO CORVANE BEFORE MULTIPLAYER" : "LINK CORVANE ACCOUNT BEFORE MULTIPLAYER";
        // A browser asks the site for its signed-in session; a native build starts device pairing,
        // unless one is already waiting for its approval.
        if (account_bridge && account_bridge->is_inside_tree()) {
            if (web) {
                // A session request that is already running is left to finish.
                if (!account_bridge->session_busy) account_bridge->manual_sync();
            } else if (account_bridge->state != "pending" && !account_bridge->pair_busy) {
                account_bridge->start_pairing();
            }
        }
        screen = "account";
        play_sfx("radio", -12.0);
        return;
    }
    // The link exists now, so the frame step has nothing left to resume.
    mp_account_link_return_pending = false;
    // The connection is asked for before the lobby list is requested over it.
    mp_connect_if_needed();
    mp_send(protocol::ListLobbies{}.encode());
    screen = "multiplayer_entry";
    play_sfx("radio", -12.0);
}

// ---- the lobby code ----

std::string RuntimeSession::sanitize_multiplayer_join_code(const std::string& value) {
    // Upper-cases the text, drops all but letters and digits and stops at six: "ab-12 cd9x"
    // becomes "AB12CD".
    std::string code;
    for (const unsigned char c : value) {
        if (code.size() >= JOIN_CODE_LENGTH) break;
        // toupper is undefined for negative values, which is why the loop reads each byte as an
        // unsigned char.
        const char up = char(std::toupper(c));
        if ((up >= 'A' && up <= 'Z') || (up >= '0' && up <= '9')) code.push_back(up);
    }
    return code;
}

// The one way a code gets into mp_join_code from the field: it stores the clean form and then
// makes the field show the same.
void RuntimeSession::set_multiplayer_join_code(const std::string& value) {
    mp_join_code = sanitize_multiplayer_join_code(value);
    plume::LineEdit* field = join_field(mp_join_code_input);
    // Leaves the field alone when it already matches, so ordinary typing of capitals and digits
    // doesn't move the caret.
    if (!field || field->get_text() == mp_join_code) return;
    // Changing the text may emit text_changed, and the flag makes that handler return instead of
    // coming back in here.
    mp_join_code_input_syncing = true;
    field->set_text(mp_join_code);
    // A clean code is plain ASCII, so its byte count is also its character count.
    field->set_caret_column(int(mp_join_code.size()));
    mp_join_code_input_syncing = false;
}

void RuntimeSession::setup_multiplayer_join_input() {
    // A second call keeps the existing field, so there is only one and its signals are connected
    // once.
    if (mp_join_code_input) return;
    auto field = std::make_shared<plume::LineEdit>();
    field->set_name("MultiplayerJoinCode");
    field->set_max_length(int(JOIN_CODE_LENGTH));
    // A pasted "ab-12 cd9x" must keep its six code characters, not its first six characters.
    field->set_insert_filter([](const std::string& typed) {
        // Letter case is left as typed here; capitals are made later by the sanitizer, when the
        // change is reported.
        std::string kept;
        for (const unsigned char c : typed)
            if (std::isalnum(c) && c < 128) kept.push_back(char(c));
        return kept;
    });
    field->set_style({.placeholder = "LOBBY CODE // TAP TO TYPE",
                      .font_size = 22,
                      .align = plume::TextAlign::CENTER,
                      .text_color = plume::Color::from_hex("#e4e976"),
                      .placeholder_color = plume::Color::from_hex("#829497"),
                      .caret_color = plume::Color::from_hex("#75ccd5")});
    // Starts hidden; sync_multiplayer_join_input shows it on the join screen.
    field->set_visible(false);
    field->connect("text_changed", [this](const Array& args) {
        _on_multiplayer_join_code_changed(args.empty() ? std::string() : args[0].as_string());
    });
    field->connect("text_submitted", [this](const Array& args) {
        _on_multiplayer_join_code_submitted(args.empty() ? std::string() : args[0].as_string());
    });
    mp_join_code_input = field;
    add_child(field);
}

// Brings the field into line with the current screen and the stored code, and may be called
// repeatedly.
void RuntimeSession::sync_multiplayer_join_input() {
    plume::LineEdit* field = join_field(mp_join_code_input);
    if (!field) return;
    const bool on_join = screen == "multiplayer_join";
    field->set_visible(on_join);
    if (!on_join) {
        // A hidden field that kept the focus could go on taking key presses on other screens.
        field->release_focus();
        return;
    }
    // A negative growth pulls each side in by 8, so the 560 by 70 box leaves 544 by 54 for the
    // field.
    field->set_rect(JOIN_CODE_BOX.grow(-JOIN_FIELD_INSET));
    if (field->get_text() != mp_join_code) set_multiplayer_join_code(mp_join_code);
}

void RuntimeSession::focus_multiplayer_join_input() {
    // A full code takes no more typing: a tap on it starts a new one.
    if (mp_join_code.size() >= JOIN_CODE_LENGTH) set_multiplayer_join_code("");
    plume::LineEdit* field = join_field(mp_join_code_input);
    if (!field) return;
    field->grab_focus();
    // The caret is placed by characters, not bytes, and so goes to the end of the text.
    field->set_caret_column(int(plume::utf8_length(field->get_text())));
}

void RuntimeSession::_on_multiplayer_join_code_changed(const std::string& new_text) {
    // This change came from set_multiplayer_join_code itself, which has already stored the code.
    if (mp_join_code_input_syncing) return;
    set_multiplayer_join_code(new_text);
}

void RuntimeSession::_on_multiplayer_join_code_submitted(const std::string& new_text) {
    (void)new_text;  // the stored code is the one that counts
    // "AB1" is refused with a message and the field keeps its focus, so typing can go on; "AB12"
    // is sent.
    if (mp_join_code.size() < JOIN_CODE_MIN_LENGTH) {
        mp_status = "ENTER AT LEAST 4 CHARACTERS";
        return;
    }
    if (plume::LineEdit* field = join_field(mp_join_code_input)) field->release_focus();
    // Only says that a request is on its way: it is set before the message is sent, and the screen
    // doesn't change here.
    mp_status = "JOINING " + mp_join_code + "...";
    protocol::JoinLobby join;
    join.code = mp_join_code;
    join.name = mp_player_name;
    mp_send(join.encode());
}

}  // namespace marrowby
