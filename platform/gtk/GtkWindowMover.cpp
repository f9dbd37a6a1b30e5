#include "GtkWindowMover.h"

#include <gdk/gdkx.h>

#include "GtkInput.h"

void GtkWindowMover::Begin(const GdkEventButton& press) {
  TMouseButton button;
  if (!ButtonFromNumber(press.button, button)) return;
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
  SystemMoves offered = SystemMoves::Compositor;
  if (GDK_IS_X11_SCREEN(screen)) {
    offered = gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_MOVERESIZE"))
                  ? SystemMoves::WindowManager
                  : SystemMoves::Absent;
  }
  const TPoint pointer{static_cast<int>(press.x_root), static_cast<int>(press.y_root)};
  switch (MoverFor(button, offered)) {
    case WindowMover::Nobody:
      return;
    case WindowMover::Program: {
      // The window follows the pointer itself until the button that started
      // the move is released; the press's own hold on the pointer brings it
      // every motion until then, wherever the pointer goes.
      TPoint window;
      gtk_window_get_position(window_, &window.X, &window.Y);
      ownMove_.emplace(button, pointer, window);
      return;
    }
    case WindowMover::WindowSystem: {
      // A tap whose button is up by now moves nothing: an X11 window manager
      // asked for a move after the release would wait for one that never
      // comes (icewm has the window follow the pointer, xfwm4 takes no move
      // after it).
      GdkModifierType held = static_cast<GdkModifierType>(0);
      gdk_window_get_device_position(gtk_widget_get_window(surface_),
                                     gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(surface_))),
                                     nullptr, nullptr, &held);
      if ((ShiftFromState(held) & ShiftOfButton(button)) == 0) return;
      // The press itself is handed on, with the place and the time it came
      // at: the window system moves the window from there by every motion
      // that follows.
      gtk_window_begin_move_drag(window_, static_cast<gint>(press.button), pointer.X, pointer.Y, press.time);
      systemMove_ = {button, pointer};
      return;
    }
  }
}

void GtkWindowMover::Released(const GdkEventButton& release) {
  TMouseButton button;
  if (!systemMove_ || !ButtonFromNumber(release.button, button) || button != systemMove_->first) return;
  const TPoint pointer = systemMove_->second;
  systemMove_.reset();
  // The release came here, so the window manager had not yet taken the
  // pointer when the button went up: the move it is about to begin is
  // called off, or it would wait for that release.
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!GDK_IS_X11_WINDOW(window)) return;
  GdkDisplay* display = gdk_window_get_display(window);
  XClientMessageEvent message{};
  message.type = ClientMessage;
  message.window = GDK_WINDOW_XID(window);
  message.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_MOVERESIZE");
  message.format = 32;
  constexpr long kCancel = 11;  // _NET_WM_MOVERESIZE_CANCEL
  message.data.l[0] = pointer.X;
  message.data.l[1] = pointer.Y;
  message.data.l[2] = kCancel;
  message.data.l[3] = release.button;
  message.data.l[4] = 1;  // from an application
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  XSendEvent(xdisplay, GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_window_get_screen(window))), False,
             SubstructureRedirectMask | SubstructureNotifyMask, reinterpret_cast<XEvent*>(&message));
  XFlush(xdisplay);
}

bool GtkWindowMover::Follow(const GdkEvent* event) {
  if (!ownMove_) return false;
  double x = 0, y = 0;
  if (!gdk_event_get_root_coords(event, &x, &y)) return true;
  const TPoint to = ownMove_->WindowAt({static_cast<int>(x), static_cast<int>(y)});
  TMouseButton released;
  if (event->type == GDK_MOTION_NOTIFY && ownMove_->EndsOnMotion(ShiftFromState(event->motion.state))) {
    ownMove_.reset();
  } else if (event->type == GDK_MOTION_NOTIFY) {
    gtk_window_move(window_, to.X, to.Y);
  } else if (event->type == GDK_BUTTON_RELEASE && ButtonFromNumber(event->button.button, released) &&
             ownMove_->EndsOn(released)) {
    gtk_window_move(window_, to.X, to.Y);
    ownMove_.reset();
  }
  return true;
}
