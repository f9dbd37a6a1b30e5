/*
 * Compares the bare surface pixel by pixel with the expected background, before and after another
 * window has covered part of it.
 */
#include <gtest/gtest.h>

#include "Reader.h"

namespace screen {
namespace {

TEST(Surface, BareSurfaceShowsTheLatticeAndRepaintsItAfterBeingCovered) {
  ReaderOnScreen started;
  auto& [x, install, reader, w] = started;
  ASSERT_TRUE(w) << install.Stderr();
  const TBitmap& expected = ExpectedBackground();
  EXPECT_TRUE(WaitUntil([&] { return Mismatches(x, *w, expected) == 0; }, 10s))
      << Mismatches(x, *w, expected) << " pixels differ";

  const ::Window cover = x.CoverWith(w->x - 10, w->y - 10, 400, 200, kMagenta);
  // Window point (8, 150) lies under the cover; unless it is seen magenta first, the match
  // afterwards would not show that anything was repainted.
  ASSERT_TRUE(WaitUntil([&] { return x.Pixel(w->x + 8, w->y + 150) == kMagenta; }, 5s));
  x.Destroy(cover);
  EXPECT_TRUE(WaitUntil([&] { return Mismatches(x, *w, expected) == 0; }, 10s))
      << Mismatches(x, *w, expected) << " pixels differ after uncovering";
}

}  // namespace
}  // namespace screen
