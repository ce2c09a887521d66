// The main of every GoogleTest program here: GoogleTest's own, except that a
// run in which a test was skipped (GTEST_SKIP, for what this machine cannot
// do, such as mount a file system) and none failed exits with 125, which
// ctest reports as skipped rather than passed.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    if (status != 0) return status;
    return ::testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? 125 : 0;
}
