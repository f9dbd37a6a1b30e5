#include "TPropValue.h"

#include "Exceptions.h"

// Reads a stored value as one expected type, raising EReadError when its kind differs; nothing is
// converted between kinds.
int TPropValue::AsInt() const {
  if (kind != Kind::Integer) throw EReadError("integer value expected");
  return static_cast<int>(integer);
}

bool TPropValue::AsBool() const {
  // These two spellings of each word are accepted; TRUE, a quoted 'True' or the number 1 raises.
  if (kind == Kind::Ident && (text == "True" || text == "true")) return true;
  if (kind == Kind::Ident && (text == "False" || text == "false")) return false;
  throw EReadError("boolean value expected");
}

const std::string& TPropValue::AsString() const {
  if (kind != Kind::String) throw EReadError("string value expected");
  return text;
}

const std::string& TPropValue::AsIdent() const {
  if (kind != Kind::Ident) throw EReadError("identifier expected");
  return text;
}
