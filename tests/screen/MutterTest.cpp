// The reader under mutter, GNOME's compositor, nested in a private X server:
// natively on Wayland, and as an X client of mutter's XWayland, where mutter
// is its X11 window manager. A window of the test's own fills the screen
// behind the reader and writes down the presses it gets. The cases are the
// same in both; what differs is in the table.
#include <gtest/gtest.h>

#include "NestedMutter.h"
#include "Reader.h"
#include "ViewOnScreen.h"

#ifndef PRESS_RECORDER_PATH
#error "PRESS_RECORDER_PATH must name the press recorder"
#endif

namespace screen {
namespace {

constexpr std::uint32_t kRecorder = 0x20C040;

struct Session {
  const char* name;
  bool xwayland;
  // The buttons whose drags move the window: on Wayland only the primary,
  // since mutter ends no other move on its button's release; through
  // XWayland the other two are carried by the program.
  std::set<unsigned> moving;
  // Whether presses beside the corners and edges reach the window behind:
  // XWayland hands the compositor no input region of an X window's shape.
  bool pressesPass;
  // Whether mutter draws a shadow round the window: it does round the X
  // windows it does not frame, through XWayland.
  bool shadowed;
};

void PrintTo(const Session& session, std::ostream* out) { *out << session.name; }

class UnderMutter : public testing::TestWithParam<Session> {};

std::string LastLine(const std::string& text) {
  if (text.size() < 2) return text;
  return text.substr(text.rfind('\n', text.size() - 2) + 1);
}

std::string PressLine(int x, int y) { return "press 1 " + std::to_string(x) + " " + std::to_string(y) + "\n"; }

// The reader back at the front: mutter's window switcher, which brings back
// minimised windows too.
void SwitchWindows(XServer& x) {
  x.Key("Super_L", true);
  x.KeyTap("Tab");
  x.Key("Super_L", false);
}

// Whether the pixel shows the window behind: its colour, or where mutter
// draws a shadow, its colour darkened.
bool ShowsBehind(std::uint32_t seen, bool shadowed) {
  if (seen == kRecorder || !shadowed) return seen == kRecorder;
  const unsigned r = seen >> 16, g = (seen >> 8) & 0xFF, b = seen & 0xFF;
  return g >= 0x60 && g <= 0xC0 && r < 0x30 && b < 0x50;
}

// Pixels around the window and in its four corners that do not show the
// window behind: a title bar, a border, a shadow where there is to be none.
int FramePixels(XServer& x, const Window& at, bool shadowed) {
  int wrong = 0;
  const auto look = [&](int px, int py) { wrong += !ShowsBehind(x.Pixel(at.x + px, at.y + py), shadowed); };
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
  for (auto [px, py] : {std::pair{0, 0}, {527, 0}, {0, 331}, {527, 331}}) look(px, py);
  return wrong;
}

TEST_P(UnderMutter, PlacedUnframedSeeThroughCornersDragsMinimiseBackAndClose) {
  const Session& session = GetParam();
  XServer x;
  NestedMutter mutter(x, {session.xwayland});
  Installation install(TwoPages());
  const std::filesystem::path presses = install.Root() / "presses.txt";
  std::map<std::string, std::string> clientEnv = mutter.ClientEnvironment();
  clientEnv["DBUS_SESSION_BUS_ADDRESS"] = x.BusAddress();
  clientEnv["HOME"] = install.Home().string();
  clientEnv["PATH"] = "/usr/bin:/bin";
  clientEnv["GDK_BACKEND"] = "wayland";
  Process recorder({PRESS_RECORDER_PATH, presses.string()}, clientEnv);
  ASSERT_TRUE(WaitUntil([&] { return x.Pixel(x.Width() / 2, x.Height() / 2) == kRecorder; }))
      << "the recorder did not show: " << mutter.Log();
  x.MovePointer(200, 205);
  HumanPause(50ms);
  x.Click(1, 200, 200);
  ASSERT_TRUE(WaitUntil([&] { return LastLine(ReadFile(presses)) == PressLine(200, 200); }, 5s))
      << "mutter does not take the X pointer: " << ReadFile(presses);
  std::string expected = ReadFile(presses);

  Installation::StartOptions start;
  for (const auto& [name, value] : mutter.ClientEnvironment()) start.env[name] = value;
  if (session.xwayland) {
    for (const auto& [name, value] : mutter.X11ClientEnvironment()) start.env[name] = value;
    start.env["WAYLAND_DISPLAY"] = std::nullopt;
  }
  auto reader = install.Start(&x, start);
  auto w = WaitForView(x, kFirstPage);
  ASSERT_TRUE(w) << install.Stderr() << mutter.Log();
  if (!session.xwayland) {
    EXPECT_TRUE(x.WindowsOf(reader->Pid()).empty()) << "the reader opened on the X display";
  }

  // Wholly on the screen, where mutter put it.
  EXPECT_GE(w->x, 0);
  EXPECT_GE(w->y, 0);
  EXPECT_LE(w->x + 528, x.Width());
  EXPECT_LE(w->y + 332, x.Height());
  std::cout << session.name << ": placed at " << w->x << "," << w->y << "\n";

  EXPECT_EQ(FramePixels(x, *w, session.shadowed), 0)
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
      x.Click(1, w->x + px, w->y + py);
      expected += PressLine(w->x + px, w->y + py);
      EXPECT_TRUE(WaitUntil([&] { return ReadFile(presses) == expected; }, 3s))
          << "at " << px << "," << py << " the window behind got:\n" << ReadFile(presses);
      expected = ReadFile(presses);
      SwitchWindows(x);
      const Window before = *w;
      ASSERT_TRUE(WaitUntil([&] { return (w = FindByView(x, kFirstPage)).has_value(); }, 10s))
          << "the reader stays behind";
      EXPECT_EQ(w->x, before.x);
      EXPECT_EQ(w->y, before.y);
    }
  }

