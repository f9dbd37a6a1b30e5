// The window on screens whose text is denser than the layout was made for,
// and on screens with more device pixels to each of the window's.
#include <gtest/gtest.h>

#include <algorithm>

#include "../../main_window/TForm1.h"
#include "TCanvas.h"
#include "TRegion.h"
#include "Text.h"
#include "TextRenderer.h"
#include "FakeBackend.h"
#include "../common/ExpectedLattice.h"

namespace {

// Gives each test a fake environment of its own. TearDown runs before the members are destroyed,
// so the global bitmap is freed while the environment still exists, also when an assertion has
// ended the test early.
class Scaling : public ::testing::Test {
 protected:
  void TearDown() override {
    delete BackgroundBitmap;
    BackgroundBitmap = nullptr;
  }
  FakeEnvironment env;
};

TEST_F(Scaling, TheLayoutFollowsTheWindowFontsHeightAtTheDesktopsFontDensity) {
  struct Case {
    int density;
    int fontHeight;   // the window font, scaled by the densities
    int textHeight;   // what it measures
    int width, height;
  };
  // 528 x 332 and each control's numbers times textHeight / 13.
  const Case cases[] = {
      {96, -11, 13, 528, 332},
      {120, -14, 16, 650, 409},
      {144, -17, 20, 812, 511},
      {192, -22, 26, 1056, 664},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.density);
    env.backend.fontDensity = c.density;
    // Large enough for the biggest row, 1056 x 664, so that the limit to the screen's size plays
    // no part here.
    env.backend.monitor = Bounds(0, 0, 1920, 1200);
    TForm1* form = nullptr;
    Application->CreateForm(form);
    EXPECT_EQ(form->Font.Height, c.fontHeight);
    EXPECT_EQ(FontTextHeight(form->Font), c.textHeight);
    EXPECT_EQ(form->Width(), c.width);
    EXPECT_EQ(form->Height(), c.height);
    // Rounds to the nearest whole number: a left edge of 24 at text height 16 is 29.5 and lands on
    // 30. Position and size are rounded separately, not the right and bottom edges.
    const auto scaled = [&](int v) { return MulDiv(v, c.textHeight, 13); };
    EXPECT_EQ(form->SpeedButton1->BoundsRect(), Bounds(scaled(24), scaled(9), scaled(89), scaled(23)));
    EXPECT_EQ(form->SpeedButton4->BoundsRect(), Bounds(scaled(400), scaled(9), scaled(105), scaled(23)));
    EXPECT_EQ(form->SpeedButton1->Font.Height, scaled(-13)) << "the buttons' own font";
    EXPECT_EQ(form->WebBrowser1->BoundsRect(), Bounds(scaled(16), scaled(40), scaled(497), scaled(273)));
    EXPECT_EQ(env.backend.browser->bounds, form->WebBrowser1->BoundsRect());

    // The lattice is drawn for the size the window has: one-pixel lines with
    // x = i * W / 80 for the new width.
    ASSERT_TRUE(BackgroundBitmap);
    EXPECT_EQ(BackgroundBitmap->Width(), c.width);
    EXPECT_EQ(BackgroundBitmap->Height(), c.height);
    const expected::Lattice lattice(c.width, c.height);
    int differing = 0;
    for (int y = 0; y < c.height; ++y) {
      // Differences are summed and checked once, since an expectation per pixel could print
      // hundreds of thousands of failures for one shifted line.
      for (int x = 0; x < c.width; ++x) differing += ToPixel(BackgroundBitmap->Pixel(x, y)) != lattice.At(x, y);
    }
    EXPECT_EQ(differing, 0);
    // Pass 40 starts half way across, in its colour (red 32, green 94, blue
    // 92), and the grey shows between the lines.
    EXPECT_EQ(ToPixel(BackgroundBitmap->Pixel(c.width / 2, 0)), 0x205E5Cu);
    EXPECT_EQ(ToPixel(BackgroundBitmap->Pixel(c.width / 2 + 2, 1)), expected::kWindowGrey);

    // The shape is the scaled client area with the corner ellipse as stored.
    const TRegion* shape = form->WindowRegion();
    ASSERT_TRUE(shape);
    EXPECT_TRUE(shape->Contains(c.width / 2, c.height - 2));
    EXPECT_FALSE(shape->Contains(c.width / 2, c.height - 1)) << "the last row is outside";
    // With the corner's centre at 15, pixel (1, 1) is 14 away in both directions, about 19.8 in
    // all and so beyond the radius of 15. Pixel (9, 9) is about 8.5 away and inside. Column width
    // - 11 is the mirror of column 9, because the last column inside is width - 2.
    EXPECT_FALSE(shape->Contains(1, 1));
    EXPECT_TRUE(shape->Contains(9, 9)) << "a 30 x 30 corner, not a scaled one";
    EXPECT_TRUE(shape->Contains(c.width - 11, 9));

    delete form;
    delete BackgroundBitmap;
    // Set to null so that the check for a bitmap in the next round can pass only on one drawn by
    // that round's form.
    BackgroundBitmap = nullptr;
  }
}

