// What a page asks to open in a new window: there is one window, and it
// opens in the view if the page that asks could have gone there itself. The
// engine's module carries it out as the page asks.
#pragma once

#include <string>

// Whether a page at the opener's address may have the target opened in the
// view. A page may open only what it could navigate to itself: a page that
// is not a local file never opens a file: address.
bool PageMayOpen(const std::string& openerUri, const std::string& targetUri);
