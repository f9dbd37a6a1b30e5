#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "Reader.h"

namespace screen {
namespace {

// The reader answers: hovering Back raises its edge, and a close request ends it.
void ExpectResponsiveAndClosable(XServer& x, const Window& w, Process& reader, const Installation& install) {
  x.MovePointer(w.x + 250, w.y + 100);
  x.MovePointer(w.x + 60, w.y + 20);
  EXPECT_TRUE(WaitUntil([&] { return BackEdgeRaised(x, w); }, 5s)) << "no hover edge";
  x.MovePointer(w.x + 250, w.y + 100);
  x.RequestClose(w.id);
  EXPECT_EQ(reader.Wait(15s), 0);
  EXPECT_TRUE(DirectoryIsEmpty(install.Home())) << "something was written under the home folder";
}

TEST(Robustness, BadDocumentsNeverCostTheWindow) {
  std::mt19937 random(7);
  std::string binary(1 << 20, '\0');
  for (char& c : binary) c = static_cast<char>(random());
  std::string large;
  large.reserve(50u << 20);
  large += "<!DOCTYPE html><html><body>";
  while (large.size() < (50u << 20)) large += "<p>Большой документ, строка за строкой, для проверки.</p>\n";
  large += "</body></html>";

  enum class Layout { File, Folder, Fifo, DanglingLink };
  struct Case {
    const char* what;
    Layout layout;
    std::string contents;
    bool message;
  };
  const Case cases[] = {
      {"empty", Layout::File, "", false},
      {"50 MB", Layout::File, large, false},
      {"malformed", Layout::File, "<html><body><p><b><i>open <table><tr><td>cell</div></span><<>>&&;#x;</ht", false},
      {"binary", Layout::File, binary, false},
      {"folder", Layout::Folder, "", true},
      {"fifo", Layout::Fifo, "", true},
      {"dangling link", Layout::DanglingLink, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XServer x({.windowManager = true});
    Installation install(std::map<std::string, std::string>{{"other.htm", "x"}});
    const auto document = install.DataDir() / "marvo.htm";
    switch (c.layout) {
      case Layout::File:
        std::ofstream(document, std::ios::binary) << c.contents;
        break;
      case Layout::Folder:
        std::filesystem::create_directory(document);
        break;
      case Layout::Fifo:
        ASSERT_EQ(mkfifo(document.c_str(), 0600), 0);
        break;
      case Layout::DanglingLink:
        std::filesystem::create_symlink(install.DataDir() / "gone.htm", document);
        break;
    }
    auto reader = install.Start(&x);
    if (c.message) {
      const auto dialog = WaitForDialog(x, reader->Pid(), 10s);
      ASSERT_TRUE(dialog) << install.Stderr();
      ASSERT_TRUE(WaitUntil([&] { return x.Geometry(dialog->id).viewable && x.HasInputFocus(dialog->id); }, 10s))
          << "the message does not have the keyboard";
      x.KeyTap("Return");
    }
    const auto w = WaitForMainWindow(x, reader->Pid(), 20s);
    ASSERT_TRUE(w) << install.Stderr();
    ExpectResponsiveAndClosable(x, *w, *reader, install);
  }
}

// A document that takes its colour once its picture has loaded, and the
// colour of a failure if the picture fails.
std::string PicturePage(const char* loaded, const char* failed) {
  return std::string("<html><body style='margin:0;background:#808080'><a href='second.htm' "
                     "style='display:block;width:100%;height:100vh'></a><img src='picture.svg' "
                     "style='position:absolute;right:0;bottom:0' onload=\"document.body.style.background='") +
         loaded + "'\" onerror=\"document.body.style.background='" + failed + "'\"></body></html>";
}
const std::string kPicture =
    "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' height='10' fill='#a0a030'/></svg>";

TEST(Robustness, FindsItsDocumentAndItsPictureFromUnusualFoldersAndThroughALink) {
  const std::map<std::string, std::string> data{{"marvo.htm", PicturePage("#c03030", "#000000")},
                                                {"picture.svg", kPicture}};
  for (const std::string folder : {"with space", "C# books", "100%", "why?", "%41", "Книги", "bad\xFF\xFEname"}) {
    SCOPED_TRACE(folder);
    XServer x;
    Installation install(data, folder);
    const auto link = install.Root() / "elsewhere" / "reader-link";
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink(install.Executable(), link);
    auto reader = install.Start(&x, link);
    const auto w = WaitForMainWindow(x, reader->Pid(), 20s);
    ASSERT_TRUE(w) << install.Stderr();
    EXPECT_FALSE(x.MappedWindowOf(reader->Pid(), [&](const Window& v) { return x.IsDialog(v.id); }));
    EXPECT_TRUE(WaitForColourAt(x, *w, 20, 44, kRed, 15s));
  }
}

// Without the page guard, pages are kept from every local file but the
// document, and the reader says why.
TEST(Robustness, WithoutItsPageGuardTheDocumentShowsAndNoOtherLocalFileLoads) {
  XServer x;
  Installation install(std::map<std::string, std::string>{{"marvo.htm", PicturePage("#000000", "#c03030")},
                                                          {"picture.svg", kPicture},
                                                          {"second.htm", ColouredPage("#30a030")}});
  std::filesystem::remove_all(install.Folder() / "web-process");
  auto reader = install.Start(&x);
  const auto w = WaitForMainWindow(x, reader->Pid());
  ASSERT_TRUE(w) << install.Stderr();
  EXPECT_TRUE(WaitForColourAt(x, *w, 20, 44, kRed, 15s)) << "the document, without its picture, is not shown";
  x.Click(1, w->x + 200, w->y + 150);
  EXPECT_TRUE(StaysTrue([&] { return x.Pixel(w->x + 20, w->y + 44) == kRed; }, 1500ms)) << "a second page opened";
  EXPECT_NE(install.Stderr().find("the page guard cannot be loaded"), std::string::npos) << install.Stderr();
  x.RequestClose(w->id);
  EXPECT_EQ(reader->Wait(15s), 0);
}

TEST(Robustness, ViewComesBackAfterTheWebProcessDiesAndStopsRestartingAtLast) {
  ReaderOnScreen started({}, std::map<std::string, std::string>{
      {"marvo.htm", LinkPage("#c03030", "second.htm")}, {"second.htm", LinkPage("#30a030", "missing.htm")}});
  auto& [x, install, reader, w] = started;
  ASSERT_TRUE(w) << install.Stderr();
  ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kRed));
  auto killWebProcess = [&] {
    for (pid_t p : WebProcesses(reader->Pid())) kill(p, SIGKILL);
  };