TEST(LayoutScale, TheLargestRatioThatFitsTheWorkAreaButNeverBelowTheLayoutsOwnSize) {
  struct Case {
    const char* what;
    Ratio text;
    TRect area;
    int width, height;  // 528 x 332 scaled
  };
  // The tighter side decides. In 800 x 600 the width does: 800 / 528 makes the height 503. In 2000
  // x 400 the height does: 400 / 332 makes the width 636. At 120 dpi the text asks for 650, which
  // 640 still cuts down. A ratio below one, as 11 / 13, is kept even where the result of 447 x 281
  // exceeds the area, and an empty area sets no limit.
  const Case cases[] = {
      {"room enough", {26, 13}, Bounds(0, 0, 1920, 1080), 1056, 664},
      {"800 x 600: as wide as the screen", {26, 13}, Bounds(0, 0, 800, 600), 800, 503},
      {"640 x 480", {26, 13}, Bounds(0, 0, 640, 480), 640, 402},
      {"640 x 480 at 120 dpi", {16, 13}, Bounds(0, 0, 640, 480), 640, 402},
      {"a panel takes the top", {26, 13}, Bounds(0, 32, 1024, 736), 1024, 644},
      {"a tall narrow area: as high as it", {26, 13}, Bounds(0, 0, 2000, 400), 636, 400},
      {"too small even unscaled", {26, 13}, Bounds(0, 0, 500, 300), 528, 332},
      {"text that shrinks is not held", {11, 13}, Bounds(0, 0, 300, 200), 447, 281},
      {"no area known", {26, 13}, TRect{}, 1056, 664},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ratio r = LayoutScale(528, 332, c.text, c.area);
    // The ratio is judged by the sizes it yields, so LayoutScale is free to return any pair of
    // numbers that gives them.
    EXPECT_EQ(MulDiv(528, r.multiplier, r.divisor), c.width);
    EXPECT_EQ(MulDiv(332, r.multiplier, r.divisor), c.height);
  }
}

TEST_F(Scaling, OnAScreenTooSmallForTheScaledWindowItIsScaledToFitAndCentred) {
  env.backend.fontDensity = 192;
  env.backend.monitor = Bounds(0, 20, 640, 460);
  TForm1* form = nullptr;
  Application->CreateForm(form);
  form->Show();
  // Density 192 asks for 1056 x 664, but the area is 640 wide, so the ratio becomes 640 / 528 and
  // the height 402. The 58 rows left over are halved, which puts the top at 20 + 29 = 49.
  EXPECT_EQ(form->BoundsRect(), Bounds(0, 20 + (460 - 402) / 2, 640, 402));
  const auto scaled = [](int v) { return MulDiv(v, 640, 528); };
  EXPECT_EQ(form->SpeedButton4->BoundsRect(), Bounds(scaled(400), scaled(9), scaled(105), scaled(23)));
  EXPECT_EQ(form->WebBrowser1->BoundsRect(), Bounds(scaled(16), scaled(40), scaled(497), scaled(273)));
  // The exact value is -11 x 640 / 528, about -13.3, so either neighbouring whole number is
  // accepted.
  EXPECT_LE(form->Font.Height, -13) << "the window font grows with the layout";
  EXPECT_GE(form->Font.Height, -14);
  delete form;
}

