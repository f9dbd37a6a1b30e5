// Moves of the window by a drag on its surface: the press is handed to the
// window system's move where it has one for the button, or the window
// follows the pointer itself.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <utility>

#include "OwnWindowMove.h"

class GtkWindowMover {
 public:
  GtkWindowMover(GtkWindow* window, GtkWidget* surface) : window_(window), surface_(surface) {}
  GtkWindowMover(const GtkWindowMover&) = delete;
  GtkWindowMover& operator=(const GtkWindowMover&) = delete;

  // Starts the move a press on the surface asks for, from that press.
  void Begin(const GdkEventButton& press);
  // Carries the window along a move of its own; true when the event was
  // part of one, and is nothing else's.
  bool Follow(const GdkEvent* event);
  // A press or a release reached the surface: a release of the button whose
  // press was handed to the window system came before the window system took
  // the pointer, and the move it is about to begin is called off.
  void Pressed() { systemMove_.reset(); }
  void Released(const GdkEventButton& release);

 private:
  GtkWindow* window_;
  GtkWidget* surface_;
  std::optional<OwnWindowMove> ownMove_;
  // The button and the place of the press handed to the window system's move.
  std::optional<std::pair<TMouseButton, TPoint>> systemMove_;
};
