// What admitted members send: reliable events (loadout, ready, settings, start, actions, metrics)
// with the one order of profile and ready changes by action ids, movement input, browser pings,
// and the permission each of them needs.
#include <charconv>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "game/protocol/marrowby_protocol.hpp"
#include "kit/dedicated_server.hpp"
#include "plume/format.hpp"
#include "server/marrowby_server.hpp"
#include "server/marrowby_websocket_gateway.hpp"

namespace marrowby {

namespace {

constexpr const char* ENET = "enet";
constexpr const char* WEBSOCKET = "websocket";
constexpr size_t ACTION_SESSION_CHARS = 32;
constexpr size_t ACTION_KIND_CHARS = 16;

// At most three pieces at ":", empty ones skipped; the third is the rest after the second.
std::vector<std::string> split_token(const std::string& token) {
    std::vector<std::string> pieces;
    size_t from = 0;
    while (from <= token.size()) {
        size_t end = token.find(':', from);
        if (end == std::string::npos) end = token.size();
        if (end > from) {
            if (pieces.size() == 2) {
                pieces.push_back(token.substr(from));
                break;
            }
            pieces.push_back(token.substr(from, end - from));
        }
        if (end == token.size()) break;
        from = end + 1;
    }
    return pieces;
}

// Digits with an optional sign; false for anything else, or past the range of int64.
bool whole_number(const std::string& text, int64_t& out) {
    size_t at = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (at >= text.size()) return false;
    for (size_t i = at; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

plume::Dictionary encode_or_empty(const auto& field) { return field ? field->encode() : plume::Dictionary(); }

}  // namespace

// ---- what the listeners hand over ----

void MarrowbyServer::_on_native_reliable_event(int64_t peer_id, const plume::Dictionary& event) {
    _handle_reliable_event(peer_id, event, ENET);
}

void MarrowbyServer::_on_web_reliable_event(int64_t peer_id, const protocol::BrowserEvent& event) {
    // A packet without its event is refused as an empty record would be.
    if (event.event) _handle_reliable_event(peer_id, *event.event, WEBSOCKET);
    else _handle_reliable_event(peer_id, plume::Dictionary(), WEBSOCKET);
}

void MarrowbyServer::_on_native_input(int64_t peer_id, const plume::Dictionary& packet) {
    _handle_input_received(peer_id, packet, ENET);
}

void MarrowbyServer::_on_web_input(int64_t peer_id, const protocol::InputPacket& packet) {
    _handle_input_received(peer_id, packet, WEBSOCKET);
}

void MarrowbyServer::_on_web_ping(int64_t peer_id, const plume::Dictionary& payload) {
    // Native pings are answered by the native listener itself.
    if (web_gateway && web_peers.admitted(peer_id)) web_gateway->send_pong(peer_id, payload);
}

// ---- action ids and permissions ----

std::string MarrowbyServer::_sanitize_action_id(const plume::Variant& value) {
    const std::string cut = plume::utf8_cut(plume::strip_edges(value.as_text()), ACTION_ID_CHARS);
    std::string out;
    for (const char c : cut) {
        if (c != '\n' && c != '\r' && c != '\t') out.push_back(c);
    }
    return out;
}

MarrowbyServer::ActionToken MarrowbyServer::_action_token_parts(const std::string& token,
                                                                const std::string& expected_kind) {
    ActionToken out;
    if (token.empty()) {
        out.valid = out.legacy = out.accepted = true;
        return out;
    }
    const std::vector<std::string> pieces = split_token(token);
    if (pieces.size() < 3) return out;
    const std::string session = _safe_token(pieces[0], ACTION_SESSION_CHARS);
    const std::string kind = _safe_token(pieces[1], ACTION_KIND_CHARS);
    int64_t serial = 0;
    if (session.empty() || kind != expected_kind || !whole_number(pieces[2], serial) || serial <= 0) return out;
    out.valid = out.accepted = true;
    out.session = session;
    out.serial = serial;
    return out;
}

MarrowbyServer::ActionToken MarrowbyServer::_accept_member_action(const plume::Dictionary& member,
                                                                  const std::string& token,
                                                                  const std::string& expected_kind) {
    ActionToken parsed = _action_token_parts(token, expected_kind);
    if (parsed.valid && !parsed.legacy && parsed.session == member.get_string("action_session") &&
        parsed.serial <= member.get_int("action_serial", 0)) {
        parsed.accepted = false;
    }
    return parsed;
}

void MarrowbyServer::_apply_member_action_order(plume::Dictionary& member, const ActionToken& parsed) {
    if (!parsed.valid || parsed.legacy) return;
    member.set("action_session", parsed.session);
    member.set("action_serial", parsed.serial);
}

bool MarrowbyServer::_member_has_permission(const plume::Dictionary& member, const std::string& permission) {
    const plume::Variant permissions = member.get("permissions");
    return permissions.is_array() && permissions.as_array().has(permission);
}

std::string MarrowbyServer::_permission_for_action(std::string_view kind) {
    if (kind == "enemy_damage" || kind == "enemy_effect") return "marrowby:combat";
    if (kind == "pickup_collect" || kind == "report_collect" || kind == "world_interact" ||
        kind == "expedition_action" || kind == "expedition_room_enter") {
        return "marrowby:interact";
    }
    return "";
}

void MarrowbyServer::_send_transport_error(int64_t peer_id, const std::string& transport, const std::string& message,
                                           const std::string& action_id) {
    protocol::ErrorEvent error;
    error.message = plume::utf8_cut(message, ERROR_MESSAGE_CHARS);
    const std::string id = _sanitize_action_id(action_id);
    if (!id.empty()) error.action_id = id;
    _send_reliable_to_transport(peer_id, transport, protocol::ServerEvent::encode(error));
}

// ---- reliable events ----

bool MarrowbyServer::_event_sender(int64_t peer_id, const std::string& transport, plume::Dictionary& lobby,
                                   plume::Dictionary& member) {
    lobby = _lobby_for_transport_peer(peer_id, transport);
    if (lobby.empty()) return false;
    member = _member_for_transport_peer(lobby, peer_id, transport);
    return !member.empty();
}

void MarrowbyServer::_handle_reliable_event(int64_t peer_id, const plume::Dictionary& event,
                                            const std::string& transport) {
    plume::Dictionary lobby, member;
    if (!_event_sender(peer_id, transport, lobby, member)) return;
    const protocol::Decoded<protocol::ClientEvent::Message> decoded = protocol::ClientEvent::decode(event);
    if (!decoded) {
        event_refusals.record(_refusal_peer(peer_id, transport), decoded.refusal());
        return;
    }
    _apply_reliable_event(peer_id, decoded.value(), transport, lobby, member);
}

void MarrowbyServer::_handle_reliable_event(int64_t peer_id, const protocol::ClientEvent::Message& event,
                                            const std::string& transport) {
    plume::Dictionary lobby, member;
    if (_event_sender(peer_id, transport, lobby, member))
        _apply_reliable_event(peer_id, event, transport, lobby, member);
}

void MarrowbyServer::_apply_reliable_event(int64_t peer_id, const protocol::ClientEvent::Message& event,
                                           const std::string& transport, plume::Dictionary& lobby,
                                           plume::Dictionary& member) {
    const std::string phase = lobby.get_string("phase", "lobby");
    const int64_t account_id = member.get_int("account_id", 0);
    AuthorityWorld* world = _world_of(lobby);
    std::string action_id;
    const auto refuse = [&](const char* message) { _send_transport_error(peer_id, transport, message, action_id); };

    std::visit(
        [&](const auto& message) {
            using M = std::decay_t<decltype(message)>;
            if constexpr (std::is_same_v<M, protocol::ProfileEvent>) {
                action_id = _sanitize_action_id(message.action_id.value_or(""));
                if (phase != "lobby") return refuse("Loadout changes are locked after the shift starts.");
                const ActionToken order = _accept_member_action(member, action_id, "profile");
                if (!order.valid) return refuse("Marrowby rejected an invalid loadout action.");
                // Stale: the sender sees the ids the server holds.
                if (!order.accepted) return _broadcast_lobby(lobby);
                const plume::Dictionary profile = _sanitize_profile(encode_or_empty(message.profile));
                if (profile.empty()) return refuse("Choose a valid Officer before saving your loadout.");
                const bool changed = _sanitize_profile(member.get("profile")) != profile;
                member.set("profile", profile);
                _apply_member_action_order(member, order);
                member.set("profile_action_id", action_id);
                if (changed) {
                    member.set("ready", false);
                    member.set("ready_action_id", "");
                    if (world) world->update_profile(account_id, profile);
                }
                _replace_member(lobby, member);
                _broadcast_lobby(lobby);
            } else if constexpr (std::is_same_v<M, protocol::ReadyEvent>) {
                action_id = _sanitize_action_id(message.action_id.value_or(""));
                const bool ready = message.ready.value_or(false);
                if (phase != "lobby") return refuse("This shift has already started.");
                if (ready && !_has_valid_profile(member)) return refuse("Choose a valid Officer before readying.");
                const ActionToken order = _accept_member_action(member, action_id, "ready");
                if (!order.valid) return refuse("Marrowby rejected an invalid Ready action.");
                if (!order.accepted) return _broadcast_lobby(lobby);
                _apply_member_action_order(member, order);
                member.set("ready", ready);
                member.set("ready_action_id", action_id);
                _replace_member(lobby, member);
                _broadcast_lobby(lobby);
            } else if constexpr (std::is_same_v<M, protocol::SettingsEvent>) {
                action_id = _sanitize_action_id(message.action_id.value_or(""));
                if (!_is_host(lobby, account_id) || phase != "lobby")
                    return refuse("Only the lobby host can change shared shift settings.");
                const plume::Dictionary settings = _sanitize_settings(encode_or_empty(message.settings));
                if (settings != lobby.get("settings").as_dictionary()) {
                    lobby.set("settings", settings);
                    for (const plume::Variant& entry : lobby.get("players").as_dictionary().values()) {
                        plume::Dictionary other = entry.as_dictionary();
                        other.set("ready", false);
                        other.set("ready_action_id", "");
                    }
                }
                lobbies.set(lobby.get_string("lobby_id"), lobby);
                _broadcast_lobby(lobby);
            } else if constexpr (std::is_same_v<M, protocol::StartGameEvent>) {
                action_id = _sanitize_action_id(message.action_id.value_or(""));
                if (phase != "lobby") return _broadcast_lobby(lobby);
                if (!_member_has_permission(member, "marrowby:start"))
                    return refuse("This session is not authorized to start a Marrowby match.");
                if (!_is_host(lobby, account_id)) return refuse("Only the lobby host can start the shift.");
                if (!_all_ready(lobby)) return refuse("Every joined guard must select a loadout and ready up.");
                _begin_shift(lobby);
            } else if constexpr (std::is_same_v<M, protocol::ActionEvent>) {
                if (phase != "active" || !world) return;
                const std::string permission =
                    message.action ? _permission_for_action(protocol::Action::names[message.action->index()]) : "";
                if (permission.empty() || !_member_has_permission(member, permission))
                    return refuse("This session is not authorized for that Marrowby action.");
                const plume::Array events = world->handle_action(account_id, *message.action);
                _dispatch_world_events(lobby, events);
            } else {
                static_assert(std::is_same_v<M, protocol::NetworkMetricsEvent>);
                if (world && _member_has_permission(member, "diagnostics:ping") && message.metrics)
                    world->update_network_metrics(account_id, *message.metrics);
            }
        },
        event);
}

// ---- movement input ----

bool MarrowbyServer::_input_sender(int64_t peer_id, const std::string& transport, plume::Dictionary& lobby,
                                   plume::Dictionary& member) {
    lobby = _lobby_for_transport_peer(peer_id, transport);
    if (lobby.empty() || lobby.get_string("phase") != "active") return false;
    member = _member_for_transport_peer(lobby, peer_id, transport);
    return !member.empty() && _member_has_permission(member, "marrowby:input");
}

void MarrowbyServer::_handle_input_received(int64_t peer_id, const plume::Dictionary& packet,
                                            const std::string& transport) {
    plume::Dictionary lobby, member;
    if (!_input_sender(peer_id, transport, lobby, member)) return;
    const protocol::Decoded<protocol::InputPacket> decoded = protocol::InputPacket::decode(packet);
    if (!decoded) {
        event_refusals.record(_refusal_peer(peer_id, transport), decoded.refusal());
        return;
    }
    _apply_input(decoded.value(), lobby, member);
}

void MarrowbyServer::_handle_input_received(int64_t peer_id, const protocol::InputPacket& packet,
                                            const std::string& transport) {
    plume::Dictionary lobby, member;
    if (_input_sender(peer_id, transport, lobby, member)) _apply_input(packet, lobby, member);
}

void MarrowbyServer::_apply_input(const protocol::InputPacket& packet, plume::Dictionary& lobby,
                                  plume::Dictionary& member) {
    if (!packet.input) return;
    const auto* movement = std::get_if<protocol::MovementInput>(&*packet.input);
    if (!movement) return;
    static const protocol::PlayerState no_state;
    const protocol::PlayerState& state = movement->state ? *movement->state : no_state;

    if (AuthorityWorld* world = _world_of(lobby))
        world->apply_player_state(member.get_int("account_id", 0), packet.sequence.value_or(-1), state);

    // A room transition has begun: one immediate full snapshot at most every 200 ms.
    const int64_t serial = state.transition_serial.value_or(0);
    if (serial <= member.get_int("transition_snapshot_serial", 0)) return;
    member.set("transition_snapshot_serial", serial);
    const int64_t now = now_ms();
    const bool snapshot_due = now >= member.get_int("next_transition_snapshot_ms", 0);
    if (snapshot_due) member.set("next_transition_snapshot_ms", now + ROOM_TRANSITION_SNAPSHOT_MS);
    _replace_member(lobby, member);
    if (snapshot_due) _send_state_to_member(lobby, member, true);
}

}  // namespace marrowby
