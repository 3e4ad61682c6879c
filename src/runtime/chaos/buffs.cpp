// The chaos buffs, the running shift chew and the headphones' flow-state cycle, stepped once a
// frame by the game update; then the UFO beacon.
#include <algorithm>
#include <array>

#include "runtime/chaos/runtime_chaos.hpp"

namespace marrowby {

namespace {

using plume::Color;

const plume::Vector2 CENTRE_NOTICE(640, 160);
const Color ENDED_COLOUR = Color::from_hex("#94a7a8");
const Color FLOW_COLOUR = Color::from_hex("#79ddd4");

constexpr double PAID_BREAK_HEAL = 3.0;
constexpr double PAID_BREAK_HEAL_INTERVAL = 0.65;
constexpr double HEADPHONES_FIRST_WAIT = 18.0;
constexpr double FLOW_STATE_SECONDS = 10.0;

struct BuffEnd {
    double RuntimeState::*timer;
    const char* title;
    const char* detail;
    double seconds;
};

// In notice order: the banner holds one message, so the last buff ending in a frame shows.
const std::array<BuffEnd, 4> BUFF_ENDS{{
    {&RuntimeState::pink_sugar_timer, "SUGAR RUSH ENDED", "Movement speed returned to normal.", 1.2},
    {&RuntimeState::slushie_timer, "BRAIN FREEZE ENDED", "Movement and threat-slow aura returned to normal.", 1.2},
    {&RuntimeState::steroid_timer, "POWER INJECTION ENDED", "Damage and invulnerability returned to normal.", 1.35},
    {&RuntimeState::flow_state_timer, "FLOW STATE ENDED", "Movement, attack speed and damage returned to normal.",
     1.25},
}};

}  // namespace

void RuntimeChaos::update_chaos_systems(double delta) {
    // Buffs: count down, and announce the ones that ran out this frame.
    std::array<bool, BUFF_ENDS.size()> was_running{};
    for (size_t i = 0; i < BUFF_ENDS.size(); ++i) was_running[i] = this->*BUFF_ENDS[i].timer > 0.0;
    for (const BuffEnd& b : BUFF_ENDS) this->*b.timer = std::max(0.0, this->*b.timer - delta);
    for (size_t i = 0; i < BUFF_ENDS.size(); ++i) {
        const BuffEnd& b = BUFF_ENDS[i];
        if (was_running[i] && this->*b.timer <= 0.0) set_buff_notice(b.title, b.detail, b.seconds, ENDED_COLOUR);
    }

    // The running timed chew; a paid break heals on its own tick, off in shared runs (the server
    // owns health there).
    if (shift_chew_timer > 0.0) {
        shift_chew_timer = std::max(0.0, shift_chew_timer - delta);
        if (shift_chew_effect == "paid_break" && !mp_game_active) {
            shift_chew_heal_tick -= delta;
            if (shift_chew_heal_tick <= 0.0) {
                shift_chew_heal_tick = PAID_BREAK_HEAL_INTERVAL;
                player_hp = std::min(player_max_hp, player_hp + PAID_BREAK_HEAL);
            }
        }
        if (shift_chew_timer <= 0.0) {
            add_floater("SHIFT CHEW EFFECT ENDED", CENTRE_NOTICE, ENDED_COLOUR, 0.7, true);
            shift_chew_effect.clear();
        }
    }

    // Headphones: the wait runs only while worn and between flow states.
    if (!has_special_equipment("headphones")) {
        headphones_cycle_timer = HEADPHONES_FIRST_WAIT;
    } else if (flow_state_timer <= 0.0) {
        headphones_cycle_timer -= delta;
        if (headphones_cycle_timer <= 0.0) {
            flow_state_timer = FLOW_STATE_SECONDS;
            headphones_cycle_timer = rng.randf_range(26.0, 34.0);
            add_floater("HEADPHONES // FLOW STATE // +MOVE +ATTACK +DAMAGE", CENTRE_NOTICE, FLOW_COLOUR, 1.2, true);
            set_buff_notice("FLOW STATE", "+15% MOVE // +22% ATTACK SPEED // +18% DAMAGE // 10s", 2.3, FLOW_COLOUR);
            play_sfx("levelup", -12.0);
        }
    }

    update_ufo_beacon(delta);
}

}  // namespace marrowby
