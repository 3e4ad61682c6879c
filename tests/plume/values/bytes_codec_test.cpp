#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plume/bytes_codec.hpp"

using namespace plume;

namespace {

// Equal with kinds and record order as well: Variant's own == takes 5 and 5.0 for equal.
bool same(const Variant& a, const Variant& b) {
    if (a.type() != b.type()) return false;
    if (a.is_float()) return std::bit_cast<uint64_t>(a.as_float()) == std::bit_cast<uint64_t>(b.as_float());
    if (a.is_array()) {
        if (a.arr().size() != b.arr().size()) return false;
        for (size_t i = 0; i < a.arr().size(); ++i)
            if (!same(a.arr()[i], b.arr()[i])) return false;
        return true;
    }
    if (a.is_dictionary()) {
        const Dictionary& x = a.dict();
        const Dictionary& y = b.dict();
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!same(x.key_at(i), y.key_at(i)) || !same(x.value_at(i), y.value_at(i))) return false;
        return true;
    }
    return a == b;
}

Variant round_trip(const Variant& v) {
    const BytesEncodeResult e = encode_bytes(v);
    EXPECT_TRUE(e.ok()) << e.error << " for " << v.to_string();
    const BytesDecodeResult d = decode_bytes(e.bytes, 1 << 20);
    EXPECT_TRUE(d.ok()) << d.error << " for " << v.to_string();
    return d.value;
}

Variant nested_arrays(int depth) {
    Variant v = Array();
    for (int i = 1; i < depth; ++i) v = Array{v};
    return v;
}

std::vector<uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(static_cast<uint8_t>(b));
    return out;
}

// A record with one of every kind, nested and ordered against the alphabet.
Dictionary sample_record() {
    return Dictionary{{"zeta", 5},
                      {"alpha", 5.0},
                      {"neg", int64_t{-9007199254740993}},
                      {"big", std::numeric_limits<int64_t>::min()},
                      {"tiny", -0.0},
                      {"text", "Zoë \"night\" 夜勤 \xf0\x9f\x98\x80"},
                      {"flags", Array{true, false, Variant()}},
                      {"pos", Vector2(412.25f, -96.75f)},
                      {"room", Rect2(1, 2, 30, 40.5)},
                      {"tint", Color(0.25f, 0.5f, 1.0f, 0.75f)},
                      {7, "int key"},
                      {2.5, "float key"},
                      {"inner", Dictionary{{"list", Array{Dictionary(), Array(), ""}}}}};
}

}  // namespace

TEST(BytesCodec, RoundTripKeepsEveryKindOrderAndNumberKind) {
    const std::vector<Variant> cases = {
        Variant(),
        true,
        false,
        0,
        5,
        5.0,
        -1,
        std::numeric_limits<int64_t>::max(),
        std::numeric_limits<int64_t>::min(),
        std::numeric_limits<double>::denorm_min(),
        -0.0,
        "",
        "plain",
        Vector2(-0.0f, 3.5f),
        Rect2(),
        Color(1, 0, 0, 1),
        Array(),
        Dictionary(),
        nested_arrays(BYTES_MAX_DEPTH),
        sample_record(),
    };
    for (const Variant& v : cases) EXPECT_TRUE(same(round_trip(v), v)) << v.to_string();

    // int 5 and float 5.0 stay apart, both as values and as keys.
    const Variant five = round_trip(Dictionary{{5, "int"}, {5.0, "float"}});
    ASSERT_EQ(five.dict().size(), 2u);
    EXPECT_TRUE(five.dict().key_at(0).is_int());
    EXPECT_TRUE(five.dict().key_at(1).is_float());
}

