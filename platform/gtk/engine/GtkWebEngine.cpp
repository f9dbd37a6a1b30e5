#include <dlfcn.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cstring>

#include <filesystem>
#include <functional>
#include <vector>
#include <string>

#include "Exceptions.h"
#include "GtkContextMenu.h"
#include "GtkWebEngine.h"
#include "LocalFiles.h"
#include "PageGuard.h"

namespace {

// A web process may grow to this before the engine ends it; a page that
// allocates without end is stopped there, like any other death of its
// process.
constexpr guint kWebProcessMemoryLimitMB = 1024;
constexpr double kKillThreshold = 0.8;  // of the limit
// Often enough that a page allocating fast is stopped near the threshold.
constexpr double kMemoryPollSeconds = 0.1;

// Escapes an address for the filter's regular expressions.
std::string Literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::strchr("\\^$.*+?()[]{}|/", c)) out += '\\';
    out += c;
  }
  return out;
}

// Where the page guard cannot be loaded, pages are kept from every local
// file but the document itself.
std::string LocalFilesFilterRules(const std::string& document) {
  std::string pattern = "^" + Literal(FilePartOf(document)) + "([?#].*)?$";
  // JSON strings escape the backslashes once more.
  std::string json;
  for (char c : pattern) {
    if (c == '\\' || c == '"') json += '\\';
    json += c;
  }
  return R"([{"trigger":{"url-filter":"^file:"},"action":{"type":"block"}},)"
         R"({"trigger":{"url-filter":")" + json + R"("},"action":{"type":"ignore-previous-rules"}}])";
}

// Whether the page guard is there and can be loaded: tried here, where a
// failure can still be told, since the engine says nothing when a web
// process cannot load it.
std::string PageGuardProblem(const std::string& folder) {
  const std::string path = folder + "/" + kPageGuardFolder + "/" + kPageGuardModule;
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = dlerror();
    return why ? why : path + " cannot be loaded";
  }
  const bool entry = dlsym(module, kPageGuardEntry) != nullptr;
  dlclose(module);
  return entry ? std::string() : path + " has no entry";
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  // Cancelled before it has a destination, so that no file is made, and none
  // of that name replaced or removed (the engine removes the file it meant
  // to write when writing fails, even one that was there before). Should it
  // still ask for a destination, it is cancelled there.
  g_signal_connect(download, "decide-destination",
                   G_CALLBACK(+[](WebKitDownload* d, gchar*, gpointer) -> gboolean {
                     webkit_download_cancel(d);
                     return TRUE;
                   }),
                   nullptr);
  webkit_download_cancel(download);
}

}  // namespace

WebKitWebContext* CreateWebContext(bool sandbox, const char* folder, bool& guarded) {
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, kWebProcessMemoryLimitMB);
  webkit_memory_pressure_settings_set_kill_threshold(pressure, kKillThreshold);
  webkit_memory_pressure_settings_set_poll_interval(pressure, kMemoryPollSeconds);
  // The network process's settings are taken when the first data manager is
  // made.
  webkit_website_data_manager_set_memory_pressure_settings(pressure);
  // Ephemeral: no cache, cookies or local storage are written anywhere.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                  "memory-pressure-settings", pressure, nullptr));
  g_object_unref(data);
  webkit_memory_pressure_settings_free(pressure);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
  if (sandbox) {
    if (folder) webkit_web_context_add_path_to_sandbox(context, folder, TRUE);
    webkit_web_context_set_sandbox_enabled(context, TRUE);
  }
  // The page guard goes into every web process; the folder holds it alone,
  // since the engine loads every module there.
  const std::string problem = PageGuardProblem(folder ? folder : ".");
  guarded = problem.empty();
  if (guarded) {
    const std::string guardFolder = std::string(folder ? folder : ".") + "/" + kPageGuardFolder;
    webkit_web_context_set_web_extensions_directory(context, guardFolder.c_str());
  } else {
    g_printerr("%s: pages are kept from every local file but the document: the page guard cannot be loaded: %s\n",
               g_get_prgname(), problem.c_str());
  }
  return context;
}

extern "C" BrowserPeer* marvo_engine_create_browser(GtkFixed* container, int left, int top, int width,
                                                     int height, gboolean sandbox, const char* folder,
                                                     ScratchFolderSource scratch, BrowserEvents* events,
                                                     char** error) {
  try {
    // One context for the process; its sandbox is settled before any engine
    // process starts.
    static bool guarded = false;
    static WebKitWebContext* context = CreateWebContext(sandbox, folder, guarded);
    if (!context) throw EOleException(E_NOINTERFACE_STATUS, "the browser engine could not be set up");
    if (!events) throw EOleException(E_NOINTERFACE_STATUS, "the browser view has no one to report to");
    return new GtkBrowserPeer(container, context, Bounds(left, top, width, height), *events, guarded, scratch);
  } catch (const std::exception& e) {
    if (error) *error = g_strdup(e.what());
    return nullptr;
  }
}

