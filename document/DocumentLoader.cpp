#include "DocumentLoader.h"

#include "../platform/Dialogs.h"
#include "../platform/TApplication.h"
#include "../platform/TWebBrowser.h"
#include "../platform/Text.h"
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
