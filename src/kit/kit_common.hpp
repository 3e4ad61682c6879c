#pragma once
// The kit's small shared rules: result codes, safe tokens, the secret rule and the text encodings
// of its requests.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plume/text_rules.hpp"

namespace corvane {

// What an operation that starts work returns; transport and HTTP codes pass through beside them.
enum ResultCode : int {
    RESULT_OK = 0,
    RESULT_NOT_CONFIGURED = 3,
    RESULT_NOT_AUTHORISED = 4,
    RESULT_INVALID_DATA = 30,
    RESULT_INVALID_PARAMETER = 31,
    RESULT_BUSY = 44,
};

// Refusal and failure reasons travel cut to this many characters.
inline constexpr size_t REASON_MAX_CHARACTERS = 160;
// `reason` cut to REASON_MAX_CHARACTERS code points.
std::string cut_reason(std::string_view reason);

// Ids, keys and regions as the kit keeps them: the engine's safe token.
using plume::safe_token;

// Signing secrets shorter than this many characters after trimming count as missing.
inline constexpr size_t MIN_SECRET_CHARACTERS = 48;
bool secret_is_usable(std::string_view secret);
// The secret as it is keyed: trimmed of surrounding white space (a secret file's line break).
std::string secret_key_text(std::string_view secret);

// RFC 4648 section 5 alphabet ("-" and "_"), no "=" padding.
std::string base64url_encode(std::span<const uint8_t> bytes);
std::string base64url_encode(std::string_view bytes);
// Strict: only the alphabet, no padding, no stray bits; nullopt otherwise.
std::optional<std::vector<uint8_t>> base64url_decode(std::string_view text);

// Percent-encoding for a query value: everything but ASCII letters, digits, "-", ".", "_" and "~"
// as "%XX" (upper-case hexadecimal) of its UTF-8 bytes.
std::string percent_encode(std::string_view text);

}  // namespace corvane
