/*
 * Turns the path of an executable into the address of the document kept beside it. The file name
 * is cut off, the document's relative name is put in its place, and the first character alone
 * picks the form of the address: "/" leads to percent-encoding, while anything else, an empty path
 * included, only has its backslashes turned.
 */
#include "DocumentAddress.h"

#include <algorithm>

namespace {

bool IsPosixPath(const AnsiString& path) { return !path.empty() && path[0] == '/'; }

bool KeptInPath(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case '/':
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=': case ':': case '@':
      return true;
    default:
      return false;
  }
}

}  // namespace

AnsiString BackslashToSlash(const AnsiString& text) {
  // One character for one, in place: erasing and inserting made GCC 12 see an
  // overlapping copy that cannot happen (-Wrestrict in optimised builds).
  AnsiString result = text;
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

AnsiString DirectoryOf(const AnsiString& path) {
  // The separator stays in the result so that a name can be appended directly: "C:\app\x.exe"
  // gives "C:\app\" and "C:x.exe" gives "C:".
  const auto last = IsPosixPath(path) ? path.rfind('/') : path.find_last_of("\\:");
  return last == AnsiString::npos ? AnsiString() : path.substr(0, last + 1);
}

AnsiString PercentEncodePath(const AnsiString& path) {
  static const char hex[] = "0123456789ABCDEF";
  AnsiString out;
  out.reserve(path.size());
  // The byte must be unsigned: 0xC3 then splits into 0xC and 0x3 and comes out as "%C3", where a
  // negative char would index outside the table.
  for (unsigned char c : path) {
    if (KeptInPath(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

AnsiString DocumentAddress(const AnsiString& executablePath) {
  const AnsiString file = DirectoryOf(executablePath) + kDocumentName;
  // Two slashes are enough here, since the path's own leading "/" supplies the third.
  if (IsPosixPath(executablePath)) return "file://" + PercentEncodePath(file);
  return "file:///" + BackslashToSlash(file);
}
