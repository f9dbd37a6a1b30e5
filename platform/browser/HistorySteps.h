// Steps through the browser's history that are asked for but not yet
// committed. The engine moves its current item only once the page it goes to
// commits, so two quick clicks on Back must go two items back from where the
// first was heading, not to the same item twice.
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
    browser.GoToHistoryItem(pending_);
    return true;
  }
  // Whether the steps asked for lead anywhere but the current item.
  bool Pending() const { return pending_ != 0; }
  // Asks again for where the steps lead, as after the process that was asked
  // first was ended before it went there.
  void Retake(BrowserPeer& browser) {
    if (pending_ != 0) browser.GoToHistoryItem(pending_);
  }
  // A navigation has settled or the view started over: the current item is
  // where the steps led.
  void Settled() { pending_ = 0; }

 private:
  int pending_ = 0;
};
