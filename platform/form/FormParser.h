// The textual form description: objects with a name and a class, their
// properties in stored order and the objects nested in them. Reading the
// text needs nothing of the framework; applying it is the form reader's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Exceptions.h"
#include "TPropValue.h"

struct TPropertyDescription {
  std::string name;
  TPropValue value;
  int line = 0;
};

struct TObjectDescription {
  std::string name;
  std::string className;
  int line = 0;
  std::vector<TPropertyDescription> properties;
  std::vector<TObjectDescription> children;
};

// Parses the text; raises EReadError with the line number on bad syntax.
TObjectDescription ParseFormDescription(std::string_view text);

// The error for something wrong at a line of a description.
EReadError FormDescriptionError(int line, const std::string& what);
