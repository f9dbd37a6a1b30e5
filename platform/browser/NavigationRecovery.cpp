#include "NavigationRecovery.h"

#include <utility>

#include "TApplication.h"

void NavigationRecovery::Start(BrowserPeer& view) {
  view_ = &view;
  pending_ = 0;
  Become(State::Idle);
}

void NavigationRecovery::Stop() {
  Become(State::Idle);
  view_ = nullptr;
}

void NavigationRecovery::Asked(const std::string& uri) {
  restarts_ = 0;
  asked_ = uri;
}

bool NavigationRecovery::Step(int direction) {
  if (!view_) return false;
  // Until it has arrived, the page before the history's start is as far
  // back as a step can lead.
  if (headingBefore_ && direction < 0) return true;
  const auto itemAt = [this](int offset) { return ItemAt(offset); };
  std::optional<int> to = StepTarget(pending_, direction, itemAt);
  if (!to && direction < 0 && beforeFirst_) {
    StepBeforeFirst();
    return true;
  }
  // Where the page left every item that way by itself, the step goes as far
  // as there are items.
  if (!to) to = FarthestItem(pending_, direction, itemAt);
  if (!to) return false;
  StepTo(*to);
  return true;
}

void NavigationRecovery::StepTo(int offset) {
  restarts_ = 0;
  pending_ = offset;
  const std::optional<HistoryItem> target = ItemAt(pending_);
  target_ = target ? target->Id : 0;
  // Watched from the moment it is asked for: an engine may settle it at
  // once. Steps that cancel out ask the engine for the page it is on, which
  // it need not answer; staying is no reason to end a process. A step on
  // top of one still under way keeps its time: the process has had that
  // long to take them.
  if (pending_ == 0) {
    Become(State::Idle);
  } else if (state_ != State::Stepping) {
    Become(State::Stepping);
  }
  reached_ = headingBefore_ = false;
  view_->GoToHistoryItem(pending_);
}

void NavigationRecovery::StepBeforeFirst() {
  // What the page pushed out of the history is asked for anew.
  restarts_ = 0;
  pending_ = 0;
  target_ = 0;
  beforeUri_ = std::exchange(beforeFirst_, std::nullopt)->Uri;
  Become(State::Stepping);
  headingBefore_ = true;
  view_->LoadUri(beforeUri_);
}

void NavigationRecovery::LoadStarted() {
  if (state_ != State::Stepping && state_ != State::Restarting) return;
  loadStarted_ = true;
  loading_ = true;
}

void NavigationRecovery::LoadSettled(bool committed) {
  anyPageShown_ = true;
  pending_ = 0;
  if (state_ == State::Rescuing) return;
  if (state_ == State::Stepping || state_ == State::Restarting) {
    loading_ = false;
    // A load that ended without reaching the step's page, or without any
    // page where a restart asked for one, is seen to when the watch's time
    // is up.
    if (!committed) return;
    if (state_ == State::Stepping && !headingBefore_ && !AtTarget()) return;
  }
  Become(State::Idle);
}

void NavigationRecovery::HistoryMoved() {
  pending_ = 0;
  itemsMove_ = true;
  if (state_ != State::Stepping) return;
  // The page took the user off where the step had led them (it added an
  // item of its own as it was stepped to, or opened its document anew and
  // so undid the step): it is not waited for.
  if (AtTarget()) {
    reached_ = true;
  } else if (reached_) {
    // Out of the engine's report first.
    undone_ = true;
    Watch(std::chrono::milliseconds(0));
  }
}

void NavigationRecovery::HistoryDropped(const std::vector<HistoryItem>& items) {
  if (!view_ || items.empty()) return;
  int first = 0;
  while (ItemAt(first - 1)) --first;
  const std::optional<HistoryItem> kept = ItemAt(first);
  if (!kept) return;
  if (std::optional<HistoryItem> stop = LastStopDropped(items, *kept)) beforeFirst_ = std::move(stop);
}

bool NavigationRecovery::ShowsTarget(const std::string& location) {
  const std::optional<HistoryItem> current = ItemAt(0);
  return AtTarget() && current->Uri == location;
}

bool NavigationRecovery::AtTarget() {
  const std::optional<HistoryItem> current = ItemAt(0);
  return target_ != 0 && current && current->Id == target_;
}

void NavigationRecovery::Retake() {
  if (headingBefore_) {
    view_->LoadUri(beforeUri_);
    return;
  }
  // The item itself, wherever the page's own items have put it since.
  view_->GoToHistoryItem(OffsetOf(target_).value_or(pending_));
}

std::optional<int> NavigationRecovery::OffsetOf(unsigned long id) {
  if (id == 0) return std::nullopt;
  for (int way : {-1, 1}) {
    for (int offset = way < 0 ? 0 : 1; const std::optional<HistoryItem> item = ItemAt(offset); offset += way) {
      if (item->Id == id) return offset;
    }
  }
  return std::nullopt;
}

