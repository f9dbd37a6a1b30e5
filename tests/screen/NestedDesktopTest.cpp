// The reader under nested compositors: mutter (GNOME's) and sway, each
// natively on Wayland and as an X client of its XWayland, where the
// compositor is its X11 window manager (kwin has a test of its own).
// Behind the reader lies a window of the test's own that fills the screen
// and writes down the presses it gets (under sway, its desktop of the same
// colour). The cases are the same in every session; what differs is in the
// table.
#include <gtest/gtest.h>

#include "NestedMutter.h"
#include "Reader.h"
#include "ViewOnScreen.h"

#ifndef PRESS_RECORDER_PATH
#error "PRESS_RECORDER_PATH must name the press recorder"
#endif

namespace screen {
namespace {

enum class Compositor { Mutter, Sway };

struct Session {
  const char* name;
  Compositor compositor;
  bool xwayland;
  // The buttons whose drags move the window: on Wayland only the primary,
  // since the compositor carries every move there and mutter ends no other
  // on its button's release; through XWayland the other two are carried by
  // the program, which sway's does not let place its window.
  std::set<unsigned> moving;
  // Whether presses beside the corners and edges reach the window behind:
  // XWayland hands the compositor no input region of an X window's shape.
  bool pressesPass;
  // Whether the corners show what lies behind: sway's XWayland shows an X
  // window's shape as its bounding box, black where the window has none.
  bool cornersShowBehind;
  // How many steps of a drag the window may lag (see ExpectDragsMove).
  int lagSteps;
  // The buttons dragged with, in turn. Under sway's XWayland one drag: once
  // sway has moved the window, the next move, its own or the program's,
  // starts from where the window was before, as sway leaves the X window's
  // position as it was.
  std::vector<unsigned> dragged;
  // Whether the compositor minimises windows (sway has no such thing).
  bool minimises;
  // Whether the window is to be in the middle of the screen: where the
  // program places it itself (X11), or sway puts floating windows. Mutter
  // places a Wayland window beside the one already there.
  bool centred;
};

// The compositor of a session, with a desktop of the recorder's colour where
// it lets one be chosen.
class Desktop {
 public:
  Desktop(XServer& x, const Session& session) {
    if (session.compositor == Compositor::Mutter) {
      mutter_ = std::make_unique<NestedMutter>(x, NestedMutter::Options{session.xwayland});
    } else {
      sway_ = std::make_unique<NestedSway>(x, kRecorder, session.xwayland);
    }
  }
  std::map<std::string, std::string> ClientEnvironment() const {
    return mutter_ ? mutter_->ClientEnvironment() : sway_->ClientEnvironment();
  }
  std::map<std::string, std::string> X11ClientEnvironment() const {
    return mutter_ ? mutter_->X11ClientEnvironment() : sway_->X11ClientEnvironment();
  }
  std::string Log() const { return mutter_ ? mutter_->Log() : sway_->Log(); }
  // Whether windows are put behind the reader: under mutter, whose desktop
  // is its own.
  bool NeedsRecorder() const { return mutter_ != nullptr; }

  // The reader back at the front, after a press on the window behind raised
  // that, or after minimising: mutter's window switcher, which brings back
  // minimised windows too.
  void SwitchWindows(XServer& x) {
    x.Key("Super_L", true);
    x.KeyTap("Tab");
    x.Key("Super_L", false);
  }