GtkBrowserPeer::GtkBrowserPeer(GtkFixed* container, WebKitWebContext* context, const TRect& bounds,
                               BrowserEvents& events, bool guarded, ScratchFolderSource scratch)
    : container_(container), events_(events), guarded_(guarded), scratch_(scratch), filterReady_(guarded) {
  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  if (!view_) throw EOleException(E_NOINTERFACE_STATUS, "the browser view could not be created");
  g_object_ref_sink(view_);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Refused before the page is told it has the screen, rather than after.
  webkit_settings_set_enable_fullscreen(settings, events_.PageMay(PageRequest::Fullscreen));
  gtk_widget_set_size_request(GTK_WIDGET(view_), bounds.Width(), bounds.Height());
  gtk_fixed_put(container_, GTK_WIDGET(view_), bounds.Left, bounds.Top);
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);
  g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
  g_signal_connect(view_, "print", G_CALLBACK(OnPrint), this);
  g_signal_connect(view_, "run-file-chooser", G_CALLBACK(OnRunFileChooser), this);
  g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(OnEnterFullscreen), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(OnScriptDialog), this);
  // The user's own presses and keys in the page, which alone may hand an
  // address to another program.
  g_signal_connect(view_, "button-press-event", G_CALLBACK(OnUserInput), this);
  g_signal_connect(view_, "key-press-event", G_CALLBACK(OnUserInput), this);
  // The history's current item moves as soon as a step is asked for.
  g_signal_connect(webkit_web_view_get_back_forward_list(view_), "changed", G_CALLBACK(OnHistoryChanged), this);
}

void GtkBrowserPeer::CompileLocalFilesFilter(const std::string& document) {
  // The engine compiles filters into a store on disk: in the program's own
  // temporary folder, which goes with it however it ends, and removed here
  // once the filter is in the view. Pages wait for it; where no folder can
  // be had, they wait for good rather than load unguarded.
  const char* scratch = scratch_ ? scratch_() : nullptr;
  if (scratch) {
    filterStore_ = std::string(scratch) + "/filters";
    if (g_mkdir(filterStore_.c_str(), 0700) != 0) filterStore_.clear();
  } else if (char* store = g_dir_make_tmp("marvo-viewer-filters-XXXXXX", nullptr)) {
    // Without a supervisor to ask: a folder of this process's own.
    filterStore_ = store;
    g_free(store);
  }
  if (filterStore_.empty()) {
    g_printerr("%s: no page is shown: no folder for the local files filter\n", g_get_prgname());
    return;
  }
  filterCancel_ = g_cancellable_new();
  WebKitUserContentFilterStore* filters = webkit_user_content_filter_store_new(filterStore_.c_str());
  const std::string rules = LocalFilesFilterRules(document);
  GBytes* source = g_bytes_new(rules.data(), rules.size());
  webkit_user_content_filter_store_save(filters, "local-files", source, filterCancel_, OnLocalFilesFilterCompiled,
                                        this);
  g_bytes_unref(source);
  g_object_unref(filters);
}

void GtkBrowserPeer::OnLocalFilesFilterCompiled(GObject* store, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  WebKitUserContentFilter* filter =
      webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  if (!filter && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);
    return;  // the view has gone
  }
  auto* peer = static_cast<GtkBrowserPeer*>(self);
  peer->RemoveFilterStore();
  if (!filter) {
    g_printerr("%s: no page is shown: the local files filter failed: %s\n", g_get_prgname(),
               error ? error->message : "");
    if (error) g_error_free(error);
    return;
  }
  webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(peer->view_), filter);
  webkit_user_content_filter_unref(filter);
  peer->filterReady_ = true;
  if (!peer->pendingUri_.empty()) webkit_web_view_load_uri(peer->view_, peer->pendingUri_.c_str());
  peer->pendingUri_.clear();
}

void GtkBrowserPeer::RemoveFilterStore() {
  if (filterStore_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(filterStore_, ignored);
  filterStore_.clear();
}

GtkBrowserPeer::~GtkBrowserPeer() {
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view_), this);
  g_signal_handlers_disconnect_by_data(view_, this);
  if (pageDialog_) webkit_script_dialog_unref(pageDialog_);
  if (standInDrop_) g_source_remove(standInDrop_);
  DropStandIn();
  if (filterCancel_) {
    g_cancellable_cancel(filterCancel_);
    g_object_unref(filterCancel_);
  }
  g_cancellable_cancel(asks_);
  g_object_unref(asks_);
  RemoveFilterStore();
  // A web process busy in a script would run on for a while after the
  // program has gone.
  webkit_web_view_terminate_web_process(view_);
  if (gtk_widget_get_parent(GTK_WIDGET(view_))) {
    gtk_container_remove(GTK_CONTAINER(container_), GTK_WIDGET(view_));
  }
  g_object_unref(view_);
}

void GtkBrowserPeer::LoadUri(const std::string& uri) {
  if (document_.empty()) document_ = FilePartOf(uri);
  if (!filterReady_) {
    // Unguarded, the first address is the document, the one local file
    // pages may load.
    if (!filterCancel_) CompileLocalFilesFilter(uri);
    pendingUri_ = uri;
    return;
  }
  webkit_web_view_load_uri(view_, uri.c_str());
}

