// Screen-test harness: a private X server with a session bus of its own (and
// openbox when asked), the real program laid out in a temporary folder, and
// the means to look at it and drive it as a person would.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "NestedFolder.h"

namespace screen {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Polls the condition until it holds or the deadline passes.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s);

// For "nothing must happen": polls the condition for the whole duration and
// returns false as soon as it fails, true when it held throughout.
bool StaysTrue(const std::function<bool()>& condition, std::chrono::milliseconds duration);

// Deliberate pacing of input, the way a person's hand paces it: holding a
// button a moment before moving, the steps of a drag. It waits for nothing in
// the program; whatever the program is to have done is waited for with
// WaitUntil.
void HumanPause(std::chrono::milliseconds duration);

// A /tmp of a process's own: the folder is mounted over /tmp for it and all it
// starts, with the named entries of the real /tmp mounted into it, so that
// whatever it leaves in /tmp is found in the folder.
struct PrivateTmp {
  std::filesystem::path folder;  // none: /tmp stays as it is
  std::vector<std::string> kept;
  // Further files mounted over others for it (from, onto).
  std::vector<std::pair<std::string, std::string>> over;
  // Whether mount namespaces can be made here (they need root).
  static bool Possible();
};

// A child process in a process group of its own, ended with the group.
class Process {
 public:
  // cwd: the working folder the process starts in; the test's own when empty.
  Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          const std::string& stderrPath = "", const std::filesystem::path& cwd = {},
          const PrivateTmp* privateTmp = nullptr);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t Pid() const { return pid_; }
  // The exit status once the process has ended within the timeout.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  bool Running();
  void Kill();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

struct Window {
  ::Window id = 0;
  int x = 0;  // on the root window
  int y = 0;
  int width = 0;
  int height = 0;
  bool viewable = false;
};

// The window managers a server can be started with.
enum class WindowManager { Absent, Openbox, Mutter, Xfwm4, Xfwm4Compositing, Metacity, IceWM, Fluxbox };
const char* NameOf(WindowManager manager);

// A server's window manager: true is openbox, false none.
struct WindowManagerChoice {
  constexpr WindowManagerChoice(bool openbox = false)
      : which(openbox ? WindowManager::Openbox : WindowManager::Absent) {}
  constexpr WindowManagerChoice(WindowManager manager) : which(manager) {}
  WindowManager which;
};

// Each server comes with a session bus of its own, so that the program never
// falls back on autolaunching one (which would write under its home) and
// whatever the bus starts, such as the accessibility bus, ends with the server.
class XServer {
 public:
  struct Options {
    int width = 1024;
    int height = 768;
    WindowManagerChoice windowManager = false;
    // The server's command line, given the descriptor it is to write its
    // display number to; Xvfb with one screen of the size above when empty.
    std::function<std::vector<std::string>(int displayFd)> server = nullptr;
  };
  XServer() : XServer(Options{}) {}
  explicit XServer(Options options);
  ~XServer();

  const std::string& DisplayName() const { return name_; }
  // The server process this harness started.
  pid_t ServerPid() const { return server_ ? server_->Pid() : 0; }
  const std::string& BusAddress() const { return busAddress_; }
  // The folder in /tmp where the bus has its socket and its services their home.
  const std::filesystem::path& BusFolder() const { return busDir_; }
  Display* Dpy() const { return display_; }
  int Width() const { return options_.width; }
  int Height() const { return options_.height; }
  WindowManager Manager() const { return options_.windowManager.which; }
  // What the window manager has written to its standard error so far.
  std::string ManagerLog() const;
  // The server's time now, as a client's request gets it stamped.
  unsigned long ServerTime();

