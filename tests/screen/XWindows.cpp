/*
 * Reads the state of windows from the X server over the one connection in display_, and puts up or
 * takes down a few windows of its own. Facts that programs and the window manager publish come
 * through Property, which fills in format and count; the number readers look at these before they
 * trust an item, and read items as long, since Xlib keeps 32-bit items in longs whatever their
 * size. WindowsOf walks the window tree down from the root, while FrameOf and HasInputFocus climb
 * it through the parents. What changes the server's state ends in Sync, so that the next reading
 * or input comes after it.
 */
#include "XServer.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <set>
#include <thread>

#include "ProcessTable.h"
#include "XProperties.h"

namespace screen {

Window XServer::Geometry(::Window w) {
  Window out;
  out.id = w;
  XWindowAttributes attributes{};
  // A window whose attributes cannot be had keeps its id, with zero place and size and viewable
  // false, so a caller that tests viewable passes over it.
  if (!XGetWindowAttributes(display_, w, &attributes)) return out;
  ::Window child = 0;
  // The attributes give a position within the parent, which under a window manager is often a
  // frame. Translating the window's own corner gives the place on the root: a client at (4, 24)
  // inside a borderless frame at (100, 50) comes out as (104, 74).
  XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &out.x, &out.y, &child);
  out.width = attributes.width;
  out.height = attributes.height;
  // IsViewable needs every ancestor to be mapped too, so a mapped client inside a hidden frame
  // counts as not viewable.
  out.viewable = attributes.map_state == IsViewable;
  return out;
}

pid_t XServer::ProcessOf(::Window window) {
  int format = 0;
  unsigned long count = 0;
  const auto value = Property(display_, window, AtomOf(display_, "_NET_WM_PID"), XA_CARDINAL, format, count);
  return count == 1 && format == 32 ? static_cast<pid_t>(*reinterpret_cast<const long*>(value.data())) : 0;
}

std::vector<Window> XServer::WindowsOf(pid_t pid) {
  std::vector<Window> found;
  // Taken once, before the walk: a process started after this point is not looked for.
  const std::set<long> processes = ProcessAndBelow(pid);
  const Atom pidAtom = AtomOf(display_, "_NET_WM_PID");
  // A std::function and not auto, because the lambda calls itself by name.
  std::function<void(::Window)> walk = [&](::Window w) {
    int format = 0;
    unsigned long count = 0;
    const auto value = Property(display_, w, pidAtom, XA_CARDINAL, format, count);
    if (count == 1 && format == 32 && processes.count(*reinterpret_cast<const long*>(value.data()))) {
      XWindowAttributes attributes{};
      // An InputOnly window can carry the process id but never shows anything, so it is left out.
      if (XGetWindowAttributes(display_, w, &attributes) && attributes.c_class == InputOutput) {
        found.push_back(Geometry(w));
      }
    }
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(display_, w, &root, &parent, &children, &n)) {
      // The walk goes on below a window that matched, so nested windows with the id are reported
      // as well, a parent before its children. Siblings come in stacking order, the lowest first.
      for (unsigned int i = 0; i < n; ++i) walk(children[i]);
      if (children) XFree(children);
    }
  };
  walk(DefaultRootWindow(display_));
  return found;
}

std::optional<Window> XServer::MappedWindowOf(pid_t pid, const std::function<bool(const Window&)>& match) {
  for (const Window& w : WindowsOf(pid)) {
    // The first match in the order of the walk wins, which among siblings is the lowest in the
    // stack. The match function sees viewable windows only.
    if (w.viewable && match(w)) return w;
  }
  return std::nullopt;
}

std::string XServer::Title(::Window w) {
  int format = 0;
  unsigned long count = 0;
  const auto value = Property(display_, w, AtomOf(display_, "_NET_WM_NAME"), AtomOf(display_, "UTF8_STRING"),
                              format, count);
  return std::string(value.begin(), value.end());
}

bool XServer::IsDialog(::Window w) {
  int format = 0;
  unsigned long count = 0;
  const auto value = Property(display_, w, AtomOf(display_, "_NET_WM_WINDOW_TYPE"), XA_ATOM, format, count);
  const Atom dialog = AtomOf(display_, "_NET_WM_WINDOW_TYPE_DIALOG");
  const auto* atoms = reinterpret_cast<const long*>(value.data());
  for (unsigned long i = 0; i < count; ++i) {
    // The property is a list of types in order of preference; a dialog type anywhere in it is
    // enough.
    if (static_cast<Atom>(atoms[i]) == dialog) return true;
  }
  return false;
}

