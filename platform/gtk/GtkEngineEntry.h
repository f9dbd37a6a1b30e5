// What the program and the web engine module agree on: one C entry that
// makes a browser view in the window's container.
#pragma once

#include <gtk/gtk.h>

#include "Backend.h"

// A temporary folder of the program's own that goes when it ends, made
// before the reader started; null when none could be had.
using ScratchFolderSource = const char* (*)();

// The module's entry: a new view in the container that follows a copy of
// the rules and reports to events, or null with a reason.
extern "C" BrowserPeer* marvo_engine_create_browser(GtkFixed* container, int left, int top, int width,
                                                     int height, gboolean sandbox, const char* folder,
                                                     ScratchFolderSource scratch, const PageRules* rules,
                                                     BrowserEvents* events, char** error);
inline constexpr const char* kEngineEntry = "marvo_engine_create_browser";
using EngineEntry = BrowserPeer* (*)(GtkFixed*, int, int, int, int, gboolean, const char*, ScratchFolderSource,
                                     const PageRules*, BrowserEvents*, char**);
