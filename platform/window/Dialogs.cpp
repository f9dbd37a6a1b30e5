/*
 * Passes the application's title and the message, converted for display, to the installed backend.
 */
#include "Dialogs.h"

#include "Backend.h"
#include "TApplication.h"
#include "Text.h"

void ShowMessage(const AnsiString& text) {
  CurrentBackend().ShowMessageBox(DisplayText(Application->Title()), DisplayText(text), MessageIcon::Plain);
}
