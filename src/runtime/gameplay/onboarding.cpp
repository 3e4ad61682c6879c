// Aids for new players at the easiest difficulty: slow recovery up to 55% health after a quiet
// spell, and the first-shift guidance, five steps and a closing one, completed once for good.
#include <algorithm>

#include "runtime/gameplay/runtime_gameplay.hpp"

namespace marrowby {

namespace {

constexpr double RECOVERY_CAP_RATIO = 0.55;
constexpr double RECOVERY_PER_SECOND = 3.5;
constexpr double RECOVERY_NOTICE_COOLDOWN = 6.0;
constexpr double ONBOARDING_MOVE_DISTANCE = 90.0;
constexpr double ONBOARDING_CLOSING_SECONDS = 7.0;
const plume::Vector2 GUIDANCE_NOTICE_POS{640.0f, 185.0f};

}  // namespace

bool RuntimeGameplay::trainee_assistance_enabled() {
    return screen == "game" && !mp_game_active && selected_difficulty == "weenie" && selected_game_mode != "story" &&
           !revive_trial_active;
}

void RuntimeGameplay::update_trainee_recovery(double delta) {
    trainee_recovery_notice_cooldown = std::max(0.0, trainee_recovery_notice_cooldown - delta);
    if (!trainee_assistance_enabled()) {
        trainee_recovery_delay = 0.0;
        trainee_recovery_active = false;
        return;
    }
    trainee_recovery_delay = std::max(0.0, trainee_recovery_delay - delta);
    const double cap = RECOVERY_CAP_RATIO * player_max_hp;
    if (player_hp <= 0.0 || player_hp >= cap || trainee_recovery_delay > 0.0) {
        trainee_recovery_active = false;
        return;
    }
    if (!trainee_recovery_active && trainee_recovery_notice_cooldown <= 0.0) {
        trainee_recovery_active = true;
        trainee_recovery_notice_cooldown = RECOVERY_NOTICE_COOLDOWN;
        add_floater("TRAINEE RECOVERY // CATCH YOUR BREATH", player_pos - plume::Vector2(0, 46),
                    plume::Color::from_hex("#8fe6a8"), 0.9, true);
    }
    // The notice cool-down never holds the healing back.
    player_hp = std::min(cap, player_hp + RECOVERY_PER_SECOND * delta);
}

bool RuntimeGameplay::onboarding_should_start() {
    return !mp_game_active && selected_game_mode == "standard" && selected_difficulty == "weenie" &&
           !save_data.get("onboarding_completed", false).booleanize();
}

void RuntimeGameplay::onboarding_begin() {
    onboarding_active = onboarding_should_start();
    onboarding_step = 0;
    onboarding_start_pos = player_pos;
    onboarding_final_timer = 0.0;
    if (!onboarding_active) return;
    // The run start saves right after.
    save_data.set("onboarding_runs", save_data.get("onboarding_runs", 0).as_int() + 1);
    add_floater("FIRST SHIFT GUIDANCE // FOLLOW THE SMALL TRAINING PANEL", GUIDANCE_NOTICE_POS,
                plume::Color::from_hex("#8fdbe5"), 1.8, true);
}

void RuntimeGameplay::onboarding_advance(int64_t next_step) {
    if (!onboarding_active || next_step <= onboarding_step) return;
    onboarding_step = next_step;
    if (next_step == 5) onboarding_final_timer = ONBOARDING_CLOSING_SECONDS;
}

void RuntimeGameplay::onboarding_note_reports(int64_t count) {
    if (!onboarding_active || count <= 0 || onboarding_step != 2) return;
    onboarding_advance(3);
    // Fill the bar so the first upgrade choice comes at once, unless the reports already opened one.
    if (!upgrade_open && xp < xp_next) {
        add_floater("TRAINING BONUS // FIRST UPGRADE READY", GUIDANCE_NOTICE_POS, plume::Color::from_hex("#e5ed76"),
                    1.0, true);
        gain_xp(std::max(0.0, xp_next - xp));
    }
}

void RuntimeGameplay::onboarding_note_upgrade() {
    if (onboarding_active && onboarding_step == 3) onboarding_advance(4);
}

void RuntimeGameplay::onboarding_complete() {
    if (!onboarding_active) return;
    onboarding_active = false;
    save_data.set("onboarding_completed", true);
    save_game();
    add_floater("FIRST SHIFT GUIDANCE COMPLETE", GUIDANCE_NOTICE_POS, plume::Color::from_hex("#8fe6a8"), 1.8, true);
}

void RuntimeGameplay::update_onboarding(double delta) {
    if (!onboarding_active) return;
    if (screen != "game" || mp_game_active) {
        onboarding_active = false;
        return;
    }
    // One trigger a frame: only the current step's is looked at.
    switch (onboarding_step) {
        case 0:
            if (player_pos.distance_to(onboarding_start_pos) >= ONBOARDING_MOVE_DISTANCE) onboarding_advance(1);
            break;
        case 1:
            if (kills >= 1) onboarding_advance(2);
            break;
        case 4:
            if (patrol_wave_phase == "intermission" || patrol_wave_phase == "boss" || patrol_wave_phase == "complete" ||
                patrol_wave_index >= 2)
                onboarding_advance(5);
            break;
        case 5:
            onboarding_final_timer -= delta;
            if (onboarding_final_timer <= 0.0) onboarding_complete();
            break;
        default:
            // Steps 2 and 3 move on through the report and upgrade notes.
            break;
    }
}

}  // namespace marrowby
