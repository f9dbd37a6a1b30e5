// How the view gets where the user asked it to go, whatever its web process
// does meanwhile. One state says what is under way:
//
//   Idle        nothing: the view is where it was asked to be.
//   Stepping    a step through the history is asked for and watched until
//               the page it leads to commits. When that has not happened in
//               time, the web process is asked whether it still answers.
//               One that does not (a script of the page that never ends, a
//               leave handler that never ends or takes long), or that shows
//               a dialog the page keeps bringing back, is stuck. One that
//               answers is loading a page slowly and is watched on, or has
//               stepped within the page and is done; unless the page undid
//               the step (its load ended elsewhere, or the current item
//               moved off where it led, as a page does that adds an item
//               whenever it is stepped to or opens its document anew every
//               few milliseconds) or kept the engine from taking it up (a
//               flood of downloads): then it is stuck too.
//   Rescuing    a stuck process is being ended so that the step, or what a
//               restart asked for, can be taken in a new one. Its end is
//               reported at once or never (there was no process left to
//               end): when it has not been in a little while, the process
//               is taken to have gone.
//   Restarting  a new process takes up what the last one left: the step it
//               was asked for, the page it showed, or the first page. It is
//               watched until that page commits. A request that has begun
//               no load in time is made again in a new process (the one
//               there, if any, is ended first); one whose load is under way
//               is watched on while its process answers, and made again in a
//               new one when it does not; one whose load ended without a
//               page is made again. Each of these counts as a death in a
//               row, so a restart that never gets anywhere is given up on in
//               the end.
//
// A process that dies by itself is brought back a few times in a row,
// however far apart the deaths come: a page that dies every time it is
// shown is given up on whether it dies at once or after a minute. A step of
// the user's (another page, Back, Forward) starts the count afresh.
//
// Steps asked for in quick succession add up: two quick clicks on Back go two
// items back from where the first was heading, not to the same item twice.
// (The engine moves its current item once a step is under way, long before
// the page it leads to has committed.) Which item a step leads to is the
// history rule's (HistoryRule.h).
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "Backend.h"
#include "HistoryRule.h"

class NavigationRecovery {
 public:
  enum class State { Idle, Stepping, Rescuing, Restarting };

  // How long a web process has to commit a step before it is asked whether
  // it still answers; how long it then has to answer.
  static constexpr std::chrono::milliseconds kAnswerTime{1500};
  static constexpr std::chrono::milliseconds kPingTime{500};
  // How long a new process has to begin loading what it was asked for once
  // the last one has gone.
  static constexpr std::chrono::milliseconds kRestartTime{2000};
  // Deaths in a row that are followed by a restart; a restart asked anew
  // counts as one.
  static constexpr int kRestarts = 3;

  NavigationRecovery() = default;
  NavigationRecovery(const NavigationRecovery&) = delete;
  NavigationRecovery& operator=(const NavigationRecovery&) = delete;

  // The engine is up in the view; the view has gone.
  void Start(BrowserPeer& view);
  void Stop();

  // The user's own doing: an address asked for (loaded again should the
  // process die before any page has shown), or a step back (-1) or forward
  // (+1); false, and nothing asked, where there is no page that way.
  void Asked(const std::string& uri);
  bool Step(int direction);

  // What the engine reports.
  void LoadStarted();
  void LoadSettled(bool committed);
  void HistoryMoved();
  void HistoryDropped(const std::vector<HistoryItem>& items);
  void ProcessEnded(bool byRequest);

  State Now() const { return state_; }

 private:
  void StepTo(int offset);
  void StepBeforeFirst();
  void Watch(std::chrono::milliseconds time);
  void Become(State state);
  void TimeUp();
  void AskToAnswer();
  void Answered(const std::string& location);
  void Rescue();
  // What a restart asks of the new process.
  enum class Restart { Step, Reload, First };
  void BeginRestart(Restart what);
  // The restart's request has got nowhere in time: it is made again, once
  // the process is ended where it asks for that, until the deaths in a row
  // run out.
  void RestartAgain(bool endProcess);
  // Asks again for where the steps lead, as after the process that was asked
  // first has gone: the current item, once the engine has moved it there.
  void Retake();
  std::optional<HistoryItem> ItemAt(int offset) { return view_->HistoryItemAt(offset); }
  std::optional<int> OffsetOf(unsigned long id);
  // Whether the current item is where the steps led, and whether the page is
  // at its address too.
  bool AtTarget();
  bool ShowsTarget(const std::string& location);

  BrowserPeer* view_ = nullptr;
  State state_ = State::Idle;
  // Where the steps asked for lead, from the current item, and the item
  // there.
  int pending_ = 0;
  unsigned long target_ = 0;
  // While stepping: whether the process has begun loading for the steps and
  // is loading still, whether the current item has been where the last step
  // led, whether the page has moved it off there since, and whether a
  // question to the process is out.
  bool loadStarted_ = false;
  bool loading_ = false;
  bool reached_ = false;
  bool undone_ = false;
  // Whether the engine has been seen to move its current item (as it does
  // for every step it takes up, and every page it shows).
  bool itemsMove_ = false;
  bool asking_ = false;
  // While restarting: what was asked of the new process.
  Restart restart_ = Restart::Reload;
  // The newest of the items the history dropped from its start that a step
  // back would have stopped at: loaded again by a step back from the oldest
  // item it holds.
  std::optional<HistoryItem> beforeFirst_;
  // Whether the steps lead there, and its address.
  bool headingBefore_ = false;
  std::string beforeUri_;
  int restarts_ = 0;
  std::string asked_;
  bool anyPageShown_ = false;
  std::unique_ptr<Timer> timer_;
  // Tells a late answer or timer from those of the question asked now.
  std::shared_ptr<int> round_ = std::make_shared<int>(0);
};
