// Local files served to the engine by the program: the page guard sends
// every load of a file: address here, and the file is opened, checked and
// read on a worker, from one descriptor.
#pragma once

#include <webkit2/webkit2.h>

#include <glib.h>

#include "FailurePages.h"

void ServeLocalFiles(WebKitWebContext* context);

// The error with which a load of a file that is not served fails.
GError* ServedFileError(LoadFailure why);
