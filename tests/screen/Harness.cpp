/*
 * Gives a test a screen of its own: starts an X server, a session bus and, if asked for, a window
 * manager as child processes, then drives and inspects them over one X connection. XServer brings
 * these up in that order, since the bus needs the display's name and the manager needs both, and
 * Stop takes them down again. Installation copies the built program into a temporary folder and
 * starts it against that server through Process, which the nested compositors use too. Waiting is
 * mostly polling a condition up to a deadline, because the watched programs change state on their
 * own.
 */
#include "Harness.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifndef MARVO_VIEWER_PATH
#error "MARVO_VIEWER_PATH must name the built program"
#endif

namespace screen {

namespace {

// Xlib's default handler ends the whole program on a protocol error. Windows of other clients can
// vanish between two requests made here, so errors are swallowed and callers go by return values
// instead.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// Follows the shell's convention: a normal exit gives its code, a death by signal 128 plus the
// signal's number, so SIGKILL (9) gives 137. A status that is neither gives nullopt.
std::optional<int> Decode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

Atom AtomOf(Display* d, const char* name) { return XInternAtom(d, name, False); }

// Reads a property from its start, up to 4096 32-bit units, and returns the bytes as Xlib lays
// them out. A missing window or property gives an empty result with a count of 0, and so does a
// property of another type, although format may then be set. Callers therefore look at count, and
// mostly at format, before they read the bytes as numbers.
std::vector<unsigned char> Property(Display* d, ::Window w, Atom property, Atom type, int& format,
                                    unsigned long& count) {
  Atom actualType = None;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  count = 0;
  format = 0;
  if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actualType, &format, &count, &remaining,
                         &data) != Success ||
      !data) {
    return {};
  }
  // Xlib hands out items of format 32 as C longs, which take 8 bytes each on 64-bit Linux: two
  // such items make 16 bytes here, not 8. That is why callers read the result as long.
  const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
  std::vector<unsigned char> out(data, data + count * unit);
  XFree(data);
  return out;
}

// One line from the pipe a child reports on, such as a display number or a
// bus address, without its newline; nullopt when none came in time.
std::optional<std::string> ReadLine(int fd, std::chrono::milliseconds timeout) {
  std::string text;
  pollfd pfd{fd, POLLIN, 0};
  const auto deadline = Clock::now() + timeout;
  // poll returns at least every 200 ms, so the deadline is looked at even when the child stays
  // silent. The line may arrive in pieces, which are gathered until the newline is there.
  while (text.find('\n') == std::string::npos && Clock::now() < deadline) {
    if (poll(&pfd, 1, 200) > 0) {
      char buffer[256];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      // A count of 0 means that no write end is open any more, as when the child died before it
      // reported; waiting on would bring nothing.
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
  }
  // Text without its newline counts as no answer, so a number or address that was cut off is not
  // taken for a whole one.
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
    // The name in the second field may itself hold spaces and parentheses, so the fields are
    // counted from the last ')'. For "42 (a) b) S 1 40" the rest is "S 1 40": state S, parent 1,
    // group 40.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    pid_t parent = 0, pgid = 0;
    rest >> state >> parent >> pgid;
    if (state == 'Z' || state == 'X') continue;
    bool marked = pgid == group;
    std::ifstream environ(dir.path() / "environ", std::ios::binary);
    // The entries in environ are separated by null bytes. A file that may not be read yields no
    // items, which leaves the process group as the only test.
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
    // The added slash keeps out neighbours whose names merely begin alike: for /tmp/a, /tmp/a/doc
    // matches and /tmp/ab does not.
    if (point == folder.string() || point.rfind(folder.string() + "/", 0) == 0) found.push_back(point);
  }
  return found;
}

}  // namespace

// Tests the condition before it looks at the clock, so the condition runs at least once even with
// a timeout of zero, which Running relies on. A slow condition can overrun the timeout, since the
// clock is read only between calls.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

// The counterpart of WaitUntil: the first false sample ends it, and success needs a true sample at
// or after the end. The condition is sampled about every 20 ms, so a shorter lapse between two
// samples goes unseen.
bool StaysTrue(const std::function<bool()>& condition, std::chrono::milliseconds duration) {
  const auto end = Clock::now() + duration;
  for (;;) {
    if (!condition()) return false;
    if (Clock::now() >= end) return true;
    std::this_thread::sleep_for(20ms);
  }
}

void HumanPause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

// Finds out by trying it in a forked child, so the new namespace and its mounts vanish with the
// child and the caller's /tmp stays as it was. The static keeps the answer, so the trial runs once
// per test program.
bool PrivateTmp::Possible() {
  static const bool possible = [] {
    const pid_t trial = fork();
    if (trial < 0) return false;
    // Everything the private /tmp takes: a mount namespace of its own, whose
    // mounts do not go back out (which fails where / is no mount point, as
    // in a plain chroot), and a mount over /tmp.
    if (trial == 0) {
      // _exit rather than exit, because the child holds copies of the parent's buffers and exit
      // handlers, which must not run a second time.
      _exit(unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) == 0 &&
                    mount("/tmp", "/tmp", nullptr, MS_BIND, nullptr) == 0
                ? 0
                : 1);
    }
    int status = 0;
    waitpid(trial, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }();
  return possible;
}

// Runs argv[0], looked up in the PATH that env gives, with exactly the environment in env. argv
// must hold at least the program. Only a failing fork throws; what fails later in the child shows
// as an exit code from Wait: 125 for the mounts, 126 for the working folder, 127 for the exec.
Process::Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 const std::string& stderrPath, const std::filesystem::path& cwd, const PrivateTmp* privateTmp) {
  // Made before the fork: the child only makes system calls with them.
  std::vector<std::pair<std::string, std::string>> binds;
  // The order of the binds matters. Each kept folder of the real /tmp is first bound onto a folder
  // of the same name inside the private one, and only then does the private folder cover /tmp.
  // MS_REC carries the earlier binds along, so /tmp/.X11-unix still leads to the real sockets.
  // Once /tmp is covered, the real folders could no longer be reached by their names.
  if (privateTmp && !privateTmp->folder.empty()) {
    for (const std::string& name : privateTmp->kept) {
      std::filesystem::create_directories(privateTmp->folder / name);
      binds.emplace_back("/tmp/" + name, (privateTmp->folder / name).string());
    }
    binds.emplace_back(privateTmp->folder.string(), "/tmp");
  }
  // These come last, so their paths, source and target alike, are looked up with the private /tmp
  // already in place.
  if (privateTmp) binds.insert(binds.end(), privateTmp->over.begin(), privateTmp->over.end());
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The child leads a process group of its own, which lets Kill reach it and what it starts
    // through the negative pid, without touching the test itself.
    setpgid(0, 0);
    if (privateTmp) {
      // Mounts from outside still reach in; those made here stay here.
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0) _exit(125);
      for (const auto& [from, to] : binds) {
        if (mount(from.c_str(), to.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) _exit(125);
      }
    }
    clearenv();
    for (const auto& [key, value] : env) setenv(key.c_str(), value.c_str(), 1);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    // Without a path, standard error stays the test's own. The file is emptied at each start and
    // opened before the chdir, so a relative path counts from the test's working folder.
    if (!stderrPath.empty()) {
      const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, STDERR_FILENO);
    }
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // The same call as in the child, since either side may run first: a Kill right after the
  // constructor must already find the group. It fails if the child has reached its exec, but then
  // the child has made the group itself.
  setpgid(pid_, pid_);
}

