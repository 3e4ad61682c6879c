// The replication ticks and enemy maps a shared shift starts from: a game start, leaving a lobby
// and local mode all begin again from no server tick.
#include "runtime/networking/runtime_networking.hpp"

namespace marrowby {

void RuntimeNetworking::mp_reset_replication_state() {
    mp_last_local_health_tick = -1;
    mp_last_local_health_snapshot_tick = -1;
    mp_last_world_tick = -1;
    mp_enemy_removed_ticks = plume::Dictionary();
    mp_enemy_health_ticks = plume::Dictionary();
    mp_enemy_health_snapshot_ticks = plume::Dictionary();
    mp_room_transition_serial = 0;
    mp_room_transition_grace_until = -999.0;
}

}  // namespace marrowby
