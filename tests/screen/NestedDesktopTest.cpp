// The reader under nested compositors: weston, mutter (GNOME's), KDE's kwin
// and sway, natively on Wayland and, but for weston, as an X client of their
// XWayland, where the compositor is its X11 window manager. Behind the
// reader lies a window of the test's own that fills the screen and writes
// down the presses it gets (under sway, its desktop of the same colour). The
// cases are the same in every session; what differs is in the table.
#include <gtest/gtest.h>

#include "NestedKwin.h"
#include "NestedMutter.h"
#include "ProcessTable.h"
#include "Reader.h"
#include "ViewOnScreen.h"

#ifndef PRESS_RECORDER_PATH
#error "PRESS_RECORDER_PATH must name the press recorder"
#endif

namespace screen {
namespace {

enum class Compositor { Weston, Mutter, Kwin, Sway };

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
  // Whether they do on the last row too: mutter at some window positions
  // takes a press at a whole pixel on that edge for the window above it (the
  // reader is handed the press at y = 331.0), a rounding of mutter's own.
  bool lastRowPasses;
  // Whether the corners show what lies behind: sway's XWayland shows an X
  // window's shape as its bounding box, black where the window has none.
  bool cornersShowBehind;
  // Whether they still do once the compositor has moved the window: kwin
  // leaves the top-left corner pixel of an XWayland window drawn after its
  // own moves, until it next maps the window.
  bool cornersAfterMoves;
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
  // program places it itself (X11), or sway and kwin put new windows. Mutter
  // places a Wayland window beside the one already there, weston anywhere.
  bool centred;
};

// The compositor of a session, with a desktop of the recorder's colour where
// it lets one be chosen.
class Desktop {
 public:
  Desktop(XServer& x, const Session& session) {
    switch (session.compositor) {
      case Compositor::Weston:
        weston_ = std::make_unique<NestedWeston>(x, kDarkGrey);
        break;
      case Compositor::Mutter:
        mutter_ = std::make_unique<NestedMutter>(x, NestedMutter::Options{session.xwayland});
        break;
      case Compositor::Kwin:
        // Keeps the recorder below the reader and without a frame.
        kwin_ = std::make_unique<NestedKwin>(x, "press_recorder");
        break;
      case Compositor::Sway:
        sway_ = std::make_unique<NestedSway>(x, kRecorder, session.xwayland);
        break;
    }
  }
  std::map<std::string, std::string> ClientEnvironment() const {
    if (weston_) return weston_->ClientEnvironment();
    if (mutter_) return mutter_->ClientEnvironment();
    if (kwin_) return kwin_->ClientEnvironment();
    return sway_->ClientEnvironment();
  }
  std::map<std::string, std::string> X11ClientEnvironment() const {
    if (mutter_) return mutter_->X11ClientEnvironment();
    if (kwin_) return kwin_->X11ClientEnvironment();
    return sway_->X11ClientEnvironment();
  }
  std::string Log() const {
    if (weston_) return weston_->Log();
    if (mutter_) return mutter_->Log();
    if (kwin_) return kwin_->Log();
    return sway_->Log();
  }
  // Whether windows are put behind the reader: where the desktop is the
  // compositor's own.
  bool NeedsRecorder() const { return !sway_; }

  // The reader back at the front, after a press on the window behind raised
  // that, or after minimising: the window switcher of weston and mutter,
  // which brings back minimised windows too; kwin raises nothing on a press,
  // and a script of its own brings minimised windows back, as a task bar does.
  void SwitchWindows(XServer& x) {
    if (kwin_) {
      const std::string failure = kwin_->RunScript(
          "const all = workspace.windowList ? workspace.windowList() : workspace.clientList();\n"
          "for (const w of all) {\n"
          "  if (!w.minimized) continue;\n"
          "  w.minimized = false;\n"
          "  if (workspace.windowList) { workspace.activeWindow = w; } else { workspace.activeClient = w; }\n"
          "}\n");
      EXPECT_EQ(failure, "") << kwin_->Log();
      return;
    }
    x.Key("Super_L", true);
    x.KeyTap("Tab");
    x.Key("Super_L", false);
  }

