#pragma once
// Hashes, HMAC and secure random bytes (OpenSSL). Hex is lowercase. Failures give empty results.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plume {

using Bytes = std::vector<uint8_t>;

std::string to_hex(std::span<const uint8_t> bytes);

Bytes sha256(std::span<const uint8_t> data);
Bytes sha256(std::string_view data);
std::string sha256_hex(std::span<const uint8_t> data);
std::string sha256_hex(std::string_view data);
// Streams the file; "" when it cannot be read.
std::string sha256_file_hex(const std::string& path);

Bytes hmac_sha256(std::span<const uint8_t> key, std::span<const uint8_t> data);
Bytes hmac_sha256(std::string_view key, std::string_view data);
std::string hmac_sha256_hex(std::span<const uint8_t> key, std::span<const uint8_t> data);
std::string hmac_sha256_hex(std::string_view key, std::string_view data);

// Cryptographically secure; empty when the generator fails.
Bytes random_bytes(size_t count);
// Hex of `byte_count` random bytes (2 * byte_count characters); "" on failure.
std::string random_hex(size_t byte_count);

}  // namespace plume
