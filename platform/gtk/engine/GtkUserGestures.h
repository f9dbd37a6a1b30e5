// The user's own presses and keys in the view, counted as they come: only a
// navigation that comes of one may hand an address to another program.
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

  // The presses and keys so far; a key held down counts once.
  unsigned Count() const { return count_; }
  // Where a navigation comes from, in the framework's terms.
  NavigationOrigin OriginOf(WebKitNavigationAction* action) const;

 private:
  static gboolean OnUserInput(GtkWidget*, GdkEvent* event, gpointer self);

  WebKitWebView* view_;
  unsigned count_ = 0;
  std::vector<guint16> keysHeld_;
};
