/*
 * A state machine for one reader at a time: each piece of news may change the state and returns
 * the step the caller must carry out. Being asked to end leads from running to ending to killed,
 * each with its own deadline, while a reader that asks for a new start leads through an optional
 * pause back to reading, or to telling the user once the starts are used up. Times are passed in,
 * so nothing here reads a clock.
 */
#include "Supervision.h"

#include <signal.h>
#include <sys/wait.h>

#include "ReaderLink.h"

using State = Supervision::State;
using Step = Supervision::Step;

// SIGKILL, number 9, gives 137; a status that is neither an exit nor a signal's gives 1.
int StatusToExitWith(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

std::optional<Supervision::Clock::time_point> Supervision::Deadline() const {
  switch (state_) {
    case State::ReaderEnding:
    case State::ReaderKilled:
    case State::Pausing:
    case State::TellerEnding:
    case State::TellerKilled:
      return deadline_;
    case State::Reading:
    case State::Telling:
    case State::Ended:
      break;
  }
  return std::nullopt;
}

Step Supervision::End(int exitStatus) {
  state_ = State::Ended;
  exitStatus_ = exitStatus;
  return Step::Wait;
}

Step Supervision::Wait(State state, std::chrono::milliseconds how, Clock::time_point now) {
  state_ = state;
  deadline_ = now + how;
  return Step::Wait;
}

Step Supervision::StartFailed() { return End(1); }

void Supervision::PageShown(Clock::time_point now) {
  // The first time is kept, since the length of the run is measured from it.
  if (!shown_ && (state_ == State::Reading || state_ == State::ReaderEnding || state_ == State::ReaderKilled)) {
    shown_ = now;
  }
}

Step Supervision::AskedToEnd(Clock::time_point now) {
  switch (state_) {
    case State::Reading:
      Wait(State::ReaderEnding, times_.toEnd, now);
      return Step::PassSignal;
    case State::Telling:
      Wait(State::TellerEnding, times_.toEnd, now);
      return Step::PassSignal;
    case State::ReaderEnding:
    case State::TellerEnding:
      // The signal is passed on again but the deadline stays, so repeated requests cannot put off
      // the kill.
      return Step::PassSignal;
    case State::Pausing:
      // Ended as asked, with no reader running.
      return End(0);
    case State::ReaderKilled:
    case State::TellerKilled:
    case State::Ended:
      break;
  }
  return Step::Wait;
}

Step Supervision::TimePassed(Clock::time_point now) {
  // deadline_ keeps its old value in states that wait for no time, so Deadline() is asked first.
  if (!Deadline() || now < deadline_) return Step::Wait;
  switch (state_) {
    case State::ReaderEnding:
      Wait(State::ReaderKilled, times_.toDie, now);
      return Step::Kill;
    case State::TellerEnding:
      Wait(State::TellerKilled, times_.toDie, now);
      return Step::Kill;
    case State::ReaderKilled:
      // No status was collected from the reader, so it gets the one a killed process would have:
      // 137.
      End(128 + SIGKILL);
      return Step::Abandon;
    case State::TellerKilled:
      End(kEngineCannotStartStatus);
      return Step::Abandon;
    case State::Pausing:
      state_ = State::Reading;
      return Step::StartReader;
    case State::Reading:
    case State::Telling:
    case State::Ended:
      break;
  }
  return Step::Wait;
}

Step Supervision::Ended(int status, Clock::time_point now) {
  switch (state_) {
    case State::Telling:
    case State::TellerEnding:
    case State::TellerKilled:
      return End(kEngineCannotStartStatus);
    case State::ReaderEnding:
    case State::ReaderKilled:
      // Once the program was asked to end, even kStartAnewStatus is just an exit status and starts
      // no new reader.
      return End(StatusToExitWith(status));
    case State::Reading:
      if (WIFEXITED(status) && WEXITSTATUS(status) == kStartAnewStatus) return StartAnew(now);
      return End(StatusToExitWith(status));
    case State::Pausing:
    case State::Ended:
      break;
  }
  return Step::Wait;
}

Step Supervision::StartAnew(Clock::time_point now) {
  // A page shown at all counts as shown, however briefly.
  const auto ran = shown_ ? std::max(std::chrono::milliseconds(1),
                                     std::chrono::duration_cast<std::chrono::milliseconds>(now - *shown_))
                          : std::chrono::milliseconds(0);
  // Taken before shown_ is cleared for the next reader.
  showedNothing_ = !shown_;
  shown_.reset();
  // This call also counts the start, so it is made once for each reader that ended. With
  // ForTheReader's limits, the third in a row that showed nothing is refused.
  if (!starts_.MayStartAgain(ran)) {
    if (reason_.empty()) reason_ = "the web engine keeps failing";
    if (tells_) {
      state_ = State::Telling;
    } else {
      End(kEngineCannotStartStatus);
    }
    return Step::SayCannotStart;
  }
  // A moment's pause, in which the program may still be asked to end.
  const auto pause = starts_.Pause();
  // With ForTheReader's values the first five starts in a row have no pause, the sixth waits 250
  // ms, the seventh 500 and later ones 1000. Without a pause the state is still Reading, as the
  // new reader needs.
  if (pause.count() > 0) return Wait(State::Pausing, pause, now);
  return Step::StartReader;
}
