#include "GtkInput.h"
#include "GtkPeers.h"

gboolean GtkWindowPeer::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  // The second press of a double click arrives as a press of its own; the
  // extra double- and triple-press notices add nothing.
  if (event->type != GDK_BUTTON_PRESS) return TRUE;
  auto* peer = static_cast<GtkWindowPeer*>(self);
  if (peer->FollowOwnMove(reinterpret_cast<GdkEvent*>(event))) return TRUE;
  TMouseButton button;
  if (!ButtonFromNumber(event->button, button)) return TRUE;
  peer->systemMove_.reset();
  peer->currentPress_ = reinterpret_cast<GdkEvent*>(event);
  peer->events_.NativeMouseDown(button, ShiftFromState(event->state) | ShiftOfButton(button),
                              static_cast<int>(event->x), static_cast<int>(event->y));
  peer->currentPress_ = nullptr;
  return TRUE;
}

gboolean GtkWindowPeer::OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self) {
  if (static_cast<GtkWindowPeer*>(self)->FollowOwnMove(reinterpret_cast<GdkEvent*>(event))) return TRUE;
  static_cast<GtkWindowPeer*>(self)->CancelSystemMoveOnRelease(*event);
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
