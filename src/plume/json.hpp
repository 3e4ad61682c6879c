#pragma once
// JSON text <-> Variant. Objects keep their key order; every number reads back as a float.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "plume/variant.hpp"

namespace plume {

struct JsonParseResult {
    Variant value;
    bool ok = false;
    std::string error;  // "line 3, column 7: expected ':'" when !ok
    int error_line = 0;
};

// Untrusted text is refused past this nesting depth instead of exhausting the stack.
constexpr int JSON_MAX_DEPTH = 256;

JsonParseResult json_parse(std::string_view text, int max_depth = JSON_MAX_DEPTH);
// The parsed value, or null when the text is not valid JSON.
Variant json_parse_value(std::string_view text);

// Compact text. Kinds JSON lacks (points, rects, colours, objects) are written as their text form;
// non-finite numbers as null.
std::string json_write(const Variant& value);
// The byte length json_write(value) would have, without writing it: the record-size measure of
// every send. Once the count passes `stop_above` it stops and returns some value above it, so a
// limit check costs no more than the limit.
size_t json_compact_size(const Variant& value, size_t stop_above = SIZE_MAX);
// The byte length of a text written as a JSON string, quotes and escapes included.
size_t json_text_size(std::string_view text);
// Pretty text with `indent` per level (for files people read).
std::string json_write_pretty(const Variant& value, std::string_view indent = "\t");
// Compact text with object keys sorted: equal records give equal bytes (signatures, comparisons).
std::string json_write_canonical(const Variant& value);

}  // namespace plume
