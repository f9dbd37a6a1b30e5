#include "TApplication.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <glib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstring>

#include "Backend.h"
#include "Dialogs.h"
#include "PrivateFolders.h"
#include "TCustomForm.h"
#include "Text.h"

namespace {
TApplication theApplication;
Backend* installedBackend = nullptr;

constexpr const char* kStartedAnew = "MARVO_VIEWER_STARTED_ANEW";
constexpr int kFreshStarts = 20;
// The executable, read once at start; the fatal error handler has no time
// to look it up.
std::string executablePath;

// The engine's processes: its web and network processes, their sandboxes
// and bus proxies. Programs this one hands an address to are not among them.
bool IsEngineProcess(const std::string& name) {
  return name.rfind("WebKit", 0) == 0 || name == "bwrap" || name == "xdg-dbus-proxy";
}

void EndEngineProcesses() {
  // The whole tree below this process, read at once; each engine process is
  // ended with everything below it.
  std::map<pid_t, std::pair<pid_t, std::string>> processes;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::FILE* stat = std::fopen((it->path() / "stat").c_str(), "r");
    if (!stat) continue;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const char* open = read ? std::strchr(line, '(') : nullptr;
    const char* close = read ? std::strrchr(line, ')') : nullptr;
    char state = 0;
    int parent = 0;
    if (open && close && close > open && std::sscanf(close + 1, " %c %d", &state, &parent) == 2) {
      processes[static_cast<pid_t>(std::stoi(name))] = {static_cast<pid_t>(parent), std::string(open + 1, close)};
    }
  }
  std::vector<std::pair<pid_t, bool>> below{{getpid(), false}};
  for (std::size_t i = 0; i < below.size(); ++i) {
    for (const auto& [pid, info] : processes) {
      if (info.first == below[i].first) below.emplace_back(pid, below[i].second || IsEngineProcess(info.second));
    }
  }
  for (const auto& [pid, engine] : below) {
    if (engine) kill(pid, SIGKILL);
  }
}

// The web engine ends the whole program with a fatal error when a process
// it launches dies before it has said who it is (killed from outside at
// that moment). Nothing the program does can keep that process alive; the
// program starts anew in its place (a bounded number of times), so that the
// user gets the reader back rather than a core dump.
void OnFatalError(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer) {
  std::fprintf(stderr, "%s: fatal error%s%s: %s\n", g_get_prgname() ? g_get_prgname() : "marvo-viewer",
               domain ? " in " : "", domain ? domain : "", message ? message : "");
  RestoreEnvironment();
  // A new start makes engine processes of its own.
  EndEngineProcesses();
  // A few times, not for ever: an error that comes back at every start
  // ends the program.
  const char* before = std::getenv(kStartedAnew);
  const int starts = before ? std::atoi(before) : 0;
  if (starts < kFreshStarts && !executablePath.empty()) {
    setenv(kStartedAnew, std::to_string(starts + 1).c_str(), 1);
    char* const argv[] = {executablePath.data(), nullptr};
    execv(executablePath.c_str(), argv);
  }
  _exit(70);
}

}  // namespace

TApplication* Application = &theApplication;

Backend& CurrentBackend() { return installedBackend ? *installedBackend : NativeBackend(); }
void InstallBackend(Backend* backend) { installedBackend = backend; }

TApplication::TApplication() : TComponent(nullptr) {}
TApplication::~TApplication() = default;

void TApplication::Initialize() {
  const AnsiString executable = ExeName();
  const std::string program = std::filesystem::path(executable).filename().string();
  // Before the toolkit reads the environment: wherever it and the engine
  // would write, there is a folder they may write to.
  UsePrivateFoldersWhereNeeded();
  executablePath = executable;
  // A sandbox process whose parent is killed as it starts would be left to
  // run on its own; as the subreaper this process adopts it, and ends it with
  // the others.
  prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  g_log_set_handler(nullptr, static_cast<GLogLevelFlags>(G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL), OnFatalError,
                    nullptr);
  if (!CurrentBackend().Initialize(executable)) {
    std::fprintf(stderr, "%s: cannot open a display; start it inside a graphical session\n", program.c_str());
    std::exit(1);
  }
}

AnsiString TApplication::ExeName() const {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? AnsiString() : path.string();
}

void TApplication::SetTitle(const AnsiString& title) {
  title_ = title;
  CurrentBackend().SetApplicationName(DisplayText(title));
}

void TApplication::Run() {
  if (mainForm_ && !terminated_) {
    mainForm_->Show();
    running_ = true;
    if (!terminated_) CurrentBackend().RunLoop();
    running_ = false;
  }
  // Shut-down: hide and destroy the forms with their children; whatever
  // the engine has left running goes too.
  if (mainForm_) mainForm_->Hide();
  mainForm_ = nullptr;
  while (!Components().empty()) delete Components().back();
  EndEngineProcesses();
}

void TApplication::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  if (running_) CurrentBackend().QuitLoop();
}

void TApplication::Minimize() {
  if (mainForm_) mainForm_->Minimize();
}

void TApplication::ShowException(const std::exception& error) {
  CurrentBackend().ShowMessageBox(DisplayText(title_), error.what(), MessageIcon::Error);
}

void TApplication::HandleException(const std::exception& error) noexcept {
  try {
    ShowException(error);
  } catch (...) {
    std::fprintf(stderr, "%s: %s\n", g_get_prgname() ? g_get_prgname() : "marvo-viewer", error.what());
  }
}

void ShowMessage(const AnsiString& text) {
  CurrentBackend().ShowMessageBox(DisplayText(Application->Title()), DisplayText(text),
                                  MessageIcon::Plain);
}
