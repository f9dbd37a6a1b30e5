/*
 * Keeps the ownership tree of components and gives checked access to parsed property values. A
 * component joins its owner's list when constructed and is deleted with the owner; deleted
 * earlier, it takes itself off that list.
 */
#include "TComponent.h"

#include <algorithm>

#include "Exceptions.h"
#include "FormReader.h"

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  while (!components_.empty()) {
    // The newest child goes first. It is unlisted and loses its owner before deletion, so its
    // destructor does not search this list again.
    TComponent* last = components_.back();
    components_.pop_back();
    last->owner_ = nullptr;
    delete last;
  }
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::RemoveComponent(TComponent* component) {
  components_.erase(std::remove(components_.begin(), components_.end(), component), components_.end());
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  // Searches direct components only, and the first match wins.
  for (TComponent* c : components_) {
    if (c->Name() == name) return c;
  }
  return nullptr;
}

bool TComponent::SetProperty(const std::string& name, const TPropValue& value, TReader&) {
  if (name == "Name") {
    name_ = value.AsString();
    return true;
  }
  // False makes the reader raise an error for an unknown property.
  return false;
}

int TPropValue::AsInt() const {
  // A Float is refused too, not truncated.
  if (kind != Kind::Integer) throw EReadError("integer value expected");
  return static_cast<int>(integer);
}

bool TPropValue::AsBool() const {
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
