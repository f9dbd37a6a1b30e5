// The engine's one context for the process: ephemeral, so nothing is
// written; its web processes held to a memory limit, and downloads refused.
#pragma once

#include <webkit2/webkit2.h>

// With sandbox, web processes run in bubblewrap with the folder readable.
// guarded tells whether the page guard in the folder goes into its web
// processes.
WebKitWebContext* CreateWebContext(bool sandbox, const char* folder, bool& guarded);
