// The web engine's side: a WebKit view in the window's container. Built as a
// module of its own so that the program starts without loading WebKit.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>

#include "../Backend.h"
#include "../RestartBudget.h"
#include "GtkEngineEntry.h"

class GtkBrowserPeer : public BrowserPeer {
 public:
  GtkBrowserPeer(GtkFixed* container, WebKitWebContext* context, const TRect& bounds);
  ~GtkBrowserPeer() override;

  void LoadUri(const std::string& uri) override;
  bool CanGoBack() override;
  bool CanGoForward() override;
  void GoBack() override;
  void GoForward() override;
  void SetBounds(const TRect& bounds) override;

 private:
  static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self);
  // Steps through the history that are asked for but not yet committed, so
  // that two quick clicks on Back go back two pages.
  bool Step(int direction, bool go);

  GtkFixed* container_;
  WebKitWebView* view_ = nullptr;
  int pendingOffset_ = 0;
  RestartBudget restarts_{3, std::chrono::seconds(30)};
};

// An engine context: ephemeral, so nothing is written. With sandbox, web
// processes run in bubblewrap with the folder readable.
WebKitWebContext* CreateWebContext(bool sandbox, const char* folder);

