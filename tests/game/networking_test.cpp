/*
 * Checks how MarrowbyNetworking picks an environment's label and address, and how its codec
 * carries points and colours through JSON. encode_variant replaces a point with a "__v2" record
 * and a colour with a "__color" record, also inside nested containers, and decode_variant reverses
 * this once the text has been parsed. The codec tests take encoding and decoding separately and
 * then run the full path through JSON text. Both directions build new containers and leave their
 * input as it was.
 */
#include "game/networking.hpp"

#include <gtest/gtest.h>

#include "plume/json.hpp"

namespace marrowby {
namespace {

using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;
using N = MarrowbyNetworking;

// "sandbox" matches in any of the tried spellings, but the text is not trimmed: "sandbox " with a
// trailing space falls to LIVE, as unknown names do.
TEST(NetworkingEnvironment, LabelAndUrl) {
    EXPECT_EQ(N::environment_label("SandBox"), "SANDBOX");
    EXPECT_EQ(N::environment_label("sandbox"), "SANDBOX");
    for (const char* other : {"", "live", "LIVE", "staging", "sandbox "})
        EXPECT_EQ(N::environment_label(other), "LIVE");

    const std::string sandbox = "https://site.test/SandBox", live = "https://site.test";
    EXPECT_EQ(N::environment_url("SANDBOX", false, "https://gen.test/", sandbox, live), sandbox);
    EXPECT_EQ(N::environment_url("live", false, "https://gen.test/", sandbox, live), live);
    EXPECT_EQ(N::environment_url("anything", false, "", sandbox, live), live);
    // Web-administration builds ignore the environment and lose exactly one trailing "/".
    for (const char* env : {"sandbox", "live", ""}) {
        EXPECT_EQ(N::environment_url(env, true, "https://gen.test/", sandbox, live), "https://gen.test");
        EXPECT_EQ(N::environment_url(env, true, "https://gen.test//", sandbox, live), "https://gen.test/");
        EXPECT_EQ(N::environment_url(env, true, "https://gen.test", sandbox, live), "https://gen.test");
    }
}

// The fractions are exact in binary, so the JSON text is short and can be compared literally. The
// integer key 5 is written as the text "5".
TEST(NetworkingCodec, EncodesPointsColoursAndKeys) {
    Dictionary inner{{"at", Vector2(1.5f, -2.0f)}};
    const Dictionary record{{5, "five"}, {"tint", Color(0.25f, 0.5f, 0.75f, 1.0f)}, {"list", Array{inner, 3, "x"}}};
    const Variant wire = N::encode_variant(record);
    EXPECT_EQ(plume::json_write(wire),
              R"({"5":"five","tint":{"__color":[0.25,0.5,0.75,1.0]},"list":[{"at":{"__v2":[1.5,-2.0]}},3,"x"]})");
    // New containers: the input keeps its point.
    EXPECT_TRUE(inner.get("at").is_vector2());
    EXPECT_EQ(N::encode_variant(7), Variant(7));
    EXPECT_EQ(N::encode_variant(nullptr), Variant());
}

// A marker needs a list of at least two numbers for "__v2" or four for "__color"; surplus numbers
// and other keys are dropped. If the list is too short or not a list, the whole record stays a
// plain dictionary. With both markers present, "__v2" wins.
TEST(NetworkingCodec, DecodeMarkers) {
    struct Case {
        const char* wire;
        Variant expected;
    };
    const Case cases[] = {
        {R"({"__v2":[3,4,5]})", Vector2(3, 4)},
        {R"({"__v2":[3,4],"other":1})", Vector2(3, 4)},
        {R"({"__v2":[3],"k":1})", Dictionary{{"__v2", Array{3.0}}, {"k", 1.0}}},
        {R"({"__v2":"3,4"})", Dictionary{{"__v2", "3,4"}}},
        {R"({"__color":[0.1,0.2,0.3]})", Dictionary{{"__color", Array{0.1, 0.2, 0.3}}}},
        {R"({"__color":[0,0.5,1,0.25,9]})", Color(0.0f, 0.5f, 1.0f, 0.25f)},
        {R"({"__color":[0,0,0,1],"__v2":[7,8]})", Vector2(7, 8)},
        {R"([{"__v2":[1,2]},[{"__v2":[3,4]}],"s",true,null])",
         Array{Vector2(1, 2), Array{Vector2(3, 4)}, "s", true, Variant()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wire);
        const Variant decoded = N::decode_variant(plume::json_parse_value(c.wire));
        // Compared separately because equality alone lets an integer pass for a real of the same
        // value.
        EXPECT_EQ(decoded.type(), c.expected.type());
        EXPECT_EQ(decoded, c.expected);
    }
    // Keys come back as text, and the input keeps its records.
    const Dictionary inner{{"__v2", Array{1.0, 2.0}}};
    const Dictionary keyed{{5, "five"}, {"p", inner}, {"list", Array{inner}}};
    const Variant decoded = N::decode_variant(keyed);
    EXPECT_EQ(decoded, Variant(Dictionary{{"5", "five"}, {"p", Vector2(1, 2)}, {"list", Array{Vector2(1, 2)}}}));
    EXPECT_TRUE(keyed.get("p").is_dictionary());
    EXPECT_TRUE(keyed.get("list").arr()[0].is_dictionary());
    // Numbers stay as the reader gave them.
    EXPECT_TRUE(N::decode_variant(plume::json_parse_value(R"({"n":2})")).dict().get("n").is_float());
}

// Each pass stores the previous value twice, once as "child" and once inside a list within a list.
// Twelve passes nest twelve levels and repeat the innermost record 2^12 = 4096 times.
TEST(NetworkingCodec, RoundTripThroughJsonAtAnyDepth) {
    Dictionary deep{{"p", Vector2(0.1f, 1e6f)}, {"c", Color::from_hex("#ff6fae")}};
    for (int i = 0; i < 12; ++i)
        deep = Dictionary{{"level", i}, {"child", deep}, {"pts", Array{Vector2(i, -i), Array{deep}}}};
    const Variant original(deep);
    const Variant back = N::decode_variant(plume::json_parse_value(plume::json_write(N::encode_variant(original))));
    // Reals survive as the same 32-bit values; ints come back as reals, which compare equal.
    EXPECT_EQ(back, original);
}

}  // namespace
}  // namespace marrowby
