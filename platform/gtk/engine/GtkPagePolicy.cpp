// What a page may do, as the framework decides it: the engine's requests
// translated into the framework's terms and its answers carried out.
#include "GtkContextMenu.h"
#include "GtkWebEngine.h"
#include "LocalFiles.h"
#include "PageGuard.h"

void GtkBrowserPeer::FollowPagePolicy() {
  // Refused before the page is told it has the screen, rather than after.
  webkit_settings_set_enable_fullscreen(webkit_web_view_get_settings(view_),
                                        events_.PageMay(PageRequest::Fullscreen));
  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
  g_signal_connect(view_, "print", G_CALLBACK(OnPrint), this);
  g_signal_connect(view_, "run-file-chooser", G_CALLBACK(OnRunFileChooser), this);
  g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(OnEnterFullscreen), this);
  // The user's own presses and keys in the page, which alone may hand an
  // address to another program.
  g_signal_connect(view_, "button-press-event", G_CALLBACK(OnUserInput), this);
  g_signal_connect(view_, "key-press-event", G_CALLBACK(OnUserInput), this);
}

gboolean GtkBrowserPeer::OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                       gpointer self) {
  // Handled (nothing shown) when nothing is left to offer.
  return !FilterMenu(menu, static_cast<GtkBrowserPeer*>(self)->events_);
}

gboolean GtkBrowserPeer::OnPrint(WebKitWebView*, WebKitPrintOperation*, gpointer self) {
  return !static_cast<GtkBrowserPeer*>(self)->events_.PageMay(PageRequest::Print);
}

gboolean GtkBrowserPeer::OnRunFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self) {
  if (static_cast<GtkBrowserPeer*>(self)->events_.PageMay(PageRequest::ChooseFile)) return FALSE;
  webkit_file_chooser_request_cancel(request);
  return TRUE;
}

gboolean GtkBrowserPeer::OnEnterFullscreen(WebKitWebView*, gpointer self) {
  return !static_cast<GtkBrowserPeer*>(self)->events_.PageMay(PageRequest::Fullscreen);
}

gboolean GtkBrowserPeer::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // What cannot be shown is not saved either: the reader writes nothing.
    if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
      return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  auto* peer = static_cast<GtkBrowserPeer*>(self);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return FALSE;
  // A local file, in the view or a frame, is judged here on the file as it
  // is; the page guard in the web process, whose sandbox may not show it,
  // is told that this one may load.
  if (IsFileAddress(uri)) {
    const bool theDocument = FilePartOf(uri) == peer->document_;
    if (!PageMayGoTo(uri) || (!peer->guarded_ && !theDocument)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    webkit_web_view_send_message_to_page(
        peer->view_, webkit_user_message_new(kJudgedNavigation, g_variant_new_string(uri)), nullptr, nullptr, nullptr);
    return FALSE;
  }
  // Addresses of other programs (mail, telephone) go to them on the user's
  // own click, and the view stays where it is.
  if (peer->events_.PageMayNavigate(uri, peer->OriginOf(action))) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

NavigationOrigin GtkBrowserPeer::OriginOf(WebKitNavigationAction* action) const {
  NavigationOrigin origin;
  origin.UserGesture = action && webkit_navigation_action_is_user_gesture(action);
  origin.Redirect = action && webkit_navigation_action_is_redirect(action);
  origin.Gesture = userInputs_;
  return origin;
}

gboolean GtkBrowserPeer::OnUserInput(GtkWidget*, GdkEvent* event, gpointer self) {
  // Events the toolkit makes up itself (a key repeat is one, a real key
  // down each) do not come here as new presses.
  if (event->type == GDK_BUTTON_PRESS || event->type == GDK_KEY_PRESS) ++static_cast<GtkBrowserPeer*>(self)->userInputs_;
  return FALSE;
}
