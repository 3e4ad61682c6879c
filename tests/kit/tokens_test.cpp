/*
 * Pins down the small text helpers and result numbers that the kit shares: cleaning of
 * identifiers, the usability rule for secrets, base64url in both directions and percent-encoding.
 * The functions are called directly with fixed inputs, so the cases share no state and their order
 * does not matter. The result numbers are compared as literals, because other tests and callers
 * may rely on the plain values.
 */
#include <gtest/gtest.h>

#include <string>

#include "kit/kit_common.hpp"

using namespace corvane;

TEST(KitTokens, SafeTokenTrimsFiltersAndCuts) {
    const std::string hundred = std::string(50, 'A') + std::string(50, 'b');
    struct Case {
        std::string in;
        size_t max;
        std::string out;
    };
    const Case cases[] = {
        {hundred, 96, hundred.substr(0, 96)},
        {hundred, 80, hundred.substr(0, 80)},
        {hundred, 64, hundred.substr(0, 64)},
        {hundred, 48, hundred.substr(0, 48)},
        {"  US-East_1.b:Z  ", 96, "US-East_1.b:Z"},
        {"Lobby 42 / #7!", 96, "Lobby427"},
        // The Kelvin sign lower-cases to "k" but is not an ASCII letter: dropped.
        {"\xe2\x84\xaailo-1", 96, "ilo-1"},
        {"caf\xc3\xa9", 96, "caf"},
        {"a\tb\nc", 96, "abc"},
        {"\t\n ", 96, ""},
        // The cut counts what is kept, not what was given.
        {"a!b!c!d", 3, "abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(safe_token(c.in, c.max), c.out) << c.in;
}

// Length is measured after trimming: two spaces, 47 characters and a newline make 50 bytes, yet
// the secret is refused.
TEST(KitTokens, SecretNeedsFortyEightCharactersAfterTrimming) {
    EXPECT_FALSE(secret_is_usable(std::string(47, 's')));
    EXPECT_TRUE(secret_is_usable(std::string(48, 's')));
    EXPECT_FALSE(secret_is_usable("  " + std::string(47, 's') + "\n"));
    EXPECT_TRUE(secret_is_usable(" " + std::string(48, 's') + "\r\n"));
    EXPECT_FALSE(secret_is_usable(""));
    EXPECT_EQ(secret_key_text(" abc\n"), "abc");
}

TEST(KitTokens, ResultCodesKeepThePlatformNumbers) {
    EXPECT_EQ(RESULT_OK, 0);
    EXPECT_EQ(RESULT_NOT_CONFIGURED, 3);
    EXPECT_EQ(RESULT_NOT_AUTHORISED, 4);
    EXPECT_EQ(RESULT_INVALID_DATA, 30);
    EXPECT_EQ(RESULT_INVALID_PARAMETER, 31);
    EXPECT_EQ(RESULT_BUSY, 44);
}

TEST(KitTokens, Base64urlFollowsRfc4648WithoutPadding) {
    // The RFC's test vectors, padding removed.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},           {"f", "Zg"},          {"fo", "Zm8"},          {"foo", "Zm9v"},
        {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(base64url_encode(std::string_view(v.first)), v.second);
        const auto back = base64url_decode(v.second);
        ASSERT_TRUE(back.has_value()) << v.second;
        EXPECT_EQ(std::string(back->begin(), back->end()), v.first);
    }
    // The two characters that differ from standard base64 ("+/" there).
    const uint8_t high[] = {0xfb, 0xff, 0xbf};
    // The 24 bits split into the six-bit values 62, 63, 62 and 63, which base64url writes as "-"
    // and "_".
    EXPECT_EQ(base64url_encode(high), "-_-_");
    // The decoder is strict: it refuses padding, a lone last character and the standard alphabet's
    // "+" and "/". "Zh" fails because its last four bits are 0001 where "Zg" has zeros, so each
    // byte string has a single accepted spelling.
    for (const char* bad : {"Zg==", "Z", "Zm9v+", "Zm/v", "Zh"}) EXPECT_FALSE(base64url_decode(bad).has_value()) << bad;
}

TEST(KitTokens, PercentEncodingKeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(percent_encode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(percent_encode("a b&c=d/e?f#g+h%"), "a%20b%26c%3Dd%2Fe%3Ff%23g%2Bh%25");
    EXPECT_EQ(percent_encode("é"), "%C3%A9");
    EXPECT_EQ(percent_encode("/Marrowby/"), "%2FMarrowby%2F");
}
