/*
 * Cuts reasons, trims and measures secrets, and turns bytes or text into forms that fit a request.
 * The functions keep no state between calls. The base64url encoder and decoder must agree on the
 * alphabet and on zero spare bits, or the decoder refuses what the encoder wrote.
 */
#include "kit/kit_common.hpp"

#include "plume/format.hpp"

namespace corvane {

namespace {

// A character's position is its 6-bit value; base64url_value is the inverse and must change with
// it.
constexpr char BASE64URL[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The result points into the caller's text and lives no longer than it; text of white space alone
// gives an empty view.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
    return s;
}

int base64url_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

}  // namespace

std::string cut_reason(std::string_view reason) { return plume::utf8_substr(reason, 0, REASON_MAX_CHARACTERS); }

std::string secret_key_text(std::string_view secret) { return std::string(trimmed(secret)); }

// Measured after the same trimming as secret_key_text, so padding with spaces cannot lift a short
// secret to the minimum.
bool secret_is_usable(std::string_view secret) { return plume::utf8_length(trimmed(secret)) >= MIN_SECRET_CHARACTERS; }

std::string base64url_encode(std::span<const uint8_t> bytes) {
    std::string out;
    // The unpadded length, rounded up: 1 byte gives 6 / 3 = 2 characters, 2 bytes give 10 / 3 = 3,
    // 3 bytes give 14 / 3 = 4.
    out.reserve((bytes.size() * 4 + 2) / 3);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += BASE64URL[v >> 18];
        out += BASE64URL[(v >> 12) & 63];
        out += BASE64URL[(v >> 6) & 63];
        out += BASE64URL[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest == 1) {
        const uint32_t v = uint32_t{bytes[i]} << 16;
        out += BASE64URL[v >> 18];
        out += BASE64URL[(v >> 12) & 63];
    } else if (rest == 2) {
        const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8);
        out += BASE64URL[v >> 18];
        out += BASE64URL[(v >> 12) & 63];
        out += BASE64URL[(v >> 6) & 63];
    }
    return out;
}

std::string base64url_encode(std::string_view bytes) {
    return base64url_encode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<uint8_t>> base64url_decode(std::string_view text) {
    // A lone character past whole groups of four cannot carry a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(text.size() * 3 / 4);
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        const int v = base64url_value(c);
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        // "Zg" is 25 and 32: acc becomes 1632 with 12 bits, 1632 >> 4 gives the byte 102 and 0 is
        // left over. "Zh" leaves 1 and is refused below.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
            acc &= (1u << bits) - 1;
        }
    }
    // The unused low bits of the last character must be zero, so each text has one spelling.
    if (acc != 0) return std::nullopt;
    return out;
}

std::string percent_encode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Unsigned, because a negative char would index HEX out of range; the bytes C3 A9 become
        // "%C3%A9".
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

}  // namespace corvane
