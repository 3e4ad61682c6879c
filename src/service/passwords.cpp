/*
 * Turns a password into a storable string by running PBKDF2 over a fresh random salt, and checks
 * one by repeating the run with the salt and iteration count read back from that string. Hashing
 * and checking share one derivation, and the writer's four parts joined by "$" are what the
 * checker splits. No state is kept between calls. The rules for choosing a password are separate:
 * neither hashing nor checking applies them.
 */
#include "service/passwords.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "kit/kit_common.hpp"
#include "plume/bytes_codec.hpp"
#include "plume/crypto.hpp"
#include "service/service_db.hpp"

namespace marrowby::service {

namespace {

constexpr std::string_view SCHEME = "pbkdf2-sha256";
// The current recommendation for PBKDF2-HMAC-SHA256.
constexpr int ITERATIONS = 600000;
// Stored hashes are read with at most this many, so a planted row cannot stall a worker.
constexpr long MAX_ITERATIONS = 5000000;
constexpr size_t SALT_BYTES = 16;
// Stored hashes of any other length are refused, so changing this locks out every existing
// password.
constexpr size_t HASH_BYTES = 32;

std::vector<uint8_t> derive(std::string_view password, const std::vector<uint8_t>& salt, int iterations) {
    std::vector<uint8_t> out(HASH_BYTES);
    if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), salt.data(), int(salt.size()), iterations,
                          EVP_sha256(), int(out.size()), out.data()) != 1) {
        throw StorageError("the password hash failed");
    }
    return out;
}

// Base64url never contains "$", so the parts split again without escaping.
std::string format(const std::vector<uint8_t>& salt, int iterations, const std::vector<uint8_t>& hash) {
    return std::string(SCHEME) + "$" + std::to_string(iterations) + "$" + corvane::base64url_encode(salt) + "$" +
           corvane::base64url_encode(hash);
}

}  // namespace

std::string hash_password(std::string_view password) {
    const plume::Bytes raw = plume::random_bytes(SALT_BYTES);
    if (raw.size() != SALT_BYTES) throw StorageError("the random generator failed");
    const std::vector<uint8_t> salt(raw.begin(), raw.end());
    return format(salt, ITERATIONS, derive(password, salt, ITERATIONS));
}

bool password_matches(std::string_view password, std::string_view stored) {
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t end = stored.find('$', start);
        // On the last part `end` is npos and substr clamps the length to what is left. An empty
        // `stored` gives one empty part and ends up unusable.
        parts.push_back(stored.substr(start, end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    std::optional<std::vector<uint8_t>> salt, hash;
    long iterations = 0;
    // Eight digits at most keep strtol in range before the limit below is applied.
    if (parts.size() == 4 && parts[0] == SCHEME && !parts[1].empty() && parts[1].size() <= 8 &&
        parts[1].find_first_not_of("0123456789") == std::string_view::npos) {
        iterations = std::strtol(std::string(parts[1]).c_str(), nullptr, 10);
        salt = corvane::base64url_decode(parts[2]);
        hash = corvane::base64url_decode(parts[3]);
    }
    const bool usable =
        salt && hash && !salt->empty() && hash->size() == HASH_BYTES && iterations > 0 && iterations <= MAX_ITERATIONS;
    if (!usable) {
        // Same cost as a real check, so the answer's time does not tell the two apart.
        derive(password, std::vector<uint8_t>(SALT_BYTES, 0), ITERATIONS);
        return false;
    }
    const std::vector<uint8_t> got = derive(password, *salt, int(iterations));
    // Compares in constant time; `usable` has already made sure that both sides hold HASH_BYTES.
    return CRYPTO_memcmp(got.data(), hash->data(), HASH_BYTES) == 0;
}

std::string password_problem(std::string_view password) {
    if (!plume::is_valid_utf8(password)) return "The password is not valid text.";
    size_t characters = 0;
    // Counts every byte that is not a UTF-8 continuation, so "é" (C3 A9) is one character.
    for (char c : password) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (characters < PASSWORD_MIN_CHARACTERS) return "Choose a password of at least 8 characters.";
    if (password.size() > PASSWORD_MAX_BYTES) return "Choose a password of at most 256 bytes.";
    return "";
}

}  // namespace marrowby::service
