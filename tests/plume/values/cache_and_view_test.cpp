#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "plume/lru_cache.hpp"
#include "plume/variant_view.hpp"

using namespace plume;

// Nothing reachable from a view can write to the record or hand out a handle that could.
template <class V>
concept Settable = requires(V v) {
    v.set(Variant("k"), Variant(1));
};
template <class V>
concept Pushable = requires(V v) {
    v.push_back(Variant(1));
};
static_assert(!Settable<DictionaryView> && !Settable<const DictionaryView>);
static_assert(!Pushable<ArrayView>);
static_assert(!std::is_convertible_v<DictionaryView, Dictionary> && !std::is_convertible_v<ArrayView, Array>);
static_assert(!std::is_convertible_v<VariantView, Variant>);
static_assert(std::is_same_v<decltype(std::declval<VariantView>().dict()), DictionaryView>);
static_assert(std::is_same_v<decltype(std::declval<VariantView>().arr()), ArrayView>);
static_assert(std::is_same_v<decltype(*std::declval<ArrayView>().begin()), VariantView>);

TEST(RecordView, ReadsNestedValuesAndKeepsTheDocumentAlive) {
    DictionaryView view;
    {
        Dictionary doc{
            {"rooms", Dictionary{{"a", Dictionary{{"doors", Array{Dictionary{{"rect", Array{1, 2, 3, 4}}}}}}}}}};
        view = DictionaryView::adopt(doc.duplicate(true));
    }
    const DictionaryView room = view.get("rooms").dict().get("a").dict();
    view = DictionaryView();  // the nested view alone keeps the record
    ASSERT_EQ(room.get("doors").arr().size(), 1u);
    EXPECT_EQ(room.get("doors").arr()[0].dict().get("rect").arr()[3].as_int(), 4);
    // Absent keys and wrong kinds read as empty, never fail.
    EXPECT_TRUE(room.get("nope").is_null());
    EXPECT_TRUE(room.get("doors").dict().empty());
    EXPECT_TRUE(room.get("doors").arr()[7].is_null());

    Dictionary copy = room.duplicate();
    copy["doors"].as_array().clear();
    EXPECT_EQ(room.get("doors").arr().size(), 1u);
}

TEST(LruCache, DropsTheLeastRecentlyUsedAndTellsWhoLeaves) {
    std::vector<std::string> left;
    StringLruCache<int> cache(3);
    cache.set_on_evict([&](const std::string& key, int&) { left.push_back(key); });
    cache.put("a", 1);
    cache.put("b", 2);
    cache.put("c", 3);
    ASSERT_NE(cache.get(std::string_view("a")), nullptr);  // a is now the newest
    cache.put("d", 4);
    EXPECT_EQ(left, std::vector<std::string>{"b"});
    EXPECT_EQ(cache.keys(), (std::vector<std::string>{"d", "a", "c"}));
    // peek and contains leave the order alone.
    EXPECT_EQ(*cache.peek("c"), 3);
    cache.put("a", 10);  // a replace is no eviction, but the old value is let go
    EXPECT_EQ(cache.size(), 3u);
    cache.set_capacity(1);
    EXPECT_EQ(cache.keys(), std::vector<std::string>{"a"});
    EXPECT_EQ(*cache.get(std::string_view("a")), 10);
    cache.clear();
    EXPECT_TRUE(cache.empty());
    EXPECT_EQ(left, (std::vector<std::string>{"b", "a", "c", "d", "a"}));
}

TEST(LruCache, AnEntryThatRefusesToLeaveIsSkipped) {
    std::vector<std::string> left;
    StringLruCache<int> cache(2);
    cache.set_on_evict([&](const std::string& key, int&) { left.push_back(key); });
    cache.set_evictable([](const std::string& key, const int&) { return key != "busy"; });
    cache.put("busy", 0);
    cache.put("b", 1);
    cache.put("c", 2);
    EXPECT_EQ(left, std::vector<std::string>{"b"});
    EXPECT_TRUE(cache.contains("busy"));
    // Nothing else may go: the cache stands over its bound rather than drop the newest.
    cache.set_capacity(1);
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_TRUE(cache.contains("c"));
    cache.set_evictable(nullptr);
    cache.put("d", 3);
    EXPECT_EQ(cache.keys(), std::vector<std::string>{"d"});
}
