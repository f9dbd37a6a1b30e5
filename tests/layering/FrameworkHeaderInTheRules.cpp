// Built by a test that expects it not to build: the rules, which the engine
// module and the page guard link, cannot reach a header of the framework.
#include "LocalFiles.h"
#include "TControl.h"

int main() { return sizeof(TControl) > 0 && IsFileAddress("file:///") ? 0 : 1; }
