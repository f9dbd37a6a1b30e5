// The processes a test starts: each in a process group of its own, ended
// with the group, optionally with a /tmp of its own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace screen {

// A /tmp of a process's own: the folder is mounted over /tmp for it and all it
// starts, with the named entries of the real /tmp mounted into it, so that
// whatever it leaves in /tmp is found in the folder.
struct PrivateTmp {
  std::filesystem::path folder;  // none: /tmp stays as it is
  std::vector<std::string> kept;
  // Further files mounted over others for it (from, onto).
  std::vector<std::pair<std::string, std::string>> over;
  // Whether mount namespaces can be made here (they need root).
  static bool Possible();
};

// A child process in a process group of its own, ended with the group.
class Process {
 public:
  // cwd: the working folder the process starts in; the test's own when empty.
  Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          const std::string& stderrPath = "", const std::filesystem::path& cwd = {},
          const PrivateTmp* privateTmp = nullptr);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t Pid() const { return pid_; }
  // The exit status once the process has ended within the timeout.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  bool Running();
  void Kill();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace screen
