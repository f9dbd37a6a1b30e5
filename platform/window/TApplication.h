#pragma once

#include <exception>

#include "TComponent.h"
#include "Types.h"

class TCustomForm;

// The application object: starts the toolkit, owns the forms, runs the
// message loop until told to terminate.
class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;
  std::string ClassName() const override { return "TApplication"; }

  // Starts the toolkit and the browser engine's context. Where there is no
  // display, says so in one line on standard error and ends the process with
  // status 1.
  void Initialize();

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

  // The standard error report: the exception's message in a box with the
  // title as caption.
  void ShowException(const std::exception& error);

 private:
  AnsiString title_;
  TCustomForm* mainForm_ = nullptr;
  bool terminated_ = false;
  bool running_ = false;
};

extern TApplication* Application;
