// The reader as people without a mouse, with a screen reader, with a
// five-button mouse or with a mail program use it.
#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "Reader.h"
#include "ScreenReader.h"

namespace screen {
namespace {

constexpr std::uint32_t kTop = kRed, kBottom = kGreen, kSecond = kBlue;
constexpr int kBarY = 20;

// A page far taller than the view: red above, green below; 'a' brings up a
// script dialog, and a click anywhere follows the link to the second page.
std::map<std::string, std::string> TallPages() {
  const std::string tall =
      "<!DOCTYPE html><html><body style='margin:0'>"
      "<a href='second.htm' style='display:block'>"
      "<div style='height:3000px;background:#c03030'></div>"
      "<div style='height:3000px;background:#30a030'></div></a>"
      "<script>document.addEventListener('keydown', e => { if (e.key == 'a') alert('Сведения'); });</script>"
      "</body></html>";
  return {{"marvo.htm", tall}, {"second.htm", ColouredPage("#3030a0")}};
}

struct Running : ReaderOnScreen {
  explicit Running(bool manager, std::map<std::string, std::string> pages = TallPages())
      : ReaderOnScreen({.windowManager = manager}, std::move(pages)) {}
  void Chord(const char* modifier, const char* key) {
    x.Key(modifier, true);
    x.KeyTap(key);
    x.Key(modifier, false);
  }
};

TEST(Keyboard, KeysWorkInThePageFromTheStartAfterMinimisingAndAfterADialog) {
  Running r(true);
  ASSERT_TRUE(r.window) << r.install.Stderr();
  ASSERT_TRUE(r.Shows(kTop));
  // Not a click first: the page has the keyboard by itself.
  r.x.KeyTap("End");
  EXPECT_TRUE(r.Shows(kBottom)) << "End did not reach the page";
  r.x.KeyTap("Home");
  EXPECT_TRUE(r.Shows(kTop));

  r.x.Click(1, r.window->x + 340, r.window->y + kBarY);  // minimise
  ASSERT_TRUE(WaitUntil([&] { return !r.x.Geometry(r.window->id).viewable; }, 10s));
  r.x.Activate(r.window->id);
  ASSERT_TRUE(WaitUntil([&] { return r.x.Geometry(r.window->id).viewable && r.x.HasInputFocus(r.window->id); }, 10s));
  r.x.KeyTap("End");
  EXPECT_TRUE(r.Shows(kBottom)) << "the page lost the keyboard over minimise and restore";

  // The page's own dialog takes the keyboard while it is up and gives it
  // back when it is dismissed.
  r.x.KeyTap("a");
  ASSERT_TRUE(WaitUntil([&] { return r.x.Pixel(r.window->x + 264, r.window->y + 176) != kBottom; }, 10s))
      << "no dialog";
  r.x.KeyTap("Return");
  ASSERT_TRUE(WaitUntil([&] { return r.x.Pixel(r.window->x + 264, r.window->y + 176) == kBottom; }, 10s));
  r.x.KeyTap("Home");
  EXPECT_TRUE(r.Shows(kTop)) << "the page lost the keyboard to its dialog";
  EXPECT_EQ((std::pair{r.x.Geometry(r.window->id).width, r.x.Geometry(r.window->id).height}), (std::pair{528, 332}));
}

TEST(Keyboard, AltArrowsAndTheMouseSideButtonsGoBackAndForwardAndAltF4StillCloses) {
  Running r(true);
  ASSERT_TRUE(r.window) << r.install.Stderr();
  ASSERT_TRUE(r.Shows(kTop));
  r.x.Click(1, r.window->x + 200, r.window->y + 150);
  ASSERT_TRUE(r.Shows(kSecond));

  struct Step {
    const char* what;
    std::function<void()> input;
    std::uint32_t shows;
  };
  const Step steps[] = {
      {"Alt+Left", [&] { r.Chord("Alt_L", "Left"); }, kTop},
      {"Alt+Left with nothing behind", [&] { r.Chord("Alt_L", "Left"); }, kTop},
      {"Alt+Right", [&] { r.Chord("Alt_L", "Right"); }, kSecond},
      {"side button 8 over the page", [&] { r.x.Click(8, r.window->x + 200, r.window->y + 150); }, kTop},
      {"side button 9 over the bare surface", [&] { r.x.Click(9, r.window->x + 250, r.window->y + kBarY); }, kSecond},
      {"side button 8 over a button", [&] { r.x.Click(8, r.window->x + 450, r.window->y + kBarY); }, kTop},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.input();
    EXPECT_TRUE(r.Shows(s.shows));
    EXPECT_TRUE(StaysTrue([&] { return r.Page() == s.shows; }, 500ms)) << "went further than one step";
  }
  EXPECT_FALSE(r.x.MappedWindowOf(r.process->Pid(), [&](const Window& w) { return r.x.IsDialog(w.id); }))
      << "a failure was shown";
  EXPECT_TRUE(r.process->Running());

  r.Chord("Alt_L", "F4");  // the window manager's own
  EXPECT_EQ(r.process->Wait(15s), 0);
}

std::string HalfLink(const std::string& href) {
  return "<a href='" + href + "' style='display:block;width:100%;height:50vh'></a>";
}

TEST(OtherPrograms, MailAndTelephoneLinksGoToTheDesktopsHandlerAndTheViewStays) {
  const std::string mail = "mailto:someone@example.org?subject=%D0%A1%D0%B2%D0%B5%D0%B4%D0%B5%D0%BD%D0%B8%D1%8F";
  const std::string phone = "tel:+7-495-000-00-00";
  XServer x({.windowManager = true});
  Installation install(std::map<std::string, std::string>{
      {"marvo.htm", ColouredPage("#c03030", HalfLink("second.htm") + HalfLink("second.htm"))},
      {"second.htm", ColouredPage("#3030a0", HalfLink(mail) + HalfLink(phone))}});
  const RecordingHandler handler(install, {"mailto", "tel"});
  auto reader = install.Start(&x, handler.options);
  const auto w = WaitForMainWindow(x, reader->Pid());
  ASSERT_TRUE(w) << install.Stderr();
  ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kTop));
  x.Click(1, w->x + 200, w->y + 150);
  ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kSecond, 10s)) << install.Stderr();

  x.Click(1, w->x + 200, w->y + 100);  // the mail link
  EXPECT_TRUE(WaitUntil([&] { return handler.Record() == mail + "\n"; }, 10s)) << handler.Record() << install.Stderr();
  EXPECT_TRUE(StaysTrue([&] { return x.Pixel(w->x + 20, w->y + 44) == kSecond; }, 1s)) << "the view moved";
  x.Click(1, w->x + 200, w->y + 250);  // the telephone link
  EXPECT_TRUE(WaitUntil([&] { return handler.Record() == mail + "\n" + phone + "\n"; }, 10s)) << handler.Record();
  EXPECT_TRUE(StaysTrue([&] { return x.Pixel(w->x + 20, w->y + 44) == kSecond; }, 1s)) << "the view moved";
  // Back goes to the page before, not to an error page in between.
  x.Click(1, w->x + 60, w->y + kBarY);
  EXPECT_TRUE(WaitForColourAt(x, *w, 20, 44, kTop, 10s));
  EXPECT_TRUE(reader->Running());
  x.RequestClose(w->id);
  EXPECT_EQ(reader->Wait(15s), 0);
}

