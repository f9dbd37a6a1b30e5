// Start-up and memory of the reader beside the programs a person would use
// instead to read one local page: surf, Chromium's app mode; beside the
// least any WebKitGTK program can do to show the page (bench_floor), with
// the sandbox on and off; and beside a bare GTK window, the floor for a
// mapped window. Each run: exec, then the time until a window of the
// program is mapped, the time until the page's colour shows at the window's
// centre (read back from the X server), and the proportional memory (PSS)
// of all its processes a few seconds after start (and at least two after the
// page shows). Runs are interleaved; the
// table gives medians and the reader's ratio to each peer.
//
// Then finding: in a Russian document of 740 KB, Ctrl+F and a word that
// stands once, far down; the time from its last keystroke until the page,
// which reports it in a corner, has the match in view.
//
// Then memory in use: the reader is started, its PSS taken after start,
// then after 50 page loads (clicks on a link that fills the page) and 200
// history steps (clicks on its back and forward buttons), twice over, each
// step waiting until the page it leads to shows.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "XServer.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr unsigned long kPageColour = 0x12AB34;
constexpr unsigned long kSecondPageColour = 0x3412AB;
constexpr auto kPssAfter = 4s;
constexpr auto kPssAfterVisible = 2s;
constexpr auto kTimeout = 30s;

struct Candidate {
  std::string name;
  std::vector<std::string> argv;
  bool hasDocument;
  std::map<std::string, std::string> env = {};
  std::string comparedWith = "reader";  // the reader's row this one's ratios are taken against
};

// The engine's own switch, honoured by every WebKitGTK program alike.
const std::map<std::string, std::string> kNoSandbox{{"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1"}};

struct Sample {
  double mappedMs = -1;
  double visibleMs = -1;
  double cpuMs = -1;  // of all its processes until the page showed
  long pssKb = -1;
  long privateKb = -1;  // pages no other process shares: unlike PSS, not moved by other programs' use of the same libraries
};

std::map<pid_t, pid_t> ParentsOfAll() {
  std::map<pid_t, pid_t> parents;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state;
    pid_t parent = 0;
    rest >> state >> parent;
    parents[std::stoi(name)] = parent;
  }
  return parents;
}

std::vector<pid_t> Tree(pid_t root) {
  const auto parents = ParentsOfAll();
  std::vector<pid_t> out{root};
  for (size_t i = 0; i < out.size(); ++i) {
    for (const auto& [pid, parent] : parents) {
      if (parent == out[i]) out.push_back(pid);
    }
  }
  return out;
}

// Processor time, user and system, of a process and of the children it has
// reaped. Unlike the time on the clock it hardly moves when other programs
// keep the machine busy.
double CpuMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int index = 3; rest >> field && index <= 17; ++index) {
    if (index >= 14) ticks += std::stod(field);  // utime, stime, cutime, cstime
  }
  return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// One field of smaps_rollup, or the sum of several, in kB.
long RollupKb(pid_t pid, std::initializer_list<const char*> keys) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long sum = 0;
  while (in >> key) {
    long value = 0;
    if (std::find_if(keys.begin(), keys.end(), [&](const char* k) { return key == k; }) != keys.end() && in >> value) {
      sum += value;
    }
    in.ignore(1 << 16, '\n');
  }
  return sum;
}

long PssKb(pid_t pid) { return RollupKb(pid, {"Pss:"}); }
long PrivateKb(pid_t pid) { return RollupKb(pid, {"Private_Clean:", "Private_Dirty:"}); }

void KillTree(pid_t root) {
  for (int round = 0; round < 2; ++round) {
    const auto tree = Tree(root);
    for (pid_t p : tree) kill(p, round == 0 ? SIGTERM : SIGKILL);
    kill(-root, round == 0 ? SIGTERM : SIGKILL);
    const auto deadline = Clock::now() + 2s;
    int status;
    while (Clock::now() < deadline && waitpid(root, &status, WNOHANG) == 0) std::this_thread::sleep_for(10ms);
  }
  int status;
  waitpid(root, &status, WNOHANG);
  std::this_thread::sleep_for(300ms);  // let the last helpers go before the next run
}

bool ColourNear(unsigned long pixel, unsigned long want) {
  for (int shift : {0, 8, 16}) {
    const long a = static_cast<long>((pixel >> shift) & 0xFF), b = static_cast<long>((want >> shift) & 0xFF);
    if (std::labs(a - b) > 3) return false;
  }
  return true;
}

