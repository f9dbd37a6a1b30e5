// Reading the properties of X windows, for the harness's own files.
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace screen {

inline Atom AtomOf(Display* d, const char* name) { return XInternAtom(d, name, False); }

// An absent property, or one of another type than asked for, gives an empty vector and count 0. At
// most 4096 units of 32 bits, 16384 bytes, are read.
inline std::vector<unsigned char> Property(Display* d, ::Window w, Atom property, Atom type, int& format,
                                           unsigned long& count) {
  Atom actualType = None;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  count = 0;
  format = 0;
  if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actualType, &format, &count, &remaining,
                         &data) != Success ||
      !data) {
    return {};
  }
  // Xlib hands out 32-bit items as longs: where a long has 8 bytes, 3 items take 24 bytes, not 12.
  const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
  std::vector<unsigned char> out(data, data + count * unit);
  XFree(data);
  return out;
}

}  // namespace screen
