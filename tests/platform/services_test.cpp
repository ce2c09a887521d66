// The wake-up wait of the service thread on this system's pipe.
// GoogleTest first: the Xlib headers define None and Bool as macros.
#include <gtest/gtest.h>

#include "platform/services.h"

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
