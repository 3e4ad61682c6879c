/*
 * Pins down the binary form of Variant values from both ends: values must survive encoding and
 * decoding unchanged, chosen values must give exact bytes, and malformed bytes must be refused
 * with a named error. The rule many of the tests lean on is that a value has one accepted
 * encoding, so encoding a decoded packet gives the same bytes again. Texts already written are
 * repeated by number, from a table that starts empty in each packet. The envelope test checks that
 * those numbers still come out right when encoded content is wrapped in a larger record.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plume/bytes_codec.hpp"
#include "plume/json.hpp"

using namespace plume;

namespace {

// Equal with kinds and record order as well: Variant's own == takes 5 and 5.0 for equal.
bool same(const Variant& a, const Variant& b) {
    // Checked first, so int 5 against float 5.0 fails here and never reaches the looser == at the
    // end.
    if (a.type() != b.type()) return false;
    // Comparing bits tells -0.0 from 0.0, which == on doubles would call equal.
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
        // Entries are compared by position, not looked up by key, so the same entries in another
        // order count as different. Keys go through same as well, which keeps a key 5 apart from a
        // key 5.0.
        for (size_t i = 0; i < x.size(); ++i)
            if (!same(x.key_at(i), y.key_at(i)) || !same(x.value_at(i), y.value_at(i))) return false;
        return true;
    }
    return a == b;
}

// Uses EXPECT rather than ASSERT because ASSERT needs a function that returns void. After a
// failure it still returns the decoder's value, and the caller's comparison runs on that.
Variant round_trip(const Variant& v) {
    const BytesEncodeResult e = encode_bytes(v);
    EXPECT_TRUE(e.ok()) << e.error << " for " << v.to_string();
    const BytesDecodeResult d = decode_bytes(e.bytes, 1 << 20);
    EXPECT_TRUE(d.ok()) << d.error << " for " << v.to_string();
    return d.value;
}

// Counts the arrays themselves: depth 1 is an empty array and depth 3 is [[[]]]. That lets callers
// name the exact depth at the limit or one past it.
Variant nested_arrays(int depth) {
    Variant v = Array();
    for (int i = 1; i < depth; ++i) v = Array{v};
    return v;
}

// Takes ints so that character and hex literals can be mixed in one list without a cast on each;
// every entry is cut to its low 8 bits.
std::vector<uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(static_cast<uint8_t>(b));
    return out;
}

// A record with one of every kind, nested and ordered against the alphabet.
Dictionary sample_record() {
    // The value under "neg" is one past 2^53 in size, so it would change if it ever passed through
    // a double. The text mixes characters of one to four UTF-8 bytes, and the keys include an int
    // and a float beside the texts.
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
    // Many entries come in pairs around a point where the encoding changes form: ints 47 and 48 or
    // -16 and -17, floats 31.0 and 32.0, texts of 31 and 32 bytes for the length in the tag, and
    // texts of 64 and 65 bytes for the numbering. 16777215.0 is the last whole float written as
    // its number, while 16777217.0 no longer fits a 32-bit float.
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
        0.0,
        31.0,
        32.0,
        -1.0,
        0.1,
        0.3,
        -2.88,
        0.123456789,
        0.12345678,
        999999999.5,
        1000000000.5,
        1e-9,
        1.0 / 3.0,
        412.25,
        1e300,
        16777215.0,
        -16777215.0,
        16777216.0,
        16777217.0,
        double(std::numeric_limits<float>::max()),
        double(std::numeric_limits<float>::denorm_min()),
        double(std::numeric_limits<float>::max()) * 2.0,
        47,
        48,
        -16,
        -17,
        "",
        "plain",
        std::string(31, 'a'),
        std::string(32, 'b'),
        std::string(64, 'c'),
        std::string(65, 'd'),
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
    // Must stop the test on failure: if the two keys had merged, key_at(1) below would ask for an
    // entry that is not there.
    ASSERT_EQ(five.dict().size(), 2u);
    EXPECT_TRUE(five.dict().key_at(0).is_int());
    EXPECT_TRUE(five.dict().key_at(1).is_float());
}

TEST(BytesCodec, EncodingIsCompactAndVersioned) {
    // Puts the version byte in front, so the tables below list only what follows it.
    const auto v = [](std::initializer_list<int> list) {
        std::vector<uint8_t> out{BYTES_FORMAT_VERSION};
        for (int b : list) out.push_back(static_cast<uint8_t>(b));
        return out;
    };
    struct Case {
        const char* what;
        Variant value;
        std::vector<uint8_t> bytes;
    };
    // Small values sit in the tag: an int is 0x50 plus its value, so -1 is 0x4f, and a whole float
    // is 0x20 plus its value, so 18.0 is 0x32. Longer signed numbers are zigzagged, then written
    // in groups of 7 bits, lowest first, with the high bit set on all but the last: 300 becomes
    // 600, which is 88 + 4 * 128, giving 0xd8 0x04. A decimal's tag is 0x10 plus its places: -2.88
    // is -288 with two places, zigzagged to 575, giving 0x12 0xbf 0x04.
    const Case cases[] = {
        {"nil", Variant(), v({0x00})},
        {"small int in its tag", -1, v({0x4f})},
        {"the largest small int", 47, v({0x7f})},
        {"an int past them", 48, v({0x03, 0x60})},
        {"a larger int", 300, v({0x03, 0xd8, 0x04})},
        {"a small whole float in its tag", 18.0, v({0x32})},
        {"a whole float as its number", -3.0, v({0x06, 0x05})},
        {"a float a 32-bit one holds", double(0.1f), v({0x05, 0xcd, 0xcc, 0xcc, 0x3d})},
        {"a short decimal as its digits and places", 0.3, v({0x11, 0x06})},
        {"the fewest places", -2.88, v({0x12, 0xbf, 0x04})},
        {"negative zero keeps its sign", -0.0, v({0x05, 0x00, 0x00, 0x00, 0x80})},
        {"any other float in 8 bytes", 1e-9, v({0x04, 0x95, 0xd6, 0x26, 0xe8, 0x0b, 0x2e, 0x11, 0x3e})},
        {"short text with its length in the tag", "hi", v({0x82, 'h', 'i'})},
        {"a text met again is its number", Array{"hi", "hi"}, v({0xa2, 0x82, 'h', 'i', 0xc0})},
        {"keys too", Array{Dictionary{{"a", true}}, Dictionary{{"a", false}}},
         v({0xa2, 0xb1, 0x81, 'a', 0x02, 0xb1, 0xc0, 0x01})},
        {"the empty text is never numbered", Array{"", ""}, v({0xa2, 0x80, 0x80})},
    };
    // The whole vector is compared, so extra bytes at the end fail too. A refused value gives
    // empty bytes and so matches no case.
    for (const Case& c : cases) EXPECT_EQ(encode_bytes(c.value).bytes, c.bytes) << c.what;
    // Sixteen items and more, and texts of 32 bytes and more, carry their count after the tag.
    Array sixteen;
    // Fifteen is the most an array tag can count, 0xa0 to 0xaf, so sixteen is the first size to
    // need a count of its own.
    for (int i = 0; i < 16; ++i) sixteen.push_back(Variant());
    const std::vector<uint8_t> long_list = encode_bytes(sixteen).bytes;
    // Three bytes are enough here: version, tag and a count that fits one byte. The items follow
    // them.
    EXPECT_EQ(std::vector<uint8_t>(long_list.begin(), long_list.begin() + 3), v({0x0a, 16}));
    const std::vector<uint8_t> long_text = encode_bytes(std::string(32, 'x')).bytes;
    EXPECT_EQ(std::vector<uint8_t>(long_text.begin(), long_text.begin() + 3), v({0x0c, 32}));
}

// Past 64 texts a number takes a byte more; past the table's room texts are written out again;
// texts longer than 64 bytes are never numbered.
TEST(BytesCodec, TheTextTableFillsAndStaysExact) {
    Array texts;
    // The key "texts" is written first and takes number 0, so t0 gets 1. Going 40 past the table's
    // size leaves the last texts without a number.
    for (size_t i = 0; i < BYTES_TABLE_MAX + 40; ++i) texts.push_back("t" + std::to_string(i));
    // Every seventh text again, which reaches texts with short numbers, texts with longer ones and
    // texts that found no room.
    for (size_t i = 0; i < BYTES_TABLE_MAX + 40; i += 7) texts.push_back("t" + std::to_string(i));
    for (int i = 0; i < 3; ++i) texts.push_back(std::string(65, 'L'));
    const Variant v = Dictionary{{"texts", texts}, {"t5", "t5"}};
    EXPECT_TRUE(same(round_trip(v), v));
    const std::vector<uint8_t> bytes = encode_bytes(v).bytes;
    // Decoding and encoding again must give the same bytes, which holds only if both sides agree
    // on which texts got a number. The size limit passed is exactly the packet's length.
    EXPECT_EQ(encode_bytes(decode_bytes(bytes, bytes.size()).value).bytes, bytes);
}

TEST(BytesCodec, TheJsonBoundHoldsFromAbove) {
    // The first case takes just "inner", because the full sample record holds geometry values and
    // no bound is given for a point.
    const std::vector<Variant> cases = {
        sample_record().get("inner"),
        Dictionary{{"tick", 48213}, {"x", 412.25}, {"y", -0.1}, {"hp", 18.0}, {"room", "ward \"b\"\n"}},
        Array{1e300, -2.2250738585072014e-308, 16777215.0, -0.0, 31.0, int64_t{-9007199254740993}},
        Array{"caf\xc3\xa9", "caf\xc3\xa9", std::string(1, '\x01'), std::string(1, '\x01'), ""},
    };
    for (const Variant& v : cases) {
        // The marker byte shows whether encoding appends to the buffer or overwrites it.
        std::vector<uint8_t> out{0xee};
        const BytesEncodeInfo info = encode_bytes_append(v, out);
        ASSERT_TRUE(info.ok()) << v.to_string();
        EXPECT_GE(info.json_size_bound, json_compact_size(v)) << v.to_string();
        // The upper limit gives the bound some meaning: without it, a result of SIZE_MAX would
        // pass the check above.
        EXPECT_LE(info.json_size_bound, 32 * json_compact_size(v)) << v.to_string();
        // Appended after what the buffer held.
        EXPECT_EQ(out.front(), 0xee);
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + 1, out.end()), encode_bytes(v).bytes);
    }
    // Points have a text form of their own: no bound is worked out for them.
    std::vector<uint8_t> out;
    EXPECT_EQ(encode_bytes_append(Array{Vector2(1, 2)}, out).json_size_bound, SIZE_MAX);
    // A refusal leaves the buffer as it was.
    out = {1, 2, 3};
    // The bad value comes second, after an item that can be encoded, so a refusal must also undo
    // whatever was already appended.
    EXPECT_FALSE(encode_bytes_append(Array{1, std::nan("")}, out).ok());
    EXPECT_EQ(out, bytes({1, 2, 3}));
}

TEST(BytesCodec, EncodeRefusesWhatCannotComeBack) {
    struct Case {
        const char* name;
        Variant value;
        const char* error;
    };
    // The object and the NaN sit inside containers, so the error has to come up from a nested
    // value. In the text, 0xc3 opens a two-byte character and "(" cannot continue one. The last
    // case is a single level deeper than the array that passes the round trip.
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
        // A refusal hands back no partial packet.
        EXPECT_TRUE(r.bytes.empty()) << c.name;
    }
}

TEST(BytesCodec, TruncationAtEveryOffsetIsRefused) {
    const std::vector<uint8_t> whole = encode_bytes(sample_record()).bytes;
    ASSERT_GT(whole.size(), 100u);
    // The record holds many kinds of value, so the cuts fall inside numbers, texts and lists as
    // well as between them. Only some error is asked for, since the reason depends on where the
    // cut lands.
    for (size_t n = 0; n < whole.size(); ++n) {
        const BytesDecodeResult r = decode_bytes(std::span(whole.data(), n), 1 << 20);
        EXPECT_FALSE(r.ok()) << "cut at " << n;
        EXPECT_FALSE(r.error.empty()) << "cut at " << n;
    }
    // The uncut packet passes, which shows that the refusals above came from the cutting alone.
    EXPECT_TRUE(decode_bytes(whole, whole.size()).ok());
}

TEST(BytesCodec, HostileInputIsRefusedWithAReason) {
    const auto v = [](std::initializer_list<int> list) {
        std::vector<uint8_t> out{BYTES_FORMAT_VERSION};
        for (int b : list) out.push_back(static_cast<uint8_t>(b));
        return out;
    };
    // One array too many, each holding a single item (0xa1), with a nil at the centre. It is
    // otherwise well formed, so depth is the only ground for refusal.
    std::vector<uint8_t> deep(1, BYTES_FORMAT_VERSION);
    for (int i = 0; i < BYTES_MAX_DEPTH + 1; ++i) deep.push_back(0xa1);
    deep.push_back(0);
    // Writes the low n bytes of bits, least significant first, after the version and the tag. With
    // n as 4 it takes a 32-bit pattern widened to 64.
    const auto float_bytes = [&](int tag, uint64_t bits, int n) {
        std::vector<uint8_t> out = v({tag});
        for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
        return out;
    };
    const uint64_t nan_bits = std::bit_cast<uint64_t>(std::numeric_limits<double>::quiet_NaN());
    const uint32_t nan32 = std::bit_cast<uint32_t>(std::numeric_limits<float>::quiet_NaN());

    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        const char* error;
    };
    // Most "not canonical" cases are readable values in a form the encoder would not choose: 0x03
    // 0x0a is int 5, which fits in a tag, and 0x12 0x3c is 30 with two places, which one place
    // already says as 0.3. Counts are checked against what is left, at one byte or more an item
    // and two or more a dictionary entry, so 0xb2 with three bytes after it fails. The varint past
    // 64 bits fills 63 bits with nine bytes, and its tenth sets bit 64.
    const Case cases[] = {
        {"empty", {}, "empty"},
        {"the earlier version", bytes({1, 0}), "unknown version"},
        {"depth 65", deep, "too deep"},
        {"short text longer than the rest", v({0x85, 'a', 'b'}), "length beyond the data"},
        {"text longer than the rest", v({0x0c, 40, 'a', 'b'}), "length beyond the data"},
        {"huge array count", v({0x0a, 0xff, 0xff, 0xff, 0xff, 0x0f}), "length beyond the data"},
        {"short array count past the rest", v({0xa3, 0, 0}), "length beyond the data"},
        {"dictionary count past half the rest", v({0xb2, 0, 0, 0}), "length beyond the data"},
        {"bad utf-8", v({0x82, 0xc3, 0x28}), "bad utf-8"},
        {"overlong utf-8", v({0x82, 0xc0, 0xaf}), "bad utf-8"},
        {"surrogate", v({0x83, 0xed, 0xa0, 0x80}), "bad utf-8"},
        {"trailing byte", v({0, 0}), "trailing bytes"},
        {"unknown tag", v({0x0e}), "unknown tag"},
        {"last unknown tag", v({0x1f}), "unknown tag"},
        {"NaN", float_bytes(0x04, nan_bits, 8), "non-finite float"},
        {"NaN in 4 bytes", float_bytes(0x05, nan32, 4), "non-finite float"},
        {"infinite colour", v({0x09, 0, 0, 0x80, 0x7f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "non-finite float"},
        {"overlong varint", v({0x03, 0x81, 0x00}), "overlong varint"},
        {"varint past 64 bits", v({0x03, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02}),
         "varint overflow"},
        {"small int written long", v({0x03, 0x0a}), "not canonical"},
        {"small whole float written whole", v({0x06, 0x04}), "not canonical"},
        {"whole float of 2^24 written whole", v({0x06, 0x80, 0x80, 0x80, 0x10}), "not canonical"},
        {"whole float in 4 bytes", float_bytes(0x05, std::bit_cast<uint32_t>(100.0f), 4), "not canonical"},
        {"32-bit float in 8 bytes", float_bytes(0x04, std::bit_cast<uint64_t>(double(0.1f)), 8), "not canonical"},
        {"short decimal in 4 bytes", float_bytes(0x05, std::bit_cast<uint32_t>(0.75f), 4), "not canonical"},
        {"short decimal in 8 bytes", float_bytes(0x04, std::bit_cast<uint64_t>(0.3), 8), "not canonical"},
        {"a decimal with places to spare", v({0x12, 0x3c}), "not canonical"},
        {"a whole decimal", v({0x11, 0x14}), "not canonical"},
        {"a decimal no double reads back", v({0x18, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}),
         "not canonical"},
        {"ten places", v({0x1a, 0x02}), "unknown tag"},
        {"short text written long", v({0x0c, 1, 'a'}), "not canonical"},
        {"short list written long", v({0x0a, 2, 0, 0}), "not canonical"},
        {"short dictionary written long", v({0x0b, 1, 0x81, 'a', 0}), "not canonical"},
        {"low text number written long", v({0xa2, 0x81, 'a', 0x0d, 0}), "not canonical"},
        {"a text written out again", v({0xa2, 0x81, 'a', 0x81, 'a'}), "not canonical"},
        {"a number no text has", v({0xa2, 0x81, 'a', 0xc1}), "unknown text number"},
        {"a number before any text", v({0xc0}), "unknown text number"},
        {"duplicate key", v({0xb2, 0x52, 0, 0x52, 0}), "duplicate key"},
        {"duplicate text key by number", v({0xb2, 0x81, 'x', 0, 0xc0, 0}), "duplicate key"},
        {"duplicate text key written out", v({0xb2, 0x81, 'x', 0, 0x81, 'x', 0}), "not canonical"},
        {"bad utf-8 key", v({0xb1, 0x82, 0xc3, 0x28, 0}), "bad utf-8"},
        {"key longer than the rest", v({0xb1, 0x89, 'a', 0}), "length beyond the data"},
        {"key number no text has", v({0xb1, 0xc0, 0}), "unknown text number"},
    };
    for (const Case& c : cases) {
        // The limit is far above any of these inputs, so "too large" cannot hide the error a case
        // is after.
        const BytesDecodeResult r = decode_bytes(c.data, 1 << 20);
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
        // The value stays null even when items before the bad byte could be read.
        EXPECT_TRUE(r.value.is_null()) << c.name;
    }
    // The caller's size limit holds before anything is read; exactly the limit passes.
    const std::vector<uint8_t> text = encode_bytes("abcdef").bytes;
    // The packet is 8 bytes: version, tag and six letters. A limit of 7 refuses it and 8 lets it
    // through.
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
            // 7 shares no factor with 80, so each row gets all 80 keys exactly once. The row
            // number shifts the start: row 0 begins 0, 7, 14 and row 1 begins 13, 20, 27, so a
            // key's place in one row does not tell its place in the next.
            const int key = (k * 7 + r * 13) % 80;
            // The value depends on both key and row, so a key read as its neighbour shows up as a
            // wrong pair.
            row.set("position_" + std::to_string(key), key * 0.5 + r);
        }
        // The empty text is never numbered, so this key is written out in every row, between keys
        // that are mostly numbers by then.
        row.set("", r);
        row.set("1", "text one");
        row.set(1, "number one");
        rows.push_back(row);
    }
    // The outer "position_1" comes after the rows, so it repeats a text first met two levels
    // further down.
    const Variant v = Dictionary{{"rows", rows}, {"position_1", "outer"}};
    EXPECT_TRUE(same(round_trip(v), v));
}

// Each packet starts its own text table: the same keys in another order from one packet to the
// next, keys one byte apart and long keys all read as a fresh reader would, and a number from an
// earlier packet names nothing.
TEST(BytesCodec, EveryPacketStartsItsOwnTextTable) {
    // The shift rotates the order of the same 40 keys, and the tail changes their ending or makes
    // them too long to be numbered.
    const auto record = [](int shift, const std::string& tail) {
        Dictionary d;
        for (int k = 0; k < 40; ++k) d.set("key_" + std::to_string((k + shift) % 40) + tail, k + shift);
        return Variant(d);
    };
    // The order of this list matters: each packet follows one that differs from it slightly, so
    // anything kept from the packet before would give a wrong key.
    for (const auto& [shift, tail] : std::vector<std::pair<int, std::string>>{
             {0, ""}, {7, ""}, {3, "x"}, {0, "y"}, {0, std::string(70, 'k')}, {5, std::string(70, 'k')}}) {
        const Variant v = record(shift, tail);
        EXPECT_TRUE(same(round_trip(v), v)) << shift << tail;
    }
    // Number 0 was in use in several packets above, yet in this one no text comes before it.
    EXPECT_EQ(decode_bytes(bytes({BYTES_FORMAT_VERSION, 0xb1, 0xc0, 0}), 16).error, "unknown text number");
}

// A packet made from its content's own encoding is byte for byte the one encoding the whole record
// gives: content that repeats the envelope's texts, holds more than 64 texts (long references),
// texts too long for the table, and a table near its end. What cannot be done that way is refused.
TEST(BytesCodec, AnEnvelopeAroundEncodedContentMatchesTheWholeEncoding) {
    Array many;
    // 300 items from 150 texts, so the second half is all repeats. The envelope's "type", "delta"
    // and "payload" take numbers 0 to 2 and push new content texts up by three: number 61 becomes
    // 64 and no longer fits in a tag.
    for (int i = 0; i < 300; ++i) many.push_back("text_" + std::to_string(i % 150));
    Array nearly_full;
    // Sized to fill the table exactly once wrapped: three envelope texts, the key "list" and these
    // make BYTES_TABLE_MAX distinct texts.
    for (size_t i = 0; i < BYTES_TABLE_MAX - 4; ++i) nearly_full.push_back("n" + std::to_string(i));
    // A copy, so that the texts added below stay out of nearly_full, which has a case of its own.
    Array overfull = nearly_full.duplicate();
    for (int i = 0; i < 40; ++i) overfull.push_back("o" + std::to_string(i));
    // Alone, the content meets "payload" after its table is full and must write it out; inside the
    // envelope the same text already has number 2. The repeat of "n1" has a number both ways.
    overfull.push_back("payload");
    overfull.push_back("n1");
    const std::vector<std::pair<const char*, Variant>> cases = {
        {"every kind", sample_record()},
        {"envelope texts inside", Dictionary{{"delta", true},
                                             {"type", "delta"},
                                             {"rows", Array{Dictionary{{"type", "payload"}}, "type"}},
                                             {"payload", Dictionary{{"payload", "delta"}}}}},
        {"long references", Dictionary{{"many", many}, {"again", "text_3"}, {"type", "text_149"}}},
        {"long texts", Dictionary{{std::string(70, 'k'), std::string(90, 'v')}, {"k", std::string(70, 'k')}}},
        {"empty record", Dictionary()},
        {"table nearly full", Dictionary{{"list", nearly_full}, {"type", "n7"}}},
        {"table filled", Dictionary{{"list", overfull}}},
        {"not a record", Array{1, 2.5, "delta"}},
        {"nested to the envelope's depth", nested_arrays(BYTES_MAX_DEPTH - 1)},
    };
    // One buffer serves all the calls, so each must replace what the last one left, and a refusal
    // must empty it.
    std::vector<uint8_t> out;
    for (const auto& [name, content] : cases) {
        const std::vector<uint8_t> own = encode_bytes(content).bytes;
        // The reference result: the same record built as a value and encoded in one go.
        const Dictionary envelope{{"type", "delta"}, {"payload", content}};
        if (encode_bytes_enveloped("type", "delta", "payload", own, out)) {
            EXPECT_EQ(out, encode_bytes(envelope).bytes) << name;
        } else {
            // Only a table that fills may be left to the encoder.
            EXPECT_STREQ(name, "table filled");
            EXPECT_TRUE(out.empty());
        }
    }

    const std::vector<uint8_t> own = encode_bytes(sample_record()).bytes;
    // Content is given as raw bytes, so the function has to notice damage itself. The third entry
    // is a complete empty record apart from its version byte.
    for (const auto& bad :
         std::vector<std::vector<uint8_t>>{{},
                                           {BYTES_FORMAT_VERSION},
                                           {uint8_t(BYTES_FORMAT_VERSION + 1), 0xb0},
                                           {BYTES_FORMAT_VERSION, 0xb1, 0xc0, 0x40},  // a number before any text
                                           {BYTES_FORMAT_VERSION, 0x85, 'a', 'b'},    // a text cut short
                                           {BYTES_FORMAT_VERSION, 0x05, 0, 0},        // a float cut short
                                           {BYTES_FORMAT_VERSION, 0x03, 0x80, 0x80},  // a varint cut short
                                           {BYTES_FORMAT_VERSION, 0x0e},              // no such tag
                                           std::vector<uint8_t>(own.begin(), own.end() - 3)}) {  // truncated
        EXPECT_FALSE(encode_bytes_enveloped("type", "delta", "payload", bad, out)) << bad.size();
        EXPECT_TRUE(out.empty());
    }
    // The content is valid here; the refusal comes from the envelope using "type" for both of its
    // keys.
    EXPECT_FALSE(encode_bytes_enveloped("type", "delta", "type", own, out));
    // Content the encoder takes alone but not one level down.
    const Variant deepest = nested_arrays(BYTES_MAX_DEPTH);
    // Shows that the content is valid alone, so the two refusals below come from the level the
    // envelope adds.
    ASSERT_TRUE(encode_bytes(deepest).ok());
    EXPECT_FALSE(encode_bytes(Dictionary{{"type", "delta"}, {"payload", deepest}}).ok());
    EXPECT_FALSE(encode_bytes_enveloped("type", "delta", "payload", encode_bytes(deepest).bytes, out));
}
