#include "NestedWeston.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace screen {

namespace {
constexpr const char* kWaylandSocket = "marvo-wayland";
}  // namespace

NestedWeston::NestedWeston(XServer& x, std::uint32_t background) {
  const std::filesystem::path& folder = folder_.Path();
  char colour[16];
  std::snprintf(colour, sizeof colour, "0xff%06x", background & 0xFFFFFFu);
  std::ofstream(folder / "weston.ini") << "[core]\nidle-time=0\nrequire-input=false\n"
                                        << "[shell]\nbackground-color=" << colour
                                        << "\npanel-position=none\nlocking=false\nanimation=none\n"
                                        << "startup-animation=none\nclose-animation=none\n";
  const std::filesystem::path socket = folder_.Runtime() / kWaylandSocket;
  weston_ = std::make_unique<Process>(
      std::vector<std::string>{"weston", "--backend=x11-backend.so", "--socket=" + std::string(kWaylandSocket),
                               "--width=" + std::to_string(x.Width()), "--height=" + std::to_string(x.Height()),
                               "--config=" + (folder / "weston.ini").string(),
                               "--log=" + folder_.LogFile().string()},
      std::map<std::string, std::string>{{"DISPLAY", x.DisplayName()},
                                         {"PATH", "/usr/bin:/bin"},
                                         {"HOME", folder_.Home().string()},
                                         {"XDG_RUNTIME_DIR", folder_.Runtime().string()}});
  // Up once its socket is there and its desktop covers the server's screen.
  if (!WaitUntil([&] {
        // Away from the pointer, which weston draws itself.
        return std::filesystem::exists(socket) && x.Pixel(8, 8) == (background & 0xFFFFFFu);
      })) {
    throw std::runtime_error("weston did not start: " + Log());
  }
  // Weston moves its own pointer by the X pointer's moves, from wherever it
  // first saw it; taken to both far corners, where weston's pointer stops at
  // the edges of its output, the two come together and stay so.
  x.MovePointer(0, 0);
  HumanPause(50ms);
  x.MovePointer(x.Width() - 1, x.Height() - 1);
  HumanPause(50ms);
  x.MovePointer(x.Width() / 2, x.Height() / 2);
}

NestedWeston::~NestedWeston() = default;

std::map<std::string, std::string> NestedWeston::ClientEnvironment() const {
  return folder_.WaylandClient(kWaylandSocket);
}

std::string NestedWeston::Log() const { return folder_.Log(); }

}  // namespace screen
