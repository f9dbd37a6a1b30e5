#include <gtest/gtest.h>

#include "OwnWindowMove.h"
#include "StartupNotification.h"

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
  // A move of the pointer without the button held: its release was not seen.
  EXPECT_FALSE(move.EndsOnMotion(TShiftState{ssRight}));
  EXPECT_FALSE(move.EndsOnMotion(TShiftState{ssRight | ssLeft | ssShift}));
  EXPECT_TRUE(move.EndsOnMotion(TShiftState{}));
  EXPECT_TRUE(move.EndsOnMotion(TShiftState{ssLeft})) << "another button held is not this one";
}

}  // namespace

namespace {

TEST(MoverFor, TheWindowSystemCarriesOnlyPrimaryButtonMovesAndOnWaylandNoOtherButtonMoves) {
  using enum TMouseButton;
  using enum WindowMover;
  struct Case {
    SystemMoves offered;
    TMouseButton button;
    WindowMover mover;
  };
  const Case cases[] = {
      {SystemMoves::Absent, mbLeft, Program},
      {SystemMoves::Absent, mbMiddle, Program},
      {SystemMoves::Absent, mbRight, Program},
      {SystemMoves::WindowManager, mbLeft, WindowSystem},
      // A window manager may end these only on a release of button 1.
      {SystemMoves::WindowManager, mbMiddle, Program},
      {SystemMoves::WindowManager, mbRight, Program},
      // A Wayland client cannot place its window at all, and not every
      // compositor ends a move on these buttons' release.
      {SystemMoves::Compositor, mbLeft, WindowSystem},
      {SystemMoves::Compositor, mbMiddle, Nobody},
      {SystemMoves::Compositor, mbRight, Nobody},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MoverFor(c.button, c.offered), c.mover)
        << "offered " << static_cast<int>(c.offered) << ", button " << static_cast<int>(c.button);
  }
}

}  // namespace

namespace {

TEST(StartupTimestamp, TheLaunchTimeComesFromTheIdentifiersLastTimeField) {
  struct Case {
    const char* id;
    std::optional<std::uint32_t> time;
  };
  const Case cases[] = {
      {"gnome-shell/marvo-viewer/4123-0-host_TIME81234", 81234u},
      {"launcher-1_TIME4294967295", 4294967295u},
      {"a_TIME12_TIME34", 34u},
      {"", std::nullopt},
      {"launcher-1", std::nullopt},
      {"launcher-1_TIME", std::nullopt},
      {"launcher-1_TIME0", std::nullopt},  // "now": no time at all
      {"launcher-1_TIME12x", std::nullopt},
      {"launcher-1_TIME-5", std::nullopt},
      {"launcher-1_TIME4294967296", std::nullopt},
      {"launcher-1_TIME99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(StartupTimestamp(c.id), c.time) << "'" << c.id << "'";
}

}  // namespace
