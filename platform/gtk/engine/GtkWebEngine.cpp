/*
 * Puts a WebKitGTK view into a container and runs it for the framework: loads go in through the
 * peer, and the engine's load signals come out as BrowserEvents calls. An exported factory makes
 * the process's one web context on first use and a new peer on each successful call. Helpers for
 * history, navigation, dialogs and the like hang on the same view and partly on each other, so the
 * order in which they are made and taken down matters. Without the page guard, loads wait until a
 * filter for local files is ready.
 */
#include "GtkWebEngine.h"

#include <memory>
#include <string>
#include <utility>

#include "EngineSetup.h"
#include "Exceptions.h"
#include "FailurePages.h"
#include "GtkWebContext.h"

extern "C" BrowserPeer* marvo_engine_create_browser(GtkFixed* container, int left, int top, int width,
                                                     int height, gboolean sandbox, const char* folder,
                                                     ScratchFolderSource scratch, const PageRules* rules,
                                                     BrowserEvents* events, char** error) {
  try {
    // One context for the process; its sandbox is settled before any engine
    // process starts.
    static bool guarded = false;
    // Made on the first call only: the sandbox and folder of later calls have no effect. The
    // context's maker writes guarded, so that must be declared before it.
    static WebKitWebContext* context = CreateWebContext(sandbox, folder, guarded);
    if (!context) throw EOleException(E_NOINTERFACE_STATUS, "the browser engine could not be set up");
    if (!rules) throw EOleException(E_NOINTERFACE_STATUS, "the browser view has no rules to follow");
    if (!events) throw EOleException(E_NOINTERFACE_STATUS, "the browser view has no one to report to");
    return new GtkBrowserPeer(container, context, Bounds(left, top, width, height), *rules, *events, guarded,
                              scratch);
  } catch (const std::exception& e) {
    // No exception may cross the C boundary. The text is copied because e ends with this handler;
    // the caller owns the copy and releases it with g_free.
    if (error) *error = g_strdup(e.what());
    return nullptr;
  }
}

GtkBrowserPeer::GtkBrowserPeer(GtkFixed* container, WebKitWebContext* context, const TRect& bounds,
                               const PageRules& rules, BrowserEvents& events, bool guarded,
                               ScratchFolderSource scratch)
    : container_(container), rules_(rules), events_(events), guarded_(guarded), filterReady_(guarded) {
  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  if (!view_) throw EOleException(E_NOINTERFACE_STATUS, "the browser view could not be created");
  // Turns the floating reference into the peer's own, so the view outlives its removal from the
  // container until the destructor lets go.
  g_object_ref_sink(view_);
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view_),
                                                   kPagesAccelerated ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                     : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (!guarded_) {
    // Runs once the filter is ready and starts the load LoadUri held back, if there is one.
    filter_ = std::make_unique<LocalFilesFilter>(view_, scratch, [this] {
      filterReady_ = true;
      if (!pendingUri_.empty()) webkit_web_view_load_uri(view_, pendingUri_.c_str());
      pendingUri_.clear();
    });
  }
  gtk_widget_set_size_request(GTK_WIDGET(view_), bounds.Width(), bounds.Height());
  gtk_fixed_put(container_, GTK_WIDGET(view_), bounds.Left, bounds.Top);
  tools_ = std::make_unique<ReadingTools>(view_, container_);
  tools_->SetViewBounds(bounds);
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
  requests_ = std::make_unique<PageRequests>(view_, rules_);
  // After the tools, as UserGestures requires, and before navigation, history and pop-ups, which
  // are handed a reference to it.
  gestures_ = std::make_unique<UserGestures>(view_);
  navigation_ = std::make_unique<NavigationPolicy>(view_, *gestures_, events_, guarded_);
  history_ = std::make_unique<ViewHistory>(view_, *gestures_, events_);
  popUps_ = std::make_unique<PopUpStandIn>(view_, *gestures_, events_);
  dialogs_ = std::make_unique<PageDialogs>(view_, rules_);
}

GtkBrowserPeer::~GtkBrowserPeer() {
  // Navigations still being judged are ignored while the view is there.
  navigation_.reset();
  // Disconnects from a list the view owns, so it must go while the view is still there.
  history_.reset();
  requests_.reset();
  // Before the web process is ended below, so that its end is not reported to the events as the
  // peer goes.
  g_signal_handlers_disconnect_by_data(view_, this);
  dialogs_.reset();
  popUps_.reset();
  // Only now, since navigation, history and pop-ups referred to it.
  gestures_.reset();
  filter_.reset();
  // Questions still open finish as cancelled: their callbacks are freed without being called.
  g_cancellable_cancel(asks_);
  g_object_unref(asks_);
  // A web process busy in a script would run on for a while after the
  // program has gone.
  webkit_web_view_terminate_web_process(view_);
  tools_.reset();
  // The container may have let go of the view already; removing it twice would be an error.
  if (gtk_widget_get_parent(GTK_WIDGET(view_))) {
    gtk_container_remove(GTK_CONTAINER(container_), GTK_WIDGET(view_));
  }
  g_object_unref(view_);
}