bool XServer::HasInputFocus(::Window w) {
  ::Window focus = None;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  // None and PointerRoot are special values and not windows, so they must not reach XQueryTree.
  // The climb goes from the focused window upwards because a toolkit may give the focus to a child
  // of the window asked about.
  while (focus != None && focus != PointerRoot) {
    if (focus == w) return true;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display_, focus, &root, &parent, &children, &n)) return false;
    if (children) XFree(children);
    if (focus == root) return false;
    focus = parent;
  }
  return false;
}

bool XServer::PointerIsFree() {
  // The grab is only a probe: the server refuses it while another client holds the pointer. It
  // asks for no events and freezes nothing, and is given back at once, or the harness itself would
  // hold the pointer.
  const int result = XGrabPointer(display_, DefaultRootWindow(display_), False, 0, GrabModeAsync, GrabModeAsync,
                                  None, None, CurrentTime);
  if (result == GrabSuccess) XUngrabPointer(display_, CurrentTime);
  Sync();
  return result == GrabSuccess;
}

std::optional<unsigned long> XServer::UserTime(::Window w) {
  int format = 0;
  unsigned long count = 0;
  ::Window holder = w;
  const auto named = Property(display_, w, AtomOf(display_, "_NET_WM_USER_TIME_WINDOW"), XA_WINDOW, format, count);
  if (count == 1 && format == 32) holder = static_cast<::Window>(*reinterpret_cast<const long*>(named.data()));
  // The toolkit writes it on the window itself where it takes the window
  // manager not to read the other.
  for (::Window on : {holder, w}) {
    const auto time = Property(display_, on, AtomOf(display_, "_NET_WM_USER_TIME"), XA_CARDINAL, format, count);
    // Xlib sign-extends 32-bit items where long is wider, so a time past the middle of the range
    // arrives negative: 0x80000000 is read as -2147483648, and the mask turns it back into
    // 2147483648.
    if (count == 1 && format == 32) return static_cast<unsigned long>(*reinterpret_cast<const long*>(time.data())) & 0xFFFFFFFFul;
  }
  return std::nullopt;
}

Window XServer::WorkArea() {
  int format = 0;
  unsigned long count = 0;
  const auto area =
      Property(display_, DefaultRootWindow(display_), AtomOf(display_, "_NET_WORKAREA"), XA_CARDINAL, format, count);
  Window out{0, 0, 0, Width(), Height(), true};
  // The property holds four numbers for each desktop, x, y, width and height; the first desktop's
  // are used. With a bar of 24 pixels along the top of a 1024 by 768 screen they are 0, 24, 1024,
  // 744.
  if (count >= 4 && format == 32) {
    const long* v = reinterpret_cast<const long*>(area.data());
    out = Window{0, static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]),
                 true};
  }
  return out;
}

bool XServer::IsIconic(::Window w) {
  int format = 0;
  unsigned long count = 0;
  const Atom state = AtomOf(display_, "WM_STATE");
  // The property's type is the atom WM_STATE as well, hence the same atom twice. Its first item is
  // the state and an icon window may follow, so more than one item is accepted.
  const auto value = Property(display_, w, state, state, format, count);
  return count >= 1 && format == 32 && *reinterpret_cast<const long*>(value.data()) == IconicState;
}

std::pair<std::string, std::string> XServer::Class(::Window w) {
  XClassHint hint{};
  if (!XGetClassHint(display_, w, &hint)) return {};
  // Copied before the two strings, which Xlib allocated, are freed.
  std::pair<std::string, std::string> out{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
  XFree(hint.res_name);
  XFree(hint.res_class);
  return out;
}

std::vector<std::pair<int, int>> XServer::IconSizes(::Window w) {
  int format = 0;
  unsigned long count = 0;
  const auto value = Property(display_, w, AtomOf(display_, "_NET_WM_ICON"), XA_CARDINAL, format, count);
  const auto* data = reinterpret_cast<const long*>(value.data());
  std::vector<std::pair<int, int>> sizes;
  for (unsigned long i = 0; i + 1 < count;) {
    const long width = data[i], height = data[i + 1];
    sizes.emplace_back(static_cast<int>(width), static_cast<int>(height));
    // Each image is its width, its height and then one item for each pixel, with the next image
    // right behind. After a 16 by 16 image at 0 the next begins at 2 + 256 = 258.
    i += 2 + static_cast<unsigned long>(width * height);
  }
  return sizes;
}

::Window XServer::FrameOf(::Window client) {
  ::Window w = client;
  // Climbs until the parent is the root; the window reached is the frame, or the client itself
  // when nothing has reparented it. If a query fails on the way, the last window reached is the
  // answer.
  for (;;) {
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display_, w, &root, &parent, &children, &n)) return w;
    if (children) XFree(children);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
}

std::vector<::Window> XServer::MappedTopLevels() {
  std::vector<::Window> found;
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &n)) return found;
  for (unsigned int i = 0; i < n; ++i) {
    XWindowAttributes attributes{};
    // The list is a snapshot, so each child is asked again whether it is there and shown. The
    // result keeps the stacking order, the topmost window last.
    if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable) {
      found.push_back(children[i]);
    }
  }
  if (children) XFree(children);
  return found;
}

