// The wake-up wait of the service thread on this system's pipe.
// GoogleTest first: the Xlib headers define None and Bool as macros.
#include <gtest/gtest.h>

#include "platform/services.h"

#include <thread>
#include <vector>

#ifndef _WIN32
#include <sched.h>
#endif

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

// The walk sizes its readers by this count, so under taskset or in a
// container of two cores it must say two, not what the machine has.
TEST(UsableCores, FollowTheAffinityMask) {
#ifdef _WIN32
    EXPECT_EQ(std::thread::hardware_concurrency(), tsl_platform_usable_cores());
#else
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(0, sched_getaffinity(0, sizeof all, &all));
    EXPECT_EQ(static_cast<unsigned>(CPU_COUNT(&all)), tsl_platform_usable_cores());
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu)
        if (CPU_ISSET(cpu, &all)) cpus.push_back(cpu);
    for (size_t count = 1; count <= cpus.size(); ++count) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (size_t i = 0; i < count; ++i) CPU_SET(cpus[i], &some);
        ASSERT_EQ(0, sched_setaffinity(0, sizeof some, &some));
        EXPECT_EQ(count, tsl_platform_usable_cores());
    }
    ASSERT_EQ(0, sched_setaffinity(0, sizeof all, &all));
#endif
}
