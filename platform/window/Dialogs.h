#pragma once

#include "Types.h"

// The simple message box: modal, centred on the screen, the application
// title as caption, no icon and one "OK" button. The text is in the
// program's code page.
void ShowMessage(const AnsiString& text);