 private:
  std::unique_ptr<NestedWeston> weston_;
  std::unique_ptr<NestedMutter> mutter_;
  std::unique_ptr<NestedKwin> kwin_;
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
// window behind: a title bar, a border, a shadow. Those off the screen, where
// a compositor may have put part of the ring, show nothing.
int FramePixels(XServer& x, const Window& at, bool cornersShowBehind) {
  int wrong = 0;
  const auto look = [&](int px, int py) {
    const int sx = at.x + px, sy = at.y + py;
    if (sx < 0 || sy < 0 || sx >= x.Width() || sy >= x.Height()) return;
    wrong += x.Pixel(sx, sy) != kRecorder;
  };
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
    // Looked at away from the middle and the top-left corner, where weston
    // draws its own pointer until it has seen the X pointer move.
    ASSERT_TRUE(WaitUntil([&] { return x.Pixel(x.Width() / 4, x.Height() / 4) == kRecorder; }))
        << "the recorder did not show: " << desktop.Log();
    // Where it has its origin on the screen: pressed at points a pixel apart
    // until two presses tell the same, since weston can miss the first moves
    // of the X pointer and take a press where it last saw it.
    std::optional<std::pair<int, int>> origin, previous;
    for (int attempt = 0; attempt < 10 && !origin; ++attempt) {
      const size_t seen = ReadFile(presses).size();
      const int px = 200 + attempt, py = 200;
      ClickAt(x, px, py);
      int rx = -1, ry = -1;
      unsigned button = 0;
      const bool pressed = WaitUntil([&] {
        const std::string got = ReadFile(presses);
        return got.size() > seen &&
               std::sscanf(LastLine(got).c_str(), "press %u %d %d", &button, &rx, &ry) == 3;
      }, 5s);
      ASSERT_TRUE(pressed) << "the compositor does not take the X pointer: " << ReadFile(presses);
      ASSERT_EQ(button, 1u);
      const std::pair<int, int> now{px - rx, py - ry};
      if (previous == now) origin = now;
      previous = now;
    }
    ASSERT_TRUE(origin) << "the compositor does not follow the X pointer: " << ReadFile(presses);
    pressLine.originX = origin->first;
    pressLine.originY = origin->second;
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

  // Beside the corners and along the last column (and row, where the table
  // says so), the window behind shows, and presses there reach it.
  if (session.pressesPass) {
    std::vector<std::pair<int, int>> outside = {{0, 0}, {526, 0}, {0, 330}, {526, 330}, {527, 100}, {527, 300}};
    if (session.lastRowPasses) outside.emplace_back(100, 331);
    x.MovePointer(x.Width() - 1, x.Height() - 1);
    for (auto [px, py] : outside) EXPECT_EQ(x.Pixel(w->x + px, w->y + py), kRecorder) << "at " << px << "," << py;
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
  // is up before the program has seen it go down (given while the reader is
  // held, and the desktop given the time to hand both on).
  const std::pair<unsigned, std::chrono::milliseconds> clicks[] = {{1, 50ms}, {1, 0ms}, {3, 50ms}, {2, 50ms}};
  for (auto [button, hold] : clicks) {
    SCOPED_TRACE("button " + std::to_string(button) + " held " + std::to_string(hold.count()) + " ms");
    const Window before = *w;
    if (hold.count() == 0) {
      ProcessesHeld held(reader->Pid());
      ClickAt(x, w->x + 250, w->y + 20, button, hold);
      HumanPause(200ms);
    } else {
      ClickAt(x, w->x + 250, w->y + 20, button, hold);
    }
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
    return FramePixels(x, *w, session.cornersShowBehind && session.cornersAfterMoves) == 0;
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
        // name, compositor, X client, moving buttons, presses pass, on the last row, corners, after
        // moves, lag, dragged, minimise, centred
        Session{"WestonWayland", Compositor::Weston, false, {1}, true, true, true, true, 0, {1, 3, 2, 1}, false,
                false},
        Session{"MutterWayland", Compositor::Mutter, false, {1}, true, false, true, true, 0, {1, 3, 2, 1}, true,
                false},
        // Mutter's own move only: the moves the program makes itself there
        // (buttons 2 and 3) land a drag step or two off the pointer's travel
        // under mutter 48's XWayland, which reports the window's place late.
        Session{"MutterXWayland", Compositor::Mutter, true, {1, 2, 3}, false, false, true, true, 0, {1}, true, true},
        // kwin moves a Wayland window from where the pointer is once past the
        // drag threshold: by the travel less a step.
        Session{"KwinWayland", Compositor::Kwin, false, {1}, true, true, true, true, 1, {1, 3, 2, 1}, true, true},
        Session{"KwinXWayland", Compositor::Kwin, true, {1, 2, 3}, false, false, true, false, 0, {1, 3, 2, 1}, true,
                true},
        Session{"SwayWayland", Compositor::Sway, false, {1}, false, false, true, true, 2, {1, 3, 2, 1}, false, true},
        Session{"SwayXWayland", Compositor::Sway, true, {1}, false, false, false, false, 2, {1}, false, true}),
    [](const testing::TestParamInfo<Session>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace screen
