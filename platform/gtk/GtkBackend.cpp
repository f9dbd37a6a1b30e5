#include <glib-unix.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <string>
#include <utility>
#include <vector>

#include "Backend.h"
#include "EngineSetup.h"
#include "GtkMonitors.h"
#include "GtkPeers.h"
#include "GtkText.h"
#include "ReaderLink.h"
#include "ToolkitBackend.h"

namespace {

std::string& ProgramFolderSetting() {
  static std::string folder = ".";
  return folder;
}

// What the reader this process runs has of the processes above it.
ReaderLink& ServedReader() {
  static ReaderLink reader;
  return reader;
}

// GTK centres a window by its own size; once the window manager has framed
// it, the frame as a whole is what must stand in the middle of the work
// area, on the monitor the main window opens on.
gboolean CentreFrame(GtkWidget* widget, GdkEvent*, gpointer) {
  GdkWindow* window = gtk_widget_get_window(widget);
  GdkDisplay* display = gdk_window_get_display(window);
  // Through Xwayland the compositor has put the box on the monitor the user
  // works on, which only it knows.
  const TRect area = ServedByXwayland(display) ? WorkAreaOf(gdk_display_get_monitor_at_window(display, window))
                                               : WorkAreaInUse(display);
  if (area.IsEmpty()) return FALSE;
  GdkRectangle frame{};
  gdk_window_get_frame_extents(window, &frame);
  const TPoint at = CenteredPosition(area, frame.width, frame.height);
  gtk_window_move(GTK_WINDOW(widget), at.X, at.Y);
  return FALSE;
}

class GtkTimer : public Timer {
 public:
  GtkTimer(std::chrono::milliseconds delay, std::function<void()> elapsed) : elapsed_(std::move(elapsed)) {
    source_ = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), Elapse, this, nullptr);
  }
  ~GtkTimer() override {
    if (source_) g_source_remove(source_);
  }

 private:
  static gboolean Elapse(gpointer self) {
    // The function may drop the timer that runs it.
    auto* timer = static_cast<GtkTimer*>(self);
    timer->source_ = 0;
    std::function<void()> elapsed = std::move(timer->elapsed_);
    elapsed();
    return G_SOURCE_REMOVE;
  }

  std::function<void()> elapsed_;
  guint source_ = 0;
};

// Leaving GL out keeps about 3 MiB and 60 ms of processor time from this
// process (the engine still opens an EGL display once, to name the render
// device); the pixels are the same.
void LeaveOutGl() {
  for (const EnvironmentSetting& setting : GlLeftOut([](const std::string& name) { return g_getenv(name.c_str()) != nullptr; })) {
    g_setenv(setting.Name.c_str(), setting.Value.c_str(), TRUE);
  }
}

class GtkBackend : public Backend {
 public:
  explicit GtkBackend(const ReaderLink& reader) { ServedReader() = reader; }

  bool Initialize(const std::string& executablePath) override {
    // The window class becomes the name with its first letter capitalised.
    if (!executablePath.empty()) {
      char* name = g_path_get_basename(executablePath.c_str());
      char* folder = g_path_get_dirname(executablePath.c_str());
      g_set_prgname(name);
      ProgramFolderSetting() = folder;
      g_free(folder);
      g_free(name);
    }
    // Natively on Wayland where there is a Wayland display, else on X11.
    // Only X11 lets the program centre its window itself, but through
    // XWayland the shape is not honoured everywhere (square black corners
    // under sway), while natively it is exact and presses in the corners go
    // to what lies behind; the compositor places the window.
    gdk_set_allowed_backends("wayland,x11");
    LeaveOutGl();
    if (!gtk_init_check(nullptr, nullptr)) return false;
    // Fontconfig reads its configuration and caches on a thread of Pango's,
    // started with the first font map; started here, it runs while the form
    // is read and built instead of when its captions are first measured.
    pango_cairo_font_map_get_default();
    return true;
  }

  void SetApplicationName(const std::string& utf8) override { g_set_application_name(utf8.c_str()); }

