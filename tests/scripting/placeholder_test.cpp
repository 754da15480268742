/*
 * Passes whenever it compiles and links; it checks no behaviour.
 */
#include <gtest/gtest.h>
TEST(Scripting, Builds) { SUCCEED(); }
