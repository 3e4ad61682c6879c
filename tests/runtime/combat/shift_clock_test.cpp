// The shift clock: game hours from the run's seconds, the 12-hour clock text, night and day and
// the zombie kinds' pace by the hour.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/combat/combat_probe.hpp"

namespace {

using combat_test::CombatProbe;

TEST(ShiftClock, FormatsHoursAsATwelveHourClock) {
    CombatProbe rt;
    // The hour is rounded to the nearest minute before it is split, so 23.995 is 23:59.7 and shows
    // as midnight, and 11.999 passes into PM. Hours outside 0 to 24 wrap round: -2 becomes 22 and
    // 28.25 becomes 4:15. A value that is not a number reads as midnight.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "12:00 AM"},
        {13.5, "1:30 PM"},
        {23.995, "12:00 AM"},
        {12.0, "12:00 PM"},
        {11.999, "12:00 PM"},
        {-2.0, "10:00 PM"},
        {28.25, "4:15 AM"},
        {9.0 + 59.5 / 60.0, "10:00 AM"},
        {std::numeric_limits<double>::quiet_NaN(), "12:00 AM"},
    };
    for (const auto& [hour, text] : cases) EXPECT_EQ(rt.format_clock_hour(hour), text) << hour;
}

// The hour is the start plus the share of the shift gone by times its length in game hours,
// wrapped at 24. From 22:00, 90 s of 180 s is half of six hours, so 25 wraps to 1.0. Unsecured at
// 150 s gives 8 + 16 * 150 / 300 = 16.0, and the renovation site ends at 18 + 13 = 31, which is
// 7.0.
TEST(ShiftClock, CurrentHourByModeAndElapsedTime) {
    struct Case {
        std::string mode, map, difficulty;
        int64_t start;
        double shift_length, elapsed, hour;
    };
    const std::vector<Case> cases = {
        // A standard shift runs six hours over its 180 s, then stands at its end hour.
        {"standard", "corvane_plaza", "standard", 22, 180, 90, 1.0},
        {"standard", "corvane_plaza", "standard", 22, 180, 0, 22.0},
        {"standard", "corvane_plaza", "standard", 22, 180, 300, 4.0},
        {"standard", "corvane_plaza", "standard", 0, 180, 30, 1.0},
        // Unsecured: morning to midnight in 300 s, then midnight for good.
        {"unsecured", "corvane_plaza", "standard", 8, 999999, 0, 8.0},
        {"unsecured", "corvane_plaza", "standard", 8, 999999, 150, 16.0},
        {"unsecured", "corvane_plaza", "standard", 8, 999999, 300, 0.0},
        {"unsecured", "corvane_plaza", "standard", 8, 999999, 5000, 0.0},
        // The hotel shift on crime: 480 s for eight hours from 14:00; the renovation site: 13 hours.
        {"unarmed", "grand_hotel", "crime", 14, 480, 240, 18.0},
        {"unarmed", "grand_hotel", "crime", 14, 480, 480, 22.0},
        {"unarmed", "the_accordium", "weenie", 18, 900, 900, 7.0},
        // Endless clocks keep running past the shift length (slowly).
        {"endless", "corvane_plaza", "standard", 6, 999999, 999999, 12.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + " at " + std::to_string(c.elapsed));
        CombatProbe rt;
        rt.selected_game_mode = c.mode;
        rt.selected_map = c.map;
        rt.selected_difficulty = c.difficulty;
        rt.selected_shift_start_hour = c.start;
        rt.shift_length = c.shift_length;
        rt.elapsed = c.elapsed;
        EXPECT_NEAR(rt.get_current_hour_float(), c.hour, 1e-9);
    }
    // Just before midnight the hour must still be near 24: counted from 8:00, 299.9 s gives about
    // 23.995. The drop to 0 comes at 300 s and not earlier.
    CombatProbe rt;
    rt.selected_game_mode = "unsecured";
    rt.elapsed = 299.9;
    EXPECT_GT(rt.get_current_hour_float(), 23.9);
}

