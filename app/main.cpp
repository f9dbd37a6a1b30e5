#include "../main_window/TForm1.h"
#include "Exceptions.h"
#include "Supervisor.h"
#include "TApplication.h"
#include "ToolkitBackend.h"
#include "../resources/Texts.h"

int main() {
  // The reader runs below a supervisor of its own, which ends whatever it
  // and its engine leave behind, however the reader ends; it is handed what
  // it has of the processes above it, for the framework and the toolkit's
  // backend, through which the framework carries out everything.
  return RunSupervised(
      [](ReaderLink& supervisor) {
        InstallBackend(&ToolkitBackend(supervisor));
        Application->Initialize(supervisor);
        Application->SetTitle(kApplicationTitle);
        Application->CreateForm(Form1);
        Application->Run();
        return 0;
      },
      // Where the web engine cannot start at all, the user is told why,
      // once, and the program ends.
      [](ReaderLink& supervisor, const std::string& reason) {
        InstallBackend(&ToolkitBackend(supervisor));
        Application->Initialize(supervisor);
        Application->SetTitle(kApplicationTitle);
        Application->ShowException(EOleException(E_FAIL_STATUS, reason));
      });
}
