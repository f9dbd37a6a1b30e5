// A local file is read as it was when it was checked, however another
// program swaps it: a page that loads a file over and over while it is
// swapped between a regular file and a FIFO, or a link to a device, gets
// the file or nothing; no thread of the reader's waits on a FIFO, none reads
// a device without end, and Back answers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <ranges>
#include <thread>

#include "Reader.h"
#include "ScreenReader.h"

namespace screen {
namespace {

// The backgrounds of the two pages, as read from the screen. They must match the #c03030 and
// #3030a0 given to the pages below.
constexpr std::uint32_t kDocument = 0xC03030, kSwapping = 0x3030A0;
constexpr int kBackX = 60, kBarY = 20;

// Threads of the reader's processes waiting for a FIFO's other end, by name.
std::vector<std::string> WaitingOnAFifo(pid_t reader) {
  std::vector<std::string> waiting;
  auto all = Descendants(reader);
  all.emplace_back(reader, "marvo-viewer");
  for (const auto& [pid, name] : all) {
    // A process may have ended since it was listed. With the error code, opening its folder then
    // gives an empty range instead of throwing.
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
      const std::string wchan = ReadFile(task.path() / "wchan");
      if (wchan == "wait_for_partner" || wchan == "fifo_open") waiting.push_back(name);
    }
  }
  return waiting;
}

// Puts in the file's place, again and again until stopped, a regular file
// and then what the swap makes; each in one rename, as a program would.
class Swapper {
 public:
  Swapper(std::filesystem::path file, std::function<void(const std::filesystem::path&)> other)
      : file_(std::move(file)), other_(std::move(other)), thread_([this] { Run(); }) {}
  ~Swapper() { Stop(); }
  // May be called more than once: the destructor calls it again after a test has. Once it returns,
  // the thread is gone and the count no longer changes.
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int Swaps() const { return swaps_; }

