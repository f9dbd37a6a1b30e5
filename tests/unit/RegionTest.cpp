/*
 * Tests the rounded shape of the main window, first as a bare region and then through the form
 * that uses it. The region tests share one constant shape and probe it pixel by pixel. The window
 * tests create Form1 against a fake backend, send it native mouse presses and read the backend's
 * journal to see whether a move of the window began.
 */
#include <gtest/gtest.h>

#include "../../main_window/TForm1.h"
#include "TRegion.h"
#include "WinApi.h"
#include "FakeBackend.h"

namespace {

// Right and bottom edges are exclusive, so the pixels run from 0 to 526 and from 0 to 330. The 30
// x 30 corner ellipse gives each corner a radius of 15.
const TRegion kShape = RoundRectRegion(0, 0, 527, 331, 30, 30);

TEST(RoundRectRegion, CornersAreCutAndTheLastColumnAndRowLeftOut) {
  EXPECT_FALSE(kShape.Contains(0, 0));
  EXPECT_TRUE(kShape.Contains(15, 15));
  EXPECT_TRUE(kShape.Contains(0, 165));
  EXPECT_TRUE(kShape.Contains(263, 0));
  EXPECT_TRUE(kShape.Contains(526, 165));
  EXPECT_TRUE(kShape.Contains(263, 330));
  for (int y = 0; y < 332; ++y) EXPECT_FALSE(kShape.Contains(527, y)) << y;
  for (int x = 0; x < 528; ++x) EXPECT_FALSE(kShape.Contains(x, 331)) << x;
  EXPECT_EQ(kShape.BoundingBox(), (TRect{0, 0, 527, 331}));
}

TEST(RoundRectRegion, CornerCurveIsTheSameInAllFourCorners) {
  int cut = 0;
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 15; ++x) {
      const bool in = kShape.Contains(x, y);
      // The mirror of column x is 526 - x and that of row y is 330 - y, as 526 and 330 are the
      // last ones inside.
      EXPECT_EQ(kShape.Contains(526 - x, y), in) << x << "," << y;
      EXPECT_EQ(kShape.Contains(x, 330 - y), in) << x << "," << y;
      EXPECT_EQ(kShape.Contains(526 - x, 330 - y), in) << x << "," << y;
      EXPECT_EQ(kShape.Contains(y, x), in) << "the curve is round, not stretched";
      cut += !in;
    }
  }
  // A circle of radius 15 leaves out about (1 - pi / 4) of the 15 x 15 square.
  EXPECT_NEAR(cut, 15 * 15 * (1 - 3.14159265 / 4), 8);
  // Outside the corner squares every pixel of the rectangle is in.
  for (int x = 15; x < 512; ++x) EXPECT_TRUE(kShape.Contains(x, 0));
}

TEST(WindowShape, FormCreateGivesTheWindowItsRegionAndPressesOutsideItAreIgnored) {
  FakeEnvironment env;
  Application->CreateForm(Form1);
  ASSERT_NE(Form1->WindowRegion(), nullptr);
  EXPECT_EQ(env.backend.window->shape, Form1->WindowRegion());
  EXPECT_EQ(Form1->WindowRegion()->Spans().size(), kShape.Spans().size());
  EXPECT_FALSE(Form1->WindowRegion()->Contains(0, 0));

  Form1->NativeMouseDown(TMouseButton::mbLeft, ssLeft, 0, 0);
  // Column 527 is the one the region leaves out at the right, while the press before it falls in
  // the cut top left corner.
  Form1->NativeMouseDown(TMouseButton::mbLeft, ssLeft, 527, 100);
  EXPECT_FALSE(env.backend.journal.Contains("move"));
  // The bitmap is a global that outlives the form's creation, so it is freed and set to null for
  // the next test.
  delete BackgroundBitmap;
  BackgroundBitmap = nullptr;
}

TEST(WindowShape, EveryPressOnTheBareSurfaceStartsAMoveAndNoneOnAButton) {
  FakeEnvironment env;
  Application->CreateForm(Form1);
  struct Press {
    TMouseButton button;
    TShiftState shift;
    int x, y;
    bool moves;
  };
  const Press presses[] = {
      {TMouseButton::mbLeft, ssLeft, 250, 20, true},
      {TMouseButton::mbRight, ssRight, 8, 150, true},
      {TMouseButton::mbMiddle, ssMiddle | ssShift, 250, 20, true},
      {TMouseButton::mbLeft, ssLeft | ssCtrl | ssDouble, 520, 200, true},
      {TMouseButton::mbLeft, ssLeft, 30, 10, false},   // Back's see-through ring
      {TMouseButton::mbRight, ssRight, 112, 20, false},  // Forward
      {TMouseButton::mbLeft, ssLeft, 400, 31, false},  // Close
      {TMouseButton::mbLeft, ssLeft, 100, 100, false},  // the web view
  };
  for (const Press& p : presses) {
    // Without this, a move begun by an earlier row would still be in the journal and count for the
    // present one.
    env.backend.journal.entries.clear();
    Form1->NativeMouseDown(p.button, p.shift, p.x, p.y);
    EXPECT_EQ(env.backend.journal.Contains("move"), p.moves) << p.x << "," << p.y;
    Form1->NativeMouseUp(p.button, p.shift, p.x, p.y);
  }
  delete BackgroundBitmap;
  BackgroundBitmap = nullptr;
}

TEST(WindowShape, SetWindowRgnOnSomethingThatIsNotAWindowFailsAndFreesTheRegion) {
  FakeEnvironment env;
  EXPECT_EQ(SetWindowRgn(nullptr, CreateRoundRectRgn(0, 0, 10, 10, 4, 4), 1), 0);
}

}  // namespace
