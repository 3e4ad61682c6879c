// The one road by which co-op messages leave the runtime, and the lobby lookups beside it.
#include <string>

#include "runtime/networking/runtime_networking.hpp"
#include "plume/format.hpp"
#include "plume/log.hpp"
#include "plume/os.hpp"
#include "runtime/state/stand_ins.hpp"

namespace marrowby {

void RuntimeNetworking::mp_connect_if_needed() {
    if (!account_bridge || !account_bridge->is_linked()) {
        mp_status = plume::has_feature("web") ? "SIGN IN TO CORVANE BEFORE MULTIPLAYER"
                                              : "LINK CORVANE ACCOUNT BEFORE MULTIPLAYER";
        return;
    }
    if (!mp_bridge) {
        mp_status = "MULTIPLAYER ACCOUNT/SESSION UNAVAILABLE";
        return;
    }
    // Repeated on every call: it is how a token refreshed since boot reaches the bridge, and the
    // bridge keeps its connection when the values are the same.
    mp_bridge->configure(mp_server_url, account_bridge->access_token(), mp_network_environment, mp_player_name);
    if (mp_bridge->is_open()) {
        mp_status = plume::format("MULTIPLAYER READY // %s // %s",
                                  {multiplayer_environment_label(), std::string(MP_PROTOCOL_VERSION)});
    } else {
        mp_status = "MULTIPLAYER ACCOUNT/SESSION UNAVAILABLE";
    }
}

void RuntimeNetworking::_on_realtime_ticket_received(const std::string& ticket, int64_t expires_at,
                                                     const std::string& error) {
    (void)ticket;
    (void)expires_at;
    if (!error.empty()) mp_status = plume::to_upper(error);
}

void RuntimeNetworking::mp_send(plume::Dictionary message) {
    const bool was_open = mp_bridge && mp_bridge->is_open();
    if (was_open && account_bridge && account_bridge->is_linked()) {
        // Configured again, so a refreshed token reaches the bridge, but the status line keeps
        // what the last co-op event said: a notice must outlive the next own-state send.
        mp_bridge->configure(mp_server_url, account_bridge->access_token(), mp_network_environment, mp_player_name);
    } else {
        mp_connect_if_needed();
    }
    if (!mp_bridge) return;
    // Nothing is queued for a bridge that could not be configured; the status already says why.
    if (!was_open && !mp_bridge->is_open()) return;
    protocol::BridgeMessage::Message typed;
    protocol::Refusal refusal;
    if (protocol::BridgeMessage::decode_into(message, typed, refusal)) {
        mp_bridge->send(typed);
    } else if (refusal.kind.empty()) {
        // No message of the bridge's at all: the bridge says so in its own words.
        mp_bridge->refuse(message.get_string("type"));
    } else {
        plume::print_error("Marrowby multiplayer message not sent: " + refusal.text());
    }
}

plume::Dictionary RuntimeNetworking::mp_local_lobby_player() {
    // No id reported yet: this client has no row, even one whose id is blank.
    if (mp_client_id.empty()) return {};
    const plume::Variant* players = mp_lobby.find("players");
    if (players == nullptr || !players->is_array()) return {};
    for (const plume::Variant& entry : players->arr().items()) {
        if (!entry.is_dictionary()) continue;
        const plume::Variant* id = entry.dict().find("id");
        if (id == nullptr || id->is_null()) continue;
        // The handle itself: the caller edits the lobby's row in place.
        if (id->as_string() == mp_client_id) return entry.dict();
    }
    return {};
}

std::string RuntimeNetworking::mp_host_id() {
    const plume::Variant* host = mp_lobby.find("host_id");
    if (host == nullptr || host->is_null()) return "";
    return host->as_string();
}

}  // namespace marrowby