TEST(BytesCodec, EncodingIsCompactAndVersioned) {
    EXPECT_EQ(encode_bytes(Variant()).bytes, bytes({BYTES_FORMAT_VERSION, 0}));
    EXPECT_EQ(encode_bytes(-1).bytes, bytes({BYTES_FORMAT_VERSION, 3, 1}));
    EXPECT_EQ(encode_bytes(300).bytes, bytes({BYTES_FORMAT_VERSION, 3, 0xd8, 0x04}));
    EXPECT_EQ(encode_bytes("hi").bytes, bytes({BYTES_FORMAT_VERSION, 5, 2, 'h', 'i'}));
    EXPECT_EQ(encode_bytes(Dictionary{{"a", true}}).bytes, bytes({BYTES_FORMAT_VERSION, 10, 1, 5, 1, 'a', 2}));
}

TEST(BytesCodec, EncodeRefusesWhatCannotComeBack) {
    struct Case {
        const char* name;
        Variant value;
        const char* error;
    };
    const Case cases[] = {
        {"object reference", Array{Variant(std::make_shared<Object>())}, "object reference"},
        {"NaN", Dictionary{{"x", std::nan("")}}, "non-finite float"},
        {"infinite vector", Vector2(INFINITY, 0), "non-finite float"},
        {"bad utf-8", "\xc3(", "bad utf-8"},
        {"depth 65", nested_arrays(BYTES_MAX_DEPTH + 1), "too deep"},
    };
    for (const Case& c : cases) {
        const BytesEncodeResult r = encode_bytes(c.value);
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_TRUE(r.bytes.empty()) << c.name;
    }
}

TEST(BytesCodec, TruncationAtEveryOffsetIsRefused) {
    const std::vector<uint8_t> whole = encode_bytes(sample_record()).bytes;
    ASSERT_GT(whole.size(), 100u);
    for (size_t n = 0; n < whole.size(); ++n) {
        const BytesDecodeResult r = decode_bytes(std::span(whole.data(), n), 1 << 20);
        EXPECT_FALSE(r.ok()) << "cut at " << n;
        EXPECT_FALSE(r.error.empty()) << "cut at " << n;
    }
    EXPECT_TRUE(decode_bytes(whole, whole.size()).ok());
}

