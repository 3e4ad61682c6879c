// What admitted members send: reliable events (loadout, ready, settings, start, actions, metrics)
// with the one order of profile and ready changes by action ids, movement input, browser pings,
// and the permission each of them needs.
#include <charconv>
#include <string>
#include <vector>

#include "game/protocol/dispatch.hpp"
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
    // "s1:ready:5" gives s1, ready and 5, and so does "s1::ready:5". "s1:ready:5:6" keeps "5:6" as
    // its third piece, which whole_number then refuses instead of silently dropping the tail.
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
        // The last piece ends at the end of the text. After a trailing colon the loop runs once
        // more with an empty piece, adds nothing and stops here.
        if (end == token.size()) break;
        from = end + 1;
    }
    return pieces;
}

// Digits with an optional sign; false for anything else, or past the range of int64.
bool whole_number(const std::string& text, int64_t& out) {
    size_t at = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    // An empty text or a sign alone has no digit to read.
    if (at >= text.size()) return false;
    // Checked by hand because from_chars alone would stop at the first foreign character, and
    // because "+-7" would otherwise pass as -7 once its plus is skipped.
    for (size_t i = at; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    // from_chars takes a leading minus but no plus, so "+7" is read from the 7 on.
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), out);
    // A number past int64 comes back with an error although all its characters are digits.
    return error == std::errc() && end == text.data() + text.size();
}

// A field that was not sent becomes an empty record and so goes through the same cleaning as one
// that was sent empty.
plume::Dictionary encode_or_empty(const auto& field) { return field ? field->encode() : plume::Dictionary(); }

}  // namespace

// ---- what the listeners hand over ----

void MarrowbyServer::_on_native_reliable_event(int64_t peer_id, const plume::Dictionary& event) {
    _handle_reliable_event({Transport::Enet, peer_id}, event);
}

void MarrowbyServer::_on_web_reliable_event(int64_t peer_id, const protocol::BrowserEvent& event) {
    // A packet without its event is refused as an empty record would be.
    const PeerRef peer{Transport::WebSocket, peer_id};
    // A present event is already typed and takes the overload that only delivers it. The empty
    // record takes the decoding overload, which is the one that records refusals.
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
    // Trimmed before the cut, so blanks at the edges do not use up the length. Line breaks and
    // tabs inside are taken out afterwards: "a", a tab and "b" become "ab".
    const std::string cut = plume::utf8_cut(plume::strip_edges(value.as_text()), ACTION_ID_CHARS);
    std::string out;
    for (const char c : cut) {
        if (c != '\n' && c != '\r' && c != '\t') out.push_back(c);
    }
    return out;
}

// Reads an id of the form session:kind:serial. "s1:ready:5" with the expected kind ready gives
// session s1 and serial 5. An id that does not fit returns without valid being set, and the
// handlers answer that with an error.
MarrowbyServer::ActionToken MarrowbyServer::_action_token_parts(const std::string& token,
                                                                const std::string& expected_kind) {
    ActionToken out;
    if (token.empty()) {
        // A request without an id has no place in the order. Marked legacy, it is accepted without
        // a comparison and leaves the stored session and serial alone.
        out.valid = out.legacy = out.accepted = true;
        return out;
    }
    const std::vector<std::string> pieces = split_token(token);
    if (pieces.size() < 3) return out;
    const std::string session = _safe_token(pieces[0], ACTION_SESSION_CHARS);
    const std::string kind = _safe_token(pieces[1], ACTION_KIND_CHARS);
    int64_t serial = 0;
    // The kind must belong to the event that carries it, so an id made for ready is refused on a
    // profile change. Serials start at 1.
    if (session.empty() || kind != expected_kind || !whole_number(pieces[2], serial) || serial <= 0) return out;
    out.valid = out.accepted = true;
    out.session = session;
    out.serial = serial;
    return out;
}

