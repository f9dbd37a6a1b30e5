#include <gtk/gtk.h>

#include "../Backend.h"
#include "GtkPeers.h"

namespace {

class GtkBackend : public Backend {
 public:
  bool Initialize() override {
    // The window is placed by the program (centred at first showing), which
    // only the X11 backend allows; Wayland sessions run it through XWayland.
    gdk_set_allowed_backends("x11,*");
    return gtk_init_check(nullptr, nullptr);
  }

  void SetApplicationName(const std::string& utf8) override { g_set_application_name(utf8.c_str()); }

  std::unique_ptr<WindowPeer> CreateWindowPeer(TCustomForm& form) override {
    return std::make_unique<GtkWindowPeer>(form);
  }

  std::unique_ptr<BrowserPeer> CreateBrowserPeer(WindowPeer& parent, const TRect& bounds) override {
    return std::make_unique<GtkBrowserPeer>(static_cast<GtkWindowPeer&>(parent), bounds);
  }

  void RunLoop() override { gtk_main(); }
  void QuitLoop() override { gtk_main_quit(); }

  void ShowMessageBox(const std::string& caption, const std::string& text, MessageIcon icon) override {
    GtkWidget* dialog = gtk_message_dialog_new(
        nullptr, GTK_DIALOG_MODAL, icon == MessageIcon::Error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_OTHER,
        GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
  }

  TRect PrimaryMonitorArea() override {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return {};
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    return Bounds(area.x, area.y, area.width, area.height);
  }
};

}  // namespace

Backend& NativeBackend() {
  static GtkBackend backend;
  return backend;
}
