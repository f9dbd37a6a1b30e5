#include "Supervisor.h"

#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "OwnFiles.h"
#include "PrivateFolders.h"
#include "SessionBus.h"

namespace {

using Clock = std::chrono::steady_clock;

// What the reader says to the supervisor.
constexpr const char* kAskForFolder = "folder";
constexpr const char* kSayShown = "shown";
constexpr const char* kSayFailed = "failed:";
// The longest request, a failure's reason included.
constexpr std::size_t kLongestRequest = 2048;

// In the reader: its end of the socket to the launcher, and of the one to
// the supervisor.
int launcherSocket = -1;
int supervisorSocket = -1;
// In the reader: the start before it failed before its page showed.
bool afterAStartThatShowedNothing = false;

// The longest address handed over.
constexpr std::size_t kLongestAddress = 64 * 1024;
// How long the reader has to end after it was asked to, before it is made to.
constexpr auto kTimeToEnd = std::chrono::milliseconds(2000);

sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int number : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&set, number);
  return set;
}

int StatusToExitWith(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

// This process's own children, as the kernel lists them: the process is
// single-threaded, so its one thread's list is all of them. A child that
// has not been waited for keeps its number, so none of these can be another
// process's by the time it is signalled.
std::vector<pid_t> OwnChildren() {
  std::vector<pid_t> out;
  const std::string path = "/proc/self/task/" + std::to_string(getpid()) + "/children";
  std::ifstream list(path);
  for (pid_t pid = 0; list >> pid;) out.push_back(pid);
  return out;
}

// Ends everything below this process but the reader, which has ended and
// is not yet waited for, so that its process number stays its own: its
// children, then what they leave behind, which comes to this process as
// they go, until nothing else is left.
void EndEverythingBelowBut(pid_t reader) {
  for (int round = 0; round < 100; ++round) {
    std::vector<pid_t> children = OwnChildren();
    std::erase(children, reader);
    if (children.empty()) break;
    for (pid_t child : children) kill(child, SIGKILL);
    for (pid_t child : children) waitpid(child, nullptr, 0);
  }
}

// Waits for what has ended below this process, the reader aside: true once
// the reader has ended, which is left for the caller to wait for.
bool ReaderEnded(pid_t reader) {
  for (;;) {
    siginfo_t info{};
    if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) return false;
    if (info.si_pid == reader) return true;
    waitpid(info.si_pid, nullptr, 0);
  }
}

