// What a page asks for beyond showing itself (printing, a file chooser, the
// full screen, its context menu), answered from the rules the view was
// given.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "Backend.h"

class PageRequests {
 public:
  // The rules are the view's own copy, which outlives this.
  PageRequests(WebKitWebView* view, const PageRules& rules);
  ~PageRequests();
  PageRequests(const PageRequests&) = delete;
  PageRequests& operator=(const PageRequests&) = delete;

 private:
  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                gpointer self);
  static gboolean OnPrint(WebKitWebView*, WebKitPrintOperation*, gpointer self);
  static gboolean OnRunFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self);
  static gboolean OnEnterFullscreen(WebKitWebView*, gpointer self);

  WebKitWebView* view_;
  const PageRules& rules_;
};
