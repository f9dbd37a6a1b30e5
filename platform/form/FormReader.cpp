/*
 * Builds a form from its parsed description, depth first. Each child is created, named, given its
 * parent, bound to its published field and then given its properties, before its own children are
 * read. Loaded runs after the whole tree exists, on the root's components first and on the root
 * last.
 */
#include "FormReader.h"

#include "TControl.h"

void TReader::ReadRoot(const TObjectDescription& description) {
  // The description must be for exactly this class; a base class's name is refused too.
  if (description.className != root_.ClassName()) {
    throw FormDescriptionError(description.line, "description is of class " + description.className + ", not " +
                                                     root_.ClassName());
  }
  root_.SetName(description.name);
  ApplyProperties(root_, description);
  for (const TObjectDescription& child : description.children) ReadChild(root_, child);
  for (TComponent* component : root_.Components()) component->Loaded();
  root_.Loaded();
}

void TReader::ReadChild(TComponent& parent, const TObjectDescription& description) {
  const ComponentClass* componentClass = FindClass(description.className);
  if (!componentClass || !componentClass->Create()) {
    throw FormDescriptionError(description.line, "class " + description.className + " not found");
  }
  // The factory gets the root at every depth, not the parent; nesting decides only what SetParent
  // receives.
  TComponent* component = componentClass->Create()(&root_);
  component->SetName(description.name);
  if (auto* control = dynamic_cast<TControl*>(component)) {
    auto* container = dynamic_cast<TWinControl*>(&parent);
    if (!container) throw FormDescriptionError(description.line, description.name + " has no window to live in");
    control->SetParent(container);
  }
  // A name without a published field passes; a field of another class stops the reading.
  if (!published_.BindField(description.name, component)) {
    throw FormDescriptionError(description.line,
                               "field " + description.name + " is of another class than " + component->ClassName());
  }
  ApplyProperties(*component, description);
  for (const TObjectDescription& child : description.children) ReadChild(*component, child);
}

void TReader::ApplyProperties(TComponent& component, const TObjectDescription& description) {
  for (const TPropertyDescription& property : description.properties) {
    bool known = false;
    try {
      known = component.SetProperty(property.name, property.value, published_);
    } catch (const EReadError& error) {
      // Setters know neither line nor component, so their message is wrapped with both.
      throw FormDescriptionError(property.line, description.name + "." + property.name + ": " + error.what());
    }
    if (!known) {
      throw FormDescriptionError(property.line, description.name + "." + property.name + ": property does not exist");
    }
  }
}
