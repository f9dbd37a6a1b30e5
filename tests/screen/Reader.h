// What the screen tests share about the reader itself.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "TBitmap.h"
#include "Harness.h"
#include "Palette.h"
#include "../common/ExpectedLattice.h"

namespace screen {

inline constexpr const char* kTitle = "Сведения о Marvo";

// The reader's main window once it is mapped.
std::optional<Window> WaitForMainWindow(XServer& x, pid_t pid, std::chrono::milliseconds timeout = 30s);
// The message box the reader brings up, once it is mapped.
std::optional<Window> WaitForDialog(XServer& x, pid_t pid, std::chrono::milliseconds timeout = 20s);
// True once the pixel at (vx, vy) of the view, in window coordinates, has the colour.
bool WaitForColourAt(XServer& x, const Window& w, int wx, int wy, std::uint32_t colour,
                     std::chrono::milliseconds timeout = 30s);
// The lattice as its description gives it, worked out without the program's
// code, for the window at its stored size; and any such lattice as a bitmap.
const TBitmap& ExpectedBackground();
std::unique_ptr<TBitmap> BitmapOf(const expected::Lattice& lattice);
std::uint32_t Rgb(TColor colour);
// Whether a window point is bare surface: inside the shape, on no control.
bool OnBareSurface(int x, int y);
// Pixels of the bare surface (or of the given area of it) that differ from the lattice.
int Mismatches(XServer& x, const Window& w, const TBitmap& expected, const TRect& area = {0, 0, 528, 332},
               bool bareOnly = true);

// Pixels of the Back button's edge, in and around its ring, that differ from
// the lattice: none while the button is not hovered.
int BackEdgeMismatches(XServer& x, const Window& w);
// Whether Back shows its hover edge (light at its top left corner).
bool BackEdgeRaised(XServer& x, const Window& w);

// Presses at the window point, drags by (dx, dy) in steps and releases, and
// expects the pointer to be free once the button is up. When the window
// should follow, the button is held until it has arrived, as a person holds
// it while watching the window come along.
void Drag(XServer& x, const Window& w, int px, int py, int dx, int dy, unsigned button, bool shift,
          bool follows = false);

// What most screen tests begin with: the reader started on an X server of
// its own, and its main window once mapped (none when it never is).
struct ReaderOnScreen {
  explicit ReaderOnScreen(XServer::Options server = {},
                          std::optional<std::map<std::string, std::string>> data = std::nullopt,
                          const Installation::StartOptions& start = {}, const std::string& folderName = "reader");
  // The view's colour at its top left (window point 20, 44), and whether it
  // comes to be the colour within the timeout.
  std::uint32_t Page();
  bool Shows(std::uint32_t colour, std::chrono::milliseconds timeout = 10s);
  // Asks the window to close, as a window manager's close does: the
  // reader's exit status once it has ended within the timeout.
  std::optional<int> Close(std::chrono::milliseconds timeout);

  XServer x;
  Installation install;
  std::unique_ptr<Process> process;
  std::optional<Window> window;
};

// A page of one colour, for tests that watch the view.
// A handler of the test's own, the desktop's default for the schemes in a
// private data folder: it writes down what it was given. The reader is to be
// started with its options.
class RecordingHandler {
 public:
  // alsoRun: shell lines the handler runs after it has written the address.
  RecordingHandler(const Installation& install, const std::vector<std::string>& schemes,
                   const std::string& alsoRun = "");
  std::string Record() const;

  Installation::StartOptions options;

 private:
  std::filesystem::path record_;
};

std::string ColouredPage(const char* css, const std::string& body = "");
// A page of one colour whose whole view is a link.
std::string LinkPage(const char* colour, const std::string& href, const std::string& extra = "");

// Locales compiled into a folder of the test's own (LOCPATH), so that the
// machine's own set does not matter; empty when one cannot be made.
class PrivateLocales {
 public:
  PrivateLocales();
  ~PrivateLocales();
  PrivateLocales(const PrivateLocales&) = delete;
  PrivateLocales& operator=(const PrivateLocales&) = delete;
  // Compiles "ja_JP.UTF-8" from its sources; whether it can be used.
  bool Make(const std::string& name);
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

// What the page shows as text, as a person gets it: everything selected and
// copied (Ctrl+A, Ctrl+C), then pasted; nullopt when nothing came.
std::optional<std::string> CopiedPageText(XServer& x);
// The text with every run of blanks and line ends made one space, trimmed.
std::string Squeezed(const std::string& text);

std::vector<pid_t> WebProcesses(pid_t reader);
long RssKb(pid_t pid);
// The resident memory of the process and everything below it.
long TreeRssKb(pid_t root);

// Every process the reader starts, seen while it runs: its descendants and
// the members of its process group, polled in the background, so that those
// it leaves behind can be found once it has ended (by then they hang from
// another parent).
class ProcessWatch {
 public:
  struct Seen {
    pid_t pid;
    pid_t parent;           // when first seen
    std::string firstName;  // when first seen
    std::string name;
    unsigned long long startTicks;
  };
  explicit ProcessWatch(pid_t root);
  ~ProcessWatch();
  ProcessWatch(const ProcessWatch&) = delete;
  ProcessWatch& operator=(const ProcessWatch&) = delete;

  std::vector<Seen> All();
  // Those seen that still run (zombies aside): the same processes, not later ones with their ids.
  std::vector<Seen> StillRunning();
  // Ends those, so that they cost nothing to the tests that follow.
  void KillStillRunning();
  // How many web processes have been seen so far.
  int WebProcessesSeen();
  // How many readers the supervisor has started so far: the forks of the
  // supervisor (the launcher's child), first seen as its children and still
  // the program. The name alone would not tell, since whatever is forked
  // anywhere below carries it until it has become what it runs.
  int ReadersStarted();

 private:
  void Poll();
  pid_t root_;
  std::mutex mutex_;
  std::map<pid_t, Seen> seen_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
std::string Describe(const std::vector<ProcessWatch::Seen>& processes);

// Whether a process of that command name is one of the engine's web
// processes or a sandbox around one.
bool IsWebOrSandbox(const std::string& name);

// Where the reader cannot have a /tmp of its own: the top-level entries of
// /tmp that it may have made, that is everything but what the harness and
// other tests running at the same time make there. Other programs on the
// machine may add to them.
std::set<std::string> TmpEntries();


}  // namespace screen
