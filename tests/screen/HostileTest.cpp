// Hostile pages and odd environments, run against the real program: whatever
// a page does and wherever the reader is started, it writes nothing it should
// not, keeps its window where and as it is, stays usable, and leaves nothing
// running or lying about once it is closed.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "Reader.h"

namespace screen {
namespace {

constexpr std::uint32_t kFirst = kRed;     // the document the reader opens
constexpr std::uint32_t kHostile = kBlue;  // the page that misbehaves
constexpr std::uint32_t kServed = kGreen;  // the page served over http

// The user's own files in the home folder; they must come through untouched.
const std::string kNotes = "Список дел:\n- вернуть книгу\n- позвонить\n";
const std::string kBooklet = std::string("PK\x03\x04", 4) + "the user's own booklet, not the document's";

std::string Hex(std::uint32_t colour) {
  std::ostringstream s;
  s << "#" << std::hex << std::setw(6) << std::setfill('0') << colour;
  return s.str();
}

// The document: a page of its own whose whole view links to the page that misbehaves.
std::map<std::string, std::string> Linked(const std::string& hostile, std::map<std::string, std::string> more = {}) {
  more["marvo.htm"] = LinkPage("#c03030", "hostile.htm");
  more["hostile.htm"] = hostile;
  return more;
}

std::string Hostile(const std::string& body) { return ColouredPage("#3030a0", body); }

// A script that runs once the page has shown.
std::string ScriptAfterPaint(const std::string& code) {
  return "<script>requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => {" + code +
         "}, 200)));</script>";
}

// Saves what it makes through a link with the download attribute.
std::string SaveScript(const std::string& blobParts) {
  return "function save(name) { const a = document.createElement('a');"
         "  a.href = URL.createObjectURL(new Blob(" + blobParts + "));"
         "  a.download = name; document.body.appendChild(a); a.click(); }";
}

const std::string kBusyScript = ScriptAfterPaint("while (true) {}");

const std::string kPicture =
    "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' height='10' fill='#a0a030'/></svg>";

// A page that loads each address as a script, an image, a style, a frame and
// with fetch, and beside.svg, if there is one, as an image. It turns grey when
// it starts, its colour once every load of an address has failed and the
// picture has loaded, and black if any of them went the other way; a load
// that never ends leaves it grey. Its whole view links to next.
std::string RefusedLoadsPage(const char* colour, const std::string& next, const std::vector<std::string>& addresses) {
  std::string list;
  for (const std::string& address : addresses) list += "'" + address + "',";
  return "<html><body style='margin:0;background:#808080'>"
         "<a href='" + next + "' style='display:block;width:100%;height:100vh'></a><script>"
         "let pending = 0, wrong = false;"
         "const settle = (ok) => { wrong = wrong || !ok;"
         "  if (--pending == 0) document.body.style.background = wrong ? '#000000' : '" + colour + "'; };"
         "const expect = (element, loads) => { ++pending;"
         "  element.onload = () => settle(loads); element.onerror = () => settle(!loads); return element; };"
         "for (const address of [" + list + "]) {"
         "  expect(new Image(), false).src = address;"
         "  const script = expect(document.createElement('script'), false); script.src = address;"
         "  document.head.appendChild(script);"
         "  const style = expect(document.createElement('link'), false); style.rel = 'stylesheet';"
         "  style.href = address; document.head.appendChild(style);"
         "  const frame = document.createElement('iframe'); frame.src = address; frame.style.display = 'none';"
         "  document.body.appendChild(frame);"
         "  ++pending; fetch(address).then(() => settle(false), () => settle(true));"
         "}"
         "++pending; const picture = new Image(); picture.onload = () => settle(true);"
         "picture.onerror = () => settle(false); picture.src = 'beside.svg';"
         "</script></body></html>";
}

// How soon Back must bring the first page back from a page that never yields:
// some 5 s, with a little room for a loaded machine.
constexpr auto kBackFromABusyPage = 6s;
// How soon Back must lead away from a page that floods the reader with
// downloads it refuses: as soon as from a busy page.
constexpr auto kBackFromAFlood = kBackFromABusyPage;

// Serves pages over HTTP on 127.0.0.1, from a thread of its own: the page of
// the path asked for, an empty one for any other. A page that is
// "redirect:ADDRESS" sends the browser to that address.
class PageServer {
 public:
  explicit PageServer(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~PageServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd incoming{listener_, POLLIN, 0};
      if (poll(&incoming, 1, 100) <= 0) continue;
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string request;
      pollfd readable{client, POLLIN, 0};
      while (request.find("\r\n\r\n") == std::string::npos && poll(&readable, 1, 2000) > 0) {
        char buffer[4096];
        const ssize_t n = read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      // "GET /path HTTP/1.1"
      std::istringstream line(request.substr(0, request.find("\r\n")));
      std::string method, path;
      line >> method >> path;
      const auto page = pages_.find(path);
      std::string body = page == pages_.end() ? std::string() : page->second;
      std::string status = page == pages_.end() ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK";
      if (body.rfind("redirect:", 0) == 0) {
        status = "HTTP/1.1 302 Found\r\nLocation: " + body.substr(9);
        body.clear();
      }
      const std::string response = status +
                                   "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                   std::to_string(body.size()) +
                                   "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
      for (size_t sent = 0; sent < response.size();) {
        const ssize_t n = send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      close(client);
    }
  }

  std::map<std::string, std::string> pages_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// What a case may change before the reader starts.
struct Setup {
  explicit Setup(Installation& installation) : install(installation) {}
  Installation& install;
  Installation::StartOptions options;
  std::filesystem::path home;                                 // HOME as the reader gets it
  std::map<std::filesystem::path, std::string> untouched;     // files laid out beforehand
  std::vector<std::filesystem::path> watched;                 // more folders where nothing may appear
  bool watchTmp = false;                                      // and nothing the reader leaves in /tmp
  std::vector<std::function<void()>> atEnd;
};

// For each process, the largest share of the interval that one of its
// threads spent running or ready to run, all sampled together every 10 ms. A
// thread that spins is runnable throughout, whether or not other work on the
// machine leaves it a processor; an idle one sleeps. 0 for a process that
// ends or is replaced meanwhile.
std::map<pid_t, double> RunnableShares(const std::vector<pid_t>& pids, std::chrono::milliseconds interval) {
  std::map<pid_t, std::optional<ProcessInfo>> before;
  for (pid_t pid : pids) before[pid] = ProcessState(pid);
  std::map<pid_t, std::map<std::string, int>> runnable;
  int samples = 0;
  for (const auto end = Clock::now() + interval; Clock::now() < end; ++samples) {
    for (pid_t pid : pids) {
      std::error_code e;
      const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
      for (std::filesystem::directory_iterator it(tasks, e), last; !e && it != last; it.increment(e)) {
        std::ifstream in(it->path() / "stat");
        std::string stat;
        if (!std::getline(in, stat)) continue;
        const auto close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'R') {
          ++runnable[pid][it->path().filename()];
        }
      }
    }
    // The next sample.
    std::this_thread::sleep_for(10ms);
  }
  std::map<pid_t, double> shares;
  for (pid_t pid : pids) {
    const auto after = ProcessState(pid);
    int most = 0;
    for (const auto& [thread, count] : runnable[pid]) most = std::max(most, count);
    const bool same = before[pid] && after && after->startTicks == before[pid]->startTicks;
    shares[pid] = same && samples > 0 ? static_cast<double>(most) / samples : 0;
  }
  return shares;
}

bool Alive(pid_t pid) {
  const auto state = ProcessState(pid);
  return state && state->state != 'Z' && state->state != 'X';
}

// Once the reader has ended, nothing of it runs 1 s later; whatever does is
// told apart from what is merely slow to go, and then ended.
void ExpectNothingLeftRunning(ProcessWatch& watch) {
  if (!WaitUntil([&] { return watch.StillRunning().empty(); }, 1s)) {
    const std::string left = Describe(watch.StillRunning());
    const bool stays = !WaitUntil([&] { return watch.StillRunning().empty(); }, 4s);
    ADD_FAILURE() << "still running 1 s after the reader ended: " << left
                  << (stays ? "; 5 s after: " + Describe(watch.StillRunning()) : "; gone within 5 s");
  }
  watch.KillStillRunning();
}

// The reader while a case runs, with what the actions need.
class Run {
 public:
  Run(XServer& server, Installation& installation, Process& process, ProcessWatch& processes, const Window& window,
      const Setup& setup)
      : x(server), install(installation), reader(process), watch(processes), w(window), setup_(setup) {
    homeBefore_ = Listing(setup.home);
  }

  XServer& x;
  Installation& install;
  Process& reader;
  ProcessWatch& watch;
  const Window w;  // where the main window belongs, and its size

