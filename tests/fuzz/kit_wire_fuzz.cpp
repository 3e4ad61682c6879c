// libFuzzer target for the wire's packet decoder: every packet a peer sends passes through it, so
// any bytes must give one call with one keyed record or a refusal, never a crash; an accepted
// packet encodes back to exactly its bytes, and its record can be measured.
//
// The fuzz build makes it a libFuzzer program; the test build replays its corpus (see README).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "kit/wire.hpp"
#include "plume/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    const corvane::DecodedPacket packet = corvane::decode_packet(input, 4096);
    if (!packet.ok()) return 0;
    if (!corvane::wire_call_spec(static_cast<uint8_t>(packet.call))) std::abort();
    const std::vector<uint8_t> again = corvane::encode_packet(packet.call, packet.record);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
    (void)corvane::record_fits(packet.record, 4096);
    return 0;
}

#include "fuzz_replay.hpp"
