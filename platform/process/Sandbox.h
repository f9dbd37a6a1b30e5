// Whether the engine's web processes run in a sandbox. The sandbox needs
// bubblewrap and the namespaces it builds, which some containers allow
// neither of; a trial run tells, and the program's folder, which the sandbox
// must show, decides the rest.
#pragma once

#include <chrono>
#include <string>
#include <vector>

inline constexpr const char* kBubblewrap = "/usr/bin/bwrap";

// The trial: bubblewrap builds the namespaces the sandbox uses, then runs a
// program that does nothing.
std::vector<std::string> SandboxTrialCommand();

// A trial that has not ended by then counts as failed.
inline constexpr std::chrono::seconds kSandboxTrialTime{5};

enum class SandboxTrial {
  Passed,
  // It ran and ended with a failure.
  Failed,
  // It had not ended in time, and was ended.
  TooSlow,
  // bubblewrap is not there to try.
  NotInstalled,
  // bubblewrap is there but could not be started.
  NotStarted,
};

struct SandboxDecision {
  bool Sandbox = false;
  // What the user is told when pages run without one; empty with one.
  std::string Why;
};

// The sandbox is used when the trial passed and the program's folder can be
// shown in it: a folder whose name is not UTF-8 is reached through this
// process's descriptors, which the sandbox hides.
SandboxDecision DecideSandbox(SandboxTrial trial, const std::string& programFolder);
