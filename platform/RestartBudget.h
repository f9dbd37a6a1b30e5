#pragma once

#include <chrono>
#include <deque>

// Allows a limited number of restarts within a sliding stretch of time, so
// that something which keeps failing is given up on instead of restarted
// for ever.
class RestartBudget {
 public:
  using Clock = std::chrono::steady_clock;
  RestartBudget(int restarts, Clock::duration within) : restarts_(restarts), within_(within) {}

  // True when one more restart may happen now; it is then counted.
  bool TryRestart(Clock::time_point now) {
    while (!recent_.empty() && now - recent_.front() >= within_) recent_.pop_front();
    if (static_cast<int>(recent_.size()) >= restarts_) return false;
    recent_.push_back(now);
    return true;
  }

 private:
  int restarts_;
  Clock::duration within_;
  std::deque<Clock::time_point> recent_;
};
