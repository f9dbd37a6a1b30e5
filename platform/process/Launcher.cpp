#include "Launcher.h"

#include <gio/gio.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "PrivateFolders.h"
#include "ProcessTree.h"
#include "ReaderLink.h"
#include "Supervision.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kNoteReader = "reader ";
constexpr std::string_view kNoteHeld = "held ";
constexpr std::string_view kNoteMade = "made ";
constexpr std::string_view kNoteTidied = "tidied";

// The launcher's and the supervisor's messages queue in the kernel rather
// than wait: room for a few of the longest addresses while the launcher is
// stopped (the kernel bounds it by net.core.wmem_max).
constexpr int kRoomToQueue = 1024 * 1024;

void MakeRoomToQueue(int socket) { setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &kRoomToQueue, sizeof kRoomToQueue); }

std::optional<SocketPair> QueueingPair() {
  auto pair = SocketPair::Make();
  if (pair) MakeRoomToQueue(pair->other.Get());
  return pair;
}

// Hands the address to the desktop's program for it, with the environment
// the desktop gave this program.
void Launch(const std::string& uri, bool saidNoBus) {
  GError* error = nullptr;
  GAppLaunchContext* context = g_app_launch_context_new();
  if (saidNoBus) g_app_launch_context_unsetenv(context, "DBUS_SESSION_BUS_ADDRESS");
  const bool launched = g_app_info_launch_default_for_uri(uri.c_str(), context, &error);
  g_object_unref(context);
  if (!launched) {
    std::fprintf(stderr, "marvo-viewer: %.200s%s could not be handed over: %s\n", uri.c_str(),
                 uri.size() > 200 ? "..." : "", error ? error->message : "no program for it");
  }
  if (error) g_error_free(error);
}

int MillisecondsUntil(Clock::time_point when) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
  return static_cast<int>(std::max<long long>(0, left));
}

}  // namespace

sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int number : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&set, number);
  return set;
}

void LauncherNotes::Say(const std::string& note) const {
  if (socket_ >= 0) send(socket_, note.data(), note.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}
void LauncherNotes::Reader(pid_t pid) const { Say(std::string(kNoteReader) + std::to_string(pid)); }
void LauncherNotes::Held(const NotedFile& file) const { Say(std::string(kNoteHeld) + ToText(file)); }
void LauncherNotes::Made(const NotedFile& folder) const { Say(std::string(kNoteMade) + ToText(folder)); }
void LauncherNotes::Tidied() const { Say(std::string(kNoteTidied)); }
void LauncherNotes::Close() {
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
}

Launcher::Launcher(const sigset_t& signals, bool saidNoBus)
    : saidNoBus_(saidNoBus),
      signals_(signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK)),
      addresses_(QueueingPair()),
      notes_(QueueingPair()) {
  if (!Ready()) return;
  // What the supervisor would tidy is told from what was in the runtime
  // folder before it started: this is taken first.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (IsUsableFolder(runtime)) runtime_.emplace(runtime);
  // Should the supervisor be killed, what runs below it comes here, so that
  // the reader's process number stays its own until its files are tidied.
  prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
}

Launcher::~Launcher() { prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0); }

int Launcher::LeaveToSupervisor() {
  signals_.Close();
  addresses_->one.Close();
  notes_->one.Close();
  return addresses_->other.Get();
}

int Launcher::Run(pid_t supervisor) {
  addresses_->other.Close();
  notes_->other.Close();
  std::optional<int> ended;
  while (!ended) {
    pollfd ready[3] = {{signals_.Get(), POLLIN, 0}, {addresses_->one.Get(), POLLIN, 0}, {notes_->one.Get(), POLLIN, 0}};
    poll(ready, 3, -1);
    PassSignals(supervisor);
    HandOverAddresses();
    ReadNotes();
    // Should the supervisor have been killed, its reader is this process's
    // child now, and is not waited for before its files are tidied.
    int status = 0;
    if (ReapAllBut(supervisor, reader_) && waitpid(supervisor, &status, 0) == supervisor) ended = status;
  }
  // What was sent before the end is handed over still.
  HandOverAddresses();
  ReadNotes();
  if (WIFSIGNALED(*ended)) TidyInTheSupervisorsPlace();
  return StatusToExitWith(*ended);
}

void Launcher::PassSignals(pid_t to) {
  signalfd_siginfo info{};
  while (read(signals_.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (info.ssi_signo != SIGCHLD && to > 0) kill(to, static_cast<int>(info.ssi_signo));
  }
}

void Launcher::HandOverAddresses() {
  std::string uri(kLongestAddress, '\0');
  for (ssize_t got; (got = recv(addresses_->one.Get(), uri.data(), uri.size(), MSG_DONTWAIT)) > 0;) {
    Launch(uri.substr(0, static_cast<std::size_t>(got)), saidNoBus_);
  }
}

void Launcher::ReadNotes() {
  std::string note(3 * 4096, '\0');
  for (ssize_t got; (got = recv(notes_->one.Get(), note.data(), note.size(), MSG_DONTWAIT)) > 0;) {
    const std::string_view said(note.data(), static_cast<std::size_t>(got));
    if (said.starts_with(kNoteReader)) {
      reader_ = static_cast<pid_t>(std::atoi(std::string(said.substr(kNoteReader.size())).c_str()));
    } else if (said.starts_with(kNoteHeld)) {
      const auto file = NotedFileFromText(std::string(said.substr(kNoteHeld.size())));
      if (file && runtime_) runtime_->Adopt(*file);
    } else if (said.starts_with(kNoteMade)) {
      if (const auto folder = NotedFileFromText(std::string(said.substr(kNoteMade.size())))) made_.push_back(*folder);
    } else if (said == kNoteTidied && runtime_) {
      runtime_->ForgetNotes();
    }
  }
}

// The supervisor was killed: its reader was told to end (its parent's death
// signal) and is now this process's child. Once it has ended, what the
// supervisor would have removed goes: the reader's sandbox notes (its
// process number, not yet waited for, still its own), what it had noted, the
// engine's folders where they were not there before and are empty, and the
// folders it made.
void Launcher::TidyInTheSupervisorsPlace() {
  const bool ours = reader_ > 0 && WaitForTheOrphanedReader();
  if (runtime_) runtime_->Tidy(ours ? std::optional<pid_t>(reader_) : std::nullopt);
  for (const NotedFile& folder : made_) {
    std::error_code ignored;
    if (IdentityOf(folder.path) == folder.identity) std::filesystem::remove_all(folder.path, ignored);
  }
  if (ours) waitpid(reader_, nullptr, WNOHANG);
}

// Waits for the reader as the supervisor would have: the time to end, then
// the time to die once killed. False when it is not this process's child.
bool Launcher::WaitForTheOrphanedReader() {
  siginfo_t info{};
  if (waitid(P_PID, reader_, &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  const EndTimes times;
  auto deadline = Clock::now() + times.toEnd;
  bool killed = false;
  while (!ReapAllBut(reader_)) {
    if (Clock::now() >= deadline) {
      if (killed) break;  // it does not end: its number is still its own
      kill(reader_, SIGKILL);
      killed = true;
      deadline = Clock::now() + times.toDie;
    }
    pollfd ready{signals_.Get(), POLLIN, 0};
    poll(&ready, 1, MillisecondsUntil(deadline));
    PassSignals(0);
    HandOverAddresses();
  }
  return true;
}
