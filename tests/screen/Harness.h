// Screen-test harness: a private X server with a session bus of its own (and
// openbox when asked), the real program laid out in a temporary folder, and
// the means to look at it and drive it as a person would.
// Each job has a header of its own; this one brings them all.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Files.h"
#include "Installation.h"
#include "NestedFolder.h"
#include "NestedSway.h"
#include "NestedWeston.h"
#include "Process.h"
#include "ProcessTable.h"
#include "Waiting.h"
#include "XServer.h"