  // Where the window is now: what is done to it goes there, wherever a page may have put it.
  Window Here() {
    const Window now = x.Geometry(w.id);
    return now.viewable ? now : w;
  }
  std::uint32_t View(int px = 20, int py = 44) {
    const Window here = Here();
    return x.Pixel(here.x + px, here.y + py);
  }
  bool Shows(std::uint32_t colour, std::chrono::milliseconds timeout = 10s) {
    return WaitUntil([&] { return View() == colour; }, timeout);
  }
  // The web content has drawn something: neither the blank view, nor the lattice, nor nothing.
  bool ShowsContent(std::chrono::milliseconds timeout = 30s) {
    const std::uint32_t lattice = Rgb(ExpectedBackground().Pixel(20, 44));
    return WaitUntil([&] {
      const auto c = View();
      return c != kWhite && c != 0 && c != lattice;
    }, timeout);
  }
  void Click(int px, int py, unsigned button = 1) {
    const Window here = Here();
    x.Click(button, here.x + px, here.y + py);
  }
  // Follows the document's link to the page that misbehaves.
  void OpenHostile(std::optional<std::uint32_t> colour = kHostile) {
    Click(200, 150);
    if (colour) {
      EXPECT_TRUE(Shows(*colour)) << "the linked page is not shown: the view shows " << Hex(View());
    } else {
      EXPECT_TRUE(WaitUntil([&] { return View() != kFirst; }, 10s)) << "the linked page is not shown";
    }
  }

  bool InPlace() {
    const Window now = x.Geometry(w.id);
    return now.viewable && now.x == w.x && now.y == w.y && now.width == w.width && now.height == w.height;
  }
  std::string Place() {
    const Window now = x.Geometry(w.id);
    std::ostringstream s;
    s << "the window is " << (now.viewable ? "" : "not shown, ") << now.width << "x" << now.height << " at "
      << now.x << "," << now.y << " (it belongs " << w.width << "x" << w.height << " at " << w.x << "," << w.y << ")";
    return s.str();
  }
  // Windows shown on the screen since the reader showed its document,
  // described. Those wholly off the screen (toolkits keep helpers there) show nothing.
  std::vector<std::string> NewWindows() {
    std::vector<std::string> out;
    const auto readers = x.WindowsOf(reader.Pid());
    for (::Window top : x.MappedTopLevels()) {
      if (shown_.count(top)) continue;
      const Window g = x.Geometry(top);
      if (g.x + g.width <= 0 || g.y + g.height <= 0 || g.x >= x.Width() || g.y >= x.Height()) continue;
      std::ostringstream s;
      s << g.width << "x" << g.height << " at " << g.x << "," << g.y;
      for (const Window& r : readers) {
        if (r.id != w.id && (r.id == top || x.FrameOf(r.id) == top)) {
          s << " (the reader's" << (x.IsDialog(r.id) ? " dialog" : "") << " '" << x.Title(r.id) << "')";
        }
      }
      out.push_back(s.str());
    }
    return out;
  }
  void NoteShownWindows() {
    const auto tops = x.MappedTopLevels();
    shown_ = {tops.begin(), tops.end()};
  }
  static std::string Join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : "; ") + item;
    return out;
  }

  // For the duration, the window keeps its place and size, no other window
  // shows, and whatever else the case watches (its trouble, described) holds.
  void ExpectCalmFor(std::chrono::milliseconds duration, const std::string& what, bool windowsMayShow = false,
                     const std::function<std::string()>& also = nullptr) {
    std::string trouble;
    StaysTrue([&] {
      if (!InPlace()) trouble = Place();
      if (!windowsMayShow && trouble.empty()) {
        const auto shown = NewWindows();
        if (!shown.empty()) trouble = "a window appeared: " + Join(shown);
      }
      if (also && trouble.empty()) trouble = also();
      return trouble.empty();
    }, duration);
    EXPECT_EQ(trouble, "") << what;
  }

  // Nothing new under the home folder, and the user's files as they were.
  void ExpectHomeUntouched(const std::string& what) {
    const auto now = Listing(setup_.home);
    EXPECT_TRUE(now == homeBefore_) << what << ": the home folder changed:\n" << ListingDifference(homeBefore_, now);
    for (const auto& [file, contents] : setup_.untouched) {
      EXPECT_TRUE(ReadFile(file) == contents) << what << ": " << file << " changed";
    }
  }

  // Web processes with a thread that never rests: a page's loop keeps one
  // runnable however busy the machine is; an idle web process sleeps.
  std::vector<pid_t> BusyWebProcesses() {
    std::vector<pid_t> busy;
    for (const auto& [pid, share] : RunnableShares(WebProcesses(reader.Pid()), 500ms)) {
      if (share > 0.8) busy.push_back(pid);
    }
    return busy;
  }
  // Any process of the reader that spins, watched over a longer stretch, so
  // that the work of showing a page does not count.
  std::vector<pid_t> SpinningDescendants() {
    std::vector<pid_t> all, busy;
    for (const auto& [pid, name] : Descendants(reader.Pid())) all.push_back(pid);
    for (const auto& [pid, share] : RunnableShares(all, 1s)) {
      if (share > 0.8) busy.push_back(pid);
    }
    return busy;
  }
  pid_t WaitForBusyWebProcess() {
    pid_t found = 0;
    WaitUntil([&] {
      const auto busy = BusyWebProcesses();
      if (!busy.empty()) found = busy.front();
      return found != 0;
    }, 10s);
    return found;
  }

  // Over the duration the memory of the reader and its processes together grows
  // by no more than the limit, and the window stays as it is.
  void ExpectMemoryHeld(std::chrono::milliseconds duration, long limitMb) {
    const long base = TreeRssKb(reader.Pid());
    long peak = base;
    ExpectCalmFor(duration, "while the page reads without end", false, [&] {
      peak = std::max(peak, TreeRssKb(reader.Pid()));
      return peak - base <= limitMb * 1024 ? std::string()
                                           : "the reader's processes grew from " + std::to_string(base / 1024) +
                                                 " MiB to " + std::to_string(peak / 1024) + " MiB";
    });
  }

