#include <cairo.h>

#include <algorithm>
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#include <gtk/gtk-a11y.h>

#include "StartupNotification.h"
#include "TRegion.h"
#include "GtkFormLayout.h"
#include "GtkMonitors.h"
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

guint NumberOfButton(TMouseButton button) {
  switch (button) {
    case TMouseButton::mbLeft:
      return 1;
    case TMouseButton::mbMiddle:
      return 2;
    case TMouseButton::mbRight:
      break;
  }
  return 3;
}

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

void GtkWindowPeer::BeginMoveFromCurrentPress() {
  if (!currentPress_) return;
  const GdkEventButton& press = currentPress_->button;
  TMouseButton button;
  if (!ButtonFromNumber(press.button, button)) return;
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
  SystemMoves offered = SystemMoves::Compositor;
  if (GDK_IS_X11_SCREEN(screen)) {
    offered = gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_MOVERESIZE"))
                  ? SystemMoves::WindowManager
                  : SystemMoves::Absent;
  }
  const WindowMover mover = MoverFor(button, offered);
  if (mover == WindowMover::Nobody) return;
  if (mover == WindowMover::Program) {
    // The window follows the pointer itself until the button that started
    // the move is released.
    TPoint window;
    gtk_window_get_position(window_, &window.X, &window.Y);
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(surface_));
    if (gdk_seat_grab(seat, gtk_widget_get_window(surface_), GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr,
                      currentPress_, nullptr, nullptr) == GDK_GRAB_SUCCESS) {
      ownMove_.emplace(button, TPoint{static_cast<int>(press.x_root), static_cast<int>(press.y_root)}, window);
    }
    return;
  }
  gint threshold = 8;
  g_object_get(gtk_widget_get_settings(GTK_WIDGET(window_)), "gtk-dnd-drag-threshold", &threshold, nullptr);
  // On X11 the pointer is held until then, so that the drag is followed
  // when the pointer leaves the window on its way past the threshold (from
  // a press near an edge); a Wayland compositor keeps sending the surface
  // the pointer while the button is held.
  if (GDK_IS_X11_SCREEN(screen)) {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(surface_));
    if (gdk_seat_grab(seat, gtk_widget_get_window(surface_), GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr,
                      currentPress_, nullptr, nullptr) != GDK_GRAB_SUCCESS) {
      return;
    }
  }
  pendingMove_.emplace(button, TPoint{static_cast<int>(press.x_root), static_cast<int>(press.y_root)}, threshold);
}

void GtkWindowPeer::FollowPendingMove(const GdkEvent* event) {
  if (!pendingMove_) return;
  using Step = PendingSystemMove::Step;
  Step step = Step::Wait;
  TMouseButton released;
  double x = 0, y = 0;
  if (event->type == GDK_MOTION_NOTIFY && gdk_event_get_root_coords(event, &x, &y)) {
    step = pendingMove_->OnMotion({static_cast<int>(x), static_cast<int>(y)}, ShiftFromState(event->motion.state));
  } else if (event->type == GDK_BUTTON_RELEASE && ButtonFromNumber(event->button.button, released)) {
    step = pendingMove_->OnRelease(released);
  }
  if (step == Step::Wait) return;
  const PendingSystemMove pending = *pendingMove_;
  pendingMove_.reset();
  if (GDK_IS_X11_WINDOW(gtk_widget_get_window(surface_))) {
    gdk_seat_ungrab(gdk_display_get_default_seat(gtk_widget_get_display(surface_)));
  }
  if (step == Step::Drop) return;
  // From where the button went down, as the toolkit's title bars ask.
  gtk_window_begin_move_drag(window_, static_cast<gint>(NumberOfButton(pending.Button())), pending.Pointer().X,
                             pending.Pointer().Y, gdk_event_get_time(event));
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
  static_cast<GtkWindowPeer*>(self)->FollowPendingMove(reinterpret_cast<GdkEvent*>(event));
  TMouseButton button;
  if (!ButtonFromNumber(event->button, button)) return TRUE;
  static_cast<GtkWindowPeer*>(self)->events_.NativeMouseUp(button, ShiftFromState(event->state),
                                                         static_cast<int>(event->x),
                                                         static_cast<int>(event->y));
  return TRUE;
}

