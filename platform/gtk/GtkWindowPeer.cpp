#include <cairo.h>
#include <gdk/gdkx.h>

#include "../TRegion.h"
#include "GtkPeers.h"

namespace {

TShiftState ShiftFromState(guint state) {
  TShiftState shift = 0;
  if (state & GDK_SHIFT_MASK) shift |= ssShift;
  if (state & GDK_CONTROL_MASK) shift |= ssCtrl;
  if (state & GDK_MOD1_MASK) shift |= ssAlt;
  if (state & GDK_BUTTON1_MASK) shift |= ssLeft;
  if (state & GDK_BUTTON2_MASK) shift |= ssMiddle;
  if (state & GDK_BUTTON3_MASK) shift |= ssRight;
  return shift;
}

bool ButtonFromNumber(guint number, TMouseButton& button) {
  switch (number) {
    case 1:
      button = TMouseButton::mbLeft;
      return true;
    case 2:
      button = TMouseButton::mbMiddle;
      return true;
    case 3:
      button = TMouseButton::mbRight;
      return true;
    default:
      return false;
  }
}

cairo_region_t* ToCairoRegion(const TRegion& region) {
  cairo_region_t* out = cairo_region_create();
  for (const TRegion::Span& span : region.Spans()) {
    const cairo_rectangle_int_t rect{span.Left, span.Y, span.Right - span.Left, 1};
    cairo_region_union_rectangle(out, &rect);
  }
  return out;
}

// The window's content: children at the places and sizes the framework gave
// them, the whole asking for exactly the form's client size. The toplevel
// takes the size its content asks for; a plain fixed container asks for the
// natural size of its children, and a web view's is the size of the page's
// document, which the toolkit asks again for once the view shows a page's
// dialog or its crashed state. Each child still gets the size set on it.
struct FormLayout {
  GtkFixed parent;
  int width;
  int height;
};
struct FormLayoutClass {
  GtkFixedClass parent_class;
};
G_DEFINE_TYPE(FormLayout, form_layout, GTK_TYPE_FIXED)

void form_layout_preferred_width(GtkWidget* widget, gint* minimum, gint* natural) {
  *minimum = *natural = reinterpret_cast<FormLayout*>(widget)->width;
}

void form_layout_preferred_height(GtkWidget* widget, gint* minimum, gint* natural) {
  *minimum = *natural = reinterpret_cast<FormLayout*>(widget)->height;
}

void form_layout_preferred_height_for_width(GtkWidget* widget, gint, gint* minimum, gint* natural) {
  form_layout_preferred_height(widget, minimum, natural);
}

void form_layout_preferred_width_for_height(GtkWidget* widget, gint, gint* minimum, gint* natural) {
  form_layout_preferred_width(widget, minimum, natural);
}

void form_layout_class_init(FormLayoutClass* layoutClass) {
  GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(layoutClass);
  widgetClass->get_preferred_width = form_layout_preferred_width;
  widgetClass->get_preferred_height = form_layout_preferred_height;
  widgetClass->get_preferred_height_for_width = form_layout_preferred_height_for_width;
  widgetClass->get_preferred_width_for_height = form_layout_preferred_width_for_height;
}

void form_layout_init(FormLayout* layout) {
  layout->width = 0;
  layout->height = 0;
}

}  // namespace

GtkWindowPeer::GtkWindowPeer(const WindowDescription& description, WindowEvents& events) : events_(events) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  g_object_ref_sink(window_);
  gtk_window_set_decorated(window_, !description.Frameless);
  gtk_window_set_resizable(window_, FALSE);
  gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);

  fixed_ = GTK_FIXED(g_object_new(form_layout_get_type(), nullptr));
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
  g_signal_handlers_disconnect_by_data(surface_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
  g_object_unref(window_);
}

void GtkWindowPeer::SetCaption(const std::string& utf8) { gtk_window_set_title(window_, utf8.c_str()); }

void GtkWindowPeer::SetBounds(const TRect& bounds) {
  auto* layout = reinterpret_cast<FormLayout*>(fixed_);
  layout->width = bounds.Width();
  layout->height = bounds.Height();
  gtk_widget_queue_resize(GTK_WIDGET(fixed_));
  gtk_widget_set_size_request(surface_, bounds.Width(), bounds.Height());
  gtk_window_set_default_size(window_, bounds.Width(), bounds.Height());
  gtk_window_move(window_, bounds.Left, bounds.Top);
}

