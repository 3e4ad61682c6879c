#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plume/format.hpp"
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

TEST(Variant, AssignmentTakesTheKindAssigned) {
    // Floats and points written over the same kind stay in place; every other write replaces.
    const Dictionary shared{{"a", 1}};
    struct Case {
        Variant start, written;
        Variant::Type kind;
    };
    const Case cases[] = {
        {Variant(1.5), Variant(2.25), Variant::Type::FLOAT},
        {Variant(3), Variant(2.25), Variant::Type::FLOAT},
        {Variant("x"), Variant(2.25), Variant::Type::FLOAT},
        {Variant(Vector2(1, 2)), Variant(Vector2(3, 4)), Variant::Type::VECTOR2},
        {Variant(shared), Variant(Vector2(3, 4)), Variant::Type::VECTOR2},
        {Variant(1.5), Variant(7), Variant::Type::INT},
        {Variant(1.5), Variant(true), Variant::Type::BOOL},
        {Variant(Vector2(1, 2)), Variant(0.5), Variant::Type::FLOAT},
    };
    for (const Case& c : cases) {
        Variant v = c.start;
        switch (c.written.type()) {
            case Variant::Type::FLOAT: v = c.written.real(); break;
            case Variant::Type::VECTOR2: v = c.written.as_vector2(); break;
            case Variant::Type::INT: v = c.written.integer(); break;
            case Variant::Type::BOOL: v = c.written.boolean(); break;
            default: FAIL();
        }
        EXPECT_EQ(v.type(), c.kind) << c.start.to_string() << " <- " << c.written.to_string();
        EXPECT_TRUE(v.key_equals(c.written)) << c.start.to_string() << " <- " << c.written.to_string();
    }
    EXPECT_EQ(shared.get("a"), Variant(1));  // the replaced handle let its record go untouched

    // A write in place through a record's entry is what every handle of the record reads.
    Dictionary d{{"t", 1.0}};
    const Dictionary other = d;
    *d.find(Variant("t")) = 0.5;
    EXPECT_EQ(other.get("t").real(), 0.5);
}

TEST(Variant, SelfContainingRecordDoesNotOverflow) {
    Dictionary d;
    d["self"] = d;
    Dictionary copy = d.duplicate(true);  // cut off at the depth limit instead of recursing forever
    EXPECT_TRUE(copy.has("self"));
    EXPECT_FALSE(Variant(d).to_string().empty());
    d.erase("self");  // break the cycle so the handles can be released
}

namespace {

// Kinds and values, strictly: 5 and 5.0 differ here though == takes them as equal.
std::string exact_text(const Variant& v) {
    if (v.is_int()) return plume::fmt("i%d", v.integer());
    if (v.is_float()) return plume::fmt("f%s", format_real(v.real()));
    std::string out = v.to_string();
    if (v.is_array())
        for (const Variant& item : v.arr()) out += plume::fmt("|%s", exact_text(item));
    if (v.is_dictionary())
        for (const auto& [key, value] : v.dict()) out += plume::fmt("|%s=%s", exact_text(key), exact_text(value));
    return out;
}

}  // namespace

TEST(Variant, ADeepCopyBuiltInASpareEqualsAFreshOne) {
    const std::string long_text(40, 'x');
    const Dictionary from{{"credits", 48210},
                          {"rate", 5.0},
                          {"name", "a name longer than a short text"},
                          {"list", Array{long_text, 1, Dictionary{{"id", "pistol"}}}},
                          {"nested", Dictionary{{"skills", Dictionary{{"flee", 3}}}, {"tags", Array{"a", "b"}}}},
                          {7, "int key"}};
    struct Case {
        const char* name;
        Dictionary spare;
        bool same_keys = false;  // every entry where it was: positions stay good
    };
    Dictionary other_values = from.duplicate(true);
    other_values["credits"] = 48210.0;  // the same number as a real is still another value
    other_values["rate"] = -5.0;
    other_values["name"] = "a name longer than a short texT";
    other_values["nested"].as_dictionary()["skills"].as_dictionary()["flee"] = 4;
    const std::vector<Case> cases = {
        {"same shape", from.duplicate(true), true},
        {"same keys, other values", other_values, true},
        {"empty", Dictionary()},
        {"more entries and longer lists", Dictionary{{"credits", 1},
                                                     {"rate", 1},
                                                     {"name", "n"},
                                                     {"list", Array{1, 2, 3, 4, 5, 6}},
                                                     {"nested", Dictionary{{"skills", Dictionary{{"a", 1}, {"b", 2}}}}},
                                                     {"x", 1},
                                                     {"y", 2},
                                                     {"z", 3}}},
        {"other kinds in every place", Dictionary{{"credits", "text"},
                                                  {"rate", Array{1}},
                                                  {"name", Dictionary{{"a", 1}}},
                                                  {"list", "not a list"},
                                                  {"nested", Array{Dictionary()}},
                                                  {8, 5.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of its own: the table's handle would make the spare shared.
        Dictionary spare = c.spare.duplicate(true);
        const void* spare_record = spare.identity();
        const uint32_t spare_layout = spare.layout();
        Dictionary copy = deep_copy_reusing(from, std::move(spare));
        EXPECT_EQ(exact_text(copy), exact_text(from));
        EXPECT_EQ(copy.identity(), spare_record);  // built in the spare itself
        if (c.same_keys) EXPECT_EQ(copy.layout(), spare_layout);
        else EXPECT_NE(copy.layout(), spare_layout);
        for (const auto& [key, value] : from) EXPECT_EQ(exact_text(copy.get(key)), exact_text(value));
        EXPECT_FALSE(copy.has("x"));
        // Nothing is shared with the live record.
        copy["list"].as_array()[2].as_dictionary()["id"] = "taser";
        copy["nested"].as_dictionary()["tags"].as_array().push_back("c");
        EXPECT_EQ(from.get("list").arr()[2].dict().get("id").as_string(), "pistol");
        EXPECT_EQ(from.get("nested").dict().get("tags").arr().size(), 2u);
    }
}

TEST(Variant, ADeepCopyLeavesWhatElseHoldsOfTheSpareAlone) {
    const Dictionary from{{"list", Array{"new"}}, {"record", Dictionary{{"k", "new"}}}};
    Dictionary spare{{"list", Array{"kept elsewhere"}}, {"record", Dictionary{{"k", "kept elsewhere"}}}};
    const Array kept_list = spare.get("list").as_array();
    const Dictionary kept_record = spare.get("record").as_dictionary();
    const Dictionary copy = deep_copy_reusing(from, std::move(spare));
    EXPECT_EQ(exact_text(copy), exact_text(from));
    EXPECT_EQ(kept_list[0].as_string(), "kept elsewhere");
    EXPECT_EQ(kept_record.get("k").as_string(), "kept elsewhere");

    // A spare held whole by someone else is not written into at all.
    Dictionary shared{{"list", Array{"shared"}}};
    const Dictionary other_handle = shared;
    const Dictionary fresh = deep_copy_reusing(from, std::move(shared));
    EXPECT_NE(fresh.identity(), other_handle.identity());
    EXPECT_EQ(exact_text(fresh), exact_text(from));
    EXPECT_EQ(other_handle.get("list").arr()[0].as_string(), "shared");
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
