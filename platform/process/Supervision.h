// What the supervisor decides about the reader it runs, from what it is told
// of it (it ended, and how; its page showed; the engine failed and why; the
// program was asked to end; time passed), with no process of its own: the
// supervisor's process carries each step out. Its state is one of a few, so
// that each case can be tried without starting anything.
#pragma once

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <string>

// The status the program exits with when the engine cannot start.
inline constexpr int kEngineCannotStartStatus = 70;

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

// How long what runs has to end once asked to, before it is made to; and how
// long something made to end (SIGKILL) is waited for before it is left to the
// system: a process in uninterruptible sleep, as on a file system that hangs,
// does not end however it is asked, and must not keep the program from
// ending.
struct EndTimes {
  std::chrono::milliseconds toEnd{2000};
  std::chrono::milliseconds toDie{3000};
};

class Supervision {
 public:
  using Clock = std::chrono::steady_clock;

  enum class State {
    Reading,       // a reader runs
    ReaderEnding,  // the program was asked to end: the reader has until Deadline() to do so
    ReaderKilled,  // the reader was made to end; it is waited for until Deadline()
    Pausing,       // between a reader that asked to start anew and the next, until Deadline()
    Telling,       // the engine cannot start: a process of its own tells the user once
    TellerEnding,  // as ReaderEnding, for that process
    TellerKilled,  // as ReaderKilled, for that process
    Ended,         // nothing runs or is to run: the program exits with ExitStatus()
  };
  // What the supervisor is to do after each piece of news.
  enum class Step {
    Wait,            // nothing but wait for more
    StartReader,     // start a reader (when that fails: StartFailed)
    SayCannotStart,  // the engine keeps failing: say so on standard error, and start the
                     // process that tells the user where the state is Telling
    PassSignal,      // pass the signal that asked the program to end on to what runs
    Kill,            // make what runs end (SIGKILL)
    Abandon,         // what was made to end did not: tidy as if it had, wait for it no more
  };

  // tells: whether there is a way to tell the user that the engine cannot start.
  explicit Supervision(FreshStarts starts, bool tells = true, EndTimes times = {})
      : starts_(starts), tells_(tells), times_(times) {}

  State Now() const { return state_; }
  // Until when the present state waits, where it waits for a time.
  std::optional<Clock::time_point> Deadline() const;
  int ExitStatus() const { return exitStatus_; }
  // Why the engine failed last.
  const std::string& Reason() const { return reason_; }
  // Whether the reader to start next follows one that failed before its page showed.
  bool AfterAStartThatShowedNothing() const { return showedNothing_; }

  // What runs could not be started: the program exits with status 1.
  Step StartFailed();
  // The reader's page has shown; only the first time counts.
  void PageShown(Clock::time_point now);
  void EngineFailed(const std::string& reason) { reason_ = reason; }
  // A termination signal asked the program to end.
  Step AskedToEnd(Clock::time_point now);
  // Called at every wake: acts once the deadline has passed.
  Step TimePassed(Clock::time_point now);
  // What runs has ended, with this status as waitpid gives it.
  Step Ended(int status, Clock::time_point now);

 private:
  Step End(int exitStatus);
  Step Wait(State state, std::chrono::milliseconds how, Clock::time_point now);
  Step StartAnew(Clock::time_point now);

  FreshStarts starts_;
  bool tells_;
  EndTimes times_;
  State state_ = State::Reading;
  Clock::time_point deadline_{};
  std::optional<Clock::time_point> shown_;
  bool showedNothing_ = false;
  std::string reason_;
  int exitStatus_ = 0;
};

// The status to exit with for a process that ended so: its own, or 128 and
// the signal's number where a signal ended it.
int StatusToExitWith(int status);
