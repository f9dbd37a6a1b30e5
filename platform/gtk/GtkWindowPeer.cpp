#include <cairo.h>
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

  fixed_ = NewFormLayout();
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(fixed_));
  surface_ = std::make_unique<GtkWindowSurface>(events_);
  gtk_fixed_put(fixed_, surface_->Widget(), 0, 0);
  mover_ = std::make_unique<GtkWindowMover>(window_, surface_->Widget());
  input_ = std::make_unique<GtkWindowInput>(events_, window_, surface_->Widget(), *mover_);
  accessibility_ = std::make_unique<GtkWindowAccessibility>(events_, window_, fixed_, surface_->Widget());
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(OnMap), this);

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
  accessibility_.reset();
  input_.reset();
  mover_.reset();
  surface_.reset();
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
  g_object_unref(window_);
  if (shape_) cairo_region_destroy(shape_);
}

void GtkWindowPeer::SetCaption(const std::string& utf8) { gtk_window_set_title(window_, utf8.c_str()); }

void GtkWindowPeer::SetBounds(const TRect& bounds) {
  SetFormLayoutSize(fixed_, bounds.Width(), bounds.Height());
  surface_->SetSize(bounds.Width(), bounds.Height());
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

void GtkWindowPeer::InvalidateRect(const TRect& rect) { surface_->Invalidate(rect); }

void GtkWindowPeer::BeginMoveFromCurrentPress() {
  if (const GdkEventButton* press = input_->CurrentPress()) mover_->Begin(*press);
}

gboolean GtkWindowPeer::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  // The framework decides what a close request does.
  static_cast<GtkWindowPeer*>(self)->events_.NativeCloseRequest();
  return TRUE;
}
