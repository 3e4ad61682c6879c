// libFuzzer target for the kit's configuration-text rule: any text is judged without crashing, and
// a text that passes holds no object constructor.
//
// The fuzz build makes it a libFuzzer program; the test build replays its corpus (see README).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/file_bundle.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!corvane::is_safe_config_text(text)) return 0;
    for (std::string_view name : {"Object(", "Resource(", "ExtResource(", "SubResource("}) {
        const size_t at = text.find(name);
        if (at != std::string_view::npos) {
            const char before = at > 0 ? text[at - 1] : ' ';
            const bool word = (before >= 'a' && before <= 'z') || (before >= 'A' && before <= 'Z') ||
                              (before >= '0' && before <= '9') || before == '_';
            if (!word) std::abort();
        }
    }
    if (!corvane::is_valid_file_text("user://settings.cfg", text) && !text.empty() &&
        text.size() <= corvane::BUNDLE_MAX_BYTES)
        std::abort();
    return 0;
}

#include "fuzz_replay.hpp"
