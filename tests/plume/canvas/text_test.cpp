/*
 * Tests text measurement and the cache of rendered text textures with a real TrueType font. A
 * cached texture belongs to one pair of string and font size, and asking again for the same pair
 * gives the same texture. The cache and its capacity outlive a single test, so the fixture empties
 * the cache before each one and puts the default capacity back afterwards.
 */
#include <gtest/gtest.h>

#include "plume/text.hpp"

namespace {

using namespace plume;

class TextCache : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here keeps the test body from running, so a machine without a font reports a
        // skip, not a failure.
        if (!text_available()) GTEST_SKIP() << "no TrueType font on this machine";
        clear_text_cache();
    }
    void TearDown() override { set_text_cache_capacity(DEFAULT_TEXT_CACHE_CAPACITY); }
};

TEST_F(TextCache, MeasuresInTheDefaultFont) {
    EXPECT_NE(font_path().find("DejaVuSans.ttf"), std::string::npos) << font_path();
    const float a = font_ascent(20);
    EXPECT_GT(a, 14.0f);
    EXPECT_LT(a, 24.0f);
    EXPECT_GT(font_height(20), a);
    EXPECT_GT(string_size("WWWW", 20).x, string_size("iiii", 20).x);
    EXPECT_GT(string_size("abc", 40).x, string_size("abc", 20).x * 1.5f);
    EXPECT_EQ(string_size("", 20).x, 0.0f);
    // Sizes outside the range are clamped: 500 measures as the largest size, 1 and -4 as the
    // smallest.
    EXPECT_EQ(string_size("abc", 500), string_size("abc", MAX_FONT_SIZE));
    EXPECT_EQ(string_size("abc", 1), string_size("abc", MIN_FONT_SIZE));
    EXPECT_EQ(font_ascent(-4), font_ascent(MIN_FONT_SIZE));
    // UTF-8 goes through as text, not bytes: one glyph for "●".
    EXPECT_LT(string_size("\xE2\x97\x8F", 20).x, 30.0f);
}

TEST_F(TextCache, RendersOnceAsWhiteCoverage) {
    const TextureRef t = text_texture("REC", 13);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width(), int(string_size("REC", 13).x));
    EXPECT_EQ(t->height(), int(font_height(13)));
    int covered = 0;
    for (int y = 0; y < t->height(); ++y)
        for (int x = 0; x < t->width(); ++x) {
            const Color c = t->image().get_pixel(x, y);
            // Red is checked even where alpha is zero, because the glyph's shape lives in alpha
            // alone.
            EXPECT_EQ(c.r, 1.0f);
            if (c.a > 0.5f) ++covered;
        }
    EXPECT_GT(covered, 10);
    EXPECT_EQ(text_texture("REC", 13), t);
    EXPECT_NE(text_texture("REC", 14), t);
    const TextCacheStats s = text_cache_stats();
    // The misses are "REC" at 13 and at 14; the hit is the second request at 13.
    EXPECT_EQ(s.misses, 2u);
    EXPECT_EQ(s.hits, 1u);
    EXPECT_EQ(text_texture("", 13), nullptr);
}

TEST_F(TextCache, EvictsTheLeastRecentlyUsed) {
    set_text_cache_capacity(2);
    const TextureRef a = text_texture("a", 12);
    const TextureRef b = text_texture("b", 12);
    EXPECT_EQ(text_texture("a", 12), a);  // a is now the most recent
    text_texture("c", 12);                // evicts b
    EXPECT_EQ(text_cache_stats().entries, 2u);
    EXPECT_EQ(text_texture("a", 12), a);
    const uint64_t misses = text_cache_stats().misses;
    EXPECT_NE(text_texture("b", 12), b);
    EXPECT_EQ(text_cache_stats().misses, misses + 1);
}

}  // namespace
