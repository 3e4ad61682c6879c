// Admission into lobbies on both transports: the browser request rules, the admission client's
// answers, the decision on the verified claims, replaced sessions and lost connections.
#include <algorithm>
#include <string_view>
#include <vector>

#include "kit/dedicated_server.hpp"
#include "kit/server_admission_client.hpp"
#include "plume/bytes_codec.hpp"
#include "plume/format.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"
#include "server/marrowby_server.hpp"
#include "server/marrowby_websocket_gateway.hpp"

namespace marrowby {

namespace {

// A whole number above 0, else 0.
int64_t positive(const plume::Variant& value) {
    // A claim of -5 and a claim of 0 both come out as 0, so _admit_player can refuse every
    // unusable id with one comparison against 0.
    const int64_t n = value.as_int(0);
    return n > 0 ? n : 0;
}

// Anything that is no dictionary reads as an empty one, so the lookups in _admit_player need no
// type check of their own before they read from the context.
plume::Dictionary record_of(const plume::Variant& value) {
    return value.is_dictionary() ? value.as_dictionary() : plume::Dictionary();
}

// The reason can be text handed to this class by the admission client, so it passes through
// log_safe_text before it is printed.
void log_refusal(PeerRef peer, const std::string& reason) {
    plume::print(plume::format("Marrowby admission refused | %s peer %d | %s",
                               {std::string(to_text(peer.transport)), peer.id, plume::log_safe_text(reason)}));
}

// The claimed permissions that are texts.
std::vector<std::string> permission_list(const plume::Variant& value) {
    // Entries of another type are dropped one by one instead of failing the whole list. A value
    // that is no array gives an empty list, which cannot pass the marrowby:play check.
    std::vector<std::string> out;
    if (!value.is_array()) return out;
    for (const plume::Variant& item : value.as_array()) {
        if (item.is_string()) out.push_back(item.as_string());
    }
    return out;
}

}  // namespace

// ---- browser connections ----

void MarrowbyServer::_on_web_peer_opened(int64_t peer_id) { web_peers.connect(peer_id, now_ms()); }

// ---- browser admission ----

void MarrowbyServer::_on_web_admission_requested(int64_t peer_id, const plume::Dictionary& payload) {
    // When the server drains and something else is missing too, the peer is told server_draining,
    // because that is the answer it can act on.
    const bool draining = network && network->draining();
    if (draining || !web_gateway || !web_admission_client || !web_gateway->has_peer(peer_id)) {
        _reject_web_admission(peer_id, draining ? "server_draining" : "web_admission_unavailable");
        return;
    }
    // A second request is refused both during verification and after admission. It takes the same
    // way as other refusals, so the timed drop in _reject_web_admission applies to this connection
    // as well.
    if (web_peers.admitted(peer_id) || web_peers.is(peer_id, corvane::PeerState::Verifying)) {
        _reject_web_admission(peer_id, "duplicate_admission");
        return;
    }
    // Encoded only to measure it: the limit counts encoded bytes, while the client below gets the
    // payload itself. A payload that cannot be encoded is refused under the same reason.
    const plume::BytesEncodeResult encoded = plume::encode_bytes(payload);
    if (!encoded.ok() || static_cast<int64_t>(encoded.bytes.size()) > MAX_ADMISSION_PAYLOAD_BYTES) {
        _reject_web_admission(peer_id, "admission_payload_too_large");
        return;
    }
    // A connection the listener opened before this node heard of it counts from now.
    web_peers.connect(peer_id, now_ms());
    if (!web_peers.ask(peer_id, now_ms()) || !web_peers.begin_verifying(peer_id)) return;  // on its way out
    // Verifying is entered before this call because the client may report a refusal from inside
    // it. The handler then ends Verifying, and the check below sees that and sends no second
    // refusal. A code of 7 with the peer still Verifying becomes "admission_request_7".
    const int code = web_admission_client->verify(peer_id, payload);
    // A refusal the client signalled itself has answered the peer already.
    if (code != 0 && web_peers.is(peer_id, corvane::PeerState::Verifying))
        _reject_web_admission(peer_id, "admission_request_" + std::to_string(code));
}

void MarrowbyServer::_on_web_admission_accepted(int64_t peer_id, const plume::Dictionary& claims) {
    _on_web_admission_verified(peer_id, claims);
}

void MarrowbyServer::_on_web_admission_verified(int64_t peer_id, const plume::Dictionary& claims) {
    // An answer after the deadline, a refusal or the close finds no admission under way.
    if (!web_peers.end_verifying(peer_id)) return;
    // Verifying has already ended here, so a peer whose connection is gone is dropped without a
    // refusal, a log line or a lobby.
    if (!web_gateway || !web_gateway->has_peer(peer_id)) return;
    _admit_player({Transport::WebSocket, peer_id}, claims);
}

// Passes the same end_verifying gate as an acceptance, so a rejection that comes after the request
// was settled changes nothing.
void MarrowbyServer::_on_web_admission_rejected(int64_t peer_id, const std::string& reason) {
    if (!web_peers.end_verifying(peer_id)) return;
    _reject_web_admission(peer_id, reason);
}

// Records and logs the refusal even without a gateway; only the answer and the timed drop need
// one. The connection is not cut at once, which gives the result REFUSED_PEER_DROP_SECONDS to
// reach the browser.
void MarrowbyServer::_reject_web_admission(int64_t peer_id, const std::string& reason) {
    // The constant is in seconds and the peer table works in milliseconds: 1.5 seconds would be
    // passed as 1500.
    web_peers.refuse(peer_id, now_ms(), static_cast<int64_t>(REFUSED_PEER_DROP_SECONDS * 1000));
    // The refused peer may have been admitted until now, as with a duplicate request, so the
    // number of admitted browser sessions is reported again, counted after the refusal.
    if (network)
        network->set_external_session_count(static_cast<int64_t>(web_peers.count(corvane::PeerState::Admitted)));
    log_refusal({Transport::WebSocket, peer_id}, reason);
    if (!web_gateway) return;
    protocol::AdmissionResult result;
    result.ok = false;
    result.reason = plume::utf8_cut(reason, REFUSAL_REASON_CHARS);
    web_gateway->send_admission_result(peer_id, result.encode());
    plume::SceneTree* tree = get_tree();
    if (!tree) return;
    // The timer may fire after the gateway is gone, so it holds a weak pointer and does not keep
    // the gateway alive. It asks has_peer again because the browser may have left in the meantime.
    std::weak_ptr<MarrowbyWebSocketGateway> gateway = web_gateway;
    tree->call_after(REFUSED_PEER_DROP_SECONDS, [gateway, peer_id] {
        if (auto g = gateway.lock()) {
            if (g->has_peer(peer_id)) g->disconnect_peer(peer_id);
        }
    });
}

// ---- native admission ----

void MarrowbyServer::_on_native_admission_verified(int64_t peer_id, const plume::Dictionary& claims) {
    _on_admission_verified(peer_id, claims);
}

// Native peers have no Verifying state to end on this side; their claims go straight to the
// decision.
void MarrowbyServer::_on_admission_verified(int64_t peer_id, const plume::Dictionary& claims) {
    _admit_player({Transport::Enet, peer_id}, claims);
}

// Lets _admit_player refuse without knowing the transport. Only the native branch logs here, since
// _reject_web_admission writes its own line and a refusal would otherwise appear twice.
void MarrowbyServer::_reject_transport_admission(PeerRef peer, const std::string& reason) {
    if (peer.transport == Transport::WebSocket) {
        _reject_web_admission(peer.id, reason);
        return;
    }
    log_refusal(peer, reason);
    if (network) network->reject_admission(peer.id, reason);
}

// ---- the decision ----

void MarrowbyServer::_admit_player(PeerRef peer, const plume::Dictionary& claims) {
    // All claims are read before the first check, and the first three refusals come before the
    // lobby is looked up, so bad ids or missing permissions never create a lobby.
    const std::string lobby_id = _safe_token(claims.get("lobby_id").as_text(), LOBBY_ID_CHARS);
    const int64_t account_id = positive(claims.get("account_id"));
    const plume::Dictionary context = record_of(claims.get("context"));
    std::vector<std::string> permissions = permission_list(claims.get("permissions"));
    // Looks into permissions by reference. That list is moved into the member further down, so
    // granted must not be called after that point.
    const auto granted = [&](std::string_view p) {
        return std::find(permissions.begin(), permissions.end(), p) != permissions.end();
    };
    // A context without a role means a player; a role that is present but neither host nor player
    // is refused below.
    const std::string role = context.has("role") ? context.get("role").as_text() : std::string("player");
    const int64_t host_account_id = positive(context.get("host_account_id"));
    const std::string room_code = _safe_room_code(context.get("room_code").as_text());
    const auto refuse = [&](const char* reason) { _reject_transport_admission(peer, reason); };

    if (lobby_id.empty() || account_id <= 0 || host_account_id <= 0 || room_code.empty())
        return refuse("invalid_marrowby_claims");
    if ((role != "host" && role != "player") || !granted("marrowby:play"))
        return refuse("marrowby_play_permission_missing");
    // The host role needs both the matching account and the permission: account 7 claiming host
    // where host_account_id is 9 is refused even with marrowby:host.
    if (role == "host" && (account_id != host_account_id || !granted("marrowby:host")))
        return refuse("marrowby_host_identity_mismatch");

    // The lobby stays once made, also when this admission is refused below.
    auto [slot, made] = lobbies.try_emplace(lobby_id);
    // The first admission fixes the host account and the room code. Later claims are compared with
    // them and refused when they differ; they never overwrite the lobby.
    if (made) slot->second = _new_lobby(lobby_id, host_account_id, room_code, context);
    Lobby& lobby = slot->second;
    if (lobby.host_account_id != host_account_id || lobby.room_code != room_code)
        return refuse("marrowby_lobby_claims_changed");

    // Members stay in the lobby after losing their connection, so this holds for an absent member
    // too. That is what lets one come back into a running match, past the two checks for
    // newcomers.
    const bool returning = lobby.member(account_id) != nullptr;
    if (!returning) {
        if (_connected_count(lobby) >= lobby.max_players) return refuse("marrowby_lobby_capacity_reached");
        if (lobby.phase != Phase::Lobby) return refuse("marrowby_mid_game_join_disabled");
    }
    // Cleaned before the old connection is replaced or a member is changed: an unusable loadout is
    // refused with the earlier session still in place.
    std::optional<protocol::LoadoutProfile> claimed_profile = _clean_profile(context.get("profile"));
    if (!claimed_profile) return refuse("marrowby_invalid_loadout");

    // The account is still bound to another connection, which is closed before the member gets the
    // new one. Comparing with peer keeps a repeated admission on the same connection from closing
    // itself.
    if (const Member* held = lobby.member(account_id); held && held->connected) {
        const PeerRef old = held->peer();
        if (old.id > 0 && old != peer) _disconnect_transport_peer(old, "session_replaced_by_reconnect", false);
    }

    // An empty name gives a newcomer the name Guard and leaves the name of a returning member as
    // it was.
    const std::string claimed_name = plume::utf8_cut(claims.get("display_name").as_text(), DISPLAY_NAME_CHARS);
    if (!returning) {
        Member joined;
        joined.account_id = account_id;
        joined.display_name = claimed_name.empty() ? std::string("Guard") : claimed_name;
        joined.profile = std::move(*claimed_profile);
        lobby.players.push_back(std::move(joined));
    }
    // Looked up after the insertion, so newcomers and returning members are found the same way.
    // The reference is used to the end of the method, so nothing below may add or remove players.
    Member& member = *lobby.member(account_id);
    if (returning) {
        if (!claimed_name.empty()) member.display_name = claimed_name;
        // The claimed loadout only fills a profile that is still the default; one chosen earlier
        // in the lobby wins over the claim. Ready is withdrawn because it was given for another
        // profile.
        if (member.profile == protocol::LoadoutProfile{}) {
            member.profile = std::move(*claimed_profile);
            member.ready = false;
        }
    }
    member.role = role;
    member.permissions = std::move(permissions);
    // Transport and peer id here and the key in lobby_of below must name the same connection,
    // since a sender is found through the lobby of its peer and then through the member at that
    // peer.
    member.transport = peer.transport;
    member.peer_id = peer.id;
    member.connected = true;
    member.disconnected_at_ms = 0;
    // Transition serials start over with the connection. If the old one had reached 12, a new
    // client counting from 1 would get no transition snapshot until it passed 12.
    member.transition_snapshot_serial = 0;
    member.next_transition_snapshot_ms = 0;
    lobby_of[peer] = lobby_id;

    const bool web = peer.transport == Transport::WebSocket;
    if (web) {
        web_peers.connect(peer.id, now_ms());  // admitted without a request of its own (tests)
        web_peers.end_verifying(peer.id);
        // Admitted before the count below is taken, or the new session would be missing from the
        // number reported.
        web_peers.admit(peer.id, claims);
        if (network)
            network->set_external_session_count(static_cast<int64_t>(web_peers.count(corvane::PeerState::Admitted)));
    }

    AuthorityWorld* world = _world_of(lobby);
    // The world and the lobby hold the member before the acceptance goes out. The failure exits
    // below therefore go through _handle_transport_disconnect instead of simply returning.
    if (world) world->add_player(account_id, member.display_name, role, member.profile.encode(), peer.id);

    if (web) {
        protocol::AdmissionResult result;
        result.ok = true;
        result.allocation_id = claims.get("allocation_id").as_text();
        result.account_id = account_id;
        result.lobby_id = lobby_id;
        result.server_id = network ? network->settings().server_id : _server_options().get_string("server_id");
        result.protocol_version = PROTOCOL_VERSION;
        if (!web_gateway || !web_gateway->send_admission_result(peer.id, result.encode())) {
            _handle_transport_disconnect(peer);
            return;
        }
    } else if (network) {
        network->accept_admission(peer.id, claims);
        // Refused at acceptance (a drain) or gone meanwhile: no end of this connection will be
        // reported, so the member must not stay connected to it.
        if (!network->is_admitted(peer.id)) {
            _handle_transport_disconnect(peer);
            return;
        }
    }
    plume::print(plume::format(
        "Marrowby admission accepted | %s peer %d | account %d | lobby %s%s",
        {std::string(to_text(peer.transport)), peer.id, account_id, lobby_id, returning ? " | returning" : ""}));

    // The order of messages matters to the receiver: the lobby first, then the start of a running
    // match, then a full state, and last the broadcast to the lobby.
    protocol::LobbyStateEvent state;
    state.lobby = _public_lobby_record(lobby);
    state.reconnected = returning;
    state.server_tick_rate = SIMULATION_TICK_RATE;
    // Intervals in ticks become rates: at 60 ticks a second with a delta every 3 ticks, this would
    // be 20.
    state.snapshot_rate = SIMULATION_TICK_RATE / DELTA_EVERY_TICKS;
    state.full_snapshot_rate = SIMULATION_TICK_RATE / FULL_SNAPSHOT_EVERY_TICKS;
    _send_reliable_to_peer(peer, protocol::ServerEvent::encode(state));

    // Newcomers are refused outside the lobby phase, so only a returning member gets here;
    // reconnected can be set without looking at returning.
    if (world && lobby.phase == Phase::Active) {
        protocol::GameStartEvent start;
        start.host_id = "acct:" + std::to_string(lobby.host_account_id);
        start.settings = lobby.settings;
        start.reconnected = true;
        start.match_id = world->match_id();
        start.profile = member.profile;
        _send_reliable_to_peer(peer, protocol::ServerEvent::encode(start));
    }
    if (world) _send_state_to_member(lobby, member, true);
    _broadcast_lobby(lobby);
}

// ---- replaced sessions and lost members ----

void MarrowbyServer::_disconnect_transport_peer(PeerRef peer, const std::string& reason, bool notify_registry) {
    if (peer.transport == Transport::WebSocket) {
        if (!web_gateway) return;
        protocol::DisconnectNotice notice;
        notice.reason = plume::utf8_cut(reason, DISCONNECT_REASON_CHARS);
        // Sent before the connection is closed below, or the browser would not learn the reason.
        web_gateway->send_reliable_event(peer.id, protocol::ServerEvent::encode(notice));
        // Set before close, so that the end of a replaced session is not reported while its
        // account goes on under another peer.
        if (!notify_registry) web_peers.set_report_end(peer.id, false);
        web_peers.close(peer.id, now_ms(), 1);
        web_gateway->disconnect_peer(peer.id);
        return;
    }
    if (network) network->disconnect_peer(peer.id, reason, notify_registry);
}

void MarrowbyServer::_mark_member_disconnected(Lobby& lobby, PeerRef peer) {
    Member* member = lobby.member_at(peer);
    // After a reconnect the member carries its new peer, so the late end of the old connection
    // finds nobody here and cannot mark the new one as lost.
    if (!member) return;
    member->connected = false;
    member->disconnected_at_ms = now_ms();
    // 0 stands for no peer. The member keeps its profile, role and place in the lobby, which is
    // what a later admission of the same account finds.
    member->peer_id = 0;
    if (AuthorityWorld* world = _world_of(lobby)) world->set_player_connected(member->account_id, false);
    _broadcast_lobby(lobby);
}

}  // namespace marrowby