  TTextSize MeasureText(const TextFont& font, const std::string& utf8) override {
    return PangoMeasureText(font, utf8);
  }
  int FontTextHeight(const TextFont& font) override { return PangoFontTextHeight(font); }
  void DrawText(const PixelView& target, const TRect& clip, int x, int y, const TextFont& font,
                const std::string& utf8, int scale) override {
    PangoDrawText(target, clip, x, y, font, utf8, scale);
  }
  DecodedImage DecodeResourceImage(const std::string& path) override { return PixbufDecodeResourceImage(path); }

  std::unique_ptr<WindowPeer> CreateWindowPeer(const WindowDescription& description, WindowEvents& events) override {
    return std::make_unique<GtkWindowPeer>(description, events);
  }

  std::unique_ptr<BrowserPeer> CreateBrowserPeer(WindowPeer& parent, const TRect& bounds,
                                                 const PageRules& rules, BrowserEvents& events) override {
    return std::make_unique<GtkDeferredBrowserPeer>(static_cast<GtkWindowPeer&>(parent), bounds, rules, events);
  }

  void RunLoop() override {
    // A loop of the program's own: quitting it ends it even when the request
    // comes from within a nested loop (a modal dialog's, or one the engine
    // runs while it is set up), where quitting the innermost loop would end
    // only that one.
    loop_ = g_main_loop_new(nullptr, FALSE);
    guint signals[3];
    int count = 0;
    for (int number : {SIGTERM, SIGINT, SIGHUP}) signals[count++] = g_unix_signal_add(number, OnSignal, this);
    if (!quitAsked_) g_main_loop_run(loop_);
    for (guint source : signals) g_source_remove(source);
    g_main_loop_unref(loop_);
    loop_ = nullptr;
  }
  void QuitLoop() override {
    quitAsked_ = true;
    if (loop_) g_main_loop_quit(loop_);
  }

  std::unique_ptr<Timer> StartTimer(std::chrono::milliseconds delay, std::function<void()> elapsed) override {
    return std::make_unique<GtkTimer>(delay, std::move(elapsed));
  }

  void ShowMessageBox(const std::string& caption, const std::string& text, MessageIcon icon) override {
    GtkWidget* dialog = gtk_message_dialog_new(
        nullptr, GTK_DIALOG_MODAL, icon == MessageIcon::Error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_OTHER,
        GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    // Shown without a place of its own through Xwayland, where the toolkit
    // centres it by a pointer place that may be long gone.
    if (!ServedByXwayland(gdk_display_get_default())) gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    g_signal_connect(dialog, "map-event", G_CALLBACK(CentreFrame), nullptr);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
  }

  static gboolean OnSignal(gpointer self) {
    // Ended from outside: the program shuts down as on a close, so that its
    // web processes and private folders go with it.
    static_cast<GtkBackend*>(self)->QuitLoop();
    return G_SOURCE_CONTINUE;
  }

  bool OpenWithDesktopHandler(const std::string& uri) override {
    // Started by the launcher, with the user's own environment, so that the
    // program is never one of this program's own processes and outlives it.
    return ServedReader().HandToDesktop(uri);
  }

  int FontDensity() override {
    // The density the toolkit draws text at: the desktop's Xft/DPI (from its
    // settings daemon or the Xft.dpi resource) times GDK_DPI_SCALE; the
    // engine zooms pages by the same.
    const double dpi = gdk_screen_get_resolution(gdk_screen_get_default());
    return dpi > 0 ? static_cast<int>(dpi + 0.5) : 96;
  }

  TRect WorkArea() override { return WorkAreaInUse(gdk_display_get_default()); }

 private:
  GMainLoop* loop_ = nullptr;
  bool quitAsked_ = false;
};

}  // namespace

const std::string& ProgramFolder() { return ProgramFolderSetting(); }

std::string EngineModulePath() { return ProgramFolder() + "/marvo-engine.so"; }

const char* ReaderScratchFolder() {
  const auto& folder = ServedReader().ScratchFolder();
  return folder ? folder->c_str() : nullptr;
}

Backend& ToolkitBackend(const ReaderLink& reader) {
  static GtkBackend backend(reader);
  return backend;
}
