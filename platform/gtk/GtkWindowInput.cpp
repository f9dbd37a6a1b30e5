#include "GtkWindowInput.h"

#include "GtkInput.h"
#include "GtkWindowMover.h"

GtkWindowInput::GtkWindowInput(WindowEvents& events, GtkWindow* window, GtkWidget* surface, GtkWindowMover& mover)
    : events_(events), window_(window), surface_(surface), mover_(mover) {
  g_signal_connect(surface_, "button-press-event", G_CALLBACK(OnButtonPress), this);
  g_signal_connect(surface_, "button-release-event", G_CALLBACK(OnButtonRelease), this);
  g_signal_connect(surface_, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(surface_, "enter-notify-event", G_CALLBACK(OnEnter), this);
  g_signal_connect(surface_, "leave-notify-event", G_CALLBACK(OnLeave), this);
  // Seen before whatever has the focus (the page): the window's own handler
  // is what hands a key on to the focus.
  g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKeyPress), this);
  // Seen before whatever lies under the pointer: a gesture on the window in
  // the capture phase, which claims only what the framework takes.
  sideButtons_ = gtk_gesture_multi_press_new(GTK_WIDGET(window_));
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(sideButtons_), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(sideButtons_), GTK_PHASE_CAPTURE);
  g_signal_connect(sideButtons_, "pressed", G_CALLBACK(OnAnyPress), this);
}

GtkWindowInput::~GtkWindowInput() {
  g_signal_handlers_disconnect_by_data(surface_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(sideButtons_, this);
  g_object_unref(sideButtons_);
}

gboolean GtkWindowInput::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  // The second press of a double click arrives as a press of its own; the
  // extra double- and triple-press notices add nothing.
  if (event->type != GDK_BUTTON_PRESS) return TRUE;
  auto* input = static_cast<GtkWindowInput*>(self);
  if (input->mover_.Follow(reinterpret_cast<GdkEvent*>(event))) return TRUE;
  TMouseButton button;
  if (!ButtonFromNumber(event->button, button)) return TRUE;
  input->mover_.Pressed();
  input->currentPress_ = event;
  input->events_.NativeMouseDown(button, ShiftFromState(event->state) | ShiftOfButton(button),
                                 static_cast<int>(event->x), static_cast<int>(event->y));
  input->currentPress_ = nullptr;
  return TRUE;
}

gboolean GtkWindowInput::OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* input = static_cast<GtkWindowInput*>(self);
  if (input->mover_.Follow(reinterpret_cast<GdkEvent*>(event))) return TRUE;
  input->mover_.Released(*event);
  TMouseButton button;
  if (!ButtonFromNumber(event->button, button)) return TRUE;
  input->events_.NativeMouseUp(button, ShiftFromState(event->state), static_cast<int>(event->x),
                               static_cast<int>(event->y));
  return TRUE;
}

gboolean GtkWindowInput::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  auto* input = static_cast<GtkWindowInput*>(self);
  if (input->mover_.Follow(reinterpret_cast<GdkEvent*>(event))) return TRUE;
  input->events_.NativeMouseMove(ShiftFromState(event->state), static_cast<int>(event->x),
                                 static_cast<int>(event->y));
  return TRUE;
}

gboolean GtkWindowInput::OnEnter(GtkWidget*, GdkEventCrossing* event, gpointer self) {
  // Arriving over the surface is a move to where the pointer now is.
  if (event->mode != GDK_CROSSING_NORMAL) return FALSE;
  static_cast<GtkWindowInput*>(self)->events_.NativeMouseMove(ShiftFromState(event->state),
                                                              static_cast<int>(event->x), static_cast<int>(event->y));
  return FALSE;
}

gboolean GtkWindowInput::OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer self) {
  // Crossings caused by grabs are not the pointer leaving.
  if (event->mode != GDK_CROSSING_NORMAL) return FALSE;
  static_cast<GtkWindowInput*>(self)->events_.NativeMouseLeave();
  return FALSE;
}

gboolean GtkWindowInput::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  // Only the keys the framework has a meaning for are reported; the rest
  // go their way.
  const unsigned short key = VirtualKeyOf(event->keyval);
  return key && static_cast<GtkWindowInput*>(self)->events_.NativeKeyDown(key, ShiftFromState(event->state));
}

void GtkWindowInput::OnAnyPress(GtkGestureMultiPress* gesture, gint, gdouble, gdouble, gpointer self) {
  const guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
  const bool taken =
      button > 3 && static_cast<GtkWindowInput*>(self)->events_.NativeExtraButtonDown(static_cast<int>(button));
  gtk_gesture_set_state(GTK_GESTURE(gesture), taken ? GTK_EVENT_SEQUENCE_CLAIMED : GTK_EVENT_SEQUENCE_DENIED);
}