  const auto before = WebProcesses(reader->Pid());
  killWebProcess();
  EXPECT_TRUE(WaitUntil([&] {
    const auto now = WebProcesses(reader->Pid());
    return !now.empty() && now != before;
  }, 15s)) << "no new web process";
  EXPECT_TRUE(WaitForColourAt(x, *w, 20, 44, kRed, 15s)) << "the page did not come back";
  // The last frame of the dead process may stand until the new one has
  // loaded the page; the link works once it has.
  EXPECT_TRUE(WaitUntil([&] {
    x.Click(1, w->x + 200, w->y + 150);
    return WaitForColourAt(x, *w, 20, 44, kGreen, 2s);
  }, 15s)) << "the reloaded page does not follow its link";
  x.Click(1, w->x + 60, w->y + 20);
  EXPECT_TRUE(WaitForColourAt(x, *w, 20, 44, kRed, 10s));
  x.Click(1, w->x + 150, w->y + 20);
  EXPECT_TRUE(WaitForColourAt(x, *w, 20, 44, kGreen, 10s));

  // Killed once the link to a missing page has been followed: the kill comes
  // only after the view has left the second page, then Back waits for the
  // web process that replaces it.
  x.Click(1, w->x + 200, w->y + 150);
  ASSERT_TRUE(WaitUntil([&] { return x.Pixel(w->x + 20, w->y + 44) != kGreen; }, 10s))
      << "the link to the missing page was not followed";
  const auto dying = WebProcesses(reader->Pid());
  killWebProcess();
  EXPECT_TRUE(WaitUntil([&] {
    const auto now = WebProcesses(reader->Pid());
    return !now.empty() && now != dying;
  }, 15s)) << "no new web process after the error page";
  x.Click(1, w->x + 60, w->y + 20);
  EXPECT_TRUE(WaitForColourAt(x, *w, 20, 44, kGreen, 15s)) << "Back does not return from the error page";

