// The wake-up wait of the service thread on this system's pipe, and the
// rounding of its timeouts.
// GoogleTest first: the Xlib headers define None and Bool as macros.
#include <gtest/gtest.h>

#include "tessel/harness/platform.h"
#include "tessel/harness/service.h"

TEST(ServiceWait, MillisecondsFromSeconds) {
  struct Case {
    double seconds;
    int milliseconds;
  };
  const Case cases[] = {
      {0.0001, 1}, {0.0019, 2}, {1.0, 1001}, {2147483.0, 2147483001}, {2147483.5, 2147483647}, {1e12, 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(c.milliseconds, tsl_wait_milliseconds(c.seconds)) << c.seconds;
}

TEST(ServiceWait, PokedPipeEndsTheWaitAndStaysReadable) {
  int ends[2] = {-1, -1};
  ASSERT_TRUE(tsl_platform_pipe(ends));
  tsl_platform_wait_readable(ends[0], 20);  // nothing written: times out
  tsl_platform_poke(ends[1]);
  // Were the poke missed, these would wait ten minutes and the test time out.
  tsl_platform_wait_readable(ends[0], 600000);
  tsl_platform_wait_readable(ends[0], 600000);
  tsl_platform_wait_readable(-1, 5);  // no pipe: a plain sleep
}
