#pragma once
#include "runtime/content/runtime_content.hpp"

namespace marrowby {

class RuntimeNetworking : public RuntimeContent {
public:
    // Boot: the runtime's start, its local and online stages, and the per-frame step.
    MARROWBY_OP__ready;
    MARROWBY_OP__process;
    virtual void _runtime_boot_stage(const std::string& stage, const std::string& detail = "");
    virtual void _on_dedicated_server_boot_ready();
    virtual void _on_dedicated_server_boot_failed(const std::string& reason);
    virtual void _finish_local_boot();
    virtual void _finish_online_boot();
    // The server node and the native multiplayer bridge, as the start loads them; null when they
    // can't be had (virtual so a test can stand in either failure).
    virtual plume::NodeRef _load_dedicated_server();
    virtual std::shared_ptr<MarrowbyMultiplayerBridgeBase> _load_native_multiplayer_bridge();

protected:
    // The draw callback, plus the one ready report at the end of the first draw after the local boot.
    void draw(plume::Canvas& canvas) override;

public:
    // ---- multiplayer environment selection ----
    MARROWBY_OP_configure_multiplayer_environment;
    MARROWBY_OP_load_development_network_environment;
    MARROWBY_OP_save_development_network_environment;
    MARROWBY_OP_multiplayer_environment_url;
    MARROWBY_OP_multiplayer_environment_label;
    MARROWBY_OP_apply_multiplayer_environment;
    MARROWBY_OP_cycle_development_network_environment;
    MARROWBY_OP_multiplayer_build_channel_label;

    // ---- audio ----
    MARROWBY_OP_setup_audio;
    MARROWBY_OP__restart_ambient;
    MARROWBY_OP_play_sfx;
    MARROWBY_OP_apply_audio_settings;
    // The collectors' "pickup" sound: plays at volume_db only when the pickup cool-down has run
    // out, then holds it for `cooldown` seconds. True when it played.
    bool play_pickup_sfx(double volume_db, double cooldown);

    // ---- multiplayer send path ----
    MARROWBY_OP_mp_connect_if_needed;
    MARROWBY_OP__on_realtime_ticket_received;
    MARROWBY_OP_mp_send;
    MARROWBY_OP_mp_local_lobby_player;
    MARROWBY_OP_mp_host_id;

    // ---- multiplayer client: the local officer's standing in a shared run ----
    // (virtual so spies of the shift's frame can play a downed officer)
    virtual bool mp_local_player_can_act();
    virtual void mp_mark_room_transition();
    // Back to local play: the connection closed and the shared-run fields reset (the backrooms
    // entry calls it; virtual for spies).
    virtual void mp_enter_local_mode();
};

}  // namespace marrowby
