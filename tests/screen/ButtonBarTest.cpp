/*
 * Works the reader's button bar with a real pointer on an X screen and judges the outcome by
 * pixels, window state and exit code. The pages are flat colours linked in a row, so the colour on
 * show tells where in the history the reader stands. Each test starts its own reader and checks
 * that it has a window before using window coordinates. What should happen is waited for, and what
 * should not happen is checked by seeing the colour hold.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Reader.h"

namespace screen {
namespace {

// Red leads to green and green to blue. The link fills the whole view, so a click anywhere in the
// page follows it; the last page has none, which ends the history there.
std::map<std::string, std::string> LinkedPages() {
  auto page = [](const char* colour, const char* next) {
    const std::string link = next ? std::string("<a href='") + next +
                                        "' style='display:block;width:100%;height:100vh'></a>"
                                  : std::string();
    return ColouredPage(colour, link);
  };
  return {{"marvo.htm", page("#c03030", "second.htm")},
          {"second.htm", page("#30a030", "third.htm")},
          {"third.htm", page("#3030a0", nullptr)}};
}

class Reader : public ReaderOnScreen {
 public:
  explicit Reader(bool manager) : ReaderOnScreen({.windowManager = manager}, LinkedPages()) {}
  // Still showing the colour a while later.
  bool Stays(std::uint32_t colour) {
    // For clicks that must do nothing, or one step and no more: waiting for a colour that is
    // already there would succeed at once and prove nothing.
    return StaysTrue([&] { return Page() == colour; }, 700ms);
  }
  // Takes coordinates relative to the window, which must exist: tests assert it first.
  void Click(int px, int py) { x.Click(1, window->x + px, window->y + py); }
  void Pointer(int px, int py) { x.MovePointer(window->x + px, window->y + py); }
  // Counts exact 0x0000FF over the whole screen. The third page's blue is 0x3030A0 and doesn't
  // count.
  int PureBlueOnScreen() {
    const auto all = x.Pixels(0, 0, x.Width(), x.Height());
    return static_cast<int>(std::count(all.begin(), all.end(), 0x0000FFu));
  }
};

// Points inside the buttons, whose left edges are at 24, 112, 288 and 400 in the caption test. The
// bar's buttons span y 9 to 31, so 20 is about the middle.
constexpr int kBackX = 60, kForwardX = 150, kMinimiseX = 330, kCloseX = 450, kBarY = 20;

TEST(ButtonBar, BackAndForwardWalkTheHistory) {
  Reader r(false);
  ASSERT_TRUE(r.window) << r.install.Stderr();
  ASSERT_TRUE(r.Shows(kRed));
  r.Click(200, 150);
  ASSERT_TRUE(r.Shows(kGreen));
  r.Click(200, 150);
  ASSERT_TRUE(r.Shows(kBlue));

  r.Click(kBackX, kBarY);
  EXPECT_TRUE(r.Shows(kGreen));
  r.Click(kBackX, kBarY);
  EXPECT_TRUE(r.Shows(kRed));
  r.Click(kBackX, kBarY);  // nothing behind: nothing happens
  EXPECT_TRUE(r.Stays(kRed));
  r.Click(kForwardX, kBarY);
  EXPECT_TRUE(r.Shows(kGreen));
  r.Click(kForwardX, kBarY);
  EXPECT_TRUE(r.Shows(kBlue));
  r.Click(kForwardX, kBarY);
  EXPECT_TRUE(r.Stays(kBlue));

  // A double click on Back goes back twice.
  r.Click(kBackX, kBarY);
  // Sent without waiting for green, so the second click may arrive while the first step is still
  // under way. From blue, two steps end on red.
  r.Click(kBackX, kBarY);
  EXPECT_TRUE(r.Shows(kRed));
  EXPECT_TRUE(r.Stays(kRed));

  // Press, drag off and release: nothing. Drag back before releasing: one step.
  r.Pointer(kForwardX, kBarY);
  // Press and release are sent apart so that the pointer can move in between. Green lies ahead in
  // the history, so a step wrongly taken would show.
  r.x.Button(1, true);
  r.Pointer(kForwardX, 120);
  r.x.Button(1, false);
  EXPECT_TRUE(r.Stays(kRed));
  r.Pointer(kForwardX, kBarY);
  r.x.Button(1, true);
  r.Pointer(250, kBarY);
  // From 250, in the gap between Forward and Minimise, the pointer returns to (155, 22): inside
  // the button but not where it was pressed. Blue is still ahead, so a second step would be seen.
  r.Pointer(kForwardX + 5, kBarY + 2);
  r.x.Button(1, false);
  EXPECT_TRUE(r.Shows(kGreen));
  EXPECT_TRUE(r.Stays(kGreen));
  EXPECT_EQ(r.PureBlueOnScreen(), 0);
  EXPECT_TRUE(r.process->Running());
}

TEST(ButtonBar, HoverRaisesTheEdgeAndLeavingRestoresTheLattice) {
  Reader r(false);
  ASSERT_TRUE(r.window) << r.install.Stderr();
  auto edgeMismatches = [&] { return BackEdgeMismatches(r.x, *r.window); };
  ASSERT_TRUE(WaitUntil([&] { return edgeMismatches() == 0; }, 10s)) << "at rest the edge is the lattice's";
  EXPECT_EQ(r.PureBlueOnScreen(), 0);

  r.Pointer(kBackX, kBarY);
  EXPECT_TRUE(WaitUntil([&] { return BackEdgeRaised(r.x, *r.window); }, 5s));
  // One pixel from each side of the edge: white at the top and left, grey at the bottom and right,
  // which makes the button look raised.
  EXPECT_EQ(r.x.Pixel(r.window->x + 60, r.window->y + 9), 0xFFFFFFu);
  EXPECT_EQ(r.x.Pixel(r.window->x + 24, r.window->y + 20), 0xFFFFFFu);
  EXPECT_EQ(r.x.Pixel(r.window->x + 60, r.window->y + 31), 0x808080u);
  EXPECT_EQ(r.x.Pixel(r.window->x + 112, r.window->y + 20), 0x808080u);
  EXPECT_EQ(r.PureBlueOnScreen(), 0);

  r.Pointer(250, 100);  // onto the view
  EXPECT_TRUE(WaitUntil([&] { return edgeMismatches() == 0; }, 5s)) << edgeMismatches() << " pixels of the edge remain";
}

// The captions are real text from the desktop's font system: white ink with
// smoothed edges, a word wide, underlined, beside each button's glyph.
TEST(ButtonBar, CaptionsAreSmoothedUnderlinedWhiteTextBesideTheGlyphs) {
  Reader r(false);
  ASSERT_TRUE(r.window) << r.install.Stderr();
  ASSERT_TRUE(WaitUntil([&] { return BackEdgeMismatches(r.x, *r.window) == 0; }, 10s)) << "the bar is painted";
  const TBitmap& lattice = ExpectedBackground();
  struct Button {
    const char* caption;
    int left, width;
  };
  for (const Button& b : {Button{"back", 24, 88}, Button{"forward", 112, 97}, Button{"minimise", 288, 112},
                          Button{"close", 400, 105}}) {
    SCOPED_TRACE(b.caption);
    constexpr int kTop = 9, kHeight = 23;
    // One grab, row by row, on which all the measurements below are made. Coordinates in it count
    // from the button's top left corner.
    const auto shot = r.x.Pixels(r.window->x + b.left, r.window->y + kTop, b.width, kHeight);
    auto at = [&](int x, int y) { return shot[static_cast<std::size_t>(y) * b.width + x]; };
    // The glyph's right frame: the rightmost column black for 16 rows.
    int frame = -1;
    for (int x = 0; x < b.width; ++x) {
      // Starting rows go from 0 to 7, so 16 rows end at row 22 at most and stay inside the grab.
      for (int y = 0; y + 16 <= kHeight; ++y) {
        int run = 0;
        while (run < 16 && at(x, y + run) == 0x000000u) ++run;
        if (run == 16) frame = x;
      }
    }
    ASSERT_GE(frame, 0) << "no glyph in the button";
    // The bounds start inside out, so a right of -1 still means that no ink was found.
    int white = 0, smoothed = 0, left = b.width, right = -1, top = kHeight, bottom = -1;
    std::vector<int> inkInRow(kHeight);
    // Rows 0 and 22 are y 9 and 31 of the window, where a button's edge runs, and are not taken
    // for ink.
    for (int y = 1; y < kHeight - 1; ++y) {
      for (int x = frame + 2; x < b.width - 1; ++x) {
        const std::uint32_t p = at(x, y);
        // Ink is whatever differs from the lattice at the same place in the window, hence the
        // button's offset added back. Pure white is the body of the letters, other colours their
        // edges.
        if (p == Rgb(lattice.Pixel(b.left + x, kTop + y))) continue;
        ++inkInRow[static_cast<std::size_t>(y)];
        (p == 0xFFFFFFu ? white : smoothed) += 1;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
    ASSERT_GE(right, 0) << "no caption beside the glyph";
    EXPECT_GE(white, 20) << "the ink is white";
    EXPECT_GE(smoothed, 10) << "its edges are smoothed";
    EXPECT_GE(right - left + 1, 25) << "a word wide";
    ASSERT_GE(bottom - top + 1, 9);
    EXPECT_LE(bottom - top + 1, 18);
    EXPECT_GE(left, frame + 4) << "the gap after the glyph";
    // The fullest of the last three inked rows. The height asserted above keeps bottom - 2 from
    // going below row 0. A word 40 pixels wide needs 32 of them inked in that row, since 32 * 10 =
    // 40 * 8.
    const int underline = *std::max_element(inkInRow.begin() + bottom - 2, inkInRow.begin() + bottom + 1);
    EXPECT_GE(underline * 10, (right - left + 1) * 8) << "an underline runs beneath the word";
  }
  EXPECT_EQ(r.Close(10s), 0);
}

TEST(ButtonBar, MinimiseAndRestoreUnderOpenboxThenClose) {
  Reader r(true);
  ASSERT_TRUE(r.window) << r.install.Stderr();
  ASSERT_TRUE(r.Shows(kRed));
  // A copy from before minimising: its id finds the window again, and its position is what
  // restoring must bring back.
  const Window before = *r.window;
  const TBitmap& lattice = ExpectedBackground();
  ASSERT_TRUE(WaitUntil([&] { return Mismatches(r.x, before, lattice) == 0; }, 5s));

  r.Click(kMinimiseX, kBarY);
  ASSERT_TRUE(WaitUntil([&] { return !r.x.Geometry(before.id).viewable; }, 5s)) << "the window is not iconified";
  EXPECT_TRUE(r.process->Running());

  // Asked for by id, as an iconified window has nothing on screen to click.
  r.x.Activate(before.id);
  ASSERT_TRUE(WaitUntil([&] { return r.x.Geometry(before.id).viewable; }, 5s));
  const Window after = r.x.Geometry(before.id);
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
  EXPECT_TRUE(r.Shows(kRed));
  EXPECT_TRUE(WaitUntil([&] { return Mismatches(r.x, after, lattice) == 0; }, 5s));

  r.Pointer(250, 100);
  r.Click(kCloseX, kBarY);
  // The click alone must end the program, so this only waits for the exit code.
  EXPECT_EQ(r.process->Wait(10s), 0);
}

}  // namespace
}  // namespace screen
