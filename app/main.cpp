#include "../main_window/TForm1.h"
#include "Supervisor.h"
#include "TApplication.h"
#include "../resources/Texts.h"

int main() {
  // The reader runs below a supervisor of its own, which ends whatever it
  // and its engine leave behind, however the reader ends.
  return RunSupervised([] {
    Application->Initialize();
    Application->SetTitle(kApplicationTitle);
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
  });
}
