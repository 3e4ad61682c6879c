/*
 * Pins exact results of the helpers for formatting, UTF-8 text, geometry, colour and random
 * numbers. The tests share no state and can run in any order. Expected values are written out by
 * hand, so a change in rounding, edge handling or the random sequence shows up as a failure here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "plume/format.hpp"
#include "plume/math.hpp"
#include "plume/random.hpp"

using namespace plume;

TEST(Format, Directives) {
    struct Case {
        const char* fmt;
        Array args;
        const char* want;
    };
    // %d cuts toward zero, so -7.9 gives -7 and not -8. 2.25 is an exact tie in binary and goes to
    // the even digit, 2.2. Width counts characters: é is two bytes yet gets four spaces to fill
    // five places. A missing argument prints as nothing, and an unknown directive stays as
    // written.
    const Case cases[] = {
        {"%s // %s", {"MULTIPLAYER READY", 3}, "MULTIPLAYER READY // 3"},
        {"%d", {7.9}, "7"},
        {"%d", {-7.9}, "-7"},
        {"GUARD-%04d", {42}, "GUARD-0042"},
        {"%02d:%02d", {5, 7}, "05:07"},
        {"%.1f", {2.25}, "2.2"},
        {"%.1f", {3}, "3.0"},
        {"100%%", {}, "100%"},
        {"%-5s|", {"ab"}, "ab   |"},
        {"%5s|", {"é"}, "    é|"},
        {"%+d", {4}, "+4"},
        {"%x", {255}, "ff"},
        {"%s and %s", {"one"}, "one and "},
        {"%q", {1}, "%q"},
        {"%s", {Vector2(1.5, 2)}, "(1.5, 2)"},
    };
    for (const Case& c : cases) EXPECT_EQ(format(c.fmt, c.args), c.want) << c.fmt;
    EXPECT_EQ(fmt("%s-%d", "a", 3), "a-3");
}

TEST(Text, CodePointCuts) {
    // The literal is split before b because a hex escape swallows every hex digit after it, and b
    // is one.
    const std::string s =
        "a\xe2\x82\xac"
        "b";  // "a€b": the euro sign is 3 bytes
    EXPECT_EQ(utf8_length(s), 3u);
    EXPECT_EQ(utf8_cut(s, 2), "a\xe2\x82\xac");
    EXPECT_EQ(utf8_cut(s, 1), "a");
    EXPECT_EQ(utf8_substr(s, 1, 1), "\xe2\x82\xac");
    EXPECT_EQ(utf8_cut(s, 80), s);
    EXPECT_EQ(utf8_length("\xff"
                          "a"),
              2u);  // an invalid byte counts once
    EXPECT_EQ(utf8_encode(utf8_decode(s)), s);
    // Only ASCII letters change case; é passes through as it is.
    EXPECT_EQ(to_upper("guard-é1"), "GUARD-é1");
    EXPECT_EQ(to_lower("SandBox"), "sandbox");
    EXPECT_EQ(strip_edges("  x y \n"), "x y");
    // The empty piece between the commas is kept by default, and passing false drops it.
    EXPECT_EQ(join(split("a,,b", ","), "|"), "a||b");
    EXPECT_EQ(split("a,,b", ",", false).size(), 2u);
}

TEST(Geometry, RectEdgeRules) {
    const Rect2 r(10, 10, 20, 20);
    EXPECT_TRUE(r.has_point({10, 10}));   // left/top edges inside
    EXPECT_FALSE(r.has_point({30, 20}));  // right edge outside
    EXPECT_FALSE(r.has_point({20, 30}));  // bottom edge outside
    EXPECT_TRUE(r.has_point({29.99f, 29.99f}));
    EXPECT_FALSE(r.intersects(Rect2(30, 10, 5, 5)));  // touching edges do not overlap
    EXPECT_FALSE(r.intersects(Rect2(10, 30, 5, 5)));
    EXPECT_TRUE(r.intersects(Rect2(29, 29, 5, 5)));
    EXPECT_FALSE(r.intersects(Rect2(15, 15, 0, 5)));  // zero area never overlaps
    // Growing moves the corner by the amount and adds twice that to the size: 10 - 7 = 3 and 20 +
    // 14 = 34.
    EXPECT_EQ(r.grow(7), Rect2(3, 3, 34, 34));
    EXPECT_EQ(r.grow(-5), Rect2(15, 15, 10, 10));
    // r covers 10 to 30 on both axes and the other starts at (20, 25), which leaves 10 by 5 in
    // common.
    EXPECT_EQ(r.intersection(Rect2(20, 25, 30, 30)), Rect2(20, 25, 10, 5));

    // A zero vector has no direction, so it comes back as zero instead of a division by zero.
    EXPECT_EQ(Vector2().normalized(), Vector2());
    EXPECT_TRUE(Vector2(3, 4).normalized().is_equal_approx({0.6f, 0.8f}));
    EXPECT_FLOAT_EQ(Vector2(0, 1).angle(), static_cast<float>(PI / 2));  // +y is down: a quarter turn clockwise
    EXPECT_TRUE(Vector2(1, 0).rotated(PI / 2).is_equal_approx({0, 1}));

    EXPECT_EQ(Color::from_hex("#72e7ee").to_html(false), "72e7ee");
    EXPECT_EQ(Color::from_hex("#fff"), Color::white());
    EXPECT_EQ(Color::from_hex("nope", Color::transparent()), Color::transparent());
    // Hue runs from 0 to 1 for a full turn, so 0.5 is 180 degrees, which is cyan.
    const Color c = Color::from_hsv(0.5f, 1.0f, 1.0f);
    EXPECT_TRUE(c.is_equal_approx(Color(0.0f, 1.0f, 1.0f)));
    EXPECT_NEAR(c.get_h(), 0.5f, 1e-5f);
}

TEST(Random, SeededRunRepeatsAndRangesHoldTheirEnds) {
    RandomNumberGenerator a(1234), b(1234);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.randi(), b.randi());
    // PCG32 on its one default stream, worked out apart from this code from the published algorithm:
    // a change here breaks every recorded run.
    RandomNumberGenerator fixed(42);
    const std::vector<uint32_t> first_five = {3270867926u, 1795671209u, 1924641435u, 1143034755u, 4121910957u};
    for (const uint32_t expected : first_five) EXPECT_EQ(fixed.randi(), expected);

    // With four possible values and 2000 draws from a fixed seed, missing an end would mean the
    // range excludes it.
    RandomNumberGenerator r(7);
    bool saw_lo = false, saw_hi = false;
    for (int i = 0; i < 2000; ++i) {
        const int64_t v = r.randi_range(1000, 1003);
        ASSERT_GE(v, 1000);
        ASSERT_LE(v, 1003);
        saw_lo |= v == 1000;
        saw_hi |= v == 1003;
        const double f = r.randf_range(-1.0, 1.0);
        ASSERT_GE(f, -1.0);
        ASSERT_LE(f, 1.0);
    }
    EXPECT_TRUE(saw_lo && saw_hi);
    EXPECT_EQ(r.randi_range(5, 5), 5);
    // Ends given in the wrong order are accepted and read as 3 to 9.
    const int64_t swapped = r.randi_range(9, 3);
    EXPECT_TRUE(swapped >= 3 && swapped <= 9);
    // Ends further apart than an int64 holds.
    for (int i = 0; i < 100; ++i) {
        // Every int64 is a valid result here, so there is nothing to compare; the call itself
        // exercises a span of 2^64 values, one more than a uint64 can hold.
        const int64_t v = r.randi_range(INT64_MIN, INT64_MAX);
        (void)v;
        // This span also exceeds INT64_MAX, so high - low would overflow in signed arithmetic.
        const int64_t w = r.randi_range(-5, INT64_MAX - 1);
        ASSERT_GE(w, -5);
    }
}