// A key held down repeats: Return held on a mail link is one key of the
// user's, and hands the address over once; pressed again, once more.
TEST(OtherPrograms, AHeldKeyHandsALinkOverOnce) {
  const std::string mail = "mailto:someone@example.org";
  XServer x;
  Installation install(std::map<std::string, std::string>{
      {"marvo.htm", ColouredPage("#c03030", "<a id='mail' href='" + mail + "'>письмо</a>"
                                            "<script>document.getElementById('mail').focus();</script>")}});
  const RecordingHandler handler(install, {"mailto"});
  auto reader = install.Start(&x, handler.options);
  const auto w = WaitForMainWindow(x, reader->Pid());
  ASSERT_TRUE(w) << install.Stderr();
  ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kTop));
  for (int press = 1; press <= 2; ++press) {
    SCOPED_TRACE("press " + std::to_string(press));
    x.Key("Return", true);
    HumanPause(1500ms);  // long past the keyboard's repeat delay
    x.Key("Return", false);
    std::string expected;
    for (int i = 0; i < press; ++i) expected += mail + "\n";
    EXPECT_TRUE(WaitUntil([&] { return handler.Record() == expected; }, 10s)) << handler.Record();
    EXPECT_TRUE(StaysTrue([&] { return handler.Record() == expected; }, 1s)) << handler.Record();
  }
  x.RequestClose(w->id);
  EXPECT_EQ(reader->Wait(15s), 0);
}

