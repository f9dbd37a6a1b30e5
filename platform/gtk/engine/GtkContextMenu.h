// The engine's context menu, as the view's rules let a page have it.
#pragma once

#include <webkit2/webkit2.h>

#include "Backend.h"

// Keeps what the rules let the menu offer, tidied as the rules say; false
// when nothing is left, and the menu is then not to be shown.
bool FilterMenu(WebKitContextMenu* menu, const PageRules& rules);