unsigned long PixelAt(Display* display, Window window, int wx, int wy) {
  int x = 0, y = 0;
  Window child;
  const Window root = DefaultRootWindow(display);
  if (!XTranslateCoordinates(display, window, root, wx, wy, &x, &y, &child)) return ~0ul;
  XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return ~0ul;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

pid_t Launch(const Candidate& c, const std::map<std::string, std::string>& env) {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    for (const auto& [k, v] : c.env) setenv(k.c_str(), v.c_str(), 1);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const auto& a : c.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// With keep, a program whose window mapped is left running: its window and
// process go there, for the caller to go on with and end.
struct Running {
  Window window = 0;
  pid_t pid = 0;
};

Sample RunOnce(Display* display, const Candidate& c, const std::map<std::string, std::string>& env,
               Running* keep = nullptr) {
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, True);  // drop what earlier runs left in the queue

  Sample s;
  const auto start = Clock::now();
  const pid_t pid = Launch(c, env);
  auto since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };

  Window mapped = 0;
  while (!mapped && Clock::now() - start < kTimeout) {
    while (XPending(display)) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type != MapNotify || mapped) continue;
      XWindowAttributes a{};
      if (XGetWindowAttributes(display, e.xmap.window, &a) && a.width >= 200 && a.height >= 150 &&
          a.c_class == InputOutput) {
        mapped = e.xmap.window;
        s.mappedMs = since();
      }
    }
    if (!mapped) {
      pollfd p{ConnectionNumber(display), POLLIN, 0};
      poll(&p, 1, 2);
    }
  }
  if (mapped && c.hasDocument) {
    while (Clock::now() - start < kTimeout) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(display, mapped, &a) &&
          ColourNear(PixelAt(display, mapped, a.width / 2, a.height / 2), kPageColour)) {
        s.visibleMs = since();
        s.cpuMs = 0;
        for (pid_t p : Tree(pid)) s.cpuMs += CpuMs(p);
        break;
      }
      std::this_thread::sleep_for(2ms);
    }
  }
  // On a busy machine the page may show late; its processes are then
  // still growing at the fixed mark, so the later of the two counts.
  auto pssAt = start + kPssAfter;
  if (s.visibleMs > 0) {
    pssAt = std::max(pssAt, start + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double, std::milli>(s.visibleMs) + kPssAfterVisible));
  }
  std::this_thread::sleep_until(pssAt);
  long pss = 0, own = 0;
  for (pid_t p : Tree(pid)) {
    pss += PssKb(p);
    own += PrivateKb(p);
  }
  s.pssKb = pss;
  s.privateKb = own;
  if (keep && mapped) {
    *keep = {mapped, pid};
    return s;
  }
  KillTree(pid);
  return s;
}

long TreePssKb(pid_t root) {
  long pss = 0;
  for (pid_t p : Tree(root)) pss += PssKb(p);
  return pss;
}

// A click as a person makes it: the pointer moves there, presses, releases.
void ClickAt(Display* display, Window window, int wx, int wy) {
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), wx, wy, &x, &y, &child);
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XSync(display, False);
  std::this_thread::sleep_for(5ms);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
}

// Clicks at (wx, wy) and waits until the window's centre shows the colour;
// what the centre showed instead if it does not within the time-out.
std::optional<unsigned long> StepTo(Display* display, Window window, int wx, int wy, unsigned long colour) {
  ClickAt(display, window, wx, wy);
  const auto deadline = Clock::now() + 10s;
  unsigned long seen = ~0ul;
  while (Clock::now() < deadline) {
    seen = PixelAt(display, window, 528 / 2, 332 / 2);
    if (ColourNear(seen, colour)) return std::nullopt;
    std::this_thread::sleep_for(2ms);
  }
  return seen;
}

