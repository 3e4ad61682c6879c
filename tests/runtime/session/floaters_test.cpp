/*
 * Drives the runtime's floater list through add_floater and update_floaters and reads the entries
 * back as dictionaries. Two kinds share that list: centred announcements, which carry a sequence
 * number and merge when their text repeats, and world floaters, which rise as they age. The first
 * tests call the runtime directly, with time steps they pick themselves. The last one boots a
 * harness and lets whole frames do the ageing.
 */
#include <gtest/gtest.h>

#include "runtime/session/session_probe.hpp"
#include "support/harness.hpp"

using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Vector2;

namespace {

// The probe records floaters for the other tests; here the real list is under test.
class FloaterRuntime : public marrowby::RuntimeChaos {
public:
    // Filters on the "center" flag and keeps list order, so comparing the result also checks which
    // entry is older.
    std::vector<std::string> texts(bool centred) const {
        std::vector<std::string> out;
        for (const plume::Variant& f : floaters)
            if (f.dict().get("center").as_bool() == centred) out.push_back(f.dict().get("text").as_string());
        return out;
    }
    // Reads the newest entry, so the list must not be empty when this is called.
    Dictionary last() const { return floaters.back().as_dictionary(); }
};

const Color RED = Color::from_hex("#ef8c75");
const Color GOLD = Color::from_hex("#e5e976");

}  // namespace

TEST(Floaters, ARepeatedAnnouncementMovesToTheEndWithItsNewLook) {
    FloaterRuntime rt;
    rt.add_floater("NOT ENOUGH CREDITS // NEED 500", {640, 180}, RED, 0.9, true);
    rt.add_floater("+12", {300, 300}, Color::white());
    rt.add_floater("FOUR ACTIVE SKILLS MAXIMUM", {640, 180}, RED, 0.9, true);
    rt.add_floater("NOT ENOUGH CREDITS // NEED 500", {640, 180}, GOLD, 1.3, true);

    EXPECT_EQ(rt.texts(true),
              (std::vector<std::string>{"FOUR ACTIVE SKILLS MAXIMUM", "NOT ENOUGH CREDITS // NEED 500"}));
    const Dictionary again = rt.last();
    EXPECT_EQ(again.get("color").as_color(), GOLD);
    EXPECT_DOUBLE_EQ(again.get("life").as_float(), 1.3);
    EXPECT_DOUBLE_EQ(again.get("max_life").as_float(), 1.3);
    // Centred additions are counted from 1: the first announcement, FOUR ACTIVE SKILLS, then the
    // repeat, which takes 3 in place of its old number.
    EXPECT_EQ(again.get("sequence").as_int(), 3);
    EXPECT_EQ(rt.floater_sequence, 3);
    EXPECT_EQ(rt.floaters[0].dict().get("sequence").as_int(), 0);  // a world floater is not counted

    // World floaters never merge.
    rt.add_floater("+12", {300, 300}, Color::white());
    EXPECT_EQ(rt.texts(false).size(), 2u);
}

TEST(Floaters, LimitsDropTheOldestOfTheirOwnKind) {
    FloaterRuntime rt;
    rt.add_floater("A", {}, RED, 0.8, true);
    for (int i = 0; i < 3; ++i) rt.add_floater(plume::fmt("+%d", i), {}, Color::white());
    // With A that makes five centred entries against a limit of four, so A goes although the three
    // world floaters are newer.
    for (const char* t : {"B", "C", "D", "E"}) rt.add_floater(t, {}, RED, 0.8, true);
    EXPECT_EQ(rt.texts(true), (std::vector<std::string>{"B", "C", "D", "E"}));
    EXPECT_EQ(rt.texts(false).size(), 3u);

    // 44 entries, 4 of them centred: the next world floater pushes out the oldest world one only.
    rt.floaters.clear();
    rt.add_floater("W0", {}, Color::white());
    for (const char* t : {"B", "C", "D", "E"}) rt.add_floater(t, {}, RED, 0.8, true);
    // W0 plus W1 to W39 gives 40 world floaters, which with the four centred ones fills the list
    // to 44.
    for (int i = 1; i < 40; ++i) rt.add_floater(plume::fmt("W%d", i), {}, Color::white());
    ASSERT_EQ(rt.floaters.size(), 44u);
    rt.add_floater("W40", {}, Color::white());
    EXPECT_EQ(rt.floaters.size(), 44u);
    EXPECT_EQ(rt.texts(true).size(), 4u);
    EXPECT_EQ(rt.texts(false).front(), "W1");
    EXPECT_EQ(rt.texts(false).back(), "W40");
}

TEST(Floaters, AgeingRisesWorldFloatersAndRemovesAtZeroNotBefore) {
    FloaterRuntime rt;
    rt.add_floater("+7", {200, 300}, Color::white(), 0.5);
    rt.add_floater("CLOCKED IN", {640, 180}, GOLD, 0.75, true);
    rt.update_floaters(0.25);
    ASSERT_EQ(rt.floaters.size(), 2u);
    // A world floater rises 36 units a second: 300 - 36 * 0.25 = 291.
    EXPECT_NEAR(rt.floaters[0].dict().get("pos").as_vector2().y, 291, 1e-4);
    EXPECT_EQ(rt.floaters[1].dict().get("pos").as_vector2(), Vector2(640, 180));
    rt.update_floaters(0.25);  // the world floater's life reaches exactly 0
    EXPECT_EQ(rt.texts(false).size(), 0u);
    EXPECT_EQ(rt.texts(true).size(), 1u);
    rt.update_floaters(std::nan(""));  // a broken frame delta ages nothing
    EXPECT_DOUBLE_EQ(rt.last().get("life").as_float(), 0.25);
    // The announcement has 0.25 left, so a step of 0.3 overshoots zero and must still remove it.
    rt.update_floaters(0.3);
    EXPECT_TRUE(rt.floaters.empty());
}

// Through the real frame step: floaters age on every screen, the paused shift included.
TEST(Floaters, KeepAgeingWhileTheShiftIsPaused) {
    marrowby::testing::Harness h;
    ASSERT_TRUE(h.boot());
    auto& rt = h.runtime();
    rt.screen = "game";
    rt.game_paused = true;
    rt.add_floater("+15", {400, 400}, Color::white(), 1.0);
    rt.add_floater("SHIFT PAUSED", {640, 180}, GOLD, 1.0, true);
    // Thirty frames make half a second, so the world floater climbs 18 units and both lives drop
    // from 1.0 to 0.5.
    h.step(30);
    ASSERT_EQ(rt.floaters.size(), 2u);
    EXPECT_NEAR(rt.floaters[0].dict().get("pos").as_vector2().y, 400 - 36 * 0.5, 0.05);
    EXPECT_EQ(rt.floaters[1].dict().get("pos").as_vector2(), Vector2(640, 180));
    EXPECT_NEAR(rt.floaters[1].dict().get("life").as_float(), 0.5, 1e-6);
    // One frame more than the remaining half second, so rounding in the summed steps can't leave
    // an entry alive.
    h.step(31);
    EXPECT_TRUE(rt.floaters.empty());
}