void GtkBrowserPeer::OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                            gpointer self) {
  static_cast<GtkBrowserPeer*>(self)->events_.WebProcessEnded(reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API);
}

void GtkBrowserPeer::Reload() { webkit_web_view_reload(view_); }

void GtkBrowserPeer::EndWebProcess() {
  // A page's dialog would stay over the view after its process is gone: it
  // is answered and taken away first.
  if (pageDialog_) webkit_script_dialog_close(pageDialog_);
  std::vector<GtkWidget*> shown;
  ForEachPageDialog([&](GtkWidget* dialog) { shown.push_back(dialog); });
  for (GtkWidget* dialog : shown) gtk_widget_destroy(dialog);
  webkit_web_view_terminate_web_process(view_);
}

gboolean GtkBrowserPeer::OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
  // The page waits for one dialog at a time, so the one before has been
  // answered; this one is kept for answering should its process have to
  // end while it is up. The engine shows it.
  auto* peer = static_cast<GtkBrowserPeer*>(self);
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM &&
      !peer->events_.PageMay(PageRequest::AskToStay)) {
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    return TRUE;
  }
  if (peer->pageDialog_) webkit_script_dialog_unref(peer->pageDialog_);
  peer->pageDialog_ = webkit_script_dialog_ref(dialog);
  return FALSE;
}

GtkWidget* GtkBrowserPeer::OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer self) {
  // There is one window: what would open in a new one opens in the view, if
  // the page that asks could have gone there itself. The engine loads it in
  // a stand-in window on the asking page's behalf, with that page's rights
  // (a frame's, not only the view's own page); where it goes is then taken
  // into the view.
  auto* peer = static_cast<GtkBrowserPeer*>(self);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* opener = webkit_web_view_get_uri(view);
  const char* target = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!target || !peer->events_.PageMayOpen(opener ? opener : "", target)) return nullptr;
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

void GtkBrowserPeer::OnHistoryChanged(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer self) {
  static_cast<GtkBrowserPeer*>(self)->events_.HistoryMoved();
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

void GtkBrowserPeer::Focus() { gtk_widget_grab_focus(GTK_WIDGET(view_)); }

void GtkBrowserPeer::ForEachPageDialog(const std::function<void(GtkWidget*)>& action) {
  // The engine puts a page's dialog (a script's, or a request for a
  // password) into the view as an internal child of its own dialog type.
  static const GType dialogType = g_type_from_name("WebKitWebViewDialog");
  if (!dialogType) return;
  struct Search {
    GType type;
    const std::function<void(GtkWidget*)>& action;
  } search{dialogType, action};
  gtk_container_forall(
      GTK_CONTAINER(view_),
      +[](GtkWidget* child, gpointer any) {
        auto* s = static_cast<Search*>(any);
        if (g_type_is_a(G_OBJECT_TYPE(child), s->type)) s->action(child);
      },
      &search);
}

void GtkBrowserPeer::AskPageToAnswer(std::function<void()> answered) {
  // The answer may come after the view has gone; it carries its own callback.
  auto* pending = new std::function<void()>(std::move(answered));
  webkit_web_view_evaluate_javascript(
      view_, "0", -1, nullptr, nullptr, asks_,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void()>> callback(static_cast<std::function<void()>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value) g_object_unref(value);
        // A script error is an answer too; a question dropped with the view,
        // or one its process ended before answering, is none.
        const bool none = error && (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
                                    error->domain != WEBKIT_JAVASCRIPT_ERROR);
        if (error) g_error_free(error);
        if (!none) (*callback)();
      },
      pending);
}

bool GtkBrowserPeer::ShowsPageDialog() {
  bool found = false;
  ForEachPageDialog([&](GtkWidget*) { found = true; });
  return found;
}
WebKitBackForwardListItem* GtkBrowserPeer::HistoryItem(int offset) {
  return webkit_back_forward_list_get_nth_item(webkit_web_view_get_back_forward_list(view_), offset);
}

bool GtkBrowserPeer::HasHistoryItem(int offset) { return HistoryItem(offset) != nullptr; }

void GtkBrowserPeer::GoToHistoryItem(int offset) {
  if (WebKitBackForwardListItem* item = HistoryItem(offset)) webkit_web_view_go_to_back_forward_list_item(view_, item);
}

void GtkBrowserPeer::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  BrowserEvents& events = static_cast<GtkBrowserPeer*>(self)->events_;
  if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) {
    events.NavigationSettled();
  } else {
    events.NavigationStarted();
  }
}

gboolean GtkBrowserPeer::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self) {
  static_cast<GtkBrowserPeer*>(self)->events_.NavigationSettled();
  return FALSE;
}

void GtkBrowserPeer::SetBounds(const TRect& bounds) {
  gtk_widget_set_size_request(GTK_WIDGET(view_), bounds.Width(), bounds.Height());
  gtk_fixed_move(container_, GTK_WIDGET(view_), bounds.Left, bounds.Top);
}
