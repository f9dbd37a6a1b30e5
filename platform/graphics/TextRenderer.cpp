/*
 * Passes text and picture work on to the current backend. Measuring, text height and drawing each
 * go through DescribeFont, so that a text is measured with the same face, size and language it is
 * drawn with.
 */
#include "TextRenderer.h"

#include <cstdlib>

#include "Backend.h"

namespace {

// Faces that stand in for the classic Windows ones.
std::string FaceFor(const std::string& name) {
  // The match is exact, case included; other names reach the backend unchanged.
  if (name == "MS Sans Serif" || name == "Microsoft Sans Serif" || name == "Tahoma") return "DejaVu Sans";
  return name;
}

}  // namespace

TextFont DescribeFont(const TFont& font) {
  TextFont described;
  described.Face = FaceFor(font.Name);
  // The sign is dropped: -11 and 11 both ask for 11 pixels.
  described.PixelSize = std::abs(font.Height);
  described.Color = font.Color;
  described.Bold = (font.Style & fsBold) != 0;
  described.Italic = (font.Style & fsItalic) != 0;
  described.Underline = (font.Style & fsUnderline) != 0;
  described.StrikeOut = (font.Style & fsStrikeOut) != 0;
  described.Language = kTextLanguage;
  return described;
}

TTextSize MeasureText(const TFont& font, const std::string& utf8) {
  return CurrentBackend().MeasureText(DescribeFont(font), utf8);
}

int FontTextHeight(const TFont& font) { return CurrentBackend().FontTextHeight(DescribeFont(font)); }

void RenderText(const PixelView& target, const TRect& clip, int x, int y, const TFont& font,
                const std::string& utf8, int scale) {
  // With an empty clip or surface no pixel could change, so the backend is not asked.
  if (clip.IsEmpty() || target.Width == 0 || target.Height == 0) return;
  CurrentBackend().DrawText(target, clip, x, y, DescribeFont(font), utf8, scale);
}

DecodedImage LoadResourceImage(const std::string& path) { return CurrentBackend().DecodeResourceImage(path); }
