#include "XServer.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "XProperties.h"

namespace screen {

namespace {

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// One line from the pipe a child reports on, such as a display number or a
// bus address, without its newline; nullopt when none came in time.
std::optional<std::string> ReadLine(int fd, std::chrono::milliseconds timeout) {
  std::string text;
  pollfd pfd{fd, POLLIN, 0};
  const auto deadline = Clock::now() + timeout;
  while (text.find('\n') == std::string::npos && Clock::now() < deadline) {
    if (poll(&pfd, 1, 200) > 0) {
      char buffer[256];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
  }
  if (text.find('\n') == std::string::npos) return std::nullopt;
  return text.substr(0, text.find('\n'));
}

// Set in the bus daemon's environment; whatever the bus starts inherits it,
// which finds those services even once they have left the daemon's process
// group (fusermount3, run by the document portal, makes a session of its own).
constexpr const char* kBusMarker = "MARVO_SCREEN_BUS";

// Processes still running (zombies left aside) that are in the process group
// or whose environment holds the entry ("NAME=value").
std::vector<pid_t> LiveProcessesOf(pid_t group, const std::string& entry) {
  std::vector<pid_t> found;
  std::error_code e;
  for (const auto& dir : std::filesystem::directory_iterator("/proc", e)) {
    const std::string name = dir.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream statFile(dir.path() / "stat");
    std::string stat;
    if (!std::getline(statFile, stat)) continue;
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    pid_t parent = 0, pgid = 0;
    rest >> state >> parent >> pgid;
    if (state == 'Z' || state == 'X') continue;
    bool marked = pgid == group;
    std::ifstream environ(dir.path() / "environ", std::ios::binary);
    for (std::string item; !marked && std::getline(environ, item, '\0');) marked = item == entry;
    if (marked) found.push_back(std::stoi(name));
  }
  return found;
}

// Mount points at or below the folder (the document portal mounts one in the
// runtime folder it is given).
std::vector<std::string> MountsUnder(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  std::ifstream in("/proc/self/mountinfo");
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    fields >> id >> parent >> device >> root >> point;
    if (point == folder.string() || point.rfind(folder.string() + "/", 0) == 0) found.push_back(point);
  }
  return found;
}

}  // namespace

namespace {

// How each window manager is started: on this display, with the server's
// session bus and a home of the bus's own, its session manager left out.
std::vector<std::string> ManagerCommand(WindowManager manager) {
  switch (manager) {
    case WindowManager::Openbox:
      return {"openbox", "--sm-disable"};
    case WindowManager::Mutter:
      return {"mutter", "--x11", "--sm-disable"};
    case WindowManager::Xfwm4:
      return {"xfwm4", "--compositor=off", "--sm-client-disable"};
    case WindowManager::Xfwm4Compositing:
      return {"xfwm4", "--compositor=on", "--sm-client-disable"};
    case WindowManager::Metacity:
      return {"metacity", "--sm-disable"};
    case WindowManager::IceWM:
      return {"icewm"};
    case WindowManager::Fluxbox:
      return {"fluxbox"};
    case WindowManager::Absent:
      break;
  }
  return {};
}

// Those that keep a panel of their own on the screen, and say what it leaves
// of it only once the panel shows, which may be after they manage windows.
bool KeepsAPanel(WindowManager manager) {
  return manager == WindowManager::IceWM || manager == WindowManager::Fluxbox;
}

}  // namespace

XServer::XServer(Options options) : options_(options) {
  try {
    Start();
  } catch (...) {
    Stop();
    throw;
  }
}

void XServer::Start() {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const std::string screen = std::to_string(options_.width) + "x" + std::to_string(options_.height) + "x24";
  // The write end must survive exec in the server; it is the only fd we pass.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  const std::vector<std::string> command =
      options_.server ? options_.server(fds[1])
                      : std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                                 "-nolisten", "tcp", "-noreset", "-ac"};
  server_ = std::make_unique<Process>(command, std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}});
  close(fds[1]);
  const auto number = ReadLine(fds[0], 20s);
  close(fds[0]);
  if (!number) throw std::runtime_error(command.front() + " did not start");
  name_ = ":" + *number;
  display_ = XOpenDisplay(name_.c_str());
  if (!display_) throw std::runtime_error("cannot open " + name_);
  XSetErrorHandler(IgnoreXErrors);
  SetRootColour(0x000000);
  StartSessionBus();

  if (options_.windowManager.which != WindowManager::Absent) StartWindowManager();
}

const char* NameOf(WindowManager manager) {
  switch (manager) {
    case WindowManager::Absent:
      return "none";
    case WindowManager::Openbox:
      return "openbox";
    case WindowManager::Mutter:
      return "mutter";
    case WindowManager::Xfwm4:
      return "xfwm4";
    case WindowManager::Xfwm4Compositing:
      return "xfwm4 (compositing)";
    case WindowManager::Metacity:
      return "metacity";
    case WindowManager::IceWM:
      return "icewm";
    case WindowManager::Fluxbox:
      return "fluxbox";
  }
  return "?";
}

