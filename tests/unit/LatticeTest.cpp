/*
 * Checks the lattice behind the main window at three levels: the numbers LatticePassFor gives for
 * passes 0 to 80, the canvas's rules for lines and fills, and the finished BackgroundBitmap that
 * creating the form draws. The bitmap tests lean on the first two, since later passes paint over
 * earlier ones and the end pixel of a line is left out. The last test follows the bitmap through
 * painting and closing.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "../../main_window/Lattice.h"
#include "../../main_window/TForm1.h"
#include "TBitmap.h"
#include "FakeBackend.h"
#include "../common/ExpectedLattice.h"

namespace {

// 103 in all three channels: 103 * (1 + 256 + 65536) = 6776679, the form's own colour.
constexpr TColor kWindowColour = 6776679;

TEST(Lattice, PassesForTheStoredWindowSize) {
  struct Row {
    int i, x, y, slant, red, green, blue;
  };
  // The 80 steps span the window, so pass i lies at i * 528 / 80 across and i * 332 / 80 down,
  // rounded: pass 23 gives 151.8 -> 152 and 95.45 -> 95. Pass 80 lands on 528 and 332, one past
  // the last column and row.
  const Row table[] = {
      {0, 0, 0, 0, 0, 64, 95},         {1, 7, 4, 3, 0, 70, 94},       {5, 33, 21, 13, 4, 90, 84},
      {8, 53, 33, 15, 6, 94, 71},      {10, 66, 42, 14, 8, 92, 61},   {23, 152, 95, -15, 18, 33, 40},
      {30, 198, 124, -4, 24, 55, 72},  {40, 264, 166, 15, 32, 94, 92}, {55, 363, 228, -15, 44, 33, 34},
      {70, 462, 290, 15, 56, 94, 83},  {79, 521, 328, -1, 63, 61, 89}, {80, 528, 332, -4, 64, 55, 86},
  };
  for (const Row& r : table) {
    const LatticePass p = LatticePassFor(r.i, 528, 332);
    EXPECT_EQ(p.X, r.x) << "pass " << r.i;
    EXPECT_EQ(p.Y, r.y) << "pass " << r.i;
    EXPECT_EQ(p.Slant, r.slant) << "pass " << r.i;
    EXPECT_EQ(p.Red, r.red) << "pass " << r.i;
    EXPECT_EQ(p.Green, r.green) << "pass " << r.i;
    EXPECT_EQ(p.Blue, r.blue) << "pass " << r.i;
    // Red is in the lowest byte and blue in the highest of the three.
    EXPECT_EQ(p.Color(), r.red + r.green * 256 + r.blue * 65536);
  }
  // Exact halves go to the even neighbour.
  EXPECT_EQ(LatticePassFor(50, 528, 332).Y, 208);
  // Both halves occur in the table: 10 * 4.15 = 41.5 goes up to 42, while 30 * 4.15 = 124.5 goes
  // down to 124. Ordinary rounding would give 125 there.
  EXPECT_EQ(RoundHalfEven(41.5), 42);
  EXPECT_EQ(RoundHalfEven(124.5), 124);
  EXPECT_EQ(RoundHalfEven(-4.5), -4);
  EXPECT_EQ(RoundHalfEven(-14.9999), -15);
  // Red is cut, not rounded: 2 * 64 / 80 = 1.6 gives 1.
  EXPECT_EQ(LatticePassFor(2, 528, 332).Red, 1);
}

// Rounding makes an extreme last for several neighbouring passes, so the whole set of passes is
// compared. A small slip in the formula would shift the edge of a set even where the table above
// still agreed.
TEST(Lattice, ExtremesFallOnTheirPasses) {
  std::set<int> green33, green94, blue95, blue33, slantMinus15, slant15;
  for (int i = 0; i <= 80; ++i) {
    const LatticePass p = LatticePassFor(i, 528, 332);
    EXPECT_GE(p.Green, 33);
    EXPECT_LE(p.Green, 94);
    EXPECT_GE(p.Blue, 33);
    EXPECT_LE(p.Blue, 95);
    if (p.Green == 33) green33.insert(i);
    if (p.Green == 94) green94.insert(i);
    if (p.Blue == 95) blue95.insert(i);
    if (p.Blue == 33) blue33.insert(i);
    if (p.Slant == -15) slantMinus15.insert(i);
    if (p.Slant == 15) slant15.insert(i);
  }
  EXPECT_EQ(green33, (std::set<int>{23, 24, 54, 55, 56}));
  EXPECT_EQ(green94, (std::set<int>{7, 8, 9, 38, 39, 40, 70, 71}));
  EXPECT_EQ(blue95, (std::set<int>{0}));
  EXPECT_EQ(blue33, (std::set<int>{18, 19, 20, 56, 57, 58}));
  // Green and slant rise and fall together, so they reach their lowest and highest on the same
  // passes; blue runs apart from them.
  EXPECT_EQ(slantMinus15, green33);
  EXPECT_EQ(slant15, green94);
}

TEST(Canvas, LinesAreAliasedOnePixelWideAndLeaveOutTheirEndPoint) {
  TBitmap b;
  b.SetSize(10, 10);
  TCanvas& c = b.Canvas();
  c.Pen.Color = clBlack;
  c.MoveTo(2, 1);
  c.LineTo(2, 5);
  // Rows 1 to 4 are black and row 5, the end point, is not. The rest shows that a new bitmap
  // starts out white.
  for (int y = 0; y < 10; ++y) EXPECT_EQ(b.Pixel(2, y), y >= 1 && y < 5 ? clBlack : clWhite) << y;
  c.MoveTo(0, 9);
  c.LineTo(9, 0);  // a diagonal: one pixel a row, end left out
  for (int x = 0; x < 9; ++x) EXPECT_EQ(b.Pixel(x, 9 - x), clBlack);
  EXPECT_EQ(b.Pixel(9, 0), clWhite);
  // The pen stands on the end point although that pixel was not painted, so a following LineTo
  // would begin there and fill it.
  EXPECT_EQ(c.PenPos(), (TPoint{9, 0}));

  c.Brush.Color = RGBColor(1, 2, 3);
  // Covers columns 4 and 5 and rows 4 to 6.
  c.FillRect({4, 4, 6, 7});  // right and bottom excluded
  EXPECT_EQ(b.Pixel(5, 6), RGBColor(1, 2, 3));
  EXPECT_EQ(b.Pixel(6, 6), clWhite);
  EXPECT_EQ(b.Pixel(5, 7), clWhite);
}

class Background : public ::testing::Test {
 protected:
  // Creating the form is what draws BackgroundBitmap; env, as a member, is already in place by
  // then.
  void SetUp() override { Application->CreateForm(Form1); }
  void TearDown() override {
    delete BackgroundBitmap;
    BackgroundBitmap = nullptr;
  }
  FakeEnvironment env;
};

TEST_F(Background, BitmapHoldsOnlyTheWindowColourAndTheLineColours) {
  ASSERT_NE(BackgroundBitmap, nullptr);
  ASSERT_EQ(BackgroundBitmap->Width(), 528);
  ASSERT_EQ(BackgroundBitmap->Height(), 332);
  std::set<TColor> allowed{kWindowColour};
  for (int i = 0; i <= 80; ++i) allowed.insert(LatticePassFor(i, 528, 332).Color());
  int windowColoured = 0;
  for (int y = 0; y < 332; ++y) {
    for (int x = 0; x < 528; ++x) {
      const TColor c = BackgroundBitmap->Pixel(x, y);
      // White is what a new bitmap holds, so a white pixel is one that neither the ground nor a
      // line reached.
      ASSERT_NE(c, clWhite) << x << "," << y;
      ASSERT_TRUE(allowed.count(c)) << x << "," << y;
      windowColoured += c == kWindowColour;
    }
  }
  // More than 87648 of the 175296 pixels.
  EXPECT_GT(windowColoured, 528 * 332 / 2);  // the lattice is lines on the grey, not a fill
}

// Every pixel as the lattice's description gives it, worked out without the
// program's passes or lines.
TEST_F(Background, EveryPixelIsTheDescribedLattice) {
  const expected::Lattice lattice(528, 332);
  int differing = 0;
  std::string first;
  for (int y = 0; y < 332; ++y) {
    for (int x = 0; x < 528; ++x) {
      // The description gives its colours in the pixel format, so the bitmap's TColor is converted
      // before comparing.
      if (ToPixel(BackgroundBitmap->Pixel(x, y)) == lattice.At(x, y)) continue;
      // The count goes up at every mismatch, but the place is noted only while it was still zero.
      if (!differing++) first = std::to_string(x) + "," + std::to_string(y);
    }
  }
  EXPECT_EQ(differing, 0) << "the first at " << first;
}

// Pass 0 has no slant, so its lines lie straight along the left and top edges. Later passes start
// lines on those edges and paint over single pixels, and those rows and columns are left out.
TEST_F(Background, PassZeroPaintsColumnAndRowZeroWhereNoLaterLineCrosses) {
  const TColor first = RGBColor(0, 64, 95);
  std::set<int> laterRows, laterColumns;
  for (int i = 1; i <= 80; ++i) {
    laterRows.insert(LatticePassFor(i, 528, 332).Y);
    laterColumns.insert(LatticePassFor(i, 528, 332).X);
  }
  for (int y = 0; y < 332; ++y) {
    if (!laterRows.count(y)) {
      EXPECT_EQ(BackgroundBitmap->Pixel(0, y), first) << "row " << y;
    }
  }
  for (int x = 0; x < 528; ++x) {
    if (!laterColumns.count(x)) {
      EXPECT_EQ(BackgroundBitmap->Pixel(x, 0), first) << "column " << x;
    }
  }
}

TEST_F(Background, PassEightyShowsOnlyItsSlantedPart) {
  // The straight lines of this pass lie at column 528 and row 332, outside the image. It is the
  // last pass, so nothing covers what its slanted lines leave.
  const TColor last = LatticePassFor(80, 528, 332).Color();
  // Near-vertical from (528, 0) to (524, 332): it enters the image at column 527.
  EXPECT_NE(BackgroundBitmap->Pixel(527, 10), last);
  // The line moves 4 columns left over 332 rows: at row 80 it is at 528 - 0.96, about 527, and at
  // row 166 at exactly 526. At row 10 it is still at 527.88, which rounds to 528, outside.
  EXPECT_EQ(BackgroundBitmap->Pixel(527, 80), last);
  EXPECT_EQ(BackgroundBitmap->Pixel(526, 166), last);
  EXPECT_EQ(BackgroundBitmap->Pixel(525, 250), last);
  // Near-horizontal from (0, 332) to (528, 328): it enters at row 331.
  EXPECT_NE(BackgroundBitmap->Pixel(10, 331), last);
  // The same the other way: 332 - 4 * 100 / 528 is about 331.2, and halfway across, at 264, it is
  // 330.
  EXPECT_EQ(BackgroundBitmap->Pixel(100, 331), last);
  EXPECT_EQ(BackgroundBitmap->Pixel(264, 330), last);
  EXPECT_EQ(BackgroundBitmap->Pixel(500, 328), last);
}

TEST_F(Background, PaintCopiesTheBitmapAndNothingOnceItIsFreed) {
  const TRect bare{0, 300, 16, 332};  // left margin under the view: no control there
  const TBitmap& painted = Form1->PaintSurface({0, 0, 528, 332});
  for (int y = bare.Top; y < bare.Bottom; ++y) {
    for (int x = bare.Left; x < bare.Right; ++x) ASSERT_EQ(painted.Pixel(x, y), BackgroundBitmap->Pixel(x, y));
  }
  // Lies in the gap between the second button, which ends at 209, and the third, which starts at
  // 288.
  EXPECT_EQ(painted.Pixel(250, 20), BackgroundBitmap->Pixel(250, 20));

  TCloseAction action = TCloseAction::caHide;
  // Called directly, without closing the window, so the form remains and can be painted again
  // below.
  Form1->FormClose(Form1, action);
  EXPECT_EQ(BackgroundBitmap, nullptr);
  Form1->FormClose(Form1, action);  // a second close is harmless
  EXPECT_EQ(BackgroundBitmap, nullptr);
  EXPECT_EQ(action, TCloseAction::caHide);

  // With the bitmap gone the handler has nothing to copy, and the plain window colour is left.
  const TBitmap& empty = Form1->PaintSurface(bare);
  for (int y = bare.Top; y < bare.Bottom; ++y) {
    for (int x = bare.Left; x < bare.Right; ++x) ASSERT_EQ(empty.Pixel(x, y), kWindowColour);
  }
}

}  // namespace