// Compares with the last change applied. With s1 at serial 5, "s1:ready:5" is stale and
// "s1:ready:6" passes. A different session passes at any serial from 1, so a client that starts
// over is not held back by its old numbers. The member is only read here;
// _apply_member_action_order does the storing.
MarrowbyServer::ActionToken MarrowbyServer::_accept_member_action(const Member& member, const std::string& token,
                                                                  const std::string& expected_kind) {
    ActionToken parsed = _action_token_parts(token, expected_kind);
    if (parsed.valid && !parsed.legacy && parsed.session == member.action_session &&
        parsed.serial <= member.action_serial) {
        parsed.accepted = false;
    }
    return parsed;
}

// Kept apart from the acceptance so that a request refused in between uses up no serial: after a
// loadout refused at serial 6, the corrected one may come with 6 again.
void MarrowbyServer::_apply_member_action_order(Member& member, const ActionToken& parsed) {
    if (!parsed.valid || parsed.legacy) return;
    member.action_session = parsed.session;
    member.action_serial = parsed.serial;
}

// An empty answer means that no permission covers the kind, and the action handler refuses on it.
// A new kind of action therefore stays refused until it is listed here.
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
    // An id with nothing left after cleaning is left out of the event instead of being sent as an
    // empty text.
    if (!id.empty()) error.action_id = id;
    _send_reliable_to_peer(peer, protocol::ServerEvent::encode(error));
}

// ---- reliable events ----

std::optional<MarrowbyServer::Sender> MarrowbyServer::_event_sender(PeerRef peer) {
    // Both steps must agree: the peer has a lobby, and a member there is bound to this very peer.
    // A connection replaced by a reconnect no longer matches and yields no sender.
    Lobby* lobby = _lobby_of(peer);
    Member* member = lobby ? lobby->member_at(peer) : nullptr;
    if (!member) return std::nullopt;
    // Refers to the lobby and the member in place, so handlers change the stored ones. It is meant
    // for the one event at hand and must not be kept.
    return Sender{peer, *lobby, *member};
}

// What each reliable event does, checked against the sender's phase, permissions and the one
// order of its profile and ready changes.
class MarrowbyServer::ClientEvents final : public protocol::ClientEvent::Handler<const Sender&> {
public:
    explicit ClientEvents(MarrowbyServer& node) : node_(node) {}

    void on(const protocol::ProfileEvent& message, const Sender& from) override {
        Member& member = from.member;
        // The checks run in the order phase, action id, profile, and the member is changed only
        // after all three have passed.
        const std::string action_id = _sanitize_action_id(message.action_id.value_or(""));
        if (from.lobby.phase != Phase::Lobby)
            return refuse(from, "Loadout changes are locked after the shift starts.", action_id);
        const ActionToken order = _accept_member_action(member, action_id, "profile");
        if (!order.valid) return refuse(from, "Marrowby rejected an invalid loadout action.", action_id);
        // Stale: the sender sees the ids the server holds.
        if (!order.accepted) return node_._broadcast_lobby(from.lobby);
        std::optional<protocol::LoadoutProfile> profile = _clean_profile(encode_or_empty(message.profile));
        if (!profile) return refuse(from, "Choose a valid Officer before saving your loadout.", action_id);
        // The stored profile is cleaned as well before the comparison, so both sides have the same
        // form and only a real difference counts as a change.
        const bool changed = _clean_profile(member.profile.encode()) != profile;
        member.profile = std::move(*profile);
        _apply_member_action_order(member, order);
        member.profile_action_id = action_id;
        if (changed) {
            // Ready was given for the old loadout, so a change withdraws it together with its id.
            // Saving the same loadout again leaves it standing.
            member.ready = false;
            member.ready_action_id.clear();
            if (AuthorityWorld* world = node_._world_of(from.lobby))
                world->update_profile(member.account_id, member.profile.encode());
        }
        node_._broadcast_lobby(from.lobby);
    }

    void on(const protocol::ReadyEvent& message, const Sender& from) override {
        Member& member = from.member;
        const std::string action_id = _sanitize_action_id(message.action_id.value_or(""));
        // An event that does not say counts as not ready.
        const bool ready = message.ready.value_or(false);
        if (from.lobby.phase != Phase::Lobby) return refuse(from, "This shift has already started.", action_id);
        // Only readying needs a valid profile; taking ready back is possible without one.
        if (ready && !_has_valid_profile(member))
            return refuse(from, "Choose a valid Officer before readying.", action_id);
        const ActionToken order = _accept_member_action(member, action_id, "ready");
        if (!order.valid) return refuse(from, "Marrowby rejected an invalid Ready action.", action_id);
        if (!order.accepted) return node_._broadcast_lobby(from.lobby);
        // The serial is shared with profile changes: after a ready at 5, a profile save with
        // serial 4 of the same session that arrives late is stale and cannot withdraw the ready.
        _apply_member_action_order(member, order);
        member.ready = ready;
        member.ready_action_id = action_id;
        node_._broadcast_lobby(from.lobby);
    }

