/*
 * Wraps OpenSSL's digest, HMAC and random calls so that callers deal in byte vectors and hex text
 * alone. Text overloads view their bytes in place and join the byte versions, and the hex forms
 * pass a digest through to_hex. An error becomes an empty vector, which to_hex turns into an empty
 * string, so one emptiness test covers both forms. No state is kept between calls.
 */
#include "plume/crypto.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <climits>
#include <cstdio>
#include <memory>

namespace plume {

namespace {

std::span<const uint8_t> as_bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Ends the digest in ctx, which takes no more data afterwards. The buffer starts at OpenSSL's
// largest digest size and shrinks to the length reported, 32 bytes for SHA-256.
Bytes finish(EVP_MD_CTX* ctx) {
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx, out.data(), &len) != 1) return {};
    out.resize(len);
    return out;
}

}  // namespace

std::string to_hex(std::span<const uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // High half first: 0xAF splits into 10 and 15, so it gives "af".
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

Bytes sha256(std::span<const uint8_t> data) {
    MdCtx ctx(EVP_MD_CTX_new());
    // The smart pointer frees the context on each early return.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return {};
    if (EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1) return {};
    return finish(ctx.get());
}

Bytes sha256(std::string_view data) { return sha256(as_bytes(data)); }
std::string sha256_hex(std::span<const uint8_t> data) { return to_hex(sha256(data)); }
std::string sha256_hex(std::string_view data) { return to_hex(sha256(as_bytes(data))); }

std::string sha256_file_hex(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    MdCtx ctx(EVP_MD_CTX_new());
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
    uint8_t buf[65536];
    while (ok) {
        const size_t n = std::fread(buf, 1, sizeof buf, f);
        if (n > 0 && EVP_DigestUpdate(ctx.get(), buf, n) != 1) ok = false;
        // A short read means end of file or an error, and only ferror tells them apart. An empty
        // file still gets a digest.
        if (n < sizeof buf) {
            if (std::ferror(f)) ok = false;  // also catches a folder opened as a file
            break;
        }
    }
    std::fclose(f);
    if (!ok) return {};
    return to_hex(finish(ctx.get()));
}

Bytes hmac_sha256(std::span<const uint8_t> key, std::span<const uint8_t> data) {
    // HMAC() takes the key length as an int, so a longer key is refused before the cast could
    // change it.
    if (key.size() > static_cast<size_t>(INT_MAX)) return {};
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int len = 0;
    // HMAC() takes a null key pointer as "no key"; keep an empty key valid.
    static const uint8_t empty = 0;
    const uint8_t* key_ptr = key.empty() ? &empty : key.data();
    if (!HMAC(EVP_sha256(), key_ptr, static_cast<int>(key.size()), data.data(), data.size(), out.data(), &len))
        return {};
    out.resize(len);
    return out;
}

Bytes hmac_sha256(std::string_view key, std::string_view data) { return hmac_sha256(as_bytes(key), as_bytes(data)); }

std::string hmac_sha256_hex(std::span<const uint8_t> key, std::span<const uint8_t> data) {
    return to_hex(hmac_sha256(key, data));
}

std::string hmac_sha256_hex(std::string_view key, std::string_view data) {
    return to_hex(hmac_sha256(as_bytes(key), as_bytes(data)));
}

Bytes random_bytes(size_t count) {
    Bytes out(count);
    // Zero bytes is a valid request with an empty result, so a caller that asks for none cannot
    // tell it from a failure.
    if (count == 0) return out;
    if (count > static_cast<size_t>(INT_MAX) || RAND_bytes(out.data(), static_cast<int>(count)) != 1) return {};
    return out;
}

std::string random_hex(size_t byte_count) {
    if (byte_count == 0) return {};
    return to_hex(random_bytes(byte_count));
}

}  // namespace plume
