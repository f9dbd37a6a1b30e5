/*
 * Checks the four speed buttons of Form1 from their glyph pixels up to what a click does. One
 * fixture loads the glyph resources alone; the other creates the form inside a FakeEnvironment,
 * feeds it native mouse, key and accessibility input, and then reads either painted pixels or what
 * the fake backend recorded. Form1, Application and BackgroundBitmap are globals, so that fixture
 * creates the form anew for each test and clears the bitmap afterwards. Within a test the order of
 * steps matters, since hover, press and history position carry over from one step to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "../../main_window/TForm1.h"
#include "Commands.h"
#include "PublishedMembers.h"
#include "TBitmap.h"
#include "Text.h"
#include "FakeBackend.h"

namespace {

constexpr TColor kBlue = RGBColor(0, 0, 255);
constexpr TColor kBlack = RGBColor(0, 0, 0);
constexpr TColor kWhite = RGBColor(255, 255, 255);
constexpr TColor kGrey = RGBColor(192, 192, 192);
constexpr TColor kDarkRed = RGBColor(128, 0, 0);
constexpr TColor kRed = RGBColor(255, 0, 0);
constexpr TColor kOrange = RGBColor(255, 128, 64);

// Gathers the distinct colours of the whole bitmap. Comparing the result with an expected set
// fails both on a stray colour and on a missing one.
std::set<TColor> ColoursOf(TBitmap& b) {
  std::set<TColor> colours;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) colours.insert(b.Pixel(x, y));
  }
  return colours;
}

// The glyphs as compiled in, decoded by the recording backend.
class Glyphs : public ::testing::Test {
 protected:
  // Built together with the fixture object, so the backend is in place before a test body loads
  // its first glyph.
  FakeEnvironment env;
};

TEST_F(Glyphs, BlueRingBlackFrameAndOnlyTheListedColours) {
  // The full palette of each glyph. Blue is in all four because the outer ring is blue; grey is
  // absent from minimise and white from close.
  const std::map<std::string, std::set<TColor>> glyphs = {
      {"back", {kBlue, kBlack, kWhite, kGrey}},
      {"forward", {kBlue, kBlack, kWhite, kGrey}},
      {"minimise", {kBlue, kBlack, kWhite, kDarkRed}},
      {"close", {kBlue, kBlack, kGrey, kRed, kOrange, kDarkRed}},
  };
  for (const auto& [name, colours] : glyphs) {
    TBitmap glyph;
    glyph.LoadFromResourceName("/marvo/glyphs/" + name + ".png");
    // The sizes are asserted, not merely expected, because the loops below read pixels up to (32,
    // 19).
    ASSERT_EQ(glyph.Width(), 33) << name;
    ASSERT_EQ(glyph.Height(), 20) << name;
    EXPECT_EQ(glyph.Pixel(0, 19), kBlue) << "the transparent colour comes from the bottom-left pixel";
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 33; ++x) {
        // The ring is the outermost line of pixels and the frame the next one in. A pixel such as
        // (1, 0) meets the frame's test too, so the ring is ruled out first; (1, 1) is the frame's
        // first corner.
        const bool ring = x == 0 || y == 0 || x == 32 || y == 19;
        const bool frame = !ring && (x == 1 || y == 1 || x == 31 || y == 18);
        // Tested in both directions: each ring pixel is blue and no inner pixel is. A blue pixel
        // inside would be left undrawn and make a hole in the symbol.
        EXPECT_EQ(glyph.Pixel(x, y) == kBlue, ring) << name << " " << x << "," << y;
        if (frame) {
          EXPECT_EQ(glyph.Pixel(x, y), kBlack) << name << " " << x << "," << y;
        }
      }
    }
    EXPECT_EQ(ColoursOf(glyph), colours) << name;
  }
}

TEST_F(Glyphs, SymbolsHaveTheirKeyPixels) {
  TBitmap back, forward, minimise, close;
  back.LoadFromResourceName("/marvo/glyphs/back.png");
  forward.LoadFromResourceName("/marvo/glyphs/forward.png");
  minimise.LoadFromResourceName("/marvo/glyphs/minimise.png");
  close.LoadFromResourceName("/marvo/glyphs/close.png");

  // Back: the point at x 3 on rows 9 and 10, the head's ends at x 12 and 13
  // on rows 4 and 15, the shaft's outline from x 13 to 28 on rows 6 and 13.
  for (int y : {9, 10}) {
    EXPECT_EQ(back.Pixel(3, y), kBlack);
    EXPECT_EQ(back.Pixel(2, y), kWhite);
    EXPECT_EQ(back.Pixel(4, y), kGrey);
  }
  for (int y : {4, 15}) {
    EXPECT_EQ(back.Pixel(12, y), kBlack);
    EXPECT_EQ(back.Pixel(13, y), kBlack);
    EXPECT_EQ(back.Pixel(11, y), kWhite);
    EXPECT_EQ(back.Pixel(14, y), kWhite);
  }
  for (int x = 13; x <= 28; ++x) {
    EXPECT_EQ(back.Pixel(x, 6), kBlack);
    EXPECT_EQ(back.Pixel(x, 13), kBlack);
  }
  for (int y = 7; y <= 12; ++y) EXPECT_EQ(back.Pixel(28, y), kBlack);
  for (int y = 2; y <= 17; ++y) EXPECT_EQ(back.Pixel(29, y), kWhite);
  for (int x = 2; x <= 30; ++x) {
    EXPECT_EQ(back.Pixel(x, 3), kWhite);
    EXPECT_EQ(back.Pixel(x, 16), kWhite);
  }
  // Forward is its mirror image.
  for (int y = 0; y < 20; ++y) {
    // The glyph is 33 wide, so x maps to 32 - x and column 16 to itself. The assertion ends the
    // test at the first difference instead of reporting hundreds of pixels.
    for (int x = 0; x < 33; ++x) ASSERT_EQ(forward.Pixel(x, y), back.Pixel(32 - x, y)) << x << "," << y;
  }

  // Minimise: two wedges centred on x 16, the point at (16, 15) in the bar.
  EXPECT_EQ(minimise.Pixel(16, 15), kDarkRed);
  for (int x = 3; x <= 29; ++x) {
    if (x != 16) {
      EXPECT_EQ(minimise.Pixel(x, 15), kBlack);
    }
    EXPECT_EQ(minimise.Pixel(x, 16), kBlack);
  }
  // Counts the dark red pixels over the whole row, each true comparison adding 1.
  auto redWidth = [&](int y) {
    int n = 0;
    for (int x = 0; x < 33; ++x) n += minimise.Pixel(x, y) == kDarkRed;
    return n;
  };
  // Rows 3 to 8 hold the upper wedge and rows 9 to 14 the lower one, so the width jumps back from
  // 5 to 11 between rows 8 and 9. The lower wedge narrows further, to 3, and ends in the single
  // point on row 15.
  EXPECT_EQ(redWidth(3), 11);
  EXPECT_EQ(redWidth(8), 5);
  EXPECT_EQ(redWidth(9), 11);
  EXPECT_EQ(redWidth(14), 3);
  // Each width is odd, so w / 2 rounds down to the reach on either side of column 16. On row 3, w
  // is 11: x 11 and x 21 must be dark red, and x 22 must not.
  for (int y = 3; y <= 14; ++y) {
    const int w = redWidth(y);
    EXPECT_EQ(minimise.Pixel(16 - w / 2, y), kDarkRed);
    EXPECT_EQ(minimise.Pixel(16 + w / 2, y), kDarkRed);
    EXPECT_NE(minimise.Pixel(16 + w / 2 + 1, y), kDarkRed);
  }

  // Close: a raised red cross over x 10..22 and y 4..16 on light grey.
  int left = 33, right = -1, top = 20, bottom = -1;
  // The limits start outside the glyph, so the first cross pixel replaces all four. With no such
  // pixel they would keep their starting values and the comparison below would fail.
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 33; ++x) {
      const TColor c = close.Pixel(x, y);
      if (c == kRed || c == kOrange || c == kDarkRed) {
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
  }
  // Right and bottom are here the last coloured column and row, not one past them, so the cross
  // measures 13 by 13 pixels.
  EXPECT_EQ((TRect{left, top, right, bottom}), (TRect{10, 4, 22, 16}));
  EXPECT_EQ(close.Pixel(16, 10), kRed);      // the middle
  EXPECT_EQ(close.Pixel(10, 4), kOrange);    // an upper-left edge
  EXPECT_EQ(close.Pixel(22, 16), kDarkRed);  // a lower-right edge
  EXPECT_EQ(close.Pixel(3, 3), kGrey);
}

class ButtonBar : public ::testing::Test {
 protected:
  // The test framework calls this after env has been constructed, so the form is created against
  // the fake backend.
  void SetUp() override { Application->CreateForm(Form1); }
  void TearDown() override {
    delete BackgroundBitmap;
    // Cleared so that the next test in the same process does not start with a dangling pointer.
    // Where the close button's handler has already set the global to null, the delete does
    // nothing.
    BackgroundBitmap = nullptr;
  }
  // The whole button's rectangle as painted now.
  std::vector<TColor> Paint(TSpeedButton* b) {
    // The surface is read in window coordinates, hence the button's own Left and Top. The pixels
    // are copied out row by row, so a picture of one state can still be compared after later
    // paints.
    const TBitmap& s = Form1->PaintSurface(b->BoundsRect());
    std::vector<TColor> out;
    for (int y = b->Top(); y < b->Top() + b->Height(); ++y) {
      for (int x = b->Left(); x < b->Left() + b->Width(); ++x) out.push_back(s.Pixel(x, y));
    }
    return out;
  }
  // Takes coordinates relative to the button and relies on the row order of Paint. For a button
  // 100 wide, (2, 1) is element 102.
  TColor At(const std::vector<TColor>& p, TSpeedButton* b, int x, int y) { return p[static_cast<size_t>(y) * b->Width() + x]; }
  FakeEnvironment env;
};

TEST_F(ButtonBar, PressesGoToTheTopmostButtonInStoredOrder) {
  struct Case {
    int x, y;
    // A pointer to member lets the table name a button without reading Form1; null means that no
    // button is there.
    TSpeedButton* TForm1::*button;
  };
  // The points sit on both sides of the edges: x 23 misses and 24 hits, y 8 misses and 9 hits, y
  // 31 hits and 32 misses. Neighbours meet without a gap, with x 111 going to SpeedButton1 and 112
  // to SpeedButton2, and likewise 399 and 400.
  const Case cases[] = {
      {24, 9, &TForm1::SpeedButton1},   {111, 20, &TForm1::SpeedButton1}, {112, 20, &TForm1::SpeedButton2},
      {208, 31, &TForm1::SpeedButton2}, {209, 20, nullptr},               {250, 20, nullptr},
      {23, 20, nullptr},                {30, 32, nullptr},                {30, 8, nullptr},
      {399, 20, &TForm1::SpeedButton3}, {400, 20, &TForm1::SpeedButton4}, {504, 31, &TForm1::SpeedButton4},
      {505, 20, nullptr},
  };
  for (const Case& c : cases) {
    // A null member pointer must not be applied to the form, so it is tested first.
    TGraphicControl* expected = c.button ? Form1->*c.button : nullptr;
    EXPECT_EQ(Form1->GraphicControlAt(c.x, c.y), expected) << c.x << "," << c.y;
  }
}

TEST_F(ButtonBar, GlyphGapAndCaptionFormOneCentredGroup) {
  for (TSpeedButton* b : {Form1->SpeedButton1, Form1->SpeedButton2, Form1->SpeedButton3, Form1->SpeedButton4}) {
    // The bitmap's canvas serves only for measuring. The font has to be set before the text is
    // measured, as the size depends on it.
    TCanvas& canvas = BackgroundBitmap->Canvas();
    canvas.Font = b->Font;
    const std::string caption = AnsiToUtf8(b->Caption());
    const int tw = canvas.TextWidth(caption), th = canvas.TextHeight(caption);
    const TPoint glyph = b->GlyphPosition(tw, th);
    const TPoint text = b->CaptionPosition(tw, th);
    // The glyph's width of 33 plus a gap of 4.
    EXPECT_EQ(text.X - glyph.X, 33 + 4);
    // Both margins are measured from inside the one-pixel edge. They may differ by one when the
    // space left over is odd: in a button 100 wide with a 40-pixel caption, the group takes 77 of
    // 98 pixels and the remaining 21 split into 10 and 11.
    const int leftMargin = glyph.X - 1, rightMargin = (b->Width() - 1) - (text.X + tw);
    EXPECT_LE(std::abs(leftMargin - rightMargin), 1) << caption;
    // Vertically the glyph and the caption are centred each on its own height, so neither moves
    // when the other's height changes. The division rounds down: in a button 23 high the glyph
    // starts at row 1 + 21 / 2 - 10, that is 1 + (21 - 20) / 2 = 1.
    EXPECT_EQ(glyph.Y, 1 + (b->Height() - 2 - 20) / 2);
    EXPECT_EQ(text.Y, 1 + (b->Height() - 2 - th) / 2);
    // Guards the checks above against an empty or unmeasured caption, with which centring would
    // prove little.
    EXPECT_GT(tw, 20);
    EXPECT_LE(th, b->Height());
  }
}

// The captions as drawn, in the buttons' own font (white, bold, underlined,
// 13 pixels high at the window's 13-pixel layout), with the face that stands in for the stored
// one and for the program's language: each where its button puts it, once
// more one pixel right and down while its button is held, inside its
// button only.
TEST_F(ButtonBar, CaptionsAreDrawnInTheButtonsFontWhereTheButtonsPutThemAndNowhereElse) {
  struct Case {
    TSpeedButton* TForm1::*button;
    const char* caption;
  };
  const Case cases[] = {{&TForm1::SpeedButton1, "Назад"},
                        {&TForm1::SpeedButton2, "Вперёд"},
                        {&TForm1::SpeedButton3, "Свернуть"},
                        {&TForm1::SpeedButton4, "Закрыть"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TSpeedButton* b = Form1->*c.button;
    const TPoint centre{b->Left() + b->Width() / 2, b->Top() + b->Height() / 2};
    for (bool held : {false, true}) {
      SCOPED_TRACE(held ? "held" : "at rest");
      if (held) Form1->NativeMouseDown(TMouseButton::mbLeft, ssLeft, centre.X, centre.Y);
      // Cleared after the press and right before the paint, so the list holds the texts of this
      // paint alone, one for each button.
      env.backend.drawnTexts.clear();
      Form1->PaintSurface(Bounds(0, 0, 528, 332));
      ASSERT_EQ(env.backend.drawnTexts.size(), 4u);
      const auto drawn = std::find_if(env.backend.drawnTexts.begin(), env.backend.drawnTexts.end(),
                                      [&](const FakeBackend::DrawnText& d) { return d.text == c.caption; });
      ASSERT_NE(drawn, env.backend.drawnTexts.end());
      EXPECT_EQ(drawn->font.Face, "DejaVu Sans");
      EXPECT_EQ(drawn->font.PixelSize, 13);
      EXPECT_EQ(drawn->font.Color, clWhite);
      EXPECT_EQ(drawn->font.Language, "ru");
      EXPECT_TRUE(drawn->font.Bold && drawn->font.Underline);
      EXPECT_FALSE(drawn->font.Italic || drawn->font.StrikeOut);
      // These Cyrillic letters take two bytes each in UTF-8, so half the byte count is the number
      // of letters: "Назад" has 10 bytes and 5 letters.
      const int width = static_cast<int>(std::string(c.caption).size() / 2) * FakeCharacterWidth(drawn->font);
      const int height = FakeTextHeight(drawn->font);
      // Glyph, a gap of 4 and the caption, centred as one group.
      const int group = 33 + 4 + width;
      // The flag held adds 0 or 1, which is the one-pixel shift of a pressed button.
      EXPECT_EQ(drawn->x, b->Left() + 1 + (b->Width() - 2 - group) / 2 + 33 + 4 + held);
      EXPECT_EQ(drawn->y, b->Top() + 1 + (b->Height() - 2 - height) / 2 + held);
      EXPECT_EQ(drawn->clip, b->BoundsRect());
      EXPECT_EQ(drawn->scale, 1);
      // Released well away from the buttons, so the press does not count as a click. A click on
      // the last button would terminate the application, and one on the third would minimise the
      // window.
      if (held) Form1->NativeMouseUp(TMouseButton::mbLeft, ssLeft, 260, 200);
    }
  }
  // A paint of part of the window draws only the captions it reaches, and
  // clips them to it.
  env.backend.drawnTexts.clear();
  // This part ends before x 112, where SpeedButton2 begins, and at row 19, above the lower edge of
  // SpeedButton1. So one caption is reached, and its clip must be smaller than its button.
  const TRect part = Bounds(0, 0, 100, 20);
  Form1->PaintSurface(part);
  ASSERT_EQ(env.backend.drawnTexts.size(), 1u);
  EXPECT_EQ(env.backend.drawnTexts[0].text, "Назад");
  EXPECT_EQ(env.backend.drawnTexts[0].clip, Form1->SpeedButton1->BoundsRect().Intersect(part));
}

TEST_F(ButtonBar, LooksAtRestHoveredPressedAndDraggedOff) {
  TSpeedButton* b = Form1->SpeedButton1;
  const int w = b->Width(), h = b->Height();
  // The picture at rest is the reference for the later states, including the last check, that
  // nothing of the edge stays behind.
  const auto rest = Paint(b);
  // At rest the outermost pixels are the lattice's, and no glyph blue shows.
  for (int x = 0; x < w; ++x) {
    EXPECT_EQ(At(rest, b, x, 0), BackgroundBitmap->Pixel(b->Left() + x, b->Top()));
    EXPECT_EQ(At(rest, b, x, h - 1), BackgroundBitmap->Pixel(b->Left() + x, b->Top() + h - 1));
  }
  for (TColor c : rest) EXPECT_NE(c, kBlue);

  // The top and left runs stop one pixel short because the top-right and bottom-left corners
  // belong to the bottom and right edges.
  auto expectEdge = [&](const std::vector<TColor>& p, TColor topLeft, TColor bottomRight) {
    for (int x = 0; x < w - 1; ++x) EXPECT_EQ(At(p, b, x, 0), topLeft) << x;
    for (int y = 0; y < h - 1; ++y) EXPECT_EQ(At(p, b, 0, y), topLeft) << y;
    for (int x = 0; x < w; ++x) EXPECT_EQ(At(p, b, x, h - 1), bottomRight) << x;
    for (int y = 0; y < h; ++y) EXPECT_EQ(At(p, b, w - 1, y), bottomRight) << y;
    // Inside the edge nothing changes but what the press moves.
  };

  Form1->NativeMouseMove(0, 50, 20);
  const auto hovered = Paint(b);
  expectEdge(hovered, clBtnHighlight, clBtnShadow);
  // Hovering adds the edge only; each pixel inside it must be the same as at rest.
  for (int y = 1; y < h - 1; ++y) {
    for (int x = 1; x < w - 1; ++x) ASSERT_EQ(At(hovered, b, x, y), At(rest, b, x, y)) << x << "," << y;
  }

  Form1->NativeMouseDown(TMouseButton::mbLeft, ssLeft, 50, 20);
  const auto pressed = Paint(b);
  // The two edge colours change places, so the raised button now looks sunken.
  expectEdge(pressed, clBtnShadow, clBtnHighlight);
  // Glyph and caption one pixel right and down.
  TCanvas& measure = BackgroundBitmap->Canvas();
  measure.Font = b->Font;
  // The horizontal place depends on the caption's width, but the vertical one does not depend on
  // its height, so 0 will do for the height.
  const TPoint g = b->GlyphPosition(measure.TextWidth(AnsiToUtf8(b->Caption())), 0);
  // Columns 1 to 31 and rows 1 to 18 are the glyph without its transparent ring. Under the ring
  // the background shows through, and that does not move with the press.
  for (int y = 1; y < 19; ++y) {
    for (int x = 1; x < 32; ++x) ASSERT_EQ(At(pressed, b, g.X + x + 1, g.Y + y + 1), At(rest, b, g.X + x, g.Y + y));
  }

  Form1->NativeMouseMove(ssLeft, 50, 60);  // dragged off, still held
  const auto draggedOff = Paint(b);
  expectEdge(draggedOff, clBtnHighlight, clBtnShadow);
  // While the mouse button is held but the pointer is off the button, the look is exactly the
  // hovered one, not the one at rest.
  EXPECT_EQ(draggedOff, hovered);
  Form1->NativeMouseMove(ssLeft, 50, 20);  // and back
  EXPECT_EQ(Paint(b), pressed);

  Form1->NativeMouseMove(ssLeft, 50, 60);
  Form1->NativeMouseUp(TMouseButton::mbLeft, ssLeft, 50, 60);
  EXPECT_EQ(Paint(b), rest) << "the lattice beneath is whole again";
}

// A glyph strip of several images: the group is laid out round one image,
// and one image is painted, the pressed one (the third) while the button is
// held where the strip has one.
TEST(SpeedButton, AStripOfGlyphsShowsOneImageAtATime) {
  FakeEnvironment env;
  const TColor kGreen = RGBColor(0, 255, 0), kYellow = RGBColor(255, 255, 0);
  const TColor images[] = {kRed, kGreen, kYellow, kWhite};
  for (int count : {2, 3, 4}) {
    SCOPED_TRACE(std::to_string(count) + " images");
    TSpeedButton button(nullptr);
    // The one-pixel edge leaves an area of 38 by 18 pixels inside, the numbers used below.
    button.SetBounds(0, 0, 40, 20);
    TPropValue numGlyphs;
    numGlyphs.integer = count;
    ASSERT_TRUE(button.SetProperty("NumGlyphs", numGlyphs, PublishedMembers()));
    // A reference to the button's own glyph, so sizing and filling the strip changes what the
    // button paints.
    TBitmap& strip = button.Glyph();
    strip.SetSize(10 * count, 8);
    for (int y = 0; y < 8; ++y) {
      // Each image is 10 pixels wide, so x / 10 picks its colour: x 27 lies in the third image and
      // becomes yellow.
      for (int x = 0; x < 10 * count; ++x) strip.SetPixel(x, y, images[x / 10]);
    }
    strip.SetPixel(0, 7, kBlue);  // names the colour left undrawn
    // With no caption there is no gap either, and the group is a single 10 by 8 image, placed at
    // (15, 6) whatever the count. Laid out round a whole strip of four, it would start at x 0
    // instead.
    EXPECT_EQ(button.GlyphPosition(0, 0), (TPoint{1 + (38 - 10) / 2, 1 + (18 - 8) / 2}));

    for (bool held : {false, true}) {
      SCOPED_TRACE(held ? "held" : "at rest");
      // This button belongs to no form that could route input to it, so the press is handed to it
      // directly.
      if (held) button.MouseDown(TMouseButton::mbLeft, ssLeft, 5, 5);
      TBitmap surface;
      surface.SetSize(40, 20);
      // Black is none of the image colours, so each pixel still black after the paint is one the
      // button left alone.
      surface.Canvas().Brush.Color = kBlack;
      surface.Canvas().FillRect({0, 0, 40, 20});
      TCanvas canvas(surface);
      canvas.SetClip({0, 0, 40, 20});
      button.Paint(canvas);
      std::map<TColor, int> painted;
      // Leaves out the outermost pixels, where a button may draw its edge.
      for (int y = 1; y < 19; ++y) {
        for (int x = 1; x < 39; ++x) ++painted[surface.Pixel(x, y)];
      }
      // The first image less its one undrawn pixel, or the whole third.
      const TColor shown = held && count >= 3 ? kYellow : kRed;
      // The first image loses its blue corner and paints 79 pixels, leaving 605 of the 684 black;
      // the third has no such pixel and paints 80, leaving 604. With two images the held button
      // still shows the first.
      const int pixels = shown == kRed ? 10 * 8 - 1 : 10 * 8;
      EXPECT_EQ(painted[shown], pixels);
      // The shown colour and black together account for the whole inner area, so no pixel of
      // another image can have been painted.
      EXPECT_EQ(painted[kBlack], 38 * 18 - pixels);
    }
  }
}

TEST_F(ButtonBar, ClickRules) {
  enum Kind { Down, Move, Up };
  struct Step {
    Kind kind;
    TMouseButton button;
    int x, y;
  };
  constexpr auto L = TMouseButton::mbLeft, R = TMouseButton::mbRight, M = TMouseButton::mbMiddle;
  struct Case {
    const char* what;
    std::vector<Step> steps;
    // The number of clicks SpeedButton1 must report for the whole sequence of steps.
    int clicks;
  };
  const Case cases[] = {
      {"press and release over it", {{Down, L, 50, 20}, {Up, L, 51, 21}}, 1},
      {"released elsewhere", {{Down, L, 50, 20}, {Move, L, 50, 80}, {Up, L, 50, 80}}, 0},
      {"dragged off and back", {{Down, L, 50, 20}, {Move, L, 300, 20}, {Move, L, 60, 20}, {Up, L, 60, 20}}, 1},
      {"right button", {{Down, R, 50, 20}, {Up, R, 50, 20}}, 0},
      {"middle button", {{Down, M, 50, 20}, {Up, M, 50, 20}}, 0},
      {"double click", {{Down, L, 50, 20}, {Up, L, 50, 20}, {Down, L, 50, 20}, {Up, L, 50, 20}}, 2},
      {"press begun elsewhere", {{Down, L, 250, 20}, {Move, L, 50, 20}, {Up, L, 50, 20}}, 0},
      {"released on the next button", {{Down, L, 50, 20}, {Move, L, 150, 20}, {Up, L, 150, 20}}, 0},
      {"right press while held", {{Down, L, 50, 20}, {Down, R, 50, 20}, {Up, R, 50, 20}, {Up, L, 50, 20}}, 1},
  };
  for (const Case& c : cases) {
    int back = 0, forward = 0;
    // Stands in for the form's own handler, so that clicks are counted instead of walking the
    // history.
    Form1->SpeedButton1->OnClick = [&](TObject* sender) {
      EXPECT_EQ(sender, Form1->SpeedButton1);
      ++back;
    };
    Form1->SpeedButton2->OnClick = [&](TObject*) { ++forward; };
    Form1->OnMouseDown = nullptr;  // no moves in this table
    // Tracks which mouse buttons are down, as the native events would report them.
    TShiftState held = 0;
    for (const Step& s : c.steps) {
      // A Move step names a button only to fill the field; what the form receives is the held
      // state.
      const TShiftState bit = s.button == L ? ssLeft : s.button == R ? ssRight : ssMiddle;
      switch (s.kind) {
        case Down:
          // The bit is set before the press is sent and cleared only after the release, so both
          // events carry their own button. In "right press while held", the right press and
          // release both arrive with left and right set.
          held |= bit;
          Form1->NativeMouseDown(s.button, held, s.x, s.y);
          break;
        case Move:
          Form1->NativeMouseMove(held, s.x, s.y);
          break;
        case Up:
          Form1->NativeMouseUp(s.button, held, s.x, s.y);
          held &= ~bit;
          break;
      }
    }
    EXPECT_EQ(back, c.clicks) << c.what;
    // Zero in each case, even when the release falls on SpeedButton2: a button that did not get
    // the press does not click.
    EXPECT_EQ(forward, 0) << c.what;
    // Moves the pointer to a spot without a button and with nothing held, so that no hover is
    // carried into the next case.
    Form1->NativeMouseMove(0, 250, 20);
  }
}

TEST_F(ButtonBar, HandlersWalkTheHistorySwallowFailuresMinimiseAndClose) {
  FakeBrowserPeer& browser = *env.backend.browser;
  browser.history = {"file:///a", "file:///b"};
  // Starting on the second of two entries leaves one step back and none forward, so each direction
  // is tried once with somewhere to go and once at the end of the history.
  browser.index = 1;
  Form1->SpeedButton1Click(Form1->SpeedButton1);
  EXPECT_EQ(browser.index, 0);
  Form1->SpeedButton1Click(Form1->SpeedButton1);  // nothing behind: no message, no change
  EXPECT_EQ(browser.index, 0);
  Form1->SpeedButton2Click(Form1->SpeedButton2);
  EXPECT_EQ(browser.index, 1);
  Form1->SpeedButton2Click(Form1->SpeedButton2);
  EXPECT_EQ(browser.index, 1);
  // Counted here so that minimising can be shown to add no message.
  const size_t messages = env.backend.messages.size();

  Form1->SpeedButton3Click(Form1->SpeedButton3);
  EXPECT_TRUE(env.backend.journal.Contains("iconify"));
  EXPECT_EQ(env.backend.messages.size(), messages);
  EXPECT_FALSE(Application->Terminated());

  // Comes last, because it gives up the background bitmap and terminates the application.
  Form1->SpeedButton4Click(Form1->SpeedButton4);
  EXPECT_EQ(BackgroundBitmap, nullptr);
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(ButtonBar, NavigationKeysAndSideButtonsGoTheButtonsWayAndOtherKeysGoToThePage) {
  FakeBrowserPeer& browser = *env.backend.browser;
  browser.history = {"file:///a", "file:///b", "file:///c"};
  browser.index = 1;
  const std::size_t messages = env.backend.messages.size();
  struct Case {
    const char* what;
    std::function<bool()> input;
    // Whether the form consumed the input; false leaves the key or button to the page.
    bool taken;
    int index;
  };
  // The cases form one walk through the history, not separate tests: each expected index builds on
  // the one before, running 1, 0, 0, 1, 2, 1, 0, 1 and then staying at 1. Adding or reordering a
  // case changes the indices after it. A step with nowhere to go is still taken, and an extra
  // modifier is enough to make the form refuse the key.
  const Case cases[] = {
      {"Alt+Left", [] { return Form1->NativeKeyDown(VK_LEFT, ssAlt); }, true, 0},
      {"again, with nothing behind: silent", [] { return Form1->NativeKeyDown(VK_LEFT, ssAlt); }, true, 0},
      {"Alt+Right", [] { return Form1->NativeKeyDown(VK_RIGHT, ssAlt); }, true, 1},
      {"side button 9", [] { return Form1->NativeExtraButtonDown(9); }, true, 2},
      {"side button 8", [] { return Form1->NativeExtraButtonDown(8); }, true, 1},
      {"the keyboard's Back key", [] { return Form1->NativeKeyDown(VK_BROWSER_BACK, 0); }, true, 0},
      {"the keyboard's Forward key", [] { return Form1->NativeKeyDown(VK_BROWSER_FORWARD, 0); }, true, 1},
      {"Left alone moves in the page", [] { return Form1->NativeKeyDown(VK_LEFT, 0); }, false, 1},
      {"Ctrl+Alt+Left is not Back", [] { return Form1->NativeKeyDown(VK_LEFT, ssAlt | ssCtrl); }, false, 1},
      {"Shift+Alt+Right is not Forward", [] { return Form1->NativeKeyDown(VK_RIGHT, ssAlt | ssShift); }, false, 1},
      {"Alt with another key", [] { return Form1->NativeKeyDown(0x46 /* F */, ssAlt); }, false, 1},
      {"button 10", [] { return Form1->NativeExtraButtonDown(10); }, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.input(), c.taken);
    EXPECT_EQ(browser.index, c.index);
  }
  EXPECT_EQ(env.backend.messages.size(), messages) << "failures stay silent, as on the buttons";
}

