#pragma once

#include <string>

#include "Types.h"

enum TFontStyle : unsigned { fsBold = 1u << 0, fsItalic = 1u << 1, fsUnderline = 1u << 2, fsStrikeOut = 1u << 3 };
using TFontStyles = unsigned;

// A font as a control asks for it. A negative height is the character height
// in pixels without internal leading.
struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = -11;
  TColor Color = clWindowText;
  TFontStyles Style = 0;
  friend bool operator==(const TFont&, const TFont&) = default;
};

struct TPropValue;

// The colour of a stored value: a number or one of the named colours.
TColor ColorFromValue(const TPropValue& value);
// Applies a stored "Font.<sub>" property; false when sub is not a font property.
bool SetFontProperty(TFont& font, const std::string& sub, const TPropValue& value);
