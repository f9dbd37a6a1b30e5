// What /proc tells of the processes running.
#pragma once

#include <sys/types.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace screen {

// What /proc tells of a process; nullopt once it is gone.
struct ProcessInfo {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;
  char state = 0;
  std::string name;
  unsigned long long cpuTicks = 0;  // user and system time, in clock ticks
  unsigned long long startTicks = 0;  // since boot: tells a process from a later one with its id
};
std::optional<ProcessInfo> ProcessState(pid_t pid);
std::vector<ProcessInfo> AllProcesses();
// Those of the processes that are below the given one.
std::vector<ProcessInfo> Offspring(const std::vector<ProcessInfo>& all, pid_t root);
// Every process below the given one, with its command name.
std::vector<std::pair<pid_t, std::string>> Descendants(pid_t root);
// The process and every process below it: a program's windows and
// accessible objects may be those of a process it started (the reader's are
// those of its supervisor's child).
std::set<long> ProcessAndBelow(pid_t root);

// Holds a process and every process below it stopped (SIGSTOP) while it
// lasts, and lets them go on (SIGCONT) when it ends: input given meanwhile
// is all there before the program can see any of it.
class ProcessesHeld {
 public:
  explicit ProcessesHeld(pid_t root);
  ~ProcessesHeld();
  ProcessesHeld(const ProcessesHeld&) = delete;
  ProcessesHeld& operator=(const ProcessesHeld&) = delete;

 private:
  std::set<long> held_;
};

}  // namespace screen
