// The reader natively on Wayland: weston nested in a private X server, whose
// screen shows what weston shows and whose input weston takes as its own. A
// window of the test's own lies behind the reader and writes down the
// presses it gets.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Reader.h"

#ifndef PRESS_RECORDER_PATH
#error "PRESS_RECORDER_PATH must name the press recorder"
#endif

namespace screen {
namespace {

constexpr std::uint32_t kDesktop = 0x202020, kRecorder = 0x20C040;
constexpr std::uint32_t kFirst = 0xC03030, kSecond = 0x3030A0;

std::map<std::string, std::string> TwoPages() {
  return {{"marvo.htm", ColouredPage("#c03030", "<a href='second.htm' style='display:block;height:100vh'></a>")},
          {"second.htm", ColouredPage("#3030a0")}};
}

// Where the reader's window is, found by its view: the view's page fills it
// with one colour at (16, 40).
std::optional<Window> FindByView(XServer& x, std::uint32_t pageColour) {
  // Weston draws the pointer into the screen: it is put out of the way.
  x.MovePointer(x.Width() - 1, x.Height() - 1);
  const auto screen = x.Pixels(0, 0, x.Width(), x.Height());
  int left = x.Width(), top = x.Height(), count = 0;
  for (int y = 0; y < x.Height(); ++y) {
    for (int col = 0; col < x.Width(); ++col) {
      if (screen[static_cast<size_t>(y) * x.Width() + col] != pageColour) continue;
      left = std::min(left, col);
      top = std::min(top, y);
      ++count;
    }
  }
  if (count < 497 * 273) return std::nullopt;
  Window w;
  w.x = left - 16;
  w.y = top - 40;
  w.width = 528;
  w.height = 332;
  w.viewable = true;
  return w;
}

std::optional<Window> WaitForView(XServer& x, std::uint32_t pageColour, std::chrono::milliseconds timeout = 30s) {
  std::optional<Window> found;
  WaitUntil([&] { return (found = FindByView(x, pageColour)).has_value(); }, timeout);
  return found;
}

std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Presses, moves in steps and releases, as a person drags.
void DragBy(XServer& x, int fromX, int fromY, int dx, int dy, unsigned button) {
  x.MovePointer(fromX, fromY);
  x.Button(button, true);
  HumanPause(100ms);
  for (int step = 1; step <= 6; ++step) {
    HumanPause(25ms);
    x.MovePointer(fromX + dx * step / 6, fromY + dy * step / 6);
  }
  HumanPause(100ms);
  x.Button(button, false);
}

// Drags with the primary button move the window by the pointer's travel and
// end on release; the others move nothing, since not every compositor would
// end such a move on their release; nothing is left following the pointer.
void ExpectOnlyPrimaryDragsMove(XServer& x, std::optional<Window>& w) {
  int sign = 1;
  for (unsigned button : {1u, 3u, 2u, 1u}) {
    SCOPED_TRACE("button " + std::to_string(button));
    const int dx = 60 * sign, dy = 40 * sign;
    const bool moves = button == 1;
    const Window from = *w;
    DragBy(x, w->x + 250, w->y + 20, dx, dy, button);
    const auto at = [&](int ex, int ey) {
      w = FindByView(x, kFirst);
      return w && w->x == ex && w->y == ey;
    };
    const int ex = moves ? from.x + dx : from.x, ey = moves ? from.y + dy : from.y;
    if (moves) {
      EXPECT_TRUE(WaitUntil([&] { return at(ex, ey); }, 5s)) << "from " << from.x << "," << from.y;
    }
    x.MovePointer(ex + 250 + 30, ey + 20 + 30);
    EXPECT_TRUE(StaysTrue([&] { return at(ex, ey); }, 700ms))
        << (moves ? "the window follows the pointer after the release"
                  : "the drag moved the window, or it follows the pointer");
    if (!w) w = WaitForView(x, kFirst);
    if (!w) return;
    if (moves) sign = -sign;
  }
}

// The link leads to the second page, Back returns to the first, and Close
// ends the reader with status 0.
void ExpectBackAndCloseWork(XServer& x, const Window& w, Process& reader, const Installation& install) {
  x.Click(1, w.x + 250, w.y + 150);
  ASSERT_TRUE(WaitForView(x, kSecond, 10s)) << "the link was not followed";
  x.MovePointer(w.x + 60, w.y + 20);
  x.Click(1, w.x + 60, w.y + 20);
  EXPECT_TRUE(WaitForView(x, kFirst, 10s)) << "Back did not go back";
  x.MovePointer(w.x + 250, w.y + 100);
  x.Click(1, w.x + 450, w.y + 20);
  EXPECT_EQ(reader.Wait(10s), 0) << install.Stderr();
}

TEST(Wayland, CornersShowAndPassPressesBehindDragsMoveBackAndCloseWork) {
  XServer x;
  NestedWeston weston(x, kDesktop);
  Installation install(TwoPages());
  const std::filesystem::path presses = install.Root() / "presses.txt";
  std::map<std::string, std::string> clientEnv = weston.ClientEnvironment();
  clientEnv["DBUS_SESSION_BUS_ADDRESS"] = x.BusAddress();
  clientEnv["HOME"] = install.Home().string();
  clientEnv["PATH"] = "/usr/bin:/bin";
  clientEnv["GDK_BACKEND"] = "wayland";
  Process recorder({PRESS_RECORDER_PATH, presses.string()}, clientEnv);
  // Looked at away from the top-left corner, where weston draws its own
  // pointer until it has seen the X pointer move.
  ASSERT_TRUE(WaitUntil([&] { return x.Pixel(x.Width() - 8, x.Height() - 8) == kRecorder; }))
      << "the recorder did not show: " << weston.Log();
  // Weston can miss the first moves of the X pointer and take a press where
  // it last saw it: the window behind is pressed at a known point until the
  // press arrives there.
  bool follows = false;
  for (int attempt = 0; attempt < 10 && !follows; ++attempt) {
    const int px = 200 + attempt, py = 200;
    x.MovePointer(px + 5, py + 5);
    HumanPause(50ms);
    x.Click(1, px, py);
    follows = WaitUntil([&] {
      const std::string got = Read(presses);
      return got.size() > 1 && got.substr(got.rfind('\n', got.size() - 2) + 1) ==
                                   "press 1 " + std::to_string(px) + " " + std::to_string(py) + "\n";
    }, 1s);
  }
  ASSERT_TRUE(follows) << "weston does not follow the X pointer: " << Read(presses);
  const std::string calibration = Read(presses);

  // A Wayland session that has an X display as well: the reader is to pick
  // the Wayland one.
  std::map<std::string, std::string> readerEnv = weston.ClientEnvironment();
  readerEnv["DISPLAY"] = x.DisplayName();
  auto reader = install.Start(&x, {}, readerEnv);
  auto w = WaitForView(x, kFirst);
  ASSERT_TRUE(w) << install.Stderr() << weston.Log();
  EXPECT_TRUE(x.WindowsOf(reader->Pid()).empty()) << "the reader opened on the X display";

  // The corners and the last column and row show the window behind, and
  // presses there reach it.
  const std::pair<int, int> outside[] = {{0, 0}, {526, 0}, {0, 330}, {526, 330}, {527, 100}, {100, 331}};
  x.MovePointer(x.Width() - 1, x.Height() - 1);
  for (auto [px, py] : outside) EXPECT_EQ(x.Pixel(w->x + px, w->y + py), kRecorder) << "at " << px << "," << py;
  EXPECT_NE(x.Pixel(w->x + 15, w->y + 15), kRecorder);
  std::string expected = calibration;
  for (auto [px, py] : outside) {
    x.Click(1, w->x + px, w->y + py);
    expected += "press 1 " + std::to_string(w->x + px) + " " + std::to_string(w->y + py) + "\n";
    EXPECT_TRUE(WaitUntil([&] { return Read(presses) == expected; }, 5s))
        << "at " << px << "," << py << " the window behind got:\n" << Read(presses);
    // The press raised the window behind; the window switcher brings the
    // reader back to the front.
    x.Key("Super_L", true);
    x.KeyTap("Tab");
    x.Key("Super_L", false);
    const Window before = *w;
    ASSERT_TRUE(WaitUntil([&] { return (w = FindByView(x, kFirst)).has_value(); }, 10s)) << "the reader stays behind";
    EXPECT_EQ(w->x, before.x);
    EXPECT_EQ(w->y, before.y);
  }
  // A press on the surface is the reader's.
  x.Click(1, w->x + 250, w->y + 20);
  EXPECT_TRUE(StaysTrue([&] { return Read(presses) == expected; }, 500ms)) << Read(presses);

  ExpectOnlyPrimaryDragsMove(x, w);
  ASSERT_TRUE(w);
  x.MovePointer(x.Width() - 1, x.Height() - 1);
  for (auto [px, py] : outside) EXPECT_EQ(x.Pixel(w->x + px, w->y + py), kRecorder) << "at " << px << "," << py;

  ExpectBackAndCloseWork(x, *w, *reader, install);
}

// Under sway, which frames and titles every window unless it is told the
// window draws its own: no title bar or border, the corners see-through,
// centred as sway places floating windows, primary drags move it and the
// others nothing, Back and Close work.
TEST(Wayland, UnderSwayTheWindowHasNoFrameAndDragsBackAndCloseWork) {
  XServer x;
  NestedSway sway(x, kDesktop);
  Installation install(TwoPages());
  std::map<std::string, std::string> readerEnv = sway.ClientEnvironment();
  readerEnv["DISPLAY"] = x.DisplayName();
  auto reader = install.Start(&x, {}, readerEnv);
  x.MovePointer(x.Width() - 1, x.Height() - 1);
  auto w = WaitForView(x, kFirst);
  ASSERT_TRUE(w) << install.Stderr() << sway.Log();
  EXPECT_TRUE(x.WindowsOf(reader->Pid()).empty()) << "the reader opened on the X display";
  EXPECT_EQ(w->x, (x.Width() - 528) / 2);
  EXPECT_EQ(w->y, (x.Height() - 332) / 2);

  // Around the window, the desktop: no title bar, no border; in its corners
  // too.
  const auto framed = [&](const Window& at) {
    int wrong = 0;
    for (int px = -3; px < 531; ++px) {
      for (int py : {-30, -3, -1, 332, 334}) wrong += x.Pixel(at.x + px, at.y + py) != kDesktop;
    }
    for (int py = 0; py < 332; py += 7) {
      for (int px : {-3, -1, 528, 530}) wrong += x.Pixel(at.x + px, at.y + py) != kDesktop;
    }
    for (auto [px, py] : {std::pair{0, 0}, {527, 0}, {0, 331}, {527, 331}}) {
      wrong += x.Pixel(at.x + px, at.y + py) != kDesktop;
    }
    return wrong;
  };
  EXPECT_EQ(framed(*w), 0) << "pixels around the window or in its corners are not the desktop: a frame";

  ExpectOnlyPrimaryDragsMove(x, w);
  ASSERT_TRUE(w);
  EXPECT_EQ(framed(*w), 0) << "a frame after the moves";

  ExpectBackAndCloseWork(x, *w, *reader, install);
}

}  // namespace
}  // namespace screen
