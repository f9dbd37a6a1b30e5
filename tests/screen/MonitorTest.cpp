// The reader on a desktop of two monitors: it opens where the desktop opens
// new windows, centred in the work area of the monitor that holds the
// pointer, and so does the message it brings up before its window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "NestedMutter.h"
#include "Reader.h"
#include "TwoMonitors.h"
#include "ViewOnScreen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace screen {
namespace {

// Every monitor of the desktop: 1280 x 1024, without panels, so its work area
// is the whole of it.
std::vector<Window> CheckedMonitors(TwoMonitorServer& desktop) {
  const auto monitors = desktop.Monitors();
  EXPECT_EQ(monitors.size(), 2u) << desktop.Log();
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    EXPECT_EQ(monitors[i].x, static_cast<int>(i) * TwoMonitorServer::kMonitorWidth);
    EXPECT_EQ(monitors[i].y, 0);
    EXPECT_EQ(monitors[i].width, TwoMonitorServer::kMonitorWidth);
    EXPECT_EQ(monitors[i].height, TwoMonitorServer::kMonitorHeight);
  }
  return monitors;
}

// The pointer put well inside the monitor, away from where a window centred
// on it goes.
void PointerOn(XServer& x, const Window& monitor) { x.MovePointer(monitor.x + 100, monitor.y + 100); }

bool FrameCentredOn(XServer& x, ::Window w, const Window& monitor, Window& frame, int slack = 0) {
  frame = x.Geometry(x.FrameOf(w));
  return std::abs(frame.x - (monitor.x + (monitor.width - frame.width) / 2)) <= slack &&
         std::abs(frame.y - (monitor.y + (monitor.height - frame.height) / 2)) <= slack;
}

void OpensOnThePointersMonitor(WindowManager manager) {
  TwoMonitorServer desktop(manager);
  XServer& x = desktop.X();
  const auto monitors = CheckedMonitors(desktop);
  ASSERT_EQ(monitors.size(), 2u);
  // The monitor that is not the primary one first: a window opened on the
  // primary monitor whatever the user works on shows there.
  for (const Window& monitor : {monitors[1], monitors[0]}) {
    SCOPED_TRACE("the pointer on the monitor at " + std::to_string(monitor.x) + "," + std::to_string(monitor.y));
    PointerOn(x, monitor);
    Installation install;
    auto reader = install.Start(&x);
    const auto w = WaitForMainWindow(x, reader->Pid());
    ASSERT_TRUE(w) << install.Stderr() << x.ManagerLog();
    Window frame;
    EXPECT_TRUE(WaitUntil([&] { return FrameCentredOn(x, w->id, monitor, frame); }, 5s))
        << "the window's frame is at " << frame.x << "," << frame.y << " (" << frame.width << " x "
        << frame.height << ")";
    EXPECT_EQ(frame.width, 528);
    EXPECT_EQ(frame.height, 332);
    EXPECT_TRUE(WaitForColourAt(x, *w, 20, 44, kSamplePageColour)) << "the page is not shown";
    x.RequestClose(w->id);
    EXPECT_EQ(reader->Wait(10s), 0);
  }
}

// One test each, so that each has the whole of a test's time.
TEST(OnTwoMonitors, UnderOpenboxTheWindowOpensCentredOnTheMonitorWithThePointer) {
  OpensOnThePointersMonitor(WindowManager::Openbox);
}
TEST(OnTwoMonitors, UnderMutterTheWindowOpensCentredOnTheMonitorWithThePointer) {
  OpensOnThePointersMonitor(WindowManager::Mutter);
}

