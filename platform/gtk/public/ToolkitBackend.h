// What the program's entry needs of the toolkit layer: the backend to
// install. It names no toolkit type, so the entry includes no GTK header.
#pragma once

#include "Backend.h"

class ReaderLink;

// The GTK backend, one for the process, made for the reader that it runs in:
// what it hands to the desktop goes through that reader's launcher, and the
// engine keeps what it compiles in that reader's scratch folder.
Backend& ToolkitBackend(const ReaderLink& reader);
