#include "TApplication.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <glib.h>
#include <unistd.h>

#include "Backend.h"
#include "Dialogs.h"
#include "Supervisor.h"
#include "TCustomForm.h"
#include "Text.h"

namespace {
TApplication theApplication;
Backend* installedBackend = nullptr;

// The web engine ends the whole program with a fatal error when a process
// it launches dies before it has said who it is (killed from outside at
// that moment). Nothing the program does can keep that process alive; the
// reader says so and ends with the status that has its supervisor start it
// anew (a bounded number of times in a row), so that the user gets the
// reader back rather than a core dump. Other threads run meanwhile: nothing
// more is done here than to write and end.
void OnFatalError(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer) {
  std::fprintf(stderr, "%s: fatal error%s%s: %s\n", g_get_prgname() ? g_get_prgname() : "marvo-viewer",
               domain ? " in " : "", domain ? domain : "", message ? message : "");
  SayEngineFailed(message);
  _exit(kStartAnewStatus);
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

// How long a main form held back for its content waits for it at most.
constexpr auto kLongestHold = std::chrono::seconds(5);

void TApplication::Run() {
  if (mainForm_ && !terminated_) {
    if (StartedAfterAStartThatShowedNothing()) {
      mainForm_->PrepareUnshown();
      held_ = CurrentBackend().StartTimer(kLongestHold, [this] { Guarded([&] { ShowHeldForm(); }); });
    } else {
      mainForm_->Show();
    }
    running_ = true;
    if (!terminated_) CurrentBackend().RunLoop();
    running_ = false;
  }
  // Shut-down: hide and destroy the forms with their children. Whatever the
  // engine leaves running is ended by the supervisor once this process has
  // gone.
  held_.reset();
  if (mainForm_) mainForm_->Hide();
  mainForm_ = nullptr;
  while (!Components().empty()) delete Components().back();
}

void TApplication::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  if (running_) CurrentBackend().QuitLoop();
}

void TApplication::ContentShown() {
  SayPageShown();
  ShowHeldForm();
}

void TApplication::ShowHeldForm() {
  if (!held_) return;
  held_.reset();
  if (mainForm_ && !terminated_) mainForm_->Show();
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
