// Actions that wait for a window's first frame to be on the screen.
#pragma once

#include <functional>
#include <utility>
#include <vector>

class ShownQueue {
 public:
  // Runs the action at once if the window is shown already, else keeps it.
  void Add(std::function<void()> action) {
    if (shown_) {
      action();
    } else {
      waiting_.push_back(std::move(action));
    }
  }
  // The window is on the screen: what waits runs, in the order it came, once.
  // An action may add another, which then runs at once.
  void MarkShown() {
    if (shown_) return;
    shown_ = true;
    auto actions = std::move(waiting_);
    waiting_.clear();
    for (auto& action : actions) action();
  }

 private:
  bool shown_ = false;
  std::vector<std::function<void()>> waiting_;
};