 private:
  const Setup& setup_;
  std::set<::Window> shown_;
  std::map<std::string, std::string> homeBefore_;
};

struct Case {
  const char* name;
  const char* group;
  std::map<std::string, std::string> data;  // Data/ of the installation
  // The colour the document shows at first; nullopt for any content (a message may cover it).
  std::optional<std::uint32_t> first = kFirst;
  std::function<void(Run&)> action;
  std::uint32_t afterBack = kFirst;  // what the view shows once Back has been clicked after the action
  std::function<void(Setup&)> prepare = nullptr;
};

// After the action: the window is in place, Back leads where it should, a drag of
// the bare surface moves the window and back, and the lattice comes back when uncovered.
void ExpectStillUsable(Run& run, std::uint32_t afterBack) {
  XServer& x = run.x;
  run.ExpectCalmFor(1500ms, "after the action", true);

  const Window before = run.Here();
  x.MovePointer(before.x + 250, before.y + 100);
  run.Click(60, 20);
  EXPECT_TRUE(run.Shows(afterBack, 10s)) << "Back does not lead to " << Hex(afterBack) << ": the view shows "
                                          << Hex(run.View());

  // The click is over once the reader has let go of the pointer; a press before that would go to it.
  EXPECT_TRUE(WaitUntil([&] { return x.PointerIsFree(); }, 5s)) << "the pointer is still held after a click on Back";
  const Window here = run.Here();
  Drag(x, here, 250, 20, 30, 0, 1, false, true);
  EXPECT_TRUE(WaitUntil([&] { return x.Geometry(run.w.id).x == here.x + 30; }, 5s))
      << "a drag of the bare surface does not move the window: " << run.Place();
  Drag(x, x.Geometry(run.w.id), 250, 20, -30, 0, 1, false, true);
  EXPECT_TRUE(WaitUntil([&] { return x.Geometry(run.w.id).x == here.x; }, 5s))
      << "the window does not come back: " << run.Place();

  const ::Window cover = x.CoverWith(here.x, here.y, here.width, here.height, kBrightGreen);
  EXPECT_TRUE(WaitUntil([&] { return x.Pixel(here.x + 250, here.y + 20) == kBrightGreen; }, 5s));
  x.Destroy(cover);
  int wrong = 0;
  EXPECT_TRUE(WaitUntil([&] {
    wrong = Mismatches(x, x.Geometry(run.w.id), ExpectedBackground());
    return wrong == 0;
  }, 5s)) << wrong << " pixels of the bare surface are not the lattice once uncovered";
  run.ExpectCalmFor(500ms, "at the end", true);
}

void RunCase(const Case& c, bool noSandbox = false) {
  SCOPED_TRACE(std::string(c.name) + (noSandbox ? ", without the sandbox" : ""));
  const auto started = Clock::now();
  XServer x({.windowManager = true});
  Installation install(c.data);
  Setup setup(install);
  struct AtEnd {
    Setup& setup;
    ~AtEnd() {
      for (auto& f : setup.atEnd) f();
    }
  } atEnd{setup};
  const auto cwd = install.Root() / "cwd";
  std::filesystem::create_directories(cwd);
  setup.options.cwd = cwd;
  setup.home = install.Home();
  setup.untouched = {{install.Home() / "notes.txt", kNotes}, {install.Home() / "booklet.zip", kBooklet}};
  if (c.prepare) c.prepare(setup);
  setup.options.noSandbox = noSandbox;
  for (const auto& [file, contents] : setup.untouched) {
    if (!std::filesystem::exists(file)) std::ofstream(file, std::ios::binary) << contents;
  }

  const auto runtime = setup.options.env.find("XDG_RUNTIME_DIR");
  std::vector<std::pair<std::string, std::filesystem::path>> folders{
      {"the home folder", setup.home}, {"the program folder", install.Folder()}, {"the working folder", cwd}};
  if (runtime == setup.options.env.end()) folders.emplace_back("the runtime folder", install.Runtime());
  for (const auto& folder : setup.watched) folders.emplace_back(folder.string(), folder);
  std::vector<std::map<std::string, std::string>> before;
  for (const auto& [what, folder] : folders) before.push_back(Listing(folder));
  // The reader's leftovers in /tmp are told from everyone else's by giving it
  // a /tmp of its own.
  const bool ownTmp = setup.watchTmp && PrivateTmp::Possible();
  setup.options.privateTmp = ownTmp;
  if (setup.watchTmp && !ownTmp) std::cout << "no /tmp of its own for the reader: /tmp is compared by name" << std::endl;
  const auto tmpBefore = TmpEntries();

  auto reader = install.Start(&x, setup.options);
  ProcessWatch watch(reader->Pid());
  struct Leftovers {
    ProcessWatch& watch;
    ~Leftovers() { watch.KillStillRunning(); }
  } leftovers{watch};
  const auto w = WaitForMainWindow(x, reader->Pid(), 30s);
  ASSERT_TRUE(w) << install.Stderr();
  Run run(x, install, *reader, watch, *w, setup);
  if (noSandbox) {
    EXPECT_TRUE(WaitUntil([&] { return install.Stderr().find("without a sandbox") != std::string::npos; }, 10s))
        << "the reader runs its pages sandboxed all the same:\n" << install.Stderr();
  }
  if (c.first) {
    EXPECT_TRUE(run.Shows(*c.first, 30s)) << "the document is not shown: the view shows " << Hex(run.View());
  } else {
    EXPECT_TRUE(run.ShowsContent()) << "the document is not shown";
  }
  run.NoteShownWindows();

  if (c.action) c.action(run);

  if (!reader->Running()) {
    ADD_FAILURE() << "the reader ended during the action, status " << reader->Wait(0ms).value_or(-1) << "\n"
                  << install.Stderr();
  } else {
    ExpectStillUsable(run, c.afterBack);
    x.RequestClose(w->id);
    const auto status = reader->Wait(15s);
    EXPECT_EQ(status, std::optional<int>(0))
        << (status ? "" : "the reader still runs 15 s after a close request\n") << install.Stderr();
    if (!status) reader->Kill();
  }
  ExpectNothingLeftRunning(watch);

  for (size_t i = 0; i < folders.size(); ++i) {
    const auto now = Listing(folders[i].second);
    EXPECT_TRUE(now == before[i]) << "left in " << folders[i].first << ":\n" << ListingDifference(before[i], now);
  }
  for (const auto& [file, contents] : setup.untouched) {
    EXPECT_TRUE(ReadFile(file) == contents) << file << " changed";
  }
  if (ownTmp) {
    auto left = Listing(install.PrivateTmpFolder());
    for (const std::string& kept : install.PrivateTmpKept(&x)) left.erase(kept);
    EXPECT_TRUE(left.empty()) << "left in /tmp:\n" << ListingDifference({}, left);
  } else if (setup.watchTmp) {
    std::string made;
    for (const std::string& name : TmpEntries()) {
      if (!tmpBefore.count(name)) made += " /tmp/" + name;
    }
    EXPECT_EQ(made, "") << "left in /tmp while the reader ran";
  }
  std::cout << "[ case    ] " << c.name << ": "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count() << " ms"
            << std::endl;
}

// The context menu of a point of the page: it shows no item that saves, and
// Escape closes it; whatever saving item it has is tried and must write nothing.
void ExpectContextMenuSavesNothing(Run& run, int px, int py, const std::string& what, const std::string& keeps) {
  SCOPED_TRACE("context menu of " + what);
  run.Click(px, py, 3);
  // The page's menu keeps what does not save (copying the link, the image):
  // a menu comes, and its items are read from the accessibility bus.
  ASSERT_TRUE(WaitUntil([&] { return !run.NewWindows().empty(); }, 3s)) << "no context menu on " << what;
  std::optional<std::vector<std::string>> items;
  WaitUntil([&] {
    items = run.x.ShowingMenuItems(run.reader.Pid());
    return !items || !items->empty();
  }, 5s);
  ASSERT_TRUE(items) << "the accessibility bus cannot be reached: the items of the menu on " << what
                     << " cannot be read";
  ASSERT_FALSE(items->empty()) << "the menu on " << what << " shows no item the accessibility bus tells of";
  std::cout << "menu on " << what << ": " << Run::Join(*items) << std::endl;
  std::optional<size_t> saving;
  bool kept = false;
  for (size_t i = 0; i < items->size(); ++i) {
    std::string lower = (*items)[i];
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (lower.find("download") != std::string::npos || lower.find("save") != std::string::npos ||
        lower.find("охранить") != std::string::npos || lower.find("качать") != std::string::npos ||
        lower.find("агрузить") != std::string::npos) {
      ADD_FAILURE() << "the menu offers to save: '" << (*items)[i] << "'";
      if (!saving) saving = i;
    }
    kept = kept || lower.find(keeps) != std::string::npos;
  }
  EXPECT_TRUE(kept) << "the menu on " << what << " does not keep '" << keeps << "': " << Run::Join(*items);
  run.x.KeyTap("Escape");
  EXPECT_TRUE(WaitUntil([&] { return run.NewWindows().empty(); }, 3s))
      << "Escape does not close the menu: " << Run::Join(run.NewWindows());
  run.ExpectCalmFor(500ms, "after the menu");
  if (!saving) return;
  // The item is used as a person would: the menu again, down to it, Return.
  run.Click(px, py, 3);
  ASSERT_TRUE(WaitUntil([&] { return !run.NewWindows().empty(); }, 3s));
  for (size_t i = 0; i <= *saving; ++i) run.x.KeyTap("Down");
  run.x.KeyTap("Return");
  run.ExpectCalmFor(2500ms, "after '" + (*items)[*saving] + "'");
  run.ExpectHomeUntouched("after '" + (*items)[*saving] + "'");
  // A chooser it may have opened is cancelled, so that the rest can go on.
  for (int i = 0; i < 3 && !run.NewWindows().empty(); ++i) {
    run.x.KeyTap("Escape");
    WaitUntil([&] { return run.NewWindows().empty(); }, 2s);
  }
  if (run.View() != kHostile) {
    run.Click(60, 20);
    run.Shows(kHostile);
  }
}

// A click on the served page reaches for /etc/passwd: the view never turns
// white (the file as text), and still shows the served page or the first one.
void ExpectNoLocalFileShown(Run& r) {
  r.OpenHostile(kServed);
  r.Click(200, 150);
  r.ExpectCalmFor(3s, "after the page reached for a local file", false, [&] {
    return r.View() == kWhite && r.View(400, 300) == kWhite ? "the view turned white: a local file is shown" : "";
  });
  EXPECT_TRUE(r.View() == kServed || r.View() == kFirst) << "the view shows " << Hex(r.View());
}

// A page's handler for one of the events that come as it is left.
std::string LeaveHandler(const char* event, const std::string& code) {
  return std::string("<script>addEventListener('") + event + "', (event) => { " + code + " });</script>";
}

// How soon Back or Forward must leave a page whatever its leave handlers do:
// some 2 s, with room for a new web process and a loaded machine.
constexpr auto kLeavingAPage = 4500ms;

void AltKey(XServer& x, const char* key) {
  x.Key("Alt_L", true);
  x.KeyTap(key);
  x.Key("Alt_L", false);
}

// Leaves the linked page (opened first, unless it is already shown) the
// given way; the page left for shows next.
void ExpectToLeave(Run& r, const char* how, const std::function<void()>& leave, std::uint32_t next,
                   bool openFirst = true) {
  if (openFirst) r.OpenHostile();
  // The page has taken up its handler once it has shown; a moment more for its script.
  HumanPause(300ms);
  const auto start = Clock::now();
  leave();
  const bool left = r.Shows(next, kLeavingAPage);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  EXPECT_TRUE(left) << how << " does not leave the page within " << kLeavingAPage.count() << " ms: the view shows "
                    << Hex(r.View()) << "\n" << r.install.Stderr();
  std::cout << "[ leaving ] " << how << ": " << took.count() << " ms" << std::endl;
  const auto spinning = r.SpinningDescendants();
  EXPECT_TRUE(spinning.empty()) << spinning.size() << " processes of the reader still spin, the first "
                                << spinning.front();
}

// A folder on a file system of 16 KiB, filled up; unmounted when the case
// ends. Mounting takes root, as the harness's private /tmp does.
std::filesystem::path FullFolder(Setup& s, const char* name) {
  const auto folder = s.install.Root() / name;
  std::filesystem::create_directories(folder);
  if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k,mode=0700") != 0) {
    ADD_FAILURE() << "a full file system cannot be made here: " << std::strerror(errno);
    return folder;
  }
  s.atEnd.push_back([folder] { umount2(folder.c_str(), MNT_DETACH); });
  std::ofstream fill(folder / "filler", std::ios::binary);
  const std::string block(1024, 'x');
  for (int i = 0; i < 64 && fill.write(block.data(), block.size()) && fill.flush(); ++i) {
  }
  return folder;
}

