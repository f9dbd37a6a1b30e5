// Code over the framework alone that calls into GTK, declared by hand so that
// no header stops it: it must not link, for the framework brings no toolkit
// library with it.
#include "TApplication.h"

extern "C" int gtk_init_check(int* argc, char*** argv);

int main() {
  Application->SetTitle("no toolkit");
  return gtk_init_check(nullptr, nullptr);
}
