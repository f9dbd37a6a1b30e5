/*
 * Keeps a map from class names to class descriptions.
 */
#include "ClassRegistry.h"

namespace {

// Built on first call, because other files register classes during their static initialisation.
std::map<std::string, const ComponentClass*>& Registry() {
  static std::map<std::string, const ComponentClass*> registry;
  return registry;
}

}  // namespace

bool RegisterClass(const ComponentClass& componentClass) {
  Registry()[componentClass.Name()] = &componentClass;
  return true;
}

const ComponentClass* FindClass(const std::string& name) {
  const auto it = Registry().find(name);
  return it == Registry().end() ? nullptr : it->second;
}
