// A drag whose pointer comes in two long jumps, as a quick flick or a remote
// desktop's sparse pointer gives it: pressed on the bare surface, 30 pixels,
// 30 pixels more, released. The window is to move by the whole travel, under
// every window manager on X11 and under every nested compositor, natively
// and through its XWayland; and a click there, even a tap whose button is up
// before the program has seen it go down, is to move nothing and leave
// nothing following the pointer.
#include <gtest/gtest.h>

#include "NestedKwin.h"
#include "NestedMutter.h"
#include "ProcessTable.h"
#include "Reader.h"
#include "ViewOnScreen.h"

namespace screen {
namespace {

enum class Nested { Absent, Weston, Mutter, Sway, Kwin };

struct Desktop {
  const char* name;
  WindowManager manager;  // on the X server itself
  Nested compositor;
  bool xwayland;  // the reader as an X client of the compositor's XWayland
};

void PrintTo(const Desktop& desktop, std::ostream* out) { *out << desktop.name; }

// The desktop of a row, started on the server, and how the reader reaches it.
class Session {
 public:
  Session(XServer& x, const Desktop& desktop) {
    switch (desktop.compositor) {
      case Nested::Absent:
        break;
      case Nested::Weston:
        weston_ = std::make_unique<NestedWeston>(x);
        break;
      case Nested::Mutter:
        mutter_ = std::make_unique<NestedMutter>(x, NestedMutter::Options{desktop.xwayland});
        break;
      case Nested::Sway:
        sway_ = std::make_unique<NestedSway>(x, 0x000000, desktop.xwayland);
        break;
      case Nested::Kwin:
        kwin_ = std::make_unique<NestedKwin>(x, "none");
        break;
    }
    if (desktop.compositor == Nested::Absent) return;
    for (const auto& [name, value] : Wayland()) options.env[name] = value;
    if (desktop.xwayland) {
      for (const auto& [name, value] : X11()) options.env[name] = value;
      options.env["WAYLAND_DISPLAY"] = std::nullopt;
    }
  }

  std::string Log() const {
    if (weston_) return weston_->Log();
    if (mutter_) return mutter_->Log();
    if (sway_) return sway_->Log();
    if (kwin_) return kwin_->Log();
    return {};
  }

  Installation::StartOptions options;

 private:
  std::map<std::string, std::string> Wayland() const {
    if (weston_) return weston_->ClientEnvironment();
    if (mutter_) return mutter_->ClientEnvironment();
    if (sway_) return sway_->ClientEnvironment();
    return kwin_->ClientEnvironment();
  }
  std::map<std::string, std::string> X11() const {
    if (mutter_) return mutter_->X11ClientEnvironment();
    if (sway_) return sway_->X11ClientEnvironment();
    return kwin_->X11ClientEnvironment();
  }

