/*
 * Both polls test the condition before they look at the steady clock, so even a zero timeout
 * evaluates it once, and a condition that comes true during the last sleep still counts.
 */
#include "Waiting.h"

#include <thread>

namespace screen {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

bool StaysTrue(const std::function<bool()>& condition, std::chrono::milliseconds duration) {
  const auto end = Clock::now() + duration;
  for (;;) {
    if (!condition()) return false;
    if (Clock::now() >= end) return true;
    std::this_thread::sleep_for(20ms);
  }
}

void HumanPause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace screen
