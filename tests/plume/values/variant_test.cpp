#include <gtest/gtest.h>

#include "plume/json.hpp"
#include "plume/variant.hpp"

using namespace plume;

TEST(Variant, ContainersShareUntilDuplicated) {
    Dictionary a{{"hp", 10}, {"items", Array{1, 2}}};
    Dictionary shared = a;
    shared["hp"] = 3;
    EXPECT_EQ(a.get("hp").as_int(), 3);

    Dictionary shallow = a.duplicate(false);
    Dictionary deep = a.duplicate(true);
    shallow["hp"] = 7;
    EXPECT_EQ(a.get("hp").as_int(), 3);
    shallow["items"].as_array().push_back(3);  // shallow copy still shares the inner list
    EXPECT_EQ(a.get("items").as_array().size(), 3u);
    deep["items"].as_array().push_back(4);  // the deep copy was taken before the 3 went in
    EXPECT_EQ(a.get("items").as_array().size(), 3u);
    EXPECT_EQ(deep.get("items").as_array().size(), 3u);
    EXPECT_TRUE(deep.get("items").as_array()[2] == Variant(4));

    // A function may return the entry itself and the caller edits it in place.
    Array list{Dictionary{{"uid", 1}}};
    Dictionary entry = list[0].as_dictionary();
    entry["uid"] = 9;
    EXPECT_EQ(list[0].as_dictionary().get("uid").as_int(), 9);
}

TEST(Variant, KeysAreTypedAndOrderIsKept) {
    Dictionary d;
    d[5] = "int";
    d["5"] = "text";
    d[5.0] = "float";
    EXPECT_EQ(d.size(), 3u);
    EXPECT_EQ(d.get(5).as_string(), "int");
    EXPECT_EQ(d.get("5").as_string(), "text");
    EXPECT_EQ(d.get(5.0).as_string(), "float");
    EXPECT_TRUE(d.get("missing", 42) == Variant(42));
    EXPECT_FALSE(d.has("missing"));  // get() never inserts

    // Insertion order survives growth past the index threshold and erasure.
    Dictionary big;
    for (int i = 30; i > 0; --i) big[std::string("k") + std::to_string(i)] = i;
    EXPECT_TRUE(big.erase("k15"));
    EXPECT_FALSE(big.erase("k15"));
    Array keys = big.keys();
    ASSERT_EQ(keys.size(), 29u);
    EXPECT_EQ(keys[0].as_string(), "k30");
    EXPECT_EQ(keys[15].as_string(), "k14");
    EXPECT_EQ(big.get("k14").as_int(), 14);
    EXPECT_EQ(big.get("k1").as_int(), 1);
}

TEST(Variant, LookupsHoldAtEverySizeOfTheIndex) {
    // Around the point where the table starts and each time it grows; mixed key kinds collide
    // in neither kind nor order. A record made with room for its entries behaves the same, whether
    // they all fit in that room or grow out of it.
    for (const int n : {7, 8, 9, 16, 17, 33, 64, 65, 500})
        for (const size_t room : {size_t{0}, size_t(n), size_t(2 * n + 2)}) {
            SCOPED_TRACE(room);
            Dictionary d = room ? Dictionary::with_room(room) : Dictionary();
            for (int i = 0; i < n; ++i) {
                d[i] = i;
                d[std::string("s") + std::to_string(i)] = -i;
            }
            ASSERT_EQ(d.size(), static_cast<size_t>(2 * n));
            const HashedKey mid(Variant(std::string("s") + std::to_string(n / 2)));
            EXPECT_EQ(d.get(mid).as_int(), -(n / 2)) << n;
            EXPECT_TRUE(d.erase(n / 2));
            EXPECT_FALSE(d.has(n / 2)) << n;
            EXPECT_TRUE(d.has(mid));
            d[mid] = 99;
            d.set(HashedKey("fresh"), 7);
            EXPECT_EQ(d.get("fresh").as_int(), 7);
            for (int i = 0; i < n; ++i) {
                if (i != n / 2) {
                    ASSERT_EQ(d.get(i).as_int(-1), i) << n << " " << i;
                }
                ASSERT_NE(d.find(Variant(std::string("s") + std::to_string(i))), nullptr) << n << " " << i;
            }
            EXPECT_EQ(d.get(mid).as_int(), 99);
            EXPECT_EQ(d.find(HashedKey("absent")), nullptr);
            EXPECT_EQ(d.keys()[0].as_int(), 0);  // order kept
            const Dictionary copy = d.duplicate();
            EXPECT_TRUE(copy == d);
            d.clear();
            EXPECT_FALSE(d.has(HashedKey("fresh")));
            d["again"] = 1;
            EXPECT_EQ(d.get("again").as_int(), 1);
        }
}

