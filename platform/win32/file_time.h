// A file time of Win32 as the scan counts times: whole seconds since 1970,
// floored, so that the two sides of the tree agree on every file.
#pragma once

#include <windows.h>

#include <cstdint>

inline int64_t tsl_win32_unix_seconds(const FILETIME& time) {
    // 100 ns ticks since 1601, floored to whole seconds since 1970.
    int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    int64_t since_epoch = ticks - 116444736000000000LL;
    int64_t seconds = since_epoch / 10000000;
    if (since_epoch % 10000000 < 0) --seconds;
    return seconds;
}
