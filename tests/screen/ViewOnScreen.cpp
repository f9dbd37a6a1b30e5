// gtest first: the X headers define names it uses.
#include <gtest/gtest.h>

#include "ViewOnScreen.h"

#include "Reader.h"

#include <vector>

namespace screen {

std::map<std::string, std::string> TwoPages() {
  return {{"marvo.htm", ColouredPage("#c03030", "<a href='second.htm' style='display:block;height:100vh'></a>")},
          {"second.htm", ColouredPage("#3030a0")}};
}

std::optional<Window> FindByView(XServer& x, std::uint32_t pageColour, PointerPlace parked) {
  const auto [px, py] = parked.value_or(std::pair{x.Width() - 1, x.Height() - 1});
  x.MovePointer(px, py);
  const auto screen = x.Pixels(0, 0, x.Width(), x.Height());
  if (screen.size() != static_cast<size_t>(x.Width()) * x.Height()) return std::nullopt;
  // The view is 497 x 273: a run of that many columns, and of that many
  // rows, each mostly of the page's colour. Narrow runs beside it are no
  // view: kwin, compositing an XWayland window that the program has just
  // moved itself, can show stale pixels of the page for a while where the
  // window's shape cuts it away (its last column, a corner).
  constexpr int kViewWidth = 497, kViewHeight = 273, kPointerArea = 32 * 32, kSliver = 32;
  std::vector<int> columns(static_cast<size_t>(x.Width())), rows(static_cast<size_t>(x.Height()));
  for (int y = 0; y < x.Height(); ++y) {
    for (int col = 0; col < x.Width(); ++col) {
      if (screen[static_cast<size_t>(y) * x.Width() + col] != pageColour) continue;
      ++columns[static_cast<size_t>(col)];
      ++rows[static_cast<size_t>(y)];
    }
  }
  // Where the one run of the given length starts; none when there is no
  // such run, or another that is more than a sliver.
  const auto run = [](const std::vector<int>& counts, int least, int length) -> std::optional<int> {
    std::optional<int> found;
    const int size = static_cast<int>(counts.size());
    for (int i = 0; i < size;) {
      if (counts[static_cast<size_t>(i)] < least) {
        ++i;
        continue;
      }
      int end = i;
      while (end < size && counts[static_cast<size_t>(end)] >= least) ++end;
      if (end - i == length && !found) {
        found = i;
      } else if (end - i >= kSliver) {
        return std::nullopt;
      }
      i = end;
    }
    return found;
  };
  const auto left = run(columns, kViewHeight / 2, kViewWidth);
  const auto top = run(rows, kViewWidth / 2, kViewHeight);
  if (!left || !top) return std::nullopt;
  // A compositor may not yet have taken the pointer's picture away from
  // where it was (mutter 48 draws it into its output and redraws it late),
  // so as much of the view as a pointer covers may show it.
  int count = 0;
  for (int y = *top; y < *top + kViewHeight; ++y) {
    for (int col = *left; col < *left + kViewWidth; ++col) {
      count += screen[static_cast<size_t>(y) * x.Width() + col] == pageColour;
    }
  }
  if (count < kViewWidth * kViewHeight - kPointerArea) return std::nullopt;
  Window w;
  w.x = *left - 16;
  w.y = *top - 40;
  w.width = 528;
  w.height = 332;
  w.viewable = true;
  return w;
}

std::optional<Window> WaitForView(XServer& x, std::uint32_t pageColour, std::chrono::milliseconds timeout,
                                  PointerPlace parked) {
  std::optional<Window> found;
  WaitUntil([&] { return (found = FindByView(x, pageColour, parked)).has_value(); }, timeout);
  return found;
}

namespace {

// The pointer comes to the point in two moves, as a hand's does: sway's
// XWayland passes a press on to its X client only once the pointer has moved
// over the client's window, not on the move that brought it there.
void Arrive(XServer& x, int px, int py) {
  x.MovePointer(px - 2, py - 1);
  HumanPause(30ms);
  x.MovePointer(px, py);
}

}  // namespace

void ClickAt(XServer& x, int px, int py, unsigned button, std::chrono::milliseconds hold) {
  Arrive(x, px, py);
  HumanPause(100ms);
  x.Button(button, true);
  if (hold.count() > 0) HumanPause(hold);
  x.Button(button, false);
}

void DragBy(XServer& x, int fromX, int fromY, int dx, int dy, unsigned button) {
  Arrive(x, fromX, fromY);
  HumanPause(50ms);
  x.Button(button, true);
  HumanPause(100ms);
  for (int step = 1; step <= 6; ++step) {
    HumanPause(25ms);
    x.MovePointer(fromX + dx * step / 6, fromY + dy * step / 6);
  }
  HumanPause(100ms);
  x.Button(button, false);
}

void ExpectDragsMove(XServer& x, std::optional<Window>& w, const std::set<unsigned>& moving, int lagSteps,
                     const std::vector<unsigned>& buttons) {
  int sign = 1;
  for (unsigned button : buttons) {
    SCOPED_TRACE("button " + std::to_string(button));
    const int dx = 60 * sign, dy = 40 * sign;
    const bool moves = moving.count(button) != 0;
    const Window from = *w;
    DragBy(x, w->x + 250, w->y + 20, dx, dy, button);
    const auto at = [&](int ex, int ey) {
      w = FindByView(x, kFirstPage);
      return w && w->x == ex && w->y == ey;
    };
    int ex = from.x, ey = from.y;
    if (moves) {
      // Where the window lands: by the whole travel, or by the travel less
      // the steps it may lag.
      const bool landed = WaitUntil([&] {
        w = FindByView(x, kFirstPage);
        for (int lag = 0; w && lag <= lagSteps; ++lag) {
          if (w->x == from.x + dx - dx * lag / 6 && w->y == from.y + dy - dy * lag / 6) return true;
        }
        return false;
      }, 5s);
      EXPECT_TRUE(landed) << "from " << from.x << "," << from.y << " to "
                          << (w ? std::to_string(w->x) + "," + std::to_string(w->y) : "nowhere");
      if (landed) ex = w->x, ey = w->y;
    }
    x.MovePointer(ex + 250 + 30, ey + 20 + 30);
    EXPECT_TRUE(StaysTrue([&] { return at(ex, ey); }, 700ms))
        << (moves ? "the window follows the pointer after the release"
                  : "the drag moved the window, or it follows the pointer")
        << ": from " << from.x << "," << from.y << " to "
        << (w ? std::to_string(w->x) + "," + std::to_string(w->y) : "nowhere");
    if (!w) w = WaitForView(x, kFirstPage);
    if (!w) return;
    if (moves) sign = -sign;
  }
}

void ExpectBackAndCloseWork(XServer& x, const Window& w, Process& reader, const Installation& install) {
  ClickAt(x, w.x + 250, w.y + 150);
  ASSERT_TRUE(WaitForView(x, kSecondPage, 10s)) << "the link was not followed";
  ClickAt(x, w.x + 60, w.y + 20);
  EXPECT_TRUE(WaitForView(x, kFirstPage, 10s)) << "Back did not go back";
  x.MovePointer(w.x + 250, w.y + 100);
  ClickAt(x, w.x + 450, w.y + 20);
  EXPECT_EQ(reader.Wait(10s), 0) << install.Stderr();
}

}  // namespace screen
