/*
 * Carries the program from start to shut-down. A backend must be installed before Initialize
 * starts it; Run then shows the main form, or holds it back until ContentShown or a timer releases
 * it, and stays in the backend's loop until Terminate. When the loop ends, Run deletes the
 * components the application owns.
 */
#include "TApplication.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <glib.h>

#include "Backend.h"
#include "FatalErrors.h"
#include "TCustomForm.h"
#include "Text.h"

namespace {
TApplication theApplication;
}  // namespace

TApplication* Application = &theApplication;

TApplication::TApplication() : TComponent(nullptr) {}
TApplication::~TApplication() = default;

void TApplication::Initialize(const ReaderLink& supervisor) {
  supervisor_ = supervisor;
  const AnsiString executable = ExeName();
  const std::string program = std::filesystem::path(executable).filename().string();
  StartAnewOnFatalError(supervisor_);
  if (!CurrentBackend().Initialize(executable)) {
    std::fprintf(stderr, "%s: cannot open a display; start it inside a graphical session\n", program.c_str());
    std::exit(1);
  }
}

AnsiString TApplication::ExeName() const {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  // An unreadable link gives an empty name instead of an exception.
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
    if (supervisor_.StartedAfterAStartThatShowedNothing()) {
      mainForm_->PrepareUnshown();
      // While set, held_ also marks the form as held back, which is what ShowHeldForm tests.
      held_ = CurrentBackend().StartTimer(kLongestHold, [this] { Guarded([&] { ShowHeldForm(); }); });
    } else {
      mainForm_->Show();
    }
    running_ = true;
    // Terminate may have been called while the form was being shown; with no loop running yet it
    // only set the flag, so the loop must not be entered.
    if (!terminated_) CurrentBackend().RunLoop();
    running_ = false;
  }
  // Shut-down: hide and destroy the forms with their children. Whatever the
  // engine leaves running is ended by the supervisor once this process has
  // gone.
  held_.reset();
  if (mainForm_) mainForm_->Hide();
  // Cleared before the deletions, so that a call to Minimize or ContentShown during them finds no
  // form.
  mainForm_ = nullptr;
  while (!Components().empty()) delete Components().back();
}

void TApplication::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  if (running_) CurrentBackend().QuitLoop();
}

void TApplication::ContentShown() {
  supervisor_.SayPageShown();
  ShowHeldForm();
}

void TApplication::ShowHeldForm() {
  // The content and the timer both lead here; whichever comes first shows the form, and the later
  // call does nothing.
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
