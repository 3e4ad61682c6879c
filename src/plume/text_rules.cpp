/*
 * Cleans a text into a token of allowed ASCII characters and hashes a text's bytes, both without
 * regard to locale.
 */
#include "plume/text_rules.hpp"

namespace plume {

namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string safe_token(std::string_view text, size_t max_length) {
    while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
    std::string out;
    for (const char c : text) {
        // Counts kept characters, not read ones: "a b/c" with a limit of 2 gives "ab".
        if (out.size() >= max_length) break;
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == ':' || c == '-';
        if (keep) out.push_back(c);
    }
    return out;
}

uint32_t fnv1a_32(std::string_view text) {
    uint32_t h = 2166136261u;
    for (const char c : text) {
        // Without the cast a byte such as 0xC3 could sign-extend and flip the upper 24 bits of h.
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    return h;
}

}  // namespace plume