TEST(ShiftClock, ShiftLengthsAndHoursOfTheUnarmedMode) {
    CombatProbe rt;
    // Harder difficulties have shorter shifts, from 900 s down to 240 s, and an unknown id gets
    // the 720 s of standard.
    const std::vector<std::pair<std::string, double>> lengths = {
        {"weenie", 900}, {"standard", 720}, {"understaffed", 600},   {"crime", 480},
        {"mega", 360},   {"raid", 300},     {"nightmare_raid", 240}, {"no_such", 720},
    };
    for (const auto& [id, seconds] : lengths) EXPECT_DOUBLE_EQ(rt.get_unarmed_shift_duration_for(id), seconds) << id;
    // The version without an argument takes the difficulty from the current selection.
    rt.selected_difficulty = "crime";
    EXPECT_DOUBLE_EQ(rt.get_unarmed_shift_duration(), 480.0);

    for (const char* mode : {"endless", "unsecured", "backrooms", "postal"}) {
        rt.selected_game_mode = mode;
        EXPECT_TRUE(rt.is_endless_game_mode()) << mode;
    }
    for (const char* mode : {"standard", "story", "unarmed", "expedition"}) {
        rt.selected_game_mode = mode;
        EXPECT_FALSE(rt.is_endless_game_mode()) << mode;
    }
}

// Night includes 20.0 and leaves out 6.0. Hours are wrapped first, so -2 counts as 22 and 44 as
// 20, both night; an infinite hour cannot be wrapped and counts as day.
TEST(ShiftClock, NightRunsFromEightInTheEveningToSixInTheMorning) {
    CombatProbe rt;
    const std::vector<std::pair<double, bool>> cases = {
        {-2.0, true},    {6.0, false}, {5.999, true},
        {19.999, false}, {20.0, true}, {0.0, true},
        {12.0, false},   {44.0, true}, {std::numeric_limits<double>::infinity(), false},
    };
    for (const auto& [hour, night] : cases) EXPECT_EQ(rt.is_night_hour(hour), night) << hour;
}

TEST(ShiftClock, ZombieKindsAreFasterAndTouchMoreOftenAtNight) {
    struct Case {
        std::string kind;
        double elapsed;  // unsecured: 150 s is 16:00, 240 s is 20:48
        double speed, touch;
    };
    const std::vector<Case> cases = {
        {"zombie_dog_hound", 240, 1.22, 0.58}, {"zombie_dog_hound", 150, 0.78, 0.88},
        {"hazmat_zombie", 240, 1.22, 0.58},    {"skeleton", 240, 1.0, 0.72},
        {"skeleton", 150, 1.0, 0.72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CombatProbe rt;
        rt.selected_game_mode = "unsecured";
        rt.elapsed = c.elapsed;
        EXPECT_DOUBLE_EQ(rt.zombie_day_night_speed_multiplier(c.kind), c.speed);
        EXPECT_DOUBLE_EQ(rt.zombie_day_night_touch_cooldown(c.kind), c.touch);
    }
}

// The end is the start plus the shift's game hours: six by default, eight at the hotel and
// thirteen at the renovation site, so 22 + 6 = 28 reads 4:00 AM. Backrooms counts as an endless
// mode but still shows the six-hour end, while unsecured and postal have wordings of their own.
TEST(ShiftClock, AssignmentTextOfTheNextShift) {
    struct Case {
        std::string mode, map;
        int64_t start;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"standard", "corvane_plaza", 22, "10:00 PM \u2014 4:00 AM"},
        {"backrooms", "corvane_plaza", 22, "10:00 PM \u2014 4:00 AM"},
        {"unarmed", "grand_hotel", 14, "2:00 PM \u2014 10:00 PM"},
        {"unarmed", "the_accordium", 18, "6:00 PM \u2014 7:00 AM"},
        {"unsecured", "corvane_plaza", 8, "8:00 AM \u2014 MIDNIGHT // THEN STAYS DARK"},
        {"postal", "corvane_plaza", 20, "8:00 PM \u2014 UNTIL RELIEF ARRIVES"},
    };
    for (const Case& c : cases) {
        // Neither a shift length nor an elapsed time is set, as the text follows from mode, map
        // and start hour.
        CombatProbe rt;
        rt.selected_game_mode = c.mode;
        rt.selected_map = c.map;
        rt.selected_shift_start_hour = c.start;
        EXPECT_EQ(rt.get_shift_assignment_text(), c.text) << c.mode;
    }
}

}  // namespace
