/*
 * Turns stored property values into font settings. SetFontProperty picks the field by the
 * sub-property's name and leaves colours to ColorFromValue. A value that names no known colour or
 * style raises EReadError, while an unknown sub-property only returns false, so that the caller
 * decides what it means.
 */
#include "TFont.h"

#include "Exceptions.h"
#include "TPropValue.h"

TColor ColorFromValue(const TPropValue& value) {
  if (value.kind == TPropValue::Kind::Integer) return value.AsInt();
  static const std::pair<const char*, TColor> names[] = {
      {"clBlack", clBlack},           {"clWhite", clWhite},         {"clWindowText", clWindowText},
      {"clBtnFace", clBtnFace},       {"clBtnHighlight", clBtnHighlight},
      {"clBtnShadow", clBtnShadow}};
  for (const auto& [name, color] : names) {
    if (value.AsIdent() == name) return color;
  }
  throw EReadError("unknown colour " + value.text);
}

bool SetFontProperty(TFont& font, const std::string& sub, const TPropValue& value) {
  if (sub == "Charset") {
    value.AsIdent();  // the program's texts carry their own code page
  } else if (sub == "Color") {
    font.Color = ColorFromValue(value);
  } else if (sub == "Height") {
    font.Height = value.AsInt();
  } else if (sub == "Name") {
    font.Name = value.AsString();
  } else if (sub == "Style") {
    if (value.kind != TPropValue::Kind::Set) throw EReadError("Font.Style: set expected");
    // Cleared first, so that the stored set replaces the old style instead of adding to it: fsBold
    // and fsItalic give 1 | 2 = 3, an empty set gives 0.
    font.Style = 0;
    for (const std::string& item : value.items) {
      if (item == "fsBold") font.Style |= fsBold;
      else if (item == "fsItalic") font.Style |= fsItalic;
      else if (item == "fsUnderline") font.Style |= fsUnderline;
      else if (item == "fsStrikeOut") font.Style |= fsStrikeOut;
      else throw EReadError("unknown font style " + item);
    }
  } else {
    return false;
  }
  return true;
}