Process::~Process() { Kill(); }

// A child can be reaped only once, so the decoded status is kept and later calls answer from
// status_. nullopt means that no end was seen within the timeout.
std::optional<int> Process::Wait(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  WaitUntil(
      [this] {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = Decode(status);
        return status_.has_value();
      },
      timeout);
  return status_;
}

// Wait with a zero timeout still polls once, so this also reaps a child that has just ended.
bool Process::Running() { return !Wait(0ms).has_value(); }

// Asks the group to end with SIGTERM, gives the child 3 seconds, then uses SIGKILL and blocks
// until it is reaped. A child whose end was already seen skips to the signal for the rest of its
// group.
void Process::Kill() {
  if (pid_ <= 0) return;
  if (!status_) {
    kill(-pid_, SIGTERM);
    if (!Wait(3s)) {
      kill(-pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      status_ = Decode(status);
    }
  }
  // Whatever else the process started in its group goes with it.
  kill(-pid_, SIGKILL);
}

// A constructor that throws does not get its destructor run, so Stop is called here to end
// whatever Start had brought up before it failed.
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
  // -displayfd lets Xvfb pick a free display number and write it to the pipe once it is ready, so
  // tests can run side by side without agreeing on numbers. -noreset keeps the root window's
  // properties when the last client leaves, and -ac admits clients of other users, such as a sway
  // run as nobody. A server command of the caller's own gets the same descriptor and must report
  // its number on it in the same way.
  const std::vector<std::string> command =
      options_.server ? options_.server(fds[1])
                      : std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                                 "-nolisten", "tcp", "-noreset", "-ac"};
  server_ = std::make_unique<Process>(command, std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}});
  // The parent's copy of the write end has to go. While it is open, ReadLine cannot see the end of
  // the pipe, and a server that died at once would cost the full 20 seconds.
  close(fds[1]);
  const auto number = ReadLine(fds[0], 20s);
  close(fds[0]);
  if (!number) throw std::runtime_error(command.front() + " did not start");
  // The server writes the bare number: "99" becomes ":99".
  name_ = ":" + *number;
  display_ = XOpenDisplay(name_.c_str());
  if (!display_) throw std::runtime_error("cannot open " + name_);
  // This handler holds for the whole process, not just for this connection.
  XSetErrorHandler(IgnoreXErrors);
  SetRootColour(0x000000);
  StartSessionBus();

  if (options_.windowManager.which != WindowManager::Absent) StartWindowManager();
}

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
    // Start leaves StartWindowManager out for Absent, so the empty command is not run.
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
  // A value without a case gives "?". Leaving out a default lets the compiler warn when a manager
  // is added without a name.
  return "?";
}

// Waits in up to three stages, each of which throws with the manager's log when it does not come
// about: the manager announces itself, it maps a window, and, if it keeps a panel, it publishes a
// work area smaller than the screen. The bus must be up already, as its folder holds the log and
// its address is passed on.
void XServer::StartWindowManager() {
  const WindowManager which = options_.windowManager.which;
  managerLog_ = busDir_ / "manager.log";
  // The memory backend keeps GSettings from loading or storing settings on disk, so a run does not
  // depend on an earlier one.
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
  // asked for again until it does.
  const ::Window probe = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
  const bool managing = WaitUntil([&] {
    // With a manager on the root window, XMapWindow only turns into a request to it, and the
    // window becomes viewable when the manager maps it in turn. A viewable probe therefore shows
    // that the manager is at work.
    XMapWindow(display_, probe);
    Sync();
    return WaitUntil([&] { return Geometry(probe).viewable; }, 500ms);
  });
  // Comes before the result is looked at, so the probe goes on failure too.
  Destroy(probe);
  if (!managing) throw std::runtime_error(std::string(NameOf(which)) + " does not map windows: " + ManagerLog());
  // A program started before that would be placed on the whole screen.
  if (KeepsAPanel(which) && !WaitUntil([&] {
        const Window area = WorkArea();
        // WorkArea gives the whole screen while the manager has said nothing, so a smaller area
        // shows that the panel has been counted: on 800x600 a panel 30 high leaves 800 * 570 =
        // 456000 of 480000.
        return area.width * area.height < Width() * Height();
      })) {
    throw std::runtime_error(std::string(NameOf(which)) + " never says what its panel leaves of the screen: " +
                             ManagerLog());
  }
}

// Empty when no manager was started.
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
  // Input-only, outside the screen and left unmapped, so neither the picture nor the window
  // manager is disturbed.
  const ::Window w = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, CopyFromParent,
                                   InputOnly, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
  const Atom stamp = AtomOf(display_, "MARVO_SCREEN_TIME");
  // Even writing an empty value raises PropertyNotify, whose time is the server's clock in
  // milliseconds. The event was selected when the window was made, so it cannot be missed, and
  // XWindowEvent blocks until it comes.
  XChangeProperty(display_, w, stamp, XA_STRING, 8, PropModeReplace, nullptr, 0);
  XEvent event{};
  XWindowEvent(display_, w, PropertyChangeMask, &event);
  XDestroyWindow(display_, w);
  Sync();
  return event.xproperty.time;
}

XServer::~XServer() { Stop(); }

// Ends the server while this object lives on. The connection is closed first, because Xlib ends
// the whole program when it finds its connection broken. display_ stays null afterwards, so
// methods that talk to the server may no longer be called; the session bus runs on until Stop.
void XServer::KillServer() {
  if (display_) XCloseDisplay(display_);
  display_ = nullptr;
  manager_.reset();
  if (server_) server_->Kill();
}

// Also runs after a Start that failed halfway and after KillServer, so each step accepts that its
// part is absent. The bus goes before the server, because its services were given this display and
// may be clients of it.
void XServer::Stop() {
  if (display_) XCloseDisplay(display_);
  display_ = nullptr;
  manager_.reset();
  EndSessionBus();
  server_.reset();
}

