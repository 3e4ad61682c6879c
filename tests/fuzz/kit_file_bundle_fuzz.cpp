// libFuzzer target for the kit's cloud-save bundle check: any reply text from the service, read the
// way the client reads it, never crashes the check, and a bundle that passes names only configured
// files whose texts keep within the limits and hash the same twice.
//
// The fuzz build makes it a libFuzzer program; the test build replays its corpus (see README).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/file_bundle.hpp"
#include "plume/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const plume::JsonParseResult r = plume::json_parse(text, corvane::BUNDLE_REPLY_MAX_DEPTH);
    if (!r.ok) return 0;
    static const std::vector<std::string> files = {"user://profile.json", "user://settings.cfg"};
    if (!corvane::is_valid_bundle(r.value, "fuzz-game", files)) return 0;
    const plume::Dictionary& bundle = r.value.as_dictionary();
    for (const auto& [name, value] : bundle.get("files").as_dictionary()) {
        if (name.str() != files[0] && name.str() != files[1]) std::abort();
        if (value.str().empty() || value.str().size() > corvane::BUNDLE_MAX_BYTES) std::abort();
    }
    if (corvane::bundle_hash(bundle, files) != corvane::bundle_hash(bundle.duplicate(true), files)) std::abort();
    return 0;
}

#include "fuzz_replay.hpp"
