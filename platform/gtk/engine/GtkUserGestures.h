// The user's own presses and keys in the view, counted as they come: only a
// navigation that comes of one may hand an address to another program, and
// the history is told how long before each item the user last pressed.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

#include "Backend.h"

class UserGestures {
 public:
  // After whatever of the view's own takes its keys before the page.
  explicit UserGestures(WebKitWebView* view);
  ~UserGestures();
  UserGestures(const UserGestures&) = delete;
  UserGestures& operator=(const UserGestures&) = delete;

  // Where a navigation comes from, in the framework's terms.
  NavigationOrigin OriginOf(WebKitNavigationAction* action) const;
  // The last of those presses and keys that is more than a modifier alone
  // or the mouse's Back and Forward buttons: its number among them (none
  // before the first) and when it came, in monotonic microseconds.
  struct Press {
    unsigned Number = 0;
    gint64 At = 0;
  };
  const Press& LastPress() const { return lastPress_; }

 private:
  static gboolean OnUserInput(GtkWidget*, GdkEvent* event, gpointer self);
  // A press or key counted; whether it is one the history is told of.
  void Counted(bool told);

  WebKitWebView* view_;
  unsigned count_ = 0;
  std::vector<guint16> keysHeld_;
  Press lastPress_;
};
