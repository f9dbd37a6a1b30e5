/*
 * Feeds pointer, button and key events to the X server through XTest, and asks for window changes
 * by client messages, all on the connection in display_. Each of these ends in a round trip, so
 * the server has taken the request when the call returns; what a program makes of it has still to
 * be waited for.
 */
#include "XServer.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>

#include "XProperties.h"

namespace screen {

void XServer::MovePointer(int x, int y) {
  // Screen -1 means the one the pointer is already on.
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  Sync();
}

void XServer::Button(unsigned button, bool press) {
  XTestFakeButtonEvent(display_, button, press ? True : False, CurrentTime);
  Sync();
}

void XServer::Click(unsigned button, int x, int y) {
  MovePointer(x, y);
  Button(button, true);
  Button(button, false);
}

bool XServer::SetLayouts(const std::string& layouts) {
  const std::string command = "setxkbmap -display " + name_ + " -layout " + layouts + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

void XServer::UseLayout(int index) {
  XkbLockGroup(display_, XkbUseCoreKbd, static_cast<unsigned>(index));
  Sync();
}

void XServer::Key(const char* keysym, bool press) {
  // Only the key is looked up, not its modifiers: "A" presses the same key as "a", so Shift has to
  // be held with a call of its own.
  const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym));
  XTestFakeKeyEvent(display_, code, press ? True : False, CurrentTime);
  Sync();
}

void XServer::KeyTap(const char* keysym) {
  Key(keysym, true);
  Key(keysym, false);
}

namespace {

void SendClientMessage(Display* d, ::Window about, ::Window to, long mask, const char* type, long first,
                       long time = CurrentTime) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = about;
  event.xclient.message_type = AtomOf(d, type);
  event.xclient.format = 32;
  event.xclient.data.l[0] = first;
  event.xclient.data.l[1] = time;
  XSendEvent(d, to, False, mask, &event);
  XSync(d, False);
}

}  // namespace

void XServer::Activate(::Window w) {
  // 2: the request comes from a pager or task bar, stamped with the time of
  // the click on it.
  SendClientMessage(display_, w, DefaultRootWindow(display_), SubstructureRedirectMask | SubstructureNotifyMask,
                    "_NET_ACTIVE_WINDOW", 2, static_cast<long>(ServerTime()));
}

void XServer::RequestClose(::Window w) {
  // With an empty mask the event goes to the client that created the window, which closes it
  // itself.
  SendClientMessage(display_, w, w, NoEventMask, "WM_PROTOCOLS", static_cast<long>(AtomOf(display_, "WM_DELETE_WINDOW")));
}

}  // namespace screen
