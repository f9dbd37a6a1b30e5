/*
 * Checks that the window's cut-away parts show the root colour behind them, and that dragging its
 * bare surface moves it while presses elsewhere do not. One routine runs with and without a window
 * manager: it checks shape and contents, drags from outside the shape, from the surface and from
 * the view and buttons, then checks shape and contents again where the window ended up.
 */
#include <gtest/gtest.h>

#include "Reader.h"

namespace screen {
namespace {

constexpr std::uint32_t kRoot = kMagenta;

Window Where(XServer& x, const Window& w) { return x.Geometry(w.id); }

void ExpectShapeAndContents(XServer& x, const Window& w) {
  // In a 528 x 332 window, column 527 and row 331 are the last ones and show the root too, so the
  // corners tried are those of the 527 x 331 area inside them.
  for (auto [px, py] : {std::pair{0, 0}, {526, 0}, {0, 330}, {526, 330}, {527, 100}, {100, 331}}) {
    EXPECT_EQ(x.Pixel(w.x + px, w.y + py), kRoot) << "at " << px << "," << py;
  }
  EXPECT_NE(x.Pixel(w.x + 15, w.y + 15), kRoot);
  EXPECT_EQ(x.Pixel(w.x + 0, w.y + 165), 0x00405Fu) << "pass 0's colour on column 0";
  EXPECT_TRUE(WaitForColourAt(x, w, 20, 44, kSamplePageColour, 5s));
}

void DragsMoveTheWindow(bool manager) {
  XServer x({.windowManager = manager});
  x.SetRootColour(kRoot);
  Installation install;
  auto reader = install.Start(&x);
  auto w = WaitForMainWindow(x, reader->Pid());
  ASSERT_TRUE(w) << install.Stderr();
  ASSERT_TRUE(WaitForColourAt(x, *w, 20, 44, kSamplePageColour));
  ExpectShapeAndContents(x, *w);

  auto unmoved = [&] {
    const Window now = Where(x, *w);
    return now.x == w->x && now.y == w->y;
  };

  // A press outside the shape goes to what lies behind: nothing moves.
  Drag(x, *w, 0, 0, 40, 30, 1, false);
  EXPECT_TRUE(StaysTrue(unmoved, 200ms)) << "a press outside the shape moved the window";
  EXPECT_EQ(Where(x, *w).x, w->x);
  EXPECT_EQ(Where(x, *w).y, w->y);

  // The sign flips after each drag, so the twelve drags go by (37, 23) and back in pairs and the
  // window stays near its start.
  int sign = 1;
  for (unsigned button : {1u, 2u, 3u}) {
    for (bool shift : {false, true}) {
      for (auto [px, py] : {std::pair{250, 20}, {8, 150}}) {
        const int dx = 37 * sign, dy = 23 * sign;
        Drag(x, *w, px, py, dx, dy, button, shift, true);
        const bool moved = WaitUntil([&] { return Where(x, *w).x == w->x + dx && Where(x, *w).y == w->y + dy; }, 5s);
        EXPECT_TRUE(moved) << "button " << button << (shift ? " with Shift" : "") << " from " << px << "," << py
                           << ": at " << Where(x, *w).x - w->x << "," << Where(x, *w).y - w->y;
        // The next drag is measured from here, and so is unmoved, which holds w by reference.
        w = Where(x, *w);
        sign = -sign;
      }
    }
  }
  // Presses on the view and on a button's see-through ring move nothing.
  for (auto [px, py] : {std::pair{200, 150}, {25, 10}, {112, 20}}) {
    Drag(x, *w, px, py, 30, 30, 1, false);
    EXPECT_TRUE(StaysTrue(unmoved, 300ms)) << px << "," << py;
    EXPECT_EQ(Where(x, *w).x, w->x) << px << "," << py;
    EXPECT_EQ(Where(x, *w).y, w->y) << px << "," << py;
    x.MovePointer(0, 0);
  }
  ExpectShapeAndContents(x, *w);
  EXPECT_TRUE(reader->Running());
}

TEST(Shape, DragsWithoutAWindowManager) { DragsMoveTheWindow(false); }
TEST(Shape, DragsUnderOpenbox) { DragsMoveTheWindow(true); }

}  // namespace
}  // namespace screen
