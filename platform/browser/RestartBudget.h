// How often a web process that keeps dying is brought back. Deaths are
// counted in a row, however far apart they come: a page that dies every time
// it is shown is given up on after a few tries whether it dies at once or
// after a minute. A step of the user's (another page, Back, Forward) starts
// the count afresh.
#pragma once

class RestartBudget {
 public:
  explicit RestartBudget(int restarts) : restarts_(restarts) {}

  // True when one more restart may happen; it is then counted.
  bool TryRestart() {
    if (used_ >= restarts_) return false;
    ++used_;
    return true;
  }
  void Reset() { used_ = 0; }

 private:
  int restarts_;
  int used_ = 0;
};