void XServer::StartSessionBus() {
  // mkdtemp writes the chosen name into this array, so it cannot be a string literal. The folder
  // it makes is open to its owner alone.
  char pattern[] = "/tmp/marvo-bus-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  // Set before the steps that can still fail, because EndSessionBus takes a busDir_ that is not
  // empty as the sign that there is something to clear up.
  busDir_ = pattern;
  std::filesystem::create_directories(busDir_ / "home");
  std::filesystem::create_directories(busDir_ / "runtime");
  std::filesystem::permissions(busDir_ / "runtime", std::filesystem::perms::owner_all);
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // Only the read end is closed on exec; the daemon inherits the write end and learns its number
  // from --print-address.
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
  // With unix:dir= the daemon picks a socket name in the folder itself, so the address is known
  // only from what it prints.
  const auto address = ReadLine(fds[0], 20s);
  close(fds[0]);
  if (!address || address->empty()) throw std::runtime_error("the session bus did not start");
  busAddress_ = *address;
}

void XServer::EndSessionBus() {
  if (busDir_.empty()) return;
  // The same entry the daemon was started with. The folder's name is unique, so a process that
  // carries it stems from this bus.
  const std::string marker = std::string(kBusMarker) + "=" + busDir_.string();
  if (bus_) {
    // Asked to stop first, so that the services end as they would at the end
    // of a session: the document portal's helper then unmounts its folder.
    const pid_t group = bus_->Pid();
    kill(-group, SIGTERM);
    // Reaps the daemon; the scan after it is for the services, which are not children of the test.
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
    // Unmounting comes before remove_all, which would otherwise descend into the mounted folder.
    // umount2 needs rights that an ordinary user lacks; fusermount3 lets a user detach a FUSE
    // mount of their own, and -z does so even while it is busy.
    if (umount2(point.c_str(), MNT_DETACH) != 0) {
      Process unmount({"fusermount3", "-u", "-z", point}, {{"PATH", "/usr/bin:/bin"}});
      unmount.Wait(10s);
    }
  }
  // Errors are passed over, as this also runs from the destructor, which must not throw. Clearing
  // busDir_ afterwards turns a second call into nothing.
  std::error_code ignored;
  std::filesystem::remove_all(busDir_, ignored);
  busDir_.clear();
}

// Sends what Xlib has buffered and waits until the server has worked through it; False keeps the
// events queued. It says nothing about other clients: the window manager or the program may react
// only later, so their effects have to be waited for.
void XServer::Sync() { XSync(display_, False); }

// A window that no longer exists comes back with its id and the defaults for the rest.
Window XServer::Geometry(::Window w) {
  Window out;
  out.id = w;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display_, w, &attributes)) return out;
  ::Window child = 0;
  // The attributes give a position relative to the parent, which may be a frame, so the window's
  // own origin is translated to the root instead. A client at (4, 24) in a frame at (100, 50)
  // comes out at (104, 74).
  XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &out.x, &out.y, &child);
  out.width = attributes.width;
  out.height = attributes.height;
  // Viewable asks for mapped ancestors as well: a mapped client in an unmapped frame does not
  // count.
  out.viewable = attributes.map_state == IsViewable;
  return out;
}

std::optional<ProcessInfo> ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return std::nullopt;
  // The first '(' and the last ')' enclose the name, which may hold parentheses of its own.
  const auto open = stat.find('('), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 2 > stat.size()) return std::nullopt;
  ProcessInfo info;
  info.pid = pid;
  info.name = stat.substr(open + 1, close - open - 1);
  // The fields after the name, from the third on: state, parent, group, ...
  std::istringstream rest(stat.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  // fields[0] is the third field of the line, so index n is field n + 3. The processor time is the
  // sum of user and system time, fields 14 and 15 at indexes 11 and 12, and the start is field 22
  // at index 19; hence at least 20 entries.
  if (fields.size() < 20) return std::nullopt;
  info.state = fields[0][0];
  info.parent = std::stoi(fields[1]);
  info.group = std::stoi(fields[2]);
  info.cpuTicks = std::stoull(fields[11]) + std::stoull(fields[12]);
  // Together with the pid this tells a process from a later one that was given the same number.
  info.startTicks = std::stoull(fields[19]);
  return info;
}

std::vector<ProcessInfo> AllProcesses() {
  std::vector<ProcessInfo> all;
  std::error_code e;
  for (std::filesystem::directory_iterator it("/proc", e), end; !e && it != end; it.increment(e)) {
    const std::string name = it->path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process that ended after the folder was read gives nullopt and is left out.
    if (auto info = ProcessState(std::stoi(name))) all.push_back(*info);
  }
  return all;
}

// Follows the parent links within one snapshot and leaves out root itself. With 10 the parent of
// 20 and 20 the parent of 30, root 10 gives 20 and then 30. A process whose parent has ended is
// handed to another parent by the kernel, so it can drop out of the result although root's family
// started it.
std::vector<ProcessInfo> Offspring(const std::vector<ProcessInfo>& all, pid_t root) {
  std::vector<ProcessInfo> out;
  std::vector<pid_t> frontier{root};
  while (!frontier.empty()) {
    const pid_t p = frontier.back();
    frontier.pop_back();
    for (const ProcessInfo& info : all) {
      if (info.parent == p) {
        out.push_back(info);
        frontier.push_back(info.pid);
      }
    }
  }
  return out;
}


std::vector<std::pair<pid_t, std::string>> Descendants(pid_t root) {
  std::vector<std::pair<pid_t, std::string>> out;
  for (const ProcessInfo& info : Offspring(AllProcesses(), root)) out.emplace_back(info.pid, info.name);
  return out;
}

// Held as long, the type in which Xlib delivers the pid property, so WindowsOf can look values up
// as they come.
std::set<long> ProcessAndBelow(pid_t root) {
  std::set<long> out{root};
  for (const auto& [pid, name] : Descendants(root)) out.insert(pid);
  return out;
}

// 0 means that the window carries no usable _NET_WM_PID. The number is what the client wrote about
// itself; the X server does not check it.
pid_t XServer::ProcessOf(::Window window) {
  int format = 0;
  unsigned long count = 0;
  const auto value = Property(display_, window, AtomOf(display_, "_NET_WM_PID"), XA_CARDINAL, format, count);
  return count == 1 && format == 32 ? static_cast<pid_t>(*reinterpret_cast<const long*>(value.data())) : 0;
}

// Searches the whole window tree, not just the root's children, because a reparenting window
// manager puts client windows inside frames of its own. A window belongs to pid if its _NET_WM_PID
// names that process or one below it. The list has parents before children, and siblings from the
// bottom of the stack upwards.
std::vector<Window> XServer::WindowsOf(pid_t pid) {
  std::vector<Window> found;
  // Taken once, before the walk: a process started during it is seen only by the next call.
  const std::set<long> processes = ProcessAndBelow(pid);
  const Atom pidAtom = AtomOf(display_, "_NET_WM_PID");
  std::function<void(::Window)> walk = [&](::Window w) {
    int format = 0;
    unsigned long count = 0;
    const auto value = Property(display_, w, pidAtom, XA_CARDINAL, format, count);
    if (count == 1 && format == 32 && processes.count(*reinterpret_cast<const long*>(value.data()))) {
      XWindowAttributes attributes{};
      // Input-only windows cannot show anything, so they are left out even when they carry the
      // pid.
      if (XGetWindowAttributes(display_, w, &attributes) && attributes.c_class == InputOutput) {
        found.push_back(Geometry(w));
      }
    }
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(display_, w, &root, &parent, &children, &n)) {
      for (unsigned int i = 0; i < n; ++i) walk(children[i]);
      if (children) XFree(children);
    }
  };
  walk(DefaultRootWindow(display_));
  return found;
}

