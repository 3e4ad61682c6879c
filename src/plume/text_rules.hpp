#pragma once
// Small text rules that modules on both sides of a connection share, so each side cleans and
// hashes a text the same way.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plume {

// Ids, keys and regions as they are kept: white space trimmed, then only ASCII letters, digits,
// ".", "_", ":" and "-" kept in order (case kept), cut to `max_length`. Letters count only when
// they are ASCII: a character whose lower-case form happens to be a letter (the Kelvin sign) is
// dropped with the rest.
std::string safe_token(std::string_view text, size_t max_length);

// The 32-bit FNV-1a hash of the bytes of `text`.
uint32_t fnv1a_32(std::string_view text);

}  // namespace plume
