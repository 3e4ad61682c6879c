// The co-op client's per-frame service: the single-play guard, the bridge's poll and inbox, the
// resend schedule, the smoothing steps and the own state sent 20 times a second.
#include <optional>
#include <string>

#include "runtime/networking/runtime_networking.hpp"
#include "plume/format.hpp"
#include "game/protocol/marrowby_protocol.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

namespace {

constexpr double OWN_STATE_INTERVAL = 0.05;

}  // namespace

void RuntimeNetworking::update_multiplayer_network(double delta) {
    // The bridges report open whenever configured, so a single-player shift asks for the disconnect
    // on every frame; theirs is idempotent.
    if (screen == "game" && !mp_game_active) {
        if (mp_bridge && (mp_bridge->is_open() || mp_bridge->is_connecting())) mp_bridge->disconnect_server(true);
        mp_remote_players = plume::Dictionary();
        mp_ping_sent = plume::Dictionary();
        mp_latency_ms = -1.0;
        mp_latency_last_at = -999.0;
        mp_status = "LOCAL MODE";
        return;
    }
    if (!mp_bridge) return;

    mp_bridge->poll();
    if (!mp_bridge->last_error.empty() && !mp_bridge->is_open())
        mp_status_alert = mp_status = plume::to_upper(mp_bridge->last_error);

    // Every queued record in this frame: no state backlog builds up behind a limit.
    while (std::optional<protocol::BridgeRecord::Message> record = mp_bridge->pop()) handle_bridge_record(*record);

    mp_recover_pending_actions();

    const int64_t now_ms = clock ? clock->monotonic_ms() : plume::system_clock()->monotonic_ms();
    mp_smooth_authoritative_world(delta);
    mp_smooth_remote_players(delta, now_ms);

    if (!mp_game_active || screen != "game") return;
    if (!mp_local_player_can_act()) {
        mp_state_send_timer = 0.0;
        return;
    }
    mp_state_send_timer -= delta;
    if (mp_state_send_timer > 0.0) return;
    // Restarted, not accumulated: at most one send a frame however long the frame was.
    mp_state_send_timer = OWN_STATE_INTERVAL;
    protocol::OwnState own;
    own.room = current_room;
    own.x = player_pos.x;
    own.y = player_pos.y;
    own.facing = player_facing;
    own.room_transition = t < mp_room_transition_grace_until;
    own.transition_serial = mp_room_transition_serial;
    mp_send(protocol::GameMessage{own}.encode());
}

}  // namespace marrowby