void NavigationRecovery::ProcessEnded(bool byRequest) {
  if (state_ == State::Rescuing && byRequest) {
    // Ended for not answering, or to take up a restart that got nowhere:
    // what it was asked for, which never committed, is asked of a new
    // process.
    BeginRestart(restart_);
    return;
  }
  if (state_ == State::Restarting && byRequest) {
    // The end of a process the program ended, reported after the restart
    // had asked anew: the request may have gone with it, and is made again,
    // as after any death in a row.
    RestartAgain(false);
    return;
  }
  const bool underWay = pending_ != 0 || state_ == State::Stepping;
  if (byRequest || !view_ || restarts_ >= kRestarts) {
    pending_ = 0;
    Become(State::Idle);
    return;
  }
  ++restarts_;
  // The history lives on in this process. A step under way when the process
  // died is taken again in a new one, rather than given up for the page
  // being left; otherwise reloading brings the page back.
  if (underWay) {
    Become(State::Stepping);
    Retake();
    return;
  }
  pending_ = 0;
  // Before the first page showed, it leaves the engine nothing to reload:
  // that page is asked for again.
  BeginRestart(!anyPageShown_ && !asked_.empty() ? Restart::First : Restart::Reload);
}

void NavigationRecovery::BeginRestart(Restart what) {
  restart_ = what;
  Become(State::Restarting);
  switch (what) {
    case Restart::Step:
      Retake();
      break;
    case Restart::Reload:
      // The current page, whatever item a step before led to.
      view_->Reload();
      break;
    case Restart::First:
      view_->LoadUri(asked_);
      break;
  }
}

void NavigationRecovery::RestartAgain(bool endProcess) {
  if (restarts_ >= kRestarts) {
    // Given up on, as a process that keeps dying is: the view stays as it
    // is, and nothing is waited for.
    pending_ = 0;
    Become(State::Idle);
    return;
  }
  ++restarts_;
  if (endProcess) {
    Rescue();
  } else {
    BeginRestart(restart_);
  }
}

void NavigationRecovery::Become(State state) {
  state_ = state;
  if (state == State::Idle) headingBefore_ = false;
  ++*round_;
  timer_.reset();
  asking_ = false;
  if (state == State::Stepping) {
    loadStarted_ = loading_ = reached_ = undone_ = false;
    Watch(kAnswerTime);
  } else if (state == State::Restarting) {
    loadStarted_ = loading_ = false;
    Watch(kRestartTime);
  }
}

void NavigationRecovery::Watch(std::chrono::milliseconds time) {
  timer_ = CurrentBackend().StartTimer(time, [this] { Guarded([&] { TimeUp(); }); });
}

void NavigationRecovery::TimeUp() {
  timer_.reset();
  if (!view_) return;
  if (state_ == State::Rescuing) {
    // No end was reported: there was no process to end.
    BeginRestart(restart_);
    return;
  }
  if (state_ == State::Restarting) {
    // A process that has begun nothing of what it was asked (one left to
    // run, it takes up no request; or none is there) is ended, and the
    // request made of a new one; so is one that no longer answers. One
    // whose load ended without a page is asked again.
    if (asking_ || !loadStarted_) {
      RestartAgain(true);
    } else if (loading_) {
      AskToAnswer();
    } else {
      RestartAgain(false);
    }
    return;
  }
  if (asking_ || undone_ || view_->ShowsPageDialog()) {
    Rescue();
    return;
  }
  AskToAnswer();
}

void NavigationRecovery::AskToAnswer() {
  // The process answers unless a script of the page holds it.
  asking_ = true;
  const int round = *round_;
  std::weak_ptr<int> now = round_;
  view_->AskPageToAnswer([this, now, round](const std::string& location) {
    const auto current = now.lock();
    if (current && *current == round) Guarded([&] { Answered(location); });
  });
  Watch(kPingTime);
}

void NavigationRecovery::Answered(const std::string& location) {
  asking_ = false;
  ++*round_;
  timer_.reset();
  if (state_ == State::Restarting) {
    // Loading slowly, it is watched on; a load that ended without a page is
    // asked for again.
    if (loading_) {
      Watch(kAnswerTime);
    } else {
      RestartAgain(false);
    }
    return;
  }
  // One that is loading is loading the page slowly. One that loaded nothing
  // has taken a step within the page, and is done, unless the page has
  // moved the current item off where the step led. One whose load ended
  // without reaching the step's page had it undone; and where the engine
  // moves its current item as it takes a step, one that moved nothing never
  // took the step up (the page's own navigations, downloads among them,
  // came first).
  if (loading_ && (!itemsMove_ || AtTarget())) {
    Watch(kAnswerTime);
  } else if (!loadStarted_ && (!itemsMove_ || ShowsTarget(location))) {
    Become(State::Idle);
  } else {
    Rescue();
  }
}

void NavigationRecovery::Rescue() {
  if (state_ == State::Stepping) restart_ = Restart::Step;
  Become(State::Rescuing);
  // Watched before it is asked: the end is reported within the asking, or
  // not at all.
  Watch(kPingTime);
  view_->EndWebProcess();
}
