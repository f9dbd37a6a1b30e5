// The reader's answer to a fatal error reported through GLib's log.
#pragma once

class ReaderLink;

// From now on, a fatal error logged in this process under any log domain
// (the web engine's, when a process it launches dies before it has said who
// it is; GLib's, GIO's, the toolkit's), through the log's old calls or its
// structured ones, is written to standard error and ends the process with
// the status that has its supervisor start it anew, rather than with a core
// dump; the reason goes to the supervisor. Other messages are written as
// GLib writes them. Call once, before anything starts a thread.
void StartAnewOnFatalError(const ReaderLink& supervisor);
