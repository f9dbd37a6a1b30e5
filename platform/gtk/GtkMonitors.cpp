#include "GtkMonitors.h"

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
  // Every version of it names each of its outputs XWAYLAND and a number.
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    const char* model = gdk_monitor_get_model(gdk_display_get_monitor(display, i));
    if (!model || !g_str_has_prefix(model, "XWAYLAND")) return false;
  }
  return count > 0;
}
