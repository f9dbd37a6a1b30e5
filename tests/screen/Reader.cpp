#include "Reader.h"

namespace screen {

std::optional<Window> WaitForMainWindow(XServer& x, pid_t pid, std::chrono::milliseconds timeout) {
  std::optional<Window> found;
  WaitUntil(
      [&] {
        found = x.MappedWindowOf(pid, [&](const Window& w) { return w.width == 528 && w.height == 332 && !x.IsDialog(w.id); });
        return found.has_value();
      },
      timeout);
  return found;
}

bool WaitForColourAt(XServer& x, const Window& w, int wx, int wy, std::uint32_t colour,
                     std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return x.Pixel(w.x + wx, w.y + wy) == colour; }, timeout);
}

std::string ColouredPage(const char* css, const std::string& body) {
  return std::string("<!DOCTYPE html><html><head><meta charset='utf-8'><style>html,body{margin:0;background:") + css +
         "}</style></head><body>" + body + "</body></html>";
}

}  // namespace screen
