// Admission into lobbies on both transports: the browser request rules, the admission client's
// answers, the decision on the verified claims, replaced sessions and lost connections.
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

constexpr const char* ENET = "enet";
constexpr const char* WEBSOCKET = "websocket";

// A whole number above 0, else 0.
int64_t positive(const plume::Variant& value) {
    const int64_t n = value.as_int(0);
    return n > 0 ? n : 0;
}

plume::Dictionary record_of(const plume::Variant& value) {
    return value.is_dictionary() ? value.as_dictionary() : plume::Dictionary();
}

void log_refusal(int64_t peer_id, const std::string& transport, const std::string& reason) {
    plume::print(plume::format("Marrowby admission refused | %s peer %d | %s",
                               {transport, peer_id, plume::log_safe_text(reason)}));
}

}  // namespace

// ---- browser connections ----

void MarrowbyServer::_on_web_peer_opened(int64_t peer_id) { web_peers.connect(peer_id, now_ms()); }

// ---- browser admission ----

void MarrowbyServer::_on_web_admission_requested(int64_t peer_id, const plume::Dictionary& payload) {
    const bool draining = network && network->draining();
    if (draining || !web_gateway || !web_admission_client || !web_gateway->has_peer(peer_id)) {
        _reject_web_admission(peer_id, draining ? "server_draining" : "web_admission_unavailable");
        return;
    }
    if (web_peers.admitted(peer_id) || web_peers.is(peer_id, corvane::PeerState::Verifying)) {
        _reject_web_admission(peer_id, "duplicate_admission");
        return;
    }
    const plume::BytesEncodeResult encoded = plume::encode_bytes(payload);
    if (!encoded.ok() || static_cast<int64_t>(encoded.bytes.size()) > MAX_ADMISSION_PAYLOAD_BYTES) {
        _reject_web_admission(peer_id, "admission_payload_too_large");
        return;
    }
    // A connection the listener opened before this node heard of it counts from now.
    web_peers.connect(peer_id, now_ms());
    if (!web_peers.ask(peer_id, now_ms()) || !web_peers.begin_verifying(peer_id)) return;  // on its way out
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
    if (!web_gateway || !web_gateway->has_peer(peer_id)) return;
    _admit_player(peer_id, claims, WEBSOCKET);
}

void MarrowbyServer::_on_web_admission_rejected(int64_t peer_id, const std::string& reason) {
    if (!web_peers.end_verifying(peer_id)) return;
    _reject_web_admission(peer_id, reason);
}

