/*
 * Puts a WebKit view into the window's container and ties it to the framework. The C entry makes
 * the web context on its first call, then returns a peer around a new view, or null with the
 * exception's text. Calls on the peer go on to the view; WebKit's signals come back through static
 * handlers, and those that report get the peer as their user data and pass the news to its events.
 * The events object must therefore outlive the peer.
 */
#include "../Exceptions.h"
#include "GtkWebEngine.h"

WebKitWebContext* CreateWebContext(bool sandbox, const char* folder) {
  // Ephemeral: no cache, cookies or local storage are written anywhere.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  if (sandbox) {
    // The sandbox otherwise hides the folder from the web process; TRUE lets it be read but not
    // written. WebKit wants both settings made before it starts a web process.
    if (folder) webkit_web_context_add_path_to_sandbox(context, folder, TRUE);
    webkit_web_context_set_sandbox_enabled(context, TRUE);
  }
  return context;
}

// The caller owns the peer returned and frees the error text with g_free. As the context is
// static, sandbox and folder count on the first call only; later calls share what that one set up.
extern "C" BrowserPeer* marvo_engine_create_browser(GtkFixed* container, int left, int top, int width,
                                                     int height, gboolean sandbox, const char* folder,
                                                     BrowserEvents* events, char** error) {
  try {
    // One context for the process; its sandbox is settled before any engine
    // process starts.
    static WebKitWebContext* context = CreateWebContext(sandbox, folder);
    if (!context) throw EOleException(E_NOINTERFACE_STATUS, "the browser engine could not be set up");
    if (!events) throw EOleException(E_NOINTERFACE_STATUS, "the browser view has no one to report to");
    return new GtkBrowserPeer(container, context, Bounds(left, top, width, height), *events);
  } catch (const std::exception& e) {
    if (error) *error = g_strdup(e.what());
    return nullptr;
  }
}

GtkBrowserPeer::GtkBrowserPeer(GtkFixed* container, WebKitWebContext* context, const TRect& bounds,
                               BrowserEvents& events)
    : container_(container), events_(events) {
  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  if (!view_) throw EOleException(E_NOINTERFACE_STATUS, "the browser view could not be created");
  // A new widget's reference is floating. Sinking it makes the peer an owner beside the container,
  // so the view lasts until the destructor lets go.
  g_object_ref_sink(view_);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_widget_set_size_request(GTK_WIDGET(view_), bounds.Width(), bounds.Height());
  gtk_fixed_put(container_, GTK_WIDGET(view_), bounds.Left, bounds.Top);
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);
  g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
}

// Handlers are disconnected first, so that no signal sent while the view is taken down reaches a
// peer half gone.
GtkBrowserPeer::~GtkBrowserPeer() {
  g_signal_handlers_disconnect_by_data(view_, this);
  // The view has no parent any more if the container was destroyed before the peer.
  if (gtk_widget_get_parent(GTK_WIDGET(view_))) {
    gtk_container_remove(GTK_CONTAINER(container_), GTK_WIDGET(view_));
  }
  g_object_unref(view_);
}

void GtkBrowserPeer::LoadUri(const std::string& uri) {
  webkit_web_view_load_uri(view_, uri.c_str());
}

// Passes true when the program itself had the process ended, false for a crash or for exceeding
// the memory limit.
void GtkBrowserPeer::OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                            gpointer self) {
  static_cast<GtkBrowserPeer*>(self)->events_.WebProcessEnded(reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API);
}

void GtkBrowserPeer::Reload() { webkit_web_view_reload(view_); }

// Returning null tells WebKit that no new view was made.
GtkWidget* GtkBrowserPeer::OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
  // There is one window: what would open in a new one opens in the view.
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  if (request) webkit_web_view_load_request(view, request);
  return nullptr;
}

gboolean GtkBrowserPeer::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer) {
  // What cannot be shown is not saved either: the reader writes nothing.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE &&
      !webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}
// Offsets count from the current page: -1 is the one before, 1 the one after. Past either end the
// result is null, and GoToHistoryItem then does nothing.
WebKitBackForwardListItem* GtkBrowserPeer::HistoryItem(int offset) {
  return webkit_back_forward_list_get_nth_item(webkit_web_view_get_back_forward_list(view_), offset);
}

bool GtkBrowserPeer::HasHistoryItem(int offset) { return HistoryItem(offset) != nullptr; }

void GtkBrowserPeer::GoToHistoryItem(int offset) {
  if (WebKitBackForwardListItem* item = HistoryItem(offset)) webkit_web_view_go_to_back_forward_list_item(view_, item);
}

// A normal load reports twice, once when its content starts to arrive and once at the end, so
// NavigationSettled has to bear repeats.
void GtkBrowserPeer::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) {
    static_cast<GtkBrowserPeer*>(self)->events_.NavigationSettled();
  }
}

gboolean GtkBrowserPeer::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self) {
  static_cast<GtkBrowserPeer*>(self)->events_.NavigationSettled();
  // FALSE lets WebKit go on to show its own error page.
  return FALSE;
}

void GtkBrowserPeer::SetBounds(const TRect& bounds) {
  // A fixed container gives a child the size it requests, so resizing goes through the request and
  // moving through the container.
  gtk_widget_set_size_request(GTK_WIDGET(view_), bounds.Width(), bounds.Height());
  gtk_fixed_move(container_, GTK_WIDGET(view_), bounds.Left, bounds.Top);
}
