// libFuzzer target for the byte decoder of values: every packet of a browser peer passes through
// it, so any bytes must give a value or a refusal, never a crash, and a value that was accepted
// must encode back to exactly the bytes it came from (one spelling per value).
//
// The fuzz build makes it a libFuzzer program; the test build replays its corpus (see README).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "plume/bytes_codec.hpp"
#include "plume/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    const plume::BytesDecodeResult r = plume::decode_bytes(input, 65536);
    if (!r.ok()) {
        if (r.error.empty()) std::abort();
        return 0;
    }
    const plume::BytesEncodeResult again = plume::encode_bytes(r.value);
    if (!again.ok() || again.bytes.size() != size || !std::equal(again.bytes.begin(), again.bytes.end(), data))
        std::abort();
    // Whatever a peer sent is measured before it is sent on.
    if (plume::json_compact_size(r.value) != plume::json_write(r.value).size()) std::abort();
    return 0;
}

#include "fuzz_replay.hpp"