void GtkWindowPeer::Show() {
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

void GtkWindowPeer::Hide() { gtk_widget_hide(GTK_WIDGET(window_)); }

void GtkWindowPeer::Iconify() { gtk_window_iconify(window_); }

void GtkWindowPeer::SetShape(const TRegion* region) {
  cairo_region_t* shape = region ? ToCairoRegion(*region) : nullptr;
  gtk_widget_shape_combine_region(GTK_WIDGET(window_), shape);
  gtk_widget_input_shape_combine_region(GTK_WIDGET(window_), shape);
  if (shape) cairo_region_destroy(shape);
}

void GtkWindowPeer::InvalidateRect(const TRect& rect) {
  gtk_widget_queue_draw_area(surface_, rect.Left, rect.Top, rect.Width(), rect.Height());
}

void GtkWindowPeer::BeginMoveFromCurrentPress() {
  if (!currentPress_) return;
  const GdkEventButton& press = currentPress_->button;
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
  if (GDK_IS_X11_SCREEN(screen) &&
      !gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_MOVERESIZE"))) {
    // Without a window manager the window follows the pointer itself until
    // the button that started the move is released.
    TMouseButton button;
    if (!ButtonFromNumber(press.button, button)) return;
    TPoint window;
    gtk_window_get_position(window_, &window.X, &window.Y);
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(surface_));
    if (gdk_seat_grab(seat, gtk_widget_get_window(surface_), GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr,
                      currentPress_, nullptr, nullptr) == GDK_GRAB_SUCCESS) {
      ownMove_.emplace(button, TPoint{static_cast<int>(press.x_root), static_cast<int>(press.y_root)}, window);
    }
    return;
  }
  gtk_window_begin_move_drag(window_, static_cast<gint>(press.button), static_cast<gint>(press.x_root),
                             static_cast<gint>(press.y_root), press.time);
}

void GtkWindowPeer::ReleasePointerGrab() {
  // The press's implicit grab ends here; a move started afterwards takes the
  // pointer over itself.
  if (GdkDisplay* display = gtk_widget_get_display(surface_)) {
    if (GdkSeat* seat = gdk_display_get_default_seat(display)) gdk_seat_ungrab(seat);
  }
}

bool GtkWindowPeer::FollowOwnMove(const GdkEvent* event) {
  if (!ownMove_) return false;
  double x = 0, y = 0;
  if (!gdk_event_get_root_coords(event, &x, &y)) return true;
  const TPoint to = ownMove_->WindowAt({static_cast<int>(x), static_cast<int>(y)});
  TMouseButton released;
  if (event->type == GDK_MOTION_NOTIFY) {
    gtk_window_move(window_, to.X, to.Y);
  } else if (event->type == GDK_BUTTON_RELEASE && ButtonFromNumber(event->button.button, released) &&
             ownMove_->EndsOn(released)) {
    gtk_window_move(window_, to.X, to.Y);
    ownMove_.reset();
    gdk_seat_ungrab(gdk_display_get_default_seat(gtk_widget_get_display(surface_)));
  }
  return true;
}

gboolean GtkWindowPeer::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* peer = static_cast<GtkWindowPeer*>(self);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  const TRect clip{static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 + 0.999),
                   static_cast<int>(y2 + 0.999)};
  const PixelView painted = peer->events_.NativePaint(clip);
  cairo_surface_t* image = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(painted.Data), CAIRO_FORMAT_RGB24, painted.Width, painted.Height,
      painted.Stride);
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

gboolean GtkWindowPeer::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  // The second press of a double click arrives as a press of its own; the
  // extra double- and triple-press notices add nothing.
  if (event->type != GDK_BUTTON_PRESS) return TRUE;
  auto* peer = static_cast<GtkWindowPeer*>(self);
  if (peer->FollowOwnMove(reinterpret_cast<GdkEvent*>(event))) return TRUE;
  TMouseButton button;
  if (!ButtonFromNumber(event->button, button)) return TRUE;
  peer->currentPress_ = reinterpret_cast<GdkEvent*>(event);
  peer->events_.NativeMouseDown(button, ShiftFromState(event->state) | ShiftOfButton(button),
                              static_cast<int>(event->x), static_cast<int>(event->y));
  peer->currentPress_ = nullptr;
  return TRUE;
}

gboolean GtkWindowPeer::OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self) {
  if (static_cast<GtkWindowPeer*>(self)->FollowOwnMove(reinterpret_cast<GdkEvent*>(event))) return TRUE;
  TMouseButton button;
  if (!ButtonFromNumber(event->button, button)) return TRUE;
  static_cast<GtkWindowPeer*>(self)->events_.NativeMouseUp(button, ShiftFromState(event->state),
                                                         static_cast<int>(event->x),
                                                         static_cast<int>(event->y));
  return TRUE;
}

gboolean GtkWindowPeer::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  if (static_cast<GtkWindowPeer*>(self)->FollowOwnMove(reinterpret_cast<GdkEvent*>(event))) return TRUE;
  static_cast<GtkWindowPeer*>(self)->events_.NativeMouseMove(
      ShiftFromState(event->state), static_cast<int>(event->x), static_cast<int>(event->y));
  return TRUE;
}

gboolean GtkWindowPeer::OnEnter(GtkWidget*, GdkEventCrossing* event, gpointer self) {
  // Arriving over the surface is a move to where the pointer now is.
  if (event->mode != GDK_CROSSING_NORMAL) return FALSE;
  static_cast<GtkWindowPeer*>(self)->events_.NativeMouseMove(
      ShiftFromState(event->state), static_cast<int>(event->x), static_cast<int>(event->y));
  return FALSE;
}

gboolean GtkWindowPeer::OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer self) {
  // Crossings caused by grabs are not the pointer leaving.
  if (event->mode != GDK_CROSSING_NORMAL) return FALSE;
  static_cast<GtkWindowPeer*>(self)->events_.NativeMouseLeave();
  return FALSE;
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