// Every process below this one: its children and theirs, as the kernel
// lists each thread's children.
std::vector<pid_t> EverythingBelow() {
  std::vector<pid_t> out = OwnChildren();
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

// Temporary folders made for the reader on its asking; each goes when the
// reader that asked has ended.
class ScratchFolders {
 public:
  ScratchFolders() = default;
  ScratchFolders(const ScratchFolders&) = delete;
  ScratchFolders& operator=(const ScratchFolders&) = delete;
  ~ScratchFolders() { RemoveAll(); }

  // Answers a request for a folder on the socket: its path, or nothing.
  void Answer(int socket) {
    std::string path;
    if (char* made = g_dir_make_tmp("marvo-viewer-XXXXXX", nullptr)) {
      path = made;
      g_free(made);
      if (const auto identity = IdentityOf(path)) made_.emplace_back(path, *identity);
    }
    send(socket, path.data(), path.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  void RemoveAll() {
    for (const auto& [path, identity] : made_) {
      std::error_code ignored;
      if (IdentityOf(path) == identity) std::filesystem::remove_all(path, ignored);
    }
    made_.clear();
  }

 private:
  std::vector<std::pair<std::filesystem::path, FileIdentity>> made_;
};

// Runs the reader, anew after the engine's fatal error; returns the status
// the program exits with.
int Supervise(const std::function<int()>& reader, const std::function<void(const std::string&)>& sayCannotStart,
              int socket, const sigset_t& readerSignals, FreshStarts starts) {
  prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  // Should the launcher be ended outright, the program ends with it.
  prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0);
  const sigset_t handled = HandledSignals();
  const int signals = signalfd(-1, &handled, SFD_CLOEXEC);
  // Wherever the toolkit and the engine would write, there is a folder they
  // may write to; it is this process's, and goes when it ends.
  UsePrivateFoldersWhereNeeded();
  KeepMediaRegistryInMemory();
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::optional<RuntimeFolderTidy> runtimeFolder;
  if (runtime && *runtime) runtimeFolder.emplace(runtime);
  ScratchFolders scratch;
  int status = 0;
  // Why the engine failed last; once no fresh start is left, the child
  // started next only says so.
  std::string reason;
  bool cannotStart = false;
  bool showedNothing = false;
  for (;;) {
    // When this reader first showed its page.
    std::optional<Clock::time_point> shown;
    int requests[2] = {-1, -1};
    socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, requests);
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
      close(signals);
      close(requests[0]);
      sigprocmask(SIG_SETMASK, &readerSignals, nullptr);
      prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0);
      launcherSocket = socket;
      supervisorSocket = requests[1];
      afterAStartThatShowedNothing = showedNothing;
      if (!cannotStart) std::exit(reader());
      sayCannotStart(reason);
      std::exit(kEngineCannotStartStatus);
    }
    close(requests[1]);
    const auto readRequests = [&] {
      std::string request(kLongestRequest, '\0');
      for (;;) {
        const ssize_t got = recv(requests[0], request.data(), request.size(), MSG_DONTWAIT);
        if (got <= 0) return;
        const std::string said = request.substr(0, static_cast<std::size_t>(got));
        if (said == kAskForFolder) scratch.Answer(requests[0]);
        if (said == kSayShown && !shown) shown = Clock::now();
        if (said.rfind(kSayFailed, 0) == 0) reason = said.substr(std::strlen(kSayFailed));
      }
    };
    // Once asked to end, the reader has a while to do so before it is made to.
    bool asked = false, forced = false;
    Clock::time_point endBy{};
    while (!ReaderEnded(child)) {
      int wait = -1;
      if (asked && !forced) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(endBy - Clock::now()).count();
        wait = static_cast<int>(std::max<long>(0, left));
      }
      const int note = runtimeFolder ? runtimeFolder->MillisecondsToNote() : -1;
      if (note >= 0 && (wait < 0 || note < wait)) wait = note;
      pollfd ready[3] = {{signals, POLLIN, 0},
                         {requests[0], POLLIN, 0},
                         {runtimeFolder ? runtimeFolder->Changes() : -1, POLLIN, 0}};
      poll(ready, 3, wait);
      if (asked && !forced && Clock::now() >= endBy) {
        kill(child, SIGKILL);
        forced = true;
      }
      if (ready[1].revents & POLLIN) readRequests();
      if (runtimeFolder) {
        if (ready[2].revents & POLLIN) runtimeFolder->ReadChanges();
        runtimeFolder->NoteIfDue(EverythingBelow);
      }
      signalfd_siginfo info{};
      while (ready[0].revents & POLLIN && read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo != SIGCHLD) {
          if (!asked) endBy = Clock::now() + kTimeToEnd;
          asked = true;
          kill(child, static_cast<int>(info.ssi_signo));
        }
        ready[0].revents = 0;
      }
    }
    // What it said last, just before it ended.
    readRequests();
    close(requests[0]);
    // What the reader's processes hold is noted while they still run; what
    // they leave is removed once they have all ended, before the reader is
    // waited for.
    if (runtimeFolder) runtimeFolder->NoteHeldBy(EverythingBelow());
    EndEverythingBelowBut(child);
    if (runtimeFolder) runtimeFolder->Tidy(child);
    scratch.RemoveAll();
    waitpid(child, &status, 0);
    // A page shown at all counts as shown, however briefly.
    const auto ran = shown ? std::max(std::chrono::milliseconds(1), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                        Clock::now() - *shown))
                           : std::chrono::milliseconds(0);
    if (cannotStart) return kEngineCannotStartStatus;
    showedNothing = !shown;
    const bool anew = WIFEXITED(status) && WEXITSTATUS(status) == kStartAnewStatus;
    if (!anew || asked) break;
    if (!starts.MayStartAgain(ran)) {
      std::fprintf(stderr, "marvo-viewer: the web engine keeps failing; the reader is not started again\n");
      if (!sayCannotStart) return kEngineCannotStartStatus;
      if (reason.empty()) reason = "the web engine keeps failing";
      cannotStart = true;
      continue;
    }
    // A moment's pause, in which the program may still be asked to end;
    // children ending meanwhile do not cut it short.
    bool endAsked = false;
    for (const auto until = Clock::now() + starts.Pause(); !endAsked && Clock::now() < until;) {
      pollfd ready{signals, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (poll(&ready, 1, static_cast<int>(std::max<long long>(1, left))) <= 0) continue;
      signalfd_siginfo info{};
      if (read(signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
      if (info.ssi_signo == SIGCHLD) {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
      } else {
        endAsked = true;
      }
    }
    if (endAsked) {
      status = 0;  // ended as asked, with no reader running
      break;
    }
  }
  close(signals);
  return StatusToExitWith(status);
}

// Whether this program said there is no session bus, where the desktop named
// none; the programs it starts are told nothing of the kind.
bool saidNoBus = false;

// In the launcher: hands the address to the desktop's program for it, with
// the environment the desktop gave this program.
void Launch(const std::string& uri) {
  GError* error = nullptr;
  GAppLaunchContext* context = g_app_launch_context_new();
  if (saidNoBus) g_app_launch_context_unsetenv(context, "DBUS_SESSION_BUS_ADDRESS");
  const bool launched = g_app_info_launch_default_for_uri(uri.c_str(), context, &error);
  g_object_unref(context);
  if (!launched) {
    std::fprintf(stderr, "marvo-viewer: %s could not be handed over: %s\n", uri.c_str(),
                 error ? error->message : "no program for it");
  }
  if (error) g_error_free(error);
}

}  // namespace

