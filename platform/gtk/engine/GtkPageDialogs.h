// The dialogs a page brings up over the view (a script's message or
// question, a request for a password). The engine shows them as widgets of
// its own in the view, in answer to the signals that ask for them; each one
// put into the view while the engine answers such a signal is the page's
// dialog until it is destroyed.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

#include "Backend.h"

class PageDialogs {
 public:
  // The rules are the view's own copy, which outlives this.
  PageDialogs(WebKitWebView* view, const PageRules& rules);
  ~PageDialogs();
  PageDialogs(const PageDialogs&) = delete;
  PageDialogs& operator=(const PageDialogs&) = delete;

  // Whether one is up in the view, holding the page's script.
  bool Shown() const { return !shownDialogs_.empty(); }
  // Answers the script's dialog and takes every one away.
  void CloseAll();

 private:
  static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest*, gpointer self);
  void ExpectPageDialog();
  static gboolean OnParentSet(GSignalInvocationHint*, guint count, const GValue* values, gpointer self);
  static void OnPageDialogGone(GtkWidget* dialog, gpointer self);

  WebKitWebView* view_;
  const PageRules& rules_;
  // The page's script dialog shown last.
  WebKitScriptDialog* pageDialog_ = nullptr;
  // The dialogs the engine has put over the view for the page, each until
  // it is destroyed; whether the engine is about to put one there, and the
  // watch on what it puts there.
  std::vector<GtkWidget*> shownDialogs_;
  bool dialogComing_ = false;
  guint dialogComingEnd_ = 0;
  gulong parentSetHook_ = 0;
};
