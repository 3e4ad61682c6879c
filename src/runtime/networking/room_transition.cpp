// The local officer's standing in a shared run, as the shift's frame and the doors ask for it.
#include <algorithm>

#include "runtime/networking/runtime_networking.hpp"

namespace marrowby {

bool RuntimeNetworking::mp_local_player_can_act() { return !mp_game_active || mp_local_life_state == "alive"; }

void RuntimeNetworking::mp_mark_room_transition() {
    if (!mp_game_active) return;
    mp_room_transition_serial += 1;
    // Long enough for the server to hear of the change before its differing room is forced back.
    const double grace = std::clamp(std::max(100.0, mp_latency_ms) / 1000.0 * 3.0 + 0.9, 1.2, 3.0);
    mp_room_transition_grace_until = t + grace;
    mp_state_send_timer = 0.0;
}

}  // namespace marrowby
