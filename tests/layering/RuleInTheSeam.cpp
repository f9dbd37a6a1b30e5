// Built by a test that expects it not to build: the seam holds the interface
// alone, below the rules the toolkit carries out, and cannot reach them.
#include "Backend.h"
#include "LocalFiles.h"

int main() { return IsFileAddress("file:///") ? 0 : 1; }
