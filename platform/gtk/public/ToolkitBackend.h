// What the program's entry needs of the toolkit layer: the backend to
// install. It names no toolkit type, so the entry includes no GTK header.
#pragma once

#include "Backend.h"

// The GTK backend, one for the process.
Backend& ToolkitBackend();
