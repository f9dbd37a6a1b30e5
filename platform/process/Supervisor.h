// The program's processes, kept apart by how they were started rather than
// by what they are called. The process the desktop starts (the launcher)
// starts a supervisor, and the supervisor starts the reader; everything the
// reader and its engine start is below the supervisor, which adopts what
// their parents leave behind and ends all of it when the reader has gone.
// Programs that addresses are handed to are started by the launcher, beside
// the supervisor rather than below it, with the user's own environment, and
// they outlive the program. Launcher and supervisor run no toolkit and no
// thread of their own, and wait for nothing without a deadline: a process
// that will not end when killed does not keep the program from ending.
#pragma once

#include <functional>
#include <string>

#include "ReaderLink.h"
#include "Supervision.h"

// Runs the reader (a function returning its exit status, handed what it has
// of the processes above it) below a supervisor, from a process started by
// the desktop, and returns the status to exit with: the reader's, or 128 and
// the signal's number where a signal ended it. Where the engine fails until
// no fresh start is left, a process of its own tells the user once, with the
// engine's last reason (sayCannotStart, which returns once the user has read
// it), and the program exits with kEngineCannotStartStatus. Call first in
// main, before anything starts a thread.
int RunSupervised(const std::function<int(ReaderLink&)>& reader,
                  const std::function<void(ReaderLink&, const std::string& reason)>& sayCannotStart = {},
                  FreshStarts starts = FreshStarts::ForTheReader());
