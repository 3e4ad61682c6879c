#pragma once
#include "game/protocol/marrowby_protocol.hpp"
#include "runtime/content/runtime_content.hpp"

namespace marrowby {

class RuntimeNetworking : public RuntimeContent {
    // Every operation of the layer with its signature and what it does, generated from the
    // operation list (runtime/contract/runtime_contract.ops) into the build folder.
#include "runtime/networking/runtime_networking_ops.hpp"

public:
    // Boot: the local and online stages and the dedicated server's reports.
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
    // A record of the bridge, taken as its type says (inbound.cpp).
    void handle_bridge_record(const protocol::BridgeRecord::Message& record);

    // The collectors' "pickup" sound: plays at volume_db only when the pickup cool-down has run
    // out, then holds it for `cooldown` seconds. True when it played.
    bool play_pickup_sfx(double volume_db, double cooldown);

    // ---- multiplayer client: the local officer's standing in a shared run ----
    // (virtual so spies of the shift's frame can play a downed officer)
    virtual bool mp_local_player_can_act();
    virtual void mp_mark_room_transition();
    virtual void mp_apply_local_life_state(const std::string& next_state, const std::string& reason = "");
    // Back to local play: the connection closed and the shared-run fields reset (the backrooms
    // entry calls it; virtual for spies).
    virtual void mp_enter_local_mode();

    // ---- multiplayer client: lobby actions and their acknowledgement ----
    std::string mp_next_action_token(const std::string& kind);
    bool mp_ready_is_pending();
    bool mp_profile_is_pending();
    bool mp_action_acknowledges(const std::string& pending_id, const std::string& echoed_id);
    void mp_clear_profile_pending();
    void mp_clear_ready_pending();
    void mp_resend_profile_and_ready();
    void mp_resend_ready();
    void mp_recover_pending_actions();
    plume::Dictionary mp_profile_payload();
    plume::Dictionary mp_profile_compare_value(plume::Dictionary profile);
    bool mp_profile_matches_current(plume::Dictionary profile);
    void mp_set_ready(bool desired);
    // What a lobby record's own row says of the pending changes (`row` is the lobby's entry,
    // written back in place), and what an "error" record does to them.
    void mp_apply_lobby_acknowledgement(plume::Dictionary row, bool authoritative);
    void mp_apply_action_error(const std::string& message, const std::string& action_id);

    // ---- multiplayer client: the per-frame service's smoothing steps ----
    // Enemies toward their server positions, and teammates toward their predicted ones (`now_ms`:
    // the platform's millisecond clock, read once for the frame).
    virtual void mp_smooth_authoritative_world(double delta);
    virtual void mp_smooth_remote_players(double delta, int64_t now_ms);

    // ---- multiplayer client: replication of the server's world ----
    // The server's enemy list, complete: the local list is rebuilt from it.
    virtual void mp_merge_authoritative_enemies(plume::Array enemies);
    // A delta's short enemy rows: create from full rows, otherwise only move.
    virtual void mp_apply_enemy_motion(plume::Array motion);
    // Health for the officer or a teammate; `snapshot` for the own row of a state packet, a mark
    // that never travels on the wire.
    bool mp_apply_health(const plume::Dictionary& payload, const std::string& target_player_id, bool snapshot);

private:
    class BridgeRecords;

    // The own row of the lobby replaced by a copy carrying `keys` (local display keys only).
    void mp_mark_own_row(const plume::Dictionary& keys);
    void mp_send_ready_change(bool ready, const std::string& action_id);
    void mp_take_flags_from_own_row(bool loadout_too);
    void mp_apply_lobby_state(const plume::Dictionary& lobby, bool authoritative);
    void mp_apply_game_start(const protocol::GameStart& message);
    // A status that must also reach a player in a shared shift, where no status line is drawn.
    void mp_show_status(const std::string& status, const char* colour);
    // Crewmates whose connection the server saw end or come back, between two of its records.
    void mp_announce_crew_changes(const plume::Dictionary& before, const plume::Dictionary& after);
    // Ends a shared shift whose server link is gone for good (the bridge neither has it nor is
    // getting it back): nothing of the shift can arrive any more.
    void mp_end_shift_if_link_lost();
    // Leaves a lobby, here only, whose session the server ended for good.
    void mp_leave_ended_session(std::string status);
};

}  // namespace marrowby