// Returns the first match in the order of WindowsOf; match is asked about viewable windows only.
std::optional<Window> XServer::MappedWindowOf(pid_t pid, const std::function<bool(const Window&)>& match) {
  for (const Window& w : WindowsOf(pid)) {
    if (w.viewable && match(w)) return w;
  }
  return std::nullopt;
}

// Empty when there is no _NET_WM_NAME of type UTF8_STRING; the older WM_NAME is not consulted.
std::string XServer::Title(::Window w) {
  int format = 0;
  unsigned long count = 0;
  const auto value = Property(display_, w, AtomOf(display_, "_NET_WM_NAME"), AtomOf(display_, "UTF8_STRING"),
                              format, count);
  return std::string(value.begin(), value.end());
}

// A window may list several types in order of preference, so the whole list is searched and not
// just its first entry.
bool XServer::IsDialog(::Window w) {
  int format = 0;
  unsigned long count = 0;
  const auto value = Property(display_, w, AtomOf(display_, "_NET_WM_WINDOW_TYPE"), XA_ATOM, format, count);
  const Atom dialog = AtomOf(display_, "_NET_WM_WINDOW_TYPE_DIALOG");
  const auto* atoms = reinterpret_cast<const long*>(value.data());
  for (unsigned long i = 0; i < count; ++i) {
    if (static_cast<Atom>(atoms[i]) == dialog) return true;
  }
  return false;
}

// True as well when the focus lies on a window inside w, since toolkits may give it to an inner
// window. The walk climbs from the focused window towards the root and looks for w on the way.
// None and PointerRoot are special values rather than windows, so there is nothing to climb from.
bool XServer::HasInputFocus(::Window w) {
  ::Window focus = None;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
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

// Finds out by trying: while another client holds the pointer, as an open menu does, XGrabPointer
// does not succeed. A grab that succeeds is given back at once, and Sync sees to it that the
// server has released it before the caller goes on.
bool XServer::PointerIsFree() {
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
    // X times have 32 bits, but Xlib delivers them in a long and may extend the sign: 0x80000000
    // can arrive as 0xFFFFFFFF80000000. The mask brings it back, so times compare as the server
    // counts them.
    if (count == 1 && format == 32) return static_cast<unsigned long>(*reinterpret_cast<const long*>(time.data())) & 0xFFFFFFFFul;
  }
  return std::nullopt;
}

Window XServer::WorkArea() {
  int format = 0;
  unsigned long count = 0;
  const auto area =
      Property(display_, DefaultRootWindow(display_), AtomOf(display_, "_NET_WORKAREA"), XA_CARDINAL, format, count);
  // The whole screen is the answer when no manager has published a work area.
  Window out{0, 0, 0, Width(), Height(), true};
  // Each desktop takes four values: x, y, width and height. A longer list goes on with further
  // desktops, of which only the first is used.
  if (count >= 4 && format == 32) {
    const long* v = reinterpret_cast<const long*>(area.data());
    out = Window{0, static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]),
                 true};
  }
  return out;
}

// The window manager keeps this property on the windows it manages, and its type is the same atom
// as its name, hence state twice. The first item is the state. Without the property, as with no
// manager running, the answer is false.
bool XServer::IsIconic(::Window w) {
  int format = 0;
  unsigned long count = 0;
  const Atom state = AtomOf(display_, "WM_STATE");
  const auto value = Property(display_, w, state, state, format, count);
  return count >= 1 && format == 32 && *reinterpret_cast<const long*>(value.data()) == IconicState;
}

std::pair<std::string, std::string> XServer::Class(::Window w) {
  XClassHint hint{};
  if (!XGetClassHint(display_, w, &hint)) return {};
  // Both strings belong to the caller once the call has succeeded, so they are copied first and
  // then freed.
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
  // The property is a chain of images, each a width, a height and then width * height pixels.
  // Skipping the pixels leads to the next header: after a 16x16 image at 0 it is at 2 + 256 = 258.
  // The condition makes sure that both numbers of a header are there.
  for (unsigned long i = 0; i + 1 < count;) {
    const long width = data[i], height = data[i + 1];
    sizes.emplace_back(static_cast<int>(width), static_cast<int>(height));
    i += 2 + static_cast<unsigned long>(width * height);
  }
  return sizes;
}

::Window XServer::FrameOf(::Window client) {
  ::Window w = client;
  // Climbs to the ancestor that is a direct child of the root. Under a reparenting manager that is
  // the frame, and without one it is the client itself. If a window vanishes on the way, the last
  // one reached is returned.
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

// Looks at direct children of the root only, from the bottom of the stack to the top. Under a
// reparenting manager these are the frames rather than the clients, so compare them with what
// FrameOf returns.
std::vector<::Window> XServer::MappedTopLevels() {
  std::vector<::Window> found;
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &n)) return found;
  for (unsigned int i = 0; i < n; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable) {
      found.push_back(children[i]);
    }
  }
  if (children) XFree(children);
  return found;
}

