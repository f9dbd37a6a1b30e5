// Steps through the browser's history that are asked for but that the
// engine has not yet moved its current item for: two quick clicks on Back go
// two items back from where the first was heading, not to the same item
// twice. (The engine moves it once the step is under way, long before the
// page it leads to has committed.)
#pragma once

#include "Backend.h"

class HistorySteps {
 public:
  // Whether there is an item one step further in that direction (-1 back,
  // +1 forward) from where the steps asked for so far lead.
  bool CanStep(BrowserPeer& browser, int direction) const {
    return browser.HasHistoryItem(pending_ + direction);
  }
  // Asks for that item; false, and nothing asked, when there is none.
  bool Step(BrowserPeer& browser, int direction) {
    if (!CanStep(browser, direction)) return false;
    pending_ += direction;
    lastAsked_ = pending_;
    browser.GoToHistoryItem(pending_);
    return true;
  }
  // Where the last step asked led, from the item current then: 0 when the
  // steps cancelled out.
  int LastAsked() const { return lastAsked_; }
  // Whether the steps asked for lead anywhere but the current item.
  bool Pending() const { return pending_ != 0; }
  // Asks again for where the steps lead, as after the process that was asked
  // first was ended before it went there: the current item, once the engine
  // has moved it there.
  void Retake(BrowserPeer& browser) { browser.GoToHistoryItem(pending_); }
  // A navigation has settled or the view started over: the current item is
  // where the steps led.
  void Settled() { pending_ = 0; }

 private:
  int pending_ = 0;
  int lastAsked_ = 0;
};
