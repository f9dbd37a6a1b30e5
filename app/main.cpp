#include "../main_window/TForm1.h"
#include "TApplication.h"
#include "../resources/Texts.h"

int main() {
  Application->Initialize();
  Application->SetTitle(kApplicationTitle);
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}
