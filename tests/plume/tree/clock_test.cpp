/*
 * Checks the test clock, which keeps a wall time in seconds and a separate millisecond count and
 * moves only on request, and the system clock that a tree uses when it has been given no other.
 */
#include "plume/clock.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "plume/main_loop.hpp"

namespace {

TEST(Clock, TestClockMovesOnlyWhenTold) {
    plume::TestClock clock(1'800'000'000.25, 500);
    EXPECT_EQ(clock.monotonic_ms(), 500);
    EXPECT_EQ(clock.unix_seconds(), 1'800'000'000);

    // Both readings move together: 500 + 1500 gives 2000 ms, and the wall time's fraction goes
    // from .25 to 1.75 past the whole second.
    clock.advance(1.5);
    EXPECT_EQ(clock.monotonic_ms(), 2000);
    EXPECT_DOUBLE_EQ(clock.unix_time(), 1'800'000'001.75);
    clock.advance_ms(250);
    EXPECT_EQ(clock.monotonic_ms(), 2250);
    EXPECT_DOUBLE_EQ(clock.unix_time(), 1'800'000'002.0);

    // Time never runs back, and steps that cannot be counted are ignored.
    for (double bad : {-3.0, 0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        clock.advance(bad);
    clock.advance_ms(-10);
    EXPECT_EQ(clock.monotonic_ms(), 2250);

    // A wall clock that is set back leaves the deadline count alone.
    clock.set_unix_time(1000.9);
    EXPECT_EQ(clock.unix_seconds(), 1000);
    EXPECT_EQ(clock.monotonic_ms(), 2250);
}

TEST(Clock, TreeFallsBackToTheSystemClock) {
    plume::SceneTree tree;
    EXPECT_EQ(tree.clock(), plume::system_clock());
    auto test_clock = std::make_shared<plume::TestClock>(5.0);
    tree.set_clock(test_clock);
    EXPECT_EQ(tree.clock()->unix_seconds(), 5);
    // Null is not kept as the clock; it brings the system clock back.
    tree.set_clock(nullptr);
    EXPECT_EQ(tree.clock(), plume::system_clock());

    const int64_t a = plume::system_clock()->monotonic_ms();
    // Two reads can fall in the same millisecond, so equal values must pass.
    EXPECT_GE(plume::system_clock()->monotonic_ms(), a);
    EXPECT_GT(plume::system_clock()->unix_seconds(), 1'600'000'000);
}

}  // namespace