namespace {

// Opens a connection of its own to this very address; GLib's shared session connection would go by
// the test's environment instead. The message bus flag makes GLib introduce itself to the bus,
// which a bus demands before it passes on any call. The caller unrefs the result, which is nullptr
// on failure.
GDBusConnection* ConnectTo(const std::string& address) {
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (error) g_error_free(error);
  return connection;
}

// A method call's reply, or nullptr; the reply is the caller's.
GVariant* CallOn(GDBusConnection* bus, const char* destination, const char* path, const char* interface,
                 const char* method, GVariant* arguments, const char* replyType) {
  // Blocks for at most 3000 ms. The call takes over a floating arguments variant, so callers do
  // not free what they built with g_variant_new. A reply of another type than replyType counts as
  // an error, so callers can unpack a reply without checking its type.
  return g_dbus_connection_call_sync(bus, destination, path, interface, method, arguments,
                                     G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
}

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr guint32 kStateShowing = 25;  // ATSPI_STATE_SHOWING

// An accessible object is named by a pair: the bus name of the program that owns it and a path
// within that program. No reply, as from a program that has ended, counts as no children.
std::vector<std::pair<std::string, std::string>> ChildrenOf(GDBusConnection* bus, const std::string& name,
                                                            const std::string& path) {
  std::vector<std::pair<std::string, std::string>> out;
  GVariant* reply = CallOn(bus, name.c_str(), path.c_str(), kAccessible, "GetChildren", nullptr, "(a(so))");
  if (!reply) return out;
  GVariantIter* children = nullptr;
  g_variant_get(reply, "(a(so))", &children);
  // The & in the format lends pointers into the reply instead of copying, so the strings go into
  // out before the reply is released.
  const gchar* childName = nullptr;
  const gchar* childPath = nullptr;
  while (g_variant_iter_next(children, "(&s&o)", &childName, &childPath)) out.emplace_back(childName, childPath);
  g_variant_iter_free(children);
  g_variant_unref(reply);
  return out;
}

// Walks a program's accessible objects depth first and appends the names of the showing menu items
// in the order of the tree. An object costs one or more calls into another process, so depth
// bounds the length of a branch and budget, shared by reference across the walk, the number of
// objects altogether.
void CollectMenuItems(GDBusConnection* bus, const std::string& name, const std::string& path, int depth,
                      int& budget, std::vector<std::string>& items) {
  // Depth 12 is still visited and 13 is not. budget is lowered before it is tested, so a budget of
  // 1 allows exactly one more object.
  if (depth > 12 || --budget < 0) return;
  GVariant* role = CallOn(bus, name.c_str(), path.c_str(), kAccessible, "GetRoleName", nullptr, "(s)");
  std::string roleName;
  if (role) {
    const gchar* text = nullptr;
    g_variant_get(role, "(&s)", &text);
    roleName = text;
    g_variant_unref(role);
  }
  if (roleName == "menu item" || roleName == "check menu item" || roleName == "radio menu item") {
    bool showing = false;
    if (GVariant* state = CallOn(bus, name.c_str(), path.c_str(), kAccessible, "GetState", nullptr, "(au)")) {
      GVariantIter* words = nullptr;
      g_variant_get(state, "(au)", &words);
      guint32 first = 0;
      // The states come as a bit set in 32-bit words, the lowest first. Bit 25 lies in the first
      // word, with the mask 1 << 25 = 0x2000000, so further words need not be read.
      if (g_variant_iter_next(words, "u", &first)) showing = first & (1u << kStateShowing);
      g_variant_iter_free(words);
      g_variant_unref(state);
    }
    GVariant* label = CallOn(bus, name.c_str(), path.c_str(), "org.freedesktop.DBus.Properties", "Get",
                             g_variant_new("(ss)", kAccessible, "Name"), "(v)");
    if (label && showing) {
      GVariant* value = nullptr;
      // Unpacking a "v" gives a new reference, which is released apart from the reply that held
      // it.
      g_variant_get(label, "(v)", &value);
      items.emplace_back(g_variant_get_string(value, nullptr));
      g_variant_unref(value);
    }
    if (label) g_variant_unref(label);
    // What lies below a menu item is not visited, so nothing nested inside one is listed.
    return;
  }
  for (const auto& [childName, childPath] : ChildrenOf(bus, name, path)) {
    CollectMenuItems(bus, childName, childPath, depth + 1, budget, items);
  }
}

}  // namespace

// Accessibility has a bus of its own, whose address is asked for on the session bus first. nullopt
// means that one of the two buses could not be reached; an empty list means that both were and no
// item of this process or its descendants was found showing.
std::optional<std::vector<std::string>> XServer::ShowingMenuItems(pid_t pid) {
  GDBusConnection* session = ConnectTo(busAddress_);
  if (!session) return std::nullopt;
  std::string address;
  if (GVariant* reply = CallOn(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, "(s)")) {
    const gchar* text = nullptr;
    g_variant_get(reply, "(&s)", &text);
    address = text;
    g_variant_unref(reply);
  }
  g_object_unref(session);
  if (address.empty()) return std::nullopt;
  GDBusConnection* bus = ConnectTo(address);
  if (!bus) return std::nullopt;
  std::vector<std::string> items;
  // One allowance for the matching programs together, not for each of them.
  int budget = 3000;
  // The registry's root object has the registered programs as its children.
  for (const auto& [name, path] : ChildrenOf(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")) {
    GVariant* owner = CallOn(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), "(u)");
    // The bus daemon knows which process is behind a connection. Without an answer this stays 0,
    // which is no real process, and the program is passed over.
    guint32 ownerPid = 0;
    if (owner) {
      g_variant_get(owner, "(u)", &ownerPid);
      g_variant_unref(owner);
    }
    if (ProcessAndBelow(pid).count(static_cast<long>(ownerPid))) CollectMenuItems(bus, name, path, 0, budget, items);
  }
  g_object_unref(bus);
  return items;
}

// Reads from the root window, so the picture holds the windows lying on it as they show on the
// screen. Pixels come row by row: in an area 10 wide, column 3 of row 2 is at index 2 * 10 + 3 =
// 23. An area that reaches beyond the screen is an error to the server and gives an empty result.
std::vector<std::uint32_t> XServer::Pixels(int x, int y, int width, int height) {
  std::vector<std::uint32_t> out;
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return out;
  out.reserve(static_cast<size_t>(width) * height);
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      // The mask drops what may lie above the 24 colour bits, so the values compare directly with
      // the colours given to SetRootColour.
      out.push_back(static_cast<std::uint32_t>(XGetPixel(image, col, row)) & 0xFFFFFFu);
    }
  }
  XDestroyImage(image);
  return out;
}

std::uint32_t XServer::Pixel(int x, int y) {
  const auto p = Pixels(x, y, 1, 1);
  // Pixels returns 24-bit values, so 0xFFFFFFFF cannot be a colour and marks a failed read.
  return p.empty() ? 0xFFFFFFFFu : p[0];
}

void XServer::SetRootColour(std::uint32_t rgb) {
  // Setting the background changes nothing on the screen by itself; the clear is what paints it.
  XSetWindowBackground(display_, DefaultRootWindow(display_), rgb);
  XClearWindow(display_, DefaultRootWindow(display_));
  Sync();
}

// Adds one line to the text of the X resource database on the root window: "Xft.dpi" and "96" give
// "Xft.dpi:", a tab and "96". Earlier lines stay, so a name set twice stands there twice with the
// later value last. Programs look here when they start, so set it before starting one.
void XServer::SetResource(const std::string& name, const std::string& value) {
  const Atom resources = XInternAtom(display_, "RESOURCE_MANAGER", False);
  const std::string line = name + ":\t" + value + "\n";
  XChangeProperty(display_, DefaultRootWindow(display_), resources, XA_STRING, 8, PropModeAppend,
                  reinterpret_cast<const unsigned char*>(line.data()), static_cast<int>(line.size()));
  Sync();
}

// XTest input passes through the server like that of a real device, so grabs, focus and the window
// manager apply to it; events from XSendEvent would carry a mark that programs can see. -1 stands
// for the screen the pointer is on, and CurrentTime, which is 0, serves as a delay of none.
void XServer::MovePointer(int x, int y) {
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  Sync();
}

