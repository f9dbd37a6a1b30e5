// How the web engine is set up: what its web processes may take, and what of
// the graphics stack the program leaves out. The toolkit layer and the
// engine module carry it out.
#pragma once

#include <functional>
#include <string>
#include <vector>

// A web process may grow to the limit before the engine ends it: at the
// kill threshold, a share of the limit, checked at the poll interval. A
// page that allocates without end is stopped there, like any other death of
// its process. The engine first tries to shrink the process, which a page
// allocating fast outruns by hundreds of megabytes; so the program also
// watches its web processes, every WatchMs, and ends at once one whose
// resident memory has reached HardCapMB: none ever holds a gibibyte.
struct WebProcessMemory {
  unsigned LimitMB;
  double KillThreshold;
  double PollSeconds;
  unsigned HardCapMB;
  unsigned WatchMs;
};
inline constexpr WebProcessMemory kWebProcessMemory{1024, 0.8, 0.1, 900, 40};

// Pages are painted in memory by their web process, never with the GPU.
inline constexpr bool kPagesAccelerated = false;

struct EnvironmentSetting {
  std::string Name;
  std::string Value;
  bool operator==(const EnvironmentSetting&) const = default;
};

// Nothing in the program draws with GL: the surface is painted with cairo,
// and the view shows what the web process painted in memory. Yet GDK, as it
// opens the display, probes GLX, and the engine, as it starts its first web
// process, sets up its DMA-BUF renderer for accelerated pages that never
// come. The settings that leave both out, less those the user has made
// (userSet tells), which stand.
std::vector<EnvironmentSetting> GlLeftOut(const std::function<bool(const std::string& name)>& userSet);
