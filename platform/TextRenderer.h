// Text on pixel surfaces. The toolkit side implements it with Pango over
// cairo; the canvas only asks for these three things.
#pragma once

#include <string>

#include "TFont.h"

class TBitmap;

struct TTextSize {
  int Width = 0;
  int Height = 0;
};

TTextSize MeasureText(const TFont& font, const std::string& utf8);
// Draws text with its box's top-left at (x, y) of the target, touching only
// pixels inside clip.
void RenderText(TBitmap& target, const TRect& clip, int x, int y, const TFont& font,
                const std::string& utf8);

// Decodes a compiled-in image resource into the bitmap (resized to fit).
void LoadResourceImage(TBitmap& target, const std::string& path);
