// The dialogs a page brings up over the view (a script's message or
// question, a request for a password). The engine shows them as widgets of
// its own in the view, in answer to the signals that ask for them; each one
// put into the view while the engine answers such a signal is the page's
// dialog until it is destroyed.
#include <algorithm>
#include <vector>

#include "GtkWebEngine.h"

namespace {

guint ParentSetSignal() {
  static const guint signal = g_signal_lookup("parent-set", GTK_TYPE_WIDGET);
  return signal;
}

}  // namespace

void GtkBrowserPeer::WatchPageDialogs() {
  g_signal_connect(view_, "script-dialog", G_CALLBACK(OnScriptDialog), this);
  g_signal_connect(view_, "authenticate", G_CALLBACK(OnAuthenticate), this);
  parentSetHook_ = g_signal_add_emission_hook(ParentSetSignal(), 0, OnParentSet, this, nullptr);
}

void GtkBrowserPeer::StopWatchingPageDialogs() {
  if (parentSetHook_) g_signal_remove_emission_hook(ParentSetSignal(), parentSetHook_);
  parentSetHook_ = 0;
  if (dialogComingEnd_) g_source_remove(dialogComingEnd_);
  dialogComingEnd_ = 0;
  for (GtkWidget* dialog : shownDialogs_) g_signal_handlers_disconnect_by_data(dialog, this);
  shownDialogs_.clear();
  if (pageDialog_) webkit_script_dialog_unref(pageDialog_);
  pageDialog_ = nullptr;
}

gboolean GtkBrowserPeer::OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
  // The page waits for one dialog at a time, so the one before has been
  // answered; this one is kept for answering should its process have to
  // end while it is up. The engine shows it.
  auto* peer = static_cast<GtkBrowserPeer*>(self);
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM &&
      !peer->rules_.Grants(PageRequest::AskToStay)) {
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    return TRUE;
  }
  if (peer->pageDialog_) webkit_script_dialog_unref(peer->pageDialog_);
  peer->pageDialog_ = webkit_script_dialog_ref(dialog);
  peer->ExpectPageDialog();
  return FALSE;
}

gboolean GtkBrowserPeer::OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest*, gpointer self) {
  // The engine asks the user for the password.
  static_cast<GtkBrowserPeer*>(self)->ExpectPageDialog();
  return FALSE;
}

void GtkBrowserPeer::ExpectPageDialog() {
  // The engine puts its dialog into the view as it handles the signal, after
  // this handler and before the main loop runs again.
  dialogComing_ = true;
  if (dialogComingEnd_) return;
  dialogComingEnd_ = g_idle_add_full(
      G_PRIORITY_HIGH,
      +[](gpointer p) -> gboolean {
        auto* peer = static_cast<GtkBrowserPeer*>(p);
        peer->dialogComingEnd_ = 0;
        peer->dialogComing_ = false;
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

gboolean GtkBrowserPeer::OnParentSet(GSignalInvocationHint*, guint count, const GValue* values, gpointer self) {
  auto* peer = static_cast<GtkBrowserPeer*>(self);
  if (!peer->dialogComing_ || count < 1 || !G_VALUE_HOLDS_OBJECT(&values[0])) return TRUE;
  auto* widget = GTK_WIDGET(g_value_get_object(&values[0]));
  if (!widget || gtk_widget_get_parent(widget) != GTK_WIDGET(peer->view_)) return TRUE;
  peer->dialogComing_ = false;
  if (std::find(peer->shownDialogs_.begin(), peer->shownDialogs_.end(), widget) == peer->shownDialogs_.end()) {
    peer->shownDialogs_.push_back(widget);
    g_signal_connect(widget, "destroy", G_CALLBACK(OnPageDialogGone), peer);
  }
  return TRUE;
}

void GtkBrowserPeer::OnPageDialogGone(GtkWidget* dialog, gpointer self) {
  auto& shown = static_cast<GtkBrowserPeer*>(self)->shownDialogs_;
  shown.erase(std::remove(shown.begin(), shown.end(), dialog), shown.end());
}

bool GtkBrowserPeer::ShowsPageDialog() { return !shownDialogs_.empty(); }

void GtkBrowserPeer::ClosePageDialogs() {
  if (pageDialog_) webkit_script_dialog_close(pageDialog_);
  // Destroying one takes it off the list.
  const std::vector<GtkWidget*> shown = shownDialogs_;
  for (GtkWidget* dialog : shown) gtk_widget_destroy(dialog);
}
