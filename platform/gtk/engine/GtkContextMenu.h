// The engine's context menu, as the framework lets a page have it.
#pragma once

#include <webkit2/webkit2.h>

#include "Backend.h"

// Keeps what the framework lets the menu offer, tidied as the framework
// says; false when nothing is left, and the menu is then not to be shown.
bool FilterMenu(WebKitContextMenu* menu, BrowserEvents& events);
