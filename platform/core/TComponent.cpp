/*
 * Keeps the ownership tree of components and routes stored properties to their setters.
 * Construction appends a component to its owner's list and destruction takes it out again, so both
 * sides of the link change together. SetProperty goes through the virtual ClassType(), so a
 * derived class's own table is the one searched.
 */
#include "TComponent.h"

#include <algorithm>

#include "ClassRegistry.h"

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  while (!components_.empty()) {
    TComponent* last = components_.back();
    components_.pop_back();
    // Cleared first, so that the child's destructor does not call RemoveComponent on the list
    // being emptied here.
    last->owner_ = nullptr;
    delete last;
  }
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::RemoveComponent(TComponent* component) {
  components_.erase(std::remove(components_.begin(), components_.end(), component), components_.end());
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  for (TComponent* c : components_) {
    if (c->Name() == name) return c;
  }
  return nullptr;
}

const ComponentClass& TComponent::StaticClass() {
  static const ComponentClass componentClass = [] {
    ComponentClass c("TComponent", nullptr);
    c.Property<TComponent>("Name", [](TComponent& component, const TPropValue& v) { component.SetName(v.AsString()); });
    return c;
  }();
  return componentClass;
}

bool TComponent::SetProperty(const std::string& name, const TPropValue& value, const PublishedMembers& handlers) {
  const ComponentClass::Setter* set = ClassType().FindProperty(name);
  if (!set) return false;
  (*set)(*this, value, handlers);
  return true;
}