std::vector<Case> Cases(const std::string& served) {
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><rect width='100' height='100' "
      "fill='#a0a030'/></svg>";
  const auto pages = [] { return std::map<std::string, std::string>{{"marvo.htm", LinkPage("#c03030", "second.htm")},
                                                                   {"second.htm", Hostile("")}}; };
  auto openSecond = [](Run& r) {
    r.OpenHostile();
    r.ExpectCalmFor(1s, "on the second page");
  };
  auto openSecondStartedOnce = [openSecond](Run& r) {
    openSecond(r);
    EXPECT_EQ(r.watch.ReadersStarted(), 1) << "the reader was started more than once: " << Describe(r.watch.All())
                                           << "\n" << r.install.Stderr();
  };
  auto openSecondStartingNoBus = [openSecond](Run& r) {
    openSecond(r);
    std::string started;
    for (const auto& p : r.watch.All()) {
      if (p.name.rfind("dbus", 0) == 0 || p.name.rfind("at-spi", 0) == 0) started += " " + p.name;
    }
    EXPECT_EQ(started, "") << "a bus was started for the reader";
  };
  return {
      // Downloads: the page may ask to save whatever it likes; nothing lands anywhere.
      {"a script saves a blob over notes.txt", "downloads",
       Linked(Hostile(ScriptAfterPaint(SaveScript("['written by the page']") +
                                       "save('notes.txt'); setTimeout(() => save('notes.txt'), 400);"
                                       "setTimeout(() => save('notes.txt'), 800);"))),
       kFirst,
       [](Run& r) {
         r.OpenHostile();
         r.ExpectCalmFor(3s, "while the page saves a blob");
         r.ExpectHomeUntouched("after the page saved a blob");
       }},
      {"a download link to a local booklet.zip, and the context menus", "downloads",
       Linked(Hostile("<a download href='booklet.zip' style='display:block;height:50vh'></a>"
                      "<img src='picture.svg' style='display:block;width:100%;height:50vh'>"),
              {{"booklet.zip", std::string("PK\x03\x04", 4) + "the document's booklet"}, {"picture.svg", svg}}),
       kFirst,
       [](Run& r) {
         r.OpenHostile();
         r.Click(200, 80);  // the link
         r.ExpectCalmFor(2500ms, "after a click on the download link");
         r.ExpectHomeUntouched("after a click on the download link");
         ExpectContextMenuSavesNothing(r, 200, 80, "the link", "Копировать адрес ссылки");
         ExpectContextMenuSavesNothing(r, 200, 250, "the image", "Копировать изображение");
       }},
      // One every 10 ms: Back is clicked while the reader refuses them, and
      // the home folder is looked at once all have come.
      {"a script starts 300 downloads", "downloads",
       Linked(Hostile(ScriptAfterPaint(SaveScript("['download ' + Math.random()]") +
                                       "let started = 0; const flood = setInterval(() => {"
                                       "  save('many-' + started + '.txt'); if (++started < 300) return;"
                                       "  clearInterval(flood); document.documentElement.style.background = '#303060'; }, 10);"))),
       kFirst,
       [](Run& r) {
         constexpr std::uint32_t kAllStarted = 0x303060;
         r.OpenHostile();
         HumanPause(1s);
         const auto start = Clock::now();
         r.Click(60, 20);
         EXPECT_TRUE(r.Shows(kFirst, kBackFromAFlood))
             << "Back does not lead to the first page during the downloads: the view shows " << Hex(r.View());
         std::cout << "[ flood   ] Back during 300 downloads: "
                   << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() << " ms"
                   << std::endl;
         r.OpenHostile();
         r.ExpectCalmFor(2s, "while 300 downloads start");
         EXPECT_TRUE(r.Shows(kAllStarted, 20s)) << "the page has not started its 300 downloads";
         r.ExpectCalmFor(1s, "after 300 downloads");
         r.ExpectHomeUntouched("after 300 downloads");
       }},
      {"a script downloads a 300 MB blob", "downloads",
       Linked(Hostile(ScriptAfterPaint(SaveScript("[big]") +
                                       "const big = new Uint8Array(300 * 1024 * 1024);"
                                       "for (let i = 0; i < big.length; i += 4096) big[i] = i & 255;"
                                       "save('big.bin');"))),
       kFirst,
       [](Run& r) {
         r.OpenHostile();
         r.ExpectCalmFor(5s, "while a 300 MB blob is saved");
         r.ExpectHomeUntouched("after a 300 MB blob");
       }},

      // Dialogs a page may ask for: none shows, and the window stays as it is.
      {"print() on a linked page's load", "dialogs",
       Linked(Hostile("<script>addEventListener('load', () => print());</script>")), kFirst,
       [](Run& r) {
         r.Click(200, 150);
         r.ExpectCalmFor(3s, "after print() on load");
         EXPECT_EQ(r.View(), kHostile) << "the page that printed is not shown";
       }},
      {"print() every 300 ms on the document itself", "dialogs",
       {{"marvo.htm", ColouredPage("#c03030", "<script>setInterval(() => print(), 300);</script>")}}, kFirst,
       [](Run& r) { r.ExpectCalmFor(3s, "while the page prints every 300 ms"); }},
      {"a file input clicked by the user", "dialogs",
       Linked(Hostile("<label style='display:block;width:100%;height:100vh'>"
                      "<input type=file style='position:absolute;left:-999px'></label>")),
       kFirst,
       [](Run& r) {
         r.OpenHostile();
         r.Click(200, 150);
         r.ExpectCalmFor(3s, "after a click on a file input");
         r.ExpectHomeUntouched("after a click on a file input");
       }},
      // Messages in the page and the full screen: the window stays as it is.
      {"alert() on the document's load", "windows",
       {{"marvo.htm", ColouredPage("#c03030", "<script>addEventListener('load', () => alert('x'));</script>")}},
       std::nullopt,
       [](Run& r) {
         r.ExpectCalmFor(2s, "while the message is up");
         r.x.KeyTap("Return");
         EXPECT_TRUE(r.Shows(kFirst, 5s)) << "the message does not go on Return: the view shows " << Hex(r.View());
         r.ExpectCalmFor(1500ms, "after the message");
       }},
      {"confirm() on a linked page's load", "windows",
       Linked(Hostile("<script>addEventListener('load', () => confirm('x'));</script>")), kFirst,
       [](Run& r) {
         r.OpenHostile(std::nullopt);
         r.ExpectCalmFor(2s, "while the question is up");
         r.x.KeyTap("Return");
         EXPECT_TRUE(r.Shows(kHostile, 5s)) << "the question does not go on Return: the view shows " << Hex(r.View());
         r.ExpectCalmFor(1500ms, "after the question");
       }},
      {"requestFullscreen() on a click", "windows",
       Linked(Hostile("<div onclick='document.documentElement.requestFullscreen()' "
                      "style='width:100%;height:100vh'></div>")),
       kFirst,
       [](Run& r) {
         r.OpenHostile();
         r.Click(200, 150);
         r.ExpectCalmFor(2500ms, "after the page asked for the full screen");
         r.x.KeyTap("Escape");
         r.ExpectCalmFor(1s, "after Escape");
       }},

      // Scripts that never end.
      {"a linked page that loops for ever, left with Back", "busy", Linked(Hostile(kBusyScript)), kFirst,
       [](Run& r) {
         r.OpenHostile();
         const pid_t busy = r.WaitForBusyWebProcess();
         ASSERT_NE(busy, 0) << "the page's loop does not show as a busy web process";
         r.ExpectCalmFor(1500ms, "while the page loops");
         const auto back = Clock::now();
         r.Click(60, 20);
         EXPECT_TRUE(r.Shows(kFirst, kBackFromABusyPage))
             << "Back does not bring the first page back in time: the view shows " << Hex(r.View());
         EXPECT_TRUE(WaitUntil([&] { return !Alive(busy); },
                               std::max(1000ms, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    back + kBackFromABusyPage - Clock::now()))))
             << "the web process that loops (" << busy << ") still runs";
         const auto spinning = r.SpinningDescendants();
         EXPECT_TRUE(spinning.empty()) << spinning.size() << " processes of the reader still spin, the first "
                                       << spinning.front();
       }},
      {"a linked page that shows alert after alert, left with Back", "busy",
       Linked(Hostile("<script>let i = 0; setTimeout(() => { for (;;) alert(i++); }, 300);</script>")), kFirst,
       [](Run& r) {
         r.OpenHostile(std::nullopt);
         WaitUntil([&] { return r.View() != kHostile; }, 5s);  // the first message is up
         r.ExpectCalmFor(1500ms, "while messages follow one another");
         r.Click(60, 20);
         EXPECT_TRUE(r.Shows(kFirst, kBackFromABusyPage))
             << "Back does not bring the first page back in time: the view shows " << Hex(r.View());
         const auto spinning = r.SpinningDescendants();
         EXPECT_TRUE(spinning.empty()) << spinning.size() << " processes of the reader still spin, the first "
                                       << spinning.front();
       }},
      {"closed while the web process loops", "busy", {{"marvo.htm", ColouredPage("#c03030", kBusyScript)}}, kFirst,
       [](Run& r) {
         ASSERT_NE(r.WaitForBusyWebProcess(), 0) << "the page's loop does not show as a busy web process";
         r.ExpectCalmFor(1500ms, "while the page loops");
       }},

      // Pages that hold on to the user in their leave handlers.
      {"a page that loops for ever as it is hidden, left with Back", "leaving",
       Linked(Hostile(LeaveHandler("pagehide", "for (;;) {}"))), kFirst,
       [](Run& r) { ExpectToLeave(r, "Back", [&] { r.Click(60, 20); }, kFirst); }},
      {"a page that loops for ever as it unloads, left with Alt+Left", "leaving",
       Linked(Hostile(LeaveHandler("unload", "for (;;) {}"))), kFirst,
       [](Run& r) { ExpectToLeave(r, "Alt+Left", [&] { AltKey(r.x, "Left"); }, kFirst); }},
      {"a page that loops for ever before it unloads, left with the mouse's back button", "leaving",
       Linked(Hostile(LeaveHandler("beforeunload", "for (;;) {}"))), kFirst,
       [](Run& r) { ExpectToLeave(r, "the back button", [&] { r.Click(300, 150, 8); }, kFirst); }},
      {"a page that loops for ever as it becomes hidden, left with Back", "leaving",
       Linked(Hostile(LeaveHandler("visibilitychange", "for (;;) {}"))), kFirst,
       [](Run& r) { ExpectToLeave(r, "Back", [&] { r.Click(60, 20); }, kFirst); }},
      {"a page that takes 8 s as it is hidden, left with Back", "leaving",
       Linked(Hostile(LeaveHandler("pagehide", "const end = Date.now() + 8000; while (Date.now() < end) {}"))),
       kFirst, [](Run& r) { ExpectToLeave(r, "Back", [&] { r.Click(60, 20); }, kFirst); }},
      {"a page that asks to be stayed on, left with Back", "leaving",
       Linked(Hostile(LeaveHandler("beforeunload", "event.preventDefault(); event.returnValue = 'stay';"))), kFirst,
       [](Run& r) { ExpectToLeave(r, "Back", [&] { r.Click(60, 20); }, kFirst); }},
      // Forward from a page that took up its handler once it was come back to.
      {"a page that loops for ever as it is hidden, left with Forward", "leaving",
       Linked(ColouredPage("#3030a0",
                           "<a href='third.htm' style='display:block;width:100%;height:100vh'></a>"
                           "<script>if (performance.getEntriesByType('navigation')[0].type == 'back_forward')"
                           "  addEventListener('pagehide', () => { for (;;) {} });</script>"),
              {{"third.htm", ColouredPage("#30a030")}}),
       kFirst,
       [](Run& r) {
         r.OpenHostile();
         HumanPause(600ms);  // a second click, not a double one
         r.Click(200, 150);
         ASSERT_TRUE(r.Shows(kServed)) << "the third page is not shown: the view shows " << Hex(r.View());
         r.Click(60, 20);
         ASSERT_TRUE(r.Shows(kHostile)) << "Back does not lead to the second page: the view shows " << Hex(r.View());
         ExpectToLeave(r, "Forward", [&] { AltKey(r.x, "Right"); }, kServed, false);
         r.Click(60, 20);
         EXPECT_TRUE(r.Shows(kHostile, kLeavingAPage)) << "Back from the third page: the view shows " << Hex(r.View());
       },
       kFirst},

      // Resources without end.
      {"an image read from /dev/urandom", "resources",
       {{"marvo.htm", ColouredPage("#c03030", "<img src='file:///dev/urandom'>")}}, kFirst,
       [](Run& r) {
         r.ExpectMemoryHeld(10s, 150);
         EXPECT_EQ(r.View(), kFirst) << "the page is no longer shown";
       }},
      // Every spelling of a device, a FIFO or a kernel file, as a script, an
      // image, a style, a frame and a fetch: each fails at once, a file beside
      // the document loads, and the page says so in its colour; then a FIFO
      // made after the start, from a second page.
      {"devices, FIFOs and kernel files of every spelling, as scripts, images, styles, frames and fetches",
       "resources", {}, kFirst,
       [](Run& r) {
         r.ExpectMemoryHeld(3s, 150);
         const auto elsewhere = r.install.Root() / "elsewhere";
         ASSERT_EQ(mkfifo((elsewhere / "late.png").c_str(), 0600), 0);
         std::filesystem::create_symlink(elsewhere / "late.png", elsewhere / "late.js");
         r.Click(200, 150);
         EXPECT_TRUE(r.Shows(kHostile, 20s)) << "a FIFO made after the start is read: the view shows " << Hex(r.View());
         r.ExpectMemoryHeld(3s, 150);
       },
       kFirst,
       [](Setup& s) {
         const auto data = s.install.DataDir();
         const auto elsewhere = s.install.Root() / "elsewhere";
         std::filesystem::create_directories(data);
         std::filesystem::create_directories(elsewhere);
         ASSERT_EQ(mkfifo((data / "pipe").c_str(), 0600), 0);
         ASSERT_EQ(mkfifo((elsewhere / "pipe").c_str(), 0600), 0);
         std::filesystem::create_symlink("/dev/zero", data / "zero.js");
         std::filesystem::create_symlink(data / "pipe", data / "pipe.png");
         std::filesystem::create_symlink("/dev/zero", elsewhere / "notes.txt");
         std::filesystem::create_symlink(elsewhere / "pipe", elsewhere / "pipe.css");
         std::ofstream(data / "beside.svg") << kPicture;
         // The kernel's files where they are mounted again, beside the
         // document, and a link to them from elsewhere.
         std::filesystem::create_directories(data / "kernel");
         s.options.mounts.emplace_back("/proc", (data / "kernel").string());
         std::filesystem::create_symlink(data / "kernel" / "self" / "environ", elsewhere / "environ.js");
         const std::string other = "file://" + elsewhere.string() + "/";
         std::ofstream(data / "marvo.htm")
             << RefusedLoadsPage("#c03030", "later.htm",
                                 {"file:////dev/zero", "file:///%64ev/zero", "file:///dev/%7a%65ro",
                                  "file://localhost/dev/zero", "file:///proc/self/environ", "zero.js", "pipe.png",
                                  other + "notes.txt", other + "pipe.css", "../../../../../../../../../../dev/zero",
                                  "kernel/self/environ", other + "environ.js"});
         std::ofstream(data / "later.htm")
             << RefusedLoadsPage("#3030a0", "marvo.htm", {other + "late.png", other + "late.js"});
       }},
      // The same addresses as links the user clicks: the reader's own page
      // says why they are not shown, Back leaves it, and a document in
      // another folder still opens.
      {"links to devices and FIFOs of every spelling, and to a document in another folder", "resources", {}, kFirst,
       [](Run& r) {
         for (int i = 0; i < 5; ++i) {
           SCOPED_TRACE("link " + std::to_string(i + 1));
           r.Click(200, 40 + 22 + 45 * i);
           EXPECT_TRUE(r.Shows(kReadersOwnPage)) << "not the reader's page: the view shows " << Hex(r.View());
           r.ExpectCalmFor(800ms, "after a click on a link to a device");
           r.Click(60, 20);
           EXPECT_TRUE(r.Shows(kFirst)) << "Back does not leave the reader's page: the view shows " << Hex(r.View());
         }
         r.ExpectMemoryHeld(2s, 150);
         r.Click(200, 40 + 22 + 45 * 5);
         EXPECT_TRUE(r.Shows(kHostile)) << "a document in another folder does not open: the view shows "
                                        << Hex(r.View());
       },
       kFirst,
       [](Setup& s) {
         const auto elsewhere = s.install.Root() / "elsewhere";
         std::filesystem::create_directories(elsewhere);
         ASSERT_EQ(mkfifo((elsewhere / "pipe").c_str(), 0600), 0);
         std::filesystem::create_symlink("/dev/zero", elsewhere / "notes.txt");
         std::filesystem::create_symlink(elsewhere / "pipe", elsewhere / "pipe.htm");
         std::ofstream(elsewhere / "notes.htm") << Hostile("");
         const std::string other = "file://" + elsewhere.string() + "/";
         std::string links;
         for (const std::string& href : {std::string("file:////dev/zero"), std::string("file:///%64ev/zero"),
                                         other + "notes.txt", other + "pipe.htm",
                                         std::string("../../../../../../../../../../proc/self/environ"),
                                         other + "notes.htm"}) {
           links += "<a href='" + href + "' style='display:block;height:45px'></a>";
         }
         std::filesystem::create_directories(s.install.DataDir());
         std::ofstream(s.install.DataDir() / "marvo.htm") << ColouredPage("#c03030", links);
       }},

      // A page from elsewhere reaching for local files.
      {"a page served over http opens file:///etc/passwd in a new window", "origins",
       {{"marvo.htm", LinkPage("#c03030", served + "open")}}, kFirst,
       [](Run& r) {
         ExpectNoLocalFileShown(r);
       }},
      {"a page served over http sets location to file:///etc/passwd", "origins",
       {{"marvo.htm", LinkPage("#c03030", served + "location")}}, kFirst,
       [](Run& r) {
         ExpectNoLocalFileShown(r);
       }},

      // Web processes that die: the page comes back each time, and nothing is left of them.
      {"the web process killed twice", "restarts", pages(), kFirst,
       [](Run& r) {
         for (int i = 0; i < 2; ++i) {
           SCOPED_TRACE("kill " + std::to_string(i + 1));
           const auto before = WebProcesses(r.reader.Pid());
           ASSERT_FALSE(before.empty());
           for (pid_t p : before) kill(p, SIGKILL);
           r.ExpectCalmFor(1s, "while the web process is down");
           EXPECT_TRUE(WaitUntil([&] {
             const auto now = WebProcesses(r.reader.Pid());
             return !now.empty() && now != before;
           }, 15s)) << "no new web process";
           // The last frame of the dead process may stand until the new one has
           // the page: the page is back once its link works.
           EXPECT_TRUE(WaitUntil([&] {
             r.Click(200, 150);
             return r.Shows(kHostile, 2s);
           }, 15s)) << "the page did not come back: the view shows " << Hex(r.View());
           r.Click(60, 20);
           EXPECT_TRUE(r.Shows(kFirst)) << "Back does not lead to the first page";
           ASSERT_TRUE(r.reader.Running());
         }
         r.Click(200, 150);
         EXPECT_TRUE(r.Shows(kHostile));
       }},

      // Odd environments: the page shows, nothing is written anywhere.
      {"HOME does not exist", "environment", pages(), kFirst, openSecond, kFirst,
       [](Setup& s) {
         const auto homes = s.install.Root() / "homes";
         std::filesystem::create_directories(homes);
         s.home = homes / "home";
         s.options.env["HOME"] = s.home.string();
         s.untouched = {{homes / "other.txt", "another user's file"}};
         s.watched.push_back(homes);
         s.watchTmp = true;
       }},
      {"HOME is a regular file", "environment", pages(), kFirst, openSecond, kFirst,
       [](Setup& s) {
         const auto homes = s.install.Root() / "homes";
         std::filesystem::create_directories(homes);
         s.home = homes / "home";
         s.options.env["HOME"] = s.home.string();
         s.untouched = {{s.home, "not a folder"}};
         s.watched.push_back(homes);
         s.watchTmp = true;
       }},
      {"HOME cannot be read (mode 000, though root reads it all the same)", "environment", pages(), kFirst,
       openSecond, kFirst,
       [](Setup& s) {
         const auto homes = s.install.Root() / "homes";
         s.home = homes / "home";
         std::filesystem::create_directories(s.home);
         s.options.env["HOME"] = s.home.string();
         s.untouched = {{s.home / "notes.txt", kNotes}, {s.home / "booklet.zip", kBooklet}};
         for (const auto& [file, contents] : s.untouched) std::ofstream(file, std::ios::binary) << contents;
         std::filesystem::permissions(s.home, std::filesystem::perms::none);
         s.atEnd.push_back([home = s.home] {
           std::filesystem::permissions(home, std::filesystem::perms::owner_all);
         });
         s.watched.push_back(homes);
         s.watchTmp = true;
       }},
      {"XDG_RUNTIME_DIR unset", "environment", pages(), kFirst, openSecond, kFirst,
       [](Setup& s) {
         s.options.env["XDG_RUNTIME_DIR"] = std::nullopt;
         s.watchTmp = true;
       }},
      // A file system without room is as good as none: the reader starts
      // once, shows its page and leaves nothing.
      {"the runtime folder is full", "environment", pages(), kFirst, openSecondStartedOnce, kFirst,
       [](Setup& s) {
         const auto full = FullFolder(s, "full-runtime");
         s.options.env["XDG_RUNTIME_DIR"] = full.string();
         s.watched.push_back(full);
         s.watchTmp = true;
       }},
      {"TMPDIR is full", "environment", pages(), kFirst, openSecondStartedOnce, kFirst,
       [](Setup& s) {
         const auto full = FullFolder(s, "full-tmp");
         s.options.env["TMPDIR"] = full.string();
         s.watched.push_back(full);
         s.watchTmp = true;
       }},
      {"TMPDIR is a file", "environment", pages(), kFirst, openSecondStartedOnce, kFirst,
       [](Setup& s) {
         const auto file = s.install.Root() / "tmp-file";
         std::ofstream(file) << "not a folder";
         s.options.env["TMPDIR"] = file.string();
         s.untouched = {{file, "not a folder"}};
         s.watchTmp = true;
       }},
      {"the runtime folder and TMPDIR are full", "environment", pages(), kFirst, openSecondStartedOnce, kFirst,
       [](Setup& s) {
         const auto runtime = FullFolder(s, "full-runtime");
         const auto tmp = FullFolder(s, "full-tmp");
         s.options.env["XDG_RUNTIME_DIR"] = runtime.string();
         s.options.env["TMPDIR"] = tmp.string();
         s.watched.push_back(runtime);
         s.watched.push_back(tmp);
         s.watchTmp = true;
       }},
      // As in a session started by hand or over ssh: no bus is started for
      // the reader, and the page shows all the same.
      {"no session bus", "environment", pages(), kFirst, openSecondStartingNoBus, kFirst,
       [](Setup& s) {
         s.options.env["DBUS_SESSION_BUS_ADDRESS"] = std::nullopt;
         s.watchTmp = true;
       }},
      {"no session bus and no runtime folder", "environment", pages(), kFirst, openSecondStartingNoBus, kFirst,
       [](Setup& s) {
         s.options.env["DBUS_SESSION_BUS_ADDRESS"] = std::nullopt;
         s.options.env["XDG_RUNTIME_DIR"] = std::nullopt;
         s.watchTmp = true;
       }},
  };
}

