#pragma once
// Account passwords, kept only as salted PBKDF2-HMAC-SHA256 hashes (OpenSSL's), written as
// "pbkdf2-sha256$ITERATIONS$SALT$HASH" with the salt and hash in base64url.
#include <string>
#include <string_view>

namespace marrowby::service {

inline constexpr size_t PASSWORD_MIN_CHARACTERS = 8;
inline constexpr size_t PASSWORD_MAX_BYTES = 256;

// A new hash with a fresh salt.
std::string hash_password(std::string_view password);
// Whether `password` gives `stored`; false for an empty or malformed `stored` (the work is done
// all the same, so a name without a password answers as slowly as a wrong password).
bool password_matches(std::string_view password, std::string_view stored);
// "" when the password is acceptable, else what is wrong with it, for the person choosing it.
std::string password_problem(std::string_view password);

}  // namespace marrowby::service
