// The reader's own page, in Russian, in place of one the engine could not
// show: what was asked for, and why, in a user's words.
#pragma once

#include <string>

enum class LoadFailure {
  // Nothing is at the address.
  Missing,
  // Something is there, but the user may not read it.
  NotPermitted,
  // A device, a FIFO, a socket or a file of the kernel's: never a page.
  NotADocument,
  // A file: address that names no file of this machine.
  NotLocal,
  // The file system holding the file does not answer.
  NoAnswer,
  // A network address that cannot be reached.
  Unreachable,
  // Anything else that kept the file from being read.
  Unreadable,
};

// The address as a person reads it: a local file as its path, percent
// escapes decoded, a name that is not UTF-8 read as Windows-1251 (the code
// page old Russian file names were written in); a network address with the
// escapes that make UTF-8 text decoded.
std::string ReadableAddress(const std::string& uri);

// The page, in UTF-8, self-contained: no script, nothing it loads.
std::string FailurePage(const std::string& uri, LoadFailure why);
