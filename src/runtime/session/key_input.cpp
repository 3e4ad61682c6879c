// The input handler: keys in a fixed order of priority by screen and what is open, the virtual
// joystick from presses and drags, every release handed to the release dispatch, and the parent
// screen of every screen for Escape and "< BACK".
#include <cctype>

#include "game/update_manager.hpp"
#include "runtime/session/runtime_session.hpp"

namespace marrowby {

using plume::Key;
using plume::Vector2;

namespace {

// Drag distance that gives full deflection; anything farther is cut back to length 1.
constexpr float JOYSTICK_DEFLECTION = 82.0f;

bool is_confirm(Key k) { return k == Key::Enter || k == Key::Space || k == Key::Y; }
bool is_cancel(Key k) { return k == Key::Escape || k == Key::N; }
bool is_use(Key k) { return k == Key::E || k == Key::Enter || k == Key::Space; }

}  // namespace

bool RuntimeSession::is_modal_open() { return update_manager && update_manager->is_modal_open(); }

// Outside a multiplayer game this is always true; within one the multiplayer state decides.
bool RuntimeSession::local_player_may_act() { return !mp_game_active || mp_local_player_can_act(); }

bool RuntimeSession::shift_controls_live() const { return screen == "game" && !game_paused && !upgrade_open; }

// While the update manager's modal is open every event is dropped here, before any state changes.
void RuntimeSession::_input(const plume::InputEvent& event) {
    if (is_modal_open()) return;
    if (const auto* key = std::get_if<plume::KeyEvent>(&event)) {
        // Auto-repeat is ignored, so holding F3 or Escape toggles once and not many times a
        // second.
        if (key->pressed && !key->repeat) handle_key_press(*key);
    } else if (std::holds_alternative<plume::TouchEvent>(event)) {
        handle_touch(event);
    } else if (const auto* drag = std::get_if<plume::TouchDragEvent>(&event)) {
        // The menu has a stick of its own, started in handle_pointer_press, so steering is allowed
        // there as well as in a live shift. Matching touch_id keeps a second finger from taking
        // the stick over.
        const bool may_steer = screen == "menu" || (shift_controls_live() && local_player_may_act());
        if (drag->index == touch_id && may_steer) steer_joystick(drag->position);
    } else if (const auto* button = std::get_if<plume::MouseButtonEvent>(&event)) {
        if (button->button != plume::MOUSE_BUTTON_LEFT) return;
        mouse_down = button->pressed;
        if (button->pressed) {
            // Index -1 stands for the mouse; start_joystick uses the sign to choose between
            // mouse_joystick and touch_id.
            handle_pointer_press(button->position, -1);
        } else {
            // The release is dispatched first and the stick is reset afterwards, so the handler
            // still sees the stick as it was during the press.
            handle_pointer_release(button->position, -1);
            mouse_joystick = false;
            joystick_vector = Vector2();
        }
    } else if (const auto* motion = std::get_if<plume::MouseMotionEvent>(&event)) {
        if (mouse_down && mouse_joystick) steer_joystick(motion->position);
    }
}

void RuntimeSession::handle_touch(const plume::InputEvent& event) {
    const auto* touch = std::get_if<plume::TouchEvent>(&event);
    if (!touch) return;
    if (touch->pressed) {
        handle_pointer_press(touch->position, touch->index);
        return;
    }
    // Every finger's release is dispatched, but only the finger that holds the stick centres it.
    // Lifting another one leaves the movement running.
    handle_pointer_release(touch->position, touch->index);
    if (touch->index == touch_id) {
        touch_id = -1;
        joystick_vector = Vector2();
    }
}

// Turns the offset from the press point into a vector of length 0 to 1. A point 41 to the right of
// the origin gives (0.5, 0); one 164 to the right gives length 2, which is normalized to (1, 0).
// Short vectors are left alone, so small drags stay proportional.
void RuntimeSession::steer_joystick(plume::Vector2 point) {
    joystick_current = point;
    Vector2 v = (joystick_current - joystick_origin) / JOYSTICK_DEFLECTION;
    if (v.length() > 1.0f) v = v.normalized();
    joystick_vector = v;
}

// The stick is centred wherever the press lands, so the vector stays zero until the first drag.
void RuntimeSession::start_joystick(plume::Vector2 pos, int64_t index) {
    joystick_origin = pos;
    joystick_current = pos;
    joystick_vector = Vector2();
    if (index >= 0) touch_id = index;
    else mouse_joystick = true;
}

void RuntimeSession::handle_pointer_press(plume::Vector2 pos, int64_t index) {
    if (screen == "game" && backrooms_exit_choice_open) return;
    if (screen == "menu") {
        // The menu's stick starts only in the lower left corner; presses elsewhere do nothing
        // until their release.
        if (pos.x < 330.0f && pos.y > 535.0f) start_joystick(pos, index);
        return;
    }
    if (!shift_controls_live()) return;
    // The pause button acts on its release; its press must not start the stick under it.
    if (pause_rect().has_point(pos)) return;
    if (!local_player_may_act()) return;
    if (pos.x < 500.0f && pos.y > 260.0f) start_joystick(pos, index);
}

// The first matching branch wins and returns. The prompts come first and swallow every key, their
// own or not, so neither F3 nor Escape reaches the code below while one waits for an answer.
void RuntimeSession::handle_key_press(const plume::KeyEvent& event) {
    const Key k = event.key;
    const bool in_game = screen == "game";

    // Only N abandons the checkpoint. Escape is swallowed without effect, unlike in the prompts
    // below, where is_cancel accepts it.
    if (in_game && checkpoint_resume_prompt) {
        if (is_confirm(k)) resume_standard_checkpoint();
        else if (k == Key::N) abandon_standard_checkpoint();
        return;
    }
    if (in_game && backrooms_exit_choice_open) {
        if (is_confirm(k)) resolve_backrooms_exit_choice(true);
        else if (is_cancel(k)) resolve_backrooms_exit_choice(false);
        return;
    }
    // A pending index of 0 or more is what marks the confirmation as open; confirming or
    // cancelling resets it to -1.
    if (screen == "depot_items" && pending_shop_purchase_index >= 0) {
        if (is_confirm(k)) confirm_shop_purchase();
        else if (is_cancel(k)) cancel_shop_purchase();
        return;
    }
    if ((screen == "officers" || screen == "officer_select") && pending_officer_purchase_index >= 0) {
        if (is_confirm(k)) confirm_officer_purchase();
        else if (is_cancel(k)) cancel_officer_purchase();
        return;
    }
    // Use keys are consumed in an expedition even when the local player may not act, so they never
    // fall through to another action.
    if (in_game && is_use(k) && !game_paused && !upgrade_open && is_expedition_run()) {
        if (local_player_may_act()) expedition_do_action();
        return;
    }
    // The Accordium's keys never act under the pause menu.
    if (in_game && is_accordium_run() && !game_paused && handle_accordium_key(k)) return;
    if (k == Key::F3) {
        toggle_setting("collision_debug");
        save_game();
        return;
    }
    if (k == Key::F8 && mp_network_selector_enabled) {
        cycle_development_network_environment();
        return;
    }
    // Keys are collected here only while mp_join_code_input is unset. A key the code cannot use is
    // passed on, which is how Escape still leaves the screen.
    if (screen == "multiplayer_join" && !mp_join_code_input && handle_join_code_key(event)) return;
    if (in_game && !game_paused && !upgrade_open && (k == Key::Shift || k == Key::J)) {
        if (local_player_may_act()) try_parkour_vault();
        return;
    }
    if (k == Key::Escape) handle_escape();
}

// True means the key was used up. False lets handle_key_press go on, so Escape with no overlay, or
// with one not named here, reaches the pause toggle.
bool RuntimeSession::handle_accordium_key(plume::Key k) {
    if (k == Key::Escape) {
        if (accordium_overlay == "officer_call") {
            accordium_handle_officer_call_primary();
            return true;
        }
        if (accordium_overlay == "lockbox") {
            accordium_close_overlay();
            return true;
        }
        return false;
    }
    if (!is_use(k)) return false;
    if (accordium_overlay.empty()) accordium_do_action();
    else accordium_handle_overlay_primary();
    return true;
}

// Backspace counts as handled even when the code is already empty.
bool RuntimeSession::handle_join_code_key(const plume::KeyEvent& event) {
    if (event.key == Key::Backspace) {
        if (!mp_join_code.empty()) mp_join_code.pop_back();
        return true;
    }
    const char32_t u = event.unicode;
    // Refused before the value is narrowed to char: code point 321 would otherwise be cut to 65
    // and pass as 'A', and toupper is defined only for the unsigned char range and EOF.
    if (u >= 128) return false;
    const char c = char(std::toupper(int(u)));
    const bool code_char = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // Letters are stored in upper case, so 'b' is kept as 'B'. A seventh character, a space or
    // punctuation leaves the code unchanged.
    if (!code_char || mp_join_code.size() >= 6) return false;
    mp_join_code.push_back(c);
    return true;
}

void RuntimeSession::handle_escape() {
    if (screen == "menu") return;
    if (screen == "game") {
        // With the level-up cards open a choice is owed; Escape must not walk out of the run.
        if (upgrade_open) return;
        game_paused = !game_paused;
        // Disarmed on pausing and on resuming, so an armed abandon never carries over into the
        // next pause.
        pause_abandon_armed = false;
        // Without this the last stick direction would still be set when play resumes.
        if (game_paused) joystick_vector = Vector2();
        return;
    }
    go_back_from_screen();
}

// Any screen without a branch goes back to the menu. The name s refers to the live screen member,
// so the new value is collected in next and assigned only at the end.
void RuntimeSession::go_back_from_screen() {
    const std::string& s = screen;
    std::string next = "menu";
    if (s == "account") {
        if (mp_account_link_return_pending) next = "player_mode_select";
        // The flag is good for one return: it is cleared whether or not it was set.
        mp_account_link_return_pending = false;
    } else if (s == "multiplayer_entry") {
        next = "player_mode_select";
    } else if (s == "multiplayer_create" || s == "multiplayer_join") {
        next = "multiplayer_entry";
    } else if (s == "multiplayer_lobby") {
        // Going back also leaves the lobby and restores the solo shift choice, before the entry
        // screen is set.
        mp_leave_lobby();
        restore_solo_shift_choice();
        next = "multiplayer_entry";
    } else if (s == "mode_select") {
        if (mp_in_lobby && mp_flow_context == "host_config") next = "multiplayer_lobby";
    } else if (s == "stats" || s == "achievements") {
        next = "history";
    } else if (s == "equipment_upgrades" || s == "depot_items" || s == "officers" || s == "dlc") {
        next = "depot";
    } else if (s == "training") {
        const std::string& r = training_return_screen;
        // Only the listed return screens are honoured; an empty or unexpected value ends at the
        // depot, so Back cannot lead to an unknown screen.
        next = r == "depot" || r == "officer_customize" || r == "officer_select" ? r : "depot";
    } else if (s == "officer_classes") {
        const std::string& r = class_return_screen;
        next = r == "officer_customize" || r == "officer_select" || r == "officers" ? r : "officer_customize";
    } else if (s == "officer_customize") {
        next = "officers";
    } else if (s == "officer_prestige") {
        next = "officer_customize";
    } else if (s == "map_select" || s == "story_level_select") {
        next = "mode_select";
    } else if (s == "difficulty_select") {
        // Back retraces the path of the chosen mode: story returns to its level list, backrooms
        // straight to the mode choice, every other mode to the map list.
        next = selected_game_mode == "story"       ? "story_level_select"
               : selected_game_mode == "backrooms" ? "mode_select"
                                                   : "map_select";
    } else if (s == "officer_select") {
        next = mp_in_lobby && mp_flow_context == "player_loadout" ? "multiplayer_lobby" : "difficulty_select";
    } else if (s == "story_cutscene") {
        // Back turns one page at a time: at index 2 it shows index 1 on the same screen, and only
        // index 0 leaves for the officer choice. The outro below works the same way but ends at
        // the summary.
        if (story_cutscene_index > 0) {
            --story_cutscene_index;
            next = s;
        } else {
            next = "officer_select";
        }
    } else if (s == "story_outro") {
        if (story_outro_index > 0) {
            --story_outro_index;
            next = s;
        } else {
            next = "summary";
        }
    }
    screen = next;
    play_sfx("click", -14.0);
}

}  // namespace marrowby
