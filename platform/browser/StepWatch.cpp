#include "StepWatch.h"

#include "TApplication.h"

void StepWatch::Watch() {
  takenUp_ = false;
  Again();
}

void StepWatch::Again() {
  ++*asking_;
  timer_ = CurrentBackend().StartTimer(kAnswerTime, [this] { Guarded([&] { TimeUp(); }); });
}

void StepWatch::Stop() {
  ++*asking_;
  timer_.reset();
}

void StepWatch::TimeUp() {
  timer_.reset();
  BrowserPeer* peer = peer_();
  if (!peer) return;
  if (peer->ShowsPageDialog()) {
    stuck_();
    return;
  }
  // The process answers unless a script of the page holds it. One that
  // answers is loading the page slowly, and is watched on; or it has taken a
  // step within the page, which loads nothing, and is done.
  const int question = ++*asking_;
  std::weak_ptr<int> asking = asking_;
  peer->AskPageToAnswer([this, asking, question] {
    const auto now = asking.lock();
    if (!now || *now != question) return;
    Guarded([&] {
      if (takenUp_) {
        Again();
      } else {
        Stop();
      }
    });
  });
  timer_ = CurrentBackend().StartTimer(kPingTime, [this, question] {
    if (*asking_ == question) Guarded([&] { Stop(); stuck_(); });
  });
}