// 50 page loads, then 200 history steps: back and forth over the whole
// history twice. The two pages differ in colour, so each step shows. Empty
// when every step showed; else which step did not, and what showed.
std::string Use(Display* display, Window window) {
  constexpr int kLoads = 50;
  const int pageX = 264, pageY = 166, backX = 68, forwardX = 160, buttonY = 20;
  auto colourAt = [](int index) { return index % 2 ? kSecondPageColour : kPageColour; };
  int at = 0, step = 0;
  auto stepTo = [&](const char* what, int wx, int wy, int to) -> std::string {
    ++step;
    const std::optional<unsigned long> seen = StepTo(display, window, wx, wy, colourAt(to));
    if (!seen) return {};
    char text[160];
    std::snprintf(text, sizeof text, "step %d (%s to page %d) showed #%06lx at the centre, not #%06lx", step, what,
                  to, *seen & 0xFFFFFF, colourAt(to));
    return text;
  };
  for (int i = 0; i < kLoads; ++i) {
    if (std::string failed = stepTo("link", pageX, pageY, ++at); !failed.empty()) return failed;
  }
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kLoads; ++i) {
      if (std::string failed = stepTo("back", backX, buttonY, --at); !failed.empty()) return failed;
    }
    for (int i = 0; i < kLoads; ++i) {
      if (std::string failed = stepTo("forward", forwardX, buttonY, ++at); !failed.empty()) return failed;
    }
  }
  // Back where the pointer rests in no button, so that no hover holds.
  XTestFakeMotionEvent(display, -1, 0, 0, CurrentTime);
  XSync(display, False);
  return {};
}

void Key(Display* display, KeySym keysym, bool press) {
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), press ? True : False, CurrentTime);
}

// A long Russian page on the page colour, in a column that leaves the
// window's centre bare, with one Latin word far down; a square at its top
// left turns from red to blue once that word is in view.
void WriteLongDocument(const fs::path& file) {
  const char* words[] = {"программа", "документ", "окно", "кнопка", "страница", "читатель", "память", "книга"};
  std::string page =
      "<!DOCTYPE html><html><head><meta charset='utf-8'></head>"
      "<body style='margin:0 0 0 60px;width:150px;background:#12ab34'>"
      "<div id='where' style='position:fixed;left:0;top:0;width:40px;height:40px;background:#c03030'></div>\n";
  bool placed = false;
  for (int p = 0; page.size() < 740 * 1024; ++p) {
    page += "<p>";
    if (!placed && page.size() > 600 * 1024) {
      page += "<span id='word'>Zanzibar</span> ";
      placed = true;
    }
    for (int w = 0; w < 24; ++w) page += std::string(words[(p * 7 + w * 3) % 8]) + " ";
    page += "</p>\n";
  }
  page += "<script>addEventListener('scroll', () => { const r = document.getElementById('word')"
          ".getBoundingClientRect(); if (r.top >= 0 && r.bottom <= innerHeight) "
          "document.getElementById('where').style.background = '#3030a0'; });</script></body></html>";
  std::ofstream(file) << page;
}

// Milliseconds from the last keystroke of the word to the match in view;
// negative when it did not come.
double MeasureFind(Display* display, const Candidate& reader, const std::map<std::string, std::string>& env) {
  Running running;
  RunOnce(display, reader, env, &running);
  if (!running.window) return -1;
  double ms = -1;
  std::this_thread::sleep_for(300ms);
  Key(display, XK_Control_L, true);
  Key(display, XK_f, true);
  Key(display, XK_f, false);
  Key(display, XK_Control_L, false);
  XSync(display, False);
  std::this_thread::sleep_for(300ms);
  for (const char c : std::string("zanziba")) {
    Key(display, static_cast<KeySym>(c), true);
    Key(display, static_cast<KeySym>(c), false);
  }
  XSync(display, False);
  const auto typed = Clock::now();
  while (Clock::now() - typed < 10s) {
    if (ColourNear(PixelAt(display, running.window, 16 + 20, 40 + 20), 0x3030A0)) {
      ms = std::chrono::duration<double, std::milli>(Clock::now() - typed).count();
      break;
    }
    std::this_thread::sleep_for(1ms);
  }
  KillTree(running.pid);
  return ms;
}

struct InUse {
  long afterStartKb = -1, afterUseKb = -1, afterSecondUseKb = -1;
  double useSeconds = -1;
  std::string failure;  // empty when both uses went through
};

InUse MeasureInUse(Display* display, const Candidate& reader, const std::map<std::string, std::string>& env) {
  InUse m;
  Running running;
  m.afterStartKb = RunOnce(display, reader, env, &running).pssKb;
  const Window window = running.window;
  const pid_t pid = running.pid;
  if (!window) {
    m.failure = "the reader's window did not map";
    return m;
  }
  const auto start = Clock::now();
  m.failure = Use(display, window);
  m.useSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (m.failure.empty()) {
    std::this_thread::sleep_for(kPssAfter);
    m.afterUseKb = TreePssKb(pid);
    if (std::string second = Use(display, window); !second.empty()) m.failure = "second use: " + second;
  } else {
    m.failure = "first use: " + m.failure;
  }
  if (m.failure.empty()) {
    std::this_thread::sleep_for(kPssAfter);
    m.afterSecondUseKb = TreePssKb(pid);
  }
  KillTree(pid);
  return m;
}

