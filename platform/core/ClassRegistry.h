// Component classes by name, each with the properties that a stored form
// description may set on it. A control describes its class where it is
// defined and registers it there, so the reader of descriptions needs to know
// no control of its own.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "Exceptions.h"
#include "TPropValue.h"
#include "Types.h"

class PublishedMembers;
class TComponent;

class ComponentClass {
 public:
  using Factory = TComponent* (*)(TComponent* owner);
  using Setter = std::function<void(TComponent&, const TPropValue&, const PublishedMembers&)>;

  // A class without a factory cannot be created by a description (the form
  // itself, and the bases of controls).
  ComponentClass(std::string name, const ComponentClass* base, Factory create = nullptr)
      : name_(std::move(name)), base_(base), create_(create) {}

  const std::string& Name() const { return name_; }
  Factory Create() const { return create_; }

  // A property of instances of Class: set(instance, value).
  template <class Class, class Set>
  ComponentClass& Property(const std::string& name, Set set) {
    setters_[name] = [set](TComponent& c, const TPropValue& v, const PublishedMembers&) { set(static_cast<Class&>(c), v); };
    return *this;
  }
  // An event property: set(instance, value, handlers), where handlers are
  // those the form being read publishes.
  template <class Class, class Set>
  ComponentClass& Event(const std::string& name, Set set) {
    setters_[name] = [set](TComponent& c, const TPropValue& v, const PublishedMembers& m) {
      set(static_cast<Class&>(c), v, m);
    };
    return *this;
  }

  // The setter of the property in this class or the nearest base that has
  // it; null when none has.
  const Setter* FindProperty(const std::string& name) const {
    for (const ComponentClass* c = this; c; c = c->base_) {
      if (auto it = c->setters_.find(name); it != c->setters_.end()) return &it->second;
    }
    return nullptr;
  }

 private:
  std::string name_;
  const ComponentClass* base_;
  Factory create_;
  std::map<std::string, Setter> setters_;
};

// Makes the class known by its name; returns true so that it can initialise
// a static flag where the class is defined.
bool RegisterClass(const ComponentClass& componentClass);
// The registered class of that name, or null.
const ComponentClass* FindClass(const std::string& name);

// The value of an identifier property among the names it may take.
template <class Value>
Value IdentValue(const TPropValue& value, std::initializer_list<std::pair<const char*, Value>> names,
                 const char* what) {
  for (const auto& [name, v] : names) {
    if (value.AsIdent() == name) return v;
  }
  throw EReadError(std::string("unknown ") + what + " " + value.text);
}