// Without its document the reader says so first; the box and then the
// window both open centred in the work area of the monitor the user works
// on: the second monitor, then the primary one with a panel along its top.
TEST(OnTwoMonitors, TheMissingDocumentsMessageAndThenTheWindowOpenOnTheMonitorWithThePointer) {
  TwoMonitorServer desktop(WindowManager::Openbox);
  XServer& x = desktop.X();
  const auto monitors = CheckedMonitors(desktop);
  ASSERT_EQ(monitors.size(), 2u);
  constexpr int kPanel = 40;
  for (const bool withPanel : {false, true}) {
    const Window& monitor = withPanel ? monitors[0] : monitors[1];
    Window area = monitor;
    if (withPanel) {
      desktop.PanelAtTopOf(monitor, kPanel);
      ASSERT_TRUE(WaitUntil([&] { return x.WorkArea().y == kPanel; }, 5s)) << "the panel is not kept clear";
      area.y += kPanel;
      area.height -= kPanel;
    }
    SCOPED_TRACE(std::string("the pointer on the monitor at ") + std::to_string(monitor.x) +
                 (withPanel ? ", with a panel" : ""));
    PointerOn(x, area);
    Installation install(std::map<std::string, std::string>{});  // no Data/ at all
    auto reader = install.Start(&x);
    const auto dialog = WaitForDialog(x, reader->Pid());
    ASSERT_TRUE(dialog) << install.Stderr();
    // The box is put right, frame and all, once the window manager has
    // framed it; its halves may differ by a pixel.
    Window frame;
    EXPECT_TRUE(WaitUntil([&] { return FrameCentredOn(x, dialog->id, area, frame, 1); }, 5s))
        << "the box's frame is at " << frame.x << "," << frame.y << " (" << frame.width << " x " << frame.height
        << ")";
    ASSERT_TRUE(WaitUntil([&] { return x.Geometry(dialog->id).viewable && x.HasInputFocus(dialog->id); }, 10s))
        << "the message does not have the keyboard";
    x.KeyTap("Return");
    const auto w = WaitForMainWindow(x, reader->Pid());
    ASSERT_TRUE(w) << install.Stderr();
    EXPECT_TRUE(WaitUntil([&] { return FrameCentredOn(x, w->id, area, frame); }, 5s))
        << "the window's frame is at " << frame.x << "," << frame.y;
    x.RequestClose(w->id);
    EXPECT_EQ(reader->Wait(10s), 0);
  }
}

// The reader as an X client of mutter's XWayland.
std::unique_ptr<Process> StartOnXWayland(Installation& install, XServer& x, const NestedMutter& mutter) {
  Installation::StartOptions start;
  for (const auto& [name, value] : mutter.ClientEnvironment()) start.env[name] = value;
  for (const auto& [name, value] : mutter.X11ClientEnvironment()) start.env[name] = value;
  start.env["WAYLAND_DISPLAY"] = std::nullopt;
  return install.Start(&x, start);
}

// Mutter nested in a private X server with two monitors side by side, each
// 800 x 600, whose XWayland knows the pointer only over its own windows. The
// case is run with the pointer on the second monitor and then the first,
// each time after a click on mutter's desktop there: mutter follows the
// pointer by what it is handed while over its own window.
void OnEachMonitorOfMutter(const std::function<void(XServer&, const NestedMutter&, const Window& monitor)>& run) {
  XServer x(XServer::Options{.width = 1600, .height = 600});
  NestedMutter mutter(x, NestedMutter::Options{.xwayland = true, .monitors = 2});
  for (const int monitorX : {800, 0}) {
    SCOPED_TRACE("the pointer on the monitor at " + std::to_string(monitorX));
    const Window monitor{.x = monitorX, .y = 0, .width = 800, .height = 600};
    ClickAt(x, monitor.x + 100, monitor.y + 100);
    run(x, mutter, monitor);
    if (testing::Test::HasFatalFailure()) return;
  }
}

