/*
 * Runs the client side of a realtime game connection: it asks the ticket client for a server
 * allocation, dials the server that the allocation names, presents the ticket, and then carries
 * inputs, snapshots, deltas, events and pings. allocate_and_connect starts the chain; ticket
 * replies return through signals, packets through host_events_, and process has to run each frame
 * to service the host, watch deadlines and start due retries. Failures along the way end in
 * schedule_reconnect, which closes the link and sets the time of the next attempt. The allocation,
 * its token and the retry counters outlive a single link, so a retry can resume the same server
 * place.
 */
#include "kit/multiplayer.hpp"

#include <algorithm>
#include <cmath>

#include "kit/kit_common.hpp"
#include "kit/kit_protocol.hpp"
#include "kit/website.hpp"

namespace corvane {

namespace {

// Matched against a lower-cased message, so each phrase has to be written in lower case.
constexpr const char* VOIDING_PHRASES[] = {"resume proof was rejected", "can no longer be resumed",
                                           "no longer available for reconnect", "lobby/server binding changed",
                                           "allocation expired"};

// True when the refusal says that the held allocation cannot be resumed. Any phrase may stand
// anywhere in the text: "Allocation expired for this lobby" matches "allocation expired".
bool voids_resume_proof(const std::string& message) {
    const std::string lower = lowercase_ascii(message);
    for (const char* phrase : VOIDING_PHRASES)
        if (lower.find(phrase) != std::string::npos) return true;
    return false;
}

// A value of another type gives an empty record, so callers can read fields from the result
// without checking it first.
plume::Dictionary record_of(const plume::Dictionary& d, const char* key) {
    const plume::Variant& v = d.get(key);
    return v.is_dictionary() ? v.as_dictionary() : plume::Dictionary();
}

}  // namespace

// Surrounding white space is accepted; text that parse_wire_endpoint refuses gives no value, which
// the caller treats as a failed attempt.
std::optional<RealtimeEndpoint> parse_realtime_endpoint(std::string_view endpoint) {
    RealtimeEndpoint out;
    const std::string text = trim_white_space(endpoint);
    if (!parse_wire_endpoint(text, out.host, out.port)) return std::nullopt;
    return out;
}

CorvaneMultiplayer::CorvaneMultiplayer() : CorvaneMultiplayer(website_settings("").http) {}

CorvaneMultiplayer::CorvaneMultiplayer(plume::HttpSettings http, std::shared_ptr<plume::Clock> clock)
    : clock_(clock ? std::move(clock) : plume::system_clock()), http_(std::move(http)) {
    add_signal(CONNECTION_STATE_CHANGED);
    add_signal(ADMISSION_STATE_CHANGED);
    add_signal(RECONCILIATION_REQUESTED);
    for (const auto* signal : {&NETWORK_METRICS_CHANGED, &ALLOCATION_RECEIVED, &AUTHORITATIVE_SNAPSHOT_RECEIVED,
                               &AUTHORITATIVE_DELTA_RECEIVED, &RELIABLE_EVENT_RECEIVED, &CLOUD_EVENT_REQUESTED,
                               &ACHIEVEMENT_EVENT_REQUESTED})
        add_signal(*signal);
    // These callbacks hold a bare this, so they must not be called once the object is gone.
    host_events_.connected = [this](uint32_t) { on_transport_connected(); };
    host_events_.disconnected = [this](uint32_t) { on_transport_lost(); };
    host_events_.received = [this](uint32_t peer_id, const DecodedPacket& packet) {
        // Dropped before the clock is touched, so a packet from another peer cannot make a silent
        // server look alive.
        if (peer_id != WIRE_SERVER_PEER_ID) return;
        // Any decoded packet from the server counts as a sign of life, even one whose call receive
        // ignores.
        last_heard_ms_ = clock_->monotonic_ms();
        receive(packet.call, packet.record);
    };
}

CorvaneMultiplayer::~CorvaneMultiplayer() { host_.close(); }

void CorvaneMultiplayer::enter_tree() {
    set_process(true);
    // Entering the tree again keeps the first ticket client. A second one would connect the
    // handlers again.
    if (tickets_) return;
    tickets_ = std::make_shared<CorvaneRealtimeTicketClient>(http_);
    tickets_->set_name("RealtimeTicketClient");
    add_child(tickets_);
    tickets_->connect(CorvaneRealtimeTicketClient::ALLOCATION_RECEIVED,
                      [this](const plume::Dictionary& reply) { on_allocation_received(reply); });
    tickets_->connect(CorvaneRealtimeTicketClient::ALLOCATION_FAILED,
                      [this](const std::string& message) { on_allocation_failed(message); });
    // Hands over whatever configure stored before the ticket client existed.
    configure_tickets();
}

// Only the link is closed here; the allocation and its token stay held.
void CorvaneMultiplayer::exit_tree() { close_transport(); }

void CorvaneMultiplayer::configure_tickets() {
    if (tickets_) tickets_->configure(api_base_url_, account_token_, game_key_, protocol_version_, preferred_region_);
}

// Left-out options differ: the environment and both rates keep their current values, while the
// region, packet limit and reconnect switch go back to their defaults.
void CorvaneMultiplayer::configure(const plume::Dictionary& o) {
    const std::string env = lowercase_ascii(o.get_string("environment", environment_));
    // Anything but the two known names becomes "sandbox", so a misspelt environment never reaches
    // "live".
    environment_ = env == "sandbox" || env == "live" ? env : "sandbox";
    game_key_ = safe_token(lowercase_ascii(o.get_string("game_key")), 80);
    protocol_version_ = safe_token(o.get_string("protocol_version"), 80);
    api_base_url_ = o.get_string("api_base_url");
    if (!api_base_url_.empty() && api_base_url_.back() == '/') api_base_url_.pop_back();
    account_token_ = trim_white_space(o.get_string("account_token"));
    preferred_region_ = safe_token(lowercase_ascii(o.get_string("preferred_region", "default")), 48);
    tick_rate_ = std::clamp<int64_t>(o.get_int("tick_rate", tick_rate_), 10, 240);
    // The upper bound is the tick rate clamped just above, so the order matters. Asking for 5
    // ticks and 60 snapshots gives 10 and 10.
    snapshot_rate_ = std::clamp<int64_t>(o.get_int("snapshot_rate", snapshot_rate_), 1, tick_rate_);
    max_packet_bytes_ = clamp_max_packet_bytes(o.get_int("max_packet_bytes", DEFAULT_MAX_PACKET_BYTES));
    reconnect_enabled_ = o.get_bool("reconnect_enabled", true);
    configure_tickets();
}

// Passes the new token to the ticket client for its requests; an open link is left as it is.
void CorvaneMultiplayer::update_account_token(std::string_view token) {
    account_token_ = trim_white_space(token);
    configure_tickets();
}

// The transport comes up before admission is decided, so a connected link alone is not enough to
// send gameplay calls.
bool CorvaneMultiplayer::is_ready_for_gameplay() const { return admitted_ && transport_connected_ && host_.is_open(); }

std::string CorvaneMultiplayer::allocation_lobby_id() const { return allocation_.get_string("lobby_id"); }

void CorvaneMultiplayer::set_connection_state(const std::string& state, const std::string& detail) {
    emit(CONNECTION_STATE_CHANGED, state, detail);
}

void CorvaneMultiplayer::set_admission_state(const std::string& state, const std::string& detail) {
    emit(ADMISSION_STATE_CHANGED, state, detail);
}

void CorvaneMultiplayer::emit_metrics() { emit(NETWORK_METRICS_CHANGED, metrics_.snapshot()); }

// An empty id means the last lobby again. The result only says whether the request started; the
// allocation or its failure arrives later through the ticket client's signals.
int CorvaneMultiplayer::allocate_and_connect(std::string_view lobby_id) {
    const std::string id = safe_token(lobby_id.empty() ? std::string_view(last_lobby_id_) : lobby_id, 96);
    last_lobby_id_ = id;
    if (id.empty()) return RESULT_INVALID_PARAMETER;
    // Undoes the switch-off by disconnect_from_server, so a new connection gets retries again.
    reconnect_enabled_ = true;
    set_connection_state("allocating", preferred_region_);
    if (!tickets_) return RESULT_BUSY;
    // The held allocation's id and token go along with the request, so a retry can ask for the
    // same place. Both are blank on a first request or after the proof was voided.
    const int code =
        tickets_->allocate(id, allocation_.get_string("allocation_id"), allocation_.get_string("allocation_token"));
    // Remembers which request is wanted; replies with another serial are treated as late.
    if (code == RESULT_OK) wanted_allocation_serial_ = tickets_->last_request_serial();
    return code;
}

void CorvaneMultiplayer::on_allocation_received(const plume::Dictionary& reply) {
    // Zero means that no allocation is wanted, so it is refused even if the serials should be
    // equal.
    if (tickets_->completing_serial() != wanted_allocation_serial_ || wanted_allocation_serial_ == 0) {
        // The caller left while this was on its way: hold no server place for it.
        ++late_allocations_dropped_;
        tickets_->release(reply.get_string("allocation_id"), reply.get_string("allocation_token"));
        return;
    }
    wanted_allocation_serial_ = 0;
    allocation_ = reply.duplicate(true);
    emit(ALLOCATION_RECEIVED, allocation_);
    if (allocation_.has("lobby_id")) last_lobby_id_ = allocation_.get_string("lobby_id");
    // The allocation token also serves as the resume token, sent with the admission and with each
    // input.
    session_resume_token_ = allocation_.get_string("allocation_token");
    pending_allocation_id_ = allocation_.get_string("allocation_id");
    pending_ticket_ = record_of(allocation_, "ticket").get_string("ticket");
    const plume::Dictionary server = record_of(allocation_, "server");
    const auto endpoint = parse_realtime_endpoint(server.get_string("endpoint"));
    if (!endpoint) {
        schedule_reconnect("invalid_server_endpoint");
        return;
    }
    // Ends the previous link and any lookup still running, so neither can act on the new
    // allocation's connection.
    close_transport();
    // Kept in members because dial may run some frames later, when watch_link gets the lookup's
    // answer.
    dial_port_ = endpoint->port;
    dial_region_ = server.get_string("region_id");
    // A host name is looked up off the frame; an address is dialled at once.
    if (!HostResolver::is_ipv4_literal(endpoint->host)) {
        resolving_ = true;
        resolver_.start(endpoint->host);
        return;
    }
    dial(endpoint->host);
}

void CorvaneMultiplayer::dial(const std::string& address) {
    const int code = host_.connect(address, dial_port_, static_cast<size_t>(max_packet_bytes_));
    if (code != 0) {
        schedule_reconnect("enet_create_client_" + std::to_string(code));
        return;
    }
    // The connect deadline counts from here, so time spent looking up the name is not charged to
    // the handshake.
    dialled_at_ms_ = clock_->monotonic_ms();
    set_connection_state("connecting", dial_region_.empty() ? "default" : dial_region_);
}

void CorvaneMultiplayer::on_allocation_failed(const std::string& message) {
    if (tickets_->completing_action() == "allocate" && tickets_->completing_serial() != wanted_allocation_serial_) {
        return;  // the answer to a request the caller gave up on
    }
    if (tickets_->completing_action() == "allocate") wanted_allocation_serial_ = 0;
    // Forgets the place so that the next attempt asks for a fresh one. Other failures keep it, so
    // the next attempt can still resume. The lobby id survives in both cases.
    if (voids_resume_proof(message)) {
        allocation_ = plume::Dictionary();
        session_resume_token_.clear();
        pending_ticket_.clear();
        pending_allocation_id_.clear();
    }
    schedule_reconnect(message);
}

void CorvaneMultiplayer::on_transport_connected() {
    transport_connected_ = true;
    set_connection_state("transport_connected", allocation_lobby_id());
    // All three are needed for admission. The "admission" prefix of the reason makes
    // schedule_reconnect report "rejected" rather than "interrupted".
    if (pending_ticket_.empty() || pending_allocation_id_.empty() || session_resume_token_.empty()) {
        schedule_reconnect("admission_missing_credentials");
        return;
    }
    set_admission_state("verifying", pending_allocation_id_);
    protocol::AdmissionPayload payload;
    payload.ticket = pending_ticket_;
    payload.allocation_id = pending_allocation_id_;
    payload.allocation_token = session_resume_token_;
    payload.resume_token = session_resume_token_;
    payload.game = game_key_;
    payload.protocol = protocol_version_;
    payload.environment = environment_;
    send_call(WireCall::server_admission, payload.encode());
}

void CorvaneMultiplayer::on_transport_lost() {
    // The flag is read before schedule_reconnect closes the transport and clears it; this tells a
    // lost link from one that never came up.
    schedule_reconnect(transport_connected_ ? "server_disconnected" : "connection_failed");
}

void CorvaneMultiplayer::receive(WireCall call, const plume::Dictionary& record) {
    switch (call) {
        case WireCall::client_admission_result: on_admission_result(record); break;
        case WireCall::client_snapshot: on_snapshot(record); break;
        case WireCall::client_delta: on_delta(record); break;
        case WireCall::client_reliable_event: on_reliable_event(record); break;
        case WireCall::client_pong: on_pong(record); break;
        default: break;  // the server's calls do nothing here
    }
}

void CorvaneMultiplayer::on_admission_result(const plume::Dictionary& record) {
    // A result that breaks its declaration admits nobody.
    protocol::AdmissionResult result;
    protocol::Refusal refusal;
    const bool decoded = protocol::AdmissionResult::decode_into(record, result, refusal);
    if (!decoded || !result.ok) {
        // A result that did not decode, or that gives no reason, is reported as
        // "admission_rejected:unknown".
        const std::string reason = decoded ? result.reason.value_or("") : "";
        schedule_reconnect("admission_rejected:" + (reason.empty() ? std::string("unknown") : reason));
        return;
    }
    admitted_ = true;
    last_heard_ms_ = clock_->monotonic_ms();
    // The retry budget is restored only on admission. A server that accepts connections but
    // refuses the ticket therefore still uses up the attempts.
    reconnect_attempt_ = 0;
    reconnect_next_at_ms_ = 0;
    // Carried over the reset, so the reconnect count covers the whole session while the other
    // figures start afresh with this link.
    const int64_t reconnects = metrics_.reconnects;
    metrics_.reset();
    metrics_.reconnects = reconnects;
    const std::string admitted_id = result.allocation_id.value_or(pending_allocation_id_);
    // The ticket is used up. A later link needs a new allocation reply to supply another.
    pending_ticket_.clear();
    set_admission_state("accepted", admitted_id.empty() ? pending_allocation_id_ : admitted_id);
    set_connection_state("ready", allocation_lobby_id());
}

bool CorvaneMultiplayer::fits(const plume::Dictionary& record) const {
    return record_fits(record, static_cast<size_t>(max_packet_bytes_));
}

void CorvaneMultiplayer::on_snapshot(const plume::Dictionary& snapshot) {
    // The freshness check comes last so that it never sees a record refused for admission or size.
    if (!admitted_ || !fits(snapshot) || !freshness_.accept(snapshot)) return;
    Buffered b{snapshot.get_int("server_time_ms", 0), snapshot.duplicate(true)};
    // Feeds interpolation_pair; beyond the buffer size the oldest entries go first.
    snapshots_.push_back(std::move(b));
    while (snapshots_.size() > SNAPSHOT_BUFFER_SIZE) snapshots_.pop_front();
    emit(AUTHORITATIVE_SNAPSHOT_RECEIVED, snapshot);
    // -1 stands for a missing acknowledgement, so input 0 can still be acknowledged.
    const int64_t ack = snapshot.get_int("ack_input_sequence", -1);
    if (ack >= 0) emit(RECONCILIATION_REQUESTED, snapshot, ack);
}

void CorvaneMultiplayer::on_delta(const plume::Dictionary& delta) {
    // Shares the freshness tracker with snapshots. Deltas are passed on but not buffered, so
    // interpolation works from snapshots alone.
    if (!admitted_ || !fits(delta) || !freshness_.accept(delta)) return;
    metrics_.record_state_packet(delta.get_int("packet_sequence", -1));
    emit_metrics();
    emit(AUTHORITATIVE_DELTA_RECEIVED, delta);
}

// Needs admission and a fitting size, but no freshness check applies to events.
void CorvaneMultiplayer::on_reliable_event(const plume::Dictionary& event) {
    if (admitted_ && fits(event)) emit(RELIABLE_EVENT_RECEIVED, event);
}

void CorvaneMultiplayer::on_pong(const plume::Dictionary& record) {
    if (!admitted_) return;
    protocol::PingRecord pong;
    protocol::Refusal refusal;
    if (!protocol::PingRecord::decode_into(record, pong, refusal) || !pong.sequence) return;
    const int64_t sequence = *pong.sequence;
    const auto it = std::find_if(ping_sent_at_.begin(), ping_sent_at_.end(),
                                 [sequence](const auto& p) { return p.first == sequence; });
    // No entry means the ping was already answered, was pushed out of the list, or was never sent.
    if (it == ping_sent_at_.end()) return;
    const int64_t sent_at = it->second;
    // Removed at once, so a repeated pong is not measured twice.
    ping_sent_at_.erase(it);
    // Both times come from this client's clock, so the server's clock does not matter: sent at
    // 1000 and answered at 1045 gives 45 ms.
    metrics_.record_pong(static_cast<double>(clock_->monotonic_ms() - sent_at), sequence);
    emit_metrics();
}

// False when the record could not be encoded or the host did not take the packet.
bool CorvaneMultiplayer::send_call(WireCall call, const plume::Dictionary& record) {
    const std::vector<uint8_t> packet = encode_packet(call, record);
    if (packet.empty() || !host_.send(WIRE_SERVER_PEER_ID, call, packet)) return false;
    host_.flush();
    return true;
}

// Returns -1 when the link is not ready, else the input's sequence number. The number moves on
// even if the record is too large to send, so a returned number does not prove delivery.
int64_t CorvaneMultiplayer::send_input(const plume::Dictionary& input) {
    if (!is_ready_for_gameplay()) return -1;
    ++input_sequence_;
    metrics_.record_sent();
    // The input is the game's own record: the kit carries it as given.
    protocol::InputPacketOf<protocol::wire::FreeRecord> packet;
    // Nothing here sets the sequence back on a reconnect, so numbers keep rising from one link to
    // the next.
    packet.sequence = input_sequence_;
    packet.tick = local_tick_;
    packet.input = input;
    packet.resume = session_resume_token_;
    const plume::Dictionary record = packet.encode();
    if (fits(record)) send_call(WireCall::server_input, record);
    return input_sequence_;
}

bool CorvaneMultiplayer::send_reliable_event(const plume::Dictionary& event) {
    if (!is_ready_for_gameplay() || !fits(event)) return false;
    return send_call(WireCall::server_reliable_event, event);
}

void CorvaneMultiplayer::request_cloud_event(const plume::Dictionary& event) { emit(CLOUD_EVENT_REQUESTED, event); }

void CorvaneMultiplayer::request_achievement_event(const plume::Dictionary& event) {
    emit(ACHIEVEMENT_EVENT_REQUESTED, event);
}

void CorvaneMultiplayer::record_reconciliation(double error_distance) {
    metrics_.record_reconciliation(error_distance);
    emit_metrics();
}

void CorvaneMultiplayer::send_ping() {
    ++ping_sequence_;
    // Noted before sending, so the entry exists when the pong comes back.
    ping_sent_at_.emplace_back(ping_sequence_, clock_->monotonic_ms());
    metrics_.record_ping_sent();
    protocol::PingRecord ping;
    ping.sequence = ping_sequence_;
    ping.client_time_ms = clock_->monotonic_ms();
    send_call(WireCall::server_ping, ping.encode());
    while (ping_sent_at_.size() > REMEMBERED_PINGS) ping_sent_at_.pop_front();
}

// Finds the buffered snapshots around the delayed render time and how far it lies between them.
// Render time 1000 with delay 100 gives target 900; snapshots at 850 and 950 then give alpha 0.5.
plume::Dictionary CorvaneMultiplayer::interpolation_pair(int64_t render_time_ms, int64_t delay_ms) const {
    const int64_t target = render_time_ms - delay_ms;
    const Buffered* older = nullptr;
    const Buffered* newer = nullptr;
    // Expects server times to rise through the buffer, since it stops at the first snapshot later
    // than the target.
    for (const Buffered& b : snapshots_) {
        if (b.server_time_ms <= target) {
            older = &b;
        } else {
            newer = &b;
            break;
        }
    }
    // Outside the buffered range both ends become the same snapshot: the first for a target before
    // it, the last for a target after it. Alpha is then 0, so nothing is extrapolated.
    if (!snapshots_.empty()) {
        if (!older) older = &snapshots_.front();
        if (!newer) newer = &snapshots_.back();
    }
    const int64_t older_time = older ? older->server_time_ms : target;
    const int64_t newer_time = newer ? newer->server_time_ms : older_time;
    double alpha = 0.0;
    // Also keeps the division away from equal times, as with a single snapshot or an empty buffer.
    if (newer_time > older_time)
        alpha = std::clamp(static_cast<double>(target - older_time) / static_cast<double>(newer_time - older_time), 0.0,
                           1.0);
    plume::Dictionary out;
    out.set("older", older ? older->snapshot : plume::Dictionary());
    out.set("newer", newer ? newer->snapshot : plume::Dictionary());
    out.set("alpha", alpha);
    return out;
}

// Ends the link but leaves the allocation, tokens and retry counters alone, because
// schedule_reconnect relies on them for the next attempt.
void CorvaneMultiplayer::close_transport() {
    resolver_.cancel();
    resolving_ = false;
    transport_connected_ = false;
    admitted_ = false;
    snapshots_.clear();
    // A new link may number its packets afresh, so they must not be judged against the old one's.
    freshness_.reset();
    // Closed by the client itself: no event of the old connection follows.
    host_.close();
}

// The common end of a failed attempt or lost link. It sets a due time and leaves the actual retry
// to process.
void CorvaneMultiplayer::schedule_reconnect(const std::string& reason) {
    metrics_.record_reconnect();
    emit_metrics();
    close_transport();
    set_admission_state(reason.starts_with("admission") ? "rejected" : "interrupted", reason);
    if (!reconnect_enabled_) {
        set_connection_state("disconnected", reason);
        return;
    }
    ++reconnect_attempt_;
    // The attempts are used up: the place is given back and process starts no more, as the counter
    // now lies above its limit.
    if (reconnect_attempt_ > reconnect_max_attempts_) {
        const plume::Dictionary kept = allocation_;
        allocation_ = plume::Dictionary();
        session_resume_token_.clear();
        if (!kept.empty() && tickets_)
            tickets_->release(kept.get_string("allocation_id"), kept.get_string("allocation_token"));
        set_connection_state("failed", reason);
        return;
    }
    // The delay doubles with each attempt: once, twice, then four times the first delay, up to the
    // longest. Limiting the shift to 10 keeps a high attempt count from overflowing it.
    const int64_t delay = std::min<int64_t>(RECONNECT_LONGEST_DELAY_MS,
                                            RECONNECT_FIRST_DELAY_MS << std::min<int64_t>(reconnect_attempt_ - 1, 10));
    reconnect_next_at_ms_ = clock_->monotonic_ms() + delay;
    set_connection_state("reconnecting", reason + " // attempt " + std::to_string(reconnect_attempt_));
}

void CorvaneMultiplayer::disconnect_from_server(bool release) {
    // With retries off, a failure that still arrives ends in "disconnected" instead of starting a
    // new attempt.
    reconnect_enabled_ = false;
    close_transport();
    // A reply to an allocation still in flight is no longer wanted.
    wanted_allocation_serial_ = 0;
    // Has to come before the allocation is cleared, since the release needs its id and token.
    if (release && !allocation_.empty() && tickets_)
        tickets_->release(allocation_.get_string("allocation_id"), allocation_.get_string("allocation_token"));
    allocation_ = plume::Dictionary();
    session_resume_token_.clear();
    pending_ticket_.clear();
    pending_allocation_id_.clear();
    reconnect_attempt_ = 0;
    reconnect_next_at_ms_ = 0;
    set_connection_state("disconnected", "client_request");
}

// The lookup's answer, the handshake's deadline and the admitted link's silence.
void CorvaneMultiplayer::watch_link() {
    // No host is dialled until the name is known, so the checks below wait for the lookup.
    if (resolving_) {
        if (std::optional<HostResolver::Answer> answer = resolver_.poll()) {
            resolving_ = false;
            // A name that does not resolve is a peer that could not be created.
            if (answer->ok) dial(answer->address);
            else schedule_reconnect("enet_create_client_" + std::to_string(WIRE_HOST_BAD_ADDRESS));
        }
        return;
    }
    if (!host_.is_open()) return;
    const int64_t now = clock_->monotonic_ms();
    if (!transport_connected_) {
        // Covers a handshake that neither completes nor reports a failure.
        if (now - dialled_at_ms_ > CONNECT_DEADLINE_MS) schedule_reconnect("connection_failed");
    } else if (admitted_ && now - last_heard_ms_ > SERVER_SILENCE_MS) {
        schedule_reconnect("server_silent");
    }
}

void CorvaneMultiplayer::process(double delta) {
    // Serviced before watch_link, so packets already waiting refresh the last-heard time before
    // silence is judged.
    host_.service(host_events_);
    watch_link();
    // A NaN or infinite frame time would stay in the clocks for good; a negative one would run
    // them backwards.
    if (!std::isfinite(delta) || delta < 0.0) delta = 0.0;
    tick_clock_ += delta;
    const double tick = 1.0 / static_cast<double>(std::max<int64_t>(1, tick_rate_));
    if (tick_clock_ >= tick) {
        // Whole ticks at once: a long frame (a stall, a debugger) must not loop for each one.
        const double ticks = std::floor(tick_clock_ / tick);
        // The remainder carries over. At 20 ticks a second a tick is 0.05 s, so 0.12 s gives 2
        // ticks and leaves 0.02 s.
        tick_clock_ -= ticks * tick;
        local_tick_ += static_cast<int64_t>(ticks);
    }
    if (is_ready_for_gameplay()) {
        ping_clock_ += delta;
        if (ping_clock_ >= 1.0) {
            // Set to zero rather than reduced by a second, so a long frame causes one ping and not
            // a burst.
            ping_clock_ = 0.0;
            send_ping();
        }
    } else if (reconnect_enabled_ && reconnect_attempt_ >= 1 && reconnect_attempt_ <= reconnect_max_attempts_ &&
               clock_->monotonic_ms() >= reconnect_next_at_ms_) {
        // Parked before the request so that later frames do not start another while this one is
        // under way. If the start fails, schedule_reconnect below sets a new due time, which
        // parking afterwards would overwrite.
        reconnect_next_at_ms_ = RECONNECT_PARKED_AT;
        const int code = allocate_and_connect(last_lobby_id_);
        if (code != RESULT_OK) schedule_reconnect("allocation_start_" + std::to_string(code));
    }
}

}  // namespace corvane
