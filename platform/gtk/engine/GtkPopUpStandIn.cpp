#include "GtkPopUpStandIn.h"

#include "NewWindows.h"

PopUpStandIn::PopUpStandIn(WebKitWebView* view, const UserGestures& gestures, BrowserEvents& events)
    : view_(view), gestures_(gestures), events_(events) {
  g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
}

PopUpStandIn::~PopUpStandIn() {
  g_signal_handlers_disconnect_by_data(view_, this);
  if (standInDrop_) g_source_remove(standInDrop_);
  Drop();
}

GtkWidget* PopUpStandIn::OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer self) {
  // The engine loads it in a stand-in window on the asking page's behalf,
  // with that page's rights (a frame's, not only the view's own page); where
  // it goes is then taken into the view.
  auto* popUps = static_cast<PopUpStandIn*>(self);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* opener = webkit_web_view_get_uri(view);
  const char* target = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!target || !PageMayOpen(opener ? opener : "", target)) return nullptr;
  popUps->Drop();
  popUps->standIn_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(view));
  g_object_ref_sink(popUps->standIn_);
  g_signal_connect(popUps->standIn_, "decide-policy", G_CALLBACK(OnStandInDecidePolicy), popUps);
  return GTK_WIDGET(popUps->standIn_);
}

gboolean PopUpStandIn::OnStandInDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                             WebKitPolicyDecisionType type, gpointer self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* popUps = static_cast<PopUpStandIn*>(self);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri && g_strcmp0(uri, "about:blank") != 0 &&
      popUps->events_.PageMayNavigate(uri, popUps->gestures_.OriginOf(action))) {
    webkit_web_view_load_request(popUps->view_, request);
  }
  webkit_policy_decision_ignore(decision);
  // The stand-in has done its part; it goes once the engine is out of this
  // signal.
  if (!popUps->standInDrop_) {
    popUps->standInDrop_ = g_idle_add(
        +[](gpointer p) -> gboolean {
          auto* owner = static_cast<PopUpStandIn*>(p);
          owner->standInDrop_ = 0;
          owner->Drop();
          return G_SOURCE_REMOVE;
        },
        popUps);
  }
  return TRUE;
}

void PopUpStandIn::Drop() {
  if (!standIn_) return;
  g_signal_handlers_disconnect_by_data(standIn_, this);
  gtk_widget_destroy(GTK_WIDGET(standIn_));
  g_object_unref(standIn_);
  standIn_ = nullptr;
}