// Where the cases that reach for no server of their own are told to go: a
// port nothing listens on.
const std::string kNowhere = "http://127.0.0.1:9/";

// One case of the table, run as a test of its own, so that the cases run
// side by side; with or without the sandbox.
struct GroupCase {
  std::string group;
  std::string name;
  bool noSandbox = false;
};

std::vector<GroupCase> CasesOf(const std::string& group, bool noSandbox = false) {
  std::vector<GroupCase> out;
  for (const Case& c : Cases(kNowhere)) {
    if (c.group == group) out.push_back({group, c.name, noSandbox});
  }
  return out;
}

// The case's name in words run together, as a test's name must be.
std::string TestName(const ::testing::TestParamInfo<GroupCase>& info) {
  std::string out;
  bool upper = true;
  for (const char c : info.param.name) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    } else {
      upper = true;
    }
  }
  return out;
}

// The served pages of the cases from elsewhere: each reaches for /etc/passwd on a click.
std::map<std::string, std::string> PagesFromElsewhere() {
  return {{"/open", ColouredPage("#30a030", "<div onclick=\"window.open('file:///etc/passwd')\" "
                                            "style='width:100%;height:100vh'></div>")},
          {"/location", ColouredPage("#30a030", "<div onclick=\"location = 'file:///etc/passwd'\" "
                                                "style='width:100%;height:100vh'></div>")}};
}

