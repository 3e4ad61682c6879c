// The end of a shift and its result posts, lost connections, the dropping of members gone too
// long, and the removal of lobbies nobody uses.
#include <algorithm>

#include "kit/dedicated_server.hpp"
#include "plume/format.hpp"
#include "plume/log.hpp"
#include "server/marrowby_server.hpp"

namespace marrowby {

namespace {

plume::Dictionary players_of(const plume::Dictionary& lobby) {
    const plume::Variant players = lobby.get("players");
    return players.is_dictionary() ? players.as_dictionary() : plume::Dictionary();
}

plume::Dictionary pending_of(const plume::Dictionary& lobby) {
    const plume::Variant pending = lobby.get("pending_result");
    return pending.is_dictionary() ? pending.as_dictionary() : plume::Dictionary();
}

}  // namespace

int64_t MarrowbyServer::_result_post_delay_ms(int64_t attempts_before) {
    const int64_t doublings = std::clamp<int64_t>(attempts_before, 0, 5);
    return std::min<int64_t>(RESULT_POST_MAX_DELAY_MS, int64_t(2000) << doublings);
}

// ---- the end of a shift ----

void MarrowbyServer::_finish_shift(plume::Dictionary& lobby, AuthorityWorld& world) {
    if (lobby.get_string("phase") != "active") return;
    lobby.set("phase", "results");
    lobby.set("pending_result", world.result_payload().encode());
    lobby.set("result_reported", false);
    lobby.set("result_post_attempts", int64_t(0));
    lobby.set("next_result_post_ms", int64_t(0));
    lobbies.set(lobby.get_string("lobby_id"), lobby);
    _send_state(lobby, true);
    _broadcast_lobby(lobby);
    _post_match_result(lobby);
}

void MarrowbyServer::_post_match_result(plume::Dictionary& lobby) {
    const plume::Dictionary pending = pending_of(lobby);
    if (pending.empty() || lobby.get_bool("result_reported")) return;
    const int64_t attempts = lobby.get_int("result_post_attempts", 0);
    lobby.set("result_post_attempts", attempts + 1);
    lobby.set("next_result_post_ms", now_ms() + _result_post_delay_ms(attempts));
    const std::string lobby_id = lobby.get_string("lobby_id");
    lobbies.set(lobby_id, lobby);

    plume::Dictionary context;
    context.set("lobby_id", lobby_id);
    context.set("match_id", pending.get_string("match_id"));
    const int code = network ? network->post_signed(RESULT_PATH, pending, context) : 3;
    if (code != 0) {
        plume::print_error(plume::format("Marrowby authoritative result callback could not start: %d", {code}));
    }
}

void MarrowbyServer::_post_pending_result(const std::string&, plume::Dictionary& lobby, int64_t now) {
    if (lobby.get_bool("result_reported") || pending_of(lobby).empty()) return;
    if (now < lobby.get_int("next_result_post_ms", 0)) return;
    _post_match_result(lobby);
}

void MarrowbyServer::_on_signed_request_completed(const std::string& path, bool ok, const plume::Dictionary& payload) {
    if (path != RESULT_PATH) return;
    const std::string lobby_id = payload.get_string("lobby_id");
    const std::string match_id = payload.get_string("match_id");
    if (lobby_id.empty() || match_id.empty() || !lobbies.has(lobby_id)) return;
    plume::Dictionary lobby = lobbies.get(lobby_id).as_dictionary();
    if (match_id != pending_of(lobby).get_string("match_id")) return;
    if (!ok) {
        std::string error = payload.get_string("error");
        if (error.empty()) error = "unknown";
        plume::print_error("Marrowby authoritative result callback failed: " + plume::log_safe_text(error));
        return;
    }
    _reset_lobby_for_next_shift(lobby);
}

void MarrowbyServer::_reset_lobby_for_next_shift(plume::Dictionary& lobby) {
    plume::Dictionary players = players_of(lobby);
    for (const plume::Variant& key : players.keys()) {
        plume::Dictionary member = players.get(key).as_dictionary();
        member.set("ready", false);
        member.set("ready_action_id", "");
        players.set(key, member);
    }
    const std::string lobby_id = lobby.get_string("lobby_id");
    lobby.set("players", players);
    lobby.set("phase", "lobby");
    _retire_world(lobby);
    lobby.set("started_at_ms", int64_t(0));
    lobby.set("pending_result", plume::Dictionary());
    lobby.set("result_reported", true);
    lobby.set("result_post_attempts", int64_t(0));
    lobby.set("next_result_post_ms", int64_t(0));
    lobbies.set(lobby_id, lobby);
    _broadcast_lobby(lobby);
}

// ---- lost connections ----

void MarrowbyServer::_on_native_peer_disconnected(int64_t peer_id, const plume::Dictionary&) {
    _handle_transport_disconnect(peer_id, "enet");
}

void MarrowbyServer::_on_web_peer_closed(int64_t peer_id) { _handle_transport_disconnect(peer_id, "websocket"); }

void MarrowbyServer::_handle_transport_disconnect(int64_t peer_id, const std::string& transport) {
    const bool web = transport == "websocket";
    std::map<int64_t, std::string>& table = web ? web_peer_lobbies : peer_lobbies;
    auto found = table.find(peer_id);
    const std::string lobby_id = found == table.end() ? std::string() : found->second;
    if (found != table.end()) table.erase(found);

    event_refusals.forget(_refusal_peer(peer_id, transport));
    if (web) {
        const std::optional<corvane::Peer> gone = web_peers.remove(peer_id);
        if (network)
            network->set_external_session_count(static_cast<int64_t>(web_peers.count(corvane::PeerState::Admitted)));
        // A replaced session's end is not reported.
        const std::string allocation_id =
            gone && gone->had_session && gone->report_end ? gone->claims.get_string("allocation_id") : "";
        if (web_admission_client && !allocation_id.empty()) web_admission_client->notify_disconnected(allocation_id);
    }

    if (lobby_id.empty() || !lobbies.has(lobby_id)) return;
    plume::Dictionary lobby = lobbies.get(lobby_id).as_dictionary();
    _mark_member_disconnected(lobby, peer_id, transport);
}

// ---- members gone too long, lobbies nobody uses ----

bool MarrowbyServer::_expire_disconnected_players(plume::Dictionary& lobby, int64_t now) {
    static const plume::HashedKey K_PLAYERS("players"), K_CONNECTED("connected"),
        K_DISCONNECTED_AT("disconnected_at_ms"), K_PHASE("phase"), K_EMPTY_SINCE("empty_since_ms");
    const auto in_phase = [&](std::string_view phase) {
        const plume::Variant& value = lobby.get(K_PHASE);
        return value.is_string() && value.str() == phase;
    };
    const auto gone_too_long = [&](const plume::Variant& entry) {
        if (!entry.is_dictionary()) return false;
        const plume::Dictionary& member = entry.dict();
        const plume::Variant& since = member.get(K_DISCONNECTED_AT);
        const int64_t at = since.as_int(0);
        return !member.get(K_CONNECTED).as_bool(false) && at > 0 && now - at > DISCONNECTED_PLAYER_TTL_MS;
    };
    // Every step of every lobby comes here: the members are read in place, and copied only when
    // one is to go.
    const plume::Variant* players_value = lobby.find(K_PLAYERS);
    const plume::Dictionary* players_now =
        players_value != nullptr && players_value->is_dictionary() ? &players_value->dict() : nullptr;
    bool due = false;
    for (size_t i = 0; players_now != nullptr && i < players_now->size() && !due; ++i)
        due = gone_too_long(players_now->value_at(i));
    plume::Dictionary players = players_now != nullptr ? *players_now : plume::Dictionary();
    const std::string lobby_id = due || players.empty() ? lobby.get_string("lobby_id") : std::string();
    if (due) {
        for (const plume::Variant& key : players.keys()) {
            if (!gone_too_long(players.get(key))) continue;
            players.erase(key);
        }
        lobby.set("players", players);
        lobbies.set(lobby_id, lobby);
        _broadcast_lobby(lobby);
    }

    // A shift nobody can come back to would be stepped for ever; it ends unposted.
    AuthorityWorld* world = players.empty() ? _world_of(lobby) : nullptr;
    if (world && in_phase("active")) {
        plume::Array events;
        world->_finish_match(false, "ALL GUARDS DISCONNECTED", events);
        _retire_world(lobby);
        lobby.set("phase", "lobby");
        lobby.set("started_at_ms", int64_t(0));
        lobby.set("pending_result", plume::Dictionary());
        lobby.set("result_reported", false);
        lobby.set("result_post_attempts", int64_t(0));
        lobby.set("next_result_post_ms", int64_t(0));
        lobbies.set(lobby_id, lobby);
    }

    if (!players.empty() || !in_phase("lobby")) {
        if (lobby.has(K_EMPTY_SINCE)) lobby.erase("empty_since_ms");
        return false;
    }
    if (!lobby.has(K_EMPTY_SINCE)) {
        lobby.set("empty_since_ms", now);
        return false;
    }
    if (now - lobby.get_int("empty_since_ms", now) <= EMPTY_LOBBY_TTL_MS) return false;
    lobbies.erase(lobby_id);
    worlds.erase(lobby_id);
    oversized_snapshot_logged_ms.erase(lobby_id);
    return true;
}

void MarrowbyServer::_expire_disconnected_members(const std::string&, plume::Dictionary& lobby, int64_t now) {
    if (_expire_disconnected_players(lobby, now)) lobby.clear();
}

}  // namespace marrowby