 private:
  void Run() {
    // Both are made beside the file, as a rename replaces its target in one step only within a
    // file system. A reader opening the name finds the old file or the new one, never a gap.
    const auto regular = file_.parent_path() / ".regular";
    const auto odd = file_.parent_path() / ".odd";
    while (!stop_) {
      std::error_code ignored;
      { std::ofstream(regular) << content_; }
      // The braces above have closed the stream, so the content is written out before the file
      // takes its place.
      std::filesystem::rename(regular, file_, ignored);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      // Clears what a failed rename may have left, because neither mkfifo nor create_symlink
      // replaces an existing name.
      std::filesystem::remove(odd, ignored);
      other_(odd);
      std::filesystem::rename(odd, file_, ignored);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      // One count covers both renames. With two sleeps of 3 ms, a round takes at least 6 ms, so 4
      // s hold about 660 rounds at best; the test asks for more than 100.
      ++swaps_;
    }
    // Left as a regular file.
    std::error_code ignored;
    { std::ofstream(regular) << content_; }
    std::filesystem::rename(regular, file_, ignored);
  }
  std::filesystem::path file_;
  std::function<void(const std::filesystem::path&)> other_;
  std::string content_ = "<p>swapped</p>";
  std::atomic<bool> stop_{false};
  std::atomic<int> swaps_{0};
  // Must stay the last member: members are initialised in this order, and the thread starts at
  // once to use the others.
  std::thread thread_;
};

struct SwapCase {
  const char* name;
  // How the swapping page loads the file, over and over.
  const char* loads;
  // Makes the odd file at the path it is given, a name that is free at that time.
  std::function<void(const std::filesystem::path&)> other;
};

TEST(FileIdentity, AFileSwappedWhileAPageLoadsItIsReadAsCheckedOrNotAtAll) {
  // Nobody ever opens this FIFO for writing, so a plain blocking open for reading would wait for
  // good.
  const auto fifo = [](const std::filesystem::path& p) { mkfifo(p.c_str(), 0600); };
  const auto zero = [](const std::filesystem::path& p) {
    std::error_code ignored;
    std::filesystem::create_symlink("/dev/zero", p, ignored);
  };
  // The changing query gives every load a new address, so an earlier answer can't simply be
  // reused. Beyond 20 pictures the oldest goes, which keeps the page's own memory from growing
  // with the number of loads.
  const char* picture = "const i = new Image(); i.src = 'swap.htm?' + n; document.body.append(i);"
                        "if (document.images.length > 20) document.images[0].remove();";
  const char* frame = "const f = document.createElement('iframe'); f.src = 'swap.htm?' + n; document.body.append(f);"
                      "if (document.querySelectorAll('iframe').length > 8) document.querySelector('iframe').remove();";
  // A load may rightly fail here, so the rejection is swallowed and the loop goes on.
  const char* fetched = "fetch('swap.htm?' + n).catch(() => {});";
  const SwapCase cases[] = {
      {"a picture swapped with a FIFO", picture, fifo},
      {"a picture swapped with a link to /dev/zero", picture, zero},
      {"a frame swapped with a FIFO", frame, fifo},
      {"a frame swapped with a link to /dev/zero", frame, zero},
      {"a fetch swapped with a FIFO", fetched, fifo},
  };
  for (const SwapCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string swapping =
        ColouredPage("#3030a0", std::string("<script>let n = 0; setInterval(() => { ++n; ") + c.loads + " }, 10);</script>");
    // A new screen and installation for each case, so that no swapped file or running process is
    // carried over.
    XServer x;
    Installation install(std::map<std::string, std::string>{{"marvo.htm", LinkPage("#c03030", "swapping.htm")},
                                                            {"swapping.htm", swapping},
                                                            {"swap.htm", "<p>swapped</p>"}});
    auto reader = install.Start(&x);
    const auto w = WaitForMainWindow(x, reader->Pid());
    ASSERT_TRUE(w) << install.Stderr();
    const auto view = [&] { return x.Pixel(w->x + 30, w->y + 300); };
    ASSERT_TRUE(WaitUntil([&] { return view() == kDocument; }, 30s)) << "the document is not shown";
    x.Click(1, w->x + 250, w->y + 150);
    ASSERT_TRUE(WaitUntil([&] { return view() == kSwapping; }, 10s)) << "the swapping page is not shown";

    // Started only when the page is on show and loading every 10 ms, so that loads and swaps
    // overlap for the whole 4 s.
    Swapper swapper(install.DataDir() / "swap.htm", c.other);
    long largestKb = 0;
    std::vector<std::string> waiting;
    const auto until = std::chrono::steady_clock::now() + 4s;
    while (std::chrono::steady_clock::now() < until) {
      // Keeps the peak over all samples and processes below the reader, so one that grows and then
      // ends still counts if a sample caught it.
      for (pid_t web : Descendants(reader->Pid()) | std::views::keys) largestKb = std::max(largestKb, RssKb(web));
      // Keeps the first sighting: one waiting thread in any sample is enough to fail the case,
      // even if it is gone in the next.
      if (waiting.empty()) waiting = WaitingOnAFifo(reader->Pid());
      std::this_thread::sleep_for(100ms);
    }
    swapper.Stop();
    std::cout << "[ swapped ] " << c.name << ": " << swapper.Swaps() << " swaps, largest process " << largestKb / 1024
              << " MB" << std::endl;
    EXPECT_GT(swapper.Swaps(), 100) << "the file was hardly swapped";
    // The message is built only on failure, when the list has an entry, so front() is never called
    // on an empty one.
    EXPECT_TRUE(waiting.empty()) << "a thread of " << waiting.front() << " waits on a FIFO";
    // In kilobytes: 400 * 1024 = 409600, or 400 MB. Reading /dev/zero to its end would pass any
    // limit.
    EXPECT_LT(largestKb, 400 * 1024) << "a process of the reader's read without end";
    const auto clicked = std::chrono::steady_clock::now();
    // The page goes on loading the file while Back is clicked, so this also shows that the reader
    // still answers under that load.
    x.Click(1, w->x + kBackX, w->y + kBarY);
    EXPECT_TRUE(WaitUntil([&] { return view() == kDocument; }, 5s)) << "Back does not leave the swapping page";
    std::cout << "[ back    ] " << c.name << ": "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clicked).count()
              << " ms" << std::endl;
    EXPECT_TRUE(WaitingOnAFifo(reader->Pid()).empty()) << "a thread waits on a FIFO after Back";
    x.RequestClose(w->id);
    EXPECT_EQ(reader->Wait(15s), std::optional<int>(0)) << install.Stderr();
  }
}