TEST(Variant, KeyTextsDifferingInAnyOneByteAreDifferent) {
    // Word-at-a-time comparison: every length around the word sizes, a change at every place
    // (also a zero byte, and the high bit), and the lengths alone.
    for (size_t n = 0; n <= 40; ++n) {
        std::string a;
        for (size_t i = 0; i < n; ++i) a.push_back(static_cast<char>('a' + i % 26));
        EXPECT_TRUE(same_key_text(a, std::string(a))) << n;
        EXPECT_FALSE(same_key_text(a, a + "x")) << n;
        for (size_t at = 0; at < n; ++at) {
            for (const char c : {'\0', '\x80', 'Z'}) {
                std::string b = a;
                b[at] = c;
                EXPECT_FALSE(same_key_text(a, b)) << n << " at " << at;
            }
        }
    }
    // Through the dictionary too, with keys as long as those of the game's records.
    Dictionary d{{"expedition_speed_mult", 1}, {"expedition_speed_mulT", 2}, {"ab", 3}, {"abc", 4}};
    EXPECT_EQ(d.get(HashedKey("expedition_speed_mult")).as_int(), 1);
    EXPECT_EQ(d.get(HashedKey("expedition_speed_mulT")).as_int(), 2);
    EXPECT_EQ(d.get("ab").as_int(), 3);
    EXPECT_EQ(d.get("abc").as_int(), 4);
}

TEST(Variant, IterationToleratesEditsInTheLoop) {
    Dictionary d{{"a", 1}, {"b", 2}};
    int visited = 0;
    for (auto [k, v] : d) {
        d[k] = v.as_int() * 10;
        if (k.as_string() == "a") d["c"] = 3;  // added keys are visited too
        ++visited;
    }
    EXPECT_EQ(visited, 3);
    EXPECT_EQ(d.get("a").as_int(), 10);
    EXPECT_EQ(d.get("c").as_int(), 30);
}

TEST(Variant, KindsAndEquality) {
    EXPECT_TRUE(Variant(5).is_int());
    EXPECT_TRUE(Variant(5.0).is_float());
    EXPECT_TRUE(Variant(5) == Variant(5.0));  // numbers compare by value
    EXPECT_FALSE(Variant(5).key_equals(Variant(5.0)));
    EXPECT_FALSE(Variant("5") == Variant(5));
    EXPECT_EQ(Variant(2.9).as_int(), 2);
    EXPECT_EQ(Variant(-2.9).as_int(), -2);
    EXPECT_EQ(Variant("12").as_int(), 12);
    EXPECT_EQ(Variant("1e300").as_int(), INT64_MAX);  // clamped, not an out-of-range cast
    EXPECT_EQ(Variant("-1e300").as_int(), INT64_MIN);

    // Deep equality of records ignores key order but not values.
    Dictionary x{{"pos", Vector2(1, 2)}, {"list", Array{1, Dictionary{{"a", true}}}}};
    Dictionary y{{"list", Array{1, Dictionary{{"a", true}}}}, {"pos", Vector2(1, 2)}};
    EXPECT_TRUE(x == y);
    EXPECT_EQ(x.hash(), y.hash());
    y["list"].as_array()[1].as_dictionary()["a"] = false;
    EXPECT_FALSE(x == y);

    EXPECT_FALSE(Variant().booleanize());
    EXPECT_FALSE(Variant(Dictionary()).booleanize());
    EXPECT_TRUE(Variant(Array{0}).booleanize());
    EXPECT_FALSE(Variant(0.0).booleanize());
    EXPECT_EQ(Variant(Dictionary{{"a", 1.5}, {"b", "x"}}).to_string(), "{ \"a\": 1.5, \"b\": \"x\" }");
    EXPECT_EQ(Variant(Vector2(3, 4)).to_string(), "(3, 4)");
    EXPECT_EQ(Variant(3.0).to_string(), "3.0");
}

