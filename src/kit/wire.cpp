/*
 * Defines the nine calls of the wire and turns a record into a packet and back. A call's number
 * leads the packet and also picks its entry in the call table and its handler slot, so numbers,
 * table order and slots must agree. A sender encodes and then asks record_fits(); a receiver runs
 * decode_packet() and passes the result to WireCallTable::dispatch(). StateFreshness stands apart
 * and judges state records by their sequence.
 */
#include "kit/wire.hpp"

#include <algorithm>

#include "plume/bytes_codec.hpp"
#include "plume/json.hpp"

namespace corvane {

namespace {

// Entries stand in the order of their call numbers, because lookups index by number minus one:
// client_delta is 7 and sits at index 6. Swapping two rows would give calls the wrong channel and
// reliability.
constexpr std::array<WireCallSpec, WIRE_CALL_COUNT> CALLS = {{
    {WireCall::server_admission, "server_admission", CHANNEL_RELIABLE, true, true},
    {WireCall::server_input, "server_input", CHANNEL_STATE, false, true},
    {WireCall::server_reliable_event, "server_reliable_event", CHANNEL_RELIABLE, true, true},
    {WireCall::server_ping, "server_ping", CHANNEL_DIAGNOSTICS, false, true},
    {WireCall::client_admission_result, "client_admission_result", CHANNEL_RELIABLE, true, false},
    {WireCall::client_snapshot, "client_snapshot", CHANNEL_STATE, true, false},
    {WireCall::client_delta, "client_delta", CHANNEL_STATE, false, false},
    {WireCall::client_reliable_event, "client_reliable_event", CHANNEL_RELIABLE, true, false},
    {WireCall::client_pong, "client_pong", CHANNEL_DIAGNOSTICS, false, false},
}};

// The call must be one of the nine enumerators; a value of 0 would wrap to a huge index.
size_t index_of(WireCall call) { return static_cast<size_t>(call) - 1; }

}  // namespace

// 1000 becomes 4096, 300000 becomes 262144, and 65536 stays as it is.
int64_t clamp_max_packet_bytes(int64_t bytes) { return std::clamp(bytes, MIN_MAX_PACKET_BYTES, MAX_MAX_PACKET_BYTES); }

const std::array<WireCallSpec, WIRE_CALL_COUNT>& wire_calls() { return CALLS; }

// Takes a raw byte from the wire, hence the range check that the overload for WireCall does
// without.
const WireCallSpec* wire_call_spec(uint8_t number) {
    if (number < 1 || number > WIRE_CALL_COUNT) return nullptr;
    return &CALLS[number - 1];
}

const WireCallSpec& wire_call_spec(WireCall call) { return CALLS[index_of(call)]; }

bool record_fits(const plume::Dictionary& record, size_t limit) {
    return plume::json_compact_size(plume::Variant(record), limit) <= limit;
}

size_t wire_packet_limit(size_t max_record_bytes) { return 2 + 3 * max_record_bytes; }

bool encode_packet_into(WireCall call, const plume::Dictionary& record, std::vector<uint8_t>& out,
                        size_t& json_size_bound) {
    out.clear();
    out.push_back(static_cast<uint8_t>(call));
    const plume::BytesEncodeInfo info = plume::encode_bytes_append(plume::Variant(record), out);
    if (!info.ok()) {
        // A failed encoding may have left a partial record behind the call byte, so the buffer is
        // emptied again; json_size_bound keeps its earlier value.
        out.clear();
        return false;
    }
    json_size_bound = info.json_size_bound;
    return true;
}

bool record_fits(const EncodedRecord& encoded, size_t limit) {
    // The bound is never below the real size, so a bound within the limit settles it without
    // counting. With a bound of 70000 and a limit of 65536 the record itself is measured and may
    // still fit.
    if (encoded.json_size_bound <= limit) return true;
    return encoded.record != nullptr && record_fits(*encoded.record, limit);
}

std::vector<uint8_t> encode_packet(WireCall call, const plume::Dictionary& record) {
    std::vector<uint8_t> out;
    out.reserve(256);
    size_t bound = 0;
    if (!encode_packet_into(call, record, out, bound)) return {};
    return out;
}

// On failure only the error is set: the call keeps its default, server_admission, so ok() must be
// checked before the call is used.
DecodedPacket decode_packet(std::span<const uint8_t> data, size_t max_record_bytes) {
    DecodedPacket packet;
    if (data.empty()) {
        packet.error = "empty";
        return packet;
    }
    const WireCallSpec* call_entry = wire_call_spec(data[0]);
    if (!call_entry) {
        packet.error = "unknown call";
        return packet;
    }
    // A record limit of 65536 gives 2 + 3 * 65536 = 196610 bytes for the whole packet.
    const size_t limit = wire_packet_limit(max_record_bytes);
    if (data.size() > limit) {
        packet.error = "too large";
        return packet;
    }
    plume::BytesDecodeResult decoded = plume::decode_bytes(data.subspan(1), limit);
    if (!decoded.ok()) {
        packet.error = decoded.error;
        return packet;
    }
    if (!decoded.value.is_dictionary()) {
        packet.error = "not a keyed record";
        return packet;
    }
    packet.call = call_entry->call;
    packet.record = decoded.value.as_dictionary();
    return packet;
}

// Each slot starts with a handler that does nothing, so dispatch() returns true for a call nobody
// has registered. It returns false for a packet that failed to decode or a slot given an empty
// function.
WireCallTable::WireCallTable() {
    for (auto& h : handlers_) h = [](uint32_t, const plume::Dictionary&) {};
}

void WireCallTable::handle(WireCall call, Handler handler) { handlers_[index_of(call)] = std::move(handler); }

bool WireCallTable::dispatch(uint32_t peer_id, const DecodedPacket& packet) const {
    if (!packet.ok()) return false;
    const Handler& h = handlers_[index_of(packet.call)];
    if (!h) return false;
    h(peer_id, packet.record);
    return true;
}

// Sequences 5, 7, 6, 7 give fresh, fresh, stale, fresh, and the highest stays 7. A record without
// the key passes and leaves the highest alone.
bool StateFreshness::accept(const plume::Dictionary& packet) {
    const int64_t sequence = packet.has("state_sequence") ? packet.get_int("state_sequence", -1) : -1;
    if (sequence < 0) return true;
    if (highest_ && sequence < *highest_) return false;
    highest_ = highest_ ? std::max(*highest_, sequence) : sequence;
    return true;
}

}  // namespace corvane
