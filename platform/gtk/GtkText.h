// Text with Pango over cairo, and the compiled-in images with GdkPixbuf: what
// the backend carries out for the framework's text and pictures.
#pragma once

#include <string>

#include "TextAndPictures.h"
#include "Types.h"

TTextSize PangoMeasureText(const TextFont& font, const std::string& utf8);
int PangoFontTextHeight(const TextFont& font);
void PangoDrawText(const PixelView& target, const TRect& clip, int x, int y, const TextFont& font,
                   const std::string& utf8, int scale);
DecodedImage PixbufDecodeResourceImage(const std::string& path);
