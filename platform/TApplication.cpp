/*
 * Holds the one application object, the choice of backend and the program's course from start to
 * shut-down. Initialize comes first and ends the process with status 1 when there is no display.
 * Run then shows the main form, stays in the backend's loop until it ends, and destroys the
 * components that the application owns.
 */
#include "TApplication.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Backend.h"
#include "Dialogs.h"
#include "TCustomForm.h"
#include "Text.h"

namespace {
TApplication theApplication;
Backend* installedBackend = nullptr;

}  // namespace

TApplication* Application = &theApplication;

Backend& CurrentBackend() { return installedBackend ? *installedBackend : NativeBackend(); }
// The backend is not owned, so it must outlive its use; null brings the native one back.
void InstallBackend(Backend* backend) { installedBackend = backend; }

TApplication::TApplication() : TComponent(nullptr) {}
TApplication::~TApplication() = default;

void TApplication::Initialize() {
  const AnsiString executable = ExeName();
  const std::string program = std::filesystem::path(executable).filename().string();
  if (!CurrentBackend().Initialize(executable)) {
    std::fprintf(stderr, "%s: cannot open a display; start it inside a graphical session\n", program.c_str());
    std::exit(1);
  }
}

AnsiString TApplication::ExeName() const {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  // An unreadable link gives an empty path, not an exception.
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
    // Terminate may already have been called while the form was being shown. As running_ was still
    // false, it sent no QuitLoop, so the loop must not be entered.
    if (!terminated_) CurrentBackend().RunLoop();
    running_ = false;
  }
  // Shut-down: hide and destroy the forms with their children.
  if (mainForm_) mainForm_->Hide();
  // Cleared first, so that Minimize cannot reach a form being destroyed. Each deletion below
  // removes the component from the list, which ends the loop.
  mainForm_ = nullptr;
  while (!Components().empty()) delete Components().back();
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

void ShowMessage(const AnsiString& text) {
  CurrentBackend().ShowMessageBox(DisplayText(Application->Title()), DisplayText(text),
                                  MessageIcon::Plain);
}