TEST_F(ButtonBar, AssistiveTechnologySeesFourPushButtonsByTheirCaptionsWhoseClickIsAClick) {
  const auto elements = Form1->NativeAccessibleElements();
  // Asserted because the loop below indexes four elements. Their order matters too, as the actions
  // further down address an element by its position.
  ASSERT_EQ(elements.size(), 4u);
  const char* names[] = {"Назад", "Вперёд", "Свернуть", "Закрыть"};
  TSpeedButton* buttons[] = {Form1->SpeedButton1, Form1->SpeedButton2, Form1->SpeedButton3, Form1->SpeedButton4};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(elements[i].Role, AccessibleRole::PushButton);
    EXPECT_EQ(elements[i].NameUtf8, names[i]);
    EXPECT_EQ(elements[i].Bounds, buttons[i]->BoundsRect());
    EXPECT_TRUE(elements[i].Sensitive);
    EXPECT_TRUE(elements[i].Visible);
    EXPECT_EQ(elements[i].Actions, std::vector<std::string>{"click"});
  }
  FakeBrowserPeer& browser = *env.backend.browser;
  browser.history = {"file:///a", "file:///b"};
  // On the second entry, so that a wrongly accepted "press" would show as a move to index 0.
  browser.index = 1;
  Form1->NativeAccessibleAction(0, "press");  // not an action it has
  EXPECT_EQ(browser.index, 1);
  Form1->NativeAccessibleAction(0, "click");
  EXPECT_EQ(browser.index, 0);
  Form1->NativeAccessibleAction(1, "click");
  EXPECT_EQ(browser.index, 1);
  Form1->NativeAccessibleAction(9, "click");  // no such element: nothing
  // Minimise and close follow the history checks, with close last since it terminates the
  // application.
  Form1->NativeAccessibleAction(2, "click");
  EXPECT_TRUE(env.backend.journal.Contains("iconify"));
  Form1->NativeAccessibleAction(3, "click");
  EXPECT_TRUE(Application->Terminated());
}

}  // namespace
