// What assistive technology sees of a window: its children are the native
// ones that are shown, the surface aside, then the controls drawn on the
// surface, each an accessible object of its own whose action is carried out
// from the event loop.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Backend.h"

class GtkWindowAccessibility {
 public:
  GtkWindowAccessibility(WindowEvents& events, GtkWindow* window, GtkFixed* content, GtkWidget* surface);
  ~GtkWindowAccessibility();
  GtkWindowAccessibility(const GtkWindowAccessibility&) = delete;
  GtkWindowAccessibility& operator=(const GtkWindowAccessibility&) = delete;

  std::optional<AccessibleElement> ElementAt(std::size_t index);
  int ChildCount();
  int IndexOfElement(std::size_t index) const;
  AtkObject* RefChild(int i);
  // Whether the window is on the screen (a minimised one is not).
  bool Mapped() const;
  TPoint ClientOriginOnScreen() const;
  void ActionLater(std::size_t index, const std::string& action);

 private:
  std::vector<GtkWidget*> NativeChildren() const;
  static gboolean RunActions(gpointer self);

  WindowEvents& events_;
  GtkWindow* window_;
  GtkFixed* content_;
  GtkWidget* surface_;
  std::vector<AtkObject*> elements_;
  std::vector<std::pair<std::size_t, std::string>> pendingActions_;
  guint actionSource_ = 0;
};
