/*
 * Signs JSON POSTs with a shared secret and checks such signatures on arrival. Both sides compute
 * the HMAC through request_signature, so a change to its message layout reaches signer and
 * verifier together. When sending, a missing nonce leads to empty headers and then to no request
 * at all, so the failure does not turn into an unsigned POST. When receiving, verify runs its
 * checks in a fixed order and touches the nonce store last.
 */
#include "kit/signed_request.hpp"

#include <openssl/crypto.h>

#include <charconv>

#include "kit/kit_common.hpp"
#include "plume/crypto.hpp"

namespace corvane {

std::string make_request_nonce() {
    const plume::Bytes bytes = plume::random_bytes(SIGNED_NONCE_BYTES);
    return bytes.size() == SIGNED_NONCE_BYTES ? base64url_encode(bytes) : std::string();
}

// The newlines keep the fields apart: without them server "a1" at "700" and server "a" at "1700"
// would give the same message. The 3 in the reserve is for these newlines.
std::string request_signature(std::string_view secret, std::string_view server_id, std::string_view timestamp,
                              std::string_view nonce, std::string_view body) {
    std::string message;
    message.reserve(server_id.size() + timestamp.size() + nonce.size() + body.size() + 3);
    message.append(server_id).append("\n").append(timestamp).append("\n").append(nonce).append("\n").append(body);
    return base64url_encode(plume::hmac_sha256(secret_key_text(secret), message));
}

plume::HttpHeaders signed_request_headers(std::string_view secret, std::string_view server_id, std::string_view body,
                                          int64_t unix_seconds, std::string_view nonce) {
    if (!secret_is_usable(secret) || nonce.empty()) return {};
    // One text serves both the header and the signature, since the verifier signs the timestamp as
    // it was received.
    const std::string timestamp = std::to_string(unix_seconds);
    return {
        {"Accept", "application/json"},
        {"Content-Type", "application/json"},
        {std::string(SIGNED_TIMESTAMP_HEADER), timestamp},
        {std::string(SIGNED_NONCE_HEADER), std::string(nonce)},
        {std::string(SIGNED_SERVER_HEADER), std::string(server_id)},
        {std::string(SIGNED_SIGNATURE_HEADER), request_signature(secret, server_id, timestamp, nonce, body)},
    };
}

plume::HttpHeaders signed_request_headers(std::string_view secret, std::string_view server_id, std::string_view body,
                                          int64_t unix_seconds) {
    // Tested here as well, so that no random bytes are drawn for a secret that cannot sign.
    if (!secret_is_usable(secret)) return {};
    return signed_request_headers(secret, server_id, body, unix_seconds, make_request_nonce());
}

std::optional<plume::HttpRequest> signed_json_post(std::string url, std::string_view secret, std::string_view server_id,
                                                   std::string body, int64_t unix_seconds, int timeout_ms,
                                                   size_t max_reply_bytes) {
    plume::HttpRequest request;
    // Signing comes before `body` is moved into the request; after the move its text could no
    // longer be relied on.
    request.headers = signed_request_headers(secret, server_id, body, unix_seconds);
    if (request.headers.empty()) return std::nullopt;
    request.method = "POST";
    request.url = std::move(url);
    request.body = std::move(body);
    request.timeout_ms = timeout_ms;
    request.max_reply_bytes = max_reply_bytes;
    return request;
}

bool MemoryNonceStore::remember(std::string_view nonce, int64_t keep_until_unix, int64_t now_unix) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Comes before the capacity test, so a known nonce costs no sweep. An expired nonce is still
    // refused until a sweep removes it, and sweeps happen only when the store is full.
    if (until_.find(nonce) != until_.end()) return false;
    if (until_.size() >= capacity_) {
        for (auto it = until_.begin(); it != until_.end();) {
            // Strictly less, to match the window in verify: a stamp of 1000 is kept until 1300 and
            // still passes at 1300, so its nonce must stay. At 1301 the stamp is refused and the
            // nonce may go.
            if (it->second < now_unix) it = until_.erase(it);
            else ++it;
        }
        if (until_.size() >= capacity_) return false;
    }
    until_.emplace(std::string(nonce), keep_until_unix);
    return true;
}

// Counts expired nonces too, as long as no sweep has removed them.
size_t MemoryNonceStore::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return until_.size();
}

SignedRequestVerifier::SignedRequestVerifier(std::string secret, std::shared_ptr<NonceStore> nonces)
    : secret_(std::move(secret)), nonces_(nonces ? std::move(nonces) : std::make_shared<MemoryNonceStore>()) {}

VerifyResult SignedRequestVerifier::verify(const SignedRequestFields& f, std::string_view body,
                                           int64_t now_unix) const {
    auto refuse = [](const char* reason) { return VerifyResult{false, reason}; };
    if (!secret_is_usable(secret_)) return refuse("server_auth_secret_missing_or_too_short");
    if (f.timestamp.empty() || f.nonce.empty() || f.server_id.empty() || f.signature.empty())
        return refuse("signature_headers_missing");
    int64_t stamp = 0;
    const char* end = f.timestamp.data() + f.timestamp.size();
    const auto parsed = std::from_chars(f.timestamp.data(), end, stamp);
    // from_chars stops at the first non-digit, so "1700x" leaves ptr short of the end. It does
    // accept a minus sign, hence the separate test. At most 18 digits keep the stamp below 10^18,
    // so adding the window later cannot overflow.
    if (parsed.ec != std::errc() || parsed.ptr != end || f.timestamp.front() == '-' || f.timestamp.size() > 18)
        return refuse("timestamp_invalid");
    if (stamp < now_unix - WINDOW_SECONDS || stamp > now_unix + WINDOW_SECONDS)
        return refuse("timestamp_outside_window");
    const auto nonce_bytes = base64url_decode(f.nonce);
    if (!nonce_bytes || nonce_bytes->size() != SIGNED_NONCE_BYTES) return refuse("nonce_invalid");
    const std::string expected = request_signature(secret_, f.server_id, f.timestamp, f.nonce, body);
    // The sizes must match first, because CRYPTO_memcmp reads expected.size() bytes from both
    // sides.
    if (f.signature.size() != expected.size() ||
        CRYPTO_memcmp(f.signature.data(), expected.data(), expected.size()) != 0)
        return refuse("signature_invalid");
    // Only a genuine request spends its nonce; it is kept while its timestamp could still pass.
    if (!nonces_->remember(f.nonce, stamp + WINDOW_SECONDS, now_unix)) return refuse("nonce_reused");
    return VerifyResult{true, ""};
}

VerifyResult SignedRequestVerifier::verify(const std::function<std::string(std::string_view)>& header,
                                           std::string_view body, int64_t now_unix) const {
    // Absent headers arrive as "" and are left for the other overload to refuse.
    SignedRequestFields f;
    f.timestamp = header(SIGNED_TIMESTAMP_HEADER);
    f.nonce = header(SIGNED_NONCE_HEADER);
    f.server_id = header(SIGNED_SERVER_HEADER);
    f.signature = header(SIGNED_SIGNATURE_HEADER);
    return verify(f, body, now_unix);
}

}  // namespace corvane
