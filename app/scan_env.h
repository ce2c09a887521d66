// The scan's test switches, which both programs take from the environment:
// HEAPSCOUT_TEST_SLOW_SCAN (microseconds more per file) and
// HEAPSCOUT_TEST_THREAD_LIMIT (reader threads that may start). Each main
// reads them once, before its first scan; the engine itself reads no
// environment.
#pragma once

#include "scan/scan.h"

#include <algorithm>
#include <cstdlib>

inline void scan_test_switches_from_environment(ScanOptions* options) {
    if (const char* slow = std::getenv("HEAPSCOUT_TEST_SLOW_SCAN")) options->test_slow_us = std::max(0L, std::atol(slow));
    if (const char* limit = std::getenv("HEAPSCOUT_TEST_THREAD_LIMIT")) options->test_thread_limit = std::atoi(limit);
}
