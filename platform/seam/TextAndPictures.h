// Text on pixel surfaces and the pictures compiled into the program, as the
// framework asks the toolkit for them: the framework has chosen the face and
// the language; the toolkit measures, draws and decodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Types.h"

// A font as the toolkit is to draw it.
struct TextFont {
  // The face to ask the font system for, already chosen by the framework.
  std::string Face;
  // The character height in pixels without internal leading.
  int PixelSize = 11;
  TColor Color = clBlack;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  // The language of the text (an ISO 639 code), for which the face is
  // picked and measured whatever the user's locale.
  std::string Language;
  friend bool operator==(const TextFont&, const TextFont&) = default;
};

struct TTextSize {
  int Width = 0;
  int Height = 0;
  friend bool operator==(const TTextSize&, const TTextSize&) = default;
};

struct DecodedImage {
  int Width = 0;
  int Height = 0;
  // Row by row, 0x00RRGGBB.
  std::vector<std::uint32_t> Pixels;
};
