// The reader on dense screens: a device scale of 2, and a desktop whose
// text is twice as dense.
#include <gtest/gtest.h>

#include "Reader.h"

namespace screen {
namespace {

constexpr std::uint32_t kPage = kRed, kSecond = kBlue;

std::map<std::string, std::string> Pages() {
  return {{"marvo.htm", ColouredPage("#c03030", "<a href='second.htm' style='display:block;height:100vh'></a>")},
          {"second.htm", ColouredPage("#3030a0")}};
}

// The lattice for a window of that size, as its description gives it.
std::unique_ptr<TBitmap> LatticeFor(int width, int height) {
  return BitmapOf(expected::Lattice(width, height));
}

std::optional<Window> WaitForWindowOfSize(XServer& x, pid_t pid, int width, int height) {
  std::optional<Window> found;
  WaitUntil([&] {
    found = x.MappedWindowOf(pid, [&](const Window& w) { return w.width == width && w.height == height; });
    return found.has_value();
  }, 30s);
  return found;
}

TEST(DenseScreens, AtDeviceScaleTwoEveryPixelIsASharpBlockCentredAndTheButtonsAnswerWhereTheyAreDrawn) {
  XServer x({.width = 1600, .height = 1200});
  x.SetRootColour(0x123456);
  Installation install(Pages());
  Installation::StartOptions options;
  options.env["GDK_SCALE"] = "2";
  auto reader = install.Start(&x, options);
  const auto w = WaitForWindowOfSize(x, reader->Pid(), 1056, 664);
  ASSERT_TRUE(w) << install.Stderr();
  EXPECT_EQ(w->x, (1600 - 1056) / 2);
  EXPECT_EQ(w->y, (1200 - 664) / 2);
  ASSERT_TRUE(WaitUntil([&] { return x.Pixel(w->x + 40, w->y + 88) == kPage; }, 30s));

  // Every window pixel of the bare surface is a 2 x 2 block of its colour
  // in the lattice: nothing smoothed.
  const auto shot = x.Pixels(w->x, w->y, 1056, 664);
  const TBitmap& lattice = ExpectedBackground();
  int blurred = 0, bare = 0;
  for (int y = 0; y < 332; ++y) {
    for (int x1 = 0; x1 < 528; ++x1) {
      if (!OnBareSurface(x1, y)) continue;
      ++bare;
      const std::uint32_t want = Rgb(lattice.Pixel(x1, y));
      for (int d = 0; d < 4; ++d) {
        blurred += shot[static_cast<std::size_t>(2 * y + d / 2) * 1056 + 2 * x1 + d % 2] != want;
      }
    }
  }
  EXPECT_GT(bare, 20000);
  EXPECT_EQ(blurred, 0);
  // The shape follows the scaled window: a cut-off corner shows what lies
  // behind, and so does the last column.
  EXPECT_EQ(x.Pixel(w->x + 1, w->y + 1), 0x123456u);
  EXPECT_EQ(x.Pixel(w->x + 1055, w->y + 300), 0x123456u);
  EXPECT_NE(x.Pixel(w->x + 1053, w->y + 300), 0x123456u);

  // A click on the doubled Back button, where it is drawn, goes back.
  x.Click(1, w->x + 400, w->y + 300);
  ASSERT_TRUE(WaitUntil([&] { return x.Pixel(w->x + 40, w->y + 88) == kSecond; }, 10s));
  x.Click(1, w->x + 2 * 60, w->y + 2 * 20);
  EXPECT_TRUE(WaitUntil([&] { return x.Pixel(w->x + 40, w->y + 88) == kPage; }, 10s));
  x.RequestClose(w->id);
  EXPECT_EQ(reader->Wait(15s), 0);
}

TEST(DenseScreens, AtAFontDensityOf192TheLayoutDoublesAndTheLatticeIsDrawnForTheNewSize) {
  XServer x({.width = 1600, .height = 1200});
  x.SetResource("Xft.dpi", "192");
  Installation install(Pages());
  auto reader = install.Start(&x);
  const auto w = WaitForWindowOfSize(x, reader->Pid(), 1056, 664);
  ASSERT_TRUE(w) << install.Stderr();
  EXPECT_EQ(w->x, (1600 - 1056) / 2);
  EXPECT_EQ(w->y, (1200 - 664) / 2);
  // The view where the doubled layout puts it.
  ASSERT_TRUE(WaitUntil([&] { return x.Pixel(w->x + 34, w->y + 82) == kPage; }, 30s));
  EXPECT_NE(x.Pixel(w->x + 30, w->y + 78), kPage) << "the view starts at (32, 80)";

  // The lattice is the one for 1056 x 664, one-pixel lines, where nothing
  // lies over it: between the buttons, and below and beside the view.
  const auto lattice = LatticeFor(1056, 664);
  // (The last column and row lie outside the shape.)
  const TRect bare[] = {Bounds(420, 18, 156, 46), Bounds(0, 628, 1055, 20), Bounds(0, 100, 30, 500),
                        Bounds(1028, 100, 27, 500)};
  int differing = 0;
  for (const TRect& area : bare) {
    const auto shot = x.Pixels(w->x + area.Left, w->y + area.Top, area.Width(), area.Height());
    for (int y = 0; y < area.Height(); ++y) {
      for (int x1 = 0; x1 < area.Width(); ++x1) {
        differing += shot[static_cast<std::size_t>(y) * area.Width() + x1] !=
                     Rgb(lattice->Pixel(area.Left + x1, area.Top + y));
      }
    }
  }
  EXPECT_EQ(differing, 0);

  // Back is at twice its place: (48, 18) to (226, 64).
  x.Click(1, w->x + 400, w->y + 300);
  ASSERT_TRUE(WaitUntil([&] { return x.Pixel(w->x + 34, w->y + 82) == kSecond; }, 10s));
  x.Click(1, w->x + 200, w->y + 40);
  EXPECT_TRUE(WaitUntil([&] { return x.Pixel(w->x + 34, w->y + 82) == kPage; }, 10s));
  // Close at twice its place.
  x.Click(1, w->x + 900, w->y + 40);
  EXPECT_EQ(reader->Wait(15s), 0);
}

// The scaled window never outgrows a small screen: it is scaled by the
// largest ratio that fits and centred; Close stays on the screen and answers.
TEST(DenseScreens, OnASmallDenseScreenTheWindowFitsAndCloseAnswers) {
  struct Case {
    int width, height, dpi;
    int windowWidth, windowHeight;
  };
  const Case cases[] = {{800, 600, 192, 800, 503}, {640, 480, 192, 640, 402}, {640, 480, 120, 640, 402},
                        {800, 600, 120, 650, 409}, {640, 480, 96, 528, 332}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.dpi) + " dpi");
    XServer x({.width = c.width, .height = c.height});
    x.SetResource("Xft.dpi", std::to_string(c.dpi));
    Installation install(Pages());
    auto reader = install.Start(&x);
    const auto w = WaitForWindowOfSize(x, reader->Pid(), c.windowWidth, c.windowHeight);
    std::string shown;
    for (const Window& other : x.WindowsOf(reader->Pid())) {
      shown += " " + std::to_string(other.width) + "x" + std::to_string(other.height);
    }
    ASSERT_TRUE(w) << "no window of " << c.windowWidth << "x" << c.windowHeight << " shows; the reader's:" << shown
                   << "\n" << install.Stderr();
    EXPECT_EQ(w->x, (c.width - c.windowWidth) / 2);
    EXPECT_EQ(w->y, (c.height - c.windowHeight) / 2);
    // Close's middle, where the layout puts it: (400 + 105 / 2, 9 + 23 / 2) scaled.
    const int closeX = (400 + 52) * w->width / 528, closeY = (9 + 11) * w->height / 332;
    ASSERT_LT(w->x + closeX, c.width) << "Close is off the screen";
    x.Click(1, w->x + closeX, w->y + closeY);
    const auto status = reader->Wait(15s);
    EXPECT_EQ(status, std::optional<int>(0)) << "Close does not answer at " << closeX << "," << closeY;
    if (!status) reader->Kill();
  }
}

}  // namespace
}  // namespace screen
