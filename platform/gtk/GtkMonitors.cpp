#include "GtkMonitors.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

GdkMonitor* MonitorInUse(GdkDisplay* display) {
  GdkMonitor* monitor = nullptr;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  // On Wayland a client learns where the pointer is only over its own
  // windows, and so does Xwayland: the place it gives may be long gone.
  if (pointer && GDK_IS_X11_DISPLAY(display) && !ServedByXwayland(display)) {
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    monitor = gdk_display_get_monitor_at_point(display, x, y);
  }
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  return monitor;
}

TRect WorkAreaOf(GdkMonitor* monitor) {
  if (!monitor) return {};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return Bounds(area.x, area.y, area.width, area.height);
}

TRect WorkAreaInUse(GdkDisplay* display) { return WorkAreaOf(MonitorInUse(display)); }

bool ServedByXwayland(GdkDisplay* display) {
  if (!GDK_IS_X11_DISPLAY(display)) return false;
  // Xwayland says what it is by an extension of its own since release 23.1.
  int opcode = 0, event = 0, error = 0;
  if (XQueryExtension(gdk_x11_display_get_xdisplay(display), "XWAYLAND", &opcode, &event, &error)) return true;
  // Releases before it (Debian 12 has 22.1) give no sign but the names of
  // their outputs, each XWAYLAND and a number; later ones name them after
  // the compositor's outputs.
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    const char* model = gdk_monitor_get_model(gdk_display_get_monitor(display, i));
    if (!model || !g_str_has_prefix(model, "XWAYLAND")) return false;
  }
  return count > 0;
}
