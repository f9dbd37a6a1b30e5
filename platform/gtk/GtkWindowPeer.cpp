#include <cairo.h>

#include <algorithm>
#include <gdk/gdkx.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include "StartupNotification.h"
#include "TRegion.h"
#include "GtkFormLayout.h"
#include "GtkMonitors.h"
#include "GtkPeers.h"

namespace {

cairo_region_t* ToCairoRegion(const TRegion& region) {
  cairo_region_t* out = cairo_region_create();
  for (const TRegion::Span& span : region.Spans()) {
    const cairo_rectangle_int_t rect{span.Left, span.Y, span.Right - span.Left, 1};
    cairo_region_union_rectangle(out, &rect);
  }
  return out;
}

}  // namespace

GtkWindowPeer::GtkWindowPeer(const WindowDescription& description, WindowEvents& events) : events_(events) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  g_object_ref_sink(window_);
  gtk_window_set_decorated(window_, !description.Frameless);
  frameless_ = description.Frameless;
  gtk_window_set_resizable(window_, FALSE);
  gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);

  fixed_ = NewFormLayout(this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(fixed_));

  surface_ = gtk_drawing_area_new();
  gtk_widget_add_events(surface_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK |
                                      GDK_ENTER_NOTIFY_MASK);
  gtk_fixed_put(fixed_, surface_, 0, 0);
  g_signal_connect(surface_, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(surface_, "button-press-event", G_CALLBACK(OnButtonPress), this);
  g_signal_connect(surface_, "button-release-event", G_CALLBACK(OnButtonRelease), this);
  g_signal_connect(surface_, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(surface_, "enter-notify-event", G_CALLBACK(OnEnter), this);
  g_signal_connect(surface_, "leave-notify-event", G_CALLBACK(OnLeave), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(OnMap), this);
  // Seen before whatever has the focus (the page): the window's own handler
  // is what hands a key on to the focus.
  g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKeyPress), this);
  // Seen before whatever lies under the pointer: a gesture on the window in
  // the capture phase, which claims only what the framework takes.
  sideButtons_ = gtk_gesture_multi_press_new(GTK_WIDGET(window_));
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(sideButtons_), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(sideButtons_), GTK_PHASE_CAPTURE);
  g_signal_connect(sideButtons_, "pressed", G_CALLBACK(OnAnyPress), this);

  SetCaption(description.CaptionUtf8);
  SetBounds(description.Bounds);
  if (!description.IconResource.empty()) SetIcon(description.IconResource);
}

void GtkWindowPeer::SetIcon(const std::string& resourceFolder) {
  GList* icons = nullptr;
  if (char** names = g_resources_enumerate_children(resourceFolder.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)) {
    for (char** name = names; *name; ++name) {
      const std::string path = resourceFolder + "/" + *name;
      if (GdkPixbuf* icon = gdk_pixbuf_new_from_resource(path.c_str(), nullptr)) icons = g_list_append(icons, icon);
    }
    g_strfreev(names);
  }
  gtk_window_set_icon_list(window_, icons);
  g_list_free_full(icons, g_object_unref);
}

