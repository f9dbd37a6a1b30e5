// A move that the window carries out itself where no window manager offers
// one: from the press on, the window follows the pointer's travel, until the
// button that began the move is released.
#pragma once

#include "Types.h"

class OwnWindowMove {
 public:
  OwnWindowMove(TMouseButton button, TPoint pointerOnScreen, TPoint windowOnScreen)
      : button_(button), pointer_(pointerOnScreen), window_(windowOnScreen) {}

  // Where the window's top-left goes with the pointer there.
  TPoint WindowAt(TPoint pointerOnScreen) const {
    return {window_.X + pointerOnScreen.X - pointer_.X, window_.Y + pointerOnScreen.Y - pointer_.Y};
  }
  // Whether releasing this button ends the move; other buttons come and go
  // while it lasts.
  bool EndsOn(TMouseButton released) const { return released == button_; }

 private:
  TMouseButton button_;
  TPoint pointer_;
  TPoint window_;
};
