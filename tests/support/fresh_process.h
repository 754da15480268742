#pragma once
// Test helper: runs a test's body in a process of its own, started afresh (the thread-safe
// death-test style starts the test executable again and runs only this test), whose exit status
// carries the body's failures back. For a test whose subject lives once per process: the
// memory manager before its set-up or after its teardown, the embedded script runtime, which
// starts once per process. Main thread.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

template <class Body>
void InAFreshProcess(Body body)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}