void GtkBrowserPeer::LoadUri(const std::string& uri) {
  // Both are told before the load starts, so that the navigation and the history item it brings
  // count as the program's.
  navigation_->ProgramAsks(uri);
  history_->ProgramAsks();
  if (!filterReady_) {
    // Unguarded, the first address is the document, the one local file
    // pages may load.
    filter_->Compile(uri);
    // The filter's callback must come after this line, or it would find no address to load. A
    // second call before then replaces the address, and only the last one is loaded.
    pendingUri_ = uri;
    return;
  }
  webkit_web_view_load_uri(view_, uri.c_str());
}

void GtkBrowserPeer::OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                            gpointer self) {
  // True when the process was ended through webkit_web_view_terminate_web_process, as
  // EndWebProcess does; false when it crashed or went over its memory limit.
  static_cast<GtkBrowserPeer*>(self)->events_.WebProcessEnded(reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API);
}

void GtkBrowserPeer::Reload() { webkit_web_view_reload(view_); }

void GtkBrowserPeer::EndWebProcess() {
  // A page's dialog would stay over the view after its process is gone: it
  // is answered and taken away first.
  dialogs_->CloseAll();
  webkit_web_view_terminate_web_process(view_);
}

void GtkBrowserPeer::Focus() { gtk_widget_grab_focus(GTK_WIDGET(view_)); }

void GtkBrowserPeer::AskPageToAnswer(std::function<void(const std::string&)> answered) {
  // The answer may come after the view has gone; it carries its own callback.
  using Answer = std::function<void(const std::string&)>;
  // On the heap, since the engine carries only a plain pointer; the unique_ptr in the callback
  // frees it whichever way the question ends.
  auto* pending = new Answer(std::move(answered));
  // Reading location.href needs the page's process to run script, so an answer shows that it still
  // responds.
  webkit_web_view_evaluate_javascript(
      view_, "location.href", -1, nullptr, nullptr, asks_,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Answer> callback(static_cast<Answer*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        std::string location;
        if (value && jsc_value_is_string(value)) {
          char* text = jsc_value_to_string(value);
          location = text ? text : "";
          g_free(text);
        }
        if (value) g_object_unref(value);
        // A script error is an answer too; a question dropped with the view,
        // or one its process ended before answering, is none.
        const bool none = error && (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
                                    error->domain != WEBKIT_JAVASCRIPT_ERROR);
        if (error) g_error_free(error);
        // A cancelled question or a failure outside WebKit's script errors skips the call; a
        // script error makes it with an empty location.
        if (!none) (*callback)(location);
      },
      pending);
}

void GtkBrowserPeer::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  BrowserEvents& events = static_cast<GtkBrowserPeer*>(self)->events_;
  if (event == WEBKIT_LOAD_STARTED) static_cast<GtkBrowserPeer*>(self)->tools_->PageChanging();
  // A plain load gives NavigationStarted, then NavigationSettled(true) when committed and
  // NavigationSettled(false) when finished. A redirect counts as started once more.
  if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) {
    events.NavigationSettled(event == WEBKIT_LOAD_COMMITTED);
  } else {
    events.NavigationStarted();
  }
}

// The events hear that the navigation settled whatever the cause. FALSE leaves the failure to the
// engine's own handling, as when WhyFailed gives no reason; TRUE keeps the engine's error page
// from replacing the one loaded here.
gboolean GtkBrowserPeer::OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error,
                                      gpointer self) {
  auto* peer = static_cast<GtkBrowserPeer*>(self);
  peer->events_.NavigationSettled(false);
  if (!uri || !error) return FALSE;
  const std::optional<LoadFailure> why = peer->navigation_->WhyFailed(uri, error);
  if (!why) return FALSE;
  // In place of the engine's page, at the address asked for: Back leaves it
  // as any other.
  webkit_web_view_load_alternate_html(view, FailurePage(uri, *why).c_str(), uri, nullptr);
  return TRUE;
}

void GtkBrowserPeer::SetBounds(const TRect& bounds) {
  gtk_widget_set_size_request(GTK_WIDGET(view_), bounds.Width(), bounds.Height());
  gtk_fixed_move(container_, GTK_WIDGET(view_), bounds.Left, bounds.Top);
  // The tools lie over the view in windows of their own and don't move with it, so they are told
  // its new place.
  tools_->SetViewBounds(bounds);
}
