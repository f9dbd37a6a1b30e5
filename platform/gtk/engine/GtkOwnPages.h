// The reader's own pages, served by the program itself under a scheme of its
// own: the page guard sends a page's load of a file it refuses there, so
// that the view (or the frame) shows why, in Russian, where it would show
// nothing.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "FailurePages.h"

inline constexpr const char* kOwnPageScheme = "marvo";

void ServeOwnPages(WebKitWebContext* context);

// The address of a page saying that the address could not be shown, and
// why; each one serves that page until a few later ones have been made.
std::string OwnFailurePage(const std::string& uri, LoadFailure why);
