// Waiting in the C++ tests: for a condition a test can see, against a
// deadline, never for a time. The poll interval is the only sleep.
#pragma once

#include <chrono>
#include <thread>

namespace tsltest {

// Calls condition() until it returns true or timeout passes; returns
// whether it held.
template <class Condition>
bool wait_until(Condition condition, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace tsltest
