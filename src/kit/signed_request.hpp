#pragma once
// The kit's request signature: the server's calls to the registry and the admission service carry
// a timestamp, a one-time nonce, the server id and an HMAC-SHA256 over them and the body. The
// signer is the game server's; the verifier the local web service's.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "plume/http.hpp"

namespace corvane {

inline constexpr std::string_view SIGNED_TIMESTAMP_HEADER = "X-CORVANE-Realtime-Timestamp";
inline constexpr std::string_view SIGNED_NONCE_HEADER = "X-CORVANE-Realtime-Nonce";
inline constexpr std::string_view SIGNED_SERVER_HEADER = "X-CORVANE-Realtime-Server";
inline constexpr std::string_view SIGNED_SIGNATURE_HEADER = "X-CORVANE-Realtime-Signature";
inline constexpr size_t SIGNED_NONCE_BYTES = 24;  // 32 characters of base64url

// 24 secure random bytes in base64url; "" when the generator fails.
std::string make_request_nonce();
// Base64url HMAC-SHA256 keyed with the (trimmed) secret over
// server id "\n" timestamp "\n" nonce "\n" body; 43 characters.
std::string request_signature(std::string_view secret, std::string_view server_id, std::string_view timestamp,
                              std::string_view nonce, std::string_view body);
// The headers of a signed JSON POST, in the order they go out: Accept, Content-Type, timestamp,
// nonce, server id, signature. Empty when the secret is not usable or no nonce could be drawn.
// `body` must be the exact text that is sent.
plume::HttpHeaders signed_request_headers(std::string_view secret, std::string_view server_id, std::string_view body,
                                          int64_t unix_seconds);
plume::HttpHeaders signed_request_headers(std::string_view secret, std::string_view server_id, std::string_view body,
                                          int64_t unix_seconds, std::string_view nonce);

// A signed JSON POST of `body` (sent exactly as given) to `url`, ready for an HttpClient; nullopt
// when no headers could be made (an unusable secret, no nonce).
std::optional<plume::HttpRequest> signed_json_post(std::string url, std::string_view secret, std::string_view server_id,
                                                   std::string body, int64_t unix_seconds, int timeout_ms,
                                                   size_t max_reply_bytes);

// Where a verifier keeps the nonces it has accepted. Shared by a service's request threads.
class NonceStore {
public:
    virtual ~NonceStore() = default;
    // Records the nonce until `keep_until_unix`; false when it is already recorded (a replay) or
    // cannot be recorded.
    virtual bool remember(std::string_view nonce, int64_t keep_until_unix, int64_t now_unix) = 0;
};

// In memory, bounded: expired nonces go first; when it is full of live ones it refuses new ones
// rather than forgetting a nonce that could still be replayed.
class MemoryNonceStore : public NonceStore {
public:
    explicit MemoryNonceStore(size_t capacity = 100000) : capacity_(capacity) {}
    bool remember(std::string_view nonce, int64_t keep_until_unix, int64_t now_unix) override;
    size_t size() const;

private:
    mutable std::mutex mutex_;
    size_t capacity_;
    std::map<std::string, int64_t, std::less<>> until_;
};

struct SignedRequestFields {
    std::string timestamp;
    std::string nonce;
    std::string server_id;
    std::string signature;
};

struct VerifyResult {
    bool ok = false;
    // "" when ok, else a lower snake-case reason: "server_auth_secret_missing_or_too_short",
    // "signature_headers_missing", "timestamp_invalid", "timestamp_outside_window", "nonce_invalid",
    // "signature_invalid", "nonce_reused".
    std::string reason;
};

class SignedRequestVerifier {
public:
    static constexpr int64_t WINDOW_SECONDS = 300;

    // No store given: a private in-memory one.
    explicit SignedRequestVerifier(std::string secret, std::shared_ptr<NonceStore> nonces = nullptr);

    // Timestamp within WINDOW_SECONDS of now either way, a well-formed nonce, a matching
    // signature (compared in constant time), and only then a nonce not seen before.
    VerifyResult verify(const SignedRequestFields& fields, std::string_view body, int64_t now_unix) const;
    // The same, reading the four headers through `header` (name -> value, "" when absent).
    VerifyResult verify(const std::function<std::string(std::string_view name)>& header, std::string_view body,
                        int64_t now_unix) const;

private:
    std::string secret_;
    std::shared_ptr<NonceStore> nonces_;
};

}  // namespace corvane
