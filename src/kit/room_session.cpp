/*
 * Joins the game to a room server and carries JSON records between that server and the current
 * scene. An allocation from managed_ reaches connect_allocation(), which opens ENet or a
 * WebSocket; from then on process() does the work frame by frame: it gathers packets, sends a
 * single hello once the link is up, passes records to handle(), and sends pings and the host's
 * state. The server's "joined" record sets active_, which gates game traffic. Failures go through
 * fail(), which destroys the transport, so code that has called send_record() or handle() must
 * check before it goes on using the connection.
 */
#include "kit/room_session.hpp"

#include <charconv>
#include <cmath>

#include "kit/kit_build.hpp"
#include "kit/kit_common.hpp"
#include "kit/managed_lobby_panel.hpp"
#include "kit/managed_lobby_session.hpp"
#include "kit/room_server.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"

namespace corvane {

namespace msg = room_session_message;

namespace {

bool is_browser_build() { return plume::has_feature("web"); }

// Player numbers as the client keeps them: the same text wherever they come from.
std::string id_text(const plume::Variant& id) {
    if (id.is_int()) return std::to_string(id.integer());
    // A whole float gives the same text as the integer, 7.0 and 7 both "7", so ids can be compared
    // as strings; 7.5 falls through to as_string(). The bound 9e15 lies below 2^53, where doubles
    // hold whole numbers exactly, and the cast to int64_t cannot overflow there.
    if (id.is_float() && std::isfinite(id.real()) && std::floor(id.real()) == id.real() && std::fabs(id.real()) < 9e15)
        return std::to_string(static_cast<int64_t>(id.real()));
    return id.as_string();
}

plume::Dictionary record_of(const char* type) {
    plume::Dictionary r;
    r.set("type", type);
    return r;
}

}  // namespace

RoomEndpoint parse_room_endpoint(std::string_view endpoint) {
    RoomEndpoint out;
    std::string_view rest;
    if (endpoint.starts_with("enet://")) rest = endpoint.substr(7);
    else if (endpoint.starts_with("udp://")) rest = endpoint.substr(6);
    else {
        out.error = msg::INVALID_ADDRESS;
        return out;
    }
    const size_t colon = rest.rfind(':');
    const std::string_view port_text = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // Nine digits at most keep the value under 1,000,000,000, which fits an int, so from_chars()
    // below needs no check of its result. Ten digits or a sign make the address incomplete, while
    // 0 and 70000 pass here and end as INVALID_PORT.
    const bool digits = !port_text.empty() && port_text.size() <= 9 &&
                        port_text.find_first_not_of("0123456789") == std::string_view::npos;
    if (colon == std::string_view::npos || colon == 0 || !digits) {
        out.error = msg::INCOMPLETE_ADDRESS;
        return out;
    }
    std::string_view host = rest.substr(0, colon);
    if (host.starts_with("[")) host.remove_prefix(1);
    if (host.ends_with("]")) host.remove_suffix(1);
    int port = 0;
    std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (port < 1 || port > 65535) {
        out.error = msg::INVALID_PORT;
        return out;
    }
    out.host = std::string(host);
    out.port = port;
    return out;
}

std::string browser_room_address(const plume::Dictionary& server, std::string_view build_url) {
    std::string address = server.get_string("websocket_endpoint");
    if (address.empty()) address = server.get_string("web_endpoint");
    if (address.empty()) address = std::string(build_url);
    return address.starts_with("wss://") ? address : std::string();
}

CorvaneRoomSession::CorvaneRoomSession() {
    set_name("CorvaneRoomSession");
    for (const char* name : {"session_started", "session_ended", "roster_changed", "status_changed"})
        add_user_signal(name);
}

CorvaneRoomSession::~CorvaneRoomSession() = default;

void CorvaneRoomSession::enter_tree() {
    set_runs_while_paused(true);
    game_key_ = plume::strip_edges(plume::project_setting("corvane/online/game_key", ""));
    // The room server's own program shares the game's settings but plays in no room.
    const bool room_server_program = dynamic_cast<CorvaneRoomServer*>(get_tree()->current_scene().get()) != nullptr;
    // On this path managed_ and panel_ are not created, which is why the other methods test them
    // for null, and connect_allocation() returns at once.
    if (plume::has_feature("dedicated_server") || room_server_program || game_key_.empty()) {
        set_up_ = false;
        set_process(false);
        return;
    }
    // A game key "abc" gives "abc-rooms-v1" by default. The same text is both the WebSocket
    // subprotocol and the hello's protocol_version, so changing the setting changes both.
    protocol_ = plume::strip_edges(plume::project_setting("corvane/online/protocol", game_key_ + "-rooms-v1"));
    set_up_ = true;
    set_process(true);
    // The children outlive a trip out of the tree. Without this test, entering again would build a
    // second session and panel beside the first.
    if (!managed_) {
        managed_ = std::make_shared<CorvaneManagedLobbySession>();
        add_child(managed_);
        managed_->configure(game_key_, protocol_, plume::project_setting("corvane/online/max_players", 4));
        managed_->connect("admission_ready", [this](const plume::Array& args) {
            connect_allocation(args.get(0, plume::Dictionary()).as_dictionary());
        });
        managed_->connect("lobby_changed", [this](const plume::Array& args) {
            // A missing or empty lobby record closes the link only; leave_room() would also call
            // cancel() on the session that is emitting this signal.
            if (args.get(0, plume::Dictionary()).as_dictionary().empty()) close_connection();
        });
        panel_ = std::make_shared<CorvaneManagedLobbyPanel>();
        add_child(panel_);
        panel_->configure(managed_);
        panel_->connect("leaving", [this](const plume::Array&) { leave_room(); });
    }
}

void CorvaneRoomSession::exit_tree() { close_connection(); }

// True from the moment a transport object exists, so also while it is still connecting; link_up()
// tells whether records can be sent.
bool CorvaneRoomSession::connected() const { return enet_ != nullptr || ws_ != nullptr; }

bool CorvaneRoomSession::link_up() const {
    if (ws_) return ws_->state() == plume::WebSocketClient::State::OPEN;
    return enet_ && enet_up_ && enet_->is_connected(WIRE_SERVER_PEER_ID);
}

// Looked up at each use, so a scene change needs no bookkeeping here. The result is null outside a
// tree or when the current scene does not implement the interface.
CorvaneOnlineScene* CorvaneRoomSession::scene() const {
    plume::SceneTree* tree = get_tree();
    return tree ? dynamic_cast<CorvaneOnlineScene*>(tree->current_scene().get()) : nullptr;
}

void CorvaneRoomSession::status(std::string_view text) {
    last_status_ = plume::utf8_cut(text, STATUS_MAX_CHARACTERS);
    emit_signal("status_changed", last_status_);
    // The panel shows the room's texts beside the rooms service's.
    if (managed_) managed_->emit_signal("status_changed", last_status_);
}

void CorvaneRoomSession::connect_allocation(const plume::Dictionary& allocation) {
    if (!set_up_) return;
    // This must come before admission_ is stored, because close_connection() clears it. A session
    // still running ends here, with its session_ended signal, before the new one begins.
    close_connection();
    admission_ = allocation.duplicate(true);
    const plume::Dictionary server = allocation.get("server", plume::Dictionary()).as_dictionary();
    if (is_browser_build()) {
        const std::string address = browser_room_address(server, kit_build().multiplayer_ws_url);
        if (address.empty()) {
            fail(msg::NO_BROWSER_ADDRESS);
            return;
        }
        plume::WebSocketClientSettings settings;
        settings.subprotocol = protocol_;
        // The read limit is four times MAX_PACKET_BYTES, so a message of, say, 300000 bytes still
        // arrives and is skipped by process().
        settings.limits.read_message_max = BUFFER_BYTES;
        settings.limits.max_queued_bytes = BUFFER_BYTES;
        settings.limits.max_queued_messages = QUEUED_PACKETS;
        ws_ = std::make_unique<plume::WebSocketClient>(settings);
        if (!ws_->connect(address)) {
            fail(msg::CANNOT_CONNECT);
            return;
        }
    } else {
        const RoomEndpoint endpoint = parse_room_endpoint(server.get_string("endpoint"));
        if (!endpoint.error.empty()) {
            fail(endpoint.error);
            return;
        }
        enet_ = std::make_unique<WireHost>();
        // The wire's own bound sits above the largest packet, so an oversized one reaches the check.
        if (enet_->connect(endpoint.host, endpoint.port, MAX_PACKET_BYTES) != 0) {
            fail(msg::CANNOT_CONNECT);
            return;
        }
    }
    enet_up_ = enet_closed_ = false;
    hello_sent_ = false;
    // clock_ counts from here until the join is confirmed, so the join timeout includes the time
    // spent connecting.
    clock_ = silence_ = ping_clock_ = state_clock_ = 0.0;
}

void CorvaneRoomSession::process(double delta) {
    if (!connected()) return;
    inbox_.clear();
    bool closed = false;
    if (enet_) {
        // The callbacks only take notes. Acting on a packet can end in close_connection(), which
        // would destroy the WireHost while its own service() call is still running.
        WireHost::Events events;
        events.connected = [this](uint32_t) { enet_up_ = true; };
        events.disconnected = [&](uint32_t) { closed = true; };
        events.raw_received = [this](uint32_t peer, std::span<const uint8_t> bytes) {
            inbox_.push_back({peer == WIRE_SERVER_PEER_ID, std::string(bytes.begin(), bytes.end())});
        };
        enet_->service(events, PACKETS_PER_FRAME);
    } else {
        ws_->poll();
        plume::WebSocketEvent event;
        // The size test stands first, so at the limit no event is taken off the queue and lost;
        // the rest waits for the next frame. Events other than messages are consumed without
        // counting.
        while (inbox_.size() < PACKETS_PER_FRAME && ws_->next_event(event)) {
            if (event.kind == plume::WebSocketEvent::Kind::MESSAGE)
                inbox_.push_back({true, std::string(event.data.begin(), event.data.end())});
        }
        closed = ws_->state() == plume::WebSocketClient::State::CLOSED;
    }
    clock_ += delta;
    silence_ += delta;
    if (closed) {
        fail(msg::CONNECTION_ENDED);
        return;
    }
    if (!hello_sent_ && link_up()) {
        // Set before sending, so a connection gets one hello at most. The credentials are wiped
        // once copied into the record, as nothing later on this connection needs them.
        hello_sent_ = true;
        plume::Dictionary hello = record_of("hello");
        hello.set("protocol_version", protocol_);
        hello.set("ticket", admission_.get("ticket", plume::Dictionary()).as_dictionary().get_string("ticket"));
        hello.set("allocation_id", admission_.get_string("allocation_id"));
        hello.set("allocation_token", admission_.get_string("allocation_token"));
        admission_.clear();
        if (!send_record(hello, MAX_PACKET_BYTES)) return;
    }
    // Joining is bounded by total time, and packets from the server do not extend it. Once active_
    // is set, only the time since the last readable record counts.
    if ((!active_ && clock_ > JOIN_TIMEOUT_SECONDS) || (active_ && silence_ > SILENCE_SECONDS)) {
        fail(msg::NOT_RESPONDING);
        return;
    }
    // The loop runs over a local, so handlers cannot disturb it by way of inbox_. A moved-from
    // vector has unspecified contents, hence the explicit clear().
    const std::vector<Received> inbox = std::move(inbox_);
    inbox_.clear();
    for (const Received& r : inbox) {
        // Packets from another peer, oversized ones and text that is not a JSON object are skipped
        // without ending the session. They leave silence_ running, so a server that sends nothing
        // else still times out.
        if (!r.from_server || r.text.size() > MAX_PACKET_BYTES) continue;
        plume::JsonParseResult parsed = plume::json_parse(r.text, 64);
        if (!parsed.ok || !parsed.value.is_dictionary()) continue;
        silence_ = 0.0;
        handle(parsed.value.dict());
        // A handler may have ended the connection; the rest is not for this session.
        if (!connected()) return;
    }
    if (!active_) return;
    ping_clock_ += delta;
    if (ping_clock_ >= PING_SECONDS) {
        ping_clock_ = 0.0;
        if (!send_record(record_of("ping"), MAX_PACKET_BYTES)) return;
    }
    if (!host_) return;
    state_clock_ += delta;
    if (state_clock_ < STATE_SECONDS) return;
    // Restarted before the scene is asked, so a scene with nothing to send is asked again after a
    // full interval, not on the next frame. The remainder is dropped: with 0.04 s frames a state
    // goes out every third frame, 0.12 s apart.
    state_clock_ = 0.0;
    CorvaneOnlineScene* hooks = scene();
    if (!hooks) return;
    const plume::Variant state = hooks->corvane_online_capture();
    if (!state.is_dictionary()) return;
    plume::Dictionary packet = record_of("state");
    packet.set("state", state);
    send_record(packet, MAX_PACKET_BYTES);
}

// A type not listed here has no effect, though process() has already counted the record as a sign
// of life.
void CorvaneRoomSession::handle(const plume::Dictionary& record) {
    const std::string type = record.get_string("type");
    if (type == "joined") {
        // The id, the host role and the roster are in place before session_started, so its
        // listeners can read them all. The roster_changed signal from take_roster() comes earlier,
        // while is_active() is still false on a first join.
        local_id_ = id_text(record.get("player_id", plume::Variant()));
        host_ = record.get_bool("is_host");
        take_roster(record.get("players", plume::Array()));
        active_ = true;
        emit_signal("session_started", host_);
        if (panel_) panel_->hide_panel();
        status(msg::CONNECTED);
    } else if (type == "roster") {
        take_roster(record.get("players", plume::Array()));
    } else if (type == "state") {
        const plume::Variant& state = record.get("state", plume::Variant());
        // The host ignores incoming states because its own scene is their source; members ignore
        // actions for the matching reason below.
        if (active_ && !host_ && state.is_dictionary()) {
            if (CorvaneOnlineScene* hooks = scene()) hooks->corvane_online_apply(state.dict());
        }
    } else if (type == "action") {
        const plume::Variant& action = record.get("action", plume::Variant());
        if (active_ && host_ && action.is_dictionary()) {
            if (CorvaneOnlineScene* hooks = scene())
                hooks->corvane_online_action(action.dict(), id_text(record.get("player_id", plume::Variant())));
        }
    } else if (type == "error" || type == "ended") {
        const std::string message = record.get_string("message");
        fail(message.empty() ? msg::ENDED : std::string_view(message));
    } else if (type == "notice") {
        status(record.get_string("text"));
    }
}

// Replaces the whole roster and signals even when rows is no array, which leaves it empty. A
// missing or null name becomes "Player", but an empty text stays empty. Fields other than id and
// name are not kept.
void CorvaneRoomSession::take_roster(const plume::Variant& rows) {
    players_.clear();
    if (rows.is_array()) {
        for (const plume::Variant& row : rows.arr()) {
            if (!row.is_dictionary()) continue;
            plume::Dictionary p;
            p.set("id", id_text(row.dict().get("id", plume::Variant())));
            const plume::Variant& name = row.dict().get("name", plume::Variant("Player"));
            p.set("name", name.is_null() ? std::string("Player") : name.as_string());
            players_.push_back(p);
        }
    }
    emit_signal("roster_changed", players_.duplicate(true));
}

// False means the record was not sent. If the link is merely not up, nothing else happens; a
// record over the limit or a failed send goes through fail(), so the transport is gone on return
// and process() must stop there.
bool CorvaneRoomSession::send_record(const plume::Dictionary& record, size_t limit) {
    if (!link_up()) return false;
    const std::string text = plume::json_write(record);
    if (text.size() > limit) {
        fail(msg::TOO_LARGE);
        return false;
    }
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const bool sent = ws_ ? ws_->send(bytes) : enet_->send_raw(WIRE_SERVER_PEER_ID, 0, true, bytes);
    if (enet_) enet_->flush();
    if (!sent) {
        fail(msg::CANNOT_SEND);
        return false;
    }
    return true;
}

// The host's own action skips the network and the size limit. A member's limit covers the whole
// JSON packet including its "type" wrapper, and exceeding it ends the session through
// send_record().
void CorvaneRoomSession::send_action(const plume::Dictionary& action) {
    if (!is_active()) return;
    if (host_) {
        if (CorvaneOnlineScene* hooks = scene()) hooks->corvane_online_action(action, local_id_);
        return;
    }
    plume::Dictionary packet = record_of("action");
    packet.set("action", action);
    send_record(packet, MAX_ACTION_BYTES);
}

void CorvaneRoomSession::fail(std::string_view message) {
    // Copied first, since the view may point into something the teardown frees. The status follows
    // the teardown so that last_status_ ends up holding the failure text.
    const std::string text(message);
    leave_room();
    status(text);
    if (panel_) panel_->show_panel(false);
}

// The connection goes first. Should cancel() then report an empty lobby, the nested
// close_connection() finds nothing open and emits nothing.
void CorvaneRoomSession::leave_room() {
    close_connection();
    if (managed_) managed_->cancel();
}

// May be called at any time and repeatedly. session_ended follows only a confirmed join, so a
// failed attempt ends without it, and it is emitted last so that listeners already see an inactive
// session without players.
void CorvaneRoomSession::close_connection() {
    const bool was_active = active_;
    active_ = host_ = false;
    local_id_.clear();
    players_.clear();
    if (enet_) {
        // A polite end, so the server hears of it at once.
        enet_->drop(WIRE_SERVER_PEER_ID);
        enet_->flush();
    }
    enet_.reset();
    if (ws_) ws_->close();
    ws_.reset();
    admission_.clear();
    if (was_active) emit_signal("session_ended");
}

}  // namespace corvane