// Without a session bus the reader starts none; the program a link is handed
// to gets the environment the user gave the reader, with no bus named.
TEST(OtherPrograms, WithoutASessionBusTheHandedToProgramGetsTheUsersEnvironment) {
  XServer x({.windowManager = true});
  Installation install(std::map<std::string, std::string>{
      {"marvo.htm", ColouredPage("#c03030", HalfLink("mailto:someone@example.org") + HalfLink("mailto:x@example.org"))}});
  const auto seen = install.Root() / "bus-seen.txt";
  const RecordingHandler handler(
      install, {"mailto"}, "printf '%s\\n' \"${DBUS_SESSION_BUS_ADDRESS-none}\" > '" + seen.string() + "'\n");
  auto options = handler.options;
  options.env["DBUS_SESSION_BUS_ADDRESS"] = std::nullopt;
  auto reader = install.Start(&x, options);
  const auto w = WaitForMainWindow(x, reader->Pid());
  ASSERT_TRUE(w) << install.Stderr();
  ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kTop));
  x.Click(1, w->x + 200, w->y + 100);
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(seen) != ""; }, 10s)) << "the handler was not started\n"
                                                                    << install.Stderr();
  EXPECT_EQ(ReadFile(seen), "none\n") << "the handler was told of a bus the user's session does not have";
  x.RequestClose(w->id);
  EXPECT_EQ(reader->Wait(15s), 0);
}

// A page that tries to start programs by itself (a frame, a timer, a
// script's click, a refresh) starts none; links to network shares, file
// managers and help start none even on the user's click, though the desktop
// has a program for each; the user's own click on a mail link starts the
// program once, with that address.
TEST(OtherPrograms, PagesStartNoProgramByThemselves) {
  const std::string mail = "mailto:user@example.org";
  std::string links;
  for (const std::string& href : {mail, std::string("smb://server/share"), std::string("sftp://server/"),
                                 std::string("help:gnome-help"), std::string("tel:+7-495-000-00-00")}) {
    links += "<a href='" + href + "' style='display:block;height:45px'></a>";
  }
  XServer x({.windowManager = true});
  Installation install(std::map<std::string, std::string>{
      {"marvo.htm",
       ColouredPage("#c03030", links +
                                   "<a id=scripted href='mailto:script@example.org'></a>"
                                   "<iframe src='mailto:frame@example.org' style='display:none'></iframe>"
                                   "<meta http-equiv=refresh content='1;url=mailto:refresh@example.org'>"
                                   "<script>setTimeout(() => location.href = 'mailto:timer@example.org', 200);"
                                   "for (const at of [400, 700, 1000]) setTimeout(() => document.getElementById('scripted').click(), at);"
                                   // Its tries are over: it says so in its colour.
                                   "setTimeout(() => document.body.style.background = '#3030a0', 2000);"
                                   "</script>")}});
  const RecordingHandler handler(install, {"mailto", "tel", "smb", "sftp", "help"});
  auto reader = install.Start(&x, handler.options);
  const auto w = WaitForMainWindow(x, reader->Pid());
  ASSERT_TRUE(w) << install.Stderr();
  // The user clicks once the page's own tries are over: a navigation of the
  // page's at the moment of the click would take its place.
  ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kSecond, 20s)) << install.Stderr();
  EXPECT_TRUE(StaysTrue([&] { return handler.Record().empty(); }, 1s)) << "started by the page: " << handler.Record();

  // A click at a time, as a person clicks: the engine may drop a navigation
  // that comes while the one before is still being decided.
  for (int link = 1; link <= 3; ++link) {
    x.Click(1, w->x + 200, w->y + 40 + 22 + 45 * link);
    EXPECT_TRUE(StaysTrue([&] { return handler.Record().empty(); }, 700ms)) << "started on a click: "
                                                                           << handler.Record();
  }

  x.Click(1, w->x + 200, w->y + 40 + 22);  // the mail link
  EXPECT_TRUE(WaitUntil([&] { return handler.Record() == mail + "\n"; }, 10s)) << handler.Record() << install.Stderr();
  EXPECT_TRUE(StaysTrue([&] { return handler.Record() == mail + "\n"; }, 1500ms)) << "more than once: "
                                                                                   << handler.Record();
  EXPECT_TRUE(x.Pixel(w->x + 20, w->y + 44) == kSecond) << "the view moved";
  EXPECT_TRUE(reader->Running());
  x.RequestClose(w->id);
  EXPECT_EQ(reader->Wait(15s), 0);
}