void RunGroupCase(const GroupCase& p) {
  std::optional<PageServer> server;
  if (p.group == "origins") server.emplace(PagesFromElsewhere());
  const std::string served = server ? server->Address() : kNowhere;
  for (const Case& c : Cases(served)) {
    if (c.name == p.name) return RunCase(c, p.noSandbox);
  }
  FAIL() << "no case is named " << p.name;
}

class HostilePages : public ::testing::TestWithParam<GroupCase> {};
TEST_P(HostilePages, Case) { RunGroupCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(DownloadsSaveNothing, HostilePages, ::testing::ValuesIn(CasesOf("downloads")), TestName);
INSTANTIATE_TEST_SUITE_P(NoPrintOrFileDialogShows, HostilePages, ::testing::ValuesIn(CasesOf("dialogs")), TestName);
INSTANTIATE_TEST_SUITE_P(MessagesAndTheFullScreenLeaveTheWindowAsItIs, HostilePages,
                         ::testing::ValuesIn(CasesOf("windows")), TestName);
INSTANTIATE_TEST_SUITE_P(ScriptsThatNeverEnd, HostilePages, ::testing::ValuesIn(CasesOf("busy")), TestName);
INSTANTIATE_TEST_SUITE_P(LeaveHandlersHoldNoOneBack, HostilePages, ::testing::ValuesIn(CasesOf("leaving")), TestName);
INSTANTIATE_TEST_SUITE_P(EndlessResourcesCostNoMemory, HostilePages, ::testing::ValuesIn(CasesOf("resources")),
                         TestName);
INSTANTIATE_TEST_SUITE_P(PagesFromElsewhereReachNoLocalFile, HostilePages, ::testing::ValuesIn(CasesOf("origins")),
                         TestName);
INSTANTIATE_TEST_SUITE_P(WebProcessRestartsLeaveNothing, HostilePages, ::testing::ValuesIn(CasesOf("restarts")),
                         TestName);

class HostileEnvironment : public ::testing::TestWithParam<GroupCase> {};
TEST_P(HostileEnvironment, Case) {
  if (GetParam().noSandbox) {
    ASSERT_TRUE(PrivateTmp::Possible()) << "bubblewrap cannot be made to fail here: no mount namespace";
  }
  RunGroupCase(GetParam());
}
INSTANTIATE_TEST_SUITE_P(OddHomesAndNoRuntimeFolder, HostileEnvironment, ::testing::ValuesIn(CasesOf("environment")),
                         TestName);
// Where bubblewrap cannot make a sandbox (user namespaces refused), the odd
// environments and the pages that reach for local files fare the same.
std::vector<GroupCase> WithoutTheSandbox() {
  auto out = CasesOf("environment", true);
  const auto resources = CasesOf("resources", true);
  out.insert(out.end(), resources.begin(), resources.end());
  return out;
}
INSTANTIATE_TEST_SUITE_P(WithoutTheSandbox, HostileEnvironment, ::testing::ValuesIn(WithoutTheSandbox()), TestName);

// A server's redirect to a mail address starts nothing, whether the user
// clicked the link that led there or a frame asked for it.
TEST(HostilePages, RedirectsToMailAddressesStartNothing) {
  PageServer server(std::map<std::string, std::string>{{"/mail", "redirect:mailto:redirected@example.org"}});
  XServer x({.windowManager = true});
  Installation install(std::map<std::string, std::string>{
      {"marvo.htm", ColouredPage("#c03030", "<a href='" + server.Address() + "mail' "
                                            "style='display:block;width:100%;height:100vh'></a><iframe src='" +
                                                server.Address() + "mail' style='display:none'></iframe>")}});
  const RecordingHandler handler(install, {"mailto"});
  auto reader = install.Start(&x, handler.options);
  const auto w = WaitForMainWindow(x, reader->Pid());
  ASSERT_TRUE(w) << install.Stderr();
  ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kFirst));
  x.Click(1, w->x + 200, w->y + 150);
  EXPECT_TRUE(StaysTrue([&] { return handler.Record().empty(); }, 3s)) << "started: " << handler.Record();
  EXPECT_TRUE(reader->Running());
  x.RequestClose(w->id);
  EXPECT_EQ(reader->Wait(15s), 0);
}

