// Text on pixel surfaces. The toolkit side implements it with Pango over
// cairo; the canvas only asks for these three things.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TFont.h"
#include "Types.h"

struct TTextSize {
  int Width = 0;
  int Height = 0;
};

// The language of every text the program shows (its captions, its title):
// Russian, whatever the user's locale. Fonts are chosen and measured for it,
// so that a locale whose language another font serves changes nothing.
inline constexpr const char* kTextLanguage = "ru";

TTextSize MeasureText(const TFont& font, const std::string& utf8);
// The font's text height for the program's texts: its ascent and descent
// from its design, unhinted, rounded to whole pixels (what the window system
// calls a font's height).
int FontTextHeight(const TFont& font);
// Draws text with its box's top-left at (x, y) of the target, touching only
// pixels inside clip. At a scale, the target has that many pixels to each of
// the coordinates' units, and the text is drawn at the target's resolution.
void RenderText(const PixelView& target, const TRect& clip, int x, int y, const TFont& font,
                const std::string& utf8, int scale = 1);

struct DecodedImage {
  int Width = 0;
  int Height = 0;
  // Row by row, 0x00RRGGBB.
  std::vector<std::uint32_t> Pixels;
};
// Decodes a compiled-in image resource; raises Exception when it cannot.
DecodedImage LoadResourceImage(const std::string& path);
