// libFuzzer target for the record-size measure: for any record read from JSON text, the size
// counted without writing equals the length of the written text, and a count stopped at any limit
// below that size ends above the limit (an over-limit record is never measured as fitting).
//
// The fuzz build makes it a libFuzzer program; the test build replays its corpus (see README).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plume/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const plume::JsonParseResult r = plume::json_parse(text);
    if (!r.ok) return 0;
    const size_t written = plume::json_write(r.value).size();
    if (plume::json_compact_size(r.value) != written) std::abort();
    if (plume::json_compact_size(r.value, written) != written) std::abort();
    // The limit taken from the input's first byte, so the fuzzer explores where counts stop.
    const size_t limit = size ? data[0] % (written + 1) : 0;
    if (limit < written && plume::json_compact_size(r.value, limit) <= limit) std::abort();
    return 0;
}

#include "fuzz_replay.hpp"
