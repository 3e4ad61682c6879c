// libFuzzer target for the byte decoder of values: every packet of a browser peer passes through
// it, so any bytes must give a value or a refusal, never a crash, and a value that was accepted
// must encode back to exactly the bytes it came from (one spelling per value), with a bound of its
// JSON size that holds. An envelope made from any bytes is refused or is the envelope's own
// encoding.
//
// The fuzz build makes it a libFuzzer program; the test build replays its corpus (see README).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "plume/bytes_codec.hpp"
#include "plume/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    const plume::BytesDecodeResult r = plume::decode_bytes(input, 65536);
    std::vector<uint8_t> enveloped;
    const bool reseated = plume::encode_bytes_enveloped("type", "delta", "payload", input, enveloped);
    if (reseated && r.ok()) {
        const plume::BytesEncodeResult whole =
            plume::encode_bytes(plume::Dictionary{{"type", "delta"}, {"payload", r.value}});
        if (whole.bytes != enveloped) std::abort();
    }
    if (!reseated && !enveloped.empty()) std::abort();
    if (!r.ok()) {
        if (r.error.empty()) std::abort();
        return 0;
    }
    std::vector<uint8_t> again;
    const plume::BytesEncodeInfo info = plume::encode_bytes_append(r.value, again);
    if (!info.ok() || again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
    // Whatever a peer sent is measured before it is sent on; the encoding's bound is never short.
    const size_t json = plume::json_compact_size(r.value);
    if (json != plume::json_write(r.value).size() || info.json_size_bound < json) std::abort();
    return 0;
}

#include "fuzz_replay.hpp"
