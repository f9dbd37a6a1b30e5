/*
 * Builds the document's address from the running program's path and passes it, widened, to the
 * browser, with one catch around both steps.
 */
#include "DocumentLoader.h"

#include "Dialogs.h"
#include "TApplication.h"
#include "TWebBrowser.h"
#include "Text.h"
#include "../resources/Texts.h"
#include "DocumentAddress.h"

void LoadDocument(TWebBrowser& browser) {
  try {
    const AnsiString address = DocumentAddress(Application->ExeName());
    browser.Navigate(AnsiToWide(address, SystemAnsiCodePage()));
  } catch (...) {
    ShowMessage(kLoadFailureMessage);
  }
}
