// Watches a step through the history until the page it leads to commits.
// When that has not happened in time, the web process is asked whether it
// still answers: one that does not (a script of the page that never ends, a
// leave handler that never ends or takes long) or that shows a dialog the
// page keeps bringing back, is stuck: the owner ends it and takes the step
// in a new one. One that answers is loading a page slowly and is watched on,
// or has stepped within the page and is done.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "Backend.h"

class StepWatch {
 public:
  // How long a web process has to commit a step before it is asked whether
  // it still answers; how long it then has to answer.
  static constexpr std::chrono::milliseconds kAnswerTime{1500};
  static constexpr std::chrono::milliseconds kPingTime{500};

  // peer: the view, or null when there is none; stuck: called once the
  // process counts as stuck.
  StepWatch(std::function<BrowserPeer*()> peer, std::function<void()> stuck)
      : peer_(std::move(peer)), stuck_(std::move(stuck)) {}
  StepWatch(const StepWatch&) = delete;
  StepWatch& operator=(const StepWatch&) = delete;

  // A step has been asked for.
  void Watch();
  // The web process has begun it.
  void TakenUp() { takenUp_ = true; }
  // It has settled (or there is nothing to watch any more).
  void Stop();
  // Whether a step is under way: asked for and not yet settled.
  bool Watching() const { return timer_ != nullptr; }

 private:
  void TimeUp();
  void Again();

  std::function<BrowserPeer*()> peer_;
  std::function<void()> stuck_;
  bool takenUp_ = false;
  std::unique_ptr<Timer> timer_;
  // Tells a late answer from one to the question asked now.
  std::shared_ptr<int> asking_ = std::make_shared<int>(0);
};
