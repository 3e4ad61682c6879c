// The end of a shift and its result posts, lost connections, the dropping of members gone too
// long, and the removal of lobbies nobody uses.
#include <algorithm>

#include "kit/dedicated_server.hpp"
#include "plume/format.hpp"
#include "plume/log.hpp"
#include "server/marrowby_server.hpp"

namespace marrowby {

int64_t MarrowbyServer::_result_post_delay_ms(int64_t attempts_before) {
    // The wait doubles with each attempt: 2 s before the second post, 4 s before the third, up to
    // 64 s from five earlier attempts on, unless RESULT_POST_MAX_DELAY_MS is lower. The clamp also
    // keeps the shift count within range, whatever the number of attempts.
    const int64_t doublings = std::clamp<int64_t>(attempts_before, 0, 5);
    return std::min<int64_t>(RESULT_POST_MAX_DELAY_MS, int64_t(2000) << doublings);
}

// ---- the end of a shift ----

void MarrowbyServer::_finish_shift(Lobby& lobby, AuthorityWorld& world) {
    // Makes the ending happen once per shift. A second call would replace the result and start the
    // attempt count again.
    if (lobby.phase != Phase::Active) return;
    lobby.phase = Phase::Results;
    // The phase and result are set before anything is sent, so the lobby broadcast below already
    // shows the status "results".
    lobby.pending_result = world.result_payload();
    lobby.result_reported = false;
    lobby.result_post_attempts = 0;
    lobby.next_result_post_ms = 0;
    _send_state(lobby, true);
    _broadcast_lobby(lobby);
    _post_match_result(lobby);
}

void MarrowbyServer::_post_match_result(Lobby& lobby) {
    if (!lobby.pending_result || lobby.result_reported) return;
    const int64_t attempts = lobby.result_post_attempts;
    // The attempt is counted and the next time set before posting, so a post that cannot even
    // start waits its turn like a failed one.
    lobby.result_post_attempts = attempts + 1;
    lobby.next_result_post_ms = now_ms() + _result_post_delay_ms(attempts);

    plume::Dictionary context;
    // _on_signed_request_completed looks for these two keys in its payload to find the lobby and
    // the match again.
    context.set("lobby_id", lobby.lobby_id);
    context.set("match_id", lobby.pending_result->match_id);
    const int code = network ? network->post_signed(RESULT_PATH, lobby.pending_result->encode(), context) : 3;
    if (code != 0) {
        plume::print_error(plume::format("Marrowby authoritative result callback could not start: %d", {code}));
    }
}

void MarrowbyServer::_post_pending_result(const std::string&, Lobby& lobby, int64_t now) {
    if (lobby.result_reported || !lobby.pending_result) return;
    // Called on each fixed step; this test is what spaces the retries.
    if (now < lobby.next_result_post_ms) return;
    _post_match_result(lobby);
}

void MarrowbyServer::_on_signed_request_completed(const std::string& path, bool ok, const plume::Dictionary& payload) {
    if (path != RESULT_PATH) return;
    const std::string lobby_id = payload.get_string("lobby_id");
    const std::string match_id = payload.get_string("match_id");
    const auto found = lobby_id.empty() || match_id.empty() ? lobbies.end() : lobbies.find(lobby_id);
    if (found == lobbies.end()) return;
    Lobby& lobby = found->second;
    // An answer for an earlier match, or a second answer after the first success cleared the
    // result, changes nothing.
    if (!lobby.pending_result || match_id != lobby.pending_result->match_id) return;
    if (!ok) {
        std::string error = payload.get_string("error");
        if (error.empty()) error = "unknown";
        plume::print_error("Marrowby authoritative result callback failed: " + plume::log_safe_text(error));
        // The result stays pending, and _post_pending_result sends it again once
        // next_result_post_ms has passed.
        return;
    }
    _reset_lobby_for_next_shift(lobby);
}

void MarrowbyServer::_reset_lobby_for_next_shift(Lobby& lobby) {
    // Members and their chosen profiles stay for the next shift; each has to declare ready again.
    for (Member& member : lobby.players) {
        member.ready = false;
        member.ready_action_id.clear();
    }
    lobby.phase = Phase::Lobby;
    _retire_world(lobby);
    lobby.started_at_ms = 0;
    lobby.pending_result.reset();
    // Stays true until the next shift ends, so the lobby record reports the result as saved
    // although it is no longer held.
    lobby.result_reported = true;
    lobby.result_post_attempts = 0;
    lobby.next_result_post_ms = 0;
    _broadcast_lobby(lobby);
}

// ---- lost connections ----

void MarrowbyServer::_on_native_peer_disconnected(int64_t peer_id, const plume::Dictionary&) {
    _handle_transport_disconnect({Transport::Enet, peer_id});
}

void MarrowbyServer::_on_web_peer_closed(int64_t peer_id) {
    _handle_transport_disconnect({Transport::WebSocket, peer_id});
}

void MarrowbyServer::_handle_transport_disconnect(PeerRef peer) {
    auto found = lobby_of.find(peer);
    // The id is copied because erasing the entry destroys the string it points to.
    const std::string lobby_id = found == lobby_of.end() ? std::string() : found->second;
    if (found != lobby_of.end()) lobby_of.erase(found);

    _refusals_of(peer.transport).forget(peer.id);
    if (peer.transport == Transport::WebSocket) {
        const std::optional<corvane::Peer> gone = web_peers.remove(peer.id);
        // Counted after the removal, so the closed browser session is no longer included.
        if (network)
            network->set_external_session_count(static_cast<int64_t>(web_peers.count(corvane::PeerState::Admitted)));
        // A replaced session's end is not reported.
        const std::string allocation_id =
            gone && gone->had_session && gone->report_end ? gone->claims.get_string("allocation_id") : "";
        if (web_admission_client && !allocation_id.empty()) web_admission_client->notify_disconnected(allocation_id);
    }

    const auto lobby = lobby_id.empty() ? lobbies.end() : lobbies.find(lobby_id);
    if (lobby != lobbies.end()) _mark_member_disconnected(lobby->second, peer);
}

// ---- members gone too long, lobbies nobody uses ----

bool MarrowbyServer::_expire_disconnected_players(Lobby& lobby, int64_t now) {
    const auto gone_too_long = [&](const Member& member) {
        // A disconnect time of 0 means none was recorded, and such a member is kept. One who is
        // away for exactly DISCONNECTED_PLAYER_TTL_MS also still stays.
        return !member.connected && member.disconnected_at_ms > 0 &&
               now - member.disconnected_at_ms > DISCONNECTED_PLAYER_TTL_MS;
    };
    if (std::any_of(lobby.players.begin(), lobby.players.end(), gone_too_long)) {
        std::erase_if(lobby.players, gone_too_long);
        _broadcast_lobby(lobby);
    }

    // A shift nobody can come back to would be stepped for ever; it ends unposted.
    AuthorityWorld* world = lobby.players.empty() ? _world_of(lobby) : nullptr;
    if (world && lobby.phase == Phase::Active) {
        plume::Array events;
        world->_finish_match(false, "ALL GUARDS DISCONNECTED", events);
        // The world pointer is not used after this. Going back to Phase::Lobby lets the empty time
        // below start.
        _retire_world(lobby);
        lobby.phase = Phase::Lobby;
        lobby.started_at_ms = 0;
        lobby.pending_result.reset();
        lobby.result_reported = false;
        lobby.result_post_attempts = 0;
        lobby.next_result_post_ms = 0;
    }

    // An empty lobby in Phase::Results is kept as well, so its result can still be posted.
    if (!lobby.players.empty() || lobby.phase != Phase::Lobby) {
        lobby.empty_since_ms.reset();
        return false;
    }
    // The first step that finds the lobby empty just starts the time, and a member who joins
    // before it runs out clears it.
    if (!lobby.empty_since_ms) {
        lobby.empty_since_ms = now;
        return false;
    }
    if (now - *lobby.empty_since_ms <= EMPTY_LOBBY_TTL_MS) return false;
    // True tells _fixed_step to erase the lobby itself; here only the tables kept under its id are
    // cleared, while that id can still be read.
    worlds.erase(lobby.lobby_id);
    oversized_snapshot_logged_ms.erase(lobby.lobby_id);
    return true;
}

bool MarrowbyServer::_expire_disconnected_members(const std::string&, Lobby& lobby, int64_t now) {
    return _expire_disconnected_players(lobby, now);
}

}  // namespace marrowby