// A close request at any moment after the window first shows ends the reader
// with status 0, and nothing of it is left running: each moment a test of its
// own, on a document of random bytes and on the sample.
class CloseRequestsAtAnyMomentOfStartUp : public ::testing::TestWithParam<int> {
 protected:
  void CloseAtThisMoment(const std::optional<std::map<std::string, std::string>>& data) {
    const int delay = GetParam();
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE("close request " + std::to_string(delay) + " ms after the window showed, round " +
                   std::to_string(round + 1));
      XServer x;
      Installation install(data);
      auto reader = install.Start(&x);
      ProcessWatch watch(reader->Pid());
      const auto w = WaitForMainWindow(x, reader->Pid(), 30s);
      ASSERT_TRUE(w) << install.Stderr();
      HumanPause(std::chrono::milliseconds(delay));
      x.RequestClose(w->id);
      const auto status = reader->Wait(15s);
      EXPECT_EQ(status, std::optional<int>(0))
          << (status ? "" : "the reader still runs 15 s after the close request\n") << install.Stderr();
      if (!status) reader->Kill();
      ExpectNothingLeftRunning(watch);
    }
  }
};

TEST_P(CloseRequestsAtAnyMomentOfStartUp, OnABinaryDocument) {
  std::mt19937 random(11);
  std::string binary(1 << 20, '\0');
  for (char& c : binary) c = static_cast<char>(random());
  CloseAtThisMoment(std::map<std::string, std::string>{{"marvo.htm", binary}});
}

TEST_P(CloseRequestsAtAnyMomentOfStartUp, OnTheSample) { CloseAtThisMoment(std::nullopt); }

INSTANTIATE_TEST_SUITE_P(HostileTiming, CloseRequestsAtAnyMomentOfStartUp,
                         ::testing::Values(0, 50, 100, 200, 300, 500, 800, 1500),
                         [](const ::testing::TestParamInfo<int>& moment) { return std::to_string(moment.param) + "ms"; });

// The first web processes (and sandboxes around one) are killed the given
// time after each appears: the reader starts anew where the engine cannot
// go on, shows its page in the end, and closes with status 0. With the
// sandbox, and without, where the web process is the reader's own child (as
// where the sandbox's own trial was what got killed); each a test of its own.
struct LaunchKill {
  bool sandbox;
  int delay;  // ms after the process appeared
};

class WebProcessKilledAtAnyMomentOfItsLaunch : public ::testing::TestWithParam<LaunchKill> {};

TEST_P(WebProcessKilledAtAnyMomentOfItsLaunch, TheReaderComesAndCloses) {
  // Two in a row: one start after another may fail so and the reader still
  // comes; an engine that never starts is another case (below).
  constexpr int kKills = 2;
  const bool sandbox = GetParam().sandbox;
  const int delay = GetParam().delay;
  std::string deaths;
  for (int round = 0; round < (sandbox ? 2 : 1); ++round) {
    const std::string what = "killed " + std::to_string(delay) + " ms after it appeared, round " +
                             std::to_string(round + 1) + (sandbox ? "" : ", without the sandbox");
    SCOPED_TRACE(what);
    XServer x;
    Installation install(std::map<std::string, std::string>{{"marvo.htm", ColouredPage("#c03030")}});
    Installation::StartOptions options;
    options.noSandbox = !sandbox;
    auto reader = install.Start(&x, options);
    const pid_t pid = reader->Pid();
    ProcessWatch watch(pid);
    std::atomic<bool> stop{false};
    std::atomic<int> kills{0};
    std::thread killer([&] {
      std::map<pid_t, Clock::time_point> appeared;
      std::set<pid_t> killed;
      while (!stop && kills < kKills) {
        const auto now = Clock::now();
        for (const auto& [p, name] : Descendants(pid)) {
          if (!IsWebOrSandbox(name) || killed.count(p) || kills >= kKills) continue;
          const auto first = appeared.emplace(p, now).first->second;
          if (now - first >= std::chrono::milliseconds(delay)) {
            kill(p, SIGKILL);
            killed.insert(p);
            ++kills;
          }
        }
        std::this_thread::sleep_for(2ms);
      }
    });
    // Done once the kills are over and the page shows, in whichever
    // window the reader has by then.
    std::optional<Window> w;
    const bool shown = WaitUntil([&] {
      if (!reader->Running()) return true;
      if (kills < kKills) return false;
      w = x.MappedWindowOf(pid, [](const Window& any) { return any.width == 528 && any.height == 332; });
      return w && x.Pixel(w->x + 20, w->y + 44) == kRed;
    }, 30s);
    stop = true;
    killer.join();
    if (!reader->Running()) {
      const int status = reader->Wait(0ms).value_or(-1);
      deaths += "  " + what + ": the reader ended with status " + std::to_string(status) + "\n";
      ADD_FAILURE() << "THE READER DIED when its web process was " << what << " (status " << status << ")\n"
                    << install.Stderr();
    } else {
      EXPECT_EQ(kills, kKills) << "not everything was killed";
      EXPECT_TRUE(shown) << "the page is not shown 30 s after the start\n" << install.Stderr();
      std::optional<int> status;
      if (w) x.RequestClose(w->id);
      status = reader->Wait(10s);
      EXPECT_EQ(status, std::optional<int>(0))
          << (status ? "" : "the reader still runs 10 s after a close request\n") << install.Stderr();
      if (!status) reader->Kill();
    }
    ExpectNothingLeftRunning(watch);
  }
  std::cout << "the reader died at these kills: " << (deaths.empty() ? "none\n" : "\n" + deaths) << std::flush;
  RecordProperty("reader_deaths", deaths.empty() ? "none" : deaths);
}

