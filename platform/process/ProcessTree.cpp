/*
 * Reads the kernel's children lists under /proc to find the processes below this one, and reaps or
 * kills from them. The ending loop takes a fresh list of direct children on each pass, so that a
 * process handed up when its parent dies is met on a later one.
 */
#include "ProcessTree.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

std::vector<pid_t> OwnChildren() {
  std::vector<pid_t> out;
  const std::string path = "/proc/self/task/" + std::to_string(getpid()) + "/children";
  std::ifstream list(path);
  for (pid_t pid = 0; list >> pid;) out.push_back(pid);
  return out;
}

std::vector<pid_t> EverythingBelow() {
  std::vector<pid_t> out = OwnChildren();
  // Walked by index because the list grows meanwhile: push_back may move its elements, which would
  // invalidate an iterator.
  for (std::size_t next = 0; next < out.size(); ++next) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(out[next]) + "/task";
    std::error_code e;
    for (std::filesystem::directory_iterator it(tasks, e), end; !e && it != end; it.increment(e)) {
      std::ifstream list(it->path() / "children");
      for (pid_t pid = 0; list >> pid;) out.push_back(pid);
    }
  }
  return out;
}

bool ReapAllBut(pid_t keep, pid_t spare) {
  for (pid_t child : OwnChildren()) {
    if (child != keep && child != spare) waitpid(child, nullptr, WNOHANG);
  }
  siginfo_t info{};
  // WNOWAIT leaves the ended process to be waited for again. While it still runs, waitid also
  // returns 0 but si_pid stays 0, hence the comparison.
  return keep > 0 && waitid(P_PID, keep, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == keep;
}

std::vector<pid_t> EndEverythingBelowBut(pid_t keep, std::chrono::steady_clock::time_point by) {
  std::vector<pid_t> left;
  for (;;) {
    // What has ended is reaped; what has not is told to, again, since new
    // ones keep coming as their parents go.
    ReapAllBut(keep);
    left = OwnChildren();
    std::erase(left, keep);
    if (left.empty() || std::chrono::steady_clock::now() >= by) return left;
    for (pid_t child : left) kill(child, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}