  // The process that owns the window, as the window says (_NET_WM_PID); 0 when it does not.
  pid_t ProcessOf(::Window window);
  // Client windows (those that carry the process id) of a process and of
  // the processes below it.
  std::vector<Window> WindowsOf(pid_t pid);
  std::optional<Window> MappedWindowOf(pid_t pid, const std::function<bool(const Window&)>& match);
  std::string Title(::Window w);
  bool IsDialog(::Window w);
  // Whether the keyboard focus is on the window or on one of its descendants.
  bool HasInputFocus(::Window w);
  // Whether no client holds the pointer, as the window manager does while it
  // carries a move and until it has seen the button go up.
  bool PointerIsFree();
  // The time of the user's last action in the window as the program tells
  // the window manager (_NET_WM_USER_TIME, on the window it names for it, or
  // on the window itself).
  std::optional<unsigned long> UserTime(::Window w);
  // The screen less what the window manager keeps for its panels
  // (_NET_WORKAREA); the whole screen where it says nothing.
  Window WorkArea();
  // Whether the window manager has the window iconic (ICCCM's WM_STATE).
  bool IsIconic(::Window w);
  // WM_CLASS: the instance name and the class.
  std::pair<std::string, std::string> Class(::Window w);
  // The sizes of the images in the window's icon, as the task bar reads them.
  std::vector<std::pair<int, int>> IconSizes(::Window w);
  // The window that frames the client (the client itself without a manager).
  ::Window FrameOf(::Window client);
  Window Geometry(::Window w);
  // The windows mapped directly on the root: frames, menus, anything shown.
  std::vector<::Window> MappedTopLevels();
  // The names of the menu items the process shows, read from the
  // accessibility bus; nullopt when that bus cannot be reached.
  std::optional<std::vector<std::string>> ShowingMenuItems(pid_t pid);

  // Pixels as 0xRRGGBB, read back from the root window.
  std::vector<std::uint32_t> Pixels(int x, int y, int width, int height);
  std::uint32_t Pixel(int x, int y);
  void SetRootColour(std::uint32_t rgb);
  // Sets one X resource (as `xrdb -merge` would), read by programs that
  // start afterwards; the server keeps it while the harness is connected.
  void SetResource(const std::string& name, const std::string& value);

  // The text on the clipboard, as a program pasting it gets it (UTF-8);
  // nullopt when no program holds the clipboard or its holder does not
  // answer in time.
  std::optional<std::string> ClipboardText(std::chrono::milliseconds timeout = 2s);

  // The keyboard's layouts (as setxkbmap names them: "us,ru"), and which of
  // them is in use, as a person switches to a Russian one to type Russian.
  bool SetLayouts(const std::string& layouts);
  void UseLayout(int index);

  void MovePointer(int x, int y);
  void Button(unsigned button, bool press);
  void Click(unsigned button, int x, int y);
  void Key(const char* keysym, bool press);
  void KeyTap(const char* keysym);
  // Asks the window manager to bring the window back and to the front.
  void Activate(::Window w);
  // Asks the window to close, as a window manager's close does.
  void RequestClose(::Window w);
  // A desktop window of the given colour over the whole screen, such as a
  // file manager draws: window managers keep it below every other window.
  ::Window Desktop(std::uint32_t rgb);
  // A plain window of the given colour, mapped above everything.
  ::Window CoverWith(int x, int y, int width, int height, std::uint32_t rgb);
  void Destroy(::Window w);
  void Sync();
  // Ends the X server at once, as when the display goes away under its
  // clients; nothing of this object but its session bus may be used after.
  void KillServer();

 private:
  void Start();
  void StartWindowManager();
  void Stop();
  void StartSessionBus();
  void EndSessionBus();

  Options options_;
  std::string name_;
  std::unique_ptr<Process> server_;
  std::unique_ptr<Process> manager_;
  Display* display_ = nullptr;
  std::filesystem::path busDir_;
  std::unique_ptr<Process> bus_;
  std::string busAddress_;
  std::filesystem::path managerLog_;
};

// Weston, the Wayland compositor, drawing into a window on the X server (its
// X11 backend), which then shows what the compositor shows and takes the
// server's input as the compositor's. It has a runtime folder of its own,
// where its socket lies, and a desktop of one colour without a panel.
class NestedWeston {
 public:
  explicit NestedWeston(XServer& x, std::uint32_t background = 0x000000);
  ~NestedWeston();
  NestedWeston(const NestedWeston&) = delete;
  NestedWeston& operator=(const NestedWeston&) = delete;

  // What a client needs to reach it: its runtime folder and socket's name.
  std::map<std::string, std::string> ClientEnvironment() const;
  std::string Log() const;

 private:
  NestedFolder folder_{"weston"};
  std::unique_ptr<Process> weston_;
};

// Sway, the tiling Wayland compositor of wlroots, nested the same way (its
// X11 backend, drawn without a GPU), with a desktop of one colour, no bar and
// the borders and title bars it gives windows by default. Sway will not run
// as root: where the tests are root it runs as nobody, in folders of its
// own that nobody owns.
class NestedSway {
 public:
  // xwayland: with an X server of its own for X clients.
  explicit NestedSway(XServer& x, std::uint32_t background = 0x000000, bool xwayland = false);
  ~NestedSway();
  NestedSway(const NestedSway&) = delete;
  NestedSway& operator=(const NestedSway&) = delete;

