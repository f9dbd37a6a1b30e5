// gtest first: the X headers define names it uses.
#include <gtest/gtest.h>

#include "ViewOnScreen.h"

#include "Reader.h"

namespace screen {

std::map<std::string, std::string> TwoPages() {
  return {{"marvo.htm", ColouredPage("#c03030", "<a href='second.htm' style='display:block;height:100vh'></a>")},
          {"second.htm", ColouredPage("#3030a0")}};
}

std::optional<Window> FindByView(XServer& x, std::uint32_t pageColour) {
  x.MovePointer(x.Width() - 1, x.Height() - 1);
  const auto screen = x.Pixels(0, 0, x.Width(), x.Height());
  int left = x.Width(), top = x.Height(), count = 0;
  for (int y = 0; y < x.Height(); ++y) {
    for (int col = 0; col < x.Width(); ++col) {
      if (screen[static_cast<size_t>(y) * x.Width() + col] != pageColour) continue;
      left = std::min(left, col);
      top = std::min(top, y);
      ++count;
    }
  }
  if (count < 497 * 273) return std::nullopt;
  Window w;
  w.x = left - 16;
  w.y = top - 40;
  w.width = 528;
  w.height = 332;
  w.viewable = true;
  return w;
}

std::optional<Window> WaitForView(XServer& x, std::uint32_t pageColour, std::chrono::milliseconds timeout) {
  std::optional<Window> found;
  WaitUntil([&] { return (found = FindByView(x, pageColour)).has_value(); }, timeout);
  return found;
}

void DragBy(XServer& x, int fromX, int fromY, int dx, int dy, unsigned button) {
  x.MovePointer(fromX, fromY);
  x.Button(button, true);
  HumanPause(100ms);
  for (int step = 1; step <= 6; ++step) {
    HumanPause(25ms);
    x.MovePointer(fromX + dx * step / 6, fromY + dy * step / 6);
  }
  HumanPause(100ms);
  x.Button(button, false);
}

void ExpectDragsMove(XServer& x, std::optional<Window>& w, const std::set<unsigned>& moving) {
  int sign = 1;
  for (unsigned button : {1u, 3u, 2u, 1u}) {
    SCOPED_TRACE("button " + std::to_string(button));
    const int dx = 60 * sign, dy = 40 * sign;
    const bool moves = moving.count(button) != 0;
    const Window from = *w;
    DragBy(x, w->x + 250, w->y + 20, dx, dy, button);
    const auto at = [&](int ex, int ey) {
      w = FindByView(x, kFirstPage);
      return w && w->x == ex && w->y == ey;
    };
    const int ex = moves ? from.x + dx : from.x, ey = moves ? from.y + dy : from.y;
    if (moves) {
      EXPECT_TRUE(WaitUntil([&] { return at(ex, ey); }, 5s)) << "from " << from.x << "," << from.y;
    }
    x.MovePointer(ex + 250 + 30, ey + 20 + 30);
    EXPECT_TRUE(StaysTrue([&] { return at(ex, ey); }, 700ms))
        << (moves ? "the window follows the pointer after the release"
                  : "the drag moved the window, or it follows the pointer");
    if (!w) w = WaitForView(x, kFirstPage);
    if (!w) return;
    if (moves) sign = -sign;
  }
}

void ExpectBackAndCloseWork(XServer& x, const Window& w, Process& reader, const Installation& install) {
  x.Click(1, w.x + 250, w.y + 150);
  ASSERT_TRUE(WaitForView(x, kSecondPage, 10s)) << "the link was not followed";
  x.MovePointer(w.x + 60, w.y + 20);
  x.Click(1, w.x + 60, w.y + 20);
  EXPECT_TRUE(WaitForView(x, kFirstPage, 10s)) << "Back did not go back";
  x.MovePointer(w.x + 250, w.y + 100);
  x.Click(1, w.x + 450, w.y + 20);
  EXPECT_EQ(reader.Wait(10s), 0) << install.Stderr();
}

}  // namespace screen
