/*
 * Runs a server that relays room traffic between players on two transports, ENet and WebSocket.
 * Events from both go through the same open, packet and gone methods, under a string key for each
 * connection. A hello packet starts a check by the admission client, whose answer puts the player
 * in a room or refuses them; after that the host's state goes to the members and the members'
 * actions go to the host. connections_ holds transport details, peers_ the admission state and
 * deadlines, and rooms_ the member keys, so removal has to go through connection_gone to keep them
 * in step. process drives all of it once a frame.
 */
#include "kit/room_server.hpp"

#include <algorithm>
#include <cmath>

#include "kit/kit_build.hpp"
#include "kit/kit_common.hpp"
#include "kit/managed_environment.hpp"
#include "kit/website.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"

namespace corvane {

namespace {

constexpr const char* LOG_PREFIX = "CORVANE_ROOM_SERVER | ";
// Deep enough for any record within the value limits; deeper text is refused before it is built.
constexpr int PACKET_MAX_DEPTH = 64;
constexpr int VALUE_MAX_DEPTH = 12;
constexpr size_t VALUE_MAX_KEYS = 2048;
constexpr size_t KEY_MAX_CHARACTERS = 128;
constexpr size_t VALUE_MAX_ITEMS = 4096;
constexpr size_t STRING_MAX_CHARACTERS = 8192;
constexpr size_t LOBBY_ID_MAX_CHARACTERS = 96;
constexpr size_t NAME_MAX_CHARACTERS = 40;

// Checks a value and everything inside it. The outermost record is at depth 0 and contents are one
// deeper than their container, so a number at depth 12 sits inside twelve containers and passes,
// while one at depth 13 fails.
bool within_limits(const plume::Variant& value, int depth) {
    if (depth > VALUE_MAX_DEPTH) return false;
    switch (value.type()) {
        case plume::Variant::Type::NIL:
        case plume::Variant::Type::BOOL:
        case plume::Variant::Type::INT: return true;
        case plume::Variant::Type::FLOAT: return std::isfinite(value.real());
        case plume::Variant::Type::STRING: return plume::utf8_length(value.str()) <= STRING_MAX_CHARACTERS;
        case plume::Variant::Type::ARRAY: {
            const plume::Array& items = value.arr();
            if (items.size() > VALUE_MAX_ITEMS) return false;
            for (const plume::Variant& item : items)
                if (!within_limits(item, depth + 1)) return false;
            return true;
        }
        case plume::Variant::Type::DICTIONARY: {
            const plume::Dictionary& record = value.dict();
            if (record.size() > VALUE_MAX_KEYS) return false;
            for (size_t i = 0; i < record.size(); ++i) {
                const plume::Variant& key = record.key_at(i);
                // JSON objects have text keys only; the length is counted in characters, not
                // bytes.
                if (!key.is_string() || plume::utf8_length(key.str()) > KEY_MAX_CHARACTERS) return false;
                if (!within_limits(record.get(key), depth + 1)) return false;
            }
            return true;
        }
        // Kinds not listed above have no place in a room packet.
        default: return false;
    }
}

plume::Dictionary record_of(std::string_view type) {
    plume::Dictionary r;
    r.set("type", std::string(type));
    return r;
}

// The display name as rosters show it: one line, at most 40 characters, "Player" when empty.
std::string display_name_of(const plume::Dictionary& claims) {
    std::string name = claims.get_string("display_name");
    for (char& c : name)
        if (c == '\n' || c == '\r') c = ' ';
    // Line breaks have become spaces by now, so those at the ends are stripped too. The cut comes
    // after the strip, so outer spaces use up none of the 40 characters.
    name = plume::utf8_cut(plume::strip_edges(name), NAME_MAX_CHARACTERS);
    return name.empty() ? "Player" : name;
}

}  // namespace

std::optional<plume::Dictionary> parse_room_packet(std::string_view text) {
    plume::JsonParseResult parsed = plume::json_parse(text, PACKET_MAX_DEPTH);
    // Valid JSON that is not an object, such as a bare list or number, is refused like broken
    // text.
    if (!parsed.ok || !parsed.value.is_dictionary()) return std::nullopt;
    return parsed.value.dict();
}

// The caller's value has to be a record itself; a bare number or list is refused even when it is
// within the limits.
bool within_room_value_limits(const plume::Variant& value) { return value.is_dictionary() && within_limits(value, 0); }

CorvaneRoomServer::CorvaneRoomServer() : CorvaneRoomServer(website_settings(kit_build().website_base_url).http) {}

CorvaneRoomServer::CorvaneRoomServer(plume::HttpSettings http, std::shared_ptr<plume::Clock> clock)
    : http_(std::move(http)), clock_(clock ? std::move(clock) : plume::system_clock()) {
    set_process(true);
    set_runs_while_paused(true);
    // ENet events enter through the same methods as those take_browser_packets calls for
    // WebSocket, so the rules for connections are written once.
    enet_events_.connected = [this](uint32_t peer) { connection_opened(Transport::ENET, peer); };
    enet_events_.disconnected = [this](uint32_t peer) { connection_gone(key_of(Transport::ENET, peer)); };
    enet_events_.raw_received = [this](uint32_t peer, std::span<const uint8_t> bytes) {
        packet_received(Transport::ENET, peer, bytes);
    };
}

CorvaneRoomServer::~CorvaneRoomServer() = default;

// The prefix keeps the two transports' peer numbers apart: peer 3 on each gives "enet:3" and
// "websocket:3".
std::string CorvaneRoomServer::key_of(Transport transport, int64_t peer) {
    return (transport == Transport::ENET ? "enet:" : "websocket:") + std::to_string(peer);
}

void CorvaneRoomServer::enter_tree() {
    // A node can enter a tree more than once, but the server starts on the first entry only, even
    // if that start was refused.
    if (started_once_) return;
    started_once_ = true;
    if (!start()) {
        // A refused start may already have created part of the server, so it is torn down before
        // the process is asked to quit.
        stop_server();
        if (plume::SceneTree* tree = get_tree()) tree->quit(START_REFUSED_EXIT_CODE);
    }
}

void CorvaneRoomServer::exit_tree() { stop_server(); }

bool CorvaneRoomServer::refuse_start(std::string_view message) {
    plume::print_error(std::string(LOG_PREFIX) + std::string(message));
    return false;
}

// Reads the settings and the environment, checks them, then opens both listeners. The checks on
// build, ports and identity come before any client or socket is created. running_ turns true only
// when both listeners are open, and process does nothing until then.
bool CorvaneRoomServer::start() {
    game_key_ = plume::strip_edges(plume::project_setting("corvane/online/game_key", ""));
    // Without a setting, game key "demo" gives the protocol "demo-rooms-v1". Players must send
    // this exact text in their hello.
    protocol_ = plume::strip_edges(plume::project_setting("corvane/online/protocol", game_key_ + "-rooms-v1"));
    // A setting of 100 becomes 32 and one of 2 becomes 8.
    capacity_ = std::clamp<int64_t>(plume::project_setting("corvane/online/server_capacity", int64_t{32}), 8, 32);
    // max_players wins whenever it is set; room_capacity is read only in its absence.
    const int64_t room_setting = plume::has_project_setting("corvane/online/max_players")
                                     ? plume::project_setting("corvane/online/max_players", int64_t{4})
                                     : plume::project_setting("corvane/online/room_capacity", int64_t{4});
    room_capacity_ = std::clamp<int64_t>(room_setting, 2, 8);
    std::string build_version = plume::project_setting("application/config/version", "0.1.0");
    // Covers a setting that exists but is empty, for which the default above is not used.
    if (build_version.empty()) build_version = "0.1.0";

    const ManagedEnvironment env = read_managed_environment();
    // The website root this process talks to: the build's, or the local override.
    const std::string website_root = website_settings(kit_build().website_base_url).website_root;
    // The environment has to be one of the two known names, match the build's, and point at the
    // same website root the build talks to. This keeps a sandbox build from registering as a live
    // server, and the reverse.
    if (game_key_.empty() || protocol_.empty() || (env.environment != "sandbox" && env.environment != "live") ||
        env.environment != kit_build().environment || env.registry_root != website_root) {
        return refuse_start(room_message::BUILD_MISMATCH);
    }
    // Port 0 counts as not set. The WebSocket side must be bound to loopback, the address used for
    // listening further down.
    if (env.native_port == 0 || env.web_port == 0 || env.websocket_bind != "127.0.0.1")
        return refuse_start(room_message::PORTS);

    plume::Dictionary options;
    options.set("server_id", env.server_id);
    options.set("environment", env.environment);
    options.set("game_key", game_key_);
    options.set("protocol_version", protocol_);
    options.set("region_id", env.region);
    options.set("endpoint", env.endpoint);
    options.set("registry_api_base_url", env.registry_root);
    options.set("server_auth_secret", env.secret);
    options.set("capacity", capacity_);
    options.set("tick_rate", int64_t{FRAMES_PER_SECOND});
    options.set("snapshot_rate", int64_t{10});
    options.set("build_version", build_version);
    options.set("heartbeat_enabled", true);
    options.set("heartbeat_fail_closed", true);
    if (!secret_is_usable(env.secret) || env.server_id.empty() || env.endpoint.empty())
        return refuse_start(room_message::IDENTITY);

    // The admission client and the reporter share this server's HTTP settings and clock, and both
    // are configured from the same options.
    admission_ = std::make_shared<CorvaneServerAdmissionClient>(http_, clock_);
    admission_->set_name("RoomAdmission");
    add_child(admission_);
    admission_->configure(options);
    // The number that comes back as peer is the serial that hello passed to verify, not a
    // transport's peer number.
    admission_->connect(CorvaneServerAdmissionClient::ADMISSION_ACCEPTED,
                        [this](int64_t peer, const plume::Dictionary& claims) { verification_accepted(peer, claims); });
    admission_->connect(CorvaneServerAdmissionClient::ADMISSION_REJECTED,
                        [this](int64_t peer, const std::string&) { verification_refused(peer); });

    // Packets up to the wire's own bound reach the size check, so an oversized one is answered.
    // Its slots stand above the connections it keeps, which it counts itself.
    WireHostLimits limits;
    // Zero or a negative number keeps the limit's default.
    if (env.max_peers_per_address > 0) limits.peers_per_address = static_cast<size_t>(env.max_peers_per_address);
    limits.connects_per_address_per_second = 2 * limits.peers_per_address;
    // The 8 slots above capacity let newcomers connect and be checked, or told the server is busy,
    // while every player place is taken. A capacity of 32 makes 40.
    const int native = enet_.listen("*", env.native_port, wire_slots_for(static_cast<size_t>(capacity_ + 8)),
                                    MAX_PACKET_BYTES, limits);
    plume::WebSocketServerSettings ws_settings;
    ws_settings.subprotocol = protocol_;
    ws_settings.limits.read_message_max = BUFFER_BYTES;
    ws_settings.limits.max_queued_bytes = BUFFER_BYTES;
    ws_settings.limits.max_queued_messages = QUEUED_PACKETS;
    ws_settings.limits.handshake_timeout_ms = HANDSHAKE_TIMEOUT_MS;
    // Its browsers all arrive through the local forwarder, so one address stands for all of them.
    ws_settings.limits.max_connections = static_cast<size_t>(2 * (capacity_ + 8));
    ws_settings.limits.max_connections_per_address = ws_settings.limits.max_connections;
    auto ws = std::make_unique<plume::WebSocketServer>(ws_settings);
    // If the native listener failed, the WebSocket one is not tried. If the second fails, the
    // first is closed again, so the server never runs with one transport.
    if (native != 0 || ws->listen(env.web_port, "127.0.0.1") != 0) {
        enet_.close();
        return refuse_start(room_message::LISTENERS);
    }
    ws_ = std::move(ws);
    running_ = true;

    reporter_ = std::make_shared<CorvaneDedicatedServer>(http_, clock_);
    reporter_->set_name("ServerRegistry");
    add_child(reporter_);
    reporter_->configure(options);
    reporter_->set_external_session_count(0);
    // Sent only now, with both listeners open, so a start that failed has not announced itself.
    reporter_->send_heartbeat();
    plume::print(plume::fmt("%sonline | game=%s | protocol=%s | UDP=%d | WS=%d", LOG_PREFIX,
                            plume::log_safe_text(game_key_), plume::log_safe_text(protocol_), env.native_port,
                            env.web_port));
    return true;
}

// Drops every connection, then closes the listeners and empties the tables. It runs after a
// refused start, at the end of a drain and on leaving the tree, so it must cope with being called
// twice; the second time there is nothing left to drop.
void CorvaneRoomServer::stop_server() {
    // The keys are copied first because drop erases from connections_, which would break a loop
    // over it.
    std::vector<std::string> keys;
    for (const auto& [key, c] : connections_) keys.push_back(key);
    for (const std::string& key : keys) drop(key);
    // Hands over what the drops queued before the host closes.
    enet_.flush();
    enet_.close();
    ws_.reset();
    rooms_.clear();
    // Starts an empty table with the same timings as the old one.
    peers_ = PeerTable(peers_.times());
    running_ = false;
}

size_t CorvaneRoomServer::admitted_count() const {
    size_t n = 0;
    for (const auto& [key, c] : connections_)
        if (admitted(c)) ++n;
    return n;
}

// Goes by had_session, not by the current state, so callers that also need the player to be
// staying test leaving() as well.
bool CorvaneRoomServer::admitted(const Connection& c) const {
    const Peer* p = peers_.find(c.id);
    return p && p->had_session;
}

// True for a connection that has been refused or is closing and only waits for its deadline. Its
// packets are ignored and rosters omit it. An unknown key gives false, so this does not tell
// whether a connection exists.
bool CorvaneRoomServer::leaving(const std::string& key) const {
    const auto found = connections_.find(key);
    if (found == connections_.end()) return false;
    const Peer* p = peers_.find(found->second.id);
    return p && (p->state == PeerState::Refused || p->state == PeerState::Closing);
}

const plume::Dictionary& CorvaneRoomServer::claims_of(const Connection& c) const {
    // Static because the function returns a reference, which must stay valid when there is no
    // peer.
    static const plume::Dictionary none;
    const Peer* p = peers_.find(c.id);
    return p ? p->claims : none;
}

// Packets are taken before the sweep, so a ping that arrived in this frame counts before the
// silence is judged.
void CorvaneRoomServer::process(double delta) {
    if (!running_) return;
    take_native_packets();
    take_browser_packets();
    sweep_connections(clock_->monotonic_ms());
    if (reporter_) reporter_->set_external_session_count(static_cast<int64_t>(admitted_count()));
    if (!draining_ && drain_file_exists()) begin_drain();
    if (draining_) step_drain(delta);
    // step_drain may just have stopped the server, leaving no listeners to flush.
    if (!running_) return;
    // Hands what this frame queued to the sockets now rather than a frame later.
    enet_.flush();
    if (ws_) ws_->poll();
}

void CorvaneRoomServer::take_native_packets() { enet_.service(enet_events_, PACKETS_PER_FRAME); }

void CorvaneRoomServer::take_browser_packets() {
    if (!ws_) return;
    ws_->poll();
    // Only messages count towards the frame's limit; opens and closes are handled without using it
    // up.
    size_t messages = 0;
    plume::WebSocketEvent event;
    // Past the frame's packets the rest wait in the server's queue, in order.
    while (ws_ && messages < PACKETS_PER_FRAME && ws_->next_event(event)) {
        switch (event.kind) {
            case plume::WebSocketEvent::Kind::OPENED: connection_opened(Transport::WEBSOCKET, event.peer_id); break;
            case plume::WebSocketEvent::Kind::CLOSED:
                connection_gone(key_of(Transport::WEBSOCKET, event.peer_id));
                break;
            case plume::WebSocketEvent::Kind::MESSAGE:
                ++messages;
                packet_received(Transport::WEBSOCKET, event.peer_id, event.data);
                break;
        }
    }
}

// Acts on deadlines. A refused or closing connection is dropped once its deadline passes, one not
// yet admitted is refused at its deadline, and an admitted one is refused after SESSION_TIMEOUT_MS
// without a counted packet.
void CorvaneRoomServer::sweep_connections(int64_t now) {
    // Works on copied keys and looks each one up again, because dropping a connection erases it
    // from the map.
    std::vector<std::string> keys;
    keys.reserve(connections_.size());
    for (const auto& [key, c] : connections_) keys.push_back(key);
    for (const std::string& key : keys) {
        const auto found = connections_.find(key);
        if (found == connections_.end()) continue;
        const Connection& c = found->second;
        const Peer* p = peers_.find(c.id);
        if (!p) continue;
        if (p->state == PeerState::Refused || p->state == PeerState::Closing) {
            if (now >= p->deadline_ms) drop(key);
            // A connection on its way out must not reach the checks below, which are for those
            // still taking part.
            continue;
        }
        if (p->state != PeerState::Admitted && now >= p->deadline_ms) refuse(key, room_message::ADMISSION_TIMED_OUT);
        else if (p->state == PeerState::Admitted && now - c.last_seen >= SESSION_TIMEOUT_MS)
            refuse(key, room_message::INTERRUPTED);
    }
}

// Has two phases. The first waits until no one is admitted or DRAIN_LIMIT_SECONDS have passed,
// then ends every room. The second waits SHUTDOWN_SECONDS, so the ending messages can go out and
// the delayed drops can run, and then stops the server and quits with code 0.
void CorvaneRoomServer::step_drain(double delta) {
    drain_seconds_ += delta;
    if (shutting_down_) {
        shutdown_seconds_ += delta;
        if (shutdown_seconds_ < SHUTDOWN_SECONDS) return;
        plume::print(plume::fmt("%sstopped | drain_seconds=%.1f", LOG_PREFIX, drain_seconds_));
        stop_server();
        if (plume::SceneTree* tree = get_tree()) tree->quit(0);
        return;
    }
    if (admitted_count() > 0 && drain_seconds_ < DRAIN_LIMIT_SECONDS) return;
    shutting_down_ = true;
    shutdown_seconds_ = 0.0;
    // end_room may erase a room, so the lobby ids are copied before the loop.
    std::vector<std::string> lobbies;
    for (const auto& [lobby, room] : rooms_) lobbies.push_back(lobby);
    for (const std::string& lobby : lobbies) end_room(lobby, room_message::SHUTDOWN);
}

void CorvaneRoomServer::begin_drain() {
    if (draining_) return;
    // From here new connections and hellos are refused as busy, and a check that finishes late is
    // not admitted. Rooms already open carry on until step_drain ends them.
    draining_ = true;
    drain_seconds_ = 0.0;
    plume::print(plume::fmt("%sdrain_started | admitted=%d", LOG_PREFIX, static_cast<int64_t>(admitted_count())));
    if (reporter_) reporter_->begin_drain();
    plume::Dictionary notice = record_of("notice");
    notice.set("text", std::string(room_message::DRAIN_NOTICE));
    for (const auto& [lobby, room] : rooms_) {
        for (const std::string& member : room.members)
            if (!leaving(member)) send(member, notice);
    }
}

void CorvaneRoomServer::connection_opened(Transport transport, int64_t peer) {
    const std::string key = key_of(transport, peer);
    // A second open for a known key is ignored, so the connection keeps its player id and
    // counters.
    if (connections_.count(key)) return;
    const int64_t now = clock_->monotonic_ms();
    Connection c;
    c.transport = transport;
    c.peer = peer;
    c.id = next_player_id_++;
    c.last_seen = c.rate_started = now;
    // The peer has to be in the table before the capacity test below, because refuse works on both
    // tables.
    peers_.connect(c.id, now);
    connections_[key] = std::move(c);
    // With a capacity of 32, the 41st connection is refused. It is stored first so that it can be
    // sent the reason and be dropped by the sweep.
    if (draining_ || static_cast<int64_t>(connections_.size()) > capacity_ + 8) refuse(key, room_message::BUSY);
}

// Tests run from cheap to costly: known connection, size, rate, then the JSON parse. A packet
// failing the size, rate or parse test costs the sender the connection, while one of an unknown
// type is ignored.
void CorvaneRoomServer::packet_received(Transport transport, int64_t peer, std::span<const uint8_t> bytes) {
    const std::string key = key_of(transport, peer);
    const auto found = connections_.find(key);
    if (found == connections_.end() || leaving(key)) return;
    Connection& c = found->second;
    const int64_t size = static_cast<int64_t>(bytes.size());
    // Before admission the smaller hello limit applies, since a hello is the only packet heard by
    // then.
    if (size == 0 || size > MAX_PACKET_BYTES || (!admitted(c) && size > MAX_HELLO_BYTES)) {
        refuse(key, room_message::INVALID_UPDATE);
        return;
    }
    const int64_t now = clock_->monotonic_ms();
    // A fixed window: the counters return to zero with the first packet that arrives
    // RATE_WINDOW_MS or more after the window began.
    if (now - c.rate_started >= RATE_WINDOW_MS) {
        c.rate_started = now;
        c.rate_packets = 0;
        c.rate_bytes = 0;
    }
    // This packet is counted before the test, so exactly RATE_MAX_PACKETS are allowed and the next
    // one is refused.
    ++c.rate_packets;
    c.rate_bytes += size;
    if (c.rate_packets > RATE_MAX_PACKETS || c.rate_bytes > RATE_MAX_BYTES) {
        refuse(key, room_message::TOO_QUICK);
        return;
    }
    const std::optional<plume::Dictionary> packet =
        parse_room_packet(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!packet) {
        refuse(key, room_message::INVALID_UPDATE);
        return;
    }
    const std::string type = packet->get_string("type");
    if (type == "hello") {
        hello(key, c, *packet);
        return;
    }
    // Packets sent too early, or after the room has gone, are ignored without a refusal. This
    // check also lets state_from and action_from use rooms_.at without a test of their own.
    if (!admitted(c) || !rooms_.count(c.lobby_id)) return;
    if (type == "ping") {
        // last_seen moves on a ping or on an accepted state or action. Packets that are ignored do
        // not keep a session alive.
        c.last_seen = now;
        send(key, record_of("pong"));
    } else if (type == "leave") {
        drop(key);
    } else if (type == "state") {
        state_from(key, c, *packet);
    } else if (type == "action") {
        action_from(c, *packet, bytes.size());
    }
}

// Starts the admission check; the answer arrives in verification_accepted or verification_refused.
// A repeated hello is ignored while a check is running or after admission.
void CorvaneRoomServer::hello(const std::string& key, Connection& c, const plume::Dictionary& packet) {
    if (admitted(c) || peers_.is(c.id, PeerState::Verifying)) return;
    if (packet.get_string("protocol_version") != protocol_) {
        refuse(key, room_message::NEEDS_UPDATE);
        return;
    }
    // An early test that saves a request. Others may be admitted while this one is being checked,
    // so verification_accepted tests the capacity again.
    if (draining_ || static_cast<int64_t>(admitted_count()) >= capacity_) {
        refuse(key, room_message::BUSY);
        return;
    }
    // Each check has its own serial, stored on the connection as well as in pending_admissions_. A
    // late answer can then be matched to the very request it belongs to.
    const int64_t serial = next_serial_++;
    peers_.ask(c.id, clock_->monotonic_ms());
    peers_.begin_verifying(c.id);
    c.admission_request = serial;
    // Must be in place before verify is called, since verify can report a refusal before it
    // returns.
    pending_admissions_[serial] = key;
    const int code = admission_ ? admission_->verify(serial, packet) : RESULT_NOT_CONFIGURED;
    // A refusal found inside verify has been answered already and took the request with it.
    if (code != RESULT_OK && pending_admissions_.erase(serial)) refuse(key, room_message::NOT_CHECKED);
}

void CorvaneRoomServer::state_from(const std::string& key, Connection& c, const plume::Dictionary& packet) {
    Room& room = rooms_.at(c.lobby_id);
    const int64_t now = clock_->monotonic_ms();
    // Only the host may set the room's state. Updates that come faster than STATE_INTERVAL_MS are
    // skipped, not queued, and the host is not told.
    if (room.host != key || now - c.last_state < STATE_INTERVAL_MS) return;
    const plume::Variant& state = packet.get("state");
    if (!within_room_value_limits(state)) return;
    c.last_seen = now;
    c.last_state = now;
    // Kept so that admit can hand the latest state to a player who joins later.
    room.state = state.dict();
    plume::Dictionary out = record_of("state");
    out.set("state", state);
    // Written to text once and sent as the same text to each member other than the host.
    const std::string text = plume::json_write(out);
    for (const std::string& member : room.members)
        if (member != key && !leaving(member)) send_text(member, text);
}

void CorvaneRoomServer::action_from(Connection& c, const plume::Dictionary& packet, size_t bytes) {
    const int64_t now = clock_->monotonic_ms();
    // Oversized or too frequent actions are skipped without a refusal, unlike packets that break
    // the connection's own limits.
    if (static_cast<int64_t>(bytes) > MAX_ACTION_BYTES || now - c.last_action < ACTION_INTERVAL_MS) return;
    const plume::Variant& action = packet.get("action");
    if (!within_room_value_limits(action)) return;
    c.last_seen = now;
    c.last_action = now;
    plume::Dictionary out = record_of("action");
    out.set("action", action);
    // The id comes from the connection, not from the packet, so the host can rely on who sent the
    // action.
    out.set("player_id", c.id);
    send(rooms_.at(c.lobby_id).host, out);
}

// The host's connection must exist, be admitted, not be leaving, and belong to the account the
// newcomer's claims name as host. A room held under another host account does not match.
bool CorvaneRoomServer::host_present(const Room& room, int64_t host_account) const {
    const auto host = connections_.find(room.host);
    return host != connections_.end() && !leaving(room.host) && admitted(host->second) &&
           claims_of(host->second).get_int("account_id", 0) == host_account;
}

void CorvaneRoomServer::report_disconnected(const plume::Dictionary& claims) {
    const std::string allocation = claims.get_string("allocation_id");
    // Claims without an allocation id have nothing to report.
    if (admission_ && !allocation.empty()) admission_->notify_disconnected(allocation);
}

// Decides whether an accepted check still leads to a place. Time has passed since the hello, so
// the connection, the drain, the capacity and the room are all looked at again. When the place no
// longer stands, the allocation is reported as disconnected, even if the player has already gone.
void CorvaneRoomServer::verification_accepted(int64_t serial, const plume::Dictionary& claims) {
    std::string key;
    if (const auto pending = pending_admissions_.find(serial); pending != pending_admissions_.end()) {
        key = pending->second;
        // A serial is answered once. If it is unknown, key stays empty and the claims cannot be
        // admitted.
        pending_admissions_.erase(pending);
    }
    const std::string lobby_id = claims.get_string("lobby_id");
    const int64_t account = claims.get_int("account_id", 0);
    const int64_t host_account =
        claims.get("context", plume::Dictionary()).as_dictionary().get_int("host_account_id", 0);

    const auto found = connections_.find(key);
    bool stands =
        !key.empty() && found != connections_.end() && !leaving(key) && found->second.admission_request == serial;
    stands = stands && !draining_ && static_cast<int64_t>(admitted_count()) < capacity_;
    stands = stands && !lobby_id.empty() && plume::utf8_length(lobby_id) <= LOBBY_ID_MAX_CHARACTERS;
    stands = stands && account > 0 && host_account > 0;
    stands = stands && claims.get_string("game_key") == game_key_ && claims.get_string("protocol_version") == protocol_;
    // One account holds one place on the whole server, not one for each room.
    for (const auto& [other, c] : connections_)
        if (stands && admitted(c) && claims_of(c).get_int("account_id", 0) == account) stands = false;
    bool host_missing = false;
    if (stands) {
        const auto room = rooms_.find(lobby_id);
        if (room != rooms_.end()) {
            // Joining an existing room needs a free place, a room that is not ending, and its host
            // present.
            stands = !room->second.ending &&
                     static_cast<int64_t>(room->second.members.size()) < room->second.capacity &&
                     host_present(room->second, host_account);
        } else if (account != host_account) {
            // Only the host can open a room. If account 9 arrives first for a lobby hosted by
            // account 7, it is refused with HOST_CONNECTING; account 7 arriving first creates the
            // room.
            stands = false;
            host_missing = true;
        }
    }
    // The check is over whatever the outcome, so this comes before both the refusal and the
    // admission.
    if (found != connections_.end() && found->second.admission_request == serial)
        peers_.end_verifying(found->second.id);
    if (!stands) {
        report_disconnected(claims);
        if (found != connections_.end())
            refuse(key, host_missing ? room_message::HOST_CONNECTING : room_message::NO_LONGER_AVAILABLE);
        return;
    }
    admit(key, found->second, claims);
}

// Makes the connection a member, creating the room for its first player, who becomes host. The
// newcomer gets "joined" first, then the roster that goes to everyone, then the last state if
// there is one.
void CorvaneRoomServer::admit(const std::string& key, Connection& c, const plume::Dictionary& claims) {
    peers_.admit(c.id, claims);
    c.lobby_id = claims.get_string("lobby_id");
    c.name = display_name_of(claims);
    c.last_seen = clock_->monotonic_ms();
    auto room_at = rooms_.find(c.lobby_id);
    if (room_at == rooms_.end()) {
        Room room;
        room.host = key;
        const plume::Dictionary context = claims.get("context", plume::Dictionary()).as_dictionary();
        // The lobby's max_players can lower the room's size but not raise it above the server's.
        // With a room capacity of 4, a claim of 10 gives 4, a claim of 1 gives 2 and no claim
        // gives 4.
        room.capacity = std::clamp<int64_t>(context.get_int("max_players", room_capacity_), 2, room_capacity_);
        room_at = rooms_.emplace(c.lobby_id, std::move(room)).first;
    }
    Room& room = room_at->second;
    room.members.push_back(key);
    plume::print(plume::fmt("%sadmitted | player=%d | lobby=%s | host=%s", LOG_PREFIX, c.id,
                            plume::log_safe_text(c.lobby_id), room.host == key ? "true" : "false"));

    plume::Dictionary joined = record_of("joined");
    joined.set("player_id", c.id);
    joined.set("is_host", room.host == key);
    joined.set("players", roster(room));
    joined.set("host_id", player_number(room.host));
    joined.set("lobby_id", c.lobby_id);
    send(key, joined);
    send_roster(room);
    // A room has no state until its host sends the first one.
    if (room.host != key && room.state) {
        plume::Dictionary state = record_of("state");
        state.set("state", *room.state);
        send(key, state);
    }
}

int64_t CorvaneRoomServer::player_number(const std::string& key) const {
    const auto found = connections_.find(key);
    // 0 stands for a connection that no longer exists.
    return found == connections_.end() ? 0 : found->second.id;
}

plume::Array CorvaneRoomServer::roster(const Room& room) const {
    plume::Array players;
    for (const std::string& member : room.members) {
        const auto found = connections_.find(member);
        // Members on their way out stay in room.members until connection_gone removes them, so
        // they are left out here.
        if (found == connections_.end() || leaving(member)) continue;
        plume::Dictionary row;
        row.set("id", found->second.id);
        row.set("name", found->second.name);
        players.push_back(row);
    }
    return players;
}

void CorvaneRoomServer::send_roster(const Room& room) {
    plume::Dictionary out = record_of("roster");
    out.set("players", roster(room));
    out.set("host_id", player_number(room.host));
    const std::string text = plume::json_write(out);
    for (const std::string& member : room.members)
        if (!leaving(member)) send_text(member, text);
}

void CorvaneRoomServer::verification_refused(int64_t serial) {
    const auto pending = pending_admissions_.find(serial);
    if (pending == pending_admissions_.end()) return;
    // Copied because erasing the entry destroys the string.
    const std::string key = pending->second;
    pending_admissions_.erase(pending);
    const auto found = connections_.find(key);
    if (found == connections_.end() || found->second.admission_request != serial) return;
    peers_.end_verifying(found->second.id);
    // The player gets one general message; the admission client's own reason is not passed on.
    refuse(key, room_message::REFUSED);
}

// Sends the reason and sets a deadline instead of closing at once, which gives the message
// DROP_DELAY_MS to arrive. sweep_connections makes the actual drop. Calling it again for the same
// connection does nothing.
void CorvaneRoomServer::refuse(const std::string& key, std::string_view message) {
    if (!connections_.count(key) || leaving(key)) return;
    plume::Dictionary error = record_of("error");
    error.set("message", std::string(message));
    send(key, error);
    // A failed send may have scheduled the drop already; the first time stands.
    peers_.refuse(connections_.at(key).id, clock_->monotonic_ms(), DROP_DELAY_MS);
}

bool CorvaneRoomServer::send(const std::string& key, const plume::Dictionary& record) {
    return send_text(key, plume::json_write(record));
}

bool CorvaneRoomServer::send_text(const std::string& key, std::string_view text) {
    // Text that is too long is not sent, but the connection stays; only a failed send schedules
    // its closing.
    if (static_cast<int64_t>(text.size()) > MAX_PACKET_BYTES) return false;
    const auto found = connections_.find(key);
    if (found == connections_.end()) return false;
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const Connection& c = found->second;
    const bool sent = c.transport == Transport::ENET
                          ? enet_.send_raw(static_cast<uint32_t>(c.peer), 0, true, bytes)
                          : (ws_ && ws_->send(c.peer, bytes, plume::WebSocketDelivery::RELIABLE));
    if (!sent) peers_.close(c.id, clock_->monotonic_ms(), DROP_DELAY_MS);
    return sent;
}

// The one place where a connection leaves the tables, whether the other end went away or drop was
// called. It reports the allocation, then updates the room: a departing host ends it, the last
// member's leaving erases it, and otherwise the rest get a new roster.
void CorvaneRoomServer::connection_gone(const std::string& key) {
    const auto found = connections_.find(key);
    if (found == connections_.end()) return;
    // Moved out before the erase because the lobby id and player id are still needed below.
    const Connection c = std::move(found->second);
    connections_.erase(found);
    const std::optional<Peer> peer = peers_.remove(c.id);
    const bool was_admitted = peer && peer->had_session;
    if (was_admitted) report_disconnected(peer->claims);
    // Someone never admitted belongs to no room, so there is none to update.
    const auto room_at = was_admitted ? rooms_.find(c.lobby_id) : rooms_.end();
    if (room_at == rooms_.end()) return;
    Room& room = room_at->second;
    std::erase(room.members, key);
    // The host has already been taken off the member list, so end_room tells only those who
    // remain, or erases the room if there are none.
    if (room.host == key) end_room(c.lobby_id, room_message::HOST_LEFT);
    else if (room.members.empty()) rooms_.erase(room_at);
    else if (!room.ending && connections_.count(room.host)) send_roster(room);
}

void CorvaneRoomServer::drop(const std::string& key) {
    const auto found = connections_.find(key);
    if (found == connections_.end()) return;
    // Copied before connection_gone erases the entry they come from.
    const Transport transport = found->second.transport;
    const int64_t peer = found->second.peer;
    // The tables are cleared before the transport closes, so a later close event for this key
    // finds nothing and is not handled twice.
    connection_gone(key);
    if (transport == Transport::ENET) enet_.drop(static_cast<uint32_t>(peer));
    else if (ws_) ws_->close(peer);
}

// Tells the remaining members why and schedules their closing. The room stays in rooms_ with
// ending set until its last member is gone, which keeps new players from joining it or opening a
// new one under the same lobby id meanwhile.
void CorvaneRoomServer::end_room(const std::string& lobby_id, std::string_view message) {
    const auto room_at = rooms_.find(lobby_id);
    if (room_at == rooms_.end()) return;
    Room& room = room_at->second;
    room.ending = true;
    room.state.reset();
    plume::Dictionary ended = record_of("ended");
    ended.set("message", std::string(message));
    const std::string text = plume::json_write(ended);
    const int64_t now = clock_->monotonic_ms();
    for (const std::string& member : room.members) {
        if (!connections_.count(member) || leaving(member)) continue;
        send_text(member, text);
        // Sets the closing deadline after the message has been handed over; the sweep drops the
        // member later, and connection_gone then takes it off the list.
        peers_.close(connections_.at(member).id, now, DROP_DELAY_MS);
    }
    if (room.members.empty()) rooms_.erase(room_at);
}

}  // namespace corvane
