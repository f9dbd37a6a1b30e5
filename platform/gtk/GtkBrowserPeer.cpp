#include "../Exceptions.h"
#include "GtkPeers.h"

namespace {

bool sandboxed = false;

// The sandbox needs bubblewrap and the namespaces it builds; some containers
// allow neither. One quick trial run tells.
bool SandboxWorks() {
  const char* argv[] = {"/usr/bin/bwrap", "--ro-bind", "/", "/", "--unshare-pid", "--unshare-ipc",
                        "--unshare-uts", "--unshare-user-try", "--die-with-parent", "/bin/true", nullptr};
  gint status = -1;
  if (!g_file_test(argv[0], G_FILE_TEST_IS_EXECUTABLE)) return false;
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                    nullptr, nullptr, nullptr, &status, nullptr)) {
    return false;
  }
  return g_spawn_check_wait_status(status, nullptr);
}

// Before any engine process starts: run web processes sandboxed where that
// works, with the program's own folder (where its document lies) readable
// inside. A folder whose name is not UTF-8 can only be reached through this
// process's descriptor table, which the sandbox hides; there it stays off.
void DecideSandbox(WebKitWebContext* context) {
  char* exe = g_file_read_link("/proc/self/exe", nullptr);
  char* folder = exe ? g_path_get_dirname(exe) : nullptr;
  if (folder && g_utf8_validate(folder, -1, nullptr) && SandboxWorks()) {
    webkit_web_context_add_path_to_sandbox(context, folder, TRUE);
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    sandboxed = true;
  }
  g_free(folder);
  g_free(exe);
}

}  // namespace

bool WebProcessesSandboxed() { return sandboxed; }

WebKitWebContext* SharedWebContext() {
  static WebKitWebContext* context = [] {
    // Ephemeral: no cache, cookies or local storage are written anywhere.
    WebKitWebContext* c = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(c, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    DecideSandbox(c);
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
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);
  g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
}

GtkBrowserPeer::~GtkBrowserPeer() {
  g_signal_handlers_disconnect_by_data(view_, this);
  if (gtk_widget_get_parent(GTK_WIDGET(view_))) {
    gtk_container_remove(GTK_CONTAINER(container_), GTK_WIDGET(view_));
  }
  g_object_unref(view_);
}

void GtkBrowserPeer::LoadUri(const std::string& uri) {
  webkit_web_view_load_uri(view_, uri.c_str());
}

void GtkBrowserPeer::OnWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                            gpointer self) {
  auto* peer = static_cast<GtkBrowserPeer*>(self);
  peer->pendingOffset_ = 0;
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  // The history lives on in this process; reloading brings the page back in
  // a new web process, unless it keeps dying.
  if (peer->restarts_.TryRestart(RestartBudget::Clock::now())) webkit_web_view_reload(view);
}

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
bool GtkBrowserPeer::Step(int direction, bool go) {
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view_);
  WebKitBackForwardListItem* item = webkit_back_forward_list_get_nth_item(list, pendingOffset_ + direction);
  if (!item) return false;
  if (go) {
    pendingOffset_ += direction;
    webkit_web_view_go_to_back_forward_list_item(view_, item);
  }
  return true;
}

bool GtkBrowserPeer::CanGoBack() { return Step(-1, false); }
bool GtkBrowserPeer::CanGoForward() { return Step(1, false); }
void GtkBrowserPeer::GoBack() { Step(-1, true); }
void GtkBrowserPeer::GoForward() { Step(1, true); }

void GtkBrowserPeer::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // Once a page is committed the history's current item is where it went.
  if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) {
    static_cast<GtkBrowserPeer*>(self)->pendingOffset_ = 0;
  }
}

gboolean GtkBrowserPeer::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self) {
  static_cast<GtkBrowserPeer*>(self)->pendingOffset_ = 0;
  return FALSE;
}

void GtkBrowserPeer::SetBounds(const TRect& bounds) {
  gtk_widget_set_size_request(GTK_WIDGET(view_), bounds.Width(), bounds.Height());
  gtk_fixed_move(container_, GTK_WIDGET(view_), bounds.Left, bounds.Top);
}
