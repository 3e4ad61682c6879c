/*
 * Drives a single transport connection by hand and keeps whatever comes back over it. Sends go out
 * at once, but arrivals, connects and drops are only noticed inside pump(), which turns transport
 * events into the lists and timestamps the accessors read. A test therefore connects, then pumps
 * repeatedly, usually through pump_until(), before it looks at any result.
 */
#include "support/raw_wire_client.hpp"

#include "support/real_time_wait.hpp"

#include <thread>

namespace marrowby::testing {

namespace {

int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool RawWireClient::connect(int port, size_t max_record_bytes, const std::string& from) {
    // A reconnect starts with no calls and no drop, but raw_ is left alone, so keep_raw_packets()
    // may come before connect().
    received_.clear();
    dropped_ = false;
    connected_at_ms_ = dropped_at_ms_ = -1;
    return host_.connect("127.0.0.1", port, max_record_bytes, from) == 0;
}

bool RawWireClient::send(corvane::WireCall call, const plume::Dictionary& record) {
    const std::vector<uint8_t> packet = corvane::encode_packet(call, record);
    const bool sent = host_.send(corvane::WIRE_SERVER_PEER_ID, call, packet);
    host_.flush();
    return sent;
}

bool RawWireClient::send_raw(int channel, bool reliable, const std::vector<uint8_t>& bytes) {
    const bool sent = host_.send_raw(corvane::WIRE_SERVER_PEER_ID, channel, reliable, bytes);
    host_.flush();
    return sent;
}

bool RawWireClient::send_text(const std::string& text) {
    return send_raw(0, true, std::vector<uint8_t>(text.begin(), text.end()));
}

plume::Dictionary RawWireClient::admission_payload(const std::string& ticket, const std::string& allocation_id,
                                                   const std::string& allocation_token) {
    plume::Dictionary payload;
    payload.set("ticket", ticket);
    payload.set("allocation_id", allocation_id);
    payload.set("allocation_token", allocation_token);
    payload.set("resume_token", allocation_token);
    payload.set("game", "marrowby");
    payload.set("protocol", "marrowby-v1");
    payload.set("environment", "sandbox");
    return payload;
}

void RawWireClient::pump() {
    corvane::WireHost::Events events;
    // Both times are taken when pump() handles the event, so a client pumped rarely records them
    // late.
    events.connected = [this](uint32_t) { connected_at_ms_ = steady_ms(); };
    events.disconnected = [this](uint32_t) {
        dropped_ = true;
        dropped_at_ms_ = steady_ms();
    };
    events.received = [this](uint32_t, const corvane::DecodedPacket& packet) {
        received_.push_back({packet.call, packet.record});
    };
    if (raw_) {
        events.raw_received = [this](uint32_t, std::span<const uint8_t> bytes) {
            // The span only views the packet's bytes, so they are copied into a string of their
            // own.
            texts_.emplace_back(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        };
    }
    host_.service(events);
}

std::vector<plume::Dictionary> RawWireClient::records(corvane::WireCall call) const {
    std::vector<plume::Dictionary> out;
    for (const auto& r : received_)
        if (r.call == call) out.push_back(r.record);
    return out;
}

bool pump_until(const std::function<bool()>& done, const std::function<void()>& step, int timeout_ms) {
    // frames_until() takes the step first and the condition second, and it asks `done` before the
    // first step: a condition that already holds runs no step.
    return frames_until(step, done, timeout_ms, 1);
}

}  // namespace marrowby::testing
