#include <gtest/gtest.h>

#include "../../main_window/Lattice.h"
#include "../../platform/TBitmap.h"
#include "../../platform/TCanvas.h"
#include "../../platform/TRegion.h"
#include "Reader.h"

namespace screen {
namespace {

// The lattice as the program draws it, computed here on its own.
void DrawExpectedBackground(TBitmap& b) {
  b.SetSize(528, 332);
  TCanvas& c = b.Canvas();
  c.Brush.Color = 6776679;
  c.FillRect({0, 0, 528, 332});
  DrawLattice(c, 528, 332);
}

bool OnBareSurface(int x, int y) {
  static const TRect controls[] = {Bounds(24, 9, 89, 23), Bounds(112, 9, 97, 23), Bounds(288, 9, 113, 23),
                                   Bounds(400, 9, 105, 23), Bounds(16, 40, 497, 273)};
  for (const TRect& r : controls) {
    if (r.Contains(x, y)) return false;
  }
  static const TRegion shape = RoundRectRegion(0, 0, 527, 331, 30, 30);
  return shape.Contains(x, y);
}

// Pixels of the bare surface that differ from the lattice.
int Mismatches(XServer& x, const Window& w, const TBitmap& expected) {
  const auto pixels = x.Pixels(w.x, w.y, 528, 332);
  int wrong = 0;
  for (int y = 0; y < 332; ++y) {
    for (int col = 0; col < 528; ++col) {
      if (!OnBareSurface(col, y)) continue;
      const TColor c = expected.Pixel(col, y);
      const std::uint32_t rgb = (static_cast<std::uint32_t>(RedOf(c)) << 16) | (GreenOf(c) << 8) | BlueOf(c);
      wrong += pixels[static_cast<size_t>(y) * 528 + col] != rgb;
    }
  }
  return wrong;
}

TEST(Surface, BareSurfaceShowsTheLatticeAndRepaintsItAfterBeingCovered) {
  XServer x;
  Installation install;
  auto reader = install.Start(&x);
  const auto w = WaitForMainWindow(x, reader->Pid());
  ASSERT_TRUE(w) << install.Stderr();
  TBitmap expected;
  DrawExpectedBackground(expected);
  EXPECT_TRUE(WaitUntil([&] { return Mismatches(x, *w, expected) == 0; }, 10s))
      << Mismatches(x, *w, expected) << " pixels differ";

  const ::Window cover = x.CoverWith(w->x - 10, w->y - 10, 400, 200, 0xFF00FF);
  ASSERT_TRUE(WaitUntil([&] { return x.Pixel(w->x + 8, w->y + 150) == 0xFF00FF; }, 5s));
  x.Destroy(cover);
  EXPECT_TRUE(WaitUntil([&] { return Mismatches(x, *w, expected) == 0; }, 10s))
      << Mismatches(x, *w, expected) << " pixels differ after uncovering";
}

}  // namespace
}  // namespace screen
