// A desktop of two monitors side by side for the screen tests.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "Harness.h"

namespace screen {

// A real X server, Xorg with the dummy video driver, showing two monitors
// of 1280 x 1024 side by side, the left one primary. Xvfb has a single
// output, and the toolkit counts a monitor only where the server has an
// output for it. The server runs from a folder of its own, with its own
// configuration (no input devices of the machine's, no configuration of the
// machine's) and its log there; it leaves the consoles as they are.
class TwoMonitorServer {
 public:
  static constexpr int kMonitorWidth = 1280;
  static constexpr int kMonitorHeight = 1024;

  explicit TwoMonitorServer(WindowManagerChoice manager);
  ~TwoMonitorServer();
  TwoMonitorServer(const TwoMonitorServer&) = delete;
  TwoMonitorServer& operator=(const TwoMonitorServer&) = delete;

  XServer& X() { return *x_; }
  // The monitors as the server lists them to its clients, primary first.
  std::vector<Window> Monitors();
  // A panel along the top of the monitor, as a desktop keeps one there: a
  // dock whose strut the window manager leaves out of the work area.
  ::Window PanelAtTopOf(const Window& monitor, int height);
  // What the server has written to its log.
  std::string Log() const;

 private:
  std::filesystem::path folder_;
  std::unique_ptr<XServer> x_;
};

}  // namespace screen