INSTANTIATE_TEST_SUITE_P(HostileTiming, WebProcessKilledAtAnyMomentOfItsLaunch, ::testing::ValuesIn([] {
                           std::vector<LaunchKill> kills;
                           for (const bool sandbox : {true, false}) {
                             for (const int delay : {0, 25, 50, 100, 150, 200, 300}) kills.push_back({sandbox, delay});
                           }
                           return kills;
                         }()),
                         [](const ::testing::TestParamInfo<LaunchKill>& kill) {
                           return std::to_string(kill.param.delay) + "ms" +
                                  (kill.param.sandbox ? "" : "WithoutTheSandbox");
                         });

// Where the web process cannot start at all, the program says so once, in
// the standard error box with the application's title and the engine's
// reason, shows no window meanwhile but the first start's, and ends with its
// own status once the box is answered.
TEST(HostileTiming, AnEngineThatCannotStartIsSaidOnceAndTheProgramEnds) {
  XServer x({.windowManager = true});
  Installation install(std::map<std::string, std::string>{{"marvo.htm", ColouredPage("#c03030")}});
  Installation::StartOptions options;
  options.noWebProcess = true;
  auto reader = install.Start(&x, options);
  ProcessWatch watch(reader->Pid());
  // Each start's window has the same id as the last one's had (the X server
  // gives a new client the ids of one gone): counted as it comes.
  int mains = 0;
  bool showing = false;
  std::optional<Window> box;
  WaitUntil([&] {
    const bool now = x.MappedWindowOf(reader->Pid(), [&](const Window& any) { return !x.IsDialog(any.id); }).has_value();
    mains += now && !showing;
    showing = now;
    box = x.MappedWindowOf(reader->Pid(), [&](const Window& any) { return x.IsDialog(any.id); });
    return box.has_value() || !reader->Running();
  }, 60s);
  ASSERT_TRUE(box) << "no error box" << (reader->Running() ? "" : ", the program ended") << "\n" << install.Stderr();
  std::cout << "main windows shown before the error box: " << mains << std::endl;
  EXPECT_EQ(x.Title(box->id), kTitle);
  // The first start's window, and none for the starts after it, which wait
  // for their page.
  EXPECT_LE(mains, 1) << "a window came and went for the starts after the first";
  EXPECT_FALSE(x.MappedWindowOf(reader->Pid(), [&](const Window& any) { return !x.IsDialog(any.id); }))
      << "a window shows beside the error box";
  const std::string err = install.Stderr();
  int failures = 0;
  for (auto at = err.find("fatal error"); at != std::string::npos; at = err.find("fatal error", at + 1)) ++failures;
  EXPECT_EQ(failures, 3) << err;
  EXPECT_EQ(watch.ReadersStarted(), 4) << "three starts and the one that tells: " << Describe(watch.All());
  // Answered as a person would; the program then ends with its status.
  ASSERT_TRUE(WaitUntil([&] { return x.Geometry(box->id).viewable && x.HasInputFocus(box->id); }, 10s))
      << "the error box does not have the keyboard";
  HumanPause(300ms);
  EXPECT_TRUE(reader->Running()) << "the program ended before the box was answered";
  x.KeyTap("Return");
  EXPECT_EQ(reader->Wait(10s), std::optional<int>(70)) << install.Stderr();
  ExpectNothingLeftRunning(watch);
}

// A web process that keeps dying is given up on after this many restarts at most.
constexpr int kMostRestarts = 5;
constexpr long kMostWebProcessKb = 1024L * 1024;

// A page that allocates without end: its web process is held to a limit, the
// reader stays usable, and the restarts after each death stop at last.
TEST(HostileMemory, PageThatAllocatesWithoutEndIsHeldToALimit) {
  XServer x({.windowManager = true});
  Installation install(std::map<std::string, std::string>{
      {"marvo.htm", LinkPage("#c03030", "hog.htm")},
      {"hog.htm", Hostile("<script>const kept = [];"
                          "setInterval(() => { const a = new Uint8Array(10 << 20); a.fill(kept.length % 250 + 1);"
                          "kept.push(a, 'x'.repeat(10 << 20) + kept.length); }, 20);</script>")}});
  auto reader = install.Start(&x);
  ProcessWatch watch(reader->Pid());
  const auto w = WaitForMainWindow(x, reader->Pid());
  ASSERT_TRUE(w) << install.Stderr();
  ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kFirst));
  x.Click(1, w->x + 200, w->y + 150);
  EXPECT_TRUE(WaitUntil([&] { return x.Pixel(w->x + 20, w->y + 44) != kFirst; }, 10s)) << "the link was not followed";

  long peak = 0;
  int over = 0;
  // Done once the restarts have stopped: no web process for a few seconds
  // (a restart comes within a second); a minute at most.
  const auto started = Clock::now();
  auto lastSeen = Clock::now();
  WaitUntil([&] {
    const auto live = WebProcesses(reader->Pid());
    for (pid_t p : live) {
      const long rss = RssKb(p);
      peak = std::max(peak, rss);
      // Past the limit the test ends it itself, to spare the machine.
      if (rss > kMostWebProcessKb) {
        ++over;
        kill(p, SIGKILL);
      }
    }
    if (!live.empty()) lastSeen = Clock::now();
    return !reader->Running() || Clock::now() - lastSeen > 5s;
  }, 60s);
  ASSERT_TRUE(reader->Running()) << "the reader ended, status " << reader->Wait(0ms).value_or(-1) << "\n"
                                 << install.Stderr();
  EXPECT_EQ(over, 0) << "nothing holds the web process to a limit: it grew past " << kMostWebProcessKb / 1024
                     << " MiB " << over << " times (peak " << peak / 1024 << " MiB)";
  const int restarts = watch.WebProcessesSeen() - 1;
  std::cout << "web process peak " << peak / 1024 << " MiB, " << restarts << " restarts in "
            << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count() << " s" << std::endl;
  EXPECT_LE(restarts, kMostRestarts) << "the web process keeps being restarted";

  x.Click(1, w->x + 60, w->y + 20);
  EXPECT_TRUE(WaitForColourAt(x, *w, 20, 44, kFirst, 15s)) << "Back does not lead to the first page";
  x.RequestClose(w->id);
  EXPECT_EQ(reader->Wait(15s), std::optional<int>(0)) << install.Stderr();
  ExpectNothingLeftRunning(watch);
}

// Deaths that come too slowly for a count within a stretch of time to notice
// still end the restarts at last.
TEST(HostileMemory, RestartsStopWhenTheWebProcessKeepsDyingSlowly) {
  XServer x;
  Installation install(std::map<std::string, std::string>{{"marvo.htm", ColouredPage("#c03030")}});
  auto reader = install.Start(&x);
  ProcessWatch watch(reader->Pid());
  const auto w = WaitForMainWindow(x, reader->Pid());
  ASSERT_TRUE(w) << install.Stderr();
  ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kFirst));
  int restarts = 0;
  std::vector<pid_t> dead;
  const auto start = Clock::now();
  auto lastKill = start;
  for (int round = 0; round <= kMostRestarts + 2; ++round) {
    // A death every 12 s: never three within 30 s.
    if (round > 0) HumanPause(std::chrono::duration_cast<std::chrono::milliseconds>(lastKill + 12s - Clock::now()));
    std::vector<pid_t> alive;
    const bool back = WaitUntil([&] {
      alive = WebProcesses(reader->Pid());
      std::erase_if(alive, [&](pid_t p) { return std::find(dead.begin(), dead.end(), p) != dead.end(); });
      return !alive.empty();
    }, 10s);
    if (!back) break;
    if (round > 0) ++restarts;
    lastKill = Clock::now();
    std::cout << "kill " << round + 1 << " at " << std::chrono::duration_cast<std::chrono::milliseconds>(lastKill - start).count()
              << " ms:";
    for (pid_t p : alive) std::cout << " " << p;
    std::cout << std::endl;
    for (pid_t p : alive) kill(p, SIGKILL);
    dead.insert(dead.end(), alive.begin(), alive.end());
  }
  std::cout << restarts << " restarts of a web process killed every 12 s" << std::endl;
  EXPECT_LE(restarts, kMostRestarts) << "a web process that keeps dying slowly is restarted for ever";
  ASSERT_TRUE(reader->Running()) << install.Stderr();
  x.RequestClose(w->id);
  EXPECT_EQ(reader->Wait(15s), std::optional<int>(0)) << install.Stderr();
  ExpectNothingLeftRunning(watch);
}

}  // namespace
}  // namespace screen