// The programs addresses are handed to are the user's, not the reader's:
// whatever they start, and whatever it is called (here a sandbox's and a web
// process's names, and a process left to run on its own), lives on when the
// reader is closed or ended.
TEST(OtherPrograms, WhatTheDesktopsProgramStartsOutlivesTheReader) {
  const std::string mail = "mailto:user@example.org";
  for (const char* how : {"close request", "SIGTERM", "SIGHUP"}) {
    SCOPED_TRACE(how);
    XServer x({.windowManager = true});
    Installation install(std::map<std::string, std::string>{{"marvo.htm", ColouredPage("#c03030", HalfLink(mail))}});
    const auto bin = install.Root() / "bin";
    std::filesystem::create_directories(bin);
    for (const char* name : {"bwrap", "WebKitWebProcess", "mail-helper"}) {
      std::filesystem::copy_file("/bin/sleep", bin / name);
    }
    const auto pids = install.Root() / "pids.txt";
    const std::string started = "'" + pids.string() + "'";
    const RecordingHandler handler(
        install, {"mailto"},
        "'" + (bin / "bwrap").string() + "' 60 & echo $! >> " + started + "\n'" + (bin / "WebKitWebProcess").string() +
            "' 60 & echo $! >> " + started + "\n( '" + (bin / "mail-helper").string() + "' 60 & echo $! >> " +
            started + " ) &\n");
    auto reader = install.Start(&x, handler.options);
    const auto w = WaitForMainWindow(x, reader->Pid());
    ASSERT_TRUE(w) << install.Stderr();
    ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kTop));
    x.Click(1, w->x + 200, w->y + 100);
    std::vector<pid_t> programs;
    ASSERT_TRUE(WaitUntil([&] {
      programs.clear();
      std::ifstream in(pids);
      for (pid_t pid = 0; in >> pid;) programs.push_back(pid);
      return programs.size() == 3;
    }, 10s)) << handler.Record() << install.Stderr();
    if (std::string(how) == "close request") {
      x.RequestClose(w->id);
    } else {
      kill(reader->Pid(), std::string(how) == "SIGTERM" ? SIGTERM : SIGHUP);
    }
    EXPECT_TRUE(reader->Wait(15s).has_value()) << "the reader does not end";
    for (pid_t program : programs) {
      const auto running = [&] {
        const auto state = ProcessState(program);
        return state && state->state != 'Z' && state->state != 'X';
      };
      EXPECT_TRUE(StaysTrue(running, 1s)) << "the user's program " << program
                                                                         << " was ended with the reader";
      kill(program, SIGKILL);
    }
  }
}

