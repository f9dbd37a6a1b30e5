// A private X server with a session bus of its own (and a window manager
// when asked): what it shows, read back, and input given to it as a person
// gives it.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Process.h"
#include "Waiting.h"

namespace screen {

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

}  // namespace screen