void XServer::Button(unsigned button, bool press) {
  XTestFakeButtonEvent(display_, button, press ? True : False, CurrentTime);
  Sync();
}

// Moving first matters, since the server delivers a press to whatever lies under the pointer at
// that moment.
void XServer::Click(unsigned button, int x, int y) {
  MovePointer(x, y);
  Button(button, true);
  Button(button, false);
}

// Plays the pasting side of the selection protocol: asks the owner to write the text into a
// property on a window of our own, waits for its notice and reads the property. nullopt covers no
// owner, no answer in time, a refusal and any type but UTF-8. A clipboard that holds an empty text
// gives an empty string instead.
std::optional<std::string> XServer::ClipboardText(std::chrono::milliseconds timeout) {
  const Atom clipboard = AtomOf(display_, "CLIPBOARD");
  const Atom utf8 = AtomOf(display_, "UTF8_STRING");
  const Atom into = AtomOf(display_, "MARVO_SCREEN_PASTE");
  if (XGetSelectionOwner(display_, clipboard) == None) return std::nullopt;
  const ::Window paster = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(display_, clipboard, utf8, into, paster, CurrentTime);
  XFlush(display_);
  std::optional<std::string> text;
  const auto deadline = Clock::now() + timeout;
  XEvent event{};
  bool answered = false;
  while (!answered && Clock::now() < deadline) {
    // The notice is sent to the asking window whatever events it has selected, so paster needs no
    // event mask.
    if (XCheckTypedWindowEvent(display_, paster, SelectionNotify, &event)) {
      answered = true;
    } else {
      std::this_thread::sleep_for(5ms);
    }
  }
  // An owner that cannot deliver UTF-8 answers with the property None.
  if (answered && event.xselection.property == into) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so 1 << 20 allows 4 MiB, and True deletes the property once
    // it has been read to its end. An owner that sends a long text in pieces announces it with the
    // type INCR, which fails the type test below and gives nullopt.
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

// layouts is a comma-separated list such as "us,de" and goes into the shell command as it stands.
// The position in the list is the index that UseLayout takes. False covers both a setxkbmap that
// could not be run and one that refused the layouts.
bool XServer::SetLayouts(const std::string& layouts) {
  const std::string command = "setxkbmap -display " + name_ + " -layout " + layouts + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Locking a group keeps it until the next change, where latching would serve for the next key
// only. The index counts from 0: after "us,de", 1 selects de.
void XServer::UseLayout(int index) {
  XkbLockGroup(display_, XkbUseCoreKbd, static_cast<unsigned>(index));
  Sync();
}

// keysym is a name such as "Return", and the key that carries it in the current keyboard map is
// pressed. No modifier is added: "A" presses the same key as "a", so Shift has to be held with a
// call of its own.
void XServer::Key(const char* keysym, bool press) {
  const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym));
  XTestFakeKeyEvent(display_, code, press ? True : False, CurrentTime);
  Sync();
}

void XServer::KeyTap(const char* keysym) {
  Key(keysym, true);
  Key(keysym, false);
}

