#pragma once

class TWebBrowser;

// Asks the browser to show Data/marvo.htm from beside the executable. Any
// failure on the way brings up the load-failure message; nothing is raised.
void LoadDocument(TWebBrowser& browser);