  // A click on the bare surface without travel moves nothing and leaves
  // nothing following the pointer.
  {
    const Window before = *w;
    x.MovePointer(w->x + 250, w->y + 20);
    x.Click(1, w->x + 250, w->y + 20);
    x.MovePointer(w->x + 300, w->y + 60);
    EXPECT_TRUE(StaysTrue([&] {
      w = FindByView(x, kFirstPage);
      return w && w->x == before.x && w->y == before.y;
    }, 700ms)) << "the click moved the window, or it follows the pointer";
    if (!w) w = WaitForView(x, kFirstPage);
    ASSERT_TRUE(w);
    EXPECT_EQ(ReadFile(presses), expected) << "the click went through the window";
  }

  ExpectDragsMove(x, w, session.moving);
  ASSERT_TRUE(w);
  EXPECT_EQ(FramePixels(x, *w, session.shadowed), 0) << "a frame after the moves";

  // Minimise takes the window off the screen; the switcher brings it back
  // where it was.
  {
    const Window before = *w;
    x.MovePointer(w->x + 340, w->y + 20);
    x.Click(1, w->x + 340, w->y + 20);
    EXPECT_TRUE(WaitUntil([&] { return !FindByView(x, kFirstPage); }, 5s)) << "minimise left the window shown";
    SwitchWindows(x);
    w = WaitForView(x, kFirstPage, 10s);
    ASSERT_TRUE(w) << "the window did not come back";
    EXPECT_EQ(w->x, before.x);
    EXPECT_EQ(w->y, before.y);
  }

  ExpectBackAndCloseWork(x, *w, *reader, install);
}

INSTANTIATE_TEST_SUITE_P(Sessions, UnderMutter,
                         testing::Values(Session{"Wayland", false, {1}, true, false},
                                         Session{"XWayland", true, {1, 2, 3}, false, true}),
                         [](const testing::TestParamInfo<Session>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace screen
