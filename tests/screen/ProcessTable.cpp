/*
 * Reads process records from /proc and builds process trees out of them. AllProcesses takes one
 * ProcessInfo per numeric entry through ProcessState, Offspring walks such a list down from a root
 * by parent ids, and Descendants and ProcessAndBelow each take a fresh list and reduce it. The
 * entries are read one after another, so processes can start or end in between and the list is no
 * single moment's picture.
 */
#include "ProcessTable.h"

#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace screen {

std::optional<ProcessInfo> ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return std::nullopt;
  // The name may itself hold blanks and parentheses, so it ends at the last closing one: "12 (a)
  // b) S 1" gives the name "a) b".
  const auto open = stat.find('('), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 2 > stat.size()) return std::nullopt;
  ProcessInfo info;
  info.pid = pid;
  info.name = stat.substr(open + 1, close - open - 1);
  // The fields after the name, from the third on: state, parent, group, ...
  std::istringstream rest(stat.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  // fields[n] is field n + 3 of the line, and index 19, the start time, is the highest read below.
  if (fields.size() < 20) return std::nullopt;
  info.state = fields[0][0];
  info.parent = std::stoi(fields[1]);
  info.group = std::stoi(fields[2]);
  info.cpuTicks = std::stoull(fields[11]) + std::stoull(fields[12]);
  info.startTicks = std::stoull(fields[19]);
  return info;
}

std::vector<ProcessInfo> AllProcesses() {
  std::vector<ProcessInfo> all;
  std::error_code e;
  for (std::filesystem::directory_iterator it("/proc", e), end; !e && it != end; it.increment(e)) {
    const std::string name = it->path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (auto info = ProcessState(std::stoi(name))) all.push_back(*info);
  }
  return all;
}

// The root itself is not in the result. A process whose parent has ended hangs below another
// parent and is not found here.
std::vector<ProcessInfo> Offspring(const std::vector<ProcessInfo>& all, pid_t root) {
  std::vector<ProcessInfo> out;
  std::vector<pid_t> frontier{root};
  while (!frontier.empty()) {
    const pid_t p = frontier.back();
    frontier.pop_back();
    for (const ProcessInfo& info : all) {
      if (info.parent == p) {
        out.push_back(info);
        frontier.push_back(info.pid);
      }
    }
  }
  return out;
}


std::vector<std::pair<pid_t, std::string>> Descendants(pid_t root) {
  std::vector<std::pair<pid_t, std::string>> out;
  for (const ProcessInfo& info : Offspring(AllProcesses(), root)) out.emplace_back(info.pid, info.name);
  return out;
}

std::set<long> ProcessAndBelow(pid_t root) {
  std::set<long> out{root};
  for (const auto& [pid, name] : Descendants(root)) out.insert(pid);
  return out;
}

ProcessesHeld::ProcessesHeld(pid_t root) {
  // A process that ends before it is stopped needs no hold.
  for (long pid : ProcessAndBelow(root)) {
    // Only processes that took the stop are remembered, so the destructor continues no others.
    if (kill(static_cast<pid_t>(pid), SIGSTOP) == 0) held_.insert(pid);
  }
}

ProcessesHeld::~ProcessesHeld() {
  for (long pid : held_) kill(static_cast<pid_t>(pid), SIGCONT);
}

}  // namespace screen