    void on(const protocol::SettingsEvent& message, const Sender& from) override {
        Lobby& lobby = from.lobby;
        const std::string action_id = _sanitize_action_id(message.action_id.value_or(""));
        if (!_is_host(lobby, from.member.account_id) || lobby.phase != Phase::Lobby)
            return refuse(from, "Only the lobby host can change shared shift settings.", action_id);
        // Cleaned as a plain record first and decoded after that. Settings that still do not
        // decode change nothing and bring no error; the broadcast below shows the sender what is
        // in force.
        auto settings = protocol::ShiftSettings::decode(_sanitize_settings(encode_or_empty(message.settings)));
        if (settings && settings.value() != lobby.settings) {
            lobby.settings = std::move(settings.value());
            // Everyone readied for the old settings, so all must do it again, the host included.
            // Sending unchanged settings costs nobody their ready.
            for (Member& other : lobby.players) {
                other.ready = false;
                other.ready_action_id.clear();
            }
        }
        node_._broadcast_lobby(lobby);
    }

    void on(const protocol::StartGameEvent& message, const Sender& from) override {
        Lobby& lobby = from.lobby;
        const std::string action_id = _sanitize_action_id(message.action_id.value_or(""));
        // A start that arrives after the shift has begun, such as a second click, is answered with
        // the current lobby and not with an error.
        if (lobby.phase != Phase::Lobby) return node_._broadcast_lobby(lobby);
        // The permission comes from the claims of this session, the host from the lobby. Both must
        // hold, and each has its own message.
        if (!from.member.has_permission("marrowby:start"))
            return refuse(from, "This session is not authorized to start a Marrowby match.", action_id);
        if (!_is_host(lobby, from.member.account_id))
            return refuse(from, "Only the lobby host can start the shift.", action_id);
        if (!_all_ready(lobby))
            return refuse(from, "Every joined guard must select a loadout and ready up.", action_id);
        node_._begin_shift(lobby);
    }

    void on(const protocol::ActionEvent& message, const Sender& from) override {
        AuthorityWorld* world = node_._world_of(from.lobby);
        // Actions outside a running match are dropped without an answer.
        if (from.lobby.phase != Phase::Active || !world) return;
        const std::string permission =
            message.action ? _permission_for_action(protocol::Action::names[message.action->index()]) : "";
        // An event without an action also has an empty permission and ends here, which is what
        // makes reading message.action below valid.
        if (permission.empty() || !from.member.has_permission(permission))
            return refuse(from, "This session is not authorized for that Marrowby action.", "");
        const plume::Array events = world->handle_action(from.member.account_id, *message.action);
        node_._dispatch_world_events(from.lobby, events);
    }

    void on(const protocol::NetworkMetricsEvent& message, const Sender& from) override {
        // Metrics without the permission or without content are ignored silently. The phase is not
        // asked, only whether the lobby has a world.
        AuthorityWorld* world = node_._world_of(from.lobby);
        if (world && from.member.has_permission("diagnostics:ping") && message.metrics)
            world->update_network_metrics(from.member.account_id, *message.metrics);
    }

private:
    // Returns nothing, so a handler can answer the sender and leave with a single return
    // statement.
    void refuse(const Sender& from, const char* message, const std::string& action_id) {
        node_._send_transport_error(from.peer, message, action_id);
    }

    MarrowbyServer& node_;
};

// For events that still have to be decoded. The sender is looked up first: a peer without a member
// costs no decoding and leaves no refusal on record. Refusals are kept by transport because peer
// ids are only meaningful together with it.
void MarrowbyServer::_handle_reliable_event(PeerRef peer, const plume::Dictionary& event) {
    const std::optional<Sender> sender = _event_sender(peer);
    if (!sender) return;
    ClientEvents events(*this);
    if (const std::optional<protocol::Refusal> refused =
            protocol::receive<protocol::ClientEvent>(event, events, *sender))
        _refusals_of(peer.transport).record(peer.id, *refused);
}