// As a client of mutter's XWayland, mutter puts the window on the monitor
// with the pointer, and the program centres it there. The window is found
// on the outer server's screen by its view, with the pointer kept on the
// monitor it was put on.
TEST(OnTwoMonitors, ThroughMuttersXWaylandTheWindowOpensCentredOnTheMonitorWithThePointer) {
  OnEachMonitorOfMutter([](XServer& x, const NestedMutter& mutter, const Window& monitor) {
    Installation install(TwoPages());
    auto reader = StartOnXWayland(install, x, mutter);
    const std::pair parked{monitor.x + monitor.width - 1, monitor.height - 1};
    auto w = WaitForView(x, kFirstPage, 30s, parked);
    ASSERT_TRUE(w) << install.Stderr() << mutter.Log();
    // Mutter first puts it beside whatever is there; the program then takes
    // its centred place on that monitor.
    EXPECT_TRUE(WaitUntil([&] {
      w = FindByView(x, kFirstPage, parked);
      return w && w->x == monitor.x + (monitor.width - 528) / 2 && w->y == (monitor.height - 332) / 2;
    }, 3s)) << "the window is at " << (w ? w->x : -1) << "," << (w ? w->y : -1) << "\n" << install.Stderr();
    ASSERT_TRUE(w);
    ClickAt(x, w->x + 450, w->y + 20);
    EXPECT_EQ(reader->Wait(10s), 0) << install.Stderr();
  });
}

// A connection of the test's own to mutter's XWayland.
std::unique_ptr<Display, decltype(&XCloseDisplay)> OpenXWayland(const NestedMutter& mutter) {
  const auto env = mutter.X11ClientEnvironment();
  const char* saved = getenv("XAUTHORITY");
  const std::string savedAuthority = saved ? saved : "";
  setenv("XAUTHORITY", env.at("XAUTHORITY").c_str(), 1);
  Display* dpy = XOpenDisplay(env.at("DISPLAY").c_str());
  if (saved) setenv("XAUTHORITY", savedAuthority.c_str(), 1); else unsetenv("XAUTHORITY");
  return {dpy, &XCloseDisplay};
}

// The client windows mutter manages on its XWayland, as its own X server
// places them.
std::vector<Window> XWaylandClients(Display* dpy) {
  std::vector<Window> found;
  const ::Window root = DefaultRootWindow(dpy);
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, root, XInternAtom(dpy, "_NET_CLIENT_LIST", False), 0, 1024, False, XA_WINDOW, &type,
                         &format, &count, &after, &data) == Success && data) {
    const auto* ids = reinterpret_cast<const ::Window*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      XWindowAttributes a;
      int rx = 0, ry = 0;
      ::Window child;
      if (!XGetWindowAttributes(dpy, ids[i], &a) || a.map_state != IsViewable) continue;
      XTranslateCoordinates(dpy, ids[i], root, 0, 0, &rx, &ry, &child);
      found.push_back(Window{.id = ids[i], .x = rx, .y = ry, .width = a.width, .height = a.height, .viewable = true});
    }
    XFree(data);
  }
  return found;
}

// Without its document the reader says so first: the box too opens on the
// monitor with the pointer, centred in it. Where it is is read from mutter's
// XWayland itself.
TEST(OnTwoMonitors, ThroughMuttersXWaylandTheMissingDocumentsMessageOpensOnTheMonitorWithThePointer) {
  OnEachMonitorOfMutter([](XServer& x, const NestedMutter& mutter, const Window& monitor) {
    const auto xwayland = OpenXWayland(mutter);
    ASSERT_TRUE(xwayland) << "the test cannot reach mutter's XWayland";
    Installation install(std::map<std::string, std::string>{});  // no Data/ at all
    auto reader = StartOnXWayland(install, x, mutter);
    Window box;
    const auto centred = [&] {
      const auto clients = XWaylandClients(xwayland.get());
      if (clients.size() != 1) return false;
      box = clients[0];
      // Mutter's frame is centred, and its title bar is above the box.
      const int below = box.y - (monitor.y + (monitor.height - box.height) / 2);
      return std::abs(box.x - (monitor.x + (monitor.width - box.width) / 2)) <= 1 && below >= 0 && below <= 40;
    };
    // Mutter's own place comes first; the program's move may follow it.
    EXPECT_TRUE(WaitUntil(centred, 15s) && StaysTrue(centred, 700ms)) << "the box is at " << box.x << "," << box.y << " (" << box.width << " x "
                                         << box.height << ")\n" << install.Stderr();
    reader->Kill();
    reader->Wait(10s);
  });
}

}  // namespace
}  // namespace screen