std::vector<std::uint32_t> XServer::Pixels(int x, int y, int width, int height) {
  std::vector<std::uint32_t> out;
  // The rectangle must lie wholly on the screen, or the server refuses it. The result is row by
  // row: in a rectangle 3 wide, column 2 of row 1 is at 1 * 3 + 2 = 5.
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return out;
  out.reserve(static_cast<size_t>(width) * height);
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      out.push_back(static_cast<std::uint32_t>(XGetPixel(image, col, row)) & 0xFFFFFFu);
    }
  }
  XDestroyImage(image);
  return out;
}

std::uint32_t XServer::Pixel(int x, int y) {
  const auto p = Pixels(x, y, 1, 1);
  // Pixels clears the top byte, so this value can never be a real colour; white is 0x00FFFFFF.
  return p.empty() ? 0xFFFFFFFFu : p[0];
}

void XServer::SetRootColour(std::uint32_t rgb) {
  XSetWindowBackground(display_, DefaultRootWindow(display_), rgb);
  // Setting the background paints nothing by itself; clearing the window does.
  XClearWindow(display_, DefaultRootWindow(display_));
  Sync();
}

void XServer::SetResource(const std::string& name, const std::string& value) {
  const Atom resources = XInternAtom(display_, "RESOURCE_MANAGER", False);
  const std::string line = name + ":\t" + value + "\n";
  // Appending keeps the resources set before. When a name is set twice, the later line wins as a
  // program parses the whole text.
  XChangeProperty(display_, DefaultRootWindow(display_), resources, XA_STRING, 8, PropModeAppend,
                  reinterpret_cast<const unsigned char*>(line.data()), static_cast<int>(line.size()));
  Sync();
}

std::optional<std::string> XServer::ClipboardText(std::chrono::milliseconds timeout) {
  const Atom clipboard = AtomOf(display_, "CLIPBOARD");
  const Atom utf8 = AtomOf(display_, "UTF8_STRING");
  const Atom into = AtomOf(display_, "MARVO_SCREEN_PASTE");
  if (XGetSelectionOwner(display_, clipboard) == None) return std::nullopt;
  // Never mapped: it only gives the clipboard's holder a place to write its answer.
  const ::Window paster = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(display_, clipboard, utf8, into, paster, CurrentTime);
  XFlush(display_);
  std::optional<std::string> text;
  const auto deadline = Clock::now() + timeout;
  XEvent event{};
  bool answered = false;
  while (!answered && Clock::now() < deadline) {
    // Polled, as Xlib has no wait with a time limit. Only this window's answer is taken from the
    // queue; other events stay there.
    if (XCheckTypedWindowEvent(display_, paster, SelectionNotify, &event)) {
      answered = true;
    } else {
      std::this_thread::sleep_for(5ms);
    }
  }
  // A holder that cannot give UTF-8 answers with no property, which ends as nullopt like a
  // timeout.
  if (answered && event.xselection.property == into) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts units of four bytes, so up to 4 MiB are read. Any type is accepted here
    // and checked afterwards, so text sent in pieces, which comes under another type, gives
    // nullopt.
    if (XGetWindowProperty(display_, paster, into, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        type == utf8 && format == 8) {
      text = std::string(reinterpret_cast<char*>(data), count);
    }
    if (data) XFree(data);
  }
  XDestroyWindow(display_, paster);
  Sync();
  return text;
}

::Window XServer::Desktop(std::uint32_t rgb) {
  XSetWindowAttributes attributes{};
  attributes.background_pixel = rgb;
  const ::Window w = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, static_cast<unsigned>(Width()),
                                   static_cast<unsigned>(Height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                                   CWBackPixel, &attributes);
  const Atom type = AtomOf(display_, "_NET_WM_WINDOW_TYPE_DESKTOP");
  // Set before the window is mapped, because a window manager looks at the type when it takes the
  // window on. An Atom is as wide as a long, as items of format 32 must be.
  XChangeProperty(display_, w, AtomOf(display_, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  XMapWindow(display_, w);
  Sync();
  return w;
}

::Window XServer::CoverWith(int x, int y, int width, int height, std::uint32_t rgb) {
  XSetWindowAttributes attributes{};
  // Keeps the window manager from framing or placing the window, so it covers exactly the
  // rectangle asked for.
  attributes.override_redirect = True;
  attributes.background_pixel = rgb;
  const ::Window w = XCreateWindow(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display_, w);
  Sync();
  return w;
}

void XServer::Destroy(::Window w) {
  XDestroyWindow(display_, w);
  Sync();
}

}  // namespace screen