TEST(ScreenReader, FindsTheFourButtonsByTheirCaptionsWhereTheyAreDrawnAndClicksThem) {
  XServer x({.windowManager = true});
  Installation install(std::map<std::string, std::string>{
      {"marvo.htm", ColouredPage("#c03030", "<h1>Сведения</h1><a href='second.htm' style='display:block;height:100vh'>дальше</a>")},
      {"second.htm", ColouredPage("#3030a0", "<h1>Вторая</h1>")}});
  auto reader = install.Start(&x);
  const auto w = WaitForMainWindow(x, reader->Pid());
  ASSERT_TRUE(w) << install.Stderr();
  ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kTop));
  ScreenReader sr(x);

  std::vector<ScreenReader::Node> tree, buttons;
  ASSERT_TRUE(WaitUntil([&] {
    tree = sr.Tree(reader->Pid());
    buttons = ScreenReader::Having(tree, ATSPI_ROLE_PUSH_BUTTON);
    return buttons.size() == 4 && !ScreenReader::Having(tree, ATSPI_ROLE_DOCUMENT_WEB).empty();
  }, 20s)) << tree.size() << " objects, " << buttons.size() << " push buttons";

  const auto frames = ScreenReader::Having(tree, ATSPI_ROLE_FRAME);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].name, kTitle);
  struct Expected {
    const char* name;
    TRect bounds;  // where the button is drawn, in the window
  };
  const Expected expected[] = {{"Назад", Bounds(24, 9, 89, 23)},
                               {"Вперёд", Bounds(112, 9, 97, 23)},
                               {"Свернуть", Bounds(288, 9, 113, 23)},
                               {"Закрыть", Bounds(400, 9, 105, 23)}};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(buttons[i].name, expected[i].name);
    EXPECT_EQ(buttons[i].actions, std::vector<std::string>{"click"});
    EXPECT_TRUE(buttons[i].sensitive);
    EXPECT_TRUE(buttons[i].showing);
    const TRect& b = expected[i].bounds;
    EXPECT_EQ(buttons[i].extents, Bounds(w->x + b.Left, w->y + b.Top, b.Width(), b.Height()));
  }
  // The page is there too, with what is in it.
  const auto headings = ScreenReader::Having(tree, ATSPI_ROLE_HEADING);
  ASSERT_FALSE(headings.empty());
  EXPECT_EQ(headings[0].name, "Сведения");

  // A click through the bus is a click.
  x.Click(1, w->x + 200, w->y + 150);
  ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kSecond));
  EXPECT_TRUE(ScreenReader::Do(buttons[0], "click"));
  EXPECT_TRUE(WaitForColourAt(x, *w, 20, 44, kTop)) << "Назад did not go back";
  EXPECT_TRUE(ScreenReader::Do(buttons[1], "click"));
  EXPECT_TRUE(WaitForColourAt(x, *w, 20, 44, kSecond)) << "Вперёд did not go forward";
  EXPECT_TRUE(ScreenReader::Do(buttons[2], "click"));
  EXPECT_TRUE(WaitUntil([&] { return !x.Geometry(w->id).viewable; }, 10s)) << "Свернуть did not minimise";
  EXPECT_TRUE(WaitUntil([&] {
    const auto now = ScreenReader::Having(sr.Tree(reader->Pid()), ATSPI_ROLE_PUSH_BUTTON);
    return now.size() == 4 && !now[0].showing;
  }, 10s)) << "the buttons still say they are showing";
  const auto hidden = ScreenReader::Having(sr.Tree(reader->Pid()), ATSPI_ROLE_PUSH_BUTTON);
  ASSERT_EQ(hidden.size(), 4u);
  EXPECT_TRUE(ScreenReader::Do(hidden[3], "click"));
  EXPECT_EQ(reader->Wait(15s), 0) << "Закрыть did not close";
}

}  // namespace
}  // namespace screen
