#include "TwoMonitors.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>
#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdlib>

#include <fstream>
#include <stdexcept>
#include <string>

namespace screen {
namespace {

// Each output is given a monitor with one mode and its place; the second is
// switched on though nothing is plugged into it, which the dummy driver then
// reports as connected.
constexpr const char* kConfiguration = R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Monitor"
  Identifier "left"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1280x1024" 108.00 1280 1328 1440 1688 1024 1025 1028 1066 +hsync +vsync
  Option "PreferredMode" "1280x1024"
  Option "Position" "0 0"
  Option "Primary" "true"
EndSection
Section "Monitor"
  Identifier "right"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1280x1024" 108.00 1280 1328 1440 1688 1024 1025 1028 1066 +hsync +vsync
  Option "PreferredMode" "1280x1024"
  Option "Position" "1280 0"
  Option "Enable" "true"
EndSection
Section "Device"
  Identifier "card"
  Driver "dummy"
  VideoRam 64000
  Option "Monitor-DUMMY0" "left"
  Option "Monitor-DUMMY1" "right"
EndSection
Section "Screen"
  Identifier "screen"
  Device "card"
  Monitor "left"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 2560 1024
  EndSubSection
EndSection
)";

}  // namespace

TwoMonitorServer::TwoMonitorServer(WindowManagerChoice manager) {
  char pattern[] = "/tmp/marvo-xorg-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  std::filesystem::create_directories(folder_ / "xorg.conf.d");
  std::ofstream(folder_ / "xorg.conf") << kConfiguration;
  const auto command = [folder = folder_](int displayFd) {
    // -sharevts and -novtswitch: the server takes no console of its own and
    // switches none; -keeptty: it stays in the test's session.
    return std::vector<std::string>{"Xorg", "-displayfd", std::to_string(displayFd),
                                    "-config", (folder / "xorg.conf").string(),
                                    "-configdir", (folder / "xorg.conf.d").string(),
                                    "-logfile", (folder / "Xorg.log").string(),
                                    "-noreset", "-nolisten", "tcp", "-ac", "-sharevts", "-novtswitch", "-keeptty"};
  };
  try {
    x_ = std::make_unique<XServer>(XServer::Options{.width = 2 * kMonitorWidth,
                                                    .height = kMonitorHeight,
                                                    .windowManager = manager,
                                                    .server = command});
  } catch (const std::exception& error) {
    const std::string log = Log();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    throw std::runtime_error(std::string(error.what()) + "\n" + log);
  }
}

TwoMonitorServer::~TwoMonitorServer() {
  const std::string number = x_ ? x_->DisplayName().substr(1) : "";
  const pid_t server = x_ ? x_->ServerPid() : 0;
  x_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
  // A server that had to be killed, slow to end on a busy machine, leaves its
  // lock and socket behind; once its process is gone they are nobody's.
  // Only a lock that names the server started here is its.
  if (number.empty() || server <= 0) return;
  const std::filesystem::path lock = "/tmp/.X" + number + "-lock";
  const pid_t owner = static_cast<pid_t>(std::atol(ReadFile(lock).c_str()));
  if (owner == server && kill(owner, 0) != 0 && errno == ESRCH) {
    std::filesystem::remove(lock, ignored);
    std::filesystem::remove("/tmp/.X11-unix/X" + number, ignored);
  }
}

std::vector<Window> TwoMonitorServer::Monitors() {
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(x_->Dpy(), DefaultRootWindow(x_->Dpy()), True, &count);
  std::vector<Window> out;
  for (int i = 0; i < count; ++i) {
    const Window monitor{0, monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height, true};
    if (monitors[i].primary) {
      out.insert(out.begin(), monitor);
    } else {
      out.push_back(monitor);
    }
  }
  if (monitors) XRRFreeMonitors(monitors);
  return out;
}

::Window TwoMonitorServer::PanelAtTopOf(const Window& monitor, int height) {
  Display* d = x_->Dpy();
  XSetWindowAttributes attributes{};
  attributes.background_pixel = 0x404040;
  const ::Window w = XCreateWindow(d, DefaultRootWindow(d), monitor.x, monitor.y, static_cast<unsigned>(monitor.width),
                                   static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                   CWBackPixel, &attributes);
  const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  // Left, right, top and bottom, then where along each edge.
  const long strut[12] = {0, 0, height, 0, 0, 0, 0, 0, monitor.x, monitor.x + monitor.width - 1, 0, 0};
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(strut), 12);
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(strut), 4);
  XMapWindow(d, w);
  x_->Sync();
  return w;
}

std::string TwoMonitorServer::Log() const { return ReadFile(folder_ / "Xorg.log"); }

}  // namespace screen