// The measured part of the results file lies between two markers; what
// stands around them (what was tried, and what it measured) is kept.
void WriteResults(const fs::path& file, const std::string& measured) {
  static const std::string begin = "<!-- measured by bench/run.sh -->\n", end = "<!-- end of measured -->\n";
  std::string text;
  {
    std::ifstream in(file);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto b = text.find(begin), e = text.find(end);
  if (b != std::string::npos && e != std::string::npos && e > b) {
    text = text.substr(0, b + begin.size()) + measured + text.substr(e);
  } else {
    text = begin + measured + end;
  }
  std::ofstream(file) << text;
}

double Median(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s READER BARE_WINDOW FLOOR RESULT_FILE [RUNS [IN_USE_RUNS]]\n", argv[0]);
    return 2;
  }
  const fs::path reader = fs::absolute(argv[1]);
  const fs::path bare = fs::absolute(argv[2]);
  const fs::path floor = fs::absolute(argv[3]);
  const fs::path resultFile = argv[4];
  const int runs = argc > 5 ? std::atoi(argv[5]) : 7;
  int inUseRuns = argc > 6 ? std::atoi(argv[6]) : 3;

  char pattern[] = "/tmp/marvo-bench-XXXXXX";
  const fs::path work = mkdtemp(pattern);
  const fs::path folder = work / "reader";
  fs::create_directories(folder / "Data");
  fs::copy_file(reader, folder / "marvo-viewer");
  fs::copy_file(reader.parent_path() / "marvo-engine.so", folder / "marvo-engine.so");
  // The page guard, without which pages get no local file but the document
  // (the second page of the in-use part among them).
  if (fs::exists(reader.parent_path() / "web-process")) {
    fs::copy(reader.parent_path() / "web-process", folder / "web-process", fs::copy_options::recursive);
  }
  // Two pages, each a link filling the page to the other.
  auto writePage = [&](const char* name, const char* colour, const char* other) {
    std::ofstream(folder / "Data" / name)
        << "<!DOCTYPE html><html><head><meta charset='utf-8'><style>html,body,a{margin:0;height:100%;background:"
        << colour << "}a{display:block}</style></head><body><a href='" << other
        << "'><p>Страница для замера.</p></a></body></html>";
  };
  writePage("marvo.htm", "#12ab34", "second.htm");
  writePage("second.htm", "#3412ab", "marvo.htm");
  const std::string page = "file://" + (folder / "Data" / "marvo.htm").string();

  // The screen tests' X server, with a session bus of its own: a desktop
  // session has a bus, and on it the accessibility bus once any program has
  // asked for it; without one every program would start a bus of its own
  // through dbus-launch on each run, which is no desktop's cost.
  std::unique_ptr<screen::XServer> server;
  try {
    server = std::make_unique<screen::XServer>(screen::XServer::Options{.width = 1280, .height = 1024});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "startup_bench: %s\n", e.what());
    return 1;
  }
  Display* const x = server->Dpy();
  const std::string display = server->DisplayName();
  std::vector<Candidate> candidates = {
      {"reader", {(folder / "marvo-viewer").string()}, true},
      {"floor", {floor.string(), (folder / "Data" / "marvo.htm").string()}, true},
      {"bare GTK window", {bare.string()}, false},
      {"reader, no sandbox", {(folder / "marvo-viewer").string()}, true, kNoSandbox},
      {"floor, no sandbox", {floor.string(), (folder / "Data" / "marvo.htm").string()}, true, kNoSandbox,
       "reader, no sandbox"},
  };
  if (system("command -v surf >/dev/null 2>&1") == 0) candidates.push_back({"surf", {"surf", page}, true});
  if (system("command -v chromium >/dev/null 2>&1") == 0) {
    std::vector<std::string> chromium = {"chromium", "--app=" + page, "--window-size=528,332",
                                         "--user-data-dir=" + (work / "chromium-profile").string(),
                                         "--no-first-run", "--disable-background-networking",
                                         "--disable-component-update", "--disable-sync"};
    if (geteuid() == 0) chromium.push_back("--no-sandbox");  // Chromium refuses to run as root otherwise
    candidates.push_back({"chromium --app", chromium, true});
  }

  // MARVO_BENCH_ONLY=reader,floor measures those alone, for quick
  // comparisons; MARVO_BENCH_IN_USE=0 leaves out memory in use.
  if (const char* only = std::getenv("MARVO_BENCH_ONLY")) {
    const std::string list = std::string(",") + only + ",";
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [&](const Candidate& c) { return list.find("," + c.name + ",") == std::string::npos; }),
                     candidates.end());
  }
  // MARVO_BENCH_TRY="A=1;B=2 C=3" adds the reader and the floor once more
  // for each environment named, in the same interleaved runs, to see what a
  // switch does.
  if (const char* tries = std::getenv("MARVO_BENCH_TRY")) {
    std::istringstream list(tries);
    for (std::string entry; std::getline(list, entry, ';');) {
      std::map<std::string, std::string> tryEnv;
      std::istringstream words(entry);
      for (std::string word; words >> word;) {
        const auto eq = word.find('=');
        if (eq != std::string::npos) tryEnv[word.substr(0, eq)] = word.substr(eq + 1);
      }
      if (tryEnv.empty()) continue;
      candidates.push_back({"reader, " + entry, {(folder / "marvo-viewer").string()}, true, tryEnv, "reader"});
      candidates.push_back({"floor, " + entry, {floor.string(), (folder / "Data" / "marvo.htm").string()}, true,
                            tryEnv, "reader, " + entry});
    }
  }
  if (const char* inUse = std::getenv("MARVO_BENCH_IN_USE")) {
    if (std::string(inUse) == "0") inUseRuns = 0;
  }
  std::map<std::string, std::string> env{{"DISPLAY", display},
                                         {"NO_AT_BRIDGE", "1"},
                                         {"DBUS_SESSION_BUS_ADDRESS", server->BusAddress()},
                                         {"XDG_RUNTIME_DIR", (work / "runtime").string()}};
  fs::create_directories(work / "runtime");
  fs::permissions(work / "runtime", fs::perms::owner_all);

  bool failed = false;
  std::map<std::string, std::vector<Sample>> samples;
  for (int run = -1; run < runs; ++run) {  // run -1 warms caches and profiles and is not counted
    for (size_t k = 0; k < candidates.size(); ++k) {
      const Candidate& c = candidates[(k + static_cast<size_t>(std::max(run, 0))) % candidates.size()];
      auto runEnv = env;
      const fs::path home = work / ("home-" + std::to_string(run + 1) + "-" + std::to_string(k));
      fs::create_directories(home);
      runEnv["HOME"] = home.string();
      const Sample s = RunOnce(x, c, runEnv);
      std::fprintf(stderr, "%-18s run %2d: mapped %7.1f ms, visible %7.1f ms, CPU %7.1f ms, PSS %7.1f MiB, private %7.1f MiB\n",
                   c.name.c_str(), run, s.mappedMs, s.visibleMs, s.cpuMs, s.pssKb / 1024.0, s.privateKb / 1024.0);
      if (run >= 0) samples[c.name].push_back(s);
    }
  }

  struct Row {
    double mapped, visible, cpu, pss, own;
  };
  std::map<std::string, Row> rows;
  for (const auto& [name, list] : samples) {
    std::vector<double> m, v, c, p, o;
    for (const Sample& s : list) {
      m.push_back(s.mappedMs);
      v.push_back(s.visibleMs);
      c.push_back(s.cpuMs);
      p.push_back(s.pssKb / 1024.0);
      o.push_back(s.privateKb / 1024.0);
    }
    rows[name] = {Median(m), Median(v), Median(c), Median(p), Median(o)};
  }
  std::ostringstream table;
  char line[256];
  std::snprintf(line, sizeof line, "Medians of %d interleaved runs each, on a private Xvfb (1280x1024x24)\n\n", runs);
  table << line;
  std::snprintf(line, sizeof line, "| %-18s | %15s | %17s | %17s | %12s | %11s |\n", "program", "window mapped ms",
                "document visible ms", "CPU to visible ms", "PSS MiB", "private MiB");
  table << line
        << "|--------------------|------------------|---------------------|-------------------|--------------|-------------|\n";
  for (const Candidate& c : candidates) {
    const Row& r = rows[c.name];
    std::snprintf(line, sizeof line, "| %-18s | %16.1f | %19.1f | %17.1f | %12.1f | %11.1f |\n", c.name.c_str(),
                  r.mapped, c.hasDocument ? r.visible : -1.0, c.hasDocument ? r.cpu : -1.0, r.pss, r.own);
    table << line;
  }
  table << "\nRatios of medians, the reader's row first\n\n";
  for (const Candidate& c : candidates) {
    if (c.comparedWith.empty() || c.comparedWith == c.name || !rows.count(c.comparedWith)) continue;
    const Row& me = rows[c.comparedWith];
    const Row& r = rows[c.name];
    const std::string pair = c.comparedWith + " / " + c.name;
    std::snprintf(line, sizeof line,
                  "| %-40s | mapped %5.2f | visible %5.2f | CPU %5.2f | PSS %5.2f | private %5.2f |\n", pair.c_str(),
                  me.mapped / r.mapped, c.hasDocument ? me.visible / r.visible : 0.0,
                  c.hasDocument ? me.cpu / r.cpu : 0.0, me.pss / r.pss, me.own / r.own);
    table << line;
  }

  if (inUseRuns > 0) {
    const fs::path finder = work / "finder";
    fs::create_directories(finder / "Data");
    for (const char* part : {"marvo-viewer", "marvo-engine.so"}) fs::copy_file(folder / part, finder / part);
    if (fs::exists(folder / "web-process")) fs::copy(folder / "web-process", finder / "web-process", fs::copy_options::recursive);
    WriteLongDocument(finder / "Data" / "marvo.htm");
    std::vector<double> found;
    for (int run = 0; run < inUseRuns + 2; ++run) {
      auto runEnv = env;
      const fs::path home = work / ("home-find-" + std::to_string(run));
      fs::create_directories(home);
      runEnv["HOME"] = home.string();
      found.push_back(MeasureFind(x, {"reader", {(finder / "marvo-viewer").string()}, true}, runEnv));
      std::fprintf(stderr, "find run %d: match in view %.1f ms after the last keystroke\n", run, found.back());
    }
    std::snprintf(line, sizeof line,
                  "\nFinding a word that stands once, far down a 740 KB Russian page: its match in view %.1f ms "
                  "after the last keystroke (median of %d runs)\n",
                  Median(found), inUseRuns + 2);
    table << line;

    std::vector<double> start, used, usedTwice, seconds;
    std::vector<std::string> inUseFailures;
    for (int run = 0; run < inUseRuns; ++run) {
      auto runEnv = env;
      const fs::path home = work / ("home-in-use-" + std::to_string(run));
      fs::create_directories(home);
      runEnv["HOME"] = home.string();
      const InUse m = MeasureInUse(x, {"reader", {(folder / "marvo-viewer").string()}, true}, runEnv);
      std::fprintf(stderr, "in use run %d: PSS after start %7.1f, after use %7.1f, after twice %7.1f MiB (%.1f s a use)\n",
                   run, m.afterStartKb / 1024.0, m.afterUseKb / 1024.0, m.afterSecondUseKb / 1024.0, m.useSeconds);
      if (!m.failure.empty()) {
        std::fprintf(stderr, "in use run %d failed: %s\n", run, m.failure.c_str());
        inUseFailures.push_back("run " + std::to_string(run) + ": " + m.failure);
      }
      start.push_back(m.afterStartKb / 1024.0);
      used.push_back(m.afterUseKb < 0 ? -1 : m.afterUseKb / 1024.0);
      usedTwice.push_back(m.afterSecondUseKb < 0 ? -1 : m.afterSecondUseKb / 1024.0);
      seconds.push_back(m.useSeconds);
    }
    const double s0 = Median(start), s1 = Median(used), s2 = Median(usedTwice);
    std::snprintf(line, sizeof line,
                  "\nReader's memory in use, medians of %d runs (one use: 50 page loads, then 200 history steps "
                  "through its buttons, %.1f s)\n\n",
                  inUseRuns, Median(seconds));
    table << line;
    table << "| after start MiB | after one use MiB | after two uses MiB | one use / start | two / start |\n"
             "|-----------------|-------------------|--------------------|-----------------|-------------|\n";
    std::snprintf(line, sizeof line, "| %15.1f | %17.1f | %18.1f | %15.2f | %11.2f |\n", s0, s1, s2,
                  s1 > 0 ? s1 / s0 : -1.0, s2 > 0 ? s2 / s0 : -1.0);
    table << line;
    // A run that failed counts in no median; the table says so, and the
    // bench ends with a failure.
    if (!inUseFailures.empty()) {
      table << "\n" << inUseFailures.size() << " of " << inUseRuns << " in-use runs failed:\n";
      for (const std::string& failure : inUseFailures) table << "- " << failure << "\n";
      failed = true;
    }
  }
  std::fputs(table.str().c_str(), stdout);
  WriteResults(resultFile, table.str());

  server.reset();
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return failed ? 1 : 0;
}
