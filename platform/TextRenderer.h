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

TTextSize MeasureText(const TFont& font, const std::string& utf8);
// Draws text with its box's top-left at (x, y) of the target, touching only
// pixels inside clip.
void RenderText(const PixelView& target, const TRect& clip, int x, int y, const TFont& font,
                const std::string& utf8);

struct DecodedImage {
  int Width = 0;
  int Height = 0;
  // Row by row, 0x00RRGGBB.
  std::vector<std::uint32_t> Pixels;
};
// Decodes a compiled-in image resource; raises Exception when it cannot.
DecodedImage LoadResourceImage(const std::string& path);