void MarrowbyServer::_reject_web_admission(int64_t peer_id, const std::string& reason) {
    web_peers.refuse(peer_id, now_ms(), static_cast<int64_t>(REFUSED_PEER_DROP_SECONDS * 1000));
    if (network)
        network->set_external_session_count(static_cast<int64_t>(web_peers.count(corvane::PeerState::Admitted)));
    log_refusal(peer_id, WEBSOCKET, reason);
    if (!web_gateway) return;
    protocol::AdmissionResult result;
    result.ok = false;
    result.reason = plume::utf8_cut(reason, REFUSAL_REASON_CHARS);
    web_gateway->send_admission_result(peer_id, result.encode());
    plume::SceneTree* tree = get_tree();
    if (!tree) return;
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

void MarrowbyServer::_on_admission_verified(int64_t peer_id, const plume::Dictionary& claims) {
    _admit_player(peer_id, claims, ENET);
}

void MarrowbyServer::_reject_transport_admission(int64_t peer_id, const std::string& transport,
                                                 const std::string& reason) {
    if (transport == WEBSOCKET) {
        _reject_web_admission(peer_id, reason);
        return;
    }
    log_refusal(peer_id, transport, reason);
    if (network) network->reject_admission(peer_id, reason);
}

// ---- the decision ----

void MarrowbyServer::_admit_player(int64_t peer_id, const plume::Dictionary& claims, const std::string& transport) {
    const std::string lobby_id = _safe_token(claims.get("lobby_id").as_text(), LOBBY_ID_CHARS);
    const int64_t account_id = positive(claims.get("account_id"));
    const plume::Dictionary context = record_of(claims.get("context"));
    const plume::Variant permissions_value = claims.get("permissions");
    const plume::Array permissions = permissions_value.is_array() ? permissions_value.as_array() : plume::Array();
    const std::string role = context.has("role") ? context.get("role").as_text() : std::string("player");
    const int64_t host_account_id = positive(context.get("host_account_id"));
    const std::string room_code = _safe_room_code(context.get("room_code").as_text());
    const auto refuse = [&](const char* reason) { _reject_transport_admission(peer_id, transport, reason); };

    if (lobby_id.empty() || account_id <= 0 || host_account_id <= 0 || room_code.empty())
        return refuse("invalid_marrowby_claims");
    if ((role != "host" && role != "player") || !permissions.has("marrowby:play"))
        return refuse("marrowby_play_permission_missing");
    if (role == "host" && (account_id != host_account_id || !permissions.has("marrowby:host")))
        return refuse("marrowby_host_identity_mismatch");

    // The lobby stays once made, also when this admission is refused below.
    if (!lobbies.has(lobby_id)) lobbies.set(lobby_id, _new_lobby(lobby_id, host_account_id, room_code, context));
    plume::Dictionary lobby = lobbies.get(lobby_id).as_dictionary();
    if (lobby.get_int("host_account_id", 0) != host_account_id || lobby.get_string("room_code") != room_code)
        return refuse("marrowby_lobby_claims_changed");

    const plume::Dictionary players = record_of(lobby.get("players"));
    const std::string key = std::to_string(account_id);
    const bool returning = players.has(key);
    if (!returning) {
        if (_connected_count(players) >= lobby.get_int("max_players", MAX_LOBBY_PLAYERS))
            return refuse("marrowby_lobby_capacity_reached");
        if (lobby.get_string("phase", "lobby") != "lobby") return refuse("marrowby_mid_game_join_disabled");
    }
    const plume::Dictionary claimed_profile = _sanitize_profile(context.get("profile"));
    if (claimed_profile.empty()) return refuse("marrowby_invalid_loadout");

    plume::Dictionary member = returning ? players.get(key).as_dictionary() : plume::Dictionary();
    if (returning && member.get_bool("connected", false)) {
        const int64_t old_peer = member.get_int("peer_id", 0);
        const std::string old_transport = member.get_string("transport");
        if (old_peer > 0 && (old_peer != peer_id || old_transport != transport))
            _disconnect_transport_peer(old_peer, old_transport, "session_replaced_by_reconnect", false);
    }

    const std::string claimed_name = plume::utf8_cut(claims.get("display_name").as_text(), DISPLAY_NAME_CHARS);
    if (!returning) {
        member.set("account_id", account_id);
        member.set("id", "acct:" + key);
        member.set("display_name", claimed_name.empty() ? std::string("Guard") : claimed_name);
        member.set("ready", false);
        member.set("profile", claimed_profile);
        member.set("action_session", "");
        member.set("action_serial", int64_t(0));
        member.set("profile_action_id", "");
        member.set("ready_action_id", "");
    } else {
        if (!claimed_name.empty()) member.set("display_name", claimed_name);
        const plume::Variant held = member.get("profile");
        if (!held.is_dictionary() || held.as_dictionary().empty()) {
            member.set("profile", claimed_profile);
            member.set("ready", false);
        }
    }
    member.set("role", role);
    member.set("permissions", permissions.duplicate(true));
    member.set("peer_id", peer_id);
    member.set("transport", transport);
    member.set("connected", true);
    member.set("disconnected_at_ms", int64_t(0));
    member.set("transition_snapshot_serial", int64_t(0));
    member.set("next_transition_snapshot_ms", int64_t(0));
    _replace_member(lobby, member);

    if (transport == WEBSOCKET) {
        web_peer_lobbies[peer_id] = lobby_id;
        web_peers.connect(peer_id, now_ms());  // admitted without a request of its own (tests)
        web_peers.end_verifying(peer_id);
        web_peers.admit(peer_id, claims);
        if (network)
            network->set_external_session_count(static_cast<int64_t>(web_peers.count(corvane::PeerState::Admitted)));
    } else {
        peer_lobbies[peer_id] = lobby_id;
    }

    AuthorityWorld* world = _world_of(lobby);
    if (world)
        world->add_player(account_id, member.get_string("display_name"), role, record_of(member.get("profile")),
                          peer_id);

    if (transport == WEBSOCKET) {
        protocol::AdmissionResult result;
        result.ok = true;
        result.allocation_id = claims.get("allocation_id").as_text();
        result.account_id = account_id;
        result.lobby_id = lobby_id;
        result.server_id = network ? network->settings().server_id : _server_options().get_string("server_id");
        result.protocol_version = PROTOCOL_VERSION;
        if (!web_gateway || !web_gateway->send_admission_result(peer_id, result.encode())) {
            _handle_transport_disconnect(peer_id, WEBSOCKET);
            return;
        }
    } else if (network) {
        network->accept_admission(peer_id, claims);
        // Refused at acceptance (a drain) or gone meanwhile: no end of this connection will be
        // reported, so the member must not stay connected to it.
        if (!network->is_admitted(peer_id)) {
            _handle_transport_disconnect(peer_id, ENET);
            return;
        }
    }
    plume::print(plume::format("Marrowby admission accepted | %s peer %d | account %d | lobby %s%s",
                               {transport, peer_id, account_id, lobby_id, returning ? " | returning" : ""}));

    protocol::LobbyStateEvent state;
    state.lobby = _public_lobby_record(lobby);
    state.reconnected = returning;
    state.server_tick_rate = SIMULATION_TICK_RATE;
    state.snapshot_rate = SIMULATION_TICK_RATE / DELTA_EVERY_TICKS;
    state.full_snapshot_rate = SIMULATION_TICK_RATE / FULL_SNAPSHOT_EVERY_TICKS;
    _send_reliable_to_transport(peer_id, transport, protocol::ServerEvent::encode(state));

    if (world && lobby.get_string("phase") == "active") {
        protocol::GameStartEvent start;
        start.host_id = "acct:" + std::to_string(lobby.get_int("host_account_id", 0));
        if (auto settings = protocol::ShiftSettings::decode(lobby.get("settings"))) start.settings = settings.value();
        start.reconnected = true;
        start.match_id = world->match_id();
        if (auto profile = protocol::LoadoutProfile::decode(member.get("profile").duplicate(true)))
            start.profile = profile.value();
        _send_reliable_to_transport(peer_id, transport, protocol::ServerEvent::encode(start));
    }
    if (world) _send_state_to_member(lobby, member, true);
    _broadcast_lobby(lobby);
}

// ---- replaced sessions and lost members ----

void MarrowbyServer::_disconnect_transport_peer(int64_t peer_id, const std::string& transport,
                                                const std::string& reason, bool notify_registry) {
    if (transport == WEBSOCKET) {
        if (!web_gateway) return;
        protocol::DisconnectNotice notice;
        notice.reason = plume::utf8_cut(reason, DISCONNECT_REASON_CHARS);
        web_gateway->send_reliable_event(peer_id, protocol::ServerEvent::encode(notice));
        if (!notify_registry) web_peers.set_report_end(peer_id, false);
        web_peers.close(peer_id, now_ms(), 1);
        web_gateway->disconnect_peer(peer_id);
        return;
    }
    if (network) network->disconnect_peer(peer_id, reason, notify_registry);
}

void MarrowbyServer::_mark_member_disconnected(plume::Dictionary& lobby, int64_t peer_id,
                                               const std::string& transport) {
    plume::Dictionary member = _member_for_transport_peer(lobby, peer_id, transport);
    if (member.empty()) return;
    member.set("connected", false);
    member.set("disconnected_at_ms", now_ms());
    member.set("peer_id", int64_t(0));
    _replace_member(lobby, member);
    if (AuthorityWorld* world = _world_of(lobby)) world->set_player_connected(member.get_int("account_id", 0), false);
    _broadcast_lobby(lobby);
}

}  // namespace marrowby
