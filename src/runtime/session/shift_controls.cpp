// The in-shift buttons: a release on the "game" screen goes to the first open overlay or state
// that takes it, then to the few buttons of the shift view, through the layout's rectangles.
#include <utility>

#include "runtime/session/runtime_session.hpp"

namespace marrowby {

using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

namespace {

bool inside(const Variant& rect, Vector2 p) { return rect.is_rect2() && rect.as_rect2().has_point(p); }

constexpr double PARK_REACH = 86.0;

// The overlays' buttons, as the layout lays them out for the drawing.
constexpr plume::Rect2 CHECKPOINT_PROMPT_RETURN{420, 405, 440, 64};
constexpr plume::Rect2 CHECKPOINT_PROMPT_END{420, 492, 440, 54};
constexpr plume::Rect2 PAUSE_MENU_RESUME{465, 330, 350, 62};
constexpr plume::Rect2 PAUSE_MENU_SETTINGS{465, 410, 350, 62};
constexpr plume::Rect2 PAUSE_MENU_ABANDON{465, 490, 350, 62};
constexpr plume::Rect2 QUICK_SETTINGS_BACK{430, 592, 420, 46};

}  // namespace

void RuntimeSession::release_in_shift(plume::Vector2 pos) {
    if (checkpoint_resume_prompt) {
        if (CHECKPOINT_PROMPT_RETURN.has_point(pos)) resume_standard_checkpoint();
        else if (CHECKPOINT_PROMPT_END.has_point(pos)) abandon_standard_checkpoint();
        return;
    }
    if (backrooms_exit_choice_open) {
        const Dictionary r = backrooms_exit_choice_rects();
        if (inside(r.get("leave", Variant()), pos)) resolve_backrooms_exit_choice(true);
        else if (inside(r.get("continue", Variant()), pos)) resolve_backrooms_exit_choice(false);
        return;
    }
    // The pause overlay is drawn over every other overlay, so while paused it takes the release;
    // otherwise Escape over a police stop would leave the pause buttons dead.
    if (game_paused) {
        if (pause_settings_open) release_on_quick_settings(pos);
        else release_on_pause_menu(pos);
        return;
    }
    if (is_accordium_run() && !accordium_overlay.empty()) {
        accordium_handle_overlay_pointer(pos);
        return;
    }
    if (upgrade_open) {
        const plume::Array cards = upgrade_card_rects();
        for (size_t i = 0; i < 3 && i < cards.size() && i < upgrade_choices.size(); ++i)
            if (inside(cards[i], pos)) {
                choose_upgrade(upgrade_choices[i].as_string());
                break;
            }
        return;
    }
    if (pause_rect().has_point(pos)) {
        game_paused = true;
        pause_abandon_armed = false;
        joystick_vector = Vector2();
        play_sfx("click");
        return;
    }
    if (!local_player_may_act()) return;
    if (parkour_vault_rect().has_point(pos)) {
        if (parkour_unlocked()) try_parkour_vault();
        return;
    }
    // The cheap checks first: the mode questions belong to modes that may not be loaded.
    if (!expedition_action_text.empty() && is_expedition_run() && inside(Variant(expedition_action_rect()), pos)) {
        expedition_do_action();
        return;
    }
    if (is_accordium_run()) {
        if (accordium_action_rect().has_point(pos)) accordium_do_action();
        return;
    }
    if (selected_game_mode == "unarmed" && park_vehicle_rect().has_point(pos)) release_on_park_vehicle();
}

void RuntimeSession::release_on_pause_menu(plume::Vector2 pos) {
    const bool armed = std::exchange(pause_abandon_armed, false);
    if (PAUSE_MENU_RESUME.has_point(pos)) {
        game_paused = false;
        play_sfx("click");
    } else if (PAUSE_MENU_SETTINGS.has_point(pos)) {
        pause_settings_open = true;
        play_sfx("click");
    } else if (PAUSE_MENU_ABANDON.has_point(pos)) {
        // The crew plays on without a player who leaves: one press more says it was meant.
        if (mp_game_active) {
            if (!armed) {
                pause_abandon_armed = true;
                play_sfx("click");
                return;
            }
            run_failure_reason = "YOU LEFT THE SHIFT // YOUR CREW PLAYED ON WITHOUT YOU";
            end_run(false);
            last_summary.set("left_shift", true);
            last_summary.erase("crew");
            return;
        }
        if (revive_trial_active) {
            // Abandoning inside the trial files the shift as it stood when the officer went down.
            restore_revive_trial_world();
            revive_trial_active = false;
            revive_trial_failure_pending = false;
            player_hp = 0.0;
        }
        end_run(false);
    }
}

void RuntimeSession::release_on_quick_settings(plume::Vector2 pos) {
    if (QUICK_SETTINGS_BACK.has_point(pos)) {
        pause_settings_open = false;
        play_sfx("click");
    } else {
        const plume::Array rows = pause_settings_rects();
        for (size_t i = 0; i < rows.size() && i < SETTING_KEYS.size(); ++i)
            if (inside(rows[i], pos)) {
                apply_setting_row(int64_t(i), pos, rows[i].as_rect2());
                break;
            }
    }
    // Every release while the panel is open is saved, a miss included, as on the settings screen.
    settings_changed();
}

void RuntimeSession::release_on_park_vehicle() {
    const Dictionary task = get_active_service_task();
    if (task.get("id", "").as_string() != "park_car") return;
    const Variant room = task.get("room", Variant());
    if (room.is_string() && room.as_string() != current_room) return;
    const Variant at = task.get("pos", Variant());
    if (!at.is_vector2() || at.as_vector2().distance_to(player_pos) > PARK_REACH) return;
    complete_service_task_by_index(active_service_task_index);
}

}  // namespace marrowby
