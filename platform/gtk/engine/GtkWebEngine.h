// The web engine's side: a WebKit view in the window's container. Built as a
// module of its own so that the program starts without loading WebKit.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <webkit2/webkit2.h>

#include "Backend.h"
#include "FailurePages.h"
#include "GtkEngineEntry.h"
#include "GtkFileJudge.h"
#include "GtkLocalFilesFilter.h"
#include "GtkReadingTools.h"

// A navigation's policy decision kept until it is known: used or ignored
// once; ignored when dropped undecided, since the engine would take that
// for use.
class PendingDecision {
 public:
  explicit PendingDecision(WebKitPolicyDecision* decision);
  ~PendingDecision();
  PendingDecision(const PendingDecision&) = delete;
  PendingDecision& operator=(const PendingDecision&) = delete;
  void Use();
  void Ignore();

 private:
  WebKitPolicyDecision* decision_;
};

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
  std::optional<HistoryItem> HistoryItemAt(int offset) override;
  void GoToHistoryItem(int offset) override;
  void Reload() override;
  void EndWebProcess() override;
  void Focus() override;
  bool ShowsPageDialog() override;
  void AskPageToAnswer(std::function<void(const std::string&)> answered) override;
  void SetBounds(const TRect& bounds) override;

 private:
  // The view and its engine (this file).
  static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static void OnHistoryChanged(WebKitBackForwardList*, WebKitBackForwardListItem* added, gpointer removed,
                               gpointer self);
  static gboolean OnInputForHistory(GtkWidget*, GdkEvent* event, gpointer self);
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self);
  WebKitBackForwardListItem* ListItem(int offset);
  void NoteAdded(WebKitBackForwardListItem* item);

  // What a page may do, as the view's rules have it (GtkPagePolicy.cpp).
  void FollowPagePolicy();
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                gpointer self);
  static gboolean OnPrint(WebKitWebView*, WebKitPrintOperation*, gpointer self);
  static gboolean OnRunFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self);
  static gboolean OnEnterFullscreen(WebKitWebView*, gpointer self);
  static gboolean OnUserInput(GtkWidget*, GdkEvent* event, gpointer self);
  NavigationOrigin OriginOf(WebKitNavigationAction* action) const;
  void GoToLocalFile(PendingDecision& pending, const std::string& uri, const FileJudgement& judged);
  // The encoding the engine reads a page or text in that declares none.
  void SetUndeclaredEncoding(const std::string& name);
  // Why a local file was not to be read, kept for the failure of its load;
  // and why a load failed, as the reader's own page says it (nothing where
  // the engine is to show nothing).
  void RememberJudgement(const std::string& file, const FileJudgement& judged);
  std::optional<LoadFailure> WhyFailed(const std::string& uri, const GError* error) const;

  // What a page asks to open in a new window (GtkPopUpStandIn.cpp).
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean OnStandInDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        gpointer self);
  void DropStandIn();

  // The page's dialogs over the view (GtkPageDialogs.cpp).
  void WatchPageDialogs();
  void StopWatchingPageDialogs();
  void ClosePageDialogs();
  static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest*, gpointer self);
  void ExpectPageDialog();
  static gboolean OnParentSet(GSignalInvocationHint*, guint count, const GValue* values, gpointer self);
  static void OnPageDialogGone(GtkWidget* dialog, gpointer self);

  GtkFixed* container_;
  // What a page may make the reader do, as the view was given it.
  const PageRules rules_;
  BrowserEvents& events_;
  WebKitWebView* view_ = nullptr;
  // Find, zoom, reload and the link bubble, over the view; what the form
  // places.
  std::unique_ptr<ReadingTools> tools_;
  // The window a page asked to open, never shown: it carries the page's
  // request until it is known where it goes.
  WebKitWebView* standIn_ = nullptr;
  guint standInDrop_ = 0;
  // The page's script dialog shown last.
  WebKitScriptDialog* pageDialog_ = nullptr;
  // The dialogs the engine has put over the view for the page, each until
  // it is destroyed; whether the engine is about to put one there, and the
  // watch on what it puts there.
  std::vector<GtkWidget*> shownDialogs_;
  bool dialogComing_ = false;
  guint dialogComingEnd_ = 0;
  gulong parentSetHook_ = 0;
  // Whether the page guard is in the web processes, and the first address
  // loaded, the document: without the guard, the one local file pages get.
  bool guarded_ = false;
  std::string document_;
  // The user's presses and keys in the view so far, and the keys held down.
  unsigned userInputs_ = 0;
  std::vector<guint16> keysHeld_;
  // What the history is told of the items added: how many there have been,
  // whether the program asked for the next one, and when the user last
  // pressed in the view, if they have since the last item came.
  unsigned long itemsAdded_ = 0;
  bool programLoads_ = false;
  unsigned inputsSeen_ = 0;
  gint64 lastInput_ = 0;
  bool inputSinceItem_ = false;
  // Without the page guard, the page to load waits until the filter that
  // stands in for it is in the view.
  std::unique_ptr<LocalFilesFilter> filter_;
  bool filterReady_ = false;
  std::string pendingUri_;
  // Local addresses being judged; and why the last few were not to be read.
  std::unique_ptr<FileJudge> judge_ = std::make_unique<FileJudge>();
  static constexpr std::size_t kFailuresKept = 32;
  std::vector<std::pair<std::string, LoadFailure>> failures_;
  // Questions to the page's process still out; dropped with the view.
  GCancellable* asks_ = g_cancellable_new();
};
