// The reader under KDE's compositor, kwin, nested in a private X server: as a
// Wayland client of kwin's, and as an X11 client of the XWayland server kwin
// runs, with kwin as its window manager. A window of the test's own fills the
// screen behind the reader, kept below it, and writes down the presses it
// gets.
#include <gtest/gtest.h>

#include "NestedKwin.h"
#include "Reader.h"
#include "ViewOnScreen.h"

#ifndef PRESS_RECORDER_PATH
#error "PRESS_RECORDER_PATH must name the press recorder"
#endif

namespace screen {
namespace {

constexpr std::uint32_t kBehind = 0x20C040;  // the press recorder's colour
constexpr std::uint32_t kFirst = 0xC03030, kSecond = 0x3030A0;
constexpr int kBackX = 60, kMinimiseX = 340, kCloseX = 450, kBarY = 20;

// The two ways a program reaches kwin.
enum class Route { Native, Xwayland };

// The last press the window behind wrote down.
std::string LastLine(const std::string& text) {
  if (text.empty()) return "";
  const auto start = text.rfind('\n', text.size() - 2);
  return text.substr(start == std::string::npos ? 0 : start + 1);
}

// The window on the screen, found by its view: the page fills the view with
// one colour from (16, 40) on, 497 x 273 pixels or more of it.
std::optional<Window> Locate(XServer& x, std::uint32_t pageColour) {
  const auto screen = x.Pixels(0, 0, x.Width(), x.Height());
  int left = x.Width(), top = x.Height(), count = 0;
  for (size_t i = 0; i < screen.size(); ++i) {
    if (screen[i] != pageColour) continue;
    left = std::min(left, static_cast<int>(i % x.Width()));
    top = std::min(top, static_cast<int>(i / x.Width()));
    ++count;
  }
  if (count < 497 * 273) return std::nullopt;
  return Window{0, left - 16, top - 40, 528, 332, true};
}

std::optional<Window> AwaitView(XServer& x, std::uint32_t pageColour, std::chrono::milliseconds timeout = 30s) {
  std::optional<Window> found;
  WaitUntil([&] { return (found = Locate(x, pageColour)).has_value(); }, timeout);
  return found;
}

// How many pixels around the window (and in its corners) are not what lies
// behind it: a title bar, a border or a shadow shows here.
int FramePixels(XServer& x, const Window& at, bool corners = true) {
  const auto around = x.Pixels(at.x - 40, at.y - 40, 528 + 80, 332 + 80);
  const auto seen = [&](int px, int py) { return around[static_cast<size_t>(py + 40) * (528 + 80) + px + 40]; };
  int wrong = 0;
  for (int py = -40; py < 332 + 40; ++py) {
    for (int px = -40; px < 528 + 40; ++px) {
      if (px >= 0 && px < 528 && py >= 0 && py < 332) continue;
      wrong += seen(px, py) != kBehind;
    }
  }
  if (!corners) return wrong;
  for (auto [px, py] : {std::pair{0, 0}, {527, 0}, {0, 331}, {527, 331}}) wrong += seen(px, py) != kBehind;
  return wrong;
}

// Presses, moves in steps and releases, as a person drags; no travel makes
// it a click.
void BehavesUnderKwin(Route route) {
  XServer x;
  NestedKwin kwin(x, "press_recorder");
  Installation install({{{"marvo.htm", ColouredPage("#c03030", "<a href='second.htm' style='display:block;height:100vh'></a>")},
                         {"second.htm", ColouredPage("#3030a0")}}});
  const std::filesystem::path presses = install.Root() / "presses.txt";
  std::map<std::string, std::string> recorderEnv = kwin.ClientEnvironment();
  recorderEnv["DBUS_SESSION_BUS_ADDRESS"] = x.BusAddress();
  recorderEnv["HOME"] = install.Home().string();
  recorderEnv["PATH"] = "/usr/bin:/bin";
  recorderEnv["GDK_BACKEND"] = "wayland";
  Process recorder({PRESS_RECORDER_PATH, presses.string()}, recorderEnv);
  ASSERT_TRUE(WaitUntil([&] { return x.Pixel(x.Width() / 2, x.Height() / 2) == kBehind; }))
      << "the window behind did not show: " << kwin.Log();
  // Where the window behind has its origin on the screen.
  int originX = 0, originY = 0;
  x.MovePointer(200, 200);
  HumanPause(50ms);
  x.Click(1, 200, 200);
  ASSERT_TRUE(WaitUntil([&] { return !ReadFile(presses).empty(); }, 5s)) << "the window behind gets no presses";
  {
    unsigned button = 0;
    int rx = 0, ry = 0;
    ASSERT_EQ(std::sscanf(LastLine(ReadFile(presses)).c_str(), "press %u %d %d", &button, &rx, &ry), 3);
    originX = 200 - rx;
    originY = 200 - ry;
  }

  // On Wayland in a session with an X display too (the reader picks the
  // Wayland one); through XWayland as a plain X11 program.
  Installation::StartOptions options;
  if (route == Route::Native) {
    for (const auto& [name, value] : kwin.ClientEnvironment()) options.env[name] = value;
  } else {
    for (const auto& [name, value] : kwin.X11ClientEnvironment()) options.env[name] = value;
  }
  auto reader = install.Start(&x, options);
  x.MovePointer(x.Width() - 1, x.Height() - 1);
  auto w = AwaitView(x, kFirst);
  ASSERT_TRUE(w) << install.Stderr() << kwin.Log();
  if (route == Route::Native) {
    EXPECT_TRUE(x.WindowsOf(reader->Pid()).empty()) << "the reader opened on the X display";
  }

  // Where kwin places new windows: in the centre of the screen.
  EXPECT_EQ(w->x, (x.Width() - 528) / 2);
  EXPECT_EQ(w->y, (x.Height() - 332) / 2);
  EXPECT_EQ(FramePixels(x, *w), 0) << "pixels around the window or in its corners are not what lies behind: a frame";

  // Presses on the corners and the last column and row reach the window
  // behind natively; XWayland takes them for its window's whole rectangle.
  if (route == Route::Native) {
    const std::pair<int, int> outside[] = {{0, 0}, {526, 0}, {0, 330}, {526, 330}, {527, 100}, {100, 331}};
    for (auto [px, py] : outside) {
      const int sx = w->x + px, sy = w->y + py;
      x.MovePointer(sx, sy);
      HumanPause(30ms);
      x.Click(1, sx, sy);
      const std::string expected = "press 1 " + std::to_string(sx - originX) + " " + std::to_string(sy - originY) + "\n";
      EXPECT_TRUE(WaitUntil([&] { return LastLine(ReadFile(presses)) == expected; }, 5s))
          << "at " << px << "," << py << " the window behind got:\n" << ReadFile(presses);
    }
  }
  // A press on the surface is the reader's.
  const std::string before = ReadFile(presses);
  x.Click(1, w->x + 250, w->y + 20);
  EXPECT_TRUE(StaysTrue([&] { return ReadFile(presses) == before; }, 500ms)) << ReadFile(presses);

  // Drags move the window by the pointer's travel and end on the release;
  // natively only the primary button starts a move, since the compositor
  // carries them all. A click without travel moves nothing. Nothing is left
  // following the pointer.
  int sign = 1;
  for (unsigned button : {1u, 3u, 2u}) {
    for (bool travel : {true, false}) {
      SCOPED_TRACE("button " + std::to_string(button) + (travel ? ", a drag" : ", a click"));
      const int dx = travel ? 60 * sign : 0, dy = travel ? 40 * sign : 0;
      const bool moves = travel && (button == 1 || route == Route::Xwayland);
      const Window from = *w;
      DragBy(x, w->x + 250, w->y + 20, dx, dy, button);
      int ex = moves ? from.x + dx : from.x, ey = moves ? from.y + dy : from.y;
      // Natively kwin moves the window from where the pointer is when the
      // move is asked for, once past the drag threshold: by the travel less
      // the first of the drag's six steps.
      const int lagSteps = moves && route == Route::Native ? 1 : 0;
      const bool landed = WaitUntil([&] {
        w = Locate(x, kFirst);
        for (int lag = 0; w && lag <= lagSteps; ++lag) {
          if (w->x == ex - dx * lag / 6 && w->y == ey - dy * lag / 6) return true;
        }
        return false;
      }, 5s);
      EXPECT_TRUE(landed) << "from " << from.x << "," << from.y << " to " << (w ? w->x : -1) << ","
                          << (w ? w->y : -1) << " for " << ex << "," << ey;
      if (landed) ex = w->x, ey = w->y;
      const auto at = [&] {
        w = Locate(x, kFirst);
        return w && w->x == ex && w->y == ey;
      };
      for (int step = 1; step <= 4; ++step) {
        x.MovePointer(ex + 250 + 10 * step, ey + 60 + 10 * step);
        HumanPause(20ms);
      }
      EXPECT_TRUE(StaysTrue(at, 700ms)) << "the window follows the pointer after the release";
      if (!w) w = AwaitView(x, kFirst, 5s);
      ASSERT_TRUE(w);
      if (moves) sign = -sign;
    }
  }
  // kwin leaves the top-left corner pixel of an XWayland window drawn once
  // it has moved the window itself, until it next maps it.
  const bool corners = route == Route::Native;
  EXPECT_TRUE(WaitUntil([&] { return FramePixels(x, *w, corners) == 0; }, 5s)) << "a frame after the moves";

  // The link leads to the second page and Back returns to the first.
  x.MovePointer(w->x + 250, w->y + 150);
  HumanPause(30ms);
  x.Click(1, w->x + 250, w->y + 150);
  ASSERT_TRUE(AwaitView(x, kSecond, 10s)) << "the link was not followed";
  x.MovePointer(w->x + kBackX, w->y + kBarY);
  HumanPause(30ms);
  x.Click(1, w->x + kBackX, w->y + kBarY);
  ASSERT_TRUE(AwaitView(x, kFirst, 10s)) << "Back did not go back";

  // Minimised, it leaves the screen; brought back, as a task bar brings a
  // window back, it is where it was, as it was.
  const Window placed = *w;
  x.MovePointer(w->x + kMinimiseX, w->y + kBarY);
  HumanPause(30ms);
  x.Click(1, w->x + kMinimiseX, w->y + kBarY);
  EXPECT_TRUE(WaitUntil([&] { return !Locate(x, kFirst); }, 5s)) << "the window was not minimised";
  ASSERT_EQ(kwin.RunScript(
                "const all = workspace.windowList ? workspace.windowList() : workspace.clientList();\n"
                "for (const w of all) {\n"
                "  if (!w.minimized) continue;\n"
                "  w.minimized = false;\n"
                "  if (workspace.windowList) { workspace.activeWindow = w; } else { workspace.activeClient = w; }\n"
                "}\n"),
            "")
      << kwin.Log();
  w = AwaitView(x, kFirst, 10s);
  ASSERT_TRUE(w) << "the window did not come back";
  EXPECT_EQ(w->x, placed.x);
  EXPECT_EQ(w->y, placed.y);
  EXPECT_TRUE(WaitUntil([&] { return FramePixels(x, *w) == 0; }, 5s)) << "a frame once restored";

  // Close ends the reader with status 0. The pointer comes in from outside
  // the window, as a hand brings it: kwin gives an XWayland window that
  // reappears under a still pointer no pointer focus until it moves in.
  for (int step = 0; step <= 10; ++step) {
    x.MovePointer(w->x + kCloseX + 100 - step * 10, w->y + kBarY + 200 - step * 20);
    HumanPause(30ms);
  }
  x.MovePointer(w->x + kCloseX, w->y + kBarY);
  HumanPause(30ms);
  x.Click(1, w->x + kCloseX, w->y + kBarY);
  EXPECT_EQ(reader->Wait(10s), 0) << install.Stderr();
}

TEST(UnderKwin, Native) { BehavesUnderKwin(Route::Native); }
TEST(UnderKwin, ThroughXwayland) { BehavesUnderKwin(Route::Xwayland); }

}  // namespace
}  // namespace screen