GtkWindowPeer::~GtkWindowPeer() {
  if (shownSource_) g_source_remove(shownSource_);
  if (actionSource_) g_source_remove(actionSource_);
  for (AtkObject* element : elements_) {
    ForgetElementPeer(element);
    g_object_unref(element);
  }
  ForgetFormLayoutPeer(fixed_);
  g_signal_handlers_disconnect_by_data(surface_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(sideButtons_, this);
  g_object_unref(sideButtons_);
  gtk_widget_destroy(GTK_WIDGET(window_));
  g_object_unref(window_);
  if (shape_) cairo_region_destroy(shape_);
}

void GtkWindowPeer::SetCaption(const std::string& utf8) { gtk_window_set_title(window_, utf8.c_str()); }

void GtkWindowPeer::SetBounds(const TRect& bounds) {
  SetFormLayoutSize(fixed_, bounds.Width(), bounds.Height());
  gtk_widget_set_size_request(surface_, bounds.Width(), bounds.Height());
  gtk_window_set_default_size(window_, bounds.Width(), bounds.Height());
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (!mappedOnce_ && ServedByXwayland(display)) {
    // The compositor puts a window shown without a place on the monitor the
    // user works on, which only it knows; the place asked for is taken on
    // that monitor once the window is there.
    placeOnMap_ = {TPoint{bounds.Left, bounds.Top}, WorkAreaInUse(display)};
    return;
  }
  gtk_window_move(window_, bounds.Left, bounds.Top);
}

void GtkWindowPeer::Show() {
  GtkWidget* widget = GTK_WIDGET(window_);
  guint32 time = GDK_CURRENT_TIME;
  GdkDisplay* display = gtk_widget_get_display(widget);
  if (GDK_IS_X11_DISPLAY(display)) {
    // Shown with the time of the launcher's start-up notice, else the
    // server's time now: a window manager that prevents focus stealing
    // takes a window shown without one for a buggy client's. The notice is
    // completed once the window is mapped.
    gtk_widget_realize(widget);
    GdkWindow* window = gtk_widget_get_window(widget);
    const char* startupId = gdk_x11_display_get_startup_notification_id(display);
    const auto launched = startupId ? StartupTimestamp(startupId) : std::nullopt;
    time = launched ? *launched : gdk_x11_get_server_time(window);
    if (startupId && *startupId) gtk_window_set_startup_id(window_, startupId);
    gdk_x11_window_set_user_time(window, time);
    // A window without a frame draws all of itself, shadow included: the
    // toolkit's way of saying so (_GTK_FRAME_EXTENTS, here with no shadow at
    // all) keeps a compositing window manager (mutter, on X11 and through
    // Xwayland) from drawing a shadow of its own round it.
    if (frameless_) gdk_window_set_shadow_width(window, 0, 0, 0, 0);
  }
#ifdef GDK_WINDOWING_WAYLAND
  // Said before the first commit, so that a compositor that frames windows
  // places this one by its own size, not with a title bar it then drops.
  if (frameless_ && GDK_IS_WAYLAND_DISPLAY(display)) {
    gtk_widget_realize(widget);
    gdk_wayland_window_announce_csd(gtk_widget_get_window(widget));
  }
#endif
  gtk_widget_show_all(widget);
  gtk_window_present_with_time(window_, time);
}

void GtkWindowPeer::Hide() { gtk_widget_hide(GTK_WIDGET(window_)); }

void GtkWindowPeer::Iconify() { gtk_window_iconify(window_); }

void GtkWindowPeer::SetShape(const TRegion* region) {
  if (shape_) cairo_region_destroy(shape_);
  shape_ = region ? ToCairoRegion(*region) : nullptr;
  gtk_widget_shape_combine_region(GTK_WIDGET(window_), shape_);
  gtk_widget_input_shape_combine_region(GTK_WIDGET(window_), shape_);
}

gboolean GtkWindowPeer::OnMap(GtkWidget* widget, GdkEvent*, gpointer self) {
  // A Wayland compositor learns the input region with the surface's next
  // commit, and one set before the surface is mapped is lost: it is set
  // again on every mapping, and a frame is asked for to carry it.
  auto* peer = static_cast<GtkWindowPeer*>(self);
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!peer->mappedOnce_) {
    peer->mappedOnce_ = true;
    if (peer->placeOnMap_) {
      const auto [at, area] = *peer->placeOnMap_;
      peer->placeOnMap_.reset();
      GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(window), window);
      const TRect placed = WorkAreaOf(monitor);
      const TPoint to = placed.IsEmpty() || area.IsEmpty()
                            ? at
                            : SamePlaceIn(at, area, placed, gdk_window_get_width(window), gdk_window_get_height(window));
      gtk_window_move(peer->window_, to.X, to.Y);
    }
  }
  if (peer->shape_ && !GDK_IS_X11_WINDOW(window)) {
    gtk_widget_input_shape_combine_region(widget, peer->shape_);
    gtk_widget_queue_draw(widget);
  }
#ifdef GDK_WINDOWING_WAYLAND
  // A window without a frame draws all of itself. The toolkit tells the
  // compositor so only for windows with a title bar of its own, and asks
  // one that frames windows (KDE's, wlroots') to frame this one: it is told
  // otherwise once the window is mapped, when what it is told goes out at
  // once. Compositors that frame nothing hear nothing of it.
  if (peer->frameless_ && GDK_IS_WAYLAND_WINDOW(window)) gdk_wayland_window_announce_csd(window);
#endif
  return FALSE;
}

void GtkWindowPeer::InvalidateRect(const TRect& rect) {
  gtk_widget_queue_draw_area(surface_, rect.Left, rect.Top, rect.Width(), rect.Height());
}

gboolean GtkWindowPeer::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* peer = static_cast<GtkWindowPeer*>(self);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  const TRect clip{static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 + 0.999),
                   static_cast<int>(y2 + 0.999)};
  // At a device scale the framework paints at the device's resolution, so
  // that the surface goes onto the screen pixel for pixel, unsmoothed.
  const int scale = std::max(gtk_widget_get_scale_factor(peer->surface_), 1);
  const PixelView painted = peer->events_.NativePaint(clip, scale);
  cairo_surface_t* image = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(painted.Data), CAIRO_FORMAT_RGB24, painted.Width, painted.Height,
      painted.Stride);
  cairo_surface_set_device_scale(image, scale, scale);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_rectangle(cr, clip.Left, clip.Top, clip.Width(), clip.Height());
  cairo_fill(cr);
  cairo_surface_destroy(image);
  // The first frame is on the screen: what waits for that may run next.
  if (!peer->shownReported_ && !peer->shownSource_) {
    peer->shownSource_ = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, ReportShown, peer, nullptr);
  }
  return TRUE;
}

gboolean GtkWindowPeer::ReportShown(gpointer self) {
  auto* peer = static_cast<GtkWindowPeer*>(self);
  peer->shownSource_ = 0;
  peer->shownReported_ = true;
  peer->events_.NativeShown();
  return G_SOURCE_REMOVE;
}

gboolean GtkWindowPeer::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  // The framework decides what a close request does.
  static_cast<GtkWindowPeer*>(self)->events_.NativeCloseRequest();
  return TRUE;
}
