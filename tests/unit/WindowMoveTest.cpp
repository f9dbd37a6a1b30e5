#include <gtest/gtest.h>

#include "../../platform/OwnWindowMove.h"

namespace {

TEST(OwnWindowMove, TheWindowTravelsWithThePointerUntilItsOwnButtonIsReleased) {
  using enum TMouseButton;
  const OwnWindowMove move(mbRight, {300, 200}, {248, 218});
  struct Case {
    TPoint pointer;
    TPoint window;
  };
  const Case travel[] = {
      {{300, 200}, {248, 218}},   // no travel yet
      {{337, 223}, {285, 241}},   // right and down
      {{250, 100}, {198, 118}},   // back past the start
      {{0, 0}, {-52, 18}},        // off the screen's edge: the window may leave it too
  };
  for (const Case& c : travel) EXPECT_EQ(move.WindowAt(c.pointer), c.window) << c.pointer.X << "," << c.pointer.Y;
  EXPECT_TRUE(move.EndsOn(mbRight));
  EXPECT_FALSE(move.EndsOn(mbLeft)) << "another button pressed and released on the way does not end it";
  EXPECT_FALSE(move.EndsOn(mbMiddle));
}

}  // namespace
