// Built by a test that expects it not to build: a control, one layer below
// the window, cannot reach the window's headers.
#include "TCustomForm.h"
#include "TControl.h"

int main() { return sizeof(TCustomForm) > sizeof(TControl) ? 0 : 1; }
