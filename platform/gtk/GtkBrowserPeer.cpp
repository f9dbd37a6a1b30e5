#include "../Exceptions.h"
#include "GtkPeers.h"

WebKitWebContext* SharedWebContext() {
  static WebKitWebContext* context = [] {
    // Ephemeral: no cache, cookies or local storage are written anywhere.
    WebKitWebContext* c = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(c, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return c;
  }();
  return context;
}

GtkBrowserPeer::GtkBrowserPeer(GtkWindowPeer& parent, const TRect& bounds) : container_(parent.Container()) {
  WebKitWebContext* context = SharedWebContext();
  if (!context) throw EOleException(E_NOINTERFACE_STATUS, "the browser engine could not be set up");
  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  if (!view_) throw EOleException(E_NOINTERFACE_STATUS, "the browser view could not be created");
  g_object_ref_sink(view_);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_widget_set_size_request(GTK_WIDGET(view_), bounds.Width(), bounds.Height());
  gtk_fixed_put(container_, GTK_WIDGET(view_), bounds.Left, bounds.Top);
}

GtkBrowserPeer::~GtkBrowserPeer() {
  if (gtk_widget_get_parent(GTK_WIDGET(view_))) {
    gtk_container_remove(GTK_CONTAINER(container_), GTK_WIDGET(view_));
  }
  g_object_unref(view_);
}

void GtkBrowserPeer::LoadUri(const std::string& uri) { webkit_web_view_load_uri(view_, uri.c_str()); }
bool GtkBrowserPeer::CanGoBack() { return webkit_web_view_can_go_back(view_); }
bool GtkBrowserPeer::CanGoForward() { return webkit_web_view_can_go_forward(view_); }
void GtkBrowserPeer::GoBack() { webkit_web_view_go_back(view_); }
void GtkBrowserPeer::GoForward() { webkit_web_view_go_forward(view_); }

void GtkBrowserPeer::SetBounds(const TRect& bounds) {
  gtk_widget_set_size_request(GTK_WIDGET(view_), bounds.Width(), bounds.Height());
  gtk_fixed_move(container_, GTK_WIDGET(view_), bounds.Left, bounds.Top);
}
