#include "GtkUserGestures.h"

#include <algorithm>

UserGestures::UserGestures(WebKitWebView* view) : view_(view) {
  g_signal_connect(view_, "button-press-event", G_CALLBACK(OnUserInput), this);
  g_signal_connect(view_, "key-press-event", G_CALLBACK(OnUserInput), this);
  g_signal_connect(view_, "key-release-event", G_CALLBACK(OnUserInput), this);
  g_signal_connect(view_, "focus-out-event", G_CALLBACK(OnUserInput), this);
}

UserGestures::~UserGestures() { g_signal_handlers_disconnect_by_data(view_, this); }

NavigationOrigin UserGestures::OriginOf(WebKitNavigationAction* action) const {
  NavigationOrigin origin;
  origin.UserGesture = action && webkit_navigation_action_is_user_gesture(action);
  origin.Redirect = action && webkit_navigation_action_is_redirect(action);
  origin.Gesture = count_;
  return origin;
}

gboolean UserGestures::OnUserInput(GtkWidget*, GdkEvent* event, gpointer self) {
  auto* gestures = static_cast<UserGestures*>(self);
  auto& held = gestures->keysHeld_;
  switch (event->type) {
    case GDK_BUTTON_PRESS:
      // The extra double- and triple-press notices are not presses of their own.
      gestures->Counted(event->button.button <= 3);
      break;
    case GDK_KEY_PRESS: {
      // A key held down repeats its press, with no release between: only
      // the first is the user's key.
      const guint16 key = event->key.hardware_keycode;
      if (std::find(held.begin(), held.end(), key) != held.end()) break;
      held.push_back(key);
      gestures->Counted(!event->key.is_modifier);
      break;
    }
    case GDK_KEY_RELEASE:
      std::erase(held, event->key.hardware_keycode);
      break;
    case GDK_FOCUS_CHANGE:
      // Its releases go elsewhere now.
      held.clear();
      break;
    default:
      break;
  }
  return FALSE;
}

void UserGestures::Counted(bool told) {
  ++count_;
  if (told) lastPress_ = {.Number = lastPress_.Number + 1, .At = g_get_monotonic_time()};
}
