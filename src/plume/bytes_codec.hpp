#pragma once
// The byte encoding of values for network packets: a version byte, then one tagged value. Small
// values live in their tag byte, and a text met again in the same packet is written as its number.
//
//   tag          value                 payload
//   00 / 01 / 02 nil / false / true
//   03           int                   zig-zag LEB128 varint (ints outside -16..47)
//   04           float                 8 bytes IEEE 754 little-endian (no shorter form holds it)
//   05           float                 4 bytes: a 32-bit float holding the value exactly (when no
//                                      decimal form below is as short)
//   06           float                 zig-zag varint: a whole value below 2^24 in magnitude
//   07 / 08 / 09 vector2 / rect2 / color  2 / 4 / 4 floats of 4 bytes little-endian
//   0a           array                 varint count (16 or more), the items
//   0b           dictionary            varint count (16 or more), key value pairs in order
//   0c           text                  varint byte length (32 or more), UTF-8 bytes
//   0d           text seen before      varint number in the packet's text table (64 or more)
//   10 + k       float                 zig-zag varint m: the value m / 10^k, k 1..8, read back
//                                      by one division to the same bits
//   20 + n       float n, whole, 0..31
//   40 + n + 16  int n, -16..47
//   80 + n       text of n bytes, 0..31, the bytes follow
//   a0 + n       array of n items, 0..15
//   b0 + n       dictionary of n entries, 0..15
//   c0 + n       text number n in the packet's text table, 0..63
//
// The text table: every text of 1 to 64 bytes written out in full (keys and values alike) takes
// the next number, up to 1024 of them; a text already in the table is always written as its
// number. Every value has exactly one encoding (the shortest form its kind allows, shortest
// varints, no duplicate keys), so bytes that decode re-encode to the same bytes; a second spelling
// is refused. Object references are not carried. Decoding takes bytes from a peer: it is bounded
// (depth, total size, every count and length checked against the bytes left, room reserved for a
// few items only, the rest as they are read) and refuses with a short reason instead of throwing.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "plume/variant.hpp"

namespace plume {

inline constexpr uint8_t BYTES_FORMAT_VERSION = 3;
// Containers nested deeper than this are refused, both ways.
inline constexpr int BYTES_MAX_DEPTH = 64;
// Texts of this many bytes or fewer join a packet's text table, while it holds fewer than the most.
inline constexpr size_t BYTES_TABLE_TEXT_MAX = 64;
inline constexpr size_t BYTES_TABLE_MAX = 1024;

struct BytesEncodeResult {
    std::vector<uint8_t> bytes;
    std::string error;  // "" when encoded
    bool ok() const { return error.empty(); }
};

// What encode_bytes_append tells besides the bytes.
struct BytesEncodeInfo {
    std::string error;  // "" when encoded
    // At least the value's compact JSON length (json_compact_size), worked out on the way: a record
    // that fits a JSON limit by this bound needs no measuring. SIZE_MAX when it was not worked out
    // (points, rects, colours, keys that are not text).
    size_t json_size_bound = 0;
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
// The same appended to `out` (a buffer kept from packet to packet); on failure `out` is as it was.
BytesEncodeInfo encode_bytes_append(const Variant& value, std::vector<uint8_t>& out);
// The bytes encode_bytes writes for the record {lead_key: lead_text, content_key: value}, made from
// `content`, the value's own encoding (as encode_bytes wrote it), without walking the value again:
// its texts are renumbered after the record's own. False, `out` empty, when `content` is not such
// an encoding or the renumbered table would fill up; the caller then encodes the record itself.
bool encode_bytes_enveloped(std::string_view lead_key, std::string_view lead_text, std::string_view content_key,
                            std::span<const uint8_t> content, std::vector<uint8_t>& out);
// `max_total_bytes` bounds the whole input (the caller's packet limit).
BytesDecodeResult decode_bytes(std::span<const uint8_t> data, size_t max_total_bytes);

// Well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool is_valid_utf8(std::string_view text);

}  // namespace plume
