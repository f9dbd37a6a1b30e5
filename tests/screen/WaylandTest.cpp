// The reader natively on Wayland: weston nested in a private X server, whose
// screen shows what weston shows and whose input weston takes as its own. A
// window of the test's own lies behind the reader and writes down the
// presses it gets.
#include <gtest/gtest.h>

#include "Reader.h"
#include "ViewOnScreen.h"

#ifndef PRESS_RECORDER_PATH
#error "PRESS_RECORDER_PATH must name the press recorder"
#endif

namespace screen {
namespace {

constexpr std::uint32_t kDesktop = 0x202020, kRecorder = 0x20C040;
constexpr std::uint32_t kFirst = kFirstPage;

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
      const std::string got = ReadFile(presses);
      return got.size() > 1 && got.substr(got.rfind('\n', got.size() - 2) + 1) ==
                                   "press 1 " + std::to_string(px) + " " + std::to_string(py) + "\n";
    }, 1s);
  }
  ASSERT_TRUE(follows) << "weston does not follow the X pointer: " << ReadFile(presses);
  const std::string calibration = ReadFile(presses);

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
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(presses) == expected; }, 5s))
        << "at " << px << "," << py << " the window behind got:\n" << ReadFile(presses);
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
  EXPECT_TRUE(StaysTrue([&] { return ReadFile(presses) == expected; }, 500ms)) << ReadFile(presses);

  ExpectDragsMove(x, w, {1});
  ASSERT_TRUE(w);
  x.MovePointer(x.Width() - 1, x.Height() - 1);
  for (auto [px, py] : outside) EXPECT_EQ(x.Pixel(w->x + px, w->y + py), kRecorder) << "at " << px << "," << py;

  ExpectBackAndCloseWork(x, *w, *reader, install);
}

}  // namespace
}  // namespace screen
