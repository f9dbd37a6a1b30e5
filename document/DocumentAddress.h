#pragma once

#include "Types.h"

// The text with every backslash replaced by "/"; the argument is unchanged.
AnsiString BackslashToSlash(const AnsiString& text);

// Everything up to and including the last separator of the path ("\" or ":"
// for a Windows path, "/" for a POSIX one); empty when there is none.
AnsiString DirectoryOf(const AnsiString& path);

// The address of Data/marvo.htm beside the executable. A Windows path gives
// "file:///" and the path with forward slashes, letter for letter. A POSIX
// path gives a file:// address in which every byte that would change the
// address's meaning ("#", "?", "%", spaces, non-ASCII bytes) is
// percent-encoded, so the engine opens exactly that file.
AnsiString DocumentAddress(const AnsiString& executablePath);

// The path with each byte outside the unreserved and path characters of an
// address percent-encoded.
AnsiString PercentEncodePath(const AnsiString& path);

inline constexpr const char* kDocumentName = "Data/marvo.htm";
