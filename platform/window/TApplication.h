#pragma once

#include <exception>
#include <memory>
#include <stdexcept>

#include "ReaderLink.h"
#include "TComponent.h"
#include "Types.h"

class TCustomForm;
class Timer;

// The application object: starts the toolkit, owns the forms, runs the
// message loop until told to terminate.
class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;
  std::string ClassName() const override { return "TApplication"; }

  // Starts the toolkit and the browser engine's context, for a reader that
  // has this of the processes above it. Where there is no display, says so
  // in one line on standard error and ends the process with status 1.
  void Initialize(const ReaderLink& supervisor);

  // The text of the task-bar entry and the caption of message boxes.
  const AnsiString& Title() const { return title_; }
  void SetTitle(const AnsiString& title);

  // The full path of the running executable.
  AnsiString ExeName() const;

  // Creates a form owned by the application; the first one becomes the main
  // form.
  template <class Form>
  void CreateForm(Form*& reference) {
    reference = new Form(this);
    if (!mainForm_) mainForm_ = reference;
  }
  TCustomForm* MainForm() const { return mainForm_; }

  // Shows the main form and processes events until Terminate; then destroys
  // the forms.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Minimises the application to its task-bar entry.
  void Minimize();
  // The main form's content has shown for the first time: a main form held
  // back until then shows now.
  void ContentShown();

  // The standard error report: the exception's message in a box with the
  // title as caption.
  void ShowException(const std::exception& error);
  // A failure in what the toolkit asked of the program (a paint, a press, a
  // key, a close, the engine's news): the standard error report, and the
  // program goes on. Should the report itself fail, the message goes to
  // standard error.
  void HandleException(const std::exception& error) noexcept;

 private:
  void ShowHeldForm();

  ReaderLink supervisor_;
  AnsiString title_;
  TCustomForm* mainForm_ = nullptr;
  bool terminated_ = false;
  bool running_ = false;
  // While the main form waits for its content: shows it should none come.
  std::unique_ptr<Timer> held_;
};

extern TApplication* Application;

// Runs what the toolkit asked for, so that nothing thrown crosses into the
// toolkit's own code: a failure is handled by the application, and the
// answer is then the one given.
template <class Action>
void Guarded(Action&& action) noexcept {
  try {
    action();
  } catch (const std::exception& error) {
    Application->HandleException(error);
  } catch (...) {
    Application->HandleException(std::runtime_error("an unknown failure"));
  }
}
template <class Result, class Action>
Result Guarded(Result onFailure, Action&& action) noexcept {
  try {
    return action();
  } catch (const std::exception& error) {
    Application->HandleException(error);
  } catch (...) {
    Application->HandleException(std::runtime_error("an unknown failure"));
  }
  return onFailure;
}
