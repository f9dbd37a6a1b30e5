// Which monitor a window opens on, as far as the toolkit can tell it.
#pragma once

#include <gtk/gtk.h>

#include "Types.h"

// The monitor the user works on: the one that holds the pointer, where
// desktops open new windows too. Where the pointer's place cannot be read,
// the primary monitor, else the first; nullptr without any.
GdkMonitor* MonitorInUse(GdkDisplay* display);

// The monitor's work area: less the panels and docks the desktop keeps there.
TRect WorkAreaOf(GdkMonitor* monitor);
// That of the monitor the user works on; empty where the display has none.
TRect WorkAreaInUse(GdkDisplay* display);

// Whether the X server is Xwayland, a Wayland compositor's: it knows where
// the pointer is only while the pointer is over one of its windows, so only
// the compositor knows the monitor the user works on, and the compositor
// puts a window shown without a place of its own there.
bool ServedByXwayland(GdkDisplay* display);
