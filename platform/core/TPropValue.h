// A value read from a stored form description.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TPropValue {
  enum class Kind { Integer, Float, String, Ident, Set, Binary };
  Kind kind = Kind::Integer;
  std::int64_t integer = 0;
  double real = 0;
  std::string text;                  // String (8-bit, as stored) or Ident
  std::vector<std::string> items;    // Set
  std::vector<std::uint8_t> bytes;   // Binary

  int AsInt() const;
  bool AsBool() const;
  const std::string& AsString() const;
  const std::string& AsIdent() const;
};
