// The folder a compositor nested in a test's X server keeps everything in:
// its runtime folder, where its sockets lie, its home, its settings and its
// log. Made empty in /tmp, and removed with all it holds when it goes: a
// compositor's process is to be declared after it, so that it has ended
// first, on a failed start as well as at the end.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace screen {

class NestedFolder {
 public:
  // /tmp/marvo-NAME-XXXXXX, whose log is NAME.log.
  explicit NestedFolder(const std::string& name);
  ~NestedFolder();
  NestedFolder(const NestedFolder&) = delete;
  NestedFolder& operator=(const NestedFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Readable by its owner alone, as a session's runtime folder is.
  std::filesystem::path Runtime() const { return path_ / "runtime"; }
  std::filesystem::path Home() const { return path_ / "home"; }
  std::filesystem::path LogFile() const { return path_ / (name_ + ".log"); }
  std::string Log() const;

  // What a Wayland client needs to reach the socket of that name in the
  // runtime folder. Not the socket by its full path: the engine's sandbox
  // lets its web processes reach the compositor only through the runtime
  // folder.
  std::map<std::string, std::string> WaylandClient(const std::string& socket) const;

 private:
  std::string name_;
  std::filesystem::path path_;
};

}  // namespace screen
