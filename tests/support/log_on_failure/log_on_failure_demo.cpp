// Run by ctest, which reads its output: the failing test's log must be printed, in order, lines
// caught by a capture inside the test (as the harness makes) included; the passing one's must not.
#include <gtest/gtest.h>

#include "plume/log.hpp"

TEST(LogOnFailureDemo, PassingTestStaysQuiet) { plume::print("demo line of the passing test"); }

TEST(LogOnFailureDemo, FailingTestShowsItsLog) {
    plume::print("demo line one");
    {
        plume::LogCapture inner;
        plume::print_error("demo line two, under an inner capture");
        EXPECT_EQ(inner.err().size(), 1u);
    }
    plume::print("demo line three");
    ADD_FAILURE() << "this failure is the demonstration";
}
