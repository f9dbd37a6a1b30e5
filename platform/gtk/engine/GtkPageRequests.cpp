/*
 * Answers a page's requests from the view's rules, which each handler reads afresh when its signal
 * comes. TRUE from a handler stops the engine's own handling, so a granted request returns FALSE
 * and goes on as usual.
 */
#include "GtkPageRequests.h"

#include "GtkContextMenu.h"

PageRequests::PageRequests(WebKitWebView* view, const PageRules& rules) : view_(view), rules_(rules) {
  // Refused before the page is told it has the screen, rather than after.
  webkit_settings_set_enable_fullscreen(webkit_web_view_get_settings(view_), rules_.Grants(PageRequest::Fullscreen));
  g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
  g_signal_connect(view_, "print", G_CALLBACK(OnPrint), this);
  g_signal_connect(view_, "run-file-chooser", G_CALLBACK(OnRunFileChooser), this);
  g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(OnEnterFullscreen), this);
}

// The handlers hold this object as their data, so they must go with it; no reference to the view
// is held, so it must still be alive here.
PageRequests::~PageRequests() { g_signal_handlers_disconnect_by_data(view_, this); }

gboolean PageRequests::OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                     gpointer self) {
  // Handled (nothing shown) when nothing is left to offer.
  return !FilterMenu(menu, static_cast<PageRequests*>(self)->rules_);
}

gboolean PageRequests::OnPrint(WebKitWebView*, WebKitPrintOperation*, gpointer self) {
  return !static_cast<PageRequests*>(self)->rules_.Grants(PageRequest::Print);
}

gboolean PageRequests::OnRunFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self) {
  if (static_cast<PageRequests*>(self)->rules_.Grants(PageRequest::ChooseFile)) return FALSE;
  // Returning TRUE takes the request from the engine, so it has to be answered here.
  webkit_file_chooser_request_cancel(request);
  return TRUE;
}

gboolean PageRequests::OnEnterFullscreen(WebKitWebView*, gpointer self) {
  return !static_cast<PageRequests*>(self)->rules_.Grants(PageRequest::Fullscreen);
}
