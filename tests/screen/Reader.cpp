// gtest before the X headers, whose macros clash with its names.
#include <gtest/gtest.h>
#include <signal.h>

#include "Reader.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "TCanvas.h"
#include "TRegion.h"

namespace screen {

// mkdtemp writes the final name into pattern, which must therefore be a writable array. If it
// fails, folder_ stays empty, Make returns false and the destructor removes nothing.
PrivateLocales::PrivateLocales() {
  char pattern[] = "/tmp/marvo-screen-locales-XXXXXX";
  if (mkdtemp(pattern)) folder_ = pattern;
}

PrivateLocales::~PrivateLocales() {
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

// Builds the locale once and reuses its folder on later calls. The source is the name up to the
// first dot: "de_DE.UTF-8" is built from "de_DE". The name goes into a shell command unquoted, so
// it must be a plain locale name.
bool PrivateLocales::Make(const std::string& name) {
  if (folder_.empty()) return false;
  if (std::filesystem::is_directory(folder_ / name)) return true;
  const std::string source = name.substr(0, name.find('.'));
  const std::string command = "localedef -i " + source + " -f UTF-8 " + (folder_ / name).string() + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 && std::filesystem::is_directory(folder_ / name);
}

// Control stays down over both taps, which makes them select all and copy. Whatever has the
// keyboard focus gets them.
std::optional<std::string> CopiedPageText(XServer& x) {
  x.Key("Control_L", true);
  x.KeyTap("a");
  x.KeyTap("c");
  x.Key("Control_L", false);
  return x.ClipboardText();
}

// Turns each run of blanks into one space. The space is written only when another character
// follows, so blanks at either end vanish: "  a \n b " becomes "a b".
std::string Squeezed(const std::string& text) {
  std::string out;
  bool blank = false;
  for (const char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// The main window is told from the program's others by its size, 528 by 332, and by not being a
// dialog. Each poll overwrites found, so a timeout returns nullopt.
std::optional<Window> WaitForMainWindow(XServer& x, pid_t pid, std::chrono::milliseconds timeout) {
  std::optional<Window> found;
  WaitUntil(
      [&] {
        found = x.MappedWindowOf(pid, [&](const Window& w) { return w.width == 528 && w.height == 332 && !x.IsDialog(w.id); });
        return found.has_value();
      },
      timeout);
  return found;
}

std::optional<Window> WaitForDialog(XServer& x, pid_t pid, std::chrono::milliseconds timeout) {
  std::optional<Window> found;
  WaitUntil(
      [&] {
        found = x.MappedWindowOf(pid, [&](const Window& w) { return x.IsDialog(w.id); });
        return found.has_value();
      },
      timeout);
  return found;
}

// wx and wy count from the window's corner as w recorded it; after the window has moved, a fresh
// Window is needed.
bool WaitForColourAt(XServer& x, const Window& w, int wx, int wy, std::uint32_t colour,
                     std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return x.Pixel(w.x + wx, w.y + wy) == colour; }, timeout);
}

std::unique_ptr<TBitmap> BitmapOf(const expected::Lattice& lattice) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(lattice.Width(), lattice.Height());
  for (int y = 0; y < lattice.Height(); ++y) {
    for (int x = 0; x < lattice.Width(); ++x) bitmap->SetPixel(x, y, FromPixel(lattice.At(x, y)));
  }
  return bitmap;
}

// Built on the first call and deliberately never freed, so the reference stays valid until the
// process ends.
const TBitmap& ExpectedBackground() {
  static const TBitmap* b = BitmapOf(expected::Lattice(528, 332)).release();
  return *b;
}

std::uint32_t Rgb(TColor c) {
  return (static_cast<std::uint32_t>(RedOf(c)) << 16) | (static_cast<std::uint32_t>(GreenOf(c)) << 8) |
         static_cast<std::uint32_t>(BlueOf(c));
}

// Bare means inside the rounded window shape but in none of the five control rectangles.
bool OnBareSurface(int x, int y) {
  static const TRect controls[] = {Bounds(24, 9, 89, 23), Bounds(112, 9, 97, 23), Bounds(288, 9, 113, 23),
                                   Bounds(400, 9, 105, 23), Bounds(16, 40, 497, 273)};
  for (const TRect& r : controls) {
    if (r.Contains(x, y)) return false;
  }
  static const TRegion shape = RoundRectRegion(0, 0, 527, 331, 30, 30);
  return shape.Contains(x, y);
}

// Counts differing pixels in an area given in window coordinates; Right and Bottom are exclusive.
// With bareOnly, points on controls or outside the rounded shape are skipped.
int Mismatches(XServer& x, const Window& w, const TBitmap& expected, const TRect& area, bool bareOnly) {
  const auto pixels = x.Pixels(w.x + area.Left, w.y + area.Top, area.Width(), area.Height());
  // A failed read counts as wrong throughout, so it cannot pass for a match: an area of 89 by 1
  // gives 89.
  if (pixels.empty()) return area.Width() * area.Height();
  int wrong = 0;
  for (int y = area.Top; y < area.Bottom; ++y) {
    for (int col = area.Left; col < area.Right; ++col) {
      if (bareOnly && !OnBareSurface(col, y)) continue;
      // The pixels read start at the area's corner, the expected bitmap at the window's, hence the
      // subtraction on one side only.
      wrong += pixels[static_cast<size_t>(y - area.Top) * area.Width() + (col - area.Left)] !=
               Rgb(expected.Pixel(col, y));
    }
  }
  return wrong;
}

// Compares the one-pixel border of the rectangle at 24, 9 with the plain background; 0 means no
// frame is drawn there. The four strips share their corners, so the highest result is 89 + 89 + 23
// + 23 = 224.
int BackEdgeMismatches(XServer& x, const Window& w) {
  static const TRect edges[] = {Bounds(24, 9, 89, 1), Bounds(24, 31, 89, 1), Bounds(24, 9, 1, 23),
                                Bounds(112, 9, 1, 23)};
  int n = 0;
  for (const TRect& e : edges) n += Mismatches(x, w, ExpectedBackground(), e, false);
  return n;
}

bool BackEdgeRaised(XServer& x, const Window& w) { return x.Pixel(w.x + 24, w.y + 9) == kWhite; }

std::string ColouredPage(const char* css, const std::string& body) {
  return std::string("<!DOCTYPE html><html><head><meta charset='utf-8'><style>html,body{margin:0;background:") + css +
         "}</style></head><body>" + body + "</body></html>";
}

// The link fills the height of the view, so a click anywhere on the page hits it. href stands in
// single quotes and must hold none itself; extra is put into the tag as further attributes.
std::string LinkPage(const char* colour, const std::string& href, const std::string& extra) {
  return ColouredPage(colour, "<a href='" + href + "' " + extra +
                                  " style='display:block;width:100%;height:100vh'></a>");
}

std::vector<pid_t> WebProcesses(pid_t reader) {
  std::vector<pid_t> out;
  for (const auto& [pid, name] : Descendants(reader)) {
    // The kernel cuts command names to 15 characters, which drops the last "s" of
    // WebKitWebProcess.
    if (name.rfind("WebKitWebProces", 0) == 0) out.push_back(pid);
  }
  return out;
}

// Gives -1 when the process is gone or its status has no VmRSS line, as for one that has ended but
// is not yet reaped.
long RssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// The -1 of a process that ended meanwhile counts as 0. Pages shared between processes are counted
// once for each of them, so the sum can exceed the memory really in use.
long TreeRssKb(pid_t root) {
  long total = std::max(0L, RssKb(root));
  for (const auto& [pid, name] : Descendants(root)) total += std::max(0L, RssKb(pid));
  return total;
}

// The first Poll runs before the thread starts, so what is already running is on record when the
// constructor returns. The thread then looks again about every 20 ms to catch short-lived
// processes too.
ProcessWatch::ProcessWatch(pid_t root) : root_(root) {
  Poll();
  thread_ = std::thread([this] {
    while (!stop_) {
      Poll();
      std::this_thread::sleep_for(20ms);
    }
  });
}

ProcessWatch::~ProcessWatch() {
  // The flag must be set before the join, or the thread would loop on and the join never return.
  stop_ = true;
  thread_.join();
}

// Adds to the record and never removes from it, so processes that have ended stay listed. /proc is
// read before the lock is taken, which keeps the lock short.
void ProcessWatch::Poll() {
  const auto all = AllProcesses();
  std::vector<ProcessInfo> found = Offspring(all, root_);
  for (const ProcessInfo& info : all) {
    // A process whose parent has ended drops out of the tree below the root but keeps its group.
    // Process makes the child's pid its group id, so the group is compared with root_.
    if (info.group == root_ && info.pid != root_) found.push_back(info);
  }
  std::lock_guard lock(mutex_);
  for (const ProcessInfo& info : found) {
    if (info.state == 'Z' || info.state == 'X') continue;
    auto& seen = seen_[info.pid];
    // A later process with the same id replaces the record of the earlier one.
    if (seen.startTicks != info.startTicks) seen = {info.pid, info.parent, info.name, info.name, info.startTicks};
    // Only the latest name follows an exec; the first name and the parent stay as first seen,
    // which ReadersStarted relies on.
    seen.name = info.name;
  }
}

std::vector<ProcessWatch::Seen> ProcessWatch::All() {
  Poll();
  std::lock_guard lock(mutex_);
  std::vector<Seen> out;
  for (const auto& [pid, seen] : seen_) out.push_back(seen);
  return out;
}

std::vector<ProcessWatch::Seen> ProcessWatch::StillRunning() {
  std::vector<Seen> out;
  for (const Seen& seen : All()) {
    const auto now = ProcessState(seen.pid);
    // The start time must match as well, or a later process that was given the same id would be
    // taken for the recorded one.
    if (now && now->startTicks == seen.startTicks && now->state != 'Z' && now->state != 'X') out.push_back(seen);
  }
  return out;
}

// Each pass lists anew, which catches processes started while the earlier ones were being killed.
// With up to 3 s of waiting per pass, it gives up after about 9 s.
void ProcessWatch::KillStillRunning() {
  for (int pass = 0; pass < 3; ++pass) {
    const auto left = StillRunning();
    if (left.empty()) return;
    for (const Seen& seen : left) kill(seen.pid, SIGKILL);
    WaitUntil([&] { return StillRunning().empty(); }, 3s);
  }
}

int ProcessWatch::WebProcessesSeen() {
  int n = 0;
  for (const Seen& seen : All()) n += seen.name.rfind("WebKitWebProces", 0) == 0;
  return n;
}

// Counts two levels: a marvo-viewer directly below the root is a supervisor, and a marvo-viewer
// below one of those is a reader. The supervisors are gathered in a pass of their own because a
// child's record may come before its parent's.
int ProcessWatch::ReadersStarted() {
  const auto all = All();
  std::set<pid_t> supervisors;
  for (const Seen& seen : all) {
    if (seen.parent == root_ && seen.firstName == "marvo-viewer") supervisors.insert(seen.pid);
  }
  int n = 0;
  for (const Seen& seen : all) n += supervisors.count(seen.parent) > 0 && seen.firstName == "marvo-viewer";
  return n;
}

std::string Describe(const std::vector<ProcessWatch::Seen>& processes) {
  std::string out;
  for (const auto& p : processes) out += (out.empty() ? "" : ", ") + p.name + " (" + std::to_string(p.pid) + ")";
  return out;
}

// Presses at px, py within the window and moves the pointer by dx, dy. With follows it also waits
// for the window to arrive, but a window that does not is no failure here: the caller checks that.
void Drag(XServer& x, const Window& w, int px, int py, int dx, int dy, unsigned button, bool shift, bool follows) {
  x.MovePointer(w.x + px, w.y + py);
  if (shift) x.Key("Shift_L", true);
  x.Button(button, true);
  // A person holds the button a moment before the pointer travels.
  HumanPause(100ms);
  for (int step = 1; step <= 6; ++step) {
    HumanPause(25ms);
    // Multiplying before dividing makes the last step land exactly: a dx of 20 gives 3, 6, 10, 13,
    // 16 and 20.
    x.MovePointer(w.x + px + dx * step / 6, w.y + py + dy * step / 6);
  }
  if (follows) {
    WaitUntil(
        [&] {
          const Window now = x.Geometry(w.id);
          if (now.x == w.x + dx && now.y == w.y + dy) return true;
          // One pixel out and back gives fresh motion at the end point, so a window that missed
          // the last step can still catch up.
          x.MovePointer(w.x + px + dx + 1, w.y + py + dy);
          x.MovePointer(w.x + px + dx, w.y + py + dy);
          return false;
        },
        3s);
  }
  HumanPause(60ms);
  x.Button(button, false);
  if (shift) x.Key("Shift_L", false);
  // The drag is over once whoever carried the move has seen the button go
  // up and let go of the pointer; a press before that would go to it.
  EXPECT_TRUE(WaitUntil([&] { return x.PointerIsFree(); }, 5s)) << "the pointer is still held after the drag";
}

// Sets up a desktop entry that appends each address it is given to a file, one per line. It takes
// effect only for a reader started with this object's options, whose environment points to the
// folders made here.
RecordingHandler::RecordingHandler(const Installation& install, const std::vector<std::string>& schemes,
                                   const std::string& alsoRun)
    : record_(install.Root() / "handed-over.txt") {
  const auto data = install.Root() / "data";
  const auto config = install.Root() / "config";
  std::filesystem::create_directories(data / "applications");
  std::filesystem::create_directories(config);
  const auto recorder = install.Root() / "record.sh";
  // The address is written before alsoRun starts, so it is on record even if those commands hang
  // or fail.
  std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record_.string() << "'\n" << alsoRun;
  std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
  std::string types, defaults;
  for (const std::string& scheme : schemes) {
    types += "x-scheme-handler/" + scheme + ";";
    // For "mailto" the entry declares x-scheme-handler/mailto, and this line makes the entry the
    // default for it.
    defaults += "x-scheme-handler/" + scheme + "=marvo-test-recorder.desktop\n";
  }
  std::ofstream(data / "applications" / "marvo-test-recorder.desktop")
      << "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\nExec=" << recorder.string()
      << " %u\nMimeType=" << types << "\n";
  std::ofstream(config / "mimeapps.list") << "[Default Applications]\n" << defaults;
  options.env["XDG_DATA_HOME"] = data.string();
  options.env["XDG_CONFIG_HOME"] = config.string();
}

std::string RecordingHandler::Record() const { return ReadFile(record_); }

bool IsWebOrSandbox(const std::string& name) { return name.rfind("WebKitWebProces", 0) == 0 || name == "bwrap"; }

// Lists /tmp without what the tests and display servers put there, for comparing before and after.
// The pattern must match the whole name: ".X99-lock" is left out, "marvo-abc" is listed.
std::set<std::string> TmpEntries() {
  static const std::regex others(
      R"(marvo-(screen|bus|weston|sway|mutter|kwin|unit)-.*|\.X[0-9]+-lock|\.(X11|ICE|XIM|font|Test)-unix)");
  std::set<std::string> out;
  std::error_code e;
  for (std::filesystem::directory_iterator it("/tmp", e), end; !e && it != end; it.increment(e)) {
    const std::string name = it->path().filename();
    if (!std::regex_match(name, others)) out.insert(name);
  }
  return out;
}

// The server and the installation must exist before the start, which uses both. window is empty if
// none appeared in time; a test must check it before Page, Shows or Close, which use it unchecked.
ReaderOnScreen::ReaderOnScreen(XServer::Options server, std::optional<std::map<std::string, std::string>> data,
                               const Installation::StartOptions& start, const std::string& folderName)
    : x(std::move(server)), install(std::move(data), folderName) {
  process = install.Start(&x, start);
  window = WaitForMainWindow(x, process->Pid());
}

// The point 20, 44 lies 4 pixels inside the page area, whose corner is at 16, 40.
std::uint32_t ReaderOnScreen::Page() { return x.Pixel(window->x + 20, window->y + 44); }

bool ReaderOnScreen::Shows(std::uint32_t colour, std::chrono::milliseconds timeout) {
  return WaitForColourAt(x, *window, 20, 44, colour, timeout);
}

// Asks the window to close and returns the exit status of the process started, or nullopt if it is
// still running after the timeout.
std::optional<int> ReaderOnScreen::Close(std::chrono::milliseconds timeout) {
  x.RequestClose(window->id);
  return process->Wait(timeout);
}

}  // namespace screen
