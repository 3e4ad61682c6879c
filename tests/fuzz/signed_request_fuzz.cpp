// libFuzzer target for the verification of signed requests: the timestamp, nonce, server and
// signature headers and the body, as a game server's call brings them, checked against the
// in-memory nonce store and the service's stored one. Input: a first line that is "sign" to give
// the request its true signature (so the timestamp, the nonce and the store are reached), then the
// timestamp, nonce, server id and signature lines, then the body.
//
// The fuzz build makes it a libFuzzer program; the test build replays its corpus (see README).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kit/signed_request.hpp"
#include "service_fuzz_common.hpp"

using namespace marrowby::service;

namespace {

constexpr int64_t NOW = 1700000000;
constexpr const char* SECRET = "fuzz-realtime-secret-0123456789-abcdefghijklmnopqrstuvwxyz";

bool known_reason(const std::string& reason) {
    for (const char* r : {"server_auth_secret_missing_or_too_short", "signature_headers_missing", "timestamp_invalid",
                          "timestamp_outside_window", "nonce_invalid", "signature_invalid", "nonce_reused"}) {
        if (reason == r) return true;
    }
    return false;
}

struct Verifiers {
    ServiceContext context;
    std::shared_ptr<corvane::SignedRequestVerifier> in_memory, stored;
    Verifiers() {
        std::string error;
        context.config.realtime_secret = SECRET;
        context.db = ServiceDb::open(":memory:", service_migrations(), error);
        if (!context.db) std::abort();
        context.now = [] { return NOW; };
        in_memory =
            std::make_shared<corvane::SignedRequestVerifier>(SECRET, std::make_shared<corvane::MemoryNonceStore>(64));
        stored = make_realtime_verifier(context);
        if (!stored) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Verifiers verifiers;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool sign = fuzz::next_line(text) == "sign";
    corvane::SignedRequestFields fields;
    fields.timestamp = std::string(fuzz::next_line(text));
    fields.nonce = std::string(fuzz::next_line(text));
    fields.server_id = std::string(fuzz::next_line(text));
    fields.signature = std::string(fuzz::next_line(text));
    const std::string body(text);
    if (sign) {
        fields.signature = corvane::request_signature(SECRET, fields.server_id, fields.timestamp, fields.nonce, body);
    }
    const auto header = [&](std::string_view name) -> std::string {
        if (name == corvane::SIGNED_TIMESTAMP_HEADER) return fields.timestamp;
        if (name == corvane::SIGNED_NONCE_HEADER) return fields.nonce;
        if (name == corvane::SIGNED_SERVER_HEADER) return fields.server_id;
        if (name == corvane::SIGNED_SIGNATURE_HEADER) return fields.signature;
        return "";
    };
    for (const auto& verifier : {verifiers.in_memory, verifiers.stored}) {
        const corvane::VerifyResult first = verifier->verify(header, body, NOW);
        if (first.ok != first.reason.empty() || (!first.ok && !known_reason(first.reason))) std::abort();
        // An accepted request is accepted once.
        if (first.ok && verifier->verify(fields, body, NOW).reason != "nonce_reused") std::abort();
    }
    return 0;
}

#include "fuzz_replay.hpp"