gboolean GtkWindowPeer::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  if (static_cast<GtkWindowPeer*>(self)->FollowOwnMove(reinterpret_cast<GdkEvent*>(event))) return TRUE;
  static_cast<GtkWindowPeer*>(self)->FollowPendingMove(reinterpret_cast<GdkEvent*>(event));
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

namespace {

unsigned short VirtualKeyOf(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return VK_LEFT;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return VK_RIGHT;
    case GDK_KEY_Back:
      return VK_BROWSER_BACK;
    case GDK_KEY_Forward:
      return VK_BROWSER_FORWARD;
    default:
      return 0;
  }
}

}  // namespace

gboolean GtkWindowPeer::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  // Only the keys the framework has a meaning for are reported; the rest
  // go their way.
  const unsigned short key = VirtualKeyOf(event->keyval);
  return key && static_cast<GtkWindowPeer*>(self)->events_.NativeKeyDown(key, ShiftFromState(event->state));
}

void GtkWindowPeer::OnAnyPress(GtkGestureMultiPress* gesture, gint, gdouble, gdouble, gpointer self) {
  const guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
  const bool taken = button > 3 && static_cast<GtkWindowPeer*>(self)->events_.NativeExtraButtonDown(static_cast<int>(button));
  gtk_gesture_set_state(GTK_GESTURE(gesture), taken ? GTK_EVENT_SEQUENCE_CLAIMED : GTK_EVENT_SEQUENCE_DENIED);
}

std::optional<AccessibleElement> GtkWindowPeer::AccessibleElementAt(std::size_t index) {
  const auto elements = events_.NativeAccessibleElements();
  if (index >= elements.size()) return std::nullopt;
  return elements[index];
}

std::vector<GtkWidget*> GtkWindowPeer::AccessibleNativeChildren() const {
  std::vector<GtkWidget*> out;
  GList* children = gtk_container_get_children(GTK_CONTAINER(fixed_));
  for (GList* node = children; node; node = node->next) {
    GtkWidget* child = GTK_WIDGET(node->data);
    if (child != surface_ && gtk_widget_get_visible(child)) out.push_back(child);
  }
  g_list_free(children);
  return out;
}

int GtkWindowPeer::AccessibleChildCount() {
  return static_cast<int>(AccessibleNativeChildren().size() + events_.NativeAccessibleElements().size());
}

int GtkWindowPeer::AccessibleIndexOfElement(std::size_t index) const {
  return static_cast<int>(AccessibleNativeChildren().size() + index);
}

AtkObject* GtkWindowPeer::RefAccessibleChild(int i) {
  if (i < 0) return nullptr;
  const auto natives = AccessibleNativeChildren();
  if (static_cast<std::size_t>(i) < natives.size()) {
    return ATK_OBJECT(g_object_ref(gtk_widget_get_accessible(natives[static_cast<std::size_t>(i)])));
  }
  const std::size_t index = static_cast<std::size_t>(i) - natives.size();
  if (index >= events_.NativeAccessibleElements().size()) return nullptr;
  while (elements_.size() <= index) {
    AtkObject* object = NewElementAccessible(this, elements_.size());
    atk_object_set_role(object, ATK_ROLE_PUSH_BUTTON);
    atk_object_set_parent(object, gtk_widget_get_accessible(GTK_WIDGET(fixed_)));
    elements_.push_back(object);
  }
  return ATK_OBJECT(g_object_ref(elements_[index]));
}

bool GtkWindowPeer::Mapped() const {
  // A minimised window keeps its widgets mapped; it is not on the screen.
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(window_));
  return gtk_widget_get_mapped(surface_) && window &&
         !(gdk_window_get_state(window) & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN));
}

TPoint GtkWindowPeer::ClientOriginOnScreen() const {
  TPoint origin{0, 0};
  if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(window_))) gdk_window_get_origin(window, &origin.X, &origin.Y);
  return origin;
}

void GtkWindowPeer::AccessibleActionLater(std::size_t index, const std::string& action) {
  pendingActions_.emplace_back(index, action);
  if (!actionSource_) {
    actionSource_ = g_idle_add(
        +[](gpointer self) -> gboolean {
          auto* peer = static_cast<GtkWindowPeer*>(self);
          peer->actionSource_ = 0;
          auto actions = std::move(peer->pendingActions_);
          peer->pendingActions_.clear();
          for (const auto& [element, name] : actions) peer->events_.NativeAccessibleAction(element, name);
          return G_SOURCE_REMOVE;
        },
        this);
  }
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
