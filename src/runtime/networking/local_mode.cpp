// Leaving shared play for a local run: the connection goes and every shared-run field resets; the
// chosen environment, the player's name and the lobby-creation choices stay.
#include "runtime/networking/runtime_networking.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

void RuntimeNetworking::mp_enter_local_mode() {
    if (mp_bridge) mp_bridge->disconnect_server(true);
    mp_client_id.clear();
    mp_lobby = plume::Dictionary();
    mp_lobby_authoritative = false;
    mp_is_host = false;
    mp_in_lobby = false;
    mp_game_active = false;
    mp_local_life_state = "alive";
    mp_local_life_reason.clear();
    mp_profile_selected = false;
    mp_ready = false;
    mp_ready_authoritative = false;
    mp_ready_desired = false;
    mp_profile_pending_action.clear();
    mp_ready_pending_action.clear();
    mp_pending_profile_payload = plume::Dictionary();
    mp_profile_pending_since = -999.0;
    mp_ready_pending_since = -999.0;
    mp_profile_retry_count = 0;
    mp_ready_retry_count = 0;
    mp_action_session.clear();
    mp_action_serial = 0;
    mp_remote_players = plume::Dictionary();
    mp_enemy_removed_ticks = plume::Dictionary();
    mp_enemy_health_ticks = plume::Dictionary();
    mp_enemy_health_snapshot_ticks = plume::Dictionary();
    mp_last_world_tick = -1;
    mp_last_local_health_tick = -1;
    mp_last_local_health_snapshot_tick = -1;
    mp_latency_ms = -1.0;
    mp_latency_last_at = -999.0;
    mp_status = "LOCAL MODE";
}

}  // namespace marrowby