int RunSupervised(const std::function<int()>& reader, const std::function<void(const std::string&)>& sayCannotStart,
                  FreshStarts starts) {
  saidNoBus = SayThereIsNoBusWhereThereIsNone();
  int channel[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) return reader();
  const sigset_t handled = HandledSignals();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &handled, &before);
  const int signals = signalfd(-1, &handled, SFD_CLOEXEC);
  const pid_t supervisor = fork();
  if (supervisor < 0) {
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return reader();
  }
  if (supervisor == 0) {
    close(signals);
    close(channel[0]);
    const int status = Supervise(reader, sayCannotStart, channel[1], before, starts);
    // The supervisor's own folder goes with it; nothing else of the
    // launcher's is its to tidy.
    RestoreEnvironment();
    _exit(status);
  }
  close(channel[1]);
  std::optional<int> ended;
  while (!ended) {
    pollfd ready[2] = {{signals, POLLIN, 0}, {channel[0], POLLIN, 0}};
    if (poll(ready, 2, -1) < 0) continue;
    if (ready[0].revents & POLLIN) {
      signalfd_siginfo info{};
      if (read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info) && info.ssi_signo != SIGCHLD) {
        kill(supervisor, static_cast<int>(info.ssi_signo));
      }
    }
    if (ready[1].revents & POLLIN) {
      std::string uri(kLongestAddress, '\0');
      const ssize_t got = recv(channel[0], uri.data(), uri.size(), 0);
      if (got > 0) {
        uri.resize(static_cast<std::size_t>(got));
        Launch(uri);
      }
    }
    int status = 0;
    if (waitpid(supervisor, &status, WNOHANG) == supervisor) ended = status;
  }
  return StatusToExitWith(*ended);
}

bool HandToDesktop(const std::string& uri) {
  if (launcherSocket < 0 || uri.size() > kLongestAddress) return false;
  return send(launcherSocket, uri.data(), uri.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(uri.size());
}

std::optional<std::string> ScratchFolder() {
  static std::optional<std::string> folder;
  static bool asked = false;
  if (asked) return folder;
  asked = true;
  if (supervisorSocket < 0 ||
      send(supervisorSocket, kAskForFolder, std::strlen(kAskForFolder), MSG_NOSIGNAL) < 0) {
    return folder;
  }
  // The supervisor answers at once; a supervisor that does not is not waited
  // for long.
  pollfd ready{supervisorSocket, POLLIN, 0};
  if (poll(&ready, 1, 5000) != 1) return folder;
  std::string path(4096, '\0');
  const ssize_t got = recv(supervisorSocket, path.data(), path.size(), 0);
  if (got > 0) folder = path.substr(0, static_cast<std::size_t>(got));
  return folder;
}

void SayPageShown() {
  static bool said = false;
  if (said || supervisorSocket < 0) return;
  said = true;
  send(supervisorSocket, kSayShown, std::strlen(kSayShown), MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool StartedAfterAStartThatShowedNothing() { return afterAStartThatShowedNothing; }

void SayEngineFailed(const char* reason) {
  if (supervisorSocket < 0) return;
  char said[kLongestRequest];
  const std::size_t prefix = std::strlen(kSayFailed);
  std::memcpy(said, kSayFailed, prefix);
  std::size_t length = reason ? std::strlen(reason) : 0;
  length = std::min(length, sizeof said - prefix);
  if (length) std::memcpy(said + prefix, reason, length);
  send(supervisorSocket, said, prefix + length, MSG_NOSIGNAL | MSG_DONTWAIT);
}
