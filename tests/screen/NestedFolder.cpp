/*
 * Creates a uniquely named folder tree under /tmp for one nested compositor, and removes it when
 * the object goes.
 */
#include "NestedFolder.h"

#include <stdlib.h>

#include <stdexcept>

#include "Harness.h"

namespace screen {

NestedFolder::NestedFolder(const std::string& name) : name_(name) {
  std::string pattern = "/tmp/marvo-" + name + "-XXXXXX";
  // mkdtemp fills in the X's within the string itself, so the pattern then holds the real path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  std::filesystem::create_directories(Runtime());
  std::filesystem::permissions(Runtime(), std::filesystem::perms::owner_all);
  std::filesystem::create_directories(Home());
}

NestedFolder::~NestedFolder() {
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string NestedFolder::Log() const { return ReadFile(LogFile()); }

std::map<std::string, std::string> NestedFolder::WaylandClient(const std::string& socket) const {
  return {{"XDG_RUNTIME_DIR", Runtime().string()}, {"WAYLAND_DISPLAY", socket}};
}

}  // namespace screen