// The program reads local files for the engine, under an address of its
// own; a person copying a link's or a picture's address gets the file's.
TEST(FileIdentity, ACopiedAddressOfALocalLinkOrPictureIsTheFilesOwn) {
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='50' height='50'><rect width='50' height='50' fill='#3a6'/></svg>";
  XServer x;
  // The linked page is not installed: the link is never followed, only its address copied. The
  // escaped space and the query must come through as written.
  Installation install(std::map<std::string, std::string>{
      {"marvo.htm", "<!DOCTYPE html><html><body style='margin:0;background:#c03030'>"
                    "<a href='second%20page.htm?part=1' style='position:fixed;left:10px;top:100px;width:80px;"
                    "height:80px;background:#888'></a>"
                    "<img src='picture.svg' style='position:fixed;left:120px;top:100px;width:80px;height:80px'>"
                    "</body></html>"},
      {"picture.svg", svg}});
  auto reader = install.Start(&x);
  const auto w = WaitForMainWindow(x, reader->Pid());
  ASSERT_TRUE(w) << install.Stderr();
  ASSERT_TRUE(WaitUntil([&] { return x.Pixel(w->x + 30, w->y + 300) == kDocument; }, 30s)) << "the document";
  // GLib escapes the folder's path as a file address. The string it returns is ours to free, hence
  // the copy first.
  char* folder = g_filename_to_uri(install.DataDir().c_str(), nullptr, nullptr);
  const std::string data = folder;
  g_free(folder);
  ScreenReader reader11y(x);
  // Positions are within the page and hit the middle of each box: the link spans 10 to 90 across
  // and 100 to 180 down, so (50, 140); the picture starts at 120, so (160, 140).
  const struct {
    const char* what;
    int vx, vy;
    const char* item;
    std::string copied;
  } points[] = {
      {"the link", 50, 140, "Копировать адрес ссылки", data + "/second%20page.htm?part=1"},
      {"the picture", 160, 140, "Копировать адрес изображения", data + "/picture.svg"},
  };
  for (const auto& p : points) {
    SCOPED_TRACE(p.what);
    // The view begins 16 right of and 40 below the window's corner, so the link is clicked at (66,
    // 180) in the window.
    x.Click(3, w->x + 16 + p.vx, w->y + 40 + p.vy);
    std::optional<ScreenReader::Node> item;
    WaitUntil([&] {
      for (const auto& node : ScreenReader::Having(reader11y.Tree(reader->Pid()), ATSPI_ROLE_MENU_ITEM)) {
        // Matched by its Russian label, and only while showing, so an entry of a menu that is not
        // open is passed over.
        if (node.name == p.item && node.showing) item = node;
      }
      return item.has_value();
    }, 10s);
    ASSERT_TRUE(item) << "no " << p.item << " in the menu";
    ASSERT_TRUE(ScreenReader::Do(*item, "click"));
    std::optional<std::string> copied;
    // The clipboard may at first be empty or still hold the address copied before, so it is read
    // until it matches. The last reading is kept for the check below, which reports it if the time
    // runs out.
    WaitUntil([&] {
      copied = x.ClipboardText();
      return copied == p.copied;
    }, 5s);
    EXPECT_EQ(copied.value_or("(nothing)"), p.copied);
  }
  x.RequestClose(w->id);
  EXPECT_EQ(reader->Wait(15s), std::optional<int>(0)) << install.Stderr();
}

}  // namespace
}  // namespace screen
