#include "GtkMemoryWatch.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The children of the process, as the kernel lists them for each thread.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code ignored;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
    std::ifstream list(task.path() / "children");
    for (pid_t child = 0; list >> child;) children.push_back(child);
  }
  return children;
}

bool IsWebProcess(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  // The kernel keeps 15 characters of the name.
  return name.rfind("WebKitWebProces", 0) == 0;
}

std::size_t ResidentBytes(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  std::size_t size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

void Watch(std::size_t cap, std::chrono::milliseconds every) {
  for (;;) {
    std::vector<pid_t> below = ChildrenOf(getpid());
    for (std::size_t i = 0; i < below.size(); ++i) {
      const pid_t pid = below[i];
      if (IsWebProcess(pid)) {
        // Ended like any other death of a web process: the view restarts it.
        if (ResidentBytes(pid) >= cap) kill(pid, SIGKILL);
        continue;
      }
      // The sandbox's own processes, between this one and its web processes.
      for (pid_t child : ChildrenOf(pid)) below.push_back(child);
    }
    std::this_thread::sleep_for(every);
  }
}

}  // namespace

void WatchWebProcessMemory(std::size_t capBytes, std::chrono::milliseconds every) {
  static const bool started = [&] {
    std::thread(Watch, capBytes, every).detach();
    return true;
  }();
  (void)started;
}