TEST(BytesCodec, HostileInputIsRefusedWithAReason) {
    std::vector<uint8_t> deep(1, BYTES_FORMAT_VERSION);
    for (int i = 0; i < BYTES_MAX_DEPTH + 1; ++i) deep.insert(deep.end(), {9, 1});
    deep.push_back(0);
    std::vector<uint8_t> nan_float = {BYTES_FORMAT_VERSION, 4};
    const uint64_t nan_bits = std::bit_cast<uint64_t>(std::numeric_limits<double>::quiet_NaN());
    for (int i = 0; i < 8; ++i) nan_float.push_back(static_cast<uint8_t>(nan_bits >> (8 * i)));

    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        const char* error;
    };
    const Case cases[] = {
        {"empty", {}, "empty"},
        {"other version", bytes({2, 0}), "unknown version"},
        {"depth 65", deep, "too deep"},
        {"string longer than the rest", bytes({1, 5, 10, 'a', 'b'}), "length beyond the data"},
        {"huge array count", bytes({1, 9, 0xff, 0xff, 0xff, 0xff, 0x0f}), "length beyond the data"},
        {"dictionary count past half the rest", bytes({1, 10, 2, 0, 0, 0}), "length beyond the data"},
        {"bad utf-8", bytes({1, 5, 2, 0xc3, 0x28}), "bad utf-8"},
        {"overlong utf-8", bytes({1, 5, 2, 0xc0, 0xaf}), "bad utf-8"},
        {"surrogate", bytes({1, 5, 3, 0xed, 0xa0, 0x80}), "bad utf-8"},
        {"trailing byte", bytes({1, 0, 0}), "trailing bytes"},
        {"unknown tag", bytes({1, 11}), "unknown tag"},
        {"object tag", bytes({1, 0x7f}), "unknown tag"},
        {"NaN", nan_float, "non-finite float"},
        {"infinite colour", bytes({1, 8, 0, 0, 0x80, 0x7f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "non-finite float"},
        {"overlong varint", bytes({1, 3, 0x81, 0x00}), "overlong varint"},
        {"varint past 64 bits", bytes({1, 3, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02}),
         "varint overflow"},
        {"duplicate key", bytes({1, 10, 2, 3, 2, 0, 3, 2, 0}), "duplicate key"},
        {"duplicate text key", bytes({1, 10, 2, 5, 1, 'x', 0, 5, 1, 'x', 0}), "duplicate key"},
        {"duplicate text key in a later row", bytes({1, 9, 2, 10, 1, 5, 1, 'x', 0, 10, 2, 5, 1, 'x', 0, 5, 1, 'x', 0}),
         "duplicate key"},
        {"bad utf-8 key", bytes({1, 10, 1, 5, 2, 0xc3, 0x28, 0}), "bad utf-8"},
        {"key longer than the rest", bytes({1, 10, 1, 5, 9, 'a', 0}), "length beyond the data"},
    };
    for (const Case& c : cases) {
        const BytesDecodeResult r = decode_bytes(c.data, 1 << 20);
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_TRUE(r.value.is_null()) << c.name;
    }
    // The caller's size limit holds before anything is read; exactly the limit passes.
    const std::vector<uint8_t> text = encode_bytes("abcdef").bytes;
    EXPECT_EQ(decode_bytes(text, text.size() - 1).error, "too large");
    EXPECT_TRUE(decode_bytes(text, text.size()).ok());
}

// Rows of a list repeat their keys; keys sharing length and first bytes, more keys than a reader
// keeps at hand, and text keys beside number keys of the same look all come back exactly.
TEST(BytesCodec, ManyRowsWithRepeatedAndLookalikeKeys) {
    Array rows;
    for (int r = 0; r < 6; ++r) {
        Dictionary row;
        for (int k = 0; k < 80; ++k) {
            const int key = (k * 7 + r * 13) % 80;
            row.set("position_" + std::to_string(key), key * 0.5 + r);
        }
        row.set("", r);
        row.set("1", "text one");
        row.set(1, "number one");
        rows.push_back(row);
    }
    const Variant v = Dictionary{{"rows", rows}, {"position_1", "outer"}};
    EXPECT_TRUE(same(round_trip(v), v));
}

// A reader keeps short keys from one packet to the next: the same keys in another order, keys one
// byte apart from remembered ones, long keys and a remembered key given twice all read as a fresh
// reader would.
TEST(BytesCodec, KeysRememberedFromEarlierPacketsReadExactly) {
    const auto record = [](int shift, const std::string& tail) {
        Dictionary d;
        for (int k = 0; k < 40; ++k) d.set("key_" + std::to_string((k + shift) % 40) + tail, k + shift);
        return Variant(d);
    };
    for (const auto& [shift, tail] : std::vector<std::pair<int, std::string>>{
             {0, ""}, {7, ""}, {3, "x"}, {0, "y"}, {0, std::string(70, 'k')}, {5, std::string(70, 'k')}}) {
        const Variant v = record(shift, tail);
        EXPECT_TRUE(same(round_trip(v), v)) << shift << tail;
    }
    // {"key_1": 1, "key_1": 2}, its key read before in the packets above.
    std::vector<uint8_t> twice = encode_bytes(Dictionary{{"key_1", 1}, {"key_2", 2}}).bytes;
    const std::vector<uint8_t> two = encode_bytes(Variant("key_2")).bytes;
    const std::vector<uint8_t> one = encode_bytes(Variant("key_1")).bytes;
    const auto at = std::search(twice.begin(), twice.end(), two.begin() + 1, two.end());
    ASSERT_NE(at, twice.end());
    std::copy(one.begin() + 1, one.end(), at);
    EXPECT_EQ(decode_bytes(twice, twice.size()).error, "duplicate key");
}
