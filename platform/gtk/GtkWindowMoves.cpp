#include <gdk/gdkx.h>

#include "GtkInput.h"
#include "GtkPeers.h"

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
  if (event->type == GDK_MOTION_NOTIFY && ownMove_->EndsOnMotion(ShiftFromState(event->motion.state))) {
    ownMove_.reset();
    gdk_seat_ungrab(gdk_display_get_default_seat(gtk_widget_get_display(surface_)));
  } else if (event->type == GDK_MOTION_NOTIFY) {
    gtk_window_move(window_, to.X, to.Y);
  } else if (event->type == GDK_BUTTON_RELEASE && ButtonFromNumber(event->button.button, released) &&
             ownMove_->EndsOn(released)) {
    gtk_window_move(window_, to.X, to.Y);
    ownMove_.reset();
    gdk_seat_ungrab(gdk_display_get_default_seat(gtk_widget_get_display(surface_)));
  }
  return true;
}
