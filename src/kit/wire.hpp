#pragma once
// The realtime wire between the kit's client and its dedicated-server listener: nine calls on a
// three-channel reliable-UDP host. One packet is one call: its number (one byte) followed by one
// keyed record in plume's byte encoding.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plume/variant.hpp"

namespace corvane {

inline constexpr int CHANNEL_RELIABLE = 0;
inline constexpr int CHANNEL_STATE = 1;
inline constexpr int CHANNEL_DIAGNOSTICS = 2;
inline constexpr int CHANNEL_COUNT = 3;

// A record's size is its compact JSON length in UTF-8 bytes; equal to the limit passes.
inline constexpr int64_t DEFAULT_MAX_PACKET_BYTES = 65536;
inline constexpr int64_t MIN_MAX_PACKET_BYTES = 4096;
inline constexpr int64_t MAX_MAX_PACKET_BYTES = 262144;
int64_t clamp_max_packet_bytes(int64_t bytes);

// The call numbers on the wire; fixed, never reused.
enum class WireCall : uint8_t {
    server_admission = 1,
    server_input = 2,
    server_reliable_event = 3,
    server_ping = 4,
    client_admission_result = 5,
    client_snapshot = 6,
    client_delta = 7,
    client_reliable_event = 8,
    client_pong = 9,
};
inline constexpr size_t WIRE_CALL_COUNT = 9;

struct WireCallSpec {
    WireCall call;
    std::string_view name;
    int channel;
    bool reliable;        // else unreliable, sequenced: an older packet than one delivered is dropped
    bool runs_on_server;  // else it runs on the client
};
const std::array<WireCallSpec, WIRE_CALL_COUNT>& wire_calls();
// nullptr for a number outside the table.
const WireCallSpec* wire_call_spec(uint8_t number);
const WireCallSpec& wire_call_spec(WireCall call);

// True when the record's compact JSON is at most `limit` bytes (counting stops past it).
bool record_fits(const plume::Dictionary& record, size_t limit);

// A record encoded once for sending: its packet (the call's number and the encoding) and what the
// encoding told of its compact JSON size. The record stays beside it for the exact measure, taken
// only when that bound is above the limit.
struct EncodedRecord {
    WireCall call = WireCall::client_delta;
    const plume::Dictionary* record = nullptr;
    std::span<const uint8_t> packet;
    size_t json_size_bound = SIZE_MAX;
};
// Encodes the call and the record into `out` (emptied first, its room kept); false when the
// record cannot be encoded. The record's own encoding is out.size() - 1 bytes.
bool encode_packet_into(WireCall call, const plume::Dictionary& record, std::vector<uint8_t>& out,
                        size_t& json_size_bound);
// record_fits for an encoded record: the bound decides when it can.
bool record_fits(const EncodedRecord& encoded, size_t limit);

// The largest packet a host takes for a record limit: the call byte, the version byte and the
// record's encoding. An encoding outgrows its JSON by at most 3/2 (a float only 8 bytes hold:
// "1e-09," is six bytes of text and nine encoded), so three times the limit bounds every record
// that can fit.
size_t wire_packet_limit(size_t max_record_bytes);

// The call number and the encoded record; empty when the record cannot be encoded.
std::vector<uint8_t> encode_packet(WireCall call, const plume::Dictionary& record);

struct DecodedPacket {
    WireCall call = WireCall::server_admission;
    plume::Dictionary record;
    std::string error;  // "" when the packet holds one known call and one keyed record
    bool ok() const { return error.empty(); }
};
// Refuses an empty packet, an unknown call number, bytes over wire_packet_limit(max_record_bytes),
// a bad encoding and a value that is not a keyed record. It does not apply the size rule: pings
// pass whatever their size.
DecodedPacket decode_packet(std::span<const uint8_t> data, size_t max_record_bytes);

// Both ends hold the whole call set; a side's copy of a call that the other side runs does
// nothing. Handlers get the sender's peer id and the record.
class WireCallTable {
public:
    using Handler = std::function<void(uint32_t peer_id, const plume::Dictionary& record)>;
    WireCallTable();
    void handle(WireCall call, Handler handler);
    // Runs the call's handler; false when it has none.
    bool dispatch(uint32_t peer_id, const DecodedPacket& packet) const;

private:
    std::array<Handler, WIRE_CALL_COUNT> handlers_;
};

// The client's freshness rule for state packets: "state_sequence" (absent: -1); a negative one
// is always fresh, one lower than the highest accepted since the last transport close is stale,
// equal passes.
class StateFreshness {
public:
    // True when fresh; a fresh packet raises the highest accepted.
    bool accept(const plume::Dictionary& packet);
    // Every transport close.
    void reset() { highest_.reset(); }
    std::optional<int64_t> highest() const { return highest_; }

private:
    std::optional<int64_t> highest_;
};

}  // namespace corvane
