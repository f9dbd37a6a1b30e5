/*
 * Puts the framework's pixels on a GTK drawing area. Invalidate only queues a region; GTK later
 * calls OnDraw, which has the framework paint the clip and copies the result across. The first
 * draw queues ReportShown, which tells the framework once.
 */
#include "GtkWindowSurface.h"

#include <cairo.h>

#include <algorithm>

GtkWindowSurface::GtkWindowSurface(WindowEvents& events) : events_(events) {
  area_ = gtk_drawing_area_new();
  // Holds a reference of its own, so that area_ stays valid for the destructor even if its
  // container goes first.
  g_object_ref_sink(area_);
  gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                   GDK_LEAVE_NOTIFY_MASK | GDK_ENTER_NOTIFY_MASK);
  g_signal_connect(area_, "draw", G_CALLBACK(OnDraw), this);
}

GtkWindowSurface::~GtkWindowSurface() {
  // The queued call holds a bare pointer to this object.
  if (shownSource_) g_source_remove(shownSource_);
  g_signal_handlers_disconnect_by_data(area_, this);
  g_object_unref(area_);
}

void GtkWindowSurface::SetSize(int width, int height) { gtk_widget_set_size_request(area_, width, height); }

void GtkWindowSurface::Invalidate(const TRect& rect) {
  gtk_widget_queue_draw_area(area_, rect.Left, rect.Top, rect.Width(), rect.Height());
}

gboolean GtkWindowSurface::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* surface = static_cast<GtkWindowSurface*>(self);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  // Rounds outwards to whole units: 3.5 to 10.25 becomes 3 to 11.
  const TRect clip{static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 + 0.999),
                   static_cast<int>(y2 + 0.999)};
  // At a device scale the framework paints at the device's resolution, so
  // that the surface goes onto the screen pixel for pixel, unsmoothed.
  const int scale = std::max(gtk_widget_get_scale_factor(surface->area_), 1);
  const PixelView painted = surface->events_.NativePaint(clip, scale);
  // Wraps the pixels without copying them, so they must last until the fill is done.
  cairo_surface_t* image = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(painted.Data), CAIRO_FORMAT_RGB24, painted.Width, painted.Height,
      painted.Stride);
  cairo_surface_set_device_scale(image, scale, scale);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // Pixels are placed from the widget's corner, not the clip's.
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_rectangle(cr, clip.Left, clip.Top, clip.Width(), clip.Height());
  cairo_fill(cr);
  cairo_surface_destroy(image);
  // The first frame is on the screen: what waits for that may run next.
  if (!surface->shownReported_ && !surface->shownSource_) {
    // The source id bars a second report while one waits, the flag afterwards.
    surface->shownSource_ = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, ReportShown, surface, nullptr);
  }
  return TRUE;
}

gboolean GtkWindowSurface::ReportShown(gpointer self) {
  auto* surface = static_cast<GtkWindowSurface*>(self);
  // The source ends itself on return, so its id must not be left for the destructor.
  surface->shownSource_ = 0;
  surface->shownReported_ = true;
  surface->events_.NativeShown();
  return G_SOURCE_REMOVE;
}