  // A web process that keeps dying, each time once its page is shown again,
  // is given up on.
  int kills = 0;
  for (; kills < 8; ++kills) {
    if (!WaitUntil([&] { return !WebProcesses(reader->Pid()).empty() && x.Pixel(w->x + 20, w->y + 44) == kGreen; }, 8s)) break;
    killWebProcess();
    WaitUntil([&] { return x.Pixel(w->x + 20, w->y + 44) != kGreen; }, 3s);
  }
  EXPECT_LT(kills, 8);
  EXPECT_TRUE(StaysTrue([&] { return WebProcesses(reader->Pid()).empty(); }, 3s))
      << "the web process is still being restarted";
  EXPECT_TRUE(reader->Running());
  ExpectResponsiveAndClosable(x, *w, *reader, install);
}

TEST(Robustness, ScriptOpenedWindowsStayInTheViewAndFilesCannotReadEachOther) {
  // The second page tries to read other files (the document beside it, a
  // file of the system elsewhere, each asked for at once and as it comes),
  // which is forbidden: it turns green when all are refused and white when
  // any is allowed.
  const std::string probe =
      "<script>function paint(c) { document.documentElement.style.background = c; }"
      "function read(address) { try { const s = new XMLHttpRequest(); s.open('GET', address, false); s.send();"
      "  return s.responseText.length > 0; } catch (e) { return false; } }"
      "const read_ = read('marvo.htm') || read('/etc/os-release') || read('file:///etc/os-release');"
      "fetch('/etc/os-release').then(r => r.text()).then(t => { if (t.length) paint('#ffffff'); }, () => {});"
      "var r = new XMLHttpRequest(); r.onload = () => paint('#ffffff');"
      "r.onerror = () => paint(read_ ? '#ffffff' : '#30a030');"
      "try { r.open('GET', 'marvo.htm'); r.send(); } catch (e) { paint(read_ ? '#ffffff' : '#30a030'); }</script>";
  XServer x;
  Installation install(std::map<std::string, std::string>{
      {"marvo.htm",
       ColouredPage("#c03030", "<div onclick=\"window.open('second.htm')\" style='width:100%;height:100vh'></div>")},
      {"second.htm", ColouredPage("#3030a0", probe)}});
  auto reader = install.Start(&x);
  const auto w = WaitForMainWindow(x, reader->Pid());
  ASSERT_TRUE(w) << install.Stderr();
  ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kRed));
  const auto windowsBefore = x.WindowsOf(reader->Pid()).size();
  x.Click(1, w->x + 200, w->y + 150);
  EXPECT_TRUE(WaitForColourAt(x, *w, 20, 44, kGreen, 10s)) << "not opened in the view, or the file was read: " << std::hex << x.Pixel(w->x + 20, w->y + 44);
  EXPECT_EQ(x.WindowsOf(reader->Pid()).size(), windowsBefore);
  x.Click(1, w->x + 60, w->y + 20);
  EXPECT_TRUE(WaitForColourAt(x, *w, 20, 44, kRed, 10s));
}

TEST(Robustness, LinksThatLeadNowhereAndLinksToNewWindows) {
  // A missing page shows the engine's error page, which Back leaves; an
  // address of a scheme no program here handles changes nothing.
  for (const auto& [nowhere, viewStays] : {std::pair{"missing.htm", false}, std::pair{"nosuchscheme:nowhere", true}}) {
    SCOPED_TRACE(nowhere);
    ReaderOnScreen started({}, std::map<std::string, std::string>{
        {"marvo.htm", LinkPage("#c03030", "second.htm", "target='_blank'")},
        {"second.htm", LinkPage("#3030a0", nowhere)}});
    auto& [x, install, reader, w] = started;
    ASSERT_TRUE(w) << install.Stderr();
    ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kRed));
    const auto windowsBefore = x.WindowsOf(reader->Pid()).size();

    x.Click(1, w->x + 200, w->y + 150);  // target=_blank
    EXPECT_TRUE(WaitForColourAt(x, *w, 20, 44, kBlue, 10s)) << "the new window's page is not in the view";
    EXPECT_EQ(x.WindowsOf(reader->Pid()).size(), windowsBefore);
    x.Click(1, w->x + 200, w->y + 150);  // leads nowhere
    if (viewStays) {
      EXPECT_TRUE(StaysTrue([&] { return x.Pixel(w->x + 20, w->y + 44) == kBlue; }, 2s));
      EXPECT_EQ(x.WindowsOf(reader->Pid()).size(), windowsBefore) << "something was shown";
    } else {
      EXPECT_TRUE(WaitUntil([&] { return x.Pixel(w->x + 20, w->y + 44) != kBlue; }, 10s));
      x.Click(1, w->x + 60, w->y + 20);
      EXPECT_TRUE(WaitForColourAt(x, *w, 20, 44, kBlue, 10s));
    }
    x.Click(1, w->x + 60, w->y + 20);
    EXPECT_TRUE(WaitForColourAt(x, *w, 20, 44, kRed, 10s)) << "Back does not return to the document";
    EXPECT_TRUE(reader->Running());
  }
}

}  // namespace
}  // namespace screen

