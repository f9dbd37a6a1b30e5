/*
 * Gives the command for the sandbox trial and turns the trial's outcome into a yes, or a no with
 * its reason. The folder's name is looked at only once the trial has passed.
 */
#include "Sandbox.h"

#include <glib.h>

std::vector<std::string> SandboxTrialCommand() {
  return {kBubblewrap,     "--ro-bind",          "/", "/", "--unshare-pid", "--unshare-ipc", "--unshare-uts",
          "--unshare-user-try", "--die-with-parent", "/bin/true"};
}

SandboxDecision DecideSandbox(SandboxTrial trial, const std::string& programFolder) {
  switch (trial) {
    case SandboxTrial::NotInstalled:
      return {false, "bubblewrap is not installed"};
    case SandboxTrial::NotStarted:
      return {false, "bubblewrap could not be started"};
    case SandboxTrial::TooSlow:
      return {false, "bubblewrap did not finish a trial run in time"};
    case SandboxTrial::Failed:
      return {false, "bubblewrap cannot make one here (its trial run failed; user namespaces may be off)"};
    case SandboxTrial::Passed:
      break;
  }
  // The length is given, so a zero byte within the name makes it invalid too, rather than ending
  // the check early.
  if (!g_utf8_validate(programFolder.data(), static_cast<gssize>(programFolder.size()), nullptr)) {
    return {false, "the program's folder name is not UTF-8"};
  }
  return {true, {}};
}
