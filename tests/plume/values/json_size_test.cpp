/*
 * Checks the counter json_compact_size against the writer json_write: the size it predicts has to
 * equal the length of the text actually written. The writer's output serves as the expected value,
 * so these tests pin agreement between the two rather than any particular JSON text. Values of
 * many kinds come first, then thousands of doubles, then the optional limit that ends a count
 * early. The last test is separate and covers how log_safe_text flattens and shortens a string.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>

#include "plume/json.hpp"
#include "plume/format.hpp"
#include "plume/log.hpp"

using namespace plume;

namespace {

// Wraps [1] in depth - 1 further lists, so a depth of 3 gives [[[1]]]. Any depth below 1 still
// gives [1].
Variant deep_arrays(int depth) {
    Variant v = Array{1};
    for (int i = 1; i < depth; ++i) v = Array{v};
    return v;
}

}  // namespace

TEST(JsonCompactSize, EqualsTheWrittenTextForEveryKind) {
    // The zero byte is joined on as a std::string because text built from a plain literal would
    // end at it.
    const std::vector<Variant> cases = {
        Variant(),
        true,
        false,
        0,
        -7,
        std::numeric_limits<int64_t>::min(),
        std::numeric_limits<int64_t>::max(),
        5.0,
        -0.0,
        0.1,
        1e20,
        1e-300,
        123456789.125,
        std::numeric_limits<double>::denorm_min(),
        std::nan(""),
        -INFINITY,
        "",
        "quote \" backslash \\ tab \t line \n cr \r bell \x07 nul " + std::string(1, '\0') + " del \x7f",
        "\b\f\x1f 夜勤 \xf0\x9f\x98\x80 \xff raw",
        Vector2(1.5f, -2),
        Rect2(1, 2, 3, 4),
        Color(1, 0.5f, 0, 1),
        Variant(std::make_shared<Object>()),
        Array(),
        Dictionary(),
        Array{1, "two", Array{}, Dictionary{{"k", Variant()}}},
        Dictionary{{7, "int key"}, {2.5, "float key"}, {Vector2(1, 2), "point key"}, {"s\"", Array{1.5}}},
        deep_arrays(600),  // past the writer's depth cap, written as null
    };
    for (const Variant& v : cases) EXPECT_EQ(json_compact_size(v), json_write(v).size()) << json_write(v);
}

TEST(JsonCompactSize, FloatLengthsMatchTheWriterAcrossScales) {
    // Short decimals take a fast path; the choice between fixed and exponent forms, ties and the
    // edges of the path are where a counted length could drift from the written one.
    std::vector<double> values = {1e-7,
                                  9.99e-8,
                                  1e-5,
                                  0.0001,
                                  0.001,
                                  100000.0,
                                  1000000.0,
                                  1e15,
                                  1e16,
                                  1e17,
                                  9007199254740991.0,
                                  9007199254740992.0,
                                  9007199254740993.0,
                                  123456789012345.6,
                                  0.30000000000000004,
                                  1.0 / 3,
                                  2.0 / 3,
                                  5e-324,
                                  1.7976931348623157e308};
    // Quarters are exact in binary, while products such as 3 * 0.1 land on 0.30000000000000004 and
    // need all 17 digits.
    for (int i = -2000; i <= 2000; ++i) {
        values.push_back(i * 0.25);
        values.push_back(i * 0.1);
        values.push_back(i * 1.5e-6);
        values.push_back(i * 12345.678);
        values.push_back(i / 7.0);
    }
    for (int e = -30; e <= 30; ++e) values.push_back(std::pow(10.0, e) * 3);
    // A fixed start and unsigned wraparound give the same values in every run, so a failure can be
    // repeated.
    uint64_t seed = 0x9e3779b97f4a7c15ull;
    for (int i = 0; i < 4000; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // All 64 bits are reinterpreted, which reaches extreme exponents and may also yield NaN.
        values.push_back(std::bit_cast<double>(seed));
        // The shift leaves 24 bits, so the quotient runs from -131072 to just under 131072 in
        // steps of 1/64.
        values.push_back(static_cast<float>(static_cast<int64_t>(seed >> 40) - (1 << 23)) / 64.0f);
    }
    for (double v : values) {
        EXPECT_EQ(json_compact_size(v), json_write(v).size()) << json_write(v);
        EXPECT_EQ(json_compact_size(-v), json_write(-v).size()) << json_write(-v);
    }
}

TEST(JsonCompactSize, StopsOncePastTheLimitAndTheLimitItselfPasses) {
    Array rows;
    for (int i = 0; i < 2000; ++i) rows.push_back(Dictionary{{"uid", plume::fmt("e%d", i)}, {"x", i * 0.5}});
    const Variant record = Dictionary{{"enemies", rows}};
    const size_t exact = json_write(record).size();
    EXPECT_EQ(json_compact_size(record, exact), exact);
    // A result above the limit is how a caller learns the text is too long; it need not be the
    // full size.
    EXPECT_GT(json_compact_size(record, exact - 1), exact - 1);
    // Stopping early: the count ends soon after the limit rather than at the full size.
    const size_t early = json_compact_size(record, 100);
    EXPECT_GT(early, 100u);
    // A row takes at least 20 characters, as in {"uid":"e0","x":0.0}, so the full text passes
    // 40000 and a tenth of it is still far above the limit of 100.
    EXPECT_LT(early, exact / 10);
}

TEST(LogSafeText, BreaksAndControlsBecomeSpacesThenTheTextIsCut) {
    struct Case {
        std::string in;
        size_t max;
        std::string out;
    };
    // CR and LF become one space apiece. The two bytes c2 85 are a single control character and
    // give one space, three with its neighbours. Spaces left at the ends are stripped, and the
    // maximum counts characters, not bytes: 3 keeps nine bytes of the last text.
    const Case cases[] = {
        {"bad\r\nINJECTED | heartbeat_ok", 240, "bad  INJECTED | heartbeat_ok"},
        {"\x1b[31mred\x7f", 240, "[31mred"},
        {"c1 \xc2\x85 next", 240, "c1   next"},
        {"  padded\t", 240, "padded"},
        {"夜勤夜勤", 3, "夜勤夜"},
    };
    for (const Case& c : cases) EXPECT_EQ(log_safe_text(c.in, c.max), c.out) << c.in;
}
