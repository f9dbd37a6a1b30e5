// The program's processes, kept apart by how they were started rather than
// by what they are called. The process the desktop starts (the launcher)
// starts a supervisor, and the supervisor starts the reader; everything the
// reader and its engine start is below the supervisor, which adopts what
// their parents leave behind and ends all of it when the reader has gone.
// Programs that addresses are handed to are started by the launcher, beside
// the supervisor rather than below it, with the user's own environment, and
// they outlive the program. Launcher and supervisor run no toolkit and no
// thread of their own.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <optional>
#include <string>

// The status with which the reader says that the web engine failed in a way
// it cannot come back from, and asks to be started anew.
inline constexpr int kStartAnewStatus = 75;

// How often the reader is started anew after such a failure: a few times in
// a row; a start that has shown its page long enough counts as good and
// begins the count afresh. Starts that never showed their page are allowed
// fewer in a row: an engine that fails that way again and again cannot start
// here at all, which is better said than tried twenty times. After a few
// quick starts in a row, each waits a little longer than the last, so that
// an engine that keeps failing at once is not started again and again in a
// blink.
class FreshStarts {
 public:
  FreshStarts(int inARow, std::chrono::milliseconds good, int quick = 5,
              std::chrono::milliseconds firstPause = std::chrono::milliseconds(250),
              std::chrono::milliseconds longestPause = std::chrono::milliseconds(1000),
              int neverShownInARow = std::numeric_limits<int>::max())
      : inARow_(inARow),
        good_(good),
        quick_(quick),
        firstPause_(firstPause),
        longestPause_(longestPause),
        neverShownInARow_(neverShownInARow) {}
  // The reader's: 20 in a row, good after its page has shown for 10 s; three
  // in a row that never show their page.
  static FreshStarts ForTheReader() {
    return FreshStarts(20, std::chrono::milliseconds(10000), 5, std::chrono::milliseconds(250),
                       std::chrono::milliseconds(1000), 3);
  }

  // A start that showed its page this long (0: never) has ended: whether it
  // may be started anew.
  bool MayStartAgain(std::chrono::milliseconds ran) {
    if (ran >= good_) used_ = 0;
    neverShown_ = ran.count() > 0 ? 0 : neverShown_ + 1;
    if (used_ >= inARow_ || neverShown_ >= neverShownInARow_) return false;
    ++used_;
    return true;
  }
  // How long to wait before the start just allowed.
  std::chrono::milliseconds Pause() const {
    if (used_ <= quick_) return std::chrono::milliseconds(0);
    auto pause = firstPause_;
    for (int i = quick_ + 1; i < used_ && pause < longestPause_; ++i) pause *= 2;
    return std::min(pause, longestPause_);
  }

 private:
  int inARow_;
  std::chrono::milliseconds good_;
  int quick_;
  std::chrono::milliseconds firstPause_, longestPause_;
  int neverShownInARow_;
  int used_ = 0;
  int neverShown_ = 0;
};

// The status the program exits with when the engine cannot start.
inline constexpr int kEngineCannotStartStatus = 70;

// Runs the reader (a function returning its exit status) below a supervisor,
// from a process started by the desktop, and returns the status to exit
// with: the reader's, or 128 and the signal's number where a signal ended
// it. Where the engine fails until no fresh start is left, a process of its
// own tells the user once, with the engine's last reason (sayCannotStart,
// which returns once the user has read it), and the program exits with
// kEngineCannotStartStatus. Call first in main, before anything starts a
// thread.
int RunSupervised(const std::function<int()>& reader,
                  const std::function<void(const std::string& reason)>& sayCannotStart = {},
                  FreshStarts starts = FreshStarts::ForTheReader());

// In the reader: hands the address to the desktop's program for its scheme,
// through the launcher. False when there is no launcher to ask.
bool HandToDesktop(const std::string& uri);

// In the reader: a temporary folder of its own, made by the supervisor on the
// first call and removed by it once this reader has ended, however it ends.
// Nothing when there is no supervisor to ask.
std::optional<std::string> ScratchFolder();

// In the reader: its page has shown. Said once; a start counts as good from
// then on.
void SayPageShown();

// In the reader: whether it was started anew after a start that failed
// before its page showed. Its window then waits for its page, so that an
// engine that fails at once does not have a window come and go at each
// start.
bool StartedAfterAStartThatShowedNothing();

// In the reader, from the engine's fatal error: why it failed, for the
// supervisor to tell the user should it fail so again and again. Makes only
// a system call.
void SayEngineFailed(const char* reason);
