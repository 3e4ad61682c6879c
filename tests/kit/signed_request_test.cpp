/*
 * Checks both ends of the signed request scheme: the function that builds the headers and the
 * verifier that accepts or refuses them. Requests are signed with a fixed secret, body and time,
 * turned from headers into the verifier's fields, and in some cases altered before being verified.
 * The verifier refuses replays through a bounded nonce store, which is also tested by itself. Time
 * is passed in as an argument throughout, so no test waits for a clock.
 */
#include <gtest/gtest.h>

#include <string>

#include "kit/kit_common.hpp"
#include "kit/signed_request.hpp"
#include "plume/http.hpp"

using namespace corvane;

namespace {

// 48 characters, the shortest length these tests show to be accepted: the same text cut to 47 is
// refused by both the signer and the verifier.
const std::string SECRET = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKL";
const std::string SERVER = "marrowby-sandbox-local";
const std::string BODY = R"({"server_id":"marrowby-sandbox-local","status":"online"})";
constexpr int64_t NOW = 1717243200;

// A header that is absent becomes an empty field, so an empty header list yields four empty
// strings and not an error.
SignedRequestFields fields_of(const plume::HttpHeaders& h) {
    return SignedRequestFields{plume::http_header(h, SIGNED_TIMESTAMP_HEADER).value_or(""),
                               plume::http_header(h, SIGNED_NONCE_HEADER).value_or(""),
                               plume::http_header(h, SIGNED_SERVER_HEADER).value_or(""),
                               plume::http_header(h, SIGNED_SIGNATURE_HEADER).value_or("")};
}

}  // namespace

TEST(KitSignedRequest, FixedCaseMatchesAValueWorkedOutElsewhere) {
    // Nonce: base64url of the bytes 0..23. Signature from an independent HMAC-SHA256 tool.
    const std::string nonce = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYX";
    const plume::HttpHeaders h = signed_request_headers(SECRET, SERVER, BODY, NOW, nonce);
    // The whole list is compared, so a missing, extra or renamed header fails as surely as a wrong
    // signature.
    const plume::HttpHeaders expected = {
        {"Accept", "application/json"},
        {"Content-Type", "application/json"},
        {"X-CORVANE-Realtime-Timestamp", "1717243200"},
        {"X-CORVANE-Realtime-Nonce", nonce},
        {"X-CORVANE-Realtime-Server", SERVER},
        {"X-CORVANE-Realtime-Signature", "U_faQsBtK4xEVURZ0QDQAzuGjYMcSTNWrUEht4Zp3h8"},
    };
    EXPECT_EQ(h, expected);
    // A secret read from a file with its line break signs the same.
    EXPECT_EQ(signed_request_headers(SECRET + "\n", SERVER, BODY, NOW, nonce), expected);
}

TEST(KitSignedRequest, EachRequestDrawsAFreshNonceAndAShortSecretSignsNothing) {
    const plume::HttpHeaders a = signed_request_headers(SECRET, SERVER, BODY, NOW);
    const plume::HttpHeaders b = signed_request_headers(SECRET, SERVER, BODY, NOW);
    ASSERT_EQ(a.size(), 6u);
    // The lengths follow from unpadded base64url, which carries 6 bits a character: a 24-byte
    // nonce takes 192 / 6 = 32 characters, and a 32-byte HMAC-SHA256 takes 256 / 6, rounded up to
    // 43.
    EXPECT_EQ(fields_of(a).nonce.size(), 32u);
    EXPECT_EQ(fields_of(a).signature.size(), 43u);
    EXPECT_NE(fields_of(a).nonce, fields_of(b).nonce);
    EXPECT_TRUE(signed_request_headers(SECRET.substr(0, 47), SERVER, BODY, NOW).empty());
}

