// The reader's answer to a fatal error reported through GLib's log.
#pragma once

// From now on, a fatal error logged in this process (the web engine's, when
// a process it launches dies before it has said who it is) is written to
// standard error and ends the process with the status that has its
// supervisor start it anew, rather than with a core dump.
void StartAnewOnFatalError();
