// The local officer's standing in a shared run, as the shift's frame and the doors ask for it.
#include <algorithm>

#include "runtime/networking/runtime_networking.hpp"
#include "plume/format.hpp"

namespace marrowby {

namespace {

constexpr size_t LIFE_REASON_MAX_CHARS = 120;
const plume::Vector2 LIFE_FLOATER_POS{640, 185};

}  // namespace

bool RuntimeNetworking::mp_local_player_can_act() { return !mp_game_active || mp_local_life_state == "alive"; }

void RuntimeNetworking::mp_mark_room_transition() {
    if (!mp_game_active) return;
    mp_room_transition_serial += 1;
    // Long enough for the server to hear of the change before its differing room is forced back.
    const double grace = std::clamp(std::max(100.0, mp_latency_ms) / 1000.0 * 3.0 + 0.9, 1.2, 3.0);
    mp_room_transition_grace_until = t + grace;
    mp_state_send_timer = 0.0;
}

void RuntimeNetworking::mp_apply_local_life_state(const std::string& next_state, const std::string& reason) {
    std::string state = plume::to_lower(next_state);
    if (state != "alive" && state != "downed" && state != "eliminated")
        state = player_hp > 0.0 ? "alive" : "eliminated";
    const bool changed = state != mp_local_life_state;
    mp_local_life_state = state;
    mp_local_life_reason = plume::utf8_cut(reason, LIFE_REASON_MAX_CHARS);
    if (state == "alive") return;

    joystick_vector = plume::Vector2();
    touch_id = -1;
    mouse_joystick = false;
    player_dazed_timer = 0.0;
    hit_chain_count = 0;
    hit_chain_timer = 0.0;
    // A downed officer keeps the health the server gave it; only elimination empties it.
    if (state == "eliminated") player_hp = 0.0;
    bullets = plume::Array();
    dynamites = plume::Array();
    grenades = plume::Array();
    launcher_rounds = plume::Array();

    if (!changed) return;
    if (state == "downed")
        add_floater("DOWNED // WAITING FOR TEAM", LIFE_FLOATER_POS, plume::Color::from_hex("#efb56a"), 1.8, true);
    else add_floater("ELIMINATED // WAITING FOR TEAM", LIFE_FLOATER_POS, plume::Color::from_hex("#ef777c"), 2.2, true);
}

}  // namespace marrowby
