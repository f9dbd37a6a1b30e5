// The pointer and the keys on a window, translated for the framework: presses,
// motions, releases and crossings on its surface, keys and the pointer's
// extra buttons anywhere in it before whatever has the focus or lies under
// the pointer sees them. What is part of a move goes to the mover instead.
#pragma once

#include <gtk/gtk.h>

#include "Backend.h"

class GtkWindowMover;

class GtkWindowInput {
 public:
  GtkWindowInput(WindowEvents& events, GtkWindow* window, GtkWidget* surface, GtkWindowMover& mover);
  ~GtkWindowInput();
  GtkWindowInput(const GtkWindowInput&) = delete;
  GtkWindowInput& operator=(const GtkWindowInput&) = delete;

  // The press the framework is being told of, while it is; null otherwise.
  const GdkEventButton* CurrentPress() const { return currentPress_; }

 private:
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static gboolean OnEnter(GtkWidget*, GdkEventCrossing* event, gpointer self);
  static gboolean OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer self);
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
  static void OnAnyPress(GtkGestureMultiPress* gesture, gint, gdouble, gdouble, gpointer self);

  WindowEvents& events_;
  GtkWindow* window_;
  GtkWidget* surface_;
  GtkWindowMover& mover_;
  GtkGesture* sideButtons_ = nullptr;
  const GdkEventButton* currentPress_ = nullptr;
};
