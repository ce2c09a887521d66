// The rounding of the service thread's timeouts.
// GoogleTest first: the Xlib headers define None and Bool as macros.
#include <gtest/gtest.h>

#include "tessel/harness/service.h"

TEST(ServiceWait, MillisecondsFromSeconds) {
    struct Case {
        double seconds;
        int milliseconds;
    };
    const Case cases[] = {
        {0.0001, 1},        {0.0019, 2}, {1.0, 1001}, {2147483.0, 2147483001}, {2147483.5, 2147483647},
        {1e12, 2147483647},
    };
    for (const Case& c : cases) EXPECT_EQ(c.milliseconds, tsl_wait_milliseconds(c.seconds)) << c.seconds;
}