namespace {

// about is the window that the message concerns and to the one it is sent to. They differ for
// requests to the window manager, which listens on the root. mask decides which clients get the
// event, and data items beyond the first two stay zero.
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

// The time matters because a window manager may refuse the focus to a request older than the
// user's last action. It is therefore fetched from the server just before sending.
void XServer::Activate(::Window w) {
  // 2: the request comes from a pager or task bar, stamped with the time of
  // the click on it.
  SendClientMessage(display_, w, DefaultRootWindow(display_), SubstructureRedirectMask | SubstructureNotifyMask,
                    "_NET_ACTIVE_WINDOW", 2, static_cast<long>(ServerTime()));
}

::Window XServer::Desktop(std::uint32_t rgb) {
  XSetWindowAttributes attributes{};
  attributes.background_pixel = rgb;
  const ::Window w = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, static_cast<unsigned>(Width()),
                                   static_cast<unsigned>(Height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                                   CWBackPixel, &attributes);
  // The type has to be on the window before it is mapped, as a manager decides on frame and
  // stacking when it takes the window in. An Atom is an unsigned long, the form in which Xlib
  // expects items of format 32.
  const Atom type = AtomOf(display_, "_NET_WM_WINDOW_TYPE_DESKTOP");
  XChangeProperty(display_, w, AtomOf(display_, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  XMapWindow(display_, w);
  Sync();
  return w;
}

// With an empty mask the server delivers the event to the client that created the window. The
// program is only asked to close and may put up a question first, whereas Destroy removes a window
// outright.
void XServer::RequestClose(::Window w) {
  SendClientMessage(display_, w, w, NoEventMask, "WM_PROTOCOLS", static_cast<long>(AtomOf(display_, "WM_DELETE_WINDOW")));
}

::Window XServer::CoverWith(int x, int y, int width, int height, std::uint32_t rgb) {
  XSetWindowAttributes attributes{};
  // Override-redirect keeps the window manager out of it: the window appears exactly at x, y,
  // without a frame, on top of what is there now. It stays until the caller passes it to Destroy.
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

namespace {
constexpr const char* kWaylandSocket = "marvo-wayland";
}

// Runs weston as a window on the X server, the same size as its screen. The constructor returns
// only once the background can be seen there and weston's pointer runs together with the X
// pointer.
NestedWeston::NestedWeston(XServer& x, std::uint32_t background) {
  const std::filesystem::path& folder = folder_.Path();
  char colour[16];
  // Six digits are the colour and the ff before them makes it opaque: 0x336699 gives "0xff336699".
  std::snprintf(colour, sizeof colour, "0xff%06x", background & 0xFFFFFFu);
  // No idling, locking, panel or animation, so that pixels read from the screen are either the
  // plain background or the client's. The stream is a temporary, closed at the end of the
  // statement, so the file is complete before weston reads it.
  std::ofstream(folder / "weston.ini") << "[core]\nidle-time=0\nrequire-input=false\n"
                                        << "[shell]\nbackground-color=" << colour
                                        << "\npanel-position=none\nlocking=false\nanimation=none\n"
                                        << "startup-animation=none\nclose-animation=none\n";
  const std::filesystem::path socket = folder_.Runtime() / kWaylandSocket;
  weston_ = std::make_unique<Process>(
      std::vector<std::string>{"weston", "--backend=x11-backend.so", "--socket=" + std::string(kWaylandSocket),
                               "--width=" + std::to_string(x.Width()), "--height=" + std::to_string(x.Height()),
                               "--config=" + (folder / "weston.ini").string(),
                               "--log=" + folder_.LogFile().string()},
      std::map<std::string, std::string>{{"DISPLAY", x.DisplayName()},
                                         {"PATH", "/usr/bin:/bin"},
                                         {"HOME", folder_.Home().string()},
                                         {"XDG_RUNTIME_DIR", folder_.Runtime().string()}});
  // Up once its socket is there and its desktop covers the server's screen.
  if (!WaitUntil([&] {
        // Away from the pointer, which weston draws itself.
        return std::filesystem::exists(socket) && x.Pixel(8, 8) == (background & 0xFFFFFFu);
      })) {
    // Throwing here destroys the members already made, and with weston_ the process ends.
    throw std::runtime_error("weston did not start: " + Log());
  }
  // Weston moves its own pointer by the X pointer's moves, from wherever it
  // first saw it; taken to both far corners, where weston's pointer stops at
  // the edges of its output, the two come together and stay so.
  x.MovePointer(0, 0);
  // Weston takes in the moves in a process of its own; the pause gives it time to reach this
  // corner before the next move.
  HumanPause(50ms);
  x.MovePointer(x.Width() - 1, x.Height() - 1);
  HumanPause(50ms);
  x.MovePointer(x.Width() / 2, x.Height() / 2);
}

NestedWeston::~NestedWeston() = default;

std::map<std::string, std::string> NestedWeston::ClientEnvironment() const {
  return folder_.WaylandClient(kWaylandSocket);
}

std::string NestedWeston::Log() const { return folder_.Log(); }

// Runs sway as a window on the X server, if wanted with an XWayland inside it for X11 clients. The
// configuration is written first, then handed over along with the folders if sway is to run as
// another user, and only then is sway started.
NestedSway::NestedSway(XServer& x, std::uint32_t background, bool xwayland) {
  const std::filesystem::path& folder = folder_.Path();
  const auto runtime = folder_.Runtime(), home = folder_.Home();
  char colour[16];
  std::snprintf(colour, sizeof colour, "#%06x", background & 0xFFFFFFu);
  std::ofstream(folder / "config") << "output * bg " << colour << " solid_color\n"
                                    << "default_border normal\ndefault_floating_border normal\n"
                                    << "focus_follows_mouse no\n";
  // Its XWayland's display is in the environment of what it starts, which
  // lets in the test's user too (sway may run as another).
  if (xwayland) {
    const passwd* user = getpwuid(geteuid());
    if (!user) throw std::runtime_error("the test's user has no name");
    // The shell line, run by sway, admits the test's user to XWayland and reports the display's
    // name. It writes to a second file and renames it, which is atomic within a folder, so the
    // wait below finds either no file or the whole name.
    std::ofstream(folder / "config", std::ios::app)
        << "xwayland enable\nexec sh -c 'xhost +si:localuser:" << user->pw_name << " >/dev/null && echo \"$DISPLAY\" > "
        << (folder / "display.new").string() << " && mv " << (folder / "display.new").string() << " "
        << (folder / "display").string() << "'\n";
  } else {
    std::ofstream(folder / "config", std::ios::app) << "xwayland disable\n";
  }
  std::vector<std::string> command{"sway", "--config", (folder / "config").string()};
  // Under root, sway is started as user 65534 instead. It then has to own its folders and its
  // configuration, which is written by this point.
  if (geteuid() == 0) {
    const uid_t nobody = 65534;
    for (const auto& path : {folder, runtime, home, folder / "config"}) {
      if (chown(path.c_str(), nobody, nobody) != 0) throw std::runtime_error("chown failed for sway's folders");
    }
    // The execute bits let others pass through the folder to names they know, without being able
    // to list it.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all | std::filesystem::perms::others_exec |
                                              std::filesystem::perms::group_exec);
    // setpriv replaces itself with sway, so the pid that Process holds becomes sway's own.
    command.insert(command.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  // The WLR variables are read by wlroots, on which sway is built: its output becomes a window on
  // the X server instead of real hardware, and pixman draws in software, so no graphics device is
  // needed.
  sway_ = std::make_unique<Process>(command,
                                    std::map<std::string, std::string>{{"DISPLAY", x.DisplayName()},
                                                                       {"PATH", "/usr/bin:/bin"},
                                                                       {"HOME", home.string()},
                                                                       {"XDG_RUNTIME_DIR", runtime.string()},
                                                                       {"WLR_BACKENDS", "x11"},
                                                                       {"WLR_RENDERER", "pixman"},
                                                                       {"WLR_X11_OUTPUTS", "1"},
                                                                       {"WLR_LIBINPUT_NO_DEVICES", "1"}},
                                    folder_.LogFile().string());
  // Up once its socket is there and its desktop covers the server's screen.
  if (!WaitUntil([&] {
        std::error_code e;
        for (std::filesystem::directory_iterator it(runtime, e), end; !e && it != end; it.increment(e)) {
          const std::string name = it->path().filename();
          // Sway chooses the name itself, so the folder is searched for it. is_socket passes over
          // the lock file that lies beside the socket, such as wayland-1.lock.
          if (name.rfind("wayland-", 0) == 0 && it->is_socket()) socket_ = name;
        }
        if (xwayland && xDisplay_.empty()) {
          std::ifstream written(folder / "display");
          std::string line;
          std::getline(written, line);
          // Without its colon the display's name gives the socket's: ":1" belongs to
          // /tmp/.X11-unix/X1. The name is kept only once that socket exists, so a client started
          // afterwards finds it.
          if (line.empty() || !std::filesystem::exists("/tmp/.X11-unix/X" + line.substr(1))) return false;
          xDisplay_ = line;
        }
        return !socket_.empty() && x.Pixel(8, 8) == (background & 0xFFFFFFu);
      })) {
    throw std::runtime_error("sway did not start: " + Log());
  }
}

NestedSway::~NestedSway() = default;

std::map<std::string, std::string> NestedSway::ClientEnvironment() const { return folder_.WaylandClient(socket_); }

// GDK_BACKEND makes GTK programs take X11 even where they could reach a Wayland display. Asking
// for this without XWayland is a mistake in the test itself, hence a logic_error.
std::map<std::string, std::string> NestedSway::X11ClientEnvironment() const {
  if (xDisplay_.empty()) throw std::logic_error("sway was started without XWayland");
  return {{"DISPLAY", xDisplay_}, {"GDK_BACKEND", "x11"}};
}

std::string NestedSway::Log() const { return folder_.Log(); }

// data decides on the Data folder: nullopt copies the one from the build, an empty map leaves the
// folder out, and any other map makes a folder with just those files, each name with its contents.
Installation::Installation(std::optional<std::map<std::string, std::string>> data, const std::string& folderName) {
  char pattern[] = "/tmp/marvo-screen-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  folder_ = root_ / folderName;
  home_ = root_ / "home";
  runtime_ = root_ / "runtime";
  std::filesystem::create_directories(folder_);
  std::filesystem::create_directories(home_);
  std::filesystem::create_directories(runtime_);
  std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
  const std::filesystem::path built = MARVO_VIEWER_PATH;
  // Copies, so a test can change or delete what is installed without touching the build.
  std::filesystem::copy_file(built, Executable());
  std::filesystem::copy_file(built.parent_path() / "marvo-engine.so", folder_ / "marvo-engine.so");
  std::filesystem::copy(built.parent_path() / "web-process", folder_ / "web-process",
                        std::filesystem::copy_options::recursive);
  if (!data) {
    std::filesystem::copy(built.parent_path() / "Data", DataDir(), std::filesystem::copy_options::recursive);
  } else if (!data->empty()) {
    std::filesystem::create_directories(DataDir());
    for (const auto& [name, contents] : *data) std::ofstream(DataDir() / name, std::ios::binary) << contents;
  }
}

Installation::~Installation() {
  // With an error code remove_all does not throw, which a destructor must not do; what cannot be
  // removed stays behind.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::string Installation::Stderr() const {
  std::ifstream in(StderrPath());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Passes plain values on to the form with StartOptions, where a variable may also be nullopt.
std::unique_ptr<Process> Installation::Start(const XServer* server, const std::filesystem::path& executable,
                                             const std::map<std::string, std::string>& environment) const {
  StartOptions options;
  options.executable = executable;
  for (const auto& [key, value] : environment) options.env[key] = value;
  return Start(server, options);
}

// Builds the environment in layers: the fixed base, then the server's display and bus, then
// options.env. The last can replace any of the earlier ones or, with nullopt, take one out: LANG
// set to nullopt starts the program without LANG. Without a server there is no DISPLAY and no bus
// address unless options.env gives them.
std::unique_ptr<Process> Installation::Start(const XServer* server, const StartOptions& options) const {
  std::map<std::string, std::string> env{{"HOME", home_.string()},
                                         {"XDG_RUNTIME_DIR", runtime_.string()},
                                         {"PATH", "/usr/bin:/bin"},
                                         {"LANG", "C.UTF-8"}};
  if (server) {
    env["DISPLAY"] = server->DisplayName();
    env["DBUS_SESSION_BUS_ADDRESS"] = server->BusAddress();
  }
  for (const auto& [name, value] : options.env) {
    if (value) {
      env[name] = *value;
    } else {
      env.erase(name);
    }
  }
  const std::filesystem::path program = options.executable.empty() ? Executable() : options.executable;
  // With an empty folder, Process leaves /tmp as it is but still applies the mounts in over, so
  // those work without a private /tmp.
  PrivateTmp tmp{options.privateTmp ? PrivateTmpFolder() : std::filesystem::path(), PrivateTmpKept(server), {}};
  if (options.privateTmp) std::filesystem::create_directories(tmp.folder);
  // A program that fails at once where bubblewrap is looked for.
  if (options.noSandbox) tmp.over.emplace_back("/bin/false", "/usr/bin/bwrap");
  if (options.noWebProcess) tmp.over.emplace_back("/bin/false", WEB_PROCESS_PATH);
  // The caller's own mounts come last and can therefore cover the ones above.
  tmp.over.insert(tmp.over.end(), options.mounts.begin(), options.mounts.end());
  // When nothing is to be mounted, Process gets a null pointer and stays in the test's mount
  // namespace, which needs no special rights.
  const bool mounts = options.privateTmp || options.noSandbox || options.noWebProcess || !options.mounts.empty();
  // The error file is the same for each start and is emptied by it, so read Stderr before starting
  // the program again.
  return std::make_unique<Process>(std::vector<std::string>{program.string()}, env, StderrPath().string(),
                                   options.cwd, mounts ? &tmp : nullptr);
}

std::vector<std::string> Installation::PrivateTmpKept(const XServer* server) const {
  // The installation, the session bus and the X server's sockets.
  std::vector<std::string> kept{root_.filename().string(), ".X11-unix"};
  if (server) kept.push_back(server->BusFolder().filename().string());
  return kept;
}

bool DirectoryIsEmpty(const std::filesystem::path& dir) {
  return std::filesystem::is_directory(dir) && std::filesystem::directory_iterator(dir) == std::filesystem::directory_iterator();
}

namespace {

const char* KindOf(const std::filesystem::file_status& status) {
  switch (status.type()) {
    case std::filesystem::file_type::directory:
      return "folder";
    case std::filesystem::file_type::regular:
      return "file";
    case std::filesystem::file_type::symlink:
      return "link";
    case std::filesystem::file_type::fifo:
      return "fifo";
    case std::filesystem::file_type::socket:
      return "socket";
    default:
      return "other";
  }
}

// root stays the same through the recursion while folder goes deeper, so keys count from the top:
// below /r, the file /r/a/b is "a/b".
void ListInto(const std::filesystem::path& root, const std::filesystem::path& folder,
              std::map<std::string, std::string>& out) {
  std::error_code e;
  std::filesystem::directory_iterator it(folder, e);
  if (e) {
    // The slash keeps this key apart from the folder's own entry, which the loop one level up has
    // already made. An unreadable folder a thus shows twice, as "a" with "folder" and as "a/" with
    // "unreadable".
    out[std::filesystem::relative(folder, root).string() + "/"] = "unreadable";
    return;
  }
  for (; it != std::filesystem::directory_iterator(); it.increment(e)) {
    const auto status = it->symlink_status(e);
    out[std::filesystem::relative(it->path(), root).string()] = KindOf(status);
    // The status is that of the entry itself and not of a link's target, so links are not entered
    // and cannot lead out of the tree or round in circles.
    if (status.type() == std::filesystem::file_type::directory) ListInto(root, it->path(), out);
    if (e) break;
  }
}

}  // namespace

std::map<std::string, std::string> Listing(const std::filesystem::path& folder) {
  std::map<std::string, std::string> out;
  std::error_code e;
  // A link given as the top folder is not followed either and gives an empty map, as a missing
  // folder does.
  if (std::filesystem::is_directory(std::filesystem::symlink_status(folder, e))) ListInto(folder, folder, out);
  return out;
}

std::string ListingDifference(const std::map<std::string, std::string>& before,
                              const std::map<std::string, std::string>& after) {
  std::string out;
  // The first pass reports what is new or has changed its kind, the second what is gone. An entry
  // that went from file to folder is in both maps, so it gives the single line "file became
  // folder". Equal listings give an empty string.
  for (const auto& [path, kind] : after) {
    const auto was = before.find(path);
    if (was == before.end()) {
      out += "  new " + kind + ": " + path + "\n";
    } else if (was->second != kind) {
      out += "  " + was->second + " became " + kind + ": " + path + "\n";
    }
  }
  for (const auto& [path, kind] : before) {
    if (!after.count(path)) out += "  gone " + kind + ": " + path + "\n";
  }
  return out;
}

// A file that cannot be opened gives an empty string, just like an empty file; a test that must
// tell them apart has to check that the file exists.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace screen