namespace screen {
namespace {

TEST(Robustness, WebProcessRunsSandboxedWhereTheSandboxCanBeMade) {
  ReaderOnScreen started({}, std::map<std::string, std::string>{{"marvo.htm", ColouredPage("#c03030")}});
  auto& [x, install, reader, w] = started;
  ASSERT_TRUE(w) << install.Stderr();
  ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kRed));
  const auto web = WebProcesses(reader->Pid());
  ASSERT_FALSE(web.empty());
  auto ns = [](pid_t pid) {
    std::error_code e;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/ns/pid", e).string();
  };
  const bool sandboxed = ns(web.front()) != ns(reader->Pid());
  std::cout << "web process sandboxed: " << (sandboxed ? "yes (bubblewrap)" : "no (no sandbox could be made here)")
            << std::endl;
  RecordProperty("web_process_sandboxed", sandboxed ? "yes" : "no");
  // Whether or not it could be made, the page is shown (checked above) and the
  // sandbox is used wherever bubblewrap works.
  const bool bwrapWorks = std::system("/usr/bin/bwrap --ro-bind / / --unshare-pid --unshare-user-try "
                                      "--die-with-parent /bin/true >/dev/null 2>&1") == 0;
  EXPECT_EQ(sandboxed, bwrapWorks);
}

TEST(Robustness, HeavyUseKeepsUpAndDoesNotGrowMemory) {
  ReaderOnScreen started({}, std::map<std::string, std::string>{{"marvo.htm", LinkPage("#c03030", "second.htm")},
                                                          {"second.htm", ColouredPage("#30a030")}});
  auto& [x, install, reader, w] = started;
  ASSERT_TRUE(w) << install.Stderr();
  ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kRed));
  x.Click(1, w->x + 200, w->y + 150);
  ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kGreen));

  auto round = [&]() -> std::string {
    for (int i = 0; i < 100; ++i) {
      x.Click(1, w->x + 60, w->y + 20);   // back
      x.Click(1, w->x + 150, w->y + 20);  // forward
    }
    for (int i = 0; i < 50; ++i) {  // hover passes along the bar
      for (int px : {10, 60, 150, 250, 330, 450, 520}) x.MovePointer(w->x + px, w->y + 20);
    }
    for (int i = 0; i < 10; ++i) {  // short drags to and fro
      const int d = i % 2 ? -20 : 20;
      const int to = w->x + d;
      x.MovePointer(w->x + 250, w->y + 20);
      x.Button(1, true);
      x.MovePointer(w->x + 250 + d / 2, w->y + 20);
      x.MovePointer(w->x + 250 + d, w->y + 20);
      WaitUntil([&] { return x.Geometry(w->id).x == to; }, 3s);
      x.Button(1, false);
      // Where the drag leaves it, before anything is looked for there.
      if (!WaitUntil([&] { return x.Geometry(w->id).x == to; }, 10s)) {
        return "drag " + std::to_string(i + 1) + " left the window at x " + std::to_string(x.Geometry(w->id).x) +
               " rather than " + std::to_string(to);
      }
      w = x.Geometry(w->id);
    }
    // It keeps up: once the queue is worked off, a click still lands at once.
    // The queue is worked off when the reader follows the pointer's last
    // moves: onto Back, which raises its edge, and on onto the view, which
    // lowers it again.
    x.MovePointer(w->x + 60, w->y + 20);
    if (!WaitUntil([&] { return BackEdgeRaised(x, *w); }, 10s)) return std::string("Back's edge is not raised");
    x.MovePointer(w->x + 250, w->y + 100);
    if (!WaitUntil([&] { return BackEdgeMismatches(x, *w) == 0; }, 10s)) {
      std::ostringstream seen;
      const auto now = x.Geometry(w->id);
      seen << "Back's edge is not lowered again: " << BackEdgeMismatches(x, *w) << " pixels of its edges differ, raised "
           << BackEdgeRaised(x, *w) << ", window at " << now.x << "," << now.y
           << " expected at " << w->x << "," << w->y << std::hex;
      for (int px = 20; px < 120; px += 4) seen << " " << x.Pixel(w->x + px, w->y + 9);
      return seen.str();
    }
    x.Click(1, w->x + 150, w->y + 20);
    if (!WaitForColourAt(x, *w, 20, 44, kGreen, 10s)) {
      std::ostringstream seen;
      seen << "the second page is not shown: the view shows " << std::hex << x.Pixel(w->x + 20, w->y + 44) << "\n"
           << install.Stderr();
      return seen.str();
    }
    return std::string();
  };
  ASSERT_EQ(round(), "");
  // The process that shows the window is the reader's own.
  const pid_t ui = x.ProcessOf(w->id);
  ASSERT_NE(ui, 0);
  const long warm = RssKb(ui);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(round(), "") << "round " << i;
  const long after = RssKb(ui);
  std::cout << "reader's own memory: " << warm / 1024 << " MiB after the first round, " << after / 1024
            << " MiB after three more" << std::endl;
  EXPECT_LT(after - warm, 12 * 1024) << "the reader's memory keeps growing";
  x.Click(1, w->x + 60, w->y + 20);
  EXPECT_TRUE(WaitForColourAt(x, *w, 20, 44, kRed, 10s));
  EXPECT_TRUE(reader->Running());
}

}  // namespace
}  // namespace screen
