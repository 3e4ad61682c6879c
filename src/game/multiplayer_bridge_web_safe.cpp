/*
 * Connects a browser client to the game server: it asks the website for an allocation through a
 * page fetch channel, opens a WebSocket, and presents the allocation's credentials as the first
 * packet. The path runs from allocate through on_allocation_reply and open_socket to
 * service_socket, which sends the admission, then takes incoming packets to their handlers; an
 * accepting admission result sets admitted_, without which no game, control or ping traffic
 * leaves. Failures worth another try go to schedule_reconnect, which only sets a due time, and
 * poll starts the next allocate once that time has come. Because allocation_ outlives a lost
 * socket, the next request can offer its id and token as proof for resuming. The owner must call
 * poll regularly, since socket events, pings, reconnects and the outbox all advance there.
 */
#include "game/multiplayer_bridge_web_safe.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "game/build_environment.hpp"
#include "game/marrowby_lobby_client.hpp"
#include "game/page_fetch.hpp"
#include "kit/website.hpp"
#include "plume/bytes_codec.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"

namespace marrowby {

using plume::Dictionary;
using plume::Variant;

namespace {

// These texts reach the user through last_error and the pushed error record. The first two belong
// to the allocation request, the last two to the socket stage, where fail_transport also closes
// the link.
constexpr const char* TRANSPORT_UNAVAILABLE_TEXT = "Marrowby browser server allocation transport is unavailable.";
constexpr const char* ALLOCATION_FAILED_TEXT = "Marrowby browser server allocation failed.";
constexpr const char* NO_ENDPOINT_TEXT = "Marrowby WebSocket endpoint is not configured.";
constexpr const char* NO_CREDENTIALS_TEXT = "Marrowby browser allocation response omitted admission credentials.";
// Allocation replies are small records.
constexpr int REPLY_MAX_DEPTH = 64;
// Messages up to this size are read and judged as packets, so an oversized one is reported as
// an invalid packet; anything larger closes the link.
constexpr size_t READ_MESSAGE_MAX = 4 * MarrowbyWebSafeMultiplayerBridge::MAX_PACKET_BYTES;

// The texts by which the allocation service says the offered resume proof is no good any more.
bool says_resume_proof_void(const std::string& text) {
    // The phrases below are lower case and matched as substrings, so "Allocation expired for this
    // lobby" counts as void whatever its capitals or surrounding words. A new phrase must be added
    // in lower case or it can't match.
    const std::string lower = plume::to_lower(text);
    for (const char* phrase :
         {"resume proof was rejected", "can no longer be resumed", "no longer available for reconnect",
          "lobby/server binding changed", "allocation expired", "allocation_expired"}) {
        if (lower.find(phrase) != std::string::npos) return true;
    }
    return false;
}

// Statuses worth trying again: no answer, time-outs, rate limits and the service's own faults.
bool is_retried_status(int status) {
    return status == 0 || status == 408 || status == 425 || status == 429 || status >= 500;
}

// The ticket sits one level down, in the "ticket" field of a dictionary that is itself called
// "ticket". Any other shape gives an empty string, which send_admission treats as missing
// credentials.
std::string ticket_of(const Dictionary& allocation) {
    const Variant& ticket = allocation.get("ticket");
    if (ticket.is_dictionary()) return ticket.as_dictionary().get_string("ticket");
    return {};
}

}  // namespace

MarrowbyWebSafeMultiplayerBridge::MarrowbyWebSafeMultiplayerBridge() : ws_url_(BuildEnvironment::MULTIPLAYER_WS_URL) {
    // A negative ping means nothing has been measured yet; measure_pong then takes the first
    // sample as it is instead of averaging it with this marker.
    metrics_.set("ping_ms", -1.0);
    metrics_.set("jitter_ms", 0.0);
    metrics_.set("packet_loss_percent", 0.0);
    metrics_.set("reconnects", int64_t(0));
}

MarrowbyWebSafeMultiplayerBridge::~MarrowbyWebSafeMultiplayerBridge() = default;

std::shared_ptr<plume::PageBridge> MarrowbyWebSafeMultiplayerBridge::page() const {
    return page_ ? page_ : plume::page_bridge();
}

// The given clock wins, then the scene tree's, then the system's. Each reading is monotonic, so
// reconnect deadlines and ping times don't jump when the wall clock is changed.
int64_t MarrowbyWebSafeMultiplayerBridge::now_ms() const {
    if (clock_) return clock_->monotonic_ms();
    if (plume::SceneTree* tree = get_tree()) return tree->clock()->monotonic_ms();
    return plume::system_clock()->monotonic_ms();
}

void MarrowbyWebSafeMultiplayerBridge::ensure_children() {
    // Noted before the base call, which makes the lobby client, so the page is handed over only to
    // a client made just now and repeated calls leave an existing one alone.
    const bool had_lobby_client = lobby_client() != nullptr;
    MarrowbyMultiplayerBridgeBase::ensure_children();
    if (!had_lobby_client) lobby_client()->use_page(page());
    if (!crossplay_) crossplay_ = std::make_unique<PageFetchChannel>(crossplay_page_fetch(), page());
    // Outside the tree the installation is put off; allocate calls install_shim again before its
    // request, so a bridge configured early still gets its channel.
    if (is_inside_tree()) install_shim();
}

// Can be repeated freely: a channel already installed is not installed again. False means there is
// no channel or the page refused it, and allocate then gives up with an error.
bool MarrowbyWebSafeMultiplayerBridge::install_shim() {
    return crossplay_ && (crossplay_->is_installed() || crossplay_->install());
}

void MarrowbyWebSafeMultiplayerBridge::configure(const std::string& base_url, const std::string& token,
                                                 const std::string& requested_environment,
                                                 const std::string& requested_player_name) {
    // The base call must come first: the lines after it replace the root and the configured flag
    // it settled on, and they use the lobby client, which has to exist by then.
    MarrowbyMultiplayerBridgeBase::configure(base_url, token, requested_environment, requested_player_name);
    // The page's own root: its calls ride on the site session, so they must stay same-origin.
    api_base_url = page_website_root(page().get(), base_url);
    configured = !api_base_url.empty();
    lobby_client()->configure(api_base_url, access_token);
    if (configured) last_error.clear();
}

// ---- outbound ----

bool MarrowbyWebSafeMultiplayerBridge::send_packet(const Dictionary& packet, plume::WebSocketDelivery delivery) {
    // Each refusal here returns false without touching the link: no socket, a socket not yet open,
    // a failed or empty encoding, or a packet above MAX_PACKET_BYTES. Callers decide whether to
    // try again.
    if (!socket_ || socket_->state() != plume::WebSocketClient::State::OPEN) return false;
    const plume::BytesEncodeResult encoded = plume::encode_bytes(packet);
    if (!encoded.ok() || encoded.bytes.empty() || encoded.bytes.size() > MAX_PACKET_BYTES) return false;
    return socket_->send(encoded.bytes, delivery);
}

bool MarrowbyWebSafeMultiplayerBridge::send_control(const protocol::ClientEvent::Message& event) {
    if (!admitted_) return false;
    return send_packet(protocol::BrowserEvent{event}.encode(), plume::WebSocketDelivery::RELIABLE);
}

bool MarrowbyWebSafeMultiplayerBridge::send_game(const protocol::GamePayloadOut::Message& payload) {
    if (!admitted_) return false;
    if (const auto* own = std::get_if<protocol::OwnState>(&payload)) {
        // The number is used up even if the send fails, so the sequence can show gaps but doesn't
        // repeat a number for a different input.
        ++input_sequence_;
        protocol::InputPacket packet;
        packet.sequence = input_sequence_;
        packet.client_time_ms = std::max<int64_t>(0, now_ms());
        packet.input = protocol::PlayerInput::Message(protocol::MovementInput{protocol::PlayerState{
            own->room, own->x, own->y, own->facing, own->room_transition, own->transition_serial}});
        // Own state goes unreliably because a later one replaces it; the actions below go reliably
        // because each one counts by itself.
        return send_packet(protocol::BrowserInput{packet}.encode(), plume::WebSocketDelivery::UNRELIABLE);
    }
    // action_of gives no action for the own state, which is why that case has returned before this
    // point.
    const protocol::ClientEvent::Message event(protocol::ActionEvent{action_of(payload)});
    return send_packet(protocol::BrowserEvent{event}.encode(), plume::WebSocketDelivery::RELIABLE);
}

void MarrowbyWebSafeMultiplayerBridge::send_ping() {
    if (admitted_) ping(now_ms());
}

void MarrowbyWebSafeMultiplayerBridge::ping(int64_t now) {
    if (!admitted_) return;
    ++ping_sequence_;
    // Remembered under its sequence before the send, so a pong can be matched to its departure
    // time. The raw clock value is kept here, while the packet's copy is raised to at least 0.
    ping_sent_at_[ping_sequence_] = now;
    last_ping_ms_ = now;
    protocol::PingRecord record;
    record.sequence = ping_sequence_;
    record.client_time_ms = std::max<int64_t>(0, now);
    send_packet(protocol::BrowserPing{record}.encode(), plume::WebSocketDelivery::UNRELIABLE);
    while (ping_sent_at_.size() > PING_MEMORY) ping_sent_at_.erase(ping_sent_at_.begin());
}

void MarrowbyWebSafeMultiplayerBridge::unsupported_message(const std::string& type) {
    last_error = "Unsupported Marrowby browser multiplayer message: " + type;
    push_error(last_error);
}

// ---- allocation ----

void MarrowbyWebSafeMultiplayerBridge::start_server_connection(const std::string& lobby_id) {
    (void)lobby_id;
    // The id isn't needed because allocate reads the lobby from current_lobby, which must
    // therefore be set before this call.
    allocate();
}

void MarrowbyWebSafeMultiplayerBridge::allocate() {
    const std::string lobby_id = current_lobby.get_string("lobby_id");
    // A request id other than 0 means a reply is still awaited, so calls from poll and from lobby
    // updates can't start two allocations at once.
    if (lobby_id.empty() || allocation_request_id_ != 0) return;
    if (!install_shim()) {
        fail_request(TRANSPORT_UNAVAILABLE_TEXT);
        return;
    }
    Dictionary body;
    body.set("game_key", GAME_KEY);
    body.set("protocol_version", PROTOCOL_VERSION);
    body.set("preferred_region", "default");
    body.set("lobby_id", lobby_id);
    std::string resume_id, resume_token;
    // A kept allocation of the same lobby supplies the resume proof. With none kept, or one from
    // another lobby, both resume fields go out empty and the request asks for a fresh allocation.
    if (!allocation_.empty()) {
        if (allocation_.get_string("lobby_id") == lobby_id) {
            resume_id = allocation_.get_string("allocation_id");
            resume_token = allocation_.get_string("allocation_token");
        } else {
            allocation_ = Dictionary();  // another lobby's: no proof here, and not ours to release
        }
    }
    body.set("resume_allocation_id", resume_id);
    body.set("resume_allocation_token", resume_token);
    body.set("client_transport", "websocket");
    connecting_ = true;
    // The channel hands on only the awaited request's reply, and none once a reconnect or a
    // release has stopped the wait. A page may answer before its call returns.
    const auto answered = std::make_shared<bool>(false);
    // The flag is shared because the callback may run long after this function has returned, when
    // a local variable would be gone.
    const int64_t id = crossplay_->send("POST", api_base_url + ALLOCATE_PATH, plume::json_write(body), "",
                                        [this, answered](const PageFetchReply& reply) {
                                            *answered = true;
                                            on_allocation_reply(reply);
                                        });
    if (id == 0) {
        connecting_ = false;
        fail_request(TRANSPORT_UNAVAILABLE_TEXT);
        return;
    }
    // If the reply came during send, on_allocation_reply has already set the id to 0. Storing it
    // now would mark a finished request as pending, and the guard at the top would block later
    // allocations.
    if (!*answered) allocation_request_id_ = id;
}

void MarrowbyWebSafeMultiplayerBridge::on_allocation_reply(const PageFetchReply& reply) {
    allocation_request_id_ = 0;
    const plume::JsonParseResult parsed = plume::json_parse(reply.body, REPLY_MAX_DEPTH);
    const Dictionary body = parsed.ok && parsed.value.is_dictionary() ? parsed.value.as_dictionary() : Dictionary();
    const Variant& ok = body.get("ok");
    // Success needs both a 2xx status and a real boolean true: "ok" given as 1 or as the text
    // "true" doesn't count, and neither does a body that is no JSON dictionary, since it is read
    // as an empty one.
    if (reply.status >= 200 && reply.status <= 299 && ok.is_bool() && ok.booleanize()) {
        allocation_ = body.duplicate(true);
        open_socket();
        return;
    }
    connecting_ = false;
    const Variant& error = body.get("error");
    const std::string detail = error.is_string() && !error.str().empty() ? error.str() : ALLOCATION_FAILED_TEXT;
    const bool proof_void = says_resume_proof_void(detail);
    // Dropping the allocation makes the next attempt ask without a proof; keeping it would offer
    // the rejected one again. That is also why a void proof is retried whatever the status.
    if (proof_void) allocation_ = Dictionary();
    if (is_retried_status(reply.status) || proof_void) {
        schedule_reconnect(detail);
        return;
    }
    // Final refusals end here with no retry scheduled. A 403 without an error text reads "Marrowby
    // browser server allocation failed. (HTTP 403)"; a 200 whose "ok" is false takes this way too.
    fail_request(detail + plume::format(" (HTTP %d)", {reply.status}));
}

// Gives the allocation back to the website if there is a complete id and token and the channel is
// already installed. The local copy is forgotten in every case, so it can't serve as a resume
// proof afterwards.
void MarrowbyWebSafeMultiplayerBridge::release_allocation() {
    const std::string id = allocation_.get_string("allocation_id");
    const std::string token = allocation_.get_string("allocation_token");
    if (!id.empty() && !token.empty() && crossplay_ && crossplay_->is_installed()) {
        Dictionary body;
        body.set("allocation_id", id);
        body.set("allocation_token", token);
        // Its reply changes nothing here.
        crossplay_->send("POST", api_base_url + RELEASE_PATH, plume::json_write(body), "", nullptr);
    }
    allocation_ = Dictionary();
}

// ---- the socket ----

void MarrowbyWebSafeMultiplayerBridge::open_socket() {
    // Drops any earlier socket along with its admission flags and pending pings. It also clears
    // connecting_, which is why that flag is set again at the end.
    close_socket(false);
    if (ws_url_.empty()) {
        fail_transport(NO_ENDPOINT_TEXT);
        return;
    }
    plume::WebSocketClientSettings settings;
    settings.subprotocol = WEB_SUBPROTOCOL;
    const plume::HttpSettings trust =
        http_settings()
            ? *http_settings()
            : corvane::website_settings(BuildEnvironment::WEBSITE_BASE_URL, BuildEnvironment::API_BASE_URL).http;
    settings.ca_file = trust.ca_file;
    settings.connect_to = trust.connect_to;
    settings.limits.read_message_max = READ_MESSAGE_MAX;
    socket_ = std::make_unique<plume::WebSocketClient>(settings);
    // This reports only whether the attempt could start. The handshake finishes during later
    // polls, and the admission waits for the OPEN state.
    if (!socket_->connect(ws_url_)) {
        plume::print_error("Marrowby browser WebSocket refused: " + plume::log_safe_text(socket_->close_reason()));
        socket_.reset();
        connecting_ = false;
        schedule_reconnect(plume::format("websocket_start_%d", {SOCKET_START_REFUSED}));
        return;
    }
    admission_sent_ = false;
    admitted_ = false;
    connecting_ = true;
}

// Returns the link to its unconnected state but leaves allocation_ and the reconnect counters
// alone, so it suits both a retry and a final stop. Calling it without a socket is harmless.
void MarrowbyWebSafeMultiplayerBridge::close_socket(bool clear_error) {
    if (socket_) {
        socket_->close();
        socket_.reset();
    }
    admitted_ = false;
    admission_sent_ = false;
    connecting_ = false;
    // Late pongs then match nothing.
    ping_sent_at_.clear();
    if (clear_error) last_error.clear();
}

void MarrowbyWebSafeMultiplayerBridge::send_admission() {
    const std::string ticket = ticket_of(allocation_);
    const std::string id = allocation_.get_string("allocation_id");
    const std::string token = allocation_.get_string("allocation_token");
    // Without all three credentials the server can't be asked for admission. fail_transport
    // destroys the socket, so the caller must check socket_ again after this function.
    if (ticket.empty() || id.empty() || token.empty()) {
        fail_transport(NO_CREDENTIALS_TEXT);
        return;
    }
    protocol::AdmissionPayload payload;
    payload.ticket = ticket;
    payload.allocation_id = id;
    payload.allocation_token = token;
    payload.resume_token = token;
    payload.game = GAME_KEY;
    payload.protocol = PROTOCOL_VERSION;
    payload.environment = environment;
    payload.transport = "websocket";
    // Sent again on the next poll when the socket did not take it.
    admission_sent_ = send_packet(protocol::BrowserAdmission{payload}.encode(), plume::WebSocketDelivery::RELIABLE);
}

void MarrowbyWebSafeMultiplayerBridge::service_socket(int64_t now) {
    socket_->poll();
    bool closed_by_itself = false;
    plume::WebSocketEvent event;
    // Handling a packet can close and reset the socket, for example through a rejected admission
    // or a disconnect notice, so the pointer is tested anew on each turn and once more after the
    // loop.
    while (socket_) {
        // Checked before each event is taken, so the admission leaves as soon as the socket is
        // open and ahead of any other packet of this bridge, whose senders wait for admitted_.
        if (socket_->state() == plume::WebSocketClient::State::OPEN && !admission_sent_) {
            send_admission();
            if (!socket_) return;
        }
        if (!socket_->next_event(event)) break;
        if (event.kind == plume::WebSocketEvent::Kind::CLOSED) {
            closed_by_itself = true;
            break;
        }
        if (event.kind == plume::WebSocketEvent::Kind::MESSAGE) {
            received_bytes_ += event.data.size();
            _receive_packet(event.data);
        }
    }
    if (!socket_) return;
    if (closed_by_itself || socket_->state() == plume::WebSocketClient::State::CLOSED) {
        // Read before close_socket, which clears both flags. Read afterwards, the value would be
        // false each time and a dropped link would not be reconnected.
        const bool was_linked = admitted_ || connecting_;
        close_socket(false);
        if (was_linked) schedule_reconnect("websocket_disconnected");
        return;
    }
    if (admitted_ && now - last_ping_ms_ >= PING_INTERVAL_MS) ping(now);
}

void MarrowbyWebSafeMultiplayerBridge::_receive_packet(std::span<const uint8_t> bytes) {
    // An empty or oversized message costs the connection, while one of fitting size that doesn't
    // decode to a dictionary is merely ignored below.
    if (bytes.empty() || bytes.size() > MAX_PACKET_BYTES) {
        schedule_reconnect("state_packet_invalid");
        return;
    }
    const plume::BytesDecodeResult decoded = plume::decode_bytes(bytes, MAX_PACKET_BYTES);
    if (!decoded.ok() || !decoded.value.is_dictionary()) return;
    _handle_packet(decoded.value.as_dictionary());
}

void MarrowbyWebSafeMultiplayerBridge::_handle_packet(const Dictionary& packet) {
    // The packet is passed twice: once to be decoded into a typed record, once raw as context,
    // because the state handlers forward the untyped payload. What the protocol refuses is logged
    // and the link stays up.
    if (auto refused = protocol::receive<protocol::BrowserServerPacket>(Variant(packet), packets_, packet))
        refusals_.record(0, *refused);
}

void MarrowbyWebSafeMultiplayerBridge::Packets::on(const protocol::BrowserAdmissionResult& packet, const Dictionary&) {
    bridge_.admitted(packet.payload.encode());
}

void MarrowbyWebSafeMultiplayerBridge::Packets::on(const protocol::BrowserSnapshot&, const Dictionary& raw) {
    state(raw, false);
}

void MarrowbyWebSafeMultiplayerBridge::Packets::on(const protocol::BrowserDelta&, const Dictionary& raw) {
    state(raw, true);
}

void MarrowbyWebSafeMultiplayerBridge::Packets::state(const Dictionary& raw, bool delta) {
    const Dictionary payload = raw.get("payload").as_dictionary();
    // Freshness comes first, so a state older than the last accepted one changes neither the loss
    // figures nor the game state. Only deltas are counted for loss; snapshots are not.
    if (!bridge_.state_packet_is_fresh(payload)) return;
    if (delta) bridge_.count_delta(payload);
    bridge_.handle_state_packet(payload);
}

void MarrowbyWebSafeMultiplayerBridge::Packets::on(const protocol::BrowserServerEvent& packet, const Dictionary&) {
    bridge_.take_server_event(packet.event);
}

void MarrowbyWebSafeMultiplayerBridge::Packets::on(const protocol::BrowserPong& packet, const Dictionary&) {
    bridge_.measure_pong(packet.payload.sequence.value_or(-1), bridge_.now_ms());
}

// ---- server packets ----

void MarrowbyWebSafeMultiplayerBridge::admitted(const Dictionary& result) {
    if (!result.get_bool("ok")) {
        std::string reason = result.get_string("reason");
        if (reason.empty()) reason = "unknown";
        // A void proof is curable by a fresh allocation, so it leads to a retry without the old
        // one. Any other reason is final and closes the transport.
        if (says_resume_proof_void(reason)) {
            allocation_ = Dictionary();
            schedule_reconnect(reason);
        } else {
            fail_transport("Marrowby server admission rejected: " + reason);
        }
        return;
    }
    // Must be read before the counter is zeroed below, as it decides whether the player is told of
    // a restored connection or this was a first admission.
    const bool reconnection = reconnect_attempt_ > 0;
    admitted_ = true;
    connecting_ = false;
    last_error.clear();
    reconnect_attempt_ = 0;
    reconnect_due_ms_ = 0;
    // The trackers start over because the new connection may number its packets from a lower
    // value; against the old marks those would be dropped as stale.
    last_packet_sequence_ = -1;
    state_packets_received_ = 0;
    state_packets_missing_ = 0;
    last_state_sequence_ = -1;
    metrics_.set("packet_loss_percent", 0.0);
    if (reconnection) push_notice("MULTIPLAYER CONNECTION RESTORED // STATE RESYNCED");
    push_metrics();
}

// Also records the accepted sequence, so call it once per packet. After 7, another 7 passes and 6
// is dropped; equal numbers are allowed. A payload without a sequence, or with a negative one,
// passes and leaves the mark as it was.
bool MarrowbyWebSafeMultiplayerBridge::state_packet_is_fresh(const Dictionary& payload) {
    if (!payload.has("state_sequence")) return true;
    const int64_t sequence = payload.get_int("state_sequence", -1);
    if (sequence < 0) return true;
    if (last_state_sequence_ >= 0 && sequence < last_state_sequence_) return false;
    last_state_sequence_ = sequence;
    return true;
}

void MarrowbyWebSafeMultiplayerBridge::count_delta(const Dictionary& payload) {
    const int64_t sequence = payload.get_int("packet_sequence", -1);
    if (sequence < 0) return;
    if (last_packet_sequence_ >= 0) {
        if (sequence <= last_packet_sequence_) return;
        // Gaps in the numbering count as lost: 13 after 10 adds two missing packets. The first
        // delta only sets the mark. If 10 and 13 are all that came, two received and two missing
        // give 50 percent. A late arrival doesn't lower the count.
        state_packets_missing_ += sequence - last_packet_sequence_ - 1;
    }
    last_packet_sequence_ = sequence;
    ++state_packets_received_;
    const int64_t counted = state_packets_received_ + state_packets_missing_;
    const double loss = counted > 0 ? double(state_packets_missing_) / double(counted) * 100.0 : 0.0;
    metrics_.set("packet_loss_percent", std::clamp(loss, 0.0, 100.0));
}

void MarrowbyWebSafeMultiplayerBridge::measure_pong(int64_t sequence, int64_t now) {
    const auto sent = ping_sent_at_.find(sequence);
    // An unknown sequence is ignored: a repeated pong, since the entry is erased on first use, or
    // one for a ping sent before the socket was closed.
    if (sent == ping_sent_at_.end()) return;
    const double sample = double(now - sent->second);
    ping_sent_at_.erase(sent);
    const double previous = metrics_.get_float("ping_ms", -1.0);
    const double jitter = metrics_.get_float("jitter_ms", 0.0);
    // Both figures are running averages. With a previous ping of 100, jitter 0 and a sample of
    // 140, the ping becomes 110 and the jitter 0.2 * 40 = 8, so one slow reply moves them only
    // partly.
    const double ping_ms = previous < 0.0 ? sample : previous + 0.25 * (sample - previous);
    const double jitter_sample = previous < 0.0 ? 0.0 : std::fabs(sample - previous);
    metrics_.set("ping_ms", ping_ms);
    metrics_.set("jitter_ms", jitter + 0.2 * (jitter_sample - jitter));
    push_metrics();
}

void MarrowbyWebSafeMultiplayerBridge::on_disconnect_notice(const std::string& reason) {
    // On an admitted link the attempt counter is 0, so poll doesn't start a reconnect after this.
    fail_transport("Marrowby server disconnected this browser session: " + reason);
}

void MarrowbyWebSafeMultiplayerBridge::push_metrics() {
    push_inbound(protocol::NetworkMetricsRecord{
        metrics_.get_float("ping_ms", -1.0), metrics_.get_float("jitter_ms", 0.0),
        metrics_.get_float("packet_loss_percent", 0.0), metrics_.get_int("reconnects", 0)});
}

// ---- failures and reconnection ----

void MarrowbyWebSafeMultiplayerBridge::schedule_reconnect(const std::string& reason) {
    // A reconnect needs a lobby to allocate for. Without one the loss is final and is reported as
    // an error.
    if (current_lobby.get_string("lobby_id").empty()) {
        fail_transport("Marrowby browser gameplay transport disconnected: " + reason);
        return;
    }
    // Clearing the connection flags and the request id here is what lets poll start the next
    // attempt; any of them left set would hold it back.
    close_socket(false);
    // A reply to the request in flight is now stale.
    allocation_request_id_ = 0;
    if (crossplay_) crossplay_->stop_waiting();
    ++reconnect_attempt_;
    // Counts scheduled attempts for the metrics record. Unlike reconnect_attempt_, neither an
    // admission nor reset_reconnect_state sets it back.
    metrics_.set("reconnects", metrics_.get_int("reconnects", 0) + 1);
    if (reconnect_attempt_ > RECONNECT_MAX_ATTEMPTS) {
        fail_transport("Marrowby browser gameplay transport could not reconnect: " + reason);
        return;
    }
    // The wait doubles with each attempt: the first delay once, then twice, then four times, up to
    // the maximum. The limit check above also keeps the shift count small.
    const int64_t delay = std::min(RECONNECT_MAX_DELAY_MS, RECONNECT_FIRST_DELAY_MS << (reconnect_attempt_ - 1));
    reconnect_due_ms_ = now_ms() + delay;
    last_error.clear();
    plume::print("Marrowby browser multiplayer reconnecting (" + plume::log_safe_text(reason) + ")");
    push_notice(plume::format("MULTIPLAYER CONNECTION INTERRUPTED // RECONNECTING %d/%d",
                              {reconnect_attempt_, RECONNECT_MAX_ATTEMPTS}));
    push_metrics();
}

// Ends the link for good and reports why. The message may carry text from the server, so it is cut
// to ERROR_MAX_CHARS; fail_request differs in leaving the socket alone.
void MarrowbyWebSafeMultiplayerBridge::fail_transport(const std::string& message) {
    last_error = plume::utf8_cut(message, ERROR_MAX_CHARS);
    close_socket(false);
    plume::print_error(plume::log_safe_text(last_error));
    push_error(last_error);
}

void MarrowbyWebSafeMultiplayerBridge::fail_request(const std::string& message) {
    last_error = message;
    plume::print_error(plume::log_safe_text(message));
    push_error(message);
}

void MarrowbyWebSafeMultiplayerBridge::reset_reconnect_state() {
    reconnect_attempt_ = 0;
    reconnect_due_ms_ = 0;
    last_packet_sequence_ = -1;
    state_packets_received_ = 0;
    state_packets_missing_ = 0;
    last_state_sequence_ = -1;
}

// ---- the frame ----

void MarrowbyWebSafeMultiplayerBridge::poll() {
    const int64_t now = now_ms();
    // Comes first so that a loss or an admission found now takes effect in the same call: the
    // checks below see the new flags, and queued messages leave right after an admission.
    if (socket_) service_socket(now);
    if (!admitted_ && !connecting_ && allocation_request_id_ == 0 && !current_lobby.get_string("lobby_id").empty() &&
        reconnect_attempt_ >= 1 && reconnect_attempt_ <= RECONNECT_MAX_ATTEMPTS && now >= reconnect_due_ms_) {
        // Parked, so this attempt starts once; its failure schedules the next.
        reconnect_due_ms_ = RECONNECT_PARKED_AT;
        allocate();
    }
    if (admitted_ && !outbox().empty()) resend_outbox();
}

// ---- the lobby ----

void MarrowbyWebSafeMultiplayerBridge::after_lobby_updated() {
    if (connecting_ || allocation_request_id_ != 0) return;
    // While a reconnect is waiting, a lobby update doesn't shorten its delay; without one, the
    // allocation starts at once.
    if (reconnect_attempt_ == 0 || now_ms() >= reconnect_due_ms_) allocate();
}

void MarrowbyWebSafeMultiplayerBridge::after_lobby_left() {
    reset_reconnect_state();
    close_socket(true);
}

void MarrowbyWebSafeMultiplayerBridge::end_server_connection() {
    // A reply to an allocation the release supersedes is ignored.
    allocation_request_id_ = 0;
    if (crossplay_) crossplay_->stop_waiting();
    release_allocation();
    close_socket(true);
}

void MarrowbyWebSafeMultiplayerBridge::disconnect_server(bool clear_pending) {
    // The release goes first, while the allocation's credentials are still held. Emptying
    // current_lobby afterwards keeps poll from allocating again, and clear_pending set to false
    // keeps the queued messages for a later connection.
    release_allocation();
    close_socket(true);
    allocation_request_id_ = 0;
    if (crossplay_) crossplay_->stop_waiting();
    if (lobby_client()) lobby_client()->clear_local_lobby();
    current_lobby = Dictionary();
    client_id.clear();
    reset_reconnect_state();
    if (clear_pending) clear_queues();
}

}  // namespace marrowby
