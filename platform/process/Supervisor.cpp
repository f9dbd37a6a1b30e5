#include "Supervisor.h"

#include <glib.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "Launcher.h"
#include "OwnFiles.h"
#include "PrivateFolders.h"
#include "ProcessTree.h"
#include "SessionBus.h"

namespace {

using Clock = Supervision::Clock;
using State = Supervision::State;
using Step = Supervision::Step;

struct ReaderPrograms {
  const std::function<int(ReaderLink&)>& reader;
  const std::function<void(ReaderLink&, const std::string&)>& tell;
};

// A folder this process made, with what it was then.
std::optional<NotedFile> MadeFolder(const std::string& path) {
  const auto identity = IdentityOf(path);
  if (!identity) return std::nullopt;
  return NotedFile{path, *identity};
}

void RemoveMadeFolder(const std::optional<NotedFile>& folder) {
  std::error_code ignored;
  if (folder && IdentityOf(folder->path) == folder->identity) std::filesystem::remove_all(folder->path, ignored);
}

// A temporary folder of a reader's own, made before it starts.
std::optional<NotedFile> MakeScratchFolder() {
  char* made = g_dir_make_tmp("marvo-viewer-XXXXXX", nullptr);
  if (!made) return std::nullopt;
  auto folder = MadeFolder(made);
  g_free(made);
  return folder;
}

// The supervisor's process: it carries out what its Supervision decides,
// starting each reader, passing signals on, ending what the reader leaves
// behind and tidying after it.
class SupervisorProcess {
 public:
  SupervisorProcess(const ReaderPrograms& programs, int launcher, int notes, const sigset_t& readerSignals,
                    FreshStarts starts);
  ~SupervisorProcess() { RemoveMadeFolder(child_.scratch); }
  int Run();

 private:
  struct Child {
    pid_t pid = 0;
    Descriptor requests;
    std::optional<NotedFile> scratch;
  };
  void Act(Step step, int signal = 0);
  bool Start(bool teller);
  [[noreturn]] void BeTheChild(bool teller, int requests, const std::optional<NotedFile>& scratch);
  void WaitForNews();
  void ReadSignals();
  void ReadRequests();
  void ChildEnded();
  void TidyAfterTheChild();

  const ReaderPrograms& programs_;
  int launcher_;
  LauncherNotes notes_;
  sigset_t readerSignals_;
  EndTimes times_;
  Supervision supervision_;
  Descriptor signals_;
  std::optional<RuntimeFolderTidy> runtime_;
  Child child_;
};

SupervisorProcess::SupervisorProcess(const ReaderPrograms& programs, int launcher, int notes,
                                     const sigset_t& readerSignals, FreshStarts starts)
    : programs_(programs),
      launcher_(launcher),
      notes_(notes),
      readerSignals_(readerSignals),
      supervision_(starts, static_cast<bool>(programs.tell), times_) {
  const sigset_t handled = HandledSignals();
  signals_ = Descriptor(signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK));
  // Wherever the toolkit and the engine would write, there is a folder they
  // may write to; it is this process's, and goes when it ends.
  if (const auto folder = UsePrivateFoldersWhereNeeded()) {
    if (const auto made = MadeFolder(*folder)) notes_.Made(*made);
  }
  KeepMediaRegistryInMemory();
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) {
    runtime_.emplace(runtime);
    runtime_->StartWatching();
    runtime_->TellNotes([this](const NotedFile& file) { notes_.Held(file); });
  }
}

int SupervisorProcess::Run() {
  Act(Step::StartReader);
  while (supervision_.Now() != State::Ended) {
    WaitForNews();
    ReadSignals();
    ReadRequests();
    if (runtime_) {
      runtime_->ReadChanges();
      runtime_->NoteIfDue(EverythingBelow);
    }
    if (ReapAllBut(child_.pid)) ChildEnded();
    Act(supervision_.TimePassed(Clock::now()));
  }
  return supervision_.ExitStatus();
}

void SupervisorProcess::Act(Step step, int signal) {
  switch (step) {
    case Step::Wait:
      return;
    case Step::StartReader:
      if (!Start(false)) Act(supervision_.StartFailed());
      return;
    case Step::SayCannotStart:
      std::fprintf(stderr, "marvo-viewer: the web engine keeps failing; the reader is not started again\n");
      if (supervision_.Now() == State::Telling && !Start(true)) Act(supervision_.StartFailed());
      return;
    case Step::PassSignal:
      if (child_.pid > 0) kill(child_.pid, signal);
      return;
    case Step::Kill:
      if (child_.pid > 0) kill(child_.pid, SIGKILL);
      return;
    case Step::Abandon:
      std::fprintf(stderr, "marvo-viewer: the reader does not end when killed; it is left to the system\n");
      TidyAfterTheChild();
      child_ = {};
      return;
  }
}

bool SupervisorProcess::Start(bool teller) {
  // Its socket to this process; without one it runs all the same, telling nothing.
  Descriptor mine, its;
  if (auto requests = SocketPair::Make()) {
    mine = std::move(requests->one);
    its = std::move(requests->other);
  }
  auto scratch = MakeScratchFolder();
  const pid_t child = fork();
  if (child < 0) {
    RemoveMadeFolder(scratch);
    return false;
  }
  if (child == 0) {
    mine.Close();
    BeTheChild(teller, its.Get(), scratch);
  }
  child_ = {child, std::move(mine), std::move(scratch)};
  notes_.Reader(child);
  if (child_.scratch) notes_.Made(*child_.scratch);
  return true;
}

