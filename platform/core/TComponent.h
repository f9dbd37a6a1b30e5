#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TObject.h"
#include "TPropValue.h"

class ComponentClass;
class PublishedMembers;

// A named object with an owner. The owner frees what it owns, in reverse
// order of creation, when it is destroyed itself.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  std::string ClassName() const override { return "TComponent"; }

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  TComponent* Owner() const { return owner_; }
  const std::vector<TComponent*>& Components() const { return components_; }
  TComponent* FindComponent(const std::string& name) const;

  // The class with the properties a stored description may set; each class
  // that adds properties has one of its own.
  static const ComponentClass& StaticClass();
  virtual const ComponentClass& ClassType() const { return StaticClass(); }
  // Applies one property of a stored description; false when the class has
  // no such property.
  bool SetProperty(const std::string& name, const TPropValue& value, const PublishedMembers& handlers);
  // Called once the whole description of the owning form has been applied.
  virtual void Loaded() {}

 private:
  void RemoveComponent(TComponent* component);

  TComponent* owner_;
  std::string name_;
  std::vector<TComponent*> components_;
};