 private:
  std::unique_ptr<NestedMutter> mutter_;
  std::unique_ptr<NestedSway> sway_;
};

void PrintTo(const Session& session, std::ostream* out) { *out << session.name; }

class NestedDesktop : public testing::TestWithParam<Session> {};

std::string LastLine(const std::string& text) {
  if (text.size() < 2) return text;
  return text.substr(text.rfind('\n', text.size() - 2) + 1);
}

// A press of button 1 as the recorder writes it down, in its own
// coordinates, given the screen's.
struct PressLines {
  int originX = 0, originY = 0;
  std::string operator()(int x, int y) const {
    return "press 1 " + std::to_string(x - originX) + " " + std::to_string(y - originY) + "\n";
  }
};

// Pixels around the window and in its four corners that do not show the
// window behind: a title bar, a border, a shadow.
int FramePixels(XServer& x, const Window& at, bool cornersShowBehind) {
  int wrong = 0;
  const auto look = [&](int px, int py) { wrong += x.Pixel(at.x + px, at.y + py) != kRecorder; };
  for (int d : {1, 3, 12, 30, 40}) {
    for (int px = -d; px < 528 + d; px += 3) {
      look(px, -d);
      look(px, 331 + d);
    }
    for (int py = -d; py < 332 + d; py += 3) {
      look(-d, py);
      look(527 + d, py);
    }
  }
  if (cornersShowBehind) {
    for (auto [px, py] : {std::pair{0, 0}, {527, 0}, {0, 331}, {527, 331}}) look(px, py);
  }
  return wrong;
}

TEST_P(NestedDesktop, PlacedUnframedSeeThroughCornersDragsMinimiseBackAndClose) {
  const Session& session = GetParam();
  XServer x;
  Desktop desktop(x, session);
  Installation install(TwoPages());
  const std::filesystem::path presses = install.Root() / "presses.txt";
  std::unique_ptr<Process> recorder;
  std::string expected;
  PressLines pressLine;
  if (desktop.NeedsRecorder()) {
    std::map<std::string, std::string> clientEnv = desktop.ClientEnvironment();
    clientEnv["DBUS_SESSION_BUS_ADDRESS"] = x.BusAddress();
    clientEnv["HOME"] = install.Home().string();
    clientEnv["PATH"] = "/usr/bin:/bin";
    clientEnv["GDK_BACKEND"] = "wayland";
    recorder = std::make_unique<Process>(std::vector<std::string>{PRESS_RECORDER_PATH, presses.string()}, clientEnv);
    ASSERT_TRUE(WaitUntil([&] { return x.Pixel(x.Width() / 2, x.Height() / 2) == kRecorder; }))
        << "the recorder did not show: " << desktop.Log();
    // Where it has its origin on the screen.
    ClickAt(x, 200, 200);
    int rx = -1, ry = -1;
    unsigned button = 0;
    ASSERT_TRUE(WaitUntil([&] {
      return std::sscanf(LastLine(ReadFile(presses)).c_str(), "press %u %d %d", &button, &rx, &ry) == 3;
    }, 5s)) << "the compositor does not take the X pointer: " << ReadFile(presses);
    ASSERT_EQ(button, 1u);
    pressLine.originX = 200 - rx;
    pressLine.originY = 200 - ry;
    expected = ReadFile(presses);
  }

  Installation::StartOptions start;
  for (const auto& [name, value] : desktop.ClientEnvironment()) start.env[name] = value;
  if (session.xwayland) {
    for (const auto& [name, value] : desktop.X11ClientEnvironment()) start.env[name] = value;
    start.env["WAYLAND_DISPLAY"] = std::nullopt;
  }
  auto reader = install.Start(&x, start);
  auto w = WaitForView(x, kFirstPage);
  ASSERT_TRUE(w) << install.Stderr() << desktop.Log();
  if (!session.xwayland) {
    EXPECT_TRUE(x.WindowsOf(reader->Pid()).empty()) << "the reader opened on the X display";
  }

  // Wholly on the screen; in its middle where that is the rule.
  EXPECT_GE(w->x, 0);
  EXPECT_GE(w->y, 0);
  EXPECT_LE(w->x + 528, x.Width());
  EXPECT_LE(w->y + 332, x.Height());
  if (session.centred) {
    EXPECT_EQ(w->x, (x.Width() - 528) / 2);
    EXPECT_EQ(w->y, (x.Height() - 332) / 2);
  }

  EXPECT_EQ(FramePixels(x, *w, session.cornersShowBehind), 0)
      << "a title bar, border or shadow round the window, or its corners do not show the window behind";
  EXPECT_NE(x.Pixel(w->x + 15, w->y + 15), kRecorder);

  // Beside the corners and along the last column, presses reach the window
  // behind. The last row is left out: the region the window gives ends above
  // it, but at some window positions mutter takes a press at a whole pixel
  // on that edge for the window above it (the reader is handed the press at
  // y = 331.0), a rounding of mutter's own.
  if (session.pressesPass) {
    const std::pair<int, int> outside[] = {{0, 0}, {526, 0}, {0, 330}, {526, 330}, {527, 100}, {527, 300}};
    for (auto [px, py] : outside) {
      ClickAt(x, w->x + px, w->y + py);
      expected += pressLine(w->x + px, w->y + py);
      EXPECT_TRUE(WaitUntil([&] { return ReadFile(presses) == expected; }, 3s))
          << "at " << px << "," << py << " the window behind got:\n" << ReadFile(presses);
      expected = ReadFile(presses);
      desktop.SwitchWindows(x);
      const Window before = *w;
      ASSERT_TRUE(WaitUntil([&] { return (w = FindByView(x, kFirstPage)).has_value(); }, 10s))
          << "the reader stays behind";
      EXPECT_EQ(w->x, before.x);
      EXPECT_EQ(w->y, before.y);
    }
  }

  // A click on the bare surface without travel moves nothing and leaves
  // nothing following the pointer, with any button, even a tap whose button
  // is up before the program has seen it go down.
  const std::pair<unsigned, std::chrono::milliseconds> clicks[] = {{1, 50ms}, {1, 0ms}, {3, 50ms}, {2, 50ms}};
  for (auto [button, hold] : clicks) {
    SCOPED_TRACE("button " + std::to_string(button) + " held " + std::to_string(hold.count()) + " ms");
    const Window before = *w;
    ClickAt(x, w->x + 250, w->y + 20, button, hold);
    x.MovePointer(w->x + 300, w->y + 60);
    EXPECT_TRUE(StaysTrue([&] {
      w = FindByView(x, kFirstPage);
      return w && w->x == before.x && w->y == before.y;
    }, 700ms)) << "the click moved the window, or it follows the pointer";
    if (!w) w = WaitForView(x, kFirstPage);
    ASSERT_TRUE(w);
    EXPECT_EQ(ReadFile(presses), expected) << "the click went through the window";
  }

  ExpectDragsMove(x, w, session.moving, session.lagSteps, session.dragged);
  ASSERT_TRUE(w) << "the window is no longer found by its view\n" << install.Stderr() << desktop.Log();
  EXPECT_TRUE(WaitUntil([&] {
    return FramePixels(x, *w, session.cornersShowBehind) == 0;
  }, 5s)) << "a frame after the moves";

  // Minimise takes the window off the screen; the switcher brings it back
  // where it was.
  if (session.minimises) {
    const Window before = *w;
    ClickAt(x, w->x + 340, w->y + 20);
    EXPECT_TRUE(WaitUntil([&] { return !FindByView(x, kFirstPage); }, 5s)) << "minimise left the window shown";
    desktop.SwitchWindows(x);
    w = WaitForView(x, kFirstPage, 10s);
    ASSERT_TRUE(w) << "the window did not come back";
    EXPECT_EQ(w->x, before.x);
    EXPECT_EQ(w->y, before.y);
    EXPECT_TRUE(WaitUntil([&] { return FramePixels(x, *w, session.cornersShowBehind) == 0; }, 5s))
        << "a frame once restored";
  }

  ExpectBackAndCloseWork(x, *w, *reader, install);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, NestedDesktop,
    testing::Values(
        // name, compositor, X client, moving buttons, presses pass, corners, lag, dragged, minimise,
        // centred
        Session{"MutterWayland", Compositor::Mutter, false, {1}, true, true, 0, {1, 3, 2, 1}, true, false},
        // Mutter's own move only: the moves the program makes itself there
        // (buttons 2 and 3) land a drag step or two off the pointer's travel
        // under mutter 48's XWayland, which reports the window's place late.
        Session{"MutterXWayland", Compositor::Mutter, true, {1, 2, 3}, false, true, 0, {1}, true, true},
        Session{"SwayWayland", Compositor::Sway, false, {1}, false, true, 2, {1, 3, 2, 1}, false, true},
        Session{"SwayXWayland", Compositor::Sway, true, {1}, false, false, 2, {1}, false, true}),
    [](const testing::TestParamInfo<Session>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace screen
