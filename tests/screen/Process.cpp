#include "Process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "Waiting.h"

namespace screen {

namespace {

std::optional<int> Decode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

}  // namespace

bool PrivateTmp::Possible() {
  static const bool possible = [] {
    const pid_t trial = fork();
    if (trial < 0) return false;
    // Everything the private /tmp takes: a mount namespace of its own, whose
    // mounts do not go back out (which fails where / is no mount point, as
    // in a plain chroot), and a mount over /tmp.
    if (trial == 0) {
      _exit(unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) == 0 &&
                    mount("/tmp", "/tmp", nullptr, MS_BIND, nullptr) == 0
                ? 0
                : 1);
    }
    int status = 0;
    waitpid(trial, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }();
  return possible;
}

Process::Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 const std::string& stderrPath, const std::filesystem::path& cwd, const PrivateTmp* privateTmp) {
  // Made before the fork: the child only makes system calls with them.
  std::vector<std::pair<std::string, std::string>> binds;
  if (privateTmp && !privateTmp->folder.empty()) {
    for (const std::string& name : privateTmp->kept) {
      std::filesystem::create_directories(privateTmp->folder / name);
      binds.emplace_back("/tmp/" + name, (privateTmp->folder / name).string());
    }
    binds.emplace_back(privateTmp->folder.string(), "/tmp");
  }
  if (privateTmp) binds.insert(binds.end(), privateTmp->over.begin(), privateTmp->over.end());
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    setpgid(0, 0);
    if (privateTmp) {
      // Mounts from outside still reach in; those made here stay here.
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0) _exit(125);
      for (const auto& [from, to] : binds) {
        if (mount(from.c_str(), to.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) _exit(125);
      }
    }
    clearenv();
    for (const auto& [key, value] : env) setenv(key.c_str(), value.c_str(), 1);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    if (!stderrPath.empty()) {
      const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, STDERR_FILENO);
    }
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  setpgid(pid_, pid_);
}

Process::~Process() { Kill(); }

std::optional<int> Process::Wait(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  WaitUntil(
      [this] {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = Decode(status);
        return status_.has_value();
      },
      timeout);
  return status_;
}

bool Process::Running() { return !Wait(0ms).has_value(); }

void Process::Kill() {
  if (pid_ <= 0) return;
  if (!status_) {
    kill(-pid_, SIGTERM);
    if (!Wait(3s)) {
      kill(-pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      status_ = Decode(status);
    }
  }
  // Whatever else the process started in its group goes with it.
  kill(-pid_, SIGKILL);
}

}  // namespace screen
