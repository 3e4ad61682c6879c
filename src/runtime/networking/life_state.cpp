// The local officer's life state during a shared shift, as the server decides it.
#include "plume/format.hpp"
#include "runtime/networking/runtime_networking.hpp"

namespace marrowby {

void RuntimeNetworking::mp_apply_local_life_state(const std::string& next_state, const std::string& reason) {
    std::string state = plume::to_lower(next_state);
    if (state != "alive" && state != "downed" && state != "eliminated")
        state = player_hp > 0.0 ? "alive" : "eliminated";
    const bool changed = state != mp_local_life_state;
    mp_local_life_state = state;
    mp_local_life_reason = plume::utf8_cut(reason, 120);
    if (state == "alive") return;

    // A down officer neither moves, fires nor keeps its shots in the air.
    joystick_vector = plume::Vector2();
    touch_id = -1;
    mouse_joystick = false;
    player_dazed_timer = 0.0;
    hit_chain_count = 0;
    hit_chain_timer = 0.0;
    if (state == "eliminated") player_hp = 0.0;
    bullets.clear();
    dynamites.clear();
    grenades.clear();
    launcher_rounds.clear();
    if (!changed) return;
    const bool downed = state == "downed";
    add_floater(downed ? "DOWNED // WAITING FOR TEAM" : "ELIMINATED // WAITING FOR TEAM", plume::Vector2(640, 185),
                plume::Color::from_hex(downed ? "#efb56a" : "#ef777c"), downed ? 1.8 : 2.2, true);
}

}  // namespace marrowby
