// What the toolkit's input values are in the framework's terms: modifier
// and button state, buttons by number, the keys the framework has a
// meaning for.
#pragma once

#include <gtk/gtk.h>

#include "Types.h"

TShiftState ShiftFromState(guint state);
// False for a button the framework has no name for (the side buttons).
bool ButtonFromNumber(guint number, TMouseButton& button);
// 0 for a key the framework has no meaning for.
unsigned short VirtualKeyOf(guint keyval);