TEST(KitSignedRequest, VerifierRefusesStaleReplayedChangedAndUnkeyed) {
    auto nonces = std::make_shared<MemoryNonceStore>();
    const SignedRequestVerifier verifier(SECRET, nonces);
    const SignedRequestVerifier short_key(SECRET.substr(0, 47));

    const SignedRequestFields fresh = fields_of(signed_request_headers(SECRET, SERVER, BODY, NOW));
    // Spends the nonce of `fresh`. The "reused nonce" case in the table depends on this having run
    // first; it verifies one second later, well inside the time window, so only the nonce can be
    // the reason.
    EXPECT_TRUE(verifier.verify(fresh, BODY, NOW).ok);

    // Each call draws a new nonce, which keeps the cases independent although they share one
    // store.
    const auto signed_at = [](int64_t t) { return fields_of(signed_request_headers(SECRET, SERVER, BODY, t)); };
    // The fields below are altered after signing, so their signatures no longer fit. The malformed
    // nonce is still reported as "nonce_invalid", which shows that its form is checked before the
    // signature.
    SignedRequestFields bad_nonce = signed_at(NOW);
    bad_nonce.nonce = "short";
    SignedRequestFields other_server = signed_at(NOW);
    other_server.server_id = "someone-else";
    SignedRequestFields no_signature = signed_at(NOW);
    no_signature.signature.clear();

    struct Case {
        const char* name;
        const SignedRequestVerifier& by;
        SignedRequestFields fields;
        std::string body;
        int64_t now;
        const char* reason;
    };
    // The window is 300 s either way with both edges included: 300 passes and 301 is refused. An
    // empty reason marks a case that must pass.
    const Case cases[] = {
        {"edge of the window, behind", verifier, signed_at(NOW - 300), BODY, NOW, ""},
        {"edge of the window, ahead", verifier, signed_at(NOW + 300), BODY, NOW, ""},
        {"stale timestamp", verifier, signed_at(NOW - 301), BODY, NOW, "timestamp_outside_window"},
        {"future timestamp", verifier, signed_at(NOW + 301), BODY, NOW, "timestamp_outside_window"},
        {"reused nonce", verifier, fresh, BODY, NOW + 1, "nonce_reused"},
        {"changed body", verifier, signed_at(NOW), BODY + " ", NOW, "signature_invalid"},
        {"other server id", verifier, other_server, BODY, NOW, "signature_invalid"},
        {"malformed nonce", verifier, bad_nonce, BODY, NOW, "nonce_invalid"},
        {"missing signature", verifier, no_signature, BODY, NOW, "signature_headers_missing"},
        {"short secret", short_key, signed_at(NOW), BODY, NOW, "server_auth_secret_missing_or_too_short"},
    };
    for (const Case& c : cases) {
        const VerifyResult r = c.by.verify(c.fields, c.body, c.now);
        EXPECT_EQ(r.ok, std::string(c.reason).empty()) << c.name;
        EXPECT_EQ(r.reason, c.reason) << c.name;
    }
    // A refused request spends no nonce: the genuine one still passes afterwards.
    const SignedRequestFields genuine = signed_at(NOW);
    EXPECT_FALSE(verifier.verify(genuine, BODY + "x", NOW).ok);
    EXPECT_TRUE(verifier.verify(genuine, BODY, NOW).ok);
}

TEST(KitSignedRequest, NonceStoreIsBoundedAndForgetsOnlyExpiredNonces) {
    MemoryNonceStore store(2);
    // The arguments are the nonce, the time it expires and the current time.
    EXPECT_TRUE(store.remember("a", 100, 0));
    EXPECT_TRUE(store.remember("b", 200, 0));
    EXPECT_FALSE(store.remember("a", 100, 0));
    // Full of live nonces: a new one is refused rather than a live one forgotten.
    EXPECT_FALSE(store.remember("c", 300, 50));
    // Once "a" has expired it makes room.
    EXPECT_TRUE(store.remember("c", 300, 150));
    // At time 150 "a" (expiry 100) has gone, while "b" (expiry 200) stays beside "c", which makes
    // two. "b" is therefore still refused as a repeat.
    EXPECT_EQ(store.size(), 2u);
    EXPECT_FALSE(store.remember("b", 200, 150));
}