  std::map<std::string, std::string> ClientEnvironment() const;
  // What an X client needs to reach its XWayland, when it has one.
  std::map<std::string, std::string> X11ClientEnvironment() const;
  std::string Log() const;

 private:
  NestedFolder folder_{"sway"};
  std::string socket_;
  std::string xDisplay_;
  std::unique_ptr<Process> sway_;
};

// The built program copied into a temporary folder with a Data/ of its own,
// started with an empty home and the server's session bus.
class Installation {
 public:
  // data: file name -> contents; nullopt lays out the sample document.
  explicit Installation(std::optional<std::map<std::string, std::string>> data = std::nullopt,
                        const std::string& folderName = "reader");
  ~Installation();

  const std::filesystem::path& Root() const { return root_; }
  const std::filesystem::path& Folder() const { return folder_; }
  std::filesystem::path Executable() const { return folder_ / "marvo-viewer"; }
  std::filesystem::path DataDir() const { return folder_ / "Data"; }
  const std::filesystem::path& Home() const { return home_; }
  std::filesystem::path StderrPath() const { return root_ / "stderr.txt"; }
  std::string Stderr() const;

  std::filesystem::path Runtime() const { return runtime_; }
  // The reader's own /tmp, when it is started with one.
  std::filesystem::path PrivateTmpFolder() const { return root_ / "tmp"; }
  // The entries of PrivateTmpFolder() that the harness puts there itself.
  std::vector<std::string> PrivateTmpKept(const XServer* server) const;

  struct StartOptions {
    std::filesystem::path executable;  // the installed one when empty
    std::filesystem::path cwd;         // the test's own working folder when empty
    bool privateTmp = false;           // a /tmp of its own: PrivateTmpFolder() (see PrivateTmp)
    // Bubblewrap fails for it, as where user namespaces are refused, so that
    // its web pages run without the sandbox (takes what a private /tmp takes).
    bool noSandbox = false;
    // The engine's web process fails at once wherever it is started, as where
    // it is missing or broken (takes what a private /tmp takes).
    bool noWebProcess = false;
    // Further mounts in its mount namespace alone, each from a path onto
    // one (takes what a private /tmp takes).
    std::vector<std::pair<std::string, std::string>> mounts;
    // Variables set to another value, or removed (nullopt), in the reader's environment.
    std::map<std::string, std::optional<std::string>> env;
  };
  // environment: entries added to the program's, or put in place of its own.
  std::unique_ptr<Process> Start(const XServer* server, const std::filesystem::path& executable = {},
                                 const std::map<std::string, std::string>& environment = {}) const;
  std::unique_ptr<Process> Start(const XServer* server, const StartOptions& options) const;

 private:
  std::filesystem::path root_;
  std::filesystem::path folder_;
  std::filesystem::path home_;
  std::filesystem::path runtime_;
};

bool DirectoryIsEmpty(const std::filesystem::path& dir);

// What /proc tells of a process; nullopt once it is gone.
struct ProcessInfo {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;
  char state = 0;
  std::string name;
  unsigned long long cpuTicks = 0;  // user and system time, in clock ticks
  unsigned long long startTicks = 0;  // since boot: tells a process from a later one with its id
};
std::optional<ProcessInfo> ProcessState(pid_t pid);
std::vector<ProcessInfo> AllProcesses();
// Those of the processes that are below the given one.
std::vector<ProcessInfo> Offspring(const std::vector<ProcessInfo>& all, pid_t root);
// Every process below the given one, with its command name.
std::vector<std::pair<pid_t, std::string>> Descendants(pid_t root);
// The process and every process below it: a program's windows and
// accessible objects may be those of a process it started (the reader's are
// those of its supervisor's child).
std::set<long> ProcessAndBelow(pid_t root);

// Everything at and below the folder, by path relative to it, with its kind
// ("folder", "file", "link", "fifo", "socket", "other"); links are not followed.
// A folder that cannot be read shows as "unreadable"; a missing one is empty.
std::map<std::string, std::string> Listing(const std::filesystem::path& folder);
// The entries of one listing that the other lacks, one a line, for messages.
std::string ListingDifference(const std::map<std::string, std::string>& before,
                              const std::map<std::string, std::string>& after);
std::string ReadFile(const std::filesystem::path& file);

}  // namespace screen