TEST_F(Scaling, AWindowFontThatMeasuresOtherThanTheStoredHeightScalesTheLayoutEvenAt96) {
  // A form built from a description whose font height is filled in by the caller. The lengths in
  // it are multiples of 13, the stored text height, so scaling leaves no remainder: at a measured
  // 19 the width of 260 becomes 380, and at 9 it becomes 180.
  class Form : public TForm {
   public:
    explicit Form(TComponent* owner, const char* font) : TForm(owner) {
      InitFromDescription(std::string("object F: TForm\n  ClientHeight = 130\n  ClientWidth = 260\n  Font.Height = ") +
                          font + "\n  PixelsPerInch = 96\n  TextHeight = 13\n"
                                 "  object B: TSpeedButton\n    Left = 13\n    Top = 26\n    Width = 65\n"
                                 "    Height = 39\n    Font.Height = -13\n    ParentFont = False\n  end\n"
                                 "  object P: TSpeedButton\n    Left = 0\n    Top = 0\n    Width = 13\n"
                                 "    Height = 13\n  end\nend\n");
    }
  };
  struct Case {
    const char* font;
    int textHeight;
  };
  for (const Case& c : {Case{"-11", 13}, Case{"-16", 19}, Case{"-8", 9}}) {
    SCOPED_TRACE(c.font);
    Form form(Application, c.font);
    ASSERT_EQ(FontTextHeight(form.Font), c.textHeight);
    EXPECT_EQ(form.Width(), MulDiv(260, c.textHeight, 13));
    EXPECT_EQ(form.Height(), MulDiv(130, c.textHeight, 13));
    // The controls are taken in the order of the description: B, which has a font of its own, then
    // P.
    auto* own = static_cast<TSpeedButton*>(form.Controls()[0]);
    auto* parents = static_cast<TSpeedButton*>(form.Controls()[1]);
    EXPECT_EQ(own->BoundsRect(), Bounds(MulDiv(13, c.textHeight, 13), MulDiv(26, c.textHeight, 13),
                                        MulDiv(65, c.textHeight, 13), MulDiv(39, c.textHeight, 13)));
    EXPECT_EQ(own->Font.Height, MulDiv(-13, c.textHeight, 13));
    EXPECT_EQ(parents->Font.Height, -11) << "a font taken from the parent is not scaled twice";
  }
}

TEST_F(Scaling, AtDeviceScaleTwoEveryPixelIsABlockAndOnlyTextIsDrawnFiner) {
  TForm1* form = nullptr;
  Application->CreateForm(form);
  const TRect all{0, 0, 528, 332};
  TBitmap single;
  single.SetSize(528, 332);
  {
    // PaintSurface returns a reference, so the pixels are copied out before the second call, which
    // may paint over the same surface. The braces keep the reference from being used after that.
    const TBitmap& once = form->PaintSurface(all, 1);
    for (int y = 0; y < 332; ++y) {
      for (int x = 0; x < 528; ++x) single.SetPixel(x, y, once.Pixel(x, y));
    }
  }
  const TBitmap& twice = form->PaintSurface(all, 2);
  ASSERT_EQ(twice.Width(), 1056);
  ASSERT_EQ(twice.Height(), 664);
  // Outside the captions every device pixel is its window pixel, doubled.
  std::vector<TRect> captions;
  for (TSpeedButton* b : {form->SpeedButton1, form->SpeedButton2, form->SpeedButton3, form->SpeedButton4}) {
    const TTextSize size = MeasureText(b->Font, AnsiToUtf8(b->Caption()));
    const TPoint at = b->CaptionPosition(size.Width, size.Height);
    // The caption's position is relative to its button, hence the added Left and Top. The box
    // starts one pixel early and ends two late, so that soft edges of the text do not count as
    // differences outside it.
    captions.push_back(Bounds(b->Left() + at.X - 1, b->Top() + at.Y - 1, size.Width + 3, size.Height + 3));
  }
  auto inCaption = [&](int x, int y) {
    return std::any_of(captions.begin(), captions.end(), [&](const TRect& box) { return box.Contains(x, y); });
  };
  int differing = 0, captionBlocksSplit = 0;
  for (int y = 0; y < 332; ++y) {
    for (int x = 0; x < 528; ++x) {
      // Window pixel (3, 5), for example, covers device pixels (6, 10), (7, 10), (6, 11) and (7,
      // 11).
      const TColor p[4] = {twice.Pixel(2 * x, 2 * y), twice.Pixel(2 * x + 1, 2 * y), twice.Pixel(2 * x, 2 * y + 1),
                           twice.Pixel(2 * x + 1, 2 * y + 1)};
      if (inCaption(x, y)) {
        // A caption that was merely doubled would give four equal colours in each block and leave
        // this count at 0.
        captionBlocksSplit += !(p[0] == p[1] && p[1] == p[2] && p[2] == p[3]);
        continue;
      }
      for (TColor c : p) differing += c != single.Pixel(x, y);
    }
  }
  EXPECT_EQ(differing, 0) << "the lattice, the glyphs and the edges are exact blocks";
  EXPECT_GT(captionBlocksSplit, 100) << "the captions are drawn at the device's resolution, not doubled";
  delete form;
}

}  // namespace
