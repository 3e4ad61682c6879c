// libFuzzer target for the JSON reader and the network value codec: saves, packs and every packet
// from a peer pass through them, so any bytes must give a value or a refusal, never a crash, and a
// value that was read must write and read back equal.
//
// The fuzz build makes it a libFuzzer program; the test build replays its corpus (see README).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "game/networking.hpp"
#include "plume/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const plume::JsonParseResult r = plume::json_parse(text);
    if (!r.ok) return 0;
    const std::string written = plume::json_write(r.value);
    const plume::JsonParseResult again = plume::json_parse(written);
    // Every number reads back as a float and non-finite ones write as null, so compare the texts.
    if (!again.ok || plume::json_write(again.value) != written) std::abort();
    (void)plume::json_write_canonical(r.value);
    (void)plume::json_write_pretty(r.value);

    const plume::Variant decoded = marrowby::MarrowbyNetworking::decode_variant(r.value);
    const plume::Variant encoded = marrowby::MarrowbyNetworking::encode_variant(decoded);
    (void)plume::json_write(encoded);
    (void)decoded.to_string();
    return 0;
}

#include "fuzz_replay.hpp"
