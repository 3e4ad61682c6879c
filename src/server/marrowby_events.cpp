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
    _handle_reliable_event({Transport::Enet, peer_id}, event);
}

void MarrowbyServer::_on_web_reliable_event(int64_t peer_id, const protocol::BrowserEvent& event) {
    // A packet without its event is refused as an empty record would be.
    const PeerRef peer{Transport::WebSocket, peer_id};
    if (event.event) _handle_reliable_event(peer, *event.event);
    else _handle_reliable_event(peer, plume::Dictionary());
}

void MarrowbyServer::_on_native_input(int64_t peer_id, const plume::Dictionary& packet) {
    _handle_input_received({Transport::Enet, peer_id}, packet);
}

void MarrowbyServer::_on_web_input(int64_t peer_id, const protocol::InputPacket& packet) {
    _handle_input_received({Transport::WebSocket, peer_id}, packet);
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

MarrowbyServer::ActionToken MarrowbyServer::_accept_member_action(const Member& member, const std::string& token,
                                                                  const std::string& expected_kind) {
    ActionToken parsed = _action_token_parts(token, expected_kind);
    if (parsed.valid && !parsed.legacy && parsed.session == member.action_session &&
        parsed.serial <= member.action_serial) {
        parsed.accepted = false;
    }
    return parsed;
}

void MarrowbyServer::_apply_member_action_order(Member& member, const ActionToken& parsed) {
    if (!parsed.valid || parsed.legacy) return;
    member.action_session = parsed.session;
    member.action_serial = parsed.serial;
}

std::string MarrowbyServer::_permission_for_action(std::string_view kind) {
    if (kind == "enemy_damage" || kind == "enemy_effect") return "marrowby:combat";
    if (kind == "pickup_collect" || kind == "report_collect" || kind == "world_interact" ||
        kind == "expedition_action" || kind == "expedition_room_enter") {
        return "marrowby:interact";
    }
    return "";
}

void MarrowbyServer::_send_transport_error(PeerRef peer, const std::string& message, const std::string& action_id) {
    protocol::ErrorEvent error;
    error.message = plume::utf8_cut(message, ERROR_MESSAGE_CHARS);
    const std::string id = _sanitize_action_id(action_id);
    if (!id.empty()) error.action_id = id;
    _send_reliable_to_peer(peer, protocol::ServerEvent::encode(error));
}

// ---- reliable events ----

std::optional<MarrowbyServer::Sender> MarrowbyServer::_event_sender(PeerRef peer) {
    Lobby* lobby = _lobby_of(peer);
    Member* member = lobby ? lobby->member_at(peer) : nullptr;
    if (!member) return std::nullopt;
    return Sender{*lobby, *member};
}

void MarrowbyServer::_handle_reliable_event(PeerRef peer, const plume::Dictionary& event) {
    const std::optional<Sender> sender = _event_sender(peer);
    if (!sender) return;
    const protocol::Decoded<protocol::ClientEvent::Message> decoded = protocol::ClientEvent::decode(event);
    if (!decoded) {
        _refusals_of(peer.transport).record(peer.id, decoded.refusal());
        return;
    }
    _apply_reliable_event(peer, decoded.value(), sender->lobby, sender->member);
}

void MarrowbyServer::_handle_reliable_event(PeerRef peer, const protocol::ClientEvent::Message& event) {
    if (const std::optional<Sender> sender = _event_sender(peer))
        _apply_reliable_event(peer, event, sender->lobby, sender->member);
}

void MarrowbyServer::_apply_reliable_event(PeerRef peer, const protocol::ClientEvent::Message& event, Lobby& lobby,
                                           Member& member) {
    const Phase phase = lobby.phase;
    const int64_t account_id = member.account_id;
    AuthorityWorld* world = _world_of(lobby);
    std::string action_id;
    const auto refuse = [&](const char* message) { _send_transport_error(peer, message, action_id); };

    std::visit(
        [&](const auto& message) {
            using M = std::decay_t<decltype(message)>;
            if constexpr (std::is_same_v<M, protocol::ProfileEvent>) {
                action_id = _sanitize_action_id(message.action_id.value_or(""));
                if (phase != Phase::Lobby) return refuse("Loadout changes are locked after the shift starts.");
                const ActionToken order = _accept_member_action(member, action_id, "profile");
                if (!order.valid) return refuse("Marrowby rejected an invalid loadout action.");
                // Stale: the sender sees the ids the server holds.
                if (!order.accepted) return _broadcast_lobby(lobby);
                std::optional<protocol::LoadoutProfile> profile = _clean_profile(encode_or_empty(message.profile));
                if (!profile) return refuse("Choose a valid Officer before saving your loadout.");
                const bool changed = _clean_profile(member.profile.encode()) != profile;
                member.profile = std::move(*profile);
                _apply_member_action_order(member, order);
                member.profile_action_id = action_id;
                if (changed) {
                    member.ready = false;
                    member.ready_action_id.clear();
                    if (world) world->update_profile(account_id, member.profile.encode());
                }
                _broadcast_lobby(lobby);
            } else if constexpr (std::is_same_v<M, protocol::ReadyEvent>) {
                action_id = _sanitize_action_id(message.action_id.value_or(""));
                const bool ready = message.ready.value_or(false);
                if (phase != Phase::Lobby) return refuse("This shift has already started.");
                if (ready && !_has_valid_profile(member)) return refuse("Choose a valid Officer before readying.");
                const ActionToken order = _accept_member_action(member, action_id, "ready");
                if (!order.valid) return refuse("Marrowby rejected an invalid Ready action.");
                if (!order.accepted) return _broadcast_lobby(lobby);
                _apply_member_action_order(member, order);
                member.ready = ready;
                member.ready_action_id = action_id;
                _broadcast_lobby(lobby);
            } else if constexpr (std::is_same_v<M, protocol::SettingsEvent>) {
                action_id = _sanitize_action_id(message.action_id.value_or(""));
                if (!_is_host(lobby, account_id) || phase != Phase::Lobby)
                    return refuse("Only the lobby host can change shared shift settings.");
                auto settings = protocol::ShiftSettings::decode(_sanitize_settings(encode_or_empty(message.settings)));
                if (settings && settings.value() != lobby.settings) {
                    lobby.settings = std::move(settings.value());
                    for (Member& other : lobby.players) {
                        other.ready = false;
                        other.ready_action_id.clear();
                    }
                }
                _broadcast_lobby(lobby);
            } else if constexpr (std::is_same_v<M, protocol::StartGameEvent>) {
                action_id = _sanitize_action_id(message.action_id.value_or(""));
                if (phase != Phase::Lobby) return _broadcast_lobby(lobby);
                if (!member.has_permission("marrowby:start"))
                    return refuse("This session is not authorized to start a Marrowby match.");
                if (!_is_host(lobby, account_id)) return refuse("Only the lobby host can start the shift.");
                if (!_all_ready(lobby)) return refuse("Every joined guard must select a loadout and ready up.");
                _begin_shift(lobby);
            } else if constexpr (std::is_same_v<M, protocol::ActionEvent>) {
                if (phase != Phase::Active || !world) return;
                const std::string permission =
                    message.action ? _permission_for_action(protocol::Action::names[message.action->index()]) : "";
                if (permission.empty() || !member.has_permission(permission))
                    return refuse("This session is not authorized for that Marrowby action.");
                const plume::Array events = world->handle_action(account_id, *message.action);
                _dispatch_world_events(lobby, events);
            } else {
                static_assert(std::is_same_v<M, protocol::NetworkMetricsEvent>);
                if (world && member.has_permission("diagnostics:ping") && message.metrics)
                    world->update_network_metrics(account_id, *message.metrics);
            }
        },
        event);
}

// ---- movement input ----

std::optional<MarrowbyServer::Sender> MarrowbyServer::_input_sender(PeerRef peer) {
    Lobby* lobby = _lobby_of(peer);
    if (!lobby || lobby->phase != Phase::Active) return std::nullopt;
    Member* member = lobby->member_at(peer);
    if (!member || !member->has_permission("marrowby:input")) return std::nullopt;
    return Sender{*lobby, *member};
}

void MarrowbyServer::_handle_input_received(PeerRef peer, const plume::Dictionary& packet) {
    const std::optional<Sender> sender = _input_sender(peer);
    if (!sender) return;
    const protocol::Decoded<protocol::InputPacket> decoded = protocol::InputPacket::decode(packet);
    if (!decoded) {
        _refusals_of(peer.transport).record(peer.id, decoded.refusal());
        return;
    }
    _apply_input(decoded.value(), sender->lobby, sender->member);
}

void MarrowbyServer::_handle_input_received(PeerRef peer, const protocol::InputPacket& packet) {
    if (const std::optional<Sender> sender = _input_sender(peer)) _apply_input(packet, sender->lobby, sender->member);
}

void MarrowbyServer::_apply_input(const protocol::InputPacket& packet, Lobby& lobby, Member& member) {
    if (!packet.input) return;
    const auto* movement = std::get_if<protocol::MovementInput>(&*packet.input);
    if (!movement) return;
    static const protocol::PlayerState no_state;
    const protocol::PlayerState& state = movement->state ? *movement->state : no_state;

    if (AuthorityWorld* world = _world_of(lobby))
        world->apply_player_state(member.account_id, packet.sequence.value_or(-1), state);

    // A room transition has begun: one immediate full snapshot at most every 200 ms.
    const int64_t serial = state.transition_serial.value_or(0);
    if (serial <= member.transition_snapshot_serial) return;
    member.transition_snapshot_serial = serial;
    const int64_t now = now_ms();
    const bool snapshot_due = now >= member.next_transition_snapshot_ms;
    if (snapshot_due) member.next_transition_snapshot_ms = now + ROOM_TRANSITION_SNAPSHOT_MS;
    if (snapshot_due) _send_state_to_member(lobby, member, true);
}

}  // namespace marrowby
