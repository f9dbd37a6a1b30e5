// Downloads a page starts: the reader writes nothing, so none is made.
#pragma once

#include <webkit2/webkit2.h>

// Every download the context's views start is cancelled before it has a
// file.
void CancelDownloads(WebKitWebContext* context);
