// What the framework hands the backend: the font as it is to be drawn, and a
// loud stop where no backend has been installed.
#include <gtest/gtest.h>

#include "Backend.h"
#include "TextRenderer.h"
#include "FakeBackend.h"

namespace {

TEST(FontsForTheBackend, TheClassicFacesAreAskedForAsTheFreeOneAndEveryTextIsRussian) {
  struct Case {
    TFont font;
    TextFont expected;
  };
  const auto font = [](const char* name, int height, TFontStyles style, TColor color = clBlack) {
    TFont f;
    f.Name = name;
    f.Height = height;
    f.Style = style;
    f.Color = color;
    return f;
  };
  // The sign of the height is dropped: -11 and 16 give sizes 11 and 16. Face names are matched
  // with their case, so the lower-case "ms sans serif" passes through unchanged, as does a face
  // that is not one of the classic ones.
  const Case cases[] = {
      {font("MS Sans Serif", -11, 0), {"DejaVu Sans", 11, clBlack, false, false, false, false, "ru"}},
      {font("Microsoft Sans Serif", -13, fsBold), {"DejaVu Sans", 13, clBlack, true, false, false, false, "ru"}},
      {font("Tahoma", 16, fsItalic | fsUnderline, RGBColor(1, 2, 3)),
       {"DejaVu Sans", 16, RGBColor(1, 2, 3), false, true, true, false, "ru"}},
      {font("DejaVu Serif", -9, fsStrikeOut), {"DejaVu Serif", 9, clBlack, false, false, false, true, "ru"}},
      {font("ms sans serif", -11, 0), {"ms sans serif", 11, clBlack, false, false, false, false, "ru"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font.Name);
    EXPECT_EQ(DescribeFont(c.font), c.expected);
  }
}

TEST(FontsForTheBackend, MeasuringAndDrawingGoThroughTheInstalledBackend) {
  FakeEnvironment env;
  TFont font;
  font.Height = -13;
  // The fake measures 8 by 15 for a letter, so five letters make 40 by 15. The word is ten bytes
  // in UTF-8, which shows that letters are counted and not bytes.
  EXPECT_EQ(MeasureText(font, "Назад"), (TTextSize{5 * 8, 15}));
  EXPECT_EQ(MeasureText(font, ""), (TTextSize{}));
  EXPECT_EQ(FontTextHeight(font), 15);
  std::uint32_t pixels[4] = {};
  const PixelView target{pixels, 2, 2, 8};
  RenderText(target, TRect{}, 0, 0, font, "a");
  EXPECT_TRUE(env.backend.drawnTexts.empty()) << "nothing to draw into an empty clip";
  RenderText(target, Bounds(0, 0, 2, 2), 0, 0, font, "a", 2);
  // Fatal on failure, because the next lines index the list. The single entry also shows that the
  // call with the empty clip left nothing behind.
  ASSERT_EQ(env.backend.drawnTexts.size(), 1u);
  EXPECT_EQ(env.backend.drawnTexts[0].scale, 2);
  EXPECT_EQ(env.backend.drawnTexts[0].font, DescribeFont(font));
}

TEST(NoBackendDeathTest, TheFirstRequestWithoutABackendStopsTheProgramAndSaysWhy) {
  // This style runs the test program afresh for each death check. No FakeEnvironment is made in
  // this test, as the stop comes only while no backend is installed.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(CurrentBackend(), "no toolkit backend is installed");
  TFont font;
  EXPECT_DEATH(MeasureText(font, "a"), "no toolkit backend is installed");
}

}  // namespace
