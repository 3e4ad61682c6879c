#pragma once
// The byte encoding of values for network packets: a version byte, then one tagged value.
//
//   value   = tag payload
//   nil / false / true           tags 0 / 1 / 2, no payload
//   int                          tag 3, zig-zag LEB128 varint
//   float                        tag 4, 8 bytes IEEE 754 little-endian
//   string                       tag 5, varint byte length, UTF-8 bytes
//   vector2 / rect2 / color      tags 6 / 7 / 8, 2 / 4 / 4 floats of 4 bytes little-endian
//   array                        tag 9, varint count, values
//   dictionary                   tag 10, varint count, key value pairs in the record's order
//
// Every value has exactly one encoding (shortest varints, no duplicate keys), so bytes that decode
// re-encode to the same bytes. Object references are not carried. Decoding takes bytes from a
// peer: it is bounded (depth, total size, every length checked against the bytes left before
// anything is allocated) and refuses with a short reason instead of throwing or crashing.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "plume/variant.hpp"

namespace plume {

inline constexpr uint8_t BYTES_FORMAT_VERSION = 1;
// Containers nested deeper than this are refused, both ways.
inline constexpr int BYTES_MAX_DEPTH = 64;

struct BytesEncodeResult {
    std::vector<uint8_t> bytes;
    std::string error;  // "" when encoded
    bool ok() const { return error.empty(); }
};

struct BytesDecodeResult {
    Variant value;
    std::string error;  // a short reason: "truncated", "bad utf-8", "too deep", ...
    bool ok() const { return error.empty(); }
};

// Refuses object references, non-finite floats, text that is not UTF-8 and nesting past the depth
// limit, so whatever encodes also decodes.
BytesEncodeResult encode_bytes(const Variant& value);
// `max_total_bytes` bounds the whole input (the caller's packet limit).
BytesDecodeResult decode_bytes(std::span<const uint8_t> data, size_t max_total_bytes);

// Well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool is_valid_utf8(std::string_view text);

}  // namespace plume
