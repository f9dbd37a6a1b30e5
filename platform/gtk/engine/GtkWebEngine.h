// The web engine's side: a WebKit view in the window's container. Built as a
// module of its own so that the program starts without loading WebKit.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <webkit2/webkit2.h>

#include "Backend.h"
#include "GtkEngineEntry.h"
#include "GtkLocalFilesFilter.h"
#include "GtkNavigationPolicy.h"
#include "GtkPageDialogs.h"
#include "GtkPageRequests.h"
#include "GtkPopUpStandIn.h"
#include "GtkReadingTools.h"
#include "GtkUserGestures.h"
#include "GtkViewHistory.h"

// The view and its engine: it loads, reloads and ends the page's process as
// the framework asks, and reports the loads and the process's end. The rest
// of what the view does is each a job of its own, over the same view.
class GtkBrowserPeer : public BrowserPeer {
 public:
  // guarded: the page guard is in the engine's web processes; without it,
  // pages are kept from every local file but the document.
  GtkBrowserPeer(GtkFixed* container, WebKitWebContext* context, const TRect& bounds, const PageRules& rules,
                 BrowserEvents& events, bool guarded, ScratchFolderSource scratch);
  ~GtkBrowserPeer() override;

  // The view is up as soon as it exists.
  void StartEngine() override {}
  void LoadUri(const std::string& uri) override;
  std::optional<HistoryItem> HistoryItemAt(int offset) override { return history_->ItemAt(offset); }
  void GoToHistoryItem(int offset) override { history_->GoTo(offset); }
  void Reload() override;
  void EndWebProcess() override;
  void Focus() override;
  bool ShowsPageDialog() override { return dialogs_->Shown(); }
  void AskPageToAnswer(std::function<void(const std::string&)> answered) override;
  void SetBounds(const TRect& bounds) override;

 private:
  static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self);

  GtkFixed* container_;
  // What a page may make the reader do, as the view was given it.
  const PageRules rules_;
  BrowserEvents& events_;
  WebKitWebView* view_ = nullptr;
  // Find, zoom, reload and the link bubble, over the view; what the form
  // places.
  std::unique_ptr<ReadingTools> tools_;
  // The view's jobs, made in this order, in which their handlers see the
  // view's events: what a page asks for; the user's presses and keys (after
  // the reading tools, which take their keys first); where navigations go;
  // the history (which is told the last of those presses); what a page asks
  // to open in a new window; the page's dialogs.
  std::unique_ptr<PageRequests> requests_;
  std::unique_ptr<UserGestures> gestures_;
  std::unique_ptr<NavigationPolicy> navigation_;
  std::unique_ptr<ViewHistory> history_;
  std::unique_ptr<PopUpStandIn> popUps_;
  std::unique_ptr<PageDialogs> dialogs_;
  // Without the page guard, the page to load waits until the filter that
  // stands in for it is in the view.
  bool guarded_ = false;
  std::unique_ptr<LocalFilesFilter> filter_;
  bool filterReady_ = false;
  std::string pendingUri_;
  // Questions to the page's process still out; dropped with the view.
  GCancellable* asks_ = g_cancellable_new();
};