void XServer::StartWindowManager() {
  const WindowManager which = options_.windowManager.which;
  managerLog_ = busDir_ / "manager.log";
  manager_ = std::make_unique<Process>(ManagerCommand(which),
                                       std::map<std::string, std::string>{{"DISPLAY", name_},
                                                                          {"PATH", "/usr/bin:/bin"},
                                                                          {"HOME", (busDir_ / "home").string()},
                                                                          {"XDG_RUNTIME_DIR", (busDir_ / "runtime").string()},
                                                                          {"DBUS_SESSION_BUS_ADDRESS", busAddress_},
                                                                          {"GSETTINGS_BACKEND", "memory"},
                                                                          {"LANG", "C.UTF-8"}},
                                       managerLog_.string());
  // A manager that has taken the screen names its check window on the root.
  const Atom check = AtomOf(display_, "_NET_SUPPORTING_WM_CHECK");
  if (!WaitUntil([&] {
        int format = 0;
        unsigned long count = 0;
        return !Property(display_, DefaultRootWindow(display_), check, XA_WINDOW, format, count).empty();
      })) {
    throw std::runtime_error(std::string(NameOf(which)) + " did not start: " + ManagerLog());
  }
  // Some name it before they take windows, and pass over a window asked for
  // meanwhile (openbox): it is ready once a window mapped through it shows,
  // asked for again every tenth of a second until it does (once shown, the
  // request does nothing).
  const ::Window probe = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
  const bool managing = WaitUntil([&] {
    XMapWindow(display_, probe);
    Sync();
    return WaitUntil([&] { return Geometry(probe).viewable; }, 100ms);
  });
  Destroy(probe);
  if (!managing) throw std::runtime_error(std::string(NameOf(which)) + " does not map windows: " + ManagerLog());
  // A program started before that would be placed on the whole screen.
  if (KeepsAPanel(which) && !WaitUntil([&] {
        const Window area = WorkArea();
        return area.width * area.height < Width() * Height();
      })) {
    throw std::runtime_error(std::string(NameOf(which)) + " never says what its panel leaves of the screen: " +
                             ManagerLog());
  }
}

std::string XServer::ManagerLog() const {
  if (managerLog_.empty()) return {};
  std::ifstream in(managerLog_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

unsigned long XServer::ServerTime() {
  // A property change on a window of our own comes back stamped with it.
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.event_mask = PropertyChangeMask;
  const ::Window w = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, CopyFromParent,
                                   InputOnly, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
  const Atom stamp = AtomOf(display_, "MARVO_SCREEN_TIME");
  XChangeProperty(display_, w, stamp, XA_STRING, 8, PropModeReplace, nullptr, 0);
  XEvent event{};
  XWindowEvent(display_, w, PropertyChangeMask, &event);
  XDestroyWindow(display_, w);
  Sync();
  return event.xproperty.time;
}

XServer::~XServer() { Stop(); }

void XServer::KillServer() {
  if (display_) XCloseDisplay(display_);
  display_ = nullptr;
  manager_.reset();
  if (server_) server_->Kill();
}

void XServer::Stop() {
  if (display_) XCloseDisplay(display_);
  display_ = nullptr;
  manager_.reset();
  EndSessionBus();
  server_.reset();
}

void XServer::StartSessionBus() {
  char pattern[] = "/tmp/marvo-bus-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  busDir_ = pattern;
  std::filesystem::create_directories(busDir_ / "home");
  std::filesystem::create_directories(busDir_ / "runtime");
  std::filesystem::permissions(busDir_ / "runtime", std::filesystem::perms::owner_all);
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  // The services it starts (the accessibility bus among them) get this
  // environment: this display, and a home and runtime folder of the bus's own.
  bus_ = std::make_unique<Process>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--address=unix:dir=" + busDir_.string(),
                               "--print-address=" + std::to_string(fds[1])},
      std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"},
                                         {"HOME", (busDir_ / "home").string()},
                                         {"XDG_RUNTIME_DIR", (busDir_ / "runtime").string()},
                                         {"DISPLAY", name_},
                                         {kBusMarker, busDir_.string()}},
      (busDir_ / "bus.log").string());
  close(fds[1]);
  const auto address = ReadLine(fds[0], 20s);
  close(fds[0]);
  if (!address || address->empty()) throw std::runtime_error("the session bus did not start");
  busAddress_ = *address;
}

void XServer::EndSessionBus() {
  if (busDir_.empty()) return;
  const std::string marker = std::string(kBusMarker) + "=" + busDir_.string();
  if (bus_) {
    // Asked to stop first, so that the services end as they would at the end
    // of a session: the document portal's helper then unmounts its folder.
    const pid_t group = bus_->Pid();
    kill(-group, SIGTERM);
    bus_->Wait(3s);
    WaitUntil([&] { return LiveProcessesOf(group, marker).empty(); }, 5s);
    // Whatever is left, in the group or out of it, is killed.
    for (int pass = 0; pass < 5; ++pass) {
      const auto left = LiveProcessesOf(group, marker);
      if (left.empty()) break;
      for (pid_t pid : left) kill(pid, SIGKILL);
      WaitUntil([&] { return LiveProcessesOf(group, marker).empty(); }, 3s);
    }
    bus_.reset();
  }
  // A mount whose helper was killed outlives it; detached, the folder goes.
  for (const std::string& point : MountsUnder(busDir_)) {
    if (umount2(point.c_str(), MNT_DETACH) != 0) {
      Process unmount({"fusermount3", "-u", "-z", point}, {{"PATH", "/usr/bin:/bin"}});
      unmount.Wait(10s);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(busDir_, ignored);
  busDir_.clear();
}

void XServer::Sync() { XSync(display_, False); }

}  // namespace screen
