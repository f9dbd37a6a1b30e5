#include "GtkPageDialogs.h"

#include <algorithm>
#include <vector>

namespace {

guint ParentSetSignal() {
  static const guint signal = g_signal_lookup("parent-set", GTK_TYPE_WIDGET);
  return signal;
}

}  // namespace

PageDialogs::PageDialogs(WebKitWebView* view, const PageRules& rules) : view_(view), rules_(rules) {
  g_signal_connect(view_, "script-dialog", G_CALLBACK(OnScriptDialog), this);
  g_signal_connect(view_, "authenticate", G_CALLBACK(OnAuthenticate), this);
  parentSetHook_ = g_signal_add_emission_hook(ParentSetSignal(), 0, OnParentSet, this, nullptr);
}

PageDialogs::~PageDialogs() {
  g_signal_handlers_disconnect_by_data(view_, this);
  if (parentSetHook_) g_signal_remove_emission_hook(ParentSetSignal(), parentSetHook_);
  parentSetHook_ = 0;
  if (dialogComingEnd_) g_source_remove(dialogComingEnd_);
  dialogComingEnd_ = 0;
  for (GtkWidget* dialog : shownDialogs_) g_signal_handlers_disconnect_by_data(dialog, this);
  shownDialogs_.clear();
  if (pageDialog_) webkit_script_dialog_unref(pageDialog_);
  pageDialog_ = nullptr;
}

gboolean PageDialogs::OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
  // The page waits for one dialog at a time, so the one before has been
  // answered; this one is kept for answering should its process have to
  // end while it is up. The engine shows it.
  auto* dialogs = static_cast<PageDialogs*>(self);
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM &&
      !dialogs->rules_.Grants(PageRequest::AskToStay)) {
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    return TRUE;
  }
  if (dialogs->pageDialog_) webkit_script_dialog_unref(dialogs->pageDialog_);
  dialogs->pageDialog_ = webkit_script_dialog_ref(dialog);
  dialogs->ExpectPageDialog();
  return FALSE;
}

gboolean PageDialogs::OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest*, gpointer self) {
  // The engine asks the user for the password.
  static_cast<PageDialogs*>(self)->ExpectPageDialog();
  return FALSE;
}

void PageDialogs::ExpectPageDialog() {
  // The engine puts its dialog into the view as it handles the signal, after
  // this handler and before the main loop runs again.
  dialogComing_ = true;
  if (dialogComingEnd_) return;
  dialogComingEnd_ = g_idle_add_full(
      G_PRIORITY_HIGH,
      +[](gpointer p) -> gboolean {
        auto* dialogs = static_cast<PageDialogs*>(p);
        dialogs->dialogComingEnd_ = 0;
        dialogs->dialogComing_ = false;
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

gboolean PageDialogs::OnParentSet(GSignalInvocationHint*, guint count, const GValue* values, gpointer self) {
  auto* dialogs = static_cast<PageDialogs*>(self);
  if (!dialogs->dialogComing_ || count < 1 || !G_VALUE_HOLDS_OBJECT(&values[0])) return TRUE;
  auto* widget = GTK_WIDGET(g_value_get_object(&values[0]));
  if (!widget || gtk_widget_get_parent(widget) != GTK_WIDGET(dialogs->view_)) return TRUE;
  dialogs->dialogComing_ = false;
  auto& shown = dialogs->shownDialogs_;
  if (std::find(shown.begin(), shown.end(), widget) == shown.end()) {
    shown.push_back(widget);
    g_signal_connect(widget, "destroy", G_CALLBACK(OnPageDialogGone), dialogs);
  }
  return TRUE;
}

void PageDialogs::OnPageDialogGone(GtkWidget* dialog, gpointer self) {
  auto& shown = static_cast<PageDialogs*>(self)->shownDialogs_;
  shown.erase(std::remove(shown.begin(), shown.end(), dialog), shown.end());
}

void PageDialogs::CloseAll() {
  if (pageDialog_) webkit_script_dialog_close(pageDialog_);
  // Destroying one takes it off the list.
  const std::vector<GtkWidget*> shown = shownDialogs_;
  for (GtkWidget* dialog : shown) gtk_widget_destroy(dialog);
}
