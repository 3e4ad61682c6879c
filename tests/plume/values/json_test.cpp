#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstring>

#include "plume/json.hpp"

using namespace plume;

TEST(Json, OrderAndNumberKinds) {
    const auto r = json_parse(R"({"zeta": 1, "alpha": [2, 3.5, {"b": null, "a": "x\u00e9"}], "mid": true})");
    ASSERT_TRUE(r.ok) << r.error;
    const Dictionary d = r.value.as_dictionary();
    EXPECT_EQ(d.keys()[0].as_string(), "zeta");
    EXPECT_EQ(d.keys()[1].as_string(), "alpha");
    EXPECT_TRUE(d.get("zeta").is_float());  // every JSON number reads back as a float
    const Dictionary inner = d.get("alpha").as_array()[2].as_dictionary();
    EXPECT_EQ(inner.keys()[0].as_string(), "b");
    EXPECT_EQ(inner.get("a").as_string(), "x\xc3\xa9");

    EXPECT_EQ(json_write(r.value), R"({"zeta":1.0,"alpha":[2.0,3.5,{"b":null,"a":"xé"}],"mid":true})");
    EXPECT_EQ(json_write_canonical(r.value), R"({"alpha":[2.0,3.5,{"a":"xé","b":null}],"mid":true,"zeta":1.0})");
    EXPECT_EQ(json_write(Dictionary{{"n", 3}, {"q", "a\"b\n"}}), R"({"n":3,"q":"a\"b\n"})");
    // Round trip keeps the record equal.
    EXPECT_TRUE(json_parse(json_write(r.value)).value == r.value);
    EXPECT_EQ(json_parse("1e400").value.as_float(), HUGE_VAL);

    // Surrogate pairs join; a lone high surrogate becomes U+FFFD and does not eat the next escape.
    EXPECT_EQ(json_parse(R"("\ud83d\ude00")").value.as_string(), "\xf0\x9f\x98\x80");
    EXPECT_EQ(json_parse(R"("\ud83d\u0041")").value.as_string(),
              "\xef\xbf\xbd"
              "A");
}

TEST(Json, MalformedTextIsRefusedNotThrown) {
    struct Case {
        const char* text;
        const char* error_part;
    };
    const Case cases[] = {
        {"", "unexpected end"},         {"{", "expected a key"},       {"{\"a\" 1}", "expected ':'"},
        {"[1, 2", "unterminated list"}, {"[1 2]", "expected ','"},     {"\"abc", "unterminated string"},
        {"tru", "invalid literal"},     {"01", "unexpected text"},     {"{\"a\":1} x", "unexpected text"},
        {"-", "invalid number"},        {"\"\\q\"", "invalid escape"},
    };
    for (const Case& c : cases) {
        const auto r = json_parse(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_NE(r.error.find(c.error_part), std::string::npos) << c.text << " -> " << r.error;
        EXPECT_TRUE(r.value.is_null());
    }
    EXPECT_EQ(json_parse("{\n  \"a\": ]").error.rfind("line 2, column 8", 0), 0u);
}

TEST(Json, NestingDepthIsBounded) {
    std::string deep(100000, '[');
    const auto r = json_parse(deep);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("nesting too deep"), std::string::npos);
    std::string ok = std::string(200, '[') + std::string(200, ']');
    EXPECT_TRUE(json_parse(ok).ok);
}

TEST(Json, RecordsAndNumbersReadBackExactly) {
    // A repeated key keeps its first place and takes the last value, also among nested lists.
    const auto r = json_parse(R"({"a": [1, {"x": 1, "x": [2]}], "b": 2, "a": "last"})");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(json_write(r.value), R"({"a":"last","b":2.0})");
    EXPECT_EQ(json_write(json_parse(R"([{"x": 1, "x": [2, [3]], "y": {}}, []])").value),
              R"([{"x":[2.0,[3.0]],"y":{}},[]])");

    // Short decimals take a quick path; it must give the same double as the general reader.
    for (const char* text : {"0", "-0", "0.1", "-2.675", "123456789012345", "1234567890.12345", "0.000000000000001",
                             "1234567890123456", "9007199254740993", "0.30000000000000004", "1e-7", "2.5E3"}) {
        double expected = 0.0;
        std::from_chars(text, text + std::strlen(text), expected);
        const Variant v = json_parse(text).value;
        ASSERT_TRUE(v.is_float()) << text;
        // Bit for bit, so -0 stays negative.
        EXPECT_EQ(std::bit_cast<uint64_t>(v.as_float()), std::bit_cast<uint64_t>(expected)) << text;
    }
}
