#include "../main_window/TForm1.h"
#include "Exceptions.h"
#include "Supervisor.h"
#include "TApplication.h"
#include "ToolkitBackend.h"
#include "../resources/Texts.h"

int main() {
  // The framework carries out everything through the toolkit's backend.
  InstallBackend(&ToolkitBackend());
  // The reader runs below a supervisor of its own, which ends whatever it
  // and its engine leave behind, however the reader ends.
  return RunSupervised(
      [] {
        Application->Initialize();
        Application->SetTitle(kApplicationTitle);
        Application->CreateForm(Form1);
        Application->Run();
        return 0;
      },
      // Where the web engine cannot start at all, the user is told why,
      // once, and the program ends.
      [](const std::string& reason) {
        Application->Initialize();
        Application->SetTitle(kApplicationTitle);
        Application->ShowException(EOleException(E_FAIL_STATUS, reason));
      });
}
