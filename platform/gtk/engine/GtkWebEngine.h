// The web engine's side: a WebKit view in the window's container. Built as a
// module of its own so that the program starts without loading WebKit.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <webkit2/webkit2.h>

#include "Backend.h"
#include "GtkEngineEntry.h"

class GtkBrowserPeer : public BrowserPeer {
 public:
  // guarded: the page guard is in the engine's web processes; without it,
  // pages are kept from every local file but the document.
  GtkBrowserPeer(GtkFixed* container, WebKitWebContext* context, const TRect& bounds, BrowserEvents& events,
                 bool guarded, ScratchFolderSource scratch);
  ~GtkBrowserPeer() override;

  // The view is up as soon as it exists.
  void StartEngine() override {}
  void LoadUri(const std::string& uri) override;
  bool HasHistoryItem(int offset) override;
  void GoToHistoryItem(int offset) override;
  void Reload() override;
  void EndWebProcess() override;
  void Focus() override;
  bool ShowsPageDialog() override;
  void AskPageToAnswer(std::function<void()> answered) override;
  void SetBounds(const TRect& bounds) override;

 private:
  static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  static gboolean OnStandInDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        gpointer self);
  void DropStandIn();
  static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  void ForEachPageDialog(const std::function<void(GtkWidget*)>& action);
  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                gpointer self);
  static gboolean OnPrint(WebKitWebView*, WebKitPrintOperation*, gpointer self);
  static gboolean OnRunFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self);
  static gboolean OnEnterFullscreen(WebKitWebView*, gpointer self);
  static void OnHistoryChanged(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer self);
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self);
  WebKitBackForwardListItem* HistoryItem(int offset);
  NavigationOrigin OriginOf(WebKitNavigationAction* action) const;
  static gboolean OnUserInput(GtkWidget*, GdkEvent* event, gpointer self);
  void CompileLocalFilesFilter(const std::string& document);
  static void OnLocalFilesFilterCompiled(GObject* store, GAsyncResult* result, gpointer self);
  void RemoveFilterStore();

  GtkFixed* container_;
  BrowserEvents& events_;
  WebKitWebView* view_ = nullptr;
  // The window a page asked to open, never shown: it carries the page's
  // request until it is known where it goes.
  WebKitWebView* standIn_ = nullptr;
  guint standInDrop_ = 0;
  // The page's dialog shown last.
  WebKitScriptDialog* pageDialog_ = nullptr;
  // Whether the page guard is in the web processes, and the first address
  // loaded, the document: without the guard, the one local file pages get.
  bool guarded_ = false;
  ScratchFolderSource scratch_ = nullptr;
  std::string document_;
  // The user's presses and keys in the view so far.
  unsigned userInputs_ = 0;
  // Without the page guard, the page to load waits until the filter that
  // stands in for it is in the view.
  bool filterReady_ = false;
  std::string pendingUri_;
  std::string filterStore_;
  GCancellable* filterCancel_ = nullptr;
  // Questions to the page's process still out; dropped with the view.
  GCancellable* asks_ = g_cancellable_new();
};

// An engine context: ephemeral, so nothing is written. With sandbox, web
// processes run in bubblewrap with the folder readable. guarded tells
// whether the page guard in the folder goes into its web processes.
WebKitWebContext* CreateWebContext(bool sandbox, const char* folder, bool& guarded);
