// Reads a stored form description (the textual object/property/end format)
// and applies it to a form: properties in stored order, children created by
// class name, fields and event handlers bound by name.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TPropValue.h"
#include "Types.h"

class TComponent;
class TCustomForm;

struct TObjectDescription {
  std::string name;
  std::string className;
  std::vector<std::pair<std::string, TPropValue>> properties;
  std::vector<TObjectDescription> children;
};

// Parses the text; raises EReadError with the line number on bad syntax.
TObjectDescription ParseFormDescription(std::string_view text);

class TReader {
 public:
  explicit TReader(TCustomForm& root) : root_(root) {}

  // Applies the description to the root form and creates its children.
  void ReadRoot(const TObjectDescription& description);

  // Handlers published by the root form, looked up by name for event
  // properties; raise EReadError when missing or of another event type.
  TNotifyEvent NotifyMethod(const TPropValue& value) const;
  TMouseEvent MouseMethod(const TPropValue& value) const;
  TCloseEvent CloseMethod(const TPropValue& value) const;

 private:
  void ApplyProperties(TComponent& component, const TObjectDescription& description);
  void ReadChild(TComponent& parent, const TObjectDescription& description);

  TCustomForm& root_;
};
