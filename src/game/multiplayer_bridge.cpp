/*
 * Runs the desktop bridge's link to the dedicated server on top of the base class's lobby
 * handling. A lobby id enters through start_server_connection and goes to allocate, either at once
 * or later from process when the ticket client is still busy. The realtime client's signals come
 * back into the handlers below, which keep connecting, interrupted_ and last_error current and
 * push records into the base's inbox. Outbound events leave only while is_server_connected holds;
 * a false result tells the base to queue them. ensure_children has to run before the methods that
 * use network_ unchecked.
 */
#include "game/multiplayer_bridge.hpp"

#include <utility>

#include "game/marrowby_lobby_client.hpp"
#include "kit/multiplayer.hpp"
#include "plume/format.hpp"
#include "plume/log.hpp"

namespace marrowby {

using plume::Array;
using plume::Dictionary;
using plume::Variant;

MarrowbyMultiplayerBridge::MarrowbyMultiplayerBridge() = default;

MarrowbyMultiplayerBridge::~MarrowbyMultiplayerBridge() = default;

void MarrowbyMultiplayerBridge::ensure_children() {
    MarrowbyMultiplayerBridgeBase::ensure_children();
    // Both entering the tree and configure lead here, so a second call must not build a second
    // realtime client or connect its signals twice.
    if (network_) return;
    // Settings reach the realtime client only at construction, so they must be set before this
    // first call; the base's set_http_settings later forwards them to the lobby client alone.
    if (const plume::HttpSettings* http = http_settings()) {
        network_ = std::make_shared<corvane::CorvaneMultiplayer>(*http, clock_);
    } else {
        network_ = std::make_shared<corvane::CorvaneMultiplayer>();
    }
    network_->set_name("Network");
    using Network = corvane::CorvaneMultiplayer;
    network_->connect(
        Network::CONNECTION_STATE_CHANGED, this, "_on_connection_state",
        [this](const std::string& state, const std::string& detail) { on_connection_state(state, detail); });
    network_->connect(
        Network::ADMISSION_STATE_CHANGED, this, "_on_admission_state",
        [this](const std::string& state, const std::string& detail) { on_admission_state(state, detail); });
    network_->connect(Network::NETWORK_METRICS_CHANGED, this, "_on_metrics",
                      [this](const Dictionary& metrics) { on_metrics(metrics); });
    for (const auto* signal : {&Network::AUTHORITATIVE_SNAPSHOT_RECEIVED, &Network::AUTHORITATIVE_DELTA_RECEIVED}) {
        // Snapshots and deltas share one handler; the signal's name in the connection name keeps
        // the two connections apart.
        network_->connect(*signal, this, "_on_state:" + std::string(signal->name()),
                          [this](const Dictionary& packet) { handle_state_packet(Variant(packet)); });
    }
    network_->connect(Network::RELIABLE_EVENT_RECEIVED, this, "_on_event",
                      [this](const Dictionary& event) { handle_server_event(Variant(event)); });
    // The server keeps its listener under the same name at the same place of its own tree.
    if (plume::Node* parent = get_parent()) parent->add_child(network_);
    else add_child(network_);
}

void MarrowbyMultiplayerBridge::configure_transport() {
    Dictionary options;
    options.set("environment", environment);
    options.set("game_key", GAME_KEY);
    options.set("protocol_version", PROTOCOL_VERSION);
    options.set("api_base_url", api_base_url);
    options.set("account_token", access_token);
    options.set("preferred_region", "default");
    options.set("tick_rate", int64_t(60));
    options.set("snapshot_rate", int64_t(20));
    options.set("reconnect_enabled", true);
    // The base's configure calls this after ensure_children, so network_ exists, and after it has
    // normalized the environment, URL and token read here.
    network_->configure(options);
}

bool MarrowbyMultiplayerBridge::is_server_connected() const { return network_ && network_->is_ready_for_gameplay(); }

void MarrowbyMultiplayerBridge::poll() {
    if (is_server_connected() && !outbox().empty()) resend_outbox();
}

bool MarrowbyMultiplayerBridge::send_control(const protocol::ClientEvent::Message& event) {
    // False sends the event back to the base's outbox, so a player's action is kept while the
    // retry looks for the server.
    if (!is_server_connected()) {
        retry_given_up_connection();
        return false;
    }
    return network_->send_reliable_event(protocol::ClientEvent::encode(event));
}

// A player's lobby action after the realtime client gave up: one more try for the current lobby,
// so a server that came back is found again.
void MarrowbyMultiplayerBridge::retry_given_up_connection() {
    // An attempt under way, a session the server closed and an id already waiting each rule out a
    // new try. The closed-session flag stays set until the next lobby is ready.
    if (connecting || session_ended_by_server() || !waiting_lobby_id_.empty()) return;
    const std::string lobby_id = current_lobby.get_string("lobby_id");
    if (lobby_id.empty()) return;
    // The release of the given-up allocation may still be on its way: the try waits for it.
    start_server_connection(lobby_id);
}

bool MarrowbyMultiplayerBridge::send_game(const protocol::GamePayloadOut::Message& payload) {
    if (!is_server_connected()) return false;
    if (const auto* own = std::get_if<protocol::OwnState>(&payload)) {
        // Numbered and, when too large, dropped by the realtime client: either way it is done.
        Dictionary input;
        input.set(protocol::PlayerInput::key, protocol::MovementInput::wire_name);
        input.set("state", own->encode());
        network_->send_input(input);
        return true;
    }
    // OwnState has returned above, so action_of has an action to give for whatever payload gets
    // here.
    return network_->send_reliable_event(protocol::ActionEvent{action_of(payload)}.encode());
}

void MarrowbyMultiplayerBridge::end_server_connection() {
    // Cleared first, or process could still allocate a server for the lobby being left.
    waiting_lobby_id_.clear();
    network_->disconnect_from_server(true);
}

void MarrowbyMultiplayerBridge::unsupported_message(const std::string& type) {
    last_error = "Unsupported Marrowby native multiplayer message: " + type;
}

void MarrowbyMultiplayerBridge::fail(const std::string& text) {
    // last_error and the inbox record get the text as it is; only the log line goes through
    // log_safe_text, since the text may contain details from outside.
    last_error = text;
    plume::print_error(plume::log_safe_text(text));
    push_error(text);
}

void MarrowbyMultiplayerBridge::start_server_connection(const std::string& lobby_id) {
    connecting = true;
    interrupted_ = false;
    waiting_lobby_id_.clear();
    // Only a named lobby waits for the busy ticket client; an empty id goes straight to allocate.
    // connecting is already true during the wait, so further control events do not start another
    // try.
    if (!lobby_id.empty() && network_->ticket_client() && network_->ticket_client()->busy()) {
        waiting_lobby_id_ = lobby_id;
        return;
    }
    allocate(lobby_id);
}

void MarrowbyMultiplayerBridge::allocate(const std::string& lobby_id) {
    const int code = network_->allocate_and_connect(lobby_id);
    if (code == 0) return;
    // A nonzero code means the attempt did not start, so the flag set by start_server_connection
    // is taken back and a later control event may try again.
    connecting = false;
    fail(plume::format("Marrowby dedicated-server allocation failed (%d).", {code}));
}

void MarrowbyMultiplayerBridge::process(double delta) {
    (void)delta;
    // A waiting id is stored only when a ticket client exists, which is why the pointer is used
    // without a check after the empty test.
    if (waiting_lobby_id_.empty() || network_->ticket_client()->busy()) return;
    // The id is taken out before it is used, so each wait leads to at most one allocation.
    const std::string lobby_id = std::exchange(waiting_lobby_id_, std::string());
    // Left or replaced meanwhile: that lobby wants no server any more.
    if (lobby_id != current_lobby.get_string("lobby_id")) return;
    allocate(lobby_id);
}

void MarrowbyMultiplayerBridge::disconnect_server(bool clear_pending) {
    connecting = false;
    interrupted_ = false;
    waiting_lobby_id_.clear();
    if (network_) network_->disconnect_from_server(true);
    // The website is not told here, unlike a LeaveLobby message, which goes through leave_current.
    // With clear_pending false, both the inbox and the outbox survive the disconnect.
    if (lobby_client()) lobby_client()->clear_local_lobby();
    current_lobby = Dictionary();
    client_id.clear();
    if (clear_pending) clear_queues();
}

std::string MarrowbyMultiplayerBridge::connect_server(const std::string& address, const std::string& ticket) {
    (void)address;
    (void)ticket;
    last_error = LEGACY_RELAY_TEXT;
    return "unavailable";
}

void MarrowbyMultiplayerBridge::on_connection_state(const std::string& state, const std::string& detail) {
    // Recomputed on each signal, so "ready", "failed" or an unlisted state ends it. "reconnecting"
    // counts too, which keeps retry_given_up_connection quiet while the realtime client is still
    // trying.
    connecting =
        state == "allocating" || state == "connecting" || state == "transport_connected" || state == "reconnecting";
    if (state == "ready") {
        last_error.clear();
        // Only a return after "reconnecting" is announced: a first "ready" finds interrupted_
        // false and stays silent, and the exchange stops a second "ready" from repeating the
        // notice.
        if (std::exchange(interrupted_, false)) push_notice("MULTIPLAYER CONNECTION RESTORED // STATE RESYNCED");
    } else if (state == "reconnecting") {
        // The player hears of every attempt, as on the browser bridge; the realtime client keeps
        // trying by itself.
        interrupted_ = true;
        push_notice(plume::format("MULTIPLAYER CONNECTION INTERRUPTED // RECONNECTING %d/%d",
                                  {network_->reconnect_attempt(), network_->reconnect_max_attempts()}));
    } else if (state == "failed") {
        interrupted_ = false;
        fail("Marrowby dedicated server connection failed: " + detail);
    }
}

void MarrowbyMultiplayerBridge::on_disconnect_notice(const std::string& reason) {
    // The server closed this session for good (another device of the account took it over):
    // coming back on the old allocation would only take it back, for ever.
    connecting = false;
    // The closed-session flag is already set when this runs, so a later control event will not
    // reconnect through retry_given_up_connection.
    interrupted_ = false;
    network_->disconnect_from_server(true);
    fail("Marrowby server disconnected this session: " + reason);
}

void MarrowbyMultiplayerBridge::on_admission_state(const std::string& state, const std::string& detail) {
    // Other admission states need nothing here; connecting is left to on_connection_state.
    if (state == "rejected") fail("Marrowby server admission rejected: " + detail);
}

void MarrowbyMultiplayerBridge::on_metrics(const Dictionary& metrics) {
    network_metrics = metrics.duplicate(true);
    const Variant& ping = metrics.get("ping_ms");
    const Variant& rtt = metrics.get("rtt_ms");
    // ping_ms wins, rtt_ms stands in when it is null, and -1 means unknown: a null ping_ms with an
    // rtt_ms of 48 gives 48, both null give -1.
    const double ping_ms = !ping.is_null() ? ping.as_float(-1.0) : !rtt.is_null() ? rtt.as_float(-1.0) : -1.0;
    push_inbound(protocol::NetworkMetricsRecord{ping_ms, metrics.get_float("jitter_ms", 0.0),
                                                metrics.get_float("packet_loss_percent", 0.0),
                                                metrics.get_int("reconnects", 0)});
}

}  // namespace marrowby