TEST(Variant, SelfContainingRecordDoesNotOverflow) {
    Dictionary d;
    d["self"] = d;
    Dictionary copy = d.duplicate(true);  // cut off at the depth limit instead of recursing forever
    EXPECT_TRUE(copy.has("self"));
    EXPECT_FALSE(Variant(d).to_string().empty());
    d.erase("self");  // break the cycle so the handles can be released
}

// Every kind a record may hold against every typed read, with fallbacks that differ from any
// converted value so a fallback and a conversion cannot pass for each other.
TEST(Variant, TypedReadsOfARecord) {
    const Dictionary record{{"null", Variant()},
                            {"false", false},
                            {"zero", 0},
                            {"three", 3},
                            {"real", -2.75},
                            {"numeric", "7"},
                            {"false_text", "false"},
                            {"word", "word"},
                            {"blank", ""},
                            {"vector", Vector2(1, 2)},
                            {"list", Array{4, "5"}},
                            {"short_list", Array{4}},
                            {"record", Dictionary{{"x", 1}, {"y", 2}}}};
    const std::string S = "fallback";
    const bool B = true;
    const int64_t I = -1;
    const double F = -1.5;
    const Vector2 P(9, 9);
    struct Row {
        const char* key;
        std::string text;
        bool flag;
        int64_t whole;
        double real;
        Vector2 point;
    };
    const Row rows[] = {
        {"missing", S, B, I, F, P},
        {"null", S, B, I, F, P},
        {"false", S, false, 0, 0.0, P},
        {"zero", S, false, 0, 0.0, P},
        {"three", S, true, 3, 3.0, P},
        {"real", S, true, -2, -2.75, P},  // an int cuts toward zero
        {"numeric", "7", B, 7, 7.0, P},
        {"false_text", "false", false, I, F, P},
        {"word", "word", B, I, F, P},
        {"blank", "", B, I, F, P},  // text that is there, even empty, is not the fallback
        {"vector", S, B, I, F, Vector2(1, 2)},
        {"list", S, B, I, F, Vector2(4, 5)},
        {"short_list", S, B, I, F, P},
        {"record", S, B, I, F, P},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(record.get_string(row.key, S), row.text);
        EXPECT_EQ(record.get_bool(row.key, B), row.flag);
        EXPECT_EQ(record.get_int(row.key, I), row.whole);
        EXPECT_EQ(record.get_float(row.key, F), row.real);
        EXPECT_EQ(record.get_point(row.key, P), row.point);
    }
    // The defaults of a read without a fallback.
    EXPECT_EQ(record.get_string("missing"), "");
    EXPECT_FALSE(record.get_bool("missing"));
    EXPECT_EQ(record.get_int("missing"), 0);
    EXPECT_EQ(record.get_point("missing"), Vector2());
}

TEST(Variant, TypedReadsOfWhatJsonHolds) {
    const Dictionary read =
        json_parse_value(R"({"count": 3, "ratio": 0.5, "on": 1, "at": [12.5, 40]})").as_dictionary();
    EXPECT_EQ(read.get_int("count"), 3);  // JSON's numbers are floats
    EXPECT_EQ(read.get_float("ratio"), 0.5);
    EXPECT_TRUE(read.get_bool("on"));
    EXPECT_EQ(read.get_point("at"), Vector2(12.5f, 40.0f));
}
