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
  // Whether a move of the pointer with these buttons held ends the move: one
  // without its button stands for a release the window did not see, which
  // came before the move began (the program slow to see the press) or went
  // elsewhere. Without it the window would follow the pointer until the next
  // click.
  bool EndsOnMotion(TShiftState held) const { return (held & ShiftOfButton(button_)) == 0; }

 private:
  TMouseButton button_;
  TPoint pointer_;
  TPoint window_;
};

// What the window system offers for moving a top-level window.
enum class SystemMoves {
  // Nothing: an X server without a window manager, or with one that does not
  // take move requests (_NET_WM_MOVERESIZE).
  Absent,
  // An X11 window manager that takes move requests. It is trusted to end a
  // move on the release of the primary button only: mutter, for one, ends a
  // move only on the release of button 1 or of its own resize button, and a
  // move begun with another button would follow the pointer until the next
  // click.
  WindowManager,
  // A Wayland compositor: a client cannot place its window, so the
  // compositor carries every move. Only the primary button's release is
  // sure to end one: mutter ends no other, and a move begun with the right
  // button would leave the window following the pointer after release.
  Compositor,
};

// Nobody: the button begins no move there.
enum class WindowMover { WindowSystem, Program, Nobody };

// Who carries out a move begun with the button.
constexpr WindowMover MoverFor(TMouseButton button, SystemMoves offered) {
  switch (offered) {
    case SystemMoves::Compositor:
      return button == TMouseButton::mbLeft ? WindowMover::WindowSystem : WindowMover::Nobody;
    case SystemMoves::WindowManager:
      return button == TMouseButton::mbLeft ? WindowMover::WindowSystem : WindowMover::Program;
    case SystemMoves::Absent:
      break;
  }
  return WindowMover::Program;
}