  std::unique_ptr<NestedWeston> weston_;
  std::unique_ptr<NestedMutter> mutter_;
  std::unique_ptr<NestedSway> sway_;
  std::unique_ptr<NestedKwin> kwin_;
};

// The pointer comes to the point in two moves and rests, as a hand brings
// it: a compositor's XWayland hands an X client a press only once the
// pointer has moved over its window.
void ArriveAt(XServer& x, int px, int py) {
  x.MovePointer(px - 2, py - 1);
  HumanPause(30ms);
  x.MovePointer(px, py);
  HumanPause(100ms);
}

// Where the window is, found by its view as the rows and columns that the
// page's colour fills (less what the pointer may cover): a compositor may
// leave a stray pixel of the window behind where it has moved it (kwin's
// XWayland does), which is no part of the view.
std::optional<Window> Locate(XServer& x) {
  x.MovePointer(x.Width() - 1, x.Height() - 1);
  const auto screen = x.Pixels(0, 0, x.Width(), x.Height());
  std::vector<int> rows(static_cast<std::size_t>(x.Height())), columns(static_cast<std::size_t>(x.Width()));
  for (int py = 0; py < x.Height(); ++py) {
    for (int px = 0; px < x.Width(); ++px) {
      if (screen[static_cast<std::size_t>(py) * x.Width() + px] != kFirstPage) continue;
      ++rows[static_cast<std::size_t>(py)];
      ++columns[static_cast<std::size_t>(px)];
    }
  }
  constexpr int kViewWidth = 497, kViewHeight = 273, kPointer = 32;
  const auto span = [](const std::vector<int>& counts, int full) -> std::optional<std::pair<int, int>> {
    int first = -1, last = -1;
    for (int i = 0; i < static_cast<int>(counts.size()); ++i) {
      if (counts[static_cast<std::size_t>(i)] < full - kPointer) continue;
      if (first < 0) first = i;
      last = i;
    }
    if (first < 0) return std::nullopt;
    return std::pair{first, last};
  };
  const auto viewRows = span(rows, kViewWidth), viewColumns = span(columns, kViewHeight);
  if (!viewRows || !viewColumns || viewColumns->second - viewColumns->first + 1 != kViewWidth ||
      viewRows->second - viewRows->first + 1 != kViewHeight) {
    return std::nullopt;
  }
  return Window{0, viewColumns->first - 16, viewRows->first - 40, 528, 332, true};
}

std::optional<Window> AwaitWindow(XServer& x, std::chrono::milliseconds timeout) {
  std::optional<Window> found;
  WaitUntil([&] { return (found = Locate(x)).has_value(); }, timeout);
  return found;
}

std::string Place(const std::optional<Window>& w) {
  return w ? std::to_string(w->x) + "," + std::to_string(w->y) : "nowhere";
}

class SparseDrag : public testing::TestWithParam<Desktop> {};

TEST_P(SparseDrag, MovesByTheWholeTravelAndClicksMoveNothing) {
  const Desktop& desktop = GetParam();
  XServer x({.windowManager = desktop.manager});
  Session session(x, desktop);
  Installation install(TwoPages());
  auto reader = install.Start(&x, session.options);
  auto w = AwaitWindow(x, 30s);
  ASSERT_TRUE(w) << install.Stderr() << session.Log() << x.ManagerLog();

  // Where the window is to be, and that it stays there while the pointer
  // goes on moving: nothing is left following it.
  const auto staysAt = [&](int ex, int ey) {
    x.MovePointer(ex + 280, ey + 50);
    return StaysTrue([&] {
      w = Locate(x);
      return w && w->x == ex && w->y == ey;
    }, 700ms);
  };

  // A click, and a tap over before the program has seen its press (given
  // while the reader is held).
  for (const std::chrono::milliseconds hold : {50ms, 0ms}) {
    SCOPED_TRACE("a click held " + std::to_string(hold.count()) + " ms");
    const Window before = *w;
    ArriveAt(x, w->x + 250, w->y + 20);
    if (hold.count() > 0) {
      x.Button(1, true);
      HumanPause(hold);
      x.Button(1, false);
    } else {
      ProcessesHeld held(reader->Pid());
      x.Button(1, true);
      x.Button(1, false);
      HumanPause(200ms);
    }
    EXPECT_TRUE(staysAt(before.x, before.y)) << "the click moved the window to " << Place(w)
                                             << ", or it follows the pointer";
    if (!w) w = AwaitWindow(x, 5s);
    ASSERT_TRUE(w) << "the window is no longer found by its view";
  }

  const Window from = *w;
  constexpr int kJump = 30;
  ArriveAt(x, from.x + 250, from.y + 20);
  x.Button(1, true);
  HumanPause(100ms);
  x.MovePointer(from.x + 250 + kJump, from.y + 20 + kJump);
  HumanPause(50ms);
  x.MovePointer(from.x + 250 + 2 * kJump, from.y + 20 + 2 * kJump);
  HumanPause(50ms);
  x.Button(1, false);
  const int ex = from.x + 2 * kJump, ey = from.y + 2 * kJump;
  const bool landed = WaitUntil([&] {
    w = Locate(x);
    return w && w->x == ex && w->y == ey;
  }, 3s);
  ASSERT_TRUE(landed) << "moved from " << from.x << "," << from.y << " to " << Place(w) << " for " << ex << ","
                      << ey << "\n" << install.Stderr();
  EXPECT_TRUE(staysAt(ex, ey)) << "the window follows the pointer after the release, to " << Place(w);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, SparseDrag,
    testing::Values(Desktop{"NoWindowManager", WindowManager::Absent, Nested::Absent, false},
                    Desktop{"Openbox", WindowManager::Openbox, Nested::Absent, false},
                    Desktop{"Mutter", WindowManager::Mutter, Nested::Absent, false},
                    Desktop{"Xfwm4", WindowManager::Xfwm4, Nested::Absent, false},
                    Desktop{"Xfwm4Compositing", WindowManager::Xfwm4Compositing, Nested::Absent, false},
                    Desktop{"Metacity", WindowManager::Metacity, Nested::Absent, false},
                    Desktop{"IceWM", WindowManager::IceWM, Nested::Absent, false},
                    Desktop{"Fluxbox", WindowManager::Fluxbox, Nested::Absent, false},
                    Desktop{"WestonWayland", WindowManager::Absent, Nested::Weston, false},
                    Desktop{"MutterWayland", WindowManager::Absent, Nested::Mutter, false},
                    Desktop{"MutterXWayland", WindowManager::Absent, Nested::Mutter, true},
                    Desktop{"SwayWayland", WindowManager::Absent, Nested::Sway, false},
                    Desktop{"SwayXWayland", WindowManager::Absent, Nested::Sway, true},
                    Desktop{"KwinWayland", WindowManager::Absent, Nested::Kwin, false},
                    Desktop{"KwinXWayland", WindowManager::Absent, Nested::Kwin, true}),
    [](const testing::TestParamInfo<Desktop>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace screen