// For events that arrive typed: there is nothing left to decode, so no refusal can arise at this
// step.
void MarrowbyServer::_handle_reliable_event(PeerRef peer, const protocol::ClientEvent::Message& event) {
    const std::optional<Sender> sender = _event_sender(peer);
    if (!sender) return;
    ClientEvents events(*this);
    protocol::deliver<protocol::ClientEvent>(event, events, *sender);
}

// ---- movement input ----

std::optional<MarrowbyServer::Sender> MarrowbyServer::_input_sender(PeerRef peer) {
    // Stricter than _event_sender: input also needs a running match and its permission. Both are
    // checked before the packet is decoded, and input that fails them is dropped without an
    // answer.
    Lobby* lobby = _lobby_of(peer);
    if (!lobby || lobby->phase != Phase::Active) return std::nullopt;
    Member* member = lobby->member_at(peer);
    if (!member || !member->has_permission("marrowby:input")) return std::nullopt;
    return Sender{peer, *lobby, *member};
}

// What each kind of input does; the packet around it carries its sequence.
class MarrowbyServer::PlayerInputs final
    : public protocol::PlayerInput::Handler<const protocol::InputPacket&, const Sender&> {
public:
    explicit PlayerInputs(MarrowbyServer& node) : node_(node) {}

    void on(const protocol::MovementInput& movement, const protocol::InputPacket& packet, const Sender& from) override {
        // Stands in for a state that was not sent, so the code below can read one without asking.
        // It is static because state only refers to it.
        static const protocol::PlayerState no_state;
        const protocol::PlayerState& state = movement.state ? *movement.state : no_state;
        Member& member = from.member;
        // A packet without a sequence is passed on with -1.
        if (AuthorityWorld* world = node_._world_of(from.lobby))
            world->apply_player_state(member.account_id, packet.sequence.value_or(-1), state);

        // A room transition has begun: one immediate full snapshot at most every 200 ms.
        const int64_t serial = state.transition_serial.value_or(0);
        // Only a higher serial counts as a new transition. With 3 on record, further inputs that
        // carry 3 do nothing and the first with 4 goes on.
        if (serial <= member.transition_snapshot_serial) return;
        // Noted before the time is checked, so each serial gets one chance. With 200 ms between
        // snapshots, serial 4 at 1000 sends one, serial 5 at 1100 is noted without one, and serial
        // 6 at 1200 sends again.
        member.transition_snapshot_serial = serial;
        const int64_t now = node_.now_ms();
        if (now < member.next_transition_snapshot_ms) return;
        member.next_transition_snapshot_ms = now + ROOM_TRANSITION_SNAPSHOT_MS;
        node_._send_state_to_member(from.lobby, member, true);
    }

    void take(const protocol::InputPacket& packet, const Sender& from) {
        // A packet without an input is passed over silently.
        if (packet.input) protocol::deliver<protocol::PlayerInput>(*packet.input, *this, packet, from);
    }

private:
    MarrowbyServer& node_;
};

void MarrowbyServer::_handle_input_received(PeerRef peer, const plume::Dictionary& packet) {
    const std::optional<Sender> sender = _input_sender(peer);
    if (!sender) return;
    const protocol::Decoded<protocol::InputPacket> decoded = protocol::InputPacket::decode(packet);
    if (!decoded) {
        // Recorded under the transport it came by; the sender gets no error event for it.
        _refusals_of(peer.transport).record(peer.id, decoded.refusal());
        return;
    }
    PlayerInputs(*this).take(decoded.value(), *sender);
}

void MarrowbyServer::_handle_input_received(PeerRef peer, const protocol::InputPacket& packet) {
    // Takes packets that are already typed through the same sender check, so both transports
    // follow the same rules for phase and permission.
    if (const std::optional<Sender> sender = _input_sender(peer)) PlayerInputs(*this).take(packet, *sender);
}

}  // namespace marrowby