void SupervisorProcess::BeTheChild(bool teller, int requests, const std::optional<NotedFile>& scratch) {
  // Nothing of the supervisor's is the reader's to hold.
  signals_.Close();
  notes_.Close();
  if (runtime_ && runtime_->Changes() >= 0) close(runtime_->Changes());
  sigprocmask(SIG_SETMASK, &readerSignals_, nullptr);
  prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0);
  ReaderLink link(launcher_, requests, scratch ? std::optional(scratch->path.string()) : std::nullopt,
                  supervision_.AfterAStartThatShowedNothing());
  if (!teller) std::exit(programs_.reader(link));
  programs_.tell(link, supervision_.Reason());
  std::exit(kEngineCannotStartStatus);
}

void SupervisorProcess::WaitForNews() {
  int wait = -1;
  if (const auto deadline = supervision_.Deadline()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    wait = static_cast<int>(std::max<long long>(0, left));
  }
  const int note = runtime_ ? runtime_->MillisecondsToNote() : -1;
  if (note >= 0 && (wait < 0 || note < wait)) wait = note;
  pollfd ready[3] = {{signals_.Get(), POLLIN, 0},
                     {child_.requests.Get(), POLLIN, 0},
                     {runtime_ ? runtime_->Changes() : -1, POLLIN, 0}};
  poll(ready, 3, wait);
}

void SupervisorProcess::ReadSignals() {
  signalfd_siginfo info{};
  while (read(signals_.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (info.ssi_signo != SIGCHLD) Act(supervision_.AskedToEnd(Clock::now()), static_cast<int>(info.ssi_signo));
  }
}

void SupervisorProcess::ReadRequests() {
  if (!child_.requests) return;
  std::string request(kLongestRequest, '\0');
  for (ssize_t got; (got = recv(child_.requests.Get(), request.data(), request.size(), MSG_DONTWAIT)) > 0;) {
    const std::string_view said(request.data(), static_cast<std::size_t>(got));
    if (said == kSayShown) supervision_.PageShown(Clock::now());
    if (said.starts_with(kSayFailed)) supervision_.EngineFailed(std::string(said.substr(std::strlen(kSayFailed))));
  }
}

void SupervisorProcess::ChildEnded() {
  TidyAfterTheChild();
  int status = 0;
  waitpid(child_.pid, &status, 0);
  child_ = {};
  Act(supervision_.Ended(status, Clock::now()));
}

// What the reader's processes hold is noted while they still run; what they
// leave is removed once they have all ended (or are left to the system),
// before the reader is waited for, so that its process number stays its own.
void SupervisorProcess::TidyAfterTheChild() {
  // What it said last, just before it ended.
  ReadRequests();
  child_.requests.Close();
  if (runtime_) runtime_->NoteHeldBy(EverythingBelow());
  const auto left = EndEverythingBelowBut(child_.pid, Clock::now() + times_.toDie);
  if (!left.empty()) {
    std::fprintf(stderr, "marvo-viewer: %zu of the reader's processes do not end when killed; they are left to the system\n",
                 left.size());
  }
  if (runtime_) {
    runtime_->Tidy(child_.pid);
    notes_.Tidied();
  }
  RemoveMadeFolder(child_.scratch);
  child_.scratch.reset();
}

// Runs the reader, anew after the engine's fatal error; returns the status
// the program exits with.
int Supervise(const ReaderPrograms& programs, int launcher, int notes, const sigset_t& readerSignals,
              FreshStarts starts) {
  prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  // Should the launcher be ended outright, the program ends with it.
  prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0);
  SupervisorProcess process(programs, launcher, notes, readerSignals, starts);
  return process.Run();
}

}  // namespace

int RunSupervised(const std::function<int(ReaderLink&)>& reader,
                  const std::function<void(ReaderLink&, const std::string&)>& sayCannotStart, FreshStarts starts) {
  const bool saidNoBus = SayThereIsNoBusWhereThereIsNone();
  const sigset_t handled = HandledSignals();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &handled, &before);
  std::optional<int> status;
  {
    Launcher launcher(handled, saidNoBus);
    const pid_t supervisor = launcher.Ready() ? fork() : -1;
    if (supervisor == 0) {
      const int addresses = launcher.LeaveToSupervisor();
      const int code = Supervise({reader, sayCannotStart}, addresses, launcher.SupervisorsNotes(), before, starts);
      // The supervisor's own folder goes with it; nothing else of the
      // launcher's is its to tidy.
      RestoreEnvironment();
      _exit(code);
    }
    if (supervisor > 0) status = launcher.Run(supervisor);
  }
  if (status) return *status;
  // Nothing to run it below: the reader runs alone, with nothing of the
  // launcher's left open.
  sigprocmask(SIG_SETMASK, &before, nullptr);
  ReaderLink alone;
  return reader(alone);
}
