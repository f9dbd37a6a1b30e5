// Where there is no session bus (a session started by hand, a remote shell),
// the libraries the toolkit and the engine use would start one of their own
// (dbus-launch's autolaunch), which writes under the home folder and runs on
// after the program. They are told there is none instead.
#pragma once

#include <functional>

// Whether the session has a bus: one is named (DBUS_SESSION_BUS_ADDRESS), or
// the runtime folder holds its socket ("bus"), which is where it is looked
// for without a name.
bool SessionHasABus(const std::function<const char*(const char*)>& lookup);

// The address that names no bus at all and starts none.
inline constexpr const char* kNoBusAddress = "disabled:";

// Where the session has no bus, sets DBUS_SESSION_BUS_ADDRESS to the address
// of none; true when it did. Call before anything starts a thread.
bool SayThereIsNoBusWhereThereIsNone();
