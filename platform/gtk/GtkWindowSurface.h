// The window's own surface: a drawing area over the whole client area that
// shows what the framework paints, and tells it when its first frame is on
// the screen.
#pragma once

#include <gtk/gtk.h>

#include "Backend.h"

class GtkWindowSurface {
 public:
  explicit GtkWindowSurface(WindowEvents& events);
  ~GtkWindowSurface();
  GtkWindowSurface(const GtkWindowSurface&) = delete;
  GtkWindowSurface& operator=(const GtkWindowSurface&) = delete;

  GtkWidget* Widget() const { return area_; }
  void SetSize(int width, int height);
  void Invalidate(const TRect& rect);

 private:
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean ReportShown(gpointer self);

  WindowEvents& events_;
  GtkWidget* area_ = nullptr;
  bool shownReported_ = false;
  guint shownSource_ = 0;
};
