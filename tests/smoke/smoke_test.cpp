/*
 * Checks that a thread starts, writes and joins under GoogleTest.
 */
#include <gtest/gtest.h>
#include <thread>
TEST(Smoke, Threads) { int v = 0; std::thread t([&]{ v = 1; }); t.join(); EXPECT_EQ(v, 1); }
