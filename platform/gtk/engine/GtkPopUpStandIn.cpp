// What a page asks to open in a new window. There is one window: it opens in
// the view, if the page that asks could have gone there itself.
#include "GtkWebEngine.h"
#include "NewWindows.h"

GtkWidget* GtkBrowserPeer::OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer self) {
  // The engine loads it in a stand-in window on the asking page's behalf,
  // with that page's rights (a frame's, not only the view's own page); where
  // it goes is then taken into the view.
  auto* peer = static_cast<GtkBrowserPeer*>(self);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* opener = webkit_web_view_get_uri(view);
  const char* target = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!target || !PageMayOpen(opener ? opener : "", target)) return nullptr;
  peer->DropStandIn();
  peer->standIn_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(view));
  g_object_ref_sink(peer->standIn_);
  g_signal_connect(peer->standIn_, "decide-policy", G_CALLBACK(OnStandInDecidePolicy), peer);
  return GTK_WIDGET(peer->standIn_);
}

gboolean GtkBrowserPeer::OnStandInDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                               WebKitPolicyDecisionType type, gpointer self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* peer = static_cast<GtkBrowserPeer*>(self);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri && g_strcmp0(uri, "about:blank") != 0 && peer->events_.PageMayNavigate(uri, peer->OriginOf(action))) {
    webkit_web_view_load_request(peer->view_, request);
  }
  webkit_policy_decision_ignore(decision);
  // The stand-in has done its part; it goes once the engine is out of this
  // signal.
  if (!peer->standInDrop_) {
    peer->standInDrop_ = g_idle_add(
        +[](gpointer p) -> gboolean {
          auto* owner = static_cast<GtkBrowserPeer*>(p);
          owner->standInDrop_ = 0;
          owner->DropStandIn();
          return G_SOURCE_REMOVE;
        },
        peer);
  }
  return TRUE;
}

void GtkBrowserPeer::DropStandIn() {
  if (!standIn_) return;
  g_signal_handlers_disconnect_by_data(standIn_, this);
  gtk_widget_destroy(GTK_WIDGET(standIn_));
  g_object_unref(standIn_);
  standIn_ = nullptr;
}
