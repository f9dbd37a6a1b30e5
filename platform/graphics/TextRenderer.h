// Text on pixel surfaces and the pictures compiled into the program, as the
// framework's graphics use them. The framework chooses the face and the
// language; the backend measures, draws and decodes.
#pragma once

#include <string>

#include "TFont.h"
#include "TextAndPictures.h"
#include "Types.h"

// The language of every text the program shows (its captions, its title):
// Russian, whatever the user's locale. Fonts are chosen and measured for it,
// so that a locale whose language another font serves changes nothing.
inline constexpr const char* kTextLanguage = "ru";

// The font as the backend is asked to draw it: the classic Windows faces
// stand in for by the free ones the set-up installs, in the program's
// language.
TextFont DescribeFont(const TFont& font);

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

// Decodes a compiled-in image resource; raises Exception when it cannot.
DecodedImage LoadResourceImage(const std::string& path);
