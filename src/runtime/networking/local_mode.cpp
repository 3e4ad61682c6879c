// Leaving shared play for a local run: the connection goes and every shared-run field resets; the
// chosen environment, the player's name, the lobby-creation choices, the chosen-loadout flag, the
// public lobby list and the shared-settings flag stay.
#include "runtime/networking/runtime_networking.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

void RuntimeNetworking::mp_enter_local_mode() {
    if (mp_bridge && (mp_bridge->is_open() || mp_bridge->is_connecting())) mp_bridge->disconnect_server(true);
    mp_client_id.clear();
    mp_lobby = plume::Dictionary();
    mp_lobby_authoritative = false;
    mp_is_host = false;
    mp_in_lobby = false;
    mp_game_active = false;
    mp_local_life_state = "alive";
    mp_local_life_reason.clear();
    mp_ready = false;
    mp_ready_authoritative = false;
    mp_ready_desired = false;
    mp_clear_profile_pending();
    mp_clear_ready_pending();
    mp_action_session.clear();
    mp_action_serial = 0;
    mp_account_link_return_pending = false;
    mp_remote_players = plume::Dictionary();
    mp_reset_replication_state();
    mp_ping_sent = plume::Dictionary();
    mp_latency_ms = -1.0;
    mp_latency_last_at = -999.0;
    mp_room_transition_grace_until = -999.0;
    mp_status = "LOCAL MODE";
}

}  // namespace marrowby
