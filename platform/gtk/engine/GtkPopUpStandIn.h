// What a page asks to open in a new window. There is one window: it opens in
// the view, if the page that asks could have gone there itself.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "Backend.h"
#include "GtkUserGestures.h"

class PopUpStandIn {
 public:
  PopUpStandIn(WebKitWebView* view, const UserGestures& gestures, BrowserEvents& events);
  ~PopUpStandIn();
  PopUpStandIn(const PopUpStandIn&) = delete;
  PopUpStandIn& operator=(const PopUpStandIn&) = delete;

 private:
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean OnStandInDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        gpointer self);
  void Drop();

  WebKitWebView* view_;
  const UserGestures& gestures_;
  BrowserEvents& events_;
  // The window a page asked to open, never shown: it carries the page's
  // request until it is known where it goes.
  WebKitWebView* standIn_ = nullptr;
  guint standInDrop_ = 0;
};
